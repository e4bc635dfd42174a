// One SQL statement of a connection: its statement handle, its text and the
// parameters of its next execution.  Virtual base of every statement and
// cursor class.  A plain statement lives within one call and must go before
// its connection; the cursors and bound statements, which belong to their
// callers, follow their connection as dependents and let go of it when it is
// destroyed (see leaveConnexion).
#ifndef BRINDEL_STATEMENT_H
#define BRINDEL_STATEMENT_H

#include <string>

#include <oci.h>

#include "Connexion.h"

class Statement {
public:
    explicit Statement(Connexion& connexion);
    Statement(Connexion& connexion, std::string sql);
    // Must not be used: always throws SimpleException.
    Statement();

    virtual int stmtPrepare();
    virtual int stmtFree();
    // The statement handle, or null when there is none.  A handle made in a
    // session that has ended since (the connection broke and was reconnected,
    // or was disconnected) died with that session and is answered as none.
    virtual OCIStmt* getStmthp() { return handleIsCurrent() ? _stmthp : nullptr; }
    virtual void setStmthp(OCIStmt* stmthp) {
        _stmthp = stmthp;
        _stmtSession = _connexion->getSessionSerial();
    }
    virtual ~Statement();
    virtual void setExecRowOffset(int offset) { _execRowOffset = offset; }
    virtual int getExecRowOffset() { return _execRowOffset; }
    virtual void setIterExec(int iterations) { _iterExec = iterations; }
    virtual int getIterExec() { return _iterExec; }
    virtual void setSqlStatement(std::string sql) {
        _sqlStatement = std::move(sql);
        TRACE(7) << "[setSqlStatement] statement : " << _sqlStatement;
    }
    virtual std::string getSqlStatement() { return _sqlStatement; }
    // Only while the connection exists.
    virtual Connexion& getConnexion() { return *_connexion; }
    // Null once the connection is destroyed.
    virtual Connexion* getConnection() { return _connexion; }
    virtual void setExecuteMode(int mode) { _executeMode = mode; }
    virtual int getExecuteMode() { return _executeMode | getCommitMode(); }
    virtual int stmtExecute();
    virtual int stmtExecute(int* rows);

    int execute();
    int execute(int* rows);
    // Rows processed by the last execution (OCI_ATTR_ROW_COUNT) into count
    // (0 unless read); answers the client's status, OCI_SUCCESS without a
    // handle.
    sword readRowCount(int& count);
    // Pauses the calling thread for n x 10 milliseconds.
    void sleep(int n);
    // OCI_DEFAULT inside an explicit transaction, else OCI_COMMIT_ON_SUCCESS.
    int getCommitMode();

    // The roll-back switch passed to the error check of an execution.
    int getRollbackOnError() const { return _rollbackOnError; }

protected:
    // The connection's destruction, passed on by the reactions of the
    // dependent classes: the handle is freed while its session is still
    // there and the connection forgotten, so that every later use fails
    // without a client call.
    virtual void leaveConnexion();

    int _iterExec;
    int _execRowOffset;
    Connexion* _connexion;  // null once the connection is destroyed

private:
    // Kept private so that every use goes through getStmthp/setStmthp, which
    // never hand out a handle of an ended session.
    OCIStmt* _stmthp;

protected:
    std::string _sqlStatement;
    int _rollbackOnError;
    int _executeMode;

private:
    // The connection's session in which _stmthp was made.
    unsigned long _stmtSession;

    bool handleIsCurrent() const {
        return _stmthp != nullptr && _stmtSession == _connexion->getSessionSerial();
    }
};

// The pauses of a call that a statement polls while it still runs on a
// non-blocking connection.  A break of the connection that answered success
// since the call began (see CallStart) ends it, whatever the client made of
// the break, also a break that came before the call reached the client: the
// check ends the call as Connexion::endBrokenCall does (under the
// connection's lock, with the roll-back switch of the call's own check) and
// answers false, and the call fails without asking the client again.
class Polling {
public:
    // Made before the first poll, in the call.
    Polling(Statement& statement, int rollbackOnError);
    // For a call that began at the moment `since` of Connexion::breakClock,
    // in an earlier access that the caller repeats.
    Polling(Statement& statement, int rollbackOnError, unsigned long since);
    // The half second before the next poll, then the check.
    bool pause();
    // The check alone, before the call's first attempt.
    bool goesOn();

private:
    Statement& _statement;
    Connexion* _connexion;
    int _rollbackOnError;
    unsigned long _since;
};

#endif
