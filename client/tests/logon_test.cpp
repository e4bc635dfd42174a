// Databases named by connect strings, accounts, sessions, and the error
// records of OCIErrorGet.
#include "OciTest.h"

#include <sqlite3.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>

using namespace ocitest;

namespace {

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// The permission bits of a file, or -1 when it is missing.
int modeOf(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// While it lives, file modes hold the calling thread back even when the
// tests run as root: the thread lays down the capabilities that pass over
// them (capabilities belong to each thread), and takes them up again after.
class HeldByFileModes {
public:
    HeldByFileModes() {
        if (syscall(SYS_capget, &_header, _saved) != 0) return;
        __user_cap_data_struct lowered[2] = {_saved[0], _saved[1]};
        lowered[0].effective &= ~kPassOver;
        _lowered = (_saved[0].effective & kPassOver) != 0 && syscall(SYS_capset, &_header, lowered) == 0;
        _held = _lowered || (_saved[0].effective & kPassOver) == 0;
    }
    ~HeldByFileModes() {
        if (_lowered) syscall(SYS_capset, &_header, _saved);
    }
    HeldByFileModes(const HeldByFileModes&) = delete;
    HeldByFileModes& operator=(const HeldByFileModes&) = delete;
    // Whether file modes now apply to this thread.
    bool held() const { return _held; }
private:
    static constexpr __u32 kPassOver = CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2] = {};
    bool _lowered = false;
    bool _held = false;
};

const std::string kUnresolved = "ORA-12154: TNS:could not resolve the connect identifier specified";

}  // namespace

TEST(ConnectString, ResolvesDatabaseFiles) {
    TempDir dir;
    const std::string home = dir.path() + "/home";
    // the default database is created, with its folder
    {
        Session s("");
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus) << errorText(s.err);
        EXPECT_TRUE(exists(home + "/default.db"));
        s.ok("create table t(x number)");
    }
    // a bare name needs the file in OCILITE_DIR
    {
        Session s("sales");
        EXPECT_EQ(OCI_ERROR, s.logonStatus);
        EXPECT_EQ("ORA-12154: TNS:could not resolve the connect identifier specified\n", errorText(s.err));
        EXPECT_FALSE(exists(home + "/sales.db"));
    }
    {
        Session s("default");   // the same file as the empty connect string
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus);
        EXPECT_EQ("0", s.value("select count(*) from t"));
    }
    // a path is created when its folder exists
    {
        Session s(dir.file("new.db"));
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus) << errorText(s.err);
        EXPECT_TRUE(exists(dir.file("new.db")));
    }
    {
        Session s(dir.file("nofolder/x.db"));
        EXPECT_EQ(OCI_ERROR, s.logonStatus);
        EXPECT_EQ(12154, errorCode(s.err));
    }
    {
        Session s("relative.db");   // ends in .db: a path in the current folder's sense
        // the current folder of the test exists, so it is created there
        EXPECT_EQ(OCI_SUCCESS, s.logonStatus);
        std::remove("relative.db");
        std::remove("relative.db-wal");
        std::remove("relative.db-shm");
    }
    // a file that is not a database cannot be opened
    {
        std::ofstream(dir.file("junk.db")) << "this is not a database file, only some text to fill a page.....";
        Session s(dir.file("junk.db"));
        EXPECT_EQ(OCI_ERROR, s.logonStatus);
        EXPECT_EQ(12154, errorCode(s.err));
    }
}

// A database file that cannot be opened or created keeps ORA-12154 and its
// text, and adds the file and the system's reason (SQLite's when the system
// has none); a name that names no database keeps the plain text.
TEST(ConnectString, AFileThatCannotBeOpenedSaysWhichAndWhy) {
    TempDir dir;
    const std::string d = dir.path();
    std::ofstream(d + "/plain") << "a file, not a folder";
    std::ofstream(d + "/junk.db") << "this is not a database file, only some text to fill a page.....";
    ASSERT_EQ(0, mkdir((d + "/folder.db").c_str(), 0755));
    ASSERT_EQ(0, mkdir((d + "/ro").c_str(), 0755));
    for (const char* name : {"/ro/kept.db", "/closed.db"}) {
        Session s(d + name);
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus) << errorText(s.err);
        s.ok("create table t(x number)");
    }
    {   // made by another program: not in WAL mode, which opening it turns on
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open((d + "/other.db").c_str(), &db));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "create table t(x)", nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    ASSERT_EQ(0, chmod((d + "/other.db").c_str(), 0444));
    ASSERT_EQ(0, chmod((d + "/ro/kept.db").c_str(), 0666));   // only its folder refuses
    ASSERT_EQ(0, chmod((d + "/ro").c_str(), 0555));
    ASSERT_EQ(0, chmod((d + "/closed.db").c_str(), 0));

    const struct {
        std::string connect;
        std::string home;     // OCILITE_DIR; empty: the test's own
        bool byModes;         // file modes must hold back the caller
        std::string reason;   // after the fixed text; empty: none
    } cases[] = {
        {d + "/no/such/dir/x.db", "", false, d + "/no/such/dir/x.db: No such file or directory"},
        {d + "/plain/x.db", "", false, d + "/plain/x.db: Not a directory"},
        {d + "/folder.db", "", false, d + "/folder.db: Is a directory"},
        {d + "/junk.db", "", false, d + "/junk.db: file is not a database"},
        {"", d + "/plain/home", false, d + "/plain/home/default.db: Not a directory"},
        {"nosuchdb", "", false, ""},
        {"nosuchdb", d + "/ro", true, ""},
        {d + "/ro/new.db", "", true, d + "/ro/new.db: Permission denied"},
        {d + "/ro/kept.db", "", true, d + "/ro/kept.db: folder " + d + "/ro: Permission denied"},
        {d + "/closed.db", "", true, d + "/closed.db: Permission denied"},
        {"closed", d, true, d + "/closed.db: Permission denied"},
        {"", d + "/ro/home", true, d + "/ro/home/default.db: Permission denied"},
        {d + "/other.db", "", true, d + "/other.db: attempt to write a readonly database"},
    };
    std::string unchecked;
    for (const auto& c : cases) {
        const std::string what = "connect \"" + c.connect + "\" home " + c.home;
        setenv("OCILITE_DIR", (c.home.empty() ? d + "/home" : c.home).c_str(), 1);
        std::string text;
        {
            std::optional<HeldByFileModes> modes;
            if (c.byModes && !modes.emplace().held()) {
                unchecked += " [" + what + "]";
                continue;
            }
            Session s(c.connect);
            EXPECT_EQ(OCI_ERROR, s.logonStatus) << what;
            EXPECT_EQ(12154, errorCode(s.err)) << what;
            text = errorText(s.err);
        }
        EXPECT_EQ(kUnresolved + (c.reason.empty() ? "" : " (" + c.reason + ")") + "\n", text) << what;
    }
    EXPECT_FALSE(exists(d + "/ro/new.db"));
    EXPECT_FALSE(exists(d + "/ro/home"));
    chmod((d + "/ro").c_str(), 0755);   // for the clean-up of a user that is not root
    if (!unchecked.empty()) GTEST_SKIP() << "file modes cannot hold this thread back for" << unchecked;
}

// The file is opened at the attach and again at the session's begin: a file
// gone in between says so at the begin.
TEST(ConnectString, AFileGoneBeforeTheSessionBeginsSaysSo) {
    TempDir dir;
    const std::string db = dir.file("gone.db");
    Session s;
    s.logon(db);
    ASSERT_EQ(OCI_SUCCESS, s.logonStatus) << errorText(s.err);
    ASSERT_EQ(OCI_SUCCESS, OCISessionEnd(s.svc, s.err, s.ses, OCI_DEFAULT));
    ASSERT_EQ(0, std::remove(db.c_str()));
    EXPECT_EQ(OCI_ERROR, OCISessionBegin(s.svc, s.err, s.ses, OCI_CRED_RDBMS, OCI_DEFAULT));
    EXPECT_EQ(kUnresolved + " (" + db + ": No such file or directory)\n", errorText(s.err));
}

// A database file its user may not write opens read-only, and leaves its
// -wal and -shm behind with its own mode: they keep it read-only after the
// file alone is made writable again (see client/README.md).
TEST(ConnectString, AReadOnlyDatabaseLeavesItsWalAndShmBehind) {
    TempDir dir;
    const std::string db = dir.file("ro.db");
    {
        Session s(db);
        s.ok("create table t(x number)");
        s.ok("insert into t values (1)");
    }
    ASSERT_EQ(0, chmod(db.c_str(), 0444));
    if (!HeldByFileModes().held()) GTEST_SKIP() << "file modes cannot hold this thread back";
    auto insert = [&](sword expected, int code) {
        HeldByFileModes modes;
        Session s(db);
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus) << errorText(s.err);
        EXPECT_EQ("1", s.value("select min(x) from t"));
        EXPECT_EQ(expected, s.exec("insert into t values (2)"));
        if (code) {
            EXPECT_EQ(code, errorCode(s.err));
        }
    };
    insert(OCI_ERROR, 16000);
    EXPECT_EQ(0444, modeOf(db + "-wal"));
    EXPECT_EQ(0444, modeOf(db + "-shm"));
    ASSERT_EQ(0, chmod(db.c_str(), 0666));
    insert(OCI_ERROR, 16000);   // its -shm still holds it back
    for (const char* side : {"-wal", "-shm"}) ASSERT_EQ(0, chmod((db + side).c_str(), 0666));
    insert(OCI_SUCCESS, 0);
    EXPECT_FALSE(exists(db + "-wal"));   // a session that could write took them away
    EXPECT_FALSE(exists(db + "-shm"));
}

TEST(Accounts, CheckedAgainstTheUsersTableWhenPresent) {
    TempDir dir;
    const std::string db = dir.file("acc.db");
    {
        Session s(db, "anyone", "anything");   // no table: any logon
        ASSERT_EQ(OCI_SUCCESS, s.logonStatus);
        s.ok("create table OCILITE_USERS(USERNAME varchar2(30), PASSWORD varchar2(30))");
        s.ok("insert into OCILITE_USERS values ('Scott', 'Tiger')");
    }
    struct Case {
        const char* user;
        const char* pw;
        sword status;
    } cases[] = {
        {"scott", "Tiger", OCI_SUCCESS},
        {"SCOTT", "Tiger", OCI_SUCCESS},
        {"scott", "tiger", OCI_ERROR},   // the password is exact
        {"adams", "Tiger", OCI_ERROR},
        {"", "", OCI_ERROR},
    };
    for (auto& c : cases) {
        Session s(db, c.user, c.pw);
        EXPECT_EQ(c.status, s.logonStatus) << c.user << "/" << c.pw;
        if (c.status == OCI_ERROR) {
            EXPECT_EQ("ORA-01017: invalid username/password; logon denied\n", errorText(s.err));
        }
    }
    EXPECT_EQ(0, ocilite_live_sessions());
}

TEST(ErrorGet, RecordOneOnlyAndNothingAfterSuccess) {
    TempDir dir;
    Session s(dir.file("e.db"));
    ASSERT_EQ(OCI_SUCCESS, s.logonStatus);
    EXPECT_EQ(OCI_ERROR, s.exec("select * from missing"));
    text buf[512];
    sb4 code = 0;
    ASSERT_EQ(OCI_SUCCESS, OCIErrorGet(s.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR));
    EXPECT_EQ(942, code);
    EXPECT_STREQ("ORA-00942: table or view does not exist\n", reinterpret_cast<char*>(buf));
    EXPECT_EQ(OCI_NO_DATA, OCIErrorGet(s.err, 2, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR));
    // a small buffer gets a cut, terminated text
    text small[10];
    ASSERT_EQ(OCI_SUCCESS, OCIErrorGet(s.err, 1, nullptr, &code, small, sizeof small, OCI_HTYPE_ERROR));
    EXPECT_STREQ("ORA-00942", reinterpret_cast<char*>(small));
    // the next successful call clears the record
    s.ok("create table t(x number)");
    EXPECT_EQ(OCI_NO_DATA, OCIErrorGet(s.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR));
    // the wrong handle type
    EXPECT_EQ(OCI_INVALID_HANDLE, OCIErrorGet(s.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ENV));
}

TEST(Sessions, EachHasItsOwnUncommittedWork) {
    TempDir dir;
    const std::string db = dir.file("s.db");
    Session a(db), b(db);
    ASSERT_EQ(OCI_SUCCESS, a.logonStatus);
    ASSERT_EQ(OCI_SUCCESS, b.logonStatus);
    EXPECT_NE(a.sid(), b.sid());
    EXPECT_EQ(2, ocilite_live_sessions());
    a.ok("create table t(x number)");
    a.ok("insert into t values (1)", OCI_DEFAULT);
    EXPECT_EQ("1", a.value("select count(*) from t"));
    EXPECT_EQ("0", b.value("select count(*) from t"));
    ASSERT_EQ(OCI_SUCCESS, OCITransCommit(a.svc, a.err, OCI_DEFAULT));
    EXPECT_EQ("1", b.value("select count(*) from t"));
}

TEST(Sessions, EndCommitsAndFreeingTheEnvironmentRollsBack) {
    TempDir dir;
    const std::string db = dir.file("s.db");
    Session check(db);
    check.ok("create table t(x number)");
    {
        Session a(db);
        a.ok("insert into t values (1)", OCI_DEFAULT);
        ASSERT_EQ(OCI_SUCCESS, OCISessionEnd(a.svc, a.err, a.ses, OCI_DEFAULT));
        EXPECT_EQ(OCI_SUCCESS, OCIServerDetach(a.srv, a.err, OCI_DEFAULT));
        // the session handle is now unused: a statement on it is refused
        EXPECT_EQ(OCI_ERROR, a.exec("select 1 from dual"));
        EXPECT_EQ(1012, errorCode(a.err));
    }
    EXPECT_EQ("1", check.value("select count(*) from t"));
    {
        Session a(db);
        a.ok("insert into t values (2)", OCI_DEFAULT);
    }   // the environment goes without a session end
    EXPECT_EQ("1", check.value("select count(*) from t"));
    EXPECT_EQ(1, ocilite_live_sessions());
}

TEST(Sessions, BeginNeedsAnAttachedServerAndOnlyOnce) {
    TempDir dir;
    Session s(dir.file("s.db"));
    ASSERT_EQ(OCI_SUCCESS, s.logonStatus);
    EXPECT_EQ(OCI_ERROR, OCISessionBegin(s.svc, s.err, s.ses, OCI_CRED_RDBMS, OCI_DEFAULT));
    EXPECT_EQ(24313, errorCode(s.err));
    EXPECT_EQ(OCI_ERROR, OCIServerAttach(s.srv, s.err, reinterpret_cast<const OraText*>(""), 0, OCI_DEFAULT));
    EXPECT_EQ(24309, errorCode(s.err));

    OCISvcCtx* svc2 = nullptr;
    OCISession* ses2 = nullptr;
    OCIHandleAlloc(s.env, reinterpret_cast<void**>(&svc2), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(s.env, reinterpret_cast<void**>(&ses2), OCI_HTYPE_SESSION, 0, nullptr);
    EXPECT_EQ(OCI_ERROR, OCISessionBegin(svc2, s.err, ses2, OCI_CRED_RDBMS, OCI_DEFAULT));
    EXPECT_EQ(24327, errorCode(s.err));
}
