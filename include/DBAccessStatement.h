// The bulk loader's statements: the INSERT, DELETE or UPDATE text with
// numbered placeholders (":1", ":2", ...) built from the table and the loaded
// columns, declared as an array bind statement of blocSize rows, executed a
// block at a time, and closed.  Each answers 0 or the recorded failure.
#ifndef QUORVAN_DBACCESSSTATEMENT_H
#define QUORVAN_DBACCESSSTATEMENT_H

#include <string>

#include "DBAccessColumn.h"
#include "zovaroVUDU.h"

// INSERT INTO t (a,b) values (:1,:2).  stmt receives the bind-statement
// handle, nbParams the loaded columns, buffers their value buffers in order.
int newInsertStatement(char* table, int nbColumns, DBAccessColumn* columns, int blocSize,
                       int connexionId, int& stmt, int& nbParams, void**& buffers);
// DELETE FROM t WHERE a = :1 AND b = :2.
int newDeleteStatement(char* table, int nbColumns, DBAccessColumn* columns, int blocSize,
                       int connexionId, int& stmt, int& nbParams, void**& buffers);
// UPDATE t SET b = :2, c = :3 WHERE a = :1 for nbKeys = 1: the first nbKeys
// columns (all loaded) are the keys and take the lowest numbers.
int newUpdateStatement(char* table, int nbKeys, int nbColumns, DBAccessColumn* columns,
                       int blocSize, int connexionId, int& stmt, int& nbParams, void**& buffers);
int declareStatement(int nbParams, descParam* params, std::string& sql, int blocSize,
                     int connexionId, int& stmt, void**& buffers);
// Executes rows 0 to nbRows - 1; failing rows are counted in info, not failures.
int runStatement(int connexionId, int stmt, int nbRows, _execInfo& info);
int deleteStatement(int connexionId, int stmt);
// The Oracle text of the connection's last error, cut to fit size bytes.
void getErrorBindStmt(int connexionId, char* text, int size);
// Row error `index` of the last execution: its 0-based row in the block and
// its Oracle code and text (nativeMessage holds ERROR_TEXT_SIZE bytes).
int getErrorStatement(int stmt, const _execInfo& info, int index, int& row, int& nativeCode,
                      char* nativeMessage);

#endif
