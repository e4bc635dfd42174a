// The loader's error ring: formatting, cutting, the last eight records.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "DBAccessTcl.h"
#include "LoaderSupport.h"
#include "TestSupport.h"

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

// Without an interpreter the front end writes the records to the standard
// error stream, one line each: the last eight, oldest first.
TEST_F(ErrorRing, WithoutAnInterpreterTheLastEightGoToTheErrorStream) {
    for (int i = 1; i <= 9; ++i) reportError("src/M", 100 + i, "error %s", std::to_string(i).c_str());
    testsupport::TempDir dir;
    const std::string path = dir.file("stderr.txt");
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    const int status = DBAccessTcl_setErrors(nullptr);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(0, status);
    std::string expected;
    for (int i = 2; i <= 9; ++i)
        expected += "error " + std::to_string(i) + " (moduleName=src/M, line=" + std::to_string(100 + i) + ")\n";
    EXPECT_EQ(expected, loadertest::readFile(path));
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
