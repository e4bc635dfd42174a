// Oracle DATE values: the stored form, Oracle date format models (TO_DATE,
// TO_CHAR, NLS_DATE_FORMAT) and Oracle number formatting.
//
// A DATE is stored as the text "YYYY-MM-DD HH24:MI:SS" (SQLite's own datetime
// form, so that stored dates sort and compare as text and SQLite's date
// functions read them).  "YYYY-MM-DD" alone is read as midnight.
#ifndef OCILITE_ORADATE_H
#define OCILITE_ORADATE_H

#include "Messages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ocilite {
// Internals of the SQL translator.
namespace sqlx {

struct OraDateTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Reads a stored DATE ("YYYY-MM-DD HH24:MI:SS" or "YYYY-MM-DD"); false for
// any other text.
bool parseStoredDate(const char* s, size_t n, OraDateTime& dt);
// Appends the stored form of `dt`.
void appendStoredDate(const OraDateTime& dt, std::string& out);

int daysInMonth(int year, int month);

// Seconds since 1970-01-01 00:00:00 of a date (no time zone), and back;
// false when the result falls outside the years 1 to 9999.
long long secondsOf(const OraDateTime& dt);
bool dateFromSeconds(long long seconds, OraDateTime& dt);

// The fields DateFormat::parse has read, before missing ones take defaults.
struct DateFields;

// A compiled Oracle date format model.
class DateFormat {
public:
    // Compiles `model`; false with ORA-01821 when it holds an unknown element.
    bool compile(const std::string& model, OraError& err);
    const std::string& model() const { return _model; }

    // Appends `dt` formatted by the model.
    void format(const OraDateTime& dt, std::string& out) const;
    template <class Sink>
    void formatTo(const OraDateTime& dt, Sink& out) const;

    // Reads `s` by the model, as Oracle's TO_DATE does: punctuation of the
    // model matches any run of non-alphanumeric characters (or none), fields
    // missing at the end take their defaults (current year and month, day 1,
    // midnight).  false with the Oracle error (ORA-01843, ORA-01861, ...).
    bool parse(const char* s, size_t n, OraDateTime& dt, OraError& err) const;

private:
    enum Kind : uint8_t {
        Literal, Year4, Year3, Year2, Year1, RYear4, RYear2, Month, MonthAbbr,
        MonthName, Day, DayOfYear, WeekDayNum, WeekDayAbbr, WeekDayName,
        Hour12, Hour24, Minute, Second, SecondsOfDay, Meridian, MeridianDots,
        Quarter, FillMode, ExactMode
    };
    enum Case : uint8_t { Upper, Capital, Lower };
    struct Elem {
        Kind kind;
        Case textCase;
        bool quoted;        // a "..." literal, matched exactly when reading
        uint32_t litPos;    // literal text: _literals[litPos, litPos+litLen)
        uint32_t litLen;
    };
    // The element of a model at s[i..n) and its length; false when none is.
    static bool elementAt(const char* s, size_t i, size_t n, Elem& e, size_t& len);
    // Reads the text of element `k` at s[i..n) into `f`.
    bool readField(size_t k, const char* s, size_t n, size_t& i, DateFields& f, OraError& err) const;
    // The digits a numeric field reads at most.
    static int fieldWidth(Kind kind, bool nextNumeric);
    // Keeps the value `v` (of `digits` digits) read for a numeric field.
    static bool setNumber(Kind kind, int v, int digits, DateFields& f, OraError& err);

    std::string _model;
    std::string _literals;
    std::vector<Elem> _elems;
    bool _needsWeekDay = false;
};

// TO_CHAR(number, model) for the usual number models (9 0 . , D G $ S MI FM):
// the number's decimal form (every digit of an integer, 15 significant
// digits of a double) rounded half away from zero, as Oracle rounds.  false
// with ORA-01481 for a model it cannot read.
bool formatNumber(double v, const std::string& model, std::string& out, OraError& err);
bool formatNumber(long long v, const std::string& model, std::string& out, OraError& err);

// TO_NUMBER(text, model): reads what TO_CHAR writes by the model (leading
// digits, zeros and group separators may be left out; blanks around are
// allowed) into `plain`, the number's text ("-1234.5").  false with
// ORA-01722 for text the model cannot read, ORA-01481 for a model it cannot.
bool readNumber(const char* s, size_t n, const std::string& model, std::string& plain, OraError& err);

}  // namespace sqlx
}  // namespace ocilite

#endif
