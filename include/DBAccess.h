// The bulk loader: its process-wide settings (separator, block size,
// connection) and the loads that insert, delete or update the records of a
// delimited text file in one table, a block of records per array execution.
// Every failure is recorded in the loader's error ring (DBAccessError.h); the
// functions answer 0 or the non-zero value of that record.
#ifndef QUORVAN_DBACCESS_H
#define QUORVAN_DBACCESS_H

// 1 to 32 characters; "|_|" until set.
int DBAccess_setSeparator(char* separator);
// Not provided: always fails.
int DBAccess_setHistory(char* value);
// 1 to 1000000 records a block; 2000 until set.
int DBAccess_setBlocSize(int size);
// The connection handle of the loads; any value but -1 (no connection, the
// value until set).
int DBAccess_setConnect(int connexionId);

#endif
