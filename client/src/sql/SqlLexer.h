// The lexer of Oracle SQL texts: identifiers, quoted identifiers, literals
// ('it''s', q'[...]', N'...'), numbers, placeholders (:name, :1), operators,
// comments and blanks.
#ifndef OCILITE_SQLLEXER_H
#define OCILITE_SQLLEXER_H

#include "SqlTranslator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ocilite {
// Internals of the SQL translator.
namespace sqlx {

enum class TokKind : uint8_t {
    Space,        // blanks and comments
    Ident,        // NAME, name$1, SERIAL#
    QIdent,       // "Name"
    String,       // 'text', N'text', q'[text]'
    Number,       // 12, 1.5, .5, 1e3
    Placeholder,  // :name, :1
    Op            // ( ) , ; . + - * / || = <> != ^= <= >= < > := => and other single characters
};

struct Token {
    TokKind kind;
    uint8_t prefix;   // String: characters before the opening quote (N, q, nq); 0 otherwise
    uint32_t pos;
    uint32_t len;
};

// Splits `text` into tokens, or its start up to `maxSignificant` tokens that
// are no blanks or comments.  false with ORA-01756 for a literal and
// ORA-01740 for a quoted identifier left open.
bool lexSql(const char* text, size_t len, std::vector<Token>& out, OraError& err,
            size_t maxSignificant = SIZE_MAX);

// The value of a String token (quotes removed, '' undoubled, q-quote
// delimiters removed).
std::string stringValue(const char* text, const Token& t);

// Appends `value` as a standard SQL literal: 'value' with quotes doubled.
void appendSqlLiteral(const std::string& value, std::string& out);

// `name` as an SQL identifier: "name" with quotes doubled.
std::string quotedName(const std::string& name);

}  // namespace sqlx
}  // namespace ocilite

#endif
