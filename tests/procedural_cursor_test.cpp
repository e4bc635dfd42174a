// Cursors of the procedural interface: blocks of rows, one row at a time,
// the first row and close, re-execution, declarations that fail, rows that
// do not fit and non-blocking connections.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Ligne.h"
#include "NothrowFailure.h"
#include "procedural_support.h"

namespace {

using namespace proceduraltest;

bool registeredCursor(int cursor) {
    ScopedLock<TaskMutex> lock(&globalMutex);
    return _cursors.find(cursor) != nullptr;
}

// A connection handle h on a database holding NUMS with the rows 1 to 120.
class ProceduralCursor : public Procedural {
protected:
    void SetUp() override {
        Procedural::SetUp();
        h = open();
        ASSERT_GE(h, 0);
        numberTable(h, 120);
    }

    int h = -1;
};

TEST_F(ProceduralCursor, BlocksOfFiftyThenThePlainCursorIsClosed) {
    int cursor = iDeclareCursor(h, "select id, txt from nums order by id");
    ASSERT_GE(cursor, 0);
    Ligne rows[50];
    std::vector<int> blocks;
    std::vector<std::string> ids;
    for (int call = 0; call < 3; ++call) {
        int fetched = -1;
        EXPECT_EQ(0, iCursorFetch(cursor, rows, 50, &fetched));
        blocks.push_back(fetched);
        for (const std::string& id : firstColumn(rows, fetched)) ids.push_back(id);
    }
    EXPECT_EQ((std::vector<int>{50, 50, 20}), blocks);
    EXPECT_EQ(numbers(1, 120), ids);
    EXPECT_STREQ("row 120", rows[19](1));
    EXPECT_EQ(2, rows[19].size());
    for (int i = 20; i < 50; ++i) EXPECT_EQ(0, rows[i].size()) << "row " << i << " cleared";

    // The short block closed the cursor.
    EXPECT_FALSE(registeredCursor(cursor));
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    int fetched = -1;
    std::vector<std::string> lines =
        traced(1, [&] { EXPECT_EQ(-1, iCursorFetch(cursor, rows, 50, &fetched)); });
    EXPECT_EQ(0, fetched);
    EXPECT_TRUE(contains(lines, "[iCursorFetch] Invalid cursor id (" + std::to_string(cursor) + ")"));
}

TEST_F(ProceduralCursor, OneRowAtATimeThenClosed) {
    int cursor = iDeclareCursor(h, "select id from nums where id > 117 order by id");
    ASSERT_GE(cursor, 0);
    Ligne row;
    std::vector<std::string> ids;
    std::vector<std::string> lines = traced(3, [&] {
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(0, iCursorExecuteOrContinue(cursor, &row));
            ids.push_back(row(0) ? row(0) : "<missing>");
        }
    });
    EXPECT_EQ(numbers(118, 120), ids);
    const std::string c = std::to_string(cursor);
    EXPECT_TRUE(contains(lines, "[iCursorExecuteOrContinue] (" + c + ", pLigne)"));
    EXPECT_TRUE(contains(lines, "[iCursorExecuteOrContinue] return 0"));
    EXPECT_TRUE(registeredCursor(cursor));

    // The end: 0 with an empty row, and the plain cursor is gone.
    dirty(row);
    EXPECT_EQ(0, iCursorExecuteOrContinue(cursor, &row));
    EXPECT_EQ(0, row.size());
    EXPECT_FALSE(registeredCursor(cursor));
    EXPECT_EQ(-1, iCursorExecuteOrContinue(cursor, &row));
}

TEST_F(ProceduralCursor, FirstRowThenClosedWhateverFollows) {
    const struct {
        const char* sql;
        int size;            // columns of the row handed out
        const char* first;   // its first text
    } cases[] = {
        {"select id, txt from nums order by id", 2, "1"},
        {"select id from nums where id > 500", 0, nullptr},
        // A SQL NULL arrives as an empty text, not as a missing one.
        {"select null, txt from nums where id = 7", 2, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        int cursor = iDeclareCursor(h, k.sql);
        ASSERT_GE(cursor, 0);
        Ligne row;
        dirty(row);
        EXPECT_EQ(0, iCursorExecuteAndClose(cursor, &row));
        EXPECT_EQ(k.size, row.size());
        if (k.first) {
            EXPECT_STREQ(k.first, row(0));
        }
        EXPECT_FALSE(registeredCursor(cursor));
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    }
}

// Every kind of cursor hands out Oracle's order, NULLs first descending:
// blocks of 50 from a plain cursor, one row at a time, and a scrollable
// cursor read forwards, then backwards from its end.
TEST_F(ProceduralCursor, NullsComeFirstDescendingInEveryKindOfCursor) {
    const int n = 120;
    valsTable(h, n);
    const char* const sql = "select id, v from vals order by v desc, id";
    const std::vector<std::string> expected = nullsOrder(n, true);
    std::vector<Ligne> rows(n);
    // The first column of every row that `fetch` hands out, block by block.
    auto readAll = [&](int cursor, int block, std::vector<std::string>& ids) {
        int fetched = -1;
        do {
            ASSERT_EQ(0, iCursorFetch(cursor, rows.data(), block, &fetched));
            for (const std::string& id : firstColumn(rows.data(), fetched)) ids.push_back(id);
        } while (fetched == block && ids.size() < expected.size());
    };

    std::vector<std::string> blocks;
    readAll(iDeclareCursor(h, sql), 50, blocks);
    EXPECT_EQ(expected, blocks);

    std::vector<std::string> single;
    const int one = iDeclareCursor(h, sql);
    Ligne row;
    while (iCursorExecuteOrContinue(one, &row) == 0 && row.size() > 0 &&
           single.size() < expected.size())
        single.push_back(row(0));
    EXPECT_EQ(expected, single);

    const int back = iDeclareBackCursor(h, sql);
    std::vector<std::string> forwards;
    readAll(back, n, forwards);
    EXPECT_EQ(expected, forwards);
    ASSERT_EQ(0, iCursorSetPos(back, n - 1));
    int fetched = -1;
    ASSERT_EQ(0, iCursorFetch(back, rows.data(), -(n - 1), &fetched));
    std::vector<std::string> backwards = firstColumn(rows.data(), fetched);
    backwards.push_back(expected.back());
    EXPECT_EQ(expected, backwards);
    EXPECT_STREQ("", rows[0](1)) << "the first row's V is NULL";
    EXPECT_EQ(0, iCloseCursor(back));
}

// A fetch that fails: the row calls close the cursor, the block call
// leaves it to its caller; the error is the connection's.
TEST_F(ProceduralCursor, FailedFetch) {
    const struct {
        const char* name;
        std::function<int(int)> call;
        bool closes;
    } cases[] = {
        {"iCursorExecuteOrContinue", [](int c) { Ligne row; dirty(row);
             int r = iCursorExecuteOrContinue(c, &row); return row.size() == 0 ? r : 99; }, true},
        {"iCursorExecuteAndClose", [](int c) { Ligne row; dirty(row);
             int r = iCursorExecuteAndClose(c, &row); return row.size() == 0 ? r : 99; }, true},
        {"iCursorFetch", [](int c) { Ligne rows[3]; int n = -1;
             int r = iCursorFetch(c, rows, 3, &n); return n == 0 ? r : 99; }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        int cursor = iDeclareCursor(h, "select id from nums");
        ASSERT_GE(cursor, 0);
        ASSERT_EQ(0, ocilite_inject("OCIStmtExecute", 1, 1, OCI_ERROR, 1013, nullptr));
        EXPECT_EQ(-1, k.call(cursor));
        int code = 0;
        lastError(h, true, &code);
        EXPECT_EQ(1013, code);
        EXPECT_EQ(!k.closes, registeredCursor(cursor));
        if (!k.closes) {
            EXPECT_EQ(0, iCloseCursor(cursor));
        }
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    }
}

// The block call leaves a plain cursor whose array fetch failed open: it
// keeps failing, also once other statements have cleared the connection's
// error, never reporting the end of the rows, until it is executed again.
TEST_F(ProceduralCursor, PlainCursorKeepsFailingAfterAFailedFetch) {
    // The array fetch of rows 101 to 120, or the read of its row count.
    const struct {
        const char* entry;
        unsigned nth;
    } cases[] = {{"OCIStmtFetch", 1}, {"OCIAttrGet", 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.entry);
        int cursor = iDeclareCursor(h, "select id from nums order by id");
        ASSERT_GE(cursor, 0);
        ASSERT_EQ(0, ocilite_inject(k.entry, k.nth, 1, OCI_ERROR, 1013, nullptr));
        Ligne rows[60];
        int fetched = -1;
        for (int block = 0; block < 2; ++block) {
            EXPECT_EQ(0, iCursorFetch(cursor, rows, 50, &fetched));
            EXPECT_EQ(numbers(block * 50 + 1, block * 50 + 50), firstColumn(rows, fetched));
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(-1, iCursorFetch(cursor, rows, 60, &fetched));
            EXPECT_EQ(0, fetched);
            EXPECT_TRUE(registeredCursor(cursor));
            ASSERT_EQ(0, iExecuteSQLStatement(h, "update nums set txt = txt where id = 1", nullptr));
        }
        EXPECT_EQ(0, iReinitCursor(cursor));
        EXPECT_EQ(0, iCursorFetch(cursor, rows, 60, &fetched));
        EXPECT_EQ(numbers(1, 60), firstColumn(rows, fetched));
        EXPECT_EQ(0, iCloseCursor(cursor));
    }
}

// A scrollable cursor whose fetch failed keeps the rows it handed out at
// their positions; reading past them fails until it is executed again.
TEST_F(ProceduralCursor, ScrollableCursorAfterAFailedFetch) {
    const int total = 320;
    ASSERT_EQ(0, iExecuteSQLStatement(h, "drop table nums", nullptr));
    numberTable(h, total);
    // The failing call, counted from the declaration, and the rows read
    // before it: the execution brings 100 rows and each array fetch the
    // next hundred, each followed by the read of its row count.
    const struct {
        const char* entry;
        unsigned nth;
        int served;
    } cases[] = {
        {"OCIAttrGet", 1, 0}, {"OCIStmtFetch", 1, 100}, {"OCIStmtFetch", 2, 200},
        {"OCIStmtFetch", 3, 300},
    };
    std::vector<Ligne> rows(total);
    // Column 0 of the rows of iCursorFetch(cursor, n); result gets its answer.
    auto read = [&](int cursor, int n, int& result) {
        int fetched = -1;
        result = iCursorFetch(cursor, rows.data(), n, &fetched);
        return firstColumn(rows.data(), fetched);
    };
    const std::vector<std::string> none;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.entry) + " " + std::to_string(k.nth));
        int cursor = iDeclareBackCursor(h, "select id, txt from nums order by id");
        ASSERT_GE(cursor, 0);
        ASSERT_EQ(0, ocilite_inject(k.entry, k.nth, 1, OCI_ERROR, 1013, nullptr));
        int result = 0;
        EXPECT_EQ(none, read(cursor, total, result));
        EXPECT_EQ(-1, result);
        int code = 0;
        lastError(h, true, &code);
        EXPECT_EQ(1013, code);

        for (int pos : {0, k.served / 2, k.served - 1, k.served, k.served + 50, total - 1, 2}) {
            if (pos < 0) continue;
            SCOPED_TRACE("position " + std::to_string(pos));
            const bool served = pos < k.served;
            EXPECT_EQ(served ? 0 : -1, iCursorSetPos(cursor, pos));
            if (served) {
                EXPECT_EQ(numbers(pos + 1, pos + 1), read(cursor, 1, result));
                EXPECT_EQ(0, result);
            }
        }
        if (k.served > 0) {
            // Up to the last row served; the next read fails, the one
            // backwards hands out the last rows again.
            ASSERT_EQ(0, iCursorSetPos(cursor, k.served - 5));
            EXPECT_EQ(numbers(k.served - 4, k.served), read(cursor, 5, result));
            EXPECT_EQ(0, result);
            EXPECT_EQ(none, read(cursor, 1, result));
            EXPECT_EQ(-1, result);
            EXPECT_EQ(numbers(k.served - 2, k.served), read(cursor, -3, result));
            EXPECT_EQ(0, result);
        }

        // Executed again: every row, in order.
        EXPECT_EQ(0, iReinitCursor(cursor));
        EXPECT_EQ(numbers(1, total), read(cursor, total, result));
        EXPECT_EQ(0, result);
        EXPECT_EQ(0, iCursorSetPos(cursor, 150));
        EXPECT_EQ(numbers(151, 151), read(cursor, 1, result));
        EXPECT_EQ(0, iCloseCursor(cursor));
    }
}

TEST_F(ProceduralCursor, ReExecutionStartsFromTheFirstRow) {
    int cursor = iDeclareCursor(h, "select id from nums order by id");
    ASSERT_GE(cursor, 0);
    Ligne rows[5];
    int fetched = 0;
    ASSERT_EQ(0, iCursorFetch(cursor, rows, 5, &fetched));
    ASSERT_EQ(0, iCursorFetch(cursor, rows, 5, &fetched));
    EXPECT_EQ(numbers(6, 10), firstColumn(rows, fetched));

    std::vector<std::string> lines = traced(3, [&] { EXPECT_EQ(0, iReinitCursor(cursor)); });
    EXPECT_TRUE(contains(lines, "[iReinitCursor] (" + std::to_string(cursor) + ")"));
    EXPECT_TRUE(contains(lines, "[iReinitCursor] return 0"));
    ASSERT_EQ(0, iCursorFetch(cursor, rows, 5, &fetched));
    EXPECT_EQ(numbers(1, 5), firstColumn(rows, fetched));

    // New values are only for cursors with parameters.
    char value[] = "3";
    char* values[] = {value};
    lines = traced(1, [&] { EXPECT_EQ(-1, iReinitCursor(cursor, 1, values)); });
    EXPECT_TRUE(contains(lines, "[iReinitCursor] cursor " + std::to_string(cursor) +
                                    " not a bind cursor"));
    EXPECT_EQ(0, iCloseCursor(cursor));
    lines = traced(1, [&] { EXPECT_EQ(-1, iReinitCursor(cursor)); });
    EXPECT_TRUE(contains(lines, "[iReinitCursor] Invalid cursor id (" + std::to_string(cursor) + ")"));
}

// A row holds 64 texts: 64 select items are read whole, 65 are refused when
// the cursor is declared, with the reason in the connection's record.
TEST_F(ProceduralCursor, SelectItemsBeyondARowAreRefusedAtDeclaration) {
    auto items = [](int n) {
        std::string sql = "select 1";
        for (int i = 2; i <= n; ++i) sql += ", " + std::to_string(i);
        return sql + " from dual";
    };
    int cursor = iDeclareCursor(h, items(64).c_str());
    ASSERT_GE(cursor, 0);
    Ligne row;
    ASSERT_EQ(0, iCursorExecuteAndClose(cursor, &row));
    ASSERT_EQ(64, row.size());
    EXPECT_STREQ("64", row(63));

    const struct {
        const char* name;
        std::function<int(const char*)> declare;
    } declarations[] = {
        {"iDeclareCursor", [&](const char* sql) { return iDeclareCursor(h, sql); }},
        {"iDeclareBackCursor", [&](const char* sql) { return iDeclareBackCursor(h, sql); }},
        {"iDeclareCursorWithParams", [&](const char* sql) {
             return iDeclareCursorWithParams(std::to_string(h).c_str(), sql, 0, nullptr); }},
    };
    for (const auto& d : declarations) {
        SCOPED_TRACE(d.name);
        std::vector<std::string> lines =
            traced(1, [&] { EXPECT_EQ(-1, d.declare(items(65).c_str())); });
        EXPECT_TRUE(contains(lines, std::string("[") + d.name +
                                        "] 65 select items, a row holds at most 64"));
        EXPECT_EQ("Too many select items (at most 64)", lastError(h, false));
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
        ScopedLock<TaskMutex> lock(&globalMutex);
        EXPECT_TRUE(_cursors._table.empty());
    }
}

TEST_F(ProceduralCursor, FailedDeclarationsLeaveNothingBehind) {
    const int bad = h == 999 ? 998 : 999;
    const std::string b = std::to_string(bad);
    const std::string sql = "select id from nowhere";
    char name[] = ":1";
    _bindParam unknownType = {name, nullptr, 10, 42, 1, 1, 0};
    const struct {
        std::function<int()> declare;
        std::string line;
    } cases[] = {
        {[&] { return iDeclareCursor(bad, "select 1 from dual"); },
         "[iDeclareCursor] Invalid connection id (" + b + ")"},
        {[&] { return iDeclareCursor(h, sql.c_str()); },
         "[iDeclareCursor] Open curseur failed (" + sql + ")"},
        {[&] { return iDeclareBackCursor(bad, "select 1 from dual"); },
         "[iDeclareBackCursor] Invalid connection id (" + b + ")"},
        {[&] { return iDeclareBackCursor(h, sql.c_str()); },
         "[iDeclareBackCursor] Open curseur failed (" + sql + ")"},
        // A text that does not start with a number is no handle.
        {[&] { return iDeclareCursorWithParams("x1", "select 1 from dual", 0, nullptr); },
         "[iDeclareCursorWithParams] Invalid connection id (-1)"},
        {[&] { return iDeclareCursorWithParams(std::to_string(h).c_str(), sql.c_str(), 0, nullptr); },
         "[iDeclareCursorWithParams] opening failed (" + sql + ")"},
        {[&] { return iDeclareCursorWithParams(std::to_string(h).c_str(),
                                               "select id from nums where id = :1", 1, &unknownType); },
         "[bindParamCreation] unknown parameter type"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, k.declare()); });
        EXPECT_TRUE(contains(lines, k.line));
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
        ScopedLock<TaskMutex> lock(&globalMutex);
        EXPECT_TRUE(_cursors._table.empty());
        EXPECT_TRUE(_cursorParams.empty());
    }
}

TEST_F(ProceduralCursor, DeclareAndCloseTraces) {
    int cursor = -1;
    std::vector<std::string> lines =
        traced(3, [&] { cursor = iDeclareCursor(h, "select id from nums"); });
    ASSERT_GE(cursor, 0);
    const std::string c = std::to_string(cursor);
    EXPECT_TRUE(contains(lines, "[iDeclareCursor] (" + std::to_string(h) + ",'select id from nums')"));
    EXPECT_TRUE(contains(lines, "[iDeclareCursor] return " + c));
    lines = traced(3, [&] { EXPECT_EQ(0, iCloseCursor(cursor)); });
    EXPECT_TRUE(contains(lines, "[iCloseCursor] (" + c + ")"));
    EXPECT_TRUE(contains(lines, "[iCloseCursor] return 0"));
    lines = traced(1, [&] { EXPECT_EQ(-1, iCloseCursor(cursor)); });
    EXPECT_TRUE(contains(lines, "[iCloseCursor] Invalid cursor id (" + c + ")"));
}

// A column text that cannot be allocated: the row still has its other
// columns, the slot is missing, and the copy answers -1 with its line.
TEST_F(ProceduralCursor, ColumnTextWithoutMemory) {
    int handle = iDeclareCursor(h, "select id, txt, id from nums where id = 7");
    ASSERT_GE(handle, 0);
    CursorSGBD* cursor = static_cast<CursorSGBD*>(_cursors.find(handle));
    ASSERT_EQ(1, cursor->hasValue());  // the query has run: only the texts allocate now
    Ligne row;
    std::vector<std::string> lines = traced(1, [&] {
        nothrowfailure::Scope fail(1);
        EXPECT_EQ(-1, _fillLine(cursor, &row));
    });
    EXPECT_TRUE(contains(lines, "[Cursor::fetch()] Allocation memory failed"));
    ASSERT_EQ(3, row.size());
    EXPECT_STREQ("7", row(0));
    EXPECT_EQ(nullptr, row._values[1]);
    EXPECT_STREQ("7", row(2));
    // With memory the same row is copied whole.
    EXPECT_EQ(0, _fillLine(cursor, &row));
    EXPECT_STREQ("row 7", row(1));
    EXPECT_EQ(0, iCloseCursor(handle));
}

// Entry and result lines of the cursor calls, written above level 2 only;
// each case makes its calls and answers the lines they must have written.
TEST_F(ProceduralCursor, EntryAndResultLines) {
    using Lines = std::vector<std::string>;
    const std::string hs = std::to_string(h);
    char name[] = ":1";
    char value[21] = "118";
    _bindParam param = {name, value, 21, 5, 1, 1, 0};
    const struct {
        const char* name;
        std::function<Lines()> run;
    } cases[] = {
        {"block", [&] {
             const std::string cs = std::to_string(iDeclareCursor(h, "select id from nums where id > 118"));
             Ligne rows[5];
             int fetched = 0;
             EXPECT_EQ(0, iCursorFetch(std::stoi(cs), rows, 5, &fetched));
             EXPECT_EQ(2, fetched);
             return Lines{"[iCursorFetch] (" + cs + ", pLigne)", "[iCursorFetch] return 0"};
         }},
        {"scrollable, first row", [&] {
             const std::string cs = std::to_string(iDeclareBackCursor(h, "select id from nums"));
             Ligne row;
             EXPECT_EQ(0, iCursorExecuteAndClose(std::stoi(cs), &row));
             return Lines{"[iDeclareBackCursor] (" + hs + ",'select id from nums')",
                          "[iDeclareBackCursor] return " + cs,
                          "[iCursorExecuteAndClose] (" + cs + ", pLigne)",
                          "[iCursorExecuteAndClose] return 0"};
         }},
        {"with parameters", [&] {
             const std::string sql = "select id from nums where id > :1";
             const std::string cs =
                 std::to_string(iDeclareCursorWithParams(hs.c_str(), sql.c_str(), 1, &param));
             EXPECT_EQ(0, iCloseCursor(std::stoi(cs)));
             return Lines{"[iDeclareCursorWithParams] (" + hs + ",'" + sql + "')",
                          "[iDeclareCursorWithParams] return " + cs};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectLinesAboveLevel2(c.run);
    }
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

// Every call that finds a cursor handle refuses one that is closed, with its
// own line.
TEST_F(ProceduralCursor, ClosedHandles) {
    int cursor = iDeclareCursor(h, "select id from nums");
    ASSERT_GE(cursor, 0);
    ASSERT_EQ(0, iCloseCursor(cursor));
    const struct {
        const char* name;
        std::function<int()> call;
    } calls[] = {
        {"iCursorExecuteOrContinue", [&] { Ligne row; return iCursorExecuteOrContinue(cursor, &row); }},
        {"iCursorExecuteAndClose", [&] { Ligne row; return iCursorExecuteAndClose(cursor, &row); }},
        {"iCursorFetch", [&] { Ligne rows[2]; int n = 0; return iCursorFetch(cursor, rows, 2, &n); }},
        {"iCursorSetPos", [&] { return iCursorSetPos(cursor, 0); }},
        {"iCursorSetPosValue", [&] { return iCursorSetPosValue(cursor, 0, "1"); }},
        {"iReinitCursor", [&] { return iReinitCursor(cursor); }},
        {"iCloseCursor", [&] { return iCloseCursor(cursor); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, c.call()); });
        EXPECT_TRUE(contains(lines, std::string("[") + c.name + "] Invalid cursor id (" +
                                        std::to_string(cursor) + ")"));
    }
}

// While the server has not answered, the row calls answer -2 and the block
// call hands out the rows read so far; the first-row call waits.
TEST_F(ProceduralCursor, NonBlockingConnection) {
    int nb = open(0);
    ASSERT_GE(nb, 0);
    auto poll = [](const std::function<int()>& call) {
        int r = -2;
        int stillExecuting = 0;
        for (int i = 0; i < 100 && r == -2; ++i) {
            r = call();
            if (r == -2) {
                ++stillExecuting;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_GT(stillExecuting, 0);
        return r;
    };

    int cursor = iDeclareCursor(nb, "select id from nums order by id");
    ASSERT_GE(cursor, 0);
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 200));
    Ligne row;
    EXPECT_EQ(0, poll([&] {
        int r = iCursorExecuteOrContinue(cursor, &row);
        if (r == -2) {
            EXPECT_EQ(0, row.size());
        }
        return r;
    }));
    EXPECT_STREQ("1", row(0));

    // Rows 2 to 100 came with the execution; row 101 needs a fetch.
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtFetch", 200));
    Ligne rows[110];
    int fetched = -1;
    EXPECT_EQ(-2, iCursorFetch(cursor, rows, 110, &fetched));
    EXPECT_EQ(99, fetched);
    EXPECT_EQ(numbers(2, 100), firstColumn(rows, fetched));
    EXPECT_EQ(0, poll([&] { return iCursorFetch(cursor, rows, 5, &fetched); }));
    EXPECT_EQ(numbers(101, 105), firstColumn(rows, fetched));
    EXPECT_EQ(0, iCloseCursor(cursor));

    cursor = iDeclareCursor(nb, "select txt from nums where id = 9");
    ASSERT_GE(cursor, 0);
    ASSERT_EQ(0, ocilite_set_latency("OCIStmtExecute", 200));
    EXPECT_EQ(0, iCursorExecuteAndClose(cursor, &row));
    EXPECT_STREQ("row 9", row(0));
    EXPECT_FALSE(registeredCursor(cursor));
}

}  // namespace
