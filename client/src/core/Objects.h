// The objects behind the OCI handles and descriptors.
#ifndef OCILITE_OBJECTS_H
#define OCILITE_OBJECTS_H

#include "Handles.h"
#include "Journal.h"
#include "SqlTranslator.h"

#include <oci.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace ocilite {

struct LiveSession;
struct Stmt;
struct LobLocator;

// The error of the last call that used an error handle (or an environment).
struct ErrorRecord {
    int code = 0;       // Oracle error code; 0: none
    std::string text;   // "ORA-NNNNN: message", without line feed
    ub4 dmlRowOffset = 0;  // index in the bound arrays of the DML iteration that failed
    void clear() { code = 0; text.clear(); dmlRowOffset = 0; }
    void set(int c, const std::string& t) { code = c; text = t; }
};

struct Env : Handle {
    Env() : Handle(OCI_HTYPE_ENV) {}
    ub4 mode = 0;
    // Threads share an environment (OCI_THREADED): calls that record their
    // errors in it (handle allocations) and its readers take turns on this.
    std::mutex mutex;
    ErrorRecord err;    // errors of calls that have no error handle
};

struct ErrorH : Handle {
    ErrorH() : Handle(OCI_HTYPE_ERROR) {}
    ErrorRecord err;
};

struct Server : Handle {
    Server() : Handle(OCI_HTYPE_SERVER) {}
    void onFree() override;
    std::mutex mutex;
    bool attached = false;
    std::string path;                       // the database file
    std::atomic<bool> nonBlocking{false};
};

struct SessionH : Handle {
    SessionH() : Handle(OCI_HTYPE_SESSION) {}
    void onFree() override;
    std::mutex mutex;
    std::string user, password;
    std::shared_ptr<LiveSession> state;    // null while not begun
    std::shared_ptr<LiveSession> current() {
        std::lock_guard<std::mutex> l(mutex);
        return state;
    }
};

struct TransH : Handle {
    TransH() : Handle(OCI_HTYPE_TRANS) {}
};

struct SvcCtx : Handle {
    SvcCtx() : Handle(OCI_HTYPE_SVCCTX) {}
    std::mutex mutex;
    std::weak_ptr<Server> server;
    std::weak_ptr<SessionH> session;
    std::weak_ptr<TransH> trans;
    std::shared_ptr<LiveSession> state() {
        std::shared_ptr<SessionH> s;
        {
            std::lock_guard<std::mutex> l(mutex);
            s = session.lock();
        }
        return s ? s->current() : nullptr;
    }
};

// Description of one select-list item.
struct ColumnInfo {
    std::string name;        // as Oracle reports it (upper case)
    ub2 type = SQLT_CHR;     // Oracle type code
    ub2 size = 4000;         // OCI_ATTR_DATA_SIZE, in bytes
    ub2 charSize = 0;        // OCI_ATTR_CHAR_SIZE: declared length of a character column
    ub1 charUsed = 0;        // OCI_ATTR_CHAR_USED: that length counts characters
    sb2 precision = 0;
    sb1 scale = 0;
    ub1 nullable = 1;
    bool date = false;       // stored DATE values are formatted on fetch
    bool expression = false; // neither a declared type nor the text tell what
                             // it is: a value in the stored DATE form is
                             // formatted as a DATE
    bool lob = false;        // BLOB or CLOB
    std::string table;       // table and column it comes from, when it is a column
    std::string origin;
};

struct Param : Handle {
    Param() : Handle(OCI_DTYPE_PARAM) {}
    ColumnInfo col;
};

struct Bind : Handle {
    Bind() : Handle(OCI_HTYPE_BIND) {}
    bool byName = false;
    std::string name;        // upper case, without the colon
    ub4 pos = 0;
    void* valuep = nullptr;
    sb4 valueSz = 0;
    ub2 dty = 0;
    void* indp = nullptr;
    ub2* alenp = nullptr;
    ub2* rcodep = nullptr;
    ub4 maxarr = 0;
    ub4* curelep = nullptr;
    ub4 mode = 0;
    void* ictx = nullptr;
    OCICallbackInBind icb = nullptr;
    void* octx = nullptr;
    OCICallbackOutBind ocb = nullptr;
    ub4 rowsReturned = 0;
    // value supplied by an input callback for the current row
    std::string pieces;
    bool dynNull = false;
    unsigned long long stamp = 0;   // row for which the callback was called
};

struct Define : Handle {
    Define() : Handle(OCI_HTYPE_DEFINE) {}
    ub4 pos = 0;
    void* valuep = nullptr;
    sb4 valueSz = 0;
    ub2 dty = 0;
    sb2* indp = nullptr;
    ub2* rlenp = nullptr;
    ub2* rcodep = nullptr;
    ub4 mode = 0;
};

// A value copied out of SQLite (rows of a buffered cursor, RETURNING rows).
struct Cell {
    int type = SQLITE_NULL;
    sqlite3_int64 i = 0;
    double d = 0;
    std::string s;    // TEXT and BLOB bytes
};

struct Stmt : Handle {
    Stmt() : Handle(OCI_HTYPE_STMT) {}
    ~Stmt() override;

    // prepared text
    std::string text;
    int transaction = 0;                  // the text is COMMIT, ROLLBACK, SAVEPOINT or ROLLBACK TO
                                          // (SqlSession::transactionKind)
    std::string savepoint;                // the savepoint's name of the last two
    bool prepared = false;
    bool scanned = false;                 // placeholders scanned at bind time
    bool scanOk = false;                  // ... and the scan succeeded
    std::vector<std::string> scanPlaceholders, scanReturning;

    std::vector<std::shared_ptr<Bind>> binds;
    std::vector<std::shared_ptr<Define>> defines;   // index: position - 1

    // execution state; guarded by the mutex of `session`
    std::shared_ptr<LiveSession> session;
    bool translated = false;
    unsigned long trDdlCount = 0;         // the session's DDL count at translation
    Translation tr;
    SqlSession::FunctionCalls calls;      // stored functions the text calls by their bare name
    OraError trError;
    bool trFailed = false;
    sqlite3_stmt* vm = nullptr;
    // Which of the translation's characterSides `vm` reads as NUMBERs (true
    // at their index; empty: none, the text as translated).  The statement
    // of the other text run last is kept as `spareVm`, with its own;
    // `wantSides`: those an execution's binds want, kept for its room.
    std::vector<bool> vmSides, spareSides, wantSides;
    sqlite3_stmt* spareVm = nullptr;
    bool spareLobRowid = false;
    bool described = false;
    std::vector<ColumnInfo> cols;
    bool lobRowid = false;                // vm carries a trailing rowid column
    bool rowSavepoints = false;           // each row of a DML runs in a savepoint
    bool executed = false;
    bool isQuery = false;
    enum Cursor { C_NONE, C_OPEN, C_BUFFERED, C_END } cursor = C_NONE;
    std::vector<Cell> buffered;           // rows of a buffered cursor, row-major
    size_t bufferedPos = 0;               // next row
    ub4 rowCount = 0;
    ub4 rowsFetched = 0;
    unsigned long txn = 0;                // transaction of a SELECT ... FOR UPDATE cursor
    std::string scratch;                  // per-value work area (dates, numbers)
};

struct LobLocator : Handle {
    LobLocator() : Handle(OCI_DTYPE_LOB) {}
    bool valid = false;              // filled by a fetch
    bool clob = false;
    std::string data;                // the content
    std::weak_ptr<LiveSession> session;
    std::string table, column;
    sqlite3_int64 rowid = 0;
    bool hasRowid = false;
    bool forUpdate = false;
    unsigned long txn = 0;           // the transaction holding its row's lock (0: none)
    bool dirty = false;              // written, not yet stored in its row
    // A CLOB's known character position: character `markChars` (0-based)
    // begins at byte `markByte`.  Offsets are counted on from it, so that
    // pieces read or written one after the other cost their own length.
    size_t markChars = 0, markByte = 0;
    // a read or write in pieces in progress
    bool reading = false;
    size_t readStart = 0, readNext = 0, readLeft = 0;
    bool writing = false;
    size_t writeNext = 0;
    ub4 writeTotal = 0;
};

// A logged-on session: its own SQLite connection and transaction.
struct LiveSession : std::enable_shared_from_this<LiveSession> {
    ~LiveSession();

    std::recursive_mutex mutex;      // held by every call working on the session
    sqlite3* db = nullptr;
    std::unique_ptr<SqlSession> sql;
    std::string path;
    std::weak_ptr<Server> server;
    int sid = 0;
    int serial = 0;
    std::string user;
    std::string logonTime;

    // transaction: a SQLite transaction is open (BEGIN was run)
    bool inTxn = false;
    unsigned long txnSerial = 0;       // counts the transactions begun; the open one's number
    sqlite3_int64 changesAtBegin = 0;
    unsigned long ddlCount = 0;        // DDL statements run: translations made before are stale
    // The transaction's savepoints in Oracle's order (a name set again moves
    // to the end).  While no SQLite transaction is open they all mark its
    // start, and its BEGIN sets them.
    std::vector<std::string> savepoints;
    bool savepointsAtStart = true;     // none was set after the transaction's start
    // The running write may not be interrupted by a break: the transaction
    // holds earlier work, which SQLite's interrupt of a write would undo.
    // Read by the progress handler, on the thread of the call.
    bool guarded = false;
    // SAVEPOINT, RELEASE and ROLLBACK TO of the savepoint of such a write
    sqlite3_stmt* statementMark[3] = {nullptr, nullptr, nullptr};

    // statements whose SQLite statement belongs to this session
    std::unordered_set<Stmt*> stmts;
    // locators written and not yet stored
    std::vector<std::shared_ptr<LobLocator>> dirtyLobs;

    // end of the session by a kill or a broken connection
    std::atomic<int> killRequest{0};   // first error code to report (28 or 3113)
    int deadFirst = 0;                 // first code still to report; 0 once reported
    int deadLater = 0;                 // code of the later calls; 0: alive
    std::atomic<bool> ended{false};    // SQLite connection closed (read by breaks from any thread)

    std::atomic<bool> inCall{false};
    std::atomic<bool> cancel{false};   // stop the running SQLite work
    std::atomic<bool> breakFlag{false}; // OCIBreak of a pending non-blocking call
    std::chrono::steady_clock::time_point busySince;   // start of a lock wait

    // non-blocking emulation: the call that answered OCI_STILL_EXECUTING
    struct Pending {
        int entry = -1;
        std::uintptr_t key = 0;
        std::chrono::steady_clock::time_point deadline;
        bool cancelled = false;   // ended by OCIReset: answers ORA-01013 at its next poll
    } pending;

    bool nonBlocking() const;
};

}  // namespace ocilite

#endif
