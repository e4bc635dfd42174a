// Helpers of the bulk loader tests: the error ring read as texts.
#ifndef TESTS_DBACCESS_LOADER_SUPPORT_H
#define TESTS_DBACCESS_LOADER_SUPPORT_H

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DBAccessError.h"

namespace loadertest {

// The ring's records as "module: message" with their source lines, oldest
// first; empties the ring.
inline std::vector<std::pair<std::string, int>> takeErrorsWithLines() {
    int count = -1;
    DescError* array = nullptr;
    std::vector<std::pair<std::string, int>> out;
    if (getErrors(count, array) != 0) return {{"getErrors failed", 0}};
    for (int i = 0; i < count; ++i)
        out.emplace_back(std::string(array[i].moduleName) + ": " + array[i].message, array[i].line);
    std::free(array);
    return out;
}

// The ring's records as "module: message", oldest first; empties the ring.
inline std::vector<std::string> takeErrors() {
    std::vector<std::string> out;
    for (const auto& record : takeErrorsWithLines()) out.push_back(record.first);
    return out;
}

// How many different source lines the records name.
inline size_t distinctLines(const std::vector<std::pair<std::string, int>>& records) {
    std::set<int> lines;
    for (const auto& record : records) lines.insert(record.second);
    return lines.size();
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
