// Numbers meeting text as Oracle has them meet: || binds as + and - do, a
// number used as text takes TO_CHAR's default form, and a function whose
// text result is empty answers NULL.
#include "OciTest.h"

using namespace ocitest;

namespace {

class NumbersAsText : public SessionTest {
protected:
    void SetUp() override {
        open("n.db", {"alter session set nls_date_format = 'DD.MM.YYYY HH24:MI'",
                      "create table t (id number, n number, s varchar2(40), d date)",
                      "insert into t values (1, 5, 'ab', to_date('2024-03-05 14:07', 'YYYY-MM-DD HH24:MI'))",
                      "create table w (id number, s varchar2(30), c char(12), l clob)",
                      "create table nn (s varchar2(10) not null)"});
    }

    // The one value `sql` answers, "NULL", or the code of its error ("ORA-01722").
    std::string answer(const std::string& sql) {
        sword status = OCI_SUCCESS;
        const std::vector<std::string> rows = s.rows(sql, &status);
        if (status != OCI_SUCCESS) return errorText(s.err).substr(0, 9);
        return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
    }

    // The code of the error of `sql`, or "" when it succeeds.
    std::string failure(const std::string& sql) {
        return s.exec(sql) == OCI_SUCCESS ? std::string() : errorText(s.err).substr(0, 9);
    }
};

struct Case {
    const char* sql;
    const char* expected;
};

}  // namespace

// Oracle's || has the precedence of binary + and -, below * and / and the
// signs, and operators of one level bind left to right; SQLite's || binds
// closer than all of them.
TEST_F(NumbersAsText, ConcatenationBindsAsPlusAndMinus) {
    const Case cases[] = {
        {"select n * 100 || '%' from t", "500%"},
        {"select n / 2 || ' each' from t", "2.5 each"},
        {"select n + 1 || 'x' from t", "6x"},
        {"select n - 1 || 'x' from t", "4x"},
        {"select 1 - -n || 'x' from t", "6x"},
        {"select -n || 'x' from t", "-5x"},
        {"select 'a' || 2 * 3 || 'b' from t", "a6b"},
        {"select 'a' || n / 2 from t", "a2.5"},
        {"select '1' || n * 2 + 1 from t", "111"},   // ('1' || 10) + 1
        {"select n || '0' - 1 from t", "49"},         // ('5' || '0') - 1
        {"select n + 1 || n + 1 from t", "66"},       // ((n + 1) || n) + 1
        {"select count(*) * 2 || ' rows' from t", "2 rows"},
        {"select substr(n * 100 || '%', 2) from t", "00%"},
        {"select case when n > 1 then n * 10 || '%' else 'none' end from t", "50%"},
        {"select (select n * 2 || 'x' from t) from dual", "10x"},
        {"select x from (select n * 3 || '' x from t)", "15"},
        {"select count(*) from t where n * 2 || '' = '10'", "1"},
        {"select count(*) from t where 'q' || n * 2 like 'q10'", "1"},
        // DATE arithmetic is a sum of its own, converted whole
        {"select d + 1 || '!' from t", "06.03.2024 14:07!"},
        {"select 1 + d || '!' from t", "06.03.2024 14:07!"},
        {"select d - 1 / 24 || '!' from t", "05.03.2024 13:07!"},
        {"select '<' || (d + 1) || '>' from t", "<06.03.2024 14:07>"},
        // a DATE sum made text is text where it meets a DATE
        {"select count(*) from t where d = d + 0 || ''", "1"},
        {"select count(*) from t where d + 1 || '' > d", "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, answer(c.sql)) << c.sql;
}

// A function whose text result is empty answers NULL, as Oracle's empty
// text is NULL; text of several scripts and outside the Basic Multilingual
// Plane is trimmed by characters.
TEST_F(NumbersAsText, EmptyResultsAreNull) {
    const Case cases[] = {
        {"select trim('   ') from dual", "NULL"},
        {"select ltrim(' ') from dual", "NULL"},
        {"select rtrim(' ') from dual", "NULL"},
        {"select ltrim('xx', 'x') from dual", "NULL"},
        {"select rtrim('xyx', 'yx') from dual", "NULL"},
        {"select nvl(trim('  '), 'x') from dual", "x"},
        {"select length(trim('   ')) from dual", "NULL"},
        {"select trim('  Привет мир  ') || '|' from dual", "Привет мир|"},
        {"select ltrim('日本日本語', '本日') from dual", "語"},
        {"select rtrim('مرحبا!!', '!') from dual", "مرحبا"},
        {"select rtrim('abc😀😀', '😀') from dual", "abc"},
        {"select nvl(ltrim('😀😀', '😀'), 'gone') from dual", "gone"},
        {"select rtrim('ab😀', '😁') from dual", "ab😀"},   // one byte apart: whole characters compared
        {"select ltrim('😀😁x', '😁😀') from dual", "x"},
        {"select length(trim('  日本語😀 ')) from dual", "4"},
        {"select instr('日本語😀abc', 'a') from dual", "5"},
        {"select instr('日本語😀abc', 'z') from dual", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, answer(c.sql)) << c.sql;

    ASSERT_NO_FATAL_FAILURE(s.ok("insert into t (id, s) values (2, '   ')"));
    ASSERT_NO_FATAL_FAILURE(s.ok("insert into t (id, s) values (3, ' Ω ')"));
    EXPECT_EQ("2", answer("select id from t where trim(s) is null and s is not null"));
    EXPECT_EQ((std::vector<std::string>{"1|ab", "2|x", "3|Ω"}),
              s.rows("select id, nvl(trim(s), 'x') from t order by id"));
    EXPECT_EQ("ORA-01400", failure("insert into nn values (trim('  '))"));
    EXPECT_EQ("ORA-01400", failure("insert into nn select ltrim(s) from t where id = 2"));
    EXPECT_EQ("", failure("insert into nn select trim(s) from t where id = 3"));
}
