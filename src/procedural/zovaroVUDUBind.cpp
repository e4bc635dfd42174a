// The procedural interface's bind statements: array bind statements, whose
// value buffers the library owns and hands to the caller as a pointer table,
// and statements on parameters that the caller describes.  Both kinds share
// the handle table _bindStatements and the close call.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>

#include "BindParameter.h"
#include "BindedStatement.h"
#include "BindedStmtReturn.h"
#include "Connexion.h"
#include "CursorSGBD.h"
#include "Exception.h"
#include "zovaroVUDU.h"
#include "zovaroVUDUPrivate.h"

namespace {

const int STRING_DEFAULT_SIZE = 4000;
const int FIXED_STRING_SIZE = 21;

const char* const INVALID_STATEMENT = "Invalid bind statement id ";
const char* const INVALID_STATEMENT_INFOS = "Invalid bind statement id";

// What the library owns for a bind-statement handle besides the statement
// that _bindStatements holds: kept under the same key and the same lock, and
// freed at the close.
struct BindEntry {
    // Null once the connection was closed under the statement: the handle
    // then only waits for its close, which frees what the caller was handed.
    BindedStatement* statement;
    BindParameter* params;  // array new
    int nbParams;
    // iDeleteBindParam released the caller's records that the parameters
    // counted their values in: only the close may use the handle now.
    bool recordsReleased;
};

std::map<int, BindEntry> bindEntries;

// The external type and element size of a type code; false for an unknown
// code.
bool externalType(int type, int size, int& sqlt, int& elementSize) {
    switch (type) {
        case 0:
        case 1: sqlt = SQLT_INT; elementSize = 4; return true;
        case 2: sqlt = SQLT_FLT; elementSize = 4; return true;
        case 3: sqlt = SQLT_FLT; elementSize = 8; return true;
        case 4: sqlt = SQLT_CHR; elementSize = 1; return true;
        case 5: sqlt = SQLT_STR; elementSize = size >= 1 ? size : STRING_DEFAULT_SIZE; return true;
        case 6: sqlt = SQLT_STR; elementSize = size >= 1 ? size : TEXT_DEFAULT_SIZE; return true;
        case 7: sqlt = SQLT_STR; elementSize = FIXED_STRING_SIZE; return true;
        default: return false;
    }
}

// Under globalMutex: the entry of a handle whose statement can be used, or
// null after the call's trace.
BindEntry* usable(const char* name, int stmt) {
    auto it = bindEntries.find(stmt);
    if (_bindStatements.find(stmt) == nullptr || it == bindEntries.end()) {
        VUDU_TRACE(0) << "[" << name << "] Invalid bind statement, id (" << stmt << ")";
        return nullptr;
    }
    if (it->second.recordsReleased) {
        VUDU_TRACE(0) << "[" << name << "] Parameter records released, bind statement id ("
                      << stmt << ")";
        return nullptr;
    }
    return &it->second;
}

// Whether every input parameter has room for the rows (the buffers of
// RETURNING parameters grow with what comes back).
bool rowsFit(const BindEntry& entry, int rows) {
    if (rows < 0) return false;
    for (int p = 0; p < entry.nbParams; ++p) {
        const BindParameter& param = entry.params[p];
        if (param._isReturn != 1 && (rows > param._maxValues || rows > param._nbInfos))
            return false;
    }
    return true;
}

// What an execution needs: the statement's entry, its pointer table or its
// records and its connection, found under globalMutex; then, once that is
// given back, the connection checked and locked (a call of another thread
// may hold its lock as long as its query runs).  The connection's lock is
// held as long as the object lives.
class Execution {
public:
    Execution(const char* name, int stmt, bool needRecords) {
        BindEntry* found = nullptr;
        Connexion* c = nullptr;
        {
            GlobalLock lock(name);
            if (!lock.locked()) return;
            found = usable(name, stmt);
            if (found && needRecords) {
                auto it = _bindParamArrays.find(stmt);
                if (it != _bindParamArrays.end()) {
                    records = it->second;
                } else {
                    VUDU_TRACE(0) << "[" << name
                                  << "] No parameter records for bind statement, id (" << stmt
                                  << ")";
                    found = nullptr;
                }
            }
            if (found) {
                auto it = _bindStmtArrays.find(stmt);
                if (it != _bindStmtArrays.end()) table = it->second;
                c = found->statement->getConnection();  // a close rewrites the entry under the lock
            }
            if (!lock.release()) return;
        }
        if (c && checkConnection(c) == 0) {
            _hold.emplace(c);
            if (_hold->locked()) entry = found;
        }
    }

    // false when the connection's lock could not be given back.
    bool release() { return _hold && _hold->release(); }

    // First: the call's start, for the breaks that end it.
    CallStart start;
    BindEntry* entry = nullptr;
    void** table = nullptr;
    _bindParam* records = nullptr;

private:
    std::optional<ScopedLock<Connexion>> _hold;
};

// Destroys a statement under its connection's lock: it is one of the
// connection's dependents, which a call of another thread may be warning of
// a break at that moment (the warning would reach a half-destroyed object).
void destroyStatement(BindedStatement* statement) {
    if (statement == nullptr) return;
    ScopedLock<Connexion> hold(statement->getConnection());
    delete statement;
}

// A statement and its parameters while they are built: both go when the
// object does, unless kept.
class Building {
public:
    ~Building() {
        // The statement first: it still refers to its parameters.
        destroyStatement(statement);
        delete[] params;
    }
    void keep() {
        statement = nullptr;
        params = nullptr;
    }
    BindedStatement* statement = nullptr;
    BindParameter* params = nullptr;
};

// A statement on the SQL text of the connection (null when there is no text
// or no memory), bound by name.
BindedStatement* newStatement(Connexion& c, const char* sql, bool returning) {
    if (sql == nullptr) return nullptr;
    BindedStatement* statement = returning
        ? static_cast<BindedStatement*>(new (std::nothrow) BindedStmtReturn(c, sql))
        : new (std::nothrow) BindedStatement(c, sql);
    if (statement) statement->_bindByName = 1;
    return statement;
}

// Enters a statement built on the connection into the handle table, with
// its pointer table (array bind statements) or else its records: its handle,
// or -1 when none is free or the lock cannot be taken.  A lock that cannot be
// given back leaves the handle registered and valid.
int enterStatement(const char* name, Building& built, int nbParams, void** table,
                   _bindParam* records, const char* fullTable) {
    GlobalLock lock(name);
    if (!lock.locked()) return -1;
    int key = _bindStatements.add(built.statement);
    if (key < 0) {
        if (fullTable) VUDU_TRACE(1) << "[" << name << "] " << fullTable;
        return -1;
    }
    bindEntries[key] = BindEntry{built.statement, built.params, nbParams, false};
    if (table)
        _bindStmtArrays[key] = table;
    else
        _bindParamArrays[key] = records;
    built.keep();
    lock.release();
    return key;
}

// Builds and opens a statement on the records, each parameter counting its
// values in its record's nbValues; the caller holds the connection's lock.
// returning makes a RETURNING statement that honours the records' isReturn.
// false after the failing step's trace (a failed opening traced under
// openingTag).
bool buildOnRecords(const char* name, const char* openingTag, Connexion& c, const char* sql,
                    int n, _bindParam* records, bool returning, Building& built) {
    built.statement = newStatement(c, sql, returning);
    if (built.statement == nullptr) {
        VUDU_TRACE(1) << "[" << name << "] Creation failed (" << sql << ")";
        return false;
    }
    built.params = n >= 0 ? new (std::nothrow) BindParameter[n] : nullptr;
    if (built.params == nullptr) {
        VUDU_TRACE(0) << "[" << name << "] Parameters allocation failed (" << sql << ")";
        return false;
    }
    if (n > 0 && records == nullptr) return false;
    for (int i = 0; i < n; ++i) {
        _bindParam& r = records[i];
        BindParameter& param = built.params[i];
        if (!bindParamCreation(param, r.name, r.type, r.size, r.count, r.value,
                               returning ? r.isReturn : 0)) {
            VUDU_TRACE(0) << "[" << name << "] bind parameter " << i << " failed";
            return false;
        }
        param.setNbValuesPtr(&r.nbValues);
        param.fillInfos();
    }
    if (built.statement->openWithParams(n, built.params) != 1) {
        VUDU_TRACE(0) << "[" << openingTag << "] opening failed (" << sql << ")";
        return false;
    }
    return true;
}

// Executes the statement's rows, resuming after failing rows, and writes the
// report's counters (nbResults 0).  -1 after the trace "[name] Execution
// failed " (with the SQL text when given) when the execution fails.
int executeRows(const char* name, int level, const char* sql, BindedStatement& statement,
                _execInfo* info) {
    int impacted = 0;
    int errors = 0;
    int result = 0;
    if (statement.stmtExecute(&impacted, &errors) != 1) {
        VUDU_TRACE(level) << "[" << name << "] Execution failed "
                          << (sql ? "(" + std::string(sql) + ")" : std::string());
        result = -1;
    }
    if (info) {
        info->nbImpacted = impacted;
        info->nbRowErrors = errors;
        info->nbResults = 0;
    }
    return result;
}

// Hands the buffers of RETURNING parameters back to their records.
int resynchronizeParams(int n, _bindParam* records, BindParameter* params) {
    VUDU_TRACE(2) << "[resynchronizeParams] begin";
    for (int i = 0; i < n; ++i) {
        BindParameter& p = params[i];
        // The parameter's own flag: a one-shot call without RETURNING made
        // every record an input, whatever its isReturn says.
        if (p._isReturn != 1 || records[i].value == p._values) continue;
        VUDU_TRACE(2) << "[resynchronizeParams] resynchronize buffer : " << records[i].value
                      << " with " << static_cast<void*>(p._values);
        records[i].value = p._values;
        records[i].count = p._maxValues;
        records[i].nbValues = static_cast<unsigned>(p.getNbValues());
    }
    VUDU_TRACE(2) << "[resynchronizeParams] return " << 0;
    return 0;
}

// Refreshes the pointer table after an execution (the RETURNING callback may
// have grown a buffer) and counts the values that every RETURNING parameter
// received.
int resynchronizeArray(BindedStatement& statement, void** table, int& count) {
    count = 0;
    VUDU_TRACE(2) << "[resynchronizeArray] begin";
    bool first = true;
    for (int p = 0; p < statement._nbParams; ++p) {
        BindParameter& param = statement._params[p];
        if (param._isReturn != 1) continue;
        if (table[p] != param._values) {
            VUDU_TRACE(2) << "[resynchronizeArray]" << param._name;
            table[p] = param._values;
        }
        const int values = param.getNbValues();
        count = (first || values < count) ? values : count;
        first = false;
    }
    VUDU_TRACE(2) << "[resynchronizeArray]" << 0;
    return 0;
}

// Copies a text into a caller's message buffer, when one is given.
void tell(char* message, const char* text) {
    if (message) std::strcpy(message, text);
}

}  // namespace

// ---- parameters ----------------------------------------------------------------------------

int bindParamCreation(BindParameter& param, char* name, int type, int size, int count,
                      void* buffer, int isReturn) {
    param._isReturn = isReturn == 1 ? 1 : 0;
    if (isReturn == 1 && count < 1) {
        VUDU_TRACE(0) << "[bindParamCreation] dynamic allocation";
        count = 1;
        buffer = nullptr;
    }
    int sqlt = 0;
    int elementSize = 0;
    if (!externalType(type, size, sqlt, elementSize)) {
        VUDU_TRACE(0) << "[bindParamCreation] unknown parameter type";
        return 0;
    }
    if (name == nullptr) return 0;
    try {
        param.reinit(name, sqlt, elementSize, count, static_cast<char*>(buffer));
    } catch (const ParameterException&) {
        return 0;
    }
    return 1;
}

// ---- array bind statements ----------------------------------------------------------------------

int iDeclareBindStmt(int cnx, int maxRows, const char* sql, int nbParams, descParam* descs,
                     void*** arrays) {
    Call call("iDeclareBindStmtWithSize", "(", cnx, ",'", sql, "')");
    if (arrays) *arrays = nullptr;
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);

    Building built;
    void** table = nullptr;
    bool opened = false;
    {
        ScopedLock<Connexion> hold(c);
        if (!hold.locked()) return call.done(-1);
        built.statement = newStatement(*c, sql, true);
        if (built.statement == nullptr) {
            VUDU_TRACE(1) << "[iDeclareBindStmtWithSize] Creation failed (" << sql << ")";
            return call.done(-1);
        }
        table = nbParams >= 0 ? new (std::nothrow) void*[nbParams] : nullptr;
        if (table == nullptr) {
            VUDU_TRACE(0) << "[iDeclareBindStmtWithSize] Parameters array allocation failed ";
            return call.done(-1);
        }
        built.params = new (std::nothrow) BindParameter[nbParams];
        if (built.params == nullptr) {
            VUDU_TRACE(0) << "[iDeclareBindStmtWithSize] Parameters allocation failed (" << sql
                          << ")";
        }
        bool created = built.params != nullptr && (nbParams == 0 || descs != nullptr);
        for (int p = 0; created && p < nbParams; ++p) {
            std::string name = ":" + std::to_string(p + 1);
            VUDU_TRACE(6) << "[iDeclareBindStmtWithSize] Parameter name : (" << name << ")";
            BindParameter& param = built.params[p];
            created = bindParamCreation(param, &name[0], descs[p].type, descs[p].size, maxRows,
                                        nullptr, descs[p].isReturn) == 1;
            if (created) {
                param.setNbValues(0);
                param.fillInfos();
                table[p] = param._values;
            }
        }
        opened = created && built.statement->openWithParams(nbParams, built.params) == 1;
        if (created && !opened)
            VUDU_TRACE(1) << "[iDeclareBindStmtWithSize] opening failed (" << sql << ")";
        // A lock that cannot be given back does not change the result.
    }
    int key = opened ? enterStatement("iDeclareBindStmtWithSize", built, nbParams, table, nullptr,
                                      "unable to add bind statement to void collection")
                     : -1;
    if (key < 0) {
        delete[] table;
    } else if (arrays) {
        *arrays = table;
    }
    return call.done(key);
}

int iDeclareBindStmt(int cnx, int maxRows, const char* sql, int nbParams, int* types,
                     void*** arrays) {
    Call call("iDeclareBindStmt", "(", cnx, ",'", sql, "')");
    descParam* descs = nullptr;
    if (nbParams >= 1) {
        descs = types ? new (std::nothrow) descParam[nbParams] : nullptr;
        if (descs == nullptr) {
            if (arrays) *arrays = nullptr;
            VUDU_TRACE(0) << "[iDeclareBindStmt] allocation Error";
            return call.done(-1);
        }
        for (int i = 0; i < nbParams; ++i) descs[i] = descParam{types[i], -1, 0};
    }
    int result = iDeclareBindStmt(cnx, maxRows, sql, nbParams, descs, arrays);
    delete[] descs;
    return call.done(result);
}

int iExecBindStmt(int stmt, int nbRows, _execInfo* info) {
    if (info) info->nbImpacted = info->nbRowErrors = info->nbResults = 0;
    Execution run("iExecBindStmt", stmt, false);
    if (run.entry == nullptr) return -1;
    // The value, indicator and length arrays hold the declared rows only.
    if (!rowsFit(*run.entry, nbRows)) {
        VUDU_TRACE(0) << "[iExecBindStmt] Invalid number of rows (" << nbRows << "), id (" << stmt
                      << ")";
        return -1;
    }
    BindedStatement& statement = *run.entry->statement;
    for (int p = 0; p < run.entry->nbParams; ++p) {
        BindParameter& param = run.entry->params[p];
        param.setNbValues(param._isReturn == 1 ? 0 : nbRows);
        param.fillInfos();
    }
    statement.setIterExec(nbRows);
    int result = executeRows("iExecBindStmt", 1, nullptr, statement, info);
    int results = 0;
    if (run.table) resynchronizeArray(statement, run.table, results);
    if (info) info->nbResults = results;
    return run.release() ? result : -1;
}

namespace {

// Removes the bind-statement handle of entry `it` under the caller's hold of
// globalMutex (lock, the caller's only hold), gives that back, and then
// destroys its statement (under its connection's lock), its parameter array
// and its pointer table (the caller's _bindParam array is only
// unregistered).  0, or -1 when globalMutex could not be given back.
int discardBindStatement(GlobalLock& lock, std::map<int, BindEntry>::iterator it) {
    const int handle = it->first;
    BindEntry entry = it->second;
    bindEntries.erase(it);
    _bindStatements.remove(handle);
    // The records stay the caller's.
    _bindParamArrays.erase(handle);
    void** pointers = nullptr;
    auto table = _bindStmtArrays.find(handle);
    if (table != _bindStmtArrays.end()) {
        pointers = table->second;
        _bindStmtArrays.erase(table);
    }
    const bool released = lock.release();
    // Out of the tables: no other call finds it, and its connection's lock
    // is waited for without holding up the calls of other threads.  Its
    // destructor frees the statement handle and leaves the connection.
    destroyStatement(entry.statement);
    delete[] pointers;
    delete[] entry.params;
    return released ? 0 : -1;
}

}  // namespace

void retireBindStatements(Connexion* c) {
    for (auto& [key, entry] : bindEntries) {
        if (entry.statement == nullptr || entry.statement->getConnection() != c) continue;
        delete entry.statement;
        entry.statement = nullptr;
        // The key stays drawn, with no object behind it.
        _bindStatements._table[key] = nullptr;
    }
}

int iCloseBindStmt(int stmt) {
    GlobalLock lock("iCloseBindStmt");
    if (!lock.locked()) return -1;
    const auto it = bindEntries.find(stmt);
    if (it == bindEntries.end()) {
        VUDU_TRACE(0) << "[iCloseBindStmt] Invalid bind statement, id (" << stmt << ")";
        return -1;
    }
    return discardBindStatement(lock, it);
}

int _dbRecupBindNbErrors(int stmt, int* count, char* message) {
    GlobalLock lock("_dbRecupBindNbErrors");
    BindEntry* entry = lock.locked() ? usable("_dbRecupBindNbErrors", stmt) : nullptr;
    if (entry == nullptr) {
        tell(message, INVALID_STATEMENT);
        return -1;
    }
    if (count) *count = static_cast<int>(entry->statement->_errors.size());
    return lock.release() ? 0 : -1;
}

int _dbRecupBindInfos(int stmt, int* count, int** sizes, int** isReturn, void*** buffers,
                      char* message) {
    *count = 0;
    *sizes = nullptr;
    *isReturn = nullptr;
    *buffers = nullptr;
    GlobalLock lock("_dbRecupBindInfos");
    BindEntry* entry = lock.locked() ? usable("_dbRecupBindInfos", stmt) : nullptr;
    if (entry == nullptr) {
        tell(message, INVALID_STATEMENT_INFOS);
        return -1;
    }
    // One element at least, so that no parameter never reads as a failure.
    const size_t n = static_cast<size_t>(entry->nbParams > 0 ? entry->nbParams : 1);
    *sizes = static_cast<int*>(std::malloc(n * sizeof(int)));
    *isReturn = *sizes ? static_cast<int*>(std::malloc(n * sizeof(int))) : nullptr;
    *buffers = *isReturn ? static_cast<void**>(std::malloc(n * sizeof(void*))) : nullptr;
    if (*buffers == nullptr) {
        VUDU_TRACE(0) << "[_dbRecupBindInfos] unable to alloc memory";
        tell(message, "unable to alloc memory");
        std::free(*sizes);
        std::free(*isReturn);
        *sizes = nullptr;
        *isReturn = nullptr;
        return -1;
    }
    *count = entry->nbParams;
    for (int p = 0; p < entry->nbParams; ++p) {
        (*sizes)[p] = entry->params[p]._size;
        (*isReturn)[p] = entry->params[p]._isReturn;
        (*buffers)[p] = entry->params[p]._values;
    }
    return lock.release() ? 0 : -1;
}

int iGetBindError(int stmt, int index, int* row, int* code, char* text, int* nativCode,
                  char* nativText) {
    GlobalLock lock("iGetBindError");
    BindEntry* entry = lock.locked() ? usable("iGetBindError", stmt) : nullptr;
    if (entry == nullptr) return -1;
    int result = entry->statement->getError(index, row, code, text, nativCode, nativText) ? 0 : -1;
    return lock.release() ? result : -1;
}

// ---- statements on caller-described parameters --------------------------------------------------

int iExecuteStmtWithParams(int cnx, const char* sql, _execInfo* info, int nbParams,
                           _bindParam* params, int withReturn) {
    Call call("iExecuteStmtWithParams", "(", cnx, ",'", sql, "')");
    if (info) info->nbImpacted = info->nbRowErrors = info->nbResults = 0;
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);
    ScopedLock<Connexion> hold(c);
    if (!hold.locked()) return call.done(-1);

    Building built;
    if (!buildOnRecords(call.name(), call.name(), *c, sql, nbParams, params, withReturn == 1,
                        built))
        return call.done(-1);
    int result = executeRows(call.name(), 0, sql, *built.statement, info);
    delete built.statement;
    built.statement = nullptr;
    if (result == 0) {
        resynchronizeParams(nbParams, params, built.params);
        // The buffers the library made for RETURNING values now sit in the
        // records: they outlive the call as the caller's.
        for (int i = 0; i < nbParams; ++i) {
            if (built.params[i]._isReturn == 1) built.params[i]._ownsValues = 0;
        }
    }
    if (!hold.release()) result = -1;
    return call.done(result);
}

int iExecuteStmtWithParams(int cnx, const char* sql, int nbParams, _bindParam* params) {
    return iExecuteStmtWithParams(cnx, sql, nullptr, nbParams, params, 0);
}

int iDeclareStmtWithParams(int cnx, const char* sql, int nbParams, _bindParam* params) {
    Call call("iDeclareStmtWithParams", "(", cnx, ",'", sql, "')");
    Connexion* c = call.connection(cnx);
    if (c == nullptr) return call.done(-1);

    Building built;
    {
        ScopedLock<Connexion> hold(c);
        if (!hold.locked()) return call.done(-1);
        if (!buildOnRecords(call.name(), "iDeclaretmtWithParams", *c, sql, nbParams, params, true,
                            built))
            return call.done(-1);
        if (!hold.release()) return call.done(-1);
    }
    return call.done(enterStatement(call.name(), built, nbParams, nullptr, params, nullptr));
}

int iExecuteBindStmt(int stmt, _execInfo* info) {
    Execution run("iExecuteBindStmt", stmt, true);
    if (run.entry == nullptr) return -1;
    BindedStatement& statement = *run.entry->statement;
    for (int p = 0; p < run.entry->nbParams; ++p) {
        BindParameter& param = run.entry->params[p];
        param.fillInfos();
        if (param._isReturn == 1) param.setNbValues(0);
    }
    int result = executeRows("iExecuteBindStmt", 1, nullptr, statement, info);
    resynchronizeParams(run.entry->nbParams, run.records, run.entry->params);
    return run.release() ? result : -1;
}

int iExecuteStmtWithOutParams(int cnx, const char* sql, int nbParams, _bindParam* params) {
    // One call for the breaks: the declaration and the execution.
    CallStart start;
    int stmt = iDeclareStmtWithParams(cnx, sql, nbParams, params);
    if (stmt < 0) return -1;
    if (iExecuteBindStmt(stmt, nullptr) == -1) {
        iCloseBindStmt(stmt);
        return -1;
    }
    return stmt;
}

int iReinitBindStmt(int stmt, int n, char** texts) {
    VUDU_TRACE(2) << "[iReinitBindBindStmt] nbParams : " << n;
    int result = -1;
    {
        GlobalLock lock("iReinitBindStmt");
        BindEntry* entry = lock.locked() ? usable("iReinitBindStmt", stmt) : nullptr;
        if (entry && (n < 1 || texts)) {
            for (int p = 0; p < n && p < entry->nbParams; ++p) {
                VUDU_TRACE(2) << "[iReinitBindStmt] reinit (" << p << " , " << texts[p] << ")";
                BindParameter& param = entry->params[p];
                param.setValue(0, texts[p]);
                param.setNbValues(param._isReturn == 1 ? 0 : 1);
            }
            result = 0;
        }
        if (lock.locked() && !lock.release()) result = -1;
    }
    VUDU_TRACE(2) << "[iReinitBindStmt] return " << result;
    return result;
}

int iGetBindParam(int stmt, int position, int row, const char*& value) {
    value = nullptr;
    VUDU_TRACE(2) << "iGetBindParam (" << stmt << ", " << position << ", " << row << ")";
    int result = -1;
    {
        GlobalLock lock("iGetBindParam");
        BindEntry* entry = lock.locked() ? usable("iGetBindParam", stmt) : nullptr;
        if (entry && (position < 0 || position >= entry->nbParams)) {
            VUDU_TRACE(0) << "[iGetBindParam] bad column number. max column : "
                          << entry->nbParams;
        } else if (entry) {
            BindParameter& param = entry->params[position];
            // A count written by the caller may exceed the buffer.
            int rows = param.getNbValues();
            if (rows > param._maxValues) rows = param._maxValues;
            if (row < 0 || row >= rows) {
                VUDU_TRACE(0) << "[iGetBindParam] bad line number. max line : " << rows;
            } else {
                value = param.getPtrValue(row);
                // A number or a character holds no NUL of its own: the text
                // shown ends with the element.
                VUDU_TRACE(2) << "[iGetBindParam] value : "
                              << std::string(value, strnlen(value, static_cast<size_t>(param._size)));
                result = 0;
            }
        }
        if (lock.locked() && !lock.release()) {
            value = nullptr;
            result = -1;
        }
    }
    VUDU_TRACE(2) << "[iGetBindParam] return " << result;
    return result;
}

int iDeleteBindParam(int stmt) {
    VUDU_TRACE(0) << "[iDeleteBindStmt] begin";
    int result = -1;
    {
        GlobalLock lock("iDeleteBindStmt");
        auto it = lock.locked() ? bindEntries.find(stmt) : bindEntries.end();
        if (lock.locked() && it == bindEntries.end())
            VUDU_TRACE(0) << "[iDeleteBindStmt] Invalid bind statement, id (" << stmt << ")";
        if (it != bindEntries.end()) {
            auto records = _bindParamArrays.find(stmt);
            if (records != _bindParamArrays.end()) {
                BindEntry& entry = it->second;
                for (int i = 0; i < entry.nbParams; ++i) {
                    ::operator delete(records->second[i].name);
                    // Counting on into a released record would write freed
                    // memory: each parameter counts on its own.
                    entry.params[i].allocNbValuesPtr();
                }
                delete[] records->second;
                _bindParamArrays.erase(records);
                entry.recordsReleased = true;
            }
            result = 0;
        }
        if (lock.locked() && !lock.release()) result = -1;
    }
    VUDU_TRACE(0) << "[iDeleteBindStmt] return " << result;
    return result;
}

int iUpdateLongText(int cnx, char* table, char* column, char* key, char* value) {
    Call call("iUpdateLongText", "(", cnx, ",'", table, "','", column, "','", key, "','", value,
              "')");
    return call.done(call.connection(cnx) ? 0 : -1);
}

int iUpdateVarchar(int cnx, char* table, char* column, char* /*key*/, char* value) {
    Call call("iUpdateVarchar", "(", cnx, ",'", "update ", table, " set ", column, "='", value,
              "'");
    return call.done(call.connection(cnx) ? 0 : -1);
}
