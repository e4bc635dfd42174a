// Shared by the connection and statement tests: a fresh database file per
// test, the client library loaded, the client's call journal and a direct
// SQLite reader to see what other sessions can see.
#ifndef TESTS_CONNEXION_FIXTURE_H
#define TESTS_CONNEXION_FIXTURE_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ocilite.h>

#include "CallJournal.h"
#include "Connexion.h"
#include "OraLib.h"
#include "Settings.h"
#include "Statement.h"
#include "TestSupport.h"
#include "zovaroVUDU.h"

namespace connexiontest {

using testsupport::JournalLine;
using testsupport::journalText;

// The client's call journal, one entry per call.
inline std::vector<JournalLine> journal() { return testsupport::journalLines(); }

// The journal with OCIErrorGet left out (the error record's reading of
// Oracle errors is not what these tests look at).
inline std::vector<JournalLine> callLines() {
    std::vector<JournalLine> lines;
    for (const JournalLine& l : journal())
        if (l.entry != "OCIErrorGet") lines.push_back(l);
    return lines;
}

// The entry points of callLines().
inline std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const JournalLine& l : callLines()) out.push_back(l.entry);
    return out;
}

// A call expected in the journal: its entry point and pieces of its line
// (arguments with their values) that must all appear in it.
struct ExpectedCall {
    std::string entry;
    std::vector<std::string> pieces;
};

// The journal, OCIErrorGet left out, holds exactly these calls in this order.
inline void expectCalls(const std::vector<ExpectedCall>& expected) {
    std::vector<JournalLine> lines = callLines();
    ASSERT_EQ(expected.size(), lines.size()) << journalText();
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(expected[i].entry, lines[i].entry) << "call " << i;
        for (const std::string& piece : expected[i].pieces)
            EXPECT_NE(std::string::npos, lines[i].text.find(piece))
                << "call " << i << ": " << lines[i].text << "lacks " << piece;
    }
}

// A handle as the journal shows it.
inline std::string addressText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

inline size_t indexOf(const std::vector<std::string>& v, const std::string& s, size_t from = 0) {
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] == s) return i;
    return std::string::npos;
}

inline int countOf(const std::vector<std::string>& v, const std::string& s) {
    int n = 0;
    for (const std::string& e : v) n += (e == s);
    return n;
}

// An execution report with nothing in it.
inline bool reportIsEmpty(const _execInfo& info) {
    return info.nbImpacted == 0 && info.nbRowErrors == 0 && info.nbResults == 0 &&
           info.code == 0 && info.nativCode == 0 && info.msg[0] == '\0' &&
           info.nativMsg[0] == '\0';
}

// A report filled with garbage, so that the operation must clear it.
inline _execInfo dirtyReport() {
    _execInfo info;
    std::memset(&info, 0x5a, sizeof info);
    return info;
}

// The statements that make table VALS(ID, V) of the rows 1..n, V = ID but
// NULL in every tenth row.
inline std::vector<std::string> nullsTable(int n) {
    std::vector<std::string> sql{"create table vals (id number(10), v number(10))"};
    for (int i = 1; i <= n; ++i)
        sql.push_back("insert into vals values (" + std::to_string(i) + ", " +
                      (i % 10 == 0 ? std::string("null") : std::to_string(i)) + ")");
    return sql;
}

// The IDs of VALS as Oracle sorts them by V (ties by ID): the NULLs last
// ascending, first descending.
inline std::vector<std::string> nullsOrder(int n, bool desc) {
    std::vector<std::string> out;
    auto nulls = [&] {
        for (int i = 10; i <= n; i += 10) out.push_back(std::to_string(i));
    };
    if (desc) nulls();
    for (int k = 1; k <= n; ++k) {
        const int i = desc ? n + 1 - k : k;
        if (i % 10 != 0) out.push_back(std::to_string(i));
    }
    if (!desc) nulls();
    return out;
}

class ConnexionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OraLib::instance()->Load()) << "libclntsh.so not found";
    }

    void SetUp() override {
        // The client's default folder, gone with the test's own folder.
        setenv("OCILITE_DIR", dir.file("home").c_str(), 1);
        Settings::_debugLevel = 0;
        Settings::_lineInfo = 0;
        ocilite_reset();
        ocilite_journal_enable(0);
        dbPath = dir.file("test.db");
    }

    void TearDown() override {
        Settings::_debugLevel = 0;
        Settings::_lineInfo = 0;
        ocilite_reset();
        ocilite_journal_enable(0);
    }

    // Journal from now on, empty.
    void startJournal() {
        ocilite_journal_clear();
        ocilite_journal_enable(1);
    }
    void stopJournal() { ocilite_journal_enable(0); }

    std::unique_ptr<Connexion> connect(int blocking = 1, const char* user = "scott",
                                       const char* password = "tiger") {
        return std::unique_ptr<Connexion>(
            new Connexion(3, user, password, dbPath.c_str(), "test", blocking));
    }

    static int run(Connexion& c, const std::string& sql, int* rows = nullptr) {
        Statement s(c, sql);
        return rows ? s.execute(rows) : s.execute();
    }

    // A number read by a separate SQLite connection: only committed data.
    long long committed(const std::string& sql) {
        sqlite3* db = nullptr;
        long long value = -1;
        if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                value = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return value;
    }

    testsupport::TempDir dir;
    // Each test works in its own folder (see CurrentDir).
    testsupport::CurrentDir workDir{dir.path()};
    std::string dbPath;
};

// A connection `c` to the test's database, on which a first statement (the
// creation of the test's table) has run.
class ConnectedFixture : public ConnexionFixture {
protected:
    explicit ConnectedFixture(std::string firstStatement)
        : _firstStatement(std::move(firstStatement)) {}

    void SetUp() override {
        ConnexionFixture::SetUp();
        c = connect();
        ASSERT_EQ(1, run(*c, _firstStatement)) << _firstStatement;
    }
    void TearDown() override {
        c.reset();
        ConnexionFixture::TearDown();
    }

    std::unique_ptr<Connexion> c;

private:
    std::string _firstStatement;
};

// A dependent that remembers the events it receives.
class RecordingDependent : public ConnexionDependent {
public:
    void react(Connexion* c, void* event) override {
        connexions.push_back(c);
        events.push_back(*static_cast<int*>(event));
    }
    std::vector<Connexion*> connexions;
    std::vector<int> events;
};

}  // namespace connexiontest

#endif
