// The whole road through the client as the system takes it, with the library
// found by name at run time ("libclntsh.so", as the system opens it; this
// program does not link it).
#include <oci.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

struct Api {
    void* lib = nullptr;
#define ENTRY(name) decltype(&::name) name = nullptr;
    ENTRY(OCIEnvCreate) ENTRY(OCIHandleAlloc) ENTRY(OCIServerAttach) ENTRY(OCIAttrSet) ENTRY(OCISessionBegin)
    ENTRY(OCISessionEnd) ENTRY(OCITerminate) ENTRY(OCIHandleFree) ENTRY(OCIServerDetach) ENTRY(OCITransStart)
    ENTRY(OCITransCommit) ENTRY(OCITransRollback) ENTRY(OCIReset) ENTRY(OCIBreak) ENTRY(OCIErrorGet)
    ENTRY(OCIStmtPrepare) ENTRY(OCIStmtExecute) ENTRY(OCIAttrGet) ENTRY(OCIDescriptorFree) ENTRY(OCIDefineByPos)
    ENTRY(OCIDescriptorAlloc) ENTRY(OCILobGetLength) ENTRY(OCILobWrite) ENTRY(OCILobTrim) ENTRY(OCILobRead)
    ENTRY(OCIBindDynamic) ENTRY(OCIBindByPos) ENTRY(OCIBindByName) ENTRY(OCIParamGet) ENTRY(OCIStmtFetch)
#undef ENTRY
    int (*breakConnection)(const void*) = nullptr;

    bool load() {
        lib = dlopen("libclntsh.so", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) return false;
        int missing = 0;
#define LOOKUP(name) name = reinterpret_cast<decltype(name)>(dlsym(lib, #name)); missing += name == nullptr;
        LOOKUP(OCIEnvCreate) LOOKUP(OCIHandleAlloc) LOOKUP(OCIServerAttach) LOOKUP(OCIAttrSet)
        LOOKUP(OCISessionBegin) LOOKUP(OCISessionEnd) LOOKUP(OCITerminate) LOOKUP(OCIHandleFree)
        LOOKUP(OCIServerDetach) LOOKUP(OCITransStart) LOOKUP(OCITransCommit) LOOKUP(OCITransRollback)
        LOOKUP(OCIReset) LOOKUP(OCIBreak) LOOKUP(OCIErrorGet) LOOKUP(OCIStmtPrepare) LOOKUP(OCIStmtExecute)
        LOOKUP(OCIAttrGet) LOOKUP(OCIDescriptorFree) LOOKUP(OCIDefineByPos) LOOKUP(OCIDescriptorAlloc)
        LOOKUP(OCILobGetLength) LOOKUP(OCILobWrite) LOOKUP(OCILobTrim) LOOKUP(OCILobRead) LOOKUP(OCIBindDynamic)
        LOOKUP(OCIBindByPos) LOOKUP(OCIBindByName) LOOKUP(OCIParamGet) LOOKUP(OCIStmtFetch)
#undef LOOKUP
        breakConnection = reinterpret_cast<int (*)(const void*)>(dlsym(lib, "ocilite_break_connection"));
        return missing == 0 && breakConnection;
    }
};

Api oci;

struct Conn {
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIServer* srv = nullptr;
    OCISession* ses = nullptr;
    OCISvcCtx* svc = nullptr;

    // The system's logon sequence.
    sword logon(const std::string& db) {
        oci.OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        oci.OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        oci.OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        oci.OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        sword r = oci.OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()),
                                      static_cast<sb4>(db.size()), OCI_DEFAULT);
        if (r != OCI_SUCCESS) return r;
        oci.OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        oci.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        oci.OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("scott"), 5, OCI_ATTR_USERNAME, err);
        oci.OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5, OCI_ATTR_PASSWORD, err);
        r = oci.OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT);
        if (r != OCI_SUCCESS) return r;
        oci.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        return run("alter session set nls_date_format = 'YYYY/MM/DD HH24:MI:SS'");
    }
    // The system's logoff: statuses ignored, the environment frees everything.
    void logoff() {
        if (svc) {
            oci.OCISessionEnd(svc, err, ses, OCI_DEFAULT);
            oci.OCIServerDetach(srv, err, OCI_DEFAULT);
        }
        if (env) oci.OCIHandleFree(env, OCI_HTYPE_ENV);
        env = nullptr;
        svc = nullptr;
    }
    OCIStmt* prepare(const std::string& sql) {
        OCIStmt* st = nullptr;
        oci.OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        oci.OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql.c_str()),
                           static_cast<ub4>(sql.size() + 1), OCI_NTV_SYNTAX, OCI_DEFAULT);
        return st;
    }
    sword run(const std::string& sql) {
        OCIStmt* st = prepare(sql);
        sword r = oci.OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS);
        oci.OCIHandleFree(st, OCI_HTYPE_STMT);
        return r;
    }
    std::string error(sb4* code = nullptr) {
        text buf[512];
        sb4 c = 0;
        if (oci.OCIErrorGet(err, 1, nullptr, &c, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) return "";
        if (code) *code = c;
        return reinterpret_cast<char*>(buf);
    }
};

// RETURNING callbacks as the system writes them.
struct Returned {
    char value[32];
    ub4 len = 0;
    sb2 ind = 0;
    ub2 rcode = 0;
    ub4 rows = 0;
    OCIError* err = nullptr;
};

sb4 noData(dvoid*, OCIBind*, ub4, ub4, dvoid** bufpp, ub4* alenp, ub1* piecep, dvoid** indpp) {
    *bufpp = nullptr;
    *alenp = 0;
    *piecep = OCI_ONE_PIECE;
    *indpp = nullptr;
    return OCI_CONTINUE;
}

sb4 getData(dvoid* ctx, OCIBind* bind, ub4, ub4 index, dvoid** bufpp, ub4** alenpp, ub1* piecep, dvoid** indpp,
            ub2** rcodepp) {
    Returned* r = static_cast<Returned*>(ctx);
    if (index == 0) oci.OCIAttrGet(bind, OCI_HTYPE_BIND, &r->rows, nullptr, OCI_ATTR_ROWS_RETURNED, r->err);
    r->len = sizeof r->value;
    *bufpp = r->value;
    *alenpp = &r->len;
    *piecep = OCI_ONE_PIECE;
    *indpp = &r->ind;
    *rcodepp = &r->rcode;
    return OCI_CONTINUE;
}

}  // namespace

TEST(Acceptance, TheWholeRoadThroughTheLibraryFoundByName) {
    ASSERT_TRUE(oci.load()) << dlerror();
    testsupport::TempDir dir;
    const std::string db = dir.file("accept.db");

    Conn c;
    ASSERT_EQ(OCI_SUCCESS, c.logon(db)) << c.error();
    ASSERT_EQ(OCI_SUCCESS, c.run("create table items(id number(10) primary key, label varchar2(20), doc blob)"))
        << c.error();

    // 1000 rows in one array insert; row 500 repeats a key and fails
    std::vector<int> ids(1000);
    std::vector<char> labels(1000 * 21);
    for (int i = 0; i < 1000; ++i) {
        ids[i] = i == 500 ? 499 : i;
        std::snprintf(&labels[i * 21], 21, "label %d", i);
    }
    OCIStmt* ins = c.prepare("insert into items (id, label, doc) values (:1, :2, empty_blob())");
    OCIBind* b = nullptr;
    ASSERT_EQ(OCI_SUCCESS, oci.OCIBindByPos(ins, &b, c.err, 1, ids.data(), sizeof(int), SQLT_INT, nullptr, nullptr,
                                            nullptr, 1000, nullptr, OCI_DEFAULT));
    ASSERT_EQ(OCI_SUCCESS, oci.OCIBindByPos(ins, &b, c.err, 2, labels.data(), 21, SQLT_STR, nullptr, nullptr,
                                            nullptr, 1000, nullptr, OCI_DEFAULT));
    ub4 processed = 0;
    ASSERT_EQ(OCI_ERROR, oci.OCIStmtExecute(c.svc, ins, c.err, 1000, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS));
    sb4 code = 0;
    std::string text = c.error(&code);
    EXPECT_EQ(1, code);
    EXPECT_EQ(0u, text.find("ORA-00001: unique constraint")) << text;
    oci.OCIAttrGet(ins, OCI_HTYPE_STMT, &processed, nullptr, OCI_ATTR_ROW_COUNT, c.err);
    EXPECT_EQ(500u, processed);
    // the system goes on after the failing row
    ASSERT_EQ(OCI_SUCCESS, oci.OCIStmtExecute(c.svc, ins, c.err, 1000, 501, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS))
        << c.error();
    oci.OCIAttrGet(ins, OCI_HTYPE_STMT, &processed, nullptr, OCI_ATTR_ROW_COUNT, c.err);
    EXPECT_EQ(499u, processed);
    oci.OCIHandleFree(ins, OCI_HTYPE_STMT);

    // 999 rows, 100 a call: nine full blocks, then 99 rows with OCI_NO_DATA
    OCIStmt* sel = c.prepare("select id, label from items order by id");
    ASSERT_EQ(OCI_SUCCESS, oci.OCIStmtExecute(c.svc, sel, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY));
    ub4 ncols = 0;
    oci.OCIAttrGet(sel, OCI_HTYPE_STMT, &ncols, nullptr, OCI_ATTR_PARAM_COUNT, c.err);
    ASSERT_EQ(2u, ncols);
    char idText[100][23], labelText[100][21];
    sb2 ind[2][100];
    ub2 len[2][100], rc[2][100];
    OCIDefine* d = nullptr;
    oci.OCIDefineByPos(sel, &d, c.err, 1, idText, 23, SQLT_STR, ind[0], len[0], rc[0], OCI_DEFAULT);
    oci.OCIDefineByPos(sel, &d, c.err, 2, labelText, 21, SQLT_STR, ind[1], len[1], rc[1], OCI_DEFAULT);
    sword r = oci.OCIStmtExecute(c.svc, sel, c.err, 100, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS);
    int blocks = 0;
    ub4 total = 0, count = 0;
    while (true) {
        oci.OCIAttrGet(sel, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, c.err);
        ub4 got = count - total;
        for (ub4 i = 0; i < got; ++i) {
            int id = static_cast<int>(total + i) + (total + i >= 500 ? 1 : 0);
            ASSERT_EQ(std::to_string(id), idText[i]);
        }
        total = count;
        ++blocks;
        if (r == OCI_NO_DATA) break;
        ASSERT_EQ(OCI_SUCCESS, r) << c.error();
        EXPECT_EQ(100u, got);
        r = oci.OCIStmtFetch(sel, c.err, 100, OCI_FETCH_NEXT, OCI_DEFAULT);
    }
    EXPECT_EQ(10, blocks);
    EXPECT_EQ(999u, total);
    oci.OCIHandleFree(sel, OCI_HTYPE_STMT);

    // a RETURNING value through a dynamic bind
    OCIStmt* upd = c.prepare("update items set label = 'renamed' where id = :id returning label into :out");
    int key = 7;
    OCIBind* bk = nullptr;
    OCIBind* bo = nullptr;
    char unused[32];
    oci.OCIBindByName(upd, &bk, c.err, reinterpret_cast<const OraText*>(":id"), 3, &key, sizeof key, SQLT_INT,
                      nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    oci.OCIBindByName(upd, &bo, c.err, reinterpret_cast<const OraText*>(":out"), 4, unused, sizeof unused, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC);
    Returned ret;
    ret.err = c.err;
    ASSERT_EQ(OCI_SUCCESS, oci.OCIBindDynamic(bo, c.err, &ret, noData, &ret, getData));
    ASSERT_EQ(OCI_SUCCESS, oci.OCIStmtExecute(c.svc, upd, c.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS))
        << c.error();
    EXPECT_EQ(1u, ret.rows);
    EXPECT_EQ("renamed", std::string(ret.value, ret.len));
    oci.OCIHandleFree(upd, OCI_HTYPE_STMT);

    // 40000 bytes into a BLOB in 16384-byte pieces, and back
    std::string data(40000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
    OCILobLocator* loc = nullptr;
    ASSERT_EQ(OCI_SUCCESS, oci.OCIDescriptorAlloc(c.env, reinterpret_cast<void**>(&loc), OCI_DTYPE_LOB, 0, nullptr));
    ASSERT_EQ(OCI_SUCCESS, oci.OCITransStart(c.svc, c.err, 60, OCI_TRANS_NEW));
    OCIStmt* lw = c.prepare("SELECT doc from items where id=42 for update");
    oci.OCIDefineByPos(lw, &d, c.err, 1, &loc, 0, SQLT_BLOB, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCI_SUCCESS, oci.OCIStmtExecute(c.svc, lw, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT)) << c.error();
    ASSERT_EQ(OCI_SUCCESS, oci.OCILobTrim(c.svc, c.err, loc, 0));
    for (ub4 off = 1; off <= data.size(); off += 16384) {
        ub4 amt = static_cast<ub4>(std::min<size_t>(16384, data.size() - off + 1));
        ASSERT_EQ(OCI_SUCCESS, oci.OCILobWrite(c.svc, c.err, loc, &amt, off, &data[off - 1], amt, OCI_ONE_PIECE,
                                               nullptr, nullptr, 0, SQLCS_IMPLICIT))
            << c.error();
    }
    ub4 lobLen = 0;
    ASSERT_EQ(OCI_SUCCESS, oci.OCILobGetLength(c.svc, c.err, loc, &lobLen));
    EXPECT_EQ(40000u, lobLen);
    ASSERT_EQ(OCI_SUCCESS, oci.OCITransCommit(c.svc, c.err, OCI_DEFAULT));
    oci.OCIHandleFree(lw, OCI_HTYPE_STMT);

    OCIStmt* lr = c.prepare("SELECT doc from items where id=42");
    oci.OCIDefineByPos(lr, &d, c.err, 1, &loc, 0, SQLT_BLOB, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCI_SUCCESS, oci.OCIStmtExecute(c.svc, lr, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT)) << c.error();
    ASSERT_EQ(OCI_SUCCESS, oci.OCILobGetLength(c.svc, c.err, loc, &lobLen));
    ASSERT_EQ(40000u, lobLen);
    std::string back;
    char piece[16384];
    for (ub4 off = 1; off <= lobLen; off += 16384) {
        ub4 amt = std::min<ub4>(16384, lobLen - off + 1);
        ASSERT_EQ(OCI_SUCCESS, oci.OCILobRead(c.svc, c.err, loc, &amt, off, piece, amt, nullptr, nullptr, 0,
                                              SQLCS_IMPLICIT));
        back.append(piece, amt);
    }
    EXPECT_TRUE(back == data);
    oci.OCIHandleFree(lr, OCI_HTYPE_STMT);
    oci.OCIDescriptorFree(loc, OCI_DTYPE_LOB);

    // a broken connection: ORA-03113, then a new logon works
    ASSERT_EQ(1, oci.breakConnection(c.svc));
    EXPECT_EQ(OCI_ERROR, c.run("update items set label = 'x' where id = 1"));
    EXPECT_EQ("ORA-03113: end-of-file on communication channel\n", c.error(&code));
    EXPECT_EQ(3113, code);
    c.logoff();
    ASSERT_EQ(OCI_SUCCESS, c.logon(db)) << c.error();
    OCIStmt* cnt = c.prepare("select count(*) from items where label = 'renamed'");
    char n[8];
    oci.OCIDefineByPos(cnt, &d, c.err, 1, n, sizeof n, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCI_SUCCESS, oci.OCIStmtExecute(c.svc, cnt, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT));
    EXPECT_STREQ("1", n);
    oci.OCIHandleFree(cnt, OCI_HTYPE_STMT);
    c.logoff();
}
