// A statement whose parameters are arrays bound by name or by position: one
// execution processes every row, and each failing row leaves its own error
// record while the execution goes on after it.
#ifndef BRINDEL_BINDEDSTATEMENT_H
#define BRINDEL_BINDEDSTATEMENT_H

#include <string>
#include <vector>

#include "BindParameter.h"
#include "Connexion.h"
#include "ConnexionDependent.h"
#include "Statement.h"
#include "dberror.h"

class BindedStatement : public ConnexionDependent, public virtual Statement {
public:
    // Both register the statement with the connection and switch the
    // roll-back of its executions off.
    explicit BindedStatement(Connexion& connexion);
    BindedStatement(Connexion& connexion, std::string sql);

    BindedStatement(const BindedStatement&) = delete;
    BindedStatement& operator=(const BindedStatement&) = delete;

    // The virtual operations are declared in the order of their slots.

    // Forgets the parameters and the row errors, releases the handle.
    int stmtFree() override;
    // Unregisters from the connection unless it is gone; the parameter
    // array is left to its creator.
    ~BindedStatement() override;
    // One execution of the rows, without per-row handling.
    int stmtExecute() override;
    int stmtExecute(int* rows) override;
    // Executes getIterExec() rows, resuming after each failing row.  1 when
    // the statement has a handle, however many rows failed (read them with
    // getError); 0 without one.  A break ends it with 0 (ORA-01013 in the
    // connection's record, no row counted or failed) and none of its rows
    // kept: rolled back outside a transaction, and back to a savepoint
    // ("brindel_rows") taken before the rows inside one on a non-blocking
    // connection.  Both counters are always written.
    virtual int stmtExecute(int* impacted, int* errors);
    // Prepares the SQL text and binds the n parameters (borrowed, never
    // freed here); 1 on success, 0 on failure (no parameters remembered).
    virtual int openWithParams(int n, BindParameter* params);
    // CONNEXION_RECONNECTED re-opens with the remembered parameters;
    // CONNEXION_CLOSED lets go of the connection; every other event is
    // ignored.
    void react(Connexion* connexion, void* event) override;

    // Copies out the row error at index: its row, the system's code and
    // text, the Oracle code and text (texts of DbError::MESSAGE_SIZE bytes).
    // 0 and nothing written when index is out of range.
    int getError(int index, int* row, int* code, char* text, int* nativeCode, char* nativeText);
    void freeErrors();

    // ---- data (read and written directly by the procedural interface) ----
    int _nbParams;                // parameters bound by the last successful open
    int _bindByName;              // 1: bind every parameter by its name
    BindParameter* _params;       // their array (borrowed); null when none
    std::vector<DbError> _errors; // one record per failing row; its line is the row
};

#endif
