// The procedural interface used by eight threads at once: each runs a few
// thousand mixed calls (connections, direct executions, transactions, bind
// statement blocks, cursors of the three kinds, sequences, error reads) on
// connections of its own, and all of them work on one shared connection that
// is broken again and again under them and reconnected by their look-ups.
// A watchdog turns a deadlock into a failure; a registry of the handles in
// use catches a handle given to two live objects; every read checks that the
// rows and error records are the thread's own; at the end nothing may be
// left in the client.  Then breaks from other threads: of calls running on a
// non-blocking connection, and of a connection that another thread is
// closing; a connection's error record read by threads while calls of
// others rewrite it, whole and without waiting for those calls; and calls
// that wait for a connection's lock without holding up the others.  The
// tests also run under ThreadSanitizer (label tsan).
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ligne.h"
#include "Sequence.h"
#include "procedural_support.h"

namespace {

using namespace proceduraltest;

constexpr int kThreads = 8;
constexpr int kRounds = 100;         // of about 35 calls each
constexpr int kStallSeconds = 60;    // no call returning for so long is a deadlock
constexpr int kBreakEveryMs = 15;

// Handles in use, per kind: a handle handed out while another object still
// holds it is counted (and named) as a duplicate.
class HandleRegistry {
public:
    enum Kind { CONNECTION, CURSOR, BIND_STATEMENT, KINDS };

    void claim(Kind kind, int handle) {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_live[kind].insert(handle).second) {
            ADD_FAILURE() << "handle " << handle << " of kind " << kind
                          << " handed out while still in use";
        }
    }
    // Before the call that ends the object: from then on its handle is free.
    void drop(Kind kind, int handle) {
        std::lock_guard<std::mutex> guard(_lock);
        _live[kind].erase(handle);
    }

private:
    std::mutex _lock;
    std::set<int> _live[KINDS];
};

// Fails the test (the whole program) when no call has returned for
// kStallSeconds: a deadlock would otherwise hang the suite.
class Watchdog {
public:
    Watchdog() : _thread([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(_lock);
            _done = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    void beat() { _beats.fetch_add(1, std::memory_order_relaxed); }

private:
    void watch() {
        std::unique_lock<std::mutex> guard(_lock);
        long last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!_wake.wait_for(guard, std::chrono::milliseconds(200), [this] { return _done; })) {
            long now = _beats.load(std::memory_order_relaxed);
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >
                       std::chrono::seconds(kStallSeconds)) {
                std::fprintf(stderr, "watchdog: no procedural call returned for %d s (deadlock)\n",
                             kStallSeconds);
                std::abort();
            }
        }
    }

    std::atomic<long> _beats{0};
    std::mutex _lock;
    std::condition_variable _wake;
    bool _done = false;
    std::thread _thread;
};

std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

int connectTo(const std::string& db, int blocking = 1, const char* password = "tiger") {
    return iConnectToDatabase(db.c_str(), "scott", scrambled(password).c_str(), blocking);
}

std::string nativeError(int handle, int* code) {
    int ignored = 0;
    char text[1024] = "";
    iGetNativDBLastError(handle, code ? code : &ignored, text);
    return text;
}

// What the threads share: the registry, the watchdog and the shared
// connection, with the count of rows each thread managed to write through it.
struct Shared {
    HandleRegistry handles;
    Watchdog watchdog;
    int connection = -1;
    std::atomic<int> sharedWrites[kThreads] = {};
    std::atomic<int> sharedFailures{0};
};

// One thread's work on its own database file: every call on its own
// connections must succeed and give exactly what the thread wrote.
class Worker {
public:
    Worker(int index, std::string db, Shared& shared)
        : _t(index), _db(std::move(db)), _shared(shared), _tag("T" + std::to_string(index)) {}

    void run() {
        _cnx = open(_db);
        ASSERT_GE(_cnx, 0);
        ASSERT_EQ(0, exec("create table t (id number, txt varchar2(30))"));
        // Logons to this file check their password.
        ASSERT_EQ(0, exec("create table ocilite_users (username varchar2(30), password "
                          "varchar2(30))"));
        ASSERT_EQ(0, exec("insert into ocilite_users values ('SCOTT', 'tiger')"));
        ASSERT_EQ(0, exec("create sequence seq start with " + std::to_string(1000 * _t + 1)));
        ASSERT_EQ(0, exec("create function sequence return number is begin return seq.nextval; "
                          "end;"));
        for (int r = 0; r < kRounds && !::testing::Test::HasFatalFailure(); ++r) round(r);
        close(HandleRegistry::CONNECTION, _cnx, [&] { return iDisconnectFromDatabase(_cnx); });
    }

private:
    // The ids of round r lie in [100 r, 100 r + 100).
    void round(int r) {
        const int base = 100 * r;
        _execInfo info{};
        EXPECT_EQ(0, exec("insert into t values (" + std::to_string(base) + ", '" + _tag + "')",
                          &info));
        EXPECT_EQ(1, info.nbImpacted);
        bindBlock(base);
        // A transaction: kept in even rounds, undone in odd ones.
        const bool kept = r % 2 == 0;
        EXPECT_EQ(0, iBeginTransaction(_cnx));
        EXPECT_EQ(0, exec("insert into t values (" + std::to_string(base + 50) + ", '" + _tag +
                          "')"));
        EXPECT_EQ(0, kept ? iEndTransaction(_cnx) : iRollBack(_cnx));
        beat();

        std::vector<std::string> ids = {std::to_string(base)};
        for (int i = 1; i <= kBlockRows; ++i) ids.push_back(std::to_string(base + i));
        if (kept) ids.push_back(std::to_string(base + 50));
        _total += static_cast<int>(ids.size());
        const std::string range = " from t where id >= " + std::to_string(base) + " and id < " +
                                  std::to_string(base + 100) + " order by id";
        plainCursor("select id, txt" + range, ids);
        cursorWithParams(base, static_cast<int>(ids.size()));
        backCursor("select id" + range, ids);
        ownError(r);
        if (r % 10 == 3) failedConnect();
        sequence();
        EXPECT_EQ(3, iGetEngine(_cnx));
        if (r % 5 == 1) shortConnection(r % 10 == 1);
        sharedConnection(r);
    }

    static constexpr int kBlockRows = 8;

    // Rows base+1 .. base+8 in one block of a bind statement.
    void bindBlock(int base) {
        int types[] = {0, 5};
        void** table = nullptr;
        int stmt = iDeclareBindStmt(_cnx, kBlockRows, "insert into t values (:1, :2)", 2, types,
                                    &table);
        ASSERT_GE(stmt, 0);
        claim(HandleRegistry::BIND_STATEMENT, stmt);
        for (int i = 0; i < kBlockRows; ++i) {
            static_cast<int*>(table[0])[i] = base + 1 + i;
            std::snprintf(static_cast<char*>(table[1]) + 4000 * i, 4000, "%s", _tag.c_str());
        }
        _execInfo info{};
        EXPECT_EQ(0, iExecBindStmt(stmt, kBlockRows, &info));
        EXPECT_EQ(kBlockRows, info.nbImpacted);
        EXPECT_EQ(0, info.nbRowErrors);
        close(HandleRegistry::BIND_STATEMENT, stmt, [&] { return iCloseBindStmt(stmt); });
    }

    // Blocks of 4 rows until the end of the rows closes the cursor.
    void plainCursor(const std::string& sql, const std::vector<std::string>& ids) {
        int cursor = iDeclareCursor(_cnx, sql.c_str());
        ASSERT_GE(cursor, 0) << sql;
        claim(HandleRegistry::CURSOR, cursor);
        std::vector<std::string> seen;
        Ligne rows[4];
        int fetched = 4;
        while (fetched == 4) {
            // The fetch that meets the end of the rows closes the cursor.
            _shared.handles.drop(HandleRegistry::CURSOR, cursor);
            ASSERT_EQ(0, iCursorFetch(cursor, rows, 4, &fetched));
            beat();
            for (int i = 0; i < fetched; ++i) {
                seen.push_back(rows[i](0));
                EXPECT_STREQ(_tag.c_str(), rows[i](1));
            }
            if (fetched == 4) claim(HandleRegistry::CURSOR, cursor);
        }
        EXPECT_EQ(ids, seen);
        // Closed with its rows, so the handle is unknown now (unless another
        // thread drew it already, which a close would wrongly end).
    }

    // The rows from base, then, executed again with a new value, all rows.
    void cursorWithParams(int base, int expected) {
        char value[21];
        std::snprintf(value, sizeof value, "%d", base);
        char name[] = ":1";
        _bindParam param{name, value, 21, 5, 1, 1, 0};
        int cursor = iDeclareCursorWithParams(std::to_string(_cnx).c_str(),
                                              "select count(*) from t where id >= :1", 1, &param);
        ASSERT_GE(cursor, 0);
        claim(HandleRegistry::CURSOR, cursor);
        Ligne row;
        EXPECT_EQ(0, iCursorExecuteOrContinue(cursor, &row));
        EXPECT_STREQ(std::to_string(expected).c_str(), row(0));
        char zero[] = "0";
        char* values[] = {zero};
        EXPECT_EQ(0, iReinitCursor(cursor, 1, values));
        EXPECT_EQ(0, iCursorExecuteOrContinue(cursor, &row));
        EXPECT_STREQ(std::to_string(_total).c_str(), row(0));
        close(HandleRegistry::CURSOR, cursor, [&] { return iCloseCursor(cursor); });
    }

    // All rows, the last three read backwards, then back to the first.
    void backCursor(const std::string& sql, const std::vector<std::string>& ids) {
        int cursor = iDeclareBackCursor(_cnx, sql.c_str());
        ASSERT_GE(cursor, 0);
        claim(HandleRegistry::CURSOR, cursor);
        Ligne rows[16];
        int fetched = 0;
        EXPECT_EQ(0, iCursorFetch(cursor, rows, 16, &fetched));
        EXPECT_EQ(ids, firstColumn(rows, fetched));
        EXPECT_EQ(0, iCursorFetch(cursor, rows, -3, &fetched));
        EXPECT_EQ(std::vector<std::string>(ids.end() - 3, ids.end()), firstColumn(rows, fetched));
        EXPECT_EQ(0, iCursorSetPos(cursor, 0));
        EXPECT_EQ(0, iCursorFetch(cursor, rows, 1, &fetched));
        EXPECT_EQ(std::vector<std::string>{ids.front()}, firstColumn(rows, fetched));
        close(HandleRegistry::CURSOR, cursor, [&] { return iCloseCursor(cursor); });
    }

    // An error that names this thread and round: the record read back must
    // be this one, whatever the other threads are doing.
    void ownError(int r) {
        _column = "nocol_" + std::to_string(_t) + "_" + std::to_string(r % 10);
        EXPECT_EQ(-1, exec("select " + _column + " from t"));
        expectOwnError();
    }

    void expectOwnError() {
        int code = 0;
        std::string text = nativeError(_cnx, &code);
        EXPECT_EQ(904, code) << text;
        EXPECT_NE(std::string::npos, text.find(upper(_column))) << text;
    }

    void sequence() {
        Sequence value;
        EXPECT_EQ(0, iSequence(_cnx, value));
        EXPECT_EQ(1000 * _t + 1 + _sequences++, value._value);
        beat();
    }

    // A wrong password is recorded process-wide, never in a connection's
    // record.
    void failedConnect() {
        EXPECT_EQ(-1, connectTo(_db, 1, "wrong"));
        int code = 0;
        std::string text = nativeError(-1, &code);
        EXPECT_EQ(1017, code) << text;
        EXPECT_NE(std::string::npos, text.find("ORA-01017")) << text;
        expectOwnError();
    }

    // A connection of its own for a while: a cursor and a bind statement
    // left on it when it is closed; the statement's handle then only closes.
    void shortConnection(bool nonBlocking) {
        int cnx = open(_db, nonBlocking ? 0 : 1);
        ASSERT_GE(cnx, 0);
        if (nonBlocking) {
            EXPECT_EQ(0, iBreak(cnx));
        }
        int cursor = iDeclareCursor(cnx, "select count(*) from t");
        ASSERT_GE(cursor, 0);
        claim(HandleRegistry::CURSOR, cursor);
        int types[] = {0};
        void** table = nullptr;
        int stmt = iDeclareBindStmt(cnx, 2, "delete from t where id = :1", 1, types, &table);
        ASSERT_GE(stmt, 0);
        claim(HandleRegistry::BIND_STATEMENT, stmt);
        EXPECT_EQ(0, exec("update t set txt = txt where id < 0", nullptr, cnx)) << nativeError(cnx, nullptr);
        _shared.handles.drop(HandleRegistry::CURSOR, cursor);
        close(HandleRegistry::CONNECTION, cnx, [&] { return iDisconnectFromDatabase(cnx); });
        // The statement outlived its connection: refused, then closed.
        EXPECT_EQ(-1, iExecBindStmt(stmt, 1, nullptr));
        close(HandleRegistry::BIND_STATEMENT, stmt, [&] { return iCloseBindStmt(stmt); });
    }

    // The shared connection may be broken at any moment: a call on it
    // succeeds or fails, and a write that succeeded is kept.
    void sharedConnection(int r) {
        const int h = _shared.connection;
        std::string insert =
            "insert into shared values (" + std::to_string(_t) + ", " + std::to_string(r) + ")";
        if (exec(insert, nullptr, h) == 0)
            ++_shared.sharedWrites[_t];
        else
            ++_shared.sharedFailures;
        int cursor = iDeclareCursor(h, "select count(*) from shared");
        if (cursor >= 0) {
            claim(HandleRegistry::CURSOR, cursor);
            _shared.handles.drop(HandleRegistry::CURSOR, cursor);
            Ligne row;
            if (iCursorExecuteAndClose(cursor, &row) != 0) ++_shared.sharedFailures;
        }
        beat();
        // The other kinds by turns; their rows (t below 0) are not counted.
        switch (r % 3) {
            case 0: {
                int types[] = {0, 0};
                void** table = nullptr;
                int stmt = iDeclareBindStmt(h, 2, "insert into shared values (:1, :2)", 2, types,
                                            &table);
                if (stmt < 0) break;
                claim(HandleRegistry::BIND_STATEMENT, stmt);
                for (int i = 0; i < 2; ++i) {
                    static_cast<int*>(table[0])[i] = -1 - _t;
                    static_cast<int*>(table[1])[i] = r;
                }
                _execInfo info{};
                if (iExecBindStmt(stmt, 2, &info) != 0) ++_shared.sharedFailures;
                close(HandleRegistry::BIND_STATEMENT, stmt, [&] { return iCloseBindStmt(stmt); });
                break;
            }
            case 1: {
                char value[21];
                std::snprintf(value, sizeof value, "%d", _t);
                char name[] = ":1";
                _bindParam param{name, value, 21, 5, 1, 1, 0};
                cursor = iDeclareCursorWithParams(std::to_string(h).c_str(),
                                                  "select r from shared where t = :1", 1, &param);
                if (cursor < 0) break;
                claim(HandleRegistry::CURSOR, cursor);
                Ligne rows[4];
                int fetched = 0;
                if (iCursorFetch(cursor, rows, 4, &fetched) != 0) ++_shared.sharedFailures;
                EXPECT_EQ(0, iReinitCursor(cursor));
                close(HandleRegistry::CURSOR, cursor, [&] { return iCloseCursor(cursor); });
                break;
            }
            default: {
                cursor = iDeclareBackCursor(h, "select t, r from shared");
                if (cursor < 0) break;
                claim(HandleRegistry::CURSOR, cursor);
                Ligne rows[4];
                int fetched = 0;
                if (iCursorFetch(cursor, rows, 4, &fetched) != 0 ||
                    iCursorFetch(cursor, rows, -2, &fetched) != 0)
                    ++_shared.sharedFailures;
                close(HandleRegistry::CURSOR, cursor, [&] { return iCloseCursor(cursor); });
            }
        }
        beat();
    }

    int open(const std::string& db, int blocking = 1) {
        int cnx = connectTo(db, blocking);
        if (cnx >= 0) claim(HandleRegistry::CONNECTION, cnx);
        beat();
        return cnx;
    }

    int exec(const std::string& sql, _execInfo* info = nullptr, int cnx = -1) {
        int result = iExecuteSQLStatement(cnx < 0 ? _cnx : cnx, sql.c_str(), info);
        beat();
        return result;
    }

    void claim(HandleRegistry::Kind kind, int handle) { _shared.handles.claim(kind, handle); }

    // Ends an object by the call given: its handle is free before the call.
    template <typename End>
    void close(HandleRegistry::Kind kind, int handle, End&& end) {
        _shared.handles.drop(kind, handle);
        EXPECT_EQ(0, end());
        beat();
    }

    void beat() { _shared.watchdog.beat(); }

    const int _t;
    const std::string _db;
    Shared& _shared;
    const std::string _tag;
    int _cnx = -1;
    int _total = 0;           // rows of this thread's table
    int _sequences = 0;       // values drawn
    std::string _column;      // the unknown column of the last own error
};

class ProceduralStress : public Procedural {};

TEST_F(ProceduralStress, EightThreadsOfMixedCallsWithABrokenSharedConnection) {
    Shared shared;
    shared.connection = open();
    ASSERT_GE(shared.connection, 0);
    ASSERT_EQ(0, iExecuteSQLStatement(shared.connection,
                                      "create table shared (t number, r number)", nullptr));
    // Broken sessions are logged on again by the next look-up.
    iSetReconnectTimeout(0);
    Connexion* sharedConnexion = connexionOf(shared.connection);
    ASSERT_NE(nullptr, sharedConnexion);

    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Worker(t, dir.file("w" + std::to_string(t) + ".db"), shared).run();
            --running;
        });
    }
    // Breaks the shared connection's session while the threads work; its
    // handles change with each reconnection, so they are read under its lock.
    int breaks = 0;
    while (running > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBreakEveryMs));
        const void* svc = nullptr;
        {
            ScopedLock<Connexion> hold(sharedConnexion);
            if (hold.locked()) svc = sharedConnexion->_svchp;
        }
        breaks += ocilite_break_connection(svc);
    }
    for (std::thread& t : threads) t.join();
    EXPECT_GT(breaks, 0);

    // The shared connection works again (a break not yet seen costs a call),
    // and every write that succeeded on it is there.
    int result = -1;
    for (int attempt = 0; attempt < 3 && result != 0; ++attempt) {
        result = iExecuteSQLStatement(shared.connection, "update shared set r = r where t < 0", nullptr);
    }
    ASSERT_EQ(0, result);
    for (int t = 0; t < kThreads; ++t) {
        int cursor = iDeclareCursor(
            shared.connection, ("select count(*) from shared where t = " + std::to_string(t)).c_str());
        ASSERT_GE(cursor, 0);
        Ligne row;
        ASSERT_EQ(0, iCursorExecuteAndClose(cursor, &row));
        EXPECT_STREQ(std::to_string(shared.sharedWrites[t].load()).c_str(), row(0)) << "thread " << t;
    }
    EXPECT_EQ(0, iDisconnectFromDatabase(shared.connection));

    // Nothing is left: no handle in the interface's tables, no session or
    // handle in the client.
    EXPECT_TRUE(_connections._table.empty());
    EXPECT_TRUE(_cursors._table.empty());
    EXPECT_TRUE(_bindStatements._table.empty());
    EXPECT_TRUE(_cursorParams.empty());
    EXPECT_TRUE(_bindStmtArrays.empty());
    EXPECT_EQ(0, ocilite_live_sessions());
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    EXPECT_EQ(0, ocilite_live_handles(0));
    RecordProperty("breaks", breaks);
    RecordProperty("shared_failures", shared.sharedFailures.load());
}

// Breaks come from threads of their own while the interrupted call works on
// another: each pair is a thread running calls on a non-blocking connection
// and a thread breaking them in a loop.  A call the break reached fails with
// ORA-01013, a call that failed by itself keeps its own error (a column
// named after the pair and call), and no break fails or writes the record
// of the call it interrupts.
TEST_F(ProceduralStress, BreaksOfCallsRunningOnOtherThreads) {
    constexpr int kPairs = 4;
    constexpr int kInterruptions = 10;      // wanted per pair before it stops
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    Watchdog watchdog;
    std::atomic<int> interrupted{0};
    std::vector<std::thread> pairs;
    for (int p = 0; p < kPairs; ++p) {
        pairs.emplace_back([&, p] {
            const int cnx = connectTo(dir.file("b" + std::to_string(p) + ".db"), 0);
            ASSERT_GE(cnx, 0);
            // 30 rows: the triple join below counts 27,000 rows per call.
            std::string values = "insert into n select 1";
            for (int i = 2; i <= 30; ++i) values += " union all select " + std::to_string(i);
            ASSERT_EQ(0, iExecuteSQLStatement(cnx, "create table n (i number)", nullptr));
            ASSERT_EQ(0, iExecuteSQLStatement(cnx, values.c_str(), nullptr));

            std::atomic<bool> done{false};
            std::thread breaker([&] {
                while (!done) {
                    EXPECT_EQ(0, iBreak(cnx));
                    watchdog.beat();
                }
            });
            int mine = 0;
            for (int call = 0; mine < kInterruptions && std::chrono::steady_clock::now() < deadline;
                 ++call) {
                const std::string column = "nocol_" + std::to_string(p) + "_" + std::to_string(call);
                const bool failing = call % 2 == 1;
                const std::string sql =
                    failing ? "update n set i = " + column
                            : "update n set i = i where (select count(*) from n a, n b, n c) < 0";
                const int result = iExecuteSQLStatement(cnx, sql.c_str(), nullptr);
                watchdog.beat();
                if (result == 0 && !failing) continue;
                EXPECT_EQ(-1, result) << sql;
                int code = 0;
                const std::string text = nativeError(cnx, &code);
                const bool own = code == 1013 ? text.find("ORA-01013") != std::string::npos
                                              : failing && code == 904 &&
                                                    text.find(upper(column)) != std::string::npos;
                EXPECT_TRUE(own) << sql << ": record " << code << " '" << text << "'";
                if (code == 1013) ++mine;
            }
            done = true;
            breaker.join();
            interrupted += mine;
            EXPECT_EQ(0, iDisconnectFromDatabase(cnx));
        });
    }
    for (std::thread& t : pairs) t.join();
    EXPECT_GT(interrupted.load(), 0);
    RecordProperty("interrupted", interrupted.load());
}

// A thread that breaks cannot know that another is closing the same handle:
// its break completes or answers -1, never uses the connection once it is
// gone, and a break begun after the close answers -1.  The connection goes
// by its disconnect, or by the end of the interface in every other round.
TEST_F(ProceduralStress, BreaksRacingTheCloseOfTheirConnection) {
    constexpr int kRounds = 60;
    constexpr int kBreakers = 2;
    Watchdog watchdog;
    for (int r = 0; r < kRounds && !HasFailure(); ++r) {
        const int h = open(0);
        ASSERT_GE(h, 0);
        std::atomic<bool> gone{false};
        std::atomic<int> started{0};
        std::vector<std::thread> breakers;
        for (int b = 0; b < kBreakers; ++b) {
            breakers.emplace_back([&] {
                for (;;) {
                    const bool after = gone;
                    const int result = iBreak(h);
                    ++started;
                    watchdog.beat();
                    if (after) {
                        EXPECT_EQ(-1, result);
                        return;
                    }
                    EXPECT_TRUE(result == 0 || result == -1) << result;
                }
            });
        }
        while (started < kBreakers) std::this_thread::yield();
        EXPECT_EQ(0, r % 2 ? iODBC_End() : iDisconnectFromDatabase(h));
        gone = true;
        for (std::thread& t : breakers) t.join();
    }
    EXPECT_EQ(0, ocilite_live_sessions());
}

// What the three error getters give for a connection: one whole record.
struct ErrorRecord {
    int code = 0;
    std::string text;
    int nativCode = 0;
    std::string nativText;
    std::array<std::string, 4> names;  // table, fields, parent table, parent fields

    static ErrorRecord of(int cnx) {
        ErrorRecord r;
        char text[ERROR_TEXT_SIZE] = "";
        EXPECT_EQ(0, iGetDBLastError(cnx, &r.code, text));
        r.text = text;
        EXPECT_EQ(0, iGetNativDBLastError(cnx, &r.nativCode, text));
        r.nativText = text;
        r.names = namesOf(cnx);
        return r;
    }
    static std::array<std::string, 4> namesOf(int cnx) {
        char t[DbError::TABLE_NAME_SIZE], f[DbError::FIELD_NAMES_SIZE];
        char pt[DbError::TABLE_NAME_SIZE], pf[DbError::FIELD_NAMES_SIZE];
        EXPECT_EQ(0, iGetDBErrorInfo(cnx, t, f, pt, pf));
        return {t, f, pt, pf};
    }
};

// Threads share one connection: writers run statements whose records differ
// in code, text length and quoted names (in several scripts, one name outside
// the BMP), and readers read the record in a loop.  Each read of a getter
// must be one of the records a call leaves (or the clear one), its code and
// text together, never a mix of two writes or a half-written text.
TEST_F(ProceduralStress, ErrorRecordsAreReadWholeWhileOtherThreadsRewriteThem) {
    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    constexpr int kWrites = 150;  // per writer
    const int h = open();
    ASSERT_GE(h, 0);
    for (const char* sql :
         {"create table t (id number)", "create table guard (id number)",
          "create trigger guard_short before insert on guard when new.id = 1 begin select "
          "raise(abort, 'ORA-20002: refused ''T'' ''F'' ''P'' ''Q'''); end;",
          "create trigger guard_long before insert on guard when new.id = 2 begin select "
          "raise(abort, 'ORA-20002: the row is refused by ''СКЛАД_ТОВАРОВ_И_ОСТАТКОВ'' "
          "(''数量,价格,日期'') since ''المخزن_الرئيسي_للشركة'' (''कोड,नाम,😀'') holds it'); end;"})
        ASSERT_EQ(0, iExecuteSQLStatement(h, sql, nullptr)) << sql;
    const char* const writes[] = {
        "update t set id = id",                             // success: the clear record
        "update nowhere set id = 1",                        // ORA-00942, own code 212
        "update t set a_column_that_this_table_lacks = 1",  // ORA-00904, own code 211
        "updat t set id = 1",                               // ORA-00900, own code 210
        "insert into guard values (1)",                     // ORA-20002, short names
        "insert into guard values (2)",                     // ORA-20002, long names
    };
    constexpr int kKinds = sizeof writes / sizeof writes[0];
    // The records the writes leave, read with no other thread running.
    std::set<std::pair<int, std::string>> own, nativ;
    std::set<std::array<std::string, 4>> names;
    for (const char* sql : writes) {
        iExecuteSQLStatement(h, sql, nullptr);
        const ErrorRecord r = ErrorRecord::of(h);
        own.insert({r.code, r.text});
        nativ.insert({r.nativCode, r.nativText});
        names.insert(r.names);
    }
    ASSERT_EQ(6u, own.size());    // the two ORA-20002 share their code, not their text
    ASSERT_EQ(6u, nativ.size());
    ASSERT_EQ(3u, names.size());  // none, short, long

    Watchdog watchdog;
    std::atomic<int> writing{kWriters};
    std::atomic<long> reads{0};
    // The writes wait for every reader, so that on a busy machine they do
    // not all end before a reader starts.
    std::atomic<int> readers{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            while (readers < kReaders) std::this_thread::yield();
            for (int i = 0; i < kWrites; ++i) {
                iExecuteSQLStatement(h, writes[(w + i) % kKinds], nullptr);
                watchdog.beat();
            }
            --writing;
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            ++readers;
            int mixed = 0;
            for (int i = r; writing > 0 && mixed < 5; ++i, ++reads) {
                int code = 0;
                char text[ERROR_TEXT_SIZE] = "";
                bool whole = true;
                switch (i % 3) {
                    case 0:
                        EXPECT_EQ(0, iGetDBLastError(h, &code, text));
                        whole = own.count({code, text}) == 1;
                        break;
                    case 1:
                        EXPECT_EQ(0, iGetNativDBLastError(h, &code, text));
                        whole = nativ.count({code, text}) == 1;
                        break;
                    default: {
                        const std::array<std::string, 4> read = ErrorRecord::namesOf(h);
                        whole = names.count(read) == 1;
                        std::snprintf(text, sizeof text, "%s|%s|%s|%s", read[0].c_str(),
                                      read[1].c_str(), read[2].c_str(), read[3].c_str());
                    }
                }
                if (!whole) {
                    ++mixed;
                    ADD_FAILURE() << "getter " << i % 3 << " read a mixed record: " << code
                                  << " '" << text << "'";
                }
                watchdog.beat();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_GT(reads.load(), 0);
    RecordProperty("reads", static_cast<int>(reads.load()));
    EXPECT_EQ(0, iDisconnectFromDatabase(h));
}

// A reader copies the record under a lock of its own, never the
// connection's: it does not wait for the call that holds the connection
// (a declare whose describe the client keeps running for 1.5 s).
TEST_F(ProceduralStress, AnErrorReadDoesNotWaitForACallOnTheConnection) {
    constexpr unsigned kLatencyMs = 1500;
    const int h = open(0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(0, iExecuteSQLStatement(h, "create table t (id number)", nullptr));
    startJournal();
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", kLatencyMs));
    std::atomic<bool> declared{false};
    std::thread call([&] {
        const int cursor = iDeclareCursor(h, "select id from t");
        declared = true;
        EXPECT_GE(cursor, 0);
        if (cursor >= 0) {
            EXPECT_EQ(0, iCloseCursor(cursor));
        }
    });
    // The describe has answered "still executing" at least once: the call
    // holds the connection.
    while (ocilite_journal_count("OCIStmtExecute") == 0 && !declared)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    const ErrorRecord r = ErrorRecord::of(h);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start).count();
    const bool callStillRunning = !declared;
    call.join();
    EXPECT_TRUE(callStillRunning);
    EXPECT_LT(tookMs, static_cast<long>(kLatencyMs / 3));
    // What the declare's last whole write left: its preparation's clear record.
    EXPECT_EQ(0, r.code) << r.text;
    EXPECT_EQ(0, r.nativCode) << r.nativText;
    EXPECT_EQ(0, iDisconnectFromDatabase(h));
}

// While a connection's lock is held (here by the test, as a long call would
// hold it), the calls that wait for it do so without the process-wide lock:
// a disconnect, which destroys the connection's cursors under it; the end of
// the interface, which logs every connection off under it; a look-up of a
// broken connection, which counts its reconnect delay under it.  Meanwhile
// the calls that need only the process-wide lock answer at once.
TEST_F(ProceduralStress, NoCallHoldsTheProcessLockWhileItWaitsForAConnection) {
    constexpr long kAtOnceMs = 300;
    constexpr int kUnknownHandle = 999;
    enum Waiting { DISCONNECT, END, BROKEN_LOOK_UP };
    const struct {
        const char* name;
        Waiting call;
        int result;
    } cases[] = {
        {"disconnect", DISCONNECT, 0},
        {"end of the interface", END, 0},
        {"look-up of a broken connection", BROKEN_LOOK_UP, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A database of its own, with a cursor for the disconnect to destroy.
        const int h = connectTo(dir.file(std::string("lock") + std::to_string(k.call) + ".db"));
        ASSERT_GE(h, 0);
        ASSERT_EQ(0, iExecuteSQLStatement(h, "create table t (id number)", nullptr));
        ASSERT_GE(iDeclareCursor(h, "select id from t"), 0);
        Connexion* c = connexionOf(h);
        ASSERT_NE(nullptr, c);
        int waited = -2;
        std::atomic<long> probeMs{-1};
        {
            ScopedLock<Connexion> hold(c);
            ASSERT_TRUE(hold.locked());
            if (k.call == BROKEN_LOOK_UP) {
                // Found broken by an earlier call, inside its reconnect delay.
                __atomic_store_n(&c->_valid, 0, __ATOMIC_RELEASE);
                c->_breakTime = time(nullptr);
            }
            std::thread waiting([&] {
                switch (k.call) {
                    case DISCONNECT: waited = iDisconnectFromDatabase(h); break;
                    case END: waited = iODBC_End(); break;
                    case BROKEN_LOOK_UP: waited = iGetEngine(h); break;
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its wait
            std::thread probe([&] {
                const auto start = std::chrono::steady_clock::now();
                int code = 0;
                char text[ERROR_TEXT_SIZE] = "";
                EXPECT_EQ(0, iGetDBLastError(-1, &code, text));
                EXPECT_EQ(-1, iBreak(kUnknownHandle));
                probeMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
            });
            // Let go once the probe answered, or after a second without.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (probeMs < 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The connection may be gone once its lock is let go.
            EXPECT_TRUE(hold.release());
            probe.join();
            waiting.join();
        }
        EXPECT_LT(probeMs.load(), kAtOnceMs);
        EXPECT_EQ(k.result, waited);
        if (k.call == BROKEN_LOOK_UP) {
            __atomic_store_n(&c->_valid, 1, __ATOMIC_RELEASE);
            c->_breakTime = 0;
            EXPECT_EQ(0, iDisconnectFromDatabase(h));
        }
        EXPECT_TRUE(_connections._table.empty());
        EXPECT_TRUE(_cursors._table.empty());
    }
}

}  // namespace
