// Direct execution, transactions, error getters, configuration and version
// texts of the procedural interface.
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Sequence.h"
#include "procedural_support.h"

namespace {

using namespace proceduraltest;

// A connection handle h on a database holding T(N) with the rows 1, 2, 3.
class ProceduralExec : public Procedural {
protected:
    // Every test starts from a new connection and a table t holding 1, 2 and 3. The ASSERTs stop
    // the test at once if any step fails, so no expectation runs against a missing table.
    void SetUp() override {
        Procedural::SetUp();
        h = open();
        ASSERT_GE(h, 0);
        ASSERT_EQ(0, iExecuteSQLStatement(h, "create table t (n number)", nullptr));
        ASSERT_EQ(0, iExecuteSQLStatement(h, "insert into t select 1 from dual union all select "
                                             "2 from dual union all select 3 from dual",
                                          nullptr));
    }

    // This is -1 until SetUp stores the handle returned by open(). Every test in this fixture and
    // the derived one sends its statements through it.
    int h = -1;
};

TEST_F(ProceduralExec, ExecutionReportsTheRowsAndCommits) {
    // The report starts from dirtyReport(), so the counts checked after the call are the ones the
    // call left in it.
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecuteSQLStatement(h, "update t set n = n + 10", &info));
    EXPECT_EQ(3, info.nbImpacted);
    EXPECT_EQ(0, info.nbRowErrors);
    EXPECT_EQ(0, info.nbResults);
    // Each row gains 10, so 1+2+3 becomes 11+12+13 = 36. committed() sees only committed data, so
    // this shows the update was committed without any explicit call.
    EXPECT_EQ(36, committed("select sum(n) from t"));

    // A null report pointer is accepted. Removing the row that held 1 (now 11) takes the committed
    // count from 3 to 2.
    EXPECT_EQ(0, iExecuteSQLStatement(h, "delete from t where n = 11", nullptr));
    EXPECT_EQ(2, committed("select count(*) from t"));
}

TEST_F(ProceduralExec, FailedExecution) {
    // Table nowhere does not exist, so the execution fails and the native error below names
    // ORA-00942.
    const char* wrong = "update nowhere set n = 1";
    _execInfo info = dirtyReport();
    // At trace level 2 the failure message must not be written. The same call at level 3 further
    // down does write it.
    std::vector<std::string> quiet = traced(2, [&] { EXPECT_EQ(-1, iExecuteSQLStatement(h, wrong, &info)); });
    EXPECT_FALSE(contains(quiet, std::string("[iExecuteSQLStatement] Execution failed (") + wrong + ")"));
    // After a failure all three counts are left at zero.
    EXPECT_EQ(0, info.nbImpacted);
    EXPECT_EQ(0, info.nbRowErrors);
    EXPECT_EQ(0, info.nbResults);
    int code = 0;
    // With true, lastError gives the native text and code (942). With false it gives the driver's
    // own message and code for the same failure.
    EXPECT_NE(std::string::npos, lastError(h, true, &code).find("ORA-00942"));
    EXPECT_EQ(942, code);
    EXPECT_EQ("Table or view does not exist.", lastError(h, false, &code));
    EXPECT_EQ(212, code);

    // At level 3 one failing call writes three lines: the entry line with the handle and quoted
    // text, the failure line, and the return line.
    std::vector<std::string> lines = traced(3, [&] { iExecuteSQLStatement(h, wrong, nullptr); });
    EXPECT_TRUE(contains(lines, "[iExecuteSQLStatement] (" + std::to_string(h) + ",'" + wrong + "')"));
    EXPECT_TRUE(contains(lines, std::string("[iExecuteSQLStatement] Execution failed (") + wrong + ")"));
    EXPECT_TRUE(contains(lines, "[iExecuteSQLStatement] return -1"));

    // A null text is refused like a failed execution.
    EXPECT_EQ(-1, iExecuteSQLStatement(h, nullptr, &info));
    // The statement handles of the failures were all freed.
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

TEST_F(ProceduralExec, ExecutionWithoutTheConnectionsLock) {
    Connexion* c = connexionOf(h);
    // Forcing the connection mutex's status to EAGAIN makes taking the lock fail. The call then
    // returns -1 before the delete runs, so all 3 rows stay.
    c->_mutex->_status = EAGAIN;
    EXPECT_EQ(-1, iExecuteSQLStatement(h, "delete from t", nullptr));
    // The status is restored before committed() and the second thread, which need the lock to work
    // again.
    c->_mutex->_status = 0;
    EXPECT_EQ(3, committed("select count(*) from t"));
    // No lock was left held nor given back twice: another thread can take it.
    std::thread other([&] {
        // This runs from another thread. A return of 0 shows the failed attempt left the lock
        // neither held nor released twice. Deleting 1 leaves 2 rows.
        EXPECT_EQ(0, iExecuteSQLStatement(h, "delete from t where n = 1", nullptr));
    });
    other.join();
    EXPECT_EQ(2, committed("select count(*) from t"));
}

TEST_F(ProceduralExec, TransactionIsSeenByOthersOnlyAtItsEnd) {
    // The second connection is only used after the commit, to show it can then write to t.
    int other = open();
    ASSERT_GE(other, 0);
    ASSERT_EQ(0, iBeginTransaction(h));
    EXPECT_EQ(0, iBeginTransaction(h));  // already open: nothing changes
    _execInfo info = dirtyReport();
    // The insert runs inside the transaction, so committed() still counts 3 until iEndTransaction
    // commits and the count becomes 4.
    ASSERT_EQ(0, iExecuteSQLStatement(h, "insert into t values (4)", &info));
    EXPECT_EQ(1, info.nbImpacted);
    EXPECT_EQ(3, committed("select count(*) from t"));
    ASSERT_EQ(0, iEndTransaction(h));
    EXPECT_EQ(4, committed("select count(*) from t"));
    // The second connection may write again now that the first committed.
    EXPECT_EQ(0, iExecuteSQLStatement(other, "delete from t where n = 4", nullptr));
    EXPECT_EQ(3, committed("select count(*) from t"));
}

TEST_F(ProceduralExec, RollBackUndoesTheTransaction) {
    ASSERT_EQ(0, iBeginTransaction(h));
    ASSERT_EQ(0, iExecuteSQLStatement(h, "delete from t", nullptr));
    // The rollback undoes the delete of all rows, so 3 remain.
    EXPECT_EQ(0, iRollBack(h));
    EXPECT_EQ(3, committed("select count(*) from t"));
    // After the rollback, statements commit on their own again: deleting 3 leaves 2 committed
    // rows.
    EXPECT_EQ(0, iExecuteSQLStatement(h, "delete from t where n = 3", nullptr));
    EXPECT_EQ(2, committed("select count(*) from t"));
}

TEST_F(ProceduralExec, RollBackOutsideATransactionKeepsTheRecord) {
    ASSERT_EQ(-1, iExecuteSQLStatement(h, "update nowhere set n = 1", nullptr));
    // With no transaction open, iRollBack returns -1. The record of the failed update (942) is
    // still there afterwards.
    EXPECT_EQ(-1, iRollBack(h));
    int code = 0;
    lastError(h, true, &code);
    EXPECT_EQ(942, code);
    // A commit is sent also outside a transaction.
    EXPECT_EQ(0, iEndTransaction(h));
}

TEST_F(ProceduralExec, EngineAndErrorDetails) {
    // This connection reports engine 3. At trace level 3 the call writes its entry line with the
    // handle and a return line with the same value.
    EXPECT_EQ(3, iGetEngine(h));
    std::vector<std::string> lines = traced(3, [&] { iGetEngine(h); });
    EXPECT_TRUE(contains(lines, "[iGetEngine] (" + std::to_string(h) + ")"));
    EXPECT_TRUE(contains(lines, "[iGetEngine] return 3"));

    // setErrorInfo fills the four parts of the connection's record. iGetDBErrorInfo then copies
    // each part into the caller's buffer of the same position.
    connexionOf(h)->_dbError->setErrorInfo("EMP", "ID,NAME", "DEPT", "DEPTNO");
    char table[100] = "", fields[255] = "", refTable[100] = "", refFields[255] = "";
    EXPECT_EQ(0, iGetDBErrorInfo(h, table, fields, refTable, refFields));
    EXPECT_STREQ("EMP", table);
    EXPECT_STREQ("ID,NAME", fields);
    EXPECT_STREQ("DEPT", refTable);
    EXPECT_STREQ("DEPTNO", refFields);
    // Null buffers are skipped.
    EXPECT_EQ(0, iGetDBErrorInfo(h, nullptr, fields, nullptr, nullptr));
}

TEST_F(ProceduralExec, NonBlockingExecutionStillRunningFails) {
    // open(0) gives the non-blocking connection used here.
    int nb = open(0);
    ASSERT_GE(nb, 0);
    // The latency holds OCIStmtExecute back, so the non-blocking call returns -1 with
    // OCI_STILL_EXECUTE instead of waiting. iBreak then stops it, and the latency is reset so
    // later calls run at normal speed.
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 60000));
    EXPECT_EQ(-1, iExecuteSQLStatement(nb, "delete from t", nullptr));
    EXPECT_EQ("Error - OCI_STILL_EXECUTE", lastError(nb, true));
    EXPECT_EQ(0, iBreak(nb));
    ocilite_set_latency("OCIStmtExecute", 0);
}

TEST_F(ProceduralExec, ConfigureDriver) {
    // Run at trace level 2; a refused level switches tracing off, so its
    // own line is never written.
    const struct {
        // result is what iConfigureCDriver returns. Refused levels (11, -1) leave level 0, not the
        // starting 2.
        int item, value, result, level;  // level: the trace level afterwards
        const char* line;                // written at trace level 2 (null: none)
    } cases[] = {
        {256, 1, 0, 2, nullptr},
        {256, 0, 0, 2, "[iConfigureCDriver] MULTITHREADPROTECT INACTIVE not yet implemented"},
        {256, 2, -1, 2, "[iConfigureCDriver] Invalid value for MULTITHREADPROTECT (2)"},
        {257, 1, -1, 2, "[iConfigureCDriver] INTERACTIVEDISPLAY not yet implemented"},
        {258, 5, 0, 5, nullptr},
        {258, 11, -1, 0, nullptr},
        {258, -1, -1, 0, nullptr},
        {999, 1, -1, 2, "[iConfigureCDriver] Invalid item (999)"},
    };
    // Each case starts from level 2, a cleared mutex flag and a new stderr capture, so nothing
    // from one case carries into the next.
    for (const auto& c : cases) {
        CaptureStderr capture;
        Settings::_debugLevel = 2;
        TaskMutex::flActiveMutex = 0;
        EXPECT_EQ(c.result, iConfigureCDriver(c.item, c.value)) << c.item << "," << c.value;
        EXPECT_EQ(c.level, Settings::_debugLevel) << c.item << "," << c.value;
        // Only item 256 with value 1 turns the flag on. Value 0 leaves it off and just writes its
        // "not yet implemented" line.
        EXPECT_EQ(c.item == 256 && c.value == 1 ? 1 : 0, TaskMutex::flActiveMutex);
        std::vector<std::string> lines;
        // Return lines are dropped so that only each case's single message, or none, is counted.
        for (const std::string& l : splitLines(capture.text()))
            if (l.find("[iConfigureCDriver] return ") == std::string::npos) lines.push_back(l);
        EXPECT_EQ(c.line ? 1u : 0u, lines.size()) << c.item << "," << c.value;
        if (c.line) {
            EXPECT_TRUE(contains(lines, c.line)) << c.line;
        }
        // The level goes back to 0 before the capture ends, so later code does not trace into it.
        Settings::_debugLevel = 0;
    }
    // The flag set by the 256,1 case is cleared so later tests do not run with it on.
    TaskMutex::flActiveMutex = 0;
}

// Entry and result lines of the calls on connections, errors and
// configuration: written above level 2, not at level 2.  Each case makes
// its call and answers the lines it must have written.
TEST_F(ProceduralExec, EntryAndResultLines) {
    // The handle as text, used in the expected entry lines.
    const std::string hs = std::to_string(h);
    // The password is passed already scrambled, and the entry line of iDBMSConnect echoes that
    // scrambled text as it was given.
    const std::string tiger = scrambled("tiger");
    using Lines = std::vector<std::string>;
    const struct {
        const char* name;
        std::function<Lines()> run;
    } cases[] = {
        {"transactions", [&] {
             EXPECT_EQ(0, iBeginTransaction(h));
             EXPECT_EQ(0, iRollBack(h));
             EXPECT_EQ(0, iEndTransaction(h));
             // Besides the entry and return lines of the three calls, this case expects one
             // getConnection entry and return pair.
             return Lines{"[getConnection] (" + hs + ")", "[getConnection] return 0",
                          "[iBeginTransaction] (" + hs + ")", "[iBeginTransaction] return 0",
                          "[iRollBack] (" + hs + ")", "[iRollBack] return 0",
                          "[iEndTransaction] (" + hs + ")", "[iEndTransaction] return 0"};
         }},
        {"error getters", [&] {
             int code = 0;
             char text[1024];
             char table[100];
             EXPECT_EQ(0, iGetDBLastError(h, &code, text));
             // Even with -1 as the handle, iGetNativDBLastError returns 0, and its entry line
             // shows the -1.
             EXPECT_EQ(0, iGetNativDBLastError(-1, &code, text));
             EXPECT_EQ(0, iGetDBErrorInfo(h, table, nullptr, nullptr, nullptr));
             return Lines{"[iGetDBLastError] (" + hs + ", piErrorCode, sErrorString)",
                          "[iGetDBLastError] return 0",
                          "[iGetNativDBLastError] (-1, piErrorCode, sErrorString)",
                          "[iGetNativDBLastError] return 0",
                          "[iGetDBErrorInfo] (" + hs +
                              ", sTableName, sFieldsNames, sRefTableName, sRefFieldsNames)",
                          "[iGetDBErrorInfo] return 0"};
         }},
        {"configuration", [&] {
             EXPECT_EQ(-1, iConfigureCDriver(257, 1));
             // The level is read before the call so the expected entry line can name it. Passing
             // the current level to dbDebug leaves it unchanged.
             const std::string level = std::to_string(Settings::_debugLevel);
             EXPECT_EQ(0, dbDebug(Settings::_debugLevel));
             return Lines{"[iConfigureCDriver] (257,1)", "[iConfigureCDriver] return -1",
                          "[dbDebug] (" + level + ")", "[dbDebug] return 0"};
         }},
        {"versions", [&] {
             // Property 116 has no text of its own and comes back as the unknown-property text.
             sGetVersionString(112);
             sGetVersionString(116);
             return Lines{"[sGetVersionString] (112)",
                          "[sGetVersionString] return ZovaroVUDU v2.0.1 alpha",
                          "[sGetVersionString] (116)",
                          "[sGetVersionString] return Unknown propertie"};
         }},
        {"break", [&] {
             // On the blocking connection with nothing running, iBreak returns -1.
             EXPECT_EQ(-1, iBreak(h));
             return Lines{"[iBreak] (" + hs + ")", "[iBreak] return -1"};
         }},
        {"other connects and disconnect", [&] {
             // Both connects must give a handle. Each disconnect also frees that connection's
             // cursors, as the freeCursors_m lines show.
             int d = iDBMSConnect(3, "scott", tiger.c_str(), dbPath.c_str(), "extra");
             int s = iStraightConnect(7, "any text");
             EXPECT_GE(d, 0);
             EXPECT_GE(s, 0);
             EXPECT_EQ(0, iDisconnectFromDatabase(d));
             EXPECT_EQ(0, iDisconnectFromDatabase(s));
             const std::string ds = std::to_string(d), ss = std::to_string(s);
             return Lines{"[iDBMSConnect] (3,'scott','" + tiger + "','" + dbPath + "','extra')",
                          "[iDBMSConnect] return " + ds,
                          "[iStraightConnect] (7,'any text')",
                          "[iStraightConnect] return " + ss,
                          "[iDisconnectFromDatabase] (" + ds + ")",
                          "[freeCursors_m] ()", "[freeCursors_m] return 0",
                          "[iDisconnectFromDatabase] return 0"};
         }},
        // Last: it closes h.
        {"end", [&] {
             // iODBC_End returns 0 and writes only its own entry and return lines.
             EXPECT_EQ(0, iODBC_End());
             return Lines{"[iODBC_End] ()", "[iODBC_End] return 0"};
         }},
    };
    for (const auto& c : cases) {
        // The case name is attached to any failure inside expectLinesAboveLevel2.
        SCOPED_TRACE(c.name);
        expectLinesAboveLevel2(c.run);
    }
}

TEST_F(ProceduralExec, DebugLevel) {
    CaptureStderr capture;
    // Level 10 is accepted. Level 11 is refused with -1 and switches tracing off (level 0). Level
    // 3 is accepted afterwards.
    EXPECT_EQ(0, dbDebug(10));
    EXPECT_EQ(10, Settings::_debugLevel);
    EXPECT_EQ(-1, dbDebug(11));
    EXPECT_EQ(0, Settings::_debugLevel);
    EXPECT_EQ(0, dbDebug(3));
    EXPECT_EQ(3, Settings::_debugLevel);
    Settings::_debugLevel = 0;
    // The entry line for 11 is written because tracing was still at level 10 when that call began.
    EXPECT_TRUE(contains(splitLines(capture.text()), "[dbDebug] (11)"));
    EXPECT_TRUE(contains(splitLines(capture.text()), "[dbDebug] return 0"));
}

// The version texts are built once: every thread reads the same, complete
// texts, and a text handed out never changes under its reader.
TEST_F(ProceduralExec, VersionTexts) {
    const std::string compiled = std::string("Compiled ") + __DATE__ + " ";
    const struct {
        int property;
        std::string prefix;  // the text starts with it
        bool whole;          // ... and is exactly it
    } cases[] = {
        {112, "ZovaroVUDU v2.0.1 alpha", true},
        {113, "ZovaroVUDU RELEASE version v2.0.1 alpha", true},
        {114, "Compiled ", false},
        {116, "Unknown propertie", true},
        {0, "Unknown propertie", true},
    };
    // The pointer is taken before the other calls. Checking it afterwards shows that the text it
    // points to was not rewritten.
    const char* first = sGetVersionString(112);
    for (const auto& c : cases) {
        std::string text = sGetVersionString(c.property);
        if (c.whole)
            EXPECT_EQ(c.prefix, text) << c.property;
        else
            EXPECT_EQ(0u, text.find(c.prefix)) << text;
    }
    EXPECT_STREQ("ZovaroVUDU v2.0.1 alpha", first);
    // For 115 and 117 only a non-empty text is required.
    EXPECT_STRNE("", sGetVersionString(115));
    EXPECT_STRNE("", sGetVersionString(117));

    // Eight threads each make 2000 calls, alternating between 112 and 113. Each thread counts
    // mismatches in its own slot of wrong, so no counter is shared.
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Even i asks for 112 and odd i for 113, each compared against its full expected
                // text.
                wrong[t] += std::strcmp(sGetVersionString(112 + i % 2),
                                        i % 2 ? "ZovaroVUDU RELEASE version v2.0.1 alpha"
                                              : "ZovaroVUDU v2.0.1 alpha") != 0;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, wrong[t]);
}

TEST_F(ProceduralExec, SequenceWithoutTheStoredFunction) {
    // The stored function does not exist yet, so the call fails with code 904 and writes its
    // "Unable to call procedure" line at level 2.
    Sequence value("42");
    std::vector<std::string> lines =
        traced(2, [&] { EXPECT_EQ(-1, iSequence(h, value)); });
    EXPECT_TRUE(contains(lines, "[iSequence] Unable to call procedure sequence"));
    int code = 0;
    lastError(h, true, &code);
    EXPECT_EQ(904, code);
    // A handle 1000 past h names no open connection, so the call returns -1.
    EXPECT_EQ(-1, iSequence(h + 1000, value));
    // The statement handles of both failures have been freed.
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

// The stored function SEQUENCE that the call relies on, over a sequence that
// starts at the given value.
class ProceduralSequence : public ProceduralExec {
protected:
    // The start text may carry further clauses (increment, minvalue, maxvalue), as the cases use.
    // The first non-zero result is returned, and then the function is not created.
    int install(const std::string& start) {
        int r = iExecuteSQLStatement(h, ("create sequence seq start with " + start).c_str(), nullptr);
        if (r != 0) return r;
        return iExecuteSQLStatement(
            h, "create function sequence return number is begin return seq.nextval; end;", nullptr);
    }
};

// A value keeps up to 19 digits (read as an unsigned 64-bit number: past 63
// bits it is held negative and printed back as the digits it came from).  A
// longer one (Oracle's go to 28 digits), or one below 0, fails the call with
// the value named in the connection's record, and the caller's value stays:
// stored as 0 it would pass for the next key.
TEST_F(ProceduralSequence, ReadsTheNextValue) {
    // One call's expected return and text.
    struct Step {
        int result;
        const char* text;  // the value stored, or the value refused
    };
    const struct {
        const char* start;
        Step first, second;  // two calls
    } cases[] = {
        {"1", {0, "1"}, {0, "2"}},
        {"1000000000000000000", {0, "1000000000000000000"}, {0, "1000000000000000001"}},
        {"1234567890123456788", {0, "1234567890123456788"}, {0, "1234567890123456789"}},
        {"9223372036854775806", {0, "9223372036854775806"}, {0, "9223372036854775807"}},
        {"9223372036854775807", {0, "9223372036854775807"}, {0, "9223372036854775808"}},
        {"9999999999999999998", {0, "9999999999999999998"}, {0, "9999999999999999999"}},
        {"9999999999999999999", {0, "9999999999999999999"}, {-1, "10000000000000000000"}},
        {"18446744073709551615", {-1, "18446744073709551615"}, {-1, "18446744073709551616"}},
        {"123456789012345678901", {-1, "123456789012345678901"}, {-1, "123456789012345678902"}},
        {"9999999999999999999999999998",
         {-1, "9999999999999999999999999998"}, {-1, "9999999999999999999999999999"}},
        {"0 increment by -1 minvalue -5 maxvalue 0", {0, "0"}, {-1, "-1"}},
        {"-1234567890123456789 increment by -1",
         {-1, "-1234567890123456789"}, {-1, "-1234567890123456790"}},
    };
    // Each case installs its own sequence and function and drops both at the end, so the next
    // install can create them again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_EQ(0, install(c.start)) << lastError(h, true);
        // Starting from 7 means a refused first value can be seen leaving the caller's value
        // unchanged.
        Sequence value("7");
        std::string before = value.GetStr();
        // Example: the case starting at 9999999999999999999 stores 19 nines on the first call. The
        // second call gets 10000000000000000000 (20 digits), which is refused, so value keeps the
        // 19 nines recorded in before.
        for (const Step& step : {c.first, c.second}) {
            std::vector<std::string> lines =
                traced(3, [&] { EXPECT_EQ(step.result, iSequence(h, value)); });
            // The cursor executes and closes with 0 even when the value is refused, so the refusal
            // comes from reading the value, not from the query.
            EXPECT_TRUE(contains(lines, "[iCursorExecuteAndClose] return 0"));
            EXPECT_TRUE(contains(lines, "[iSequence] return " + std::to_string(step.result)));
            if (step.result == 0) {
                EXPECT_STREQ(step.text, value.GetStr());
                before = step.text;
                continue;
            }
            const std::string reason = std::string("sequence value ") + step.text +
                " does not fit in 64 bits (a Sequence holds 0 to 9999999999999999999)";
            EXPECT_EQ(before, value.GetStr());
            int code = 0;
            // The refusal is a driver-side record with code 1 and the reason as text. The native
            // part is empty with code 0.
            EXPECT_EQ(reason, lastError(h, false, &code));
            EXPECT_EQ(1, code);
            EXPECT_EQ("", lastError(h, true, &code));
            EXPECT_EQ(0, code);
            EXPECT_TRUE(contains(lines, "[iSequence] " + reason));
        }
        // No statement handles are left after the two calls, whether they were refused or not.
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
        iExecuteSQLStatement(h, "drop function sequence", nullptr);
        iExecuteSQLStatement(h, "drop sequence seq", nullptr);
    }
}

TEST_F(ProceduralSequence, FailuresAndPolling) {
    // The sequence starts at 5, so the first value read is 5.
    ASSERT_EQ(0, install("5"));
    // A non-blocking connection is polled until the query answers.
    int nb = open(0);
    ASSERT_GE(nb, 0);
    // This shorter latency keeps the non-blocking query unanswered for a while but lets it finish,
    // so iSequence must wait and still return 0.
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 300));
    Sequence value;
    std::vector<std::string> lines = traced(3, [&] { EXPECT_EQ(0, iSequence(nb, value)); });
    ocilite_set_latency("OCIStmtExecute", 0);
    EXPECT_EQ(5, value._value);
    EXPECT_TRUE(contains(lines, "[iSequence] (" + std::to_string(nb) + ", sequence)"));
    EXPECT_TRUE(contains(lines, "[iSequence] return 0"));

    // The function whose sequence is gone fails when it is called.
    ASSERT_EQ(0, iExecuteSQLStatement(h, "drop sequence seq", nullptr));
    lines = traced(2, [&] { EXPECT_EQ(-1, iSequence(h, value)); });
    EXPECT_TRUE(contains(lines, "[iSequence] Unable to fetch sequence")) << lines.size();
    int code = 0;
    lastError(h, true, &code);
    EXPECT_EQ(2289, code);
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

}  // namespace
