// Sorting: Oracle's place for NULLs (last ascending, first descending) written out in every ORDER BY.
#include "SqlRewrite.h"

namespace ocilite {
namespace sqlx {

namespace {

class Order : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    void run(int order);

private:
    bool endsTerm(int k) const;
    int termEnd(int a, int d) const;
    void term(int a, int b);
};

// Whether the word at k, which follows a term's first token, ends the term:
// FOR UPDATE, a row limit, a set operator, a window frame.
bool Order::endsTerm(int k) const {
    if (kind(k) != TokKind::Ident || prevIsDot(k)) return false;
    if (kind(k - 1) == TokKind::Op && !isOp(k - 1, ")")) return false;  // an operand: "a + offset"
    if (isKw(k, "UNION") || isKw(k, "MINUS") || isKw(k, "EXCEPT") || isKw(k, "INTERSECT") ||
        isKw(k, "LIMIT") || isKw(k, "OFFSET"))
        return true;
    if (isKw(k, "FOR")) return isKw(k + 1, "UPDATE");
    if (isKw(k, "FETCH")) return isKw(k + 1, "FIRST") || isKw(k + 1, "NEXT");
    if (isKw(k, "ROWS") || isKw(k, "RANGE") || isKw(k, "GROUPS"))
        return isKw(k + 1, "BETWEEN") || isKw(k + 1, "UNBOUNDED") || isKw(k + 1, "CURRENT") ||
               (in(k + 1) && (kind(k + 1) == TokKind::Number || kind(k + 1) == TokKind::Placeholder));
    return false;
}

// The last token of the sort term that starts at a, at depth d.
int Order::termEnd(int a, int d) const {
    int b = a;
    while (in(b + 1) && depth(b + 1) >= d &&
           !(depth(b + 1) == d && (isOp(b + 1, ",") || endsTerm(b + 1))))
        ++b;
    return b;
}

// The term [a, b] sorts its NULLs as Oracle does unless it says where.
// Runs after every other rewrite: the clause goes outside their wrappers and
// before a ROWNUM limit placed after the term.
void Order::term(int a, int b) {
    if (b > a && isKw(b - 1, "NULLS") && (isKw(b, "FIRST") || isKw(b, "LAST"))) return;
    const std::string nulls = b > a && isKw(b, "DESC") ? " NULLS FIRST" : " NULLS LAST";
    if (!in(b + 1))
        insertAfter(b, nulls);
    else
        insertBefore(b + 1, kind(b + 1) == TokKind::Op ? nulls : nulls + " ");
}

// The terms of ORDER BY at token `order`.
void Order::run(int order) {
    const int d = depth(order);
    int a = order + 2;
    while (in(a) && depth(a) == d && !isOp(a, ",") && !isOp(a, ")")) {
        const int b = termEnd(a, d);
        term(a, b);
        if (!isOp(b + 1, ",")) break;
        a = b + 2;
    }
}

}  // namespace

void nullOrder(SqlTokens& x) {
    for (int order : x.orderBy) Order(x).run(order);
}

}  // namespace sqlx
}  // namespace ocilite
