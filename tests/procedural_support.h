// Shared by the tests of the procedural interface: the connection fixture
// with the interface initialised, connections opened by handle with a
// scrambled password, and the interface's own tables for the states that the
// tests must set up directly.
#ifndef TESTS_PROCEDURAL_SUPPORT_H
#define TESTS_PROCEDURAL_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <ocilite.h>

#include "../src/procedural/zovaroVUDUPrivate.h"
#include "ConnexionFixture.h"
#include "CursorSGBD.h"
#include "Ligne.h"
#include "Settings.h"
#include "TestSupport.h"
#include "krnlCrypt.h"
#include "zovaroVUDU.h"

namespace proceduraltest {

using connexiontest::nullsOrder;
using testsupport::CaptureStderr;
using testsupport::splitLines;

inline std::string scrambled(const std::string& clear) {
    std::vector<char> buffer(2 * clear.size() + 1);
    clear.copy(buffer.data(), clear.size());
    krnlCryptString(buffer.data());
    return buffer.data();
}

// One of the lines is the text, after the source prefix that the line
// information may have put before it.
inline bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

// The decimal texts from..to.
inline std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

// Column 0 of rows[0 .. n-1].
inline std::vector<std::string> firstColumn(const Ligne* rows, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(rows[i](0) ? rows[i](0) : "<missing>");
    return out;
}

// A row that already holds two texts, which a call must clear.
inline void dirty(Ligne& row) {
    int sizes[3] = {0, 3, 3};  // sizes of columns 1 and 2
    row.Initialize(2, sizes);
    row.setSize(2);
}

class Procedural : public connexiontest::ConnexionFixture {
protected:
    static void SetUpTestSuite() {
        ConnexionFixture::SetUpTestSuite();
        ASSERT_EQ(0, iODBC_Init("Norvalis", "VORANTE-Manager", ""));
    }

    void TearDown() override {
        Settings::_debugLevel = 0;
        EXPECT_EQ(0, iODBC_End());
        ConnexionFixture::TearDown();
    }

    // A connection handle on the test's database.
    int open(int blocking = 1, const std::string& password = "tiger") {
        return iConnectToDatabase(dbPath.c_str(), "scott", scrambled(password).c_str(), blocking);
    }

    static Connexion* connexionOf(int handle) {
        Connexion* c = nullptr;
        getConnection_m(handle, &c);
        return c;
    }

    // Registers a cursor opened on sql, as a declaration does.
    static int declareCursor(int handle, const std::string& sql) {
        Connexion* c = connexionOf(handle);
        CursorSGBD* cursor = c ? c->newCursor_m() : nullptr;
        if (cursor == nullptr || cursor->open_m(sql.c_str()) != 1) {
            delete cursor;
            return -1;
        }
        ScopedLock<TaskMutex> lock(&globalMutex);
        return _cursors.add(cursor);
    }

    // The lines traced while f runs at the given level (no line prefix).
    template <typename F>
    std::vector<std::string> traced(int level, F&& f) {
        CaptureStderr capture;
        Settings::_lineInfo = 0;
        Settings::_debugLevel = level;
        f();
        Settings::_debugLevel = 0;
        return splitLines(capture.text());
    }

    // run makes its calls and answers the lines they must have written:
    // entry and result lines, written above trace level 2 and not at it.
    template <typename Run>
    void expectLinesAboveLevel2(Run&& run) {
        std::vector<std::string> expected;
        std::vector<std::string> quiet = traced(2, [&] { expected = run(); });
        for (const std::string& line : expected) EXPECT_FALSE(contains(quiet, line)) << line;
        std::vector<std::string> lines = traced(3, [&] { expected = run(); });
        for (const std::string& line : expected) EXPECT_TRUE(contains(lines, line)) << line;
    }

    // A report whose counters hold values that the call must overwrite.
    static _execInfo dirtyReport() {
        _execInfo info;
        std::memset(&info, 0, sizeof info);
        info.nbImpacted = info.nbRowErrors = info.nbResults = 77;
        return info;
    }

    // Table NUMS(ID, TXT) with the rows 1..n (TXT 'row i'), committed.
    static void numberTable(int handle, int n) {
        ASSERT_EQ(0, iExecuteSQLStatement(
                         handle, "create table nums (id number(10), txt varchar2(20))", nullptr));
        ASSERT_EQ(0, iBeginTransaction(handle));
        for (int i = 1; i <= n; ++i) {
            std::string sql = "insert into nums values (" + std::to_string(i) + ", 'row " +
                              std::to_string(i) + "')";
            ASSERT_EQ(0, iExecuteSQLStatement(handle, sql.c_str(), nullptr));
        }
        ASSERT_EQ(0, iEndTransaction(handle));
    }

    // Table VALS of n rows, every tenth V NULL (connexiontest::nullsTable), committed.
    static void valsTable(int handle, int n) {
        const std::vector<std::string> sql = connexiontest::nullsTable(n);
        ASSERT_EQ(0, iExecuteSQLStatement(handle, sql[0].c_str(), nullptr));
        ASSERT_EQ(0, iBeginTransaction(handle));
        for (size_t i = 1; i < sql.size(); ++i)
            ASSERT_EQ(0, iExecuteSQLStatement(handle, sql[i].c_str(), nullptr)) << sql[i];
        ASSERT_EQ(0, iEndTransaction(handle));
    }

    static std::string lastError(int handle, bool native, int* code = nullptr) {
        int c = 0;
        char text[1024] = "";
        if (native)
            iGetNativDBLastError(handle, &c, text);
        else
            iGetDBLastError(handle, &c, text);
        if (code) *code = c;
        return text;
    }
};

}  // namespace proceduraltest

#endif
