// Sessions: databases named by connect strings, the process-wide list of
// sessions, one call on a session, transactions, and the break controls.
#include "Session.h"

#include "Messages.h"
#include "StatementHandle.h"

#include <ocilite.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <errno.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

namespace ocilite {

// ---- objects' end of life --------------------------------------------------

LiveSession::~LiveSession() {
    sql.reset();   // before the connection it works on
    for (sqlite3_stmt*& m : statementMark) sqlite3_finalize(m);
    if (db) sqlite3_close_v2(db);
}

bool LiveSession::nonBlocking() const {
    auto srv = server.lock();
    return srv && srv->nonBlocking.load(std::memory_order_relaxed);
}

void SessionH::onFree() {
    std::shared_ptr<LiveSession> s;
    {
        std::lock_guard<std::mutex> l(mutex);
        s.swap(state);
    }
    if (s) session::abandon(s);
}

namespace session {
namespace {

// ---- process-wide list of sessions ----------------------------------------

struct Sessions {
    std::mutex mutex;
    std::map<int, std::weak_ptr<LiveSession>> bySid;
    int nextSerial = 1;
};

Sessions& sessions() {
    static Sessions* s = new Sessions;
    return *s;
}

void unregister(LiveSession& s) {
    Sessions& all = sessions();
    std::lock_guard<std::mutex> l(all.mutex);
    auto it = all.bySid.find(s.sid);
    if (it != all.bySid.end()) {
        auto live = it->second.lock();
        if (!live || live.get() == &s) all.bySid.erase(it);
    }
}

std::atomic<unsigned> gLockTimeout{[] {
    const char* v = std::getenv("OCILITE_LOCK_TIMEOUT");
    if (v && *v) return static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    return 5000u;
}()};

int busyHandler(void* p, int n) {
    LiveSession* s = static_cast<LiveSession*>(p);
    auto now = std::chrono::steady_clock::now();
    if (n == 0) s->busySince = now;
    if (s->cancel.load(std::memory_order_relaxed)) return 0;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - s->busySince).count();
    if (waited >= static_cast<long long>(gLockTimeout.load())) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(n < 10 ? 1 : 5));
    return 1;
}

// A break interrupts the running SQLite work, unless it is a write that
// must run to its end (see LiveSession::guarded); a kill interrupts any.
int progressHandler(void* p) {
    const LiveSession* s = static_cast<LiveSession*>(p);
    if (!s->cancel.load(std::memory_order_relaxed)) return 0;
    return !s->guarded || s->killRequest.load() ? 1 : 0;
}

void forgetSavepoints(LiveSession& s) {
    s.savepoints.clear();
    s.savepointsAtStart = true;
}

// The SQLite name of Oracle's savepoint `name`: its bytes in hexadecimal, as
// SQLite compares savepoint names without regard to case.
std::string sqliteSavepoint(const std::string& name) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "s";
    for (unsigned char c : name) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return b;
}

// Closes the session's connection; its work is rolled back.  Mutex held.
void close(LiveSession& s) {
    if (s.ended) return;
    for (Stmt* st : std::vector<Stmt*>(s.stmts.begin(), s.stmts.end())) statement::detach(*st);
    s.stmts.clear();
    s.dirtyLobs.clear();
    if (s.db && s.inTxn && !sqlite3_get_autocommit(s.db)) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    s.inTxn = false;
    forgetSavepoints(s);
    for (sqlite3_stmt*& m : s.statementMark) {
        sqlite3_finalize(m);
        m = nullptr;
    }
    s.sql.reset();
    if (s.db) sqlite3_close_v2(s.db);
    s.db = nullptr;
    s.ended = true;
    s.pending = LiveSession::Pending();
}

// Completes a requested kill.  Mutex held.
void finishKill(LiveSession& s) {
    int first = s.killRequest.load();
    if (!first || s.deadLater) return;
    close(s);
    s.deadFirst = first;
    s.deadLater = first == 28 ? 1012 : 3114;
    s.cancel = false;
}

bool fileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool isDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ociliteDir() {
    const char* d = std::getenv("OCILITE_DIR");
    if (d && *d) return d;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.ocilite";
}

// Makes the folder and those above it; false with errno set when one cannot be made.
bool makeDirs(const std::string& dir) {
    if (dir.empty() || isDir(dir)) return true;
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash))) return false;
    return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The errno that keeps new files out of `folder`, or 0 when it takes them.
int folderRefusal(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Why SQLite could not open or create the database `path` ("path: reason"),
// in the system's words where it has some.  SQLite keeps the errno of its
// last try, a read-only retry that reads "No such file or directory" where
// creating the file, or its -wal beside it, was refused: the file and its
// folder are asked again.
std::string openFailure(const std::string& path, sqlite3* db) {
    const std::string folder = folderOf(path);
    const int sqliteErrno = db ? sqlite3_system_errno(db) : 0;
    struct stat st;
    int e = ::stat(path.c_str(), &st) == 0 ? 0 : errno;
    if (e == ENOENT)   // missing: when it was to be created, its folder may have refused it
        if (int refused = folderRefusal(folder)) e = refused;
    if (e == 0 && sqliteErrno != ENOENT) e = sqliteErrno;
    if (e != 0) return path + ": " + std::strerror(e);
    const int code = db ? sqlite3_errcode(db) : SQLITE_CANTOPEN;
    // the file opens, but its -wal (or journal) cannot be made beside it
    if (code == SQLITE_CANTOPEN || code == SQLITE_READONLY)
        if (int refused = folderRefusal(folder)) return path + ": folder " + folder + ": " + std::strerror(refused);
    return path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

OraError cannotOpen(const std::string& path, sqlite3* db) { return detailedOraError(12154, openFailure(path, db)); }

// Opens the file as a SQLite database (creating it when `create`) and
// checks that it is one.
bool probe(const std::string& path, bool create, OraError& err) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, static_cast<int>(gLockTimeout.load()));
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) err = cannotOpen(path, db);
    sqlite3_close_v2(db);
    return rc == SQLITE_OK;
}

}  // namespace

bool resolveDatabase(const char* connect, size_t len, std::string& path, OraError& err) {
    std::string cs = connect ? std::string(connect, strnlen(connect, len)) : std::string();
    size_t b = cs.find_first_not_of(" \t"), e = cs.find_last_not_of(" \t");
    cs = b == std::string::npos ? std::string() : cs.substr(b, e - b + 1);
    if (cs.empty()) {
        std::string dir = ociliteDir();
        path = dir + "/default.db";
        if (!makeDirs(dir)) {
            err = detailedOraError(12154, path + ": " + std::strerror(errno));
            return false;
        }
        return probe(path, true, err);
    }
    bool isPath = cs.find('/') != std::string::npos ||
                  (cs.size() > 3 && cs.compare(cs.size() - 3, 3, ".db") == 0);
    path = isPath ? cs : ociliteDir() + "/" + cs + ".db";
    if (fileExists(path)) return probe(path, false, err);
    if (isPath) return probe(path, true, err);
    err = oraError(12154);   // a name with no database of that name
    return false;
}

std::shared_ptr<LiveSession> begin(const std::shared_ptr<Server>& server, const std::string& user,
                                    const std::string& password, ub4 credentials, OraError& err) {
    auto s = std::make_shared<LiveSession>();
    s->path = server->path;
    s->server = server;
    int rc = sqlite3_open_v2(s->path.c_str(), &s->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        err = cannotOpen(s->path, s->db);
        return nullptr;
    }
    sqlite3_extended_result_codes(s->db, 1);
    sqlite3_busy_handler(s->db, busyHandler, s.get());
    sqlite3_progress_handler(s->db, 1000, progressHandler, s.get());
    sqlite3_exec(s->db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA case_sensitive_like=ON;", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(s->db, synchronousPragma(), nullptr, nullptr, nullptr);

    // accounts
    sqlite3_stmt* q = nullptr;
    bool accounts = false;
    if (sqlite3_prepare_v2(s->db, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND upper(name)='OCILITE_USERS'",
                           -1, &q, nullptr) == SQLITE_OK)
        accounts = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_finalize(q);
    if (accounts) {
        bool ok = false;
        if (credentials == OCI_CRED_RDBMS &&
            sqlite3_prepare_v2(s->db, "SELECT PASSWORD FROM OCILITE_USERS WHERE upper(USERNAME)=upper(?1)", -1, &q,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(q, 1, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
            while (!ok && sqlite3_step(q) == SQLITE_ROW) {
                const char* pw = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                int n = sqlite3_column_bytes(q, 0);
                ok = pw && static_cast<size_t>(n) == password.size() && std::memcmp(pw, password.data(), n) == 0;
            }
            sqlite3_finalize(q);
        }
        if (!ok) {
            err = oraError(1017);
            return nullptr;
        }
    }

    try {
        s->sql.reset(new SqlSession(s->db, s->path));
    } catch (...) {
        err = oraError(12154);
        return nullptr;
    }
    s->user = upperCase(user);
    s->logonTime = nowText();
    // The session becomes visible to other threads (breaks, kills, V$SESSION)
    // only once it is complete: nothing of it is written after this.
    Sessions& all = sessions();
    std::lock_guard<std::mutex> l(all.mutex);
    int sid = 1;
    for (;;) {
        auto it = all.bySid.find(sid);
        if (it == all.bySid.end() || it->second.expired()) break;
        ++sid;
    }
    s->sid = sid;
    s->serial = all.nextSerial++;
    s->sql->setSessionInfo(s->sid, s->user);
    all.bySid[sid] = s;
    return s;
}

bool end(LiveSession& s, bool doCommit, OraError& err) {
    bool ok = true;
    if (!s.ended && doCommit) ok = commit(s, err);
    close(s);
    unregister(s);
    return ok;
}

void abandon(const std::shared_ptr<LiveSession>& s) {
    std::lock_guard<std::recursive_mutex> l(s->mutex);
    close(*s);
    unregister(*s);
}

void requestKill(const std::shared_ptr<LiveSession>& s, int firstCode) {
    int expected = 0;
    if (!s->killRequest.compare_exchange_strong(expected, firstCode)) return;
    s->cancel = true;
    if (s->mutex.try_lock()) {
        finishKill(*s);
        s->mutex.unlock();
    }
}

std::vector<std::shared_ptr<LiveSession>> sessionsOf(const HandlePtr& h) {
    std::vector<std::shared_ptr<LiveSession>> out;
    if (!h) return out;
    if (h->type == OCI_HTYPE_SVCCTX) {
        if (auto s = std::static_pointer_cast<SvcCtx>(h)->state()) out.push_back(s);
    } else if (h->type == OCI_HTYPE_SESSION) {
        if (auto s = std::static_pointer_cast<SessionH>(h)->current()) out.push_back(s);
    } else if (h->type == OCI_HTYPE_SERVER) {
        Sessions& all = sessions();
        std::lock_guard<std::mutex> l(all.mutex);
        for (auto& e : all.bySid)
            if (auto p = e.second.lock())
                if (p->server.lock().get() == h.get()) out.push_back(p);
    }
    return out;
}

std::shared_ptr<LiveSession> bySid(int sid) {
    Sessions& all = sessions();
    std::lock_guard<std::mutex> l(all.mutex);
    auto it = all.bySid.find(sid);
    return it == all.bySid.end() ? nullptr : it->second.lock();
}

bool makeVSession(LiveSession& s) {
    static const char table[] =
        "CREATE TEMP TABLE \"V$SESSION\"(SID INTEGER, \"SERIAL#\" INTEGER, USERNAME TEXT, STATUS TEXT,"
        " SCHEMANAME TEXT, OSUSER TEXT, MACHINE TEXT, PROGRAM TEXT, TYPE TEXT, LOGON_TIME DATE, AUDSID INTEGER)";
    if (!s.db || sqlite3_table_column_metadata(s.db, "temp", "V$SESSION", nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr) == SQLITE_OK)
        return false;
    return sqlite3_exec(s.db, table, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void refreshVSession(LiveSession& s) {
    if (!s.db) return;
    makeVSession(s);
    sqlite3_exec(s.db, "DELETE FROM temp.\"V$SESSION\"", nullptr, nullptr, nullptr);
    std::vector<std::shared_ptr<LiveSession>> live;
    {
        Sessions& all = sessions();
        std::lock_guard<std::mutex> l(all.mutex);
        for (auto& e : all.bySid)
            if (auto p = e.second.lock()) live.push_back(p);
    }
    sqlite3_stmt* ins = nullptr;
    if (sqlite3_prepare_v2(s.db, "INSERT INTO temp.\"V$SESSION\" VALUES(?1,?2,?3,?4,?3,?5,?6,?7,'USER',?8,?1)", -1,
                           &ins, nullptr) != SQLITE_OK)
        return;
    char host[256] = "localhost";
    gethostname(host, sizeof host - 1);
    const char* osuser = std::getenv("USER");
    for (auto& p : live) {
        const char* status = p->killRequest.load() ? "KILLED" : (p->inCall.load() ? "ACTIVE" : "INACTIVE");
        sqlite3_bind_int(ins, 1, p->sid);
        sqlite3_bind_int(ins, 2, p->serial);
        sqlite3_bind_text(ins, 3, p->user.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, status, -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, osuser ? osuser : "", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 6, host, -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 7, program_invocation_short_name, -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 8, p->logonTime.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
}

// ---- one call on a session ----------------------------------------------------

Use::Use(const std::shared_ptr<LiveSession>& s) : _s(s) {
    _s->mutex.lock();
    _s->inCall = true;
    if (_s->killRequest.load()) finishKill(*_s);
    else _s->cancel = false;
    if (_s->pending.entry < 0) _s->breakFlag = false;
}

Use::~Use() {
    if (_s->killRequest.load()) finishKill(*_s);
    _s->inCall = false;
    _s->mutex.unlock();
}

int Use::deadCode() {
    LiveSession& s = *_s;
    if (s.deadLater) {
        if (s.deadFirst) {
            int c = s.deadFirst;
            s.deadFirst = 0;
            return c;
        }
        return s.deadLater;
    }
    return s.ended ? 1012 : 0;
}

bool Use::blocked(Call& c, std::uintptr_t key, sword& out) {
    if (int dead = deadCode()) {
        out = c.fail(dead);
        return true;
    }
    return gate(*_s, c.entry(), key, c, out);
}

bool gate(LiveSession& s, Entry e, std::uintptr_t key, Call& c, sword& out) {
    auto& p = s.pending;
    if (!s.nonBlocking()) {
        p = LiveSession::Pending();
        return false;
    }
    auto now = std::chrono::steady_clock::now();
    // A call ended by a reset no longer holds the session.
    if (p.cancelled && (p.entry != e || p.key != key)) p = LiveSession::Pending();
    if (p.entry >= 0) {
        if (p.entry != e || p.key != key) {
            out = c.fail(3127);
            return true;
        }
        if (s.breakFlag.exchange(false) || p.cancelled) {
            p = LiveSession::Pending();
            out = c.fail(1013);
            return true;
        }
        if (now < p.deadline) {
            out = c.stillExecuting();
            return true;
        }
        p = LiveSession::Pending();
        return false;
    }
    unsigned ms = faults::latencyMs(e);
    if (!ms) return false;
    p.entry = e;
    p.key = key;
    p.deadline = now + std::chrono::milliseconds(ms);
    out = c.stillExecuting();
    return true;
}

// ---- transactions -------------------------------------------------------------

bool exec(LiveSession& s, const char* sql, OraError& err) {
    int rc = sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    err = sqlError(s, rc);
    return false;
}

OraError sqlError(LiveSession& s, int rc, sqlite3_stmt* vm) {
    if (((rc & 0xff) == SQLITE_INTERRUPT || (rc & 0xff) == SQLITE_BUSY) && s.killRequest.load()) {
        finishKill(s);
        const int code = s.deadFirst ? s.deadFirst : s.deadLater;
        s.deadFirst = 0;
        return oraError(code);
    }
    OraError e;
    // a lock wait that a break ended is cancelled as well
    if ((rc & 0xff) == SQLITE_INTERRUPT || ((rc & 0xff) == SQLITE_BUSY && s.cancel.load()))
        e = oraError(1013);
    else if ((rc & 0xff) == SQLITE_BUSY)
        e = oraError(54);
    else
        e = vm ? mapSqliteError(s.db, rc, vm) : mapSqliteError(s.db, rc);
    // SQLite rolled the whole transaction back (a RAISE(ROLLBACK), a full
    // disk, an interrupted write that began it): savepoints set at its start
    // still mark where it is now, others are gone
    if (s.db && s.inTxn && sqlite3_get_autocommit(s.db)) {
        s.inTxn = false;
        s.dirtyLobs.clear();
        if (!s.savepointsAtStart) forgetSavepoints(s);
    }
    return e;
}

void bufferCursors(LiveSession& s) {
    for (Stmt* st : s.stmts)
        if (st->cursor == Stmt::C_OPEN) statement::buffer(*st);
}

bool beginWrite(LiveSession& s, OraError& err) {
    if (s.inTxn) {
        if (!sqlite3_get_autocommit(s.db)) return true;
        s.inTxn = false;
    }
    for (int attempt = 0;; ++attempt) {
        int rc = sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) break;
        // an open cursor still reads an older snapshot: keep its rows and retry
        if (attempt == 0 && (rc == SQLITE_BUSY_SNAPSHOT || (rc & 0xff) == SQLITE_LOCKED) && !s.stmts.empty()) {
            bufferCursors(s);
            continue;
        }
        err = sqlError(s, rc);
        return false;
    }
    s.inTxn = true;
    ++s.txnSerial;
    s.changesAtBegin = sqlite3_total_changes64(s.db);
    for (const std::string& name : s.savepoints)
        if (!exec(s, ("SAVEPOINT " + sqliteSavepoint(name)).c_str(), err)) return false;
    return true;
}

bool flushLobs(LiveSession& s, OraError& err) {
    if (s.dirtyLobs.empty()) return true;
    auto lobs = std::move(s.dirtyLobs);
    s.dirtyLobs.clear();
    // the locators were written in the transaction: storing them must not undo it
    Guard guard(s);
    for (size_t i = 0; i < lobs.size(); ++i) {
        LobLocator& l = *lobs[i];
        if (!l.dirty) continue;
        std::string sql = "UPDATE \"" + l.table + "\" SET \"" + l.column + "\"=?1 WHERE rowid=?2";
        sqlite3_stmt* u = nullptr;
        int rc = sqlite3_prepare_v2(s.db, sql.c_str(), -1, &u, nullptr);
        if (rc == SQLITE_OK) {
            if (l.clob)
                sqlite3_bind_text(u, 1, l.data.data(), static_cast<int>(l.data.size()), SQLITE_STATIC);
            else
                sqlite3_bind_blob(u, 1, l.data.data(), static_cast<int>(l.data.size()), SQLITE_STATIC);
            sqlite3_bind_int64(u, 2, l.rowid);
            rc = sqlite3_step(u);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            err = sqlError(s, rc);
            sqlite3_finalize(u);
            // keep the ones not yet stored
            for (size_t j = i; j < lobs.size(); ++j) s.dirtyLobs.push_back(lobs[j]);
            return false;
        }
        sqlite3_finalize(u);
        l.dirty = false;
    }
    return true;
}

bool commit(LiveSession& s, OraError& err) {
    if (!flushLobs(s, err)) return false;
    forgetSavepoints(s);
    if (!s.inTxn) return true;
    if (sqlite3_get_autocommit(s.db)) {
        s.inTxn = false;
        return true;
    }
    int rc = sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        err = sqlError(s, rc);
        return false;
    }
    s.inTxn = false;
    return true;
}

bool rollback(LiveSession& s, OraError& err) {
    for (auto& l : s.dirtyLobs) l->dirty = false;
    s.dirtyLobs.clear();
    forgetSavepoints(s);
    if (!s.inTxn) return true;
    if (sqlite3_get_autocommit(s.db)) {
        s.inTxn = false;
        return true;
    }
    // cursors opened before the roll-back keep the rows they saw
    if (sqlite3_total_changes64(s.db) != s.changesAtBegin) bufferCursors(s);
    int rc = sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(s.db)) {
        err = sqlError(s, rc);
        return false;
    }
    s.inTxn = false;
    return true;
}

bool setSavepoint(LiveSession& s, const std::string& name, OraError& err) {
    if (!flushLobs(s, err)) return false;
    auto& list = s.savepoints;
    auto old = std::find(list.begin(), list.end(), name);
    if (s.inTxn && !sqlite3_get_autocommit(s.db)) {
        // A name set again moves.  The last one is released first, so that
        // a savepoint set again and again does not pile up in SQLite; an
        // earlier one stays there under the new one, out of reach.
        std::string sql = old != list.end() && old + 1 == list.end() ? "RELEASE " + sqliteSavepoint(name) + ";" : "";
        sql += "SAVEPOINT " + sqliteSavepoint(name);
        if (!exec(s, sql.c_str(), err)) return false;
        s.savepointsAtStart = false;
    }
    if (old != list.end()) list.erase(old);
    list.push_back(name);
    return true;
}

bool rollbackToSavepoint(LiveSession& s, const std::string& name, OraError& err) {
    auto& list = s.savepoints;
    auto at = std::find(list.begin(), list.end(), name);
    if (at == list.end()) {
        err = oraError(1086, "savepoint '" + name + "' never established in this session or is invalid");
        return false;
    }
    // written since the last statement, so after the savepoint
    for (auto& l : s.dirtyLobs) l->dirty = false;
    s.dirtyLobs.clear();
    if (s.inTxn && !sqlite3_get_autocommit(s.db)) {
        if (sqlite3_total_changes64(s.db) != s.changesAtBegin) bufferCursors(s);
        if (!exec(s, ("ROLLBACK TO " + sqliteSavepoint(name)).c_str(), err)) return false;
    }
    list.erase(at + 1, list.end());
    return true;
}

bool statementMark(LiveSession& s, Mark m, OraError& err) {
    static const char* const kSql[] = {"SAVEPOINT ocilite_stmt", "RELEASE ocilite_stmt",
                                       "ROLLBACK TO ocilite_stmt"};
    // prepared once a session; a break does not interrupt them either
    Guard guard(s);
    auto step = [&](int k) {
        sqlite3_stmt*& vm = s.statementMark[k];
        int rc = vm ? SQLITE_OK : sqlite3_prepare_v3(s.db, kSql[k], -1, SQLITE_PREPARE_PERSISTENT, &vm, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(vm);
            sqlite3_reset(vm);
        }
        if (rc == SQLITE_DONE || rc == SQLITE_OK) return true;
        err = sqlError(s, rc);
        return false;
    };
    if (m == Mark::Undo && !step(2)) return false;
    return step(m == Mark::Take ? 0 : 1);
}

}  // namespace session

// ---- server handles -------------------------------------------------------------

void Server::onFree() {
    std::vector<std::shared_ptr<LiveSession>> mine;
    {
        auto& all = session::sessions();
        std::lock_guard<std::mutex> l(all.mutex);
        for (auto& e : all.bySid)
            if (auto p = e.second.lock())
                if (p->server.lock().get() == this || p->server.expired()) mine.push_back(p);
    }
    for (auto& p : mine)
        if (p->server.lock().get() == this) session::abandon(p);
}

}  // namespace ocilite

// ---- controls ------------------------------------------------------------------------

using namespace ocilite;

extern "C" {

int ocilite_break_connection(const void* handle) {
    int n = 0;
    for (auto& s : session::sessionsOf(registry::find(handle))) {
        if (s->ended && !s->killRequest.load()) continue;
        session::requestKill(s, 3113);
        ++n;
    }
    return n;
}

int ocilite_break_session(int sid) {
    auto s = session::bySid(sid);
    if (!s) return 0;
    session::requestKill(s, 3113);
    return 1;
}

int ocilite_session_sid(const void* handle) {
    auto v = session::sessionsOf(registry::find(handle));
    for (auto& s : v)
        if (!s->ended) return s->sid;
    return -1;
}

int ocilite_live_sessions(void) {
    auto& all = session::sessions();
    std::lock_guard<std::mutex> l(all.mutex);
    int n = 0;
    for (auto& e : all.bySid)
        if (auto p = e.second.lock())
            if (!p->ended) ++n;
    return n;
}

long ocilite_live_handles(unsigned type) { return registry::count(type); }

void ocilite_set_lock_timeout(unsigned ms) { session::gLockTimeout = ms; }

}
