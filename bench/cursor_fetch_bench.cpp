// Fetches 1,000,000 rows of five columns through CursorSGBD (every value as
// text, 100 rows a round trip) and through a plain sqlite3_step loop that
// reads every column of the same table as text, and prints the ratio.
//
//   cursor_fetch_bench [--rows=N] [benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <ocilite.h>

#include "bench_support.h"

#include "Connexion.h"
#include "CursorSGBD.h"
#include "OraLib.h"
#include "Statement.h"

namespace {

const char* const kQuery = "select id, name, amount, code, qty from bench_rows";

long gRows = 1000000;
std::string gDir;
std::string gDbPath;
std::string gTable;  // the table's name in the SQLite file
Connexion* gConnexion = nullptr;

void fail(const std::string& what) { benchsupport::fail("cursor_fetch_bench", what); }

void prepareData() {
    gDir = benchsupport::makeTempDir("cursor_fetch_bench");
    gDbPath = gDir + "/bench.db";
    gConnexion = benchsupport::connect("cursor_fetch_bench", gDbPath);
    // Created and filled directly through SQLite, which is much quicker than
    // a million single-row inserts; the declared types are what the client
    // describes.
    sqlite3* db = nullptr;
    if (sqlite3_open(gDbPath.c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db,
                     "create table bench_rows (id number(10), name varchar2(30), "
                     "amount number(12,2), code varchar2(10), qty number(10))",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(std::string("create table: ") + sqlite3_errmsg(db));
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db,
                       "select name from sqlite_master where type = 'table' and "
                       "lower(name) = 'bench_rows'",
                       -1, &find, nullptr);
    if (sqlite3_step(find) == SQLITE_ROW)
        gTable = reinterpret_cast<const char*>(sqlite3_column_text(find, 0));
    sqlite3_finalize(find);
    if (gTable.empty()) fail("table not found in the SQLite file");

    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    std::string sql = "insert into \"" + gTable + "\" values (?, ?, ?, ?, ?)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    char name[32];
    char code[16];
    for (long i = 1; i <= gRows; ++i) {
        std::snprintf(name, sizeof name, "name %ld", i);
        std::snprintf(code, sizeof code, "C%03ld", i % 1000);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, static_cast<double>(i % 100000) + 0.25);
        sqlite3_bind_text(insert, 4, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, i % 97);
        if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    sqlite3_close(db);
}

void BM_CursorSGBD(benchmark::State& state) {
    long rows = 0;
    long bytes = 0;
    for (auto _ : state) {
        rows = 0;
        bytes = 0;
        std::unique_ptr<CursorSGBD> cursor(gConnexion->newCursor());
        if (!cursor || cursor->open(kQuery) != 1) {
            state.SkipWithError("cannot open the cursor");
            return;
        }
        int n = cursor->getNbCols();
        while (cursor->hasValue() == 1) {
            for (int c = 0; c < n; ++c) {
                int len = 0;
                char* v = cursor->getValue(c, &len);
                benchmark::DoNotOptimize(v);
                bytes += len;
            }
            ++rows;
            cursor->nextRow();
        }
    }
    if (rows != gRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SqliteStep(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(gDbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite3_open_v2");
        return;
    }
    std::string sql = "select id, name, amount, code, qty from \"" + gTable + "\"";
    long rows = 0;
    long bytes = 0;
    for (auto _ : state) {
        rows = 0;
        bytes = 0;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c) {
                const unsigned char* v = sqlite3_column_text(stmt, c);
                benchmark::DoNotOptimize(v);
                bytes += sqlite3_column_bytes(stmt, c);
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (rows != gRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_CursorSGBD)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteStep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::initialize(argc, argv, &gRows);

    prepareData();
    benchsupport::runAndPrintRatio("BM_CursorSGBD/iterations:5", "BM_SqliteStep/iterations:5",
                                 "CursorSGBD / sqlite3_step", gRows);

    delete gConnexion;
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    benchmark::Shutdown();
    return 0;
}
