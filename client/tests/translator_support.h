// Test helpers of the SQL translator: a database in a temporary folder, a
// session on it, and a runner that translates a text, executes it on SQLite
// and answers the rows as text or the Oracle error.
#ifndef OCILITE_TRANSLATOR_SUPPORT_H
#define OCILITE_TRANSLATOR_SUPPORT_H

#include "SqlTranslator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

namespace ocilite_test {

// A temporary folder removed with its content at the end of the test.
using ScratchDir = testsupport::TempDir;

// One connection with its session.  Values bound as text, as the client binds
// text (read as a NUMBER where the text meets one); "<null>" binds NULL.
class Db {
public:
    explicit Db(const std::string& path) : _path(path) {
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &_db,
                                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        sqlite3_busy_timeout(_db, 2000);
        sqlite3_exec(_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(_db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        _session.reset(new ocilite::SqlSession(_db, path));
        _session->setSessionInfo(17, "scott");
    }
    ~Db() {
        _session.reset();
        sqlite3_close(_db);
    }
    sqlite3* db() const { return _db; }
    ocilite::SqlSession& session() { return *_session; }

    ocilite::Translation translate(const std::string& sql) {
        ocilite::Translation t;
        ocilite::OraError e;
        EXPECT_TRUE(_session->translate(sql.data(), sql.size(), t, e)) << sql << ": " << e.text;
        return t;
    }

    // Runs `sql`; answers "" on success, else the Oracle error text.  Rows go
    // to `rows`, one text per row with values joined by '|'.
    std::string run(const std::string& sql, const std::vector<std::string>& binds = {},
                    std::vector<std::string>* rows = nullptr) {
        ocilite::Translation t;
        ocilite::OraError e;
        if (!_session->translate(sql.data(), sql.size(), t, e)) return e.text;
        if (t.special != ocilite::Special::None) {
            if (!_session->runSpecial(t, e)) return e.text;
            return "";
        }
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(_db, t.sql.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            std::string text = ocilite::mapSqliteError(_db, rc).text;
            sqlite3_finalize(st);
            return text;
        }
        // ":N" takes binds[N-1]; a named placeholder takes the value of its rank.
        std::string result;
        for (size_t i = 0; i < t.placeholders.size(); ++i) {
            const std::string& name = t.placeholders[i];
            size_t k = isdigit(static_cast<unsigned char>(name[0])) ? std::stoul(name) - 1 : i;
            if (k >= binds.size()) continue;
            const bool number = i < t.numberPlaceholders.size() && t.numberPlaceholders[i];
            bool isInt = false;
            long long iv = 0;
            double dv = 0;
            if (binds[k] == "<null>")
                sqlite3_bind_null(st, static_cast<int>(i + 1));
            else if (!number)
                sqlite3_bind_text(st, static_cast<int>(i + 1), binds[k].c_str(), -1,
                                  SQLITE_TRANSIENT);
            else if (!ocilite::textToNumber(binds[k].data(), binds[k].size(), isInt, iv, dv))
                result = ocilite::oraError(1722).text;
            else if (isInt)
                sqlite3_bind_int64(st, static_cast<int>(i + 1), iv);
            else
                sqlite3_bind_double(st, static_cast<int>(i + 1), dv);
        }
        const size_t ncols = static_cast<size_t>(sqlite3_column_count(st));
        while (result.empty() && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (size_t c = 0; c < ncols; ++c) {
                if (c > 0) row += '|';
                const int col = static_cast<int>(c);
                const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                const char* decl = sqlite3_column_decltype(st, col);
                // DATE columns, and expressions the text makes DATEs, as the client shows them
                const bool date = decl != nullptr ? strncasecmp(decl, "DATE", 4) == 0
                                                  : ocilite::columnKind(t.selectKinds, c, ncols) ==
                                                        ocilite::ColumnKind::Date;
                if (v == nullptr)
                    row += "<null>";
                else if (date)
                    _session->formatDate(v, strlen(v), row);
                else
                    row += v;
            }
            if (rows != nullptr) rows->push_back(row);
        }
        if (result.empty() && rc != SQLITE_DONE) result = ocilite::mapSqliteError(_db, rc, st).text;
        sqlite3_finalize(st);
        return result;
    }

    // The single value of a one-row, one-column query, or the error text.
    std::string value(const std::string& sql, const std::vector<std::string>& binds = {}) {
        std::vector<std::string> rows;
        std::string err = run(sql, binds, &rows);
        if (!err.empty()) return err;
        if (rows.size() != 1) return "<" + std::to_string(rows.size()) + " rows>";
        return rows[0];
    }

    void exec(const std::string& sql, const std::vector<std::string>& binds = {}) {
        std::string err = run(sql, binds);
        ASSERT_EQ("", err) << sql;
    }

private:
    std::string _path;
    sqlite3* _db = nullptr;
    std::unique_ptr<ocilite::SqlSession> _session;
};

}  // namespace ocilite_test

#endif
