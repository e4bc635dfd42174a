// Non-blocking mode with emulated latency, OCIBreak and OCIReset, and
// sessions used from several threads at once.
#include "OciTest.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace ocitest;

namespace {

class NonBlocking : public SessionTest {
protected:
    void SetUp() override { open("n.db", {"create table t(x number)", "insert into t values (1)"}); }
    void toggle() { ASSERT_EQ(OCI_SUCCESS, OCIAttrSet(s.srv, OCI_HTYPE_SERVER, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, s.err)); }
    bool nonBlocking() {
        ub1 on = 9;
        OCIAttrGet(s.srv, OCI_HTYPE_SERVER, &on, nullptr, OCI_ATTR_NONBLOCKING_MODE, s.err);
        return on == 1;
    }
    // A query that runs until it is stopped, defined into `out`.
    OCIStmt* endlessQuery(char (&out)[32]) {
        OCIStmt* st =
            s.prepare("with recursive c(i) as (select 1 union all select i + 1 from c) select count(*) from c");
        OCIDefine* d = nullptr;
        OCIDefineByPos(st, &d, s.err, 1, out, sizeof out, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
        return st;
    }
};

}  // namespace

TEST_F(NonBlocking, CallsAnswerStillExecutingUntilTheLatencyHasPassed) {
    toggle();
    ASSERT_TRUE(nonBlocking());
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 100));
    OCIStmt* st = s.prepare("insert into t values (2)");
    auto start = std::chrono::steady_clock::now();
    int polls = 0;
    sword r;
    while ((r = OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS)) ==
           OCI_STILL_EXECUTING) {
        ++polls;
        // another operation on the session is refused meanwhile
        if (polls == 1) {
            EXPECT_EQ("ORA-03123: operation would block\n", errorText(s.err));
            EXPECT_EQ(OCI_ERROR, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
            EXPECT_EQ(3127, errorCode(s.err));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(OCI_SUCCESS, r) << errorText(s.err);
    EXPECT_GE(polls, 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    ocilite_set_latency("OCIStmtExecute", 0);
    EXPECT_EQ("2", s.value("select count(*) from t"));   // executed once
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // the toggle switches it off again: no latency in blocking mode
    toggle();
    EXPECT_FALSE(nonBlocking());
    EXPECT_EQ(OCI_SUCCESS, s.exec("insert into t values (3)"));
}

// A break ends the pending call: its next poll answers ORA-01013, whether
// the reset came before it or not, and not the call started afresh.  Once
// it has answered, or once the reset is done, the session takes new calls.
TEST_F(NonBlocking, ABreakEndsThePendingCallWhenItIsPolledNext) {
    toggle();
    const struct {
        const char* name;
        bool reset;          // OCIReset before the next poll
        unsigned latencyMs;  // of the calls from the next poll on
        bool samePoll;       // the next call is the pending one (else a commit)
    } cases[] = {
        {"break, poll", false, 10000, true},
        {"break and reset, poll", true, 10000, true},
        {"break and reset, poll once the latency is gone", true, 0, true},
        {"break and reset, another call", true, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(0, ocilite_set_latency(nullptr, 10000));   // every call that reaches the server
        OCIStmt* st = s.prepare("insert into t values (2)");
        auto execute = [&] { return OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS); };
        EXPECT_EQ(OCI_STILL_EXECUTING, execute());
        std::thread other([&] {
            OCIError* err2 = nullptr;
            OCIHandleAlloc(s.env, reinterpret_cast<void**>(&err2), OCI_HTYPE_ERROR, 0, nullptr);
            EXPECT_EQ(OCI_SUCCESS, OCIBreak(s.svc, err2));
            if (k.reset) {
                EXPECT_EQ(OCI_SUCCESS, OCIReset(s.svc, err2));
            }
            OCIHandleFree(err2, OCI_HTYPE_ERROR);
        });
        other.join();
        ocilite_set_latency(nullptr, k.latencyMs);
        if (k.samePoll) {
            EXPECT_EQ(OCI_ERROR, execute());
            EXPECT_EQ("ORA-01013: user requested cancel of current operation\n", errorText(s.err));
        } else {
            EXPECT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT)) << errorText(s.err);
        }
        // the same statement again starts afresh and runs once
        ocilite_set_latency(nullptr, 50);
        sword r;
        int polls = 0;
        while ((r = execute()) == OCI_STILL_EXECUTING) {
            ++polls;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(OCI_SUCCESS, r) << errorText(s.err);
        EXPECT_GE(polls, 1);
        ocilite_set_latency(nullptr, 0);
        EXPECT_EQ("1", s.value("select count(*) from t where x = 2"));
        s.ok("delete from t where x = 2");
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    // a break with nothing running does nothing
    EXPECT_EQ(OCI_SUCCESS, OCIBreak(s.svc, s.err));
    EXPECT_EQ(OCI_SUCCESS, s.exec("insert into t values (3)"));
}

// The break's reset ends the call that runs when it comes, also one that
// reached the session after the break itself: it does not wait for that
// call to run to its end.
TEST_F(NonBlocking, ResetEndsACallThatBeganAfterTheBreak) {
    toggle();
    EXPECT_EQ(OCI_SUCCESS, OCIBreak(s.svc, s.err));   // nothing runs yet
    // seconds of work unless stopped
    OCIStmt* st = s.prepare(
        "update t set x = x where x > (with recursive c(i) as (select 1 union all select i + 1 from c "
        "where i < 30000000) select count(*) from c)");
    std::atomic<bool> started{false};
    sword result = OCI_SUCCESS;
    std::thread call([&] {
        started = true;
        result = OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    OCIError* err2 = nullptr;
    OCIHandleAlloc(s.env, reinterpret_cast<void**>(&err2), OCI_HTYPE_ERROR, 0, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OCI_SUCCESS, OCIReset(s.svc, err2));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                  .count(),
              1000);
    call.join();
    OCIHandleFree(err2, OCI_HTYPE_ERROR);
    EXPECT_EQ(OCI_ERROR, result);
    EXPECT_EQ("ORA-01013: user requested cancel of current operation\n", errorText(s.err));
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ("1", s.value("select count(*) from t"));   // the session goes on working
}

TEST_F(NonBlocking, BreakInterruptsABlockingCallInAnotherThread) {
    // a long query in this thread, a break from another one
    std::atomic<bool> started{false};
    std::thread breaker([&] {
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        OCIError* err2 = nullptr;
        OCIHandleAlloc(s.env, reinterpret_cast<void**>(&err2), OCI_HTYPE_ERROR, 0, nullptr);
        OCIBreak(s.svc, err2);
        OCIHandleFree(err2, OCI_HTYPE_ERROR);
    });
    char out[32];
    OCIStmt* st = endlessQuery(out);
    started = true;
    EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT));
    EXPECT_EQ("ORA-01013: user requested cancel of current operation\n", errorText(s.err));
    breaker.join();
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ("1", s.value("select count(*) from t"));   // the session goes on working
}

TEST_F(NonBlocking, ABreakOfTheConnectionStopsACallRunningInAnotherThread) {
    s.ok("insert into t values (2)", OCI_DEFAULT);
    std::atomic<bool> started{false};
    std::thread breaker([&] {
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(1, ocilite_break_connection(s.svc));
    });
    char out[32];
    OCIStmt* st = endlessQuery(out);
    started = true;
    EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT));
    EXPECT_EQ(3113, errorCode(s.err));
    breaker.join();
    EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT));
    EXPECT_EQ(3114, errorCode(s.err));
    OCIHandleFree(st, OCI_HTYPE_STMT);
    Session again(dir.file("n.db"));
    EXPECT_EQ("1", again.value("select count(*) from t"));   // the uncommitted row is gone
}

// A break of a write undoes that write alone, as Oracle undoes a cancelled
// statement: a write that finds work of the transaction before it runs to
// its end and is then undone (an interrupt would take the whole transaction
// with it), while one that begins the transaction, or a kill, ends at once.
// The transaction's earlier work stays, and so do the rows of an array
// execution before the one the break ends it at.
TEST_F(NonBlocking, ABreakUndoesOnlyTheStatementItCancels) {
    // each row (iteration) of these counts to 3,000,000 before it writes (over half a second)
    const std::string count =
        "(with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000000) select count(*) from c)";
    const std::string insertSelect = "insert into t select x + 10 from t where x < " + count;
    const struct {
        const char* name;
        std::string sql;
        bool earlier;   // row 2 is inserted before it in the transaction
        bool kill;      // the session is killed rather than broken
        ub4 iters;      // of an array execution binding 100, 200... to :1
        ub4 failsAt;    // the iteration the failure names
        const char* rows;   // what commits
    } cases[] = {
        {"insert ... select after earlier work", insertSelect, true, false, 1, 0, "1 2 3"},
        {"update after earlier work", "update t set x = x + 100 where x < " + count, true, false, 1, 0, "1 2 3"},
        {"delete after earlier work", "delete from t where x < " + count, true, false, 1, 0, "1 2 3"},
        {"insert ... returning after earlier work",
         "insert into t select :1 from dual where 0 < " + count + " returning x into :2", true, false, 1, 0, "1 2 3"},
        {"array insert after earlier work: the first row stays, the break ends it at the second",
         "insert into t select :1 from dual where 0 < " + count, true, false, 3, 1, "1 2 3 100"},
        {"array insert beginning the transaction: its first row is interrupted",
         "insert into t select :1 from dual where 0 < " + count, false, false, 3, 0, "1 3"},
        {"insert ... select beginning the transaction", insertSelect, false, false, 1, 0, "1 3"},
        {"insert ... select after earlier work, killed", insertSelect, true, true, 1, 0, "1"},
        // DDL commits the earlier work before it: the copy begins a transaction
        {"create table ... as select after earlier work", "create table c2 as select x from t where x < " + count,
         true, false, 1, 0, "1 2 3"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(s.ok("delete from t where x <> 1"));
        Session w(dir.file("n.db"));   // a kill ends it
        ASSERT_EQ(OCI_SUCCESS, OCIAttrSet(w.srv, OCI_HTYPE_SERVER, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, w.err));
        if (k.earlier) {
            ASSERT_NO_FATAL_FAILURE(w.ok("insert into t values (2)", OCI_DEFAULT));
        }
        OCIStmt* st = w.prepare(k.sql);
        int values[3] = {100, 200, 300};
        int returned = 0;
        OCIBind* b = nullptr;
        if (k.sql.find(":1") != std::string::npos) {
            ASSERT_EQ(OCI_SUCCESS, OCIBindByPos(st, &b, w.err, 1, values, sizeof(int), SQLT_INT, nullptr,
                                                nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
        }
        if (k.sql.find(":2") != std::string::npos) {
            ASSERT_EQ(OCI_SUCCESS, OCIBindByPos(st, &b, w.err, 2, &returned, sizeof returned, SQLT_INT, nullptr,
                                                nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
        }
        std::thread breaker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (k.kill) {
                EXPECT_EQ(1, ocilite_break_connection(w.svc));
                return;
            }
            // the break and the reset of a caller, each on its own error handle
            OCIError* err2 = nullptr;
            OCIHandleAlloc(w.env, reinterpret_cast<void**>(&err2), OCI_HTYPE_ERROR, 0, nullptr);
            EXPECT_EQ(OCI_SUCCESS, OCIBreak(w.svc, err2));
            EXPECT_EQ(OCI_SUCCESS, OCIReset(w.svc, err2));
            OCIHandleFree(err2, OCI_HTYPE_ERROR);
        });
        const auto start = std::chrono::steady_clock::now();
        const sword r = OCIStmtExecute(w.svc, st, w.err, k.iters, 0, nullptr, nullptr, OCI_DEFAULT);
        const auto took = std::chrono::steady_clock::now() - start;
        breaker.join();
        // interrupted at once: well before the first row's count is done
        const bool ddl = k.sql.compare(0, 6, "create") == 0;
        if (k.kill || !k.earlier || ddl) {
            EXPECT_LT(took, std::chrono::milliseconds(400));
        }
        EXPECT_EQ(OCI_ERROR, r);
        EXPECT_EQ(k.kill ? 3113 : 1013, errorCode(w.err));
        ub4 offset = 99, counted = 99;
        OCIAttrGet(w.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_DML_ROW_OFFSET, w.err);
        OCIAttrGet(st, OCI_HTYPE_STMT, &counted, nullptr, OCI_ATTR_ROW_COUNT, w.err);
        if (!k.kill) {
            EXPECT_EQ(k.failsAt, offset);
            EXPECT_EQ(k.failsAt, counted);   // the rows before it, one each
        }
        OCIHandleFree(st, OCI_HTYPE_STMT);
        if (!k.kill) {
            ASSERT_NO_FATAL_FAILURE(w.ok("insert into t values (3)", OCI_DEFAULT));
            ASSERT_EQ(OCI_SUCCESS, OCITransCommit(w.svc, w.err, OCI_DEFAULT)) << errorText(w.err);
        }
        std::string seen;
        for (const std::string& x : s.rows("select x from t order by x")) seen += (seen.empty() ? "" : " ") + x;
        EXPECT_EQ(k.rows, seen);
        if (ddl) {
            EXPECT_EQ(OCI_ERROR, s.exec("select x from c2"));   // not made
        }
    }
}

// A break ends a wait for another session's lock as it ends a running
// statement: ORA-01013, at once, not the lock timeout's ORA-00054.
TEST_F(NonBlocking, ABreakEndsALockWaitAsACancel) {
    s.ok("insert into t values (2)", OCI_DEFAULT);   // holds the write lock
    Session w(dir.file("n.db"));
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        OCIError* err2 = nullptr;
        OCIHandleAlloc(w.env, reinterpret_cast<void**>(&err2), OCI_HTYPE_ERROR, 0, nullptr);
        EXPECT_EQ(OCI_SUCCESS, OCIBreak(w.svc, err2));
        OCIHandleFree(err2, OCI_HTYPE_ERROR);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OCI_ERROR, w.exec("insert into t values (3)"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    breaker.join();
    EXPECT_EQ("ORA-01013: user requested cancel of current operation\n", errorText(w.err));
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ(OCI_SUCCESS, w.exec("insert into t values (3)")) << errorText(w.err);
}

TEST(Threads, SessionsWorkInParallel) {
    TempDir dir;
    const std::string db = dir.file("p.db");
    {
        Session s(db);
        s.ok("create table t(thread number, i number)");
    }
    constexpr int kThreads = 8, kRows = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Session s(db);
            if (s.logonStatus != OCI_SUCCESS) { ++failures; return; }
            for (int i = 0; i < kRows; ++i) {
                if (s.exec("insert into t values (" + std::to_string(t) + ", " + std::to_string(i) + ")") !=
                    OCI_SUCCESS) {
                    ++failures;
                    continue;
                }
                if (i % 50 == 0 && s.rows("select count(*) from t where thread = " + std::to_string(t)).size() != 1)
                    ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    Session s(db);
    EXPECT_EQ(std::to_string(kThreads * kRows), s.value("select count(*) from t"));
    EXPECT_EQ(1, ocilite_live_sessions());
}

// Threads allocate handles from one environment at once (a break's error
// handle while another thread prepares statements): each allocation's error,
// recorded in the environment, is read whole.
TEST(Threads, HandlesAreAllocatedFromOneEnvironmentAtOnce) {
    TempDir dir;
    Session s(dir.file("h.db"));
    constexpr int kThreads = 4, kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                void* h = nullptr;
                ASSERT_EQ(OCI_SUCCESS, OCIHandleAlloc(s.env, &h, OCI_HTYPE_ERROR, 0, nullptr));
                EXPECT_EQ(OCI_SUCCESS, OCIHandleFree(h, OCI_HTYPE_ERROR));
                EXPECT_EQ(OCI_ERROR, OCIHandleAlloc(s.env, &h, OCI_HTYPE_BIND, 0, nullptr));
                sb4 code = 0;
                char text[128] = "";
                sword st = OCIErrorGet(s.env, 1, nullptr, &code, reinterpret_cast<OraText*>(text),
                                       sizeof text, OCI_HTYPE_ENV);
                // Another thread's allocation may have cleared the record since.
                if (st == OCI_SUCCESS) {
                    EXPECT_EQ(24315, code);
                    EXPECT_EQ(0, std::strncmp(text, "ORA-24315", 9)) << text;
                } else {
                    EXPECT_EQ(OCI_NO_DATA, st);
                }
            }
        });
    for (auto& th : threads) th.join();
}

// A break may reach a session whose logon is finishing in another thread
// (session ids are reused): it must find the session whole, and the logon
// must come out either working or broken, never half made.
TEST(Threads, BreaksRaceLogonsSafely) {
    TempDir dir;
    const std::string db = dir.file("r.db");
    {
        Session s(db);
        s.ok("create table t(x number)");
    }
    std::atomic<bool> done{false};
    std::atomic<int> breaks{0};
    std::atomic<OCISvcCtx*> current{nullptr};   // a freed handle is harmless to the controls
    std::thread breaker([&] {
        while (!done.load())
            for (int sid = 1; sid <= 3; ++sid)
                breaks += ocilite_break_session(sid) + ocilite_break_connection(current.load());
    });
    int working = 0, broken = 0, other = 0;
    for (int i = 0; i < 300; ++i) {
        Session s;
        s.logon(db);
        current = s.svc;
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus) << errorText(s.err);
        sword r = s.exec("insert into t values (1)");
        int code = r == OCI_SUCCESS ? 0 : errorCode(s.err);
        (code == 0 ? working : code == 3113 || code == 3114 ? broken : other) += 1;
        OCISessionEnd(s.svc, s.err, s.ses, OCI_DEFAULT);
    }
    done = true;
    breaker.join();
    EXPECT_EQ(0, other);
    EXPECT_EQ(300, working + broken);
    EXPECT_GT(breaks.load(), 0);
    EXPECT_EQ(0, ocilite_live_sessions());
}
