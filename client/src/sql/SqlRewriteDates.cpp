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
ColumnKind DateRewrites::tableColumn(const std::string& table, const std::string& column) {
    if (session() == nullptr || session()->db == nullptr) return ColumnKind::Unknown;
    std::string key = table + '\x01' + column;
    auto it = _columns.find(key);
    if (it != _columns.end()) return it->second;
    const char* decl = nullptr;
    ColumnKind k = ColumnKind::Unknown;
    if (sqlite3_table_column_metadata(session()->db, nullptr, table.c_str(), column.c_str(), &decl,
                                      nullptr, nullptr, nullptr, nullptr) == SQLITE_OK)
        k = declaredKind(decl);
    else
        k = viewColumn(table, column);
    _columns[key] = k;
    return k;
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

void DateRewrites::collectTables(std::vector<TableRef>& refs) const {
    for (int i = 0; i < size(); ++i) {
        const bool from = isKw(i, "FROM");
        if (!(from || isKw(i, "JOIN") || isKw(i, "UPDATE") ||
              (isKw(i, "INTO") && stmtType() == OCI_STMT_INSERT)))
            continue;
        int k = i + 1;
        for (;;) {
            if (!isName(k)) break;
            if (isOp(k + 1, ".") && isName(k + 2)) k += 2;
            TableRef r;
            r.table = nameOf(k);
            ++k;
            if (isKw(k, "AS")) ++k;
            if (aliasAt(k)) r.alias = nameOf(k++);
            refs.push_back(r);
            if (!from || !isOp(k, ",")) break;
            ++k;
        }
    }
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

void DateRewrites::wrapDateIn(int i) {
    insertBefore(i, "ora_date_in(");
    insertAfter(i, ")");
}

// The columns that VALUES (...) at token `values` fills: those listed before
// it, or else every column of the table.
void DateRewrites::insertColumns(const TableRef& table, int values, std::vector<std::string>& cols) const {
    int open = -1;
    for (int i = 0; i < values; ++i)
        if (isOp(i, "(")) {
            open = i;
            break;
        }
    if (open >= 0) {
        for (int i = open + 1; i < values && !isOp(i, ")"); ++i)
            if (isName(i)) cols.push_back(nameOf(i));
    } else if (session() != nullptr) {
        sqlite3_stmt* st = nullptr;
        std::string q = "SELECT * FROM \"" + table.table + "\"";
        if (sqlite3_prepare_v2(session()->db, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) cols.push_back(sqlite3_column_name(st, c));
        }
        sqlite3_finalize(st);
    }
}

// INSERT INTO t [(c1, ...)] VALUES (v1, ...)
void DateRewrites::insertValues(const TableRef& table) {
    int v = -1;
    for (int i = 0; i < size(); ++i)
        if (isKw(i, "VALUES") && depth(i) == 0) {
            v = i;
            break;
        }
    if (v < 0 || !isOp(v + 1, "(")) return;
    std::vector<std::string> cols;
    insertColumns(table, v, cols);
    const int close = match(v + 1);
    size_t idx = 0;
    int itemStart = v + 2;
    for (int i = v + 2; close > 0 && i <= close; ++i) {
        if (i != close && !(depth(i) == 1 && isOp(i, ","))) continue;
        if (i - itemStart == 1 && isValue(itemStart) && idx < cols.size() &&
            isDateColumn(table.table, cols[idx]))
            wrapDateIn(itemStart);
        ++idx;
        itemStart = i + 1;
    }
}

// col <op> value, value <op> col at the comparison operator i.
void DateRewrites::comparison(int i) {
    if (isValue(i + 1) && valueAlone(i + 1) && isName(i - 1)) {  // column on the left
        int a = operandStart(i - 1);
        if (a >= 0 && valueStartsAlone(a) && columnRef(a, i - 1) == ColumnKind::Date) wrapDateIn(i + 1);
    } else if (isValue(i - 1) && valueStartsAlone(i - 1) && isName(i + 1)) {
        int b = i + 1;
        while (isOp(b + 1, ".") && isName(b + 2)) b += 2;
        if (valueAlone(b) && columnRef(i + 1, b) == ColumnKind::Date) wrapDateIn(i - 1);
    }
}

// col BETWEEN v1 AND v2 at BETWEEN, token i.
void DateRewrites::between(int i) {
    int a = operandStart(i - 1);
    if (a < 0 || columnRef(a, i - 1) != ColumnKind::Date) return;
    if (isValue(i + 1) && isKw(i + 2, "AND")) wrapDateIn(i + 1);
    if (isKw(i + 2, "AND") && isValue(i + 3) && valueAlone(i + 3)) wrapDateIn(i + 3);
}

// col [NOT] IN (v, ...) at IN, token i.
void DateRewrites::inList(int i) {
    int c = i - 1;
    if (isKw(c, "NOT")) --c;
    if (!isName(c)) return;
    int a = operandStart(c);
    if (a < 0 || columnRef(a, c) != ColumnKind::Date) return;
    const int close = match(i + 1);
    for (int k = i + 2; close > 0 && k < close; k += 2) {
        if (isValue(k) && (isOp(k + 1, ",") || k + 1 == close)) wrapDateIn(k);
        if (!(isOp(k + 1, ",") || k + 1 == close)) break;
    }
}

// A text or bind value written into, or compared with, a DATE column is read
// by the session's NLS_DATE_FORMAT, as Oracle converts it implicitly.
void DateRewrites::implicitDates() {
    if (session() == nullptr || session()->db == nullptr) return;
    bool any = false;  // anything to do at all?
    for (int i = 0; i < size() && !any; ++i) any = isValue(i);
    if (!any) return;
    std::vector<TableRef> refs;
    collectTables(refs);
    if (refs.empty()) return;
    if (stmtType() == OCI_STMT_INSERT && refs.size() == 1) insertValues(refs[0]);
    for (int i = 0; i < size(); ++i) {
        if (isOp(i, "=") || isOp(i, "<>") || isOp(i, "!=") || isOp(i, "^=") || isOp(i, "<") ||
            isOp(i, ">") || isOp(i, "<=") || isOp(i, ">="))
            comparison(i);
        else if (isKw(i, "BETWEEN") && isName(i - 1))
            between(i);
        else if (isKw(i, "IN") && isOp(i + 1, "(") && !isKw(i + 2, "SELECT"))
            inList(i);
    }
}

// ---- DATEs used as text ------------------------------------------------------------

// Oracle converts a DATE used as text (an operand of ||, an argument of a
// text function, a CAST to a character type) with the session's
// NLS_DATE_FORMAT; comparisons, arithmetic and sorting keep the DATE.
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
        } else if (isName(i) && isOp(i + 1, "(") && !prevIsDot(i)) {
            if (isKw(i, "CAST")) castToText(i + 1);
            for (const char* f : textFunctions)
                if (isKw(i, f))
                    for (const Range& r : arguments(i + 1)) asText(r.start, r.end);
        }
    }
}

// CAST(e AS type) at its parenthesis `open`: e, when the type is text.
void DateRewrites::castToText(int open) {
    const int close = match(open);
    for (int k = open + 1; k < close; ++k)
        if (depth(k) == depth(open) + 1 && isKw(k, "AS")) {
            if (isKw(k + 1, "VARCHAR2") || isKw(k + 1, "VARCHAR") || isKw(k + 1, "CHAR") ||
                isKw(k + 1, "NVARCHAR2") || isKw(k + 1, "NCHAR") || isKw(k + 1, "CLOB"))
                asText(open + 1, k - 1);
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
        if (a < 0 || isOp(a - 1, "*") || isOp(a - 1, "/") || isOp(a - 1, "||")) continue;
        // the right operand runs over its multiplications and divisions
        int e = operandEnd(i + 1);
        int rEnd = e;
        while (rEnd >= 0 && (isOp(rEnd + 1, "*") || isOp(rEnd + 1, "/"))) rEnd = operandEnd(rEnd + 2);
        if (rEnd < 0 || !isDate(a, l)) continue;
        const bool rightDate = rEnd == e && isDate(i + 1, e);
        insertBefore(a, plus ? "ora_date_add(" : "ora_date_sub(");
        replace(i, ",");
        insertAfter(rEnd, ")");
        dateRanges().push_back(DateRange{a, rEnd, !(minus && rightDate)});
    }
}

}  // namespace sqlx
}  // namespace ocilite
