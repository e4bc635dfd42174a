// Row limits: "WHERE ... ROWNUM <= n" as a LIMIT at the end of its query block.
#include "SqlRewrite.h"

#include <climits>
#include <cstdlib>

namespace ocilite {
namespace sqlx {

namespace {

class Rownum : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    void run();

private:
    // What the query block around a ROWNUM predicate does to its rows.
    struct Shape {
        int from = -1;           // its FROM
        bool shaped = false;     // sorts, groups or removes duplicates
        bool aggregate = false;  // groups or removes duplicates
    };
    void rewrite(int i);
    int whereOf(int i, int d) const;
    int whereEnd(int w, int d) const;
    int blockEnd(int end, int d) const;
    std::string limitClause(int v, bool lt, bool eq) const;
    Shape shapeOf(int w, int d, int end, int blockEnd) const;
    std::string tableAlias(int from, int w) const;
    void removePredicate(int i, int v);
    void placeLimit(const std::string& limit, const std::string& alias, int from, int end, int blockEnd);
};

// The WHERE of the block (depth d) that holds token i, or -1.
int Rownum::whereOf(int i, int d) const {
    int w = i - 1;
    while (w >= 0 && !(isKw(w, "WHERE") && depth(w) == d)) {
        if (depth(w) < d) break;
        --w;
    }
    return w < 0 || !isKw(w, "WHERE") ? -1 : w;
}

// The first token after the WHERE clause at w; -1 when the clause is not a
// plain conjunction.
int Rownum::whereEnd(int w, int d) const {
    for (int k = w + 1;; ++k) {
        if (!in(k) || depth(k) < d) return k;
        if (depth(k) == d) {
            if (isClauseEnd(k)) return k;
            if (isKw(k, "OR")) return -1;
        }
    }
}

// The end of the query block from `end` on: a compound operator or LIMIT
// there cannot take a LIMIT before it.
int Rownum::blockEnd(int end, int d) const {
    int e = end;
    while (in(e) && depth(e) >= d) {
        if (depth(e) == d &&
            (isKw(e, "UNION") || isKw(e, "MINUS") || isKw(e, "EXCEPT") || isKw(e, "INTERSECT") ||
             isKw(e, "LIMIT")))
            break;
        ++e;
    }
    return e;
}

// " LIMIT ..." for ROWNUM <= v, < v or = v.
std::string Rownum::limitClause(int v, bool lt, bool eq) const {
    if (kind(v) != TokKind::Number) {
        const std::string param = "?" + std::to_string(placeholderNumber(v));
        return lt ? " LIMIT (" + param + ")-1" : " LIMIT " + param;
    }
    const std::string& t = text(v);
    long long n;
    if (t.find_first_of(".eE") == std::string::npos) {
        n = std::strtoll(t.c_str(), nullptr, 10);  // saturates: a bound past any row count
    } else {
        const double dv = std::strtod(t.c_str(), nullptr);  // 1e400 is infinity
        if (dv >= 0x1p62) {
            n = LLONG_MAX;  // past any row count; converting it would overflow
        } else {
            n = static_cast<long long>(dv);
            if (lt && dv != static_cast<double>(n)) ++n;  // ROWNUM < 2.5 keeps 2 rows
        }
    }
    if (lt) --n;
    if (eq) n = n == 1 ? 1 : 0;
    if (n < 0) n = 0;
    return " LIMIT " + std::to_string(n);
}

// Oracle numbers the rows before grouping, DISTINCT and sorting: a block
// that has those must read its single table through a subquery that takes
// the LIMIT.
Rownum::Shape Rownum::shapeOf(int w, int d, int end, int blockEnd) const {
    Shape s;
    int sel = w;
    while (sel >= 0 && depth(sel) >= d && !(isKw(sel, "SELECT") && depth(sel) == d)) --sel;
    if (sel < 0 || !isKw(sel, "SELECT")) return s;
    s.aggregate = isKw(sel + 1, "DISTINCT") || isKw(sel + 1, "UNIQUE");
    for (int k = sel + 1; k < w; ++k) {
        if (depth(k) != d) continue;
        if (isKw(k, "FROM")) {
            s.from = k;
            break;
        }
        if (isOp(k + 1, "(") &&
            (isKw(k, "COUNT") || isKw(k, "SUM") || isKw(k, "AVG") || isKw(k, "MIN") ||
             isKw(k, "MAX") || isKw(k, "GROUP_CONCAT") || isKw(k, "LISTAGG") ||
             isKw(k, "STDDEV") || isKw(k, "VARIANCE") || isKw(k, "TOTAL")))
            s.aggregate = true;
    }
    for (int k = end; k < blockEnd; ++k)
        if (depth(k) == d) {
            if (isKw(k, "GROUP") || isKw(k, "HAVING")) s.aggregate = true;
            if (isKw(k, "ORDER")) s.shaped = true;
        }
    s.shaped = s.shaped || s.aggregate;
    return s;
}

// The name the single table of "FROM name [. name] [[AS] alias] WHERE" goes
// by; empty when the FROM holds anything else.
std::string Rownum::tableAlias(int from, int w) const {
    std::string alias;
    int k = from + 1;
    if (!isName(k)) return alias;
    alias = text(k);
    if (isOp(k + 1, ".") && isName(k + 2)) {
        k += 2;
        alias = text(k);
    }
    ++k;
    if (isKw(k, "AS")) ++k;
    if (isName(k) && k < w) alias = text(k++);
    if (k != w) alias.clear();
    return alias;
}

// Removes the predicate ROWNUM op v at i and its connective.
void Rownum::removePredicate(int i, int v) {
    if (isKw(i - 1, "AND"))
        dropRange(i - 1, v);
    else if (isKw(v + 1, "AND"))
        dropRange(i, v + 1);
    else
        dropRange(i - 1, v);  // WHERE ROWNUM <= n alone
}

void Rownum::placeLimit(const std::string& limit, const std::string& alias, int from, int end, int blockEnd) {
    if (!alias.empty()) {
        insertBefore(from + 1, "(SELECT * FROM ");
        if (in(end))
            insertBefore(end, limit + ") " + alias + " ");
        else
            tokens().tail += limit + ") " + alias;
    } else if (in(blockEnd)) {
        insertBefore(blockEnd, limit + " ");
    } else {
        tokens().tail += limit;
    }
}

void Rownum::rewrite(int i) {
    const int d = depth(i);
    const bool le = isOp(i + 1, "<="), lt = isOp(i + 1, "<"), eq = isOp(i + 1, "=");
    if (!(le || lt || eq) || !in(i + 2)) return;
    const int v = i + 2;
    const bool num = kind(v) == TokKind::Number, ph = kind(v) == TokKind::Placeholder;
    if (!(num || ph) || (eq && !num)) return;
    if (!isKw(i - 1, "WHERE") && !isKw(i - 1, "AND")) return;
    // The WHERE clause of this block must be a plain conjunction.
    const int w = whereOf(i, d);
    if (w < 0) return;
    const int end = whereEnd(w, d);
    if (end < 0) return;
    const int last = blockEnd(end, d);
    if (in(last) && depth(last) == d) return;
    const std::string limit = limitClause(v, lt, eq);
    const Shape shape = shapeOf(w, d, end, last);
    const std::string alias = shape.shaped && shape.from >= 0 ? tableAlias(shape.from, w) : std::string();
    if (shape.aggregate && alias.empty()) return;  // ROWNUM stays: SQLite reports it
    removePredicate(i, v);
    placeLimit(limit, alias, shape.from, end, last);
}

void Rownum::run() {
    for (int i = 0; i < size(); ++i)
        if (isKw(i, "ROWNUM") && !prevIsDot(i) && !dropped(i)) rewrite(i);
}

}  // namespace

void rownum(SqlTokens& x) { Rownum(x).run(); }

}  // namespace sqlx
}  // namespace ocilite
