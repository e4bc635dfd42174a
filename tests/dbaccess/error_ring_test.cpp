// The loader's error ring: formatting, cutting, the last eight records.
#include <gtest/gtest.h>

#include <string>

#include "LoaderSupport.h"

using loadertest::takeErrors;

namespace {

class ErrorRing : public ::testing::Test {
protected:
    void SetUp() override { takeErrors(); }
};

TEST_F(ErrorRing, NineErrorsKeepTheLastEightOldestFirst) {
    for (int i = 1; i <= 9; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(i, reportError("src/M", i, "error %s", n.c_str()));
    }
    std::vector<std::string> expected;
    for (int i = 2; i <= 9; ++i) expected.push_back("src/M: error " + std::to_string(i));
    EXPECT_EQ(expected, takeErrors());
    // The count starts again from nothing.
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_EQ(1, reportError("src/M", 1, "again"));
    EXPECT_EQ(std::vector<std::string>{"src/M: again"}, takeErrors());
}

TEST_F(ErrorRing, SeventeenErrorsStillKeepTheLastEight) {
    for (int i = 1; i <= 17; ++i) reportError("src/M", i, "e%s", std::to_string(i).c_str());
    std::vector<std::string> expected;
    for (int i = 10; i <= 17; ++i) expected.push_back("src/M: e" + std::to_string(i));
    EXPECT_EQ(expected, takeErrors());
}

TEST_F(ErrorRing, LongMessagesAndModulesAreCut) {
    const std::string longArg(300, 'x');
    const std::string longModule(40, 'm');
    reportError(longModule.c_str(), 1, "%s", longArg.c_str());
    int count = 0;
    DescError* array = nullptr;
    ASSERT_EQ(0, getErrors(count, array));
    ASSERT_EQ(1, count);
    EXPECT_EQ(std::string(256, 'x'), array[0].message);
    EXPECT_EQ(std::string(32, 'm'), array[0].moduleName);
    EXPECT_EQ(1, array[0].line);
    free(array);
}

TEST_F(ErrorRing, ArgumentsArePastedAsTheyAre) {
    reportError("src/M", 1, "Cannot open file '%s'", "a%sb%d");
    reportError("src/M", 2, "The type '%s' of column '%s' is unexpected", "int", "id");
    reportError("src/M", 3, "no arguments %s");
    const char* five[] = {"1", "2", "3", "4", "5"};
    createError("src/M", 4, "%s%s%s%s%s", 5, five);
    EXPECT_EQ((std::vector<std::string>{
                  "src/M: Cannot open file 'a%sb%d'",
                  "src/M: The type 'int' of column 'id' is unexpected",
                  "src/M: no arguments %s",
                  "src/M: Number of arguments too large moduleName=src/M line=4 "
                  "message=%s%s%s%s%s nbArgs=5"}),
              takeErrors());
}

TEST_F(ErrorRing, NullTextsRecordNothing) {
    const char* withNull[] = {"a", nullptr};
    EXPECT_EQ(-2, createError(nullptr, 1, "x", 0, nullptr));
    EXPECT_EQ(-2, createError("src/M", 1, nullptr, 0, nullptr));
    EXPECT_EQ(-2, createError("src/M", 1, "%s", 1, nullptr));
    EXPECT_EQ(-2, createError("src/M", 1, "%s %s", 2, withNull));
    EXPECT_TRUE(takeErrors().empty());
}

TEST(ErrorRingSize, MessageLengthCountsEachArgumentInPlaceOfItsPlaceholder) {
    const char* args[] = {"abc", ""};
    int size = -1;
    EXPECT_EQ(0, getSizeMessage("x %s y %s", 2, args, size));
    EXPECT_EQ(8, size);
    const char* withNull[] = {"abc", nullptr};
    EXPECT_EQ(-2, getSizeMessage("%s%s", 2, withNull, size));
}

}  // namespace
