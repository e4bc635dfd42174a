// Helpers shared by the test programs.
#ifndef TEST_SUPPORT_H
#define TEST_SUPPORT_H

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh, empty folder under the system's temporary folder, removed with
// its content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }
private:
    std::string _path;
};

// Makes a folder the current one while it lives, and gives back the former
// one after: files that the library makes in the current folder (spool files
// of scrollable cursors) stay a test's own, even with tests run in parallel.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& folder);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;
private:
    std::filesystem::path _former;
};

// Captures what is written to std::cerr (the trace stream) while it lives.
class CaptureStderr {
public:
    CaptureStderr();
    ~CaptureStderr();
    CaptureStderr(const CaptureStderr&) = delete;
    CaptureStderr& operator=(const CaptureStderr&) = delete;
    std::string text() const;
private:
    struct Impl;
    Impl* _impl;
};

// The lines of a text, without their line feeds.
std::vector<std::string> splitLines(const std::string& text);

// Content of n bytes: every byte value (zeros included), or lower-case
// letters when text is set; never periodic on a power-of-two boundary, so a
// piece moved twice or to the wrong offset shows.
std::string patterned(size_t n, bool text);

// A whole file written from, or read into, a string (binary).
void writeFile(const std::string& path, const std::string& data);
std::string readFile(const std::string& path);

}  // namespace testsupport

#endif
