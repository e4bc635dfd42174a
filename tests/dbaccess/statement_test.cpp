// The loader's statements and block executions, seen in the client's call
// journal: statement texts, parameter sizes, one execution per block; and
// rejection files written under the client's injected failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "CallJournal.h"
#include "DBAccess.h"
#include "DBAccessStatement.h"
#include "LoaderSupport.h"
#include "TestSupport.h"
#include "krnlCrypt.h"
#include "oci.h"
#include "ocilite.h"
#include "zovaroVUDU.h"

using loadertest::takeErrors;

namespace {

struct Word3 {
    std::string name, type, size;
};

class LoaderStatements : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    int cnx = -1;
    std::vector<Word3> words;
    std::vector<DBAccessColumn> columns;

    void SetUp() override {
        setenv("OCILITE_DIR", dir.path().c_str(), 1);
        ASSERT_EQ(0, iODBC_Init("", "", ""));
        char password[16] = "tiger";
        krnlCryptString(password);
        cnx = iConnectToDatabase("", "scott", password, 1);
        ASSERT_NE(-1, cnx);
        ASSERT_EQ(0, iExecuteSQLStatement(cnx, "create table T (id number primary key, name varchar2(30))",
                                          nullptr));
        ASSERT_EQ(0, DBAccess_setConnect(cnx));
        ocilite_journal_enable(1);
        ocilite_journal_clear();
        takeErrors();
    }
    void TearDown() override {
        ocilite_clear_injections();
        ocilite_journal_enable(0);
        iDisconnectFromDatabase(cnx);
        DBAccess_setBlocSize(2000);
    }

    void describe(std::vector<Word3> descriptors) {
        words = std::move(descriptors);
        columns.assign(words.size(), DBAccessColumn{});
        for (size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(0, setColumnArray(columns[i], &words[i].name[0], &words[i].type[0], &words[i].size[0]));
    }

    // The texts prepared since the journal was cleared.
    static std::vector<std::string> prepared() {
        std::vector<std::string> out;
        const std::regex sql("sql=\"([^\"]*)\"");
        for (const auto& line : testsupport::journalLines()) {
            std::smatch m;
            if (line.entry == "OCIStmtPrepare" && std::regex_search(line.text, m, sql)) out.push_back(m[1]);
        }
        return out;
    }

    // The iteration counts of the executions since the journal was cleared.
    static std::vector<int> executions() {
        std::vector<int> out;
        const std::regex iters("iters=([0-9]+)");
        for (const auto& line : testsupport::journalLines()) {
            std::smatch m;
            if (line.entry == "OCIStmtExecute" && std::regex_search(line.text, m, iters))
                out.push_back(std::stoi(m[1]));
        }
        return out;
    }
};

const std::vector<Word3> idSkipName = {{"id", "string", "10"}, {"x", "nop", "0"}, {"name", "string", "30"}};

TEST_F(LoaderStatements, TextsAndParameterSizes) {
    struct Case {
        const char* what;
        std::vector<Word3> descriptors;
        int nbKeys;   // 0: insert, -1: delete, else update
        std::string sql;
        std::vector<int> sizes;
        std::string error;
    };
    const Case cases[] = {
        {"insert", idSkipName, 0, "INSERT INTO T (id,name) values (:1,:2)", {11, 31}, ""},
        {"delete", idSkipName, -1, "DELETE FROM T WHERE id = :1 AND name = :2", {11, 31}, ""},
        {"update", idSkipName, 1, "UPDATE T SET name = :2 WHERE id = :1", {11, 31}, ""},
        {"update of two", {{"id", "string", "3"}, {"a", "string", "4"}, {"b", "string", "5"}}, 1,
         "UPDATE T SET a = :2, b = :3 WHERE id = :1", {4, 5, 6}, ""},
        {"update by two keys", {{"k1", "string", "3"}, {"k2", "string", "4"}, {"x", "nop", "0"}, {"b", "string", "5"}},
         2, "UPDATE T SET b = :3 WHERE k1 = :1 AND k2 = :2", {4, 5, 6}, ""},
        {"skipped key", {{"x", "nop", "0"}, {"name", "string", "30"}}, 1, "", {},
         "src/DBAccessStatement: Number of keys unexpected"},
        {"keys only", {{"id", "string", "3"}, {"name", "string", "3"}}, 2, "", {},
         "src/DBAccessStatement: Number of columns unexpected"},
        {"nothing after the keys", {{"id", "string", "3"}, {"x", "nop", "0"}}, 1, "", {},
         "src/DBAccessStatement: Number of valid columns unexpected"},
        {"nothing loaded", {{"x", "nop", "0"}}, 0, "", {},
         "src/DBAccessStatement: Number of valid columns unexpected"},
        {"nothing to delete by", {{"x", "nop", "0"}}, -1, "", {},
         "src/DBAccessStatement: Number of valid columns unexpected"},
    };
    char table[] = "T";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        describe(c.descriptors);
        ocilite_journal_clear();
        int stmt = 0, nbParams = 0;
        void** buffers = nullptr;
        const int n = static_cast<int>(columns.size());
        const int status =
            c.nbKeys == 0    ? newInsertStatement(table, n, columns.data(), 7, cnx, stmt, nbParams, buffers)
            : c.nbKeys == -1 ? newDeleteStatement(table, n, columns.data(), 7, cnx, stmt, nbParams, buffers)
                             : newUpdateStatement(table, c.nbKeys, n, columns.data(), 7, cnx, stmt, nbParams,
                                                  buffers);
        EXPECT_EQ(c.error.empty(), status == 0);
        EXPECT_EQ(c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error},
                  takeErrors());
        EXPECT_EQ(c.sql.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sql}, prepared());
        if (status != 0) {
            EXPECT_EQ(-1, stmt);
            EXPECT_EQ(nullptr, buffers);
            continue;
        }
        int count = 0;
        int* sizes = nullptr;
        int* isReturn = nullptr;
        void** addresses = nullptr;
        char message[1024] = {0};
        ASSERT_EQ(0, _dbRecupBindInfos(stmt, &count, &sizes, &isReturn, &addresses, message));
        EXPECT_EQ(c.sizes, std::vector<int>(sizes, sizes + count));
        EXPECT_EQ(static_cast<int>(c.sizes.size()), nbParams);
        for (int p = 0; p < count; ++p) EXPECT_EQ(addresses[p], buffers[p]);
        free(sizes);
        free(isReturn);
        free(addresses);
        EXPECT_EQ(0, iCloseBindStmt(stmt));
    }
}

TEST_F(LoaderStatements, WithoutAConnectionTheProcessWideErrorIsNamed) {
    describe(idSkipName);
    char table[] = "T";
    int stmt = 0, nbParams = 0;
    void** buffers = nullptr;
    char native[1025] = {0};
    int code = 0;
    iGetNativDBLastError(-1, &code, native);
    EXPECT_NE(0, newInsertStatement(table, 3, columns.data(), 7, -1, stmt, nbParams, buffers));
    EXPECT_EQ(std::vector<std::string>{std::string("src/DBAccessStatement: iDeclareBindStmt failed: ") + native},
              takeErrors());
}

// Each check names its own line in its record, so that two failures with
// the same message can still be told apart.
TEST_F(LoaderStatements, EachFailureNamesTheLineThatFoundIt) {
    char table[] = "T";
    int stmt = 0, nbParams = 0;
    void** buffers = nullptr;
    _execInfo info{};
    describe({{"x", "nop", "0"}, {"id", "string", "3"}});
    const std::function<int()> failing[] = {
        [&] { return newInsertStatement(table, 0, columns.data(), 7, cnx, stmt, nbParams, buffers); },
        [&] { return newInsertStatement(table, 1, columns.data(), 7, cnx, stmt, nbParams, buffers); },
        [&] { return newInsertStatement(table, 2, columns.data(), 7, -1, stmt, nbParams, buffers); },
        [&] { return newDeleteStatement(table, 0, columns.data(), 7, cnx, stmt, nbParams, buffers); },
        [&] { return newUpdateStatement(table, 1, 2, columns.data(), 7, cnx, stmt, nbParams, buffers); },
        [&] { return runStatement(cnx, 999, 1, info); },
    };
    for (const auto& call : failing) EXPECT_NE(0, call());
    const auto records = loadertest::takeErrorsWithLines();
    ASSERT_EQ(6u, records.size());
    EXPECT_EQ(6u, loadertest::distinctLines(records));
}

TEST_F(LoaderStatements, OneExecutionPerBlock) {
    struct Case {
        int records;
        std::vector<int> executions;
    };
    const Case cases[] = {{4500, {2000, 2000, 500}}, {4000, {2000, 2000}}, {0, {}}, {1, {1}}};
    describe(idSkipName);
    const std::string input = dir.file("in.txt");
    std::string rejections = dir.file("rej.txt");
    char table[] = "T";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        ASSERT_EQ(0, iExecuteSQLStatement(cnx, "delete from T", nullptr));
        std::string content = "# comment\n";
        for (int i = 0; i < c.records; ++i) content += std::to_string(i) + "|_|-|_|n\n";
        loadertest::writeFile(input, content);
        ocilite_journal_clear();
        int rejected = -1, processed = -1;
        ASSERT_EQ(0, DBAccess_insertData(const_cast<char*>(input.c_str()), &rejections[0], table, 3,
                                         columns.data(), &rejected, &processed));
        EXPECT_EQ(c.records, processed);
        EXPECT_EQ(0, rejected);
        EXPECT_EQ(c.executions, executions());
    }
}

// A record rejected with a text that is no Oracle message is one line too,
// so that the rejection file, with its code and message skipped, loads again.
TEST_F(LoaderStatements, RejectionFilesLoadAgain) {
    const struct {
        const char* what;
        std::function<void()> inject;
        std::string line;   // what follows each record in the rejection file
    } cases[] = {
        {"a status without an Oracle record",
         [] { ocilite_inject("OCIStmtExecute", 1, 100, OCI_INVALID_HANDLE, 0, nullptr); },
         "|_|3|_|Error - OCI_INVALID_HANDLE\n"},
        {"an Oracle record that cannot be read",
         [] {
             ocilite_inject("OCIStmtExecute", 1, 100, OCI_ERROR, 1013, nullptr);
             ocilite_inject("OCIErrorGet", 1, 100, OCI_INVALID_HANDLE, 0, nullptr);
         },
         "|_|3|_|Error - unknown OCI_ERROR\n"},
        {"an Oracle text of two lines",
         [] { ocilite_inject("OCIStmtExecute", 1, 100, OCI_ERROR, 1722, "first\nsecond"); },
         "|_|1722|_|ORA-01722: first second\n"},
        {"an Oracle text as it comes", [] { ocilite_inject("OCIStmtExecute", 1, 100, OCI_ERROR, 1, nullptr); },
         "|_|1|_|ORA-00001: unique constraint violated\n"},
    };
    describe(idSkipName);
    std::vector<Word3> again = idSkipName;
    again.push_back({"code", "nop", "0"});
    again.push_back({"message", "nop", "0"});
    std::vector<DBAccessColumn> againColumns(again.size());
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ(0, setColumnArray(againColumns[i], &again[i].name[0], &again[i].type[0], &again[i].size[0]));
    std::string input = dir.file("in.txt");
    std::string rejections = dir.file("rej.txt");
    std::string rejectedAgain = dir.file("rej2.txt");
    const std::vector<std::string> records = {"1|_|-|_|a", "2|_|-|_|\u4e2d\u6587", "3|_|-|_|c"};
    char table[] = "T";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, iExecuteSQLStatement(cnx, "delete from T", nullptr));
        std::string content, expected;
        for (const std::string& r : records) {
            content += r + "\n";
            expected += r + c.line;
        }
        loadertest::writeFile(input, content);
        int rejected = -1, processed = -1;
        c.inject();
        ASSERT_EQ(0, DBAccess_insertData(&input[0], &rejections[0], table, 3, columns.data(), &rejected,
                                         &processed));
        ocilite_clear_injections();
        EXPECT_EQ(3, rejected);
        EXPECT_EQ(0, processed);
        EXPECT_EQ(expected, loadertest::readFile(rejections));
        ASSERT_EQ(0, DBAccess_insertData(&rejections[0], &rejectedAgain[0], table, 5, againColumns.data(),
                                         &rejected, &processed));
        EXPECT_EQ(0, rejected);
        EXPECT_EQ(3, processed);
        EXPECT_EQ(std::vector<std::string>{}, takeErrors());
    }
}

}  // namespace
