// Statements on caller-described parameters: one-shot and declared forms,
// value counts read and written in place, RETURNING values handed back,
// reading and rewriting values, and the release of the records.
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "procedural_bind_support.h"

namespace {

using namespace proceduraltest;

// Records as a caller that lets iDeleteBindParam release them makes them:
// the array with array new, each name with operator new.
_bindParam* releasableRecords(const std::vector<_bindParam>& model) {
    _bindParam* records = new _bindParam[model.size()];
    for (size_t i = 0; i < model.size(); ++i) {
        records[i] = model[i];
        size_t n = std::strlen(model[i].name) + 1;
        records[i].name = static_cast<char*>(::operator new(n));
        std::memcpy(records[i].name, model[i].name, n);
    }
    return records;
}

class ProceduralBindParams : public ProceduralBind {
protected:
    // Every call on the statement but the release of its records and its
    // close answers -1, writing nothing it was handed.
    static void expectOnlyItsClose(int stmt) {
        char text[] = "5";
        char* texts[] = {text};
        const char* value = "stale";
        int count = 77, nbParams = 77;
        int* sizes = nullptr;
        int* flags = nullptr;
        void** buffers = nullptr;
        char message[64];
        _execInfo info = dirtyReport();
        const struct {
            const char* what;
            int result;
        } calls[] = {
            {"iExecuteBindStmt", iExecuteBindStmt(stmt, &info)},
            {"iExecBindStmt", iExecBindStmt(stmt, 1, nullptr)},
            {"iReinitBindStmt", iReinitBindStmt(stmt, 1, texts)},
            {"iGetBindParam", iGetBindParam(stmt, 0, 0, value)},
            {"_dbRecupBindNbErrors", _dbRecupBindNbErrors(stmt, &count, message)},
            {"_dbRecupBindInfos", _dbRecupBindInfos(stmt, &nbParams, &sizes, &flags, &buffers, message)},
        };
        for (const auto& c : calls) EXPECT_EQ(-1, c.result) << c.what;
        EXPECT_EQ(77, info.nbImpacted);
        EXPECT_EQ(nullptr, value);
        EXPECT_EQ(77, count);
        EXPECT_EQ(nullptr, buffers);
        EXPECT_EQ("-1", bindError(stmt, 0));
    }

    char id[5] = ":ID";
    char n[5] = ":N";
    char rid[5] = ":RID";
    char rs[5] = ":RS";
};

// nbValues 0 sends a NULL, 1 or more element 0: in both forms.
TEST_F(ProceduralBindParams, ValueCountsChooseBetweenValueAndNull) {
    int key = 1;
    int values[2] = {55, 66};
    _bindParam records[] = {{n, values, 4, 1, 2, 0, 0}, {id, &key, 4, 1, 1, 1, 0}};
    _execInfo info = dirtyReport();
    ASSERT_EQ(0, iExecuteStmtWithParams(h, "update p set n = :N where id = :ID", &info, 2, records, 1));
    expectCounters(info, 1, 0, 0);
    EXPECT_EQ(1, committed("select count(*) from p where id = 1 and n is null"));

    int stmt = iDeclareStmtWithParams(h, "update p set n = :N where id = :ID", 2, records);
    ASSERT_GE(stmt, 0);
    struct Case {
        unsigned count;
        int key;
        const char* check;
    } cases[] = {{2, 2, "select count(*) from p where id = 2 and n = 55"},
                 {1, 3, "select count(*) from p where id = 3 and n = 55"},
                 {0, 2, "select count(*) from p where id = 2 and n is null"}};
    for (const Case& c : cases) {
        records[0].nbValues = c.count;
        key = c.key;
        info = dirtyReport();
        EXPECT_EQ(0, iExecuteBindStmt(stmt, &info)) << c.check;
        expectCounters(info, 1, 0, 0);
        EXPECT_EQ(1, committed(c.check));
    }
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

// A one-shot call hands the buffers the library made for RETURNING values to
// the caller, who frees them; a read of them after the call is sound.
TEST_F(ProceduralBindParams, OneShotReturningBuffersBecomeTheCaller) {
    int mine[1] = {-1};
    struct Case {
        const char* what;
        void* value;
        int count;
    } cases[] = {{"no buffer", nullptr, 3}, {"buffer too small", mine, 1}, {"no count", nullptr, 0}};
    for (const Case& c : cases) {
        int group = 20;
        _bindParam records[] = {{n, &group, 4, 1, 1, 1, 0}, {rid, c.value, 4, 1, c.count, 0, 1}};
        _execInfo info = dirtyReport();
        ASSERT_EQ(0, iExecuteStmtWithParams(h, "update p set s = s where n = :N returning id into :RID",
                                            &info, 2, records, 1))
            << c.what;
        expectCounters(info, 2, 0, 0);
        ASSERT_EQ(2u, records[1].nbValues) << c.what;
        ASSERT_NE(nullptr, records[1].value);
        EXPECT_NE(static_cast<void*>(mine), records[1].value) << c.what;
        EXPECT_GE(records[1].count, 2) << c.what;
        const int* ids = static_cast<const int*>(records[1].value);
        EXPECT_EQ(5, ids[0] + ids[1]) << c.what;
        delete[] static_cast<char*>(records[1].value);
    }

    // A buffer that holds every value stays in place; without the RETURNING
    // switch no value comes back.
    int three[3] = {0, 0, 0};
    int group = 20;
    _bindParam records[] = {{n, &group, 4, 1, 1, 1, 0}, {rid, three, 4, 1, 3, 0, 1}};
    ASSERT_EQ(0, iExecuteStmtWithParams(h, "update p set s = s where n = :N returning id into :RID",
                                        nullptr, 2, records, 1));
    EXPECT_EQ(static_cast<void*>(three), records[1].value);
    EXPECT_EQ(2u, records[1].nbValues);
    EXPECT_EQ(5, three[0] + three[1]);

    // Without the switch a RETURNING record is an input like any other: the
    // library buffer it got goes with the call and is never handed out.
    _bindParam input[] = {{n, nullptr, 4, 1, 1, 0, 1}};
    ASSERT_EQ(0, iExecuteStmtWithParams(h, "update p set n = :N where id = 1", 1, input));
    EXPECT_EQ(nullptr, input[0].value);
    EXPECT_EQ(1, committed("select count(*) from p where id = 1 and n is null"));
}

TEST_F(ProceduralBindParams, DeclaredReturningGrowsIntoTheRecord) {
    ASSERT_EQ(0, iExecuteSQLStatement(h, "update p set n = 20", nullptr));
    int group = 20;
    int one[1] = {0};
    char texts[1][8] = {""};
    _bindParam records[] = {{n, &group, 4, 1, 1, 1, 0},
                            {rid, one, 4, 1, 1, 0, 1},
                            {rs, texts, 8, 5, 1, 0, 1}};
    int stmt = iExecuteStmtWithOutParams(
        h, "update p set n = n where n = :N returning id, s into :RID, :RS", 3, records);
    ASSERT_GE(stmt, 0);
    EXPECT_EQ(3u, records[1].nbValues);
    EXPECT_EQ(3u, records[2].nbValues);
    EXPECT_NE(static_cast<void*>(one), records[1].value);
    EXPECT_GE(records[1].count, 3);
    const int* ids = static_cast<const int*>(records[1].value);
    EXPECT_EQ(std::vector<int>({1, 2, 3}), std::vector<int>(ids, ids + 3));
    EXPECT_STREQ("b", static_cast<const char*>(records[2].value) + 8);
    // The same values through the library's address.
    const char* value = nullptr;
    ASSERT_EQ(0, iGetBindParam(stmt, 2, 2, value));
    EXPECT_STREQ("c", value);

    // A second execution starts again at the first value.
    group = 0;
    ASSERT_EQ(0, iExecuteSQLStatement(h, "update p set n = 0 where id = 2", nullptr));
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecuteBindStmt(stmt, &info));
    expectCounters(info, 1, 0, 0);
    EXPECT_EQ(1u, records[1].nbValues);
    EXPECT_EQ(2, static_cast<const int*>(records[1].value)[0]);
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

TEST_F(ProceduralBindParams, ReinitAndReadValues) {
    char name[2][21] = {"", ""};
    int key = 0;
    _bindParam records[] = {{id, &key, 4, 1, 1, 1, 0}, {n, name, 21, 5, 2, 1, 0}, {rid, nullptr, 4, 1, 0, 0, 1}};
    int stmt = iDeclareStmtWithParams(h, "update p set s = :N where id = :ID returning id into :RID", 3,
                                      records);
    ASSERT_GE(stmt, 0);
    std::strcpy(name[1], "kept");
    char t0[] = "XYZ", t1[] = "renamed", t2[] = "ignored", t3[] = "extra";
    char* texts[] = {t0, t1, t2, t3};
    // The key as text in an int element: "2" with its NUL.
    char two[] = "2";
    texts[0] = two;
    ASSERT_EQ(0, iReinitBindStmt(stmt, 4, texts));
    EXPECT_STREQ("renamed", name[0]);
    EXPECT_STREQ("kept", name[1]);
    EXPECT_EQ(1u, records[0].nbValues);
    EXPECT_EQ(1u, records[1].nbValues);
    EXPECT_EQ(0u, records[2].nbValues);
    // Fewer texts than parameters leave the others as they are.
    records[1].nbValues = 2;
    ASSERT_EQ(0, iReinitBindStmt(stmt, 1, texts));
    EXPECT_EQ(2u, records[1].nbValues);
    EXPECT_EQ(-1, iReinitBindStmt(stmt, 1, nullptr));

    struct Case {
        int position, row, result;
        const char* value;
    } cases[] = {{1, 0, 0, "renamed"}, {1, 1, 0, "kept"}, {1, 2, -1, nullptr},
                 {3, 0, -1, nullptr},  {-1, 0, -1, nullptr}, {1, -1, -1, nullptr},
                 {2, 0, -1, nullptr}};
    for (const Case& c : cases) {
        const char* value = "stale";
        EXPECT_EQ(c.result, iGetBindParam(stmt, c.position, c.row, value)) << c.position << c.row;
        if (c.value) {
            EXPECT_STREQ(c.value, value);
        } else {
            EXPECT_EQ(nullptr, value);
        }
    }
    // A count that the caller set beyond the buffer does not reach past it.
    records[1].nbValues = 9;
    const char* value = nullptr;
    EXPECT_EQ(-1, iGetBindParam(stmt, 1, 2, value));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

// The value trace of a number or a character shows its element only, not
// what lies after it.
TEST_F(ProceduralBindParams, ValueTraceEndsWithTheElement) {
    char letters[] = "XYZ";
    int numbers[2] = {0x41414141, 0x42424242};
    struct Case {
        int type, size;
        void* buffer;
        int count;
        std::string line;
    } cases[] = {{4, 1, letters, 3, "[iGetBindParam] value : X"},
                 {1, 4, numbers, 2, "[iGetBindParam] value : AAAA"}};
    for (const Case& c : cases) {
        _bindParam records[] = {{id, c.buffer, c.size, c.type, c.count, 1, 0}};
        int stmt = iDeclareStmtWithParams(h, "select :ID from dual", 1, records);
        ASSERT_GE(stmt, 0);
        std::vector<std::string> lines = traced(3, [&] {
            const char* value = nullptr;
            EXPECT_EQ(0, iGetBindParam(stmt, 0, 0, value));
        });
        EXPECT_TRUE(contains(lines, c.line)) << c.line;
        EXPECT_TRUE(contains(lines, "iGetBindParam (" + std::to_string(stmt) + ", 0, 0)"));
        EXPECT_EQ(0, iCloseBindStmt(stmt));
    }
}

// Once its records are released, a statement answers only its close.
TEST_F(ProceduralBindParams, ReleasedRecordsLeaveOnlyTheClose) {
    int key = 1;
    _bindParam* records = releasableRecords({{id, &key, 4, 1, 1, 1, 0}, {rid, nullptr, 4, 1, 0, 0, 1}});
    int stmt = iDeclareStmtWithParams(h, "update p set n = 1 where id = :ID returning id into :RID", 2,
                                      records);
    ASSERT_GE(stmt, 0);
    ASSERT_EQ(0, iExecuteBindStmt(stmt, nullptr));
    std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(0, iDeleteBindParam(stmt)); });
    EXPECT_TRUE(contains(lines, "[iDeleteBindStmt] begin"));
    EXPECT_TRUE(contains(lines, "[iDeleteBindStmt] return 0"));

    expectOnlyItsClose(stmt);
    EXPECT_TRUE(_bindParamArrays.empty());
    // A second release finds nothing to free.
    EXPECT_EQ(0, iDeleteBindParam(stmt));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
    EXPECT_EQ(-1, iDeleteBindParam(stmt));
}

// A declared statement whose connection was closed under it: every call but
// the release of its records and the close answers -1 without reaching the
// gone connection, and the caller's records and buffers stay usable.
TEST_F(ProceduralBindParams, ConnectionClosedUnderTheDeclaredStatement) {
    for (bool end : {false, true}) {
        SCOPED_TRACE(end ? "iODBC_End" : "iDisconnectFromDatabase");
        int cnx = open();
        ASSERT_GE(cnx, 0);
        int key = 1;
        _bindParam* records = releasableRecords({{id, &key, 4, 1, 1, 1, 0}, {rid, nullptr, 4, 1, 0, 0, 1}});
        int stmt = iDeclareStmtWithParams(
            cnx, "update p set n = 9 where id = :ID returning id into :RID", 2, records);
        ASSERT_GE(stmt, 0);
        ASSERT_EQ(0, iExecuteBindStmt(stmt, nullptr));
        ASSERT_EQ(1u, records[1].nbValues);
        ASSERT_EQ(0, end ? iODBC_End() : iDisconnectFromDatabase(cnx));
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));

        expectOnlyItsClose(stmt);
        // The records were not written through: the key is still the caller's.
        EXPECT_EQ(1, key);
        EXPECT_EQ(1u, records[1].nbValues);

        EXPECT_EQ(0, iDeleteBindParam(stmt));
        EXPECT_TRUE(_bindParamArrays.empty());
        EXPECT_EQ(0, iCloseBindStmt(stmt));
        EXPECT_EQ(-1, iCloseBindStmt(stmt));
        EXPECT_TRUE(_bindStatements._table.empty());
    }
    // Only the execution made before the connection went reached the table.
    EXPECT_EQ(1, committed("select count(*) from p where n = 9"));
}

TEST_F(ProceduralBindParams, TheTwoKindsOfBindStatementMeetInTheirCalls) {
    // An array bind statement has no records.
    int types[] = {1};
    void** table = nullptr;
    int array = iDeclareBindStmt(h, 2, "update p set n = 7 where id = :1", 1, types, &table);
    ASSERT_GE(array, 0);
    std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, iExecuteBindStmt(array, nullptr)); });
    EXPECT_TRUE(contains(lines, "[iExecuteBindStmt] No parameter records for bind statement, id (" +
                                    std::to_string(array) + ")"));
    EXPECT_EQ(0, iDeleteBindParam(array));
    static_cast<int*>(table[0])[0] = 1;
    EXPECT_EQ(0, iExecBindStmt(array, 1, nullptr));
    EXPECT_EQ(0, iCloseBindStmt(array));

    // A declared statement runs rows of its records' buffers, within their
    // count.
    int keys[3] = {1, 2, 3};
    _bindParam records[] = {{id, keys, 4, 1, 3, 1, 0}, {rid, nullptr, 4, 1, 0, 0, 1}};
    int stmt = iDeclareStmtWithParams(h, "update p set n = 8 where id = :ID returning id into :RID", 2,
                                      records);
    ASSERT_GE(stmt, 0);
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecBindStmt(stmt, 3, &info));
    expectCounters(info, 3, 0, 0);
    EXPECT_EQ(3, committed("select count(*) from p where n = 8"));
    EXPECT_EQ(-1, iExecBindStmt(stmt, 4, &info));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

TEST_F(ProceduralBindParams, Failures) {
    int key = 1;
    _bindParam bad[] = {{id, &key, 4, 1, 1, 1, 0}, {n, &key, 4, 12, 1, 1, 0}};
    std::vector<std::string> lines = traced(1, [&] {
        EXPECT_EQ(-1, iExecuteStmtWithParams(h, "update p set n = :N where id = :ID", 2, bad));
        EXPECT_EQ(-1, iDeclareStmtWithParams(h, "update p set n = :N where id = :ID", 2, bad));
    });
    EXPECT_TRUE(contains(lines, "[iExecuteStmtWithParams] bind parameter 1 failed"));
    EXPECT_TRUE(contains(lines, "[iDeclareStmtWithParams] bind parameter 1 failed"));

    // A declaration that fails leaves nothing registered.
    _bindParam records[] = {{id, &key, 4, 1, 1, 1, 0}};
    EXPECT_EQ(-1, iExecuteStmtWithOutParams(h, "update p set n = 1 where id = :X", 1, records));
    EXPECT_TRUE(_bindStatements._table.empty());
    EXPECT_TRUE(_bindParamArrays.empty());
    EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));

    // A failing row fails neither form: the one-shot call leaves it in the
    // connection's record, the declared statement keeps it for its caller.
    key = 2;
    _execInfo info = dirtyReport();
    EXPECT_EQ(0, iExecuteStmtWithParams(h, "insert into p (id) values (:ID)", &info, 1, records, 0));
    expectCounters(info, 0, 1, 0);
    EXPECT_EQ(0u, lastError(h, true).rfind("ORA-00001", 0));
    int stmt = iExecuteStmtWithOutParams(h, "insert into p (id) values (:ID)", 1, records);
    ASSERT_GE(stmt, 0);
    EXPECT_EQ("0 320 1", bindError(stmt, 0));
    EXPECT_EQ(0, iCloseBindStmt(stmt));
}

// A record whose placeholder is not in the text fails the opening, with the
// line of each form (the declared form's tag is spelt as its callers read it).
TEST_F(ProceduralBindParams, OpeningFailures) {
    int key = 1;
    _bindParam records[] = {{id, &key, 4, 1, 1, 1, 0}};
    const std::string sql = "update p set n = 1 where id = :X";
    const struct {
        const char* line;
        std::function<int()> call;
    } cases[] = {
        {"[iExecuteStmtWithParams] opening failed (",
         [&] { return iExecuteStmtWithParams(h, sql.c_str(), 1, records); }},
        {"[iDeclaretmtWithParams] opening failed (",
         [&] { return iDeclareStmtWithParams(h, sql.c_str(), 1, records); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = traced(1, [&] { EXPECT_EQ(-1, c.call()); });
        EXPECT_TRUE(contains(lines, c.line + sql + ")"));
        EXPECT_TRUE(_bindStatements._table.empty());
        EXPECT_EQ(0, ocilite_live_handles(OCI_HTYPE_STMT));
    }
}

// Entry and result lines of the caller-described calls and the lines of the
// copy back and the re-initialisation: written above level 2 only.  Each
// case makes its calls and answers the lines they must have written.
TEST_F(ProceduralBindParams, EntryAndResultLines) {
    using Lines = std::vector<std::string>;
    const std::string hs = std::to_string(h);
    const std::string returning = "update p set s = s where n = :N returning id into :RID";
    const std::string update = "update p set s = :N where id = :ID";
    const struct {
        const char* name;
        std::function<Lines()> run;
    } cases[] = {
        {"one-shot", [&] {
             int group = 20;
             _bindParam records[] = {{n, &group, 4, 1, 1, 1, 0}, {rid, nullptr, 4, 1, 0, 0, 1}};
             EXPECT_EQ(0, iExecuteStmtWithParams(h, returning.c_str(), nullptr, 2, records, 1));
             delete[] static_cast<char*>(records[1].value);
             return Lines{"[iExecuteStmtWithParams] (" + hs + ",'" + returning + "')",
                          "[resynchronizeParams] begin", "[resynchronizeParams] return 0",
                          "[iExecuteStmtWithParams] return 0"};
         }},
        {"declared", [&] {
             char text[21] = "";
             int key = 1;
             _bindParam records[] = {{n, text, 21, 5, 1, 1, 0}, {id, &key, 4, 1, 1, 1, 0}};
             const std::string ss =
                 std::to_string(iDeclareStmtWithParams(h, update.c_str(), 2, records));
             char z[] = "z";
             char* texts[] = {z};
             EXPECT_EQ(0, iReinitBindStmt(std::stoi(ss), 1, texts));
             EXPECT_EQ(0, iCloseBindStmt(std::stoi(ss)));
             return Lines{"[iDeclareStmtWithParams] (" + hs + ",'" + update + "')",
                          "[iDeclareStmtWithParams] return " + ss,
                          "[iReinitBindBindStmt] nbParams : 1", "[iReinitBindStmt] reinit (0 , z)",
                          "[iReinitBindStmt] return 0"};
         }},
        {"array", [&] {
             descParam ret[] = {{1, 0, 1}};
             void** table = nullptr;
             int stmt = iDeclareBindStmt(h, 1, "delete from p where id = 99 returning id into :1",
                                         1, ret, &table);
             EXPECT_EQ(0, iExecBindStmt(stmt, 1, nullptr));
             EXPECT_EQ(0, iCloseBindStmt(stmt));
             return Lines{"[resynchronizeArray] begin", "[resynchronizeArray]0"};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectLinesAboveLevel2(c.run);
    }
    EXPECT_TRUE(_bindStatements._table.empty());
}

// Reads outside the parameters and unknown handles: each call refuses with
// its own line.
TEST_F(ProceduralBindParams, RefusalLines) {
    int key = 1;
    _bindParam records[] = {{id, &key, 4, 1, 1, 1, 0}, {n, &key, 4, 1, 1, 1, 0}};
    int stmt = iDeclareStmtWithParams(h, "update p set n = :N where id = :ID", 2, records);
    ASSERT_GE(stmt, 0);
    const char* value = nullptr;
    std::vector<std::string> lines = traced(1, [&] {
        EXPECT_EQ(-1, iGetBindParam(stmt, 2, 0, value));
        EXPECT_EQ(-1, iGetBindParam(stmt, 0, 1, value));
    });
    EXPECT_TRUE(contains(lines, "[iGetBindParam] bad column number. max column : 2"));
    EXPECT_TRUE(contains(lines, "[iGetBindParam] bad line number. max line : 1"));
    EXPECT_EQ(0, iCloseBindStmt(stmt));

    char text[] = "1";
    char* texts[] = {text};
    int count = 0;
    int* sizes = nullptr;
    int* flags = nullptr;
    void** buffers = nullptr;
    char message[64];
    const struct {
        const char* name;
        std::function<int()> call;
    } calls[] = {
        {"iExecuteBindStmt", [&] { return iExecuteBindStmt(stmt, nullptr); }},
        {"iReinitBindStmt", [&] { return iReinitBindStmt(stmt, 1, texts); }},
        {"iGetBindParam", [&] { return iGetBindParam(stmt, 0, 0, value); }},
        {"iDeleteBindStmt", [&] { return iDeleteBindParam(stmt); }},
        {"iGetBindError", [&] { return bindError(stmt, 0) == "-1" ? -1 : 0; }},
        {"_dbRecupBindNbErrors", [&] { return _dbRecupBindNbErrors(stmt, &count, message); }},
        {"_dbRecupBindInfos",
         [&] { return _dbRecupBindInfos(stmt, &count, &sizes, &flags, &buffers, message); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        lines = traced(1, [&] { EXPECT_EQ(-1, c.call()); });
        EXPECT_TRUE(contains(lines, std::string("[") + c.name + "] Invalid bind statement, id (" +
                                        std::to_string(stmt) + ")"));
    }
}

TEST_F(ProceduralBindParams, UpdateCallsOnlyCheckTheirConnection) {
    char table[] = "p", column[] = "s", where[] = "id = 1", value[] = "new";
    std::vector<std::string> lines = traced(3, [&] {
        EXPECT_EQ(0, iUpdateVarchar(h, table, column, where, value));
        EXPECT_EQ(0, iUpdateLongText(h, table, column, where, value));
    });
    std::string cnx = std::to_string(h);
    EXPECT_TRUE(contains(lines, "[iUpdateVarchar] (" + cnx + ",'update p set s='new'"));
    EXPECT_TRUE(contains(lines, "[iUpdateLongText] (" + cnx + ",'p','s','id = 1','new')"));
    EXPECT_TRUE(contains(lines, "[iUpdateVarchar] return 0"));
    EXPECT_EQ(1, committed("select count(*) from p where id = 1 and s = 'a'"));
    lines = traced(1, [&] { EXPECT_EQ(-1, iUpdateVarchar(h + 1000, table, column, where, value)); });
    EXPECT_TRUE(contains(lines, "[iUpdateVarchar] Invalid connection id (" + std::to_string(h + 1000) + ")"));
}

}  // namespace
