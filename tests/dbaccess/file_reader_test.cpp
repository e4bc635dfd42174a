// The input reader and the rejection writer, on files of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DBAccessFileManager.h"
#include "LoaderSupport.h"
#include "TestSupport.h"

using loadertest::readFile;
using loadertest::takeErrors;
using loadertest::writeFile;

namespace {

struct Word3 {
    std::string name, type, size;
};

// A load of one input file with its own descriptors and bind buffers.
class Reading : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string input = dir.file("in.txt");
    std::string rejections = dir.file("rej.txt");
    std::string separator = "|_|";
    std::vector<Word3> words;
    std::vector<DBAccessColumn> columns;
    std::vector<std::vector<char>> cells;   // one buffer per loaded column
    std::vector<void*> buffers;
    int blockSize = 0;

    void SetUp() override { takeErrors(); }
    void TearDown() override { deleteFileManager(); }

    // Starts reading content with the given descriptors and block size.
    int start(const std::string& content, std::vector<Word3> descriptors, int rows) {
        writeFile(input, content);
        words = std::move(descriptors);
        blockSize = rows;
        columns.assign(words.size(), DBAccessColumn{});
        cells.clear();
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(0, setColumnArray(columns[i], &words[i].name[0], &words[i].type[0],
                                        &words[i].size[0]));
            if (columns[i].kind == 1) cells.emplace_back((columns[i].size + 1) * rows, 'X');
        }
        buffers.clear();
        for (auto& c : cells) buffers.push_back(c.data());
        return newFileManager(input.c_str(), rejections.c_str(), separator.c_str(), rows,
                              static_cast<int>(columns.size()), columns.data());
    }

    // The next block, one row of loaded values each; "error" when it fails.
    std::vector<std::vector<std::string>> block() {
        int n = -1;
        if (fillArray(buffers.data(), static_cast<int>(buffers.size()), n) != 0) return {{"error"}};
        std::vector<std::vector<std::string>> rows(n);
        for (int r = 0; r < n; ++r) {
            int p = 0;
            for (const DBAccessColumn& c : columns) {
                if (c.kind == 0) continue;
                const char* cell = cells[p++].data() + (c.size + 1) * r;
                EXPECT_EQ('\0', cell[c.size]);   // every cell is terminated
                rows[r].push_back(cell);
            }
        }
        return rows;
    }
};

using Rows = std::vector<std::vector<std::string>>;

const std::vector<Word3> oneField = {{"a", "string", "10"}};

TEST_F(Reading, SkipsCommentsAndBlankLinesAndReadsInBlocks) {
    ASSERT_EQ(0, start("# header\n\nr1\nr2\n#x\nr3", oneField, 2));
    EXPECT_EQ((Rows{{"r1"}, {"r2"}}), block());
    EXPECT_EQ((Rows{{"r3"}}), block());
    EXPECT_EQ(Rows{}, block());
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(Reading, FieldsAreCutAtEveryWholeSeparator) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
        std::string separator = "|_|";
    };
    const Case cases[] = {
        {"a|_|b|_|c", {"a", "b", "c"}},
        {"a|_||_|c", {"a", "", "c"}},
        {"|_||_|", {"", "", ""}},
        {"a|_|", {"a", ""}},
        {"plain", {"plain"}},
        {"a|b_|_|c\r", {"a|b_", "c\r"}},   // a carriage return stays in its field
        {"a|_|b|_", {"a", "b|_"}},          // a separator cut by the end of the line
        {"a:::b", {"a", ":b"}, "::"},       // the leftmost of overlapping occurrences
        {"abcabcab", {"", "", "ab"}, "abc"},
        {"x,y,,z", {"x", "y", "", "z"}, ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        separator = c.separator;
        ASSERT_EQ(0, start(c.line + "\n", std::vector<Word3>(c.fields.size(), {"a", "string", "10"}), 1));
        EXPECT_EQ(Rows{c.fields}, block());
    }
}

TEST_F(Reading, SkippedFieldsAndCutValues) {
    const std::vector<Word3> d = {{"id", "string", "5"}, {"x", "nop", "any"}, {"name", "string", "3"}};
    struct Case {
        std::string line;
        Rows rows;
        std::string error;
    };
    const Case cases[] = {
        {"abcdefg|_|zz|_|wxyz", {{"abcde", "wxy"}}, ""},
        {"1|_||_|", {{"1", ""}}, ""},
        {"1|_|zz", {{"error"}}, "File '%s' is corrupted"},
        {"1|_|zz|_|a|_|b", {{"error"}}, "Number of columns unexepected in the file '%s'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(0, start(c.line + "\n", d, 4));
        EXPECT_EQ(c.rows, block());
        std::string error = c.error;
        if (!error.empty()) error.replace(error.find("%s"), 2, input);
        EXPECT_EQ(error.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{"src/DBAccessFileManager: " + error},
                  takeErrors());
    }
    // Only a skipped field is missing at the end: not corrupt.
    ASSERT_EQ(0, start("7\n", {{"id", "string", "5"}, {"x", "nop", "any"}}, 4));
    EXPECT_EQ((Rows{{"7"}}), block());
}

// A UTF-8 field longer than its size keeps the characters that fit whole;
// other bytes are cut at the size.
TEST_F(Reading, Utf8FieldsAreCutAtWholeCharacters) {
    const struct {
        std::string field;
        const char* size;
        std::string loaded;
    } cases[] = {
        {"\u0633\u0644\u0627\u0645", "5", "\u0633\u0644"},          // Arabic, 2 bytes each
        {"\u4e2d\u6587\u5b57", "8", "\u4e2d\u6587"},                  // Chinese, 3 bytes each
        {"\u0928\u092e\u0938\u094d", "7", "\u0928\u092e"},          // Devanagari, 3 bytes each
        {"ab\U0001F600c", "5", "ab"},                                  // 4 bytes
        {"ab\U0001F600c", "6", "ab\U0001F600"},
        {"\xe9t\xe9\xe9", "3", "\xe9t\xe9"},                            // Latin-1: at the size
        {"ab\xe4\xb8\xad\xff", "3", "ab\xe4"},                          // not UTF-8 as a whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_EQ(0, start("1|_|" + c.field + "\n", {{"id", "string", "5"}, {"v", "string", c.size}}, 4));
        EXPECT_EQ((Rows{{"1", c.loaded}}), block());
    }
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(Reading, LongLinesAreReadWhole) {
    const std::string longField(5000, 'z');
    ASSERT_EQ(0, start("a|_|" + longField + "\nb|_|short\n",
                       {{"a", "string", "5"}, {"b", "string", "6000"}}, 10));
    EXPECT_EQ((Rows{{"a", longField}, {"b", "short"}}), block());
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(Reading, RejectedRowsAreCopiedWithTheirErrorAndReadingGoesOn) {
    ASSERT_EQ(0, start("#c\n\nr1\nr2\n\nr3\nr4\n#c\nr5\n", oneField, 4));
    EXPECT_EQ((Rows{{"r1"}, {"r2"}, {"r3"}, {"r4"}}), block());
    EXPECT_EQ(0, recordRow(0, 1, "ORA-00001: unique constraint violated\n"));
    EXPECT_EQ(0, recordRow(3, 12899, "ORA-12899: value too large"));
    EXPECT_EQ((Rows{{"r5"}}), block());
    deleteFileManager();
    EXPECT_EQ("r1|_|1|_|ORA-00001: unique constraint violated\nr4|_|12899|_|ORA-12899: value too large\n",
              readFile(rejections));
}

// Every rejected row is one line, whatever its message: Oracle's texts (one
// final line feed) are copied as they are.
TEST_F(Reading, EachRejectedRowIsOneLine) {
    const struct {
        const char* message;
        const char* written;
    } cases[] = {
        {"ORA-00001: unique constraint violated\n", "ORA-00001: unique constraint violated\n"},
        {"Error - OCI_INVALID_HANDLE", "Error - OCI_INVALID_HANDLE\n"},
        {"ORA-20001: first\nsecond\n", "ORA-20001: first second\n"},
        {"first\nsecond", "first second\n"},
        {"two ends\n\n", "two ends \n"},
        {"\n", "\n"},
        {"", "\n"},
        {nullptr, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_EQ(0, start("r1\nr2\n", oneField, 4));
        block();
        EXPECT_EQ(0, recordRow(0, 3, c.message));
        EXPECT_EQ(0, recordRow(1, 3, c.message));
        deleteFileManager();
        EXPECT_EQ(std::string("r1|_|3|_|") + c.written + "r2|_|3|_|" + c.written, readFile(rejections));
    }
}

TEST_F(Reading, RowsOutsideTheBlockAreRefused) {
    ASSERT_EQ(0, start("r1\nr2\n", oneField, 4));
    block();
    EXPECT_NE(0, recordRow(2, 1, "x"));
    EXPECT_NE(0, recordRow(-1, 1, "x"));
    EXPECT_EQ(std::vector<std::string>(2, "src/DBAccessFileManager: Number of rows inconsistent"),
              takeErrors());
}

// Each check names its own line in its record.
TEST_F(Reading, EachFailureNamesTheLineThatFoundIt) {
    const std::vector<Word3> twoFields = {{"a", "string", "10"}, {"b", "string", "10"}};
    const std::vector<Word3> skipped = {{"a", "string", "10"}, {"x", "nop", "0"}};
    ASSERT_EQ(0, start("a|_|b|_|c\n", twoFields, 4));
    EXPECT_EQ(Rows{{"error"}}, block());   // a field beyond the descriptors
    ASSERT_EQ(0, start("a\n", twoFields, 4));
    EXPECT_EQ(Rows{{"error"}}, block());   // a field missing
    ASSERT_EQ(0, start("a|_|b\n", skipped, 4));
    buffers.clear();
    EXPECT_EQ(Rows{{"error"}}, block());   // more loaded fields than buffers
    const std::string missing = dir.file("missing.txt");
    DBAccessColumn column{};
    EXPECT_NE(0, newFileManager(missing.c_str(), "f", "|", 1, 1, &column));
    const auto records = loadertest::takeErrorsWithLines();
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(4u, loadertest::distinctLines(records));
}

TEST_F(Reading, NoRejectionLeavesAnExistingFileUntouched) {
    writeFile(rejections, "kept");
    ASSERT_EQ(0, start("r1\n", oneField, 4));
    block();
    deleteFileManager();
    EXPECT_EQ("kept", readFile(rejections));
}

TEST_F(Reading, BadStartsAreRefusedAndLeaveNothingOpen) {
    DBAccessColumn column{};
    const char* f = "f";
    EXPECT_NE(0, newFileManager(nullptr, f, "|", 1, 1, &column));
    EXPECT_NE(0, newFileManager(f, nullptr, "|", 1, 1, &column));
    EXPECT_NE(0, newFileManager(f, f, nullptr, 1, 1, &column));
    EXPECT_NE(0, newFileManager(f, f, "", 1, 1, &column));
    EXPECT_NE(0, newFileManager(f, f, "|", 0, 1, &column));
    EXPECT_NE(0, newFileManager(f, f, "|", 1, 0, &column));
    EXPECT_NE(0, newFileManager(f, f, "|", 1, 1, nullptr));
    const std::string missing = dir.file("missing.txt");
    EXPECT_NE(0, newFileManager(missing.c_str(), f, "|", 1, 1, &column));
    std::vector<std::string> expected(7, "src/DBAccessFileManager: Arguments unexpected");
    expected.push_back("src/DBAccessFileManager: Cannot open file '" + missing + "'");
    EXPECT_EQ(expected, takeErrors());
    int n = -1;
    EXPECT_NE(0, fillArray(nullptr, 0, n));
    EXPECT_EQ(0, n);
    takeErrors();
}

}  // namespace
