// Sequences: CREATE/DROP SEQUENCE, NEXTVAL and CURRVAL, values never rolled
// back and shared by every connection to the database.
#include "translator_support.h"

#include <algorithm>
#include <set>
#include <thread>

using ocilite_test::Db;
using ocilite_test::ScratchDir;

namespace {

// Each test gets a fresh scratch directory and opens session a on s.db there; members initialise
// in declaration order, so dir exists before path is built and path before a opens it.
class SequencesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string path = dir.path() + "/s.db";
    Db a{path};
};

// After create, s has no current value in a, so CURRVAL fails with ORA-08002 until the first
// NEXTVAL; names match whatever their case.
TEST_F(SequencesTest, NextvalCurrvalAndTheirErrors) {
    EXPECT_EQ("ORA-02289: sequence does not exist", a.value("select s.nextval from dual"));
    EXPECT_EQ("ORA-02289: sequence does not exist", a.value("select s.currval from dual"));
    a.exec("create sequence s");
    EXPECT_EQ("ORA-08002: sequence S.CURRVAL is not yet defined in this session",
              a.value("select s.currval from dual"));
    EXPECT_EQ("1", a.value("select s.nextval from dual"));
    EXPECT_EQ("2", a.value("select S.NEXTVAL from dual"));
    EXPECT_EQ("2", a.value("select s.currval from dual"));
    // CURRVAL belongs to the session.
    Db b(path);
    EXPECT_EQ("ORA-08002: sequence S.CURRVAL is not yet defined in this session",
              b.value("select s.currval from dual"));
    // b gets 3, not 1, because a's two draws (1 and 2) are visible to every connection, while a's
    // CURRVAL stays at its own last draw, 2.
    EXPECT_EQ("3", b.value("select s.nextval from dual"));
    EXPECT_EQ("2", a.value("select s.currval from dual"));
    // Rows of one statement take one value each.
    a.exec("create table t (id number, k varchar2(5))");
    a.exec("create table src (k varchar2(5))");
    a.exec("insert into src values ('a')");
    a.exec("insert into src values ('b')");
    // One INSERT...SELECT over the two src rows draws twice, giving 4 and 5 after b's 3; the
    // ordered subquery keeps group_concat's output order fixed.
    a.exec("insert into t select s.nextval, k from src");
    EXPECT_EQ("4,5", a.value("select group_concat(id) from (select id from t order by id)"));
    // DROP
    a.exec("drop sequence s");
    EXPECT_EQ("ORA-02289: sequence does not exist", a.value("select s.nextval from dual"));
    EXPECT_EQ("ORA-02289: sequence does not exist", a.value("select s.currval from dual"));
    // run returns the error text rather than failing the test, so dropping a missing sequence can
    // be compared with ORA-02289.
    EXPECT_EQ("ORA-02289: sequence does not exist", a.run("drop sequence s"));
}

TEST_F(SequencesTest, NeverRolledBack) {
    a.exec("create sequence s");
    a.exec("create table t (id number)");
    // The transaction is opened on the raw SQLite handle, so its ROLLBACK undoes the two inserted
    // rows but not the values 1 and 2 they drew.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(a.db(), "BEGIN", nullptr, nullptr, nullptr));
    a.exec("insert into t values (s.nextval)");
    a.exec("insert into t values (s.nextval)");
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(a.db(), "ROLLBACK", nullptr, nullptr, nullptr));
    EXPECT_EQ("0", a.value("select count(*) from t"));
    EXPECT_EQ("3", a.value("select s.nextval from dual"));
    // Nor by a statement that fails after taking its value.
    EXPECT_NE("", a.run("insert into t values (s.nextval, 'too many')"));
    // 4 is one past the 3 drawn above, so the failed insert left no gap and rolled nothing back.
    EXPECT_EQ("4", a.value("select s.nextval from dual"));
}

TEST_F(SequencesTest, SharedByConnectionsWhileTheDatabaseIsLocked) {
    a.exec("create sequence s");
    a.exec("create table t (id number)");
    Db b(path);
    // a holds the database's write lock; both sessions still draw values.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(a.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    a.exec("insert into t values (s.nextval)");
    EXPECT_EQ("2", b.value("select s.nextval from dual"));
    EXPECT_EQ("3", a.value("select s.nextval from dual"));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(a.db(), "COMMIT", nullptr, nullptr, nullptr));
    // The values outlive the sessions.
    {
        Db c(path);
        // A new connection opened after the commit continues at 4, so the counter is kept on disk,
        // not in either session.
        EXPECT_EQ("4", c.value("select s.nextval from dual"));
    }
    // Sessions in parallel threads never get the same value.
    std::vector<long long> va, vb;
    // Each thread opens its own Db on the same path and draws 150 values into its own vector; this
    // is captured only to reach path.
    auto draw = [this](std::vector<long long>& out) {
        Db d(path);
        for (int i = 0; i < 150; ++i) out.push_back(std::stoll(d.value("select s.nextval from dual")));
    };
    std::thread t1(draw, std::ref(va)), t2(draw, std::ref(vb));
    t1.join();
    t2.join();
    std::set<long long> all(va.begin(), va.end());
    all.insert(vb.begin(), vb.end());
    // 300 distinct values over two threads means no value was handed out twice.
    EXPECT_EQ(300u, all.size());
    // Counting from the 4 drawn by c, 300 draws cover 5 through 304, so the set's smallest and
    // largest are exactly those.
    EXPECT_EQ(5, *all.begin());
    EXPECT_EQ(304, *all.rbegin());
    // Values drawn by one session rise in the order it drew them, even when the other thread's
    // draws fall between them.
    EXPECT_TRUE(std::is_sorted(va.begin(), va.end()));
}

TEST_F(SequencesTest, Options) {
    // With start 10 and step 5, the values 10, 15 and 20 reach MAXVALUE; the fourth draw fails
    // with ORA-08004 and does not reset CURRVAL, which stays 20.
    a.exec("create sequence up start with 10 increment by 5 maxvalue 20 nocache nocycle");
    EXPECT_EQ("10", a.value("select up.nextval from dual"));
    EXPECT_EQ("15", a.value("select up.nextval from dual"));
    EXPECT_EQ("20", a.value("select up.nextval from dual"));
    EXPECT_EQ("ORA-08004: sequence UP.NEXTVAL exceeds MAXVALUE and cannot be instantiated",
              a.value("select up.nextval from dual"));
    EXPECT_EQ("20", a.value("select up.currval from dual"));
    // A descending sequence with no START WITH begins at its MAXVALUE 1, then goes 1, -1, -3; the
    // next value, -5, is below MINVALUE -3.
    a.exec("create sequence down increment by -2 minvalue -3 maxvalue 1");
    EXPECT_EQ("1", a.value("select down.nextval from dual"));
    EXPECT_EQ("-1", a.value("select down.nextval from dual"));
    EXPECT_EQ("-3", a.value("select down.nextval from dual"));
    EXPECT_EQ("ORA-08004: sequence DOWN.NEXTVAL goes below MINVALUE and cannot be instantiated",
              a.value("select down.nextval from dual"));
    // CYCLE wraps from MAXVALUE 3 back to MINVALUE 1, so five draws read 1,2,3,1,2; CACHE 2 does
    // not change the values seen.
    a.exec("create sequence ring minvalue 1 maxvalue 3 cycle cache 2");
    std::string seen;
    for (int i = 0; i < 5; ++i) seen += a.value("select ring.nextval from dual");
    EXPECT_EQ("12312", seen);
    // A quoted name keeps its case, so "Mixed" exists while the unquoted mixed folds to MIXED and
    // is not found.
    a.exec("create sequence \"Mixed\"");
    EXPECT_EQ("1", a.value("select \"Mixed\".nextval from dual"));
    EXPECT_EQ("ORA-02289: sequence does not exist", a.value("select mixed.nextval from dual"));
}

TEST_F(SequencesTest, CreateErrors) {
    a.exec("create sequence s");
    a.exec("create table tab (x number)");
    // Each case pairs a failing statement with the exact ORA text run must return; the failing
    // message is tagged with its SQL.
    const struct {
        const char* sql;
        const char* error;
    } cases[] = {
        {"create sequence s", "ORA-00955: name is already used by an existing object"},
        {"create sequence tab", "ORA-00955: name is already used by an existing object"},
        {"create sequence z increment by 0", "ORA-04002: INCREMENT must be a non-zero integer"},
        {"create sequence z minvalue 5 maxvalue 5", "ORA-04004: MINVALUE must be less than MAXVALUE"},
        {"create sequence z start with 0", "ORA-04006: START WITH cannot be less than MINVALUE"},
        {"create sequence z start with 9 maxvalue 5", "ORA-04008: START WITH cannot be more than MAXVALUE"},
        {"create sequence z start with 10000000000000000000000000000",
         "ORA-04003: sequence parameter START WITH exceeds maximum size allowed (28 digits)"},
        {"create sequence z maxvalue 99999999999999999999999999999",
         "ORA-04003: sequence parameter MAXVALUE exceeds maximum size allowed (28 digits)"},
        {"create sequence z increment by -10000000000000000000000000000",
         "ORA-04003: sequence parameter INCREMENT exceeds maximum size allowed (28 digits)"},
    };
    // A sequence name already used by the table tab is refused like a duplicate sequence; START
    // WITH 0 fails because the default MINVALUE is 1; each 28-digit check is given a value of 29
    // digits.
    for (const auto& c : cases) EXPECT_EQ(c.error, a.run(c.sql)) << c.sql;
    // None of the failed creates touched s, whose first value is still 1.
    EXPECT_EQ("1", a.value("select s.nextval from dual"));
}

// Oracle's sequences reach 28 digits: every value is handed out exactly,
// past 64 bits too, by every session, up to the limits.
TEST_F(SequencesTest, ValuesToTwentyEightDigitsExactly) {
    // big starts one below the signed 64-bit maximum 9223372036854775807, so the four draws cross
    // it: 806, 807, 808, 809.
    a.exec("create sequence big start with 9223372036854775806");
    // top starts one below the default MAXVALUE of 28 nines, so only two draws succeed, and they
    // alternate between sessions.
    a.exec("create sequence top start with 9999999999999999999999999998");
    // low steps by -5 from -999999999999999999999999990, so -995 succeeds and the next value,
    // -1000, would fall below MINVALUE.
    a.exec("create sequence low increment by -5 start with -999999999999999999999999990 "
           "minvalue -999999999999999999999999999");
    // huge steps by 10^27, so its third value, 2000000000000000000000000001, already passes 64
    // bits after two draws.
    a.exec("create sequence huge start with 1 increment by 1000000000000000000000000000");
    Db b(path);
    const struct {
        Db* db;
        const char* sql;
        const char* value;
    } steps[] = {
        {&a, "select big.nextval from dual", "9223372036854775806"},
        {&b, "select big.nextval from dual", "9223372036854775807"},
        {&a, "select big.nextval from dual", "9223372036854775808"},
        {&b, "select big.nextval from dual", "9223372036854775809"},
        {&a, "select big.currval from dual", "9223372036854775808"},
        {&a, "select top.nextval from dual", "9999999999999999999999999998"},
        {&b, "select top.nextval from dual", "9999999999999999999999999999"},
        {&a, "select top.nextval from dual",
         "ORA-08004: sequence TOP.NEXTVAL exceeds MAXVALUE and cannot be instantiated"},
        {&a, "select low.nextval from dual", "-999999999999999999999999990"},
        {&a, "select low.nextval from dual", "-999999999999999999999999995"},
        {&a, "select low.nextval from dual",
         "ORA-08004: sequence LOW.NEXTVAL goes below MINVALUE and cannot be instantiated"},
        {&a, "select huge.nextval from dual", "1"},
        {&a, "select huge.nextval from dual", "1000000000000000000000000001"},
        {&a, "select huge.nextval from dual", "2000000000000000000000000001"},
    };
    for (const auto& st : steps) EXPECT_EQ(st.value, st.db->value(st.sql)) << st.sql;
}

// A sequence file written before values passed 64 bits (INTEGER columns)
// keeps its sequences, whose values then go on exactly.
TEST_F(SequencesTest, OldSequenceFilesKeepTheirValues) {
    sqlite3* old = nullptr;
    // The sequence table lives in a separate file named path plus -seq; it is created here with
    // INTEGER columns, as older files had.
    ASSERT_EQ(SQLITE_OK, sqlite3_open((path + "-seq").c_str(), &old));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(old,
                                      "CREATE TABLE ocilite_sequences(name TEXT PRIMARY KEY, last_value INTEGER,"
                                      " start_value INTEGER NOT NULL, increment_by INTEGER NOT NULL,"
                                      " min_value INTEGER NOT NULL, max_value INTEGER NOT NULL,"
                                      " cycle_flag INTEGER NOT NULL, cache_size INTEGER NOT NULL);"
                                      "INSERT INTO ocilite_sequences VALUES ('OLD', 9223372036854775805, 1, 1, 1,"
                                      " 9223372036854775807, 0, 20)",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(old);
    // last_value 9223372036854775805 gives 806, then 807, which equals max_value, so the third
    // draw fails with ORA-08004.
    EXPECT_EQ("9223372036854775806", a.value("select old.nextval from dual"));
    EXPECT_EQ("9223372036854775807", a.value("select old.nextval from dual"));
    EXPECT_EQ("ORA-08004: sequence OLD.NEXTVAL exceeds MAXVALUE and cannot be instantiated",
              a.value("select old.nextval from dual"));
    a.exec("create sequence fresh start with 9223372036854775808");
    EXPECT_EQ("9223372036854775808", a.value("select fresh.nextval from dual"));
    // A temporary second session on the same path continues fresh from 808 to 809, past 64 bits,
    // in the same file.
    EXPECT_EQ("9223372036854775809", Db(path).value("select fresh.nextval from dual"));
}

TEST(SequencesMemoryTest, InMemoryDatabaseKeepsItsOwnSequences) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    {
        // SqlSession is driven directly: translate turns the Oracle text into a Translation, and
        // runSpecial executes CREATE SEQUENCE, which has no plain SQL form.
        ocilite::SqlSession s(db, ":memory:");
        ocilite::Translation t;
        ocilite::OraError e;
        const char* create = "create sequence m start with 7";
        ASSERT_TRUE(s.translate(create, strlen(create), t, e));
        ASSERT_TRUE(s.runSpecial(t, e)) << e.text;
        const char* q = "select m.nextval from dual";
        // The NEXTVAL query translates to SQL that SQLite can prepare and step on the same handle,
        // yielding the start value 7.
        ASSERT_TRUE(s.translate(q, strlen(q), t, e));
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, t.sql.c_str(), -1, &st, nullptr));
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
        EXPECT_EQ(7, sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
    }
    // The session's block closes first, so the session is gone before its database handle is
    // closed.
    sqlite3_close(db);
}

}  // namespace
