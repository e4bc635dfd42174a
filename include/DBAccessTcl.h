// The Tcl front end of the bulk loader ("dbAccess") and the list splitter
// "MultiSplitListN".
#ifndef QUORVAN_DBACCESSTCL_H
#define QUORVAN_DBACCESSTCL_H

#include <tcl.h>

#include "DBAccessColumn.h"

extern "C" {

// Registers "dbAccess" and "MultiSplitListN"; answers TCL_OK.
int DBAccessTcl_Init(Tcl_Interp* interp);

// dbAccess subcommand ?word ...?
// TCL_OK with an empty result, or TCL_ERROR with the list of the recorded
// errors, oldest first, each {message module line}.
int DBAccessTcl_Run(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

// The subcommands; they read the words of the running "dbAccess" command and
// answer 0 or the recorded failure.
int DBAccessTcl_setSeparator();
int DBAccessTcl_setHistory();
int DBAccessTcl_setBlocSize();
int DBAccessTcl_setConnect();
int DBAccessTcl_insertData();
int DBAccessTcl_deleteData();
int DBAccessTcl_updateData();

// Sets the global variables named processedVar and rejectedVar to the
// counts; 0 or the recorded failure (the second is then not set).
int DBAccessTcl_updateRapport(int processed, char* processedVar, int rejected, char* rejectedVar);
// Frees what a load handler split and built (count elements); the pointers
// become null.
void DBAccessTcl_clean(int count, const char**& elements, const char***& words,
                       DBAccessColumn*& columns);

// Hands the recorded errors to the interpreter as its result (to the
// standard error stream without one); 0 or the failure of getErrors.
int DBAccessTcl_setErrors(Tcl_Interp* interp);

// MultiSplitListN string ?splitChars? ?nbMax?
// The string cut at every occurrence of the whole separator (default
// " \n\t\r"); an empty separator cuts every character, as Tcl's "split"
// (one outside the BMP stays whole).
int Zol_MultiSplitObjCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

}

#endif
