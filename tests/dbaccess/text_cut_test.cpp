// Where a value longer than its room is cut: never inside a character of a
// UTF-8 text, at the room for any other bytes.
#include <gtest/gtest.h>

#include <string>

#include "TextCut.h"

namespace {

size_t cut(const std::string& text, size_t room) {
    return cutLength(text.data(), text.size(), room);
}

// "ab", one character, "c": every room that ends inside the character keeps
// "ab"; the room that ends after it keeps it too.
TEST(TextCut, NeverInsideACharacter) {
    const struct {
        const char* what;
        std::string character;
    } cases[] = {
        {"Arabic", "\u0628"},                 // 2 bytes
        {"Cyrillic", "\u0416"},               // 2 bytes
        {"Chinese", "\u4e2d"},                // 3 bytes
        {"Devanagari", "\u0915"},             // 3 bytes
        {"emoji", "\U0001F600"},              // 4 bytes
        {"Tcl's emoji", "\xed\xa0\xbd\xed\xb8\x80"},   // its two UTF-16 halves
    };
    for (const auto& c : cases) {
        const std::string text = "ab" + c.character + "c";
        const size_t n = c.character.size();
        for (size_t room = 2; room < 2 + n; ++room) {
            SCOPED_TRACE(std::string(c.what) + " room " + std::to_string(room));
            EXPECT_EQ(2u, cut(text, room));
        }
        EXPECT_EQ(2 + n, cut(text, 2 + n)) << c.what;
        EXPECT_EQ(text.size(), cut(text, text.size())) << c.what;
        EXPECT_EQ(text.size(), cut(text, 100)) << c.what;
    }
}

TEST(TextCut, WholeWordsOfSeveralScripts) {
    const std::string arabic = "\u0633\u0644\u0627\u0645";              // 8 bytes
    const std::string chinese = "\u4e2d\u6587\u5b57";                   // 9 bytes
    const std::string devanagari = "\u0928\u092e\u0938\u094d\u0924\u0947";   // 18 bytes
    EXPECT_EQ(6u, cut(arabic, 7));
    EXPECT_EQ(6u, cut(chinese, 8));
    EXPECT_EQ(15u, cut(devanagari, 17));
    EXPECT_EQ(0u, cut(chinese, 2));
    EXPECT_EQ(8u, cut(arabic + chinese, 10));
}

// Bytes that are no UTF-8 text are cut at the room, wherever it falls.
TEST(TextCut, OtherBytesAtTheRoom) {
    const std::string cases[] = {
        "\xe9t\xe9 \xe0 Paris",             // Latin-1
        "ab\xe4\xb8",                       // a character cut by the end of the text
        "ab\xc0\x80yz",                     // overlong NUL (Tcl's form of U+0000)
        "ab\xed\xa0\xbdyz",                 // a lone UTF-16 half
        "ab\xf4\x90\x80\x80yz",             // beyond U+10FFFF
        "\u4e2d\x80\u4e2d",                 // a stray continuation byte
        "\u4e2d\u4e2d\xff",                 // a byte no UTF-8 text holds
    };
    for (const std::string& text : cases) {
        for (size_t room = 0; room < text.size(); ++room) EXPECT_EQ(room, cut(text, room)) << text;
    }
}

}  // namespace
