// Reads 1,000,000 rows of five columns through BackCursor (every row spooled
// to its file and served from it) and through CursorSGBD, side by side, and
// prints the ratio; then times the positioning of a fully spooled cursor
// back to row 0 and forward to its last row.
//
//   back_cursor_bench [--rows=N] [benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BackCursor.h"
#include "Connexion.h"
#include "CursorSGBD.h"
#include "bench_rows.h"
#include "bench_support.h"

namespace {

const char* const PROGRAM = "back_cursor_bench";

long gRows = 1000000;
Connexion* gConnexion = nullptr;
BackCursor* gSpooled = nullptr;  // every row spooled, for the positioning

void BM_BackCursor(benchmark::State& state) {
    benchsupport::readThrough(state, gConnexion, &Connexion::newBackCursor, gRows);
}
void BM_CursorSGBD(benchmark::State& state) {
    benchsupport::readThrough(state, gConnexion, &Connexion::newCursor, gRows);
}

// Moves the spooled cursor to `from` (untimed), then to `to` (timed).
void position(benchmark::State& state, int from, int to) {
    for (auto _ : state) {
        state.PauseTiming();
        bool ready = gSpooled->setCursorPos(from) == 1;
        state.ResumeTiming();
        if (!ready || gSpooled->setCursorPos(to) != 1) {
            state.SkipWithError("positioning failed");
            return;
        }
    }
}

void BM_PositionBackToRow0(benchmark::State& state) {
    position(state, static_cast<int>(gRows) - 1, 0);
}
void BM_PositionForwardToLastRow(benchmark::State& state) {
    position(state, 0, static_cast<int>(gRows) - 1);
}

BENCHMARK(BM_BackCursor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CursorSGBD)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PositionBackToRow0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PositionForwardToLastRow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::initialize(argc, argv, &gRows);

    std::string dir = benchsupport::makeTempDir(PROGRAM);
    // The spool files are made in the current directory.
    if (chdir(dir.c_str()) != 0) benchsupport::fail(PROGRAM, "cannot enter " + dir);
    gConnexion = benchsupport::connect(PROGRAM, dir + "/bench.db");
    benchsupport::createBenchRows(PROGRAM, dir + "/bench.db", gRows);
    gSpooled = gConnexion->newBackCursor();
    // Past the last row: every row is spooled.
    if (!gSpooled || gSpooled->open(benchsupport::BENCH_ROWS_QUERY) != 1 ||
        gSpooled->setCursorPos(static_cast<int>(gRows)) != 0 ||
        gSpooled->lastWrittenRow != gRows - 1)
        benchsupport::fail(PROGRAM, "cannot spool the rows");

    benchsupport::runAndPrintRatio("BM_BackCursor/iterations:5", "BM_CursorSGBD/iterations:5",
                                   "BackCursor / CursorSGBD", gRows);

    delete gSpooled;
    benchsupport::finish(gConnexion, dir);
    return 0;
}
