// The client's call journal as tests read it.  A program that includes this
// header links the client library (clntsh).
#ifndef TEST_SUPPORT_CALL_JOURNAL_H
#define TEST_SUPPORT_CALL_JOURNAL_H

#include <ocilite.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// The whole journal, one line per call.
inline std::string journalText() {
    size_t n = ocilite_journal_text(nullptr, 0);
    std::string buffer(n + 1, '\0');
    ocilite_journal_text(&buffer[0], buffer.size());
    buffer.resize(n);
    return buffer;
}

// One journal line: its entry point and the whole text.
struct JournalLine {
    std::string entry;
    std::string text;
};

inline std::vector<JournalLine> journalLines() {
    std::vector<JournalLine> lines;
    for (const std::string& line : splitLines(journalText()))
        if (!line.empty()) lines.push_back({line.substr(0, line.find(' ')), line});
    return lines;
}

}  // namespace testsupport

#endif
