// Inserts 1,000,000 rows of five columns through BindedStatement, 1000 rows
// an array execution, in one transaction, and the same values through a
// plain SQLite prepared insert loop in one transaction, and prints the ratio.
//
//   bind_insert_bench [--rows=N] [benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <ocilite.h>

#include "bench_support.h"

#include "BindedStatement.h"
#include "Connexion.h"
#include "OraLib.h"
#include "Statement.h"

namespace {

const char* const kCreate =
    "create table bench_rows (id number(10), name varchar2(30), amount number(12,2), "
    "code varchar2(10), qty number(10))";
const int kBlock = 1000;

long gRows = 1000000;
std::string gDir;
Connexion* gConnexion = nullptr;

void fail(const std::string& what) { benchsupport::fail("bind_insert_bench", what); }

// The five values of row i, as texts; both loops make them the same way.
struct RowText {
    char id[24], name[32], amount[24], code[24], qty[24];
    void make(long i) {
        std::snprintf(id, sizeof id, "%ld", i);
        std::snprintf(name, sizeof name, "name %ld", i);
        std::snprintf(amount, sizeof amount, "%ld.25", i % 100000);
        std::snprintf(code, sizeof code, "C%03ld", i % 1000);
        std::snprintf(qty, sizeof qty, "%ld", i % 97);
    }
};

void run(const std::string& sql) {
    Statement s(*gConnexion, sql);
    if (s.execute() != 1) fail(sql + ": " + gConnexion->_dbError->_nativMessage);
}

void BM_BindedStatement(benchmark::State& state) {
    // Parameters as the procedural layer makes them: text values, bound by
    // name, one element per row of a block.
    const struct {
        const char* name;
        int size;
    } columns[] = {{"ID", 24}, {"NAME", 32}, {"AMOUNT", 24}, {"CODE", 24}, {"QTY", 24}};
    std::unique_ptr<BindParameter[]> params(new BindParameter[5]);
    for (int p = 0; p < 5; ++p) params[p].reinit(columns[p].name, SQLT_STR, columns[p].size, kBlock);

    long inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run("drop table bench_rows");
        run(kCreate);
        state.ResumeTiming();

        inserted = 0;
        BindedStatement insert(*gConnexion,
                               "insert into bench_rows values (:ID, :NAME, :AMOUNT, :CODE, :QTY)");
        insert._bindByName = 1;
        if (insert.openWithParams(5, params.get()) != 1) fail("openWithParams");
        if (gConnexion->startTransaction() != 1) fail("startTransaction");
        RowText row;
        for (long first = 1; first <= gRows; first += kBlock) {
            const int n = static_cast<int>(gRows - first + 1 < kBlock ? gRows - first + 1 : kBlock);
            for (int r = 0; r < n; ++r) {
                row.make(first + r);
                const char* values[5] = {row.id, row.name, row.amount, row.code, row.qty};
                for (int p = 0; p < 5; ++p)
                    std::memcpy(params[p].getPtrValue(r), values[p], std::strlen(values[p]) + 1);
            }
            for (int p = 0; p < 5; ++p) {
                params[p].setNbValues(n);
                params[p].fillInfos();
            }
            insert.setIterExec(n);
            int impacted = 0, errors = 0;
            if (insert.stmtExecute(&impacted, &errors) != 1 || errors != 0) fail("stmtExecute");
            inserted += impacted;
        }
        if (gConnexion->commit() != 1) fail("commit");
    }
    if (inserted != gRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(inserted);
}

void BM_SqliteInsert(benchmark::State& state) {
    const std::string path = gDir + "/plain.db";
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
    // The client's sessions run in WAL mode.
    sqlite3_exec(db, "pragma journal_mode = wal", nullptr, nullptr, nullptr);
    long inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "drop table if exists bench_rows", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
        state.ResumeTiming();

        inserted = 0;
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, "insert into bench_rows values (?, ?, ?, ?, ?)", -1, &insert,
                               nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
        RowText row;
        for (long i = 1; i <= gRows; ++i) {
            row.make(i);
            sqlite3_bind_text(insert, 1, row.id, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, row.name, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, row.amount, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, row.code, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, row.qty, -1, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(db));
            sqlite3_reset(insert);
            ++inserted;
        }
        sqlite3_finalize(insert);
        if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    if (inserted != gRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = static_cast<double>(inserted);
}

BENCHMARK(BM_BindedStatement)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchsupport::initialize(argc, argv, &gRows);

    gDir = benchsupport::makeTempDir("bind_insert_bench");
    gConnexion = benchsupport::connect("bind_insert_bench", gDir + "/bound.db");
    run(kCreate);

    benchsupport::runAndPrintRatio("BM_BindedStatement/iterations:3", "BM_SqliteInsert/iterations:3",
                                 "BindedStatement / sqlite3 insert loop", gRows);

    benchsupport::finish(gConnexion, gDir);
    return 0;
}
