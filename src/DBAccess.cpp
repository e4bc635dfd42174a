// The bulk loader's settings and loads.
#include "DBAccess.h"

#include <cstring>

#include "DBAccessError.h"

namespace {

const char MODULE[] = "src/DBAccess";
const size_t SEPARATOR_MAX = 32;
const int BLOC_SIZE_MAX = 1000000;

char separator[SEPARATOR_MAX + 1] = "|_|";
int blocSize = 2000;
int connexionId = -1;

}  // namespace

int DBAccess_setSeparator(char* text) {
    if (!text) return reportError(MODULE, __LINE__, "Access try to NULL pointer");
    const size_t length = std::strlen(text);
    if (length == 0 || length > SEPARATOR_MAX)
        return reportError(MODULE, __LINE__, "Size of separator unexpected");
    std::memcpy(separator, text, length + 1);
    return 0;
}

int DBAccess_setHistory(char*) {
    return reportError(MODULE, __LINE__, "Service '%s' not implemented", "DBAccess_setHistory");
}

int DBAccess_setBlocSize(int size) {
    if (size < 1 || size > BLOC_SIZE_MAX)
        return reportError(MODULE, __LINE__, "Size of records bloc unexpected");
    blocSize = size;
    return 0;
}

int DBAccess_setConnect(int id) {
    if (id == -1) return reportError(MODULE, __LINE__, "Connexion ID unexpected");
    connexionId = id;
    return 0;
}
