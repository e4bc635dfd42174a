// Shared by the benchmarks that read the table BENCH_ROWS: its creation and
// filling, and the walk over a cursor as the procedural fetch calls read it.
#ifndef BENCH_ROWS_H
#define BENCH_ROWS_H

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CursorSGBD.h"
#include "bench_support.h"

namespace benchsupport {

// The query of the five columns of BENCH_ROWS.
const char* const BENCH_ROWS_QUERY = "select id, name, amount, code, qty from bench_rows";

// Creates BENCH_ROWS in the database file `path` and fills it with `rows`
// rows directly through SQLite, which is much quicker than a million
// single-row inserts; the declared types are what the client describes.
// Answers the table's name in the SQLite file.
inline std::string createBenchRows(const char* program, const std::string& path, long rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail(program, "sqlite3_open");
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db,
                     "create table bench_rows (id number(10), name varchar2(30), "
                     "amount number(12,2), code varchar2(10), qty number(10))",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(program, std::string("create table: ") + sqlite3_errmsg(db));
    std::string table;
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db,
                       "select name from sqlite_master where type = 'table' and "
                       "lower(name) = 'bench_rows'",
                       -1, &find, nullptr);
    if (sqlite3_step(find) == SQLITE_ROW)
        table = reinterpret_cast<const char*>(sqlite3_column_text(find, 0));
    sqlite3_finalize(find);
    if (table.empty()) fail(program, "table not found in the SQLite file");

    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    std::string sql = "insert into \"" + table + "\" values (?, ?, ?, ?, ?)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        fail(program, sqlite3_errmsg(db));
    char name[32];
    char code[16];
    for (long i = 1; i <= rows; ++i) {
        std::snprintf(name, sizeof name, "name %ld", i);
        std::snprintf(code, sizeof code, "C%03ld", i % 1000);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, static_cast<double>(i % 100000) + 0.25);
        sqlite3_bind_text(insert, 4, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, i % 97);
        if (sqlite3_step(insert) != SQLITE_DONE) fail(program, sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(program, sqlite3_errmsg(db));
    sqlite3_close(db);
    return table;
}

// Reads every row of an opened cursor as the procedural fetch calls do
// (hasValue, each value with its length, nextRow); counts rows and bytes.
inline void readAll(CursorSGBD& cursor, long* rows, long* bytes) {
    *rows = 0;
    *bytes = 0;
    int n = cursor.getNbCols();
    while (cursor.hasValue() == 1) {
        for (int c = 0; c < n; ++c) {
            int len = 0;
            char* v = cursor.getValue(c, &len);
            benchmark::DoNotOptimize(v);
            *bytes += len;
        }
        ++*rows;
        cursor.nextRow();
    }
}

// Benchmark body: reads the whole of BENCH_ROWS through a new cursor that
// `create` makes on the connection, once per iteration; the run is marked
// failed unless it brought `expectedRows` rows.
template <typename Cursor>
void readThrough(benchmark::State& state, Connexion* connexion, Cursor* (Connexion::*create)(),
                 long expectedRows) {
    long rows = 0;
    long bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<Cursor> cursor((connexion->*create)());
        if (!cursor || cursor->open(BENCH_ROWS_QUERY) != 1) {
            state.SkipWithError("cannot open the cursor");
            return;
        }
        readAll(*cursor, &rows, &bytes);
    }
    if (rows != expectedRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace benchsupport

#endif
