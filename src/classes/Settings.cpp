// Process-wide trace switch and the trace-line writer.
#include "Settings.h"

#include <cstring>

int Settings::_debugLevel = 0;
int Settings::_lineInfo = 0;

int Settings::SetDebugLevel(int level) {
    if (level < 0 || level > 10) {
        _debugLevel = 0;
        return -1;
    }
    _debugLevel = level;
    return 0;
}

// The compiler hands us the path relative to the project root, with the
// layer's folder mapped away by the build ("src/Name.cpp", "include/Name.h").
// Should a file be compiled under an absolute path all the same, the part
// from its last "src/" or "include/" folder is kept, so the trace never
// depends on where the tree lies.
std::string TraceLine::sourcePath(const char* file) {
    if (!file) return std::string();
    const char* start = file;
    if (*file == '/') {
        const char* best = nullptr;
        for (const char* p = file; (p = std::strchr(p, '/')) != nullptr; ++p) {
            if (std::strncmp(p + 1, "src/", 4) == 0 || std::strncmp(p + 1, "include/", 8) == 0)
                best = p + 1;
        }
        if (best) start = best;
    }
    const char* slash = std::strrchr(start, '/');
    const char* dot = std::strrchr(slash ? slash : start, '.');
    std::string path = dot ? std::string(start, dot) : std::string(start);
    if (path.compare(0, 8, "include/") == 0) path.insert(0, "./");
    return path;
}

TraceLine::TraceLine(const char* file, int line) {
    if (Settings::_lineInfo) std::cerr << '[' << sourcePath(file) << ':' << line << ']';
}

TraceLine::~TraceLine() {
    std::cerr << std::endl;
}
