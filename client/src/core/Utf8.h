// Characters of UTF-8 text, as the database character set (AL32UTF8) counts
// them: a character is a lead byte and the continuation bytes after it.
#ifndef OCILITE_UTF8_H
#define OCILITE_UTF8_H

#include <cstddef>

namespace ocilite {

inline bool startsChar(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

inline size_t charCount(const char* p, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) k += startsChar(p[i]);
    return k;
}

}  // namespace ocilite

#endif
