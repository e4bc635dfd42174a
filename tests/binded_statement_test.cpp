// Bound statements: binds chosen per parameter, array executions that go on
// after each failing row, per-row error records, commits, reconnection.
#include <cstring>
#include <string>
#include <vector>

#include "BindedStatement.h"
#include "binded_support.h"

using namespace bindtest;
using connexiontest::callLines;
using connexiontest::countOf;
using connexiontest::calls;
using testsupport::CaptureStderr;

namespace {

class BindedStatementTest : public BindDb {
protected:
    BindedStatementTest()
        : BindDb("create table t (id number(10) primary key, name varchar2(20))") {}

    // An insert of (ID, NAME) rows bound by name, as the procedural layer
    // declares its bind statements.
    std::unique_ptr<BindedStatement> openInsert(Params& params) {
        std::unique_ptr<BindedStatement> s(
            new BindedStatement(*c, "insert into t (id, name) values (:ID, :NAME)"));
        s->_bindByName = 1;
        EXPECT_EQ(1, s->openWithParams(params.count(), params.get()))
            << c->_dbError->_nativMessage;
        return s;
    }

    // ID and NAME parameters holding one row per id (NAME is "n" and the id).
    static Params rows(const std::vector<const char*>& ids) {
        const int n = static_cast<int>(ids.size());
        Params params({{"ID", 11, n}, {"NAME", 21, n}});
        std::vector<std::string> names;
        for (const char* id : ids) names.push_back(std::string("n") + id);
        std::vector<const char*> nameValues;
        for (const std::string& name : names) nameValues.push_back(name.c_str());
        params.fill(0, ids);
        params.fill(1, nameValues);
        return params;
    }

    struct RowError {
        int row;
        int nativeCode;
    };
    static std::vector<RowError> rowErrors(BindedStatement& s, int errors) {
        std::vector<RowError> out;
        for (int i = 0; i < errors; ++i) {
            int row = -1, code = 0, native = 0;
            char text[DbError::MESSAGE_SIZE], nativeText[DbError::MESSAGE_SIZE];
            EXPECT_EQ(1, s.getError(i, &row, &code, text, &native, nativeText));
            out.push_back({row, native});
        }
        return out;
    }

    static std::vector<std::string> executeOffsets() {
        std::vector<std::string> out;
        for (const auto& l : callLines())
            if (l.entry == "OCIStmtExecute")
                out.push_back(l.text.substr(l.text.find("iters=")).substr(0, l.text.substr(l.text.find("iters=")).find(" mode")));
        return out;
    }
};

TEST_F(BindedStatementTest, FiveRowsWithTheThirdFailing) {
    exec("insert into t values (102, 'there')");
    Params params = rows({"100", "101", "102", "103", "104"});
    auto s = openInsert(params);
    s->setIterExec(5);

    startJournal();
    Settings::_debugLevel = 6;
    int impacted = -1, errors = -1;
    {
        CaptureStderr err;
        EXPECT_EQ(1, s->stmtExecute(&impacted, &errors));
        EXPECT_NE(std::string::npos,
                  err.text().find("[BindedStatement::stmtExecute] impacted : 4 errors : 1 return 1\n"))
            << err.text();
    }
    Settings::_debugLevel = 0;
    EXPECT_EQ(4, impacted);
    EXPECT_EQ(1, errors);
    EXPECT_EQ(std::vector<std::string>({"iters=5 rowoff=0", "iters=5 rowoff=3"}), executeOffsets());

    int row = -1, code = 0, native = 0;
    char text[DbError::MESSAGE_SIZE], nativeText[DbError::MESSAGE_SIZE];
    ASSERT_EQ(1, s->getError(0, &row, &code, text, &native, nativeText));
    EXPECT_EQ(2, row);
    EXPECT_EQ(1, native);
    EXPECT_EQ(0, std::strncmp(nativeText, "ORA-00001", 9)) << nativeText;
    // The rows before and after the failing one are committed.
    EXPECT_EQ(5, committed("select count(*) from t"));
    EXPECT_EQ(1, committed("select count(*) from t where id = 102 and name = 'there'"));
}

// An UPDATE iteration touches 0, 1 or several rows: the failing row is the
// failing iteration, and every other iteration runs exactly once.
TEST_F(BindedStatementTest, ArrayUpdateResumesAtTheIterationAfterTheFailingOne) {
    exec("create table u (k number, v number check (v < 1000))");
    for (const char* row : {"(1, 0)", "(3, 0)", "(3, 0)", "(3, 0)", "(2, 0)", "(4, 0)", "(4, 0)"})
        exec(std::string("insert into u values ") + row);
    Params params({{"INC", 11, 5}, {"K", 11, 5}});
    params.fill(0, {"1", "1", "1", "5000", "1"});
    params.fill(1, {"9", "1", "3", "2", "4"});  // 0, 1, 3, 1 (fails) and 2 rows
    BindedStatement s(*c, "update u set v = v + :INC where k = :K");
    s._bindByName = 1;
    ASSERT_EQ(1, s.openWithParams(params.count(), params.get()));
    s.setIterExec(5);

    int impacted = -1, errors = -1;
    EXPECT_EQ(1, s.stmtExecute(&impacted, &errors));
    EXPECT_EQ(6, impacted);
    ASSERT_EQ(1, errors);
    auto rows = rowErrors(s, errors);
    EXPECT_EQ(3, rows[0].row);
    EXPECT_EQ(2290, rows[0].nativeCode);
    // Each row of keys 1, 3 and 4 was raised once; key 2 not at all.
    EXPECT_EQ(6, committed("select count(*) from u where k in (1, 3, 4) and v = 1"));
    EXPECT_EQ(1, committed("select count(*) from u where k = 2 and v = 0"));
}

TEST_F(BindedStatementTest, EveryRowFailingRunsOneExecutionPerRow) {
    for (int id = 1; id <= 4; ++id) exec("insert into t values (" + std::to_string(id) + ", 'x')");
    Params params = rows({"1", "2", "3", "4"});
    auto s = openInsert(params);
    s->setIterExec(4);
    startJournal();
    int impacted = -1, errors = -1;
    EXPECT_EQ(1, s->stmtExecute(&impacted, &errors));
    EXPECT_EQ(0, impacted);
    ASSERT_EQ(4, errors);
    EXPECT_EQ(4, countOf(calls(), "OCIStmtExecute"));
    EXPECT_EQ(0, countOf(calls(), "OCITransCommit"));  // nothing to keep
    auto rows = rowErrors(*s, errors);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i, rows[static_cast<size_t>(i)].row);
        EXPECT_EQ(1, rows[static_cast<size_t>(i)].nativeCode);
    }
}

// Rows counts without failure, and the counts that execute nothing.
TEST_F(BindedStatementTest, ExecutionsWithoutFailingRows) {
    struct Case {
        int iterations;
        int expectedImpacted;
        int expectedExecutes;
    };
    const Case cases[] = {{1, 1, 1}, {3, 3, 1}, {0, 0, 0}};
    int base = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.iterations);
        std::vector<std::string> ids = {std::to_string(base + 1), std::to_string(base + 2),
                                        std::to_string(base + 3)};
        base += 3;
        Params params = rows({ids[0].c_str(), ids[1].c_str(), ids[2].c_str()});
        auto s = openInsert(params);
        s->setIterExec(k.iterations);
        startJournal();
        int impacted = -1, errors = -1;
        EXPECT_EQ(1, s->stmtExecute(&impacted, &errors));
        EXPECT_EQ(k.expectedImpacted, impacted);
        EXPECT_EQ(0, errors);
        EXPECT_EQ(k.expectedExecutes, countOf(calls(), "OCIStmtExecute"));
    }
    EXPECT_EQ(4, committed("select count(*) from t"));
}

// Outside an explicit transaction, the rows before a failing last row are
// committed with the operation; inside one they are left to the caller.
TEST_F(BindedStatementTest, RowsBeforeAFailingLastRowAreCommittedOutsideATransaction) {
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "explicit transaction" : "no transaction");
        exec("delete from t");
        exec("insert into t values (5, 'taken')");
        Params params = rows({"1", "2", "3", "4", "5"});
        auto s = openInsert(params);
        s->setIterExec(5);
        if (inTransaction) {
            ASSERT_EQ(1, c->startTransaction());
        }
        int impacted = -1, errors = -1;
        EXPECT_EQ(1, s->stmtExecute(&impacted, &errors));
        EXPECT_EQ(4, impacted);
        EXPECT_EQ(1, errors);
        if (inTransaction) {
            EXPECT_EQ(1, committed("select count(*) from t"));
            ASSERT_EQ(1, c->commit());
        } else {
            // A failing statement rolls the session back: the four rows stay.
            ASSERT_EQ(0, run(*c, "insert into missing values (1)"));
        }
        EXPECT_EQ(5, committed("select count(*) from t"));
    }
}

// When those rows cannot be committed the operation fails, the row errors
// kept and the commit's error in the connection's record.
TEST_F(BindedStatementTest, FailedCommitOfTheRowsBeforeAFailingLastRowFailsTheExecution) {
    exec("insert into t values (3, 'taken')");
    Params params = rows({"1", "2", "3"});
    auto s = openInsert(params);
    s->setIterExec(3);
    ocilite_inject("OCITransCommit", 1, 1, OCI_ERROR, 1013, nullptr);
    int impacted = -1, errors = -1;
    EXPECT_EQ(0, s->stmtExecute(&impacted, &errors));
    EXPECT_EQ(2, impacted);
    EXPECT_EQ(1, errors);
    EXPECT_EQ(1013, c->_dbError->_nativCode);
    EXPECT_EQ(1, rowErrors(*s, errors)[0].nativeCode);
}

// Rows processed that the client does not count would be reported neither
// done nor refused: the execution fails with the client's error, and rows
// not yet committed are rolled back.
TEST_F(BindedStatementTest, UncountedRowsFailTheExecution) {
    struct Case {
        const char* name;
        bool thirdTaken;
        // The OCIAttrGet call that reads the uncounted rows: after a failing
        // part it comes after the read of the failing row.
        unsigned nth;
        long long committedAfter;
    };
    const Case cases[] = {
        {"every row done", false, 1, 5},
        {"rows before a failing row", true, 2, 1},
        {"rows after a failing row", true, 3, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        exec("delete from t");
        if (k.thirdTaken) exec("insert into t values (3, 'taken')");
        Params params = rows({"1", "2", "3", "4", "5"});
        auto s = openInsert(params);
        s->setIterExec(5);
        ocilite_inject("OCIAttrGet", k.nth, 1, OCI_ERROR, 1013, nullptr);
        int impacted = -1, errors = -1;
        EXPECT_EQ(0, s->stmtExecute(&impacted, &errors));
        EXPECT_EQ(1013, c->_dbError->_nativCode);
        EXPECT_EQ(k.committedAfter, committed("select count(*) from t"));
        ocilite_clear_injections();
    }
}

// Without a statement handle nothing runs: 0, both counters 0, no record.
TEST_F(BindedStatementTest, StatementWithoutHandleExecutesNothing) {
    Params params = rows({"1", "2"});
    BindedStatement never(*c, "insert into t (id, name) values (:ID, :NAME)");
    auto freed = openInsert(params);
    EXPECT_EQ(1, freed->stmtFree());
    EXPECT_EQ(nullptr, freed->_params);
    EXPECT_EQ(0, freed->_nbParams);
    for (BindedStatement* s : {&never, freed.get()}) {
        s->setIterExec(2);
        startJournal();
        int impacted = 7, errors = 7;
        EXPECT_EQ(0, s->stmtExecute(&impacted, &errors));
        EXPECT_EQ(0, impacted);
        EXPECT_EQ(0, errors);
        EXPECT_TRUE(s->_errors.empty());
        EXPECT_EQ(0u, ocilite_journal_count(nullptr)) << journalText();
    }
    EXPECT_EQ(0, committed("select count(*) from t"));
}

// The bind call chosen for each parameter, as the client sees it.
TEST_F(BindedStatementTest, BindRuleChosenPerParameter) {
    exec("create table w (a varchar2(10), b varchar2(10), c varchar2(10))");
    struct Case {
        const char* name;
        int byName;
        std::vector<ParamSpec> specs;
        std::vector<std::string> expected;  // one journal line piece per parameter
    };
    const Case cases[] = {
        {"by position",
         0,
         {{"A", 11, 1}, {"B", 11, 3, 1}, {"C", 11, 3}},
         {"OCIBindByPos stmt=", "OCIBindByPos stmt=", "OCIBindByPos stmt="}},
        {"by name", 1, {{"A", 11, 1}, {"B", 11, 3, 1}, {"C", 11, 3}},
         {"OCIBindByName stmt=", "OCIBindByName stmt=", "OCIBindByName stmt="}},
    };
    const std::vector<std::string> byPosArgs = {"pos=1 dty=5 size=11 maxarr=0",
                                                "pos=2 dty=5 size=11 maxarr=0",
                                                "pos=3 dty=5 size=11 maxarr=3"};
    const std::vector<std::string> byNameArgs = {"name=\"A\" dty=5 size=11 maxarr=0",
                                                 "name=\"B\" dty=5 size=11 maxarr=0",
                                                 "name=\"C\" dty=5 size=11 maxarr=0"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Params params(k.specs);
        for (int i = 0; i < 3; ++i) params.fill(i, {"x"});
        BindedStatement s(*c, "insert into w values (:A, :B, :C)");
        s._bindByName = k.byName;
        startJournal();
        ASSERT_EQ(1, s.openWithParams(3, params.get()));
        std::vector<std::string> binds;
        for (const auto& l : callLines())
            if (l.entry.compare(0, 7, "OCIBind") == 0) binds.push_back(l.text);
        ASSERT_EQ(3u, binds.size());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(0u, binds[i].find(k.expected[i])) << binds[i];
            const std::string& args = k.byName ? byNameArgs[i] : byPosArgs[i];
            EXPECT_NE(std::string::npos, binds[i].find(args)) << binds[i];
            EXPECT_NE(std::string::npos, binds[i].find("mode=0x0 -> 0")) << binds[i];
        }
        int impacted = 0, errors = 0;
        EXPECT_EQ(1, s.stmtExecute(&impacted, &errors));
        EXPECT_EQ(1, impacted);
    }
}

TEST_F(BindedStatementTest, FailedOpenRemembersNoParameters) {
    Params params = rows({"1", "2"});
    struct Case {
        const char* sql;
        const char* injectedEntry;  // a client call made to fail, or null
        int nativeCode;
    };
    const char* insert = "insert into t (id, name) values (:ID, :NAME)";
    const Case cases[] = {{"insert into t (id, name) values (:ID, 'n')", nullptr, 1036},  // no :NAME
                          {insert, "OCIStmtPrepare", 942},   // prepare refused
                          {insert, "OCIBindByName", 1008},   // first bind refused
                          {"", nullptr, 0}};                 // no text: nothing recorded
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.sql) + " " + (k.injectedEntry ? k.injectedEntry : ""));
        c->_dbError->resetError();
        if (k.injectedEntry) ocilite_inject(k.injectedEntry, 1, 1, OCI_ERROR, k.nativeCode, nullptr);
        BindedStatement s(*c, k.sql);
        s._bindByName = 1;
        EXPECT_EQ(0, s.openWithParams(2, params.get()));
        EXPECT_EQ(0, s._nbParams);
        EXPECT_EQ(nullptr, s._params);
        EXPECT_EQ(k.nativeCode, c->_dbError->_nativCode);
        ocilite_clear_injections();
    }
}

TEST_F(BindedStatementTest, ErrorsAreReadByIndexAndClearedByTheNextExecution) {
    exec("insert into t values (1, 'taken')");
    Params params = rows({"1", "2"});
    auto s = openInsert(params);
    s->setIterExec(2);
    int impacted = 0, errors = 0;
    ASSERT_EQ(1, s->stmtExecute(&impacted, &errors));
    ASSERT_EQ(1, errors);

    for (int index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        int row = 55, code = 55, native = 55;
        char text[DbError::MESSAGE_SIZE] = "untouched", nativeText[DbError::MESSAGE_SIZE] = "untouched";
        EXPECT_EQ(0, s->getError(index, &row, &code, text, &native, nativeText));
        EXPECT_EQ(55, row);
        EXPECT_EQ(55, native);
        EXPECT_STREQ("untouched", text);
        EXPECT_STREQ("untouched", nativeText);
    }

    // New rows without failure: the earlier error is gone.
    params.fill(0, {"3", "4"});
    ASSERT_EQ(1, s->stmtExecute(&impacted, &errors));
    EXPECT_EQ(0, errors);
    EXPECT_EQ(2, impacted);
    int row = 0, code = 0, native = 0;
    char text[DbError::MESSAGE_SIZE], nativeText[DbError::MESSAGE_SIZE];
    EXPECT_EQ(0, s->getError(0, &row, &code, text, &native, nativeText));
}

// After a broken connection and a new logon the statement is prepared and
// bound again on the new session, with the same buffers.
TEST_F(BindedStatementTest, ReconnectionReopensWithTheRememberedParameters) {
    Params params = rows({"1", "2"});
    auto s = openInsert(params);
    s->setIterExec(2);

    breakAndReconnect();
    EXPECT_EQ(params.get(), s->_params);
    EXPECT_EQ(2, s->_nbParams);
    ASSERT_NE(nullptr, s->getStmthp());

    int impacted = 0, errors = 0;
    EXPECT_EQ(1, s->stmtExecute(&impacted, &errors));
    EXPECT_EQ(2, impacted);
    EXPECT_EQ(0, errors);
    EXPECT_EQ(2, committed("select count(*) from t"));

    // A broken-connection event alone changes nothing; so does a
    // reconnection event once the parameters are forgotten.
    OCIStmt* handle = s->getStmthp();
    int broken = CONNEXION_BROKEN;
    s->react(c.get(), &broken);
    EXPECT_EQ(handle, s->getStmthp());
    ASSERT_EQ(1, s->stmtFree());
    startJournal();
    int reconnected = CONNEXION_RECONNECTED;
    s->react(c.get(), &reconnected);
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_EQ(nullptr, s->getStmthp());
}

TEST_F(BindedStatementTest, ConstructionTracesAndRegisters) {
    Settings::_debugLevel = 6;
    CaptureStderr err;
    {
        BindedStatement s(*c, "select 1 from dual");
        EXPECT_EQ(1u, c->_dependents.count(&s));
        EXPECT_EQ(0, s.getRollbackOnError());
        EXPECT_EQ(0, s._bindByName);
    }
    EXPECT_TRUE(c->_dependents.empty());
    const std::string text = err.text();
    for (const char* line : {"[BindedStatement]( select 1 from dual)\n",
                             "[BindedStatement] return (select 1 from dual)\n",
                             "[~BindedStatement]\n", "[~BindedStatement] return \n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << " in " << text;
}

}  // namespace

namespace {

// On a non-blocking connection whose execution is still running, every row
// is recorded as a failed row carrying that status; the result is success.
TEST_F(BindedStatementTest, StillExecutingRowsAreEachRecorded) {
    std::unique_ptr<Connexion> nonBlocking = connect(0);
    Params params = rows({"1", "2", "3"});
    BindedStatement s(*nonBlocking, "insert into t (id, name) values (:ID, :NAME)");
    s._bindByName = 1;
    ASSERT_EQ(1, s.openWithParams(2, params.get()));
    s.setIterExec(3);
    ocilite_set_latency("OCIStmtExecute", 60000);
    int impacted = -1, errors = -1;
    EXPECT_EQ(1, s.stmtExecute(&impacted, &errors));
    ocilite_set_latency("OCIStmtExecute", 0);
    EXPECT_EQ(0, impacted);
    ASSERT_EQ(3, errors);
    for (int i = 0; i < 3; ++i) {
        int row = -1, code = 0, native = 0;
        char text[DbError::MESSAGE_SIZE], nativeText[DbError::MESSAGE_SIZE];
        ASSERT_EQ(1, s.getError(i, &row, &code, text, &native, nativeText));
        EXPECT_EQ(i, row);
        EXPECT_EQ(3, native);
        EXPECT_STREQ("Error - OCI_STILL_EXECUTE", nativeText);
    }
    nonBlocking->breakExec();
}

}  // namespace
