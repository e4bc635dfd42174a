// The bulk loader's error ring.
#include "DBAccessError.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int RING_SIZE = 8;
const size_t MESSAGE_MAX = sizeof(DescError::message) - 1;
const size_t MODULE_MAX = sizeof(DescError::moduleName) - 1;

DescError errors[RING_SIZE];
int nbErrors = 0;   // recorded since the last getErrors; record k is in slot k % 8

// Copies at most max characters of text into field, terminated.
void copyCut(char* field, const std::string& text, size_t max) {
    const size_t n = text.size() < max ? text.size() : max;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// format with each "%s" replaced by the next argument; the arguments are
// pasted as they are, so a "%" inside one means nothing.
std::string formatMessage(const char* format, int nbArgs, const char** args, int size) {
    std::string out;
    out.reserve(size > 0 ? size : 0);
    int next = 0;
    for (const char* c = format; *c; ++c) {
        if (c[0] == '%' && c[1] == 's' && next < nbArgs) {
            out += args[next++];
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

}  // namespace

int getSizeMessage(const char* format, int nbArgs, const char** args, int& size) {
    size = static_cast<int>(std::strlen(format)) - 2 * nbArgs;
    for (int i = 0; i < nbArgs; ++i) {
        if (!args[i]) return -2;
        size += static_cast<int>(std::strlen(args[i]));
    }
    return 0;
}

int recordError(const char* moduleName, int line, const char* format, int nbArgs,
                const char** args) {
    DescError& slot = errors[nbErrors % RING_SIZE];
    std::string message;
    if (nbArgs >= 0 && nbArgs <= 4) {
        int size = 0;
        if (getSizeMessage(format, nbArgs, args, size) != 0) return -2;
        message = formatMessage(format, nbArgs, args, size);
    } else {
        message = std::string("Number of arguments too large moduleName=") + moduleName +
                  " line=" + std::to_string(line) + " message=" + format +
                  " nbArgs=" + std::to_string(nbArgs);
    }
    copyCut(slot.message, message, MESSAGE_MAX);
    copyCut(slot.moduleName, moduleName, MODULE_MAX);
    slot.line = line;
    return ++nbErrors;
}

int createError(const char* moduleName, int line, const char* format, int nbArgs,
                const char** args) {
    if (!moduleName || !format || (nbArgs > 0 && !args)) return -2;
    return recordError(moduleName, line, format, nbArgs, args);
}

int getErrors(int& count, DescError*& array) {
    count = 0;
    array = nullptr;
    const int recorded = nbErrors;
    nbErrors = 0;
    if (recorded <= 0) return 0;
    const int kept = recorded < RING_SIZE ? recorded : RING_SIZE;
    const int oldest = recorded > RING_SIZE ? recorded % RING_SIZE : 0;
    array = static_cast<DescError*>(std::malloc(kept * sizeof(DescError)));
    if (!array) return -1;
    for (int i = 0; i < kept; ++i) {
        const DescError& e = errors[(oldest + i) % RING_SIZE];
        if (e.moduleName[0] && e.message[0]) array[count++] = e;
    }
    if (count == 0) {
        std::free(array);
        array = nullptr;
    }
    return 0;
}
