// The procedural interface: connections, cursors and bind statements as
// integer handles, with their execution reports and error getters.
//
// Results: 0 (or a new handle, 0 to 999) for success, -1 for failure; the
// detail of a failure stays in the connection's error record, or, for a
// failed connect, in the process-wide one (read with handle -1).
#ifndef BRINDEL_ZOVAROVUDU_H
#define BRINDEL_ZOVAROVUDU_H

#include <map>

class Sequence;
struct _bindParam;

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

#endif
