// Fuzz target: "MultiSplitListN" on arbitrary texts, separators and limits.
// Without a limit, joining the elements with the separator must give the
// text back (but for one trailing separator, which adds no element).
#include <tcl.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "DBAccessTcl.h"
#include "dbase.h"

namespace {

Tcl_Interp* interpreter() {
    static Tcl_Interp* interp = [] {
        Tcl_FindExecutable(nullptr);
        Tcl_Interp* i = Tcl_CreateInterp();
        if (Quorvan_Init(i) != TCL_OK) std::abort();
        return i;
    }();
    return interp;
}

Tcl_Obj* text(const std::string& s) {
    return Tcl_NewStringObj(s.data(), static_cast<int>(s.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: the limit (-2 to 5, or no limit word); byte 1: the separator's
    // length; then the separator and the text.
    const int limitChoice = data[0] % 9;
    const size_t separatorLength = data[1] % 6;
    if (size < 2 + separatorLength) return 0;
    const std::string separator(reinterpret_cast<const char*>(data) + 2, separatorLength);
    const std::string input(reinterpret_cast<const char*>(data) + 2 + separatorLength,
                            size - 2 - separatorLength);

    Tcl_Interp* interp = interpreter();
    Tcl_Obj* objv[4] = {text("MultiSplitListN"), text(input), text(separator), Tcl_NewIntObj(limitChoice - 3)};
    const int objc = limitChoice == 8 ? 3 : 4;
    for (int i = 0; i < 4; ++i) Tcl_IncrRefCount(objv[i]);
    if (Zol_MultiSplitObjCmd(nullptr, interp, objc, objv) != TCL_OK) std::abort();

    // The texts as the command saw them.
    int length = 0;
    const char* tclText = Tcl_GetStringFromObj(objv[1], &length);
    const std::string whole(tclText, length);
    const char* tclSeparator = Tcl_GetStringFromObj(objv[2], &length);
    const std::string sep(tclSeparator, length);
    // An empty separator cuts every character, whatever the limit.
    const int limit = objc == 4 && !sep.empty() ? limitChoice - 3 : 0;

    Tcl_Obj** elements = nullptr;
    int count = 0;
    if (Tcl_ListObjGetElements(interp, Tcl_GetObjResult(interp), &count, &elements) != TCL_OK) std::abort();
    std::string joined;
    for (int i = 0; i < count; ++i) {
        if (i > 0) joined += sep;
        int n = 0;
        const char* element = Tcl_GetStringFromObj(elements[i], &n);
        joined.append(element, n);
    }
    if (limit > 0 && count > limit) std::abort();
    // The elements and separators always spell the start of the text.
    if (whole.compare(0, joined.size(), joined) != 0) std::abort();
    // A trailing separator adds no element, so it may be missing once.
    if (limit <= 0 && joined != whole && joined + sep != whole) std::abort();
    if (whole.empty() && count != 0) std::abort();
    for (int i = 0; i < 4; ++i) Tcl_DecrRefCount(objv[i]);
    Tcl_ResetResult(interp);
    return 0;
}
