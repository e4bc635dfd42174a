// OCIStmtPrepare, OCIStmtExecute, OCIStmtFetch, OCIParamGet.
#include "Statement.h"

#include "Call.h"
#include "Convert.h"
#include "Messages.h"
#include "Session.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

using namespace ocilite;

// ---- statement objects ----------------------------------------------------------

Stmt::~Stmt() {
    // A statement still attached to a session is detached under that session's mutex, because
    // detaching edits the session's set of statements and its pending record, which other
    // statements of the session also touch.
    if (session) {
        std::lock_guard<std::recursive_mutex> l(session->mutex);
        statement::detach(*this);
    }
}


namespace ocilite {
namespace statement {

// Returns the statement to an unprepared state: it finalizes the SQLite statement, drops any
// buffered rows and clears the translation flags, so the next execute translates and prepares the
// text again. It also removes the statement from its session's registry.
void detach(Stmt& st) {
    if (st.vm) sqlite3_finalize(st.vm);
    st.vm = nullptr;
    st.lobRowid = false;
    st.cursor = Stmt::C_NONE;
    st.buffered.clear();
    // clear() keeps the capacity, so shrink_to_fit is what actually gives back the memory of a
    // large buffered result.
    st.buffered.shrink_to_fit();
    st.bufferedPos = 0;
    st.translated = false;
    st.trFailed = false;
    if (st.session) {
        st.session->stmts.erase(&st);
        // The session's pending record is cleared only when its key is this statement's address; a
        // record owned by another statement is left alone.
        if (st.session->pending.key == st.addr) st.session->pending = LiveSession::Pending();
    }
}


// Reads the rest of an open cursor into memory, so that the SQLite statement can be reset while
// the caller keeps fetching from the copy. Cells are stored row after row, n per row: with 3
// columns and 2 rows there are 6 cells, and row 1, column 2 sits at 1*3+2 = 5.
void buffer(Stmt& st) {
    if (st.cursor != Stmt::C_OPEN || !st.vm) return;
    int n = sqlite3_column_count(st.vm);
    std::vector<Cell> rows;
    int rc;
    while ((rc = sqlite3_step(st.vm)) == SQLITE_ROW) {
        size_t at = rows.size();
        rows.resize(at + static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) copyCell(st.vm, i, rows[at + static_cast<size_t>(i)]);
    }
    // The reset ends the SQLite statement's read, which is what lets a DROP or ALTER of the same
    // session go on. The rows that were read stay in `buffered`.
    sqlite3_reset(st.vm);
    st.buffered.swap(rows);
    st.bufferedPos = 0;
    st.cursor = Stmt::C_BUFFERED;
}

}  // namespace statement
}  // namespace ocilite

// The string is taken by value and uppercased byte by byte. The cast to unsigned char keeps bytes
// above 127 valid arguments for toupper.
std::string ocilite::upperCase(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string ocilite::statement::firstWord(const std::string& t, size_t* after, bool skipParens) {
    size_t i = 0;
    while (i < t.size()) {
        if (std::isspace(static_cast<unsigned char>(t[i])) || (skipParens && t[i] == '(')) { ++i; continue; }
        // The scan stops at the newline without consuming it, and the next pass skips the newline
        // as a blank.
        if (t.compare(i, 2, "--") == 0) { while (i < t.size() && t[i] != '\n') ++i; continue; }
        if (t.compare(i, 2, "/*") == 0) {
            size_t e = t.find("*/", i + 2);
            i = e == std::string::npos ? t.size() : e + 2;
            continue;
        }
        break;
    }
    size_t b = i;
    while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
    if (after) *after = i;
    return upperCase(t.substr(b, i - b));
}

namespace {

using statement::firstWord;

// Oracle's text of a transaction statement: "COMMIT [WORK]", "ROLLBACK [WORK]".
// 1 commit, 2 roll back, 0 another statement.
int transactionStatement(const std::string& text) {
    // "commit work" gives 1. "ROLLBACK;" gives 2, because ';' yields an empty second word.
    // "ROLLBACK TO sp" gives 0, because "TO" is neither empty nor WORK, so that text takes the
    // normal statement path.
    size_t after = 0;
    std::string w = firstWord(text, &after);
    if (w != "COMMIT" && w != "ROLLBACK") return 0;
    // The second word is read from the remaining text, so comments between the two words are
    // skipped in the same way.
    std::string rest = firstWord(text.substr(after));
    if (!rest.empty() && rest != "WORK") return 0;
    return w == "COMMIT" ? 1 : 2;
}

// Inserts ", _rowid_" before the top-level FROM of a SELECT text.
bool addRowidColumn(const std::string& sql, std::string& out) {
    // Scans the text once, jumping over quoted strings and identifiers, bracketed names and
    // comments, and counting parenthesis depth. The first FROM at depth 0 gets ", _rowid_ " in
    // front of it: "SELECT a FROM t" becomes "SELECT a , _rowid_ FROM t". The result is false, and
    // `out` untouched, when there is no such FROM or a quote or comment never ends.
    int depth = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            size_t e = sql.find(c, i + 1);
            while (e != std::string::npos && e + 1 < sql.size() && sql[e + 1] == c) e = sql.find(c, e + 2);
            if (e == std::string::npos) return false;
            i = e;
        } else if (c == '[') {
            size_t e = sql.find(']', i + 1);
            if (e == std::string::npos) return false;
            i = e;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t e = sql.find('\n', i);
            // A trailing "--" comment with no newline makes the whole insertion fail.
            if (e == std::string::npos) return false;
            i = e;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t e = sql.find("*/", i + 2);
            if (e == std::string::npos) return false;
            i = e + 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (c == 'f' || c == 'F') && i > 0 && strncasecmp(sql.c_str() + i, "from", 4) == 0 &&
                   !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_') &&
                   (i + 4 >= sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[i + 4])) || sql[i + 4] == '_'))) {
            out = sql.substr(0, i) + ", _rowid_ " + sql.substr(i);
            return true;
        }
    }
    return false;
}

// `defines` can hold empty slots, which are skipped. One BLOB or CLOB define is enough to ask for
// the hidden rowid column.
bool hasLobDefine(const Stmt& st) {
    for (auto& d : st.defines)
        if (d && (d->dty == SQLT_BLOB || d->dty == SQLT_CLOB)) return true;
    return false;
}

// Oracle type of a declared SQLite column type.
void describeType(const char* decl, ColumnInfo& c) {
    // Parses a declared type such as "NUMBER(10,2)" into base "NUMBER", n1 = 10 and n2 = 2, which
    // gives precision 10 and scale 2. A missing or non-numeric length such as "(MAX)" leaves 0 or
    // -1, and then the default length applies. Declared lengths are capped at 32767.
    std::string d = upperCase(decl ? decl : "");
    size_t b = d.find_first_not_of(' ');
    d = b == std::string::npos ? "" : d.substr(b);
    int n1 = -1, n2 = -1;
    size_t par = d.find('(');
    if (par != std::string::npos) {
        n1 = std::atoi(d.c_str() + par + 1);
        size_t comma = d.find(',', par);
        if (comma != std::string::npos) n2 = std::atoi(d.c_str() + comma + 1);
    }
    std::string base = d.substr(0, par == std::string::npos ? d.size() : par);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    auto starts = [&](const char* p) { return base.compare(0, std::strlen(p), p) == 0; };
    // a declared length, or the default
    auto length = [n1](int dflt) { return static_cast<ub2>(n1 > 0 ? (n1 > 32767 ? 32767 : n1) : dflt); };
    // Only `expression` is reset here; `date`, `lob`, precision and scale keep their previous
    // values. describe passes newly value-initialized entries, so those start from their defaults.
    c.expression = false;
    // SQLite gives no declared type for a computed column, so such a column is text up to 4000
    // bytes and marked as an expression. Its text may still be checked for a stored date at fetch
    // time.
    if (base.empty()) {
        c.type = SQLT_CHR;
        c.size = 4000;
        c.expression = true;
    } else if (starts("VARCHAR") || starts("NVARCHAR") || base == "TEXT" || starts("CHARACTER VARYING")) {
        c.type = SQLT_CHR;
        c.size = length(4000);
    } else if (starts("CHAR") || starts("NCHAR")) {
        c.type = SQLT_AFC;
        c.size = length(1);
    } else if (starts("NUMBER") || starts("NUMERIC") || starts("DEC") || starts("INT") || starts("SMALLINT") ||
               starts("BIGINT") || starts("FLOAT") || starts("REAL") || starts("DOUBLE") || starts("BINARY_")) {
        c.type = SQLT_NUM;
        c.size = 22;
        // INT, SMALLINT and BIGINT without a declared precision report 38. Other numbers without
        // one report 0.
        c.precision = static_cast<sb2>(n1 > 0 ? n1 : (starts("INT") || starts("SMALLINT") || starts("BIGINT") ? 38 : 0));
        c.scale = static_cast<sb1>(n2 > 0 ? n2 : 0);
    } else if (starts("DATE") || starts("TIMESTAMP") || starts("DATETIME")) {
        c.type = SQLT_DAT;
        c.size = 7;
        c.date = true;
    } else if (base == "LONG RAW") {
        c.type = SQLT_LBI;
        c.size = 0;
    } else if (starts("LONG")) {
        c.type = SQLT_LNG;
        c.size = 0;
    } else if (base == "CLOB" || base == "NCLOB") {
        c.type = SQLT_CLOB;
        c.size = 4000;
        c.lob = true;
    } else if (base == "BLOB") {
        c.type = SQLT_BLOB;
        c.size = 4000;
        c.lob = true;
    } else if (starts("RAW")) {
        c.type = SQLT_BIN;
        c.size = length(2000);
    } else {
        c.type = SQLT_CHR;
        c.size = 4000;
    }
}

void describe(Stmt& st, LiveSession& s) {
    st.cols.clear();
    if (st.isQuery && st.vm) {
        // The hidden _rowid_ column is inserted just before FROM, so it is the last result column
        // and is left out of the description.
        int n = sqlite3_column_count(st.vm) - (st.lobRowid ? 1 : 0);
        st.cols.resize(static_cast<size_t>(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) {
            ColumnInfo& c = st.cols[static_cast<size_t>(i)];
            const char* name = sqlite3_column_name(st.vm, i);
            c.name = upperCase(name ? name : "");
            describeType(sqlite3_column_decltype(st.vm, i), c);
            const char* table = sqlite3_column_table_name(st.vm, i);
            const char* origin = sqlite3_column_origin_name(st.vm, i);
            const char* dbName = sqlite3_column_database_name(st.vm, i);
            c.table = table ? table : "";
            c.origin = origin ? origin : "";
            // Columns start as nullable. Only a column that traces back to a table column declared
            // NOT NULL becomes 0.
            c.nullable = 1;
            if (table && origin) {
                int notNull = 0, pk = 0, autoinc = 0;
                if (sqlite3_table_column_metadata(s.db, dbName, table, origin, nullptr, nullptr, &notNull, &pk,
                                                  &autoinc) == SQLITE_OK)
                    c.nullable = notNull ? 0 : 1;
            }
        }
    }
    // Non-queries end up with no columns, but they still count as described.
    st.described = true;
}

// SQLite undoes a failing statement by itself, as Oracle does, except where
// FAIL conflict handling (ON CONFLICT FAIL, OR FAIL, RAISE(FAIL) in a
// trigger) keeps the rows changed before the failure: statements that may
// meet it run each row in a savepoint.
bool needsRowSavepoints(const Stmt& st, LiveSession& s) {
    // Any occurrence of FAIL in the translated text, even inside a name such as FAILURES, turns on
    // per-row savepoints. Otherwise the stored schema (triggers, table definitions) is searched
    // for FAIL.
    if (upperCase(st.tr.sql).find("FAIL") != std::string::npos) return true;
    sqlite3_stmt* q = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(s.db, "SELECT 1 FROM sqlite_master WHERE instr(upper(sql), 'FAIL') > 0", -1, &q,
                           nullptr) == SQLITE_OK)
        found = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_finalize(q);
    return found;
}

// After a failed preparation: when SQLite found no column of a bare name
// that is a stored function of the database, the text calls that function,
// as Oracle calls a function without arguments (columns come first).  Adds
// it to the statement's calls and answers true: translate again.
bool callsStoredFunction(Stmt& st, LiveSession& s) {
    // The statement is accepted only when the error is "no such column: " followed by an
    // unqualified name. Names already in `calls` are refused, which stops endless retranslation,
    // and so are names that are not stored functions. Otherwise storedFunction supplies
    // `sequence`, the name is recorded and the text is marked for translation again.
    static const char kNoColumn[] = "no such column: ";
    const char* msg = sqlite3_errmsg(s.db);
    if (!msg || std::strncmp(msg, kNoColumn, sizeof kNoColumn - 1) != 0) return false;
    std::string name = upperCase(msg + sizeof kNoColumn - 1);
    std::string sequence;
    if (name.find('.') != std::string::npos || st.calls.count(name) || !s.sql->storedFunction(name, sequence))
        return false;
    st.calls[name] = sequence;
    st.translated = false;
    return true;
}

// Translates the text and prepares the SQLite statement on the session.
bool prepareVm(Stmt& st, LiveSession& s, OraError& err) {
    // When DDL has run since the last translation (ddlCount differs), the translation and SQLite
    // statement are discarded. An open cursor keeps its statement so its rows can still be read.
    if (st.translated && st.trDdlCount != s.ddlCount && st.cursor != Stmt::C_OPEN) {
        // the schema changed since: the translation may depend on it
        if (st.vm) sqlite3_finalize(st.vm);
        st.vm = nullptr;
        st.translated = false;
        st.described = false;
    }
    if (!st.translated) {
        st.trDdlCount = s.ddlCount;
        st.tr = Translation();
        st.trError = OraError();
        // `calls` lets the translator turn bare names found by callsStoredFunction into function
        // calls.
        st.trFailed = !s.sql->translate(st.text.data(), st.text.size(), st.calls, st.tr, st.trError);
        st.translated = true;
        // A failed translation that set no error code reports ORA-900.
        if (st.trFailed && st.trError.code == 0) {
            st.trError.code = 900;
            st.trError.text = oraText(900);
        }
    }
    if (st.trFailed) {
        err = st.trError;
        return false;
    }
    // Special statements are run by runSpecial and need no SQLite statement.
    if (st.tr.special != Special::None) return true;
    // The rowid column is needed only by SELECT ... FOR UPDATE with a LOB define, so that a
    // fetched locator can name the row it writes back to.
    bool wantRowid = st.tr.forUpdate && hasLobDefine(st);
    // A prepared statement whose rowid column no longer matches the defines is prepared again,
    // unless a cursor is still reading from it.
    if (st.vm && st.lobRowid != wantRowid && st.cursor != Stmt::C_OPEN) {
        sqlite3_finalize(st.vm);
        st.vm = nullptr;
        st.described = false;
    }
    if (st.vm) return true;
    const char* tail = nullptr;
    int rc = SQLITE_ERROR;
    st.lobRowid = false;
    if (st.tr.usesVSession) session::refreshVSession(s);
    // `tail` can point into this string, so it must live until the tail check below.
    std::string withRowid;   // the text `tail` may point into
    if (wantRowid) {
        if (addRowidColumn(st.tr.sql, withRowid)) {
            rc = sqlite3_prepare_v3(s.db, withRowid.c_str(), static_cast<int>(withRowid.size()),
                                    SQLITE_PREPARE_PERSISTENT, &st.vm, &tail);
            // If the text with the added rowid does not prepare, the plain translated text is
            // tried next, without a rowid.
            if (rc == SQLITE_OK && st.vm) st.lobRowid = true;
            else if (st.vm) { sqlite3_finalize(st.vm); st.vm = nullptr; }
        }
    }
    if (!st.vm) {
        // SQLITE_LOCKED (the low byte masks off the extended code) gets exactly one retry. Before
        // it, the session's open cursors are buffered so they release their reads.
        for (int attempt = 0;; ++attempt) {
            rc = sqlite3_prepare_v3(s.db, st.tr.sql.c_str(), static_cast<int>(st.tr.sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &st.vm, &tail);
            if (rc == SQLITE_OK || attempt > 0 || (rc & 0xff) != SQLITE_LOCKED) break;
            session::bufferCursors(s);
        }
        if (rc != SQLITE_OK) {
            if (st.vm) sqlite3_finalize(st.vm);
            st.vm = nullptr;
            // Recursion ends because a name is added to `calls` only once, after which
            // callsStoredFunction refuses it.
            if (callsStoredFunction(st, s)) return prepareVm(st, s, err);
            err = session::sqlError(s, rc);
            return false;
        }
        // SQLite reports success and gives no statement for text that holds only blanks or
        // comments; that case is ORA-900.
        if (!st.vm) {   // nothing but blanks or comments
            err.code = 900;
            err.text = oraText(900);
            return false;
        }
    }
    // After the first statement only blanks and semicolons may follow. "SELECT 1; SELECT 2" fails
    // with ORA-911.
    if (tail) {
        while (*tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';')) ++tail;
        if (*tail) {
            sqlite3_finalize(st.vm);
            st.vm = nullptr;
            err.code = 911;
            err.text = oraText(911);
            return false;
        }
    }
    // A statement is a query when the translator typed it as SELECT. An untyped statement also
    // counts when it returns columns, writes nothing and has no RETURNING INTO target.
    st.isQuery = st.tr.stmtType == OCI_STMT_SELECT ||
                 (st.tr.stmtType == 0 && sqlite3_column_count(st.vm) > 0 && sqlite3_stmt_readonly(st.vm) &&
                  st.tr.returningInto.empty());
    st.described = false;
    // Only writing non-DDL statements run each row inside a savepoint.
    st.rowSavepoints = !st.isQuery && !st.tr.ddl && needsRowSavepoints(st, s);
    // Registration lets detach and the session's cursor buffering find this statement.
    s.stmts.insert(&st);
    return true;
}

// ---- fetch ------------------------------------------------------------------------

void endCursor(Stmt& st) {
    // Only an open cursor still holds a SQLite step to reset. C_END makes OCIStmtFetch answer
    // ORA-1002 from then on.
    if (st.cursor == Stmt::C_OPEN && st.vm) sqlite3_reset(st.vm);
    st.cursor = Stmt::C_END;
    st.buffered.clear();
    st.bufferedPos = 0;
}

// Fills one LOB locator of a define from the current row.
WriteStatus fillLocator(Stmt& st, Define& d, ub4 row, const ValueView& v, const ColumnInfo& ci,
                        sqlite3_int64 rowid, bool haveRowid, OraError& err) {
    // valuep is an array of locator pointers, one per row of the fetch array, so `row` 2 selects
    // the third locator.
    OCILobLocator* lp = static_cast<OCILobLocator**>(d.valuep)[row];
    auto loc = registry::get<LobLocator>(lp, OCI_DTYPE_LOB);
    if (!loc) {
        err.code = 22275;
        err.text = oraText(22275);
        return W_UNSUPPORTED;
    }
    // A NULL value marks the locator invalid and reports indicator -1 with return code 1405. When
    // no indicator array was given, the result is W_NULL_NO_IND, which fetchRows turns into an
    // error.
    if (v.type == SQLITE_NULL) {
        if (!d.indp) return W_NULL_NO_IND;
        d.indp[row] = -1;
        if (d.rcodep) d.rcodep[row] = 1405;
        loc->valid = false;
        return W_OK;
    }
    loc->valid = true;
    loc->clob = d.dty == SQLT_CLOB;
    if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
        loc->data.assign(v.p, static_cast<size_t>(v.n));
    } else {
        loc->data.clear();
        // Numeric values are stored in the locator as their text.
        if (v.type == SQLITE_INTEGER) appendInteger(v.i, loc->data);
        else appendNumber(v.d, loc->data);
    }
    loc->session = st.session;
    loc->table = ci.table;
    loc->column = ci.origin;
    // The table, origin column, rowid and transaction stamp record where a later LOB write goes. A
    // rowid counts only when the column comes from a table.
    loc->hasRowid = haveRowid && !ci.table.empty();
    loc->rowid = rowid;
    loc->forUpdate = st.tr.forUpdate;
    // For FOR UPDATE the locator records the open transaction, so it can be checked later against
    // the session's current one.
    loc->txn = st.tr.forUpdate ? session::openTransaction(*st.session) : 0;
    loc->dirty = false;
    if (d.indp) d.indp[row] = 0;
    if (d.rlenp) d.rlenp[row] = 0;
    if (d.rcodep) d.rcodep[row] = 0;
    return W_OK;
}

// Fetches up to `nrows` rows into the defines.
sword fetchRows(Stmt& st, LiveSession& s, ub4 nrows, Call& c) {
    struct Out {
        Define* d;
        int col;
    };
    // Up to 64 defines are listed in the stack array; more than that switch `out` to a heap vector
    // of the exact size. Each entry pairs a define with its zero-based column.
    Out outs[64];
    std::vector<Out> more;
    Out* out = outs;
    size_t nout = 0;
    const int ncols = static_cast<int>(st.cols.size());
    {
        size_t want = 0;
        for (auto& d : st.defines)
            if (d) ++want;
        if (want > 64) {
            more.resize(want);
            out = more.data();
        }
        for (auto& d : st.defines)
            if (d) {
                // A define position past the described columns fails with ORA-1007 before any row
                // is read.
                if (static_cast<int>(d->pos) > ncols) return c.fail(1007);
                out[nout++] = Out{d.get(), static_cast<int>(d->pos) - 1};
            }
    }
    // Asking for rows with no defines fails with ORA-24374, unless the cursor has already ended.
    if (nout == 0 && nrows > 0 && st.cursor != Stmt::C_END) return c.fail(24374);

    // A buffered row holds every SQLite column, including a hidden rowid, while ncols leaves the
    // rowid out. With 2 described columns plus the rowid the stride is 3, so buffered row 4 starts
    // at cell 12.
    const size_t stride = static_cast<size_t>(st.vm ? sqlite3_column_count(st.vm) : ncols);
    ub4 got = 0;
    bool truncated = false;
    std::string dateText;
    while (got < nrows) {
        bool fromVm;
        size_t at = 0;
        if (st.cursor == Stmt::C_OPEN) {
            int rc = sqlite3_step(st.vm);
            if (rc == SQLITE_DONE) {
                endCursor(st);
                break;
            }
            if (rc != SQLITE_ROW) {
                OraError e = session::sqlError(s, rc, st.vm);
                endCursor(st);
                st.rowsFetched = got;
                st.rowCount += got;
                return c.fail(e);
            }
            fromVm = true;
        } else if (st.cursor == Stmt::C_BUFFERED) {
            at = st.bufferedPos * stride;
            if (at >= st.buffered.size()) {
                endCursor(st);
                break;
            }
            fromVm = false;
        } else {
            // A cursor in C_NONE or C_END yields no rows; got stays below nrows, and the call then
            // reports no data.
            break;
        }
        sqlite3_int64 rowid = 0;
        bool haveRowid = false;
        for (size_t k = 0; k < nout; ++k) {
            Define& d = *out[k].d;
            int col = out[k].col;
            // Live column values are read straight from the current SQLite row, and buffered ones
            // from the copied cells.
            ValueView v = fromVm ? columnValue(st.vm, col) : cellValue(st.buffered[at + static_cast<size_t>(col)]);
            const ColumnInfo& ci = st.cols[static_cast<size_t>(col)];
            if (v.type == SQLITE_TEXT) {
                // Date columns, and expression text that isStoredDate recognizes, are formatted by
                // the session's SQL layer into dateText. v then points into dateText until the
                // next column reuses it.
                if (ci.date || (ci.expression && isStoredDate(v.p, v.n))) {
                    dateText.clear();
                    s.sql->formatDate(v.p, static_cast<size_t>(v.n), dateText);
                    v.p = dateText.data();
                    v.n = static_cast<int>(dateText.size());
                } else if (ci.type == SQLT_AFC && v.n < ci.size) {
                    // CHAR(n) values are blank-padded, as Oracle stores them
                    dateText.assign(v.p, static_cast<size_t>(v.n));
                    dateText.append(ci.size - static_cast<size_t>(v.n), ' ');
                    v.p = dateText.data();
                    v.n = static_cast<int>(dateText.size());
                }
            }
            WriteStatus w;
            if (d.dty == SQLT_BLOB || d.dty == SQLT_CLOB) {
                // The rowid is read once per row, from the hidden column at index ncols, and
                // shared by every LOB define of that row.
                if (st.lobRowid && !haveRowid) {
                    ValueView r = fromVm ? columnValue(st.vm, ncols) : cellValue(st.buffered[at + static_cast<size_t>(ncols)]);
                    haveRowid = r.type == SQLITE_INTEGER;
                    rowid = r.i;
                }
                OraError e;
                w = fillLocator(st, d, got, v, ci, rowid, haveRowid, e);
                if (e.code) {
                    st.rowsFetched = got;
                    st.rowCount += got;
                    return c.fail(e);
                }
            } else {
                // Fetch arrays are laid out row after row in elements of valueSz bytes: with
                // valueSz 20, row 3 is written at byte 60.
                char* dst = static_cast<char*>(d.valuep) + static_cast<size_t>(got) * static_cast<size_t>(d.valueSz);
                w = writeOut(v, d.dty, dst, d.valueSz, d.indp ? d.indp + got : nullptr,
                             d.rlenp ? d.rlenp + got : nullptr, nullptr, d.rcodep ? d.rcodep + got : nullptr,
                             st.scratch);
            }
            // A truncated value does not stop the fetch; it is reported as ORA-1406 after the last
            // row.
            if (w == W_TRUNCATED) {
                truncated = true;
            } else if (w != W_OK) {
                st.rowsFetched = got;
                st.rowCount += got;
                // On failure the buffered row still counts as consumed, just as a live row that
                // was already stepped past.
                if (!fromVm) ++st.bufferedPos;
                return c.fail(writeErrorCode(w));
            }
        }
        if (!fromVm) ++st.bufferedPos;
        ++got;
    }
    // rowsFetched holds this call's count, and rowCount accumulates across fetches of one
    // execution.
    st.rowsFetched = got;
    st.rowCount += got;
    // Running out of rows takes precedence over truncation: the caller gets ORA-1403 with
    // OCI_NO_DATA and reads rowsFetched to learn how many rows arrived.
    if (got < nrows) {
        c.err->set(1403, oraText(1403));
        return c.done(OCI_NO_DATA);
    }
    if (truncated) {
        c.err->set(1406, oraText(1406));
        return c.done(OCI_SUCCESS_WITH_INFO);
    }
    return c.done(OCI_SUCCESS);
}

// ---- special statements -------------------------------------------------------------

sword runSpecial(Stmt& st, const std::shared_ptr<LiveSession>& sp, Call& c) {
    LiveSession& s = *sp;
    OraError err;
    const Translation& t = st.tr;
    switch (t.special) {
    case Special::KillSession:
    case Special::DisconnectSession: {
        // args carry the session id and serial number as text; a missing argument becomes -1,
        // which bySid will not match.
        int sid = t.args.size() > 0 ? std::atoi(t.args[0].c_str()) : -1;
        int serial = t.args.size() > 1 ? std::atoi(t.args[1].c_str()) : -1;
        auto target = session::bySid(sid);
        // An unknown session, a serial number that does not match or a session that has already
        // ended is rejected with 30. A session cannot target itself (27).
        if (!target || target->serial != serial || target->ended) return c.fail(30);
        if (target.get() == &s) return c.fail(27);
        // The target is asked to end with 28 for a kill or 3113 for a disconnect.
        session::requestKill(target, t.special == Special::KillSession ? 28 : 3113);
        return c.done(OCI_SUCCESS);
    }
    case Special::SetEvents: {
        // A second argument of SYSTEM, in any case, applies the events system-wide instead of to
        // this session.
        bool system = t.args.size() > 1 && strcasecmp(t.args[1].c_str(), "SYSTEM") == 0;
        if (!faults::applyEvents(t.args.empty() ? std::string() : t.args[0], system, sp, err)) return c.fail(err);
        return c.done(OCI_SUCCESS);
    }
    default:
        // A special DDL statement first commits the session's open work, as DDL does.
        if (t.ddl && !session::commit(s, err)) return c.fail(err);
        if (!s.sql->runSpecial(t, err)) return c.fail(err);
        return c.done(OCI_SUCCESS);
    }
}

// ---- DML ---------------------------------------------------------------------------

sword executeDml(Stmt& st, LiveSession& s, ub4 iters, ub4 rowoff, ub4 mode, Call& c) {
    OraError err;
    std::vector<Bind*> occ, ret;
    // resolve splits the binds into input binds (occ) and returning binds (ret). OCI_NEED_DATA is
    // passed back as a normal result so the caller can supply data piecewise.
    if (sword r = binds::resolve(st, occ, ret, err)) return r == OCI_NEED_DATA ? c.done(r) : c.fail(err);
    st.rowCount = 0;
    st.executed = true;
    // An iteration count of zero fails with 24333, after rowCount has been reset.
    if (iters == 0) return c.fail(24333);
    bool writes = !sqlite3_stmt_readonly(st.vm);
    // DDL commits the pending transaction first; other writing statements begin or join a write
    // transaction.
    if (st.tr.ddl) {
        if (!session::commit(s, err)) return c.fail(err);
    } else if (writes) {
        if (!session::beginWrite(s, err)) return c.fail(err);
    }
    if (st.tr.usesVSession) session::refreshVSession(s);
    const int ncols = sqlite3_column_count(st.vm);
    std::vector<Cell> rows;
    // a failing iteration tells the error handle where it stands in the bound
    // arrays (counted from their first element, whatever the row offset)
    auto failRow = [&](ub4 i) {
        sword r = c.fail(err);
        if (c.err) c.err->dmlRowOffset = i;
        return r;
    };
    // Rows rowoff up to iters-1 run: with iters 5 and rowoff 2, rows 2, 3 and 4 run.
    for (ub4 i = rowoff; i < iters; ++i) {
        if (!binds::bindRow(st, occ, ret, i, err)) {
            sqlite3_reset(st.vm);
            return failRow(i);
        }
        rows.clear();
        if (st.rowSavepoints && writes && !session::exec(s, "SAVEPOINT ocilite_row", err)) {
            sqlite3_reset(st.vm);
            return failRow(i);
        }
        int rc = sqlite3_step(st.vm);
        // A LOCKED step while this session has registered statements is retried once, after their
        // cursors are buffered.
        if ((rc & 0xff) == SQLITE_LOCKED && !s.stmts.empty()) {
            // a cursor of this session reads the table (DROP, ALTER): keep its rows, then retry
            sqlite3_reset(st.vm);
            session::bufferCursors(s);
            rc = sqlite3_step(st.vm);
        }
        // Every step is run to completion. Returned rows are copied only when there are RETURNING
        // targets to deliver them to.
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st.vm)) {
            if (ret.empty()) continue;
            size_t at = rows.size();
            rows.resize(at + static_cast<size_t>(ncols));
            for (int k = 0; k < ncols; ++k) copyCell(st.vm, k, rows[at + static_cast<size_t>(k)]);
        }
        if (rc != SQLITE_DONE) {
            err = session::sqlError(s, rc, st.vm);
            sqlite3_reset(st.vm);
            // Rolling back to the savepoint removes rows a FAIL conflict left changed. This is
            // done only while a transaction is still open.
            if (st.rowSavepoints && writes && s.db && !sqlite3_get_autocommit(s.db))
                sqlite3_exec(s.db, "ROLLBACK TO ocilite_row; RELEASE ocilite_row", nullptr, nullptr, nullptr);
            return failRow(i);
        }
        if (st.rowSavepoints && writes) sqlite3_exec(s.db, "RELEASE ocilite_row", nullptr, nullptr, nullptr);
        // sqlite3_changes counts the rows of this step, so the total sums every iteration.
        if (writes && !st.tr.ddl) st.rowCount += static_cast<ub4>(sqlite3_changes(s.db));
        sqlite3_reset(st.vm);
        // Raising ddlCount makes every other statement of the session translate again on its next
        // execute.
        if (st.tr.ddl) ++s.ddlCount;
        if (!ret.empty() && !binds::deliver(st, ret, i, rows, static_cast<size_t>(ncols), err)) return failRow(i);
        // DDL runs only once, whatever the iteration count.
        if (st.tr.ddl) break;
    }
    // The commit runs only after every row has succeeded.
    if ((mode & OCI_COMMIT_ON_SUCCESS) && !session::commit(s, err)) return c.fail(err);
    return c.done(OCI_SUCCESS);
}

}  // namespace

// ---- entry points ---------------------------------------------------------------------

extern "C" sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language,
                                ub4 mode) {
    Call c(E_OCIStmtPrepare);
    c.arg("stmt", stmtp).text("sql", reinterpret_cast<const char*>(stmt), stmt_len).arg("language", language).hex("mode", mode);
    auto st = registry::get<Stmt>(stmtp, OCI_HTYPE_STMT);
    if (!st || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    sword out;
    if (c.injected(nullptr, &out)) return out;
    // A null text with a nonzero length is rejected before the old state is touched.
    if (!stmt && stmt_len) return c.fail(24333);
    // release the previous text's state, binds and defines
    if (st->session) {
        std::lock_guard<std::recursive_mutex> l(st->session->mutex);
        statement::detach(*st);
    }
    for (auto& b : st->binds) registry::release(reinterpret_cast<void*>(b->addr));
    for (auto& d : st->defines)
        if (d) registry::release(reinterpret_cast<void*>(d->addr));
    // Parameter descriptors made by OCIParamGet are children of the statement and are released
    // together with its binds and defines.
    for (auto& p : registry::children(st->addr)) registry::release(reinterpret_cast<void*>(p->addr));
    st->binds.clear();
    st->defines.clear();
    std::string text(reinterpret_cast<const char*>(stmt ? stmt : reinterpret_cast<const OraText*>("")), stmt_len);
    // The text is cut at the first NUL, so a length that counts a terminator gives the same
    // statement.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    st->text = std::move(text);
    st->calls.clear();
    st->prepared = true;
    st->scanned = false;
    st->described = false;
    st->executed = false;
    st->cols.clear();
    st->rowCount = 0;
    st->rowsFetched = 0;
    (void)language;
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                                const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode) {
    Call c(E_OCIStmtExecute);
    c.arg("svc", svchp).arg("stmt", stmtp).arg("iters", iters).arg("rowoff", rowoff).hex("mode", mode);
    (void)snap_in;
    (void)snap_out;
    auto svc = registry::get<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    auto st = registry::get<Stmt>(stmtp, OCI_HTYPE_STMT);
    if (!svc || !st || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    // every execution starts counting afresh, also one that fails before its
    // first row or is still executing: the caller reads how far it came
    st->rowCount = 0;
    st->rowsFetched = 0;
    auto sp = svc->state();
    sword out;
    if (c.injected(sp.get(), &out)) return out;
    if (!sp) return c.fail(1012);
    if (!st->prepared) return c.fail(1003);
    // A statement moved to another session is detached from the old one under that session's
    // mutex.
    if (st->session && st->session != sp) {
        std::lock_guard<std::recursive_mutex> l(st->session->mutex);
        statement::detach(*st);
        st->session.reset();
    }
    session::Use use(sp);
    // use.blocked returns the result for a call that may not proceed on this session right now.
    if (use.blocked(c, st->addr, out)) return out;
    LiveSession& s = *sp;
    st->session = sp;
    OraError err;

    // COMMIT and ROLLBACK sent as statements
    if (int tx = transactionStatement(st->text)) {
        bool ok = tx == 1 ? session::commit(s, err) : session::rollback(s, err);
        st->rowCount = 0;
        st->executed = true;
        st->isQuery = false;
        st->cols.clear();
        st->described = true;
        return ok ? c.done(OCI_SUCCESS) : c.fail(err);
    }
    // Pending LOB writes are flushed first, so this statement sees them.
    if (!session::flushLobs(s, err)) return c.fail(err);
    // A cursor left open from an earlier execution is reset and closed before running again.
    if (st->cursor == Stmt::C_OPEN) {
        sqlite3_reset(st->vm);
        st->cursor = Stmt::C_NONE;
    }
    st->buffered.clear();
    st->bufferedPos = 0;
    if (!prepareVm(*st, s, err)) return c.fail(err);

    if (st->tr.special != Special::None) {
        st->isQuery = false;
        st->cols.clear();
        st->described = true;
        st->rowCount = 0;
        if (mode & (OCI_DESCRIBE_ONLY | OCI_PARSE_ONLY)) return c.done(OCI_SUCCESS);
        st->executed = true;
        sword r = runSpecial(*st, sp, c);
        if (r == OCI_SUCCESS && (mode & OCI_COMMIT_ON_SUCCESS) && !session::commit(s, err)) return c.fail(err);
        return r;
    }
    if (!st->described) describe(*st, s);
    // Describe-only and parse-only modes stop after describing, leaving no open cursor and no
    // execution.
    if (mode & (OCI_DESCRIBE_ONLY | OCI_PARSE_ONLY)) {
        st->executed = false;
        st->cursor = Stmt::C_NONE;
        return c.done(OCI_SUCCESS);
    }
    if (!st->isQuery) return executeDml(*st, s, iters, rowoff, mode, c);

    // a query
    std::vector<Bind*> occ, ret;
    if (sword r = binds::resolve(*st, occ, ret, err)) return r == OCI_NEED_DATA ? c.done(r) : c.fail(err);
    // FOR UPDATE opens a write transaction and stamps the cursor with it; OCIStmtFetch refuses to
    // continue once that transaction has ended.
    if (st->tr.forUpdate && !session::beginWrite(s, err)) return c.fail(err);
    st->txn = st->tr.forUpdate ? session::openTransaction(s) : 0;
    if (st->tr.usesVSession) session::refreshVSession(s);
    sqlite3_reset(st->vm);
    // Queries bind only the first row of the bound arrays.
    if (!binds::bindRow(*st, occ, ret, 0, err)) return c.fail(err);
    st->rowCount = 0;
    st->rowsFetched = 0;
    st->executed = true;
    st->cursor = Stmt::C_OPEN;
    // the commit asked for ends the session's pending work; the query reads on
    if ((mode & OCI_COMMIT_ON_SUCCESS) && !session::commit(s, err)) return c.fail(err);
    // An iteration count of zero only opens the cursor; otherwise the first iters rows are fetched
    // at once.
    if (iters == 0) return c.done(OCI_SUCCESS);
    return fetchRows(*st, s, iters, c);
}

extern "C" sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode) {
    Call c(E_OCIStmtFetch);
    c.arg("stmt", stmtp).arg("nrows", nrows).arg("orientation", orientation).hex("mode", mode);
    auto st = registry::get<Stmt>(stmtp, OCI_HTYPE_STMT);
    if (!st || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    auto sp = st->session;
    sword out;
    if (c.injected(sp.get(), &out)) return out;
    if (!sp) return c.fail(24338);
    session::Use use(sp);
    if (use.blocked(c, st->addr, out)) return out;
    if (!st->executed || !st->isQuery) return c.fail(24338);
    // A fetch of zero rows closes the cursor and succeeds.
    if (nrows == 0) {   // cancels the cursor
        endCursor(*st);
        return c.done(OCI_SUCCESS);
    }
    // a cursor past its end or cancelled, and a SELECT ... FOR UPDATE whose
    // transaction (and so its row locks) has ended, fetch no more
    if (st->cursor == Stmt::C_END) return c.fail(1002);
    // The locks of a FOR UPDATE cursor end with the transaction it was stamped with, so any other
    // current transaction means ORA-1002.
    if (st->tr.forUpdate && st->txn != session::openTransaction(*sp)) return c.fail(1002);
    OraError err;
    // Pending LOB writes are flushed so fetched rows include them.
    if (!session::flushLobs(*sp, err)) return c.fail(err);
    return fetchRows(*st, *sp, nrows, c);
}

extern "C" sword OCIParamGet(const dvoid* hndlp, ub4 htype, OCIError* errhp, dvoid** parmdpp, ub4 pos) {
    Call c(E_OCIParamGet);
    c.arg("handle", hndlp).arg("htype", htype).arg("pos", pos);
    auto st = htype == OCI_HTYPE_STMT ? registry::get<Stmt>(hndlp, OCI_HTYPE_STMT) : nullptr;
    if (!st || !parmdpp || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    sword out;
    if (c.injected(st->session.get(), &out)) return out;
    if (!st->described) return c.fail(24338);
    // pos counts from 1, so pos 1 returns the first column. A statement with no columns rejects
    // every position.
    if (pos < 1 || pos > st->cols.size()) return c.fail(24334);
    auto p = std::make_shared<Param>();
    p->col = st->cols[pos - 1];
    p->env = st->env;
    // The descriptor holds its own copy of the column and is registered as a child of the
    // statement, which OCIStmtPrepare later releases.
    void* a = registry::add(p, st->addr);
    if (!a) return c.fail(24334);
    *parmdpp = a;
    return c.done(OCI_SUCCESS);
}
