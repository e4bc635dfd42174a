// The Tcl front end of the bulk loader and the list splitter.
#include "DBAccessTcl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DBAccess.h"
#include "DBAccessError.h"
#include "TextCut.h"

namespace {

const char MODULE[] = "src/DBAccessTcl";

// The running "dbAccess" command (one at a time in the process).
Tcl_Interp* interpreter = nullptr;
int nbArgsTclRun = 0;
const char** argsTclRun = nullptr;

struct Operation {
    const char* name;
    int (*handler)();
};

const Operation OPERATIONS[] = {
    {"setSeparator", DBAccessTcl_setSeparator},
    {"setHistory", DBAccessTcl_setHistory},
    {"setBlocSize", DBAccessTcl_setBlocSize},
    {"setConnect", DBAccessTcl_setConnect},
    {"insertData", DBAccessTcl_insertData},
    {"deleteData", DBAccessTcl_deleteData},
    {"updateData", DBAccessTcl_updateData},
};

// The subcommand's words number `count`; else the recorded failure.
int checkWords(int count) {
    if (nbArgsTclRun != count) return reportError(MODULE, __LINE__, "Number of TCL arguments unexpected");
    return 0;
}

// A decimal word: its leading digits, anything else 0.
int decimal(const char* word) {
    return static_cast<int>(std::strtol(word, nullptr, 10));
}

// The columns word of a load: its elements' words and their descriptors,
// freed when the load handler ends.
class ColumnsWord {
public:
    ~ColumnsWord() { DBAccessTcl_clean(_count, _elements, _words, _columns); }

    // Splits the word: one descriptor per element of exactly three words.
    // The list parser is given no interpreter, so that a malformed word
    // leaves only the error list as the command's result.
    int parse(const char* word) {
        if (Tcl_SplitList(nullptr, word, &_count, &_elements) != TCL_OK) {
            _count = 0;
            return reportError(MODULE, __LINE__, "Tcl_SplitList cannot create a list");
        }
        if (_count == 0) return reportError(MODULE, __LINE__, "Number of columns in TCL list unexpected");
        if (int status = newColumnArray(_count, _columns)) return status;
        _words = static_cast<const char***>(std::calloc(_count, sizeof(const char**)));
        if (!_words) return reportError(MODULE, __LINE__, "Cannot allocate memory");
        for (int i = 0; i < _count; ++i) {
            int n = 0;
            if (Tcl_SplitList(nullptr, _elements[i], &n, &_words[i]) != TCL_OK)
                return reportError(MODULE, __LINE__, "Tcl_SplitList cannot create a list");
            if (n != 3)
                return reportError(MODULE, __LINE__, "Number of information for columns in TCL list unexpected");
            char** w = const_cast<char**>(_words[i]);
            if (int status = setColumnArray(_columns[i], w[0], w[1], w[2])) return status;
        }
        return 0;
    }

    int count() const { return _count; }
    DBAccessColumn* columns() const { return _columns; }

private:
    int _count = 0;
    const char** _elements = nullptr;
    const char*** _words = nullptr;
    DBAccessColumn* _columns = nullptr;
};

// dbAccess insertData|deleteData inputFile rejectionFile table columns rejectedVar processedVar
// dbAccess updateData inputFile rejectionFile table columns nbKeys rejectedVar processedVar
int loadHandler(OperationSql operation) {
    const bool update = operation == OPERATION_UPDATE;
    if (int status = checkWords(update ? 9 : 8)) return status;
    ColumnsWord columns;
    if (int status = columns.parse(argsTclRun[5])) return status;
    const int nbKeys = update ? decimal(argsTclRun[6]) : 0;
    if (update && nbKeys < 1) return reportError(MODULE, __LINE__, "Number of key in TCL list unexpected");
    int rejected = 0;
    int processed = 0;
    char** words = const_cast<char**>(argsTclRun);
    if (int status = DBAccess_manageData(operation, words[2], words[3], words[4], columns.count(),
                                         columns.columns(), nbKeys, &rejected, &processed))
        return status;
    return DBAccessTcl_updateRapport(processed, words[nbArgsTclRun - 1], rejected, words[nbArgsTclRun - 2]);
}

}  // namespace

extern "C" {

int DBAccessTcl_Init(Tcl_Interp* interp) {
    Tcl_CreateCommand(interp, "dbAccess", DBAccessTcl_Run, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "MultiSplitListN", Zol_MultiSplitObjCmd, nullptr, nullptr);
    return TCL_OK;
}

// dbAccess subcommand ?word ...?
int DBAccessTcl_Run(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    int status = 0;
    if (!interp) {
        status = reportError(MODULE, __LINE__, "Access try to NULL pointer");
    } else if (argc < 2) {
        status = reportError(MODULE, __LINE__, "Number of TCL arguments unexpected");
    } else {
        interpreter = interp;
        nbArgsTclRun = argc;
        argsTclRun = argv;
        const Operation* found = nullptr;
        for (const Operation& op : OPERATIONS)
            if (std::strcmp(argv[1], op.name) == 0) found = &op;
        status = found ? found->handler()
                       : reportError(MODULE, __LINE__, "The operation 'dbAccess %s' is not supported",
                                     argv[1]);
    }
    if (status == 0) return TCL_OK;
    DBAccessTcl_setErrors(interp);
    return TCL_ERROR;
}

// dbAccess setSeparator separator
int DBAccessTcl_setSeparator() {
    if (int status = checkWords(3)) return status;
    return DBAccess_setSeparator(const_cast<char*>(argsTclRun[2]));
}

// dbAccess setHistory value
int DBAccessTcl_setHistory() {
    if (int status = checkWords(3)) return status;
    return DBAccess_setHistory(const_cast<char*>(argsTclRun[2]));
}

// dbAccess setBlocSize size
int DBAccessTcl_setBlocSize() {
    if (int status = checkWords(3)) return status;
    return DBAccess_setBlocSize(decimal(argsTclRun[2]));
}

// dbAccess setConnect connection
int DBAccessTcl_setConnect() {
    if (int status = checkWords(3)) return status;
    if (!*argsTclRun[2]) return reportError(MODULE, __LINE__, "Connexion ID unexpected");
    return DBAccess_setConnect(decimal(argsTclRun[2]));
}

int DBAccessTcl_insertData() {
    return loadHandler(OPERATION_INSERT);
}

int DBAccessTcl_deleteData() {
    return loadHandler(OPERATION_DELETE);
}

int DBAccessTcl_updateData() {
    return loadHandler(OPERATION_UPDATE);
}

int DBAccessTcl_updateRapport(int processed, char* processedVar, int rejected, char* rejectedVar) {
    const struct {
        char* name;
        int value;
    } counts[] = {{processedVar, processed}, {rejectedVar, rejected}};
    for (const auto& c : counts)
        if (!Tcl_SetVar(interpreter, c.name, std::to_string(c.value).c_str(), TCL_GLOBAL_ONLY))
            return reportError(MODULE, __LINE__, "Tcl_SetVar cannot set variable %s", c.name);
    return 0;
}

void DBAccessTcl_clean(int count, const char**& elements, const char***& words, DBAccessColumn*& columns) {
    deleteColumnArray(columns);
    for (int i = 0; words && i < count; ++i)
        if (words[i]) Tcl_Free(reinterpret_cast<char*>(words[i]));
    std::free(words);
    if (elements) Tcl_Free(reinterpret_cast<char*>(elements));
    elements = nullptr;
    words = nullptr;
    columns = nullptr;
}

int DBAccessTcl_setErrors(Tcl_Interp* interp) {
    int count = 0;
    DescError* errors = nullptr;
    const int status = getErrors(count, errors);
    Tcl_Obj* list = interp ? Tcl_NewListObj(0, nullptr) : nullptr;
    for (int i = 0; i < count; ++i) {
        const DescError& e = errors[i];
        if (list) {
            Tcl_Obj* record[] = {Tcl_NewStringObj(e.message, -1), Tcl_NewStringObj(e.moduleName, -1),
                                 Tcl_NewIntObj(e.line)};
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(3, record));
        } else {
            std::fprintf(stderr, "%s (moduleName=%s, line=%d)\n", e.message, e.moduleName, e.line);
        }
    }
    if (status != 0) {
        const std::string text = "Cannot process errors (error=" + std::to_string(status) + ")";
        if (list)
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(text.c_str(), -1));
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    }
    if (list) Tcl_SetObjResult(interp, list);
    std::free(errors);
    return status;
}

// MultiSplitListN string ?splitChars? ?nbMax?
int Zol_MultiSplitObjCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2 || objc > 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "string ?splitChars? ?nbMax?");
        return TCL_ERROR;
    }
    int nbMax = 0;
    if (objc == 4 && Tcl_GetIntFromObj(interp, objv[3], &nbMax) != TCL_OK) return TCL_ERROR;
    int length = 0;
    const char* text = Tcl_GetStringFromObj(objv[1], &length);
    int separatorLength = 4;
    // The default separator is this whole sequence, not a set of characters.
    const char* separator = objc >= 3 ? Tcl_GetStringFromObj(objv[2], &separatorLength) : " \n\t\r";
    const char* const end = text + length;
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);

    if (separatorLength == 0) {
        // As Tcl's "split": a character outside the BMP, whether in Tcl's
        // two halves or in 4 bytes of UTF-8, is one element (Tcl 8.6's
        // 16-bit Tcl_UniChar alone would answer its halves); bytes that are
        // no UTF-8 go by Tcl's own reading.
        Tcl_UniChar ch = 0;
        for (const char* c = text; c < end;) {
            int n = static_cast<int>(characterLength(c, end - c));
            if (n == 0) n = Tcl_UtfToUniChar(c, &ch);
            if (n > end - c) n = static_cast<int>(end - c);
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(c, n));
            c += n;
        }
    } else {
        const char* c = text;
        int cut = 0;
        while (nbMax <= 0 || cut < nbMax) {
            const void* found = memmem(c, end - c, separator, separatorLength);
            if (!found) break;
            const char* at = static_cast<const char*>(found);
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(c, static_cast<int>(at - c)));
            c = at + separatorLength;
            ++cut;
        }
        // What follows the last occurrence, unless nbMax stopped the cutting.
        if (c < end && (nbMax <= 0 || cut < nbMax))
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(c, static_cast<int>(end - c)));
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

}
