// The "pg" cursor commands and the cursors they remember.
// Declaring (also with parameters, also scrollable), fetching a row as a
// list, re-opening, positioning and closing.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Ligne.h"
#include "TextCut.h"
#include "zovaroVUDU.h"
#include "dbasePrivate.h"

using namespace dbase;

namespace {

// A fetched row as a Tcl list, in column order, each value converted to
// UTF-8 when asked.  Above level 3 each value is traced, after "[proc()]"
// and " ligne=" when a command procedure is named, alone otherwise.
std::string rowList(const Ligne& row, bool convert, const char* proc) {
    DString list;
    ToUtf toUtf;
    for (int i = 0; i < row._size; ++i) {
        const char* value = row._values[i] ? row._values[i] : "";
        if (proc)
            DBASE_TRACE(3) << "[" << proc << "()] ligne='" << value << "'";
        else
            DBASE_TRACE(3) << value;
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

void rememberCursorAndParams(int cursor, int cnx, std::unique_ptr<CursorParams> params) {
    std::lock_guard<std::mutex> lock(tclCursorsMutex);
    tclCursors[cursor] = TclCursor{cnx, std::move(params)};
}

}  // namespace

namespace dbase {

void rememberCursor(int cursor, int cnx) {
    rememberCursorAndParams(cursor, cnx, nullptr);
}

void forgetCursor(int cursor) {
    std::lock_guard<std::mutex> lock(tclCursorsMutex);
    tclCursors.erase(cursor);
}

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

}  // namespace dbase

namespace {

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
    const int cursor = intWord(argv[1]);
    Ligne row;
    const int answer = kind.fetch(cursor, &row);
    if (kind.closes) forgetCursor(cursor);
    if (answer == -1) return pg.fail(kind.failure);
    if (!kind.closes) DBASE_TRACE(3) << "[" << kind.proc << "()] Cursor=" << argv[1];
    if (row._size == 0) {
        DBASE_TRACE(3) << "[" << kind.proc << "()] line isEmpty";
        return pg.finish();
    }
    return pg.succeed(rowList(row, utfFlag == 1, kind.proc));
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
        DBASE_TRACE(1) << "Le fetch echoue";
    else if (row._size == 0)
        DBASE_TRACE(3) << "isEmpty";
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
    rememberCursorAndParams(cursor, intWord(argv[1]), std::move(params));
    return pg.succeed(std::to_string(cursor));
}

// pgreinitcursor cursornumber ?param ...?
// Answers TCL_OK always: a non-empty result tells the failure.
int dbReinitCursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    DBASE_TRACE(2) << "[dbReinitCursor()]";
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
    DBASE_TRACE(2) << (text.empty() ? "[dbReinitCursor() exit OK]" : "[dbReinitCursor() exit KO]");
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
