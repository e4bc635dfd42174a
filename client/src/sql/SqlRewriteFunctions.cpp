// Functions and operators SQLite has otherwise: SYSDATE, CURRENT_DATE, USER, division, concatenation.
#include "SqlRewrite.h"

#include <algorithm>

namespace ocilite {
namespace sqlx {

namespace {

const char* const kSysdate = "datetime('now','localtime')";

class Functions : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    bool session(int i, bool call);
    void division();
    void concat();
};

bool Functions::session(int i, bool call) {
    const bool afterDefault = isKw(i - 1, "DEFAULT");  // a column default is an expression in parentheses
    // CURRENT_DATE is the date and time in the session's time zone: the
    // client's, as SYSDATE's
    if ((isKw(i, "SYSDATE") || isKw(i, "CURRENT_DATE")) && !call && !isOp(i + 1, ".")) {
        replace(i, afterDefault ? std::string("(") + kSysdate + ")" : std::string(kSysdate));
        return true;
    }
    if (isKw(i, "USER") && !call && !isOp(i + 1, ".") && !isKw(i - 1, "CREATE") &&
        !isKw(i - 1, "ALTER") && !isKw(i - 1, "DROP")) {
        replace(i, afterDefault ? "(ora_user())" : "ora_user()");
        return true;
    }
    return false;
}

// Oracle divides numbers exactly (1/3 is .333...) and refuses a zero divisor;
// SQLite divides integers as integers and answers NULL for a zero divisor.
void Functions::division() {
    for (int i = 0; i < size(); ++i) {
        if (!isOp(i, "/")) continue;
        const int e = operandEnd(i + 1);
        if (e < 0) continue;
        insertBefore(i + 1, "ora_div(");
        insertAfter(e, ")");
    }
}

// a || b || c as ora_cat(a, b, c): Oracle's concatenation ignores NULL.
// Its || binds as + and - do, left to right, and * and / closer; SQLite's
// binds closer than both.  So a run of || takes the whole sum before it as
// its first operand (a + b || c is ora_cat(a + b, c)) and each product after
// it whole (a || b * c is ora_cat(a, b * c)), and a later run takes an
// earlier one (a || b + c || d is ora_cat(ora_cat(a, b) + c, d)).  One that
// a + or - after it reads as a NUMBER (numberSums) is read so inside the
// runs around it.
void Functions::concat() {
    std::vector<uint8_t> done(static_cast<size_t>(size()), 0);
    for (int i = 0; i < size(); ++i) {
        if (!isOp(i, "||") || done[static_cast<size_t>(i)]) continue;
        const int start = sumStart(i - 1);
        if (start < 0) continue;
        std::vector<int> ops{i};
        int end = -1;
        for (int k = i;;) {
            end = operandEnd(k + 1);
            while (end >= 0 && (isOp(end + 1, "*") || isOp(end + 1, "/"))) end = operandEnd(end + 2);
            if (end < 0 || !isOp(end + 1, "||")) break;
            k = end + 1;
            ops.push_back(k);
        }
        if (end < 0) continue;
        for (int o : ops) {
            done[static_cast<size_t>(o)] = 1;
            replace(o, ",");
        }
        const std::vector<int>& sums = tokens().numberSums;
        const bool number = std::find(sums.begin(), sums.end(), end + 1) != sums.end();
        wrap(start, end, number ? "ora_number(ora_cat(" : "ora_cat(", number ? "))" : ")");
    }
}

}  // namespace

bool sessionFunction(SqlTokens& x, int i, bool call) { return Functions(x).session(i, call); }

void division(SqlTokens& x) { Functions(x).division(); }

void concat(SqlTokens& x) { Functions(x).concat(); }

}  // namespace sqlx
}  // namespace ocilite
