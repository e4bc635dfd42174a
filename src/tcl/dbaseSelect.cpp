// The "pg" select engine: a cursor's rows into a Tcl array or BLT vectors.
// "pgselect", "pgselectarray", "pgselectcursor" fill an array;
// "pgselectVector" fills BLT vectors, whose calls it looks up at first use.
#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>

// BLT's header relies on Tcl's macros.
#include <tcl.h>
#include <bltVector.h>

#include "Ligne.h"
#include "zovaroVUDU.h"
#include "dbasePrivate.h"

using namespace dbase;

namespace {

// The result of a command that writes no trace lines of its own.
int answer(Tcl_Interp* interp, const std::string& text, bool failed) {
    Tcl_SetResult(interp, const_cast<char*>(text.c_str()), TCL_VOLATILE);
    return failed ? TCL_ERROR : TCL_OK;
}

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
        DBASE_TRACE(2) << "[dbSelect() Tcl_SetVar2() " << position << " Failed]";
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
    // The row's part of every key, once: "<preindex><row>,".
    Tcl_DStringSetLength(key, 0);
    Tcl_DStringAppend(key, preindex, -1);
    const std::string rowPart = std::to_string(rowNumber) + ",";
    Tcl_DStringAppend(key, rowPart.c_str(), static_cast<int>(rowPart.size()));
    const int rowKey = Tcl_DStringLength(key);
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
        Tcl_DStringSetLength(key, rowKey);
        const std::string word = std::to_string(index->number(i));
        Tcl_DStringAppend(key, word.c_str(), static_cast<int>(word.size()));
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
        if (!found) DBASE_TRACE(0) << "[dbSelectReport()] BLT vector calls not found";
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
    DBASE_TRACE(2) << "[internalDbSelect()]";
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
    DBASE_TRACE(2) << "[internalDbSelect()] returns " << failed << " Msg=" << message;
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
