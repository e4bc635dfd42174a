// Databases, logon, sessions and their transactions.
#ifndef OCILITE_SESSION_H
#define OCILITE_SESSION_H

#include "Call.h"
#include "Objects.h"

#include <memory>
#include <string>
#include <vector>

namespace ocilite {
namespace session {

// The database file named by a connect string (see client/README.md), or
// false with ORA-12154 when it cannot be resolved or opened; a file that
// cannot be opened or created adds itself and the reason to the text.
// Creates the file when the connect string allows it.
bool resolveDatabase(const char* connect, size_t len, std::string& path, OraError& err);

// Logs on to the database `path` of `server`: its own SQLite connection, the
// account check, a new SID.
std::shared_ptr<LiveSession> begin(const std::shared_ptr<Server>& server,
                                    const std::string& user, const std::string& password,
                                    ub4 credentials, OraError& err);

// Ends a session whose mutex the caller holds: commits its work when
// `commit` is true (OCISessionEnd), rolls it back otherwise, and closes its
// connection.  Answers false with `err` when the commit failed (the session
// ends all the same).
bool end(LiveSession& s, bool commit, OraError& err);

// Ends a session from outside any call on it (the handle that owns it is
// freed): rolls back and closes.
void abandon(const std::shared_ptr<LiveSession>& s);

// Asks a session to die: its next call answers `firstCode` (3113 or 28),
// the later ones 3114 or 1012.  Its running SQLite work is interrupted and
// its work rolled back as soon as no call holds it.
void requestKill(const std::shared_ptr<LiveSession>& s, int firstCode);

// The live sessions of a service context or session handle (its own), or of
// a server handle (every session attached through it).
std::vector<std::shared_ptr<LiveSession>> sessionsOf(const HandlePtr& h);

// The live session with this SID, or null.
std::shared_ptr<LiveSession> bySid(int sid);

// Makes the session's temporary V$SESSION table, empty, unless it is there;
// true when it made it.
bool makeVSession(LiveSession& s);
// Fills the session's temporary V$SESSION table (made when it is not there).
void refreshVSession(LiveSession& s);

// Holds a session for one call.
class Use {
public:
    explicit Use(const std::shared_ptr<LiveSession>& s);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    // 0 when the session can work; otherwise the Oracle error to answer
    // (28, 1012, 3113, 3114).  Each call consumes the first-time code.
    int deadCode();
    // Whether call `c` must answer `out` at once: the session is dead (its
    // error, see deadCode), or the call waits in non-blocking mode (see gate).
    bool blocked(Call& c, std::uintptr_t key, sword& out);
    LiveSession& operator*() const { return *_s; }
    LiveSession* operator->() const { return _s.get(); }
private:
    std::shared_ptr<LiveSession> _s;
};

// ---- transactions; the caller holds the session's mutex ------------------

// Opens the session's transaction for a write (BEGIN IMMEDIATE) unless one is open.
bool beginWrite(LiveSession& s, OraError& err);
// The number of the session's open transaction; 0 when none is open.  Row
// locks (SELECT ... FOR UPDATE) belong to it and end with it.
inline unsigned long openTransaction(const LiveSession& s) {
    return s.inTxn && s.db && !sqlite3_get_autocommit(s.db) ? s.txnSerial : 0;
}
// Stores written LOB locators, then commits an open transaction.
bool commit(LiveSession& s, OraError& err);
// Rolls the open transaction back; open cursors keep their rows.
bool rollback(LiveSession& s, OraError& err);
// Stores the written LOB locators in their rows.
bool flushLobs(LiveSession& s, OraError& err);
// Reads the remaining rows of every open cursor of the session into memory,
// so that no SQLite statement of the session is pending.
void bufferCursors(LiveSession& s);

// Oracle's SAVEPOINT name (stores the written LOB locators first) and
// ROLLBACK TO SAVEPOINT name (ORA-01086 for a name not set in the
// transaction; the LOB locators written since are not stored).
bool setSavepoint(LiveSession& s, const std::string& name, OraError& err);
bool rollbackToSavepoint(LiveSession& s, const std::string& name, OraError& err);

// The savepoint of one write that the session's break may not interrupt
// (LiveSession::guarded): taken before it, released after it, or undone
// (rolled back to, then released) when a break came meanwhile.
enum class Mark { Take, Release, Undo };
bool statementMark(LiveSession& s, Mark m, OraError& err);

// Keeps a break from interrupting the session's SQLite work for as long as
// it lives, when `on` (see LiveSession::guarded).
class Guard {
public:
    explicit Guard(LiveSession& s, bool on = true) : _s(s), _was(s.guarded) { s.guarded = _was || on; }
    ~Guard() { _s.guarded = _was; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
private:
    LiveSession& _s;
    bool _was;
};

// Whether a break of the session waits for the end of the running call
// (a kill does not wait).
inline bool breakPending(const LiveSession& s) { return s.cancel.load() && !s.killRequest.load(); }

// Runs one internal statement; false with the mapped error.
bool exec(LiveSession& s, const char* sql, OraError& err);

// The Oracle error for a failed SQLite call on the session.  An interruption
// caused by a kill answers the session's kill code.
OraError sqlError(LiveSession& s, int rc, sqlite3_stmt* vm = nullptr);

// Emulated latency of non-blocking calls: true when the call must answer
// `out` at once (OCI_STILL_EXECUTING, or the error of a cancelled call).
bool gate(LiveSession& s, Entry e, std::uintptr_t key, Call& c, sword& out);

}  // namespace session
}  // namespace ocilite

#endif
