// Queries: FOR UPDATE taken off; the select list's DATE values and column names.
#include "SqlRewrite.h"

namespace ocilite {
namespace sqlx {

namespace {

class Select : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    void forUpdate(Translation& out);
    void selectList();

private:
    int listStart() const;
    int itemEnd(int a, int d) const;
    int aliasStart(int a, int b) const;
    bool isPlainColumn(int a, int exprEnd) const;
    bool isDateValue(int a, int exprEnd) const;
    void nameExpression(int a, int exprEnd);
    void item(int a, int b);
};

void Select::forUpdate(Translation& out) {
    for (int i = 0; i + 1 < size(); ++i) {
        if (depth(i) != 0 || !isKw(i, "FOR") || !isKw(i + 1, "UPDATE")) continue;
        int k = i + 2;
        if (isKw(k, "OF")) {
            ++k;
            for (;;) {
                if (!isName(k)) return;
                ++k;
                while (isOp(k, ".") && isName(k + 1)) k += 2;
                if (!isOp(k, ",")) break;
                ++k;
            }
        }
        if (isKw(k, "NOWAIT")) {
            ++k;
        } else if (isKw(k, "WAIT") && in(k + 1) && kind(k + 1) == TokKind::Number) {
            k += 2;
        } else if (isKw(k, "SKIP") && isKw(k + 1, "LOCKED")) {
            k += 2;
        }
        if (in(k)) return;
        dropRange(i, size() - 1);
        out.forUpdate = true;
        return;
    }
}

// The SELECT of the outermost query (after WITH ...), or -1.
int Select::listStart() const {
    int s = first();
    if (isKw(s, "WITH")) {
        s = -1;
        for (int i = first() + 1; i < size(); ++i)
            if (isKw(i, "SELECT") && depth(i) == depth(first())) {
                s = i;
                break;
            }
        if (s < 0) return -1;
    }
    return isKw(s, "SELECT") ? s : -1;
}

// The last token of the select item that starts at a, at depth d.
int Select::itemEnd(int a, int d) const {
    int b = a;
    while (in(b + 1) && depth(b + 1) >= d &&
           !(depth(b + 1) == d && (isOp(b + 1, ",") || isKw(b + 1, "FROM") || isClauseEnd(b + 1) ||
                                   isKw(b + 1, "INTO") || isKw(b + 1, "WHERE"))))
        ++b;
    return b;
}

// Where the alias of item [a, b] starts (its AS or its name), or -1 without one.
int Select::aliasStart(int a, int b) const {
    if (!(b > a && isName(b) && !isKw(b, "END") && !isKw(b, "NULL") && !prevIsDot(b))) return -1;
    if (isKw(b - 1, "AS")) return b - 1;
    const int q = b - 1;
    const TokKind qk = kind(q);
    if (qk == TokKind::Ident || qk == TokKind::QIdent || qk == TokKind::String ||
        qk == TokKind::Number || qk == TokKind::Placeholder || isOp(q, ")"))
        return b;
    return -1;
}

bool Select::isPlainColumn(int a, int exprEnd) const {
    return isName(a) && operandEnd(a) == exprEnd && !isOp(exprEnd, ")") && !isKw(a, "SYSDATE") &&
           !isKw(a, "USER") && !isKw(exprEnd, "NEXTVAL") && !isKw(exprEnd, "CURRVAL") &&
           !isKw(a, "ROWNUM") && !(calls() && calls()->count(nameOf(a)));
}

// Whether the expression [a, exprEnd] is DATE-valued.
bool Select::isDateValue(int a, int exprEnd) const {
    bool date = a == exprEnd && isKw(a, "SYSDATE");
    int start = a;  // a dropped DATE keyword leaves its literal first
    while (start < exprEnd && dropped(start)) ++start;
    for (const DateRange& r : dateRanges())
        if (r.start == start && r.end == exprEnd) date = r.date;
    if (isOp(a + 1, "(") && match(a + 1) == exprEnd &&
        (isKw(a, "TO_DATE") || isKw(a, "ADD_MONTHS") || isKw(a, "LAST_DAY") ||
         (isKw(a, "TRUNC") && isKw(a + 2, "SYSDATE"))))
        date = true;
    return date;
}

// Oracle names an expression by its text: upper-cased, blanks outside
// literals removed.
void Select::nameExpression(int a, int exprEnd) {
    std::string name;
    const char* from = p(a);
    const char* to = p(exprEnd) + n(exprEnd);
    bool quote = false;
    for (const char* c = from; c < to; ++c) {
        if (*c == '\'') quote = !quote;
        if (!quote && isspace(static_cast<unsigned char>(*c))) continue;
        if (*c == '"') {
            name += "\"\"";
            continue;
        }
        name.push_back(static_cast<char>(toupper(static_cast<unsigned char>(*c))));
    }
    insertAfter(exprEnd, " AS \"" + name + "\"");
}

// The select item [a, b]: DATE-valued expressions come out in the session's
// format, and an expression without alias gets Oracle's name for it.
void Select::item(int a, int b) {
    const int alias = aliasStart(a, b);
    const int exprEnd = alias < 0 ? b : alias - 1;
    const bool star = (a == b && isOp(a, "*")) || (isOp(b, "*") && isOp(b - 1, "."));
    if (star || exprEnd < a) return;
    const bool plainColumn = isPlainColumn(a, exprEnd);
    if (isDateValue(a, exprEnd)) {
        insertBefore(a, "ora_date_out(");
        insertAfter(exprEnd, ")");
    }
    if (alias >= 0) return;
    if ((isKw(exprEnd, "NEXTVAL") || isKw(exprEnd, "CURRVAL")) && operandEnd(a) == exprEnd)
        insertAfter(exprEnd, isKw(exprEnd, "NEXTVAL") ? " AS NEXTVAL" : " AS CURRVAL");
    else if (!plainColumn)
        nameExpression(a, exprEnd);
}

void Select::selectList() {
    const int s = listStart();
    if (s < 0) return;
    const int d = depth(s);
    int a = s + 1;
    if (isKw(a, "DISTINCT") || isKw(a, "UNIQUE") || isKw(a, "ALL")) ++a;
    while (in(a)) {
        const int b = itemEnd(a, d);
        item(a, b);
        if (!isOp(b + 1, ",")) break;
        a = b + 2;
    }
}

}  // namespace

void forUpdate(SqlTokens& x, Translation& out) { Select(x).forUpdate(out); }

void selectList(SqlTokens& x) { Select(x).selectList(); }

}  // namespace sqlx
}  // namespace ocilite
