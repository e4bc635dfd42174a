// Where the Tcl layer cuts a value longer than the room it goes into.
#include "TextCut.h"

namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

// Well-formed: no overlong form, no lone surrogate, nothing beyond U+10FFFF.
size_t characterLength(const char* text, size_t left) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char c = s[0];
    if (c < 0x80) return 1;
    // Tcl 8.6 hands a character outside the BMP to commands as its two
    // UTF-16 halves, three bytes each: the pair is one character.
    if (left >= 6 && c == 0xED && s[1] >= 0xA0 && s[1] <= 0xAF && continuation(s[2]) &&
        s[3] == 0xED && s[4] >= 0xB0 && s[4] <= 0xBF && continuation(s[5]))
        return 6;
    if (c < 0xC2 || c > 0xF4) return 0;
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // The second byte's range rules out the forms the first byte alone
    // cannot (RFC 3629).
    const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (left < n || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (!continuation(s[i])) return 0;
    return n;
}

size_t cutLength(const char* text, size_t length, size_t room) {
    if (length <= room) return length;
    size_t kept = 0;
    for (size_t at = 0; at < length;) {
        const size_t n = characterLength(text + at, length - at);
        if (n == 0) return room;
        if (at + n <= room) kept = at + n;
        at += n;
    }
    return kept;
}
