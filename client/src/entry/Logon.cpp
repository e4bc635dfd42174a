// OCIServerAttach, OCIServerDetach, OCISessionBegin, OCISessionEnd.
#include "Call.h"
#include "Messages.h"
#include "Session.h"

#include <cstring>

using namespace ocilite;

// Attaches the server handle by resolving the dblink text to a database path and recording it;
// attaching a handle that is already attached fails with 24309.
extern "C" sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                                 ub4 mode) {
    Call c(E_OCIServerAttach);
    // A negative dblink_len means the text is NUL-terminated and is measured with strlen, so
    // "orcl" with -1 gives 4; a null dblink gives length 0.
    size_t len = dblink ? (dblink_len < 0 ? std::strlen(reinterpret_cast<const char*>(dblink))
                                          : static_cast<size_t>(dblink_len))
                        : 0;
    c.arg("server", srvhp).text("dblink", reinterpret_cast<const char*>(dblink), len).hex("mode", mode);
    auto srv = registry::get<Server>(srvhp, OCI_HTYPE_SERVER);
    if (!srv || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    // The server mutex is held from the attached check until the path is set, so two concurrent
    // attaches cannot both succeed.
    std::lock_guard<std::mutex> l(srv->mutex);
    if (srv->attached) return c.fail(24309);
    std::string path;
    OraError err;
    // When resolution fails, the handle stays unattached and keeps its old path.
    if (!session::resolveDatabase(reinterpret_cast<const char*>(dblink), len, path, err)) return c.fail(err);
    srv->path = path;
    srv->attached = true;
    srv->nonBlocking = false;
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode) {
    Call c(E_OCIServerDetach);
    c.arg("server", srvhp).hex("mode", mode);
    auto srv = registry::get<Server>(srvhp, OCI_HTYPE_SERVER);
    if (!srv || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    srv->onFree();   // ends the sessions still open through it
    std::lock_guard<std::mutex> l(srv->mutex);
    // Detaching a server that is not attached still succeeds, and the flags are cleared either
    // way.
    srv->attached = false;
    srv->nonBlocking = false;
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode) {
    Call c(E_OCISessionBegin);
    c.arg("svc", svchp).arg("session", usrhp).arg("credentials", credt).hex("mode", mode);
    auto svc = registry::get<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    auto usr = registry::get<SessionH>(usrhp, OCI_HTYPE_SESSION);
    if (!svc || !usr || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    std::shared_ptr<Server> srv;
    {
        std::lock_guard<std::mutex> l(svc->mutex);
        srv = svc->server.lock();
    }
    // The server is reached through the service context's weak reference, so a freed server and an
    // unattached one both give 24327.
    if (!srv) return c.fail(24327);
    {
        std::lock_guard<std::mutex> l(srv->mutex);
        if (!srv->attached) return c.fail(24327);
    }
    std::string user, password;
    {
        std::lock_guard<std::mutex> l(usr->mutex);
        // A handle whose current session has not ended cannot begin another (24313). User and
        // password are copied so that the lock is not held during session::begin.
        if (usr->state && !usr->state->ended) return c.fail(24313);
        user = usr->user;
        password = usr->password;
    }
    // The credentials type is checked only after the handle state, so a bad credt on a live
    // session reports 24313 first.
    if (credt != OCI_CRED_RDBMS && credt != OCI_CRED_EXT) return c.fail(24300);
    OraError err;
    auto state = session::begin(srv, user, password, credt, err);
    if (!state) return c.fail(err);
    std::shared_ptr<LiveSession> old;
    {
        std::lock_guard<std::mutex> l(usr->mutex);
        // The new state replaces the old one under the lock, and any old state is handed to
        // session::abandon after the lock is released.
        old.swap(usr->state);
        usr->state = state;
    }
    if (old) session::abandon(old);
    {
        std::lock_guard<std::mutex> l(svc->mutex);
        svc->session = usr;
    }
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode) {
    Call c(E_OCISessionEnd);
    c.arg("svc", svchp).arg("session", usrhp).hex("mode", mode);
    auto svc = registry::get<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    // A null usrhp ends the service context's own session; a non-null handle that is not a session
    // handle answers an invalid handle.
    auto usr = usrhp ? registry::get<SessionH>(usrhp, OCI_HTYPE_SESSION) : nullptr;
    if (!svc || (usrhp && !usr) || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    if (!usr) {
        std::lock_guard<std::mutex> l(svc->mutex);
        usr = svc->session.lock();
    }
    auto state = usr ? usr->current() : nullptr;
    sword injected;
    if (c.injected(state.get(), &injected)) return injected;
    if (!state) return c.fail(1012);
    int dead = 0;
    bool ok = true;
    OraError err;
    {
        // The Use holds the session while it ends. A nonzero deadCode makes end receive false, and
        // that code is then reported ahead of end's own error.
        session::Use use(state);
        dead = use.deadCode();
        ok = session::end(*state, dead == 0, err);
    }
    {
        std::lock_guard<std::mutex> l(usr->mutex);
        // The handle's state is cleared only if it still holds this session, so a session begun on
        // the handle in the meantime is kept.
        if (usr->state == state) usr->state.reset();
    }
    if (dead) return c.fail(dead);
    if (!ok) return c.fail(err);
    return c.done(OCI_SUCCESS);
}
