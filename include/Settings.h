// Process-wide trace switch and the trace-line writer.
#ifndef BRINDEL_SETTINGS_H
#define BRINDEL_SETTINGS_H

#include <iostream>
#include <string>

class Settings {
public:
    // Trace level, 0 to 10; a message of level N is written only when the
    // level is strictly above N.
    static int _debugLevel;
    // Non-zero: every trace line starts with "[source:line]".
    static int _lineInfo;

    // Stores a level of 0 to 10 and answers 0; any other value switches
    // tracing off (level 0) and answers -1.
    static int SetDebugLevel(int level);
};

// One trace line on the standard error stream.  The prefix is written on
// construction, the end of line and the flush on destruction.  A null text is
// written as "(null)" so that it never puts the stream in a failed state.
class TraceLine {
public:
    TraceLine(const char* file, int line);
    ~TraceLine();
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;

    TraceLine& operator<<(const char* s) { std::cerr << (s ? s : "(null)"); return *this; }
    TraceLine& operator<<(char* s) { return *this << static_cast<const char*>(s); }
    TraceLine& operator<<(const unsigned char* s) { return *this << reinterpret_cast<const char*>(s); }
    TraceLine& operator<<(unsigned char* s) { return *this << reinterpret_cast<const char*>(s); }
    TraceLine& operator<<(const std::string& s) { std::cerr << s; return *this; }
    template <typename T>
    TraceLine& operator<<(const T& v) { std::cerr << v; return *this; }

    // The source path as it appears in a trace line: the file name relative
    // to the project root without its extension ("src/Connexion"); headers
    // are shown as "./include/Name".
    static std::string sourcePath(const char* file);
};

// Turns a finished trace line into a void expression (see TRACE).
struct TraceVoid {
    void operator&(const TraceLine&) const {}
};

// Usage:  TRACE(4) << "[Connexion::commit()]";
// The message is only evaluated when the line is written.  The macro is one
// expression, so it can stand as the body of an unbraced if or else.
#define TRACE(level) TRACE_AT(level, __FILE__, __LINE__)
// The same, for a line written on behalf of a caller whose place it shows.
#define TRACE_AT(level, file, line) \
    (Settings::_debugLevel <= (level)) ? (void)0 : TraceVoid() & TraceLine(file, line)

#endif
