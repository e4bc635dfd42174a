// The procedural interface's cursors: plain, with parameters and scrollable,
// by handle; rows handed out as Ligne texts, forwards or backwards.
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "BackCursor.h"
#include "BindParameter.h"
#include "BindedCursor.h"
#include "Connexion.h"
#include "CursorSGBD.h"
#include "Ligne.h"
#include "Sequence.h"
#include "dberror.h"
#include "zovaroVUDU.h"
#include "zovaroVUDUPrivate.h"

std::map<int, CursorParams> _cursorParams;

namespace {

// Under globalMutex: the cursor of a handle, or null after the call's
// "Invalid cursor id" line.
CursorSGBD* registered(const Call& call, int handle) {
    CursorSGBD* cursor = static_cast<CursorSGBD*>(_cursors.find(handle));
    if (cursor == nullptr)
        VUDU_TRACE(0) << "[" << call.name() << "] Invalid cursor id (" << handle << ")";
    return cursor;
}

// The cursor of a handle for a call that uses it without any lock: the
// process-wide lock is held only for the look-up.
CursorSGBD* findCursor(const Call& call, int handle) {
    GlobalLock lock(call.name());
    if (!lock.locked()) return nullptr;
    CursorSGBD* cursor = registered(call, handle);
    return lock.release() ? cursor : nullptr;
}

// Destroys a cursor that is not (or no longer) registered and the parameters
// built for it, after the cursor that bound them; under its connection's
// lock, since it leaves the connection's dependents.
void destroyUnregistered(CursorSGBD* cursor, BindParameter* params) {
    if (cursor) {
        ScopedLock<Connexion> hold(cursor->getConnection());
        delete cursor;
    }
    delete[] params;
}

// Records a refusal of the interface's own (code 1, no Oracle error) in the
// connection's record; the caller holds the connection's lock.
void recordRefusal(Connexion* c, const std::string& reason) {
    DbError::Hold record(*c->_dbError);
    c->_dbError->setInternalError(1, reason.c_str());
}

// A row holds 64 texts: a query with more select items is refused rather
// than cut, with the reason in the connection's error record.
bool fitsARow(const Call& call, Connexion* c, CursorSGBD* cursor) {
    const int most = Ligne::maxColumns;
    // Under the connection's lock: a reconnection in another thread re-opens
    // the cursor, which is one of the connection's dependents already.
    ScopedLock<Connexion> hold(c);
    int n = cursor->getNbCols();
    if (n <= most) return true;
    VUDU_TRACE(0) << "[" << call.name() << "] " << n << " select items, a row holds at most " << most;
    recordRefusal(c, "Too many select items (at most " + std::to_string(most) + ")");
    return false;
}

// Enters an opened cursor, with the parameters built for it, under one hold
// of globalMutex: its new handle, or -1 with nothing entered.
int registerCursor(const Call& call, CursorSGBD* cursor, BindParameter* params, int count) {
    GlobalLock lock(call.name());
    if (!lock.locked()) return -1;
    int key = _cursors.add(cursor);
    if (key >= 0 && params) _cursorParams[key] = CursorParams{params, count};
    if (lock.release()) return key;
    // Still held, since it could not be given back.
    if (key >= 0) {
        _cursors.remove(key);
        _cursorParams.erase(key);
    }
    return -1;
}

// The plain and scrollable declarations: created and opened under the
// connection's lock (two holds), then entered.
template <typename Create>
int declare(const Call& call, Connexion* c, const char* sql, Create&& create) {
    CursorSGBD* cursor = create(c);
    if (cursor == nullptr) {
        VUDU_TRACE(0) << "[" << call.name() << "] Cursor creation failed";
        return -1;
    }
    if (sql == nullptr || cursor->open_m(sql) != 1) {
        VUDU_TRACE(0) << "[" << call.name() << "] Open curseur failed (" << sql << ")";
        destroyUnregistered(cursor, nullptr);
        return -1;
    }
    int key = fitsARow(call, c, cursor) ? registerCursor(call, cursor, nullptr, 0) : -1;
    if (key < 0) destroyUnregistered(cursor, nullptr);
    return key;
}

// Runs work on a cursor under its connection's lock: the fetch and
// positioning calls share the session, its error record and the cursor's
// columns with the other threads of that connection (an execution, a
// reconnection that re-opens the cursor); -1 when the lock cannot be taken.
// The lock is given back before any close: globalMutex is never taken
// while it is held.
template <typename Work>
int underConnection(CursorSGBD* cursor, Work&& work) {
    ScopedLock<Connexion> hold(cursor->getConnection());
    if (!hold.locked()) return -1;
    return work();
}

// Clears rows[from .. to-1].
void clearRows(Ligne* rows, int from, int to) {
    for (int i = from; i < to; ++i) rows[i].Clear();
}

}  // namespace

int discardCursor(GlobalLock& lock, int handle, CursorSGBD* cursor) {
    _cursors.remove(handle);
    BindParameter* params = nullptr;
    auto owned = _cursorParams.find(handle);
    if (owned != _cursorParams.end()) {
        params = owned->second.params;
        _cursorParams.erase(owned);
    }
    const bool released = lock.release();
    // Out of the tables: no other call finds it, and its connection's lock
    // is waited for without holding up the calls of other threads.
    destroyUnregistered(cursor, params);
    return released ? 0 : -1;
}

// ---- declarations and close ------------------------------------------------------------------

int iDeclareCursor(int cnx, const char* sql) {
    Call call("iDeclareCursor", "(", cnx, ",'", sql, "')");
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);
    return call.done(declare(call, c, sql, [](Connexion* on) { return on->newCursor_m(); }));
}

int iDeclareBackCursor(int cnx, const char* sql) {
    Call call("iDeclareBackCursor", "(", cnx, ",'", sql, "')");
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);
    return call.done(declare(call, c, sql, [](Connexion* on) -> CursorSGBD* {
        return on->newBackCursor_m();
    }));
}

int iDeclareCursorWithParams(const char* cnxText, const char* sql, int n, _bindParam* params) {
    Call call("iDeclareCursorWithParams", "(", cnxText, ",'", sql, "')");
    // A text that does not start with a number is no handle.
    int cnx = -1;
    if (cnxText == nullptr || std::sscanf(cnxText, "%d", &cnx) != 1) cnx = -1;
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);
    BindedCursor* cursor = c->newBindedCursor_m();
    if (cursor == nullptr) {
        VUDU_TRACE(0) << "[iDeclareCursorWithParams] Cursor creation failed";
        return call.done(-1);
    }

    int count = n >= 1 ? n : 0;
    BindParameter* array = nullptr;
    bool built = count == 0 || params != nullptr;
    if (built && count > 0) {
        array = new (std::nothrow) BindParameter[count];
        if (array == nullptr) {
            VUDU_TRACE(0) << "[iDeclareCursorWithParams] Parameters allocation failed (" << sql << ")";
            built = false;
        }
    }
    for (int i = 0; built && i < count; ++i) {
        const _bindParam& d = params[i];
        // The description's RETURNING flag plays no part in a query.
        built = bindParamCreation(array[i], d.name, d.type, d.size, d.count, d.value, 0) == 1;
        if (!built) break;
        // Copied once: later changes of the description are not followed.
        array[i].setNbValues(static_cast<int>(d.nbValues));
        array[i].fillInfos();
        array[i]._scalarBind = 1;
    }

    int key = -1;
    if (built) {
        // Opened under the connection's lock, as the other kinds are: the
        // opening uses the session and its error record, which the
        // connection's other threads use too.
        int opened = sql ? underConnection(cursor, [&] {
            return cursor->openWithParams(std::string(sql), count, array);
        }) : 0;
        if (opened != 1)
            VUDU_TRACE(0) << "[iDeclareCursorWithParams] opening failed (" << sql << ")";
        else if (fitsARow(call, c, cursor))
            key = registerCursor(call, cursor, array, count);
    }
    if (key < 0) destroyUnregistered(cursor, array);
    return call.done(key);
}

int iCloseCursor(int handle) {
    Call call("iCloseCursor", "(", handle, ")");
    GlobalLock lock(call.name());
    if (!lock.locked()) return call.done(-1);
    CursorSGBD* cursor = registered(call, handle);
    return call.done(cursor ? discardCursor(lock, handle, cursor) : -1);
}

// ---- re-execution ------------------------------------------------------------------------------

namespace {

// Both forms; values (n of them) only for the form that copies new
// parameter values first.  The cursor and its parameters are found under
// globalMutex, the work is done under the connection's lock alone.
int reinitCursor(int handle, int n, char** values, bool withValues) {
    Call call("iReinitCursor", "(", handle, ")");
    CursorSGBD* cursor = nullptr;
    BindParameter* params = nullptr;
    bool released = false;
    {
        GlobalLock lock(call.name());
        if (!lock.locked()) return call.done(-1);
        cursor = registered(call, handle);
        if (cursor == nullptr) return call.done(-1);
        if (withValues) {
            if (cursor->hasParameters() != 1) {
                VUDU_TRACE(0) << "[iReinitCursor] cursor " << handle << " not a bind cursor";
                return call.done(-1);
            }
            auto owned = _cursorParams.find(handle);
            int declared = owned == _cursorParams.end() ? 0 : owned->second.count;
            // Never written beyond the parameters the cursor was declared with.
            if (n > declared || (n > 0 && values == nullptr)) {
                VUDU_TRACE(0) << "[iReinitCursor] cursor " << handle << " : " << n
                          << " values for " << declared << " parameters";
                return call.done(-1);
            }
            if (n > 0) params = owned->second.params;
        }
        released = lock.release();
    }
    // The values and the cursor's state are also what a fetch of another
    // thread, or its connection's reconnection, works on.
    int result = underConnection(cursor, [&] {
        for (int i = 0; i < n; ++i) {
            BindParameter& p = params[i];
            p.setValue(0, values[i]);
            p.fillInfos();
        }
        if (BindedCursor* bound = dynamic_cast<BindedCursor*>(cursor)) {
            bound->reinitCursor();
        } else {
            cursor->initFetch();
            cursor->setReadyToFetch(1);
        }
        return 0;
    });
    return call.done(released ? result : -1);
}

}  // namespace

int iReinitCursor(int cursor) { return reinitCursor(cursor, 0, nullptr, false); }

int iReinitCursor(int cursor, int n, char** values) {
    return reinitCursor(cursor, n, values, true);
}

// ---- fetching ------------------------------------------------------------------------------------

int _fillLine(CursorSGBD* c, Ligne* row) {
    if (c == nullptr || row == nullptr) return -1;
    int n = c->getNbCols();
    row->Clear();
    int r = c->hasValue();
    if (r != 1) {
        if (r == -2) return -2;
        return c->isValid() == 0 ? -1 : 0;
    }
    // The declarations refuse such queries.
    if (n > Ligne::maxColumns) return -1;
    row->_size = n;
    int result = 0;
    for (int i = 0; i < n; ++i) {
        int len = 0;
        const char* v = c->getValue(i, &len);
        // A SQL NULL reads as an empty text.
        size_t length = v ? strnlen(v, static_cast<size_t>(len > 0 ? len : 0)) : 0;
        char* text = new (std::nothrow) char[length + 1];
        row->_values[i] = text;
        if (text == nullptr) {
            VUDU_TRACE(0) << "[Cursor::fetch()] Allocation memory failed";
            result = -1;
            continue;
        }
        if (length) std::memcpy(text, v, length);
        text[length] = '\0';
    }
    return result;
}

namespace {

// The frame of the row calls: the row is emptied first, and cleared again
// when the call fails.
template <typename Body>
int rowCall(const char* name, int handle, Ligne* row, Body&& body) {
    Call call(name, "(", handle, ", pLigne)");
    if (row == nullptr) return call.done(-1);
    row->_size = 0;
    CursorSGBD* cursor = findCursor(call, handle);
    int result = cursor ? body(cursor) : -1;
    if (result == -1) row->Clear();
    return call.done(result);
}

}  // namespace

int iCursorExecuteOrContinue(int handle, Ligne* row) {
    return rowCall("iCursorExecuteOrContinue", handle, row, [&](CursorSGBD* cursor) {
        int r = underConnection(cursor, [&] {
            int filled = _fillLine(cursor, row);
            if (filled == 0 && row->_size > 0) cursor->nextRow();
            return filled;
        });
        if (r == -2) return -2;
        if (r == -1) {
            iCloseCursor(handle);
            return -1;
        }
        if (row->_size > 0) return 0;
        // The end of the rows: only a plain cursor goes with it.
        return cursor->hasParameters() == 1 ? 0 : iCloseCursor(handle);
    });
}

int iCursorExecuteAndClose(int handle, Ligne* row) {
    return rowCall("iCursorExecuteAndClose", handle, row, [&](CursorSGBD* cursor) {
        auto fill = [&] { return _fillLine(cursor, row); };
        // A non-blocking connection is polled every half second, without
        // its lock in between, until a break ends the call.
        Polling polling(*cursor, cursor->getRollbackOnError());
        int r = underConnection(cursor, fill);
        while (r == -2) r = polling.pause() ? underConnection(cursor, fill) : -1;
        int closed = iCloseCursor(handle);
        return r == -1 ? -1 : closed;
    });
}

namespace {

// The scrollable cursor of a positioning call, or null after the call's
// line (a handle that is not one of them).
BackCursor* backCursor(const Call& call, int handle) {
    CursorSGBD* cursor = findCursor(call, handle);
    if (cursor == nullptr) return nullptr;
    if (cursor->getCursorType() != 3) {
        VUDU_TRACE(0) << "[" << call.name() << "] Invalid cursor type (must be back cursor)";
        return nullptr;
    }
    return dynamic_cast<BackCursor*>(cursor);
}

}  // namespace

int iCursorSetPos(int handle, int pos) {
    Call call("iCursorSetPos", "(", handle, ", ", pos, ")");
    BackCursor* cursor = backCursor(call, handle);
    return call.done(cursor && underConnection(cursor, [&] { return cursor->setCursorPos(pos); }) > 0
                         ? 0
                         : -1);
}

int iCursorSetPosValue(int handle, int column, const char* value) {
    Call call("iCursorSetPosValue", "(", handle, ", ", column, ", ", value, ")");
    BackCursor* cursor = backCursor(call, handle);
    return call.done(cursor && value &&
                             underConnection(cursor, [&] {
                                 return cursor->setPosValue(column, value);
                             }) > 0
                         ? 0
                         : -1);
}

namespace {

// The rows of iCursorFetch, read under the connection's lock: up to size
// rows forwards (n > 0) or the -n rows before the current one; count
// receives the rows read and end whether the end of the rows was met.
int readRows(CursorSGBD* cursor, Ligne* rows, int n, int size, int& count, bool& end) {
    int result = 0;
    int wanted = size;
    int start = 0;
    BackCursor* back = nullptr;
    if (n < 0) {
        if (cursor->getCursorType() == 3) back = dynamic_cast<BackCursor*>(cursor);
        if (back == nullptr) {
            VUDU_TRACE(0) << "[iCursorFetch]" << " Invalid cursor type (must be back cursor)";
            return -1;
        }
        // The rows before the current one: -n of them, or all there are.
        // Past the end of the rows the cursor stays on the last one, yet
        // the row a forward read would return is the one after it.
        int current = back->_currentRowNum;
        if (current >= 0 && back->_hasValue == 0 && current == back->lastWrittenRow) ++current;
        if (current > size) {
            start = current - size;
        } else {
            start = 0;
            wanted = current > 0 ? current : 0;
        }
        if (wanted > 0 && back->setCursorPos(start) == 0) return -1;
    }

    while (result == 0 && count < wanted && !end) {
        int r = _fillLine(cursor, &rows[count]);
        if (r == 0 && rows[count]._size > 0) {
            cursor->nextRow();
            ++count;
        } else if (r == 0) {
            end = true;
        } else {
            result = r;
        }
    }
    // A backward read leaves the cursor on the first row it returned.
    if (back && result == 0 && wanted > 0 && back->setCursorPos(start) == 0) result = -1;
    return result;
}

}  // namespace

int iCursorFetch(int handle, Ligne* rows, int n, int* fetched) {
    Call call("iCursorFetch", "(", handle, ", pLigne)");
    if (fetched) *fetched = 0;
    // -n of the smallest int has no int to hold it.
    if (rows == nullptr || n == INT_MIN) return call.done(-1);
    // The caller's array: n rows, or -n for a backward read.
    const int size = n < 0 ? -n : n;
    if (size > 0) rows[0]._size = 0;
    CursorSGBD* cursor = findCursor(call, handle);
    int count = 0;
    bool end = false;
    int result = cursor ? underConnection(cursor, [&] {
        return readRows(cursor, rows, n, size, count, end);
    }) : -1;
    // Only a plain cursor goes with the end of its rows.
    if (result == 0 && end && cursor->hasParameters() != 1) result = iCloseCursor(handle);

    if (result == -1) count = 0;
    clearRows(rows, count, size);
    if (fetched) *fetched = count;
    return call.done(result);
}

// ---- sequence ------------------------------------------------------------------------------------

namespace {

// A whole number that a Sequence cannot hold (below 0, or past 19 digits):
// stored, it would read as 0 and pass for the next key.
bool pastASequence(const char* text) {
    const char* digits = text[0] == '-' ? text + 1 : text;
    const std::size_t count = std::strspn(digits, "0123456789");
    if (count == 0 || digits[count] != '\0') return false;
    return digits != text || count > 19;
}

// The refusal of such a value, in the connection's error record.
void refuseSequenceValue(Call& call, int cnx, const char* text) {
    const std::string reason = std::string("sequence value ") + text +
                               " does not fit in 64 bits (a Sequence holds 0 to 9999999999999999999)";
    VUDU_TRACE(1) << "[iSequence] " << reason;
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return;
    ScopedLock<Connexion> hold(c);
    recordRefusal(c, reason);
}

}  // namespace

int iSequence(int cnx, Sequence& value) {
    Call call("iSequence", "(", cnx, ", sequence)");
    // Every connection is an Oracle one (engine 3).
    if (iGetEngine(cnx) == -1) return call.done(-1);
    int cursor = iDeclareCursor(cnx, "select sequence from dual");
    if (cursor == -1) {
        VUDU_TRACE(1) << "[iSequence] Unable to call procedure sequence";
        return call.done(-1);
    }
    Ligne row;
    if (iCursorExecuteAndClose(cursor, &row) == -1) {
        VUDU_TRACE(1) << "[iSequence] Unable to fetch sequence";
        return call.done(-1);
    }
    const char* text = row(0) ? row(0) : "";
    if (pastASequence(text)) {
        refuseSequenceValue(call, cnx, text);
        return call.done(-1);
    }
    // No row, or a text that is no whole number, gives 0.
    value = text;
    return call.done(0);
}
