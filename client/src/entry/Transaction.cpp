// OCITransStart, OCITransCommit, OCITransRollback, OCIBreak, OCIReset.
#include "Call.h"
#include "Messages.h"
#include "Session.h"

#include <chrono>
#include <mutex>
#include <thread>

using namespace ocilite;

namespace {

// Common frame of the three transaction calls.
template <typename Work>
sword transactionCall(Call& c, OCISvcCtx* svchp, OCIError* errhp, Work work) {
    auto svc = registry::get<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    if (!svc || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    auto sp = svc->state();
    sword out;
    if (c.injected(sp.get(), &out)) return out;
    if (!sp) return c.fail(1012);
    session::Use use(sp);
    if (use.blocked(c, svc->addr, out)) return out;
    OraError err;
    if (!work(*sp, err)) return c.fail(err);
    return c.done(OCI_SUCCESS);
}

// Common frame of OCIBreak and OCIReset: the sessions of the service context
// or server handle `hndlp`; true when the call must answer `out` at once.
bool breakFrame(Call& c, dvoid* hndlp, OCIError* errhp, std::vector<std::shared_ptr<LiveSession>>& sessions,
                sword& out) {
    c.arg("handle", hndlp);
    HandlePtr h = registry::find(hndlp);
    if (!h || (h->type != OCI_HTYPE_SVCCTX && h->type != OCI_HTYPE_SERVER) || !c.useErrorHandle(errhp)) {
        out = c.done(OCI_INVALID_HANDLE);
        return true;
    }
    sessions = session::sessionsOf(h);
    return c.injected(sessions.empty() ? nullptr : sessions[0].get(), &out);
}

}  // namespace

extern "C" sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword timeout, ub4 flags) {
    Call c(E_OCITransStart);
    c.arg("svc", svchp).arg("timeout", timeout).hex("flags", flags);
    return transactionCall(c, svchp, errhp, [](LiveSession&, OraError&) { return true; });
}

extern "C" sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
    Call c(E_OCITransCommit);
    c.arg("svc", svchp).hex("flags", flags);
    return transactionCall(c, svchp, errhp, [](LiveSession& s, OraError& err) { return session::commit(s, err); });
}

extern "C" sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
    Call c(E_OCITransRollback);
    c.arg("svc", svchp).hex("flags", flags);
    return transactionCall(c, svchp, errhp,
                           [](LiveSession& s, OraError& err) { return session::rollback(s, err); });
}

// Runs without the session's lock: the call to interrupt holds it.
extern "C" sword OCIBreak(dvoid* hndlp, OCIError* errhp) {
    Call c(E_OCIBreak);
    std::vector<std::shared_ptr<LiveSession>> list;
    sword out;
    if (breakFrame(c, hndlp, errhp, list, out)) return out;
    for (auto& s : list) {
        s->breakFlag = true;
        if (s->inCall.load()) s->cancel = true;
    }
    return c.done(OCI_SUCCESS);
}

// Ends the call that the break interrupted, as a server does: a call running
// in another thread (also one that reached the session after the break) is
// cancelled rather than waited for to its end, and a pending non-blocking
// call answers ORA-01013 at its next poll instead of starting again.
extern "C" sword OCIReset(dvoid* hndlp, OCIError* errhp) {
    Call c(E_OCIReset);
    std::vector<std::shared_ptr<LiveSession>> list;
    sword out;
    if (breakFrame(c, hndlp, errhp, list, out)) return out;
    for (auto& s : list) {
        std::unique_lock<std::recursive_mutex> l(s->mutex, std::try_to_lock);
        while (!l.owns_lock()) {
            s->cancel = true;   // again: a call clears it as it begins
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            l.try_lock();
        }
        if (s->pending.entry >= 0) s->pending.cancelled = true;
        s->breakFlag = false;
        s->cancel = false;
    }
    return c.done(OCI_SUCCESS);
}
