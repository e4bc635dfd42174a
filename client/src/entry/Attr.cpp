// OCIAttrSet, OCIAttrGet: the attributes of each kind of handle.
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

// A text attribute: the address of the text, and its length in bytes.
void putText(dvoid* dst, ub4* sizep, const std::string& text) {
    *static_cast<const OraText**>(dst) = reinterpret_cast<const OraText*>(text.c_str());
    if (sizep) *sizep = static_cast<ub4>(text.size());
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

// The attributes that OCIAttrGet reads, one function per kind of handle:
// each writes the value and answers false for an attribute the kind lacks.

bool stmtAttr(const Stmt& st, ub4 attr, dvoid* dst, ub4* sizep) {
    switch (attr) {
    case OCI_ATTR_ROW_COUNT: put<ub4>(dst, sizep, st.rowCount); return true;
    case OCI_ATTR_ROWS_FETCHED: put<ub4>(dst, sizep, st.rowsFetched); return true;
    case OCI_ATTR_PARAM_COUNT: put<ub4>(dst, sizep, st.described ? static_cast<ub4>(st.cols.size()) : 0); return true;
    case OCI_ATTR_STMT_TYPE:
        put<ub2>(dst, sizep, st.translated && !st.trFailed && st.tr.stmtType ? static_cast<ub2>(st.tr.stmtType)
                                                                           : statementType(st.text));
        return true;
    case OCI_ATTR_SQLFNCODE: put<ub2>(dst, sizep, functionCode(statementType(st.text))); return true;
    case OCI_ATTR_PARSE_ERROR_OFFSET: put<ub2>(dst, sizep, 0); return true;
    case OCI_ATTR_PREFETCH_ROWS: put<ub4>(dst, sizep, 1); return true;
    default: return false;
    }
}

bool paramAttr(const Param& p, ub4 attr, dvoid* dst, ub4* sizep) {
    switch (attr) {
    case OCI_ATTR_DATA_TYPE: put<ub2>(dst, sizep, p.col.type); return true;
    case OCI_ATTR_DATA_SIZE: put<ub2>(dst, sizep, p.col.size); return true;
    case OCI_ATTR_CHAR_SIZE: put<ub2>(dst, sizep, p.col.charSize); return true;
    case OCI_ATTR_CHAR_USED: put<ub1>(dst, sizep, p.col.charUsed); return true;
    case OCI_ATTR_NAME: putText(dst, sizep, p.col.name); return true;
    case OCI_ATTR_PRECISION: put<sb2>(dst, sizep, p.col.precision); return true;
    case OCI_ATTR_SCALE: put<sb1>(dst, sizep, p.col.scale); return true;
    case OCI_ATTR_IS_NULL: put<ub1>(dst, sizep, p.col.nullable); return true;
    case OCI_ATTR_DISP_SIZE: put<ub2>(dst, sizep, p.col.size); return true;
    default: return false;
    }
}

// The server, session or transaction handle of a service context.
bool svcCtxAttr(SvcCtx& svc, ub4 attr, dvoid* dst, ub4* sizep) {
    std::lock_guard<std::mutex> l(svc.mutex);
    HandlePtr target;
    if (attr == OCI_ATTR_SERVER) target = svc.server.lock();
    else if (attr == OCI_ATTR_SESSION) target = svc.session.lock();
    else if (attr == OCI_ATTR_TRANS) target = svc.trans.lock();
    else return false;
    *static_cast<void**>(dst) = target ? reinterpret_cast<void*>(target->addr) : nullptr;
    if (sizep) *sizep = sizeof(void*);
    return true;
}

// Error, bind, server and session handles have one attribute each.
bool singleAttr(Handle& h, ub4 htype, ub4 attr, dvoid* dst, ub4* sizep) {
    switch (htype) {
    case OCI_HTYPE_ERROR:
        if (attr != OCI_ATTR_DML_ROW_OFFSET) return false;
        put<ub4>(dst, sizep, static_cast<ErrorH&>(h).err.dmlRowOffset);
        return true;
    case OCI_HTYPE_BIND:
        if (attr != OCI_ATTR_ROWS_RETURNED) return false;
        put<ub4>(dst, sizep, static_cast<Bind&>(h).rowsReturned);
        return true;
    case OCI_HTYPE_SERVER:
        if (attr != OCI_ATTR_NONBLOCKING_MODE) return false;
        put<ub1>(dst, sizep, static_cast<Server&>(h).nonBlocking.load() ? 1 : 0);
        return true;
    case OCI_HTYPE_SESSION:
        if (attr != OCI_ATTR_USERNAME) return false;
        putText(dst, sizep, static_cast<SessionH&>(h).user);
        return true;
    default: return false;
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
    bool known;
    switch (trghndltyp) {
    case OCI_HTYPE_STMT: known = stmtAttr(static_cast<Stmt&>(*h), attrtype, attributep, sizep); break;
    case OCI_DTYPE_PARAM: known = paramAttr(static_cast<Param&>(*h), attrtype, attributep, sizep); break;
    case OCI_HTYPE_SVCCTX: known = svcCtxAttr(static_cast<SvcCtx&>(*h), attrtype, attributep, sizep); break;
    default: known = singleAttr(*h, trghndltyp, attrtype, attributep, sizep); break;
    }
    return known ? c.done(OCI_SUCCESS) : c.fail(24315);
}
