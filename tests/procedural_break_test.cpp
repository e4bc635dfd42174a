// Breaks from another thread of calls running on a non-blocking connection:
// once a break has answered success, the call it interrupted fails with
// ORA-01013 at its next poll at the latest, after one break or a storm of
// them, whether the client ends the call itself or lets it run on, also a
// break that answered right at the call's start, before the client had
// anything to interrupt; the connection works afterwards.  A call that
// waits for the connection (a close among them) holds no other thread up
// meanwhile, and the break still interrupts the query it waits for.  The
// tests also run under ThreadSanitizer (label tsan).
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <streambuf>
#include <string>
#include <thread>

#include "Ligne.h"
#include "procedural_support.h"

namespace {

using namespace proceduraltest;
using Clock = std::chrono::steady_clock;

const char kCancelled[] = "ORA-01013: user requested cancel of current operation\n";
constexpr unsigned kLatencyMs = 300;
constexpr int kStorm = 2000;  // breaks, 5 ms apart
// Far below what the breaks would cost if they restarted the call (the
// latency times the breaks), above one half-second pause between polls.
constexpr long kPromptlyMs = 1200;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Breaks a connection from a thread of its own: the first 100 ms after the
// start, then every 5 ms until `count` breaks are made or stop() is called.
// Every break must answer success.
class Breaker {
public:
    Breaker(int cnx, int count)
        : _thread([this, cnx, count] {
              for (int i = 0; i < count && !_stop; ++i) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 100 : 5));
                  EXPECT_EQ(0, iBreak(cnx));
              }
          }) {}
    ~Breaker() { stop(); }
    Breaker(const Breaker&) = delete;
    Breaker& operator=(const Breaker&) = delete;
    void stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }

private:
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Breaks a connection from another thread when the calling thread traces a
// line holding `mark`, once, and waits there until the break has answered:
// the break lands at that very point of the call.  Traces at `level` until
// then and at none after, so that the break's thread writes no line.
class BreakAt : public std::streambuf {
public:
    BreakAt(int cnx, std::string mark, int level) : _cnx(cnx), _mark(std::move(mark)) {
        _previous = std::cerr.rdbuf(this);
        Settings::_debugLevel = level;
    }
    ~BreakAt() override {
        Settings::_debugLevel = 0;
        std::cerr.rdbuf(_previous);
        std::cerr.clear();
    }
    BreakAt(const BreakAt&) = delete;
    BreakAt& operator=(const BreakAt&) = delete;
    // The break's answer; 1 while no line held the mark.
    int answer() const { return _answer; }

protected:
    int overflow(int ch) override {
        if (ch == traits_type::eof()) return traits_type::not_eof(ch);
        if (ch != '\n') {
            _line += static_cast<char>(ch);
            return ch;
        }
        if (_answer == 1 && _line.find(_mark) != std::string::npos) {
            Settings::_debugLevel = 0;
            std::thread breaker([this] { _answer = iBreak(_cnx); });
            breaker.join();
        }
        _line.clear();
        return ch;
    }

private:
    int _cnx;
    std::string _mark;
    std::string _line;
    int _answer = 1;
    std::streambuf* _previous = nullptr;
};

// Repeats an access that answers -2 (still executing), as a caller polls.
int polled(const std::function<int()>& access) {
    const Clock::time_point start = Clock::now();
    int r = access();
    while (r == -2 && Clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r = access();
    }
    return r;
}

class ProceduralBreak : public Procedural {
protected:
    void SetUp() override {
        Procedural::SetUp();
        const int cnx = open();
        ASSERT_GE(cnx, 0);
        numberTable(cnx, 3);
        ASSERT_EQ(0, iDisconnectFromDatabase(cnx));
    }

    // The interrupted call's error, in the connection's record as the
    // client's own ORA-01013 would be.
    static void expectCancelled(int cnx) {
        int code = -1;
        EXPECT_EQ("1013  (ORACLE) : Native code", lastError(cnx, false, &code));
        EXPECT_EQ(0, code);
        EXPECT_EQ(kCancelled, lastError(cnx, true, &code));
        EXPECT_EQ(1013, code);
    }

    // After the breaks, with no latency and no injected answer left: the
    // connection reads and writes.
    static void expectWorking(int cnx) {
        ocilite_reset();
        Ligne row;
        const int cursor = iDeclareCursor(cnx, "select count(*) from nums");
        ASSERT_GE(cursor, 0) << lastError(cnx, true);
        EXPECT_EQ(0, iCursorExecuteAndClose(cursor, &row));
        ASSERT_EQ(1, row._size);
        EXPECT_STREQ("3", row(0));
        EXPECT_EQ(0, iExecuteSQLStatement(cnx, "update nums set txt = txt", nullptr))
            << lastError(cnx, true);
    }

    // The calls that a break at their start must end, and what each works on,
    // made before the client is slowed down.
    enum Call {
        DECLARE, DECLARE_BACK, DECLARE_WITH_PARAMS, EXECUTE_AND_CLOSE, EXECUTE, FETCH,
        DIRECT, BIND_STATEMENT, BIND_PARTS
    };
    static constexpr int kRowsPastOneFetch = 150;
    struct Subject {
        int cursor = -1;
        int stmt = -1;
        Ligne rows[kRowsPastOneFetch];
        int fetched = 0;
    };
    static constexpr const char* kQuery = "select id from nums order by id";

    static void prepare(Call call, int cnx, Subject& on) {
        if (call == EXECUTE_AND_CLOSE || call == EXECUTE) {
            on.cursor = iDeclareCursor(cnx, kQuery);
            ASSERT_GE(on.cursor, 0);
        } else if (call == FETCH) {
            // The first access brings 100 rows; the 101st needs a fetch.
            manyRows(cnx, kRowsPastOneFetch);
            on.cursor = iDeclareCursor(cnx, "select id from many order by id");
            ASSERT_GE(on.cursor, 0);
            ASSERT_EQ(0, iCursorFetch(on.cursor, on.rows, 1, &on.fetched));
        } else if (call == BIND_STATEMENT || call == BIND_PARTS) {
            // Row 1 of the parts repeats a key: the first part ends there.
            const int keys[] = {10, 2, 11};
            if (call == BIND_PARTS) {
                ASSERT_EQ(0, iExecuteSQLStatement(
                                 cnx, "create table keyed (id number(10) primary key)", nullptr));
                ASSERT_EQ(0, iExecuteSQLStatement(cnx, "insert into keyed values (2)", nullptr));
            }
            int types[] = {0};
            void** table = nullptr;
            on.stmt = iDeclareBindStmt(cnx, 3,
                                       call == BIND_PARTS ? "insert into keyed values (:1)"
                                                          : "delete from nums where id = :1",
                                       1, types, &table);
            ASSERT_GE(on.stmt, 0);
            for (int r = 0; r < 3; ++r)
                static_cast<int*>(table[0])[r] = call == BIND_PARTS ? keys[r] : -1;
        }
    }

    // The call, repeated while it answers -2 when the caller polls it.
    static int run(Call call, int cnx, Subject& on) {
        char number[] = "0";
        char name[] = ":1";
        _bindParam param{name, number, 2, 5, 1, 1, 0};
        switch (call) {
            case DECLARE: return iDeclareCursor(cnx, kQuery);
            case DECLARE_BACK: return iDeclareBackCursor(cnx, kQuery);
            case DECLARE_WITH_PARAMS:
                return iDeclareCursorWithParams(std::to_string(cnx).c_str(),
                                                "select id from nums where id > :1", 1, &param);
            case EXECUTE_AND_CLOSE: return iCursorExecuteAndClose(on.cursor, &on.rows[0]);
            case EXECUTE:
                return polled([&] { return iCursorExecuteOrContinue(on.cursor, &on.rows[0]); });
            case FETCH:
                return polled([&] {
                    return iCursorFetch(on.cursor, on.rows, kRowsPastOneFetch, &on.fetched);
                });
            case DIRECT: return iExecuteSQLStatement(cnx, "update nums set txt = txt", nullptr);
            case BIND_STATEMENT: return iExecBindStmt(on.stmt, 1, nullptr);
            case BIND_PARTS: return iExecBindStmt(on.stmt, 3, nullptr);
        }
        return 0;
    }

    // Rolled back as any failed call outside a transaction is: the journal
    // holds a roll-back that succeeded, so no call of the client still held
    // the session.
    static bool rolledBack() {
        for (const testsupport::JournalLine& line : testsupport::journalLines()) {
            const std::string& t = line.text;
            if (line.entry == "OCITransRollback" && t.compare(t.size() - 5, 5, " -> 0") == 0)
                return true;
        }
        return false;
    }

    // Table MANY(ID) with the rows 1..n, written by one array execution.
    static void manyRows(int cnx, int n) {
        ASSERT_EQ(0, iExecuteSQLStatement(cnx, "create table many (id number(10))", nullptr));
        int types[] = {0};
        void** table = nullptr;
        const int stmt = iDeclareBindStmt(cnx, n, "insert into many values (:1)", 1, types, &table);
        ASSERT_GE(stmt, 0);
        for (int i = 0; i < n; ++i) static_cast<int*>(table[0])[i] = i + 1;
        EXPECT_EQ(0, iExecBindStmt(stmt, n, nullptr));
        EXPECT_EQ(0, iCloseBindStmt(stmt));
    }
};

// The library's own polling loops: the describe of a declaration and the
// execution that iCursorExecuteAndClose waits for.  A client that answers
// the break with success and does nothing must not keep the call alive.
TEST_F(ProceduralBreak, ABreakEndsACallThatTheLibraryPolls) {
    enum Call { DECLARE, EXECUTE_AND_CLOSE };
    const struct {
        const char* name;
        Call call;
        int breaks;
        bool clientEndsTheCall;
    } cases[] = {
        {"declare, one break", DECLARE, 1, true},
        {"declare, a storm of breaks", DECLARE, kStorm, true},
        {"declare, one break the client ignores", DECLARE, 1, false},
        {"declare, a storm of breaks the client ignores", DECLARE, kStorm, false},
        {"execute and close, one break", EXECUTE_AND_CLOSE, 1, true},
        {"execute and close, a storm of breaks", EXECUTE_AND_CLOSE, kStorm, true},
        {"execute and close, one break the client ignores", EXECUTE_AND_CLOSE, 1, false},
        {"execute and close, a storm the client ignores", EXECUTE_AND_CLOSE, kStorm, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const int cnx = open(0);
        ASSERT_GE(cnx, 0);
        const char* sql = "select id from nums order by id";
        const int cursor = k.call == EXECUTE_AND_CLOSE ? iDeclareCursor(cnx, sql) : -1;
        if (k.call == EXECUTE_AND_CLOSE) {
            ASSERT_GE(cursor, 0);
        }
        if (!k.clientEndsTheCall) {
            ocilite_inject("OCIBreak", 1, kStorm, OCI_SUCCESS, 0, nullptr);
            ocilite_inject("OCIReset", 1, kStorm, OCI_SUCCESS, 0, nullptr);
        }
        ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", kLatencyMs));
        startJournal();

        Ligne row;
        const Clock::time_point start = Clock::now();
        Breaker breaker(cnx, k.breaks);
        const int result = k.call == DECLARE ? iDeclareCursor(cnx, sql)
                                             : iCursorExecuteAndClose(cursor, &row);
        const long took = msSince(start);
        breaker.stop();
        stopJournal();

        EXPECT_EQ(-1, result);
        EXPECT_LT(took, kPromptlyMs);
        EXPECT_EQ(0, row._size);
        expectCancelled(cnx);
        // Rolled back as any failed call outside a transaction is.
        EXPECT_GE(ocilite_journal_count("OCITransRollback"), 1u);
        if (k.call == EXECUTE_AND_CLOSE) {
            EXPECT_EQ(-1, iCloseCursor(cursor));
        }
        // A client that let the call run keeps the session busy with it
        // until a break that it carries out.
        ocilite_reset();
        if (!k.clientEndsTheCall) {
            EXPECT_EQ(0, iBreak(cnx));
        }
        expectWorking(cnx);
        EXPECT_EQ(0, iDisconnectFromDatabase(cnx));
    }
}

// A break that answers right at a call's start, before the client has any
// call of the session to interrupt (its reset finds none), or just before the
// execution reaches the client, still ends the call: at once when the call
// checks before asking the client, else at its next poll, the client's
// pending call ended too so that the connection works afterwards.
TEST_F(ProceduralBreak, ABreakAtTheStartOfACallEndsIt) {
    // The mark: the call's entry line (level 3), or the line of the
    // execution's first attempt, after the call's own check and before the
    // client is asked (level 6).
    const char* execution = "[Statement::stmtExecute]";
    const char* execute = "OCIStmtExecute";
    const struct {
        const char* name;
        Call call;
        const char* mark;
        int level;         // that writes the mark's line
        const char* slow;  // the entry point that the client keeps running
    } cases[] = {
        {"declare", DECLARE, "[iDeclareCursor] (", 3, execute},
        {"declare a scrollable cursor", DECLARE_BACK, "[iDeclareBackCursor] (", 3, execute},
        {"declare a cursor with parameters", DECLARE_WITH_PARAMS, "[iDeclareCursorWithParams] (",
         3, execute},
        {"execute and close", EXECUTE_AND_CLOSE, "[iCursorExecuteAndClose] (", 3, execute},
        {"execution the caller polls", EXECUTE, "[iCursorExecuteOrContinue] (", 3, execute},
        {"array fetch the caller polls", FETCH, "[iCursorFetch] (", 3, "OCIStmtFetch"},
        {"execute and close, break before the client", EXECUTE_AND_CLOSE, execution, 6, execute},
        {"execution the caller polls, break before the client", EXECUTE, execution, 6, execute},
        {"direct execution", DIRECT, "[iExecuteSQLStatement] (", 3, execute},
        // No entry line: the first line of its execution.
        {"bind statement execution", BIND_STATEMENT, "[BindedStatement::stmtExecute]", 6,
         execute},
        // Between the part that ends at a failing row and the next one.
        {"bind statement, between its parts", BIND_PARTS, "[Statement::stmtExecute] return", 6,
         nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const int cnx = open(0);
        ASSERT_GE(cnx, 0);
        Subject on;
        ASSERT_NO_FATAL_FAILURE(prepare(k.call, cnx, on));
        if (k.slow) {
            ASSERT_EQ(0, ocilite_set_latency(k.slow, kLatencyMs));
        }
        startJournal();

        const Clock::time_point start = Clock::now();
        int result = 0;
        int answer = 1;
        {
            BreakAt breakAt(cnx, k.mark, k.level);
            result = run(k.call, cnx, on);
            answer = breakAt.answer();
        }
        const long took = msSince(start);
        stopJournal();

        EXPECT_EQ(0, answer);
        EXPECT_EQ(-1, result);
        EXPECT_LT(took, kPromptlyMs);
        expectCancelled(cnx);
        EXPECT_TRUE(rolledBack());
        expectWorking(cnx);
        if (k.call == BIND_PARTS) {
            // Nothing of the parts is left.
            Ligne row;
            const int count = iDeclareCursor(cnx, "select count(*) from keyed where id > 2");
            ASSERT_GE(count, 0);
            EXPECT_EQ(0, iCursorExecuteAndClose(count, &row));
            EXPECT_STREQ("0", row(0));
        }
        if (on.stmt >= 0) {
            EXPECT_EQ(0, iCloseBindStmt(on.stmt));
        }
        EXPECT_EQ(0, iDisconnectFromDatabase(cnx));
    }
}

// A call that must wait for the connection while another thread's query
// runs on it (a declaration whose describe the client keeps running) waits
// without the process-wide lock: meanwhile error reads answer at once, on
// that connection and on others, and a break interrupts the query, which
// fails long before the client would have ended it; the waiting call then
// completes.
TEST_F(ProceduralBreak, ACallWaitingForTheConnectionHoldsNoOtherThreadUp) {
    constexpr unsigned kQueryMs = 1500;  // how long the client would run the describe
    constexpr long kAtOnceMs = 300;
    enum Waiting { CLOSE_CURSOR, CLOSE_BIND_STATEMENT, REINIT_CURSOR, EXECUTE_BIND_STATEMENT };
    const struct {
        const char* name;
        Waiting call;
        // An execution began before the break too: it ends without asking
        // the server.
        int result;
    } cases[] = {
        {"close a cursor", CLOSE_CURSOR, 0},
        {"close a bind statement", CLOSE_BIND_STATEMENT, 0},
        {"execute a cursor again", REINIT_CURSOR, 0},
        {"execute a bind statement", EXECUTE_BIND_STATEMENT, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const int cnx = open(0);
        const int other = open();
        ASSERT_GE(cnx, 0);
        ASSERT_GE(other, 0);
        // Objects that no thread uses while the query runs.
        const int cursor = iDeclareCursor(cnx, "select id from nums");
        ASSERT_GE(cursor, 0);
        int types[] = {0};
        void** table = nullptr;
        const int stmt =
            iDeclareBindStmt(cnx, 1, "delete from nums where id = :1", 1, types, &table);
        ASSERT_GE(stmt, 0);
        static_cast<int*>(table[0])[0] = -1;

        startJournal();
        ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", kQueryMs));
        int queried = 0;
        long queryMs = 0;
        std::thread query([&] {
            const Clock::time_point start = Clock::now();
            queried = iDeclareCursor(cnx, "select txt from nums");
            queryMs = msSince(start);
        });
        // Once the client has answered "still executing", the query holds
        // the connection; what comes after it runs at once.
        const Clock::time_point start = Clock::now();
        while (ocilite_journal_count("OCIStmtExecute") == 0 && msSince(start) < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 0));
        int waited = -2;
        std::thread waiting([&] {
            switch (k.call) {
                case CLOSE_CURSOR: waited = iCloseCursor(cursor); break;
                case CLOSE_BIND_STATEMENT: waited = iCloseBindStmt(stmt); break;
                case REINIT_CURSOR: waited = iReinitCursor(cursor); break;
                case EXECUTE_BIND_STATEMENT: waited = iExecBindStmt(stmt, 1, nullptr); break;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its wait

        const Clock::time_point reading = Clock::now();
        int code = 0;
        char text[ERROR_TEXT_SIZE] = "";
        EXPECT_EQ(0, iGetDBLastError(other, &code, text));
        EXPECT_EQ(0, iGetNativDBLastError(cnx, &code, text));
        const long readMs = msSince(reading);
        const Clock::time_point breaking = Clock::now();
        EXPECT_EQ(0, iBreak(cnx));
        const long breakMs = msSince(breaking);
        query.join();
        waiting.join();
        stopJournal();

        EXPECT_LT(readMs, kAtOnceMs);
        EXPECT_LT(breakMs, kAtOnceMs);
        EXPECT_EQ(-1, queried);
        EXPECT_LT(queryMs, static_cast<long>(kQueryMs));
        EXPECT_EQ(k.result, waited);
        expectWorking(cnx);
        if (k.call != CLOSE_BIND_STATEMENT) {
            EXPECT_EQ(0, iCloseBindStmt(stmt));
        }
        EXPECT_EQ(0, iDisconnectFromDatabase(cnx));
        EXPECT_EQ(0, iDisconnectFromDatabase(other));
    }
}

// A cursor whose execution the caller polls (each access answers -2 while it
// runs): after a break, the next access fails instead of starting the
// execution again, and the cursor goes with its failure.
TEST_F(ProceduralBreak, ACursorPolledByTheCallerFailsAtTheAccessAfterABreak) {
    for (int breaks : {1, kStorm}) {
        SCOPED_TRACE(breaks);
        const int cnx = open(0);
        ASSERT_GE(cnx, 0);
        const int cursor = iDeclareCursor(cnx, "select id from nums order by id");
        ASSERT_GE(cursor, 0);
        ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", kLatencyMs));
        Ligne row;
        ASSERT_EQ(-2, iCursorExecuteOrContinue(cursor, &row));

        const Clock::time_point start = Clock::now();
        int result = -2;
        {
            Breaker breaker(cnx, breaks);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the first break
            while (result == -2 && Clock::now() - start < std::chrono::seconds(30)) {
                result = iCursorExecuteOrContinue(cursor, &row);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_EQ(-1, result);
        EXPECT_LT(msSince(start), kPromptlyMs);
        expectCancelled(cnx);
        EXPECT_EQ(-1, iCloseCursor(cursor));
        expectWorking(cnx);
        EXPECT_EQ(0, iDisconnectFromDatabase(cnx));
    }
}

// An execution that runs inside the client (no emulated latency): a break
// stops it, even in a storm that starts before it reaches the client.
TEST_F(ProceduralBreak, ABreakEndsAnExecutionRunningInTheClient) {
    // Counts to thirty million unless stopped: seconds of work.
    const char* sql =
        "update nums set txt = txt where id > (with recursive c(i) as (select 1 union all "
        "select i + 1 from c where i < 30000000) select count(*) from c)";
    for (int breaks : {1, kStorm}) {
        SCOPED_TRACE(breaks);
        const int cnx = open(0);
        ASSERT_GE(cnx, 0);
        const Clock::time_point start = Clock::now();
        int result = 0;
        {
            Breaker breaker(cnx, breaks);
            result = iExecuteSQLStatement(cnx, sql, nullptr);
        }
        EXPECT_EQ(-1, result);
        EXPECT_LT(msSince(start), kPromptlyMs);
        expectCancelled(cnx);
        expectWorking(cnx);
        EXPECT_EQ(0, iDisconnectFromDatabase(cnx));
    }
}

// Breaks from another thread `delayMs` after the start (one break), and
// records its answer.
class BreakAfter {
public:
    BreakAfter(int cnx, long delayMs)
        : _thread([this, cnx, delayMs] {
              std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
              _answer = iBreak(cnx);
          }) {}
    ~BreakAfter() { join(); }
    BreakAfter(const BreakAfter&) = delete;
    BreakAfter& operator=(const BreakAfter&) = delete;
    // Waits for the break; its answer.
    int join() {
        if (_thread.joinable()) _thread.join();
        return _answer;
    }

private:
    int _answer = 1;
    std::thread _thread;
};

// A break of a statement inside a transaction undoes that statement alone:
// the transaction keeps its earlier work, goes on and commits it with what
// follows.  A killed session loses its whole transaction, at once.
TEST_F(ProceduralBreak, ABreakInsideATransactionUndoesTheBrokenStatementAlone) {
    // over half a second of counting, unless stopped
    const std::string count =
        "(with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000000) "
        "select count(*) from c)";
    const struct {
        const char* name;
        std::string sql;
        bool kill;
    } cases[] = {
        {"insert ... select", "insert into kept select id + 10 from nums where 0 < " + count, false},
        {"delete", "delete from kept where 0 < " + count, false},
        {"update", "update kept set id = id + 100 where 0 < " + count, false},
        {"insert ... select, the session killed", "insert into kept select id + 10 from nums where 0 < " + count,
         true},
    };
    const int cnx = open(0);
    ASSERT_GE(cnx, 0);
    ASSERT_EQ(0, iExecuteSQLStatement(cnx, "create table kept (id number(10))", nullptr));
    ASSERT_EQ(0, iDisconnectFromDatabase(cnx));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const int h = open(0);
        ASSERT_GE(h, 0);
        ASSERT_EQ(0, iExecuteSQLStatement(h, "delete from kept", nullptr));
        ASSERT_EQ(0, iBeginTransaction(h));
        ASSERT_EQ(0, iExecuteSQLStatement(h, "insert into kept values (1)", nullptr));
        std::thread killer;
        const Clock::time_point start = Clock::now();
        int result = 0;
        if (k.kill) {
            Connexion* c = connexionOf(h);
            killer = std::thread([c] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                EXPECT_EQ(1, ocilite_break_connection(c->_svchp));
            });
            result = iExecuteSQLStatement(h, k.sql.c_str(), nullptr);
            killer.join();
        } else {
            BreakAfter breaking(h, 200);
            result = iExecuteSQLStatement(h, k.sql.c_str(), nullptr);
            EXPECT_EQ(0, breaking.join());
        }
        const long took = msSince(start);
        EXPECT_EQ(-1, result);
        if (k.kill) {
            // ended at once, and nothing of the transaction is left
            EXPECT_LT(took, 450);
            int code = 0;
            lastError(h, true, &code);
            EXPECT_EQ(3113, code);
            EXPECT_EQ(0, committed("select count(*) from kept"));
        } else {
            expectCancelled(h);
            ASSERT_EQ(0, iExecuteSQLStatement(h, "insert into kept values (2)", nullptr))
                << lastError(h, true);
            ASSERT_EQ(0, iEndTransaction(h)) << lastError(h, true);
            EXPECT_EQ(2, committed("select count(*) from kept"));
            EXPECT_EQ(3, committed("select sum(id) from kept"));
        }
        EXPECT_EQ(0, iDisconnectFromDatabase(h));
    }
}

// An array execution that a break reaches fails as a whole, with ORA-01013
// in the connection's record and no row error: none of its rows stays,
// whether some of its rows had failed before (duplicate keys: the rows run
// in parts) or not, outside a transaction or inside one, which keeps its
// earlier work.  Without a break, every counted row is stored and no row
// reported as failed is.
TEST_F(ProceduralBreak, ABreakEndsAnArrayExecutionWithNoneOfItsRows) {
    constexpr int kRows = 3000;
    const struct {
        const char* name;
        bool inTransaction;
        bool duplicates;  // every 500th row repeats key 7
        bool breaks;
    } cases[] = {
        {"outside a transaction", false, false, true},
        {"outside a transaction, rows in parts", false, true, true},
        {"inside a transaction", true, false, true},
        {"inside a transaction, rows in parts", true, true, true},
        {"rows in parts, no break", false, true, false},
        {"inside a transaction, rows in parts, no break", true, true, false},
    };
    const int cnx = open(0);
    ASSERT_GE(cnx, 0);
    // each row costs a count of 8,000 combinations: the array takes far
    // longer than the few milliseconds before the break
    ASSERT_EQ(0, iExecuteSQLStatement(cnx, "create table grid (n number(10))", nullptr));
    for (int n = 1; n <= 20; ++n)
        ASSERT_EQ(0, iExecuteSQLStatement(cnx, ("insert into grid values (" + std::to_string(n) + ")").c_str(),
                                          nullptr));
    ASSERT_EQ(0, iExecuteSQLStatement(cnx, "create table arr (id number(10) primary key)", nullptr));
    ASSERT_EQ(0, iExecuteSQLStatement(cnx,
                                      "create trigger arr_slow before insert on arr begin select count(*) "
                                      "from grid a, grid b, grid c; end;",
                                      nullptr));
    ASSERT_EQ(20, committed("select count(*) from grid"));
    int types[] = {0};
    void** table = nullptr;
    const int stmt = iDeclareBindStmt(cnx, kRows, "insert into arr values (:1)", 1, types, &table);
    ASSERT_GE(stmt, 0);
    int* keys = static_cast<int*>(table[0]);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(0, iExecuteSQLStatement(cnx, "delete from arr", nullptr));
        for (int r = 0; r < kRows; ++r) keys[r] = k.duplicates && r % 500 == 499 ? 7 : r + 1;
        if (k.inTransaction) {
            ASSERT_EQ(0, iBeginTransaction(cnx));
            ASSERT_EQ(0, iExecuteSQLStatement(cnx, "insert into arr values (-1)", nullptr));
        }
        _execInfo info = dirtyReport();
        int result = 0;
        if (k.breaks) {
            BreakAfter breaking(cnx, 30);
            result = iExecBindStmt(stmt, kRows, &info);
            EXPECT_EQ(0, breaking.join());
        } else {
            const Clock::time_point start = Clock::now();
            result = iExecBindStmt(stmt, kRows, &info);
            // the break of the other cases comes long before the end
            EXPECT_GT(msSince(start), 150);
        }
        const int failed = k.duplicates ? kRows / 500 : 0;
        if (k.breaks) {
            EXPECT_EQ(-1, result);
            expectCancelled(cnx);
            EXPECT_EQ(0, info.nbImpacted);
            EXPECT_EQ(0, info.nbRowErrors);
        } else {
            EXPECT_EQ(0, result);
            EXPECT_EQ(kRows - failed, info.nbImpacted);
            EXPECT_EQ(failed, info.nbRowErrors);
        }
        if (k.inTransaction) {
            ASSERT_EQ(0, iEndTransaction(cnx)) << lastError(cnx, true);
        }
        const int earlier = k.inTransaction ? 1 : 0;
        EXPECT_EQ(earlier + (k.breaks ? 0 : kRows - failed), committed("select count(*) from arr"));
        if (!k.breaks) {
            EXPECT_EQ(1, committed("select count(*) from arr where id = 7"));
        }
    }
    EXPECT_EQ(0, iCloseBindStmt(stmt));
    EXPECT_EQ(0, iDisconnectFromDatabase(cnx));
}

}  // namespace
