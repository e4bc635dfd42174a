// Bound statements whose RETURNING parameters are filled through dynamic binds.
#include "BindedStmtReturn.h"

#include <mutex>
#include <new>

#include "Exception.h"
#include "OraLib.h"
#include "Settings.h"

std::map<OCIBind*, ReturningParam*> BindedStmtReturn::_returningParameterMap;

namespace {

const char* const SOURCE = "src/BindedStmtReturn";

// Guards _returningParameterMap: statements may open, execute and go on
// several threads at once.
std::mutex& mapLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

BindedStmtReturn::BindedStmtReturn(Connexion& connexion)
    : Statement(connexion), BindedStatement(connexion) {
    TRACE(5) << "[BindedStmtReturn]";
    TRACE(5) << "[BindedStmtReturn] return";
}

BindedStmtReturn::BindedStmtReturn(Connexion& connexion, std::string sql)
    : Statement(connexion, sql), BindedStatement(connexion, sql) {
    TRACE(5) << "[BindedStmtReturn] return ( " << sql << ")";
}

BindedStmtReturn::~BindedStmtReturn() {
    TRACE(5) << "[~BindedStmtReturn]";
    removeAllReturningParameter();
    TRACE(5) << "[~BindedStmtReturn] return ";
}

int BindedStmtReturn::stmtFree() {
    // The records are keyed by bind handles that go with the statement handle.
    removeAllReturningParameter();
    return BindedStatement::stmtFree();
}

int BindedStmtReturn::openWithParams(int n, BindParameter* params) {
    TRACE(4) << "[BindedStmtReturn::openWithParams()] (" << n << ",...')";
    // The binds of an earlier opening go, also when this one fails before
    // the statement handle is released.
    removeAllReturningParameter();
    int result = BindedStatement::openWithParams(n, params);
    if (result == 1) {
        TRACE(6) << "[BindedStmtReturn::openWithParams()] begin dynamic bind ";
        for (int i = 0; i < n && result == 1; ++i) {
            BindParameter& p = params[i];
            if (p._isReturn != 1) continue;
            TRACE(6) << "[BindedStmtReturn::openWithParams()] dynamic bind of " << p._name;
            ReturningParam* record =
                addReturningParameter(static_cast<unsigned>(i), p, _connexion->_errhp);
            if (record == nullptr) {
                result = 0;
                break;
            }
            result = OCICHECK(_connexion, OCIBindDynamic, p._bindp, _connexion->_errhp, record,
                              &BindedStmtReturn::cbf_no_data, record,
                              &BindedStmtReturn::cbf_get_data);
        }
    }
    TRACE(4) << "[BindedStmtReturn::openWithParams()] return " << result;
    return result;
}

// ---- callbacks ---------------------------------------------------------------------

sb4 BindedStmtReturn::cbf_no_data(void* /*context*/, OCIBind* bindp, ub4 /*iteration*/,
                                  ub4 /*index*/, void** buffer, ub4* length, ub1* piece,
                                  void** indicator) {
    TRACE(4) << "[BindedStmtReturn::cbf_no_data] begin ocibind (" << bindp << ")";
    *buffer = nullptr;
    *length = 0;
    *piece = OCI_ONE_PIECE;
    *indicator = nullptr;
    TRACE(4) << "[BindedStmtReturn::cbf_no_data] return";
    return OCI_CONTINUE;
}

sb4 BindedStmtReturn::cbf_get_data(void* context, OCIBind* bindp, ub4 iteration, ub4 index,
                                   void** buffer, ub4** length, ub1* piece, void** indicator,
                                   ub2** rcode) {
    TRACE(4) << "[BindedStmtReturn::cbf_get_data] begin ocibind ( " << bindp << " , "
             << iteration << " , " << index << " )";
    sb4 status = OCI_CONTINUE;
    const ReturningParam* given = static_cast<const ReturningParam*>(context);
    ReturningParam* record = findReturningParameter(bindp);
    BindParameter* p = nullptr;
    if (record == nullptr) {
        TRACE(0) << "[BindedStmtReturn::cbf_get_data] parameter not found for ociBind "
                 << bindp;
        status = OCI_ERROR;
    } else if (given == nullptr || record->position != given->position) {
        TRACE(0) << "[BindedStmtReturn::cbf_get_data] parameter position is differente "
                 << (given ? given->position : 0u) << " " << record->position;
        status = OCI_ERROR;
    } else if (record->parameter == nullptr) {
        TRACE(0) << "[BindedStmtReturn::cbf_get_data] parameter is null ";
        status = OCI_ERROR;
    } else {
        p = record->parameter;
    }

    int k = 0;
    if (status == OCI_CONTINUE) {
        if (index == 0) {
            // First row of this iteration: make room for all its rows.
            TRACE(0) << "[BindedStmtReturn::cbf_get_data] oci_attr_rows_return";
            ub4 rows = 0;
            OCICALL(OCIAttrGet, bindp, OCI_HTYPE_BIND, &rows, nullptr, OCI_ATTR_ROWS_RETURNED,
                    record->errorHandle);
            const long needed = static_cast<long>(rows) + (iteration == 0 ? 0 : p->getNbValues());
            if (p->_maxValues >= needed) {
                TRACE(2) << "[BindedStmtReturn::cbf_get_data] rows found : " << rows;
            } else {
                TRACE(0) << "[BindedStmtReturn::cbf_get_data] dynamic reallocation : " << needed;
                try {
                    // Values and their per-row indicator, length and
                    // return-code slots grow together.
                    p->resize(static_cast<int>(needed));
                    p->growInfos(static_cast<int>(needed));
                } catch (const ParameterException&) {
                    TRACE(0) << "[BindedStmtReturn::cbf_get_data] parameter exception found\n";
                    status = OCI_ERROR;
                }
            }
        }
        k = (iteration == 0 && index == 0) ? 0 : p->getNbValues();
    }

    // The row's own places; a row that has none is not counted.
    char* value = nullptr;
    if (status == OCI_CONTINUE) {
        value = p->getPtrValue(k);
        if (value == nullptr || k >= p->_nbInfos) {
            status = OCI_ERROR;
            value = nullptr;
        }
    }
    if (status == OCI_CONTINUE) {
        p->setNbValues(k + 1);
        TRACE(4) << "[BindedStmtReturn::cbf_get_data] nb rows : " << k + 1;
        // Set as for a present value of full size; a NULL leaves an empty
        // text.
        value[0] = '\0';
        p->_indp[k] = 0;
        p->_rcodes[k] = 0;
        p->_lengths4[k] = static_cast<ub4>(p->_size);
        *buffer = value;
        *piece = OCI_ONE_PIECE;
        *indicator = &p->_indp[k];
        *rcode = &p->_rcodes[k];
        *length = &p->_lengths4[k];
    }
    TRACE(4) << "[BindedStmtReturn::cbf_get_data] end on buff" << static_cast<void*>(value);
    return status;
}

// ---- the record table --------------------------------------------------------------

ReturningParam* BindedStmtReturn::addReturningParameter(unsigned position, BindParameter& parameter,
                                                        OCIError* errorHandle) {
    TRACE(4) << "[BindedStmtReturn::addReturningParameter] (" << parameter._bindp
             << ") begin : " << position;
    ReturningParam* record = new (std::nothrow) ReturningParam{position, &parameter, errorHandle};
    if (record != nullptr) {
        std::lock_guard<std::mutex> guard(mapLock());
        // A record left under this handle belongs to a binding that is gone.
        ReturningParam*& slot = _returningParameterMap[parameter._bindp];
        delete slot;
        slot = record;
    }
    TRACE(4) << "[BindedStmtReturn::addReturningParameter] return " << record;
    return record;
}

ReturningParam* BindedStmtReturn::findReturningParameter(OCIBind* bindp) {
    TRACE(6) << "[BindedStmtReturn::findParameter] begin " << bindp;
    ReturningParam* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(mapLock());
        auto it = _returningParameterMap.find(bindp);
        if (it != _returningParameterMap.end()) record = it->second;
    }
    if (record == nullptr) {
        TRACE(4) << "[BindedStmtReturn::findParameter] returning parameter not found for "
                 << bindp;
    }
    TRACE(6) << "[BindedStmtReturn::findParameter] return " << record;
    return record;
}

void BindedStmtReturn::removeReturningParameter(BindParameter& parameter) {
    TRACE(4) << "[BindedStmtReturn::removeReturningParameter] (" << parameter._bindp
             << ") begin";
    ReturningParam* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(mapLock());
        auto it = _returningParameterMap.find(parameter._bindp);
        // A record of another parameter holds a handle that the client gave
        // again to another binding: it is not ours to remove.
        if (it != _returningParameterMap.end() &&
            (it->second == nullptr || it->second->parameter == &parameter)) {
            record = it->second;
            _returningParameterMap.erase(it);
        }
    }
    if (record != nullptr) {
        TRACE(5) << "[BindedStmtReturn::removeReturningParameter] delete.";
        delete record;
    }
    TRACE(4) << "[BindedStmtReturn::removeReturningParameter] return";
}

void BindedStmtReturn::removeAllReturningParameter() {
    TRACE(4) << "[BindedStmtReturn::removeAllReturningParameter] begin";
    TRACE(4) << "[BindedStmtReturn::removeAllReturningParameter] nbParams : " << _nbParams;
    if (_params != nullptr) {
        for (int i = 0; i < _nbParams; ++i) removeReturningParameter(_params[i]);
    }
    TRACE(4) << "[BindedStmtReturn::removeAllReturningParameter] return";
}
