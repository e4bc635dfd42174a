// One pass over the tokens: literals, operators and words Oracle spells differently.
// A word that belongs to sequences, functions, dates or table columns goes to that rewrite.
#include "SqlRewrite.h"

namespace ocilite {
namespace sqlx {

namespace {

class Tokens : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    void run(bool tableDdl);

private:
    void literal(int i);
    void word(int i, bool tableDdl);
};

void Tokens::run(bool tableDdl) {
    for (int i = 0; i < size(); ++i) {
        switch (kind(i)) {
        case TokKind::String: literal(i); break;
        case TokKind::Op:
            if (isOp(i, "^=")) replace(i, "<>");
            break;
        case TokKind::Ident: word(i, tableDdl); break;
        default: break;
        }
    }
}

void Tokens::literal(int i) {
    const std::string v = stringAt(i);
    if (v.empty()) {
        replace(i, "NULL");  // Oracle's empty string is NULL
    } else if (token(i).prefix != 0) {
        std::string lit;
        appendSqlLiteral(v, lit);
        replace(i, lit);
    }
}

void Tokens::word(int i, bool tableDdl) {
    SqlTokens& x = tokens();
    if (memchr(p(i), '#', n(i)) != nullptr) {
        replace(i, "\"" + text(i) + "\"");
        return;
    }
    if (prevIsDot(i)) {
        sequenceReference(x, i);
        return;
    }
    const bool call = isOp(i + 1, "(");
    if (calls() && !call && !isOp(i + 1, ".") && storedFunctionCall(x, i)) return;
    if (sessionFunction(x, i, call)) return;
    if (isKw(i, "MINUS") && !call)
        replace(i, "EXCEPT");
    else if (isKw(i, "UNIQUE") && isKw(i - 1, "SELECT"))
        replace(i, "DISTINCT");
    else if (!tableDdl)
        dateLiteral(x, i);
    else
        columnType(x, i);
}

}  // namespace

void tokenRewrites(SqlTokens& x, bool tableDdl) { Tokens(x).run(tableDdl); }

}  // namespace sqlx
}  // namespace ocilite
