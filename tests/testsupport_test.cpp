// The shared test support: temporary folders live under TMPDIR and leave
// nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// TMPDIR set to `path` while the object lives, then restored.
class TmpdirAs {
public:
    explicit TmpdirAs(const std::string& path) {
        const char* old = std::getenv("TMPDIR");
        if (old) _old.reset(new std::string(old));
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TmpdirAs() {
        if (_old)
            setenv("TMPDIR", _old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::unique_ptr<std::string> _old;
};

TEST(TempDir, LivesUnderTmpdirAndGoesWithItsContent) {
    testsupport::TempDir outer;
    TmpdirAs tmpdir(outer.path());
    std::string path;
    {
        testsupport::TempDir dir;
        path = dir.path();
        EXPECT_EQ(fs::path(outer.path()), fs::path(path).parent_path());
        fs::create_directories(dir.file("home/nested"));
        std::ofstream(dir.file("home/nested/test.db")) << "data";
        std::ofstream(dir.file("test.db-wal")) << "data";
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(outer.path()));
}

TEST(TempDir, TwoAtOnceAreDistinct) {
    testsupport::TempDir a, b;
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_directory(a.path()));
    EXPECT_TRUE(fs::is_empty(b.path()));
}

TEST(TempDir, MissingTmpdirFailsInsteadOfUsingAnotherFolder) {
    testsupport::TempDir outer;
    TmpdirAs tmpdir(outer.file("gone"));
    EXPECT_THROW(testsupport::TempDir(), std::exception);
}

}  // namespace
