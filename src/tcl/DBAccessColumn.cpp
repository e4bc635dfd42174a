// Column descriptors of the bulk loader.
#include "DBAccessColumn.h"

#include <cstdlib>
#include <cstring>

#include "DBAccessError.h"

const char NAME_NOP[] = "nop";

namespace {

const char MODULE[] = "src/DBAccessColumn";

// Parameter type code of a NUL-terminated string in the procedural interface.
const int BIND_STRING = 5;

struct TypeTranslation {
    char type[8];
    int bindType;
    int kind;
};

// The accepted type words.
const TypeTranslation TRANSLATIONS_TYPE[] = {
    {"string", BIND_STRING, 1},
};

}  // namespace

int newColumnArray(const int count, DBAccessColumn*& array) {
    array = nullptr;
    if (count > 0) array = static_cast<DBAccessColumn*>(std::malloc(count * sizeof(DBAccessColumn)));
    if (!array) return reportError(MODULE, __LINE__, "Cannot allocate memory");
    return 0;
}

int setColumnArray(DBAccessColumn& column, char* name, char* type, char* size) {
    if (!name || !type || !size) return reportError(MODULE, __LINE__, "Access try to NULL pointer");
    column = {name, 0, -1, 0};
    // A skipped field is marked by its name or by its type word.
    if (std::strcmp(name, NAME_NOP) == 0 || std::strcmp(type, NAME_NOP) == 0) return 0;
    const TypeTranslation* found = nullptr;
    for (const TypeTranslation& t : TRANSLATIONS_TYPE)
        if (std::strcmp(type, t.type) == 0) found = &t;
    if (!found)
        return reportError(MODULE, __LINE__, "The type '%s' of column '%s' is unexpected", type, name);
    column.kind = found->kind;
    column.bindType = found->bindType;
    if (column.kind == 1) {
        // Leading decimal digits; anything else (or a size beyond an int) is
        // no size at all.
        char* end = nullptr;
        const long value = std::strtol(size, &end, 10);
        column.size = (value > 0 && value < 0x7fffffffL) ? static_cast<int>(value) : 0;
        if (column.size < 1)
            return reportError(MODULE, __LINE__, "The size '%s' of column '%s' is unexpected", size, name);
    }
    return 0;
}

void deleteColumnArray(DBAccessColumn* array) {
    std::free(array);
}
