// Shared fixture of the cursor tests: a connection to a fresh database file
// (the fixture of the connection tests), tables of numbered rows, and a walk
// over a cursor as the procedural layer does it (hasValue, read the row,
// nextRow).
#ifndef TESTS_CURSOR_SUPPORT_H
#define TESTS_CURSOR_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <ocilite.h>

#include "ConnexionFixture.h"
#include "CursorSGBD.h"

namespace cursortest {

using testsupport::splitLines;

inline bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The counts of the " lines fetched" trace lines, in order.
inline std::vector<int> fetchedBlocks(const std::string& trace) {
    std::vector<int> blocks;
    for (const std::string& line : splitLines(trace))
        if (endsWith(line, " lines fetched")) blocks.push_back(std::stoi(line));
    return blocks;
}

using connexiontest::addressText;
using connexiontest::journalText;
using connexiontest::nullsOrder;

// What a walk over a cursor saw.
struct Walk {
    std::vector<std::string> firstColumn;  // column 0 of every row, in order
    int lastNextRow = -99;                 // answer of the last nextRow
    int lastHasValue = -99;                // answer of the hasValue that ended the walk
};

// Reads every row: hasValue, column 0, nextRow, until hasValue is not 1.
// A bound on the rows keeps a faulty cursor from looping for ever.
inline Walk walk(CursorSGBD& cursor, size_t limit = 100000) {
    Walk w;
    while ((w.lastHasValue = cursor.hasValue()) == 1 && w.firstColumn.size() < limit) {
        char* v = cursor.getValue(0, nullptr);
        w.firstColumn.push_back(v ? v : "<null>");
        w.lastNextRow = cursor.nextRow();
    }
    return w;
}

inline std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

// A failing client call of a query over FAILED_ROWS rows, counted from the
// opening, and the rows served before it: the execution brings rows 1-100
// and each array fetch the next hundred (the fourth the last 20 and the end
// of the data), each followed by the read of its row count.
struct FailedFetch {
    const char* entry;
    unsigned nth;
    int served;
};
const FailedFetch failedFetches[] = {
    {"OCIStmtExecute", 1, 0}, {"OCIAttrGet", 1, 0},   {"OCIStmtFetch", 1, 100},
    {"OCIAttrGet", 2, 100},   {"OCIStmtFetch", 2, 200}, {"OCIAttrGet", 3, 200},
    {"OCIStmtFetch", 3, 300}, {"OCIAttrGet", 4, 300},
};
const int FAILED_ROWS = 320;

class CursorDb : public connexiontest::ConnexionFixture {
protected:
    void SetUp() override {
        ConnexionFixture::SetUp();
        cnx = connect(1);
        ASSERT_TRUE(cnx);
    }

    void exec(const std::string& sql) {
        Statement statement(*cnx, sql);
        ASSERT_EQ(1, statement.execute()) << sql << ": " << cnx->_dbError->_nativMessage;
    }

    // Table NUMS(ID, TXT) with the rows 1..n, ID = i and TXT = 'row i'.
    void numberTable(int n) {
        exec("create table nums (id number(10), txt varchar2(20))");
        ASSERT_EQ(1, cnx->startTransaction());
        for (int i = 1; i <= n; ++i)
            exec("insert into nums values (" + std::to_string(i) + ", 'row " + std::to_string(i) +
                 "')");
        ASSERT_EQ(1, cnx->commit());
    }

    // Table VALS of n rows, every tenth V NULL (connexiontest::nullsTable).
    void valsTable(int n) {
        const std::vector<std::string> sql = connexiontest::nullsTable(n);
        exec(sql[0]);
        ASSERT_EQ(1, cnx->startTransaction());
        for (size_t i = 1; i < sql.size(); ++i) exec(sql[i]);
        ASSERT_EQ(1, cnx->commit());
    }

    // A cursor created through the connection and opened on sql.
    std::unique_ptr<CursorSGBD> openCursor(const std::string& sql) {
        std::unique_ptr<CursorSGBD> cursor(cnx->newCursor_m());
        EXPECT_TRUE(cursor);
        if (cursor) {
            EXPECT_EQ(1, cursor->open_m(sql.c_str()))
                << sql << ": " << cnx->_dbError->_nativMessage;
        }
        return cursor;
    }

    std::unique_ptr<Connexion> cnx;
};

}  // namespace cursortest

#endif
