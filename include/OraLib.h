// Table of the Oracle client's entry points, looked up by name at run time.
#ifndef BRINDEL_ORALIB_H
#define BRINDEL_ORALIB_H

#include <oci.h>

#include <string>

// The thirty entry points in table order, as X(name) for each; the table's
// slots, their names and their look-up are all made from this one list.
#define ORALIB_ENTRY_POINTS(X)                                                       \
    X(OCIEnvCreate) X(OCIHandleAlloc) X(OCIServerAttach) X(OCIAttrSet)               \
    X(OCISessionBegin) X(OCISessionEnd) X(OCITerminate) X(OCIHandleFree)             \
    X(OCIServerDetach) X(OCITransStart) X(OCITransCommit) X(OCITransRollback)        \
    X(OCIReset) X(OCIBreak) X(OCIErrorGet) X(OCIStmtPrepare)                         \
    X(OCIStmtExecute) X(OCIAttrGet) X(OCIDescriptorFree) X(OCIDefineByPos)           \
    X(OCIDescriptorAlloc) X(OCILobGetLength) X(OCILobWrite) X(OCILobTrim)            \
    X(OCILobRead) X(OCIBindDynamic) X(OCIBindByPos) X(OCIBindByName)                 \
    X(OCIParamGet) X(OCIStmtFetch)

class OraLib {
public:
    // The thirty entry points, in table order, each with the client's own
    // signature.  Null until loaded.
#define ORALIB_SLOT(name) decltype(&::name) name = nullptr;
    ORALIB_ENTRY_POINTS(ORALIB_SLOT)
#undef ORALIB_SLOT

    void* _module;   // dynamic loader handle, null until the library was found
    bool  _loaded;   // true once the library opened and all thirty names resolved

    static OraLib* oOraLib;

    OraLib();
    ~OraLib();
    bool Load();
    bool Unload();
    static void DeleteInstance();

    // The instance, created unloaded on first use.
    static OraLib* instance();

    static const char* const entryNames[30];

    // Why the last Load failed, in the dynamic loader's own words: the
    // library that could not be opened, or the first of the thirty names it
    // lacks.  "" when it succeeded or before any Load.
    const char* loadError() const { return _loadError.c_str(); }

private:
    std::string _loadError;
};

// Calls an entry of the table.  While the table is not loaded (no library, or
// a library that lacks some of the thirty names) the call is not made and the
// answer is OCI_INVALID_HANDLE, which every caller already treats as a
// failure:
//     sword st = OCICALL(OCIStmtExecute, svchp, stmthp, errhp, 1, 0, 0, 0, mode);
// The arguments convert to the entry's own parameter types, as in a direct
// call (a literal 0 is a null pointer).
template <typename T>
struct OciArg { using type = T; };

template <typename R, typename... P>
inline R ociCall(R (*OraLib::*entry)(P...), typename OciArg<P>::type... args) {
    OraLib* lib = OraLib::instance();
    R (*fn)(P...) = lib->*entry;
    return (lib->_loaded && fn) ? fn(args...) : OCI_INVALID_HANDLE;
}
#define OCICALL(name, ...) ociCall(&OraLib::name, __VA_ARGS__)

#endif
