// The procedural interface's own tables, look-ups, global lock and call frame,
// shared by its sources (and its tests); callers use include/zovaroVUDU.h.
//
// Lock rules: every operation on a table runs under globalMutex, which is
// held for that alone (and for the logon of a new connection, which it
// serialises): never while waiting for a connection's lock, which a call of
// another thread may hold as long as its query runs.  A call finds its
// handle under globalMutex, lets go of it and only then takes the
// connection's lock; a close takes the handle out of its table under
// globalMutex and destroys the object afterwards, under the connection's
// lock.  Neither is taken while the other is held (so no order between
// them); _breakLock stays innermost.
#ifndef BRINDEL_ZOVAROVUDU_PRIVATE_H
#define BRINDEL_ZOVAROVUDU_PRIVATE_H

#include <map>

#include "Connexion.h"
#include "Settings.h"
#include "TaskMutex.h"
#include "VoidCollection.h"

class BindParameter;
class CursorSGBD;

// Every trace line of the procedural interface names the module, whichever
// of its source files writes it.
#define VUDU_SOURCE "src/zovaroVUDU.cpp"
#define VUDU_TRACE(level) TRACE_AT(level, VUDU_SOURCE, __LINE__)

// Connection handle -> Connexion*.
extern VoidCollection _connections;
// Cursor handle -> the cursor's CursorSGBD part, whatever its kind.
extern VoidCollection _cursors;
// Bind-statement handle -> the statement's BindedStatement part.  A
// statement whose connection was closed under it has been destroyed with its
// connection: its handle stays registered with a null object (calls on it
// fail) until discardBindStatement releases what the caller was handed.
extern VoidCollection _bindStatements;

// 0 and the connection in out when the handle is registered and usable (a
// broken connection past its reconnect delay is logged on again first,
// unless reconnect is false); -1 and null in out otherwise.  Takes
// globalMutex for the look-up alone, and admits the break given while the
// handle can still be found (dismissed again on -1); the check runs without
// it.
int getConnection_m(int cnx, Connexion** out, AdmittedBreak* admitted = nullptr,
                    bool reconnect = true);
// 0 when the connection is valid, or broken but inside its reconnect delay,
// or reconnected now; -1 when a due reconnection failed.
int checkConnection(Connexion* c);
// Destroys every registered cursor of the connection, taking each out of
// the table under globalMutex and destroying it after (see discardCursor).
int freeCursors_m(Connexion* c);
// Under globalMutex, before the connection goes: destroys the statements of
// its bind statements and leaves their handles registered with a null
// object until their close.
void retireBindStatements(Connexion* c);

// The parameters that the interface built for a cursor with parameters,
// under the cursor's handle: the interface owns them and frees them after
// the cursor (the cursor only borrows them, and forgets them when a
// re-opening fails).
struct CursorParams {
    BindParameter* params;
    int count;
};
extern std::map<int, CursorParams> _cursorParams;

// globalMutex for a call, with the call's traces when it cannot be taken or
// given back.  The destructor gives back a lock still held, so no early
// return leaves it taken.
class GlobalLock {
public:
    explicit GlobalLock(const char* name, int level = 0)
        : _lock(&globalMutex), _name(name), _level(level) {
        if (!_lock.locked()) VUDU_TRACE(_level) << "[" << _name << "] Unable to lock mutex";
    }
    bool locked() const { return _lock.locked(); }
    // false when the lock was not held or could not be given back.
    bool release() {
        bool held = _lock.locked();
        bool released = _lock.release();
        if (held && !released) VUDU_TRACE(_level) << "[" << _name << "] Unable to unlock mutex";
        return released;
    }

private:
    ScopedLock<TaskMutex> _lock;
    const char* _name;
    int _level;
};

// Closes a cursor registered under handle: takes the handle out of the
// tables under the caller's hold of globalMutex (lock, the caller's only
// hold), gives that back, and then destroys the cursor under its
// connection's lock (released only when it was taken) and frees the
// parameters built for it.  0, or -1 when globalMutex could not be given
// back.
int discardCursor(GlobalLock& lock, int handle, CursorSGBD* cursor);

// The frame that every procedural call shares: its entry line, the look-up
// of its connection handle and its result line, all under the call's name,
// so that each call holds only its own work; and its start, for the breaks
// that end it (see CallStart), taken before anything else.
class Call {
public:
    // Traces "[name] " followed by the pieces (the call's arguments).
    template <typename... Pieces>
    Call(const char* name, const Pieces&... pieces) : _name(name) {
        if (Settings::_debugLevel > 2) {
            TraceLine line(VUDU_SOURCE, __LINE__);
            line << "[" << name << "] ";
            (line << ... << pieces);
        }
    }

    // The usable connection of the handle, or null after the call's own
    // "Invalid connection id" line (the look-up traces its reason too).
    // admitted, reconnect: see getConnection_m.
    Connexion* connection(int cnx, AdmittedBreak* admitted = nullptr, bool reconnect = true) {
        Connexion* c = nullptr;
        if (getConnection_m(cnx, &c, admitted, reconnect) != 0)
            VUDU_TRACE(0) << "[" << _name << "] Invalid connection id (" << cnx << ")";
        return c;
    }

    // Traces the result and answers it.
    template <typename Result>
    Result done(Result result) {
        VUDU_TRACE(2) << "[" << _name << "] return " << result;
        return result;
    }

    const char* name() const { return _name; }

private:
    CallStart _start;
    const char* _name;
};

#endif
