// The bulk loader's input reader and rejection writer.  The input file holds
// one record per line, fields separated by the separator string; lines that
// begin with "#" and empty lines are skipped; lines are read whole, whatever
// their length.  One load at a time in the process.
#ifndef QUORVAN_DBACCESSFILEMANAGER_H
#define QUORVAN_DBACCESSFILEMANAGER_H

#include "DBAccessColumn.h"
#include "zovaroVUDU.h"

// Starts a load: blocks of at most nbRows records of nbColumns fields each,
// described by columns.  The names, separator and descriptors are the
// caller's and must outlive the load.  0 or the recorded failure; after a
// failure nothing stays open.
int newFileManager(const char* inputFile, const char* rejectionsFile, const char* separator,
                   int nbRows, int nbColumns, const DBAccessColumn* columns);
// Reads the next block into the value buffers of the bind parameters (one
// per loaded column, in order): row r of parameter p at byte (size + 1) * r
// of buffers[p], cut to the column's size (whole characters of a UTF-8
// field, TextCut.h) and always terminated.  nbRead
// receives the rows read (fewer than nbRows at the end of the input).
int fillArray(void** buffers, int nbParams, int& nbRead);
// Appends row `row` of the current block to the rejection file (created or
// emptied by the first record of a load): its input line, the separator, the
// Oracle code, the separator and the Oracle message, as one line (a line
// feed inside the message becomes a space, one ends it).  The reading of the
// input goes on after the block.  0 or the recorded failure.
int recordRow(int row, int nativeCode, const char* nativeMessage);
// Appends every rejected row of the block just executed by the bind
// statement stmt (info: its execution report) to the rejection file.
int recordRejection(int stmt, const _execInfo& info);
// Ends a load: closes both files and forgets everything.  Answers 0.
int deleteFileManager();

#endif
