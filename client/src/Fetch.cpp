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

Shape shapeOf(const ColumnInfo& ci) {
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
        err.code = 22275;
        err.text = oraText(22275);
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

}  // namespace

void ocilite::statement::endCursor(Stmt& st) {
    if (st.cursor == Stmt::C_OPEN && st.vm) sqlite3_reset(st.vm);
    st.cursor = Stmt::C_END;
    st.buffered.clear();
    st.bufferedPos = 0;
}

// Fetches up to `nrows` rows into the defines.
sword ocilite::statement::fetchRows(Stmt& st, LiveSession& s, ub4 nrows, Call& c) {
    struct Out {
        Define* d;
        int col;
        Shape shape;
    };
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
                if (static_cast<int>(d->pos) > ncols) return c.fail(1007);
                const int col = static_cast<int>(d->pos) - 1;
                out[nout++] = Out{d.get(), col, shapeOf(st.cols[static_cast<size_t>(col)])};
            }
    }
    if (nout == 0 && nrows > 0 && st.cursor != Stmt::C_END) return c.fail(24374);

    const size_t stride = static_cast<size_t>(st.vm ? sqlite3_column_count(st.vm) : ncols);
    ub4 got = 0;
    bool truncated = false;
    std::string work;   // a value rewritten by present()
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
            break;
        }
        sqlite3_int64 rowid = 0;
        bool haveRowid = false;
        for (size_t k = 0; k < nout; ++k) {
            Define& d = *out[k].d;
            int col = out[k].col;
            const ColumnInfo& ci = st.cols[static_cast<size_t>(col)];
            const ValueView v = present(fromVm ? columnValue(st.vm, col)
                                               : cellValue(st.buffered[at + static_cast<size_t>(col)]),
                                        out[k].shape, ci, *s.sql, work);
            WriteStatus w;
            if (d.dty == SQLT_BLOB || d.dty == SQLT_CLOB) {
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
                char* dst = static_cast<char*>(d.valuep) + static_cast<size_t>(got) * static_cast<size_t>(d.valueSz);
                w = writeOut(v, d.dty, dst, d.valueSz, d.indp ? d.indp + got : nullptr,
                             d.rlenp ? d.rlenp + got : nullptr, nullptr, d.rcodep ? d.rcodep + got : nullptr,
                             st.scratch);
            }
            if (w == W_TRUNCATED) {
                truncated = true;
            } else if (w != W_OK) {
                st.rowsFetched = got;
                st.rowCount += got;
                if (!fromVm) ++st.bufferedPos;
                return c.fail(writeErrorCode(w));
            }
        }
        if (!fromVm) ++st.bufferedPos;
        ++got;
    }
    st.rowsFetched = got;
    st.rowCount += got;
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
