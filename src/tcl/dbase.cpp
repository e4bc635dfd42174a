// The "pg" command table, the extension's entry point and the simple commands.
// Simple: connection, debug level, execution, transactions, engine, sequence,
// errors, scrambling, reconnect delay.  Cursors, selects, bind statements and
// large objects have sources of their own (dbaseCursor.cpp, dbaseSelect.cpp,
// dbaseBind.cpp, dbaseLob.cpp); what they share is in dbasePrivate.h.
#include "dbase.h"

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>

#include "DBAccessTcl.h"
#include "Sequence.h"
#include "krnlCrypt.h"
#include "zovaroVUDU.h"
#include "dbasePrivate.h"

int utfFlag = 0;

namespace dbase {

std::string lastError(int cnx) {
    char text[ERROR_TEXT_SIZE] = {0};
    int code = 0;
    iGetDBLastError(cnx, &code, text);
    return text;
}

bool ToUtf::systemKeepsAscii() {
    // Tcl's system encoding is the process's: one answer per encoding name
    // for all threads, under a lock.  No thread-local storage: in a library
    // loaded at run time it is allocated on demand, which LeakSanitizer's
    // scan of thread memory trips over at exit.
    static std::mutex lock;
    static std::string probed;
    static bool keeps = false;
    const char* name = Tcl_GetEncodingName(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    if (name && probed == name) return keeps;
    char ascii[127];
    for (int i = 0; i < 127; ++i) ascii[i] = static_cast<char>(i + 1);
    DString converted;
    Tcl_ExternalToUtfDString(nullptr, ascii, sizeof ascii, converted.get());
    keeps = Tcl_DStringLength(converted.get()) == sizeof ascii &&
            std::memcmp(converted.text(), ascii, sizeof ascii) == 0;
    probed = name ? name : "";
    return keeps;
}

}  // namespace dbase

using namespace dbase;

namespace {

// The commands that take one connection handle and answer the empty text.
int connectionCommand(Tcl_Interp* interp, int argc, const char* argv[], const char* proc,
                      int (*call)(int)) {
    PgCall pg(interp, proc);
    if (argc != 2) return pg.fail("Wrong number of arguments, should be : CnxId");
    const int cnx = intWord(argv[1]);
    if (call(cnx) == -1) return pg.failOn(cnx);
    return pg.finish();
}

// "pgcrypt" and "pgdecrypt": the word scrambled or unscrambled in place in a
// copy with room for twice its length.
int scrambleCommand(Tcl_Interp* interp, int argc, const char* argv[], const char* proc,
                    long (*scramble)(char*)) {
    PgCall pg(interp, proc);
    if (argc != 2) return pg.fail("wrong number of arguments, string expected ");
    std::string& text = pg.text();
    text = argv[1];
    text.resize(2 * text.size() + 1, '\0');
    scramble(&text[0]);
    text.resize(text.find('\0'));
    return pg.finish();
}

struct PgCommand {
    const char* name;
    Tcl_CmdProc* proc;
};

// The "pg" commands in registration order.
const PgCommand dbTclList[] = {
    {"pgconnect", dbConnect},
    {"pgdisconnect", dbDisconnect},
    {"pgdebug", dbSetDebug},
    {"pgcursor", dbDeclareCursor},
    {"pgcursorfast", dbDeclareCursor},
    {"pgcontinue", dbCursorFetch},
    {"pgfetchone", dbCursorFetchOne},
    {"pgselect", dbSelect},
    {"pgselectarray", dbSelectArray},
    {"pgselectcursor", dbSelectCursor},
    {"pgexecfetchone", dbExecFetchOne},
    {"pgselectVector", dbSelectReport},
    {"pgcursorparams", dbDeclareCursorWithParams},
    {"pgreinitcursor", dbReinitCursor},
    {"pgbackcursor", dbDeclareBackCursor},
    {"pgcursorclose", dbCursorClose},
    {"pgcursorpos", dbCursorPos},
    {"pgcursorposvalue", dbCursorPosValue},
    {"pgcontinuefast", dbCursorFetch},
    {"pgbegin", dbBegin},
    {"pgend", dbCommit},
    {"pgrollback", dbRollback},
    {"pgexecute", dbSqlStatement},
    {"pggetengine", dbGetEngine},
    {"pgsequence", dbSequence},
    {"pgerror", dbGetError},
    {"pgdeclarebindstmt", dbDeclareBindStmt},
    {"pgexecbindstmt", dbExecBindStmt},
    {"pgclosebindstmt", dbCloseBindStmt},
    {"pgerrorbindstmt", dbGetErrorBindStmt},
    {"pgcrypt", dbCrypt},
    {"pgdecrypt", dbDecrypt},
    {"pgtimeout", dbTimeout},
    {"pglobimport", dbLobImport},
    {"pglobexport", dbLobExport},
};

}  // namespace

extern "C" {

int Quorvan_Init(Tcl_Interp* interp) {
    // Every Tcl call goes through the loading interpreter's stub table.
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    if (int status = tclinit(interp)) return status;
    return DBAccessTcl_Init(interp);
}

int tclinit(Tcl_Interp* interp) {
    for (const PgCommand& command : dbTclList)
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    // Without an Oracle client the extension loads all the same; its
    // database commands then fail.
    iODBC_Init("Norvalis", "VORANTE-Manager", "");
    return 0;
}

// pgconnect DBName User Pwd ?Message? ?DebugLevel? ?utf?
int dbConnect(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbConnect");
    if (!pg.optionalWords(argc, argv, 4, false)) return pg.finish();
    if (argc > 6) utfFlag = intWord(argv[6]);
    if (argc < 4 || argc > 7)
        return pg.failWith("Wrong number of arguments, should be: DBName User Pwd [Message [Debug Level]]");
    const int cnx = iConnectToDatabase(argv[1], argv[2], argv[3], 1);
    DBASE_TRACE(3) << "[dbConnect()] Cnx=" << cnx;
    if (cnx != -1) return pg.succeed(std::to_string(cnx));
    // The system's text, then Oracle's, of the process-wide record, each
    // joined to what is there with a blank; an empty Oracle text (a refused
    // argument) or one that repeats the system's (a missing client) adds
    // nothing.
    std::string& text = pg.text();
    std::string system;
    for (auto getter : {iGetDBLastError, iGetNativDBLastError}) {
        char message[ERROR_TEXT_SIZE] = {0};
        int code = 0;
        if (getter(-1, &code, message) == -1 || message[0] == '\0' || system == message) continue;
        if (!text.empty()) text += ' ';
        text += message;
        system = message;
    }
    return pg.fail(text.empty() ? "Internal Error" : "");
}

// pgdisconnect CnxNumber ?Message? ?DebugLevel?
int dbDisconnect(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbDisconnect");
    if (!pg.optionalWords(argc, argv, 2, true)) return pg.finish();
    if (argc < 2 || argc > 4)
        return pg.fail("Wrong number of arguments, should be: CnxNumber [Message [DebugLevel]]");
    const int cnx = intWord(argv[1]);
    if (iDisconnectFromDatabase(cnx) == -1) return pg.failOn(cnx);
    return pg.finish();
}

// pgdebug DebugLevel
int dbSetDebug(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbSetDebug");
    const int level = argc > 1 ? intWord(argv[1]) : 0;
    pg.setExitTag("[dbSetDebug(level=" + std::to_string(level) + ")]");
    if (argc != 2) return pg.fail("Wrong number of arguments, should be : DebugLevel");
    // dbDebug writes no error record: a refusal shows whatever the
    // process-wide record last held.
    if (dbDebug(level) == -1) return pg.failOn(-1);
    return pg.finish();
}

// pgbegin CnxId
int dbBegin(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return connectionCommand(interp, argc, argv, "dbBegin", iBeginTransaction);
}

// pgend CnxId
int dbCommit(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return connectionCommand(interp, argc, argv, "dbCommit", iEndTransaction);
}

// pgrollback CnxId
int dbRollback(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return connectionCommand(interp, argc, argv, "dbRollback", iRollBack);
}

// pgexecute CnxId SQL ?ArrayInfo?
int dbSqlStatement(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbSqlStatement");
    if (argc != 3 && argc != 4) return pg.fail("Wrong number of arguments, should be : CnxId SQL [ArrayInfo]");
    const char* arrayInfo = argc == 4 ? argv[3] : nullptr;
    if (arrayInfo) Tcl_SetVar2(interp, arrayInfo, "NB_ROWS", "", TCL_GLOBAL_ONLY);
    const int cnx = intWord(argv[1]);
    _execInfo info{};
    SqlWord sql(argv[2]);
    if (iExecuteSQLStatement(cnx, sql.text(), &info) == -1) return pg.failOn(cnx);
    if (arrayInfo)
        Tcl_SetVar2(interp, arrayInfo, "NB_ROWS", std::to_string(info.nbImpacted).c_str(), TCL_GLOBAL_ONLY);
    return pg.finish();
}

// pggetengine CnxId
int dbGetEngine(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbGetEngine");
    if (argc != 2) return pg.fail("Wrong number of arguments, should be : CnxId");
    switch (iGetEngine(intWord(argv[1]))) {
    case -1: return pg.fail("iGetEngine() failed");
    case 3: return pg.succeed("oracle");
    case 4: return pg.succeed("sybase");
    case 10: return pg.succeed("informix");
    default: return pg.fail("");
    }
}

// pgsequence CnxId
int dbSequence(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbSequence");
    if (argc != 2) return pg.fail("Wrong number of arguments, should be : CnxId");
    const int cnx = intWord(argv[1]);
    Sequence value;
    if (iSequence(cnx, value) == -1) return pg.failOn(cnx);
    return pg.succeed(value.GetStr());
}

// pgerror CnxId TabError
int dbGetError(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbGetError");
    if (argc != 3) return pg.fail("Wrong number of arguments, should be : CnxId TabError");
    const char* array = argv[2];
    const char* const keys[] = {"WEK_ERROR_CODE", "WEK_ERROR_MSG", "NATIV_ERROR_CODE", "NATIV_ERROR_MSG",
                                "TABLE_NAME", "FIELD_NAMES", "REFERENCED_TABLE_NAME",
                                "REFERENCED_FIELD_NAMES"};
    for (const char* key : keys) Tcl_SetVar2(interp, array, key, "", TCL_GLOBAL_ONLY);
    const auto set = [&](int key, const std::string& value) {
        Tcl_SetVar2(interp, array, keys[key], value.c_str(), TCL_GLOBAL_ONLY);
    };
    const int cnx = intWord(argv[1]);
    std::string& text = pg.text();

    // The system's and Oracle's code and text.
    const struct {
        const char* name;
        int (*getter)(int, int*, char*);
        int codeKey;
    } records[] = {{"iGetDBLastError", iGetDBLastError, 0}, {"iGetNativDBLastError", iGetNativDBLastError, 2}};
    for (const auto& r : records) {
        char message[ERROR_TEXT_SIZE] = {0};
        int code = 0;
        if (r.getter(cnx, &code, message) == -1) {
            text += std::string(" ") + r.name + "() failed";
            continue;
        }
        text += std::string(" ") + r.name + "(ErrorCode=" + std::to_string(code) + ",ErrorString=" + message + ") ";
        set(r.codeKey, std::to_string(code));
        set(r.codeKey + 1, message);
    }

    // The detail strings of an application error.
    char detail[4][ERROR_TEXT_SIZE] = {};
    if (iGetDBErrorInfo(cnx, detail[0], detail[1], detail[2], detail[3]) == -1) {
        text += " iGetDBErrorInfo() failed ";
    } else {
        text += std::string(" iGetDBErrorInfo(TableName=") + detail[0] + ",FieldsNames=" + detail[1] +
                ",RefTableName=" + detail[2] + ",RefFieldsNames=" + detail[3] + ") ";
        for (int i = 0; i < 4; ++i) set(4 + i, detail[i]);
    }
    return pg.finish();
}

// pgcrypt string
int dbCrypt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return scrambleCommand(interp, argc, argv, "dbCrypt", krnlCryptString);
}

// pgdecrypt string
int dbDecrypt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return scrambleCommand(interp, argc, argv, "dbDecrypt", krnlDecryptString);
}

// pgtimeout nb_seconds
int dbTimeout(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbTimeout");
    if (argc != 2) return pg.fail("wrong number of arguments, nb_seconds expected ");
    iSetReconnectTimeout(intWord(argv[1]));
    return pg.finish();
}

}
