// Statement handles: what their sources share (values of SQLite rows, cursor
// steps, binds).  The handle objects are in StatementHandle.cpp, preparation
// and execution in entry/Execute.cpp, the select list in entry/Describe.cpp,
// fetch in entry/Fetch.cpp, binds and defines in entry/Bind.cpp.
#ifndef OCILITE_STATEMENTHANDLE_H
#define OCILITE_STATEMENTHANDLE_H

#include "Convert.h"
#include "Objects.h"

#include <string>
#include <vector>

namespace ocilite {

// A value of the current row of a SQLite statement.
inline ValueView columnValue(sqlite3_stmt* vm, int i) {
    ValueView v;
    v.type = sqlite3_column_type(vm, i);
    switch (v.type) {
    case SQLITE_INTEGER: v.i = sqlite3_column_int64(vm, i); break;
    case SQLITE_FLOAT: v.d = sqlite3_column_double(vm, i); break;
    case SQLITE_TEXT:
        v.p = reinterpret_cast<const char*>(sqlite3_column_text(vm, i));
        v.n = sqlite3_column_bytes(vm, i);
        break;
    case SQLITE_BLOB:
        v.p = static_cast<const char*>(sqlite3_column_blob(vm, i));
        v.n = sqlite3_column_bytes(vm, i);
        if (!v.p) v.p = "";
        break;
    default: break;
    }
    return v;
}

// A value copied out of SQLite.
inline ValueView cellValue(const Cell& c) {
    ValueView v;
    v.type = c.type;
    v.i = c.i;
    v.d = c.d;
    if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) {
        v.p = c.s.data();
        v.n = static_cast<int>(c.s.size());
    }
    return v;
}

// Copies a value of the current row of a SQLite statement.
inline void copyCell(sqlite3_stmt* vm, int i, Cell& c) {
    ValueView v = columnValue(vm, i);
    c.type = v.type;
    c.i = v.i;
    c.d = v.d;
    if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) c.s.assign(v.p, static_cast<size_t>(v.n));
}

// `s` in upper case (ASCII letters).
std::string upperCase(std::string s);

class Call;

namespace statement {

// Releases the statement's SQLite statement and cursor state (its session's
// mutex is held by the caller).
void detach(Stmt& st);

// Finalizes the statement's SQLite statements, that of its text as
// translated and that of its other text.
void finalizeVm(Stmt& st);

// Reads the remaining rows of an open cursor into memory (session mutex held).
void buffer(Stmt& st);

// Describes the select list of the statement's SQLite statement (its
// columns' Oracle names, types and sizes).
void describe(Stmt& st, LiveSession& s);

// Ends the statement's cursor: no more rows (ORA-01002 after it).
void endCursor(Stmt& st);

// Fetches up to `nrows` rows into the defines and answers the call's status
// (OCI_NO_DATA for a short block, OCI_SUCCESS_WITH_INFO for a truncation).
sword fetchRows(Stmt& st, LiveSession& s, ub4 nrows, Call& c);

}  // namespace statement

namespace binds {

// The bind of every placeholder occurrence of the translated text and of
// every RETURNING target.  OCI_SUCCESS; OCI_ERROR with `err` (ORA-01008 when
// one is not bound, ORA-01036, ORA-24369 for a dynamic RETURNING target
// without callbacks); OCI_NEED_DATA when an input bound for data at execute
// time has no input callback (the polling mode of piecewise binds).
sword resolve(Stmt& st, std::vector<Bind*>& occurrences, std::vector<Bind*>& returning, OraError& err);

// Binds the values of row `iter` to the SQLite statement; dynamic binds get
// their values from their input callbacks.
bool bindRow(Stmt& st, const std::vector<Bind*>& occurrences, const std::vector<Bind*>& returning, ub4 iter,
             OraError& err);

// Hands the rows that RETURNING gave for iteration `iter` (row-major, `ncols`
// values a row) to the RETURNING targets.
bool deliver(Stmt& st, const std::vector<Bind*>& returning, ub4 iter, const std::vector<Cell>& rows, size_t ncols,
             OraError& err);

}  // namespace binds
}  // namespace ocilite

#endif
