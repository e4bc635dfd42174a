// Fetching the rows of a query into the defines: OCIStmtFetch, and the
// rows an execution with iterations fetches.
#include "StatementHandle.h"

#include "Call.h"
#include "Convert.h"
#include "Messages.h"
#include "Session.h"
#include "Utf8.h"

#include <cstdint>
#include <vector>

using namespace ocilite;

namespace {

// How the values of a column are handed out.
enum class Shape : uint8_t {
    AsIs,
    Date,        // a DATE column: stored dates in the session's format
    MaybeDate,   // an expression: a value in the stored DATE form is a date
    Char,        // CHAR(n): blank-padded to n, as Oracle stores it
};

// A DATE defined as SQLT_DAT keeps its stored form, which becomes Oracle's
// seven bytes.
Shape shapeOf(const ColumnInfo& ci, ub2 dty) {
    if (dty == SQLT_DAT) return Shape::AsIs;
    if (ci.date) return Shape::Date;
    if (ci.expression) return Shape::MaybeDate;
    return ci.type == SQLT_AFC ? Shape::Char : Shape::AsIs;
}

// The blanks that pad a CHAR value to its column's length, in bytes or in
// characters.
size_t padding(const ValueView& v, const ColumnInfo& ci) {
    size_t have = static_cast<size_t>(v.n);
    if (ci.charUsed) have = charCount(v.p, have);
    const size_t want = ci.charUsed ? ci.charSize : ci.size;
    return have < want ? want - have : 0;
}

// A fetched value as Oracle hands it out; a rewritten one lives in `work`.
ValueView present(ValueView v, Shape shape, const ColumnInfo& ci, const SqlSession& sql, std::string& work) {
    if (v.type != SQLITE_TEXT || shape == Shape::AsIs) return v;
    const size_t blanks = shape == Shape::Char ? padding(v, ci) : 0;
    if (shape == Shape::Date || (shape == Shape::MaybeDate && isStoredDate(v.p, v.n))) {
        work.clear();
        sql.formatDate(v.p, static_cast<size_t>(v.n), work);
    } else if (blanks > 0) {
        work.assign(v.p, static_cast<size_t>(v.n));
        work.append(blanks, ' ');
    } else {
        return v;
    }
    v.p = work.data();
    v.n = static_cast<int>(work.size());
    return v;
}

// Fills one LOB locator of a define from the current row.
WriteStatus fillLocator(Stmt& st, Define& d, ub4 row, const ValueView& v, const ColumnInfo& ci,
                        sqlite3_int64 rowid, bool haveRowid, OraError& err) {
    OCILobLocator* lp = static_cast<OCILobLocator**>(d.valuep)[row];
    auto loc = registry::get<LobLocator>(lp, OCI_DTYPE_LOB);
    if (!loc) {
        err = oraError(22275);
        return W_UNSUPPORTED;
    }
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
        if (v.type == SQLITE_INTEGER) appendInteger(v.i, loc->data);
        else appendNumber(v.d, loc->data);
    }
    loc->session = st.session;
    loc->table = ci.table;
    loc->column = ci.origin;
    loc->hasRowid = haveRowid && !ci.table.empty();
    loc->rowid = rowid;
    loc->forUpdate = st.tr.forUpdate;
    loc->txn = st.tr.forUpdate ? session::openTransaction(*st.session) : 0;
    loc->dirty = false;
    // A new value ends what was known of, or in progress on, the old one.
    loc->markChars = loc->markByte = 0;
    loc->reading = loc->writing = false;
    if (d.indp) d.indp[row] = 0;
    if (d.rlenp) d.rlenp[row] = 0;
    if (d.rcodep) d.rcodep[row] = 0;
    return W_OK;
}

// A fetch's counters: the rows of this call, and of the cursor so far.
void counted(Stmt& st, ub4 got) {
    st.rowsFetched = got;
    st.rowCount += got;
}

enum class Step { Row, End, Failed };

// One fetch: the defines with the column and presentation of each, worked
// out once per fetch and not per value, and the row being written.
class FetchPass {
public:
    FetchPass(Stmt& st, LiveSession& s)
        : _st(st), _s(s), _ncols(static_cast<int>(st.cols.size())),
          _stride(static_cast<size_t>(st.vm ? sqlite3_column_count(st.vm) : _ncols)) {}
    FetchPass(const FetchPass&) = delete;
    FetchPass& operator=(const FetchPass&) = delete;

    // Lists the defines; false when one is past the select list.
    bool gather() {
        size_t want = 0;
        for (auto& d : _st.defines)
            if (d) ++want;
        if (want > kFixed) {
            _more.resize(want);
            _out = _more.data();
        }
        for (auto& d : _st.defines)
            if (d) {
                if (static_cast<int>(d->pos) > _ncols) return false;
                const int col = static_cast<int>(d->pos) - 1;
                _out[_nout++] = Out{d.get(), col, shapeOf(_st.cols[static_cast<size_t>(col)], d->dty)};
            }
        return true;
    }
    bool noDefines() const { return _nout == 0; }

    // Moves the cursor to its next row; Failed with `e` when SQLite fails
    // (the cursor then ends too).
    Step next(OraError& e) {
        if (_st.cursor == Stmt::C_OPEN) {
            const int rc = sqlite3_step(_st.vm);
            if (rc == SQLITE_ROW) {
                _fromVm = true;
                return Step::Row;
            }
            if (rc != SQLITE_DONE) e = session::sqlError(_s, rc, _st.vm);
            statement::endCursor(_st);
            return rc == SQLITE_DONE ? Step::End : Step::Failed;
        }
        if (_st.cursor == Stmt::C_BUFFERED) {
            _at = _st.bufferedPos * _stride;
            if (_at < _st.buffered.size()) {
                _fromVm = false;
                return Step::Row;
            }
            statement::endCursor(_st);
        }
        return Step::End;
    }

    // Writes the current row into row `row` of the defines: W_OK, W_TRUNCATED
    // when a value was cut, else the failure (with `e` for a LOB locator's).
    WriteStatus writeRow(ub4 row, OraError& e) {
        WriteStatus result = W_OK;
        sqlite3_int64 rowid = 0;
        bool haveRowid = false;
        for (size_t k = 0; k < _nout; ++k) {
            Define& d = *_out[k].d;
            const int col = _out[k].col;
            const ColumnInfo& ci = _st.cols[static_cast<size_t>(col)];
            const ValueView v = present(value(col), _out[k].shape, ci, *_s.sql, _work);
            WriteStatus w;
            if (d.dty == SQLT_BLOB || d.dty == SQLT_CLOB) {
                if (_st.lobRowid && !haveRowid) {
                    const ValueView r = value(_ncols);
                    haveRowid = r.type == SQLITE_INTEGER;
                    rowid = r.i;
                }
                w = fillLocator(_st, d, row, v, ci, rowid, haveRowid, e);
            } else {
                char* dst = static_cast<char*>(d.valuep) + static_cast<size_t>(row) * static_cast<size_t>(d.valueSz);
                w = writeOut(v, d.dty, dst, d.valueSz, d.indp ? d.indp + row : nullptr,
                             d.rlenp ? d.rlenp + row : nullptr, nullptr, d.rcodep ? d.rcodep + row : nullptr,
                             _st.scratch);
            }
            if (w == W_TRUNCATED) result = W_TRUNCATED;
            else if (w != W_OK) return w;
        }
        return result;
    }

    // The current row is handed out: a row in memory is not offered again.
    void consumed() {
        if (!_fromVm) ++_st.bufferedPos;
    }

private:
    struct Out {
        Define* d;
        int col;
        Shape shape;
    };
    static constexpr size_t kFixed = 64;   // defines listed without allocating

    ValueView value(int col) const {
        return _fromVm ? columnValue(_st.vm, col) : cellValue(_st.buffered[_at + static_cast<size_t>(col)]);
    }

    Stmt& _st;
    LiveSession& _s;
    const int _ncols;
    const size_t _stride;   // values a row in memory
    Out _fixed[kFixed];
    std::vector<Out> _more;
    Out* _out = _fixed;
    size_t _nout = 0;
    bool _fromVm = false;   // the current row: SQLite's, or the one at _at in memory
    size_t _at = 0;
    std::string _work;      // a value rewritten by present()
};

}  // namespace

void ocilite::statement::endCursor(Stmt& st) {
    if (st.cursor == Stmt::C_OPEN && st.vm) sqlite3_reset(st.vm);
    st.cursor = Stmt::C_END;
    st.buffered.clear();
    st.bufferedPos = 0;
}

// Fetches up to `nrows` rows into the defines.
sword ocilite::statement::fetchRows(Stmt& st, LiveSession& s, ub4 nrows, Call& c) {
    FetchPass pass(st, s);
    if (!pass.gather()) return c.fail(1007);
    if (pass.noDefines() && nrows > 0 && st.cursor != Stmt::C_END) return c.fail(24374);
    ub4 got = 0;
    bool truncated = false;
    OraError e;
    for (; got < nrows; ++got) {
        const Step step = pass.next(e);
        if (step == Step::End) break;
        if (step == Step::Failed) {
            counted(st, got);
            return c.fail(e);
        }
        const WriteStatus w = pass.writeRow(got, e);
        if (w != W_OK && w != W_TRUNCATED) {
            counted(st, got);
            if (e.code) return c.fail(e);
            pass.consumed();
            return c.fail(writeErrorCode(w));
        }
        truncated = truncated || w == W_TRUNCATED;
        pass.consumed();
    }
    counted(st, got);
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
    if (nrows == 0) {   // cancels the cursor
        statement::endCursor(*st);
        return c.done(OCI_SUCCESS);
    }
    // a cursor past its end or cancelled, and a SELECT ... FOR UPDATE whose
    // transaction (and so its row locks) has ended, fetch no more
    if (st->cursor == Stmt::C_END) return c.fail(1002);
    if (st->tr.forUpdate && st->txn != session::openTransaction(*sp)) return c.fail(1002);
    OraError err;
    if (!session::flushLobs(*sp, err)) return c.fail(err);
    return statement::fetchRows(*st, *sp, nrows, c);
}
