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
#include <memory>
#include <string>
#include <vector>

#include <ocilite.h>

#include "bench_rows.h"
#include "bench_support.h"

#include "Connexion.h"
#include "CursorSGBD.h"
#include "OraLib.h"
#include "Statement.h"

namespace {

long gRows = 1000000;
std::string gDir;
std::string gDbPath;
std::string gTable;  // the table's name in the SQLite file
Connexion* gConnexion = nullptr;

void prepareData() {
    gDir = benchsupport::makeTempDir("cursor_fetch_bench");
    gDbPath = gDir + "/bench.db";
    gConnexion = benchsupport::connect("cursor_fetch_bench", gDbPath);
    gTable = benchsupport::createBenchRows("cursor_fetch_bench", gDbPath, gRows);
}

void BM_CursorSGBD(benchmark::State& state) {
    benchsupport::readThrough(state, gConnexion, &Connexion::newCursor, gRows);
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

    benchsupport::finish(gConnexion, gDir);
    return 0;
}
