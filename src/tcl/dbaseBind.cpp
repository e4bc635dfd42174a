// The "pg" bind-statement commands: declare, execute, errors, close.
// A statement is declared from a list of bind words and executed on the rows
// of a values array, into which its RETURNING values are written back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "zovaroVUDU.h"
#include "dbasePrivate.h"

using namespace dbase;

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
            DBASE_TRACE(5) << "bind " << r << "," << p << " : " << buffer;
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
        DBASE_TRACE(2) << "parse type : " << words[i];
        const BindWord* word = findBindWord(words[i]);
        if (!word) {
            DBASE_TRACE(0) << "type unknown : " << words[i];
            return -1;
        }
        if (word->sized && ++i >= count) return -1;
        ++parameters;
    }
    DBASE_TRACE(2) << "parseBindArguments return" << parameters;
    return parameters;
}

// Fills one description per parameter of a list that parseNbBindArguments
// accepted; answers 0.
int parseBindArguments(int count, const char** words, descParam* params) {
    for (int i = 0; i < count; ++i, ++params) {
        DBASE_TRACE(2) << "type : " << words[i];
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
            DBASE_TRACE(5) << "bind result " << r << "," << p << " : " << text;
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
