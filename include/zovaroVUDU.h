// The procedural interface: connections, cursors and bind statements as
// integer handles, with their execution reports and error getters.
//
// Results: 0 (or a new handle, 0 to 999) for success, -1 for failure; the
// detail of a failure stays in the connection's error record, or, for a
// failed connect, in the process-wide one (read with handle -1).
#ifndef BRINDEL_ZOVAROVUDU_H
#define BRINDEL_ZOVAROVUDU_H

#include <map>

class BindParameter;
class CursorSGBD;
class Ligne;
class Sequence;
class lobField;

// Parameter type codes: 0 and 1 integer (4 bytes), 2 float (4 bytes),
// 3 double (8 bytes), 4 one character, 5 string (the size, NUL included;
// 4000 when below 1), 6 long text (likewise, 512000), 7 string of 21 bytes.
typedef int ParamType;

// A caller's description of one parameter: its placeholder name, its value
// buffer (count elements of size bytes; null: the library allocates one),
// its ParamType code, the number of values present and the RETURNING flag.
struct _bindParam {
    char* name;
    void* value;
    int size;
    int type;
    int count;
    unsigned nbValues;
    int isReturn;
};

// Execution report: the caller allocates it and passes it by pointer (null
// means "report nothing"); the library writes into it and never keeps it.
struct _execInfo {
    int nbImpacted;       // rows processed by the execution
    int nbRowErrors;      // rows in error; a large-object call counts its failure here
    int nbResults;        // values returned into RETURNING arrays
    int code;             // system error code of the last error (large-object calls)
    char msg[512];        // system error text, NUL-terminated
    int nativCode;        // Oracle error code of the last error (large-object calls)
    char nativMsg[512];   // Oracle error text, NUL-terminated
};

// ---- start, stop, connections ------------------------------------------------

// Loads the Oracle client (the three texts are only traced) and applies the
// environment variable DEBUG_LEVEL; -1 when the client cannot be loaded.
int iODBC_Init(const char* vendor, const char* product, const char* extra);
// Disconnects every connection and destroys every cursor.
int iODBC_End();
// password: scrambled text (krnlCryptString), shorter than 50 characters;
// blocking: 1 blocking, 0 non-blocking.  Answers the new connection handle.
int iConnectToDatabase(const char* database, const char* user, const char* password,
                       int blocking);
// A blocking connection; engine must be 3 (Oracle), extra is only traced.
int iDBMSConnect(int engine, const char* user, const char* password, const char* database,
                 const char* extra);
// A blocking connection with an empty user, password and connect string; n
// and text are only traced.
int iStraightConnect(int n, const char* text);
int iDisconnectFromDatabase(int cnx);
// Interrupts the call that another thread runs on a non-blocking connection.
int iBreak(int cnx);
// Sets the reconnect delay of every open connection; always 1.
int iSetReconnectTimeout(int seconds);
// Sets the trace level (0 to 10); -1 (and level 0) for any other value.
int dbDebug(int level);

// ---- direct execution, transactions ---------------------------------------------

// Runs one SQL text without fetching rows; info->nbImpacted receives the rows
// processed.  Commits on success unless a transaction is open.
int iExecuteSQLStatement(int cnx, const char* sql, _execInfo* info);
// The connection's engine code (3), or -1.
int iGetEngine(int cnx);
int iBeginTransaction(int cnx);
int iEndTransaction(int cnx);
int iRollBack(int cnx);
// The next value of the database's sequence (the stored function SEQUENCE).
int iSequence(int cnx, Sequence& value);

// ---- errors, configuration, versions ----------------------------------------------

// Handle -1 reads the process-wide record (failed connects).  text receives
// up to 1024 bytes.  An unusable handle gives code 214 (native: -214) and
// "Invalid connection number.".
int iGetDBLastError(int cnx, int* code, char* text);
int iGetNativDBLastError(int cnx, int* code, char* text);
// The detail strings of the last application error: table and parent table
// (100 bytes each), fields and parent fields (255 bytes each); a null buffer
// is skipped.
int iGetDBErrorInfo(int cnx, char* table, char* fields, char* refTable, char* refFields);
// 256 MULTITHREADPROTECT, 257 INTERACTIVEDISPLAY, 258 DEBUGLEVEL.
int iConfigureCDriver(int item, int value);
// 112 name and version, 113 release, 114 build date, 115 and 117 banners;
// any other property "Unknown propertie".  The text is never null.
const char* sGetVersionString(int property);

// ---- tables shared with callers of the bind-statement calls ------------------------

// Bind-statement handle -> the table of value-buffer pointers handed out.
extern std::map<int, void**> _bindStmtArrays;
// Bind-statement handle -> the caller's parameter array it was declared with.
extern std::map<int, _bindParam*> _bindParamArrays;

// ---- parameters ----------------------------------------------------------------------

// Makes p a parameter of the given ParamType code: count values in the
// caller's buffer (used in place) or, for a null buffer, in storage of its
// own; isReturn 1 makes it a RETURNING parameter.  1, or 0 for an unknown
// code or storage that cannot be had.
int bindParamCreation(BindParameter& p, char* name, int type, int size, int count, void* buffer,
                      int isReturn);

// ---- cursors ---------------------------------------------------------------------------
// Fetched rows arrive as texts (SQL NULL as ""), at most 64 columns; a query
// with more select items is refused at its declaration.  The fetch calls
// answer -2 while a query on a non-blocking connection is still executing.

// A plain cursor: closed by the fetch call that meets the end of its rows.
int iDeclareCursor(int cnx, const char* sql);
// A cursor whose n parameters, bound by position, take the caller's buffers
// in place (they must stay where they are until the cursor is closed); cnx
// is the connection handle as decimal text.  It stays open at the end of
// its rows and can be executed again with iReinitCursor.
int iDeclareCursorWithParams(const char* cnx, const char* sql, int n, _bindParam* params);
// A scrollable cursor: stays open at the end of its rows, reads backwards
// and can be positioned.
int iDeclareBackCursor(int cnx, const char* sql);
int iCloseCursor(int cursor);
// The next fetch executes the query again from its first row.
int iReinitCursor(int cursor);
// The same for a cursor with parameters, after copying values[i] into its
// parameter i (n at most the number it was declared with).
int iReinitCursor(int cursor, int n, char** values);
// The cursor's current row into row (size 0 at the end of the rows), without
// moving on.
int _fillLine(CursorSGBD* c, Ligne* row);
// One row per call; the end of the rows gives 0 and an empty row.
int iCursorExecuteOrContinue(int cursor, Ligne* row);
// The first row, then the cursor is closed, whatever its kind.
int iCursorExecuteAndClose(int cursor, Ligne* row);
// Scrollable cursors: to row pos (from 0), or to the first row whose text in
// column starts with value.
int iCursorSetPos(int cursor, int pos);
int iCursorSetPosValue(int cursor, int column, const char* value);
// Up to n rows into rows[0 .. n-1]; *fetched receives the count.  A negative
// n reads, on a scrollable cursor, the -n rows before the current one (in
// forward order) and leaves the cursor on the first of them.
int iCursorFetch(int cursor, Ligne* rows, int n, int* fetched);

// ---- large objects -------------------------------------------------------------------------
// Each transfer is a transaction of its own: committed on success and rolled
// back on failure, a transaction the caller had opened on the connection
// included.  keyColumn and key select the row (pasted into the query as
// given); info may be null.

// The attachment's content into the LOB cell.
int iSetLOB(int cnx, lobField& lob, const char* keyColumn, const char* key, _execInfo* info);
// The LOB cell into the attachment.
int iGetLOB(int cnx, lobField& lob, const char* keyColumn, const char* key, _execInfo* info);

#endif
