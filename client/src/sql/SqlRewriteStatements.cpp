// Statement kinds, and statements the client runs itself or reshapes (ALTER SESSION/SYSTEM, DROP...).
#include "Messages.h"
#include "SqlRewrite.h"

#include "oci.h"

namespace ocilite {

using namespace sqlx;

namespace {

// The significant tokens of a text (blanks and comments left out), as far
// as the lexer gets, the first `max` of them.
std::vector<Token> significantTokens(const char* text, size_t len, size_t max = SIZE_MAX) {
    std::vector<Token> all;
    OraError ignored;
    lexSql(text, len, all, ignored, max);
    std::vector<Token> out;
    for (const Token& t : all)
        if (t.kind != TokKind::Space) out.push_back(t);
    return out;
}

// 'sid,serial#[,@inst]' of ALTER SYSTEM KILL|DISCONNECT SESSION: false unless
// both numbers are there.
bool parseSessionId(const std::string& v, std::string& sid, std::string& serial) {
    size_t comma = v.find(',');
    if (comma == std::string::npos) return false;
    sid = v.substr(0, comma);
    serial = v.substr(comma + 1);
    size_t more = serial.find(',');
    if (more != std::string::npos) serial.resize(more);
    auto trimDigits = [](std::string& s) {
        size_t a = s.find_first_not_of(' ');
        size_t b = s.find_last_not_of(' ');
        s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        if (s.empty() || s.size() > 9) return false;
        for (char c : s)
            if (!isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    };
    return trimDigits(sid) && trimDigits(serial);
}

// The kind of statement (OCI_STMT_*) that its first keyword makes; 0 for
// any other word.
int keywordKind(const char* p, size_t n) {
    static const struct {
        const char* word;
        int kind;
    } kinds[] = {
        {"SELECT", OCI_STMT_SELECT}, {"WITH", OCI_STMT_SELECT}, {"UPDATE", OCI_STMT_UPDATE},
        {"DELETE", OCI_STMT_DELETE}, {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
        {"DROP", OCI_STMT_DROP},     {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
        {"DECLARE", OCI_STMT_DECLARE},
    };
    for (const auto& k : kinds)
        if (equalsUpper(p, n, k.word)) return k.kind;
    return 0;
}

class Statements : TokenRewrite {
public:
    using TokenRewrite::TokenRewrite;
    bool classify(Translation& out, OraError& err);

private:
    bool dropStatement(Translation& out, OraError& err);
    bool alterSession(Translation& out, OraError& err);
    bool alterSystem(Translation& out, OraError& err);
    bool setEvents(const char* scope, Translation& out, OraError& err);
    bool killSession(Translation& out, OraError& err);
    bool truncate(Translation& out, OraError& err);
    bool rename(Translation& out, OraError& err);
};

bool Statements::classify(Translation& out, OraError& err) {
    const int f = first();
    out.stmtType = in(f) && kind(f) == TokKind::Ident ? keywordKind(p(f), n(f)) : 0;
    if (out.stmtType == OCI_STMT_BEGIN || out.stmtType == OCI_STMT_DECLARE) {
        err = makeOraError(6550, "ORA-06550: line 1, column 1:\nPLS-00103: PL/SQL blocks are not supported by this client");
        return false;
    }
    if (isKw(f, "CREATE")) {
        out.ddl = true;
        return !isKw(f + 1, "SEQUENCE") || createSequence(tokens(), out, err);
    }
    if (isKw(f, "DROP")) return dropStatement(out, err);
    if (isKw(f, "ALTER")) {
        if (isKw(f + 1, "SESSION")) return alterSession(out, err);
        if (isKw(f + 1, "SYSTEM")) return alterSystem(out, err);
        out.ddl = true;
        return true;
    }
    if (isKw(f, "TRUNCATE")) return truncate(out, err);
    if (isKw(f, "RENAME")) return rename(out, err);
    if (isKw(f, "COMMENT") || isKw(f, "GRANT") || isKw(f, "REVOKE") || isKw(f, "ANALYZE") ||
        isKw(f, "AUDIT") || isKw(f, "NOAUDIT") || isKw(f, "PURGE") || isKw(f, "FLASHBACK"))
        out.ddl = true;
    return true;
}

// DROP SEQUENCE name and DROP FUNCTION name are the client's; DROP TABLE
// loses the options SQLite does not know.
bool Statements::dropStatement(Translation& out, OraError& err) {
    const int f = first();
    out.ddl = true;
    if (isKw(f + 1, "SEQUENCE") || isKw(f + 1, "FUNCTION")) {
        int i = f + 2;
        if (isName(i) && isOp(i + 1, ".") && isName(i + 2)) i += 2;
        if (!isName(i) || in(i + 1)) {
            err = oraError(msg::kNotProperlyEnded);
            return false;
        }
        out.special = isKw(f + 1, "SEQUENCE") ? Special::DropSequence : Special::DropFunction;
        out.args = {nameOf(i)};
        return true;
    }
    if (isKw(f + 1, "TABLE")) {
        // DROP TABLE t [CASCADE CONSTRAINTS] [PURGE]: SQLite drops the table alone.
        for (int i = f + 3; i < size(); ++i)
            if (isKw(i, "CASCADE") || isKw(i, "CONSTRAINTS") || isKw(i, "PURGE")) drop(i);
    }
    return true;
}

// ALTER SESSION|SYSTEM SET EVENTS '<events>': tokens 2 and 3 are SET EVENTS.
bool Statements::setEvents(const char* scope, Translation& out, OraError& err) {
    if (!in(4) || kind(4) != TokKind::String || in(5)) {
        err = oraError(msg::kInvalidOption);
        return false;
    }
    out.special = Special::SetEvents;
    out.args = {stringAt(4), scope};
    return true;
}

bool Statements::alterSession(Translation& out, OraError& err) {
    // ALTER SESSION SET name = value [name = value ...]
    out.stmtType = OCI_STMT_ALTER;
    out.special = Special::SessionNoop;
    if (!isKw(2, "SET")) return true;
    if (isKw(3, "EVENTS")) return setEvents("SESSION", out, err);
    for (int i = 3; i < size(); i += 3) {
        if (!isName(i) || !isOp(i + 1, "=") || !in(i + 2) ||
            (isKw(i, "NLS_DATE_FORMAT") && kind(i + 2) != TokKind::String)) {
            err = oraError(msg::kInvalidOption);
            return false;
        }
        if (isKw(i, "NLS_DATE_FORMAT")) {
            out.special = Special::SetNlsDateFormat;
            out.args = {stringAt(i + 2)};
        }
    }
    return true;
}

bool Statements::alterSystem(Translation& out, OraError& err) {
    out.stmtType = OCI_STMT_ALTER;
    if (isKw(2, "SET") && isKw(3, "EVENTS")) return setEvents("SYSTEM", out, err);
    if ((isKw(2, "KILL") || isKw(2, "DISCONNECT")) && isKw(3, "SESSION")) return killSession(out, err);
    err = makeOraError(2065, "ORA-02065: illegal option for ALTER SYSTEM");
    return false;
}

// ALTER SYSTEM KILL|DISCONNECT SESSION 'sid,serial#[,@inst]'
// [POST_TRANSACTION] [IMMEDIATE | NOREPLAY | FORCE]
bool Statements::killSession(Translation& out, OraError& err) {
    std::string sid, serial;
    bool ok = in(4) && kind(4) == TokKind::String && parseSessionId(stringAt(4), sid, serial);
    for (int i = 5; ok && i < size(); ++i)
        ok = isKw(i, "IMMEDIATE") || isKw(i, "POST_TRANSACTION") || isKw(i, "NOREPLAY") ||
             isKw(i, "FORCE");
    if (!ok) {
        err = makeOraError(26, "ORA-00026: missing or invalid session ID");
        return false;
    }
    out.special = isKw(2, "KILL") ? Special::KillSession : Special::DisconnectSession;
    out.args = {sid, serial};
    return true;
}

// TRUNCATE TABLE t [DROP STORAGE | REUSE STORAGE] as DELETE FROM t.
bool Statements::truncate(Translation& out, OraError& err) {
    const int f = first();
    out.ddl = true;
    int i = f + 1;
    if (!isKw(i, "TABLE") || !isName(i + 1)) {
        err = oraError(msg::kInvalidTableName);
        return false;
    }
    replace(f, "DELETE");
    replace(i, "FROM");
    int k = i + 2;
    if (isOp(k, ".") && isName(k + 1)) k += 2;
    for (; k < size(); ++k) {
        if (!(isKw(k, "DROP") || isKw(k, "REUSE") || isKw(k, "STORAGE"))) {
            err = oraError(msg::kNotProperlyEnded);
            return false;
        }
        drop(k);
    }
    return true;
}

// RENAME a TO b as ALTER TABLE a RENAME TO b.
bool Statements::rename(Translation& out, OraError& err) {
    const int f = first();
    out.ddl = true;
    if (!isName(f + 1) || !isKw(f + 2, "TO") || !isName(f + 3) || in(f + 4)) {
        err = oraError(900);
        return false;
    }
    replace(f, "ALTER TABLE");
    replace(f + 2, "RENAME TO");
    return true;
}

}  // namespace

namespace sqlx {

bool classifyStatement(SqlTokens& x, Translation& out, OraError& err) {
    return Statements(x).classify(out, err);
}

}  // namespace sqlx

int SqlSession::statementKind(const char* text, size_t len) {
    const std::vector<Token> t = significantTokens(text, len);
    size_t i = 0;
    while (i < t.size() && t[i].kind == TokKind::Op && t[i].len == 1 && text[t[i].pos] == '(') ++i;
    return i < t.size() && t[i].kind == TokKind::Ident ? keywordKind(text + t[i].pos, t[i].len) : 0;
}

int SqlSession::transactionKind(const char* text, size_t len, std::string* savepoint) {
    std::vector<Token> t = significantTokens(text, len, 2);
    auto word = [&](size_t i, const char* w) {
        return i < t.size() && t[i].kind == TokKind::Ident && equalsUpper(text + t[i].pos, t[i].len, w);
    };
    auto name = [&](size_t i) { return i < t.size() && (t[i].kind == TokKind::Ident || t[i].kind == TokKind::QIdent); };
    const bool commit = word(0, "COMMIT");
    const bool mark = word(0, "SAVEPOINT");
    if (!commit && !mark && !word(0, "ROLLBACK")) return 0;
    if (mark || (!commit && (word(1, "TO") || word(1, "WORK")))) {
        // the longest form and one token more: ROLLBACK WORK TO SAVEPOINT name ; x
        t = significantTokens(text, len, 7);
        size_t at = 1;
        if (!mark) {
            at = word(1, "WORK") ? 2 : 1;
            if (!word(at, "TO")) return at == 2 ? kRollback : 0;   // ROLLBACK WORK ...
            at += word(at + 1, "SAVEPOINT") && name(at + 2) ? 2 : 1;
        }
        // the name, then nothing but a ';'
        const bool ended = at + 1 == t.size() ||
                           (at + 2 == t.size() && t[at + 1].kind == TokKind::Op && text[t[at + 1].pos] == ';');
        if (!name(at) || !ended) return 0;
        if (savepoint) {
            // a quoted name as written (it holds no '"'), another in upper case
            const Token& n = t[at];
            const bool quoted = n.kind == TokKind::QIdent;
            savepoint->assign(text + n.pos + quoted, n.len - 2 * quoted);
            if (!quoted)
                for (char& c : *savepoint) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        return mark ? kSavepoint : kRollbackTo;
    }
    // a second word, when there is one, is WORK; what follows it is not read
    if (t.size() > 1 && (t[1].kind == TokKind::Ident || t[1].kind == TokKind::Number) && !word(1, "WORK")) return 0;
    return commit ? kCommit : kRollback;
}

}  // namespace ocilite
