// The bulk loader: its process-wide settings (separator, block size,
// connection) and the loads that insert, delete or update the records of a
// delimited text file in one table, a block of records per array execution.
// Every failure is recorded in the loader's error ring (DBAccessError.h); the
// functions answer 0 or the non-zero value of that record.
#ifndef QUORVAN_DBACCESS_H
#define QUORVAN_DBACCESS_H

#include "DBAccessColumn.h"

// 1 to 32 characters; "|_|" until set.
int DBAccess_setSeparator(char* separator);
// Not provided: always fails.
int DBAccess_setHistory(char* value);
// 1 to 1000000 records a block; 2000 until set.
int DBAccess_setBlocSize(int size);
// The connection handle of the loads; any value but -1 (no connection, the
// value until set).
int DBAccess_setConnect(int connexionId);

enum OperationSql { OPERATION_INSERT = 0, OPERATION_DELETE = 1, OPERATION_UPDATE = 2 };

// Loads of inputFile into table: one field per descriptor of columns; the
// rows the database refuses are copied to rejectionsFile with their Oracle
// error.  rejected and processed receive the counts (both 0 after a
// failure); blocks executed before a failure stay executed.
int DBAccess_insertData(char* inputFile, char* rejectionsFile, char* table, int nbColumns,
                        DBAccessColumn* columns, int* rejected, int* processed);
int DBAccess_deleteData(char* inputFile, char* rejectionsFile, char* table, int nbColumns,
                        DBAccessColumn* columns, int* rejected, int* processed);
// The first nbKeys columns are the keys of the rows to update.
int DBAccess_updateData(char* inputFile, char* rejectionsFile, char* table, int nbColumns,
                        DBAccessColumn* columns, int nbKeys, int* rejected, int* processed);
int DBAccess_manageData(OperationSql operation, char* inputFile, char* rejectionsFile, char* table,
                        int nbColumns, DBAccessColumn* columns, int nbKeys, int* rejected,
                        int* processed);
// Closes the load's bind statement (unless -1) and ends the reader.
int DBAccess_clean(int stmt);

#endif
