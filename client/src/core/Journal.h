// The thirty entry points, and the journal of the calls made through them.
#ifndef OCILITE_JOURNAL_H
#define OCILITE_JOURNAL_H

#include <oci.h>

#include <atomic>
#include <string>

namespace ocilite {

// The entry points in one list: the enum of their codes and the table of
// their names (journal lines, fault controls by name) are made from it.
#define OCILITE_ENTRY_POINTS(X)                                                         \
    X(OCIEnvCreate) X(OCIHandleAlloc) X(OCIServerAttach) X(OCIAttrSet)                  \
    X(OCISessionBegin) X(OCISessionEnd) X(OCITerminate) X(OCIHandleFree)                \
    X(OCIServerDetach) X(OCITransStart) X(OCITransCommit) X(OCITransRollback)           \
    X(OCIReset) X(OCIBreak) X(OCIErrorGet) X(OCIStmtPrepare) X(OCIStmtExecute)          \
    X(OCIAttrGet) X(OCIDescriptorFree) X(OCIDefineByPos) X(OCIDescriptorAlloc)          \
    X(OCILobGetLength) X(OCILobWrite) X(OCILobTrim) X(OCILobRead)                       \
    X(OCIBindDynamic) X(OCIBindByPos) X(OCIBindByName) X(OCIParamGet)                   \
    X(OCIStmtFetch)

enum Entry : int {
#define OCILITE_ENTRY_CODE(name) E_##name,
    OCILITE_ENTRY_POINTS(OCILITE_ENTRY_CODE)
#undef OCILITE_ENTRY_CODE
    E_COUNT
};

extern const char* const kEntryNames[E_COUNT];

// The entry whose name is `name` (case-insensitive), or -1.
int entryByName(const char* name);

namespace journal {

extern std::atomic<bool> enabled;

// Appends one line (without its line feed).
void append(std::string line);
void clear();

}  // namespace journal
}  // namespace ocilite

#endif
