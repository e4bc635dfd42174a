/*
 * oci.h -- declarations of the Oracle Call Interface entry points, types and
 * constants that this project uses.  Written from the public OCI
 * documentation; shared by the ocilite client library (libclntsh.so) and by
 * the code that loads it at run time.
 */
#ifndef OCILITE_OCI_H
#define OCILITE_OCI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- scalar types ---------------------------------------------------- */
typedef unsigned char  ub1;
typedef signed char    sb1;
typedef unsigned short ub2;
typedef signed short   sb2;
typedef unsigned int   ub4;
typedef signed int     sb4;
typedef int            sword;
typedef unsigned int   uword;
typedef int            eword;
typedef unsigned char  text;
typedef unsigned char  OraText;
typedef int            boolean;
typedef void           dvoid;

/* ---- opaque handles and descriptors ------------------------------------ */
typedef struct OCIEnv        OCIEnv;
typedef struct OCIError      OCIError;
typedef struct OCISvcCtx     OCISvcCtx;
typedef struct OCIStmt       OCIStmt;
typedef struct OCIBind       OCIBind;
typedef struct OCIDefine     OCIDefine;
typedef struct OCIDescribe   OCIDescribe;
typedef struct OCIServer     OCIServer;
typedef struct OCISession    OCISession;
typedef struct OCITrans      OCITrans;
typedef struct OCIParam      OCIParam;
typedef struct OCISnapshot   OCISnapshot;
typedef struct OCILobLocator OCILobLocator;

/* ---- return statuses ----------------------------------------------------- */
#define OCI_SUCCESS            0
#define OCI_SUCCESS_WITH_INFO  1
#define OCI_NEED_DATA          99
#define OCI_NO_DATA            100
#define OCI_ERROR              (-1)
#define OCI_INVALID_HANDLE     (-2)
#define OCI_STILL_EXECUTING    (-3123)
#define OCI_CONTINUE           (-24200)

/* ---- modes ------------------------------------------------------------- */
#define OCI_DEFAULT            0x00000000
#define OCI_THREADED           0x00000001
#define OCI_OBJECT             0x00000002

/* OCIStmtExecute modes */
#define OCI_BATCH_MODE         0x00000001
#define OCI_EXACT_FETCH        0x00000002
#define OCI_STMT_SCROLLABLE_READONLY 0x00000008
#define OCI_DESCRIBE_ONLY      0x00000010
#define OCI_COMMIT_ON_SUCCESS  0x00000020
#define OCI_NON_BLOCKING       0x00000040
#define OCI_BATCH_ERRORS       0x00000080
#define OCI_PARSE_ONLY         0x00000100

/* OCIBindByName / OCIBindByPos / OCIDefineByPos modes */
#define OCI_SB2_IND_PTR        0x00000001
#define OCI_DATA_AT_EXEC       0x00000002
#define OCI_DYNAMIC_FETCH      0x00000002
#define OCI_PIECEWISE          0x00000004

/* OCIStmtPrepare languages */
#define OCI_NTV_SYNTAX         1
#define OCI_V7_SYNTAX          2
#define OCI_V8_SYNTAX          3

/* OCIStmtFetch orientations */
#define OCI_FETCH_CURRENT      0x00000001
#define OCI_FETCH_NEXT         0x00000002
#define OCI_FETCH_FIRST        0x00000004
#define OCI_FETCH_LAST         0x00000008
#define OCI_FETCH_PRIOR        0x00000010
#define OCI_FETCH_ABSOLUTE     0x00000020
#define OCI_FETCH_RELATIVE     0x00000040

/* OCITransStart flags */
#define OCI_TRANS_NEW          0x00000001
#define OCI_TRANS_JOIN         0x00000002
#define OCI_TRANS_RESUME       0x00000004
#define OCI_TRANS_READONLY     0x00000100
#define OCI_TRANS_READWRITE    0x00000200
#define OCI_TRANS_SERIALIZABLE 0x00000400
#define OCI_TRANS_TWOPHASE     0x01000000

/* credentials of OCISessionBegin */
#define OCI_CRED_RDBMS         1
#define OCI_CRED_EXT           2

/* ---- handle types ---------------------------------------------------------- */
#define OCI_HTYPE_ENV          1
#define OCI_HTYPE_ERROR        2
#define OCI_HTYPE_SVCCTX       3
#define OCI_HTYPE_STMT         4
#define OCI_HTYPE_BIND         5
#define OCI_HTYPE_DEFINE       6
#define OCI_HTYPE_DESCRIBE     7
#define OCI_HTYPE_SERVER       8
#define OCI_HTYPE_SESSION      9
#define OCI_HTYPE_TRANS        10

/* ---- descriptor types -------------------------------------------------- */
#define OCI_DTYPE_LOB          50
#define OCI_DTYPE_SNAP         51
#define OCI_DTYPE_PARAM        53
#define OCI_DTYPE_FILE         56

/* ---- attributes ---------------------------------------------------------- */
#define OCI_ATTR_DATA_SIZE       1
#define OCI_ATTR_DATA_TYPE       2
#define OCI_ATTR_DISP_SIZE       3
#define OCI_ATTR_NAME            4
#define OCI_ATTR_PRECISION       5
#define OCI_ATTR_SCALE           6
#define OCI_ATTR_IS_NULL         7
#define OCI_ATTR_TYPE_NAME       8
#define OCI_ATTR_CHAR_USED       285  /* ub1: 1 when the length counts characters */
#define OCI_ATTR_CHAR_SIZE       286  /* ub2: the declared length */

#define OCI_ATTR_NONBLOCKING_MODE 3
#define OCI_ATTR_SERVER          6
#define OCI_ATTR_SESSION         7
#define OCI_ATTR_TRANS           8
#define OCI_ATTR_ROW_COUNT       9
#define OCI_ATTR_SQLFNCODE       10
#define OCI_ATTR_PREFETCH_ROWS   11
#define OCI_ATTR_PARAM_COUNT     18
#define OCI_ATTR_USERNAME        22
#define OCI_ATTR_PASSWORD        23
#define OCI_ATTR_STMT_TYPE       24
#define OCI_ATTR_ROWS_RETURNED   42
#define OCI_ATTR_DML_ROW_OFFSET  74
#define OCI_ATTR_PARSE_ERROR_OFFSET 129
#define OCI_ATTR_ROWS_FETCHED    197

/* ---- statement types (OCI_ATTR_STMT_TYPE) -------------------------------- */
#define OCI_STMT_SELECT        1
#define OCI_STMT_UPDATE        2
#define OCI_STMT_DELETE        3
#define OCI_STMT_INSERT        4
#define OCI_STMT_CREATE        5
#define OCI_STMT_DROP          6
#define OCI_STMT_ALTER         7
#define OCI_STMT_BEGIN         8
#define OCI_STMT_DECLARE       9

/* ---- external data types ------------------------------------------------- */
#define SQLT_CHR   1    /* VARCHAR2 */
#define SQLT_NUM   2    /* NUMBER */
#define SQLT_INT   3    /* signed integer */
#define SQLT_FLT   4    /* floating point */
#define SQLT_STR   5    /* NUL-terminated string */
#define SQLT_VNU   6
#define SQLT_LNG   8    /* LONG */
#define SQLT_VCS   9
#define SQLT_RID   11
#define SQLT_DAT   12   /* DATE */
#define SQLT_BIN   23
#define SQLT_LBI   24
#define SQLT_UIN   68
#define SQLT_AFC   96   /* CHAR */
#define SQLT_AVC   97
#define SQLT_CLOB  112
#define SQLT_BLOB  113
#define SQLT_RSET  116

/* indicator values */
#define OCI_IND_NOTNULL   0
#define OCI_IND_NULL      (-1)

/* ---- large objects -------------------------------------------------------- */
#define OCI_ONE_PIECE     0
#define OCI_FIRST_PIECE   1
#define OCI_NEXT_PIECE    2
#define OCI_LAST_PIECE    3

#define SQLCS_IMPLICIT    1
#define SQLCS_NCHAR       2

/* ---- callbacks ------------------------------------------------------------ */
typedef sb4 (*OCICallbackInBind)(dvoid *ictxp, OCIBind *bindp, ub4 iter,
                                 ub4 index, dvoid **bufpp, ub4 *alenp,
                                 ub1 *piecep, dvoid **indp);
typedef sb4 (*OCICallbackOutBind)(dvoid *octxp, OCIBind *bindp, ub4 iter,
                                  ub4 index, dvoid **bufpp, ub4 **alenp,
                                  ub1 *piecep, dvoid **indp, ub2 **rcodep);
typedef sb4 (*OCICallbackLobRead)(dvoid *ctxp, const dvoid *bufp, ub4 len,
                                  ub1 piece);
typedef sb4 (*OCICallbackLobWrite)(dvoid *ctxp, dvoid *bufp, ub4 *lenp,
                                   ub1 *piece);

/* ---- the thirty entry points ----------------------------------------------- */
sword OCIEnvCreate(OCIEnv **envhpp, ub4 mode, const dvoid *ctxp,
                   dvoid *(*malocfp)(dvoid *ctxp, size_t size),
                   dvoid *(*ralocfp)(dvoid *ctxp, dvoid *memptr, size_t newsize),
                   void (*mfreefp)(dvoid *ctxp, dvoid *memptr),
                   size_t xtramem_sz, dvoid **usrmempp);
sword OCIHandleAlloc(const dvoid *parenth, dvoid **hndlpp, ub4 type,
                     size_t xtramem_sz, dvoid **usrmempp);
sword OCIServerAttach(OCIServer *srvhp, OCIError *errhp, const OraText *dblink,
                      sb4 dblink_len, ub4 mode);
sword OCIAttrSet(dvoid *trgthndlp, ub4 trghndltyp, dvoid *attributep, ub4 size,
                 ub4 attrtype, OCIError *errhp);
sword OCISessionBegin(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp,
                      ub4 credt, ub4 mode);
sword OCISessionEnd(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp,
                    ub4 mode);
sword OCITerminate(ub4 mode);
sword OCIHandleFree(dvoid *hndlp, ub4 type);
sword OCIServerDetach(OCIServer *srvhp, OCIError *errhp, ub4 mode);
sword OCITransStart(OCISvcCtx *svchp, OCIError *errhp, uword timeout, ub4 flags);
sword OCITransCommit(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);
sword OCITransRollback(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);
sword OCIReset(dvoid *hndlp, OCIError *errhp);
sword OCIBreak(dvoid *hndlp, OCIError *errhp);
sword OCIErrorGet(dvoid *hndlp, ub4 recordno, OraText *sqlstate, sb4 *errcodep,
                  OraText *bufp, ub4 bufsiz, ub4 type);
sword OCIStmtPrepare(OCIStmt *stmtp, OCIError *errhp, const OraText *stmt,
                     ub4 stmt_len, ub4 language, ub4 mode);
sword OCIStmtExecute(OCISvcCtx *svchp, OCIStmt *stmtp, OCIError *errhp,
                     ub4 iters, ub4 rowoff, const OCISnapshot *snap_in,
                     OCISnapshot *snap_out, ub4 mode);
sword OCIAttrGet(const dvoid *trgthndlp, ub4 trghndltyp, dvoid *attributep,
                 ub4 *sizep, ub4 attrtype, OCIError *errhp);
sword OCIDescriptorFree(dvoid *descp, ub4 type);
sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnp, OCIError *errhp,
                     ub4 position, dvoid *valuep, sb4 value_sz, ub2 dty,
                     dvoid *indp, ub2 *rlenp, ub2 *rcodep, ub4 mode);
sword OCIDescriptorAlloc(const dvoid *parenth, dvoid **descpp, ub4 type,
                         size_t xtramem_sz, dvoid **usrmempp);
sword OCILobGetLength(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp,
                      ub4 *lenp);
sword OCILobWrite(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp,
                  ub4 *amtp, ub4 offset, dvoid *bufp, ub4 buflen, ub1 piece,
                  dvoid *ctxp, OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm);
sword OCILobTrim(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp,
                 ub4 newlen);
sword OCILobRead(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp,
                 ub4 *amtp, ub4 offset, dvoid *bufp, ub4 bufl, dvoid *ctxp,
                 OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm);
sword OCIBindDynamic(OCIBind *bindp, OCIError *errhp, dvoid *ictxp,
                     OCICallbackInBind icbfp, dvoid *octxp,
                     OCICallbackOutBind ocbfp);
sword OCIBindByPos(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp,
                   ub4 position, dvoid *valuep, sb4 value_sz, ub2 dty,
                   dvoid *indp, ub2 *alenp, ub2 *rcodep, ub4 maxarr_len,
                   ub4 *curelep, ub4 mode);
sword OCIBindByName(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp,
                    const OraText *placeholder, sb4 placeh_len, dvoid *valuep,
                    sb4 value_sz, ub2 dty, dvoid *indp, ub2 *alenp,
                    ub2 *rcodep, ub4 maxarr_len, ub4 *curelep, ub4 mode);
sword OCIParamGet(const dvoid *hndlp, ub4 htype, OCIError *errhp,
                  dvoid **parmdpp, ub4 pos);
sword OCIStmtFetch(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation,
                   ub4 mode);

#ifdef __cplusplus
}
#endif

#endif /* OCILITE_OCI_H */
