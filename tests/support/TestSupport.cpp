// The helpers shared by the test programs: temporary and current folders,
// captured standard error, lines of a text, patterned data, whole files.
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brindel-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    _path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
}

CurrentDir::CurrentDir(const std::string& folder) : _former(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

CurrentDir::~CurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(_former, ec);
}

struct CaptureStderr::Impl {
    std::ostringstream buffer;
    std::streambuf* previous = nullptr;
};

CaptureStderr::CaptureStderr() : _impl(new Impl) {
    _impl->previous = std::cerr.rdbuf(_impl->buffer.rdbuf());
}

CaptureStderr::~CaptureStderr() {
    std::cerr.rdbuf(_impl->previous);
    std::cerr.clear();
    delete _impl;
}

std::string CaptureStderr::text() const { return _impl->buffer.str(); }

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string patterned(size_t n, bool text) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        unsigned v = static_cast<unsigned>(i * 7 + i / 251);
        s[i] = text ? static_cast<char>('a' + v % 26) : static_cast<char>(v & 0xff);
    }
    return s;
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
