// The Tcl extension's entry point and its "pg" commands.  Every command
// procedure has Tcl's string-command signature and is exported under its
// plain name.
#ifndef QUORVAN_DBASE_H
#define QUORVAN_DBASE_H

#include <tcl.h>

#include <string>

// Encoding switch, process-wide: 1 makes the commands convert SQL words from
// UTF-8 to the system encoding (and fetched values back); any other value
// leaves texts as they are.  Set only by the seventh word of "pgconnect".
extern int utfFlag;

extern "C" {

// What the interpreter's load calls: the "pg" commands, then "dbAccess" and
// "MultiSplitListN".  Loads with TCL_OK whether or not the Oracle client
// could be opened.
int Quorvan_Init(Tcl_Interp* interp);
// Registers the "pg" commands in table order and initialises the procedural
// interface; answers 0.
int tclinit(Tcl_Interp* interp);

int dbConnect(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbDisconnect(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbSetDebug(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbBegin(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCommit(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbRollback(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbSqlStatement(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbGetEngine(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbSequence(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbGetError(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCrypt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbDecrypt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbTimeout(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

int dbDeclareCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbDeclareBackCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCursorFetch(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCursorFetchOne(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbExecFetchOne(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbDeclareCursorWithParams(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbReinitCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCursorClose(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCursorPos(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCursorPosValue(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

int dbSelect(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbSelectArray(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbSelectCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbSelectReport(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

int dbDeclareBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbExecBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbCloseBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbGetErrorBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

int dbLobImport(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);
int dbLobExport(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

}

// The select-into-array engine of "pgselect", "pgselectarray" and
// "pgselectcursor": fetches up to blockSize rows of the cursor (*fetched of
// them) and stores them in the array by type, counting rows on from
// *rowNumber.  key and value are scratch strings that the engine
// initialises and frees.  0, with the new row count in message, or 1 with
// the failure's text in message.
int internalDbSelect(Tcl_Interp* interp, int cursor, int blockSize, int* rowNumber, int* fetched,
                     const char* array, int type, Tcl_DString* key, Tcl_DString* value,
                     const char* preindex, const char* indexList, const char* valueList,
                     int append, std::string& message);

struct descParam;

// The bind words of a split type list of "pgdeclarebindstmt": the number of
// parameters they describe, or -1 for an unknown word or a "var" word
// without its size element.
int parseNbBindArguments(int count, const char** words);
// One description per parameter of a list that parseNbBindArguments
// accepted; answers 0.
int parseBindArguments(int count, const char** words, descParam* params);

#endif
