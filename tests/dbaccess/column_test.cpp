// Column descriptors: which words make a loaded, a skipped or a refused column.
#include <gtest/gtest.h>

#include <string>

#include "DBAccessColumn.h"
#include "LoaderSupport.h"

namespace {

struct ColumnCase {
    std::string name, type, size;
    int kind, bindType, expectedSize;
    std::string error;   // the recorded message, empty for success
};

TEST(ColumnDescriptor, WordsGiveKindTypeAndSize) {
    const ColumnCase cases[] = {
        {"id", "string", "10", 1, 5, 10, ""},
        {"id", "string", "12abc", 1, 5, 12, ""},
        {"id", "string", "1", 1, 5, 1, ""},
        {"nop", "anything", "any", 0, -1, 0, ""},
        {"x", "nop", "0", 0, -1, 0, ""},
        {"id", "String", "10", 0, -1, 0,
         "src/DBAccessColumn: The type 'String' of column 'id' is unexpected"},
        {"id", "int", "10", 0, -1, 0,
         "src/DBAccessColumn: The type 'int' of column 'id' is unexpected"},
        {"id", "string", "0", 1, 5, 0,
         "src/DBAccessColumn: The size '0' of column 'id' is unexpected"},
        {"id", "string", "-3", 1, 5, 0,
         "src/DBAccessColumn: The size '-3' of column 'id' is unexpected"},
        {"id", "string", "abc", 1, 5, 0,
         "src/DBAccessColumn: The size 'abc' of column 'id' is unexpected"},
        {"id", "string", "99999999999", 1, 5, 0,
         "src/DBAccessColumn: The size '99999999999' of column 'id' is unexpected"},
    };
    loadertest::takeErrors();
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name + " " + c.type + " " + c.size);
        std::string name = c.name, type = c.type, size = c.size;
        DBAccessColumn column{};
        const int status = setColumnArray(column, &name[0], &type[0], &size[0]);
        EXPECT_EQ(c.error.empty(), status == 0);
        EXPECT_EQ(c.kind, column.kind);
        EXPECT_EQ(c.bindType, column.bindType);
        EXPECT_EQ(c.expectedSize, column.size);
        EXPECT_EQ(name.c_str(), column.name);   // the caller's text, not a copy
        const auto errors = loadertest::takeErrors();
        EXPECT_EQ(c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error},
                  errors);
    }
}

TEST(ColumnDescriptor, NullWordsAreRefused) {
    char word[] = "x";
    DBAccessColumn column{};
    EXPECT_NE(0, setColumnArray(column, nullptr, word, word));
    EXPECT_NE(0, setColumnArray(column, word, nullptr, word));
    EXPECT_NE(0, setColumnArray(column, word, word, nullptr));
    EXPECT_EQ(std::vector<std::string>(3, "src/DBAccessColumn: Access try to NULL pointer"),
              loadertest::takeErrors());
}

TEST(ColumnDescriptor, ArrayOfNoColumnsIsRefused) {
    DBAccessColumn* array = reinterpret_cast<DBAccessColumn*>(1);
    EXPECT_NE(0, newColumnArray(0, array));
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ(std::vector<std::string>{"src/DBAccessColumn: Cannot allocate memory"},
              loadertest::takeErrors());
    ASSERT_EQ(0, newColumnArray(3, array));
    deleteColumnArray(array);
    deleteColumnArray(nullptr);
}

}  // namespace
