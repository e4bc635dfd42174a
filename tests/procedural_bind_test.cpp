// Array bind statements of the procedural interface: type codes, blocks of
// rows with failing rows, RETURNING values, the error helpers, and the ends
// of a statement (close, its connection closed under it).
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BindParameter.h"
#include "procedural_bind_support.h"

namespace {

using namespace proceduraltest;

using ProceduralBindArray = ProceduralBind;

// Row r of a string parameter in the pointer table.
char* textAt(void** table, int p, int size, int r) {
    return static_cast<char*>(table[p]) + r * size;
}

TEST(BindParamCreation, TypeCodesGiveTheExternalTypeAndElementSize) {
    struct Case {
        int code, size, sqlt, elementSize;
    } cases[] = {
        {0, 99, SQLT_INT, 4},  {1, -1, SQLT_INT, 4},   {2, 0, SQLT_FLT, 4},
        {3, 1, SQLT_FLT, 8},   {4, 50, SQLT_CHR, 1},   {5, 31, SQLT_STR, 31},
        {5, 1, SQLT_STR, 1},   {5, 0, SQLT_STR, 4000}, {5, -3, SQLT_STR, 4000},
        {6, 80, SQLT_STR, 80}, {6, 0, SQLT_STR, 512000}, {7, 200, SQLT_STR, 21},
        {7, 0, SQLT_STR, 21},
    };
    char name[] = ":1";
    for (const Case& c : cases) {
        BindParameter p;
        ASSERT_EQ(1, bindParamCreation(p, name, c.code, c.size, 3, nullptr, 0)) << c.code;
        EXPECT_EQ(c.sqlt, p._type) << c.code << " " << c.size;
        EXPECT_EQ(c.elementSize, p._size) << c.code << " " << c.size;
        EXPECT_EQ(3, p._maxValues);
        EXPECT_EQ(1, p._ownsValues);
        EXPECT_EQ(":1", p._name);
    }
}

TEST(BindParamCreation, RefusalsAndReturningValues) {
    char name[] = ":R";
    BindParameter p;
    for (int code : {8, -1}) {
        CaptureStderr capture;
        Settings::_lineInfo = 0;
        Settings::_debugLevel = 1;
        EXPECT_EQ(0, bindParamCreation(p, name, code, 10, 3, nullptr, 0));
        Settings::_debugLevel = 0;
        EXPECT_TRUE(contains(splitLines(capture.text()), "[bindParamCreation] unknown parameter type"));
    }
    // An input needs a place for its values.
    EXPECT_EQ(0, bindParamCreation(p, name, 5, 10, 0, nullptr, 0));

    // A RETURNING value without a count starts with one library slot, even
    // when a buffer is given.
    char buffer[10];
    CaptureStderr capture;
    Settings::_lineInfo = 0;
    Settings::_debugLevel = 1;
    EXPECT_EQ(1, bindParamCreation(p, name, 5, 10, 0, buffer, 1));
    Settings::_debugLevel = 0;
    EXPECT_TRUE(contains(splitLines(capture.text()), "[bindParamCreation] dynamic allocation"));
    EXPECT_EQ(1, p._isReturn);
    EXPECT_EQ(1, p._maxValues);
    EXPECT_NE(buffer, p._values);

    // A caller's buffer is used in place; a flag other than 1 is an input.
    EXPECT_EQ(1, bindParamCreation(p, name, 5, 10, 1, buffer, 2));
    EXPECT_EQ(0, p._isReturn);
    EXPECT_EQ(buffer, p._values);
    EXPECT_EQ(0, p._ownsValues);
}

TEST_F(ProceduralBindArray, TypedValuesReachTheirColumns) {
    ASSERT_EQ(0, iExecuteSQLStatement(h, "create table v (i number, f number, d number, c "
                                         "varchar2(1), s varchar2(30), x varchar2(30))",
                                      nullptr));
    int types[] = {1, 2, 3, 4, 5, 7};
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 2, "insert into v values (:1, :2, :3, :4, :5, :6)", 6, types,
                                &table);
    ASSERT_GE(stmt, 0);
    ASSERT_NE(nullptr, table);
    for (int r = 0; r < 2; ++r) {
        static_cast<int*>(table[0])[r] = 7 + r;
        static_cast<float*>(table[1])[r] = 0.5f + r;
        static_cast<double*>(table[2])[r] = 1234.25 + r;
        static_cast<char*>(table[3])[r] = static_cast<char>('x' + r);
        std::strcpy(textAt(table, 4, 4000, r), r ? "second" : "first");
        std::strcpy(textAt(table, 5, 21, r), r ? "fixed two" : "fixed one");
    }
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 2, &info));
    expectCounters(info, 2, 0, 0);
    EXPECT_EQ(1, committed("select count(*) from v where i = 7 and f = 0.5 and d = 1234.25 and "
                           "c = 'x' and s = 'first' and x = 'fixed one'"));
    EXPECT_EQ(1, committed("select count(*) from v where i = 8 and f = 1.5 and d = 1235.25 and "
                           "c = 'y' and s = 'second' and x = 'fixed two'"));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

// Every value goes as present: a number is never NULL, an empty text is, so
// a NUMBER that may be NULL is bound as text.
TEST_F(ProceduralBindArray, NumbersArePresentAndEmptyTextsAreNull) {
    ASSERT_EQ(0, iExecuteSQLStatement(
                     h, "create table z (id number, i number, t number, s varchar2(5))", nullptr));
    struct Row {
        int id, i;
        const char *t, *s, *check;
    } rows[] = {{1, 0, "", "", "i = 0 and t is null and s is null"},
                {2, 5, "-12.5", "x", "i = 5 and t = -12.5 and s = 'x'"}};
    int types[] = {1, 1, 5, 5};
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 2, "insert into z values (:1, :2, :3, :4)", 4, types, &table);
    ASSERT_GE(stmt, 0);
    for (int r = 0; r < 2; ++r) {
        static_cast<int*>(table[0])[r] = rows[r].id;
        static_cast<int*>(table[1])[r] = rows[r].i;
        std::strcpy(textAt(table, 2, 4000, r), rows[r].t);
        std::strcpy(textAt(table, 3, 4000, r), rows[r].s);
    }
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 2, &info));
    expectCounters(info, 2, 0, 0);
    for (const Row& row : rows)
        EXPECT_EQ(1, committed("select count(*) from z where id = " + std::to_string(row.id) +
                               " and " + row.check))
            << row.check;
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

TEST_F(ProceduralBindArray, FailingRowsAreCountedAndReadInRowOrder) {
    descParam descs[] = {{1, 0, 0}, {5, 8, 0}};
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 6, "insert into p (id, s) values (:1, :2)", 2, descs, &table);
    ASSERT_GE(stmt, 0);
    // Rows 1 and 3 repeat keys that exist.
    int ids[] = {10, 2, 11, 3, 12};
    for (int r = 0; r < 5; ++r) {
        static_cast<int*>(table[0])[r] = ids[r];
        std::strcpy(textAt(table, 1, 8, r), "row");
    }
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 5, &info));
    expectCounters(info, 3, 2, 0);
    int count = -1;
    char message[64] = "";
    EXPECT_EQ(0, _dbRecupBindNbErrors(stmt, &count, message));
    EXPECT_EQ(2, count);
    EXPECT_EQ("1 320 1", bindError(stmt, 0));
    EXPECT_EQ("3 320 1", bindError(stmt, 1));
    for (int index : {2, -1}) EXPECT_EQ("-1", bindError(stmt, index)) << index;
    // The rows around the failing ones are kept.
    EXPECT_EQ(3, committed("select count(*) from p where s = 'row'"));

    // Every row fails: nothing impacted, every row in order.
    info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 4, &info));
    expectCounters(info, 0, 4, 0);
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(std::to_string(index) + " 320 1", bindError(stmt, index));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

// An execution whose rows before a failing row cannot be committed fails as
// a whole (above level 1 it says so), and still reports its counters.
TEST_F(ProceduralBindArray, ExecutionThatCannotCommitFails) {
    int types[] = {1};
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 2, "insert into p (id) values (:1)", 1, types, &table);
    ASSERT_GE(stmt, 0);
    for (int level : {1, 2}) {
        static_cast<int*>(table[0])[0] = 40 + level;
        static_cast<int*>(table[0])[1] = 2;  // exists
        ASSERT_EQ(0, ocilite_inject("OCITransCommit", 1, 1, OCI_ERROR, 3113, nullptr));
        _execInfo info = dirtyReport();
        std::vector<std::string> lines =
            traced(level, [&] { EXPECT_EQ(-1, iExecBindStmt(stmt, 2, &info)); });
        EXPECT_EQ(level > 1, contains(lines, "[iExecBindStmt] Execution failed ")) << level;
        expectCounters(info, 1, 1, 0);
        EXPECT_EQ("1 320 1", bindError(stmt, 0));
    }
    EXPECT_EQ(0, committed("select count(*) from p where id > 40"));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

// More rows than the declaration holds, or a negative count, would read past
// the value arrays: refused before anything reaches the client.
TEST_F(ProceduralBindArray, RowCountOutsideTheCapacityIsRefused) {
    int types[] = {1};
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 3, "insert into p (id) values (:1)", 1, types, &table);
    ASSERT_GE(stmt, 0);
    for (int r = 0; r < 3; ++r) static_cast<int*>(table[0])[r] = 50 + r;
    struct Case {
        int rows, result, impacted;
    } cases[] = {{4, -1, 0}, {1000, -1, 0}, {-1, -1, 0}, {0, 0, 0}, {3, 0, 3}};
    for (const Case& c : cases) {
        startJournal();
        _execInfo info = dirtyReport();
        EXPECT_EQ(c.result, iExecBindStmt(stmt, c.rows, &info)) << c.rows;
        expectCounters(info, c.impacted, 0, 0);
        if (c.result == -1) {
            EXPECT_EQ(0, connexiontest::countOf(connexiontest::calls(), "OCIStmtExecute")) << c.rows;
        }
    }
    EXPECT_EQ(3, committed("select count(*) from p where id >= 50"));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

TEST_F(ProceduralBindArray, ReturnedRowsBeyondTheCapacityMoveTheBuffer) {
    descParam descs[] = {{1, 0, 0}, {1, 0, 1}, {5, 10, 1}};
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 2, "update p set n = n + :1 returning id, s into :2, :3", 3,
                                descs, &table);
    ASSERT_GE(stmt, 0);
    void* first = table[1];
    static_cast<int*>(table[0])[0] = 1;
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 1, &info));
    expectCounters(info, 3, 0, 3);
    EXPECT_NE(first, table[1]);
    std::vector<int> ids(static_cast<int*>(table[1]), static_cast<int*>(table[1]) + 3);
    EXPECT_EQ(std::vector<int>({1, 2, 3}), ids);
    EXPECT_STREQ("c", textAt(table, 2, 10, 2));

    // The buffers the caller is told of are those of the table.
    int count = 0;
    int* sizes = nullptr;
    int* flags = nullptr;
    void** buffers = nullptr;
    char message[64] = "";
    ASSERT_EQ(0, _dbRecupBindInfos(stmt, &count, &sizes, &flags, &buffers, message));
    ASSERT_EQ(3, count);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(std::vector<int>({4, 4, 10})[p], sizes[p]);
        EXPECT_EQ(descs[p].isReturn, flags[p]);
        EXPECT_EQ(table[p], buffers[p]);
    }
    std::free(sizes);
    std::free(flags);
    std::free(buffers);

    // Fewer rows come back: the grown buffer stays, the count follows.
    void* grown = table[1];
    static_cast<int*>(table[0])[0] = 0;
    ASSERT_EQ(0, iExecuteSQLStatement(h, "delete from p where id = 3", nullptr));
    EXPECT_EQ(0, iExecBindStmt(stmt, 1, &info));
    expectCounters(info, 2, 0, 2);
    EXPECT_EQ(grown, table[1]);
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

TEST_F(ProceduralBindArray, DeclarationTraces) {
    int types[] = {5, 5};
    void** table = nullptr;
    std::string sql = "insert into p (id, s) values (:1, :2)";
    int stmt = -1;
    std::vector<std::string> lines =
        traced(3, [&] { stmt = iDeclareBindStmt(h, 4, sql.c_str(), 2, types, &table); });
    ASSERT_GE(stmt, 0);
    std::string args = "(" + std::to_string(h) + ",'" + sql + "')";
    EXPECT_TRUE(contains(lines, "[iDeclareBindStmt] " + args));
    EXPECT_TRUE(contains(lines, "[iDeclareBindStmtWithSize] " + args));
    EXPECT_TRUE(contains(lines, "[iDeclareBindStmtWithSize] return " + std::to_string(stmt)));
    EXPECT_TRUE(contains(lines, "[iDeclareBindStmt] return " + std::to_string(stmt)));
    // Executions and closes trace only their failures.
    lines = traced(9, [&] {
        EXPECT_EQ(0, iExecBindStmt(stmt, 0, nullptr));
        EXPECT_EQ(0, iCloseBindStmt(stmt));
    });
    for (const std::string& l : lines) {
        EXPECT_EQ(std::string::npos, l.find("[iExecBindStmt]")) << l;
        EXPECT_EQ(std::string::npos, l.find("[iCloseBindStmt]")) << l;
    }
    lines = traced(1, [&] { EXPECT_EQ(-1, iCloseBindStmt(stmt)); });
    EXPECT_TRUE(contains(lines, "[iCloseBindStmt] Invalid bind statement, id (" +
                                    std::to_string(stmt) + ")"));
}

// A failed declaration leaves nothing registered and null in the table's
// place.
TEST_F(ProceduralBindArray, FailedDeclarations) {
    struct Case {
        const char* what;
        int cnx, maxRows;
        const char* sql;
        std::vector<descParam> descs;
        int nbParams;
        std::string line;  // traced at level 1
    } cases[] = {
        {"unknown code", 0, 3, "insert into p (id) values (:1)", {{9, 0, 0}}, 1,
         "[bindParamCreation] unknown parameter type"},
        {"no row for an input", 0, 0, "insert into p (id) values (:1)", {{1, 0, 0}}, 1, ""},
        {"negative count", 0, 3, "insert into p (id) values (:1)", {}, -1,
         "[iDeclareBindStmtWithSize] Parameters array allocation failed "},
        {"no such placeholder", 0, 3, "insert into p (id) values (:x)", {{1, 0, 0}}, 1,
         "[iDeclareBindStmtWithSize] opening failed (insert into p (id) values (:x))"},
        {"unknown connection", 1, 3, "insert into p (id) values (:1)", {{1, 0, 0}}, 1,
         "[iDeclareBindStmtWithSize] Invalid connection id (" + std::to_string(h + 1000) + ")"},
    };
    for (Case& c : cases) {
        void** table = reinterpret_cast<void**>(&c);
        int cnx = c.cnx ? h + 1000 : h;
        std::vector<std::string> lines = traced(2, [&] {
            EXPECT_EQ(-1, iDeclareBindStmt(cnx, c.maxRows, c.sql, c.nbParams, c.descs.data(),
                                           &table))
                << c.what;
        });
        EXPECT_EQ(nullptr, table) << c.what;
        if (!c.line.empty()) {
            EXPECT_TRUE(contains(lines, c.line)) << c.what;
        }
        EXPECT_TRUE(_bindStatements._table.empty()) << c.what;
        EXPECT_TRUE(_bindStmtArrays.empty()) << c.what;
    }
    // Only the statement of the connection's own table creation ever lived.
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

TEST_F(ProceduralBindArray, StatementWithoutParametersAndReturningOnly) {
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 1, "update p set n = 0", 0, static_cast<int*>(nullptr), &table);
    ASSERT_GE(stmt, 0);
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 1, &info));
    expectCounters(info, 3, 0, 0);
    EXPECT_EQ(0, iCloseBindStmt(stmt));

    // A RETURNING parameter needs no declared row: it starts with one slot.
    descParam ret[] = {{1, 0, 1}};
    std::vector<std::string> lines = traced(1, [&] {
        stmt = iDeclareBindStmt(h, 0, "delete from p returning id into :1", 1, ret, &table);
    });
    ASSERT_GE(stmt, 0);
    EXPECT_TRUE(contains(lines, "[bindParamCreation] dynamic allocation"));
    EXPECT_EQ(0, iExecBindStmt(stmt, 1, &info));
    expectCounters(info, 3, 0, 3);
    EXPECT_EQ(6, static_cast<int*>(table[0])[0] + static_cast<int*>(table[0])[1] +
                     static_cast<int*>(table[0])[2]);
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

TEST_F(ProceduralBindArray, UnknownHandles) {
    int stmt = 1234;
    int count = 55;
    char message[64] = "untouched";
    EXPECT_EQ(-1, _dbRecupBindNbErrors(stmt, &count, message));
    EXPECT_EQ(55, count);
    EXPECT_STREQ("Invalid bind statement id ", message);

    int* sizes = &count;
    int* flags = &count;
    void** buffers = reinterpret_cast<void**>(&count);
    EXPECT_EQ(-1, _dbRecupBindInfos(stmt, &count, &sizes, &flags, &buffers, message));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, sizes);
    EXPECT_EQ(nullptr, flags);
    EXPECT_EQ(nullptr, buffers);
    EXPECT_STREQ("Invalid bind statement id", message);

    std::vector<std::string> lines = traced(1, [&] {
        _execInfo info = dirtyReport();
        EXPECT_EQ(-1, iExecBindStmt(stmt, 1, &info));
        expectCounters(info, 0, 0, 0);
        EXPECT_EQ(-1, iCloseBindStmt(stmt));
    });
    EXPECT_TRUE(contains(lines, "[iExecBindStmt] Invalid bind statement, id (1234)"));
    EXPECT_TRUE(contains(lines, "[iCloseBindStmt] Invalid bind statement, id (1234)"));
}

// A bind statement outlives neither its connection's disconnect nor the end
// of the library: its calls are refused without reaching the gone
// connection, and its close frees what the caller was handed.
TEST_F(ProceduralBindArray, ConnectionClosedUnderTheStatement) {
    for (bool end : {false, true}) {
        int cnx = open();
        ASSERT_GE(cnx, 0);
        int types[] = {1};
        void** table = nullptr;
        int stmt = iDeclareBindStmt(cnx, 2, "insert into p (id) values (:1)", 1, types, &table);
        ASSERT_GE(stmt, 0);
        ASSERT_EQ(0, end ? iODBC_End() : iDisconnectFromDatabase(cnx));
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT)) << end;
        static_cast<int*>(table[0])[0] = 99;  // still the caller's to touch
        int count = 0;
        char message[64];
        EXPECT_EQ(-1, iExecBindStmt(stmt, 1, nullptr)) << end;
        EXPECT_EQ(-1, _dbRecupBindNbErrors(stmt, &count, message)) << end;
        EXPECT_EQ("-1", bindError(stmt, 0)) << end;
        // The handle is not drawn again before its close.
        EXPECT_EQ(1u, _bindStatements._table.count(stmt));
        EXPECT_EQ(0, iCloseBindStmt(stmt)) << end;
        EXPECT_EQ(-1, iCloseBindStmt(stmt)) << end;
        EXPECT_TRUE(_bindStatements._table.empty());
        EXPECT_TRUE(_bindStmtArrays.empty());
    }
    EXPECT_EQ(0, committed("select count(*) from p where id = 99"));
}

// After a reconnection the statement is bound again on the new session: its
// handle, buffers and pointer table stay as they were.
TEST_F(ProceduralBindArray, ReconnectionKeepsHandleBuffersAndTable) {
    EXPECT_EQ(1, iSetReconnectTimeout(0));
    descParam descs[] = {{1, 0, 0}, {1, 0, 1}};
    void** table = nullptr;
    int stmt = iDeclareBindStmt(h, 2, "update p set n = 5 where id = :1 returning id into :2", 2,
                                descs, &table);
    ASSERT_GE(stmt, 0);
    void* input = table[0];
    static_cast<int*>(input)[0] = 1;
    static_cast<int*>(input)[1] = 3;
    ASSERT_EQ(1, ocilite_break_connection(connexionOf(h)->_svchp));
    // The execution that meets the break: its rows fail.
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 2, &info));
    expectCounters(info, 0, 2, 0);
    // The next one reconnects first.
    EXPECT_EQ(0, iExecBindStmt(stmt, 2, &info));
    expectCounters(info, 2, 0, 2);
    EXPECT_EQ(input, table[0]);
    EXPECT_EQ(4, static_cast<int*>(table[1])[0] + static_cast<int*>(table[1])[1]);
    EXPECT_EQ(2, committed("select count(*) from p where n = 5"));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
    EXPECT_EQ(1, iSetReconnectTimeout(60));
}

// Bind statements made and destroyed on one connection from several threads
// at once: the connection's list of dependents stays whole.
TEST_F(ProceduralBindArray, DeclareAndCloseOnSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            int types[] = {1};
            for (int i = 0; i < 1500; ++i) {
                void** table = nullptr;
                int stmt = iDeclareBindStmt(h, 1, "insert into p (id) values (:1)", 1, types, &table);
                if (stmt < 0 || iCloseBindStmt(stmt) != 0) ++failures[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
    Connexion* c = connexionOf(h);
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(c->_dependents.empty());
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
}

}  // namespace
