// The one stored function this client keeps: a function that returns the
// next value of a sequence, called by its bare name as Oracle calls a
// function without arguments, and kept with the database for every session.
#include "OciTest.h"

using namespace ocitest;

namespace {

class StoredFunction : public SessionTest {
protected:
    void SetUp() override {
        open("f.db", {"create sequence seq",
                      "create function sequence return number is begin return seq.nextval; end;"});
    }
};

// The name of the first select-list item, as described.
std::string firstColumnName(Session& s, const std::string& sql) {
    OCIStmt* st = s.prepare(sql);
    std::string name;
    if (OCIStmtExecute(s.svc, st, s.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY) == OCI_SUCCESS) {
        OCIParam* p = nullptr;
        OraText* n = nullptr;
        ub4 len = 0;
        OCIParamGet(st, OCI_HTYPE_STMT, s.err, reinterpret_cast<void**>(&p), 1);
        OCIAttrGet(p, OCI_DTYPE_PARAM, &n, &len, OCI_ATTR_NAME, s.err);
        name.assign(reinterpret_cast<const char*>(n), len);
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return name;
}

}  // namespace

TEST_F(StoredFunction, BareNameCallsItEachTimeAndEverySessionSeesIt) {
    EXPECT_EQ("1", s.value("select sequence from dual"));
    EXPECT_EQ("2", s.value("SELECT Sequence FROM dual"));
    EXPECT_EQ("SEQUENCE", firstColumnName(s, "select sequence from dual"));
    // one statement executed again calls it again
    OCIStmt* st = s.prepare("select sequence from dual");
    char buf[32];
    OCIDefine* d = nullptr;
    ASSERT_EQ(OCI_SUCCESS, OCIDefineByPos(st, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr,
                                          OCI_DEFAULT));
    for (const char* expected : {"3", "4"}) {
        ASSERT_EQ(OCI_SUCCESS, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT))
            << errorText(s.err);
        EXPECT_STREQ(expected, buf);
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    // another session, opened after the function was made, calls it too
    Session other(dir.file("f.db"));
    EXPECT_EQ("5", other.value("select sequence from dual"));
    // a value of DML and the sequence's own NEXTVAL share the numbers
    s.ok("create table t(id number, k varchar2(5))");
    s.ok("insert into t values (sequence, 'a')");
    EXPECT_EQ("6", s.value("select id from t"));
    EXPECT_EQ("7", s.value("select seq.nextval from dual"));
}

TEST_F(StoredFunction, ColumnsComeFirst) {
    s.ok("create table u(sequence varchar2(5))");
    s.ok("insert into u values ('col')");
    EXPECT_EQ("col", s.value("select sequence from u"));
    EXPECT_EQ("1", s.value("select sequence from dual"));
}

TEST_F(StoredFunction, CreateReplaceDropAndTheirErrors) {
    s.ok("create sequence other start with 100");
    struct Case {
        const char* sql;
        int code;   // 0: succeeds
        const char* value;   // of "select sequence from dual" afterwards ("" when it fails)
    } cases[] = {
        {"create function sequence return number is begin return seq.nextval; end;", 955, "1"},
        {"create or replace function scott.sequence return number as begin return scott.other.nextval; end sequence;",
         0, "100"},
        {"create function seq return number is begin return other.nextval; end;", 955, "101"},
        {"create function u return number is begin return other.nextval; end;", 0, "102"},
        {"drop function sequence", 0, ""},
        {"drop function sequence", 4043, ""},
        {"create function sequence return number is begin return seq.nextval; end", 0, "2"},
        // nothing more general is taken, and the texts keep the errors they had
        {"create function g return number is begin return 1; end;", 911, "3"},
        {"create function g(x number) return number is begin return seq.nextval; end;", 911, "4"},
        {"begin null; end;", 6550, "5"},
    };
    for (const Case& c : cases) {
        sword r = s.exec(c.sql);
        EXPECT_EQ(c.code, r == OCI_SUCCESS ? 0 : errorCode(s.err)) << c.sql << ": " << errorText(s.err);
        EXPECT_EQ(c.value, s.value("select sequence from dual")) << c.sql;
    }
    s.ok("create table w(x number)");
    EXPECT_EQ(OCI_ERROR, s.exec("create function w return number is begin return seq.nextval; end;"));
    EXPECT_EQ(955, errorCode(s.err));
    EXPECT_EQ(OCI_ERROR, s.exec("select nosuch from dual"));
    EXPECT_EQ(904, errorCode(s.err));
}

TEST_F(StoredFunction, HandsOutValuesPast64BitsExactly) {
    s.ok("create sequence wide start with 1234567890123456789012345678 maxvalue 9999999999999999999999999999");
    s.ok("create or replace function sequence return number is begin return wide.nextval; end;");
    EXPECT_EQ("1234567890123456789012345678", s.value("select sequence from dual"));
    EXPECT_EQ("1234567890123456789012345679", s.value("select sequence from dual"));
    EXPECT_EQ("1234567890123456789012345679", s.value("select wide.currval from dual"));
}
