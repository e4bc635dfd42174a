// Fuzz target: the bulk loader's input reader on arbitrary file contents,
// separators, column descriptors and block sizes.  Every block must hold
// terminated cells no longer than their column's size, and a read that ends
// without error must have read every record line of the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DBAccessError.h"
#include "DBAccessFileManager.h"

namespace {

// Record lines of the content: neither empty nor starting with "#".
int recordLines(const std::string& content) {
    int count = 0;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        if (end > start && content[start] != '#') ++count;
        start = end + 1;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0: the block size (1 to 8); byte 1: columns (1 to 6), each loaded
    // or skipped by one bit of byte 2, sizes from the bytes after; then the
    // separator's length (1 to 4), the separator and the file content.
    if (size < 4) return 0;
    const int blockSize = 1 + data[0] % 8;
    const int nbColumns = 1 + data[1] % 6;
    const uint8_t loadedBits = data[2];
    size_t at = 3;
    if (size < at + nbColumns + 1) return 0;
    std::vector<std::string> names(nbColumns);
    std::vector<DBAccessColumn> columns(nbColumns);
    std::vector<std::vector<char>> cells;
    for (int c = 0; c < nbColumns; ++c) {
        const bool loaded = (loadedBits >> c) & 1;
        names[c] = loaded ? "c" + std::to_string(c) : "nop";
        columns[c] = {&names[c][0], loaded ? 1 : 0, loaded ? 5 : -1, loaded ? 1 + data[at] % 12 : 0};
        ++at;
        if (loaded) cells.emplace_back((columns[c].size + 1) * blockSize, 'X');
    }
    const size_t separatorLength = 1 + data[at++] % 4;
    if (size < at + separatorLength) return 0;
    const std::string separator(reinterpret_cast<const char*>(data) + at, separatorLength);
    if (separator.find('\0') != std::string::npos) return 0;
    at += separatorLength;
    const std::string content(reinterpret_cast<const char*>(data) + at, size - at);

    char path[] = "/tmp/reader-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
    close(fd);

    std::vector<void*> buffers;
    for (auto& c : cells) buffers.push_back(c.data());
    const int nbParams = static_cast<int>(buffers.size());
    if (newFileManager(path, "/dev/null", separator.c_str(), blockSize, nbColumns, columns.data()) != 0)
        std::abort();
    int total = 0;
    bool failed = false;
    for (;;) {
        int n = -1;
        if (fillArray(buffers.data(), nbParams, n) != 0) {
            failed = true;
            break;
        }
        if (n < 0 || n > blockSize) std::abort();
        for (int r = 0; r < n; ++r) {
            int p = 0;
            for (const DBAccessColumn& column : columns) {
                if (column.kind == 0) continue;
                const char* cell = cells[p++].data() + (column.size + 1) * r;
                if (cell[column.size] != '\0' || std::strlen(cell) > static_cast<size_t>(column.size))
                    std::abort();
            }
        }
        total += n;
        if (n < blockSize) break;
    }
    deleteFileManager();
    unlink(path);
    if (!failed && total != recordLines(content)) std::abort();
    int count = 0;
    DescError* errors = nullptr;
    getErrors(count, errors);
    std::free(errors);
    return 0;
}
