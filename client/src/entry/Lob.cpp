// OCILobGetLength, OCILobRead, OCILobWrite, OCILobTrim.
//
// A locator holds the value its SELECT fetched (a read-consistent copy, as
// Oracle's locators are).  A CLOB's lengths and offsets count characters
// (UTF-8 sequences), a BLOB's bytes; buffers are bytes: a CLOB read answers
// the bytes it put in the buffer (whole characters only), a CLOB write the
// characters it wrote, as Oracle's client does with a varying-width
// character set.  A locator fetched by a SELECT ... FOR UPDATE also
// knows its row: its writes change the copy and are stored in the row before
// the session's next statement, fetch or commit.
#include "Call.h"
#include "Messages.h"
#include "Session.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace ocilite;

namespace {

struct LobCall {
    std::shared_ptr<LiveSession> session;
    std::shared_ptr<LobLocator> loc;
    std::optional<session::Use> use;   // holds the session during the call
};

// What every LOB call checks first (`argsOk`: its own arguments are usable);
// true when the call must answer `out` at once.  Otherwise the session is
// held and the locator is a filled one.
bool open(Call& c, OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, bool argsOk, LobCall& lc, sword& out) {
    auto svc = registry::get<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    lc.loc = registry::get<LobLocator>(locp, OCI_DTYPE_LOB);
    if (!svc || !lc.loc || !c.useErrorHandle(errhp)) {
        out = c.done(OCI_INVALID_HANDLE);
        return true;
    }
    lc.session = svc->state();
    if (c.injected(lc.session.get(), &out)) return true;
    if (!lc.session) {
        out = c.fail(1012);
        return true;
    }
    if (!argsOk) {
        out = c.done(OCI_INVALID_HANDLE);
        return true;
    }
    lc.use.emplace(lc.session);
    if (lc.use->blocked(c, lc.loc->addr, out)) return true;
    if (!lc.loc->valid) {
        out = c.fail(22275);
        return true;
    }
    return false;
}

// Whether the locator may be written: fetched by a SELECT ... FOR UPDATE of
// this session, whose transaction (holding the row's lock) is still open.
// Otherwise `out` is the error to answer.
bool writable(Call& c, LobCall& lc, sword& out) {
    const LobLocator& l = *lc.loc;
    if (!l.forUpdate || !l.hasRowid || l.session.lock() != lc.session) {
        out = c.fail(22920);
        return false;
    }
    if (!l.txn || l.txn != session::openTransaction(*lc.session)) {
        out = c.fail(22990);
        return false;
    }
    return true;
}

void markWritten(LiveSession& s, const std::shared_ptr<LobLocator>& loc) {
    if (!loc->dirty) {
        loc->dirty = true;
        s.dirtyLobs.push_back(loc);
    }
}

// The byte index `chars` characters after byte `from` (a character start) of
// `s`; the end of `s` when it comes first, `missing` then counting the
// characters it lacked.
size_t charEnd(const std::string& s, size_t from, size_t chars, size_t* missing = nullptr) {
    size_t i = from;
    for (; chars && i < s.size(); --chars)
        for (++i; i < s.size() && !startsChar(s[i]); ++i) {}
    if (missing) *missing = chars;
    return i;
}

// The byte where character `chars` (0-based) of a CLOB begins, counted on
// from the locator's mark when that lies before it; the mark moves there.
// `missing` as for charEnd.
size_t charPosition(LobLocator& l, size_t chars, size_t* missing) {
    size_t known = l.markChars <= chars ? l.markChars : 0;
    size_t at = charEnd(l.data, known ? l.markByte : 0, chars - known, missing);
    l.markChars = chars - *missing;
    l.markByte = at;
    return at;
}

// The bytes of a piece of `n` bytes at `from` that a read hands out: for a
// CLOB, whole characters only (unless the buffer cannot hold one).
size_t piece(const LobLocator& l, size_t from, size_t n) {
    if (!l.clob) return n;
    size_t k = n;
    while (k && from + k < l.data.size() && !startsChar(l.data[from + k])) --k;
    return k ? k : n;
}

// The amount a write reports for `n` bytes it wrote: characters for a CLOB.
ub4 written(const LobLocator& l, const char* p, size_t n) {
    return static_cast<ub4>(l.clob ? charCount(p, n) : n);
}

// The byte position of 1-based `offset` (characters for a CLOB) where a
// write starts; a gap after the end is filled (blanks for a CLOB, zero bytes
// for a BLOB).
size_t writePosition(LobLocator& l, ub4 offset) {
    if (!l.clob) {
        if (offset - 1 > l.data.size()) l.data.resize(offset - 1, '\0');
        return offset - 1;
    }
    size_t missing = 0;
    size_t at = charPosition(l, offset - 1, &missing);
    l.data.append(missing, ' ');
    l.markChars = offset - 1;
    l.markByte = at + missing;
    return l.markByte;
}

// Writes `n` bytes at byte `at`: over as many bytes for a BLOB, over as many
// characters as they hold for a CLOB.
void writeAt(LobLocator& l, size_t at, const char* p, size_t n) {
    size_t over = l.clob ? charEnd(l.data, at, charCount(p, n)) - at : std::min(n, l.data.size() - at);
    l.data.replace(at, over, p, n);
    // The mark holds while the bytes up to it, and the character start at
    // it, stay as they were.
    if (at < l.markByte || (at == l.markByte && n && !startsChar(p[0]))) l.markChars = l.markByte = 0;
}

}  // namespace

extern "C" sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp) {
    Call c(E_OCILobGetLength);
    c.arg("svc", svchp).arg("locator", locp);
    LobCall lc;
    sword out;
    if (open(c, svchp, errhp, locp, lenp != nullptr, lc, out)) return out;
    const std::string& d = lc.loc->data;
    *lenp = static_cast<ub4>(lc.loc->clob ? charCount(d.data(), d.size()) : d.size());
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset,
                            dvoid* bufp, ub4 bufl, dvoid* ctxp, OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm) {
    Call c(E_OCILobRead);
    c.arg("svc", svchp).arg("locator", locp).arg("amount", amtp ? *amtp : 0).arg("offset", offset).arg("bufl", bufl);
    (void)csid;
    (void)csfrm;
    LobCall lc;
    sword out;
    if (open(c, svchp, errhp, locp, amtp && (bufp || !bufl), lc, out)) return out;
    LobLocator& l = *lc.loc;
    char* buf = static_cast<char*>(bufp);
    if (l.reading && !cbfp && offset == l.readStart) {
        // the next piece of a read in pieces (the caller repeats the first call)
        size_t n = piece(l, l.readNext, std::min<size_t>(l.readLeft, bufl));
        if (n) std::memcpy(buf, l.data.data() + l.readNext, n);
        l.readNext += n;
        l.readLeft -= n;
        *amtp = static_cast<ub4>(n);
        if (l.readLeft) return c.done(OCI_NEED_DATA);
        l.reading = false;
        return c.done(OCI_SUCCESS);
    }
    l.reading = false;
    if (offset == 0) return c.fail(24801);
    size_t len = l.data.size();
    size_t missing = 0;
    size_t from = l.clob ? charPosition(l, offset - 1, &missing) : offset - 1;
    if (missing || from >= len) {
        *amtp = 0;
        return c.done(OCI_NO_DATA);
    }
    size_t want = len - from;
    if (*amtp != 0) want = std::min(want, l.clob ? charEnd(l.data, from, *amtp) - from : size_t(*amtp));
    if (cbfp) {
        size_t done = 0;
        ub1 step = want <= bufl ? OCI_ONE_PIECE : OCI_FIRST_PIECE;
        while (done < want) {
            size_t n = piece(l, from + done, std::min<size_t>(want - done, bufl));
            if (n == 0) break;
            std::memcpy(buf, l.data.data() + from + done, n);
            done += n;
            if (step != OCI_ONE_PIECE && done == want) step = OCI_LAST_PIECE;
            sb4 r = cbfp(ctxp, buf, static_cast<ub4>(n), step);
            if (r != OCI_CONTINUE) {
                *amtp = static_cast<ub4>(done);
                return c.fail(24343);
            }
            step = OCI_NEXT_PIECE;
        }
        *amtp = static_cast<ub4>(done);
        return c.done(OCI_SUCCESS);
    }
    size_t n = piece(l, from, std::min<size_t>(want, bufl));
    if (n) std::memcpy(buf, l.data.data() + from, n);
    *amtp = static_cast<ub4>(n);
    if (n < want) {
        l.reading = true;
        l.readStart = offset;
        l.readNext = from + n;
        l.readLeft = want - n;
        return c.done(OCI_NEED_DATA);
    }
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCILobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset,
                             dvoid* bufp, ub4 buflen, ub1 piece, dvoid* ctxp, OCICallbackLobWrite cbfp, ub2 csid,
                             ub1 csfrm) {
    Call c(E_OCILobWrite);
    c.arg("svc", svchp).arg("locator", locp).arg("amount", amtp ? *amtp : 0).arg("offset", offset)
        .arg("buflen", buflen).arg("piece", piece);
    (void)csid;
    (void)csfrm;
    LobCall lc;
    sword out;
    if (open(c, svchp, errhp, locp, amtp && (bufp || !buflen), lc, out)) return out;
    if (!writable(c, lc, out)) return out;
    LobLocator& l = *lc.loc;
    OraError err;
    if (!session::beginWrite(*lc.session, err)) return c.fail(err);
    const char* buf = static_cast<const char*>(bufp);

    if (piece == OCI_NEXT_PIECE || piece == OCI_LAST_PIECE) {
        if (!l.writing) return c.fail(24801);
        writeAt(l, l.writeNext, buf, buflen);
        l.writeNext += buflen;
        l.writeTotal += written(l, buf, buflen);
        markWritten(*lc.session, lc.loc);
        *amtp = l.writeTotal;
        if (piece == OCI_NEXT_PIECE) return c.done(OCI_NEED_DATA);
        l.writing = false;
        return c.done(OCI_SUCCESS);
    }
    if (offset == 0) return c.fail(24801);
    l.writing = false;
    if (piece == OCI_ONE_PIECE && !cbfp) {
        size_t n = (*amtp && *amtp <= buflen) ? *amtp : buflen;
        writeAt(l, writePosition(l, offset), buf, n);
        markWritten(*lc.session, lc.loc);
        *amtp = written(l, buf, n);
        return c.done(OCI_SUCCESS);
    }
    if (piece != OCI_FIRST_PIECE && piece != OCI_ONE_PIECE) return c.fail(24801);
    if (buflen == 0 && !cbfp) return c.fail(22923);
    size_t at = writePosition(l, offset);
    writeAt(l, at, buf, buflen);
    markWritten(*lc.session, lc.loc);
    size_t next = at + buflen;
    ub4 total = written(l, buf, buflen);
    if (!cbfp) {
        l.writing = true;
        l.writeNext = next;
        l.writeTotal = total;
        *amtp = total;
        return c.done(OCI_NEED_DATA);
    }
    // further pieces from the callback, into the same buffer
    for (;;) {
        ub4 len = buflen;
        ub1 p = OCI_NEXT_PIECE;
        sb4 r = cbfp(ctxp, bufp, &len, &p);
        if (r != OCI_CONTINUE) {
            *amtp = total;
            return c.fail(24343);
        }
        if (len > buflen) len = buflen;
        writeAt(l, next, buf, len);
        next += len;
        total += written(l, buf, len);
        if (p == OCI_LAST_PIECE || p == OCI_ONE_PIECE) break;
    }
    *amtp = total;
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCILobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen) {
    Call c(E_OCILobTrim);
    c.arg("svc", svchp).arg("locator", locp).arg("newlen", newlen);
    LobCall lc;
    sword out;
    if (open(c, svchp, errhp, locp, true, lc, out)) return out;
    if (!writable(c, lc, out)) return out;
    LobLocator& l = *lc.loc;
    size_t missing = 0;
    size_t end = l.clob ? charPosition(l, newlen, &missing) : newlen;
    if (missing || end > l.data.size()) return c.fail(22926);
    OraError err;
    if (!session::beginWrite(*lc.session, err)) return c.fail(err);
    l.data.resize(end);
    markWritten(*lc.session, lc.loc);
    return c.done(OCI_SUCCESS);
}
