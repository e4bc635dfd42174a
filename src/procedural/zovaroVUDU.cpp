// The procedural interface: start and stop, connections, direct execution,
// transactions, errors, configuration and version; the handle tables of every
// kind are defined here (cursors and bind statements have sources of their own).
#include "zovaroVUDU.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Connexion.h"
#include "CursorSGBD.h"
#include "Exception.h"
#include "OraLib.h"
#include "Settings.h"
#include "Statement.h"
#include "TaskMutex.h"
#include "krnlCrypt.h"
#include "zovaroVUDUPrivate.h"

// ---- process-wide state ---------------------------------------------------------------
// Defined together in this one file so that they are built in this order (and
// destroyed in the reverse one): globalDbError refers to the placeholder
// connection, and nothing here may depend on the order of other files.

VoidCollection _connections;
VoidCollection _cursors;
VoidCollection _bindStatements;
Connexion globalConnection;
DbError globalDbError(globalConnection);
TaskMutex globalMutex;
std::map<int, void**> _bindStmtArrays;
std::map<int, _bindParam*> _bindParamArrays;

namespace {

const char* const CONNECT_FAILURE = "INTERNAL ERROR : unable to alloc new connection";
const char* const TOO_MANY_CONNECTIONS = "too many connections (at most 1000)";
static_assert(VoidCollection::maxKeys == 1000, "TOO_MANY_CONNECTIONS names the table's size");
// A scrambled password holds two characters per clear byte; the clear one is
// unscrambled in a buffer of this size, NUL included.
const size_t PASSWORD_BUFFER_SIZE = 50;
const char* const PASSWORD_TOO_LONG = "password longer than 49 scrambled characters";
static_assert(PASSWORD_BUFFER_SIZE == 50, "PASSWORD_TOO_LONG names the longest password");

// Every connect that fails without the logon's own exception is recorded in
// the process-wide record too, so that handle -1 always tells the outcome of
// the last failed connect.  Written under globalMutex, as the logon failures
// are, so that concurrent failures never mix code and text.  Answers -1.
int recordConnectFailure(const char* text) {
    ScopedLock<TaskMutex> lock(&globalMutex);
    globalDbError.setInternalError(100, text);
    return -1;
}

// Enters a logged-on connection into the table under globalMutex: its new
// key, or -1, recorded, when the lock cannot be taken or given back or the
// table is full.  Nothing stays entered on -1, so the caller may destroy the
// connection.
int enter(Connexion* connexion, const char* name) {
    GlobalLock lock(name);
    if (!lock.locked()) return recordConnectFailure(CONNECT_FAILURE);
    int key = _connections.add(connexion);
    if (key < 0) return recordConnectFailure(TOO_MANY_CONNECTIONS);
    if (lock.release()) return key;
    // The lock is still held since it could not be given back.
    _connections.remove(key);
    return recordConnectFailure(CONNECT_FAILURE);
}

// Builds a connection with `build` (a non-throwing allocation and a
// constructor that logs on) and registers it.  A logged-on connection that
// cannot be registered is logged off again.
template <typename Build>
int openConnection(const char* name, bool traced, Build&& build) {
    Connexion* connexion = nullptr;
    try {
        connexion = build();
    } catch (const ConnexionException&) {
        // The logon failure is already in globalDbError.
        if (traced) TRACE(0) << "[" << name << "] Open connection failed";
        return -1;
    } catch (const std::bad_alloc&) {
        connexion = nullptr;
    }
    if (connexion == nullptr) {
        if (traced) TRACE(0) << "[" << name << "] Open connection failed : allocation error";
        return recordConnectFailure(CONNECT_FAILURE);
    }
    int key = enter(connexion, name);
    if (key < 0) delete connexion;
    return key;
}

// Unscrambles a connect call's password (shorter than the buffer) into a
// buffer of its own, which is wiped when it goes.
class ClearPassword {
public:
    static bool fits(const char* scrambled) {
        return scrambled && std::strlen(scrambled) < PASSWORD_BUFFER_SIZE;
    }
    explicit ClearPassword(const char* scrambled) {
        if (!fits(scrambled)) return;
        _text = new (std::nothrow) char[PASSWORD_BUFFER_SIZE];
        if (_text == nullptr) return;
        std::strcpy(_text, scrambled);
        krnlDecryptString(_text);
    }
    ~ClearPassword() {
        if (_text) {
            // The buffer held the clear password.
            volatile char* p = _text;
            for (size_t i = 0; i < PASSWORD_BUFFER_SIZE; ++i) p[i] = 0;
            delete[] _text;
        }
    }
    ClearPassword(const ClearPassword&) = delete;
    ClearPassword& operator=(const ClearPassword&) = delete;
    const char* text() const { return _text; }

private:
    char* _text = nullptr;
};

// What refuses a password-taking connect call's arguments, or null when they
// can make a connection.
const char* refusal(const char* user, const char* password, const char* database) {
    if (user == nullptr) return "no user name";
    if (password == nullptr) return "no password";
    if (database == nullptr) return "no database name";
    if (!ClearPassword::fits(password)) return PASSWORD_TOO_LONG;
    return nullptr;
}

// The password-taking connect calls: their arguments must all be given and
// the password must fit; a refusal is recorded like any failed connect.
template <typename Build>
int connectWithPassword(const char* name, bool traced, const char* user, const char* password,
                        const char* database, Build&& build) {
    const char* refused = refusal(user, password, database);
    ClearPassword clear(refused ? nullptr : password);
    if (clear.text() == nullptr) {
        if (traced)
            TRACE(0) << "[" << name << "] Open connection failed"
                     << (refused ? "" : " : allocation error");
        return recordConnectFailure(refused ? refused : CONNECT_FAILURE);
    }
    return openConnection(name, traced, [&] { return build(clear.text()); });
}

}  // namespace

// ---- look-ups ----------------------------------------------------------------------------

int checkConnection(Connexion* c) {
    if (c->isValid()) return 0;
    // Inside the reconnect delay this only counts the seconds left and
    // answers success: the still-broken connection is handed out.
    if (c->reconnectWithTimeout_m() == 1) return 0;
    TRACE(1) << "[checkConnection] reconnect failed ";
    return -1;
}

namespace {

// The table part of the look-ups: the registered connection, or null after
// the trace of an unknown handle.
Connexion* registered(int cnx, AdmittedBreak* admitted) {
    GlobalLock lock("getConnection");
    if (!lock.locked()) return nullptr;
    Connexion* found = static_cast<Connexion*>(_connections.find(cnx));
    if (found == nullptr)
        TRACE(0) << "[getConnection] Invalid connection, id (" << cnx << ")";
    else if (admitted)
        admitted->admit(found);
    return lock.release() ? found : nullptr;
}

}  // namespace

int getConnection_m(int cnx, Connexion** out, AdmittedBreak* admitted, bool reconnect) {
    TRACE(2) << "[getConnection] (" << cnx << ")";
    Connexion* found = registered(cnx, admitted);
    int result = found ? 0 : -1;
    // Without globalMutex: a reconnection waits for the connection's lock,
    // which a call of another thread may hold as long as its query runs.
    if (result == 0 && reconnect) result = checkConnection(found);
    if (result != 0 && admitted) admitted->dismiss();
    if (out) *out = (result == 0) ? found : nullptr;
    TRACE(2) << "[getConnection] return " << result;
    return result;
}

int freeCursors_m(Connexion* c) {
    TRACE(2) << "[freeCursors_m] ()";
    int result = 0;
    for (;;) {
        GlobalLock lock("freeCursors_m", 1);
        if (!lock.locked()) {
            result = -1;
            break;
        }
        CursorSGBD* cursor = nullptr;
        _cursors.begin();
        while (void* entry = _cursors.next()) {
            cursor = static_cast<CursorSGBD*>(entry);
            if (cursor->getConnection() == c) break;
            cursor = nullptr;
        }
        if (cursor == nullptr) break;
        // One at a time, globalMutex given back before each destruction.
        if (discardCursor(lock, _cursors.GetCurrentIndex(), cursor) != 0) result = -1;
    }
    TRACE(2) << "[freeCursors_m] return " << result;
    return result;
}

// ---- start and stop --------------------------------------------------------------------

int dbDebug(int level) {
    Call call("dbDebug", "(", level, ")");
    int result = 0;
    if (Settings::SetDebugLevel(level) != 0) {
        TRACE(0) << "[dbDebug] DEBUGLEVEL : Can't change level";
        result = -1;
    }
    return call.done(result);
}

int iODBC_Init(const char* vendor, const char* product, const char* extra) {
    Call call("iODBC_Init", "('", vendor, "','", product, "','", extra, "')");
    Settings::_lineInfo = 1;
    {
        GlobalLock lock(call.name());
        if (!lock.locked() || !lock.release()) return call.done(-1);
    }
    if (const char* level = std::getenv("DEBUG_LEVEL")) dbDebug(std::atoi(level));
    if (!OraLib::instance()->Load()) {
        TRACE(0) << "[iODBC_Init] cannot load the OCI Oracle";
        return call.done(-1);
    }
    return call.done(0);
}

int iODBC_End() {
    Call call("iODBC_End", "()");
    int result = 0;
    for (;;) {
        Connexion* c = nullptr;
        int key = -1;
        {
            GlobalLock lock(call.name());
            if (!lock.locked()) {
                result = -1;
                break;
            }
            _connections.begin();
            c = static_cast<Connexion*>(_connections.next());
            if (c == nullptr) {
                if (!lock.release()) result = -1;
                break;
            }
            key = _connections.GetCurrentIndex();
            // Out of the table first: a break that finds it no more answers
            // -1, one admitted before is waited for by the destruction.
            _connections.remove(key);
            retireBindStatements(c);
            if (!lock.release()) result = -1;
        }
        // The cursors, the log-off and the destruction wait for the
        // connection's lock: without globalMutex.
        freeCursors_m(c);
        if (c->disconnect_m() != 1) {
            TRACE(1) << "[iODBC_End] Disconnect connexion failed (" << key << ")";
            result = -1;
        }
        delete c;
    }
    return call.done(result);
}

// ---- connections -----------------------------------------------------------------------

int iConnectToDatabase(const char* database, const char* user, const char* password,
                       int blocking) {
    Call call("iConnectToDatabase", "('", database, "','", user, "','", password, "')");
    return call.done(connectWithPassword(
        call.name(), true, user, password, database, [&](const char* clear) {
            return new (std::nothrow) Connexion(3, user, clear, database, "", blocking);
        }));
}

int iDBMSConnect(int engine, const char* user, const char* password, const char* database,
                 const char* extra) {
    Call call("iDBMSConnect", "(", engine, ",'", user, "','", password, "','", database, "','",
              extra, "')");
    return call.done(connectWithPassword(
        call.name(), false, user, password, database, [&](const char* clear) {
            return new (std::nothrow) Connexion(engine, user, clear, database, extra, 1);
        }));
}

int iStraightConnect(int n, const char* text) {
    Call call("iStraightConnect", "(", n, ",'", text, "')");
    return call.done(openConnection(call.name(), false, [&] {
        return new (std::nothrow) Connexion(3, text, 1);
    }));
}

int iDisconnectFromDatabase(int cnx) {
    Call call("iDisconnectFromDatabase", "(", cnx, ")");
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);
    freeCursors_m(c);
    {
        GlobalLock lock(call.name());
        if (!lock.locked()) return call.done(-1);
        _connections.remove(cnx);
        retireBindStatements(c);
        if (!lock.release()) {
            // The handle is gone already: the connection must go too.
            delete c;
            return call.done(-1);
        }
    }
    // Logs the session off; neither lock is held.
    delete c;
    return call.done(0);
}

int iBreak(int cnx) {
    Call call("iBreak", "(", cnx, ")");
    {
        // The call's own line when globalMutex fails; the look-up is not
        // tried then.
        GlobalLock lock(call.name());
        if (!lock.locked() || !lock.release()) return call.done(-1);
    }
    // Admitted under the look-up's hold of globalMutex, while the handle can
    // still be found: a thread that closes it meanwhile destroys the
    // connection only after this break.
    AdmittedBreak admitted;
    Connexion* c = call.connection(cnx, &admitted);
    if (c == nullptr) return call.done(-1);
    // Without the connection's lock: the call being interrupted holds it.
    int result = 0;
    if (c->_blocking == 1) {
        TRACE(0) << "[iBreak] connection " << cnx << " not in non blocking mode";
        result = -1;
    } else if (c->breakExec() != 1) {
        TRACE(0) << "[iBreak] connection " << cnx << " unable to break operations";
        result = -1;
    }
    return call.done(result);
}

int iSetReconnectTimeout(int seconds) {
    GlobalLock lock("iSetReconnectTimeout");
    if (lock.locked()) {
        for (auto& entry : _connections._table)
            // Read by look-ups under the connection's lock alone.
            __atomic_store_n(&static_cast<Connexion*>(entry.second)->_reconnectDelay, seconds,
                             __ATOMIC_RELAXED);
    }
    return 1;
}

// ---- direct execution and transactions -----------------------------------------------------

int iExecuteSQLStatement(int cnx, const char* sql, _execInfo* info) {
    if (info) info->nbImpacted = info->nbRowErrors = info->nbResults = 0;
    Call call("iExecuteSQLStatement", "(", cnx, ",'", sql, "')");
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);
    ScopedLock<Connexion> hold(c);
    if (!hold.locked()) return call.done(-1);

    Statement* statement = sql ? new (std::nothrow) Statement(*c, sql) : nullptr;
    int rows = 0;
    int result = (statement && statement->execute(&rows) == 1) ? 0 : -1;
    if (result == 0 && info) info->nbImpacted = rows;
    if (result != 0) TRACE(2) << "[iExecuteSQLStatement] Execution failed (" << sql << ")";
    delete statement;

    if (!hold.release()) result = -1;
    return call.done(result);
}

int iGetEngine(int cnx) {
    Call call("iGetEngine", "(", cnx, ")");
    Connexion* c = call.connection(cnx);
    return call.done(c ? c->_engine : -1);
}

namespace {

// A transaction call: the connection's locking operation, 1 for success.
int transactionCall(const char* name, int cnx, int (Connexion::*operation)()) {
    Call call(name, "(", cnx, ")");
    Connexion* c = call.connection(cnx);
    return call.done((c && (c->*operation)() == 1) ? 0 : -1);
}

}  // namespace

int iBeginTransaction(int cnx) {
    return transactionCall("iBeginTransaction", cnx, &Connexion::startTransaction_m);
}

int iEndTransaction(int cnx) {
    return transactionCall("iEndTransaction", cnx, &Connexion::commit_m);
}

int iRollBack(int cnx) {
    return transactionCall("iRollBack", cnx, &Connexion::rollback_m);
}

// ---- errors ------------------------------------------------------------------------------

namespace {

// The record that an error getter reads: the process-wide one for handle -1,
// else the connection's (null after the call's trace when the handle is not
// open).  A broken connection is not logged on again here: the record stays
// as the failing call left it, whatever the reconnect delay.
DbError* errorRecord(Call& call, int cnx) {
    if (cnx == -1) return &globalDbError;
    Connexion* c = call.connection(cnx, nullptr, false);
    return c ? c->_dbError : nullptr;
}

const char* const INVALID_CONNECTION = "Invalid connection number.";
// The error getters (iGetBindError's too) copy a record's texts, cut to
// DbError::MESSAGE_SIZE bytes, into the caller's ERROR_TEXT_SIZE buffers.
static_assert(ERROR_TEXT_SIZE >= DbError::MESSAGE_SIZE,
              "an error text must fit the caller's buffer");

// The two code-and-text getters; invalidCode is answered for an unusable
// handle.
int readError(const char* name, int cnx, int* code, char* text,
              int (DbError::*read)(int*, char*), int invalidCode) {
    Call call(name, "(", cnx, ", piErrorCode, sErrorString)");
    DbError* record = errorRecord(call, cnx);
    if (record == nullptr) {
        if (code) *code = invalidCode;
        if (text) std::strcpy(text, INVALID_CONNECTION);
        return call.done(-1);
    }
    // The copy holds the record's own lock, never the connection's, so it
    // does not wait for a call running on the connection.  Failed connects
    // write the process-wide record in several steps under globalMutex.
    ScopedLock<TaskMutex> lock(cnx == -1 ? &globalMutex : nullptr);
    (record->*read)(code, text);
    return call.done(0);
}

}  // namespace

int iGetDBLastError(int cnx, int* code, char* text) {
    return readError("iGetDBLastError", cnx, code, text, &DbError::getLastError, 214);
}

int iGetNativDBLastError(int cnx, int* code, char* text) {
    return readError("iGetNativDBLastError", cnx, code, text, &DbError::getNativLastError,
                     -214);
}

int iGetDBErrorInfo(int cnx, char* table, char* fields, char* refTable, char* refFields) {
    Call call("iGetDBErrorInfo", "(", cnx,
              ", sTableName, sFieldsNames, sRefTableName, sRefFieldsNames)");
    DbError* record = errorRecord(call, cnx);
    if (record == nullptr) return call.done(-1);
    ScopedLock<TaskMutex> lock(cnx == -1 ? &globalMutex : nullptr);
    record->getErrorInfo(table, fields, refTable, refFields);
    return call.done(0);
}

// ---- configuration and versions ---------------------------------------------------------------

int iConfigureCDriver(int item, int value) {
    Call call("iConfigureCDriver", "(", item, ",", value, ")");
    int result = -1;
    switch (item) {
        case 256:
            if (value == 1) {
                TaskMutex::flActiveMutex = 1;
                result = 0;
            } else if (value == 0) {
                TRACE(1) << "[iConfigureCDriver] MULTITHREADPROTECT INACTIVE not yet implemented";
                result = 0;
            } else {
                TRACE(1) << "[iConfigureCDriver] Invalid value for MULTITHREADPROTECT (" << value
                         << ")";
            }
            break;
        case 257:
            TRACE(1) << "[iConfigureCDriver] INTERACTIVEDISPLAY not yet implemented";
            break;
        case 258:
            if (Settings::SetDebugLevel(value) == 0)
                result = 0;
            else
                TRACE(0) << "[iConfigureCDriver] DEBUGLEVEL : Can't change level";
            break;
        default:
            TRACE(1) << "[iConfigureCDriver] Invalid item (" << item << ")";
    }
    return call.done(result);
}

namespace {

const char* const MODULE_NAME = "ZovaroVUDU";
const char* const MODULE_VERSION = "2.0.1 alpha";

// The version texts, written once (the first call builds them, safely across
// threads) and only read afterwards, so a text handed out never changes.
struct VersionTexts {
    char name[256];
    char release[256];
    char compiled[256];

    VersionTexts() {
        std::snprintf(name, sizeof name, "%s v%s", MODULE_NAME, MODULE_VERSION);
        std::snprintf(release, sizeof release, "%s RELEASE version v%s", MODULE_NAME,
                      MODULE_VERSION);
        std::snprintf(compiled, sizeof compiled, "Compiled %s %s", __DATE__, __TIME__);
    }
};

}  // namespace

const char* sGetVersionString(int property) {
    Call call("sGetVersionString", "(", property, ")");
    static const VersionTexts texts;
    const char* text = "Unknown propertie";
    switch (property) {
        case 112: text = texts.name; break;
        case 113: text = texts.release; break;
        case 114: text = texts.compiled; break;
        case 115: text = "ZovaroVUDU: Oracle databases through integer handles"; break;
        case 117: text = "ZovaroVUDU: connections, cursors and bind statements"; break;
    }
    return call.done(text);
}
