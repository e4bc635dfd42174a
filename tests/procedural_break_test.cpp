// Breaks from another thread of calls running on a non-blocking connection:
// once a break has answered success, the call it interrupted fails with
// ORA-01013 at its next poll at the latest, after one break or a storm of
// them, whether the client ends the call itself or lets it run on; the
// connection works afterwards.  The tests also run under ThreadSanitizer
// (label tsan).
#include <atomic>
#include <chrono>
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

}  // namespace
