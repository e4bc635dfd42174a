// Connection logon, logoff and the record of failed connects.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ConnexionFixture.h"
#include "Exception.h"
#include "NothrowFailure.h"

using namespace connexiontest;
using testsupport::CaptureStderr;

namespace {

class LogonTest : public ConnexionFixture {
protected:
    // Adds an account table, so that the client checks passwords.
    void createAccount(const char* user, const char* password) {
        auto c = connect();
        ASSERT_EQ(1, run(*c, "create table OCILITE_USERS (USERNAME varchar2(30), PASSWORD varchar2(30))"));
        ASSERT_EQ(1, run(*c, std::string("insert into OCILITE_USERS values ('") + user + "', '" +
                                 password + "')"));
    }

    // Expects a constructor to fail; answers what it threw.
    template <typename F>
    ConnexionException expectFailure(F construct) {
        try {
            construct();
        } catch (const ConnexionException& e) {
            return e;
        }
        ADD_FAILURE() << "no ConnexionException";
        return ConnexionException(nullptr, 0, "", -999, "", -1, "");
    }

    void clearGlobalRecord() { globalDbError.setInternalError(-7, "before"); }
};

TEST_F(LogonTest, ProcessWideObjects) {
    EXPECT_EQ(nullptr, globalConnection._mutex);
    EXPECT_EQ(nullptr, globalConnection._envhp);
    EXPECT_EQ(0, globalConnection._valid);
    EXPECT_NE(nullptr, globalConnection._dbError);
    EXPECT_EQ(&globalConnection, &globalDbError.getConnexion());
    EXPECT_EQ(0, globalMutex._status);
}

TEST_F(LogonTest, PlaceholderHasNoLockNoHandleAndIsNeverValid) {
    Settings::_debugLevel = 5;
    CaptureStderr err;
    Connexion c;
    EXPECT_EQ("[Connexion::Connexion()] \n[Connexion::Connexion()] Success\n", err.text());
    EXPECT_EQ(3, c._engine);
    EXPECT_EQ(nullptr, c._mutex);
    EXPECT_EQ(nullptr, c._envhp);
    EXPECT_EQ(nullptr, c._errhp);
    EXPECT_EQ(nullptr, c._usrhp);
    EXPECT_EQ(nullptr, c._srvhp);
    EXPECT_EQ(nullptr, c._svchp);
    EXPECT_NE(nullptr, c._dbError);
    EXPECT_EQ(1, c._blocking);
    EXPECT_EQ(0, c._valid);
    EXPECT_EQ(60, c._reconnectDelay);
    EXPECT_EQ(0, c._inTransaction);
    EXPECT_EQ(0, c._breakTime);
    EXPECT_TRUE(c._dependents.empty());
    // Its lock cannot be taken.
    EXPECT_EQ(0, c.holdConnection());
}

TEST_F(LogonTest, LogonMakesTheCallsInOrderAndSetsTheDateFormat) {
    startJournal();
    auto c = connect();
    stopJournal();

    EXPECT_EQ(1, c->_valid);
    EXPECT_EQ(1, c->isValid());
    EXPECT_EQ(60, c->_reconnectDelay);
    EXPECT_EQ(1, c->_blocking);
    EXPECT_EQ("scott", c->_userName);
    EXPECT_EQ("tiger", c->_password);
    EXPECT_EQ(dbPath, c->_connectString);
    EXPECT_NE(nullptr, c->_envhp);
    EXPECT_NE(nullptr, c->_errhp);
    EXPECT_NE(nullptr, c->_usrhp);
    EXPECT_NE(nullptr, c->_srvhp);
    EXPECT_NE(nullptr, c->_svchp);
    ASSERT_NE(nullptr, c->_mutex);
    EXPECT_EQ(0, c->_mutex->_status);

    // Each call with the arguments that identify it.
    const std::string svc = addressText(c->_svchp), session = addressText(c->_usrhp),
                      server = addressText(c->_srvhp), env = addressText(c->_envhp);
    expectCalls({
        {"OCIEnvCreate", {"mode=0x3 ", "env=" + env}},
        {"OCIHandleAlloc", {"parent=" + env, " type=2 ", "handle=" + addressText(c->_errhp)}},
        {"OCIHandleAlloc", {" type=9 ", "handle=" + session}},
        {"OCIHandleAlloc", {" type=8 ", "handle=" + server}},
        {"OCIServerAttach", {"server=" + server, "dblink=\"" + dbPath + "\"", "mode=0x0 "}},
        {"OCIHandleAlloc", {" type=3 ", "handle=" + svc}},
        {"OCIAttrSet", {"handle=" + svc, " htype=3 attr=6 "}},
        {"OCIAttrSet", {"handle=" + session, " htype=9 attr=22 size=5 "}},
        {"OCIAttrSet", {"handle=" + session, " htype=9 attr=23 size=5 "}},
        {"OCISessionBegin", {"svc=" + svc, "session=" + session, "credentials=1 mode=0x0 "}},
        {"OCIAttrSet", {"handle=" + svc, " htype=3 attr=7 "}},
        {"OCIHandleAlloc", {" type=4 "}},
        {"OCIStmtPrepare",
         {"sql=\"alter session set nls_date_format = 'YYYY/MM/DD HH24:MI:SS'\""}},
        // Outside a transaction the statement commits on success.
        {"OCIStmtExecute", {"svc=" + svc, " iters=1 rowoff=0 mode=0x20 "}},
        {"OCIHandleFree", {" type=4 "}},
    });
    EXPECT_EQ(1, ocilite_live_sessions());
}

TEST_F(LogonTest, NonBlockingAttributeIsSetAfterTheDateFormatStatement) {
    startJournal();
    auto c = connect(0);
    stopJournal();
    EXPECT_EQ(0, c->_blocking);
    EXPECT_EQ(1, c->_valid);
    std::vector<JournalLine> lines = journal();
    ASSERT_FALSE(lines.empty());
    size_t execute = std::string::npos, nonBlocking = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].entry == "OCIStmtExecute") execute = i;
        if (lines[i].entry == "OCIAttrSet" && lines[i].text.find(" htype=8 ") != std::string::npos &&
            lines[i].text.find(" attr=3 ") != std::string::npos)
            nonBlocking = i;
    }
    ASSERT_NE(std::string::npos, execute);
    ASSERT_NE(std::string::npos, nonBlocking);
    EXPECT_LT(execute, nonBlocking);
    EXPECT_EQ("OCIAttrSet", lines.back().entry);
}

TEST_F(LogonTest, LogonTracesArgumentsAndEntryLineAtLevelFour) {
    Settings::_debugLevel = 5;
    std::string text;
    {
        CaptureStderr err;
        auto c = connect();
        text = err.text();
    }
    EXPECT_NE(std::string::npos,
              text.find("[Connexion::Connexion()] (3,'scott','tiger','" + dbPath + "','test')\n"));
    EXPECT_NE(std::string::npos,
              text.find("ENTRY -> int myOlog( scott, tiger, " + dbPath + ")\n"));
    EXPECT_NE(std::string::npos, text.find("[Connexion::init_m ()] return 1\n"));
    EXPECT_NE(std::string::npos, text.find("[Connexion::init ()] return 1\n"));
    EXPECT_NE(std::string::npos, text.find("[Connexion::Connexion()] Success\n"));

    Settings::_debugLevel = 4;
    CaptureStderr quiet;
    auto c = connect();
    EXPECT_EQ("", quiet.text());
}

// Long credentials: the entry line holds them whole and nothing is overrun.
TEST_F(LogonTest, LongCredentialsAreTracedWithoutOverrun) {
    std::string user(700, 'u'), password(700, 'p');
    Settings::_debugLevel = 5;
    CaptureStderr err;
    try {
        Connexion c(3, user.c_str(), password.c_str(), dbPath.c_str(), "x", 1);
    } catch (const ConnexionException&) {
        // whether the client accepts such names is not the point
    }
    EXPECT_NE(std::string::npos,
              err.text().find("ENTRY -> int myOlog( " + user + ", " + password + ", " + dbPath + ")"));
}

TEST_F(LogonTest, WrongPasswordIsRecordedInTheProcessWideRecord) {
    createAccount("scott", "tiger");
    clearGlobalRecord();
    long handlesBefore = ocilite_live_handles(0);
    Settings::_debugLevel = 4;
    CaptureStderr err;
    startJournal();
    ConnexionException e = expectFailure([&] { connect(1, "scott", "wrong"); });
    stopJournal();

    EXPECT_EQ(103, e.getCode());
    EXPECT_EQ("Attempt to connect to database server failed.", e.getMessage());
    EXPECT_EQ("src/Connexion", e.getFileName());
    EXPECT_EQ(&globalDbError, e.getDbError());
    EXPECT_EQ(103, globalDbError._code);
    EXPECT_STREQ("Attempt to connect to database server failed.", globalDbError._message);
    EXPECT_EQ(3, globalDbError._kind);
    EXPECT_EQ(1017, globalDbError._nativCode);
    EXPECT_EQ(0, strncmp("ORA-01017", globalDbError._nativMessage, 9)) << globalDbError._nativMessage;

    // The failed logon ends what it began and frees everything it made.
    std::vector<std::string> c = calls();
    size_t begin = indexOf(c, "OCISessionBegin");
    ASSERT_NE(std::string::npos, begin);
    EXPECT_NE(std::string::npos, indexOf(c, "OCISessionEnd", begin));
    EXPECT_NE(std::string::npos, indexOf(c, "OCIServerDetach", begin));
    EXPECT_EQ("OCIHandleFree", c.back());
    EXPECT_EQ(handlesBefore, ocilite_live_handles(0));
    EXPECT_EQ(0, ocilite_live_sessions());

    std::string text = err.text();
    EXPECT_NE(std::string::npos, text.find("[Connexion::Connexion()] error ZUN : 103 - "
                                           "Attempt to connect to database server failed.\n"));
    EXPECT_NE(std::string::npos, text.find("[Connexion::Connexion()] error ORCL : 1017 - ORA-01017"));
    EXPECT_NE(std::string::npos, text.find("[Connexion::Connexion()] Throw ( ConnexionException() )\n"));
}

TEST_F(LogonTest, UnknownDatabaseFailsAtTheAttachAndFreesTheEnvironment) {
    clearGlobalRecord();
    long handlesBefore = ocilite_live_handles(0);
    startJournal();
    ConnexionException e = expectFailure(
        [&] { Connexion c(3, "scott", "tiger", "no_such_database", "", 1); });
    stopJournal();
    EXPECT_EQ(103, globalDbError._code);
    EXPECT_EQ(12154, globalDbError._nativCode);
    std::vector<std::string> c = calls();
    EXPECT_EQ(0, countOf(c, "OCISessionBegin"));
    EXPECT_EQ(0, countOf(c, "OCISessionEnd"));  // no service context yet
    EXPECT_EQ("OCIHandleFree", c.back());
    EXPECT_EQ(handlesBefore, ocilite_live_handles(0));
}

// The engine code and the text are only traced: even engine 7 logs on.
TEST_F(LogonTest, ThreeArgumentFormLogsOnWithEmptyCredentials) {
    Settings::_debugLevel = 5;
    CaptureStderr err;
    startJournal();
    Connexion c(7, "anything", 0);
    stopJournal();
    Settings::_debugLevel = 0;
    EXPECT_EQ(0u, err.text().find("[Connexion::Connexion()] (7,'anything')\n")) << err.text();
    EXPECT_EQ(1, c._valid);
    EXPECT_EQ(3, c._engine);
    EXPECT_EQ(0, c._blocking);
    EXPECT_EQ(60, c._reconnectDelay);
    EXPECT_EQ("", c._userName);
    EXPECT_EQ("", c._password);
    EXPECT_EQ("", c._connectString);
    bool emptyLink = false;
    for (const JournalLine& l : journal())
        if (l.entry == "OCIServerAttach") emptyLink = l.text.find("dblink=\"\"") != std::string::npos;
    EXPECT_TRUE(emptyLink);
}

// Failures that do not come from the client: no client call, and the
// connection record's error lands in globalDbError: what was refused, or
// nothing for the lock failures.
TEST_F(LogonTest, FailuresBeforeTheLogonMakeNoClientCall) {
    struct Case {
        const char* name;
        std::function<void()> arm;
        const char* trace;
        int code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"engine 4", [] {}, "[Connexion::Connexion()] Engine type not supported : 4\n", 100,
         "engine type 4 not supported (only 3, Oracle)"},
        {"lock not creatable", [] { TaskMutex::failNextCreations(1); },
         "[Connexion::Connexion()] Unable to create _mutex : ", 0, ""},
        // The record is the first non-throwing allocation, the lock the second.
        {"lock not allocatable", [] { nothrowfailure::failAfter(1); },
         "[Connexion::Connexion()] Unable to create _mutex\n", 0, ""},
        {"process-wide lock refused", [] { TaskMutex::failNextLocks(1); },
         "[Connexion::init_m ()] Unable to lock mutex\n", 0, ""},
    };
    for (const Case& k : cases) {
        clearGlobalRecord();
        Settings::_debugLevel = 4;
        CaptureStderr err;
        startJournal();
        k.arm();
        int engine = std::string(k.name) == "engine 4" ? 4 : 3;
        ConnexionException e = expectFailure(
            [&] { Connexion c(engine, "scott", "tiger", dbPath.c_str(), "", 1); });
        nothrowfailure::off();
        stopJournal();
        EXPECT_EQ(0u, ocilite_journal_count(nullptr)) << k.name;
        EXPECT_EQ(k.code, e.getCode()) << k.name;
        EXPECT_EQ(k.code, globalDbError._code) << k.name;
        EXPECT_STREQ(k.message, globalDbError._message) << k.name;
        EXPECT_EQ(3, globalDbError._kind) << k.name;
        EXPECT_EQ(0, globalDbError._nativCode) << k.name;
        EXPECT_STREQ("", globalDbError._nativMessage) << k.name;
        EXPECT_NE(std::string::npos, err.text().find(k.trace)) << k.name << "\n" << err.text();
    }
}

TEST_F(LogonTest, ErrorRecordNotAllocatableGivesCodeHundred) {
    clearGlobalRecord();
    startJournal();
    ConnexionException e = expectFailure([&] {
        nothrowfailure::Scope failFirst(0);  // the record is the first allocation
        connect();
    });
    stopJournal();
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_EQ(100, e.getCode());
    EXPECT_EQ(100, globalDbError._code);
    EXPECT_STREQ("INTERNAL ERROR : unable to alloc new connection", globalDbError._message);
    EXPECT_EQ(0, globalDbError._kind);
    EXPECT_EQ(0, globalDbError._nativCode);
}

// A session that logged on but whose process-wide lock could not be released
// is not handed out: it must not stay logged on either.
TEST_F(LogonTest, SessionOfAFailedConstructionIsEnded) {
    clearGlobalRecord();
    long handlesBefore = ocilite_live_handles(0);
    TaskMutex::failNextUnlocks(1);
    ConnexionException e = expectFailure([&] { connect(); });
    globalMutex.Unlock();  // the refused unlock left it held once
    EXPECT_EQ(0, ocilite_live_sessions());
    EXPECT_EQ(handlesBefore, ocilite_live_handles(0));
    // The lock is free again: another thread can log on.
    std::thread t([&] { EXPECT_NO_THROW(connect()); });
    t.join();
}

TEST_F(LogonTest, FailedDateFormatStatementFailsTheLogon) {
    clearGlobalRecord();
    ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 1012, nullptr);
    Settings::_debugLevel = 3;
    CaptureStderr err;
    ConnexionException e = expectFailure([&] { connect(); });
    EXPECT_NE(std::string::npos,
              err.text().find("[Connexion::init] Execution failed ( alter session set nls_date_format "
                              "= 'YYYY/MM/DD HH24:MI:SS')\n"));
    EXPECT_EQ(1012, globalDbError._nativCode);
    EXPECT_EQ(0, ocilite_live_sessions());
}

TEST_F(LogonTest, NotYetImplementedOnlyTraces) {
    Settings::_debugLevel = 1;
    CaptureStderr err;
    EXPECT_EQ(0, not_yet_implemented());
    EXPECT_EQ("Function not yet implemented\n", err.text());
}

TEST_F(LogonTest, DisconnectEndsTheSessionOnceAndKeepsTheValidFlag) {
    long handlesBefore = ocilite_live_handles(0);
    auto c = connect();
    const std::string svc = addressText(c->_svchp), session = addressText(c->_usrhp),
                      server = addressText(c->_srvhp), env = addressText(c->_envhp);
    startJournal();
    EXPECT_EQ(1, c->disconnect());
    expectCalls({
        {"OCISessionEnd", {"svc=" + svc + " session=" + session + " mode=0x0 "}},
        {"OCIServerDetach", {"server=" + server + " mode=0x0 "}},
        // Freeing the environment (type 1) frees every handle made from it.
        {"OCIHandleFree", {"handle=" + env + " type=1 "}},
    });
    EXPECT_EQ(handlesBefore, ocilite_live_handles(0));
    EXPECT_EQ(nullptr, c->_envhp);
    EXPECT_EQ(nullptr, c->_errhp);
    EXPECT_EQ(nullptr, c->_usrhp);
    EXPECT_EQ(nullptr, c->_srvhp);
    EXPECT_EQ(nullptr, c->_svchp);
    EXPECT_EQ(1, c->_valid);
    EXPECT_EQ(0, ocilite_live_sessions());

    ocilite_journal_clear();
    Settings::_debugLevel = 5;
    CaptureStderr err;
    EXPECT_EQ(1, c->disconnect());
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_EQ("[Connexion::disconnect()]\n"
              "[Connexion::endSession()]\n"
              " log off !\n\n"
              "Freeing handles ...\n\n"
              "[Connexion::endSession()] return\n"
              "[Connexion::disconnect()] return 1\n",
              err.text());
}

TEST_F(LogonTest, DestructorLogsOffAndTraces) {
    auto c = connect();
    Settings::_debugLevel = 5;
    CaptureStderr err;
    c.reset();
    EXPECT_EQ(0, ocilite_live_sessions());
    std::string text = err.text();
    EXPECT_EQ(0u, text.find("[Connexion::~Connexion()]\n"));
    EXPECT_NE(std::string::npos, text.find("[Connexion::~Connexion()] Success\n"));
}

TEST_F(LogonTest, DisconnectUnderTheLockFollowsTheLockingRule) {
    auto c = connect();
    TaskMutex::failNextLocks(1);
    EXPECT_EQ(0, c->disconnect_m());
    EXPECT_EQ(1, ocilite_live_sessions());  // not run
    Settings::_debugLevel = 5;
    CaptureStderr err;
    EXPECT_EQ(1, c->disconnect_m());
    EXPECT_EQ(0, ocilite_live_sessions());
    std::string text = err.text();
    EXPECT_EQ(0u, text.find("[Connexion::disconnect_m()]\n"));
    // The operation's own exit line, then the locking form's, which has the same text.
    size_t first = text.find("[Connexion::disconnect()] return 1\n");
    ASSERT_NE(std::string::npos, first);
    size_t second = text.find("[Connexion::disconnect()] return 1\n", first + 1);
    ASSERT_NE(std::string::npos, second);
    EXPECT_NE(std::string::npos, text.find("[Connexion::releaseConnection ()] return 1\n", first));
    EXPECT_EQ(text.size(), second + strlen("[Connexion::disconnect()] return 1\n"));
}

// A failed connect is recorded under the process-wide lock, so failures of
// several threads are written one at a time.
TEST_F(LogonTest, FailedConnectIsRecordedUnderTheProcessWideLock) {
    clearGlobalRecord();
    ASSERT_EQ(0, globalMutex.Lock());
    std::atomic<bool> thrown{false};
    std::thread t([&] {
        try {
            Connexion c(4, "scott", "tiger", dbPath.c_str(), "", 1);
        } catch (const ConnexionException&) {
            thrown = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(thrown);
    EXPECT_EQ(-7, globalDbError._code);  // not written while the lock is held elsewhere
    ASSERT_EQ(0, globalMutex.Unlock());
    t.join();
    EXPECT_TRUE(thrown);
    EXPECT_EQ(100, globalDbError._code);
    EXPECT_EQ(3, globalDbError._kind);
}

// Several threads failing to connect at once: the process-wide record always
// holds one failure's code with that failure's texts.
TEST_F(LogonTest, ConcurrentFailedConnectsLeaveAConsistentRecord) {
    createAccount("scott", "tiger");
    using Entry = std::tuple<int, std::string, int, std::string>;
    std::set<Entry> seen;
    for (int round = 0; round < 30; ++round) {
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                try {
                    if (t % 2)
                        Connexion c(3, "scott", "wrong", dbPath.c_str(), "", 1);
                    else
                        Connexion c(4, "scott", "tiger", dbPath.c_str(), "", 1);
                } catch (const ConnexionException&) {
                }
            });
        }
        go = true;
        for (std::thread& t : threads) t.join();
        Entry e{globalDbError._code, globalDbError._message, globalDbError._nativCode,
                std::string(globalDbError._nativMessage).substr(0, 9)};
        seen.insert(e);
        bool wrongPassword = e == Entry{103, "Attempt to connect to database server failed.", 1017,
                                        "ORA-01017"};
        bool engine = e == Entry{100, "engine type 4 not supported (only 3, Oracle)", 0, ""};
        EXPECT_TRUE(wrongPassword || engine)
            << std::get<0>(e) << " '" << std::get<1>(e) << "' " << std::get<2>(e) << " '"
            << std::get<3>(e) << "'";
    }
}

}  // namespace
