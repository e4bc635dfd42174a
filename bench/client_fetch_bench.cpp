// 1,000,000 rows of five columns fetched through the client (define, execute,
// fetch 100 rows a call) against a plain sqlite3_step loop over the same
// table that reads every column as text; UPPER over a million ASCII names
// through both; the translation of query texts, prepared and described.
//
//   client_fetch_bench [--benchmark_...]      (database in $TMPDIR or /tmp)
#include <oci.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kRows = 1000000;

const std::string& databasePath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/ocilite_fetch_bench.db";
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        sqlite3_stmt* q = nullptr;
        long have = 0;
        if (sqlite3_prepare_v2(db, "select count(*) from t", -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW)
            have = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        if (have != kRows) {
            sqlite3_exec(db,
                         "drop table if exists t;"
                         "create table t(id number(10), name varchar2(30), amount number(12,2),"
                         " city varchar2(20), qty number(6));"
                         "begin;"
                         "insert into t with recursive c(i) as (select 1 union all select i + 1 from c"
                         " where i < 1000000) select i, 'customer ' || i, i * 1.25, 'city' || (i % 97),"
                         " i % 1000 from c;"
                         "commit;",
                         nullptr, nullptr, nullptr);
        }
        // the other side of the joins of the described queries; they are
        // never run, so it stays empty
        sqlite3_exec(db,
                     "create table if not exists orders(id number(10), t_id number(10), placed date,"
                     " total number(12,2), status varchar2(10))",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

void BM_PlainSqliteStep(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "select id, name, amount, city, qty from t", -1, &q, nullptr);
    size_t bytes = 0, rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int i = 0; i < 5; ++i) {
                const unsigned char* v = sqlite3_column_text(q, i);
                bytes += v ? static_cast<size_t>(sqlite3_column_bytes(q, i)) : 0;
            }
            ++rows;
        }
        sqlite3_reset(q);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    sqlite3_finalize(q);
    sqlite3_close(db);
}

// A session of the client on the benchmark's database and a statement of
// `sql` prepared in it; freed with its environment.
struct ClientStatement {
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCISvcCtx* svc = nullptr;
    OCIStmt* st = nullptr;

    bool open(const char* sql) {
        OCIServer* srv = nullptr;
        OCISession* ses = nullptr;
        OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        const std::string& db = databasePath();
        OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()), static_cast<sb4>(db.size()),
                        OCI_DEFAULT);
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        if (OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT) != OCI_SUCCESS) return false;
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql), static_cast<ub4>(std::strlen(sql)),
                       OCI_NTV_SYNTAX, OCI_DEFAULT);
        return true;
    }
    ~ClientStatement() {
        if (env) OCIHandleFree(env, OCI_HTYPE_ENV);
    }
};

void BM_ClientFetch100(benchmark::State& state) {
    ClientStatement c;
    if (!c.open("select id, name, amount, city, qty from t")) {
        state.SkipWithError("logon failed");
        return;
    }
    OCIError* err = c.err;
    OCIStmt* st = c.st;
    // the system's cursor: one text column per item, 100 rows (+1 spare) of size + 1 bytes
    static const int sizes[5] = {23, 31, 23, 21, 23};
    char* buffers[5];
    sb2 ind[5][100];
    ub2 len[5][100], rc[5][100];
    for (int i = 0; i < 5; ++i) {
        buffers[i] = new char[101 * sizes[i]];
        OCIDefine* d = nullptr;
        OCIDefineByPos(st, &d, err, static_cast<ub4>(i + 1), buffers[i], sizes[i], SQLT_STR, ind[i], len[i], rc[i],
                       OCI_DEFAULT);
    }
    size_t bytes = 0, rows = 0;
    for (auto _ : state) {
        sword r = OCIStmtExecute(c.svc, st, err, 100, 0, nullptr, nullptr, OCI_DEFAULT);
        ub4 seen = 0;
        for (;;) {
            ub4 fetched = 0;
            OCIAttrGet(st, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, err);
            for (ub4 k = 0; k < fetched; ++k)
                for (int i = 0; i < 5; ++i) bytes += len[i][k];
            seen += fetched;
            if (r != OCI_SUCCESS) break;
            r = OCIStmtFetch(st, err, 100, OCI_FETCH_NEXT, OCI_DEFAULT);
        }
        rows += seen;
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    for (char* b : buffers) delete[] b;
}

// UPPER over the million ASCII names, through SQLite's own (ASCII only)
// function and through the client's (every script): the client's may cost
// little more per value on such text.
const char* const kUpperQuery = "select count(*) from t where upper(name) = 'x'";

void BM_PlainSqliteUpper(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, kUpperQuery, -1, &q, nullptr);
    for (auto _ : state) {
        sqlite3_step(q);
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
}

void BM_ClientUpper(benchmark::State& state) {
    ClientStatement c;
    if (!c.open(kUpperQuery)) {
        state.SkipWithError("logon failed");
        return;
    }
    char count[24];
    OCIDefine* d = nullptr;
    OCIDefineByPos(c.st, &d, c.err, 1, count, sizeof count, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    for (auto _ : state)
        if (OCIStmtExecute(c.svc, c.st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS)
            state.SkipWithError("query failed");
}

// Query texts as an application prepares them: a join, dates and binds in
// the WHERE, an inline view, functions in the select list.  The client
// translates each at describe time; the same texts ordered follow.
const char* const kQueries[] = {
    "select t.id, t.name, o.total, o.placed from t, orders o where o.t_id = t.id and t.city = :city"
    " and o.status = 'OPEN'",
    "select id, total, placed, to_char(placed, 'YYYY-MM-DD') from orders where placed >= to_date(:since,"
    " 'YYYY-MM-DD') and placed < sysdate and nvl(status, 'NEW') = :status",
    "select v.city, v.orders, v.spent from (select t.city, count(*) orders, sum(o.total) spent from t,"
    " orders o where o.t_id = t.id group by t.city) v where v.spent > :floor",
    "select name, decode(qty, 0, 'none', 'some'), substr(city, 1, 3) from t where id between :lo and :hi"
    " and amount > 100",
};
const char* const kOrderedQueries[] = {
    "select t.id, t.name, o.total, o.placed from t, orders o where o.t_id = t.id and t.city = :city"
    " and o.status = 'OPEN' order by t.name, o.placed desc",
    "select id, total, placed, to_char(placed, 'YYYY-MM-DD') from orders where placed >= to_date(:since,"
    " 'YYYY-MM-DD') and placed < sysdate and nvl(status, 'NEW') = :status order by placed desc, total",
    "select v.city, v.orders, v.spent from (select t.city, count(*) orders, sum(o.total) spent from t,"
    " orders o where o.t_id = t.id group by t.city) v where v.spent > :floor order by v.spent desc, v.city",
    "select name, decode(qty, 0, 'none', 'some'), substr(city, 1, 3) from t where id between :lo and :hi"
    " and amount > 100 order by 2, name desc",
};

// Prepares and describes (without running) each of `queries` in turn on one
// statement, once per iteration.
template <size_t N>
void prepareEach(benchmark::State& state, const char* const (&queries)[N]) {
    ClientStatement c;
    if (!c.open(queries[0])) {
        state.SkipWithError("logon failed");
        return;
    }
    for (auto _ : state)
        for (const char* sql : queries) {
            OCIStmtPrepare(c.st, c.err, reinterpret_cast<const OraText*>(sql), static_cast<ub4>(std::strlen(sql)),
                           OCI_NTV_SYNTAX, OCI_DEFAULT);
            ub4 columns = 0;
            if (OCIStmtExecute(c.svc, c.st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY) != OCI_SUCCESS ||
                OCIAttrGet(c.st, OCI_HTYPE_STMT, &columns, nullptr, OCI_ATTR_PARAM_COUNT, c.err) != OCI_SUCCESS ||
                columns == 0) {
                state.SkipWithError(sql);
                return;
            }
        }
    state.counters["queries"] = static_cast<double>(N);
}

void BM_ClientPrepareQuery(benchmark::State& state) { prepareEach(state, kQueries); }
void BM_ClientPrepareOrderedQuery(benchmark::State& state) { prepareEach(state, kOrderedQueries); }

}  // namespace

BENCHMARK(BM_PlainSqliteStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientFetch100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainSqliteUpper)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientUpper)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientPrepareQuery)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_ClientPrepareOrderedQuery)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_MAIN();
