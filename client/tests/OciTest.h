// Helpers of the client library's own tests: a temporary database folder, a
// logged-on session, and short forms of the common call sequences.
#ifndef OCILITE_OCITEST_H
#define OCILITE_OCITEST_H

#include <oci.h>
#include <ocilite.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "CallJournal.h"
#include "TestSupport.h"

namespace ocitest {

// A fresh temporary folder, removed with its content at the end; OCILITE_DIR
// points into it so that no test touches the user's default database.
class TempDir : public testsupport::TempDir {
public:
    TempDir() { setenv("OCILITE_DIR", file("home").c_str(), 1); }
};

// The Oracle error of an error handle: "ORA-NNNNN: ...\n", or "" after OCI_NO_DATA.
inline std::string errorText(OCIError* err, sb4* code = nullptr) {
    text buf[1024];
    sb4 c = 0;
    buf[0] = 0;
    if (OCIErrorGet(err, 1, nullptr, &c, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) return "";
    if (code) *code = c;
    return reinterpret_cast<char*>(buf);
}

inline int errorCode(OCIError* err) {
    sb4 c = 0;
    errorText(err, &c);
    return c;
}

// One environment with one logged-on session.
struct Session {
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIServer* srv = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* ses = nullptr;
    sword logonStatus = OCI_ERROR;

    Session() = default;
    explicit Session(const std::string& db, const std::string& user = "scott", const std::string& pw = "tiger") {
        logon(db, user, pw);
    }
    ~Session() {
        if (env) OCIHandleFree(env, OCI_HTYPE_ENV);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    sword logon(const std::string& db, const std::string& user = "scott", const std::string& pw = "tiger") {
        if (!env) {
            OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        }
        OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        logonStatus = OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()),
                                      static_cast<sb4>(db.size()), OCI_DEFAULT);
        if (logonStatus != OCI_SUCCESS) return logonStatus;
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(user.c_str()), static_cast<ub4>(user.size()),
                   OCI_ATTR_USERNAME, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(pw.c_str()), static_cast<ub4>(pw.size()),
                   OCI_ATTR_PASSWORD, err);
        logonStatus = OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT);
        if (logonStatus == OCI_SUCCESS) OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        return logonStatus;
    }

    OCIStmt* prepare(const std::string& sql) {
        OCIStmt* st = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql.c_str()), static_cast<ub4>(sql.size()),
                       OCI_NTV_SYNTAX, OCI_DEFAULT);
        return st;
    }

    // Prepares and executes once; answers the status.
    sword exec(const std::string& sql, ub4 mode = OCI_COMMIT_ON_SUCCESS, ub4* rows = nullptr) {
        OCIStmt* st = prepare(sql);
        sword r = OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, mode);
        if (rows) OCIAttrGet(st, OCI_HTYPE_STMT, rows, nullptr, OCI_ATTR_ROW_COUNT, err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return r;
    }

    // Executes and fails the test unless the status is OCI_SUCCESS.
    void ok(const std::string& sql, ub4 mode = OCI_COMMIT_ON_SUCCESS) {
        sword r = exec(sql, mode);
        ASSERT_EQ(OCI_SUCCESS, r) << sql << ": " << errorText(err);
    }

    // Rows of a query as text ("NULL" for NULL), columns joined by '|'.
    std::vector<std::string> rows(const std::string& sql, sword* status = nullptr) {
        std::vector<std::string> out;
        OCIStmt* st = prepare(sql);
        sword r = OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY);
        ub4 n = 0;
        if (r == OCI_SUCCESS) OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_PARAM_COUNT, err);
        std::vector<std::vector<char>> bufs(n, std::vector<char>(4001));
        std::vector<sb2> ind(n);
        for (ub4 i = 0; i < n && r == OCI_SUCCESS; ++i) {
            OCIDefine* d = nullptr;
            r = OCIDefineByPos(st, &d, err, i + 1, bufs[i].data(), 4001, SQLT_STR, &ind[i], nullptr, nullptr,
                               OCI_DEFAULT);
        }
        if (r == OCI_SUCCESS) r = OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
        while (r == OCI_SUCCESS) {
            r = OCIStmtFetch(st, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
            if (r != OCI_SUCCESS && r != OCI_SUCCESS_WITH_INFO) break;
            std::string line;
            for (ub4 i = 0; i < n; ++i) {
                if (i) line += '|';
                line += ind[i] == -1 ? std::string("NULL") : std::string(bufs[i].data());
            }
            out.push_back(line);
            r = OCI_SUCCESS;
        }
        if (status) *status = r == OCI_NO_DATA ? OCI_SUCCESS : r;
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return out;
    }

    // The single value of a one-row, one-column query ("" when there is none).
    std::string value(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() ? std::string() : r[0];
    }

    int sid() const { return ocilite_session_sid(svc); }
};

// A test on a fresh database in a temporary folder, with a session on it;
// the fault controls and the journal are cleared before and after.
class SessionTest : public ::testing::Test {
protected:
    // Logs on to database `name` of the folder and runs the `setup` statements.
    void open(const std::string& name, std::initializer_list<const char*> setup = {}) {
        ocilite_reset();
        s.logon(dir.file(name));
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus) << errorText(s.err);
        for (const char* sql : setup) ASSERT_NO_FATAL_FAILURE(s.ok(sql));
    }
    void TearDown() override { ocilite_reset(); }
    TempDir dir;
    Session s;
};

inline std::string journal() { return testsupport::journalText(); }

}  // namespace ocitest

#endif
