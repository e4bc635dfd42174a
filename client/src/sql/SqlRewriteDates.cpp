// DATE values: DATE literals, implicit conversions into DATE columns, DATEs used as text, DATE arithmetic.
// The statement's DATE columns are looked up in the schema, once per column and text.
#include "SqlRewrite.h"

#include "oci.h"

namespace ocilite {
namespace sqlx {

void dateLiteral(SqlTokens& x, int i) {
    struct Literal : TokenRewrite {
        using TokenRewrite::TokenRewrite;
        void run(int i) {
            if (!(isKw(i, "DATE") || isKw(i, "TIMESTAMP")) || !in(i + 1) || kind(i + 1) != TokKind::String)
                return;
            std::string v = stringAt(i + 1);
            OraDateTime dt;
            if (v.size() > 19) v.resize(19);
            if (!parseStoredDate(v.data(), v.size(), dt)) return;
            std::string lit;
            std::string stored;
            appendStoredDate(dt, stored);
            appendSqlLiteral(stored, lit);
            drop(i);
            replace(i + 1, lit);
        }
    };
    Literal(x).run(i);
}

// ---- the statement's tables and DATE columns -----------------------------------------

// What a column of a table is declared (of a view, what its query recorded):
// Unknown when the table or the column is none of the schema's.
DateRewrites::Declared DateRewrites::declared(const std::string& table, const std::string& column) {
    if (session() == nullptr || session()->db == nullptr) return Declared::Unknown;
    std::string key = table + '\x01' + column;
    auto it = _columns.find(key);
    if (it != _columns.end()) return it->second;
    static const char* const textTypes[] = {"VARCHAR2", "VARCHAR", "CHAR", "NVARCHAR2", "NCHAR",
                                            "CHARACTER", "CLOB", "NCLOB", "TEXT", "LONG"};
    const char* decl = nullptr;
    Declared k = Declared::Unknown;
    if (sqlite3_table_column_metadata(session()->db, nullptr, table.c_str(), column.c_str(), &decl,
                                      nullptr, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const ColumnKind v = viewColumn(table, column);
        k = v == ColumnKind::Date ? Declared::Date : v == ColumnKind::Other ? Declared::Other : Declared::Unknown;
    } else if (decl == nullptr) {
        k = Declared::Other;  // no declared type: only a table made from a query has such columns
    } else {
        k = declaredKind(decl) == ColumnKind::Date ? Declared::Date : Declared::Other;
        size_t n = 0;  // the type's first word
        while (isalnum(static_cast<unsigned char>(decl[n])) || decl[n] == '_') ++n;
        for (const char* w : textTypes)
            if (equalsUpper(decl, n, w) && !(n == 4 && strncasecmp(decl + 4, " RAW", 4) == 0))
                k = Declared::Text;
    }
    _columns[key] = k;
    return k;
}

ColumnKind DateRewrites::tableColumn(const std::string& table, const std::string& column) {
    switch (declared(table, column)) {
    case Declared::Unknown: return ColumnKind::Unknown;
    case Declared::Date: return ColumnKind::Date;
    default: return ColumnKind::Other;
    }
}

// Whether token i can be the alias of a table or a view.
bool DateRewrites::aliasAt(int i) const {
    static const char* const notAlias[] = {
        "WHERE", "JOIN",   "INNER",  "LEFT",  "RIGHT", "FULL",     "CROSS",   "NATURAL",
        "ON",    "USING",  "GROUP",  "ORDER", "HAVING", "UNION",   "MINUS",   "EXCEPT",
        "INTERSECT", "SET", "VALUES", "CONNECT", "START", "FOR",   "LIMIT",   "WINDOW",
        "AS",    "RETURNING", "RETURN", "SELECT", "OUTER", "DEFAULT"};
    if (!isName(i)) return false;
    for (const char* w : notAlias)
        if (isKw(i, w)) return false;
    return true;
}

// The table an INSERT or UPDATE writes: the token after its name and alias,
// or -1 for any other statement.
int DateRewrites::writeTarget(TableRef& table) const {
    const int f = first();
    int k = isKw(f, "UPDATE") ? f + 1 : isKw(f, "INSERT") && isKw(f + 1, "INTO") ? f + 2 : -1;
    if (!isName(k)) return -1;
    if (isOp(k + 1, ".") && isName(k + 2)) k += 2;
    table.table = nameOf(k++);
    if (aliasAt(k) && !isKw(k, "WITH")) table.alias = nameOf(k++);
    return k;
}

// Every column of a table, in order.
void DateRewrites::tableColumns(const TableRef& table, std::vector<std::string>& cols) const {
    if (session() == nullptr) return;
    sqlite3_stmt* st = nullptr;
    std::string q = "SELECT * FROM \"" + table.table + "\"";
    if (sqlite3_prepare_v2(session()->db, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) cols.push_back(sqlite3_column_name(st, c));
    }
    sqlite3_finalize(st);
}

// ---- implicit DATE conversion ------------------------------------------------------------

bool DateRewrites::isValue(int i) const {
    return in(i) && (kind(i) == TokKind::Placeholder || kind(i) == TokKind::String) && !dropped(i);
}

// Nothing of a larger expression follows the value at i.
bool DateRewrites::valueAlone(int i) const {
    return !(isOp(i + 1, "||") || isOp(i + 1, "+") || isOp(i + 1, "-") || isOp(i + 1, "*") ||
             isOp(i + 1, "/") || isOp(i + 1, ".") || isOp(i + 1, "("));
}

// Nothing of a larger expression precedes the value at i.
bool DateRewrites::valueStartsAlone(int i) const {
    return !(isOp(i - 1, "||") || isOp(i - 1, "+") || isOp(i - 1, "-") || isOp(i - 1, "*") ||
             isOp(i - 1, "/"));
}

// Last token of the operand that starts at b, taking a DATE +/- expression
// that starts there whole.
int DateRewrites::rightOperandEnd(int b) const {
    int e = operandEnd(b);
    int start = b;  // a DATE literal's range starts at its text
    while (in(start) && dropped(start)) ++start;
    for (const DateRange& r : tokens().dateRanges)
        if (r.start == start && r.end > e) e = r.end;
    return e;
}

void DateRewrites::wrapDateIn(int i) {
    insertBefore(i, "ora_date_in(");
    insertAfter(i, ")");
}

// INSERT INTO t [(c1, ...)] VALUES (...) or query, the token after t at k.
void DateRewrites::insert(const TableRef& table, int k) {
    std::vector<std::string> cols;  // empty: every column of the table, read when needed
    if (isOp(k, "(") && !isKw(k + 1, "SELECT") && !isKw(k + 1, "WITH") && match(k) > k) {
        for (int i = k + 1; i < match(k); ++i)
            if (isName(i) && !isOp(i + 1, ".")) cols.push_back(nameOf(i));
        k = match(k) + 1;
    }
    if (isKw(k, "VALUES"))
        insertValues(table, k, cols);
    else
        insertQuery(table, k, cols);
}

// VALUES (v1, ...) at token `values`: a text or bind value written into a
// DATE column is read as a DATE, a DATE written into a text column is
// written as text, both by the session's NLS_DATE_FORMAT.
void DateRewrites::insertValues(const TableRef& table, int values, const std::vector<std::string>& listed) {
    if (!isOp(values + 1, "(")) return;
    const std::vector<Range> items = arguments(values + 1);
    std::vector<uint8_t> date(items.size(), 0);
    bool any = false;
    for (size_t k = 0; k < items.size(); ++k) {
        date[k] = isDate(items[k].start, items[k].end);
        any = any || date[k] || isValue(items[k].start);
    }
    if (!any) return;
    std::vector<std::string> cols = listed;
    if (cols.empty()) tableColumns(table, cols);
    for (size_t k = 0; k < items.size() && k < cols.size(); ++k) {
        const Range& r = items[k];
        if (r.start == r.end && isValue(r.start) && isDateColumn(table.table, cols[k]))
            wrapDateIn(r.start);
        else if (date[k] && isTextColumn(table.table, cols[k]))
            asText(r.start, r.end);
    }
}

// INSERT ... query at token `query`: every branch of a compound query.
void DateRewrites::insertQuery(const TableRef& table, int query, const std::vector<std::string>& cols) {
    int head = query;
    while (isOp(head, "(")) ++head;
    if (isKw(head, "WITH"))
        for (const int d = depth(head); in(head) && !(isKw(head, "SELECT") && depth(head) == d);) ++head;
    if (!isKw(head, "SELECT")) return;
    const int d = depth(head);
    for (int s = head; in(s) && depth(s) >= d; ++s)
        if (s == head || (isKw(s, "SELECT") && depth(s) == d &&
                          (isKw(s - 1, "UNION") || isKw(s - 1, "ALL") || isKw(s - 1, "INTERSECT") ||
                           isKw(s - 1, "MINUS") || isKw(s - 1, "EXCEPT"))))
            writtenItems(table, s, cols);
}

// The select list after `head` written into the columns `listed` (empty:
// every column of the table): a text or bind value written into a DATE
// column is read as a DATE, a DATE item written into a text column is
// written as text.  The columns after a "*" are not known.
void DateRewrites::writtenItems(const TableRef& table, int head, const std::vector<std::string>& listed) {
    std::vector<Range> items;  // the DATEs and values, each at its column
    std::vector<size_t> at;
    size_t idx = 0;
    bool star = false;
    forEachItem(head, [&](int a, int b) {
        star = star || isStar(a, b);
        const int alias = aliasStart(a, b);
        const int e = alias < 0 ? b : alias - 1;
        if (!star && ((a == e && isValue(a)) || isDate(a, e))) {
            items.push_back(Range{a, e});
            at.push_back(idx);
        }
        ++idx;
    });
    if (items.empty()) return;
    std::vector<std::string> cols = listed;
    if (cols.empty()) tableColumns(table, cols);
    for (size_t k = 0; k < items.size() && at[k] < cols.size(); ++k) {
        const Range& r = items[k];
        if (r.start == r.end && isValue(r.start) && isDateColumn(table.table, cols[at[k]]))
            wrapDateIn(r.start);
        else if (isTextColumn(table.table, cols[at[k]]))
            asText(r.start, r.end);
    }
}

// UPDATE ... SET c = e, (c1, ...) = (query) at token `set`: a DATE written
// into a text column is written as text.
void DateRewrites::assignments(const TableRef& table, int set) {
    int k = set + 1;
    while (in(k)) {
        if (isOp(k, "(")) {
            const int close = match(k);
            if (close < 0 || !isOp(close + 1, "=") || !isOp(close + 2, "(") || !isKw(close + 3, "SELECT"))
                return;
            std::vector<std::string> cols;
            for (int i = k + 1; i < close; ++i)
                if (isName(i) && !isOp(i + 1, ".")) cols.push_back(nameOf(i));
            writtenItems(table, close + 3, cols);
            k = match(close + 2) + 1;
        } else {
            int c = k;
            while (isOp(c + 1, ".") && isName(c + 2)) c += 2;
            if (!isName(c) || !isOp(c + 1, "=")) return;
            const int a = c + 2;
            int e = a;
            while (in(e + 1) && depth(e + 1) >= depth(a) &&
                   !(depth(e + 1) == depth(a) && (isOp(e + 1, ",") || isKw(e + 1, "WHERE") ||
                                                  isKw(e + 1, "RETURNING") || isKw(e + 1, "RETURN"))))
                ++e;
            if (isDate(a, e) && isTextColumn(table.table, nameOf(c))) asText(a, e);
            k = e + 1;
        }
        if (!isOp(k, ",")) return;
        ++k;
    }
}

// e <op> value, value <op> e at the comparison operator i, e a DATE.
void DateRewrites::comparison(int i) {
    if (isValue(i + 1) && valueAlone(i + 1)) {
        const int a = leftOperandStart(i - 1);
        if (a >= 0 && valueStartsAlone(a) && isDate(a, i - 1)) wrapDateIn(i + 1);
    } else if (isValue(i - 1) && valueStartsAlone(i - 1)) {
        const int e = rightOperandEnd(i + 1);
        if (e >= 0 && valueAlone(e) && isDate(i + 1, e)) wrapDateIn(i - 1);
    }
}

// e [NOT] BETWEEN v1 AND v2 at BETWEEN, token i, e a DATE.
void DateRewrites::between(int i) {
    const int c = isKw(i - 1, "NOT") ? i - 2 : i - 1;
    const int a = leftOperandStart(c);
    if (a < 0 || !valueStartsAlone(a) || !isDate(a, c)) return;
    if (isValue(i + 1) && isKw(i + 2, "AND")) wrapDateIn(i + 1);
    if (isKw(i + 2, "AND") && isValue(i + 3) && valueAlone(i + 3)) wrapDateIn(i + 3);
}

// e [NOT] IN (v, ...) at IN, token i, e a DATE.
void DateRewrites::inList(int i) {
    const int c = isKw(i - 1, "NOT") ? i - 2 : i - 1;
    const int a = leftOperandStart(c);
    if (a < 0 || !valueStartsAlone(a) || !isDate(a, c)) return;
    const int close = match(i + 1);
    for (int k = i + 2; close > 0 && k < close; k += 2) {
        if (isValue(k) && (isOp(k + 1, ",") || k + 1 == close)) wrapDateIn(k);
        if (!(isOp(k + 1, ",") || k + 1 == close)) break;
    }
}

// A text or bind value written into, or compared with, a DATE is read by the
// session's NLS_DATE_FORMAT, as Oracle converts it implicitly; a DATE written
// into a text column is written as text by the same format.
void DateRewrites::implicitDates() {
    if (session() == nullptr || session()->db == nullptr) return;
    TableRef target;
    const int k = writeTarget(target);
    if (k >= 0 && isKw(first(), "INSERT")) insert(target, k);
    if (k >= 0 && isKw(k, "SET")) assignments(target, k);
    bool any = false;  // anything to compare at all?
    for (int i = 0; i < size() && !any; ++i) any = isValue(i);
    if (!any) return;
    for (int i = 0; i < size(); ++i) {
        if (isOp(i, "=") || isOp(i, "<>") || isOp(i, "!=") || isOp(i, "^=") || isOp(i, "<") ||
            isOp(i, ">") || isOp(i, "<=") || isOp(i, ">="))
            comparison(i);
        else if (isKw(i, "BETWEEN"))
            between(i);
        else if (isKw(i, "IN") && isOp(i + 1, "(") && !isKw(i + 2, "SELECT"))
            inList(i);
    }
}

// ---- DATEs used as text ------------------------------------------------------------

// Oracle converts a DATE used as text (an operand of || or LIKE, an argument
// of a text function, a CAST to a character type, a value of a function typed
// as text) with the session's NLS_DATE_FORMAT; comparisons, arithmetic and
// sorting keep the DATE.
void DateRewrites::textDates() {
    static const char* const textFunctions[] = {"UPPER", "LOWER", "INITCAP", "TRIM",   "LTRIM",  "RTRIM",
                                                "SUBSTR", "REPLACE", "LPAD", "RPAD", "INSTR", "LENGTH",
                                                "CONCAT", "TRANSLATE"};
    int converted = -1;  // the last operand converted, which the next || may share
    for (int i = 1; i < size(); ++i) {
        if (isOp(i, "||")) {
            const int a = leftOperandStart(i - 1);
            if (a != converted) asText(a, i - 1);
            converted = asText(i + 1, operandEnd(i + 1)) ? i + 1 : -1;
        } else if (isKw(i, "LIKE")) {
            like(i);
        } else if (isName(i) && isOp(i + 1, "(") && !prevIsDot(i)) {
            if (isKw(i, "CAST")) cast(i);
            textValues(i);
            for (const char* f : textFunctions)
                if (isKw(i, f))
                    for (const Range& r : arguments(i + 1)) asText(r.start, r.end);
        }
    }
}

// e [NOT] LIKE pattern at LIKE, token i: a DATE on either side, standing
// alone there (an operand of || is converted already).
void DateRewrites::like(int i) {
    const int c = isKw(i - 1, "NOT") ? i - 2 : i - 1;
    const int a = leftOperandStart(c);
    if (a >= 0 && valueStartsAlone(a)) asText(a, c);
    const int e = rightOperandEnd(i + 1);
    if (e >= 0 && valueAlone(e)) asText(i + 1, e);
}

// CAST(e AS type) at its name: e converted as text when the type is text;
// CAST(e AS DATE) reads a text by the session's NLS_DATE_FORMAT.
void DateRewrites::cast(int name) {
    const int open = name + 1;
    const int close = match(open);
    for (int k = open + 1; k < close; ++k)
        if (depth(k) == depth(open) + 1 && isKw(k, "AS")) {
            if (isKw(k + 1, "VARCHAR2") || isKw(k + 1, "VARCHAR") || isKw(k + 1, "CHAR") ||
                isKw(k + 1, "NVARCHAR2") || isKw(k + 1, "NCHAR") || isKw(k + 1, "CLOB")) {
                asText(open + 1, k - 1);
            } else if (isKw(k + 1, "DATE") && k + 2 == close) {
                replace(name, "ora_date_in");
                dropRange(k, k + 1);
            }
            return;
        }
}

// Converts [a, e] to text when it is a DATE; whether it did.
bool DateRewrites::asText(int a, int e) {
    if (a < 0 || e < a || !isDate(a, e)) return false;
    insertBefore(a, "ora_date_out(");
    insertAfter(e, ")");
    return true;
}

// ---- DATE arithmetic ---------------------------------------------------------------

// DATE + n and DATE - n shift by n days; DATE - DATE is a number of days.
void DateRewrites::dateArithmetic() {
    for (int i = 1; i < size(); ++i) {
        const bool plus = isOp(i, "+"), minus = isOp(i, "-");
        if (!plus && !minus) continue;
        // a binary operator follows the end of an operand
        const int l = i - 1;
        const TokKind lk = kind(l);
        if (!(lk == TokKind::Ident || lk == TokKind::QIdent || lk == TokKind::String ||
              lk == TokKind::Number || lk == TokKind::Placeholder || isOp(l, ")")))
            continue;
        const int a = leftOperandStart(l);
        if (a < 0 || isOp(a - 1, "||")) continue;
        // the right operand runs over its multiplications and divisions
        int e = operandEnd(i + 1);
        int rEnd = e;
        while (rEnd >= 0 && (isOp(rEnd + 1, "*") || isOp(rEnd + 1, "/"))) rEnd = operandEnd(rEnd + 2);
        if (rEnd < 0) continue;
        if (isOp(a - 1, "*") || isOp(a - 1, "/") || !isDate(a, l)) {
            if (rEnd == e) numberAndDate(i, a);
            continue;
        }
        const bool rightDate = rEnd == e && isDate(i + 1, e);
        insertBefore(a, plus ? "ora_date_add(" : "ora_date_sub(");
        replace(i, ",");
        insertAfter(rEnd, ")");
        dateRanges().push_back(DateRange{a, rEnd, !(minus && rightDate)});
    }
}

// n + DATE is a DATE, and n - DATE no value (ORA-00932) unless n is a DATE
// the text does not type: at the operator `op`, whose left operand so far
// starts at a, it runs on to the left over the number's own arithmetic.
void DateRewrites::numberAndDate(int op, int a) {
    const int e = operandEnd(op + 1);
    if (!isDate(op + 1, e)) return;
    while (isOp(a - 1, "+") || isOp(a - 1, "-") || isOp(a - 1, "*") || isOp(a - 1, "/")) {
        a = leftOperandStart(a - 2);
        if (a < 0) return;
    }
    if (isOp(a - 1, "||")) return;
    const bool plus = isOp(op, "+");
    insertBefore(a, plus ? "ora_date_radd(" : "ora_date_rsub(");
    replace(op, ",");
    insertAfter(e, ")");
    dateRanges().push_back(DateRange{a, e, plus});
}

}  // namespace sqlx
}  // namespace ocilite
