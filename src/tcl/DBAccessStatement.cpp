// The bulk loader's statements.
#include "DBAccessStatement.h"

#include <cstring>
#include <vector>

#include "DBAccessError.h"

namespace {

// Module name given to every error report raised in this source.
const char MODULE[] = "src/DBAccessStatement";

// Statement text and parameter descriptions under construction.
struct Builder {
    std::string sql;
    // Each caller sizes this to nbColumns before describe indexes it, so a parameter number never
    // passes the column count; only the first count entries are declared.
    std::vector<descParam> params;

    // Parameter `number` (from 1) describes loaded column c: a string of its
    // size plus the NUL.
    void describe(int number, const DBAccessColumn& c) {
        // The bound buffer holds the column's text plus its terminator, so a column of size 10
        // gets a buffer of 11.
        params[number - 1] = descParam{c.bindType, c.size + 1, 0};
    }

    // "name = :n" for each loaded column of [first, last), joined by
    // `joiner`, numbered from `number`; answers how many were appended.
    int assignments(const DBAccessColumn* columns, int first, int last, const char* joiner, int number) {
        int count = 0;
        for (int i = first; i < last; ++i) {
            if (columns[i].kind == 0) continue;
            // The joiner goes only before the second and later entries; a skipped column (kind 0)
            // adds no text and uses no number, so placeholders stay consecutive.
            if (count++) sql += joiner;
            sql += columns[i].name;
            sql += " = :" + std::to_string(number);
            describe(number++, columns[i]);
        }
        return count;
    }

    // Declares the text with its first count descriptions.
    int declare(int count, int blocSize, int connexionId, int& stmt, int& nbParams, void**& buffers) {
        // On failure nbParams keeps the 0 set by resetOutputs, so callers never see a parameter
        // count for an undeclared statement.
        if (int status = declareStatement(count, params.data(), sql, blocSize, connexionId, stmt, buffers))
            return status;
        nbParams = count;
        return 0;
    }
};

// The reports name the caller's line, where the failure was found.
int failure(int line, const char* message) {
    return reportError(MODULE, line, message);
}

// A refused call: its message with the connection's Oracle text.
int callFailure(int line, const char* format, int connexionId) {
    char text[ERROR_TEXT_SIZE];
    // The connection's text is fetched before the report is written, so the report carries the
    // driver's message for this refusal.
    getErrorBindStmt(connexionId, text, sizeof text);
    return reportError(MODULE, line, format, text);
}

void resetOutputs(int& stmt, int& nbParams, void**& buffers) {
    // Cleared first so that every early failure return leaves no statement, no parameters and no
    // buffers for the caller to use.
    stmt = -1;
    nbParams = 0;
    buffers = nullptr;
}

}  // namespace

int newInsertStatement(char* table, int nbColumns, DBAccessColumn* columns, int blocSize,
                       int connexionId, int& stmt, int& nbParams, void**& buffers) {
    resetOutputs(stmt, nbParams, buffers);
    // Checked before the resize, which needs a positive count.
    if (nbColumns <= 0) return failure(__LINE__, "Number of columns unexpected");
    Builder b;
    b.params.resize(nbColumns);
    b.sql = std::string("INSERT INTO ") + table + " (";
    std::string values;
    int count = 0;
    for (int i = 0; i < nbColumns; ++i) {
        if (columns[i].kind == 0) continue;
        if (count++) {
            b.sql += ",";
            values += ",";
        }
        b.sql += columns[i].name;
        // Numbers follow the loaded columns, not their positions: columns A, B (kind 0) and C give
        // "INSERT INTO t (A,C) values (:1,:2)".
        values += ":" + std::to_string(count);
        b.describe(count, columns[i]);
    }
    if (count == 0) return failure(__LINE__, "Number of valid columns unexpected");
    b.sql += ") values (" + values + ")";
    return b.declare(count, blocSize, connexionId, stmt, nbParams, buffers);
}

int newDeleteStatement(char* table, int nbColumns, DBAccessColumn* columns, int blocSize,
                       int connexionId, int& stmt, int& nbParams, void**& buffers) {
    resetOutputs(stmt, nbParams, buffers);
    if (nbColumns <= 0) return failure(__LINE__, "Number of columns unexpected");
    Builder b;
    b.params.resize(nbColumns);
    b.sql = std::string("DELETE FROM ") + table + " WHERE ";
    // Every loaded column becomes an equality condition, joined by AND and numbered from 1.
    const int count = b.assignments(columns, 0, nbColumns, " AND ", 1);
    if (count == 0) return failure(__LINE__, "Number of valid columns unexpected");
    return b.declare(count, blocSize, connexionId, stmt, nbParams, buffers);
}

int newUpdateStatement(char* table, int nbKeys, int nbColumns, DBAccessColumn* columns,
                       int blocSize, int connexionId, int& stmt, int& nbParams, void**& buffers) {
    resetOutputs(stmt, nbParams, buffers);
    // At least one column must follow the keys to have something to set.
    if (nbColumns < 1 || nbColumns <= nbKeys) return failure(__LINE__, "Number of columns unexpected");
    if (nbKeys <= 0) return failure(__LINE__, "Number of keys unexpected");
    Builder b;
    b.params.resize(nbColumns);
    b.sql = std::string("UPDATE ") + table + " SET ";
    // The keys will take :1 to :nbKeys in the WHERE part, so the SET part starts at nbKeys + 1;
    // with 2 keys and loaded columns 2 and 4 it reads "c2 = :3, c4 = :4".
    const int set = b.assignments(columns, nbKeys, nbColumns, ", ", nbKeys + 1);
    if (set == 0) return failure(__LINE__, "Number of valid columns unexpected");
    b.sql += " WHERE ";
    // Every key column must be loaded: a key of kind 0 appends fewer than nbKeys conditions and
    // the statement is refused.
    if (b.assignments(columns, 0, nbKeys, " AND ", 1) < nbKeys)
        return failure(__LINE__, "Number of keys unexpected");
    // Keys and set columns together fill params[0] to params[nbKeys + set - 1], matching the
    // numbers in the text.
    return b.declare(nbKeys + set, blocSize, connexionId, stmt, nbParams, buffers);
}

int declareStatement(int nbParams, descParam* params, std::string& sql, int blocSize,
                     int connexionId, int& stmt, void**& buffers) {
    // The driver answers -1 on refusal and fills buffers with the bind areas of the declared
    // statement.
    stmt = iDeclareBindStmt(connexionId, blocSize, sql.c_str(), nbParams, params, &buffers);
    if (stmt == -1) return callFailure(__LINE__, "iDeclareBindStmt failed: %s", connexionId);
    return 0;
}

int runStatement(int connexionId, int stmt, int nbRows, _execInfo& info) {
    if (iExecBindStmt(stmt, nbRows, &info) == -1)
        return callFailure(__LINE__, "iExecBindStmt failed: %s", connexionId);
    return 0;
}

int deleteStatement(int connexionId, int stmt) {
    if (iCloseBindStmt(stmt) == -1) return callFailure(__LINE__, "iCloseBindStmt failed: %s", connexionId);
    return 0;
}

void getErrorBindStmt(int connexionId, char* text, int size) {
    // No buffer or no room leaves nothing to write, not even a terminator.
    if (!text || size < 1) return;
    char native[ERROR_TEXT_SIZE] = {0};
    int code = 0;
    // When the driver cannot give its last error, a fixed text stands in.
    const char* message = iGetNativDBLastError(connexionId, &code, native) == -1
                              ? "Internal error with database drivers"
                              : native;
    std::strncpy(text, message, size - 1);
    // strncpy leaves no terminator when it truncates, so one is always written at the last byte.
    text[size - 1] = '\0';
}

int getErrorStatement(int stmt, const _execInfo&, int index, int& row, int& nativeCode,
                      char* nativeMessage) {
    // The system's own code and text are not used.
    char message[ERROR_TEXT_SIZE] = {0};
    int systemCode = 0;
    // Fills row, nativeCode and nativeMessage for the error at index; a failing call reports
    // without touching the connection's text.
    if (iGetBindError(stmt, index, &row, &systemCode, message, &nativeCode, nativeMessage) == -1)
        return failure(__LINE__, "iGetBindError failed");
    return 0;
}
