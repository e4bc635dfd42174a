// Plain statements: prepare, execute, row count, commit mode, sleep.
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ConnexionFixture.h"

using namespace connexiontest;
using testsupport::CaptureStderr;

namespace {

class StatementTest : public ConnectedFixture {
protected:
    StatementTest() : ConnectedFixture("create table t (id number, name varchar2(20))") {}

    void SetUp() override {
        ConnectedFixture::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 1; i <= 3; ++i)
            ASSERT_EQ(1, run(*c, "insert into t values (" + std::to_string(i) + ", 'n')"));
    }
};

// A statement that exposes its protected fields to the tests.
struct Probe : Statement {
    using Statement::Statement;
    int rollbackSwitch() const { return _rollbackOnError; }
    void setRollbackSwitch(int v) { _rollbackOnError = v; }
};

TEST_F(StatementTest, NewStatementDefaultsAndTraces) {
    Settings::_debugLevel = 6;
    CaptureStderr err;
    {
        Probe s(*c, "select 1 from dual");
        EXPECT_EQ(1, s.getIterExec());
        EXPECT_EQ(0, s.getExecRowOffset());
        EXPECT_EQ(nullptr, s.getStmthp());
        EXPECT_EQ(1, s.rollbackSwitch());
        EXPECT_EQ("select 1 from dual", s.getSqlStatement());
        EXPECT_EQ(c.get(), s.getConnection());
        EXPECT_EQ(c.get(), &s.getConnexion());
        EXPECT_EQ(OCI_COMMIT_ON_SUCCESS, s.getExecuteMode());
    }
    EXPECT_EQ("[Statement]\n[Statement] return \n[~Statement]\n[~Statement] return \n", err.text());
    Probe empty(*c);
    EXPECT_EQ("", empty.getSqlStatement());
}

TEST_F(StatementTest, UpdateCommitsAndReportsItsRowCount) {
    Statement s(*c, "update t set name = 'x'");
    int rows = -1;
    startJournal();
    EXPECT_EQ(1, s.execute(&rows));
    EXPECT_EQ(3, rows);
    EXPECT_EQ(3, committed("select count(*) from t where name = 'x'"));
    EXPECT_EQ(std::vector<std::string>({"OCIHandleAlloc", "OCIStmtPrepare", "OCIStmtExecute", "OCIAttrGet"}),
              calls());
    for (const JournalLine& l : journal()) {
        if (l.entry == "OCIStmtExecute") {
            EXPECT_NE(std::string::npos, l.text.find(" iters=1 rowoff=0 mode=0x20 ")) << l.text;
        }
        if (l.entry == "OCIStmtPrepare") {
            EXPECT_NE(std::string::npos, l.text.find(" language=1 mode=0x0 ")) << l.text;
        }
    }
}

TEST_F(StatementTest, ExecuteModeDependsOnTheTransaction) {
    Statement s(*c, "delete from t");
    s.setExecuteMode(OCI_BATCH_ERRORS);
    EXPECT_EQ(OCI_COMMIT_ON_SUCCESS, s.getCommitMode());
    EXPECT_EQ(OCI_BATCH_ERRORS | OCI_COMMIT_ON_SUCCESS, s.getExecuteMode());
    ASSERT_EQ(1, c->startTransaction());
    EXPECT_EQ(OCI_DEFAULT, s.getCommitMode());
    EXPECT_EQ(OCI_BATCH_ERRORS, s.getExecuteMode());
    s.setExecuteMode(0);
    EXPECT_EQ(0, s.getExecuteMode());
    int rows = 0;
    EXPECT_EQ(1, s.execute(&rows));
    EXPECT_EQ(3, rows);
    EXPECT_EQ(3, committed("select count(*) from t"));  // not yet committed
    ASSERT_EQ(1, c->commit());
    EXPECT_EQ(0, committed("select count(*) from t"));
}

TEST_F(StatementTest, NothingIsCalledWithoutTextOrHandle) {
    c->_dbError->setInternalError(77, "kept");
    startJournal();
    Statement empty(*c);
    EXPECT_EQ(0, empty.stmtPrepare());
    EXPECT_EQ(0, empty.execute());
    int rows = -1;
    EXPECT_EQ(0, empty.execute(&rows));
    EXPECT_EQ(-1, rows);  // written only after a successful prepare

    Statement unprepared(*c, "delete from t");
    EXPECT_EQ(0, unprepared.stmtExecute());
    EXPECT_EQ(0, unprepared.stmtExecute(&rows));
    EXPECT_EQ(0, rows);
    EXPECT_EQ(1, unprepared.stmtFree());
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_EQ(77, c->_dbError->_code);  // the record is not touched
}

TEST_F(StatementTest, PrepareFreesTheOldHandleFirst) {
    Statement s(*c, "delete from t where id = 1");
    ASSERT_EQ(1, s.stmtPrepare());
    startJournal();
    ASSERT_EQ(1, s.stmtPrepare());
    EXPECT_EQ(std::vector<std::string>({"OCIHandleFree", "OCIHandleAlloc", "OCIStmtPrepare"}), calls());
}

TEST_F(StatementTest, FailedPrepareLeavesNoHandle) {
    Statement s(*c, "delete from t where id = 1");
    ASSERT_EQ(1, s.stmtPrepare());
    long handles = ocilite_live_handles(OCI_HTYPE_STMT);
    ocilite_inject("OCIStmtPrepare", 1, 1, OCI_ERROR, 900, nullptr);
    EXPECT_EQ(0, s.stmtPrepare());
    EXPECT_EQ(nullptr, s.getStmthp());
    EXPECT_EQ(handles - 1, ocilite_live_handles(OCI_HTYPE_STMT));
    EXPECT_EQ(210, c->_dbError->_code);
}

TEST_F(StatementTest, FailedExecutionIsRecordedAndRolledBack) {
    Statement s(*c, "insert into no_such_table values (1)");
    startJournal();
    int rows = -1;
    EXPECT_EQ(0, s.execute(&rows));
    EXPECT_EQ(0, rows);
    EXPECT_EQ(212, c->_dbError->_code);
    EXPECT_STREQ("Table or view does not exist.", c->_dbError->_message);
    EXPECT_EQ(942, c->_dbError->_nativCode);
    EXPECT_EQ(0, strncmp("ORA-00942", c->_dbError->_nativMessage, 9)) << c->_dbError->_nativMessage;
    EXPECT_STREQ("src/Statement", c->_dbError->_fileName);
    EXPECT_EQ(1, countOf(calls(), "OCITransRollback"));

    // With the roll-back switch off, a failed execution is not rolled back.
    Probe quiet(*c, "insert into no_such_table values (1)");
    quiet.setRollbackSwitch(0);
    ocilite_journal_clear();
    EXPECT_EQ(0, quiet.execute());
    EXPECT_EQ(0, countOf(calls(), "OCITransRollback"));
}

// Rows done that the client does not count are not reported as no rows:
// the execution fails with the client's answer in the record.
TEST_F(StatementTest, UncountedRowsFailTheExecution) {
    for (int status : {OCI_ERROR, OCI_INVALID_HANDLE}) {
        SCOPED_TRACE(status);
        Statement s(*c, "update t set name = 'x'");
        ocilite_inject("OCIAttrGet", 1, 1, status, 1013, nullptr);
        int rows = -1;
        EXPECT_EQ(0, s.execute(&rows));
        EXPECT_EQ(0, rows);
        EXPECT_EQ(status, c->_dbError->_status);
        if (status == OCI_ERROR) {
            EXPECT_EQ(1013, c->_dbError->_nativCode);
        }
    }
}

TEST_F(StatementTest, SuccessfulExecutionClearsTheRecord) {
    ASSERT_EQ(0, run(*c, "insert into no_such_table values (1)"));
    Statement s(*c, "insert into t values (4, 'd')");
    EXPECT_EQ(1, s.execute());
    EXPECT_EQ(0, c->_dbError->_code);
    EXPECT_EQ(0, c->_dbError->_nativCode);
    EXPECT_EQ(OCI_SUCCESS, c->_dbError->_status);
}

TEST_F(StatementTest, OperationsTraceAtLevelFive) {
    Statement s(*c, "update t set name = 'y' where id = 2");
    Settings::_debugLevel = 6;
    CaptureStderr err;
    int rows = 0;
    s.execute(&rows);
    Settings::_debugLevel = 0;
    std::string text = err.text();
    std::vector<std::string> expected = {
        "[Statement::execute](numrows)\n",      "[Statement::stmtPrepare]\n",
        "[Statement::stmtPrepare] return 1\n",  "[Statement::stmtExecute](numrows)\n",
        "[Statement::stmtExecute]\n",           "[Statement::stmtExecute] return 1\n",
        "[Statement::stmtExecute](1) return 1\n", "[Statement::execute](1) return 1\n"};
    size_t at = 0;
    for (const std::string& line : expected) {
        size_t found = text.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << "in\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(std::string::npos, text.find("[Statement::stmtFree]"));  // level 6

    Settings::_debugLevel = 8;
    CaptureStderr detail;
    s.stmtFree();
    s.setSqlStatement("delete from t");
    EXPECT_EQ("[Statement::stmtFree]\n[Statement::stmtFree] return 1\n"
              "[setSqlStatement] statement : delete from t\n",
              detail.text());
}

// Operations defined in the headers show the header as their source.
TEST_F(StatementTest, HeaderOperationsTraceWithTheHeaderPath) {
    Statement s(*c);
    Settings::_lineInfo = 1;
    Settings::_debugLevel = 8;
    CaptureStderr err;
    c->isValid();
    s.setSqlStatement("delete from t");
    Settings::_debugLevel = 0;
    EXPECT_TRUE(std::regex_match(err.text(),
                                 std::regex("\\[\\./include/Connexion:[0-9]+\\]\\[Connexion::isValid\\] return 1\n"
                                            "\\[\\./include/Statement:[0-9]+\\]\\[setSqlStatement\\] statement : delete from t\n")))
        << err.text();
}

TEST_F(StatementTest, SleepPausesInStepsOfTenMilliseconds) {
    Statement s(*c);
    auto start = std::chrono::steady_clock::now();
    s.sleep(0);
    auto zero = std::chrono::steady_clock::now() - start;
    EXPECT_LT(zero, std::chrono::milliseconds(5));
    start = std::chrono::steady_clock::now();
    s.sleep(50);
    auto half = std::chrono::steady_clock::now() - start;
    EXPECT_GE(half, std::chrono::milliseconds(495));
    EXPECT_LT(half, std::chrono::milliseconds(900));
}

TEST_F(StatementTest, StillExecutingCallIsAFailureWithoutRollBack) {
    ocilite_inject("OCIStmtExecute", 1, 1, OCI_STILL_EXECUTING, 0, nullptr);
    Statement s(*c, "delete from t");
    startJournal();
    EXPECT_EQ(0, s.execute());
    EXPECT_STREQ("Error - OCI_STILL_EXECUTE", c->_dbError->_nativMessage);
    EXPECT_EQ(0, countOf(calls(), "OCITransRollback"));
    EXPECT_EQ(3, committed("select count(*) from t"));
}

}  // namespace
