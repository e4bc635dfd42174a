// The array-fetch cursor against the client library: blocks of 100 rows, the
// end of the data, the values and their lengths, opening and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NothrowFailure.h"
#include "TaskMutex.h"
#include "cursor_support.h"

using namespace cursortest;
using testsupport::CaptureStderr;

namespace {

class CursorFetch : public CursorDb {
protected:
    void TearDown() override {
        nothrowfailure::off();
        TaskMutex::failNextLocks(0);
        TaskMutex::failNextUnlocks(0);
        CursorDb::TearDown();
    }
};

// ---- blocks of rows and the end of the data ---------------------------------------

struct RowCountCase {
    int rows;
    std::vector<int> blocks;  // values of the " lines fetched" trace lines
    int lastNextRow;          // answer of the nextRow after the last row (-99: none)
};

class CursorRowCounts : public CursorFetch,
                        public ::testing::WithParamInterface<RowCountCase> {};

TEST_P(CursorRowCounts, BringsEveryRowInBlocksOfOneHundred) {
    const RowCountCase& c = GetParam();
    numberTable(c.rows);
    auto cursor = openCursor("select id, txt from nums order by id");
    ASSERT_TRUE(cursor);
    EXPECT_EQ(2, cursor->getNbCols());

    Walk w;
    {
        Settings::_debugLevel = 5;
        CaptureStderr capture;
        w = walk(*cursor);
        Settings::_debugLevel = 0;
        EXPECT_EQ(c.blocks, fetchedBlocks(capture.text()));
    }
    EXPECT_EQ(numbers(1, c.rows), w.firstColumn);
    EXPECT_EQ(0, w.lastHasValue);
    EXPECT_EQ(c.lastNextRow, w.lastNextRow);
    EXPECT_EQ(1, cursor->_endOfData);
    EXPECT_EQ(c.rows, cursor->_totalRows);

    // The end of the data was recorded, then the row-count check cleared it.
    EXPECT_EQ(0, cnx->_dbError->_status);
    EXPECT_EQ(0, cnx->_dbError->_code);

    // Past the end the cursor stays at the end.
    EXPECT_EQ(0, cursor->nextRow());
    EXPECT_EQ(0, cursor->hasValue());
    EXPECT_EQ(nullptr, cursor->getValue(0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorRowCounts,
    ::testing::Values(RowCountCase{0, {0}, -99}, RowCountCase{1, {1}, 0},
                      RowCountCase{99, {99}, 0}, RowCountCase{100, {100, 0}, 1},
                      RowCountCase{101, {100, 1}, 0}, RowCountCase{250, {100, 100, 50}, 0}),
    [](const ::testing::TestParamInfo<RowCountCase>& info) {
        return "Rows" + std::to_string(info.param.rows);
    });

// Oracle's place for NULLs, whichever block of 100 rows they fall in: last
// ascending (the second block), first descending (the first).
TEST_F(CursorFetch, NullsComeLastAscendingAndFirstDescending) {
    valsTable(150);
    for (const char* sql : {"select id, v from vals order by v, id",
                            "select id, v from vals order by v desc, id"}) {
        auto cursor = openCursor(sql);
        ASSERT_TRUE(cursor);
        EXPECT_EQ(nullsOrder(150, strstr(sql, "desc") != nullptr), walk(*cursor).firstColumn)
            << sql;
    }
}

// ---- a failed execution or array fetch ---------------------------------------------

// A caller that reads on after the failure never gets a row of a wrong
// position, nor a row twice: the cursor answers failure, without asking the
// client, until it is opened again.
TEST_F(CursorFetch, AfterAFailedFetchNoFurtherRowIsServed) {
    numberTable(FAILED_ROWS);
    for (const FailedFetch& k : failedFetches) {
        SCOPED_TRACE(std::string(k.entry) + " " + std::to_string(k.nth));
        auto cursor = openCursor("select id from nums order by id");
        ASSERT_TRUE(cursor);
        ASSERT_EQ(0, ocilite_inject(k.entry, k.nth, 1, OCI_ERROR, 1013, nullptr));
        Walk w = walk(*cursor);
        EXPECT_EQ(numbers(1, k.served), w.firstColumn);
        EXPECT_EQ(0, w.lastHasValue);
        EXPECT_EQ(0, cursor->isValid());
        EXPECT_EQ(1013, cnx->_dbError->getNativCode());

        startJournal();
        std::vector<std::string> after;
        for (int i = 0; i < FAILED_ROWS; ++i) {
            int next = cursor->nextRow();
            int has = cursor->hasValue();
            char* v = cursor->getValue(0, nullptr);
            if (next == 1 || has == 1 || v != nullptr) after.push_back(v ? v : "<null>");
        }
        stopJournal();
        EXPECT_EQ(std::vector<std::string>{}, after) << "after row " << k.served;
        EXPECT_EQ(0, cursor->isValid());
        EXPECT_EQ(1013, cnx->_dbError->getNativCode());
        EXPECT_EQ(0u, ocilite_journal_count(nullptr)) << journalText();

        // A new opening serves every row again.
        ASSERT_EQ(1, cursor->open("select id from nums order by id"));
        EXPECT_EQ(numbers(1, FAILED_ROWS), walk(*cursor).firstColumn);
        EXPECT_EQ(1, cursor->isValid());
    }
}

// The calls of the opening, of the first access and of an array fetch, with
// their arguments: nothing is executed before the first access, which
// executes with 100 iterations; the next array is fetched 100 rows at a time.
TEST_F(CursorFetch, CallsOfTheOpeningTheFirstAccessAndAnArrayFetch) {
    numberTable(150);
    auto cursor = std::unique_ptr<CursorSGBD>(cnx->newCursor_m());
    ASSERT_TRUE(cursor);
    startJournal();
    ASSERT_EQ(1, cursor->open_m("select id, txt from nums order by id"));
    EXPECT_EQ(1, cursor->getReadyToFetch());
    const std::string stmt = "stmt=" + addressText(cursor->getStmthp());
    const std::string svc = "svc=" + addressText(cnx->_svchp);
    const std::string handle = "handle=" + addressText(cursor->getStmthp());
    std::vector<connexiontest::ExpectedCall> expected = {
        {"OCIHandleAlloc", {"parent=" + addressText(cnx->_envhp), " type=4 "}},
        {"OCIStmtPrepare", {stmt, "sql=\"select id, txt from nums order by id\" language=1 mode=0x0 "}},
        {"OCIStmtExecute", {svc, stmt, " iters=0 rowoff=0 mode=0x10 "}},
        {"OCIAttrGet", {handle, " htype=4 attr=18 "}},
    };
    const char* sizes[] = {" size=23 ", " size=21 "};  // NUMBER(10) is 22 bytes, VARCHAR2(20) 20
    for (int p = 1; p <= 2; ++p) {
        std::string pos = " pos=" + std::to_string(p) + " ";
        expected.push_back({"OCIParamGet", {handle, " htype=4" + pos}});
        expected.push_back({"OCIAttrGet", {" htype=53 attr=2 "}});   // data type
        expected.push_back({"OCIAttrGet", {" htype=53 attr=4 "}});   // name
        expected.push_back({"OCIAttrGet", {" htype=53 attr=1 "}});   // data size
        expected.push_back({"OCIDefineByPos", {stmt, pos, "dty=5", sizes[p - 1], "mode=0x0 "}});
    }
    connexiontest::expectCalls(expected);

    ocilite_journal_clear();
    EXPECT_EQ(1, cursor->hasValue());
    EXPECT_EQ(0, cursor->getReadyToFetch());
    connexiontest::expectCalls({
        {"OCIStmtExecute", {svc, stmt, " iters=100 rowoff=0 mode=0x20 "}},
        {"OCIAttrGet", {handle, " htype=4 attr=9 "}},  // row count
    });

    for (int row = 1; row < 100; ++row) ASSERT_EQ(1, cursor->nextRow());
    ocilite_journal_clear();
    EXPECT_EQ(1, cursor->nextRow());
    // The array that meets the end of the data is followed by the roll-back
    // of the session, outside a transaction.
    connexiontest::expectCalls({
        {"OCIStmtFetch", {stmt, " nrows=100 orientation=2 mode=0x0 -> 100"}},
        {"OCITransRollback", {svc, " flags=0x0 "}},
        {"OCIAttrGet", {handle, " htype=4 attr=9 "}},
    });
    EXPECT_STREQ("101", cursor->getValue(0, nullptr));
    EXPECT_EQ(50, cursor->_rowsInBuffer);
}

TEST_F(CursorFetch, EndOfDataRollsBackOutsideATransactionOnly) {
    numberTable(150);
    ocilite_journal_enable(1);

    // Outside a transaction: the fetch that meets the end is followed by a
    // roll-back of the session.
    ocilite_journal_clear();
    {
        auto cursor = openCursor("select id from nums order by id");
        ASSERT_TRUE(cursor);
        EXPECT_EQ(150u, walk(*cursor).firstColumn.size());
    }
    std::string text = journalText();
    size_t fetchAtEnd = text.find("OCIStmtFetch");
    ASSERT_NE(std::string::npos, fetchAtEnd) << text;
    EXPECT_NE(std::string::npos, text.find("OCITransRollback", fetchAtEnd)) << text;

    // Inside one: no roll-back; the transaction's own row is read and kept.
    ASSERT_EQ(1, cnx->startTransaction());
    exec("insert into nums values (151, 'row 151')");
    ocilite_journal_clear();
    {
        auto cursor = openCursor("select id from nums order by id");
        ASSERT_TRUE(cursor);
        EXPECT_EQ(numbers(1, 151), walk(*cursor).firstColumn);
    }
    EXPECT_EQ(0u, ocilite_journal_count("OCITransRollback")) << journalText();
    ASSERT_EQ(1, cnx->commit());

    auto other = connect(1);
    CursorSGBD check(*other);
    ASSERT_EQ(1, check.open("select id from nums"));
    EXPECT_EQ(151u, walk(check).firstColumn.size());
}

// ---- values --------------------------------------------------------------------------

class CursorValues : public CursorFetch {
protected:
    void SetUp() override {
        CursorFetch::SetUp();
        exec("create table vals (name varchar2(10), n number, d date, note varchar2(5), "
             "big long)");
        exec("insert into vals values ('abc', 42, "
             "to_date('2024/02/29 13:45:07', 'YYYY/MM/DD HH24:MI:SS'), NULL, 'long text')");
    }
};

TEST_F(CursorValues, ColumnsTakeTheDescribedTypesAndTextSizes) {
    auto cursor = openCursor("select name, n, d, note, big from vals");
    ASSERT_TRUE(cursor);
    ASSERT_EQ(5, cursor->getNbCols());
    ASSERT_NE(nullptr, cursor->_columns);

    struct Expected { const char* name; int type; int size; };
    const Expected expected[] = {{"NAME", 1, 11}, {"D", 12, 21}, {"NOTE", 1, 6},
                                 {"BIG", 8, TEXT_DEFAULT_SIZE + 1}};
    const int index[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const Column& column = cursor->_columns[index[i]];
        EXPECT_EQ(expected[i].name, column._name);
        EXPECT_EQ(expected[i].type, column._type) << column._name;
        EXPECT_EQ(expected[i].size, column._size) << column._name;
        EXPECT_EQ(100, column._maxValues) << column._name;  // 100 rows a fetch
        EXPECT_NE(nullptr, column._definep) << column._name;
    }
    EXPECT_EQ(2, cursor->_columns[1]._type);
}

TEST_F(CursorValues, GetValueGivesTextsLengthsNullsAndDatesInTheSessionFormat) {
    auto cursor = openCursor("select name, n, d, note, big from vals");
    ASSERT_TRUE(cursor);

    // The first access, here a getValue, executes the query.  A NULL is a
    // null value of length 0.
    struct Expected { int col; const char* text; int len; };
    const Expected values[] = {
        {0, "abc", 3}, {1, "42", 2}, {2, "2024/02/29 13:45:07", 19}, {3, nullptr, 0},
        {4, "long text", 9}};
    int len = -1;
    for (const Expected& v : values) {
        len = -1;
        char* text = cursor->getValue(v.col, &len);
        if (v.text) {
            ASSERT_NE(nullptr, text) << v.col;
            EXPECT_STREQ(v.text, text);
        } else {
            EXPECT_EQ(nullptr, text) << v.col;
        }
        EXPECT_EQ(v.len, len) << v.col;
    }

    // A null length pointer is allowed.
    EXPECT_STREQ("abc", cursor->getValue(0, nullptr));

    // Bad column numbers: null, and the length is not written.
    for (int col : {-1, 5, 1000}) {
        len = 77;
        EXPECT_EQ(nullptr, cursor->getValue(col, &len)) << col;
        EXPECT_EQ(77, len) << col;
    }

    // After the last row there is no value.
    EXPECT_EQ(0, cursor->nextRow());
    len = 77;
    EXPECT_EQ(nullptr, cursor->getValue(0, &len));
    EXPECT_EQ(77, len);
}

// A DATE comes back in the session's form, in at most 20 characters: the
// library's form (19) and any other up to 20 whole, a longer one cut to its
// first 20 without an error.
TEST_F(CursorValues, DatesComeBackInTheSessionFormInAtMost20Characters) {
    const struct {
        const char* form;  // null: the library's
        const char* text;
    } cases[] = {
        {nullptr, "2024/02/29 13:45:07"},
        {"DD.MM.YYYY", "29.02.2024"},
        {"YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"", "2024-02-29T13:45:07Z"},
        {"Day DD Month YYYY HH24:MI", "Thursday  29 Februar"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.form ? k.form : "the library's form");
        if (k.form) exec(std::string("alter session set nls_date_format = '") + k.form + "'");
        auto cursor = openCursor("select d, name from vals");
        ASSERT_TRUE(cursor);
        ASSERT_EQ(1, cursor->hasValue());
        int len = -1;
        const char* text = cursor->getValue(0, &len);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(std::string(k.text), text);
        EXPECT_EQ(static_cast<int>(std::strlen(k.text)), len);
        EXPECT_STREQ("abc", cursor->getValue(1, nullptr));
    }
}

// The length answered: the client's length r while the text's length s does
// not pass it, else s while it fits the element's size z, else z.
TEST_F(CursorValues, GetValueLengthRules) {
    auto cursor = openCursor("select name from vals");
    ASSERT_TRUE(cursor);
    ASSERT_EQ(1, cursor->hasValue());
    Column& column = cursor->_columns[0];
    ASSERT_EQ(11, column._size);
    struct Case { const char* name; int reported; bool unterminated; int len; };
    const Case cases[] = {
        {"client length above the text's", 7, false, 7},
        {"client length below the text's", 1, false, 3},
        {"client length 0", 0, false, 3},
        {"text filling its element without terminator", 0, true, 11},
    };
    for (const Case& k : cases) {
        std::memcpy(column._values, "abc", 4);
        if (k.unterminated) std::memset(column._values, 'x', column._size);
        column._lengths[0] = static_cast<ub2>(k.reported);
        int len = -1;
        EXPECT_NE(nullptr, cursor->getValue(0, &len)) << k.name;
        EXPECT_EQ(k.len, len) << k.name;
    }
}

TEST_F(CursorValues, ATruncatedValueStaysInsideItsElement) {
    // An expression wider than its described size must come back cut and
    // terminated, with a length that does not pass the element.
    exec("create table wide (t varchar2(4))");
    exec("insert into wide values ('abcd')");
    auto cursor = openCursor("select t from wide");
    ASSERT_TRUE(cursor);
    int len = -1;
    char* v = cursor->getValue(0, &len);
    ASSERT_NE(nullptr, v);
    EXPECT_STREQ("abcd", v);
    EXPECT_EQ(4, len);
    EXPECT_LE(len, cursor->_columns[0]._size);
}

TEST_F(CursorFetch, ColumnsSizedInCharactersComeBackWhole) {
    // n characters of UTF-8 take up to 4n bytes: buffers made from the
    // described sizes must hold every value of such a column whole.
    exec("create table names (a varchar2(10 char), e char(4 char), d nvarchar2(10))");
    const std::string arabic = u8"السلامعليك", emoji = u8"😀𝄞😀𝄞", devanagari = u8"नमस्तेदुनि";
    exec("insert into names values ('" + arabic + "', '" + emoji + "', '" + devanagari + "')");
    auto cursor = openCursor("select a, e, d from names");
    ASSERT_TRUE(cursor);
    const std::string* values[] = {&arabic, &emoji, &devanagari};
    for (int col = 0; col < 3; ++col) {
        int len = -1;
        char* v = cursor->getValue(col, &len);
        ASSERT_NE(nullptr, v) << col;
        EXPECT_EQ(*values[col], v) << col;
        EXPECT_EQ(static_cast<int>(values[col]->size()), len) << col;
    }
}

// ---- opening ---------------------------------------------------------------------------

TEST_F(CursorFetch, ACursorIsADependentOfItsConnectionForItsWholeLife) {
    CursorSGBD* cursor = cnx->newCursor();
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(1u, cnx->_dependents.count(static_cast<ConnexionDependent*>(cursor)));
    EXPECT_EQ(1, cursor->getCursorType());
    EXPECT_EQ(0, cursor->hasParameters());
    EXPECT_EQ(100, cursor->_arraySize);
    EXPECT_EQ(nullptr, cursor->getStmthp());
    delete cursor;
    EXPECT_TRUE(cnx->_dependents.empty());
}

TEST_F(CursorFetch, FailedOpeningsLeaveTheCursorNotReadyWithTheErrorRecorded) {
    numberTable(3);
    auto cursor = std::unique_ptr<CursorSGBD>(cnx->newCursor_m());
    ASSERT_TRUE(cursor);

    EXPECT_EQ(0, cursor->open_m("select id from no_such_table"));
    EXPECT_EQ(942, cnx->_dbError->_nativCode) << cnx->_dbError->_nativMessage;
    EXPECT_EQ(0, cursor->getReadyToFetch());
    EXPECT_EQ(0, cursor->hasValue());
    EXPECT_EQ(nullptr, cursor->getValue(0, nullptr));

    // An empty text fails without calling the client.
    ocilite_journal_enable(1);
    ocilite_journal_clear();
    EXPECT_EQ(0, cursor->open(""));
    EXPECT_EQ(0, cursor->open(static_cast<const char*>(nullptr)));
    EXPECT_EQ(0u, ocilite_journal_count("OCIStmtPrepare"));
    EXPECT_EQ(0, cursor->getReadyToFetch());

    // The same cursor opens afterwards.
    EXPECT_EQ(1, cursor->open("select id from nums order by id"));
    EXPECT_EQ(numbers(1, 3), walk(*cursor).firstColumn);
}

TEST_F(CursorFetch, ReopeningStartsTheRowsAfresh) {
    numberTable(150);
    long statements = ocilite_live_handles(OCI_HTYPE_STMT);
    long params = ocilite_live_handles(OCI_DTYPE_PARAM);
    auto cursor = openCursor("select id from nums order by id");
    ASSERT_TRUE(cursor);
    EXPECT_EQ(numbers(1, 150), walk(*cursor).firstColumn);

    ASSERT_EQ(1, cursor->open("select id from nums where id <= 120 order by id"));
    EXPECT_EQ(numbers(1, 120), walk(*cursor).firstColumn);

    // Reopened halfway through.
    ASSERT_EQ(1, cursor->open("select id from nums order by id"));
    EXPECT_EQ(numbers(1, 130), walk(*cursor, 130).firstColumn);
    ASSERT_EQ(1, cursor->open("select id from nums order by id"));
    EXPECT_EQ(numbers(1, 150), walk(*cursor).firstColumn);

    // Each opening replaced the statement handle of the one before.
    EXPECT_EQ(statements + 1, ocilite_live_handles(OCI_HTYPE_STMT));
    cursor.reset();
    EXPECT_EQ(statements, ocilite_live_handles(OCI_HTYPE_STMT));
    EXPECT_EQ(params, ocilite_live_handles(OCI_DTYPE_PARAM));
}

TEST_F(CursorFetch, ANameLongerThan4096BytesIsCut) {
    exec("create table one (x number)");
    exec("insert into one values (1)");
    std::string alias(5000, 'A');
    auto cursor = openCursor("select x as " + alias + " from one");
    ASSERT_TRUE(cursor);
    ASSERT_EQ(1, cursor->getNbCols());
    EXPECT_EQ(alias.substr(0, 4096), cursor->_columns[0]._name);
    EXPECT_STREQ("1", cursor->getValue(0, nullptr));
}

TEST_F(CursorFetch, LockFailuresOfTheLockingForms) {
    numberTable(2);
    size_t before = cnx->_dependents.size();

    TaskMutex::failNextLocks(1);
    EXPECT_EQ(nullptr, cnx->newCursor_m());
    EXPECT_EQ(before, cnx->_dependents.size());

    // A failed release still hands the new cursor out.
    TaskMutex::failNextUnlocks(1);
    std::unique_ptr<CursorSGBD> cursor;
    {
        Settings::_debugLevel = 5;
        CaptureStderr capture;
        cursor.reset(cnx->newCursor_m());
        Settings::_debugLevel = 0;
        EXPECT_EQ(std::string::npos, capture.text().find("Connexion::newCursor_m() Success"));
    }
    ASSERT_TRUE(cursor);

    ocilite_journal_enable(1);
    ocilite_journal_clear();
    TaskMutex::failNextLocks(1);
    EXPECT_EQ(0, cursor->open_m("select id from nums"));
    EXPECT_EQ(0u, ocilite_journal_count(nullptr));
    EXPECT_EQ(0, cursor->getReadyToFetch());

    // The opening ran, but the failed release makes the answer 0.
    TaskMutex::failNextUnlocks(1);
    EXPECT_EQ(0, cursor->open_m("select id from nums order by id"));
    EXPECT_EQ(numbers(1, 2), walk(*cursor).firstColumn);

    // The two refused releases left the connection's lock held twice.
    EXPECT_EQ(0, cnx->_mutex->Unlock());
    EXPECT_EQ(0, cnx->_mutex->Unlock());
}

TEST_F(CursorFetch, ShortMemoryFailsTheOpeningCleanly) {
    numberTable(120);
    auto cursor = std::unique_ptr<CursorSGBD>(cnx->newCursor());
    ASSERT_TRUE(cursor);

    const char* sql = "select id, txt from nums order by id";
    nothrowfailure::resetCount();
    ASSERT_EQ(1, cursor->open(sql));
    int allocations = nothrowfailure::count();
    ASSERT_GT(allocations, 0);

    // Each non-throwing allocation of the opening fails in turn: the opening
    // either copes with it or answers 0 with no cursor ready; the column
    // buffers cannot be done without.
    int failures = 0;
    for (int k = 0; k < allocations; ++k) {
        nothrowfailure::failAfter(k);
        int opened = cursor->open(sql);
        nothrowfailure::off();
        if (opened == 1) {
            EXPECT_EQ(numbers(1, 120), walk(*cursor).firstColumn) << k;
        } else {
            EXPECT_EQ(0, opened);
            EXPECT_EQ(0, cursor->getReadyToFetch()) << k;
            EXPECT_EQ(0, cursor->hasValue()) << k;
            EXPECT_EQ(nullptr, cursor->getValue(0, nullptr)) << k;
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
    ASSERT_EQ(1, cursor->open(sql));
    EXPECT_EQ(numbers(1, 120), walk(*cursor).firstColumn);

    // No cursor when the cursor itself cannot be allocated.
    nothrowfailure::failAfter(0);
    EXPECT_EQ(nullptr, cnx->newCursor());
    nothrowfailure::off();
}

TEST_F(CursorFetch, CreateColumnsReportsAFailedArray) {
    CursorSGBD cursor(*cnx);
    Settings::_debugLevel = 1;
    CaptureStderr capture;
    nothrowfailure::failAfter(0);
    EXPECT_EQ(0, cursor.createColumns(3));
    nothrowfailure::off();
    Settings::_debugLevel = 0;
    EXPECT_EQ(nullptr, cursor._columns);
    EXPECT_NE(std::string::npos,
              capture.text().find("[CursorSGBD::createColumns] unable to create columns ("));
}

}  // namespace
