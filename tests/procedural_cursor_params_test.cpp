// Cursors with parameters and scrollable cursors of the procedural
// interface: re-execution with new values (never written beyond the
// declared parameters), the end of their rows, backward reads and
// positioning, and what a disconnection leaves behind.
#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "BackCursor.h"
#include "Ligne.h"
#include "TaskMutex.h"
#include "procedural_support.h"

namespace {

using namespace proceduraltest;

// Column 0 of the next block of n rows (forwards, or backwards for n < 0).
std::vector<std::string> block(int cursor, int n, int expectedResult = 0) {
    std::vector<Ligne> rows(n < 0 ? -n : n);
    int fetched = -1;
    EXPECT_EQ(expectedResult, iCursorFetch(cursor, rows.data(), n, &fetched));
    for (size_t i = fetched; i < rows.size(); ++i) EXPECT_EQ(0, rows[i].size()) << i;
    return firstColumn(rows.data(), fetched);
}

// Spool files of scrollable cursors in the current folder.
int spoolFiles() {
    int n = 0;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) n += std::strncmp(e->d_name, "BACK_CURSOR_", 12) == 0;
        closedir(d);
    }
    return n;
}

// A string parameter of 21 bytes in a caller's buffer, followed by a guard
// that no call may touch.
struct Buffers {
    char value[21];
    char guard[21];
};

// A connection handle h on a database holding NUMS with the rows 1 to 20.
class ProceduralParams : public Procedural {
protected:
    void SetUp() override {
        Procedural::SetUp();
        h = open();
        ASSERT_GE(h, 0);
        numberTable(h, 20);
        std::memset(&buffers, 0, sizeof buffers);
        std::strcpy(buffers.guard, "guard");
    }

    // A string description over `value` (null: the library's own buffer).
    _bindParam stringParam(char* value, unsigned nbValues = 1) {
        return _bindParam{name, value, 21, 5, 1, nbValues, 0};
    }

    int declareAbove(const char* start, int on = -1) {
        std::strcpy(buffers.value, start);
        param = stringParam(buffers.value);
        return iDeclareCursorWithParams(std::to_string(on < 0 ? h : on).c_str(),
                                        "select id from nums where id > :1 order by id", 1, &param);
    }

    static BackCursor* backCursorOf(int cursor) {
        ScopedLock<TaskMutex> lock(&globalMutex);
        return dynamic_cast<BackCursor*>(static_cast<CursorSGBD*>(_cursors.find(cursor)));
    }

    int h = -1;
    char name[3] = ":1";
    Buffers buffers;
    _bindParam param;
};

TEST_F(ProceduralParams, RunsAgainWithNewValuesFromTheCallersBuffer) {
    int cursor = declareAbove("14");
    ASSERT_GE(cursor, 0);
    EXPECT_EQ(numbers(15, 20), block(cursor, 50));
    // The end of the rows leaves it open.
    EXPECT_EQ(std::vector<std::string>{}, block(cursor, 50));
    Ligne row;
    EXPECT_EQ(0, iCursorExecuteOrContinue(cursor, &row));
    EXPECT_EQ(0, row.size());

    char v[] = "17";
    char* values[] = {v};
    std::vector<std::string> lines =
        traced(3, [&] { EXPECT_EQ(0, iReinitCursor(cursor, 1, values)); });
    EXPECT_TRUE(contains(lines, "[iReinitCursor] (" + std::to_string(cursor) + ")"));
    EXPECT_STREQ("17", buffers.value) << "the caller's buffer is the parameter";
    EXPECT_EQ(numbers(18, 20), block(cursor, 50));

    // The buffer is read at every execution.
    std::strcpy(buffers.value, "18");
    EXPECT_EQ(0, iReinitCursor(cursor));
    EXPECT_EQ(numbers(19, 20), block(cursor, 50));
    EXPECT_EQ(0, iCloseCursor(cursor));
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

// The count of values is taken once: a description declared with none sends
// NULL, whatever the description says later.
TEST_F(ProceduralParams, ValueCountIsCopiedAtDeclaration) {
    std::strcpy(buffers.value, "3");
    param = stringParam(buffers.value, 0);
    int cursor = iDeclareCursorWithParams(std::to_string(h).c_str(),
                                          "select count(*) from nums where id > :1", 1, &param);
    ASSERT_GE(cursor, 0);
    EXPECT_EQ(std::vector<std::string>{"0"}, block(cursor, 5));
    param.nbValues = 1;
    EXPECT_EQ(0, iReinitCursor(cursor));
    EXPECT_EQ(std::vector<std::string>{"0"}, block(cursor, 5));
    EXPECT_EQ(0, iCloseCursor(cursor));
}

// New values never go beyond the parameters a cursor was declared with, nor
// beyond the size of each.
TEST_F(ProceduralParams, NewValuesStayInsideTheDeclaredParameters) {
    char longText[] = "0123456789012345678901234567890";
    char seven[] = "7";
    char other[] = "GUARD-OVERWRITTEN";
    char* two[] = {seven, other};
    char* cut[] = {longText};
    const struct {
        const char* name;
        int n;
        char** values;
        int result;
        const char* value;  // the parameter's text afterwards
    } cases[] = {
        {"more values than parameters", 2, two, -1, "5"},
        {"no values array", 1, nullptr, -1, "5"},
        {"no value at all", 0, nullptr, 0, "5"},
        {"a text longer than the parameter", 1, cut, 0, "01234567890123456789"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        int cursor = declareAbove("5");
        ASSERT_GE(cursor, 0);
        EXPECT_EQ(k.result, iReinitCursor(cursor, k.n, k.values));
        EXPECT_STREQ(k.value, buffers.value);
        EXPECT_STREQ("guard", buffers.guard);
        EXPECT_EQ(0, iCloseCursor(cursor));
    }

    // Cursors without parameters of their own take no value either.
    const struct {
        const char* name;
        std::function<int()> declare;
    } empty[] = {
        {"no parameters", [&] {
             return iDeclareCursorWithParams(std::to_string(h).c_str(), "select id from nums", 0,
                                             nullptr); }},
        {"scrollable", [&] { return iDeclareBackCursor(h, "select id from nums"); }},
    };
    for (const auto& k : empty) {
        SCOPED_TRACE(k.name);
        int cursor = k.declare();
        ASSERT_GE(cursor, 0);
        EXPECT_EQ(-1, iReinitCursor(cursor, 1, two));
        EXPECT_EQ(0, iReinitCursor(cursor, 0, nullptr));
        EXPECT_EQ(0, iCloseCursor(cursor));
    }
}

// A query without rows: the block and row calls answer 0 with nothing; the
// plain cursor is gone afterwards, the others stay open.
TEST_F(ProceduralParams, EmptyQueryOfEveryKind) {
    const char* const sql = "select id from nums where id > 100";
    const struct {
        const char* name;
        std::function<int()> declare;
        bool staysOpen;
    } kinds[] = {
        {"plain", [&] { return iDeclareCursor(h, sql); }, false},
        {"with parameters", [&] { return declareAbove("100"); }, true},
        {"scrollable", [&] { return iDeclareBackCursor(h, sql); }, true},
    };
    for (bool rowByRow : {false, true}) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(k.name) + (rowByRow ? ", one row" : ", a block"));
            int cursor = k.declare();
            ASSERT_GE(cursor, 0);
            if (rowByRow) {
                Ligne row;
                dirty(row);
                EXPECT_EQ(0, iCursorExecuteOrContinue(cursor, &row));
                EXPECT_EQ(0, row.size());
            } else {
                EXPECT_EQ(std::vector<std::string>{}, block(cursor, 50));
            }
            EXPECT_EQ(k.staysOpen ? 0 : -1, iCloseCursor(cursor));
        }
    }
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

TEST_F(ProceduralParams, ScrollableCursorReadsBackwards) {
    int cursor = iDeclareBackCursor(h, "select id from nums order by id");
    ASSERT_GE(cursor, 0);
    BackCursor* back = backCursorOf(cursor);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(std::vector<std::string>{}, block(cursor, -3)) << "nothing before the first row";
    EXPECT_EQ(numbers(1, 10), block(cursor, 10));
    EXPECT_EQ(10, back->_currentRowNum);

    const struct {
        int n;
        std::vector<std::string> ids;
        int current;  // row number afterwards
    } steps[] = {
        {-3, numbers(8, 10), 7},
        {-5, numbers(3, 7), 2},
        {-4, numbers(1, 2), 0},
        {-1, {}, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.n);
        EXPECT_EQ(s.ids, block(cursor, s.n));
        EXPECT_EQ(s.current, back->_currentRowNum);
    }
    EXPECT_EQ(numbers(1, 4), block(cursor, 4)) << "forwards again from the first";
    EXPECT_EQ(numbers(5, 20), block(cursor, 50));
    // After the end of the rows, the rows before it are the last ones.
    EXPECT_EQ(numbers(18, 20), block(cursor, -3));
    EXPECT_EQ(17, back->_currentRowNum);
    EXPECT_EQ(0, iCloseCursor(cursor));
}

TEST_F(ProceduralParams, ScrollableCursorPositioning) {
    int cursor = iDeclareBackCursor(h, "select id, txt from nums order by id");
    ASSERT_GE(cursor, 0);
    EXPECT_EQ(numbers(1, 3), block(cursor, 3));
    const std::string c = std::to_string(cursor);
    const struct {
        std::function<int()> move;
        int result;
        const char* next;  // id of the next row read
        std::string line;
    } moves[] = {
        {[&] { return iCursorSetPos(cursor, 14); }, 0, "15", "[iCursorSetPos] (" + c + ", 14)"},
        {[&] { return iCursorSetPosValue(cursor, 1, "row 7"); }, 0, "7",
         "[iCursorSetPosValue] (" + c + ", 1, row 7)"},
        // No such row: the cursor stays where it was.
        {[&] { return iCursorSetPosValue(cursor, 1, "none"); }, -1, "7",
         "[iCursorSetPosValue] return -1"},
        {[&] { return iCursorSetPos(cursor, 0); }, 0, "1", "[iCursorSetPos] return 0"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.line);
        std::vector<std::string> lines = traced(3, [&] { EXPECT_EQ(m.result, m.move()); });
        EXPECT_TRUE(contains(lines, m.line));
        EXPECT_EQ(std::vector<std::string>{m.next}, block(cursor, 1));
        // Leave the row just read as the next one again.
        ASSERT_EQ(0, iCursorSetPos(cursor, std::stoi(m.next) - 1));
    }
    EXPECT_EQ(0, iCloseCursor(cursor));
}

// Backward reads and positioning are for scrollable cursors only.
TEST_F(ProceduralParams, PositioningRefusedOnOtherKinds) {
    const struct {
        const char* line;
        std::function<int(int)> call;
    } calls[] = {
        {"[iCursorSetPos] Invalid cursor type (must be back cursor)",
         [](int c) { return iCursorSetPos(c, 0); }},
        {"[iCursorSetPosValue] Invalid cursor type (must be back cursor)",
         [](int c) { return iCursorSetPosValue(c, 0, "1"); }},
        {"[iCursorFetch] Invalid cursor type (must be back cursor)", [](int c) {
             Ligne rows[2];
             int fetched = -1;
             int r = iCursorFetch(c, rows, -2, &fetched);
             return fetched == 0 ? r : 99;
         }},
    };
    const struct {
        const char* name;
        std::function<int()> declare;
    } kinds[] = {
        {"plain", [&] { return iDeclareCursor(h, "select id from nums order by id"); }},
        {"with parameters", [&] { return declareAbove("0"); }},
    };
    for (const auto& k : kinds) {
        for (const auto& c : calls) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.line);
            int cursor = k.declare();
            ASSERT_GE(cursor, 0);
            EXPECT_EQ(numbers(1, 2), block(cursor, 2));
            std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, c.call(cursor)); });
            EXPECT_TRUE(contains(lines, c.line));
            EXPECT_EQ(numbers(3, 4), block(cursor, 2)) << "the cursor did not move";
            EXPECT_EQ(0, iCloseCursor(cursor));
        }
    }
}

// A close that cannot take the process-wide lock leaves the cursor; one that
// can gives back the connection's lock it took, so another thread can use
// the connection afterwards.
TEST_F(ProceduralParams, CloseGivesBackTheLocksItTook) {
    int cursor = declareAbove("1");
    ASSERT_GE(cursor, 0);
    TaskMutex::failNextLocks(1);
    std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, iCloseCursor(cursor)); });
    EXPECT_TRUE(contains(lines, "[iCloseCursor] Unable to lock mutex"));
    EXPECT_EQ(numbers(2, 3), block(cursor, 2)) << "still open";
    EXPECT_EQ(0, iCloseCursor(cursor));

    std::future<int> other = std::async(std::launch::async, [&] {
        return iExecuteSQLStatement(h, "delete from nums where id = 1", nullptr);
    });
    ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(0, other.get());

    // The close takes the connection's lock too; when that cannot be taken
    // the cursor still goes, and nothing is given back that was not taken.
    cursor = declareAbove("1");
    ASSERT_GE(cursor, 0);
    Connexion* c = connexionOf(h);
    lines = traced(4, [&] {
        c->_mutex->_status = EAGAIN;  // every Lock and Unlock of this lock fails
        EXPECT_EQ(0, iCloseCursor(cursor));
        c->_mutex->_status = 0;
    });
    EXPECT_TRUE(contains(lines, "[Connexion::holdConnection()] Unable to lock mutex"));
    EXPECT_FALSE(contains(lines, "[Connexion::releaseConnection()] Unable to unlock mutex"));
    EXPECT_EQ(-1, iCloseCursor(cursor));
    ScopedLock<TaskMutex> lock(&globalMutex);
    EXPECT_TRUE(_cursorParams.empty());
}

// Disconnecting a connection with open cursors of every kind (a cursor with
// parameters in the library's own buffer among them) destroys them all with
// what the library built for them: statements, parameters, spool files.
TEST_F(ProceduralParams, DisconnectionLeavesNothingBehind) {
    const int spoolsBefore = spoolFiles();
    const int sessionsBefore = ocilite_live_sessions();
    int other = open();
    ASSERT_GE(other, 0);
    _bindParam own = stringParam(nullptr);
    std::vector<int> cursors = {
        iDeclareCursor(other, "select id from nums"),
        declareAbove("3", other),
        iDeclareCursorWithParams(std::to_string(other).c_str(),
                                 "select id from nums where id > :1", 1, &own),
        iDeclareBackCursor(other, "select id from nums"),
    };
    char v[] = "19";
    char* values[] = {v};
    EXPECT_EQ(0, iReinitCursor(cursors[2], 1, values));
    EXPECT_EQ(std::vector<std::string>{"20"}, block(cursors[2], 5));
    EXPECT_EQ(0, iReinitCursor(cursors[2]));
    for (int cursor : cursors) {
        ASSERT_GE(cursor, 0);
        EXPECT_EQ(1u, block(cursor, 1).size());
    }
    EXPECT_EQ(spoolsBefore + 1, spoolFiles());

    EXPECT_EQ(0, iDisconnectFromDatabase(other));
    for (int cursor : cursors) EXPECT_EQ(-1, iCloseCursor(cursor)) << cursor;
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    EXPECT_EQ(sessionsBefore, ocilite_live_sessions());
    EXPECT_EQ(spoolsBefore, spoolFiles());
    ScopedLock<TaskMutex> lock(&globalMutex);
    EXPECT_TRUE(_cursors._table.empty());
    EXPECT_TRUE(_cursorParams.empty());
}

// The end of the library does the same for every connection.
TEST_F(ProceduralParams, EndLeavesNothingBehind) {
    ASSERT_GE(declareAbove("1"), 0);
    ASSERT_GE(iDeclareBackCursor(h, "select id from nums"), 0);
    ASSERT_GE(iDeclareCursor(h, "select id from nums"), 0);
    EXPECT_EQ(0, iODBC_End());
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    EXPECT_EQ(0, ocilite_live_sessions());
    ScopedLock<TaskMutex> lock(&globalMutex);
    EXPECT_TRUE(_cursorParams.empty());
}

}  // namespace
