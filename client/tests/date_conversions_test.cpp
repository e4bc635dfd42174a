// Where a DATE meets a number or text, as Oracle converts it, under two
// session date formats: a number plus a DATE, CAST to DATE, CURRENT_DATE, a
// DATE written into a text column, text compared with a DATE expression and a
// DATE in LIKE.
#include "OciTest.h"

using namespace ocitest;

namespace {

// A session date format and how it writes the DATEs the cases name.
struct Format {
    const char* model;
    const char* at;     // 2024-03-05 14:07:09, the row's DATE
    const char* day;    // 2024-03-05
    const char* next;   // 2024-03-06
    const char* month;  // 2024-04-05
};

const Format kFormats[] = {
    {"YYYY/MM/DD HH24:MI:SS", "2024/03/05 14:07:09", "2024/03/05 00:00:00", "2024/03/06 00:00:00",
     "2024/04/05 00:00:00"},
    {"DD.MM.YYYY", "05.03.2024", "05.03.2024", "06.03.2024", "05.04.2024"},
};

class DateConversions : public SessionTest {
protected:
    void SetUp() override {
        open("c.db", {"create table t (id number, d date, n number)",
                      "insert into t values (1, to_date('2024-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS'), 2)",
                      "create table x (id number, s varchar2(40 char), c char(20), ns nvarchar2(40), cl clob, "
                      "dd date)"});
    }

    void use(const Format& f) { s.ok(std::string("alter session set nls_date_format = '") + f.model + "'"); }

    // `text` with {at}, {day}, {next} and {month} written as f writes them.
    static std::string fill(std::string text, const Format& f) {
        const std::pair<const char*, const char*> names[] = {
            {"{at}", f.at}, {"{day}", f.day}, {"{next}", f.next}, {"{month}", f.month}};
        for (const auto& n : names)
            for (size_t at = text.find(n.first); at != std::string::npos; at = text.find(n.first))
                text.replace(at, strlen(n.first), n.second);
        return text;
    }

    // Each select item of `sql` as "<OCI_ATTR_NAME>:<OCI_ATTR_DATA_TYPE>", joined by '|'.
    std::string described(const std::string& sql) {
        OCIStmt* st = s.prepare(sql);
        std::string out;
        ub4 n = 0;
        if (OCIStmtExecute(s.svc, st, s.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY) != OCI_SUCCESS)
            out = errorText(s.err);
        else
            OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_PARAM_COUNT, s.err);
        for (ub4 i = 0; i < n; ++i) {
            OCIParam* p = nullptr;
            OraText* name = nullptr;
            ub4 len = 0;
            ub2 type = 0;
            OCIParamGet(st, OCI_HTYPE_STMT, s.err, reinterpret_cast<void**>(&p), i + 1);
            OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, s.err);
            OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
            out += (i ? "|" : "") + std::string(reinterpret_cast<char*>(name), len) + ":";
            out += std::to_string(type);
        }
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return out;
    }

    // The one value of `sql`, or its error (without the line feed).
    std::string valueOrError(const std::string& sql) {
        sword r = OCI_SUCCESS;
        const std::vector<std::string> rows = s.rows(sql, &r);
        if (r != OCI_SUCCESS) return errorText(s.err).substr(0, errorText(s.err).find('\n'));
        return rows.size() == 1 ? rows[0] : std::to_string(rows.size()) + " rows";
    }
};

}  // namespace

// n + DATE is the DATE n days later, described as a DATE; n - DATE has no value.
TEST_F(DateConversions, NumberPlusDateIsADate) {
    const struct {
        const char* expr;
        const char* name;
        const char* a;  // under kFormats[0]
        const char* b;  // under kFormats[1]
    } cases[] = {
        {"1 + d", "1+D", "2024/03/06 14:07:09", "06.03.2024"},
        {"2 * 3 + d", "2*3+D", "2024/03/11 14:07:09", "11.03.2024"},
        {"1 - 2 + d", "1-2+D", "2024/03/04 14:07:09", "04.03.2024"},
        {"n + d - 1", "N+D-1", "2024/03/06 14:07:09", "06.03.2024"},
        {"1/2 + trunc(d)", "1/2+TRUNC(D)", "2024/03/05 12:00:00", "05.03.2024"},
        {"-1 + date '2024-03-01'", "-1+DATE'2024-03-01'", "2024/02/29 00:00:00", "29.02.2024"},
        {"(1 + d)", "(1+D)", "2024/03/06 14:07:09", "06.03.2024"},
        {"1 + (select max(d) from t)", "1+(SELECTMAX(D)FROMT)", "2024/03/06 14:07:09", "06.03.2024"},
    };
    for (int f = 0; f < 2; ++f) {
        use(kFormats[f]);
        for (const auto& c : cases) {
            const std::string sql = std::string("select ") + c.expr + " from t";
            EXPECT_EQ(std::string(c.name) + ":12", described(sql)) << sql;
            EXPECT_EQ(f == 0 ? c.a : c.b, valueOrError(sql)) << sql << " / " << kFormats[f].model;
        }
        // days between DATEs stay numbers; the same day later is no sum of years
        EXPECT_EQ("1", valueOrError("select 1 + d - d from t"));
        EXPECT_EQ("1", valueOrError("select (1 + sysdate) - sysdate from dual"));
        EXPECT_EQ("1", valueOrError("select count(*) from t where 1 + d > d and 1 + d < d + 2"));
        EXPECT_EQ("ORA-00932: inconsistent datatypes: expected NUMBER got DATE",
                  valueOrError("select 1 - d from t"));
        EXPECT_EQ("ORA-00975: date + date not allowed", valueOrError("select 1 + d + d from t"));
    }
}

// CAST(e AS DATE) is a DATE; a text is read in the session's format.
TEST_F(DateConversions, CastToDate) {
    for (const Format& f : kFormats) {
        use(f);
        EXPECT_EQ("CAST(DASDATE):12", described("select cast(d as date) from t"));
        EXPECT_EQ(f.at, valueOrError("select cast(d as date) from t"));
        EXPECT_EQ(f.next, valueOrError(fill("select cast('{next}' as date) from dual", f)));
        EXPECT_EQ(f.day, valueOrError(fill("select cast(' {day} ' as date) - 1 + 1 from dual", f)));
        EXPECT_EQ("1", valueOrError(fill("select count(*) from t where cast('{next}' as date) > d", f)));
        EXPECT_EQ("ORA-01858: a non-numeric character was found where a numeric was expected",
                  valueOrError("select cast('garbage' as date) from dual"));
    }
    // the text of one format is no DATE in another
    use(kFormats[1]);
    EXPECT_EQ("ORA-01843: not a valid month", valueOrError("select cast('05/24/2024' as date) from dual"));
}

// CURRENT_DATE is the date and time of day, in the session's (the client's)
// time zone, as SYSDATE.
TEST_F(DateConversions, CurrentDateIsSysdate) {
    for (const Format& f : kFormats) {
        use(f);
        EXPECT_EQ("CURRENT_DATE:12|SYSDATE:12", described("select current_date, sysdate from dual"));
        const std::string row = valueOrError("select current_date, sysdate from dual");
        const size_t bar = row.find('|');
        ASSERT_NE(std::string::npos, bar) << row;
        EXPECT_EQ(row.substr(0, bar), row.substr(bar + 1));
        EXPECT_EQ(strlen(f.at), bar) << row;
        EXPECT_EQ("0", valueOrError("select current_date - sysdate from dual"));
    }
    s.ok("create table z (id number, d date default current_date)");
    s.ok("insert into z (id) values (1)");
    EXPECT_EQ("1", valueOrError("select count(*) from z where d between sysdate - 1/24 and sysdate"));
}

// A DATE written into a text column is written in the session's format; into
// a DATE column it stays a DATE.
TEST_F(DateConversions, DatesIntoTextColumns) {
    const char* const writes[] = {
        "insert into x (id, s, c, ns, cl) select id, d, d, d, d from t",
        "insert into x values (2, date '2024-03-06', date '2024-03-05', (select max(d) from t), "
        "add_months(date '2024-03-05', 1), (select max(d) from t))",
        "insert into x (id, s) select 3, d from t union all select 4, 1 + d from t",
        "insert into x (id, s) with q as (select d from t) select 5, e from (select d e from q)",
        "insert into x (id, s, dd) values (6, 'none', (select max(d) from t))",
        "update x set (s, dd) = (select d, d + 1 from t), cl = trunc(dd) where id = 6",
        "insert into x (id) values (7)",
        "update x set s = date '2024-03-06' where id = 7",
    };
    const char* const a[] = {
        "1|2024/03/05 14:07:09|2024/03/05 14:07:09 |2024/03/05 14:07:09|2024/03/05 14:07:09|NULL",
        "2|2024/03/06 00:00:00|2024/03/05 00:00:00 |2024/03/05 14:07:09|2024/04/05 00:00:00|"
        "2024/03/05 14:07:09",
        "3|2024/03/05 14:07:09|NULL|NULL|NULL|NULL",
        "4|2024/03/06 14:07:09|NULL|NULL|NULL|NULL",
        "5|2024/03/05 14:07:09|NULL|NULL|NULL|NULL",
        "6|2024/03/05 14:07:09|NULL|NULL|2024/03/05 00:00:00|2024/03/06 14:07:09",
        "7|2024/03/06 00:00:00|NULL|NULL|NULL|NULL",
    };
    const char* const b[] = {
        "1|05.03.2024|05.03.2024          |05.03.2024|05.03.2024|NULL",
        "2|06.03.2024|05.03.2024          |05.03.2024|05.04.2024|05.03.2024",
        "3|05.03.2024|NULL|NULL|NULL|NULL",
        "4|06.03.2024|NULL|NULL|NULL|NULL",
        "5|05.03.2024|NULL|NULL|NULL|NULL",
        "6|05.03.2024|NULL|NULL|05.03.2024|06.03.2024",
        "7|06.03.2024|NULL|NULL|NULL|NULL",
    };
    for (int f = 0; f < 2; ++f) {
        use(kFormats[f]);
        s.ok("delete from x");
        for (const char* sql : writes) s.ok(sql);
        const std::vector<std::string> rows = s.rows("select id, s, c, ns, cl, dd from x order by id");
        EXPECT_EQ(std::vector<std::string>(f == 0 ? a : b, (f == 0 ? a : b) + 7), rows) << kFormats[f].model;
        // the DATE column holds the DATE itself
        EXPECT_EQ("2024-03-06 14:07:09",
                  valueOrError("select to_char(dd, 'YYYY-MM-DD HH24:MI:SS') from x where id = 6"));
        s.ok("insert into x (id, s) values (8, sysdate)");
        EXPECT_EQ("1", valueOrError("select count(*) from x where id = 8 and to_date(s) > sysdate - 1"));
    }
    // the format's own text, in any script, travels with the DATE
    s.ok("alter session set nls_date_format = '\"Ωж日😀 \"DD.MM.YYYY'");
    s.ok("update x set s = (select d from t), ns = (select d from t), cl = (select d from t) where id = 3");
    EXPECT_EQ("Ωж日😀 05.03.2024|Ωж日😀 05.03.2024|Ωж日😀 05.03.2024|15",
              valueOrError("select s, ns, cl, length(s) from x where id = 3"));
}

// A text compared with a DATE expression is read as a DATE in the session's
// format.
TEST_F(DateConversions, TextComparedWithDateExpressions) {
    const struct {
        const char* where;
        const char* count;
    } cases[] = {
        {"trunc(d) = '{day}'", "1"},
        {"'{day}' = trunc(d)", "1"},
        {"trunc(d) < '{next}'", "1"},
        {"trunc(d) > '{day}'", "0"},
        {"trunc(d) <> '{day}'", "0"},
        {"add_months(trunc(d), 1) = '{month}'", "1"},
        {"trunc(d) + 1 = '{next}'", "1"},
        {"'{next}' = 1 + trunc(d)", "1"},
        {"trunc(d) between '{day}' and '{next}'", "1"},
        {"trunc(d) not between '{next}' and '{month}'", "1"},
        {"trunc(d) in ('{next}', '{day}')", "1"},
        {"trunc(d) not in ('{day}')", "0"},
        {"(select max(trunc(d)) from t) = '{day}'", "1"},
        {"cast(trunc(d) as date) = '{day}'", "1"},
        {"date '2024-03-05' = '{day}'", "1"},
        {"last_day(trunc(d)) >= '{next}' and id = 1", "1"},
    };
    for (const Format& f : kFormats) {
        use(f);
        for (const auto& c : cases) {
            const std::string sql = fill(std::string("select count(*) from t where ") + c.where, f);
            EXPECT_EQ(c.count, valueOrError(sql)) << sql;
        }
    }
}

// LIKE takes a DATE as text in the session's format.
TEST_F(DateConversions, DatesInLike) {
    const struct {
        const char* where;
        const char* a;  // under kFormats[0]
        const char* b;  // under kFormats[1]
    } cases[] = {
        {"d like '2024/03%'", "1", "0"},
        {"d like '05.03.%'", "0", "1"},
        {"d like '2024-03%'", "0", "0"},
        {"d not like '2024/03%'", "0", "1"},
        {"trunc(d) like '%00:00:00'", "1", "0"},
        {"d + 1 like '%06%'", "1", "1"},
        {"'2024/03/05 14:07:09' like d", "1", "0"},
        {"d like '%' || '2024'", "0", "1"},
        {"'x' || d like 'x05%'", "0", "1"},
    };
    for (int f = 0; f < 2; ++f) {
        use(kFormats[f]);
        for (const auto& c : cases) {
            const std::string sql = std::string("select count(*) from t where ") + c.where;
            EXPECT_EQ(f == 0 ? c.a : c.b, valueOrError(sql)) << sql << " / " << kFormats[f].model;
        }
    }
    s.ok("alter session set nls_date_format = '\"Ωж日😀 \"DD.MM.YYYY'");
    EXPECT_EQ("1", valueOrError("select count(*) from t where d like 'Ωж日😀 05.03%'"));
}
