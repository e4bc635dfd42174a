// Oracle SQL to SQLite.
//
// A text is lexed once; the rewrites then work on its significant tokens
// (blanks and comments dropped) by attaching edits to them (replace, drop,
// insert before or after), and the SQLite text is emitted from the tokens and
// their edits in one pass.
#include "SqlTranslator.h"

#include "SqlLexer.h"
#include "SqlSessionState.h"

#include "oci.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace ocilite {

using namespace sqlx;

struct SqlSession::Impl : SessionState {};

namespace {

const char* const kSysdate = "datetime('now','localtime')";

OraError err900() { return makeOraError(900, "ORA-00900: invalid SQL statement"); }

bool equalsUpper(const char* p, size_t n, const char* word) {
    for (size_t i = 0; i < n; ++i) {
        if (word[i] == 0) return false;
        if (toupper(static_cast<unsigned char>(p[i])) != word[i]) return false;
    }
    return word[n] == 0;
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

// The significant tokens of a text (blanks and comments left out), as far
// as the lexer gets.
std::vector<Token> significantTokens(const char* text, size_t len) {
    std::vector<Token> all;
    OraError ignored;
    lexSql(text, len, all, ignored);
    std::vector<Token> out;
    for (const Token& t : all)
        if (t.kind != TokKind::Space) out.push_back(t);
    return out;
}

class Rewriter {
public:
    Rewriter(const char* text, size_t len, const SessionState* state,
             const SqlSession::FunctionCalls* calls = nullptr)
        : _src(text), _len(len), _st(state), _calls(calls) {}

    bool lex(OraError& err) {
        std::vector<Token> all;
        if (!lexSql(_src, _len, all, err)) return false;
        bool gap = false;
        for (const Token& t : all) {
            if (t.kind == TokKind::Space) {
                gap = true;
                continue;
            }
            _t.push_back(t);
            _gap.push_back(gap);
            gap = false;
        }
        const size_t n = _t.size();
        _repl.assign(n, -1);
        _before.assign(n, -1);
        _after.assign(n, -1);
        _drop.assign(n, 0);
        _ph.assign(n, 0);
        _depth.assign(n, 0);
        _match.assign(n, -1);
        std::vector<int> stack;
        for (size_t i = 0; i < n; ++i) {
            _depth[i] = static_cast<int>(stack.size());
            if (isOp(static_cast<int>(i), "(")) {
                stack.push_back(static_cast<int>(i));
            } else if (isOp(static_cast<int>(i), ")") && !stack.empty()) {
                _match[i] = stack.back();
                _match[static_cast<size_t>(stack.back())] = static_cast<int>(i);
                stack.pop_back();
                _depth[i] = static_cast<int>(stack.size());
            }
        }
        return true;
    }

    bool translate(Translation& out, OraError& err);
    void returningTargets(std::vector<std::string>& into);
    void numberPlaceholders(std::vector<std::string>& names);

private:
    // ---- token access ----
    int size() const { return static_cast<int>(_t.size()); }
    bool in(int i) const { return i >= 0 && i < size(); }
    const char* p(int i) const { return _src + _t[static_cast<size_t>(i)].pos; }
    size_t n(int i) const { return _t[static_cast<size_t>(i)].len; }
    TokKind kind(int i) const { return _t[static_cast<size_t>(i)].kind; }
    std::string text(int i) const { return std::string(p(i), n(i)); }
    bool isKw(int i, const char* w) const {
        return in(i) && kind(i) == TokKind::Ident && equalsUpper(p(i), n(i), w);
    }
    bool isOp(int i, const char* o) const {
        return in(i) && kind(i) == TokKind::Op && n(i) == strlen(o) && memcmp(p(i), o, n(i)) == 0;
    }
    bool isName(int i) const {
        return in(i) && (kind(i) == TokKind::Ident || kind(i) == TokKind::QIdent);
    }
    // An identifier as Oracle names it: upper-cased, or as written between quotes.
    std::string nameOf(int i) const {
        if (kind(i) == TokKind::QIdent) return std::string(p(i) + 1, n(i) - 2);
        std::string s = text(i);
        for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return s;
    }
    bool prevIsDot(int i) const { return isOp(i - 1, "."); }

    // ---- edits ----
    int pool(const std::string& s) {
        _pool.push_back(s);
        return static_cast<int>(_pool.size()) - 1;
    }
    void replace(int i, const std::string& s) { _repl[static_cast<size_t>(i)] = pool(s); }
    void drop(int i) { _drop[static_cast<size_t>(i)] = 1; }
    void dropRange(int a, int b) {
        for (int i = a; i <= b; ++i) drop(i);
    }
    void insertBefore(int i, const std::string& s) {
        int& slot = _before[static_cast<size_t>(i)];
        if (slot < 0)
            slot = pool(s);
        else
            _pool[static_cast<size_t>(slot)] = s + _pool[static_cast<size_t>(slot)];
    }
    void insertAfter(int i, const std::string& s) {
        int& slot = _after[static_cast<size_t>(i)];
        if (slot < 0)
            slot = pool(s);
        else
            _pool[static_cast<size_t>(slot)] += s;
    }
    // The SQLite text; `*at` receives where token `mark` stands in it.
    std::string emit(int mark = -1, size_t* at = nullptr) const;

    // ---- rewrites ----
    bool special(Translation& out, OraError& err);
    bool alterSession(Translation& out, OraError& err);
    bool alterSystem(Translation& out, OraError& err);
    bool createSequence(Translation& out, OraError& err);
    bool sequenceFunction(Translation& out);
    void tokenRewrites(bool tableDdl);
    void columnChecks();
    void division();
    void dateArithmetic();
    void forUpdate(Translation& out);
    void rownum();
    void concat();
    void selectList();
    void implicitDates();

    int operandEnd(int b) const;
    int operandStart(int e) const;
    bool isClauseEnd(int i) const;

    // DATE columns, through the schema
    bool isDateColumn(const std::string& table, const std::string& column);
    struct TableRef {
        std::string table;
        std::string alias;
    };
    void collectTables(std::vector<TableRef>& refs) const;
    bool resolveDate(const std::vector<TableRef>& refs, int a, int b);
    bool isDateOperand(const std::vector<TableRef>& refs, int a, int e);
    struct Range {
        int start, end;
        bool date;
    };
    std::vector<Range> _arith;  // DATE +/- expressions rewritten, in textual order

    const char* _src;
    size_t _len;
    const SessionState* _st;
    const SqlSession::FunctionCalls* _calls;   // stored functions called by their bare name
    std::vector<Token> _t;
    std::vector<uint8_t> _gap;
    std::vector<int> _repl, _before, _after;
    std::vector<uint8_t> _drop;
    std::vector<int> _ph;  // placeholder number of a token, 0 if none
    std::vector<int> _depth, _match;
    std::vector<std::string> _pool;
    int _stmtType = 0;
    int _first = 0;  // first keyword of the statement (after opening parentheses)
    std::map<std::string, bool> _dateCache;
};

std::string Rewriter::emit(int mark, size_t* at) const {
    std::string out;
    out.reserve(_len + 16);
    auto put = [&out](const std::string& chunk) {
        if (!chunk.empty() && chunk[0] == ' ' && (out.empty() || out.back() == ' '))
            out.append(chunk, 1, std::string::npos);
        else
            out += chunk;
    };
    bool gap = false;  // blanks before a dropped token pass to the next one
    for (int i = 0; i < size(); ++i) {
        const size_t k = static_cast<size_t>(i);
        gap = gap || _gap[k];
        if (_drop[k] && _before[k] < 0 && _after[k] < 0) continue;
        if (gap && !out.empty() && out.back() != ' ') out.push_back(' ');
        gap = false;
        if (_before[k] >= 0) put(_pool[static_cast<size_t>(_before[k])]);
        if (!_drop[k]) {
            if (i == mark && at) *at = out.size();
            if (_repl[k] >= 0)
                put(_pool[static_cast<size_t>(_repl[k])]);
            else
                out.append(p(i), n(i));
        }
        if (_after[k] >= 0) put(_pool[static_cast<size_t>(_after[k])]);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// ---- RETURNING ... INTO and placeholders -------------------------------------------

void Rewriter::returningTargets(std::vector<std::string>& into) {
    into.clear();
    int first = 0;
    while (isOp(first, "(")) ++first;
    if (!(isKw(first, "INSERT") || isKw(first, "UPDATE") || isKw(first, "DELETE"))) return;
    for (int i = first + 1; i < size(); ++i) {
        if (_depth[static_cast<size_t>(i)] != 0) continue;
        if (!(isKw(i, "RETURNING") || isKw(i, "RETURN"))) continue;
        int j = i + 1;
        while (in(j) && !(isKw(j, "INTO") && _depth[static_cast<size_t>(j)] == 0)) ++j;
        if (!in(j)) return;
        // INTO :a, :b up to the end of the text
        std::vector<std::string> names;
        int k = j + 1;
        for (;;) {
            if (!in(k) || kind(k) != TokKind::Placeholder) return;
            std::string nm = text(k).substr(1);
            if (!nm.empty() && nm[0] == '"')
                nm = nm.substr(1, nm.size() - 2);
            else
                for (char& c : nm) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            names.push_back(nm);
            ++k;
            if (!in(k)) break;
            if (!isOp(k, ",")) return;
            ++k;
        }
        if (isKw(i, "RETURN")) replace(i, "RETURNING");
        dropRange(j, size() - 1);
        into.swap(names);
        return;
    }
}

void Rewriter::numberPlaceholders(std::vector<std::string>& names) {
    names.clear();
    int num = 0;
    for (int i = 0; i < size(); ++i) {
        if (kind(i) != TokKind::Placeholder || _drop[static_cast<size_t>(i)]) continue;
        std::string nm = text(i).substr(1);
        if (!nm.empty() && nm[0] == '"')
            nm = nm.substr(1, nm.size() - 2);
        else
            for (char& c : nm) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        names.push_back(nm);
        _ph[static_cast<size_t>(i)] = ++num;
        replace(i, "?" + std::to_string(num));
    }
}

// ---- statements the client carries out itself ------------------------------------------

bool Rewriter::alterSession(Translation& out, OraError& err) {
    // ALTER SESSION SET name = value [name = value ...]
    out.stmtType = OCI_STMT_ALTER;
    out.special = Special::SessionNoop;
    if (!isKw(2, "SET")) return true;
    if (isKw(3, "EVENTS")) {
        if (!in(4) || kind(4) != TokKind::String || in(5)) {
            err = makeOraError(922, "ORA-00922: missing or invalid option");
            return false;
        }
        out.special = Special::SetEvents;
        out.args = {stringValue(_src, _t[4]), "SESSION"};
        return true;
    }
    for (int i = 3; i < size(); i += 3) {
        if (!isName(i) || !isOp(i + 1, "=") || !in(i + 2)) {
            err = makeOraError(922, "ORA-00922: missing or invalid option");
            return false;
        }
        if (isKw(i, "NLS_DATE_FORMAT")) {
            if (kind(i + 2) != TokKind::String) {
                err = makeOraError(922, "ORA-00922: missing or invalid option");
                return false;
            }
            out.special = Special::SetNlsDateFormat;
            out.args = {stringValue(_src, _t[static_cast<size_t>(i + 2)])};
        }
    }
    return true;
}

bool Rewriter::alterSystem(Translation& out, OraError& err) {
    out.stmtType = OCI_STMT_ALTER;
    if (isKw(2, "SET") && isKw(3, "EVENTS")) {
        if (!in(4) || kind(4) != TokKind::String || in(5)) {
            err = makeOraError(922, "ORA-00922: missing or invalid option");
            return false;
        }
        out.special = Special::SetEvents;
        out.args = {stringValue(_src, _t[4]), "SYSTEM"};
        return true;
    }
    const bool kill = isKw(2, "KILL"), disconnect = isKw(2, "DISCONNECT");
    if ((kill || disconnect) && isKw(3, "SESSION")) {
        // 'sid,serial#[,@inst]' [POST_TRANSACTION] [IMMEDIATE | NOREPLAY | FORCE]
        bool ok = in(4) && kind(4) == TokKind::String;
        std::string sid, serial;
        if (ok) {
            std::string v = stringValue(_src, _t[4]);
            size_t comma = v.find(',');
            ok = comma != std::string::npos;
            if (ok) {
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
                ok = trimDigits(sid) && trimDigits(serial);
            }
        }
        for (int i = 5; ok && i < size(); ++i)
            ok = isKw(i, "IMMEDIATE") || isKw(i, "POST_TRANSACTION") || isKw(i, "NOREPLAY") ||
                 isKw(i, "FORCE");
        if (!ok) {
            err = makeOraError(26, "ORA-00026: missing or invalid session ID");
            return false;
        }
        out.special = kill ? Special::KillSession : Special::DisconnectSession;
        out.args = {sid, serial};
        return true;
    }
    err = makeOraError(2065, "ORA-02065: illegal option for ALTER SYSTEM");
    return false;
}

bool Rewriter::createSequence(Translation& out, OraError& err) {
    // CREATE SEQUENCE [schema.]name options
    out.stmtType = OCI_STMT_CREATE;
    out.ddl = true;
    out.special = Special::CreateSequence;
    int i = 2;
    if (!isName(i)) {
        err = makeOraError(903, "ORA-00903: invalid table name");
        return false;
    }
    if (isOp(i + 1, ".") && isName(i + 2)) i += 2;
    std::vector<std::string> args(7);
    args[0] = nameOf(i);
    args[5] = "0";
    auto number = [this](int& k, std::string& v) {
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
    };
    ++i;
    bool ok = true;
    while (ok && in(i)) {
        if (isKw(i, "START") && isKw(i + 1, "WITH")) {
            i += 2;
            ok = number(i, args[1]);
        } else if (isKw(i, "INCREMENT") && isKw(i + 1, "BY")) {
            i += 2;
            ok = number(i, args[2]);
        } else if (isKw(i, "MINVALUE")) {
            ++i;
            ok = number(i, args[3]);
        } else if (isKw(i, "MAXVALUE")) {
            ++i;
            ok = number(i, args[4]);
        } else if (isKw(i, "CACHE")) {
            ++i;
            ok = number(i, args[6]);
        } else if (isKw(i, "CYCLE")) {
            args[5] = "1";
            ++i;
        } else if (isKw(i, "NOCYCLE")) {
            args[5] = "0";
            ++i;
        } else if (isKw(i, "NOCACHE")) {
            args[6] = "0";
            ++i;
        } else if (isKw(i, "NOMINVALUE")) {
            args[3].clear();
            ++i;
        } else if (isKw(i, "NOMAXVALUE")) {
            args[4].clear();
            ++i;
        } else if (isKw(i, "ORDER") || isKw(i, "NOORDER") || isKw(i, "KEEP") ||
                   isKw(i, "NOKEEP")) {
            ++i;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        err = makeOraError(933, "ORA-00933: SQL command not properly ended");
        return false;
    }
    out.args.swap(args);
    return true;
}

// CREATE [OR REPLACE] FUNCTION [schema.]name RETURN NUMBER IS|AS BEGIN RETURN
// [schema.]seq.NEXTVAL; END [name]; -- the one stored function this client
// keeps.  false when the text is anything else.
bool Rewriter::sequenceFunction(Translation& out) {
    int i = _first + 1;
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

// Specials and statement kinds; false with `err` for a text that cannot run.
// Leaves out.special None for statements that go on to SQLite.
bool Rewriter::special(Translation& out, OraError& err) {
    const int f = _first;
    out.stmtType = in(f) && kind(f) == TokKind::Ident ? keywordKind(p(f), n(f)) : 0;
    if (out.stmtType == OCI_STMT_BEGIN || out.stmtType == OCI_STMT_DECLARE) {
        err = makeOraError(6550, "ORA-06550: line 1, column 1:\nPLS-00103: PL/SQL blocks are not supported by this client");
        return false;
    } else if (isKw(f, "CREATE")) {
        out.ddl = true;
        if (isKw(f + 1, "SEQUENCE")) return createSequence(out, err);
    } else if (isKw(f, "DROP")) {
        out.ddl = true;
        if (isKw(f + 1, "SEQUENCE") || isKw(f + 1, "FUNCTION")) {
            int i = f + 2;
            if (isName(i) && isOp(i + 1, ".") && isName(i + 2)) i += 2;
            if (!isName(i) || in(i + 1)) {
                err = makeOraError(933, "ORA-00933: SQL command not properly ended");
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
    } else if (isKw(f, "ALTER")) {
        if (isKw(f + 1, "SESSION")) return alterSession(out, err);
        if (isKw(f + 1, "SYSTEM")) return alterSystem(out, err);
        out.ddl = true;
    } else if (isKw(f, "TRUNCATE")) {
        // TRUNCATE TABLE t [DROP STORAGE | REUSE STORAGE]
        out.ddl = true;
        int i = f + 1;
        if (!isKw(i, "TABLE") || !isName(i + 1)) {
            err = makeOraError(903, "ORA-00903: invalid table name");
            return false;
        }
        replace(f, "DELETE");
        replace(i, "FROM");
        int k = i + 2;
        if (isOp(k, ".") && isName(k + 1)) k += 2;
        for (; k < size(); ++k) {
            if (isKw(k, "DROP") || isKw(k, "REUSE") || isKw(k, "STORAGE"))
                drop(k);
            else {
                err = makeOraError(933, "ORA-00933: SQL command not properly ended");
                return false;
            }
        }
    } else if (isKw(f, "RENAME")) {
        // RENAME a TO b
        out.ddl = true;
        if (!isName(f + 1) || !isKw(f + 2, "TO") || !isName(f + 3) || in(f + 4)) {
            err = makeOraError(900, "ORA-00900: invalid SQL statement");
            return false;
        }
        replace(f, "ALTER TABLE");
        replace(f + 2, "RENAME TO");
    } else if (isKw(f, "COMMENT") || isKw(f, "GRANT") || isKw(f, "REVOKE") ||
               isKw(f, "ANALYZE") || isKw(f, "AUDIT") || isKw(f, "NOAUDIT") ||
               isKw(f, "PURGE") || isKw(f, "FLASHBACK")) {
        out.ddl = true;
    }
    return true;
}

// ---- token rewrites ----------------------------------------------------------------

void Rewriter::tokenRewrites(bool tableDdl) {
    for (int i = 0; i < size(); ++i) {
        const TokKind k = kind(i);
        if (k == TokKind::String) {
            const Token& t = _t[static_cast<size_t>(i)];
            std::string v = stringValue(_src, t);
            if (v.empty()) {
                replace(i, "NULL");  // Oracle's empty string is NULL
            } else if (t.prefix != 0) {
                std::string lit;
                appendSqlLiteral(v, lit);
                replace(i, lit);
            }
            continue;
        }
        if (k == TokKind::Op) {
            if (isOp(i, "^=")) replace(i, "<>");
            continue;
        }
        if (k != TokKind::Ident) continue;
        if (memchr(p(i), '#', n(i)) != nullptr) {
            replace(i, "\"" + text(i) + "\"");
            continue;
        }
        if (prevIsDot(i)) {
            // seq.NEXTVAL, schema.seq.CURRVAL
            const bool next = isKw(i, "NEXTVAL"), curr = isKw(i, "CURRVAL");
            if ((next || curr) && isName(i - 2)) {
                int start = i - 2;
                if (isOp(start - 1, ".") && isName(start - 2)) start -= 2;
                std::string call = next ? "ora_nextval(" : "ora_currval(";
                appendSqlLiteral(nameOf(i - 2), call);
                call += ")";
                dropRange(start, i - 1);
                replace(i, call);
            }
            continue;
        }
        const bool call = isOp(i + 1, "(");
        if (_calls && !call && !isOp(i + 1, ".")) {
            auto fn = _calls->find(nameOf(i));
            if (fn != _calls->end()) {
                std::string next = "ora_nextval(";
                appendSqlLiteral(fn->second, next);
                replace(i, next + ")");
                continue;
            }
        }
        const bool afterDefault = isKw(i - 1, "DEFAULT");
        if (isKw(i, "SYSDATE") && !call && !isOp(i + 1, ".")) {
            replace(i, afterDefault ? std::string("(") + kSysdate + ")" : std::string(kSysdate));
        } else if (isKw(i, "USER") && !call && !isOp(i + 1, ".") && !isKw(i - 1, "CREATE") &&
                   !isKw(i - 1, "ALTER") && !isKw(i - 1, "DROP")) {
            replace(i, afterDefault ? "(ora_user())" : "ora_user()");
        } else if (isKw(i, "MINUS") && !call) {
            replace(i, "EXCEPT");
        } else if (isKw(i, "UNIQUE") && isKw(i - 1, "SELECT")) {
            replace(i, "DISTINCT");
        } else if ((isKw(i, "DATE") || isKw(i, "TIMESTAMP")) && in(i + 1) &&
                   kind(i + 1) == TokKind::String && !tableDdl) {
            // DATE '2024-01-31' literal
            std::string v = stringValue(_src, _t[static_cast<size_t>(i + 1)]);
            OraDateTime dt;
            if (v.size() > 19) v.resize(19);
            if (parseStoredDate(v.data(), v.size(), dt)) {
                std::string lit;
                std::string stored;
                appendStoredDate(dt, stored);
                appendSqlLiteral(stored, lit);
                drop(i);
                replace(i + 1, lit);
            }
        } else if (tableDdl) {
            if (isKw(i, "LONG") && !isKw(i + 1, "RAW")) {
                // LONG keeps its name but must hold text as text: SQLite gives a
                // column declared "LONG" numeric affinity, which would turn a
                // value such as "007" into 7.
                replace(i, "LONG VARCHAR");
            } else if ((isKw(i, "BYTE") || isKw(i, "CHAR")) && isOp(i + 1, ")") && in(i - 1) &&
                       kind(i - 1) == TokKind::Number && isOp(i - 2, "(")) {
                // SQLite takes no word inside a type's parentheses: VARCHAR2(30
                // BYTE) is stored VARCHAR2(30), the default semantics, and
                // VARCHAR2(30 CHAR) VARCHAR2 CHAR(30), a name that keeps the
                // length in characters for describe (and the text affinity).
                drop(i);
                if (isKw(i, "CHAR") && isName(i - 3)) replace(i - 3, text(i - 3) + " CHAR");
            } else if ((isKw(i, "NUMBER") || isKw(i, "FLOAT")) && isOp(i + 1, "(") &&
                       isOp(i + 2, "*")) {
                replace(i + 2, "38");  // NUMBER(*,2)
            } else if (isKw(i, "ENABLE") && !isOp(i + 1, "(")) {
                drop(i);  // NOT NULL ENABLE
            }
        }
    }
}

// ---- VARCHAR2(n) and CHAR(n) lengths, NUMBER values -------------------------------------

// SQLite keeps any length in a VARCHAR2(n) column; Oracle refuses a longer
// value with ORA-12899.  SQLite keeps text its numeric affinity cannot
// convert in a NUMBER column; Oracle refuses it with ORA-01722 (text it
// converts, ' 12 ', '1e3', '-.5', becomes a number as it does in Oracle).
// Each such column of CREATE TABLE / ALTER TABLE ADD gets a CHECK that
// raises that error.
void Rewriter::columnChecks() {
    int k = _first + 1;
    while (in(k) && !isKw(k, "TABLE") && k < _first + 4) ++k;
    if (!isKw(k, "TABLE")) return;
    ++k;
    if (isKw(k, "IF") && isKw(k + 1, "NOT") && isKw(k + 2, "EXISTS")) k += 3;
    if (!isName(k)) return;
    if (isOp(k + 1, ".") && isName(k + 2)) k += 2;
    std::string table;
    appendSqlLiteral(nameOf(k), table);
    // a column definition: "(name type" or ", name type" or "ADD [COLUMN] name type"
    auto definesColumn = [this](int i) {
        return isName(i - 1) && (isOp(i - 2, "(") || isOp(i - 2, ",") || isKw(i - 2, "ADD") || isKw(i - 2, "COLUMN"));
    };
    bool select = false;   // CREATE TABLE ... AS SELECT declares no types
    for (int i = k + 1; i < size(); ++i) select = select || isKw(i, "SELECT");
    for (int i = k + 1; i < size() && !select; ++i) {
        if ((isKw(i, "NUMBER") || isKw(i, "INTEGER") || isKw(i, "INT") || isKw(i, "SMALLINT") ||
             isKw(i, "DECIMAL") || isKw(i, "DEC") || isKw(i, "NUMERIC") || isKw(i, "FLOAT") || isKw(i, "REAL") ||
             isKw(i, "DOUBLE") || isKw(i, "BINARY_FLOAT") || isKw(i, "BINARY_DOUBLE")) &&
            definesColumn(i)) {
            int end = i;
            if (isKw(i, "DOUBLE") && isKw(i + 1, "PRECISION")) ++end;
            if (isOp(end + 1, "(") && _match[static_cast<size_t>(end + 1)] > end) end = _match[static_cast<size_t>(end + 1)];
            // After the column's affinity, a value is a number or NULL, or else
            // text or a blob, which SQLite orders after every number: one
            // comparison with the empty text tells them apart, much cheaper at
            // every row than asking typeof() (an IN list is worse still: SQLite
            // builds a table for it at every row).  The unary + takes the
            // column's affinity off the comparison, which would otherwise try
            // to make a number of '' at every row.
            const std::string column = text(i - 1);
            insertAfter(end, " CHECK (+" + column + " < '' OR " + column + " IS NULL OR ora_invalid_number())");
            continue;
        }
        const bool bytes = isKw(i, "VARCHAR2") || isKw(i, "VARCHAR") || isKw(i, "CHAR");
        const bool chars = isKw(i, "NVARCHAR2") || isKw(i, "NCHAR");
        if (!(bytes || chars) || !isOp(i + 1, "(") || !in(i + 2) || kind(i + 2) != TokKind::Number)
            continue;
        int close = i + 3;
        bool charSemantics = chars;
        if (isKw(close, "CHAR") || isKw(close, "BYTE")) {
            charSemantics = isKw(close, "CHAR");
            ++close;
        }
        if (!isOp(close, ")") || !definesColumn(i)) continue;
        std::string column;
        appendSqlLiteral(nameOf(i - 1), column);
        insertAfter(close, " CHECK (ora_check_length(" + text(i - 1) + ", " + text(i + 2) + ", " +
                               table + ", " + column + (charSemantics ? ", 0))" : ", 1))"));
    }
}

// ---- division ------------------------------------------------------------------------

// Oracle divides numbers exactly (1/3 is .333...) and refuses a zero divisor;
// SQLite divides integers as integers and answers NULL for a zero divisor.
void Rewriter::division() {
    for (int i = 0; i < size(); ++i) {
        if (!isOp(i, "/")) continue;
        const int e = operandEnd(i + 1);
        if (e < 0) continue;
        insertBefore(i + 1, "ora_div(");
        insertAfter(e, ")");
    }
}

// ---- DATE arithmetic ---------------------------------------------------------------

// Whether the operand [a, e] is a DATE: SYSDATE, a DATE literal, TO_DATE(...),
// ADD_MONTHS(...), LAST_DAY(...), TRUNC(<date>), a DATE column of the
// statement's tables, or a DATE expression rewritten before.
bool Rewriter::isDateOperand(const std::vector<TableRef>& refs, int a, int e) {
    if (a < 0 || e < a) return false;
    if (a == e && isKw(a, "SYSDATE") && !prevIsDot(a)) return true;
    if (a == e && kind(a) == TokKind::String && isKw(a - 1, "DATE") && _drop[static_cast<size_t>(a - 1)])
        return true;
    if (isName(a) && isOp(a + 1, "(") && _match[static_cast<size_t>(a + 1)] == e) {
        if (isKw(a, "TO_DATE") || isKw(a, "ADD_MONTHS") || isKw(a, "LAST_DAY")) return true;
        if (isKw(a, "TRUNC")) return isDateOperand(refs, a + 2, operandEnd(a + 2));
        return false;
    }
    for (const Range& r : _arith)
        if (r.start == a && r.end == e) return r.date;
    if (isName(a) && (a == e || (e == a + 2 && isOp(a + 1, ".") && isName(e))))
        return resolveDate(refs, a, e);
    return false;
}

// DATE + n and DATE - n shift by n days; DATE - DATE is a number of days.
void Rewriter::dateArithmetic() {
    std::vector<TableRef> refs;
    bool collected = false;
    for (int i = 1; i < size(); ++i) {
        const bool plus = isOp(i, "+"), minus = isOp(i, "-");
        if (!plus && !minus) continue;
        // a binary operator follows the end of an operand
        const int l = i - 1;
        const TokKind lk = kind(l);
        if (!(lk == TokKind::Ident || lk == TokKind::QIdent || lk == TokKind::String ||
              lk == TokKind::Number || lk == TokKind::Placeholder || isOp(l, ")")))
            continue;
        int a = -1;
        for (const Range& r : _arith)
            if (r.end == l) a = r.start;  // the left operand is an earlier DATE expression
        if (a < 0) a = operandStart(l);
        if (a < 0 || isOp(a - 1, "*") || isOp(a - 1, "/") || isOp(a - 1, "||")) continue;
        // the right operand runs over its multiplications and divisions
        int e = operandEnd(i + 1);
        int rEnd = e;
        while (rEnd >= 0 && (isOp(rEnd + 1, "*") || isOp(rEnd + 1, "/"))) rEnd = operandEnd(rEnd + 2);
        if (rEnd < 0) continue;
        if (!collected) {
            collectTables(refs);
            collected = true;
        }
        if (!isDateOperand(refs, a, l)) continue;
        const bool rightDate = rEnd == e && isDateOperand(refs, i + 1, e);
        insertBefore(a, plus ? "ora_date_add(" : "ora_date_sub(");
        replace(i, ",");
        insertAfter(rEnd, ")");
        _arith.push_back(Range{a, rEnd, !(minus && rightDate)});
    }
}

// ---- FOR UPDATE --------------------------------------------------------------------

void Rewriter::forUpdate(Translation& out) {
    for (int i = 0; i + 1 < size(); ++i) {
        if (_depth[static_cast<size_t>(i)] != 0 || !isKw(i, "FOR") || !isKw(i + 1, "UPDATE"))
            continue;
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

// ---- ROWNUM ------------------------------------------------------------------------

bool Rewriter::isClauseEnd(int i) const {
    return !in(i) || isKw(i, "ORDER") || isKw(i, "GROUP") ||
           isKw(i, "HAVING") || isKw(i, "UNION") || isKw(i, "MINUS") || isKw(i, "EXCEPT") ||
           isKw(i, "INTERSECT") || isKw(i, "FOR") || isKw(i, "CONNECT") || isKw(i, "START");
}

// "WHERE [... AND] ROWNUM <= n [AND ...]" as "LIMIT n" at the end of its query
// block; also "ROWNUM < n" and "ROWNUM = 1".  Other uses are left alone.
void Rewriter::rownum() {
    for (int i = 0; i < size(); ++i) {
        if (!isKw(i, "ROWNUM") || prevIsDot(i) || _drop[static_cast<size_t>(i)]) continue;
        const int d = _depth[static_cast<size_t>(i)];
        const bool le = isOp(i + 1, "<="), lt = isOp(i + 1, "<"), eq = isOp(i + 1, "=");
        if (!(le || lt || eq) || !in(i + 2)) continue;
        const int v = i + 2;
        const bool num = kind(v) == TokKind::Number, ph = kind(v) == TokKind::Placeholder;
        if (!(num || ph) || (eq && !num)) continue;
        const bool prevWhere = isKw(i - 1, "WHERE"), prevAnd = isKw(i - 1, "AND");
        if (!prevWhere && !prevAnd) continue;
        // The WHERE clause of this block must be a plain conjunction.
        int w = i - 1;
        while (w >= 0 && !(isKw(w, "WHERE") && _depth[static_cast<size_t>(w)] == d)) {
            if (_depth[static_cast<size_t>(w)] < d) break;
            --w;
        }
        if (w < 0 || !isKw(w, "WHERE")) continue;
        int end = v + 1;  // first token after the WHERE clause of this block
        bool plain = true;
        for (int k = w + 1; plain; ++k) {
            if (!in(k) || _depth[static_cast<size_t>(k)] < d) {
                end = k;
                break;
            }
            if (_depth[static_cast<size_t>(k)] == d) {
                if (isClauseEnd(k)) {
                    end = k;
                    break;
                }
                if (isKw(k, "OR")) plain = false;
            }
        }
        if (!plain) continue;
        // The end of the query block: a compound operator or LIMIT there
        // cannot take a LIMIT before it.
        int blockEnd = end;
        while (in(blockEnd) && _depth[static_cast<size_t>(blockEnd)] >= d) {
            if (_depth[static_cast<size_t>(blockEnd)] == d &&
                (isKw(blockEnd, "UNION") || isKw(blockEnd, "MINUS") || isKw(blockEnd, "EXCEPT") ||
                 isKw(blockEnd, "INTERSECT") || isKw(blockEnd, "LIMIT")))
                break;
            ++blockEnd;
        }
        if (in(blockEnd) && _depth[static_cast<size_t>(blockEnd)] == d) continue;
        std::string limit;
        if (num) {
            long long n = atoll(text(v).c_str());
            if (text(v).find_first_of(".eE") != std::string::npos) {
                double dv = atof(text(v).c_str());
                n = static_cast<long long>(dv);
                if (lt && dv != static_cast<double>(n)) ++n;  // ROWNUM < 2.5 keeps 2 rows
            }
            if (lt) --n;
            if (eq) n = n == 1 ? 1 : 0;
            if (n < 0) n = 0;
            limit = " LIMIT " + std::to_string(n);
        } else {
            const std::string param = "?" + std::to_string(_ph[static_cast<size_t>(v)]);
            limit = lt ? " LIMIT (" + param + ")-1" : " LIMIT " + param;
        }
        // Oracle numbers the rows before grouping, DISTINCT and sorting: a
        // block that has those reads its single table through a subquery
        // that takes the LIMIT.
        bool shaped = false, aggregate = false;
        int sel = w, from = -1;
        while (sel >= 0 && _depth[static_cast<size_t>(sel)] >= d &&
               !(isKw(sel, "SELECT") && _depth[static_cast<size_t>(sel)] == d))
            --sel;
        if (sel >= 0 && isKw(sel, "SELECT")) {
            aggregate = isKw(sel + 1, "DISTINCT") || isKw(sel + 1, "UNIQUE");
            for (int k = sel + 1; k < w; ++k) {
                if (_depth[static_cast<size_t>(k)] != d) continue;
                if (isKw(k, "FROM")) {
                    from = k;
                    break;
                }
                if (isOp(k + 1, "(") &&
                    (isKw(k, "COUNT") || isKw(k, "SUM") || isKw(k, "AVG") || isKw(k, "MIN") ||
                     isKw(k, "MAX") || isKw(k, "GROUP_CONCAT") || isKw(k, "LISTAGG") ||
                     isKw(k, "STDDEV") || isKw(k, "VARIANCE") || isKw(k, "TOTAL")))
                    aggregate = true;
            }
            for (int k = end; k < blockEnd; ++k)
                if (_depth[static_cast<size_t>(k)] == d) {
                    if (isKw(k, "GROUP") || isKw(k, "HAVING")) aggregate = true;
                    if (isKw(k, "ORDER")) shaped = true;
                }
            shaped = shaped || aggregate;
        }
        std::string tableAlias;
        if (shaped && from >= 0) {
            // FROM name [. name] [[AS] alias] and nothing else
            int k = from + 1;
            if (isName(k)) {
                tableAlias = text(k);
                if (isOp(k + 1, ".") && isName(k + 2)) {
                    k += 2;
                    tableAlias = text(k);
                }
                ++k;
                if (isKw(k, "AS")) ++k;
                if (isName(k) && k < w) tableAlias = text(k++);
                if (k != w) tableAlias.clear();
            }
        }
        if (aggregate && tableAlias.empty()) continue;  // ROWNUM stays: SQLite reports it
        // Remove the predicate and its connective.
        if (prevAnd) {
            dropRange(i - 1, v);
        } else if (isKw(v + 1, "AND")) {
            dropRange(i, v + 1);
        } else {
            dropRange(i - 1, v);  // WHERE ROWNUM <= n alone
        }
        if (!tableAlias.empty()) {
            insertBefore(from + 1, "(SELECT * FROM ");
            if (in(end))
                insertBefore(end, limit + ") " + tableAlias + " ");
            else
                insertAfter(size() - 1, limit + ") " + tableAlias);
        } else if (in(blockEnd)) {
            insertBefore(blockEnd, limit + " ");
        } else {
            insertAfter(size() - 1, limit);
        }
    }
}

// ---- concatenation -----------------------------------------------------------------

// Last token of the operand that starts at b, or -1.
int Rewriter::operandEnd(int b) const {
    if (!in(b)) return -1;
    if (isOp(b, "-") || isOp(b, "+")) return operandEnd(b + 1);
    if (isOp(b, "(")) return _match[static_cast<size_t>(b)];
    if (isKw(b, "CASE")) {
        int depth = 0;
        for (int k = b; k < size(); ++k) {
            if (isKw(k, "CASE")) ++depth;
            if (isKw(k, "END") && --depth == 0) return k;
        }
        return -1;
    }
    const TokKind k = kind(b);
    if (k == TokKind::String || k == TokKind::Number || k == TokKind::Placeholder) return b;
    if (!isName(b)) return -1;
    int e = b;
    while (isOp(e + 1, ".") && isName(e + 2)) e += 2;
    if (isOp(e + 1, "(")) return _match[static_cast<size_t>(e + 1)];
    return e;
}

// First token of the operand that ends at e, or -1.
int Rewriter::operandStart(int e) const {
    if (!in(e)) return -1;
    if (isOp(e, ")")) {
        int s = _match[static_cast<size_t>(e)];
        if (s < 0) return -1;
        if (isName(s - 1) && !isKw(s - 1, "IN") && !isKw(s - 1, "AND") && !isKw(s - 1, "OR") &&
            !isKw(s - 1, "NOT") && !isKw(s - 1, "EXISTS") && !isKw(s - 1, "THEN") &&
            !isKw(s - 1, "ELSE") && !isKw(s - 1, "WHEN") && !isKw(s - 1, "SELECT")) {
            --s;
            while (isOp(s - 1, ".") && isName(s - 2)) s -= 2;
        }
        return s;
    }
    if (isKw(e, "END")) {
        int depth = 0;
        for (int k = e; k >= 0; --k) {
            if (isKw(k, "END")) ++depth;
            if (isKw(k, "CASE") && --depth == 0) return k;
        }
        return -1;
    }
    const TokKind k = kind(e);
    int s = e;
    if (k != TokKind::String && k != TokKind::Number && k != TokKind::Placeholder) {
        if (!isName(e)) return -1;
        while (isOp(s - 1, ".") && isName(s - 2)) s -= 2;
    }
    // A unary sign belongs to the operand: "-a || b" is "(-a) || b".
    if (isOp(s - 1, "-") || isOp(s - 1, "+")) {
        const int q = s - 2;
        bool unary;
        if (q < 0)
            unary = true;
        else if (kind(q) == TokKind::Op)
            unary = !isOp(q, ")");
        else
            unary = isKw(q, "SELECT") || isKw(q, "WHERE") || isKw(q, "AND") || isKw(q, "OR") ||
                    isKw(q, "THEN") || isKw(q, "ELSE") || isKw(q, "WHEN") || isKw(q, "RETURNING");
        if (unary) --s;
    }
    return s;
}

// a || b || c as ora_cat(a, b, c): Oracle's concatenation ignores NULL.
void Rewriter::concat() {
    std::vector<uint8_t> done(_t.size(), 0);
    for (int i = 0; i < size(); ++i) {
        if (!isOp(i, "||") || done[static_cast<size_t>(i)]) continue;
        int start = operandStart(i - 1);
        if (start < 0) continue;
        std::vector<int> ops{i};
        int end = -1;
        int k = i;
        bool ok = true;
        for (;;) {
            end = operandEnd(k + 1);
            if (end < 0) {
                ok = false;
                break;
            }
            if (!isOp(end + 1, "||")) break;
            k = end + 1;
            ops.push_back(k);
        }
        if (!ok) continue;
        for (int o : ops) {
            done[static_cast<size_t>(o)] = 1;
            replace(o, ",");
        }
        insertBefore(start, "ora_cat(");
        insertAfter(end, ")");
    }
}

// ---- select list: DATE values and column names ------------------------------------------

void Rewriter::selectList() {
    int s = _first;
    if (isKw(s, "WITH")) {
        s = -1;
        for (int i = _first + 1; i < size(); ++i)
            if (isKw(i, "SELECT") && _depth[static_cast<size_t>(i)] == _depth[static_cast<size_t>(_first)]) {
                s = i;
                break;
            }
        if (s < 0) return;
    }
    if (!isKw(s, "SELECT")) return;
    const int d = _depth[static_cast<size_t>(s)];
    int a = s + 1;
    if (isKw(a, "DISTINCT") || isKw(a, "UNIQUE") || isKw(a, "ALL")) ++a;
    while (in(a)) {
        // the item [a, b]
        int b = a;
        while (in(b + 1) && _depth[static_cast<size_t>(b + 1)] >= d &&
               !(_depth[static_cast<size_t>(b + 1)] == d &&
                 (isOp(b + 1, ",") || isKw(b + 1, "FROM") || isClauseEnd(b + 1) ||
                  isKw(b + 1, "INTO") || isKw(b + 1, "WHERE"))))
            ++b;
        // alias?
        int exprEnd = b;
        bool alias = false;
        if (b > a && isName(b) && !isKw(b, "END") && !isKw(b, "NULL") && !prevIsDot(b)) {
            if (isKw(b - 1, "AS")) {
                alias = true;
                exprEnd = b - 2;
            } else {
                const int q = b - 1;
                const TokKind qk = kind(q);
                if (qk == TokKind::Ident || qk == TokKind::QIdent || qk == TokKind::String ||
                    qk == TokKind::Number || qk == TokKind::Placeholder || isOp(q, ")")) {
                    alias = true;
                    exprEnd = q;
                }
            }
        }
        const bool star = (a == b && isOp(a, "*")) || (isOp(b, "*") && isOp(b - 1, "."));
        bool plainColumn = isName(a) && operandEnd(a) == exprEnd && !isOp(exprEnd, ")") &&
                           !isKw(a, "SYSDATE") && !isKw(a, "USER") && !isKw(exprEnd, "NEXTVAL") &&
                           !isKw(exprEnd, "CURRVAL") && !isKw(a, "ROWNUM") &&
                           !(_calls && _calls->count(nameOf(a)));
        if (!star && exprEnd >= a) {
            // DATE-valued expressions come out in the session's format.
            bool date = false;
            if (a == exprEnd && isKw(a, "SYSDATE")) date = true;
            int first = a;  // a dropped DATE keyword leaves its literal first
            while (first < exprEnd && _drop[static_cast<size_t>(first)]) ++first;
            for (const Range& r : _arith)
                if (r.start == first && r.end == exprEnd) date = r.date;
            if (isOp(a + 1, "(") && _match[static_cast<size_t>(a + 1)] == exprEnd &&
                (isKw(a, "TO_DATE") || isKw(a, "ADD_MONTHS") || isKw(a, "LAST_DAY") ||
                 (isKw(a, "TRUNC") && isKw(a + 2, "SYSDATE"))))
                date = true;
            if (date) {
                insertBefore(a, "ora_date_out(");
                insertAfter(exprEnd, ")");
            }
            if (!alias && (isKw(exprEnd, "NEXTVAL") || isKw(exprEnd, "CURRVAL")) &&
                operandEnd(a) == exprEnd) {
                insertAfter(exprEnd, isKw(exprEnd, "NEXTVAL") ? " AS NEXTVAL" : " AS CURRVAL");
            } else if (!alias && !plainColumn) {
                // Oracle names an expression by its text: upper-cased, blanks
                // outside literals removed.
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
        }
        if (!isOp(b + 1, ",")) break;
        a = b + 2;
    }
}

// ---- implicit DATE conversion ------------------------------------------------------------

bool Rewriter::isDateColumn(const std::string& table, const std::string& column) {
    if (_st == nullptr || _st->db == nullptr) return false;
    std::string key = table + '\x01' + column;
    auto it = _dateCache.find(key);
    if (it != _dateCache.end()) return it->second;
    const char* decl = nullptr;
    bool date = false;
    if (sqlite3_table_column_metadata(_st->db, nullptr, table.c_str(), column.c_str(), &decl,
                                      nullptr, nullptr, nullptr, nullptr) == SQLITE_OK &&
        decl != nullptr)
        date = strncasecmp(decl, "DATE", 4) == 0 && !isalnum(static_cast<unsigned char>(decl[4]));
    _dateCache[key] = date;
    return date;
}

void Rewriter::collectTables(std::vector<TableRef>& refs) const {
    static const char* const notAlias[] = {
        "WHERE", "JOIN",   "INNER",  "LEFT",  "RIGHT", "FULL",     "CROSS",   "NATURAL",
        "ON",    "USING",  "GROUP",  "ORDER", "HAVING", "UNION",   "MINUS",   "EXCEPT",
        "INTERSECT", "SET", "VALUES", "CONNECT", "START", "FOR",   "LIMIT",   "WINDOW",
        "AS",    "RETURNING", "RETURN", "SELECT", "OUTER", "DEFAULT"};
    auto aliasable = [&](int i) {
        if (!isName(i)) return false;
        for (const char* w : notAlias)
            if (isKw(i, w)) return false;
        return true;
    };
    for (int i = 0; i < size(); ++i) {
        const bool from = isKw(i, "FROM");
        if (!(from || isKw(i, "JOIN") || isKw(i, "UPDATE") ||
              (isKw(i, "INTO") && _stmtType == OCI_STMT_INSERT)))
            continue;
        int k = i + 1;
        for (;;) {
            if (!isName(k)) break;
            if (isOp(k + 1, ".") && isName(k + 2)) k += 2;
            TableRef r;
            r.table = nameOf(k);
            ++k;
            if (isKw(k, "AS")) ++k;
            if (aliasable(k)) r.alias = nameOf(k++);
            refs.push_back(r);
            if (!from || !isOp(k, ",")) break;
            ++k;
        }
    }
}

// Whether the column reference [a, b] (name or q.name) is a DATE column of
// one of the statement's tables.
bool Rewriter::resolveDate(const std::vector<TableRef>& refs, int a, int b) {
    if (a == b && isName(a)) {
        const std::string col = nameOf(a);
        for (const TableRef& r : refs)
            if (isDateColumn(r.table, col)) return true;
        return false;
    }
    if (b == a + 2 && isName(a) && isOp(a + 1, ".") && isName(b)) {
        const std::string q = nameOf(a), col = nameOf(b);
        for (const TableRef& r : refs)
            if (r.alias == q || (r.alias.empty() && r.table == q)) return isDateColumn(r.table, col);
    }
    return false;
}

// A text or bind value written into, or compared with, a DATE column is read
// by the session's NLS_DATE_FORMAT, as Oracle converts it implicitly.
void Rewriter::implicitDates() {
    if (_st == nullptr || _st->db == nullptr) return;
    auto isValue = [this](int i) {
        return in(i) && (kind(i) == TokKind::Placeholder || kind(i) == TokKind::String) &&
               !_drop[static_cast<size_t>(i)];
    };
    auto valueAlone = [this](int i) {  // nothing of a larger expression follows the value
        return !(isOp(i + 1, "||") || isOp(i + 1, "+") || isOp(i + 1, "-") || isOp(i + 1, "*") ||
                 isOp(i + 1, "/") || isOp(i + 1, ".") || isOp(i + 1, "("));
    };
    auto valueStartsAlone = [this](int i) {  // nothing of a larger expression precedes it
        return !(isOp(i - 1, "||") || isOp(i - 1, "+") || isOp(i - 1, "-") || isOp(i - 1, "*") ||
                 isOp(i - 1, "/"));
    };
    auto wrap = [this](int i) {
        insertBefore(i, "ora_date_in(");
        insertAfter(i, ")");
    };
    // Anything to do at all?
    bool any = false;
    for (int i = 0; i < size() && !any; ++i) any = isValue(i);
    if (!any) return;
    std::vector<TableRef> refs;
    collectTables(refs);
    if (refs.empty()) return;

    // INSERT INTO t [(c1, ...)] VALUES (v1, ...)
    if (_stmtType == OCI_STMT_INSERT && refs.size() == 1) {
        int v = -1;
        for (int i = 0; i < size(); ++i)
            if (isKw(i, "VALUES") && _depth[static_cast<size_t>(i)] == 0) {
                v = i;
                break;
            }
        if (v >= 0 && isOp(v + 1, "(")) {
            std::vector<std::string> cols;
            int open = -1;
            for (int i = 0; i < v; ++i)
                if (isOp(i, "(")) {
                    open = i;
                    break;
                }
            if (open >= 0) {
                for (int i = open + 1; i < v && !isOp(i, ")"); ++i)
                    if (isName(i)) cols.push_back(nameOf(i));
            } else if (_st != nullptr) {
                sqlite3_stmt* st = nullptr;
                std::string q = "SELECT * FROM \"" + refs[0].table + "\"";
                if (sqlite3_prepare_v2(_st->db, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                    for (int c = 0; c < sqlite3_column_count(st); ++c)
                        cols.push_back(sqlite3_column_name(st, c));
                }
                sqlite3_finalize(st);
            }
            const int close = _match[static_cast<size_t>(v + 1)];
            size_t idx = 0;
            int itemStart = v + 2;
            for (int i = v + 2; close > 0 && i <= close; ++i) {
                if (i != close && !(_depth[static_cast<size_t>(i)] == 1 && isOp(i, ","))) continue;
                if (i - itemStart == 1 && isValue(itemStart) && idx < cols.size() &&
                    isDateColumn(refs[0].table, cols[idx]))
                    wrap(itemStart);
                ++idx;
                itemStart = i + 1;
            }
        }
    }

    // col <op> value, value <op> col, col BETWEEN v1 AND v2, col [NOT] IN (v, ...)
    for (int i = 0; i < size(); ++i) {
        const bool cmp = isOp(i, "=") || isOp(i, "<>") || isOp(i, "!=") || isOp(i, "^=") ||
                         isOp(i, "<") || isOp(i, ">") || isOp(i, "<=") || isOp(i, ">=");
        if (cmp) {
            // column on the left
            if (isValue(i + 1) && valueAlone(i + 1) && isName(i - 1)) {
                int a = operandStart(i - 1);
                if (a >= 0 && valueStartsAlone(a) && resolveDate(refs, a, i - 1)) wrap(i + 1);
            } else if (isValue(i - 1) && valueStartsAlone(i - 1) && isName(i + 1)) {
                int b = i + 1;
                while (isOp(b + 1, ".") && isName(b + 2)) b += 2;
                if (valueAlone(b) && resolveDate(refs, i + 1, b)) wrap(i - 1);
            }
            continue;
        }
        if (isKw(i, "BETWEEN") && isName(i - 1)) {
            int a = operandStart(i - 1);
            if (a < 0 || !resolveDate(refs, a, i - 1)) continue;
            if (isValue(i + 1) && isKw(i + 2, "AND")) wrap(i + 1);
            if (isKw(i + 2, "AND") && isValue(i + 3) && valueAlone(i + 3)) wrap(i + 3);
            continue;
        }
        if (isKw(i, "IN") && isOp(i + 1, "(") && !isKw(i + 2, "SELECT")) {
            int c = i - 1;
            if (isKw(c, "NOT")) --c;
            if (!isName(c)) continue;
            int a = operandStart(c);
            if (a < 0 || !resolveDate(refs, a, c)) continue;
            const int close = _match[static_cast<size_t>(i + 1)];
            for (int k = i + 2; close > 0 && k < close; k += 2) {
                if (isValue(k) && (isOp(k + 1, ",") || k + 1 == close)) wrap(k);
                if (!(isOp(k + 1, ",") || k + 1 == close)) break;
            }
        }
    }
}

// ---- the whole translation ---------------------------------------------------------------

bool Rewriter::translate(Translation& out, OraError& err) {
    if (_t.empty()) {
        err = err900();
        return false;
    }
    _first = 0;
    while (isOp(_first, "(")) ++_first;
    const bool trigger = isKw(_first, "CREATE") &&
                         (isKw(_first + 1, "TRIGGER") ||
                          ((isKw(_first + 1, "TEMP") || isKw(_first + 1, "TEMPORARY")) &&
                           isKw(_first + 2, "TRIGGER")));
    const bool plsql = isKw(_first, "BEGIN") || isKw(_first, "DECLARE");
    if (isKw(_first, "CREATE") && sequenceFunction(out)) return true;
    if (!trigger && !plsql) {
        // ';' would end the statement early; '?', '$' and '@' would be SQLite
        // parameters.  None of them is valid Oracle SQL outside literals.
        for (int i = 0; i < size(); ++i)
            if (isOp(i, ";") || isOp(i, "?") || isOp(i, "$") || isOp(i, "@")) {
                err = makeOraError(911, "ORA-00911: invalid character");
                return false;
            }
    }
    for (int i = 0; i < size(); ++i) {
        if (isKw(i, "V$SESSION")) out.usesVSession = true;
        if (isKw(i, "FAIL")) out.conflictFail = true;
    }
    if (!special(out, err)) return false;
    _stmtType = out.stmtType;
    if (out.special != Special::None) return true;

    returningTargets(out.returningInto);
    numberPlaceholders(out.placeholders);
    const bool tableDdl = (isKw(_first, "CREATE") || isKw(_first, "ALTER")) &&
                          (isKw(_first + 1, "TABLE") || isKw(_first + 2, "TABLE") ||
                           isKw(_first + 3, "TABLE"));
    tokenRewrites(tableDdl);
    if (tableDdl) columnChecks();
    if (out.stmtType == OCI_STMT_SELECT) forUpdate(out);
    rownum();
    implicitDates();
    division();  // before the concatenation, whose wrappers go outside
    if (!tableDdl) dateArithmetic();
    concat();  // before the select list, whose wrappers and aliases go outside
    if (out.stmtType == OCI_STMT_SELECT) selectList();
    int from = -1;   // the outermost FROM of a query
    for (int i = 0; i < size() && from < 0 && out.stmtType == OCI_STMT_SELECT; ++i)
        if (_depth[static_cast<size_t>(i)] == 0 && isKw(i, "FROM") && !_drop[static_cast<size_t>(i)]) from = i;
    out.sql = emit(from, &out.fromPos);
    return true;
}

}  // namespace

// ---- SqlSession ------------------------------------------------------------------------

const char* synchronousPragma() {
    static const char* const pragma = [] {
        static const struct { const char* level; const char* pragma; } relaxed[] = {
            {"OFF", "PRAGMA synchronous=OFF"},
            {"NORMAL", "PRAGMA synchronous=NORMAL"},
            {"EXTRA", "PRAGMA synchronous=EXTRA"},
        };
        const char* v = std::getenv("OCILITE_SYNCHRONOUS");
        for (const auto& r : relaxed)
            if (v && strcasecmp(v, r.level) == 0) return r.pragma;
        return "PRAGMA synchronous=FULL";
    }();
    return pragma;
}

namespace sqlx {

SessionState::SessionState() {
    OraError ignored;
    nls.compile("DD-MON-RR", ignored);
}

SessionState::~SessionState() {
    sqlite3_finalize(seqBegin);
    sqlite3_finalize(seqSelect);
    sqlite3_finalize(seqUpdate);
    sqlite3_finalize(seqCommit);
    sqlite3_finalize(seqRollback);
    if (seqDb != nullptr) sqlite3_close(seqDb);
}

bool SessionState::textToDate(const char* s, size_t n, OraDateTime& dt, OraError& err) const {
    if (parseStoredDate(s, n, dt)) return true;
    return nls.parse(s, n, dt, err);
}

}  // namespace sqlx

SqlSession::SqlSession(sqlite3* db, const std::string& dbPath) : _impl(new Impl) {
    _impl->db = db;
    _impl->dbPath = dbPath;
    if (db != nullptr) {
        registerOracleFunctions(db, _impl.get());
        // DUAL: one row, one column, as in Oracle.
        sqlite3_exec(db, "CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY", nullptr,
                     nullptr, nullptr);
        registerSessionDb(db, _impl.get());
    }
}

SqlSession::~SqlSession() {
    if (_impl->db != nullptr) unregisterSessionDb(_impl->db);
}

void SqlSession::setSessionInfo(int sid, const std::string& user) {
    _impl->sid = sid;
    _impl->user = user;
    for (char& c : _impl->user) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
}

bool SqlSession::translate(const char* text, size_t len, Translation& out, OraError& err) const {
    return translate(text, len, FunctionCalls(), out, err);
}

bool SqlSession::translate(const char* text, size_t len, const FunctionCalls& calls, Translation& out,
                           OraError& err) const {
    out = Translation();
    Rewriter r(text, len, _impl.get(), calls.empty() ? nullptr : &calls);
    if (!r.lex(err)) return false;
    return r.translate(out, err);
}

bool SqlSession::storedFunction(const std::string& name, std::string& sequence) const {
    return _impl->functionSequence(name, sequence);
}

bool SqlSession::scanPlaceholders(const char* text, size_t len,
                                  std::vector<std::string>& placeholders,
                                  std::vector<std::string>& returningInto) {
    OraError err;
    Rewriter r(text, len, nullptr);
    if (!r.lex(err)) return false;
    r.returningTargets(returningInto);
    r.numberPlaceholders(placeholders);
    return true;
}

int SqlSession::statementKind(const char* text, size_t len) {
    const std::vector<Token> t = significantTokens(text, len);
    size_t i = 0;
    while (i < t.size() && t[i].kind == TokKind::Op && t[i].len == 1 && text[t[i].pos] == '(') ++i;
    return i < t.size() && t[i].kind == TokKind::Ident ? keywordKind(text + t[i].pos, t[i].len) : 0;
}

int SqlSession::transactionKind(const char* text, size_t len) {
    const std::vector<Token> t = significantTokens(text, len);
    if (t.empty() || t[0].kind != TokKind::Ident) return 0;
    const bool commit = equalsUpper(text + t[0].pos, t[0].len, "COMMIT");
    if (!commit && !equalsUpper(text + t[0].pos, t[0].len, "ROLLBACK")) return 0;
    // a second word, when there is one, is WORK; what follows it is not read
    if (t.size() > 1 && (t[1].kind == TokKind::Ident || t[1].kind == TokKind::Number) &&
        !equalsUpper(text + t[1].pos, t[1].len, "WORK"))
        return 0;
    return commit ? 1 : 2;
}

bool SqlSession::runSpecial(const Translation& t, OraError& err) {
    switch (t.special) {
    case Special::SetNlsDateFormat: {
        DateFormat f;
        if (t.args.empty() || !f.compile(t.args[0], err)) {
            if (t.args.empty()) err = makeOraError(1821, "ORA-01821: date format not recognized");
            return false;
        }
        _impl->nls = f;
        return true;
    }
    case Special::SessionNoop: return true;
    case Special::CreateSequence: return _impl->createSequence(t.args, err);
    case Special::DropSequence:
        if (t.args.empty()) {
            err = makeOraError(2289, "ORA-02289: sequence does not exist");
            return false;
        }
        return _impl->dropSequence(t.args[0], err);
    case Special::CreateFunction: return _impl->createFunction(t.args, err);
    case Special::DropFunction: return _impl->dropFunction(t.args.at(0), err);
    default:
        err = makeOraError(900, "ORA-00900: invalid SQL statement");
        return false;
    }
}

const std::string& SqlSession::nlsDateFormat() const { return _impl->nls.model(); }

void SqlSession::formatDate(const char* stored, size_t len, std::string& out) const {
    OraDateTime dt;
    if (parseStoredDate(stored, len, dt))
        _impl->nls.format(dt, out);
    else
        out.append(stored, len);
}

}  // namespace ocilite
