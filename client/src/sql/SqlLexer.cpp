// The lexer of Oracle SQL texts: each kind of token read by a step of its own.
#include "SqlLexer.h"

namespace ocilite {
namespace sqlx {

namespace {

inline bool identStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
inline bool identChar(unsigned char c) {
    return identStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}
inline bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

char closingDelimiter(char open) {
    switch (open) {
    case '[': return ']';
    case '(': return ')';
    case '{': return '}';
    case '<': return '>';
    default: return open;
    }
}

}  // namespace

namespace {

// One run of the lexer over a text.
class Lexer {
public:
    Lexer(const char* text, size_t len, std::vector<Token>& tokens, OraError& error, size_t maxSignificant)
        : s(text), n(len), out(tokens), err(error), left(maxSignificant) {}
    bool run();

private:
    void push(TokKind k, size_t start, uint8_t prefix = 0) {
        out.push_back(Token{k, prefix, static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)});
        if (k != TokKind::Space) --left;
    }
    size_t literalEnd(size_t k) const;
    // Each step reads one kind of token at `i`, answering whether it did; a
    // step that finds its token left open sets `failed` and `err`.
    bool fail(int code, const char* text) {
        err.code = code;
        err.text = text;
        failed = true;
        return true;
    }
    bool openLiteral() { return fail(1756, "ORA-01756: quoted string not properly terminated"); }
    bool blank();
    bool comment();
    bool prefixedLiteral();
    bool identifier();
    bool literal();
    bool quotedIdentifier();
    bool number();
    bool placeholder();
    void op();

    const char* s;
    size_t n;
    std::vector<Token>& out;
    OraError& err;
    size_t i = 0;
    bool failed = false;
    size_t left;  // significant tokens still to read
};

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The closing quote of a '...' literal whose text starts at k ('' stands
// for a quote inside it); n when the literal is left open.
size_t Lexer::literalEnd(size_t k) const {
    while (k < n) {
        if (s[k] == '\'') {
            if (k + 1 < n && s[k + 1] == '\'') {
                k += 2;
                continue;
            }
            return k;
        }
        ++k;
    }
    return n;
}

bool Lexer::blank() {
    if (!isBlank(s[i])) return false;
    const size_t start = i;
    while (i < n && isBlank(s[i])) ++i;
    push(TokKind::Space, start);
    return true;
}

// -- to the end of the line, /* to */ (or to the end of the text).
bool Lexer::comment() {
    const size_t start = i;
    if (s[i] == '-' && i + 1 < n && s[i + 1] == '-') {
        while (i < n && s[i] != '\n') ++i;
    } else if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
        i += 2;
        while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) ++i;
        i = (i + 1 < n) ? i + 2 : n;
    } else {
        return false;
    }
    push(TokKind::Space, start);
    return true;
}

// q'[...]', nq'...', N'...'
bool Lexer::prefixedLiteral() {
    const char c = s[i];
    if (!(c == 'q' || c == 'Q' || c == 'n' || c == 'N')) return false;
    const size_t start = i;
    size_t j = i;
    if ((s[j] == 'n' || s[j] == 'N') && j + 1 < n && (s[j + 1] == 'q' || s[j + 1] == 'Q')) ++j;
    if (s[j] == 'q' || s[j] == 'Q') {
        if (!(j + 2 < n && s[j + 1] == '\'')) return false;
        const char close = closingDelimiter(s[j + 2]);
        size_t k = j + 3;
        while (k + 1 < n && !(s[k] == close && s[k + 1] == '\'')) ++k;
        if (k + 1 >= n) return openLiteral();
        i = k + 2;
        push(TokKind::String, start, static_cast<uint8_t>(j + 1 - start));
        return true;
    }
    if (!(j + 1 < n && s[j + 1] == '\'')) return false;
    // N'...': the plain literal after the prefix
    size_t k = literalEnd(j + 2);
    if (k >= n) return openLiteral();
    i = k + 1;
    push(TokKind::String, start, 1);
    return true;
}

bool Lexer::identifier() {
    if (!identStart(static_cast<unsigned char>(s[i]))) return false;
    const size_t start = i;
    while (i < n && identChar(static_cast<unsigned char>(s[i]))) ++i;
    push(TokKind::Ident, start);
    return true;
}

bool Lexer::literal() {
    if (s[i] != '\'') return false;
    const size_t start = i;
    size_t k = literalEnd(i + 1);
    if (k >= n) return openLiteral();
    i = k + 1;
    push(TokKind::String, start);
    return true;
}

bool Lexer::quotedIdentifier() {
    if (s[i] != '"') return false;
    const size_t start = i;
    size_t k = i + 1;
    while (k < n && s[k] != '"') ++k;
    if (k >= n) return fail(1740, "ORA-01740: missing double quote in identifier");
    i = k + 1;
    push(TokKind::QIdent, start);
    return true;
}

// 12, 1.5, .5, 1e3 (not the 1 of 1..2).
bool Lexer::number() {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!(digit(c) || (c == '.' && i + 1 < n && digit(static_cast<unsigned char>(s[i + 1]))))) return false;
    const size_t start = i;
    while (i < n && digit(static_cast<unsigned char>(s[i]))) ++i;
    if (i < n && s[i] == '.' && !(i + 1 < n && s[i + 1] == '.')) {
        ++i;
        while (i < n && digit(static_cast<unsigned char>(s[i]))) ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t k = i + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < n && digit(static_cast<unsigned char>(s[k]))) {
            i = k;
            while (i < n && digit(static_cast<unsigned char>(s[i]))) ++i;
        }
    }
    push(TokKind::Number, start);
    return true;
}

// :name, :1, :"Name"
bool Lexer::placeholder() {
    if (!(s[i] == ':' && i + 1 < n)) return false;
    const size_t start = i;
    const auto d = static_cast<unsigned char>(s[i + 1]);
    if (identChar(d)) {
        i += 1;
        while (i < n && identChar(static_cast<unsigned char>(s[i]))) ++i;
        push(TokKind::Placeholder, start);
        return true;
    }
    if (d != '"') return false;
    size_t k = i + 2;
    while (k < n && s[k] != '"') ++k;
    if (k >= n) return false;
    i = k + 1;
    push(TokKind::Placeholder, start);
    return true;
}

// An operator of two characters, or any other single character.
void Lexer::op() {
    const size_t start = i;
    const char c = s[i];
    if (i + 1 < n) {
        const char d = s[i + 1];
        if ((c == '|' && d == '|') || (c == '<' && (d == '=' || d == '>')) ||
            (c == '>' && d == '=') || (c == '!' && d == '=') || (c == '^' && d == '=') ||
            (c == ':' && d == '=') || (c == '=' && d == '>') || (c == ':' && d == ':')) {
            i += 2;
            push(TokKind::Op, start);
            return;
        }
    }
    ++i;
    push(TokKind::Op, start);
}

bool Lexer::run() {
    out.clear();
    while (i < n && left > 0) {
        const bool read = blank() || comment() || prefixedLiteral() || identifier() || literal() ||
                          quotedIdentifier() || number() || placeholder();
        if (failed) return false;
        if (!read) op();
    }
    return true;
}

}  // namespace

bool lexSql(const char* text, size_t len, std::vector<Token>& out, OraError& err, size_t maxSignificant) {
    return Lexer(text, len, out, err, maxSignificant).run();
}

std::string stringValue(const char* text, const Token& t) {
    const char* p = text + t.pos + t.prefix;
    size_t len = t.len - t.prefix;
    std::string v;
    if (t.prefix > 0 && (text[t.pos + t.prefix - 1] == 'q' || text[t.pos + t.prefix - 1] == 'Q')) {
        // q'X...X'
        if (len >= 5) v.assign(p + 2, len - 4);
        return v;
    }
    v.reserve(len);
    for (size_t i = 1; i + 1 < len; ++i) {
        v.push_back(p[i]);
        if (p[i] == '\'') ++i;  // '' stands for one quote
    }
    return v;
}

void appendSqlLiteral(const std::string& value, std::string& out) {
    out.push_back('\'');
    for (char c : value) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    out.push_back('\'');
}

std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    return out + '"';
}

}  // namespace sqlx
}  // namespace ocilite
