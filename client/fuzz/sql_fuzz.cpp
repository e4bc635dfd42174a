// libFuzzer target of the SQL path: the input, as a statement text, goes
// through prepare, describe, binds, execute, fetch and error reading, on a
// fresh copy of a small schema each time (so that every finding replays
// alone).
//
// A statement that runs away (an endless recursive query) is broken after a
// while by a watchdog thread, as a user would with OCIBreak; SQLite's heap is
// capped so that a huge value fails with an error instead of exhausting the
// fuzzer's memory.
#include <oci.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSchema[] = {
    ("create table t(id number primary key, name varchar2(20) not null, amount number(10,2), d date, "
     "code char(3), c clob, b blob)"),
    "create table u(id number references t(id), note varchar2(100))",
    "insert into t values (1, 'one', 1.5, to_date('2024-01-31', 'YYYY-MM-DD'), 'A', 'text', empty_blob())",
    "insert into t values (2, 'two', -0.25, sysdate, 'BB', NULL, NULL)",
    "insert into u values (1, 'first')",
    "create sequence s start with 10",
    "create function f return number is begin return s.nextval; end;",
    "commit",
};

struct Harness {
    std::string dir, db, templ;   // the database of a run, and the schema it is copied from
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIError* watchErr = nullptr;   // the watchdog's own
    OCISvcCtx* svc = nullptr;
    OCIServer* srv = nullptr;
    OCISession* ses = nullptr;
    std::atomic<OCISvcCtx*> running{nullptr};
    std::atomic<Clock::rep> since{0};

    Harness() {
        char tmpl[] = "/tmp/ocilite-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        db = dir + "/f.db";
        templ = dir + "/template.db";
        setenv("OCILITE_DIR", dir.c_str(), 1);
        setenv("OCILITE_SYNCHRONOUS", "OFF", 1);   // nothing here needs to survive a power loss
        sqlite3_hard_heap_limit64(256 << 20);
        OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&watchErr), OCI_HTYPE_ERROR, 0, nullptr);
        std::thread([this] { watch(); }).detach();
        // the schema, made once through the client itself
        if (attach(templ)) {
            for (const char* sql : kSchema) run(sql);
            logoff();
        }
    }

    void watch() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            OCISvcCtx* s = running.load();
            if (s && Clock::now().time_since_epoch().count() - since.load() >
                         std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(300)).count())
                OCIBreak(s, watchErr);
        }
    }

    // A session on `path`.
    bool attach(const std::string& path) {
        OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        if (OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(path.c_str()), static_cast<sb4>(path.size()),
                            OCI_DEFAULT) != OCI_SUCCESS)
            return false;
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("fuzz"), 4, OCI_ATTR_USERNAME, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("fuzz"), 4, OCI_ATTR_PASSWORD, err);
        if (OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT) != OCI_SUCCESS) return false;
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        return true;
    }

    // A fresh copy of the schema (database and sequence files), and a session on it.
    bool logon() {
        for (const char* suffix : {"", "-seq"}) {
            std::ifstream in(templ + suffix, std::ios::binary);
            std::ofstream out(db + suffix, std::ios::binary | std::ios::trunc);
            out << in.rdbuf();
        }
        for (const char* suffix : {"-wal", "-shm", "-seq-wal", "-seq-shm"}) std::remove((db + suffix).c_str());
        return attach(db);
    }

    void logoff() {
        OCISessionEnd(svc, err, ses, OCI_DEFAULT);
        OCIServerDetach(srv, err, OCI_DEFAULT);
        OCIHandleFree(ses, OCI_HTYPE_SESSION);
        OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
        OCIHandleFree(srv, OCI_HTYPE_SERVER);
    }

    void readError() {
        OraText buf[512];
        sb4 code = 0;
        OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
    }

    void run(const std::string& sql) {
        OCIStmt* st = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        exercise(st, sql);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }

    // Every step a program takes with a statement; failures are read and
    // the statement goes on where a program could.
    void exercise(OCIStmt* st, const std::string& sql) {
        if (OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql.data()), static_cast<ub4>(sql.size()),
                           OCI_NTV_SYNTAX, OCI_DEFAULT) != OCI_SUCCESS)
            return readError();
        ub2 type = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err);
        ub4 columns = 0;
        if (OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY) == OCI_SUCCESS) {
            OCIAttrGet(st, OCI_HTYPE_STMT, &columns, nullptr, OCI_ATTR_PARAM_COUNT, err);
            for (ub4 i = 1; i <= columns && i <= 8; ++i) {
                OCIParam* p = nullptr;
                if (OCIParamGet(st, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), i) != OCI_SUCCESS) continue;
                ub2 dtype = 0, size = 0;
                OraText* name = nullptr;
                ub4 len = 0;
                OCIAttrGet(p, OCI_DTYPE_PARAM, &dtype, nullptr, OCI_ATTR_DATA_TYPE, err);
                OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err);
                OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, err);
                OCIDescriptorFree(p, OCI_DTYPE_PARAM);
            }
        } else {
            readError();
        }
        // two rows of values for the first placeholders, text and numbers
        static char text[2][16] = {"1", "x'y"};
        static int numbers[2] = {2, -3};
        static sb2 ind[2] = {0, -1};
        for (ub4 pos = 1; pos <= 4; ++pos) {
            OCIBind* b = nullptr;
            if (pos % 2)
                OCIBindByPos(st, &b, err, pos, text, sizeof text[0], SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                             OCI_DEFAULT);
            else
                OCIBindByPos(st, &b, err, pos, numbers, sizeof numbers[0], SQLT_INT, ind, nullptr, nullptr, 0,
                             nullptr, OCI_DEFAULT);
        }
        char values[8][2][40];
        sb2 inds[8][2];
        ub2 lens[8][2];
        for (ub4 i = 1; i <= columns && i <= 8; ++i) {
            OCIDefine* d = nullptr;
            OCIDefineByPos(st, &d, err, i, values[i - 1], sizeof values[0][0], i % 3 ? SQLT_STR : SQLT_INT,
                           inds[i - 1], lens[i - 1], nullptr, OCI_DEFAULT);
        }
        const bool query = type == OCI_STMT_SELECT;
        sword r = OCIStmtExecute(svc, st, err, query ? (columns ? 2 : 0) : 2, 0, nullptr, nullptr, OCI_DEFAULT);
        if (r != OCI_SUCCESS) readError();
        ub4 rows = 0, offset = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, err);
        OCIAttrGet(err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_DML_ROW_OFFSET, err);
        if (!query || (r != OCI_SUCCESS && r != OCI_SUCCESS_WITH_INFO)) return;
        for (int k = 0; k < 50; ++k) {
            r = OCIStmtFetch(st, err, 2, OCI_FETCH_NEXT, OCI_DEFAULT);
            if (r != OCI_SUCCESS && r != OCI_SUCCESS_WITH_INFO) break;
        }
        readError();
    }
};

Harness& harness() {
    static Harness* h = [] {
        Harness* created = new Harness;   // lives as long as the process
        // its databases go with it
        std::atexit([] { std::filesystem::remove_all(harness().dir); });
        return created;
    }();
    return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    if (!h.logon()) {
        h.logoff();
        return 0;
    }
    h.since = Clock::now().time_since_epoch().count();
    h.running = h.svc;
    h.run(std::string(reinterpret_cast<const char*>(data), size));
    h.running = nullptr;
    OCIReset(h.svc, h.err);
    h.run("rollback");
    h.logoff();
    return 0;
}
