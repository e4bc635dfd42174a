// The "pg" commands: the command table, the steps every command procedure
// shares (PgCall), and the simple commands.
#include "dbase.h"

#include <dlfcn.h>
#include <strings.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <bltVector.h>

#include "DBAccessTcl.h"
#include "Ligne.h"
#include "Sequence.h"
#include "Settings.h"
#include "TextCut.h"
#include "krnlCrypt.h"
#include "lobSupport.h"
#include "zovaroVUDU.h"

int utfFlag = 0;

namespace {

// A decimal word (a handle, a level, seconds) clamped to an int; a word
// without a leading number is 0, so a word that is no number is handle 0.
int intWord(const char* word) {
    const long value = std::strtol(word, nullptr, 10);
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The system error text of a connection (-1: the process-wide record); the
// getter's answer does not matter, its text does.
std::string lastError(int cnx) {
    char text[ERROR_TEXT_SIZE] = {0};
    int code = 0;
    iGetDBLastError(cnx, &code, text);
    return text;
}

// One run of a "pg" command: its result text, its failure flag and its entry
// and exit trace lines.  The result grows as needed: a long message word, a
// long error text or a long word to scramble is never cut.
class PgCall {
public:
    PgCall(Tcl_Interp* interp, const char* proc)
        : _interp(interp), _tag(std::string("[") + proc + "()]") {
        TRACE(2) << _tag;
    }

    std::string& text() { return _text; }
    const std::string& tag() const { return _tag; }
    void setExitTag(const std::string& tag) { _tag = tag; }

    // The optional message word at argv[at] and debug-level word after it,
    // applied before the word count is looked at.  The message word followed
    // by a blank becomes the prefix of the failure texts.  A refused level
    // ends the command: false, with "dbDebug(<level>) failed" after the
    // prefix (or alone).
    bool optionalWords(int argc, const char* argv[], int at, bool prefixedDebugFailure) {
        if (argc > at) _text = std::string(argv[at]) + " ";
        if (argc > at + 1) {
            const int level = intWord(argv[at + 1]);
            if (dbDebug(level) == -1) {
                const std::string failure = "dbDebug(" + std::to_string(level) + ") failed";
                _text = prefixedDebugFailure ? _text + failure : failure;
                _failed = true;
                return false;
            }
        }
        return true;
    }

    // A failure whose text follows the prefix.
    int fail(const std::string& text) {
        _text += text;
        _failed = true;
        return finish();
    }

    // A failure whose text replaces the prefix.
    int failWith(const std::string& text) {
        _text.clear();
        return fail(text);
    }

    // A failed call on connection cnx: its system error text after the
    // prefix, "Internal Error" when there is no text at all.
    int failOn(int cnx) {
        _text += lastError(cnx);
        if (_text.empty()) _text = "Internal Error";
        _failed = true;
        return finish();
    }

    // A success whose value replaces the prefix.
    int succeed(std::string value) {
        _text = std::move(value);
        return finish();
    }

    // Hands the result to Tcl, writes the exit line and answers TCL_OK or
    // TCL_ERROR.
    int finish() {
        Tcl_SetResult(_interp, const_cast<char*>(_text.c_str()), TCL_VOLATILE);
        TRACE(2) << _tag << " returns " << _failed << " Msg=" << _text;
        return _failed ? TCL_ERROR : TCL_OK;
    }

private:
    Tcl_Interp* _interp;
    std::string _tag;
    std::string _text;
    bool _failed = false;
};

// An SQL word as the procedural interface gets it: converted from UTF-8 to
// the system encoding while utfFlag is 1, else as given.
class SqlWord {
public:
    explicit SqlWord(const char* word) : _text(word) {
        if (utfFlag != 1) return;
        Tcl_DStringInit(&_converted);
        _text = Tcl_UtfToExternalDString(nullptr, word, -1, &_converted);
        _isConverted = true;
    }
    ~SqlWord() {
        if (_isConverted) Tcl_DStringFree(&_converted);
    }
    SqlWord(const SqlWord&) = delete;
    SqlWord& operator=(const SqlWord&) = delete;
    const char* text() const { return _text; }

private:
    const char* _text;
    Tcl_DString _converted;
    bool _isConverted = false;
};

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
    TRACE(3) << "[dbConnect()] Cnx=" << cnx;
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

// ---- cursors and fetched rows --------------------------------------------------

namespace {

// A Tcl dynamic string that frees itself.
class DString {
public:
    DString() { Tcl_DStringInit(&_string); }
    ~DString() { Tcl_DStringFree(&_string); }
    DString(const DString&) = delete;
    DString& operator=(const DString&) = delete;
    Tcl_DString* get() { return &_string; }
    const char* text() { return Tcl_DStringValue(&_string); }

private:
    Tcl_DString _string;
};

// Fetched values, in the system encoding, as UTF-8 for Tcl.  Plain ASCII
// text goes as it is when the system encoding maps ASCII to itself, as the
// usual ones do: converting every value would cost more than the rest of
// storing a row.  The encoding is probed at the first ASCII value, so that a
// row that is not converted costs no probe.
class ToUtf {
public:
    ToUtf() = default;
    ToUtf(const ToUtf&) = delete;
    ToUtf& operator=(const ToUtf&) = delete;

    // The converted text, valid until the next call.
    const char* operator()(const char* value) {
        if (!value) return "";
        if (isAscii(value) && keepsAscii()) return value;
        Tcl_DStringFree(_converted.get());
        return Tcl_ExternalToUtfDString(nullptr, value, -1, _converted.get());
    }

private:
    bool keepsAscii() {
        if (_keepsAscii < 0) _keepsAscii = systemKeepsAscii() ? 1 : 0;
        return _keepsAscii == 1;
    }
    static bool isAscii(const char* text) {
        for (; *text; ++text)
            if (static_cast<unsigned char>(*text) >= 0x80) return false;
        return true;
    }
    // Probed once per system encoding and thread (a script may change the
    // encoding with "encoding system"), not once per command.
    static bool systemKeepsAscii() {
        thread_local std::string probed;
        thread_local bool keeps = false;
        const char* name = Tcl_GetEncodingName(nullptr);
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

    int _keepsAscii = -1;  // not probed yet
    DString _converted;
};

// A fetched row as a Tcl list, in column order, each value converted to
// UTF-8 when asked.  Above level 3 each value is traced, after tag and
// " ligne=" when there is a tag, alone otherwise.
std::string rowList(const Ligne& row, bool convert, const char* tag) {
    DString list;
    ToUtf toUtf;
    for (int i = 0; i < row._size; ++i) {
        const char* value = row._values[i] ? row._values[i] : "";
        if (tag)
            TRACE(3) << tag << " ligne='" << value << "'";
        else
            TRACE(3) << value;
        Tcl_DStringAppendElement(list.get(), convert ? toUtf(value) : value);
    }
    return list.text();
}

// The parameters of a cursor declared by "pgcursorparams": one description
// per value word, named ":1", ":2", ..., whose 21-byte value buffer the
// cursor binds in place.  They must outlive the cursor.
class CursorParams {
public:
    static const int valueSize = 21;

    CursorParams(int n, const char* const words[]) : _names(n), _values(n), _records(n) {
        for (int i = 0; i < n; ++i) {
            _names[i] = ":" + std::to_string(i + 1);
            // Zeroed, so the value stays terminated.
            std::memcpy(_values[i].data(), words[i], fitting(words[i], std::strlen(words[i])));
            _records[i] = {&_names[i][0], _values[i].data(), valueSize, 5, 1, 1, 0};
        }
    }
    _bindParam* records() { return _records.data(); }
    // How much of a value word a buffer holds: a longer word is cut, never
    // inside a character.
    static size_t fitting(const char* word, size_t length) {
        return cutLength(word, length, valueSize - 1);
    }

private:
    std::vector<std::string> _names;
    std::vector<std::array<char, valueSize>> _values{};
    std::vector<_bindParam> _records;
};

// What the commands remember of the cursors they declared: the connection,
// whose error record explains a failed fetch, and the parameters a cursor
// binds.  The entry of a handle goes when the commands close it or when a
// new cursor gets its handle (its former cursor is gone by then).
struct TclCursor {
    int cnx;
    std::unique_ptr<CursorParams> params;
};
std::mutex tclCursorsMutex;
std::map<int, TclCursor> tclCursors;

void rememberCursor(int cursor, int cnx, std::unique_ptr<CursorParams> params = nullptr) {
    std::lock_guard<std::mutex> lock(tclCursorsMutex);
    tclCursors[cursor] = TclCursor{cnx, std::move(params)};
}

void forgetCursor(int cursor) {
    std::lock_guard<std::mutex> lock(tclCursorsMutex);
    tclCursors.erase(cursor);
}

// The system error text of the cursor's connection, "Internal Error" when
// there is none or the cursor was not declared here.
std::string cursorError(int cursor) {
    int cnx = -1;
    {
        std::lock_guard<std::mutex> lock(tclCursorsMutex);
        const auto found = tclCursors.find(cursor);
        if (found != tclCursors.end()) cnx = found->second.cnx;
    }
    const std::string text = cnx == -1 ? "" : lastError(cnx);
    return text.empty() ? "Internal Error" : text;
}

int closeCursor(int cursor) {
    const int result = iCloseCursor(cursor);
    forgetCursor(cursor);
    return result;
}

// "pgcursor", "pgcursorfast", "pgbackcursor".
int declareCursorCommand(Tcl_Interp* interp, int argc, const char* argv[], const char* proc,
                         int (*declare)(int, const char*)) {
    PgCall pg(interp, proc);
    if (!pg.optionalWords(argc, argv, 3, true)) return pg.finish();
    if (argc < 3 || argc > 5)
        return pg.fail("Wrong number of arguments, should be CnxId SQL [Message [Debug Level]]");
    const int cnx = intWord(argv[1]);
    SqlWord sql(argv[2]);
    const int cursor = declare(cnx, sql.text());
    if (cursor == -1) return pg.failOn(cnx);
    rememberCursor(cursor, cnx);
    return pg.succeed(std::to_string(cursor));
}

// What tells "pgcontinue" (the next row) and "pgfetchone" (the first row,
// then the cursor is closed) apart.
struct RowFetch {
    const char* proc;
    int (*fetch)(int, Ligne*);
    const char* failure;
    bool closes;
};
const RowFetch nextRow{"dbCursorFetch", iCursorExecuteOrContinue,
                       "iCursorExecuteOrContinue() failed", false};
const RowFetch firstRowAndClose{"dbCursorFetchOne", iCursorExecuteAndClose,
                                "iCursorExecuteAndClose() failed", true};

// "pgcontinue", "pgcontinuefast", "pgfetchone": a row as a list.
int fetchRowCommand(Tcl_Interp* interp, int argc, const char* argv[], const RowFetch& kind) {
    PgCall pg(interp, kind.proc);
    if (argc != 2) return pg.fail("Wrong number of arguments, should be : CursorId");
    const std::string& tag = pg.tag();
    const int cursor = intWord(argv[1]);
    Ligne row;
    const int answer = kind.fetch(cursor, &row);
    if (kind.closes) forgetCursor(cursor);
    if (answer == -1) return pg.fail(kind.failure);
    if (!kind.closes) TRACE(3) << tag << " Cursor=" << argv[1];
    if (row._size == 0) {
        TRACE(3) << tag << " line isEmpty";
        return pg.finish();
    }
    return pg.succeed(rowList(row, utfFlag == 1, tag.c_str()));
}

// Positioning answers: the empty text, or "positionning KO".
int positionAnswer(PgCall& pg, int answer) {
    return answer == -1 ? pg.fail("positionning KO") : pg.finish();
}

}  // namespace

extern "C" {

// pgcursor CnxId SQL ?Message? ?DebugLevel?  (also pgcursorfast)
int dbDeclareCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return declareCursorCommand(interp, argc, argv, "dbDeclareCursor", iDeclareCursor);
}

// pgbackcursor CnxId SQL ?Message? ?DebugLevel?
int dbDeclareBackCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return declareCursorCommand(interp, argc, argv, "dbDeclareBackCursor", iDeclareBackCursor);
}

// pgcontinue CursorId  (also pgcontinuefast)
int dbCursorFetch(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return fetchRowCommand(interp, argc, argv, nextRow);
}

// pgfetchone CursorId
int dbCursorFetchOne(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return fetchRowCommand(interp, argc, argv, firstRowAndClose);
}

// pgexecfetchone connectionnumber sqlstatement ?application? ?debug?
int dbExecFetchOne(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbExecFetchOne");
    if (!pg.optionalWords(argc, argv, 3, true)) return pg.finish();
    if (argc < 3 || argc > 5)
        return pg.failWith("wrong number of arguments, should be: connectionnumber sqlstatement "
                           "[application [debug]]");
    const int cnx = intWord(argv[1]);
    SqlWord sql(argv[2]);
    const int cursor = iDeclareCursor(cnx, sql.text());
    if (cursor == -1) return pg.failOn(cnx);
    Ligne row;
    int fetched = 0;
    const int answer = iCursorFetch(cursor, &row, 1, &fetched);
    std::string list;
    if (answer != 0)
        TRACE(1) << "Le fetch echoue";
    else if (row._size == 0)
        TRACE(3) << "isEmpty";
    else
        list = rowList(row, true, nullptr);
    // A query without rows met its end, which closed the cursor already.
    if (answer != 0 || row._size > 0) iCloseCursor(cursor);
    return answer != 0 ? pg.failWith("fetch failed") : pg.succeed(std::move(list));
}

// pgcursorparams connectionnumber sqlstatement debugLevel ?param ...?
int dbDeclareCursorWithParams(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbDeclareCursorWithParams");
    if (argc < 4)
        return pg.fail("wrong number of arguments, should be: connectionnumber sqlstatement "
                       "debugLevel param1 param2 ...");
    if (dbDebug(intWord(argv[3])) == -1) return pg.fail("unable to set debug level");
    std::unique_ptr<CursorParams> params;
    try {
        params.reset(new CursorParams(argc - 4, argv + 4));
    } catch (const std::bad_alloc&) {
        return pg.fail("memory allocation error");
    }
    SqlWord sql(argv[2]);
    const int cursor = iDeclareCursorWithParams(argv[1], sql.text(), argc - 4, params->records());
    if (cursor == -1) return pg.fail("Exit driver iDeclareCursorWithParams() KO");
    rememberCursor(cursor, intWord(argv[1]), std::move(params));
    return pg.succeed(std::to_string(cursor));
}

// pgreinitcursor cursornumber ?param ...?
// Answers TCL_OK always: a non-empty result tells the failure.
int dbReinitCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    TRACE(2) << "[dbReinitCursor()]";
    std::string text;
    if (argc < 2) {
        text = "wrong number of arguments, should be: cursornumber param1 param2 ...";
    } else {
        // The procedural call takes modifiable texts: copies of the words,
        // cut here as the declaration cuts them (the call would cut at the
        // byte).
        std::vector<std::string> copies(argv + 2, argv + argc);
        std::vector<char*> values;
        for (std::string& copy : copies) {
            copy.resize(CursorParams::fitting(copy.data(), copy.size()));
            values.push_back(&copy[0]);
        }
        if (iReinitCursor(intWord(argv[1]), static_cast<int>(values.size()), values.data()) == -1)
            text = "memory allocation error";
    }
    TRACE(2) << (text.empty() ? "[dbReinitCursor() exit OK]" : "[dbReinitCursor() exit KO]");
    Tcl_SetResult(interp, const_cast<char*>(text.c_str()), TCL_VOLATILE);
    return TCL_OK;
}

// pgcursorclose cursor
// Answers TCL_OK also after a failure, so that closing a cursor that the end
// of its rows closed already raises no Tcl error.
int dbCursorClose(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbCursorClose");
    if (argc != 2) pg.fail("wrong number of arguments, cursor name expected ");
    else if (closeCursor(intWord(argv[1])) == -1) pg.fail("unable to close cursor");
    else pg.finish();
    return TCL_OK;
}

// pgcursorpos cursor line
int dbCursorPos(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbCursorPos");
    if (argc != 3)
        return pg.fail("wrong number of arguments, cursor name and line number expected");
    return positionAnswer(pg, iCursorSetPos(intWord(argv[1]), intWord(argv[2])));
}

// pgcursorposvalue cursor col value
int dbCursorPosValue(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbCursorPos");
    if (argc != 4)
        return pg.fail("wrong number of arguments, cursor name, col number and value expected");
    return positionAnswer(pg, iCursorSetPosValue(intWord(argv[1]), intWord(argv[2]), argv[3]));
}

}

// ---- select into arrays and BLT vectors ----------------------------------------

namespace {

// The result of a command that writes no trace lines of its own.
int answer(Tcl_Interp* interp, const std::string& text, bool failed) {
    Tcl_SetResult(interp, const_cast<char*>(text.c_str()), TCL_VOLATILE);
    return failed ? TCL_ERROR : TCL_OK;
}

// A Tcl list split into words, freed with the object.
class WordList {
public:
    WordList() = default;
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;
    ~WordList() {
        if (_words) Tcl_Free(reinterpret_cast<char*>(_words));
    }
    // The words of list as numbers (atoi); false when it is no Tcl list.
    bool split(const char* list) {
        if (Tcl_SplitList(nullptr, list, &_count, &_words) != TCL_OK) return false;
        _numbers.reserve(_count);
        for (int i = 0; i < _count; ++i) _numbers.push_back(std::atoi(_words[i]));
        return true;
    }
    int count() const { return _count; }
    const char** words() const { return _words; }
    int number(int i) const { return _numbers[i]; }

private:
    int _count = 0;
    const char** _words = nullptr;
    std::vector<int> _numbers;
};

// The words of "pgselect", "pgselectarray" and "pgselectcursor" from the
// array name on: arrayName type preindex ?indexlist? ?valuelist? ?append?
struct ArrayTarget {
    ArrayTarget(int argc, const char* argv[])
        : array(argv[3]), type(std::atoi(argv[4])), preindex(argv[5]),
          indexList(argc > 6 ? argv[6] : nullptr), valueList(argc > 7 ? argv[7] : nullptr),
          append(argc > 8 ? std::atoi(argv[8]) : 0) {}
    const char* array;
    int type;
    const char* preindex;
    const char* indexList;
    const char* valueList;
    int append;
};

// A refused Tcl_SetVar2 is traced, never reported: the row still counts.
void setElement(Tcl_Interp* interp, const char* array, const char* key, const char* value,
                int flags, const char* position) {
    if (!Tcl_SetVar2(interp, array, key, value, flags))
        TRACE(2) << "[dbSelect() Tcl_SetVar2() " << position << " Failed]";
}

// Types 0 and 3: one element per row, keyed by the preindex and the index
// columns' values (or ",<row>"), holding the list of the value columns.
void storeRowList(Tcl_Interp* interp, ToUtf& toUtf, const Ligne& row, int rowNumber,
                  const char* array, int type, Tcl_DString* key, Tcl_DString* value,
                  const char* preindex, const WordList* index, const WordList* values,
                  int append) {
    Tcl_DStringSetLength(key, 0);
    Tcl_DStringSetLength(value, 0);
    Tcl_DStringAppend(key, preindex, -1);
    for (int column = 0; column < row._size; ++column) {
        const char* v = nullptr;    // converted on first use
        auto text = [&] { return v ? v : (v = toUtf(row._values[column])); };
        if (index) {
            for (int i = 0; i < index->count(); ++i) {
                if (index->number(i) != column) continue;
                if (i > 0)
                    Tcl_DStringAppend(key, ",", 1);
                else if (type == 3)
                    setElement(interp, array, "list", text(),
                               TCL_GLOBAL_ONLY | TCL_APPEND_VALUE | TCL_LIST_ELEMENT, "Pos1");
                Tcl_DStringAppend(key, text(), -1);
            }
        }
        if (!values) {
            Tcl_DStringAppendElement(value, text());
            continue;
        }
        for (int i = 0; i < values->count(); ++i)
            if (values->number(i) == column) Tcl_DStringAppendElement(value, text());
    }
    if (!index) {
        const std::string suffix = "," + std::to_string(rowNumber);
        Tcl_DStringAppend(key, suffix.c_str(), static_cast<int>(suffix.size()));
    }
    const int flags = append ? TCL_GLOBAL_ONLY | TCL_APPEND_VALUE | TCL_LIST_ELEMENT : TCL_GLOBAL_ONLY;
    setElement(interp, array, Tcl_DStringValue(key), Tcl_DStringValue(value), flags, "Pos2");
}

// Types 1 and 2: one element per index word, keyed by the preindex, the row
// number and the index word, holding what the value word at the same
// position chooses.  A code naming no column of the row makes no element.
void storeRowCells(Tcl_Interp* interp, ToUtf& toUtf, const Ligne& row, int rowNumber,
                   const char* array, Tcl_DString* key, const char* preindex,
                   const WordList* index, const WordList* values) {
    if (!index || !values) return;
    for (int i = 0; i < index->count() && i < values->count(); ++i) {
        const int code = values->number(i);
        std::string number;
        const char* value;
        const char* position;
        if (code >= 0 && code < row._size) {
            value = toUtf(row._values[code]);
            position = "Pos6";
        } else if (code == -1 || code == -2) {
            number = std::to_string(code == -1 ? rowNumber : index->number(i));
            value = number.c_str();
            position = code == -1 ? "Pos3" : "Pos4";
        } else if (code == -3) {
            value = "-3";
            position = "Pos5";
        } else {
            continue;
        }
        Tcl_DStringSetLength(key, 0);
        Tcl_DStringAppend(key, preindex, -1);
        const std::string cell = std::to_string(rowNumber) + "," + std::to_string(index->number(i));
        Tcl_DStringAppend(key, cell.c_str(), static_cast<int>(cell.size()));
        // Looked up from the calling procedure, unlike the other types.
        setElement(interp, array, Tcl_DStringValue(key), value, 0, position);
    }
}

// Every row of a cursor into the array, 50 rows per engine call; the number
// of rows stored, or -1 with message set.
int selectAll(Tcl_Interp* interp, int cursor, const ArrayTarget& target, std::string& message) {
    static const int blockSize = 50;
    int rowNumber = 0;
    int fetched = blockSize;
    Tcl_DString key, value;
    while (fetched == blockSize) {
        if (internalDbSelect(interp, cursor, blockSize, &rowNumber, &fetched, target.array,
                             target.type, &key, &value, target.preindex, target.indexList,
                             target.valueList, target.append, message))
            return -1;
    }
    return rowNumber;
}

// The three BLT vector calls, found at first use in the process: BLT is not
// linked, so that the extension loads where BLT is missing.
struct BltCalls {
    decltype(&Blt_CreateVector) create = nullptr;
    decltype(&Blt_GetVector) get = nullptr;
    decltype(&Blt_ResizeVector) resize = nullptr;

    bool from(void* library) {
        create = reinterpret_cast<decltype(create)>(dlsym(library, "Blt_CreateVector"));
        get = reinterpret_cast<decltype(get)>(dlsym(library, "Blt_GetVector"));
        resize = reinterpret_cast<decltype(resize)>(dlsym(library, "Blt_ResizeVector"));
        return create && get && resize;
    }

    // The libraries that Tcl has loaded ("info loaded"), which Tcl opens
    // without exporting their symbols to the process.  A library that has
    // the calls stays open, so the addresses stay good.
    bool fromLoadedLibraries(Tcl_Interp* interp) {
        bool found = false;
        if (Tcl_EvalEx(interp, "info loaded", -1, TCL_EVAL_GLOBAL) == TCL_OK) {
            Tcl_Obj** libraries = nullptr;
            int count = 0;
            Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(interp), &count, &libraries);
            for (int i = 0; i < count && !found; ++i) {
                Tcl_Obj* file = nullptr;
                if (Tcl_ListObjIndex(nullptr, libraries[i], 0, &file) != TCL_OK || !file) continue;
                void* library = dlopen(Tcl_GetString(file), RTLD_LAZY | RTLD_NOLOAD);
                if (!library) continue;
                found = from(library);
                if (!found) dlclose(library);
            }
        }
        Tcl_ResetResult(interp);
        return found;
    }
};

// The BLT calls, looked for in the symbols of the process, then in the
// libraries Tcl has loaded, then after "package require BLT"; null while
// BLT cannot be found (a later call looks again).
const BltCalls* bltCalls(Tcl_Interp* interp) {
    static std::mutex mutex;
    static BltCalls calls;
    static bool found = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!found) {
        found = calls.from(RTLD_DEFAULT) || calls.fromLoadedLibraries(interp) ||
                (Tcl_PkgRequire(interp, "BLT", nullptr, 0) && calls.fromLoadedLibraries(interp));
        Tcl_ResetResult(interp);
        if (!found) TRACE(0) << "[dbSelectReport()] BLT vector calls not found";
    }
    return found ? &calls : nullptr;
}

const char* const errorVector = "ERROR DURING CREATE VECTOR";

// One point of "pgselectVector": appended to the two vectors of its series,
// which the first point creates with the series' elements of the array.
// false with message set on a failure.
bool addPoint(Tcl_Interp* interp, const char* array, const std::string& series,
              const char* formula, const char* resource, const double point[2],
              std::string& message) {
    const char* const axes[2] = {"X", "Y"};
    auto element = [&](const char* name) { return series + "," + name; };
    auto set = [&](const char* name, const std::string& value) {
        return Tcl_SetVar2(interp, array, element(name).c_str(), value.c_str(), TCL_GLOBAL_ONLY);
    };
    const BltCalls* blt = bltCalls(interp);
    Blt_Vector* vectors[2] = {nullptr, nullptr};
    const char* count = Tcl_GetVar2(interp, array, element("nbElement").c_str(), TCL_GLOBAL_ONLY);
    int position = 0;
    if (!count) {
        set("nbElement", "1");
        set("formula", formula);
        set("target", resource);
        set("name", series);
        for (int axis = 0; axis < 2; ++axis) {
            std::string name = std::string("::") + axes[axis] + series;
            if (!set(axis ? "vectorY" : "vectorX", name)) return message.clear(), false;
            if (!blt || blt->create(interp, &name[0], 1, &vectors[axis]) != TCL_OK)
                return message = errorVector, false;
        }
    } else {
        position = std::atoi(count);
        // A count the script spoilt would place the point before the vector.
        if (position < 0) return message = element("nbElement"), false;
        for (int axis = 0; axis < 2; ++axis) {
            const std::string key = element(axis ? "vectorY" : "vectorX");
            const char* name = Tcl_GetVar2(interp, array, key.c_str(), TCL_GLOBAL_ONLY);
            if (!name) return message = key, false;
            std::string vectorName = name;
            if (!blt || blt->get(interp, &vectorName[0], &vectors[axis]) != TCL_OK)
                return message = "ERROR DURING GET VECTOR", false;
            // Grown to hold the new point, also when the script shrank it.
            if (vectors[axis]->numValues <= position &&
                blt->resize(vectors[axis], position + 1) != TCL_OK)
                return message = "WARNING cannot resize vector", false;
        }
        set("nbElement", std::to_string(position + 1));
    }
    for (int axis = 0; axis < 2; ++axis) vectors[axis]->valueArr[position] = point[axis];
    return true;
}

}  // namespace

int internalDbSelect(Tcl_Interp* interp, int cursor, int blockSize, int* rowNumber, int* fetched,
                     const char* array, int type, Tcl_DString* key, Tcl_DString* value,
                     const char* preindex, const char* indexList, const char* valueList,
                     int append, std::string& message) {
    TRACE(2) << "[internalDbSelect()]";
    Tcl_DStringInit(key);
    Tcl_DStringInit(value);
    *fetched = 0;
    bool failed = true;
    std::unique_ptr<Ligne[]> rows(blockSize < 0 ? nullptr : new (std::nothrow) Ligne[blockSize]);
    WordList index, values;
    if (!rows)
        message = "memory allocation error";
    else if (indexList && !index.split(indexList))
        message = "Tcl_SplitList(Index) failed";
    else if (valueList && !values.split(valueList))
        message = "Tcl_SplitList(Values) failed";
    else if (type == 1 && (index.count() == 0 || index.count() != values.count()))
        message = "Wrong arguments values, should be for Type=1 : len[indexlist] = len[valuelist] "
                  "and len[indexlist] != 0";
    // No row to fetch, no fetch: the cursor keeps its rows.
    else if (blockSize > 0 && iCursorFetch(cursor, rows.get(), blockSize, fetched) == -1)
        message = cursorError(cursor);
    else
        failed = false;
    if (failed) *fetched = 0;

    const WordList* indexWords = indexList ? &index : nullptr;
    const WordList* valueWords = valueList ? &values : nullptr;
    ToUtf toUtf;
    for (int r = 0; r < *fetched; ++r, ++*rowNumber) {
        if (type == 0 || type == 3)
            storeRowList(interp, toUtf, rows[r], *rowNumber, array, type, key, value, preindex,
                         indexWords, valueWords, append);
        else if (type == 1 || type == 2)
            storeRowCells(interp, toUtf, rows[r], *rowNumber, array, key, preindex, indexWords,
                          valueWords);
    }
    if (!failed) message = std::to_string(*rowNumber);
    Tcl_DStringFree(key);
    Tcl_DStringFree(value);
    TRACE(2) << "[internalDbSelect()] returns " << failed << " Msg=" << message;
    return failed;
}

extern "C" {

// pgselect connection SQLStatement arrayName type preindex ?indexlist? ?valuelist? ?append?
int dbSelect(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 6)
        return answer(interp, "wrong number of arguments, should be: connection SQLStatement "
                              "arrayName type preindex [indexlist] [valuelist]", true);
    const ArrayTarget target(argc, argv);
    const int cnx = intWord(argv[1]);
    SqlWord sql(argv[2]);
    const int cursor = iDeclareCursor(cnx, sql.text());
    if (cursor == -1) {
        const std::string text = lastError(cnx);
        return answer(interp, text.empty() ? "Internal Error" : text, true);
    }
    rememberCursor(cursor, cnx);
    std::string message;
    const int rows = selectAll(interp, cursor, target, message);
    // The end of the rows closed the cursor; after a failure this command
    // closes it, since the script never saw its handle.
    if (rows == -1) iCloseCursor(cursor);
    forgetCursor(cursor);
    return answer(interp, message, rows == -1);
}

// pgselectarray cursorId nbRows arrayName type preindex ?indexlist? ?valuelist? ?append?
int dbSelectArray(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 6)
        return answer(interp, "wrong number of arguments, should be: cursorId nbRows arrayName "
                              "type preindex [indexlist] [valuelist] [append]", true);
    const ArrayTarget target(argc, argv);
    int rowNumber = 0, fetched = 0;
    Tcl_DString key, value;
    std::string message;
    if (internalDbSelect(interp, intWord(argv[1]), intWord(argv[2]), &rowNumber, &fetched,
                         target.array, target.type, &key, &value, target.preindex,
                         target.indexList, target.valueList, target.append, message))
        return answer(interp, message, true);
    return answer(interp, std::to_string(fetched), false);
}

// pgselectcursor cursornum closeIndicator arrayName type preindex ?indexlist? ?valuelist? ?append?
int dbSelectCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 6)
        return answer(interp, "wrong number of arguments, should be: cursornum closeIndicator "
                              "arrayName type preindex [indexlist] [valuelist]", true);
    const ArrayTarget target(argc, argv);
    const int cursor = intWord(argv[1]);
    std::string message;
    const int rows = selectAll(interp, cursor, target, message);
    // "FALSE" keeps a cursor with parameters for new values.
    if (std::strcmp(argv[2], "FALSE") != 0) closeCursor(cursor);
    return answer(interp, message, rows == -1);
}

// pgselectVector connection SQLStatement colX colY colFormula colResource arrayVar index
int dbSelectReport(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 9)
        return answer(interp, "wrong number of arguments, should be connection SQLStatement colX "
                              "colY colFormula colResource arrayVar index", true);
    const int columns[4] = {intWord(argv[3]), intWord(argv[4]), intWord(argv[5]), intWord(argv[6])};
    const char* array = argv[7];
    const int cursor = iDeclareCursor(intWord(argv[1]), argv[2]);
    if (cursor == -1) return answer(interp, "unable to open cursor", true);
    std::string message;
    for (;;) {
        Ligne row;
        int fetched = 0;
        if (iCursorFetch(cursor, &row, 1, &fetched) != 0) {
            message = "fetch failed";
            break;
        }
        // The end of the rows, which closed the cursor.
        if (row._size == 0) return answer(interp, "", false);
        for (int column : columns) {
            if (column < 0 || column >= row._size) {
                message = "column " + std::to_string(column) + " is outside the row of " +
                          std::to_string(row._size) + " columns";
                break;
            }
        }
        if (!message.empty()) break;
        const char* formula = row._values[columns[2]];
        const char* resource = row._values[columns[3]];
        const double point[2] = {std::atof(row._values[columns[0]]), std::atof(row._values[columns[1]])};
        const std::string series = std::string(argv[8]) + "_" + formula + "_" + resource;
        if (!addPoint(interp, array, series, formula, resource, point, message)) break;
    }
    // The script never sees this cursor: closed on every failure.
    iCloseCursor(cursor);
    return answer(interp, message, true);
}

}

// ---- bind statements -----------------------------------------------------------

namespace {

const char* const NB_ROWS = "NB_ROWS";
const char* const NB_ERRORS = "NB_ERRORS";
const char* const NB_RESULTS = "NB_RESULTS";
const char* const BIND_VALUE_SIZE_EXCEEDED = "bind value size exceeded";

// The bind words of "pgdeclarebindstmt": a "var" word takes the next list
// element as its size.
struct BindWord {
    const char* word;
    int type;
    int size;
    int isReturn;
    bool sized;
};
const BindWord bindWords[] = {
    {"string", 5, 4000, 0, false},       {"text", 6, 512000, 0, false},
    {"varstring", 5, 4000, 0, true},     {"vartext", 6, 512000, 0, true},
    {"stringret", 5, 4000, 1, false},    {"textret", 6, 512000, 1, false},
    {"varstringret", 5, 4000, 1, true},  {"vartextret", 6, 512000, 1, true},
};

const BindWord* findBindWord(const char* word) {
    for (const BindWord& w : bindWords)
        if (std::strcmp(w.word, word) == 0) return &w;
    return nullptr;
}

// The maximum rows per execution of the bind statements declared here: the
// value buffers hold that many rows and no more.
std::mutex bindMaxRowsMutex;
std::map<int, int> bindMaxRows;

// A number word read as by "%d": false when it does not begin with one.
bool scanNumber(const char* word, int& number) {
    return std::sscanf(word, "%d", &number) == 1;
}

// The three arrays that _dbRecupBindInfos hands out, freed with the object.
struct BindInfos {
    int count = 0;
    int* sizes = nullptr;
    int* isReturn = nullptr;
    void** buffers = nullptr;
    BindInfos() = default;
    BindInfos(const BindInfos&) = delete;
    BindInfos& operator=(const BindInfos&) = delete;
    ~BindInfos() { release(); }
    bool read(int stmt) {
        release();
        char message[ERROR_TEXT_SIZE] = {0};
        return _dbRecupBindInfos(stmt, &count, &sizes, &isReturn, &buffers, message) == 0;
    }
    void release() {
        std::free(sizes);
        std::free(isReturn);
        std::free(buffers);
        sizes = isReturn = nullptr;
        buffers = nullptr;
    }
    char* value(int p, int row) const {
        return static_cast<char*>(buffers[p]) + static_cast<size_t>(row) * sizes[p];
    }
};

// The three counters of the infos array.
void setBindInfos(Tcl_Interp* interp, const char* infos, int rows, int errors, int results) {
    Tcl_SetVar2(interp, infos, NB_ROWS, std::to_string(rows).c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, infos, NB_ERRORS, std::to_string(errors).c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, infos, NB_RESULTS, std::to_string(results).c_str(), TCL_GLOBAL_ONLY);
}

// The key of row r of parameter p in a values array.
std::string cellKey(int row, int param) {
    return std::to_string(row) + "," + std::to_string(param);
}

// Copies row r of every input parameter from the values array into the
// statement's buffers; an empty text, or the reason why a value cannot go.
std::string copyBindValues(Tcl_Interp* interp, const BindInfos& infos, const char* array,
                           int rows) {
    DString converted;
    for (int p = 0; p < infos.count; ++p) {
        if (infos.isReturn[p] == 1) continue;
        for (int r = 0; r < rows; ++r) {
            const std::string key = cellKey(r, p);
            const char* value = Tcl_GetVar2(interp, array, key.c_str(), TCL_GLOBAL_ONLY);
            if (!value) return std::string("no bind value ") + array + "(" + key + ")";
            // The value and its NUL must fit, as given and as converted.
            size_t length = std::strlen(value);
            if (length >= static_cast<size_t>(infos.sizes[p])) return BIND_VALUE_SIZE_EXCEEDED;
            if (utfFlag == 1) {
                Tcl_DStringFree(converted.get());
                value = Tcl_UtfToExternalDString(nullptr, value, -1, converted.get());
                length = static_cast<size_t>(Tcl_DStringLength(converted.get()));
                if (length >= static_cast<size_t>(infos.sizes[p])) return BIND_VALUE_SIZE_EXCEEDED;
            }
            char* buffer = infos.value(p, r);
            std::memcpy(buffer, value, length + 1);
            TRACE(5) << "bind " << r << "," << p << " : " << buffer;
        }
    }
    return "";
}

}  // namespace

// Counts the parameters of a split bind word list: -1 for an unknown word or
// a "var" word without its size element.
int parseNbBindArguments(int count, const char** words) {
    int parameters = 0;
    for (int i = 0; i < count; ++i) {
        TRACE(2) << "parse type : " << words[i];
        const BindWord* word = findBindWord(words[i]);
        if (!word) {
            TRACE(0) << "type unknown : " << words[i];
            return -1;
        }
        if (word->sized && ++i >= count) return -1;
        ++parameters;
    }
    TRACE(2) << "parseBindArguments return" << parameters;
    return parameters;
}

// Fills one description per parameter of a list that parseNbBindArguments
// accepted; answers 0.
int parseBindArguments(int count, const char** words, descParam* params) {
    for (int i = 0; i < count; ++i, ++params) {
        TRACE(2) << "type : " << words[i];
        const BindWord& word = *findBindWord(words[i]);
        *params = descParam{word.type, word.size, word.isReturn};
        if (word.sized) {
            const int size = std::atoi(words[++i]);
            if (size > 0) params->size = size;
        }
    }
    return 0;
}

extern "C" {

// pgdeclarebindstmt connectionnumber sqlstatement sizemax typelist
int dbDeclareBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbDeclareBindStmt");
    if (argc != 5)
        return pg.fail("wrong number of arguments, should be: connectionnumber sqlstatement "
                       "sizemax typelist");
    WordList types;
    if (!types.split(argv[4])) return pg.fail("TypeList invalid argument");
    const int count = parseNbBindArguments(types.count(), types.words());
    if (count == -1) return pg.fail("bad parse parameter type");
    std::unique_ptr<descParam[]> params(new (std::nothrow) descParam[count]);
    if (!params) return pg.fail("memory allocation error");
    parseBindArguments(types.count(), types.words(), params.get());
    int cnx = -1, maxRows = -1;
    scanNumber(argv[1], cnx);
    scanNumber(argv[3], maxRows);
    void** arrays = nullptr;
    const int stmt = iDeclareBindStmt(cnx, maxRows, argv[2], count, params.get(), &arrays);
    if (stmt == -1) return pg.fail("bind statement KO");
    {
        std::lock_guard<std::mutex> lock(bindMaxRowsMutex);
        bindMaxRows[stmt] = maxRows;
    }
    return pg.succeed(std::to_string(stmt));
}

// pgexecbindstmt bindid nbrows valuesarray infos
int dbExecBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbExecBindStmt");
    if (argc != 5)
        return pg.fail("wrong number of arguments, should be: bindid nbrows valuesarray infos");
    const char* values = argv[3];
    const char* infosArray = argv[4];
    int stmt = -1;
    scanNumber(argv[1], stmt);
    BindInfos infos;
    if (!infos.read(stmt)) return pg.fail("unable to get bind statement infos");

    // Nothing is copied unless every row fits the statement's buffers.
    int rows = -1, maxRows = -1;
    {
        std::lock_guard<std::mutex> lock(bindMaxRowsMutex);
        const auto found = bindMaxRows.find(stmt);
        if (found != bindMaxRows.end()) maxRows = found->second;
    }
    std::string refusal;
    if (!scanNumber(argv[2], rows) || rows < 0 || rows > maxRows)
        refusal = std::string("number of rows ") + argv[2] + " outside 0 to " + std::to_string(maxRows);
    else
        refusal = copyBindValues(interp, infos, values, rows);
    if (!refusal.empty()) {
        setBindInfos(interp, infosArray, 0, 0, 0);
        return pg.fail(refusal);
    }

    _execInfo report{};
    const bool failed = rows > 0 && iExecBindStmt(stmt, rows, &report) == -1;
    setBindInfos(interp, infosArray, report.nbImpacted, report.nbRowErrors, report.nbResults);
    if (failed) return pg.fail("bind statement execution failed");

    // The execution may have moved the RETURNING buffers.
    if (!infos.read(stmt)) return pg.fail("unable to get bind statement infos");
    for (int p = 0; p < infos.count; ++p) {
        if (infos.isReturn[p] != 1) continue;
        for (int r = 0; r < report.nbResults; ++r) {
            const char* value = infos.value(p, r);
            const std::string text(value, strnlen(value, static_cast<size_t>(infos.sizes[p])));
            TRACE(5) << "bind result " << r << "," << p << " : " << text;
            Tcl_SetVar2(interp, values, cellKey(r, p).c_str(), text.c_str(), TCL_GLOBAL_ONLY);
        }
    }
    return pg.finish();
}

// pgclosebindstmt bindid
int dbCloseBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbCloseBindStmt");
    if (argc != 2) return pg.fail("wrong number of arguments, should be: bindid");
    int stmt = 0;
    scanNumber(argv[1], stmt);
    if (iCloseBindStmt(stmt) == -1) return pg.fail("unable to close bind statement");
    {
        std::lock_guard<std::mutex> lock(bindMaxRowsMutex);
        bindMaxRows.erase(stmt);
    }
    return pg.finish();
}

// pgerrorbindstmt bindstmtid tabError
int dbGetErrorBindStmt(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    PgCall pg(interp, "dbGetErrorBindStmt");
    if (argc != 3) return pg.fail("wrong number of arguments, bindstmtid and tabError expected ");
    const char* array = argv[2];
    int stmt = -1;
    scanNumber(argv[1], stmt);
    int count = 0;
    char message[ERROR_TEXT_SIZE] = {0};
    if (_dbRecupBindNbErrors(stmt, &count, message) == -1) return pg.fail(message);
    for (int i = 0; i < count; ++i) {
        int row = 0, code = 0, nativCode = 0;
        char text[ERROR_TEXT_SIZE] = {0}, nativText[ERROR_TEXT_SIZE] = {0};
        if (iGetBindError(stmt, i, &row, &code, text, &nativCode, nativText) == -1)
            return pg.fail("unable to get bind error");
        const std::string at = std::to_string(i) + ",";
        const std::pair<const char*, std::string> cells[] = {
            {"NUM_ROW", std::to_string(row)},        {"WEK_ERROR_CODE", std::to_string(code)},
            {"WEK_ERROR_MSG", text},                 {"NATIV_ERROR_CODE", std::to_string(nativCode)},
            {"NATIV_ERROR_MSG", nativText}};
        for (const auto& cell : cells)
            Tcl_SetVar2(interp, array, (at + cell.first).c_str(), cell.second.c_str(), TCL_GLOBAL_ONLY);
    }
    return pg.finish();
}

}

// ---- large objects -------------------------------------------------------------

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
