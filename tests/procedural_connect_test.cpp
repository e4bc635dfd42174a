// Connection handles of the procedural interface: start and stop, connects
// and their failures, the look-up with its reconnection of broken
// connections, disconnects, breaks.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NothrowFailure.h"
#include "procedural_support.h"

namespace {

using namespace proceduraltest;

class ProceduralConnect : public Procedural {};

TEST_F(ProceduralConnect, InitAndEndTwice) {
    EXPECT_EQ(0, iODBC_Init("Norvalis", "VORANTE-Manager", ""));
    int a = open();
    int b = open();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_LE(a, 999);
    EXPECT_EQ(2, ocilite_live_sessions());
    EXPECT_EQ(0, iODBC_End());
    EXPECT_EQ(0, ocilite_live_sessions());
    EXPECT_TRUE(_connections._table.empty());
    EXPECT_EQ(-1, iGetEngine(a));
    EXPECT_EQ(0, iODBC_End());
    // Started again after its end.
    EXPECT_EQ(0, iODBC_Init("Norvalis", "VORANTE-Manager", ""));
    EXPECT_EQ(3, iGetEngine(open()));
}

TEST_F(ProceduralConnect, InitReadsTheTraceLevelFromTheEnvironment) {
    const struct {
        const char* value;
        int level;
    } cases[] = {{"5", 5}, {"0", 0}, {"11", 0}, {"word", 0}, {"-1", 0}};
    for (const auto& c : cases) {
        Settings::_debugLevel = 7;
        Settings::_lineInfo = 0;
        setenv("DEBUG_LEVEL", c.value, 1);
        CaptureStderr quiet;
        EXPECT_EQ(0, iODBC_Init("v", "p", "e")) << c.value;
        EXPECT_EQ(c.level, Settings::_debugLevel) << c.value;
        EXPECT_EQ(1, Settings::_lineInfo) << c.value;
    }
    unsetenv("DEBUG_LEVEL");
    Settings::_debugLevel = 0;
}

TEST_F(ProceduralConnect, TracesOfInitAndConnect) {
    std::string password = scrambled("tiger");
    std::vector<std::string> lines = traced(3, [&] {
        iODBC_Init("Norvalis", "VORANTE-Manager", "");
        iConnectToDatabase(dbPath.c_str(), "scott", password.c_str(), 1);
        Settings::_lineInfo = 0;
    });
    EXPECT_TRUE(contains(lines, "[iODBC_Init] ('Norvalis','VORANTE-Manager','')"));
    // From here on lines carry the module's source path.
    EXPECT_TRUE(contains(lines, "[iODBC_Init] return 0"));
    for (const std::string& l : lines) {
        if (l.find("[iConnectToDatabase]") != std::string::npos) {
            EXPECT_EQ(0u, l.find("[src/zovaroVUDU:")) << l;
        }
    }
    EXPECT_TRUE(contains(lines, "[iConnectToDatabase] ('" + dbPath + "','scott','" + password +
                                    "')"));
    bool result = false;
    for (const std::string& l : lines) result |= l.find("[iConnectToDatabase] return ") != std::string::npos;
    EXPECT_TRUE(result);
    // Entry and result lines are not written at level 2.
    EXPECT_TRUE(traced(2, [&] { EXPECT_EQ(0, iODBC_End()); }).empty());
}

// The accounts table of the client: only SCOTT/tiger may log on.
class ProceduralAccounts : public Procedural {
protected:
    void SetUp() override {
        Procedural::SetUp();
        auto c = connect();
        ASSERT_EQ(1, run(*c, "create table OCILITE_USERS (USERNAME varchar2(30), PASSWORD "
                             "varchar2(30))"));
        ASSERT_EQ(1, run(*c, "insert into OCILITE_USERS values ('SCOTT', 'tiger')"));
    }
};

TEST_F(ProceduralAccounts, ScrambledPasswordLogsOn) {
    int h = open(1, "tiger");
    ASSERT_GE(h, 0);
    EXPECT_EQ(0, iExecuteSQLStatement(h, "create table t (n number)", nullptr));
    EXPECT_EQ(1, ocilite_live_sessions());
}

TEST_F(ProceduralAccounts, WrongPasswordIsRecordedForHandleMinusOne) {
    std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, open(1, "lion")); });
    EXPECT_TRUE(contains(lines, "[iConnectToDatabase] Open connection failed"));
    EXPECT_TRUE(_connections._table.empty());
    EXPECT_EQ(0, ocilite_live_sessions());
    int code = 0;
    EXPECT_EQ("Attempt to connect to database server failed.", lastError(-1, false, &code));
    EXPECT_EQ(103, code);
    EXPECT_NE(std::string::npos, lastError(-1, true, &code).find("ORA-01017"));
    EXPECT_EQ(1017, code);
    char table[100] = "x";
    EXPECT_EQ(0, iGetDBErrorInfo(-1, table, nullptr, nullptr, nullptr));
    EXPECT_STREQ("", table);

    // The same through iDBMSConnect: -1 without a line of its own.
    std::string lion = scrambled("lion");
    lines = traced(1, [&] {
        EXPECT_EQ(-1, iDBMSConnect(3, "scott", lion.c_str(), dbPath.c_str(), "x"));
    });
    EXPECT_FALSE(contains(lines, "[iDBMSConnect] Open connection failed"));
    EXPECT_EQ(1017, (lastError(-1, true, &code), code));
}

// A database file the client cannot open reaches the process-wide record
// with the client's whole text: which file, and why.
TEST_F(ProceduralConnect, AnUnopenableDatabaseIsNamedInTheRecord) {
    const std::string missing = dbPath + ".d/none/x.db";
    EXPECT_EQ(-1, iConnectToDatabase(missing.c_str(), "scott", scrambled("tiger").c_str(), 1));
    int code = 0;
    EXPECT_EQ("Attempt to connect to database server failed.", lastError(-1, false, &code));
    EXPECT_EQ(103, code);
    EXPECT_EQ("ORA-12154: TNS:could not resolve the connect identifier specified (" + missing +
                  ": No such file or directory)\n",
              lastError(-1, true, &code));
    EXPECT_EQ(12154, code);
}

TEST_F(ProceduralConnect, OtherConnectCalls) {
    std::string tiger = scrambled("tiger");
    int h = iDBMSConnect(3, "scott", tiger.c_str(), dbPath.c_str(), "extra");
    ASSERT_GE(h, 0);
    EXPECT_EQ(1, connexionOf(h)->_blocking);
    EXPECT_EQ(-1, iDBMSConnect(4, "scott", tiger.c_str(), dbPath.c_str(), "extra"));
    // The one-text form logs on to the default database.
    int s = iStraightConnect(7, "any text");
    ASSERT_GE(s, 0);
    EXPECT_EQ(0, iExecuteSQLStatement(s, "create table straight (n number)", nullptr));
    EXPECT_EQ(0, open(0) >= 0 ? 0 : -1);
    EXPECT_EQ(3, ocilite_live_sessions());
}

// Arguments that cannot make a connection are refused before anything is
// copied or sent, and the refusal, saying what was refused, replaces the
// previous failure in the process-wide record.
TEST_F(ProceduralConnect, RefusedArguments) {
    std::string tiger = scrambled("tiger");
    std::string fifty(50, 'A');
    std::string long_(400, 'B');
    const char* const tooLong = "password longer than 49 scrambled characters";
    const struct {
        const char* what;
        int engine;  // iDBMSConnect's; iConnectToDatabase is tried with engine 3 only
        const char* database;
        const char* user;
        const char* password;
        const char* text;
    } cases[] = {
        {"null database", 3, nullptr, "scott", tiger.c_str(), "no database name"},
        {"null user", 3, dbPath.c_str(), nullptr, tiger.c_str(), "no user name"},
        {"null password", 3, dbPath.c_str(), "scott", nullptr, "no password"},
        {"nothing given", 3, nullptr, nullptr, nullptr, "no user name"},
        {"50 characters", 3, dbPath.c_str(), "scott", fifty.c_str(), tooLong},
        {"400 characters", 3, dbPath.c_str(), "scott", long_.c_str(), tooLong},
        {"engine 4", 4, dbPath.c_str(), "scott", tiger.c_str(),
         "engine type 4 not supported (only 3, Oracle)"},
    };
    for (const auto& c : cases) {
        for (bool dbms : {false, true}) {
            if (!dbms && c.engine != 3) continue;
            const char* call = dbms ? "iDBMSConnect" : "iConnectToDatabase";
            globalDbError.setInternalError(7, "stale");
            startJournal();
            EXPECT_EQ(-1, dbms ? iDBMSConnect(c.engine, c.user, c.password, c.database, "")
                               : iConnectToDatabase(c.database, c.user, c.password, 1))
                << c.what << " " << call;
            EXPECT_EQ(0u, ocilite_journal_count(nullptr)) << c.what << " " << call;
            int code = 0;
            EXPECT_EQ(c.text, lastError(-1, false, &code)) << c.what << " " << call;
            EXPECT_EQ(100, code) << c.what << " " << call;
            EXPECT_EQ("", lastError(-1, true)) << c.what << " " << call;
        }
    }
    // 49 scrambled characters still fit.
    EXPECT_GE(iConnectToDatabase(dbPath.c_str(), "scott", std::string(49, 'A').c_str(), 1), 0);
}

// A connect that runs out of memory says so in the process-wide record
// instead of leaving the text of an earlier failure there.
TEST_F(ProceduralConnect, AllocationFailureIsRecorded) {
    std::string tiger = scrambled("tiger");
    // The first allocation holds the clear password, the second the connection.
    for (int successes : {0, 1}) {
        globalDbError.setInternalError(103, "Attempt to connect to database server failed.");
        std::vector<std::string> lines = traced(1, [&] {
            nothrowfailure::Scope fail(successes);
            EXPECT_EQ(-1, iConnectToDatabase(dbPath.c_str(), "scott", tiger.c_str(), 1));
        });
        EXPECT_TRUE(contains(lines, "[iConnectToDatabase] Open connection failed : allocation error"))
            << successes;
        int code = 0;
        EXPECT_EQ("INTERNAL ERROR : unable to alloc new connection", lastError(-1, false, &code));
        EXPECT_EQ(100, code);
        EXPECT_EQ("", lastError(-1, true));
        EXPECT_EQ(0, ocilite_live_sessions());
    }
}

// With 1000 connections registered, a connect answers -1 at once and logs
// the session it opened off again.
TEST_F(ProceduralConnect, FullConnectionTable) {
    std::vector<int> fillers;
    {
        ScopedLock<TaskMutex> lock(&globalMutex);
        while (_connections._table.size() < VoidCollection::maxKeys - 1)
            fillers.push_back(_connections.add(&globalConnection));
    }
    int last = open();
    ASSERT_GE(last, 0);
    EXPECT_EQ(1, ocilite_live_sessions());

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, open());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(1, ocilite_live_sessions());
    int code = 0;
    EXPECT_EQ("too many connections (at most 1000)", lastError(-1, false, &code));
    EXPECT_EQ(100, code);

    ScopedLock<TaskMutex> lock(&globalMutex);
    for (int key : fillers) _connections.remove(key);
}

// Every call that takes a connection handle refuses a handle that is not
// open, with the look-up's line and its own.
TEST_F(ProceduralConnect, UnusableHandles) {
    int closed = open();
    ASSERT_GE(closed, 0);
    ASSERT_EQ(0, iDisconnectFromDatabase(closed));
    int neverOpened = (closed + 1) % 1000;

    const struct {
        const char* name;
        std::function<int(int)> call;
    } calls[] = {
        {"iDisconnectFromDatabase", [](int h) { return iDisconnectFromDatabase(h); }},
        {"iBreak", [](int h) { return iBreak(h); }},
        {"iExecuteSQLStatement", [](int h) { return iExecuteSQLStatement(h, "select 1 from dual", nullptr); }},
        {"iGetEngine", [](int h) { return iGetEngine(h); }},
        {"iBeginTransaction", [](int h) { return iBeginTransaction(h); }},
        {"iEndTransaction", [](int h) { return iEndTransaction(h); }},
        {"iRollBack", [](int h) { return iRollBack(h); }},
        {"iGetDBErrorInfo", [](int h) { return iGetDBErrorInfo(h, nullptr, nullptr, nullptr, nullptr); }},
        {"iGetDBLastError", [](int h) { int c; char t[1024]; return iGetDBLastError(h, &c, t); }},
        {"iGetNativDBLastError", [](int h) { int c; char t[1024]; return iGetNativDBLastError(h, &c, t); }},
    };
    for (int handle : {closed, neverOpened, 1000, -2}) {
        for (const auto& c : calls) {
            std::vector<std::string> lines =
                traced(1, [&] { EXPECT_EQ(-1, c.call(handle)) << c.name << " " << handle; });
            std::string id = "(" + std::to_string(handle) + ")";
            EXPECT_TRUE(contains(lines, "[getConnection] Invalid connection, id " + id)) << c.name;
            EXPECT_TRUE(contains(lines, std::string("[") + c.name + "] Invalid connection id " + id))
                << c.name;
            EXPECT_EQ(2u, lines.size()) << c.name;
        }
    }
    for (bool native : {false, true}) {
        int code = 0;
        EXPECT_EQ("Invalid connection number.", lastError(neverOpened, native, &code));
        EXPECT_EQ(native ? -214 : 214, code);
    }
}

// The look-up hands a broken connection out during its reconnect delay (the
// calls fail on the client side) and logs it on again once the delay is over.
// The error reads in between do not log on: they give the failure.
TEST_F(ProceduralConnect, BrokenConnectionIsReconnectedAfterItsDelay) {
    const struct {
        int delay;
        int failuresBeforeReconnection;  // look-ups that hand the broken connection out
        int wait;                        // milliseconds waited before the last call
    } cases[] = {{0, 0, 0}, {1, 1, 1100}};
    const char* insert = "insert into t values (1)";
    for (const auto& c : cases) {
        int h = open();
        ASSERT_GE(h, 0);
        iExecuteSQLStatement(h, "create table t (n number)", nullptr);
        EXPECT_EQ(1, iSetReconnectTimeout(c.delay));
        ASSERT_EQ(1, ocilite_break_connection(connexionOf(h)->_svchp));
        // The call that meets the break.
        EXPECT_EQ(-1, iExecuteSQLStatement(h, insert, nullptr));
        int code = 0;
        EXPECT_EQ(104, (lastError(h, false, &code), code)) << c.delay;
        for (int i = 0; i < c.failuresBeforeReconnection; ++i) {
            EXPECT_EQ(-1, iExecuteSQLStatement(h, insert, nullptr));
            EXPECT_NE(std::string::npos, lastError(h, true).find("ORA-03114"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(c.wait));
        EXPECT_EQ(0, iExecuteSQLStatement(h, insert, nullptr))
            << c.delay << lastError(h, true);
        EXPECT_EQ(1, ocilite_live_sessions());
        EXPECT_EQ(0, iDisconnectFromDatabase(h));
    }
    // Connections opened later start with the default delay.
    EXPECT_EQ(60, connexionOf(open())->_reconnectDelay);
    EXPECT_EQ(1, iSetReconnectTimeout(5));
}

TEST_F(ProceduralConnect, DisconnectDestroysTheCursorsOfItsConnectionOnly) {
    int a = open();
    int b = open();
    ASSERT_EQ(0, iExecuteSQLStatement(a, "create table t (n number)", nullptr));
    ASSERT_EQ(0, iExecuteSQLStatement(a, "insert into t values (1)", nullptr));
    int ca1 = declareCursor(a, "select n from t");
    int ca2 = declareCursor(a, "select n from t");
    int cb = declareCursor(b, "select n from t");
    ASSERT_TRUE(ca1 >= 0 && ca2 >= 0 && cb >= 0);
    ASSERT_EQ(1, static_cast<CursorSGBD*>(_cursors.find(ca1))->hasValue());

    EXPECT_EQ(0, iDisconnectFromDatabase(a));
    EXPECT_EQ(nullptr, _cursors.find(ca1));
    EXPECT_EQ(nullptr, _cursors.find(ca2));
    CursorSGBD* other = static_cast<CursorSGBD*>(_cursors.find(cb));
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(1, other->hasValue());
    EXPECT_EQ(1, ocilite_live_sessions());
}

// iODBC_End logs every session off and leaves no statement handle behind.
TEST_F(ProceduralConnect, EndLeavesNothingInTheClient) {
    for (int i = 0; i < 2; ++i) {
        int h = open();
        ASSERT_GE(h, 0);
        std::string table = "t" + std::to_string(i);
        ASSERT_EQ(0, iExecuteSQLStatement(h, ("create table " + table + " (n number)").c_str(),
                                          nullptr));
        for (int j = 0; j < 2; ++j) {
            int cursor = declareCursor(h, "select n from " + table);
            ASSERT_GE(cursor, 0);
            static_cast<CursorSGBD*>(_cursors.find(cursor))->hasValue();
        }
    }
    ASSERT_GT(ocilite_live_handles(OCI_HTYPE_STMT), 0);
    EXPECT_EQ(0, iODBC_End());
    EXPECT_EQ(0, ocilite_live_sessions());
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    EXPECT_TRUE(_cursors._table.empty());
    EXPECT_TRUE(_connections._table.empty());
}

TEST_F(ProceduralConnect, EndReportsAFailedDisconnect) {
    int h = open();
    ASSERT_GE(h, 0);
    // The connection's lock refuses every Lock: the log-off under it fails.
    connexionOf(h)->_mutex->_status = EAGAIN;
    std::vector<std::string> lines = traced(2, [&] { EXPECT_EQ(-1, iODBC_End()); });
    // The connection is gone all the same, its session ended by its destruction.
    EXPECT_TRUE(_connections._table.empty());
    EXPECT_EQ(0, ocilite_live_sessions());
    EXPECT_TRUE(contains(lines, "[iODBC_End] Disconnect connexion failed (" + std::to_string(h) +
                                    ")"));
}

// A cursor whose connection's lock cannot be taken is still destroyed, and
// no lock that was not taken is given back.
TEST_F(ProceduralConnect, FreeingCursorsReleasesOnlyTheLocksItTook) {
    int h = open();
    ASSERT_EQ(0, iExecuteSQLStatement(h, "create table t (n number)", nullptr));
    ASSERT_GE(declareCursor(h, "select n from t"), 0);
    Connexion* c = connexionOf(h);
    std::vector<std::string> lines = traced(4, [&] {
        c->_mutex->_status = EAGAIN;  // every Lock and Unlock of this lock fails
        EXPECT_EQ(0, freeCursors_m(c));
        c->_mutex->_status = 0;
    });
    EXPECT_TRUE(contains(lines, "[Connexion::holdConnection()] Unable to lock mutex"));
    EXPECT_FALSE(contains(lines, "[Connexion::releaseConnection()] Unable to unlock mutex"));
    EXPECT_TRUE(_cursors._table.empty());
}

TEST_F(ProceduralConnect, ProcessLockFailures) {
    int h = open();
    ASSERT_GE(h, 0);
    const struct {
        const char* what;
        std::function<int()> call;
        const char* line;
    } cases[] = {
        {"look-up", [&] { return iGetEngine(h); }, "[getConnection] Unable to lock mutex"},
        {"end", [] { return iODBC_End(); }, "[iODBC_End] Unable to lock mutex"},
        {"init", [] { return iODBC_Init("a", "b", "c"); }, "[iODBC_Init] Unable to lock mutex"},
        {"connect", [&] { return open(); }, "[Connexion::init_m ()] Unable to lock mutex"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = traced(4, [&] {
            TaskMutex::failNextLocks(1);
            EXPECT_EQ(-1, c.call()) << c.what;
            TaskMutex::failNextLocks(0);
            Settings::_lineInfo = 0;
        });
        EXPECT_TRUE(contains(lines, c.line)) << c.what;
    }
    // The connection is still there and usable.
    EXPECT_EQ(3, iGetEngine(h));
    EXPECT_EQ(1, ocilite_live_sessions());
}

// Threads that connect, execute and disconnect at the same time share the
// tables without losing or mixing entries.
TEST_F(ProceduralConnect, ConcurrentConnections) {
    int keep = open();
    ASSERT_EQ(0, iExecuteSQLStatement(keep, "create table t (n number)", nullptr));
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                int h = open();
                failures[t] += h < 0;
                failures[t] += iExecuteSQLStatement(h, "insert into t values (1)", nullptr) != 0;
                failures[t] += iDisconnectFromDatabase(h) != 0;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(0, failures[t]) << t;
    EXPECT_EQ(40, committed("select count(*) from t"));
    EXPECT_EQ(1u, _connections._table.size());
    EXPECT_EQ(1, ocilite_live_sessions());
}

// The break is refused on a blocking connection without reaching the
// client; on a non-blocking one it clears the call left pending.
TEST_F(ProceduralConnect, Break) {
    int blocking = open(1);
    startJournal();
    std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, iBreak(blocking)); });
    EXPECT_TRUE(contains(lines, "[iBreak] connection " + std::to_string(blocking) +
                                    " not in non blocking mode"));
    EXPECT_EQ(0u, ocilite_journal_count("OCIBreak"));

    int h = open(0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 60000));
    EXPECT_EQ(-1, iExecuteSQLStatement(h, "create table t (n number)", nullptr));
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 0));
    // The pending call keeps the session busy.
    EXPECT_EQ(-1, iExecuteSQLStatement(h, "create table u (n number)", nullptr));
    EXPECT_NE(std::string::npos, lastError(h, true).find("ORA-03127")) << lastError(h, true);

    startJournal();
    EXPECT_EQ(0, iBreak(h));
    EXPECT_EQ(1u, ocilite_journal_count("OCIBreak"));
    EXPECT_EQ(1u, ocilite_journal_count("OCIReset"));
    EXPECT_EQ(0, iExecuteSQLStatement(h, "create table u (n number)", nullptr));
}

// A break that the server refuses, or whose reset fails, answers -1 with
// its line; the connection can be broken again afterwards.
TEST_F(ProceduralConnect, FailedBreak) {
    int h = open(0);
    ASSERT_GE(h, 0);
    for (const char* entry : {"OCIBreak", "OCIReset"}) {
        SCOPED_TRACE(entry);
        ASSERT_EQ(0, ocilite_inject(entry, 1, 1, OCI_ERROR, 3113, nullptr));
        std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, iBreak(h)); });
        EXPECT_TRUE(contains(lines, "[iBreak] connection " + std::to_string(h) +
                                        " unable to break operations"));
        EXPECT_EQ(0, iBreak(h));
    }
}

}  // namespace
