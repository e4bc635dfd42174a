// OCIAttrSet, OCIAttrGet.
#include "Call.h"
#include "Messages.h"
#include "StatementHandle.h"

#include <cctype>
#include <cstring>

using namespace ocilite;

namespace {

template <typename T>
void put(dvoid* dst, ub4* sizep, T v) {
    std::memcpy(dst, &v, sizeof v);
    if (sizep) *sizep = sizeof v;
}

// Statement type from the first keyword of the text, before any execution.
ub2 statementType(const std::string& t) { return static_cast<ub2>(SqlSession::statementKind(t.data(), t.size())); }

// SQL function code of a statement type (OCI_ATTR_SQLFNCODE).
ub2 functionCode(ub2 stmtType) {
    switch (stmtType) {
    case OCI_STMT_SELECT: return 4;
    case OCI_STMT_UPDATE: return 5;
    case OCI_STMT_DELETE: return 9;
    case OCI_STMT_INSERT: return 3;
    case OCI_STMT_CREATE: return 1;
    case OCI_STMT_DROP: return 12;
    case OCI_STMT_ALTER: return 8;
    default: return 0;
    }
}

}  // namespace

extern "C" sword OCIAttrSet(dvoid* trgthndlp, ub4 trghndltyp, dvoid* attributep, ub4 size, ub4 attrtype,
                            OCIError* errhp) {
    Call c(E_OCIAttrSet);
    c.arg("handle", trgthndlp).arg("htype", trghndltyp).arg("attr", attrtype).arg("size", size);
    HandlePtr h = registry::find(trgthndlp);
    if (!h || h->type != trghndltyp || !c.useErrorHandle(errhp)) return c.done(OCI_INVALID_HANDLE);
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    switch (trghndltyp) {
    case OCI_HTYPE_SVCCTX: {
        auto svc = std::static_pointer_cast<SvcCtx>(h);
        std::lock_guard<std::mutex> l(svc->mutex);
        if (attrtype == OCI_ATTR_SERVER) {
            auto srv = registry::get<Server>(attributep, OCI_HTYPE_SERVER);
            if (!srv && attributep) return c.done(OCI_INVALID_HANDLE);
            svc->server = srv;
            return c.done(OCI_SUCCESS);
        }
        if (attrtype == OCI_ATTR_SESSION) {
            auto ses = registry::get<SessionH>(attributep, OCI_HTYPE_SESSION);
            if (!ses && attributep) return c.done(OCI_INVALID_HANDLE);
            svc->session = ses;
            return c.done(OCI_SUCCESS);
        }
        if (attrtype == OCI_ATTR_TRANS) {
            auto tr = registry::get<TransH>(attributep, OCI_HTYPE_TRANS);
            if (!tr && attributep) return c.done(OCI_INVALID_HANDLE);
            svc->trans = tr;
            return c.done(OCI_SUCCESS);
        }
        break;
    }
    case OCI_HTYPE_SESSION: {
        auto ses = std::static_pointer_cast<SessionH>(h);
        if (attrtype == OCI_ATTR_USERNAME || attrtype == OCI_ATTR_PASSWORD) {
            const char* p = static_cast<const char*>(attributep);
            std::string v = p ? std::string(p, strnlen(p, size)) : std::string();
            std::lock_guard<std::mutex> l(ses->mutex);
            (attrtype == OCI_ATTR_USERNAME ? ses->user : ses->password) = v;
            return c.done(OCI_SUCCESS);
        }
        break;
    }
    case OCI_HTYPE_SERVER:
        if (attrtype == OCI_ATTR_NONBLOCKING_MODE) {
            // as in Oracle's client, each setting toggles the mode
            auto srv = std::static_pointer_cast<Server>(h);
            srv->nonBlocking = !srv->nonBlocking.load();
            return c.done(OCI_SUCCESS);
        }
        break;
    case OCI_HTYPE_STMT:
        if (attrtype == OCI_ATTR_PREFETCH_ROWS) return c.done(OCI_SUCCESS);
        break;
    default:
        break;
    }
    return c.fail(24315);
}

extern "C" sword OCIAttrGet(const dvoid* trgthndlp, ub4 trghndltyp, dvoid* attributep, ub4* sizep, ub4 attrtype,
                            OCIError* errhp) {
    Call c(E_OCIAttrGet);
    c.arg("handle", trgthndlp).arg("htype", trghndltyp).arg("attr", attrtype);
    HandlePtr h = registry::find(trgthndlp);
    // reading an attribute of the error handle that reports the call must
    // not wipe the error being examined
    bool examinesItsErrorHandle = trghndltyp == OCI_HTYPE_ERROR && trgthndlp == errhp;
    if (!h || h->type != trghndltyp || !attributep || !c.useErrorHandle(errhp, examinesItsErrorHandle))
        return c.done(OCI_INVALID_HANDLE);
    sword injected;
    if (c.injected(nullptr, &injected)) return injected;
    switch (trghndltyp) {
    case OCI_HTYPE_STMT: {
        auto st = std::static_pointer_cast<Stmt>(h);
        switch (attrtype) {
        case OCI_ATTR_ROW_COUNT: put<ub4>(attributep, sizep, st->rowCount); return c.done(OCI_SUCCESS);
        case OCI_ATTR_ROWS_FETCHED: put<ub4>(attributep, sizep, st->rowsFetched); return c.done(OCI_SUCCESS);
        case OCI_ATTR_PARAM_COUNT:
            put<ub4>(attributep, sizep, st->described ? static_cast<ub4>(st->cols.size()) : 0);
            return c.done(OCI_SUCCESS);
        case OCI_ATTR_STMT_TYPE:
            put<ub2>(attributep, sizep, st->translated && !st->trFailed && st->tr.stmtType
                                            ? static_cast<ub2>(st->tr.stmtType) : statementType(st->text));
            return c.done(OCI_SUCCESS);
        case OCI_ATTR_SQLFNCODE:
            put<ub2>(attributep, sizep, functionCode(statementType(st->text)));
            return c.done(OCI_SUCCESS);
        case OCI_ATTR_PARSE_ERROR_OFFSET: put<ub2>(attributep, sizep, 0); return c.done(OCI_SUCCESS);
        case OCI_ATTR_PREFETCH_ROWS: put<ub4>(attributep, sizep, 1); return c.done(OCI_SUCCESS);
        default: break;
        }
        break;
    }
    case OCI_DTYPE_PARAM: {
        auto p = std::static_pointer_cast<Param>(h);
        switch (attrtype) {
        case OCI_ATTR_DATA_TYPE: put<ub2>(attributep, sizep, p->col.type); return c.done(OCI_SUCCESS);
        case OCI_ATTR_DATA_SIZE: put<ub2>(attributep, sizep, p->col.size); return c.done(OCI_SUCCESS);
        case OCI_ATTR_CHAR_SIZE: put<ub2>(attributep, sizep, p->col.charSize); return c.done(OCI_SUCCESS);
        case OCI_ATTR_CHAR_USED: put<ub1>(attributep, sizep, p->col.charUsed); return c.done(OCI_SUCCESS);
        case OCI_ATTR_NAME:
            *static_cast<const OraText**>(attributep) = reinterpret_cast<const OraText*>(p->col.name.c_str());
            if (sizep) *sizep = static_cast<ub4>(p->col.name.size());
            return c.done(OCI_SUCCESS);
        case OCI_ATTR_PRECISION: put<sb2>(attributep, sizep, p->col.precision); return c.done(OCI_SUCCESS);
        case OCI_ATTR_SCALE: put<sb1>(attributep, sizep, p->col.scale); return c.done(OCI_SUCCESS);
        case OCI_ATTR_IS_NULL: put<ub1>(attributep, sizep, p->col.nullable); return c.done(OCI_SUCCESS);
        case OCI_ATTR_DISP_SIZE: put<ub2>(attributep, sizep, p->col.size); return c.done(OCI_SUCCESS);
        default: break;
        }
        break;
    }
    case OCI_HTYPE_ERROR:
        if (attrtype == OCI_ATTR_DML_ROW_OFFSET) {
            put<ub4>(attributep, sizep, std::static_pointer_cast<ErrorH>(h)->err.dmlRowOffset);
            return c.done(OCI_SUCCESS);
        }
        break;
    case OCI_HTYPE_BIND:
        if (attrtype == OCI_ATTR_ROWS_RETURNED) {
            put<ub4>(attributep, sizep, std::static_pointer_cast<Bind>(h)->rowsReturned);
            return c.done(OCI_SUCCESS);
        }
        break;
    case OCI_HTYPE_SVCCTX: {
        auto svc = std::static_pointer_cast<SvcCtx>(h);
        std::lock_guard<std::mutex> l(svc->mutex);
        HandlePtr target;
        if (attrtype == OCI_ATTR_SERVER) target = svc->server.lock();
        else if (attrtype == OCI_ATTR_SESSION) target = svc->session.lock();
        else if (attrtype == OCI_ATTR_TRANS) target = svc->trans.lock();
        else break;
        *static_cast<void**>(attributep) = target ? reinterpret_cast<void*>(target->addr) : nullptr;
        if (sizep) *sizep = sizeof(void*);
        return c.done(OCI_SUCCESS);
    }
    case OCI_HTYPE_SERVER:
        if (attrtype == OCI_ATTR_NONBLOCKING_MODE) {
            put<ub1>(attributep, sizep, std::static_pointer_cast<Server>(h)->nonBlocking.load() ? 1 : 0);
            return c.done(OCI_SUCCESS);
        }
        break;
    case OCI_HTYPE_SESSION:
        if (attrtype == OCI_ATTR_USERNAME) {
            auto ses = std::static_pointer_cast<SessionH>(h);
            *static_cast<const OraText**>(attributep) = reinterpret_cast<const OraText*>(ses->user.c_str());
            if (sizep) *sizep = static_cast<ub4>(ses->user.size());
            return c.done(OCI_SUCCESS);
        }
        break;
    default:
        break;
    }
    return c.fail(24315);
}
