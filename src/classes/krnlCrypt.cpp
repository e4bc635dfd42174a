// Password scrambling.
//
// Clear byte k is combined by exclusive or with the key bytes at the same
// running position, all taken as signed 8-bit values, and the signed result
// v (-128 to 127) is written as "A" + v / 16 and "A" + v % 16 (quotient and
// remainder rounded toward zero).  Stored scrambled passwords depend on this
// signed arithmetic, so it is spelled out with int8_t whatever the signedness
// of plain char on the platform.
#include "krnlCrypt.h"

#include <cstdint>
#include <cstring>

namespace {

const char sCrypt1[] = "trebwunaxitrebwunaxitrebwunaxifogh";
const char sCrypt2[] = "58406127395840612739584061273958401";
const int sCrypt1Len = sizeof(sCrypt1) - 1;   // 34
const int sCrypt2Len = sizeof(sCrypt2) - 1;   // 35

inline int s8(char c) { return static_cast<std::int8_t>(c); }

inline int keyAt(std::size_t k) {
    return s8(sCrypt1[k % sCrypt1Len]) ^ s8(sCrypt2[k % sCrypt2Len]);
}

// Writes the two characters of clear byte k at out[0] and out[1].
inline void scramble(char clear, std::size_t k, char* out) {
    int v = s8(clear) ^ keyAt(k);
    int q = v / 16;
    int r = v - 16 * q;
    out[0] = static_cast<char>('A' + q);
    out[1] = static_cast<char>('A' + r);
}

inline char unscramble(char c1, char c2, std::size_t k) {
    int v = (s8(c1) - 'A') * 16 + (s8(c2) - 'A');
    return static_cast<char>((v & 0xFF) ^ (keyAt(k) & 0xFF));
}

// Unscrambles the first n characters of text, pair by pair, into clear bytes
// 0, 1, ... of out and answers their number.  With an odd n the last pair
// takes text[n] (the terminating NUL) as its second character.  out may be
// text itself: clear byte j / 2 never lands on a character still to be read.
inline std::size_t unscramblePairs(const char* text, std::size_t n, char* out) {
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; j += 2, ++count) out[count] = unscramble(text[j], text[j + 1], count);
    return count;
}

}  // namespace

// Works in place from the last byte down: the pair of byte k lands at 2k and
// 2k + 1, never over a byte still to be read, so texts of any length are
// scrambled whole.
long krnlCryptString(char* text) {
    if (!text) return 1;
    std::size_t n = std::strlen(text);
    text[2 * n] = '\0';
    for (std::size_t k = n; k-- > 0;) scramble(text[k], k, text + 2 * k);
    return 1;
}

// Works in place, so texts of any length are unscrambled whole.
long krnlDecryptString(char* text) {
    if (!text) return 1;
    text[unscramblePairs(text, std::strlen(text), text)] = '\0';
    return 1;
}

long krnlCryptBuffer(char* text) {
    if (!text) return 1;
    char work[64] = {0};
    std::size_t m = strnlen(text, 24);
    for (std::size_t k = 0; k < 24; ++k) scramble(k < m ? text[k] : '\0', k, work + 2 * k);
    std::memcpy(text, work, 49);
    return 1;
}

// Only the characters that the text has are read: a text shorter than 48
// characters ends where its pairs end (an odd last character pairs with the
// terminating NUL, as in krnlDecryptString).
long krnlDecryptBuffer(char* text) {
    if (!text) return 1;
    char clear[25] = {0};
    const std::size_t out = unscramblePairs(text, strnlen(text, 48), clear);
    // The result ends at its first zero byte, as a copy of a C text would.
    std::size_t len = strnlen(clear, out);
    std::memcpy(text, clear, len);
    text[len] = '\0';
    return 1;
}
