// The bulk loader's input reader and rejection writer.
#include "DBAccessFileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DBAccessError.h"
#include "DBAccessStatement.h"
#include "TextCut.h"

namespace {

const char MODULE[] = "src/DBAccessFileManager";

// The state of the running load.
struct Reader {
    const char* inputFile = nullptr;
    const char* rejectionsFile = nullptr;
    FILE* fdInputFile = nullptr;
    FILE* fdRejectionsFile = nullptr;   // open once a rejected row is written
    const char* separator = nullptr;
    size_t separatorLength = 0;
    int nbRows = 0;
    int nbColumns = 0;
    const DBAccessColumn* columnsArray = nullptr;
    std::vector<long> rowsPositionsArray;   // offset of the line of each row of the block
    int nbRowsProcessed = 0;                // rows in the current block
    long nextOffset = 0;                    // offset of the next line to read
    // The current line, read whole (getline's buffer), and its splitting.
    char* buffer = nullptr;
    size_t bufferSize = 0;
    char* cursor = nullptr;
    char* endOfLine = nullptr;
    bool lastToken = false;
};

Reader reader;

void cleanFileManager() {
    if (reader.fdInputFile) std::fclose(reader.fdInputFile);
    if (reader.fdRejectionsFile) std::fclose(reader.fdRejectionsFile);
    std::free(reader.buffer);
    reader = Reader();
}

// The reports name the caller's line, where the failure was found.
int fileError(int line, const char* format) {
    return reportError(MODULE, line, format, reader.inputFile);
}

// "Cannot manipulate the file" for a failed positioning call.
int positionError(int line, const char* call) {
    return reportError(MODULE, line, "Cannot manipulate the file '%s' with '%s' (%s)",
                       reader.inputFile, call, std::strerror(errno));
}

// Reads the line at the current offset into the buffer, without its line
// feed.  length receives its length, -1 at the end of the input.
int readLine(ssize_t& length) {
    length = getline(&reader.buffer, &reader.bufferSize, reader.fdInputFile);
    if (length < 0) {
        if (std::ferror(reader.fdInputFile)) return fileError(__LINE__, "Cannot read from file '%s'");
        return 0;
    }
    reader.nextOffset += length;
    if (length > 0 && reader.buffer[length - 1] == '\n') reader.buffer[--length] = '\0';
    return 0;
}

// The next record line: comment and empty lines are skipped.  found is false
// at the end of the input; position is the offset of the line.
int getLine(bool& found, long& position) {
    found = false;
    for (;;) {
        position = reader.nextOffset;
        ssize_t length = 0;
        if (int status = readLine(length)) return status;
        if (length < 0) return 0;
        // Comment lines, and empty lines (a line feed alone), are no records.
        if (length == 0 || reader.buffer[0] == '#') continue;
        reader.cursor = reader.buffer;
        reader.endOfLine = reader.buffer + length;
        reader.lastToken = false;
        found = true;
        return 0;
    }
}

// The first occurrence of the separator in [from, end), or null.  Fields are
// short: a scan for the separator's first byte and a compare of the rest cost
// less than memmem's set-up on every field.
char* findSeparator(char* from, const char* end) {
    const char first = reader.separator[0];
    const size_t rest = reader.separatorLength - 1;
    while (static_cast<size_t>(end - from) > rest) {
        char* hit = static_cast<char*>(std::memchr(from, first, end - from - rest));
        if (!hit || std::memcmp(hit + 1, reader.separator + 1, rest) == 0) return hit;
        from = hit + 1;
    }
    return nullptr;
}

// The next field of the current line, terminated in place, or null after the
// last one.  A line ending in the separator has an empty last field.
char* nextToken(size_t& length) {
    if (reader.lastToken) return nullptr;
    char* token = reader.cursor;
    char* end = findSeparator(token, reader.endOfLine);
    if (end) {
        *end = '\0';
        reader.cursor = end + reader.separatorLength;
        length = end - token;
    } else {
        reader.lastToken = true;
        length = reader.endOfLine - token;
    }
    return token;
}

// At most `size` bytes of the field into its cell, terminated.
void fillCell(void* buffer, int row, int column, const char* value, size_t length) {
    const size_t size = reader.columnsArray[column].size;
    char* cell = static_cast<char*>(buffer) + (size + 1) * row;
    const size_t n = cutLength(value, length, size);
    std::memcpy(cell, value, n);
    cell[n] = '\0';
    cell[size] = '\0';
}

int fillRow(int row, int nbParams, void** buffers) {
    int field = 0;
    int param = 0;
    size_t length = 0;
    for (char* token; (token = nextToken(length)) != nullptr; ++field) {
        if (field >= reader.nbColumns)
            return fileError(__LINE__, "Number of columns unexepected in the file '%s'");
        if (reader.columnsArray[field].kind == 0) continue;
        if (param >= nbParams) return fileError(__LINE__, "Number of columns unexepected in the file '%s'");
        fillCell(buffers[param++], row, field, token, length);
    }
    if (param != nbParams) return fileError(__LINE__, "File '%s' is corrupted");
    return 0;
}

}  // namespace

int newFileManager(const char* inputFile, const char* rejectionsFile, const char* separator,
                   int nbRows, int nbColumns, const DBAccessColumn* columns) {
    cleanFileManager();
    if (!inputFile || !rejectionsFile || !separator || !columns || nbRows < 1 || nbColumns < 1 ||
        !*separator)
        return reportError(MODULE, __LINE__, "Arguments unexpected");
    reader.inputFile = inputFile;
    reader.rejectionsFile = rejectionsFile;
    reader.separator = separator;
    reader.separatorLength = std::strlen(separator);
    reader.nbRows = nbRows;
    reader.nbColumns = nbColumns;
    reader.columnsArray = columns;
    reader.fdInputFile = std::fopen(inputFile, "r");
    if (!reader.fdInputFile) {
        int status = fileError(__LINE__, "Cannot open file '%s'");
        cleanFileManager();
        return status;
    }
    reader.rowsPositionsArray.resize(nbRows);
    return 0;
}

int fillArray(void** buffers, int nbParams, int& nbRead) {
    nbRead = 0;
    reader.nbRowsProcessed = 0;
    if (!reader.fdInputFile) return reportError(MODULE, __LINE__, "Arguments unexpected");
    while (reader.nbRowsProcessed < reader.nbRows) {
        bool found = false;
        long position = 0;
        if (int status = getLine(found, position)) return status;
        if (!found) break;
        reader.rowsPositionsArray[reader.nbRowsProcessed] = position;
        if (int status = fillRow(reader.nbRowsProcessed, nbParams, buffers)) return status;
        ++reader.nbRowsProcessed;
    }
    nbRead = reader.nbRowsProcessed;
    return 0;
}

int recordRow(int row, int nativeCode, const char* nativeMessage) {
    if (row < 0 || row >= reader.nbRowsProcessed)
        return reportError(MODULE, __LINE__, "Number of rows inconsistent");
    if (!reader.fdRejectionsFile) {
        reader.fdRejectionsFile = std::fopen(reader.rejectionsFile, "wb");
        if (!reader.fdRejectionsFile)
            return reportError(MODULE, __LINE__, "Cannot open file '%s'", reader.rejectionsFile);
    }
    // Read the row's line again, then come back to where the reading stood.
    const long resume = reader.nextOffset;
    if (std::fseek(reader.fdInputFile, reader.rowsPositionsArray[row], SEEK_SET) != 0)
        return positionError(__LINE__, "fseek");
    reader.nextOffset = reader.rowsPositionsArray[row];
    ssize_t length = 0;
    int status = readLine(length);
    if (status == 0 && length < 0) status = fileError(__LINE__, "Cannot read from file '%s'");
    if (std::fseek(reader.fdInputFile, resume, SEEK_SET) != 0 && status == 0)
        status = positionError(__LINE__, "fseek");
    reader.nextOffset = resume;
    if (status) return status;
    const std::string code = std::to_string(nativeCode);
    // One record a line, so that the file loads again: Oracle's texts end in
    // a line feed, but a failed status without an Oracle record has a text of
    // its own without one, and a line feed inside a text would split it.
    std::string message = nativeMessage ? nativeMessage : "";
    if (message.empty() || message.back() != '\n') message += '\n';
    std::replace(message.begin(), message.end() - 1, '\n', ' ');
    FILE* out = reader.fdRejectionsFile;
    if (std::fwrite(reader.buffer, 1, length, out) != static_cast<size_t>(length) ||
        std::fputs(reader.separator, out) < 0 || std::fputs(code.c_str(), out) < 0 ||
        std::fputs(reader.separator, out) < 0 || std::fputs(message.c_str(), out) < 0)
        return reportError(MODULE, __LINE__, "Cannot write to file '%s'", reader.rejectionsFile);
    return 0;
}

int recordRejection(int stmt, const _execInfo& info) {
    for (int k = 0; k < info.nbRowErrors; ++k) {
        int row = -1;
        int code = 0;
        char message[ERROR_TEXT_SIZE] = {0};
        if (int status = getErrorStatement(stmt, info, k, row, code, message)) return status;
        if (int status = recordRow(row, code, message)) return status;
    }
    return 0;
}

int deleteFileManager() {
    cleanFileManager();
    return 0;
}
