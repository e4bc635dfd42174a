// Preparing and executing statements: OCIStmtPrepare, OCIStmtExecute, the
// translation and SQLite preparation of a text, DML with iterations, and
// the statements the client carries out itself.
#include "StatementHandle.h"

#include "Call.h"
#include "Convert.h"
#include "Messages.h"
#include "Session.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

using namespace ocilite;

namespace {

bool hasLobDefine(const Stmt& st) {
    for (auto& d : st.defines)
        if (d && (d->dty == SQLT_BLOB || d->dty == SQLT_CLOB)) return true;
    return false;
}

// SQLite undoes a failing statement by itself, as Oracle does, except where
// FAIL conflict handling (ON CONFLICT FAIL, OR FAIL, RAISE(FAIL) in a
// trigger) keeps the rows changed before the failure: statements that may
// meet it run each row in a savepoint.
bool needsRowSavepoints(const Stmt& st, LiveSession& s) {
    if (st.tr.conflictFail) return true;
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

bool prepareVm(Stmt& st, LiveSession& s, OraError& err);

// Translates the text, again when the schema changed since its translation
// (the translation may depend on it); false with the translation's error.
bool translation(Stmt& st, LiveSession& s, OraError& err) {
    if (st.translated && st.trDdlCount != s.ddlCount && st.cursor != Stmt::C_OPEN) {
        st.translated = false;
        st.described = false;
    }
    if (!st.translated) {
        statement::finalizeVm(st);
        auto translate = [&] {
            st.trDdlCount = s.ddlCount;
            st.trError = OraError();
            st.trFailed = !s.sql->translate(st.text.data(), st.text.size(), st.calls, st.tr, st.trError);
        };
        translate();
        // V$SESSION is made by its first use: a text read before it was
        // there is read again, to know the types of its columns
        if (st.tr.usesVSession && session::makeVSession(s)) translate();
        st.translated = true;
        if (st.trFailed && st.trError.code == 0) st.trError = oraError(900);
    }
    if (st.trFailed) err = st.trError;
    return !st.trFailed;
}

// Prepares `text` as the statement's SQLite statement and answers SQLite's
// code; `more`: whether text other than blanks and ';' follows what SQLite
// prepared (a second statement).
int prepareText(Stmt& st, LiveSession& s, const std::string& text, bool& more) {
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(s.db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st.vm, &tail);
    while (tail && *tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';')) ++tail;
    more = tail && *tail;
    return rc;
}

// The translated text with the character values of `st.vmSides` read as
// NUMBERs; `fromPos` moves with the text before it.
std::string numbersRead(const Stmt& st, size_t& fromPos) {
    static const char kOpen[] = "ora_number(";
    const std::vector<Translation::CharacterSide>& sides = st.tr.characterSides;
    std::vector<std::pair<size_t, bool>> at;  // where a reading opens (true) or closes
    for (size_t k = 0; k < sides.size(); ++k) {
        bool first = st.vmSides[k];  // a value that several occurrences meet is read once
        for (size_t j = 0; j < k && first; ++j)
            first = !(st.vmSides[j] && sides[j].start == sides[k].start && sides[j].end == sides[k].end);
        if (!first) continue;
        at.emplace_back(sides[k].start, true);
        at.emplace_back(sides[k].end, false);
    }
    std::sort(at.begin(), at.end(), [](const std::pair<size_t, bool>& a, const std::pair<size_t, bool>& b) {
        return a.first < b.first || (a.first == b.first && !a.second && b.second);
    });
    const std::string& sql = st.tr.sql;
    std::string out;
    out.reserve(sql.size() + at.size() * sizeof kOpen);
    size_t from = 0, shift = 0;
    for (const auto& p : at) {
        out.append(sql, from, p.first - from);
        const char* add = p.second ? kOpen : ")";
        out += add;
        if (fromPos != std::string::npos && p.first <= fromPos) shift += std::strlen(add);
        from = p.first;
    }
    out.append(sql, from, std::string::npos);
    if (fromPos != std::string::npos) fromPos += shift;
    return out;
}

// Prepares the SQLite statement of the translated text (with the character
// values of `st.vmSides` read as NUMBERs): with the rowid of each row after
// the select list when the query's LOB locators may write.
bool compileVm(Stmt& st, LiveSession& s, bool wantRowid, OraError& err) {
    int rc = SQLITE_ERROR;
    bool more = false;
    st.lobRowid = false;
    size_t fromPos = st.tr.fromPos;
    std::string read;
    if (!st.vmSides.empty()) read = numbersRead(st, fromPos);
    const std::string& text = st.vmSides.empty() ? st.tr.sql : read;
    if (st.tr.usesVSession) session::refreshVSession(s);
    if (wantRowid && fromPos != std::string::npos) {
        const std::string withRowid = text.substr(0, fromPos) + ", _rowid_ " + text.substr(fromPos);
        rc = prepareText(st, s, withRowid, more);
        if (rc == SQLITE_OK && st.vm) st.lobRowid = true;
        else if (st.vm) { sqlite3_finalize(st.vm); st.vm = nullptr; }
    }
    if (!st.vm) {
        for (int attempt = 0;; ++attempt) {
            rc = prepareText(st, s, text, more);
            if (rc == SQLITE_OK || attempt > 0 || (rc & 0xff) != SQLITE_LOCKED) break;
            session::bufferCursors(s);
        }
        if (rc != SQLITE_OK) {
            if (st.vm) sqlite3_finalize(st.vm);
            st.vm = nullptr;
            if (callsStoredFunction(st, s)) return prepareVm(st, s, err);
            err = session::sqlError(s, rc);
            return false;
        }
        if (!st.vm) {   // nothing but blanks or comments
            err = oraError(900);
            return false;
        }
    }
    if (more) {
        sqlite3_finalize(st.vm);
        st.vm = nullptr;
        err = oraError(911);
        return false;
    }
    return true;
}

// Translates the text and prepares the SQLite statement on the session.
bool prepareVm(Stmt& st, LiveSession& s, OraError& err) {
    if (!translation(st, s, err)) return false;
    if (st.tr.special != Special::None) return true;
    bool wantRowid = st.tr.forUpdate && hasLobDefine(st);
    if (st.vm && st.lobRowid != wantRowid && st.cursor != Stmt::C_OPEN) {
        statement::finalizeVm(st);
        st.described = false;
    }
    if (st.vm) return true;
    if (!compileVm(st, s, wantRowid, err)) return false;
    st.isQuery = st.tr.stmtType == OCI_STMT_SELECT ||
                 (st.tr.stmtType == 0 && sqlite3_column_count(st.vm) > 0 && sqlite3_stmt_readonly(st.vm) &&
                  st.tr.returningInto.empty());
    st.described = false;
    st.rowSavepoints = !st.isQuery && !st.tr.ddl && needsRowSavepoints(st, s);
    s.stmts.insert(&st);
    return true;
}

// Where numbers are bound beside character values (Translation::
// characterSides), Oracle reads those values as NUMBERs: the statement runs
// the text that reads each value met by numbers alone as a NUMBER, prepared
// once and kept beside the text run before.  A text bound there, as the Tcl
// layer binds every value, keeps the comparison of text and its index.
bool sidesForBinds(Stmt& st, LiveSession& s, const std::vector<Bind*>& occ, OraError& err) {
    const std::vector<Translation::CharacterSide>& sides = st.tr.characterSides;
    std::vector<bool>& want = st.wantSides;
    want.assign(sides.size(), true);
    bool any = false;
    for (const Translation::CharacterSide& side : sides) {
        const ub2 dty = occ[side.occurrence]->dty;
        if (dty == SQLT_INT || dty == SQLT_UIN || dty == SQLT_FLT) continue;
        for (size_t j = 0; j < sides.size(); ++j)
            if (sides[j].start == side.start && sides[j].end == side.end) want[j] = false;
    }
    for (const bool w : want) any = any || w;
    if (!any) want.clear();
    if (want == st.vmSides) return true;
    std::swap(st.vm, st.spareVm);
    st.vmSides.swap(st.spareSides);
    std::swap(st.lobRowid, st.spareLobRowid);
    if (st.vm && want == st.vmSides) return true;
    if (st.vm) sqlite3_finalize(st.vm);
    st.vm = nullptr;
    st.vmSides = want;
    if (!compileVm(st, s, st.tr.forUpdate && hasLobDefine(st), err)) {
        statement::finalizeVm(st);
        return false;
    }
    // a stored function called by its bare name had the text translated again
    return st.vmSides == want || sidesForBinds(st, s, occ, err);
}

// ---- special statements -------------------------------------------------------------

sword runSpecial(Stmt& st, const std::shared_ptr<LiveSession>& sp, Call& c) {
    LiveSession& s = *sp;
    OraError err;
    const Translation& t = st.tr;
    switch (t.special) {
    case Special::KillSession:
    case Special::DisconnectSession: {
        int sid = t.args.size() > 0 ? std::atoi(t.args[0].c_str()) : -1;
        int serial = t.args.size() > 1 ? std::atoi(t.args[1].c_str()) : -1;
        auto target = session::bySid(sid);
        if (!target || target->serial != serial || target->ended) return c.fail(30);
        if (target.get() == &s) return c.fail(27);
        session::requestKill(target, t.special == Special::KillSession ? 28 : 3113);
        return c.done(OCI_SUCCESS);
    }
    case Special::SetEvents: {
        bool system = t.args.size() > 1 && strcasecmp(t.args[1].c_str(), "SYSTEM") == 0;
        if (!faults::applyEvents(t.args.empty() ? std::string() : t.args[0], system, sp, err)) return c.fail(err);
        return c.done(OCI_SUCCESS);
    }
    default:
        if (t.ddl && !session::commit(s, err)) return c.fail(err);
        if (!s.sql->runSpecial(t, err)) return c.fail(err);
        if (t.ddl) ++s.ddlCount;
        return c.done(OCI_SUCCESS);
    }
}

// ---- DML ---------------------------------------------------------------------------

// One iteration of a DML statement in SQLite, stepped to its end; the rows it
// returns go into `rows` when `returning`.  A guarded iteration (see
// executeDml) runs to its end whatever break comes, and fails at once when
// one came before it; the `marked` one is undone when a break came while it
// ran.  false with `err`, the SQLite statement reset.
bool stepRow(Stmt& st, LiveSession& s, bool writes, bool guarded, bool marked, bool returning, int ncols,
             std::vector<Cell>& rows, OraError& err) {
    auto fail = [&] {
        sqlite3_reset(st.vm);
        return false;
    };
    if (guarded && session::breakPending(s)) {
        err = oraError(1013);
        return fail();
    }
    if (marked && !session::statementMark(s, session::Mark::Take, err)) return fail();
    const bool rowMark = st.rowSavepoints && writes;
    if (rowMark && !session::exec(s, "SAVEPOINT ocilite_row", err)) {
        OraError ignored;
        if (marked) session::statementMark(s, session::Mark::Release, ignored);
        return fail();
    }
    session::Guard guard(s, guarded);
    int rc = sqlite3_step(st.vm);
    if ((rc & 0xff) == SQLITE_LOCKED && !s.stmts.empty()) {
        // a cursor of this session reads the table (DROP, ALTER): keep its rows, then retry
        sqlite3_reset(st.vm);
        session::bufferCursors(s);
        rc = sqlite3_step(st.vm);
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st.vm)) {
        if (!returning) continue;
        size_t at = rows.size();
        rows.resize(at + static_cast<size_t>(ncols));
        for (int k = 0; k < ncols; ++k) copyCell(st.vm, k, rows[at + static_cast<size_t>(k)]);
    }
    if (rc != SQLITE_DONE) {
        err = session::sqlError(s, rc, st.vm);
        sqlite3_reset(st.vm);
        if (rowMark && s.db && !sqlite3_get_autocommit(s.db))
            sqlite3_exec(s.db, "ROLLBACK TO ocilite_row; RELEASE ocilite_row", nullptr, nullptr, nullptr);
        // its own error undid the statement; a kill took the savepoint with
        // the whole transaction
        OraError ignored;
        if (marked && s.db && !sqlite3_get_autocommit(s.db))
            session::statementMark(s, session::Mark::Release, ignored);
        return false;
    }
    if (rowMark) sqlite3_exec(s.db, "RELEASE ocilite_row", nullptr, nullptr, nullptr);
    if (marked) {
        const bool broken = session::breakPending(s);
        if (!session::statementMark(s, broken ? session::Mark::Undo : session::Mark::Release, err) || broken) {
            if (broken) err = oraError(1013);
            return fail();
        }
    }
    return true;
}

sword executeDml(Stmt& st, LiveSession& s, ub4 iters, ub4 rowoff, ub4 mode, Call& c) {
    OraError err;
    std::vector<Bind*> occ, ret;
    if (sword r = binds::resolve(st, occ, ret, err)) return r == OCI_NEED_DATA ? c.done(r) : c.fail(err);
    if (!st.tr.characterSides.empty() && !sidesForBinds(st, s, occ, err)) return c.fail(err);
    st.rowCount = 0;
    st.executed = true;
    if (iters == 0) return c.fail(24333);
    bool writes = !sqlite3_stmt_readonly(st.vm);
    // A break interrupts SQLite's work at once, and an interrupted write
    // undoes the whole transaction.  So a write that finds work of the
    // transaction before it (the transaction's, or its own earlier rows)
    // runs to its end whatever break comes (LiveSession::guarded): a break
    // met then ends the statement before its next row, or undoes its last
    // row (a savepoint before it) and fails it, as Oracle undoes a cancelled
    // statement alone.
    bool earlier = false;
    if (st.tr.ddl) {
        if (!session::commit(s, err)) return c.fail(err);
    } else if (writes) {
        earlier = s.inTxn && !sqlite3_get_autocommit(s.db);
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
    for (ub4 i = rowoff; i < iters; ++i) {
        if (!binds::bindRow(st, occ, ret, i, err)) {
            sqlite3_reset(st.vm);
            return failRow(i);
        }
        rows.clear();
        const bool guarded = writes && !st.tr.ddl && (earlier || i > rowoff);
        if (!stepRow(st, s, writes, guarded, guarded && i + 1 == iters, !ret.empty(), ncols, rows, err))
            return failRow(i);
        if (writes && !st.tr.ddl) st.rowCount += static_cast<ub4>(sqlite3_changes(s.db));
        sqlite3_reset(st.vm);
        if (st.tr.ddl) ++s.ddlCount;
        if (!ret.empty() && !binds::deliver(st, ret, i, rows, static_cast<size_t>(ncols), err)) return failRow(i);
        if (st.tr.ddl) break;
    }
    if ((mode & OCI_COMMIT_ON_SUCCESS) && !session::commit(s, err)) return c.fail(err);
    return c.done(OCI_SUCCESS);
}

// COMMIT, ROLLBACK, SAVEPOINT and ROLLBACK TO sent as statements.
sword executeTransaction(Stmt& st, LiveSession& s, ub4 mode, Call& c) {
    OraError err;
    bool ok = false;
    switch (st.transaction) {
    case SqlSession::kCommit: ok = session::commit(s, err); break;
    case SqlSession::kRollback: ok = session::rollback(s, err); break;
    case SqlSession::kSavepoint: ok = session::setSavepoint(s, st.savepoint, err); break;
    default: ok = session::rollbackToSavepoint(s, st.savepoint, err); break;
    }
    if (ok && (mode & OCI_COMMIT_ON_SUCCESS)) ok = session::commit(s, err);
    st.rowCount = 0;
    st.executed = true;
    st.isQuery = false;
    st.cols.clear();
    st.described = true;
    return ok ? c.done(OCI_SUCCESS) : c.fail(err);
}

// A statement the client carries out itself.
sword executeSpecial(Stmt& st, const std::shared_ptr<LiveSession>& sp, ub4 mode, Call& c) {
    st.isQuery = false;
    st.cols.clear();
    st.described = true;
    st.rowCount = 0;
    if (mode & (OCI_DESCRIBE_ONLY | OCI_PARSE_ONLY)) return c.done(OCI_SUCCESS);
    st.executed = true;
    sword r = runSpecial(st, sp, c);
    OraError err;
    if (r == OCI_SUCCESS && (mode & OCI_COMMIT_ON_SUCCESS) && !session::commit(*sp, err)) return c.fail(err);
    return r;
}

// Opens the cursor of a query and fetches `iters` rows into the defines.
sword executeQuery(Stmt& st, LiveSession& s, ub4 iters, ub4 mode, Call& c) {
    OraError err;
    std::vector<Bind*> occ, ret;
    if (sword r = binds::resolve(st, occ, ret, err)) return r == OCI_NEED_DATA ? c.done(r) : c.fail(err);
    if (!st.tr.characterSides.empty() && !sidesForBinds(st, s, occ, err)) return c.fail(err);
    if (st.tr.forUpdate && !session::beginWrite(s, err)) return c.fail(err);
    st.txn = st.tr.forUpdate ? session::openTransaction(s) : 0;
    if (st.tr.usesVSession) session::refreshVSession(s);
    sqlite3_reset(st.vm);
    if (!binds::bindRow(st, occ, ret, 0, err)) return c.fail(err);
    st.rowCount = 0;
    st.rowsFetched = 0;
    st.executed = true;
    st.cursor = Stmt::C_OPEN;
    // the commit asked for ends the session's pending work; the query reads on
    if ((mode & OCI_COMMIT_ON_SUCCESS) && !session::commit(s, err)) return c.fail(err);
    if (iters == 0) return c.done(OCI_SUCCESS);
    return statement::fetchRows(st, s, iters, c);
}

}  // namespace

extern "C" sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language,
                                ub4 mode) {
    Call c(E_OCIStmtPrepare);
    c.arg("stmt", stmtp).text("sql", reinterpret_cast<const char*>(stmt), stmt_len).arg("language", language).hex("mode", mode);
    auto st = registry::get<Stmt>(stmtp, OCI_HTYPE_STMT);
    if (!st || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    sword out;
    if (c.injected(nullptr, &out)) return out;
    if (!stmt && stmt_len) return c.fail(24333);
    // release the previous text's state, binds and defines
    if (st->session) {
        std::lock_guard<std::recursive_mutex> l(st->session->mutex);
        statement::detach(*st);
    }
    for (auto& b : st->binds) registry::release(reinterpret_cast<void*>(b->addr));
    for (auto& d : st->defines)
        if (d) registry::release(reinterpret_cast<void*>(d->addr));
    for (auto& p : registry::children(st->addr)) registry::release(reinterpret_cast<void*>(p->addr));
    st->binds.clear();
    st->defines.clear();
    std::string text(reinterpret_cast<const char*>(stmt ? stmt : reinterpret_cast<const OraText*>("")), stmt_len);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    st->text = std::move(text);
    // read once here, not at every execution (it lexes the first words)
    st->transaction = SqlSession::transactionKind(st->text.data(), st->text.size(), &st->savepoint);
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
    if (st->session && st->session != sp) {
        std::lock_guard<std::recursive_mutex> l(st->session->mutex);
        statement::detach(*st);
        st->session.reset();
    }
    session::Use use(sp);
    if (use.blocked(c, st->addr, out)) return out;
    LiveSession& s = *sp;
    st->session = sp;
    OraError err;

    if (st->transaction) return executeTransaction(*st, s, mode, c);
    if (!session::flushLobs(s, err)) return c.fail(err);
    if (st->cursor == Stmt::C_OPEN) {
        sqlite3_reset(st->vm);
        st->cursor = Stmt::C_NONE;
    }
    st->buffered.clear();
    st->bufferedPos = 0;
    if (!prepareVm(*st, s, err)) return c.fail(err);

    if (st->tr.special != Special::None) return executeSpecial(*st, sp, mode, c);
    if (!st->described) statement::describe(*st, s);
    if (mode & (OCI_DESCRIBE_ONLY | OCI_PARSE_ONLY)) {
        st->executed = false;
        st->cursor = Stmt::C_NONE;
        return c.done(OCI_SUCCESS);
    }
    if (!st->isQuery) return executeDml(*st, s, iters, rowoff, mode, c);
    return executeQuery(*st, s, iters, mode, c);
}
