// What the sources of the "pg" commands share, private to src/tcl.
// Their trace macro, the steps of every command (PgCall), the words they
// read, the texts they convert and the cursors they remember; scripts see
// only dbase.h.
//
// The helpers that the per-row paths use (ToUtf, WordList) are defined here,
// so that they stay inline where rows are stored.
#ifndef QUORVAN_DBASE_PRIVATE_H
#define QUORVAN_DBASE_PRIVATE_H

#include <tcl.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Settings.h"
#include "dbase.h"
#include "zovaroVUDU.h"

// Every trace line of the "pg" commands names the module, whichever of its
// source files writes it.
#define DBASE_SOURCE "src/dbase.cpp"
#define DBASE_TRACE(level) TRACE_AT(level, DBASE_SOURCE, __LINE__)

namespace dbase {

// A decimal word (a handle, a level, seconds) clamped to an int; a word
// without a leading number is 0, so a word that is no number is handle 0.
inline int intWord(const char* word) {
    const long value = std::strtol(word, nullptr, 10);
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The system error text of a connection (-1: the process-wide record); the
// getter's answer does not matter, its text does.
std::string lastError(int cnx);

// One run of a "pg" command: its result text, its failure flag and its entry
// and exit trace lines.  The result grows as needed: a long message word, a
// long error text or a long word to scramble is never cut.
class PgCall {
public:
    // proc: the command procedure's name, shown as "[proc()]" in the trace
    // (put together only when a line is written: "pgcontinue" runs per row).
    PgCall(Tcl_Interp* interp, const char* proc) : _interp(interp), _proc(proc) {
        DBASE_TRACE(2) << "[" << _proc << "()]";
    }

    std::string& text() { return _text; }
    // Another name for the exit line than "[proc()]".
    void setExitTag(std::string tag) { _exitTag = std::move(tag); }

    // The optional message word at argv[at] and debug-level word after it,
    // applied before the word count is looked at.  The message word followed
    // by a blank becomes the prefix of the failure texts.  A refused level
    // ends the command: false, with "dbDebug(<level>) failed" after the
    // prefix (or alone).
    bool optionalWords(int argc, const char* argv[], int at, bool prefixedDebugFailure) {
        if (argc > at) _text = std::string(argv[at]) + " ";
        if (argc > at + 1) {
            const int level = intWord(argv[at + 1]);
            if (dbDebug(level) == -1) {
                const std::string failure = "dbDebug(" + std::to_string(level) + ") failed";
                _text = prefixedDebugFailure ? _text + failure : failure;
                _failed = true;
                return false;
            }
        }
        return true;
    }

    // A failure whose text follows the prefix.
    int fail(const std::string& text) {
        _text += text;
        _failed = true;
        return finish();
    }

    // A failure whose text replaces the prefix.
    int failWith(const std::string& text) {
        _text.clear();
        return fail(text);
    }

    // A failed call on connection cnx: its system error text after the
    // prefix, "Internal Error" when there is no text at all.
    int failOn(int cnx) {
        _text += lastError(cnx);
        if (_text.empty()) _text = "Internal Error";
        _failed = true;
        return finish();
    }

    // A success whose value replaces the prefix.
    int succeed(std::string value) {
        _text = std::move(value);
        return finish();
    }

    // Hands the result to Tcl, writes the exit line and answers TCL_OK or
    // TCL_ERROR.
    int finish() {
        Tcl_SetResult(_interp, const_cast<char*>(_text.c_str()), TCL_VOLATILE);
        if (_exitTag.empty())
            DBASE_TRACE(2) << "[" << _proc << "()] returns " << _failed << " Msg=" << _text;
        else
            DBASE_TRACE(2) << _exitTag << " returns " << _failed << " Msg=" << _text;
        return _failed ? TCL_ERROR : TCL_OK;
    }

private:
    Tcl_Interp* _interp;
    const char* _proc;
    std::string _exitTag;
    std::string _text;
    bool _failed = false;
};

// An SQL word as the procedural interface gets it: converted from UTF-8 to
// the system encoding while utfFlag is 1, else as given.
class SqlWord {
public:
    explicit SqlWord(const char* word) : _text(word) {
        if (utfFlag != 1) return;
        Tcl_DStringInit(&_converted);
        _text = Tcl_UtfToExternalDString(nullptr, word, -1, &_converted);
        _isConverted = true;
    }
    ~SqlWord() {
        if (_isConverted) Tcl_DStringFree(&_converted);
    }
    SqlWord(const SqlWord&) = delete;
    SqlWord& operator=(const SqlWord&) = delete;
    const char* text() const { return _text; }

private:
    const char* _text;
    Tcl_DString _converted;
    bool _isConverted = false;
};

// A Tcl dynamic string that frees itself.
class DString {
public:
    DString() { Tcl_DStringInit(&_string); }
    ~DString() { Tcl_DStringFree(&_string); }
    DString(const DString&) = delete;
    DString& operator=(const DString&) = delete;
    Tcl_DString* get() { return &_string; }
    const char* text() { return Tcl_DStringValue(&_string); }

private:
    Tcl_DString _string;
};

// Fetched values, in the system encoding, as UTF-8 for Tcl.  Plain ASCII
// text goes as it is when the system encoding maps ASCII to itself, as the
// usual ones do: converting every value would cost more than the rest of
// storing a row.  The encoding is probed at the first ASCII value, so that a
// row that is not converted costs no probe.
class ToUtf {
public:
    ToUtf() = default;
    ToUtf(const ToUtf&) = delete;
    ToUtf& operator=(const ToUtf&) = delete;

    // The converted text, valid until the next call.
    const char* operator()(const char* value) {
        if (!value) return "";
        if (isAscii(value) && keepsAscii()) return value;
        Tcl_DStringFree(_converted.get());
        return Tcl_ExternalToUtfDString(nullptr, value, -1, _converted.get());
    }

private:
    bool keepsAscii() {
        if (_keepsAscii < 0) _keepsAscii = systemKeepsAscii() ? 1 : 0;
        return _keepsAscii == 1;
    }
    static bool isAscii(const char* text) {
        for (; *text; ++text)
            if (static_cast<unsigned char>(*text) >= 0x80) return false;
        return true;
    }
    // Probed once per system encoding (a script may change the encoding with
    // "encoding system"), not once per command.  Out of line: its memory is
    // one for the whole library.
    static bool systemKeepsAscii();

    int _keepsAscii = -1;  // not probed yet
    DString _converted;
};

// A Tcl list split into words, freed with the object.
class WordList {
public:
    WordList() = default;
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;
    ~WordList() {
        if (_words) Tcl_Free(reinterpret_cast<char*>(_words));
    }
    // The words of list as numbers (atoi); false when it is no Tcl list.
    bool split(const char* list) {
        if (Tcl_SplitList(nullptr, list, &_count, &_words) != TCL_OK) return false;
        _numbers.reserve(_count);
        for (int i = 0; i < _count; ++i) _numbers.push_back(std::atoi(_words[i]));
        return true;
    }
    int count() const { return _count; }
    const char** words() const { return _words; }
    int number(int i) const { return _numbers[i]; }

private:
    int _count = 0;
    const char** _words = nullptr;
    std::vector<int> _numbers;
};

// What the commands remember of the cursors they declared (dbaseCursor.cpp):
// the connection, whose error record explains a failed fetch.  The entry of
// a handle goes when the commands close it or when a new cursor gets its
// handle.
void rememberCursor(int cursor, int cnx);
void forgetCursor(int cursor);
// The system error text of the cursor's connection, "Internal Error" when
// there is none or the cursor was not declared here.
std::string cursorError(int cursor);
// Closes the cursor and forgets it; the close call's answer.
int closeCursor(int cursor);

}  // namespace dbase

#endif
