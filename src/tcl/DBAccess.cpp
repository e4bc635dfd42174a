// The bulk loader's settings and loads.
#include "DBAccess.h"

#include <cstring>

#include "DBAccessError.h"
#include "DBAccessFileManager.h"
#include "DBAccessStatement.h"

namespace {

const char MODULE[] = "src/DBAccess";
const size_t SEPARATOR_MAX = 32;
const int BLOC_SIZE_MAX = 1000000;

char separator[SEPARATOR_MAX + 1] = "|_|";
int blocSize = 2000;
int connexionId = -1;

}  // namespace

int DBAccess_setSeparator(char* text) {
    if (!text) return reportError(MODULE, __LINE__, "Access try to NULL pointer");
    const size_t length = std::strlen(text);
    if (length == 0 || length > SEPARATOR_MAX)
        return reportError(MODULE, __LINE__, "Size of separator unexpected");
    std::memcpy(separator, text, length + 1);
    return 0;
}

int DBAccess_setHistory(char*) {
    return reportError(MODULE, __LINE__, "Service '%s' not implemented", "DBAccess_setHistory");
}

int DBAccess_setBlocSize(int size) {
    if (size < 1 || size > BLOC_SIZE_MAX)
        return reportError(MODULE, __LINE__, "Size of records bloc unexpected");
    blocSize = size;
    return 0;
}

int DBAccess_setConnect(int id) {
    if (id == -1) return reportError(MODULE, __LINE__, "Connexion ID unexpected");
    connexionId = id;
    return 0;
}

int DBAccess_insertData(char* inputFile, char* rejectionsFile, char* table, int nbColumns,
                        DBAccessColumn* columns, int* rejected, int* processed) {
    return DBAccess_manageData(OPERATION_INSERT, inputFile, rejectionsFile, table, nbColumns, columns, 0,
                               rejected, processed);
}

int DBAccess_deleteData(char* inputFile, char* rejectionsFile, char* table, int nbColumns,
                        DBAccessColumn* columns, int* rejected, int* processed) {
    return DBAccess_manageData(OPERATION_DELETE, inputFile, rejectionsFile, table, nbColumns, columns, 0,
                               rejected, processed);
}

int DBAccess_updateData(char* inputFile, char* rejectionsFile, char* table, int nbColumns,
                        DBAccessColumn* columns, int nbKeys, int* rejected, int* processed) {
    return DBAccess_manageData(OPERATION_UPDATE, inputFile, rejectionsFile, table, nbColumns, columns,
                               nbKeys, rejected, processed);
}

int DBAccess_manageData(OperationSql operation, char* inputFile, char* rejectionsFile, char* table,
                        int nbColumns, DBAccessColumn* columns, int nbKeys, int* rejected,
                        int* processed) {
    *rejected = 0;
    *processed = 0;
    int stmt = -1;
    int nbParams = 0;
    void** buffers = nullptr;
    int status = 0;
    switch (operation) {
    case OPERATION_INSERT:
        status = newInsertStatement(table, nbColumns, columns, blocSize, connexionId, stmt, nbParams, buffers);
        break;
    case OPERATION_DELETE:
        status = newDeleteStatement(table, nbColumns, columns, blocSize, connexionId, stmt, nbParams, buffers);
        break;
    case OPERATION_UPDATE:
        status = newUpdateStatement(table, nbKeys, nbColumns, columns, blocSize, connexionId, stmt, nbParams,
                                    buffers);
        break;
    default:
        status = reportError(MODULE, __LINE__, "Operation unexpected");
    }
    if (status == 0)
        status = newFileManager(inputFile, rejectionsFile, separator, blocSize, nbColumns, columns);
    // A block shorter than blocSize is the last one.
    for (int read = blocSize; status == 0 && read == blocSize;) {
        status = fillArray(buffers, nbParams, read);
        if (status != 0 || read == 0) break;
        _execInfo info{};
        status = runStatement(connexionId, stmt, read, info);
        if (status != 0) break;
        *rejected += info.nbRowErrors;
        *processed += info.nbImpacted;
        if (info.nbRowErrors > 0) status = recordRejection(stmt, info);
    }
    const int cleanStatus = DBAccess_clean(stmt);
    if (status == 0) status = cleanStatus;
    if (status != 0) {
        *rejected = 0;
        *processed = 0;
    }
    return status;
}

int DBAccess_clean(int stmt) {
    const int status = stmt != -1 ? deleteStatement(connexionId, stmt) : 0;
    deleteFileManager();
    return status;
}
