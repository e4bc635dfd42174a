// Shared by the benchmarks that set the system against a plain SQLite loop:
// the --rows=N option, the temporary folder and the connection through the
// client library, the ratio of the two mean times, and the clean-up.
#ifndef BENCH_SUPPORT_H
#define BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <ocilite.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Connexion.h"
#include "OraLib.h"

namespace benchsupport {

// Console output plus the mean time of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// Takes --rows=N out of the arguments (into *rows) and hands the others to
// Google Benchmark.
inline void initialize(int argc, char** argv, long* rows) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            *rows = std::atol(argv[i] + 7);
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
}

[[noreturn]] inline void fail(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::exit(1);
}

// A new folder /tmp/<program>-XXXXXX; the program ends when it cannot be made.
inline std::string makeTempDir(const char* program) {
    std::string tmpl = std::string("/tmp/") + program + "-XXXXXX";
    if (!mkdtemp(&tmpl[0])) fail(program, "mkdtemp failed");
    return tmpl;
}

// Loads the client library and logs on to the database file `path`, with
// the call journal off (it would be paid for every call); the program ends
// when either fails.
inline Connexion* connect(const char* program, const std::string& path) {
    ocilite_journal_enable(0);
    if (!OraLib::instance()->Load()) fail(program, "cannot load libclntsh.so");
    try {
        return new Connexion(3, "bench", "bench", path.c_str(), "", 1);
    } catch (...) {
        fail(program, "cannot connect to " + path);
    }
}

// Runs the benchmarks and prints "ratio <label> over <rows> rows: <x>", the
// mean time of `system` over that of `plain` (benchmark names as reported).
inline void runAndPrintRatio(const char* system, const char* plain, const char* label, long rows) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto a = reporter.seconds.find(system);
    auto b = reporter.seconds.find(plain);
    if (a != reporter.seconds.end() && b != reporter.seconds.end() && b->second > 0)
        std::printf("ratio %s over %ld rows: %.2f\n", label, rows, a->second / b->second);
}

// The end of a program: logs `connexion` off, removes the folder `dir`
// (from makeTempDir) and shuts Google Benchmark down.
inline void finish(Connexion* connexion, const std::string& dir) {
    delete connexion;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    benchmark::Shutdown();
}

}  // namespace benchsupport

#endif
