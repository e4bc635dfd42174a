// A bound statement for DML with RETURNING ... INTO: its RETURNING
// parameters are bound dynamically, and the client hands every returned row
// to an output callback that stores it in the parameter, growing its arrays
// when more rows come back than it holds.
#ifndef BRINDEL_BINDEDSTMTRETURN_H
#define BRINDEL_BINDEDSTMTRETURN_H

#include <map>
#include <string>

#include <oci.h>

#include "BindParameter.h"
#include "BindedStatement.h"

// What the callbacks need to find a dynamically bound parameter; also the
// context pointer that both callbacks receive.
struct ReturningParam {
    unsigned int position;     // index in the array given to openWithParams
    BindParameter* parameter;  // borrowed
    OCIError* errorHandle;     // the connection's error handle at the bind
};

class BindedStmtReturn : public virtual BindedStatement {
public:
    explicit BindedStmtReturn(Connexion& connexion);
    BindedStmtReturn(Connexion& connexion, std::string sql);
    // Removes the records of this statement's parameters.
    ~BindedStmtReturn() override;
    // As BindedStatement, then binds every RETURNING parameter dynamically.
    int openWithParams(int n, BindParameter* params) override;
    // The records of the binds that go are removed first.
    int stmtFree() override;

    // Input callback of a RETURNING placeholder: it sends no data.
    static sb4 cbf_no_data(void* context, OCIBind* bindp, ub4 iteration, ub4 index,
                           void** buffer, ub4* length, ub1* piece, void** indicator);
    // Output callback: the places of one returned row in its parameter.
    static sb4 cbf_get_data(void* context, OCIBind* bindp, ub4 iteration, ub4 index,
                            void** buffer, ub4** length, ub1* piece, void** indicator,
                            ub2** rcode);

    // The record table, keyed by bind handle.  An add replaces a record of
    // the same handle; null when the record cannot be allocated.
    static ReturningParam* addReturningParameter(unsigned position, BindParameter& parameter,
                                                 OCIError* errorHandle);
    static ReturningParam* findReturningParameter(OCIBind* bindp);
    // Removes the record of the parameter's bind handle when it is that
    // parameter's.
    static void removeReturningParameter(BindParameter& parameter);
    void removeAllReturningParameter();

    // One per process, guarded by a lock of its own.
    static std::map<OCIBind*, ReturningParam*> _returningParameterMap;
};

#endif
