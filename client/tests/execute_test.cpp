// Executing DDL and DML: statuses, row counts, errors, and Oracle's
// transaction rules.
#include "OciTest.h"

#include <functional>
#include <string>
#include <vector>

using namespace ocitest;

namespace {

class Execute : public SessionTest {
protected:
    void SetUp() override { open("x.db", {"create table t(id number primary key, name varchar2(20) not null)"}); }
};

}  // namespace

TEST_F(Execute, RowCountIsTheRowsOfThisCall) {
    ub4 rows = 99;
    ASSERT_EQ(OCI_SUCCESS, s.exec("insert into t values (1, 'a')", OCI_COMMIT_ON_SUCCESS, &rows));
    EXPECT_EQ(1u, rows);
    s.ok("insert into t values (2, 'b')");
    s.ok("insert into t values (3, 'c')");
    ASSERT_EQ(OCI_SUCCESS, s.exec("update t set name = 'z' where id >= 2", OCI_COMMIT_ON_SUCCESS, &rows));
    EXPECT_EQ(2u, rows);
    // DDL and session statements process no rows, whatever came before
    for (const char* sql : {"create table u(x number)", "alter session set nls_date_format = 'YYYY'",
                            "create sequence q", "drop table u", "commit"}) {
        rows = 99;
        ASSERT_EQ(OCI_SUCCESS, s.exec(sql, OCI_COMMIT_ON_SUCCESS, &rows)) << sql;
        EXPECT_EQ(0u, rows) << sql;
        s.ok("update t set name = 'y' where id >= 2");
    }
    ASSERT_EQ(OCI_SUCCESS, s.exec("delete from t where id = 42", OCI_COMMIT_ON_SUCCESS, &rows));
    EXPECT_EQ(0u, rows);
}

// An array execution that stops reports how far it came in the row count,
// from which the caller resumes; one that fails before its first row, or is
// still executing, must not show the count of an earlier execution.
TEST_F(Execute, RowCountStartsAfreshWhenAnExecutionStopsAtOnce) {
    s.ok("create table n(x number)");
    OCIStmt* st = s.prepare("insert into n values (:1)");
    int xs[3] = {1, 2, 3};
    OCIBind* b = nullptr;
    ASSERT_EQ(OCI_SUCCESS, OCIBindByPos(st, &b, s.err, 1, xs, sizeof xs[0], SQLT_INT, nullptr, nullptr, nullptr, 3,
                                        nullptr, OCI_DEFAULT));
    auto nonBlocking = [&] { OCIAttrSet(s.srv, OCI_HTYPE_SERVER, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, s.err); };
    struct Case {
        const char* what;
        std::function<void()> arm, disarm;
        sword status;
        int code;
    };
    const Case cases[] = {
        {"injected error", [] { ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 1555, nullptr); }, [] {},
         OCI_ERROR, 1555},
        {"still executing",
         [&] {
             nonBlocking();
             ocilite_set_latency("OCIStmtExecute", 60000);
         },
         [&] {
             OCIBreak(s.svc, s.err);
             OCIReset(s.svc, s.err);
             ocilite_set_latency("OCIStmtExecute", 0);
             nonBlocking();
         },
         OCI_STILL_EXECUTING, 3123},
        {"broken connection", [&] { ocilite_break_connection(s.svc); }, [] {}, OCI_ERROR, 3113},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OCI_SUCCESS, OCIStmtExecute(s.svc, st, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT)) << c.what;
        ub4 rows = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, s.err);
        ASSERT_EQ(3u, rows) << c.what;
        c.arm();
        EXPECT_EQ(c.status, OCIStmtExecute(s.svc, st, s.err, 3, 1, nullptr, nullptr, OCI_DEFAULT)) << c.what;
        EXPECT_EQ(c.code, errorCode(s.err)) << c.what;
        rows = 99;
        OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, s.err);
        EXPECT_EQ(0u, rows) << c.what;
        c.disarm();
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(Execute, ErrorsAreOracleErrorsAtExecuteNotAtPrepare) {
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        {"select * from nothere", 942},
        {"insert into t values (1, NULL)", 1400},
        {"insert into t (id) values (1)", 1400},
        {"selec 1 from dual", 900},
    };
    for (auto& c : cases) {
        OCIStmt* st = s.prepare(c.sql);
        EXPECT_EQ(OCI_NO_DATA, OCIErrorGet(s.err, 1, nullptr, nullptr, nullptr, 0, OCI_HTYPE_ERROR))
            << "prepare reported an error for " << c.sql;
        EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT)) << c.sql;
        EXPECT_EQ(c.code, errorCode(s.err)) << c.sql << ": " << errorText(s.err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    s.ok("insert into t values (1, 'a')");
    EXPECT_EQ(OCI_ERROR, s.exec("insert into t values (1, 'b')"));
    EXPECT_EQ(1, errorCode(s.err));
    // a text on a missing table prepares and binds (binding is local too);
    // describing or executing it tells
    for (ub4 mode : {OCI_DESCRIBE_ONLY, OCI_DEFAULT}) {
        OCIStmt* st = s.prepare("insert into nothere values (:a)");
        int a = 1;
        OCIBind* b = nullptr;
        EXPECT_EQ(OCI_SUCCESS, OCIBindByName(st, &b, s.err, reinterpret_cast<const OraText*>(":a"), -1, &a, sizeof a,
                                             SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
        EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, mode)) << mode;
        EXPECT_EQ(942, errorCode(s.err)) << mode;
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
}

// Text that is no number never reaches a numeric column, whichever way it
// comes (literal, UPDATE, bind, array DML); text Oracle converts does, as a
// number.
TEST_F(Execute, NonNumericTextIntoANumberColumnIsAnInvalidNumber) {
    s.ok("create table n(k number, i integer, f float, d number(10,2), p double precision)");
    s.ok("alter table n add x number(5)");
    s.ok("insert into n (k) values (0)");
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        {"insert into n (k) values ('abc')", 1722},
        {"insert into n (i) values ('12abc')", 1722},
        {"insert into n (f) values ('1,5')", 1722},
        {"insert into n (d) values ('.')", 1722},
        {"insert into n (p) values ('Infinity')", 1722},
        {"insert into n (x) values ('x1')", 1722},
        {"update n set k = 'abc'", 1722},
        {"update n set x = ' 12 '", 0},
        // values made by the statement itself, not given as literals
        {"insert into n (k) select 'abc' from dual", 1722},
        {"insert into n (k) select k || 'x' from n", 1722},
        {"update n set i = k || 'x'", 1722},
        {"update n set i = k * 2 + 1", 0},
        // NULL passes, however it comes; so does a column added to a table with rows
        {"update n set f = null, d = ''", 0},
        {"alter table n add y number", 0},
        {"insert into n (k, i, f, d, p) values (' 12 ', '1e3', '-.5', '+5', '1.')", 0},
    };
    for (const Case& c : cases) {
        sword r = s.exec(c.sql);
        EXPECT_EQ(c.code, r == OCI_SUCCESS ? 0 : errorCode(s.err)) << c.sql << ": " << errorText(s.err);
        if (c.code) {
            EXPECT_EQ("ORA-01722: invalid number\n", errorText(s.err)) << c.sql;
        }
    }
    EXPECT_EQ("integer|integer|real|integer|real",
              s.value("select typeof(k) || '|' || typeof(i) || '|' || typeof(f) || '|' || typeof(d) || '|' || "
                      "typeof(p) from n where k = 12"));
    EXPECT_EQ("12|1000|-.5|5|1", s.value("select k || '|' || i || '|' || f || '|' || d || '|' || p from n where k = 12"));
    EXPECT_EQ("12", s.value("select x from n where k = 0"));
    // bound text, in an array: the iteration with the bad value fails
    OCIStmt* st = s.prepare("insert into n (k) values (:1)");
    char vals[4][8] = {"1", " 2 ", "three", "4"};
    OCIBind* b = nullptr;
    OCIBindByPos(st, &b, s.err, 1, vals, 8, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 4, 0, nullptr, nullptr, OCI_DEFAULT));
    EXPECT_EQ(1722, errorCode(s.err));
    ub4 offset = 0;
    OCIAttrGet(s.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_DML_ROW_OFFSET, s.err);
    EXPECT_EQ(2u, offset);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ("1,2", s.value("select group_concat(k) from (select k from n where k in (1, 2) order by k)"));
    EXPECT_EQ("0", s.value("select count(*) from n where typeof(k) = 'text'"));
    // bound values of every external type: numbers and NULL pass, text and
    // bytes that are no number do not
    const int integer = 7;
    const double real = 2.5;
    const char text[] = "x7";
    const unsigned char bytes[] = {0x37, 0x00};
    const sb2 nullIndicator = -1;
    const struct {
        const void* value;
        sb4 size;
        ub2 dty;
        const sb2* ind;
        int code;
    } binds[] = {
        {&integer, sizeof integer, SQLT_INT, nullptr, 0},
        {&real, sizeof real, SQLT_FLT, nullptr, 0},
        {"8", 2, SQLT_STR, nullptr, 0},
        {&integer, sizeof integer, SQLT_INT, &nullIndicator, 0},
        {text, sizeof text, SQLT_STR, nullptr, 1722},
        {bytes, sizeof bytes, SQLT_BIN, nullptr, 1722},
    };
    st = s.prepare("insert into n (k) values (:1)");
    for (const auto& c : binds) {
        SCOPED_TRACE(testing::Message() << "external type " << c.dty);
        ASSERT_EQ(OCI_SUCCESS, OCIBindByPos(st, &b, s.err, 1, const_cast<void*>(c.value), c.size, c.dty,
                                            const_cast<sb2*>(c.ind), nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
        sword r = OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        EXPECT_EQ(c.code, r == OCI_SUCCESS ? 0 : errorCode(s.err)) << errorText(s.err);
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    EXPECT_EQ("7|2.5|8|-1", s.value("select group_concat(nvl(k, -1), '|') from (select k from n where k in (7, 2.5, 8) "
                                    "or k is null order by rowid)"));
}

TEST_F(Execute, TransactionsFollowOracle) {
    Session other(dir.file("x.db"));
    // DML opens a transaction that only this session's commit or roll-back ends
    s.ok("insert into t values (1, 'a')", OCI_DEFAULT);
    s.ok("insert into t values (2, 'b')", OCI_DEFAULT);
    EXPECT_EQ("0", other.value("select count(*) from t"));
    ASSERT_EQ(OCI_SUCCESS, OCITransRollback(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ("0", s.value("select count(*) from t"));

    // OCI_COMMIT_ON_SUCCESS commits the earlier work too
    s.ok("insert into t values (1, 'a')", OCI_DEFAULT);
    s.ok("insert into t values (2, 'b')", OCI_COMMIT_ON_SUCCESS);
    EXPECT_EQ("2", other.value("select count(*) from t"));

    // a failing statement undoes itself only, and commits nothing
    s.ok("insert into t values (3, 'c')", OCI_DEFAULT);
    EXPECT_EQ(OCI_ERROR, s.exec("insert into t values (1, 'dup')", OCI_COMMIT_ON_SUCCESS));
    EXPECT_EQ("2", other.value("select count(*) from t"));
    EXPECT_EQ("3", s.value("select count(*) from t"));

    // DDL commits what was pending
    s.ok("create table u(x number)", OCI_DEFAULT);
    EXPECT_EQ("3", other.value("select count(*) from t"));

    // explicit transactions
    ASSERT_EQ(OCI_SUCCESS, OCITransStart(s.svc, s.err, 60, OCI_TRANS_NEW));
    s.ok("delete from t", OCI_DEFAULT);
    ASSERT_EQ(OCI_SUCCESS, OCITransRollback(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ("3", other.value("select count(*) from t"));
    ASSERT_EQ(OCI_SUCCESS, OCITransStart(s.svc, s.err, 60, OCI_TRANS_NEW));
    s.ok("delete from t where id = 3", OCI_DEFAULT);
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ("2", other.value("select count(*) from t"));

    // COMMIT and ROLLBACK as statements
    s.ok("insert into t values (9, 'x')", OCI_DEFAULT);
    s.ok("rollback", OCI_DEFAULT);
    s.ok("insert into t values (8, 'y')", OCI_DEFAULT);
    s.ok("commit work", OCI_DEFAULT);
    EXPECT_EQ("3", other.value("select count(*) from t"));
    // commit and roll-back with nothing pending succeed
    EXPECT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ(OCI_SUCCESS, OCITransRollback(s.svc, s.err, OCI_DEFAULT));
}

// SAVEPOINT and ROLLBACK TO [SAVEPOINT] as Oracle carries them out: a
// savepoint marks a point of the transaction (also one set before its first
// write, which takes no lock), a name set again moves, rolling back to one
// erases those after it and keeps it and the transaction, and a commit, a
// roll-back or DDL erases them all.
TEST_F(Execute, SavepointsFollowOracle) {
    Session other(dir.file("x.db"));
    const char* const never = "ORA-01086: savepoint 'A' never established in this session or is invalid\n";
    struct Step {
        const char* sql;
        const char* error = nullptr;   // null: succeeds
        bool byOther = false;          // run by the other session, committed
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* rows;   // committed at the end
    } cases[] = {
        {"the work before it stays",
         {{"insert into t values (1, 'a')"}, {"savepoint a"}, {"insert into t values (2, 'b')"},
          {"rollback to savepoint a"}, {"insert into t values (3, 'c')"}},
         "1 3"},
        {"set before the first write, without a lock",
         {{"savepoint a"}, {"insert into t values (5, 'e')", nullptr, true}, {"insert into t values (1, 'a')"},
          {"rollback to a"}, {"insert into t values (2, 'b')"}},
         "2 5"},
        {"rolled back to before the first write",
         {{"savepoint a"}, {"rollback work to savepoint a"}, {"insert into t values (1, 'a')"}},
         "1"},
        {"the transaction stays open", {{"insert into t values (1, 'a')"}, {"savepoint a"}, {"rollback to a"},
                                        {"rollback"}}, ""},
        {"quoted and unquoted names",
         {{"savepoint \"Склад 数量 المخزن 😀\""}, {"insert into t values (1, 'a')"}, {"savepoint sp_Two"},
          {"insert into t values (2, 'b')"}, {"rollback to SP_TWO"}, {"insert into t values (3, 'c')"},
          {"rollback to \"Склад 数量 المخزن 😀\""}, {"insert into t values (4, 'd')"}},
         "4"},
        {"quoted names that differ in case only are two",
         {{"savepoint \"a\""}, {"insert into t values (1, 'a')"}, {"savepoint \"A\""},
          {"insert into t values (2, 'b')"}, {"rollback to \"a\""}, {"insert into t values (3, 'c')"}},
         "3"},
        {"a name set again moves; the savepoints between stay",
         {{"savepoint a"}, {"insert into t values (1, 'a')"}, {"savepoint b"}, {"insert into t values (2, 'b')"},
          {"savepoint a"}, {"insert into t values (3, 'c')"}, {"rollback to a"}, {"rollback to b"},
          {"rollback to a", never}},
         "1"},
        {"rolling back erases the later savepoints and keeps its own",
         {{"savepoint a"}, {"insert into t values (1, 'a')"}, {"savepoint b"}, {"insert into t values (2, 'b')"},
          {"rollback to a"},
          {"rollback to b", "ORA-01086: savepoint 'B' never established in this session or is invalid\n"},
          {"insert into t values (3, 'c')"}, {"rollback to a"}, {"insert into t values (4, 'd')"}},
         "4"},
        {"a failed statement keeps them",
         {{"insert into t values (1, 'a')"}, {"savepoint a"}, {"insert into t values (2, 'b')"},
          {"insert into t values (1, 'dup')", "ORA-00001: unique constraint (SCOTT.T.ID) violated\n"},
          {"rollback to a"}},
         "1"},
        {"a commit erases them", {{"savepoint a"}, {"insert into t values (1, 'a')"}, {"commit"}, {"rollback to a", never}},
         "1"},
        {"a roll-back erases them",
         {{"insert into t values (1, 'a')"}, {"savepoint a"}, {"rollback"}, {"rollback to a", never}}, ""},
        {"DDL erases them",
         {{"savepoint a"}, {"insert into t values (1, 'a')"}, {"create table u (x number)"}, {"rollback to a", never},
          {"drop table u"}},
         "1"},
        {"none was set", {{"insert into t values (1, 'a')"}, {"rollback to a", never}}, "1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (const Step& step : k.steps) {
            SCOPED_TRACE(step.sql);
            Session& on = step.byOther ? other : s;
            const sword r = on.exec(step.sql, step.byOther ? OCI_COMMIT_ON_SUCCESS : OCI_DEFAULT);
            if (step.error) {
                EXPECT_EQ(OCI_ERROR, r);
                EXPECT_EQ(step.error, errorText(on.err));
            } else {
                EXPECT_EQ(OCI_SUCCESS, r) << errorText(on.err);
            }
        }
        ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT)) << errorText(s.err);
        std::string seen;
        for (const std::string& id : other.rows("select id from t order by id"))
            seen += (seen.empty() ? "" : " ") + id;
        EXPECT_EQ(k.rows, seen);
        ASSERT_NO_FATAL_FAILURE(s.ok("delete from t"));
    }
    // executed with OCI_COMMIT_ON_SUCCESS, a savepoint is committed away at once
    s.ok("savepoint a");
    EXPECT_EQ(OCI_ERROR, s.exec("rollback to a", OCI_DEFAULT));
    EXPECT_EQ(never, errorText(s.err));
}

TEST_F(Execute, LockWaitEndsInAnOracleError) {
    ocilite_set_lock_timeout(200);
    Session other(dir.file("x.db"));
    s.ok("insert into t values (1, 'a')", OCI_DEFAULT);
    EXPECT_EQ(OCI_ERROR, other.exec("insert into t values (2, 'b')"));
    EXPECT_EQ(54, errorCode(other.err));
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(s.svc, s.err, OCI_DEFAULT));
    EXPECT_EQ(OCI_SUCCESS, other.exec("insert into t values (2, 'b')"));
}

TEST_F(Execute, TriggerErrorsReachTheCaller) {
    s.ok("create trigger t_check before insert on t when new.id < 0 begin"
         " select raise(abort, 'ORA-20001: negative id in ''T'' ''ID''');"
         " end");
    EXPECT_EQ(OCI_ERROR, s.exec("insert into t values (-1, 'a')"));
    sb4 code = 0;
    EXPECT_EQ("ORA-20001: negative id in 'T' 'ID'\n", errorText(s.err, &code));
    EXPECT_EQ(20001, code);
}

TEST_F(Execute, AFailingStatementLeavesNoneOfItsRowsChanged) {
    s.ok("insert into t values (1, 'a')");
    s.ok("insert into t values (2, 'b')");
    s.ok("insert into t values (3, 'c')");
    // SQLite's FAIL handling would keep the rows changed before the failure; Oracle undoes the statement
    s.ok("create trigger t_fail before update on t when new.id = 3 begin"
         " select raise(fail, 'ORA-20002: row ''T'' ''ID'' refused');"
         " end");
    EXPECT_EQ(OCI_ERROR, s.exec("update t set name = 'z'"));
    EXPECT_EQ(20002, errorCode(s.err));
    EXPECT_EQ("a,b,c", s.value("select group_concat(name, ',') from (select name from t order by id)"));
    ub4 rows = 0;
    ASSERT_EQ(OCI_SUCCESS, s.exec("update t set name = 'y' where id < 3", OCI_COMMIT_ON_SUCCESS, &rows));
    EXPECT_EQ(2u, rows);
}

TEST_F(Execute, StatementHandleRules) {
    OCIStmt* st = nullptr;
    ASSERT_EQ(OCI_SUCCESS, OCIHandleAlloc(s.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr));
    // never prepared
    EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT));
    // DML with no iteration
    const char* sql = "insert into t values (1, 'a')";
    ASSERT_EQ(OCI_SUCCESS, OCIStmtPrepare(st, s.err, reinterpret_cast<const OraText*>(sql),
                                          static_cast<ub4>(strlen(sql) + 1), OCI_NTV_SYNTAX, OCI_DEFAULT));
    EXPECT_EQ(OCI_ERROR, OCIStmtExecute(s.svc, st, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT));
    EXPECT_EQ(24333, errorCode(s.err));
    // the length may include the terminating NUL, as the system passes it
    EXPECT_EQ(OCI_SUCCESS, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS))
        << errorText(s.err);
    ub2 type = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, s.err);
    EXPECT_EQ(OCI_STMT_INSERT, type);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // a text with two statements
    EXPECT_EQ(OCI_ERROR, s.exec("delete from t; delete from t"));
    EXPECT_EQ(911, errorCode(s.err));
}
