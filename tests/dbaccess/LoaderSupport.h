// Helpers of the bulk loader tests: the error ring read as texts.
#ifndef TESTS_DBACCESS_LOADER_SUPPORT_H
#define TESTS_DBACCESS_LOADER_SUPPORT_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DBAccessError.h"

namespace loadertest {

// The ring's records as "module: message", oldest first; empties the ring.
inline std::vector<std::string> takeErrors() {
    int count = -1;
    DescError* array = nullptr;
    std::vector<std::string> out;
    if (getErrors(count, array) != 0) return {"getErrors failed"};
    for (int i = 0; i < count; ++i)
        out.push_back(std::string(array[i].moduleName) + ": " + array[i].message);
    std::free(array);
    return out;
}

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace loadertest

#endif
