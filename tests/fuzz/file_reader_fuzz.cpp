// Fuzz target: the bulk loader's input reader through whole loads into a
// table, on arbitrary file contents, separators, column descriptors and
// block sizes.  After a load that succeeds, every record line of the file is
// either in the table or in the rejection file: never both, never neither.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DBAccess.h"
#include "DBAccessError.h"
#include "krnlCrypt.h"
#include "zovaroVUDU.h"

namespace {

const int MAX_COLUMNS = 6;

std::string folder;
int cnx = -1;

// A connection to a database of this process and the table F, made once:
// columns c0 to c5 of at most 6 characters, so that longer fields are
// rejected by the database.
void start() {
    if (cnx != -1) return;
    char tmpl[] = "/tmp/loader-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    folder = tmpl;
    std::atexit([] { std::filesystem::remove_all(folder); });
    setenv("OCILITE_DIR", folder.c_str(), 1);
    iODBC_Init("", "", "");
    char password[16] = "tiger";   // room for the scrambled text
    krnlCryptString(password);
    cnx = iConnectToDatabase("", "scott", password, 1);
    if (cnx == -1 ||
        iExecuteSQLStatement(cnx, "create table F (c0 varchar2(6), c1 varchar2(6), c2 varchar2(6), "
                                  "c3 varchar2(6), c4 varchar2(6), c5 varchar2(6))", nullptr) != 0 ||
        DBAccess_setConnect(cnx) != 0)
        std::abort();
}

int execute(const char* sql) {
    _execInfo info{};
    if (iExecuteSQLStatement(cnx, sql, &info) != 0) std::abort();
    return info.nbImpacted;
}

// Record lines of the content: neither empty nor starting with "#".
int recordLines(const std::string& content) {
    int count = 0;
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        if (end > start && content[start] != '#') ++count;
        start = end + 1;
    }
    return count;
}

// Records of a rejection file: each ends with the Oracle message's line feed.
int rejectionRecords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    int count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0: the block size (1 to 8); byte 1: the columns (1 to 6), each
    // loaded or skipped by one bit of byte 2, sizes from the bytes after;
    // then the separator's length (1 to 4), the separator and the content.
    if (size < 4) return 0;
    start();
    const int blockSize = 1 + data[0] % 8;
    const int nbColumns = 1 + data[1] % MAX_COLUMNS;
    const uint8_t loadedBits = data[2];
    size_t at = 3;
    if (size < at + nbColumns + 1) return 0;
    std::vector<std::string> names(nbColumns);
    std::vector<DBAccessColumn> columns(nbColumns);
    for (int c = 0; c < nbColumns; ++c) {
        const bool loaded = (loadedBits >> c) & 1;
        names[c] = loaded ? "c" + std::to_string(c) : "nop";
        columns[c] = {&names[c][0], loaded ? 1 : 0, loaded ? 5 : -1, loaded ? 1 + data[at] % 10 : 0};
        ++at;
    }
    const size_t separatorLength = 1 + data[at++] % 4;
    if (size < at + separatorLength) return 0;
    std::string separator(reinterpret_cast<const char*>(data) + at, separatorLength);
    // A separator is a text without a line feed (rejection records are
    // counted by their last line feed).
    if (separator.find('\0') != std::string::npos || separator.find('\n') != std::string::npos) return 0;
    at += separatorLength;
    const std::string content(reinterpret_cast<const char*>(data) + at, size - at);

    const std::string input = folder + "/in.txt";
    const std::string rejections = folder + "/rej.txt";
    std::ofstream(input, std::ios::binary) << content;
    unlink(rejections.c_str());
    execute("delete from F");
    if (DBAccess_setSeparator(&separator[0]) != 0 || DBAccess_setBlocSize(blockSize) != 0) std::abort();

    int rejected = -1, processed = -1;
    char table[] = "F";
    const int status = DBAccess_insertData(const_cast<char*>(input.c_str()), const_cast<char*>(rejections.c_str()),
                                           table, nbColumns, columns.data(), &rejected, &processed);
    if (status == 0) {
        const int rows = execute("update F set c0 = c0");
        if (rows != processed || processed + rejected != recordLines(content) ||
            rejectionRecords(rejections) != rejected) {
            std::fprintf(stderr, "rows %d processed %d rejected %d records %d in file %d\n", rows, processed,
                         rejected, recordLines(content), rejectionRecords(rejections));
            std::abort();
        }
    } else if (rejected != 0 || processed != 0) {
        std::abort();
    }
    int count = 0;
    DescError* errors = nullptr;
    getErrors(count, errors);
    std::free(errors);
    return 0;
}
