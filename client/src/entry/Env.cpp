// OCIEnvCreate, OCIHandleAlloc, OCIHandleFree, OCIDescriptorAlloc,
// OCIDescriptorFree, OCITerminate, OCIErrorGet.
#include "Call.h"
#include "Messages.h"

#include <cstdlib>
#include <cstring>

using namespace ocilite;

namespace {

// Extra user memory asked for with a handle.
void giveUserMemory(Handle& h, size_t xtramem_sz, dvoid** usrmempp) {
    if (xtramem_sz && usrmempp) {
        h.userMem = std::calloc(1, xtramem_sz);
        *usrmempp = h.userMem;
    } else if (usrmempp) {
        *usrmempp = nullptr;
    }
}

std::shared_ptr<Handle> newHandle(ub4 type) {
    switch (type) {
    case OCI_HTYPE_ERROR: return std::make_shared<ErrorH>();
    case OCI_HTYPE_SVCCTX: return std::make_shared<SvcCtx>();
    case OCI_HTYPE_STMT: return std::make_shared<Stmt>();
    case OCI_HTYPE_SERVER: return std::make_shared<Server>();
    case OCI_HTYPE_SESSION: return std::make_shared<SessionH>();
    case OCI_HTYPE_TRANS: return std::make_shared<TransH>();
    default: return nullptr;
    }
}

// A new handle (or descriptor) object of an OCI type; null for a type that
// cannot be allocated.
std::shared_ptr<Handle> newObject(ub4 type, bool descriptor) {
    if (descriptor) return type == OCI_DTYPE_LOB ? std::make_shared<LobLocator>() : nullptr;
    return newHandle(type);
}

// OCIHandleAlloc and OCIDescriptorAlloc: an object of `type` made from the
// environment `parenth`, whose record receives the errors.
sword allocate(Call& c, const dvoid* parenth, dvoid** out, ub4 type, size_t xtramem_sz, dvoid** usrmempp,
               bool descriptor) {
    c.arg("parent", parenth).arg("type", type);
    auto env = registry::get<Env>(parenth, OCI_HTYPE_ENV);
    if (!env || !out) return c.done(OCI_INVALID_HANDLE);
    std::lock_guard<std::mutex> turn(env->mutex);
    c.err = &env->err;
    env->err.clear();
    sword st;
    if (c.injected(nullptr, &st)) return st;
    auto h = newObject(type, descriptor);
    if (!h) return descriptor ? c.done(OCI_INVALID_HANDLE) : c.fail(24315);
    h->env = env;
    void* a = registry::add(h, env->addr);
    if (!a) return descriptor ? c.done(OCI_ERROR) : c.fail(24315);
    giveUserMemory(*h, xtramem_sz, usrmempp);
    *out = a;
    if (c.journaling()) c.arg(descriptor ? "descriptor" : "handle", a);
    return c.done(OCI_SUCCESS);
}

// OCIHandleFree and OCIDescriptorFree: the object and everything made from it.
sword release(Call& c, dvoid* p, ub4 type, bool descriptor) {
    c.arg(descriptor ? "descriptor" : "handle", p).arg("type", type);
    HandlePtr h = registry::find(p);
    if (!h || h->type != type || (type >= OCI_DTYPE_LOB) != descriptor) return c.done(OCI_INVALID_HANDLE);
    // Bind and define handles are the library's, not allocated by the caller:
    // they belong to their statement, which keeps using them, and go with it
    // (or with its next prepare).  Freeing one alone is refused, so that no
    // statement ever reaches a freed handle.
    if (type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE) return c.done(OCI_INVALID_HANDLE);
    sword st;
    if (c.injected(nullptr, &st)) return st;
    h.reset();
    registry::release(p);
    return c.done(OCI_SUCCESS);
}

}  // namespace

extern "C" sword OCIEnvCreate(OCIEnv** envhpp, ub4 mode, const dvoid* ctxp,
                              dvoid* (*malocfp)(dvoid*, size_t), dvoid* (*ralocfp)(dvoid*, dvoid*, size_t),
                              void (*mfreefp)(dvoid*, dvoid*), size_t xtramem_sz, dvoid** usrmempp) {
    Call c(E_OCIEnvCreate);
    c.hex("mode", mode);
    (void)ctxp;
    (void)malocfp;
    (void)ralocfp;
    (void)mfreefp;
    if (!envhpp) return c.done(OCI_INVALID_HANDLE);
    *envhpp = nullptr;
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    auto env = std::make_shared<Env>();
    env->mode = mode;
    env->env = env;
    void* a = registry::add(env, 0);
    if (!a) return c.done(OCI_ERROR);
    giveUserMemory(*env, xtramem_sz, usrmempp);
    *envhpp = static_cast<OCIEnv*>(a);
    if (c.journaling()) c.arg("env", a);
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCIHandleAlloc(const dvoid* parenth, dvoid** hndlpp, ub4 type, size_t xtramem_sz,
                                dvoid** usrmempp) {
    Call c(E_OCIHandleAlloc);
    return allocate(c, parenth, hndlpp, type, xtramem_sz, usrmempp, false);
}

extern "C" sword OCIHandleFree(dvoid* hndlp, ub4 type) {
    Call c(E_OCIHandleFree);
    return release(c, hndlp, type, false);
}

extern "C" sword OCIDescriptorAlloc(const dvoid* parenth, dvoid** descpp, ub4 type, size_t xtramem_sz,
                                    dvoid** usrmempp) {
    Call c(E_OCIDescriptorAlloc);
    return allocate(c, parenth, descpp, type, xtramem_sz, usrmempp, true);
}

extern "C" sword OCIDescriptorFree(dvoid* descp, ub4 type) {
    Call c(E_OCIDescriptorFree);
    return release(c, descp, type, true);
}

extern "C" sword OCITerminate(ub4 mode) {
    Call c(E_OCITerminate);
    c.hex("mode", mode);
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    return c.done(OCI_SUCCESS);
}

extern "C" sword OCIErrorGet(dvoid* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                             ub4 bufsiz, ub4 type) {
    Call c(E_OCIErrorGet);
    c.arg("handle", hndlp).arg("record", recordno).arg("type", type);
    ErrorRecord* rec = nullptr;
    std::unique_lock<std::mutex> turn;
    HandlePtr h = registry::find(hndlp);
    if (h && type == OCI_HTYPE_ERROR && h->type == OCI_HTYPE_ERROR) {
        rec = &std::static_pointer_cast<ErrorH>(h)->err;
    } else if (h && type == OCI_HTYPE_ENV && h->type == OCI_HTYPE_ENV) {
        auto env = std::static_pointer_cast<Env>(h);
        turn = std::unique_lock<std::mutex>(env->mutex);
        rec = &env->err;
    }
    if (!rec) return c.done(OCI_INVALID_HANDLE);
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    if (recordno != 1 || rec->code == 0) return c.done(OCI_NO_DATA);
    if (errcodep) *errcodep = rec->code;
    (void)sqlstate;   // not supported since release 8, as in Oracle's client
    if (bufp && bufsiz > 0) {
        size_t n = rec->text.size();
        if (n > bufsiz - 1) n = bufsiz - 1;
        std::memcpy(bufp, rec->text.data(), n);
        if (n < bufsiz - 1) bufp[n++] = '\n';
        bufp[n] = '\0';
    }
    return c.done(OCI_SUCCESS);
}
