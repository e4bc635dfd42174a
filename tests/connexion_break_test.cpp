// Broken connections, dependents, reconnection and the break of a running
// call.
#include <chrono>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ConnexionFixture.h"
#include "CursorSGBD.h"

using namespace connexiontest;
using testsupport::CaptureStderr;

namespace {

class BreakTest : public ConnectedFixture {
protected:
    BreakTest() : ConnectedFixture("create table t (id number)") {}

    // Breaks the session the way the server would: the next call answers
    // ORA-03113, the later ones ORA-03114.
    void breakServer() { ASSERT_GE(ocilite_break_connection(c->_svchp), 1); }
};

TEST_F(BreakTest, RegistryAnswers) {
    RecordingDependent a;
    EXPECT_EQ(1, c->registerDependent(&a));
    EXPECT_EQ(0, c->registerDependent(&a));
    EXPECT_EQ(1, c->unregisterDependent(&a));
    EXPECT_EQ(1, c->unregisterDependent(&a));
    EXPECT_TRUE(c->_dependents.empty());
}

TEST_F(BreakTest, DependentsAreWarnedInAddressOrder) {
    std::vector<ConnexionDependent*> order;
    struct Ordered : ConnexionDependent {
        std::vector<ConnexionDependent*>* order = nullptr;
        void react(Connexion*, void*) override { order->push_back(this); }
    };
    std::vector<Ordered> deps(5);
    for (int i = 4; i >= 0; --i) {
        deps[i].order = &order;
        c->registerDependent(&deps[i]);
    }
    int event = 42;
    EXPECT_EQ(1, c->warnDependents(&event));
    ASSERT_EQ(5u, order.size());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(&deps[i], order[i]);
    for (Ordered& d : deps) c->unregisterDependent(&d);
}

// A reaction may unregister (and destroy) dependents of the same connection.
TEST_F(BreakTest, WalkToleratesAReactionThatUnregistersDependents) {
    struct Leaving : ConnexionDependent {
        ConnexionDependent* other = nullptr;
        int calls = 0;
        void react(Connexion* cx, void*) override {
            ++calls;
            cx->unregisterDependent(this);
            if (other) cx->unregisterDependent(other);
        }
    };
    std::vector<Leaving> deps(3);
    deps[0].other = &deps[1];
    for (Leaving& d : deps) c->registerDependent(&d);
    int event = CONNEXION_BROKEN;
    c->warnDependents(&event);
    EXPECT_EQ(1, deps[0].calls);
    EXPECT_EQ(0, deps[1].calls);  // removed before its turn
    EXPECT_EQ(1, deps[2].calls);
    EXPECT_TRUE(c->_dependents.empty());
}

TEST_F(BreakTest, BrokenConnectionIsMarkedOnceAndDependentsWarnedOnce) {
    for (bool injected : {true, false}) {
        SCOPED_TRACE(injected ? "injected ORA-03113" : "broken server connection");
        if (!c->_valid) {
            c->_reconnectDelay = 0;
            ASSERT_EQ(1, c->reconnectWithTimeout());
        }
        RecordingDependent a, b;
        c->registerDependent(&a);
        c->registerDependent(&b);
        if (injected)
            ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3113, nullptr);
        else
            breakServer();

        Settings::_debugLevel = 2;
        CaptureStderr err;
        time_t before = time(nullptr);
        EXPECT_EQ(0, run(*c, "insert into t values (1)"));
        EXPECT_EQ(104, c->_dbError->_code);
        EXPECT_STREQ("Database server connection is broken.", c->_dbError->_message);
        EXPECT_EQ(3113, c->_dbError->_nativCode);
        EXPECT_EQ(0, c->_valid);
        EXPECT_GE(c->_breakTime, before);
        EXPECT_LE(c->_breakTime, time(nullptr));
        EXPECT_EQ(std::vector<int>({CONNEXION_BROKEN}), a.events);
        EXPECT_EQ(std::vector<int>({CONNEXION_BROKEN}), b.events);
        EXPECT_EQ(std::vector<Connexion*>({c.get()}), a.connexions);

        // A second error of the same kind changes nothing.
        time_t breakTime = c->_breakTime;
        if (injected) ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3114, nullptr);
        EXPECT_EQ(0, run(*c, "insert into t values (2)"));
        EXPECT_EQ(104, c->_dbError->_code);
        EXPECT_EQ(breakTime, c->_breakTime);
        EXPECT_EQ(1u, a.events.size());
        EXPECT_EQ(1u, b.events.size());
        EXPECT_EQ("[Connexion::checkerr] broken time initialization.\n", err.text());
        c->unregisterDependent(&a);
        c->unregisterDependent(&b);
        Settings::_debugLevel = 0;
    }
}

// The roll-back that ends a failed call outside a transaction may be the
// first call to meet a killed or dropped session: the connection is then
// marked broken, its record saying why.  A broken-connection error of the
// call itself is kept, and a roll-back that fails for another reason leaves
// the call's own error.  The same holds when a break ended the call.
TEST_F(BreakTest, ARollBackThatMeetsADeadSessionMarksTheConnectionBroken) {
    enum Call { FAILING_STATEMENT, BROKEN_STATEMENT, BROKEN_CALL };
    const struct {
        const char* name;
        Call call;
        int rollbackCode;  // injected into the roll-back
        int nativCode;     // then in the record
        bool broken;
    } cases[] = {
        {"killed", FAILING_STATEMENT, 28, 28, true},
        {"not logged on", FAILING_STATEMENT, 1012, 1012, true},
        {"dropped", FAILING_STATEMENT, 3113, 3113, true},
        {"another failure", FAILING_STATEMENT, 1013, 942, false},
        {"broken first", BROKEN_STATEMENT, 3114, 3113, true},
        {"killed, the call ended by a break", BROKEN_CALL, 28, 28, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RecordingDependent a;
        c->registerDependent(&a);
        if (k.call == BROKEN_STATEMENT)
            ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3113, nullptr);
        ocilite_inject("OCITransRollback", 1, 1, OCI_ERROR, k.rollbackCode, nullptr);
        if (k.call == BROKEN_CALL)
            EXPECT_EQ(0, c->checkCancelled(__LINE__, "test", 1));
        else
            EXPECT_EQ(0, run(*c, k.call == BROKEN_STATEMENT ? "insert into t values (1)"
                                                             : "insert into nowhere values (1)"));
        EXPECT_EQ(k.nativCode, c->_dbError->_nativCode);
        EXPECT_EQ(k.broken ? 104 : 212, c->_dbError->_code);
        EXPECT_EQ(k.broken ? 0 : 1, c->_valid);
        EXPECT_EQ(k.broken ? std::vector<int>({CONNEXION_BROKEN}) : std::vector<int>(), a.events);
        c->unregisterDependent(&a);
        ocilite_clear_injections();
        c->_reconnectDelay = 0;
        ASSERT_EQ(1, c->reconnectWithTimeout());
    }
}

// A break that answered during a call, on a session that the call then finds
// broken and logs on again: the new session's set-up does not end with it
// (one logon, and the connection is valid), while the call itself still
// ends at its next statement.
TEST_F(BreakTest, ABreakOfTheReplacedSessionLeavesTheReconnectionAlone) {
    auto nb = connect(0);
    CallStart call;
    ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3113, nullptr);
    ASSERT_EQ(0, run(*nb, "insert into t values (1)"));
    ASSERT_EQ(0, nb->_valid);
    ASSERT_EQ(1, nb->breakExec());
    nb->_reconnectDelay = 0;
    startJournal();
    EXPECT_EQ(1, nb->reconnectWithTimeout_m());
    stopJournal();
    EXPECT_EQ(1, nb->_valid);
    EXPECT_EQ(1u, ocilite_journal_count("OCISessionBegin"));
    EXPECT_EQ(0, run(*nb, "insert into t values (2)"));
    EXPECT_EQ(1013, nb->_dbError->_nativCode);
}

TEST_F(BreakTest, ReconnectionWaitsForTheDelay) {
    RecordingDependent a;
    c->registerDependent(&a);
    ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3113, nullptr);
    ASSERT_EQ(0, run(*c, "insert into t values (1)"));
    ASSERT_EQ(0, c->_valid);

    // 10 seconds after the break, with the delay 60: 50 seconds left.
    c->_breakTime = time(nullptr) - 10;
    Settings::_debugLevel = 3;
    {
        CaptureStderr err;
        startJournal();
        EXPECT_EQ(1, c->reconnectWithTimeout());
        EXPECT_EQ(0u, ocilite_journal_count(nullptr));
        EXPECT_TRUE(std::regex_match(
            err.text(), std::regex("\\[Connexion::reconnectWithTimeout\\] timeout next : (50|49)\n")))
            << err.text();
        EXPECT_EQ(0, c->_valid);
    }
    Settings::_debugLevel = 0;

    // A real wait: delay 1 second from a fresh break.
    c->_reconnectDelay = 1;
    c->_breakTime = time(nullptr);
    EXPECT_EQ(1, c->reconnectWithTimeout());
    EXPECT_EQ(0, c->_valid);
    EXPECT_EQ(std::vector<int>({CONNEXION_BROKEN}), a.events);
    while (time(nullptr) < c->_breakTime + 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    startJournal();
    EXPECT_EQ(1, c->reconnectWithTimeout());
    stopJournal();
    EXPECT_EQ(1, c->_valid);
    EXPECT_EQ(0, c->_breakTime);
    EXPECT_EQ(std::vector<int>({CONNEXION_BROKEN, CONNEXION_RECONNECTED}), a.events);
    std::vector<std::string> made = calls();
    // The dead session is ended, then a new logon runs.
    size_t end = indexOf(made, "OCISessionEnd");
    size_t begin = indexOf(made, "OCISessionBegin");
    ASSERT_NE(std::string::npos, end);
    ASSERT_NE(std::string::npos, begin);
    EXPECT_LT(end, begin);
    EXPECT_EQ(1, ocilite_live_sessions());
    // The new session works.
    EXPECT_EQ(1, run(*c, "insert into t values (3)"));
    EXPECT_EQ(1, committed("select count(*) from t"));
    c->unregisterDependent(&a);
}

// A date format that the program sets lasts as long as its session: the
// session of a reconnection starts with the library's again.
TEST_F(BreakTest, ReconnectionSetsTheLibraryDateFormatAgain) {
    auto date = [this] {
        std::unique_ptr<CursorSGBD> cursor(c->newCursor_m());
        if (!cursor ||
            cursor->open_m("select to_date('2024-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS') "
                           "from dual") != 1 ||
            cursor->hasValue() != 1)
            return std::string("<failed>");
        const char* value = cursor->getValue(0, nullptr);
        return std::string(value ? value : "<null>");
    };
    EXPECT_EQ("2024/03/05 14:07:09", date());
    ASSERT_EQ(1, run(*c, "alter session set nls_date_format = 'DD.MM.YYYY'"));
    EXPECT_EQ("05.03.2024", date());
    breakServer();
    EXPECT_EQ(0, run(*c, "insert into t values (1)"));
    ASSERT_EQ(1, c->reconnect_m());
    EXPECT_EQ("2024/03/05 14:07:09", date());
}

TEST_F(BreakTest, ReconnectOnAValidConnectionDoesNothing) {
    RecordingDependent a;
    c->registerDependent(&a);
    startJournal();
    EXPECT_EQ(1, c->reconnect());
    EXPECT_EQ(1, c->reconnect_m());
    EXPECT_EQ(1, c->reconnectWithTimeout_m());
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_TRUE(a.events.empty());
    c->unregisterDependent(&a);
}

// The reconnection forms under the connection's lock: entry line of their
// own, exit line of the reconnection; nothing runs without the lock.
TEST_F(BreakTest, ReconnectionLockingForms) {
    struct Form {
        const char* name;
        int (Connexion::*op)();
    };
    const std::vector<Form> forms = {{"reconnect_m", &Connexion::reconnect_m},
                                     {"reconnectWithTimeout_m", &Connexion::reconnectWithTimeout_m}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3113, nullptr);
        ASSERT_EQ(0, run(*c, "insert into t values (1)"));
        ASSERT_EQ(0, c->_valid);
        c->_reconnectDelay = 0;

        TaskMutex::failNextLocks(1);
        startJournal();
        EXPECT_EQ(0, (c.get()->*f.op)());
        EXPECT_EQ(0u, ocilite_journal_count(nullptr));
        EXPECT_EQ(0, c->_valid);

        Settings::_debugLevel = 5;
        CaptureStderr err;
        EXPECT_EQ(1, (c.get()->*f.op)());
        Settings::_debugLevel = 0;
        EXPECT_EQ(1, c->_valid);
        const std::string text = err.text();
        EXPECT_EQ(0u, text.find("[Connexion::reconnect_m()]\n[Connexion::holdConnection ()]\n"))
            << text;
        const std::string exit = "[Connexion::releaseConnection ()] return 1\n"
                                 "[Connexion::reconnect()] return 1\n";
        EXPECT_EQ(text.size() - exit.size(), text.rfind(exit)) << text;
    }
}

TEST_F(BreakTest, FailedReconnectionRetriesAtOnceUnlessTheServerIsUnreachable) {
    ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3113, nullptr);
    ASSERT_EQ(0, run(*c, "insert into t values (1)"));
    c->_reconnectDelay = 0;

    // A refused logon: not a broken-connection error, the break time stays 0.
    ocilite_inject("OCISessionBegin", 1, 1, OCI_ERROR, 1017, nullptr);
    Settings::_debugLevel = 4;
    {
        CaptureStderr err;
        EXPECT_EQ(0, c->reconnectWithTimeout());
        EXPECT_NE(std::string::npos,
                  err.text().find("[Connexion::reconnect()] Attempt to reconnect failed\n"));
    }
    Settings::_debugLevel = 0;
    EXPECT_EQ(0, c->_valid);
    EXPECT_EQ(0, c->_breakTime);
    EXPECT_EQ(nullptr, c->_envhp);

    // An unreachable server records a new break: the next attempt waits.
    c->_reconnectDelay = 60;
    ocilite_inject("OCIServerAttach", 1, 1, OCI_ERROR, 12545, nullptr);
    time_t before = time(nullptr);
    EXPECT_EQ(0, c->reconnectWithTimeout());
    EXPECT_GE(c->_breakTime, before);
    startJournal();
    EXPECT_EQ(1, c->reconnectWithTimeout());
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_EQ(0, c->_valid);

    c->_reconnectDelay = 0;
    EXPECT_EQ(1, c->reconnectWithTimeout());
    EXPECT_EQ(1, c->_valid);
}

// A broken-connection error raised while a dependent reacts to the
// reconnection: every dependent hears of the new break before the walk for
// the reconnection goes on.
TEST_F(BreakTest, BreakDuringTheReconnectionWalkIsAnnouncedFirst) {
    std::vector<std::pair<int, int>> heard;  // (dependent, event)
    struct Reacting : ConnexionDependent {
        int id = 0;
        std::vector<std::pair<int, int>>* heard = nullptr;
        bool failOnReconnect = false;
        void react(Connexion* cx, void* event) override {
            int e = *static_cast<int*>(event);
            heard->push_back({id, e});
            if (e == CONNEXION_RECONNECTED && failOnReconnect) {
                Statement s(*cx, "insert into t values (9)");
                s.execute();
            }
        }
    };
    std::vector<Reacting> deps(2);
    for (int i = 0; i < 2; ++i) {
        deps[i].id = i;
        deps[i].heard = &heard;
        c->registerDependent(&deps[i]);
    }
    deps[0].failOnReconnect = true;

    ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 3113, nullptr);
    ASSERT_EQ(0, run(*c, "insert into t values (1)"));
    heard.clear();
    // The logon's date-format statement is the first execution, the reacting
    // dependent's statement the second.
    ocilite_inject("OCIStmtExecute", 2, 1, OCI_ERROR, 3113, nullptr);
    c->_reconnectDelay = 0;
    EXPECT_EQ(1, c->reconnectWithTimeout());
    std::vector<std::pair<int, int>> expected = {
        {0, CONNEXION_RECONNECTED}, {0, CONNEXION_BROKEN}, {1, CONNEXION_BROKEN},
        {1, CONNEXION_RECONNECTED}};
    EXPECT_EQ(expected, heard);
    EXPECT_EQ(0, c->_valid);
    EXPECT_GT(c->_breakTime, 0);
    for (Reacting& d : deps) c->unregisterDependent(&d);
}

// A statement made in a session that was since replaced never hands its
// dead handle to the client: it forgets it and prepares anew.
TEST_F(BreakTest, StatementForgetsItsHandleWhenTheSessionIsReplaced) {
    Statement s(*c, "insert into t values (5)");
    ASSERT_EQ(1, s.stmtPrepare());
    OCIStmt* old = s.getStmthp();
    ASSERT_NE(nullptr, old);

    breakServer();
    EXPECT_EQ(0, s.stmtExecute());
    c->_reconnectDelay = 0;
    ASSERT_EQ(1, c->reconnectWithTimeout());

    startJournal();
    EXPECT_EQ(nullptr, s.getStmthp());
    EXPECT_EQ(0, s.stmtExecute());
    int rows = -1;
    EXPECT_EQ(0, s.stmtExecute(&rows));
    EXPECT_EQ(0, rows);
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));

    EXPECT_EQ(1, s.execute());  // prepared again on the new session
    EXPECT_EQ(1, committed("select count(*) from t"));
    stopJournal();
    for (const JournalLine& l : journal())
        EXPECT_EQ(std::string::npos, l.text.find(addressText(old))) << l.text;
}

TEST_F(BreakTest, StatementOutlivingADisconnectIsDestroyedWithoutClientCall) {
    Statement* s = new Statement(*c, "insert into t values (5)");
    ASSERT_EQ(1, s->stmtPrepare());
    c->disconnect();
    startJournal();
    delete s;
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
}

TEST_F(BreakTest, BreakOnABlockingConnectionIsRefused) {
    Settings::_debugLevel = 1;
    CaptureStderr err;
    startJournal();
    EXPECT_EQ(0, c->breakExec());
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_EQ("Not a non blocking mode connection\n", err.text());
}

TEST_F(BreakTest, BreakPollsUntilTheClientAnswersThenResets) {
    auto nb = connect(0);
    struct Case {
        const char* name;
        std::vector<int> statuses;  // injected answers of OCIBreak before the real one
        int breaks;
        bool reset;
        int result;
        const char* lastTrace;
    };
    const std::vector<Case> cases = {
        {"answers at once", {}, 1, true, 1, "break OK\n"},
        {"still executing twice", {OCI_STILL_EXECUTING, OCI_STILL_EXECUTING}, 3, true, 1, "break OK\n"},
        {"cancel in progress", {-1013}, 2, true, 1, "break OK\n"},
        {"error", {OCI_ERROR}, 1, false, 0, "Error on break execution\n"},
    };
    for (const Case& k : cases) {
        unsigned nth = 1;
        for (int st : k.statuses) ocilite_inject("OCIBreak", nth++, 1, st, 1012, nullptr);
        Settings::_debugLevel = 6;
        CaptureStderr err;
        startJournal();
        EXPECT_EQ(k.result, nb->breakExec()) << k.name;
        stopJournal();
        Settings::_debugLevel = 0;
        std::vector<std::string> made = calls();
        EXPECT_EQ(k.breaks, countOf(made, "OCIBreak")) << k.name;
        EXPECT_EQ(k.reset ? 1 : 0, countOf(made, "OCIReset")) << k.name;
        if (k.reset) {
            EXPECT_EQ("OCIReset", made.back()) << k.name;
        }
        std::string text = err.text();
        EXPECT_NE(std::string::npos, text.find(k.lastTrace)) << k.name << "\n" << text;
        int waits = 0;
        for (size_t p = 0; (p = text.find("Waiting for break completion...\n", p)) != std::string::npos; ++p)
            ++waits;
        EXPECT_EQ(k.breaks - 1, waits) << k.name;
        ocilite_reset();
    }
}

// A break comes from another thread than the call it interrupts, which
// meanwhile works on the session's error handle and the connection's record:
// whatever the break meets, both keep the call's error and the connection
// stays valid.  A session makes one error handle for its breaks, at the
// first, and frees it with its own.
TEST_F(BreakTest, BreakKeepsToItsOwnErrorHandleAndRecord) {
    auto nb = connect(0);
    const long errorHandles = ocilite_live_handles(OCI_HTYPE_ERROR);
    const struct {
        const char* entry;  // injected ORA-03113 (null: none)
        int result;
    } cases[] = {{nullptr, 1}, {"OCIBreak", 0}, {"OCIReset", 0}};
    // In a transaction no roll-back after the failure resets the handle.
    ASSERT_EQ(1, nb->startTransaction());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entry ? k.entry : "no failure");
        ASSERT_EQ(0, run(*nb, "insert into nowhere values (1)"));
        if (k.entry) ocilite_inject(k.entry, 1, 1, OCI_ERROR, 3113, nullptr);
        EXPECT_EQ(k.result, nb->breakExec());
        EXPECT_EQ(942, nb->_dbError->_nativCode);
        EXPECT_EQ(212, nb->_dbError->_code);
        sb4 code = 0;
        char text[512] = "";
        EXPECT_EQ(OCI_SUCCESS, OCIErrorGet(nb->_errhp, 1, nullptr, &code,
                                           reinterpret_cast<OraText*>(text), sizeof text,
                                           OCI_HTYPE_ERROR));
        EXPECT_EQ(942, code) << text;
        EXPECT_EQ(1, nb->_valid);
    }
    EXPECT_EQ(1, nb->rollback());
    EXPECT_EQ(errorHandles + 1, ocilite_live_handles(OCI_HTYPE_ERROR));
    nb->disconnect();
    EXPECT_EQ(errorHandles - 1, ocilite_live_handles(OCI_HTYPE_ERROR));
}

}  // namespace
