// The "pg" large-object commands: one BLOB or CLOB cell to or from a file.
#include <strings.h>

#include <memory>
#include <new>
#include <string>

#include "lobSupport.h"
#include "zovaroVUDU.h"
#include "dbasePrivate.h"

using namespace dbase;

namespace {

// "pglobimport" and "pglobexport": one LOB cell, located by table, column and
// key, to or from a file.
int lobCommand(Tcl_Interp* interp, int argc, const char* argv[], const char* proc,
               int (*transfer)(int, lobField&, const char*, const char*, _execInfo*)) {
    PgCall pg(interp, proc);
    if (argc != 8)
        return pg.fail("wrong number of arguments, should be: connectionNumber typeLob tableName "
                       "columnName columnKeyName key file");
    std::unique_ptr<lobField> field;
    if (strcasecmp(argv[2], "BLOB") == 0)
        field.reset(new (std::nothrow) blobField(argv[3], argv[4]));
    else if (strcasecmp(argv[2], "CLOB") == 0)
        field.reset(new (std::nothrow) clobField(argv[3], argv[4]));
    else if (strcasecmp(argv[2], "NCLOB") == 0)
        return pg.fail("NCLOB is an unsupported type of LOB");
    else
        return pg.fail("unexpected type of LOB");
    if (!field) return pg.fail("memory allocation error");
    field->attachWithFile(argv[7]);
    const int cnx = intWord(argv[1]);
    _execInfo info{};
    if (transfer(cnx, *field, argv[5], argv[6], &info) == -1) {
        // The roll-back after a failed transfer usually leaves the record
        // empty: the report then says what failed.
        std::string text = lastError(cnx);
        if (text.empty()) text = info.nativMsg;
        return pg.fail(text.empty() ? "Internal Error" : text);
    }
    return pg.finish();
}

}  // namespace

extern "C" {

// pglobimport connectionNumber typeLob tableName columnName columnKeyName key file
int dbLobImport(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return lobCommand(interp, argc, argv, "dbLobImport", iSetLOB);
}

// pglobexport connectionNumber typeLob tableName columnName columnKeyName key file
int dbLobExport(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return lobCommand(interp, argc, argv, "dbLobExport", iGetLOB);
}

}
