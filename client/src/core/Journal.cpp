// The names of the entry points, and the call journal: its lines and the
// controls that read and clear it.
#include "Journal.h"

#include <ocilite.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace ocilite {

const char* const kEntryNames[E_COUNT] = {
#define OCILITE_ENTRY_NAME(name) #name,
    OCILITE_ENTRY_POINTS(OCILITE_ENTRY_NAME)
#undef OCILITE_ENTRY_NAME
};

int entryByName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < E_COUNT; ++i)
        if (strcasecmp(name, kEntryNames[i]) == 0) return i;
    return -1;
}

namespace journal {
namespace {
bool initiallyEnabled() {
    const char* v = std::getenv("OCILITE_JOURNAL");
    return v && *v && std::strcmp(v, "0") != 0;
}

struct Store {
    std::mutex mutex;
    std::vector<std::string> lines;
};

Store& store() {
    static Store* s = new Store;
    return *s;
}
}  // namespace

std::atomic<bool> enabled{initiallyEnabled()};

void append(std::string line) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.push_back(std::move(line));
}

void clear() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
}

size_t text(char* buf, size_t size) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    size_t total = 0;
    for (auto& l : s.lines) total += l.size() + 1;
    if (buf && size) {
        size_t at = 0;
        for (auto& l : s.lines) {
            for (size_t i = 0; i <= l.size() && at + 1 < size; ++i)
                buf[at++] = i < l.size() ? l[i] : '\n';
            if (at + 1 >= size) break;
        }
        buf[at] = '\0';
    }
    return total;
}

unsigned count(const char* entry) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!entry) return static_cast<unsigned>(s.lines.size());
    size_t n = std::strlen(entry);
    unsigned c = 0;
    for (auto& l : s.lines)
        if (l.size() > n && l.compare(0, n, entry) == 0 && l[n] == ' ') ++c;
    return c;
}
}  // namespace journal
}  // namespace ocilite

extern "C" {

void ocilite_journal_enable(int on) { ocilite::journal::enabled = on != 0; }
void ocilite_journal_clear(void) { ocilite::journal::clear(); }
size_t ocilite_journal_text(char* buf, size_t size) { return ocilite::journal::text(buf, size); }
unsigned ocilite_journal_count(const char* entry) { return ocilite::journal::count(entry); }

}
