// The scrollable cursor against our client: every row served from its spool
// file, positioning backwards and forwards, the search by prefix, and the
// spool's own failures (rows too large, a full disk, a re-execution, an
// ended session).  Each test runs in a temporary current directory, where
// the spool files go, and checks that none is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BackCursor.h"
#include "cursor_support.h"

using namespace cursortest;
using testsupport::CaptureStderr;
using testsupport::splitLines;
using connexiontest::indexOf;

namespace {

const int ROWS = 250;
const char* const QUERY = "select id, txt, note from r order by id";

// Row i (from 0) of table R: id i + 1, a text, and a note that is NULL, ''
// (also NULL to Oracle) or a text.
std::string noteOf(int i) {
    int id = i + 1;
    return (id % 5 == 0 || id % 5 == 1) ? "" : "n" + std::to_string(id);
}

std::vector<std::string> spoolFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

class BackCursorTest : public CursorDb {
protected:
    void TearDown() override {
        EXPECT_TRUE(spoolFiles(spoolDir.path()).empty()) << "a spool file was left behind";
        ocilite_set_latency(nullptr, 0);
        CursorDb::TearDown();
    }

    void table(int n) {
        exec("create table r (id number(10), txt varchar2(40), note varchar2(20))");
        ASSERT_EQ(1, cnx->startTransaction());
        for (int i = 0; i < n; ++i) {
            std::string note = noteOf(i);
            std::string value = (i + 1) % 5 == 0 ? "null" : "'" + note + "'";
            exec("insert into r values (" + std::to_string(i + 1) + ", 'row " +
                 std::to_string(i + 1) + "', " + value + ")");
        }
        ASSERT_EQ(1, cnx->commit());
    }

    std::unique_ptr<BackCursor> openBack(const std::string& sql, Connexion* on = nullptr) {
        Connexion& c = on ? *on : *cnx;
        std::unique_ptr<BackCursor> cursor(c.newBackCursor_m());
        EXPECT_TRUE(cursor);
        if (cursor) {
            EXPECT_EQ(1, cursor->open_m(sql.c_str())) << c._dbError->_nativMessage;
        }
        return cursor;
    }

    // The loaded row is row i of table R, in every column.
    static void expectRow(BackCursor& cursor, int i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(i, cursor._currentRowNum);
        int len = -1;
        EXPECT_EQ(std::to_string(i + 1), cursor.getValue(0, &len));
        EXPECT_EQ(static_cast<int>(std::to_string(i + 1).size()), len);
        EXPECT_EQ("row " + std::to_string(i + 1), cursor.getValue(1, nullptr));
        EXPECT_EQ(noteOf(i), cursor.getValue(2, &len));
        EXPECT_EQ(static_cast<int>(noteOf(i).size()), len);
    }

    // Spool files are made in the current folder: one that holds nothing else.
    testsupport::TempDir spoolDir;
    testsupport::CurrentDir spoolHere{spoolDir.path()};
};

// ---- reading and positioning ------------------------------------------------------

TEST_F(BackCursorTest, ServesEveryRowInOrderAndMovesBackToEachEarlierRow) {
    table(ROWS);
    auto cursor = openBack(QUERY);
    EXPECT_EQ(3, cursor->getCursorType());
    EXPECT_EQ(1, cursor->hasParameters());
    for (int i = 0; i < ROWS; ++i) {
        ASSERT_EQ(1, cursor->hasValue()) << i;
        expectRow(*cursor, i);
        EXPECT_EQ(i + 1 < ROWS ? 1 : 0, cursor->nextRow());
    }
    EXPECT_EQ(0, cursor->hasValue());
    EXPECT_EQ(1, cursor->isValid()) << "the end of the data is no failure";
    EXPECT_EQ(ROWS - 1, cursor->lastWrittenRow);
    expectRow(*cursor, ROWS - 1);

    // Every earlier row, one step back at a time, read from the spool only.
    startJournal();
    for (int i = ROWS - 2; i >= 0; --i) {
        ASSERT_EQ(1, cursor->setCursorPos(i));
        EXPECT_EQ(1, cursor->hasValue());
        expectRow(*cursor, i);
    }
    stopJournal();
    EXPECT_EQ(0u, ocilite_journal_count(nullptr)) << journalText();

    // Forward again from row 0: every row comes from the spool.
    for (int i = 1; i < ROWS; ++i) {
        ASSERT_EQ(1, cursor->nextRow());
        expectRow(*cursor, i);
    }
}

TEST_F(BackCursorTest, JumpsLoadExactlyTheTargetRow) {
    table(ROWS);
    auto cursor = openBack(QUERY);
    ASSERT_EQ(1, cursor->setCursorPos(120));
    ASSERT_EQ(120, cursor->lastWrittenRow);
    struct Jump {
        int to;
        int lastWritten;  // the spool afterwards
    };
    const Jump jumps[] = {
        {0, 120},    {120, 120}, {1, 120},   {119, 120}, {60, 120},  {59, 120},
        {61, 120},   {120, 120}, {121, 121}, {0, 121},   {121, 121}, {200, 200},
        {3, 200},    {249, 249}, {248, 249}, {0, 249},   {249, 249},
    };
    for (const Jump& j : jumps) {
        SCOPED_TRACE("to " + std::to_string(j.to));
        ASSERT_EQ(1, cursor->setCursorPos(j.to));
        EXPECT_EQ(1, cursor->hasValue());
        expectRow(*cursor, j.to);
        EXPECT_EQ(j.lastWritten, cursor->lastWrittenRow);
    }
}

TEST_F(BackCursorTest, PositioningAsTheFirstOperationSpoolsEachRowOnce) {
    table(ROWS);
    auto cursor = openBack(QUERY);
    startJournal();
    ASSERT_EQ(1, cursor->setCursorPos(150));
    stopJournal();
    EXPECT_EQ(1u, ocilite_journal_count("OCIStmtExecute"));
    expectRow(*cursor, 150);
    EXPECT_EQ(150, cursor->lastWrittenRow);
    for (int i = 0; i <= 150; ++i) {
        ASSERT_EQ(1, cursor->setCursorPos(i));
        expectRow(*cursor, i);
    }
}

TEST_F(BackCursorTest, FailedPositioningLeavesTheCursorBeforeRowZero) {
    table(ROWS);
    for (int target : {ROWS, 1000, -1}) {
        SCOPED_TRACE(target);
        auto cursor = openBack(QUERY);
        ASSERT_EQ(1, cursor->setCursorPos(10));
        EXPECT_EQ(0, cursor->setCursorPos(target));
        EXPECT_EQ(-1, cursor->_currentRowNum);
        EXPECT_EQ(0, cursor->hasValue());
        EXPECT_EQ(target < 0 ? 10 : ROWS - 1, cursor->lastWrittenRow)
            << "past the end, every row is spooled";
        // The next forward read loads row 0 from the spool.
        EXPECT_EQ(1, cursor->nextRow());
        EXPECT_EQ(1, cursor->hasValue());
        expectRow(*cursor, 0);
    }
}

// The spool holds Oracle's order, NULLs last ascending and first descending,
// read forwards and again backwards.
TEST_F(BackCursorTest, NullsComeLastAscendingAndFirstDescending) {
    valsTable(ROWS);
    for (bool desc : {false, true}) {
        const std::string sql =
            std::string("select id, v from vals order by v") + (desc ? " desc" : "") + ", id";
        SCOPED_TRACE(sql);
        auto cursor = openBack(sql);
        std::vector<std::string> forwards, backwards;
        while (cursor->hasValue() == 1 && forwards.size() < ROWS) {
            const char* id = cursor->getValue(0, nullptr);
            forwards.push_back(id ? id : "<missing>");
            cursor->nextRow();
        }
        for (int i = ROWS - 1; i >= 0; --i) {
            ASSERT_EQ(1, cursor->setCursorPos(i));
            const char* id = cursor->getValue(0, nullptr);
            backwards.insert(backwards.begin(), id ? id : "<missing>");
        }
        EXPECT_EQ(nullsOrder(ROWS, desc), forwards);
        EXPECT_EQ(forwards, backwards);
        // The row at the place of the first NULL holds it.
        ASSERT_EQ(1, cursor->setCursorPos(desc ? 0 : ROWS - ROWS / 10));
        int len = -1;
        EXPECT_STREQ("", cursor->getValue(1, &len));
        EXPECT_EQ(0, len);
    }
}

TEST_F(BackCursorTest, QueryWithoutRows) {
    table(0);
    auto cursor = openBack(QUERY);
    EXPECT_EQ(0, cursor->hasValue());
    EXPECT_EQ(-1, cursor->_currentRowNum);
    EXPECT_EQ(-1, cursor->lastWrittenRow);
    EXPECT_EQ(0, cursor->setCursorPos(0));
    EXPECT_EQ(0, cursor->nextRow());
    EXPECT_EQ(0, cursor->setPosValue(0, ""));
}

TEST_F(BackCursorTest, SearchByPrefix) {
    table(ROWS);
    auto cursor = openBack(QUERY);
    ASSERT_EQ(1, cursor->setCursorPos(40));
    struct Case {
        int column;
        const char* prefix;
        int found;  // row, or -1 for no match (position kept)
    };
    const Case cases[] = {
        {1, "row 17", 16}, {1, "", 0},      {0, "24", 23},   {1, "row 250", 249},
        {2, "n13", 12},    {1, "nope", -1}, {1, "row 2500", -1}, {3, "x", -1},
        {-1, "x", -1},
    };
    int position = 40;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.column) + " " + k.prefix);
        EXPECT_EQ(k.found >= 0 ? 1 : 0, cursor->setPosValue(k.column, k.prefix));
        if (k.found >= 0) position = k.found;
        expectRow(*cursor, position);
        EXPECT_EQ(1, cursor->hasValue());
    }
    // From before row 0, a miss leaves the cursor there.
    EXPECT_EQ(0, cursor->setCursorPos(-1));
    EXPECT_EQ(0, cursor->setPosValue(1, "nope"));
    EXPECT_EQ(-1, cursor->_currentRowNum);
}

TEST_F(BackCursorTest, ValuesBeforeAnyRowAndBadColumns) {
    table(3);
    auto cursor = openBack(QUERY);
    int len = -1;
    ASSERT_NE(nullptr, cursor->getValue(1, &len));
    EXPECT_STREQ("", cursor->getValue(1, &len)) << "before the first row";
    EXPECT_EQ(0, len);
    EXPECT_EQ(nullptr, cursor->getValue(-1, &len));
    EXPECT_EQ(nullptr, cursor->getValue(3, &len));
    ASSERT_EQ(1, cursor->hasValue());
    EXPECT_STREQ("row 1", cursor->getValue(1, nullptr));
    EXPECT_EQ(nullptr, cursor->getValue(3, nullptr));

    BackCursor unopened(*cnx);
    EXPECT_EQ(nullptr, unopened.getValue(0, &len));
}

// ---- spool files ----------------------------------------------------------------

TEST_F(BackCursorTest, CursorsMadeInTheSameSecondNeverShareAFile) {
    table(5);
    long before = static_cast<long>(time(nullptr));
    std::vector<std::unique_ptr<BackCursor>> cursors;
    for (int i = 0; i < 4; ++i) cursors.push_back(openBack(QUERY));
    long after = static_cast<long>(time(nullptr));

    std::vector<std::string> names;
    for (auto& c : cursors) {
        const std::string& name = c->_spoolFileName;
        ASSERT_NE(nullptr, c->_spoolFile);
        long seconds = std::atol(name.c_str() + std::strlen("BACK_CURSOR_"));
        EXPECT_EQ(0u, name.rfind("BACK_CURSOR_", 0)) << name;
        EXPECT_TRUE(seconds >= before && seconds <= after) << name;
        EXPECT_EQ(".dat", name.substr(name.size() - 4)) << name;
        struct stat st;
        ASSERT_EQ(0, stat(name.c_str(), &st)) << "in the current directory: " << name;
        EXPECT_EQ(0600u, st.st_mode & 0777u) << name;
        for (const std::string& other : names) EXPECT_NE(other, name);
        names.push_back(name);
    }
    // Each reads its own rows.
    ASSERT_EQ(1, cursors[0]->setCursorPos(4));
    ASSERT_EQ(1, cursors[1]->setCursorPos(2));
    ASSERT_EQ(1, cursors[0]->setCursorPos(1));
    EXPECT_STREQ("2", cursors[0]->getValue(0, nullptr));
    EXPECT_STREQ("3", cursors[1]->getValue(0, nullptr));

    cursors.clear();
    EXPECT_TRUE(spoolFiles(spoolDir.path()).empty()) << "removed with their cursors";
}

TEST_F(BackCursorTest, WithoutASpoolFileNothingIsServed) {
    table(3);
    struct Case {
        std::string name;
        std::string line;
    };
    const Case cases[] = {
        {"", "[BackCursor::fileCreation] empty file name"},
        {"missing/spool.dat", "Unable to open file 'missing/spool.dat'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Settings::_debugLevel = 1;
        CaptureStderr err;
        BackCursor cursor(*cnx, k.name);
        EXPECT_EQ(nullptr, cursor._spoolFile);
        ASSERT_EQ(1, cursor.open(QUERY));
        EXPECT_EQ(0, cursor.hasValue());
        EXPECT_EQ(0, cursor.setCursorPos(0));
        EXPECT_EQ(0, cursor.setPosValue(0, ""));
        Settings::_debugLevel = 0;
        std::vector<std::string> lines = splitLines(err.text());
        for (const std::string& line :
             {k.line, std::string("[BackCursor::fileWrite] no file associated with the cursor"),
              std::string("[BackCursor::setCursorPos] no existing associated file")})
            EXPECT_NE(std::string::npos, indexOf(lines, line)) << line;
    }
}

// Rows of a 1000-byte text fill the spool's memory block quickly, so that
// the file itself is written.
class WideRows : public BackCursorTest {
protected:
    void wideTable(int n) {
        exec("create table w (id number(10), txt varchar2(1000))");
        for (int i = 1; i <= n; ++i)
            exec("insert into w (id, txt) values (" + std::to_string(i) + ", rpad('" +
                 std::string(1, static_cast<char>('a' + i % 26)) + "', 1000, '" +
                 std::to_string(i % 10) + "'))");
    }
    static std::string wideText(int id) {
        return std::string(1, static_cast<char>('a' + id % 26)) +
               std::string(999, static_cast<char>('0' + id % 10));
    }
    static void expectWide(BackCursor& cursor, int i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(i, cursor._currentRowNum);
        EXPECT_EQ(std::to_string(i + 1), cursor.getValue(0, nullptr));
        EXPECT_EQ(wideText(i + 1), cursor.getValue(1, nullptr));
    }
};

TEST_F(WideRows, SpoolRecordsInTheFile) {
    wideTable(200);
    auto cursor = openBack("select id, txt from w order by id");
    ASSERT_EQ(1, cursor->setCursorPos(199));
    std::ifstream in(cursor->_spoolFileName, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 4u * 1010u);
    // Record i: its length, then length and bytes of each value, then its
    // length again; 16-bit values in the machine's order.
    auto at16 = [&](size_t offset) {
        int16_t v;
        std::memcpy(&v, file.data() + offset, 2);
        return static_cast<int>(v);
    };
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::string id = std::to_string(i + 1);
        int length = 4 + 2 + static_cast<int>(id.size()) + 2 + 1000;
        EXPECT_EQ(length, at16(offset));
        EXPECT_EQ(static_cast<int>(id.size()), at16(offset + 2));
        EXPECT_EQ(id, file.substr(offset + 4, id.size()));
        EXPECT_EQ(1000, at16(offset + 4 + id.size()));
        EXPECT_EQ(wideText(i + 1), file.substr(offset + 6 + id.size(), 1000));
        EXPECT_EQ(length, at16(offset + static_cast<size_t>(length) - 2));
        offset += static_cast<size_t>(length);
    }
    for (int i : {0, 198, 63, 64, 65, 199, 1}) {
        ASSERT_EQ(1, cursor->setCursorPos(i));
        expectWide(*cursor, i);
    }
}

TEST_F(WideRows, ABadLengthInTheFileIsNeverFollowed) {
    wideTable(200);
    auto cursor = openBack("select id, txt from w order by id");
    ASSERT_EQ(1, cursor->setCursorPos(199));
    // Record 29 (id 30) is in the file: its trailing length is made negative.
    int16_t length = 4 + 2 + 2 + 2 + 1000;  // ids 10 to 99 have two digits
    long end = 9 * (length - 1) + 21L * length;
    {
        std::fstream file(cursor->_spoolFileName, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(end - 2);
        int16_t stored = 0;
        file.read(reinterpret_cast<char*>(&stored), 2);
        ASSERT_EQ(length, stored) << "the record's end";
        int16_t bad = -5;
        file.seekp(end - 2);
        file.write(reinterpret_cast<const char*>(&bad), 2);
    }
    EXPECT_EQ(0, cursor->setCursorPos(10)) << "the walk back crosses record 29";
    EXPECT_EQ(-1, cursor->_currentRowNum);
    EXPECT_EQ(0, cursor->hasValue());
    // Walking forward steps over records by their leading lengths; record
    // 29 itself no longer loads.
    ASSERT_EQ(1, cursor->setCursorPos(28));
    expectWide(*cursor, 28);
    EXPECT_EQ(0, cursor->setCursorPos(29));
    ASSERT_EQ(1, cursor->setCursorPos(150));
    expectWide(*cursor, 150);
}

TEST_F(WideRows, FullDiskFailsTheFetchAndKeepsTheSpooledRows) {
    wideTable(200);
    std::string link = spoolDir.file("full.dat");
    ASSERT_EQ(0, symlink("/dev/full", link.c_str()));
    {
        BackCursor cursor(*cnx, link);
        ASSERT_NE(nullptr, cursor._spoolFile);
        ASSERT_EQ(1, cursor.open("select id, txt from w order by id"));
        int served = 0;
        while (cursor.hasValue() == 1 && served < 200) {
            expectWide(cursor, served);
            ++served;
            cursor.nextRow();
        }
        ASSERT_GT(served, 10);
        ASSERT_LT(served, 200) << "the spool could not be written";
        EXPECT_EQ(0, cursor.isValid()) << "a failed fetch, not the end of the data";
        EXPECT_EQ(1, cnx->_dbError->getCode());
        EXPECT_NE(nullptr, std::strstr(cnx->_dbError->getMessage(), "No space left on device"))
            << cnx->_dbError->getMessage();

        // Trying again fails again, without skipping the refused row.
        EXPECT_EQ(0, cursor.nextRow());
        EXPECT_EQ(served - 1, cursor.lastWrittenRow);
        for (int i : {0, served - 1, 5, served / 2}) {
            ASSERT_EQ(1, cursor.setCursorPos(i));
            expectWide(cursor, i);
        }
        EXPECT_EQ(0, cursor.setCursorPos(served));
    }
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link goes with the cursor";
}

TEST_F(BackCursorTest, RowsTooLargeForTheSpoolAreRefused) {
    struct Case {
        const char* create;
        const char* small;
        const char* large;
    };
    const std::string nine = "rpad('v', 4000, 'v')";
    std::string nineLarge = "1";
    std::string nineSmall = "1";
    for (int i = 0; i < 9; ++i) {
        nineLarge += ", " + nine;
        nineSmall += ", 'v'";
    }
    const std::string longText(40000, 'L');
    const std::vector<std::vector<std::string>> cases = {
        {"create table big (id number(10), c1 varchar2(4000), c2 varchar2(4000), "
         "c3 varchar2(4000), c4 varchar2(4000), c5 varchar2(4000), c6 varchar2(4000), "
         "c7 varchar2(4000), c8 varchar2(4000), c9 varchar2(4000))",
         "insert into big values (" + nineSmall + ")", "insert into big values (" + nineLarge + ")"},
        {"create table big (id number(10), c1 long)", "insert into big values (1, 'v')",
         "insert into big values (1, '" + longText + "')"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k[0]);
        exec(k[0]);
        exec(k[1]);  // rows 0 and 2: small
        exec(k[2]);  // row 1: too large
        exec(k[1]);
        auto cursor = openBack("select * from big");
        ASSERT_EQ(1, cursor->hasValue());
        EXPECT_STREQ("v", cursor->getValue(1, nullptr));
        Settings::_debugLevel = 1;
        {
            CaptureStderr err;
            EXPECT_EQ(0, cursor->nextRow());
            EXPECT_NE(std::string::npos, err.text().find("too large for the spool file"))
                << err.text();
        }
        Settings::_debugLevel = 0;
        EXPECT_EQ(0, cursor->hasValue());
        EXPECT_EQ(0, cursor->isValid());
        EXPECT_EQ(1, cnx->_dbError->getCode());
        EXPECT_NE(nullptr, std::strstr(cnx->_dbError->getMessage(), "too large"));
        // Never skipped, never spooled with a wrong length.
        EXPECT_EQ(0, cursor->nextRow());
        EXPECT_EQ(0, cursor->lastWrittenRow);
        ASSERT_EQ(1, cursor->setCursorPos(0));
        EXPECT_STREQ("v", cursor->getValue(1, nullptr));
        EXPECT_EQ(0, cursor->setCursorPos(2));
        cursor.reset();
        exec("drop table big");
    }
}

// ---- re-execution and the end of the session --------------------------------------

TEST_F(BackCursorTest, ReexecutionStartsTheSpoolAfresh) {
    table(ROWS);
    auto cursor = openBack(QUERY);
    ASSERT_EQ(1, cursor->setCursorPos(200));
    exec("delete from r where id <= 100");
    for (bool positionFirst : {true, false}) {
        SCOPED_TRACE(positionFirst);
        EXPECT_EQ(1, cursor->reinitCursor());
        if (positionFirst) {
            // Before any read: the target is a row of the new execution.
            ASSERT_EQ(1, cursor->setCursorPos(3));
            EXPECT_STREQ("104", cursor->getValue(0, nullptr));
            ASSERT_EQ(1, cursor->setCursorPos(0));
        } else {
            ASSERT_EQ(1, cursor->hasValue());
        }
        EXPECT_EQ(0, cursor->_currentRowNum);
        EXPECT_STREQ("101", cursor->getValue(0, nullptr));
        EXPECT_EQ(150, static_cast<int>(walk(*cursor).firstColumn.size() + 0));
        EXPECT_EQ(149, cursor->lastWrittenRow);
        ASSERT_EQ(1, cursor->setCursorPos(10));
        EXPECT_STREQ("111", cursor->getValue(0, nullptr));
    }
}

TEST_F(BackCursorTest, AfterAReconnectionSpooledRowsStayAndTheDatabasePartFails) {
    table(ROWS);
    auto cursor = openBack(QUERY);
    ASSERT_EQ(1, cursor->setCursorPos(150));
    ocilite_break_connection(cnx->_svchp);
    EXPECT_EQ(0, Statement(*cnx, "select 1 from dual").execute());
    ASSERT_EQ(1, cnx->reconnect());

    startJournal();
    for (int i : {10, 150, 0, 149}) {
        ASSERT_EQ(1, cursor->setCursorPos(i));
        expectRow(*cursor, i);
    }
    ASSERT_EQ(1, cursor->nextRow());
    expectRow(*cursor, 150);
    EXPECT_EQ(0, cursor->nextRow()) << "the next row would come from the ended session";
    EXPECT_EQ(0, cursor->hasValue());
    EXPECT_EQ(0, cursor->isValid());
    EXPECT_EQ(0, cursor->setCursorPos(200));
    stopJournal();
    EXPECT_EQ(0u, ocilite_journal_count(nullptr)) << journalText();
    ASSERT_EQ(1, cursor->setCursorPos(3));
    expectRow(*cursor, 3);
}

// ---- a failed database fetch -------------------------------------------------------

TEST_F(BackCursorTest, AfterAFailedFetchOnlyTheRowsServedStayReadable) {
    table(FAILED_ROWS);
    for (const FailedFetch& k : failedFetches) {
        // The failure met by reading row after row, or by positioning
        // beyond it as the first operation.
        for (bool positionFirst : {false, true}) {
            SCOPED_TRACE(std::string(k.entry) + " " + std::to_string(k.nth) +
                         (positionFirst ? ", positioning" : ", reading"));
            auto cursor = openBack(QUERY);
            ASSERT_EQ(0, ocilite_inject(k.entry, k.nth, 1, OCI_ERROR, 1013, nullptr));
            if (positionFirst) {
                EXPECT_EQ(0, cursor->setCursorPos(FAILED_ROWS - 1));
            } else {
                Walk w = walk(*cursor);
                EXPECT_EQ(numbers(1, k.served), w.firstColumn);
                EXPECT_EQ(0, w.lastHasValue);
            }
            EXPECT_EQ(0, cursor->isValid());
            EXPECT_EQ(1013, cnx->_dbError->getNativCode());
            EXPECT_EQ(k.served - 1, cursor->lastWrittenRow);

            // Before, at and after the failure: the rows served, where they
            // were, and nothing more, without asking the client again.
            startJournal();
            for (int pos : {0, k.served / 2, k.served - 1, k.served, k.served + 50, FAILED_ROWS - 1,
                            2}) {
                SCOPED_TRACE("position " + std::to_string(pos));
                if (pos < 0) continue;
                if (pos < k.served) {
                    ASSERT_EQ(1, cursor->setCursorPos(pos));
                    expectRow(*cursor, pos);
                } else {
                    EXPECT_EQ(0, cursor->setCursorPos(pos));
                    EXPECT_EQ(-1, cursor->_currentRowNum);
                    EXPECT_EQ(0, cursor->hasValue());
                    EXPECT_EQ(0, cursor->isValid());
                }
            }
            if (k.served > 0) {
                ASSERT_EQ(1, cursor->setCursorPos(k.served - 1));
                EXPECT_EQ(0, cursor->nextRow()) << "past the rows served";
                EXPECT_EQ(0, cursor->hasValue());
                EXPECT_EQ(0, cursor->isValid());
                EXPECT_EQ(1, cnx->_dbError->getCode());
                EXPECT_NE(nullptr, std::strstr(cnx->_dbError->getMessage(), "executed again"))
                    << cnx->_dbError->getMessage();
            }
            stopJournal();
            EXPECT_EQ(0u, ocilite_journal_count(nullptr)) << journalText();
            EXPECT_EQ(k.served - 1, cursor->lastWrittenRow) << "nothing spooled twice";

            // A new execution serves every row again.
            EXPECT_EQ(1, cursor->reinitCursor());
            EXPECT_EQ(numbers(1, FAILED_ROWS), walk(*cursor).firstColumn);
            EXPECT_EQ(1, cursor->isValid());
            ASSERT_EQ(1, cursor->setCursorPos(150));
            expectRow(*cursor, 150);
        }
    }
}

TEST_F(BackCursorTest, PendingArrayFetchOfANonBlockingConnectionIsSpooled) {
    table(ROWS);
    std::unique_ptr<Connexion> nb = connect(0);
    auto cursor = openBack(QUERY, nb.get());
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtFetch", 30));
    // As the procedural fetch calls read: hasValue, the row, nextRow;
    // -2 means "call again later".
    std::vector<std::string> ids;
    int stillExecuting = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        int r = cursor->hasValue();
        if (r == -2) {
            ++stillExecuting;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (r != 1) break;
        ids.push_back(cursor->getValue(0, nullptr));
        cursor->nextRow();
    }
    EXPECT_GT(stillExecuting, 0);
    EXPECT_EQ(numbers(1, ROWS), ids);
    for (int i : {0, 99, 100, 249}) {
        ASSERT_EQ(1, cursor->setCursorPos(i));
        expectRow(*cursor, i);
    }
}

// ---- traces ----------------------------------------------------------------------

TEST_F(BackCursorTest, TraceLines) {
    table(2);
    std::vector<std::string> lines;
    {
        Settings::_debugLevel = 8;
        CaptureStderr err;
        auto cursor = openBack(QUERY);
        cursor->hasValue();
        cursor->setPosValue(7, "x");
        cursor.reset();
        Settings::_debugLevel = 0;
        lines = splitLines(err.text());
    }
    for (const char* line :
         {"[Connexion::newBackCursor_m()]", "[Connexion::newBackCursor()]",
          "Connexion::newBackCursor() Success", "Connexion::newBackCursor_m() Success",
          "[BackCursor]", "[BackCursor] return", "[BackCursor::firstFetch]",
          "[BackCursor::firstFetch] return 1", "[BackCursor::fileWrite]",
          "[BackCursor::fileWrite] return 1", "[BackCursor::fileWrite] write : '1' (1) at 2",
          "[BackCursor::fileWrite] write : 'row 1' (5) at 5",
          "[BackCursor::getWritedRow] File not null",
          "[BackCursor::getWritedRow] value 'row 1' read in the file",
          "[BackCursor::setCurrentRowNum] line num 0", "[BackCursor::setPosValue] bad column number",
          "[~BackCursor]", "[~BackCursor] return "})
        EXPECT_NE(std::string::npos, indexOf(lines, line)) << line;
    bool created = false;
    for (const std::string& l : lines)
        created |= l.rfind("file 'BACK_CURSOR_", 0) == 0 && endsWith(l, ".dat' created");
    EXPECT_TRUE(created);
}

}  // namespace
