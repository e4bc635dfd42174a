// Constraint members of DbError: the names that the translation of Oracle
// constraint errors puts into the system's texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "dberror.h"
#include "Settings.h"

namespace {

void setEmpty(char* buffer) {
    if (buffer) buffer[0] = '\0';
}

// Copies [begin, end) into buffer of `size` bytes, cut to fit.
void copyRange(char* buffer, size_t size, const char* begin, const char* end) {
    if (buffer == nullptr) return;
    size_t n = static_cast<size_t>(end - begin);
    if (n > size - 1) n = size - 1;
    memcpy(buffer, begin, n);
    buffer[n] = '\0';
}

// The text inside the first pair of parentheses of text; false when none.
bool insideParentheses(const char* text, const char*& begin, const char*& end) {
    const char* open = strchr(text, '(');
    if (open == nullptr) return false;
    const char* close = strchr(open + 1, ')');
    if (close == nullptr) return false;
    begin = open + 1;
    end = close;
    return true;
}

}  // namespace

int DbError::refConstraintInfoOracle(char* table, char* fields, char* refTable, char* refFields) {
    TRACE(6) << "[DbError::refConstraintInfoOracle()]";
    setEmpty(table);
    setEmpty(fields);
    setEmpty(refTable);
    setEmpty(refFields);
    TRACE(6) << "[DbError::refConstraintInfoOracle()] return " << 1;
    return 1;
}

int DbError::checkConstraintInfoOracle(char* table, char* field, char* constraint) {
    TRACE(6) << "[DbError::checkConstraintInfoOracle()]";
    setEmpty(table);
    setEmpty(field);
    setEmpty(constraint);
    TRACE(6) << "[DbError::checkConstraintInfoOracle()] return " << 1;
    return 1;
}

int DbError::pkConstraintInfoOracle(char* table, char* fields) {
    // The constraint is named "OWNER.NAME" inside the first parentheses.
    std::string constraint;
    const char* begin;
    const char* end;
    if (insideParentheses(_nativMessage, begin, end)) {
        const char* dot = static_cast<const char*>(memchr(begin, '.', end - begin));
        if (dot) constraint.assign(dot + 1, end);
    }
    std::string query =
        "select TABLE_NAME,COLUMN_NAME from user_cons_columns where CONSTRAINT_NAME='" +
        constraint + "'";
    return recupInfo(&query[0], table, fields);
}

int DbError::recupInfo(char* /*query*/, char* table, char* fields) {
    TRACE(6) << "[DbError::recupInfo()]";
    setEmpty(table);
    setEmpty(fields);
    TRACE(6) << "[DbError::recupInfo()] return " << 1;
    return 1;
}

int DbError::nullConstraintInfoOracle(char* table, char* column) {
    // Oracle names the column as "OWNER"."TABLE"."COLUMN": split at the
    // double quotes, the third piece is the table and the fifth the column.
    setEmpty(table);
    setEmpty(column);
    const char* begin;
    const char* end;
    if (!insideParentheses(_nativMessage, begin, end)) return 1;
    // Empty pieces (between adjacent quotes) do not count.
    int piece = 0;
    const char* start = begin;
    for (const char* p = begin; p <= end; ++p) {
        if (p == end || *p == '"') {
            if (p > start) {
                ++piece;
                if (piece == 3) copyRange(table, TABLE_NAME_SIZE, start, p);
                if (piece == 5) copyRange(column, FIELD_NAMES_SIZE, start, p);
            }
            start = p + 1;
        }
    }
    return 1;
}
