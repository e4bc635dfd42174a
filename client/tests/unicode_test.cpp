// Text in many scripts: columns sized in characters (VARCHAR2(n CHAR),
// CHAR(n CHAR), NVARCHAR2, NCHAR) described in bytes that hold n characters
// of UTF-8, values read back whole through buffers of the described size,
// ORA-12899 counted in characters, cuts on whole characters, and UPPER/LOWER
// over Unicode.
#include "OciTest.h"

#include <sqlite3.h>

#include <string>
#include <vector>

using namespace ocitest;

namespace {

// Samples of several scripts, each longer than any column below.
const char* const kSamples[] = {
    u8"السلامعليكمورحمةالله",                // Arabic, 2 bytes a character
    u8"中华人民共和国北京市海淀区",           // Chinese, 3 bytes
    u8"नमस्तेदुनियाकेलोगोंको",                  // Devanagari, with combining signs
    u8"Καλημέρακόσμεόλο",                    // Greek
    u8"Здравствуйтедрузья",                  // Cyrillic
    u8"😀𝄞😀𝄞😀𝄞😀𝄞😀𝄞😀𝄞",              // outside the BMP, 4 bytes
};

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first n characters of a text.
std::string firstChars(const std::string& s, size_t n) {
    size_t at = 0;
    for (size_t k = 0; k < n && at < s.size(); ++k)
        do ++at; while (at < s.size() && continuation(s[at]));
    return s.substr(0, at);
}

size_t chars(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += !continuation(c);
    return n;
}

class Unicode : public SessionTest {
protected:
    void SetUp() override { open("u.db"); }

    // Executes `sql` with `value` bound (SQLT_STR) to :v; a null value binds NULL.
    sword execWith(const std::string& sql, const char* value) {
        OCIStmt* st = s.prepare(sql);
        sb2 ind = value ? 0 : -1;
        std::string v = value ? value : "";
        OCIBind* b = nullptr;
        sword r = OCIBindByName(st, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, &v[0],
                                static_cast<sb4>(v.size() + 1), SQLT_STR, &ind, nullptr, nullptr, 0, nullptr,
                                OCI_DEFAULT);
        if (r == OCI_SUCCESS) r = OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return r;
    }

    // Column 1 of `sql` as described: data size, length semantics, length in characters.
    struct Described {
        ub2 size = 0;
        ub1 charUsed = 9;
        ub2 charSize = 0;
    };
    Described describe(const std::string& sql) {
        Described d;
        OCIStmt* st = s.prepare(sql);
        EXPECT_EQ(OCI_SUCCESS, OCIStmtExecute(s.svc, st, s.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY))
            << sql << ": " << errorText(s.err);
        OCIParam* p = nullptr;
        if (OCIParamGet(st, OCI_HTYPE_STMT, s.err, reinterpret_cast<void**>(&p), 1) == OCI_SUCCESS) {
            EXPECT_EQ(OCI_SUCCESS, OCIAttrGet(p, OCI_DTYPE_PARAM, &d.size, nullptr, OCI_ATTR_DATA_SIZE, s.err));
            EXPECT_EQ(OCI_SUCCESS, OCIAttrGet(p, OCI_DTYPE_PARAM, &d.charUsed, nullptr, OCI_ATTR_CHAR_USED, s.err));
            EXPECT_EQ(OCI_SUCCESS, OCIAttrGet(p, OCI_DTYPE_PARAM, &d.charSize, nullptr, OCI_ATTR_CHAR_SIZE, s.err));
        }
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return d;
    }

    // The one value of `sql` fetched as `dty` into a buffer of `cap` bytes.
    struct Fetched {
        sword status = OCI_ERROR;
        std::string value;   // the bytes the length answers (SQLT_STR: up to the NUL)
        sb2 ind = 0;
        ub2 rcode = 0;
    };
    Fetched fetch(const std::string& sql, ub2 dty, size_t cap) {
        Fetched f;
        std::vector<char> buf(cap + 1, '#');
        ub2 len = 0;
        OCIStmt* st = s.prepare(sql);
        OCIDefine* d = nullptr;
        OCIDefineByPos(st, &d, s.err, 1, buf.data(), static_cast<sb4>(cap), dty, &f.ind, &len, &f.rcode,
                       OCI_DEFAULT);
        f.status = OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        if (f.status == OCI_SUCCESS || f.status == OCI_SUCCESS_WITH_INFO) {
            f.value.assign(buf.data(), dty == SQLT_STR ? std::string(buf.data()).size() : len);
            EXPECT_EQ('#', buf[cap]) << "written past the buffer";
        }
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return f;
    }
};

}  // namespace

TEST_F(Unicode, ColumnsSizedInCharactersAreDescribedInBytesOfUtf8) {
    struct Case {
        const char* decl;
        ub2 size;
        ub1 charUsed;
        ub2 charSize;
    } cases[] = {
        {"varchar2(10)", 10, 0, 10},          {"varchar2(10 byte)", 10, 0, 10},
        {"varchar2(10 char)", 40, 1, 10},     {"VARCHAR2 ( 10 CHAR )", 40, 1, 10},
        {"varchar(7 char)", 28, 1, 7},        {"char(3)", 3, 0, 3},
        {"char(3 byte)", 3, 0, 3},            {"char(3 char)", 12, 1, 3},
        {"nvarchar2(10)", 40, 1, 10},         {"nchar(3)", 12, 1, 3},
        {"varchar2(9000 char)", 32767, 1, 9000},
        {"number(5)", 22, 0, 0},              {"date", 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decl);
        s.ok("create table t (c " + std::string(c.decl) + ")");
        Described d = describe("select c from t");
        EXPECT_EQ(c.size, d.size);
        EXPECT_EQ(c.charUsed, d.charUsed);
        EXPECT_EQ(c.charSize, d.charSize);
        s.ok("drop table t");
    }
    // a column added later keeps its semantics too
    s.ok("create table t (id number)");
    s.ok("alter table t add c varchar2(5 char)");
    EXPECT_EQ(20, describe("select c from t").size);
    EXPECT_EQ(1, describe("select c from t").charUsed);
}

TEST_F(Unicode, NCharactersOfAnyScriptComeBackWholeAndOneMoreIsRefused) {
    const size_t n = 10;
    for (const char* decl : {"varchar2(10 char)", "char(10 char)", "nvarchar2(10)", "nchar(10)"}) {
        s.ok("create table t (c " + std::string(decl) + ")");
        for (const char* sample : kSamples) {
            const std::string value = firstChars(sample, n);
            SCOPED_TRACE(std::string(decl) + " " + value);
            ASSERT_EQ(n, chars(value));
            ASSERT_EQ(OCI_SUCCESS, execWith("insert into t values (:v)", value.c_str())) << errorText(s.err);
            // through buffers of exactly the described size
            const ub2 size = describe("select c from t").size;
            for (ub2 dty : {SQLT_CHR, SQLT_AFC}) {
                Fetched f = fetch("select c from t", dty, size);
                EXPECT_EQ(OCI_SUCCESS, f.status) << errorText(s.err);
                EXPECT_EQ(0, f.rcode);
                EXPECT_EQ(value, dty == SQLT_AFC ? f.value.substr(0, value.size()) : f.value);
            }
            Fetched f = fetch("select c from t", SQLT_STR, size + 1u);
            EXPECT_EQ(OCI_SUCCESS, f.status) << errorText(s.err);
            EXPECT_EQ(value, f.value);
            // the same value fetched through the other read path
            EXPECT_EQ(value, s.value("select c from t"));
            s.ok("delete from t");

            const std::string longer = firstChars(sample, n + 1);
            EXPECT_EQ(OCI_ERROR, execWith("insert into t values (:v)", longer.c_str()));
            EXPECT_EQ(12899, errorCode(s.err));
            EXPECT_NE(std::string::npos, errorText(s.err).find("(actual: 11, maximum: 10)")) << errorText(s.err);
        }
        s.ok("drop table t");
    }
}

TEST_F(Unicode, CharColumnsAreBlankPaddedToTheirLengthInCharacters) {
    s.ok("create table t (a char(5 char), b nchar(4), c char(6))");
    ASSERT_EQ(OCI_SUCCESS, execWith(u8"insert into t values (:v, :v, :v)", u8"αβγ")) << errorText(s.err);
    EXPECT_EQ(u8"αβγ  |αβγ |αβγ", s.value("select a, b, c from t"));
}

TEST_F(Unicode, ATooSmallBufferGetsWholeCharactersOnly) {
    s.ok("create table t (c varchar2(20 char))");
    ASSERT_EQ(OCI_SUCCESS, execWith("insert into t values (:v)", u8"中文😀")) << errorText(s.err);
    struct Case {
        ub2 dty;
        size_t cap;
        std::string value;
    } cases[] = {
        {SQLT_CHR, 5, u8"中"},        {SQLT_CHR, 6, u8"中文"},     {SQLT_CHR, 9, u8"中文"},
        {SQLT_STR, 4, u8"中"},        {SQLT_STR, 7, u8"中文"},     {SQLT_AFC, 8, u8"中文  "},
        {SQLT_CHR, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dty) + " in " + std::to_string(c.cap));
        Fetched f = fetch("select c from t", c.dty, c.cap);
        EXPECT_EQ(OCI_SUCCESS_WITH_INFO, f.status);
        EXPECT_EQ(1406, f.rcode);
        EXPECT_EQ(10, f.ind);   // the whole value's length in bytes
        EXPECT_EQ(c.value, f.value);
    }
    // raw bytes are cut where the buffer ends
    Fetched f = fetch("select c from t", SQLT_BIN, 5);
    EXPECT_EQ(std::string(u8"中文").substr(0, 5), f.value);
}

TEST_F(Unicode, TablesOfEarlierVersionsKeepTheirChecks) {
    // Earlier versions stored VARCHAR2(n CHAR) as VARCHAR2(n), with the
    // check in characters.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(dir.file("u.db").c_str(), &db));
    // SQLite wants the check's function known where the table is made
    sqlite3_create_function(db, "ora_check_length", 5, SQLITE_UTF8, nullptr,
                            [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); }, nullptr,
                            nullptr);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "create table t (c varchar2(10) check (ora_check_length(c, 10, 'T', 'C', 0)))",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
    const std::string arabic = firstChars(kSamples[0], 10);
    EXPECT_EQ(OCI_SUCCESS, execWith("insert into t values (:v)", arabic.c_str())) << errorText(s.err);
    EXPECT_EQ(OCI_ERROR, execWith("insert into t values (:v)", firstChars(kSamples[0], 11).c_str()));
    EXPECT_EQ(12899, errorCode(s.err));
    EXPECT_EQ(arabic, s.value("select c from t"));
}

TEST_F(Unicode, UpperAndLowerMapCaseOverUnicode) {
    struct Case {
        const char* in;
        const char* upper;
        const char* lower;
    } cases[] = {
        {u8"Sant Julià de Lòria", u8"SANT JULIÀ DE LÒRIA", u8"sant julià de lòria"},
        {u8"Ελληνικά ΟΔΟΣ", u8"ΕΛΛΗΝΙΚΆ ΟΔΟΣ", u8"ελληνικά οδοσ"},   // simple mapping: no final sigma
        {u8"Москва", u8"МОСКВА", u8"москва"},
        {u8"straße", u8"STRAßE", u8"straße"},                          // ß has no one-letter capital
        {u8"İstanbul", u8"İSTANBUL", u8"istanbul"},                    // İ (2 bytes) lowers to i (1 byte)
        {u8"ǅemal", u8"ǄEMAL", u8"ǆemal"},                              // a title-case letter
        {u8"\U00010428\U0001042F\U0001043B", u8"\U00010400\U00010407\U00010413",
         u8"\U00010428\U0001042F\U0001043B"},                           // Deseret, outside the BMP
        {u8"मुंबई 北京 مرحبا 😀 1+1", u8"मुंबई 北京 مرحبا 😀 1+1", u8"मुंबई 北京 مرحبا 😀 1+1"},
        {"a\xC3(b\xFF" "c\xE4\xB8", "A\xC3(B\xFF" "C\xE4\xB8", "a\xC3(b\xFF" "c\xE4\xB8"},  // invalid bytes kept
        {"@AZ[`az{ 09~\x7F", "@AZ[`AZ{ 09~\x7F", "@az[`az{ 09~\x7F"},     // ASCII: only its letters change
        {u8"Name_42 Ab ÿ", u8"NAME_42 AB Ÿ", u8"name_42 ab ÿ"},          // ASCII, then a letter that is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        OCIStmt* st = s.prepare("select upper(:v), lower(:v) from dual");
        std::string v = c.in;
        OCIBind* b = nullptr;
        ASSERT_EQ(OCI_SUCCESS, OCIBindByName(st, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, &v[0],
                                             static_cast<sb4>(v.size() + 1), SQLT_STR, nullptr, nullptr, nullptr,
                                             0, nullptr, OCI_DEFAULT));
        char out[2][64];
        for (ub4 k = 0; k < 2; ++k) {
            OCIDefine* d = nullptr;
            OCIDefineByPos(st, &d, s.err, k + 1, out[k], sizeof out[k], SQLT_STR, nullptr, nullptr, nullptr,
                           OCI_DEFAULT);
        }
        ASSERT_EQ(OCI_SUCCESS, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT))
            << errorText(s.err);
        EXPECT_STREQ(c.upper, out[0]);
        EXPECT_STREQ(c.lower, out[1]);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    // NULL stays NULL, a number is cased as Oracle writes it
    EXPECT_EQ("NULL|NULL|NULL|NULL|12.5|.5", s.value("select upper(null), lower(null), upper(''), lower(''), "
                                                     "upper(12.50), lower(0.5) from dual"));
}

TEST_F(Unicode, ACaseInsensitiveSearchFindsNamesOfAnyScript) {
    s.ok("create table places (name varchar2(40 char))");
    for (const char* name : {u8"Sant Julià de Lòria", u8"SANT JULIÀ DE LÒRIA", u8"Москва", u8"МОСКВА",
                             u8"Αθήνα", u8"Straße", u8"\U00010400\U00010407", u8"北京"})
        ASSERT_EQ(OCI_SUCCESS, execWith("insert into places values (:v)", name)) << errorText(s.err);
    struct Case {
        const char* search;
        int found;
    } cases[] = {
        {u8"sant julià de lòria", 2}, {u8"москва", 2}, {u8"ΑΘΉΝΑ", 1}, {u8"STRAßE", 1},
        {u8"\U00010428\U0001042F", 1}, {u8"北京", 1}, {u8"strasse", 0},
    };
    for (const Case& c : cases) {
        OCIStmt* st = s.prepare("select count(*) from places where upper(name) = upper(:b)");
        std::string v = c.search;
        int count = -1;
        OCIBind* b = nullptr;
        OCIDefine* d = nullptr;
        OCIBindByName(st, &b, s.err, reinterpret_cast<const OraText*>(":b"), -1, &v[0],
                      static_cast<sb4>(v.size() + 1), SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        OCIDefineByPos(st, &d, s.err, 1, &count, sizeof count, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
        EXPECT_EQ(OCI_SUCCESS, OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT))
            << errorText(s.err);
        EXPECT_EQ(c.found, count) << c.search;
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
}
