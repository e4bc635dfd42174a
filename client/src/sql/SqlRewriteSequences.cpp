// Sequences in SQL texts: CREATE SEQUENCE, the stored NEXTVAL function, seq.NEXTVAL/CURRVAL.
#include "Messages.h"
#include "SqlRewrite.h"

#include "oci.h"

namespace ocilite {
namespace sqlx {

namespace {

class Sequences : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    bool create(Translation& out, OraError& err);
    bool function(Translation& out);
    void reference(int i);
    bool storedCall(int i);

private:
    bool number(int& k, std::string& v) const;
    bool option(int& i, std::vector<std::string>& args) const;
};

// An integer option value at token k, optionally signed; k moves past it.
bool Sequences::number(int& k, std::string& v) const {
    bool neg = false;
    if (isOp(k, "-") || isOp(k, "+")) {
        neg = isOp(k, "-");
        ++k;
    }
    if (!in(k) || kind(k) != TokKind::Number) return false;
    v = (neg ? "-" : "") + text(k);
    for (char c : text(k))
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    ++k;
    return true;
}

// The option at token i into `args` (as create() lays them out); i moves past
// it.  false for an unknown option or a bad number.
bool Sequences::option(int& i, std::vector<std::string>& args) const {
    if (isKw(i, "START") && isKw(i + 1, "WITH")) {
        i += 2;
        return number(i, args[1]);
    }
    if (isKw(i, "INCREMENT") && isKw(i + 1, "BY")) {
        i += 2;
        return number(i, args[2]);
    }
    if (isKw(i, "MINVALUE")) return number(++i, args[3]);
    if (isKw(i, "MAXVALUE")) return number(++i, args[4]);
    if (isKw(i, "CACHE")) return number(++i, args[6]);
    if (isKw(i, "CYCLE"))
        args[5] = "1";
    else if (isKw(i, "NOCYCLE"))
        args[5] = "0";
    else if (isKw(i, "NOCACHE"))
        args[6] = "0";
    else if (isKw(i, "NOMINVALUE"))
        args[3].clear();
    else if (isKw(i, "NOMAXVALUE"))
        args[4].clear();
    else if (!(isKw(i, "ORDER") || isKw(i, "NOORDER") || isKw(i, "KEEP") || isKw(i, "NOKEEP")))
        return false;
    ++i;
    return true;
}

// CREATE SEQUENCE [schema.]name options: args = name, START WITH, INCREMENT
// BY, MINVALUE, MAXVALUE, CYCLE ("1"/"0"), CACHE; empty for a default.
bool Sequences::create(Translation& out, OraError& err) {
    out.stmtType = OCI_STMT_CREATE;
    out.ddl = true;
    out.special = Special::CreateSequence;
    int i = 2;
    if (!isName(i)) {
        err = oraError(msg::kInvalidTableName);
        return false;
    }
    if (isOp(i + 1, ".") && isName(i + 2)) i += 2;
    std::vector<std::string> args(7);
    args[0] = nameOf(i);
    args[5] = "0";
    ++i;
    bool ok = true;
    while (ok && in(i)) ok = option(i, args);
    if (!ok) {
        err = oraError(msg::kNotProperlyEnded);
        return false;
    }
    out.args.swap(args);
    return true;
}

// CREATE [OR REPLACE] FUNCTION [schema.]name RETURN NUMBER IS|AS BEGIN RETURN
// [schema.]seq.NEXTVAL; END [name]; -- the one stored function this client
// keeps.  false when the text is anything else.
bool Sequences::function(Translation& out) {
    int i = first() + 1;
    const bool orReplace = isKw(i, "OR") && isKw(i + 1, "REPLACE");
    if (orReplace) i += 2;
    if (!isKw(i, "FUNCTION") || !isName(i + 1)) return false;
    i += 1;
    if (isOp(i + 1, ".") && isName(i + 2)) i += 2;
    const int name = i++;
    if (!isKw(i, "RETURN") || !isKw(i + 1, "NUMBER") || !(isKw(i + 2, "IS") || isKw(i + 2, "AS")) ||
        !isKw(i + 3, "BEGIN") || !isKw(i + 4, "RETURN") || !isName(i + 5))
        return false;
    i += 5;
    if (isOp(i + 1, ".") && isName(i + 2) && isOp(i + 3, ".")) i += 2;
    const int seq = i;
    if (!isOp(i + 1, ".") || !isKw(i + 2, "NEXTVAL") || !isOp(i + 3, ";") || !isKw(i + 4, "END")) return false;
    i += 5;
    if (isName(i) && nameOf(i) == nameOf(name)) ++i;
    if (isOp(i, ";")) ++i;
    if (in(i)) return false;
    out.stmtType = OCI_STMT_CREATE;
    out.ddl = true;
    out.special = Special::CreateFunction;
    out.args = {nameOf(name), nameOf(seq), orReplace ? "1" : "0"};
    return true;
}

void Sequences::reference(int i) {
    const bool next = isKw(i, "NEXTVAL"), curr = isKw(i, "CURRVAL");
    if (!(next || curr) || !isName(i - 2)) return;
    int start = i - 2;
    if (isOp(start - 1, ".") && isName(start - 2)) start -= 2;
    std::string call = next ? "ora_nextval(" : "ora_currval(";
    appendSqlLiteral(nameOf(i - 2), call);
    call += ")";
    dropRange(start, i - 1);
    replace(i, call);
}

bool Sequences::storedCall(int i) {
    auto fn = calls()->find(nameOf(i));
    if (fn == calls()->end()) return false;
    std::string next = "ora_nextval(";
    appendSqlLiteral(fn->second, next);
    replace(i, next + ")");
    return true;
}

}  // namespace

bool createSequence(SqlTokens& x, Translation& out, OraError& err) { return Sequences(x).create(out, err); }

bool sequenceFunction(SqlTokens& x, Translation& out) { return Sequences(x).function(out); }

void sequenceReference(SqlTokens& x, int i) { Sequences(x).reference(i); }

bool storedFunctionCall(SqlTokens& x, int i) { return Sequences(x).storedCall(i); }

}  // namespace sqlx
}  // namespace ocilite
