// Oracle DATE values: the stored form, compiling a date format model,
// formatting and reading dates with it, and Oracle's number formatting.
#include "OraDate.h"

#include "Convert.h"
#include "Messages.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace ocilite {
namespace sqlx {

namespace {

const char* const kMonthNames[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                     "MAY",     "JUNE",     "JULY",      "AUGUST",
                                     "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* const kDayNames[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                  "THURSDAY", "FRIDAY", "SATURDAY"};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isAlnum(char c) { return isDigit(c) || isAlpha(c); }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

int weekDay(const OraDateTime& dt) {  // 0 = Sunday
    long long z = daysFromCivil(dt.year, dt.month, dt.day);
    long long w = (z + 4) % 7;  // 1970-01-01 was a Thursday
    return static_cast<int>(w < 0 ? w + 7 : w);
}

int dayOfYear(const OraDateTime& dt) {
    static const int cum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return cum[dt.month - 1] + dt.day + (dt.month > 2 && isLeap(dt.year) ? 1 : 0);
}

// Output of the formatting: a std::string, or a fixed buffer on the fast road.
struct BufferSink {
    char buf[320];
    size_t n = 0;
    void append(const char* p, size_t len) {
        memcpy(buf + n, p, len);
        n += len;
    }
    void push_back(char c) { buf[n++] = c; }
};

// Appends v in at least `width` digits (zero padded); width 0 = no padding.
template <class Sink>
void appendNum(long long v, int width, Sink& out) {
    if (v >= 0 && v < 100 && width <= 2) {
        if (v >= 10 || width == 2) out.push_back(char('0' + v / 10));
        out.push_back(char('0' + v % 10));
        return;
    }
    char buf[24];
    char* p = buf + sizeof buf;
    bool neg = v < 0;
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v)
                               : static_cast<unsigned long long>(v);
    int n = 0;
    do {
        *--p = char('0' + u % 10);
        u /= 10;
        ++n;
    } while (u != 0);
    while (n < width && p > buf + 1) {
        *--p = '0';
        ++n;
    }
    if (neg) *--p = '-';
    out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

template <class Sink>
void appendName(const char* name, size_t len, int textCase, size_t padTo, Sink& out) {
    for (size_t i = 0; i < len; ++i) {
        char c = name[i];
        if (textCase == 2 || (textCase == 1 && i > 0)) c = lower(c);
        out.push_back(c);
    }
    for (size_t i = len; i < padTo; ++i) out.push_back(' ');
}

// Case-insensitive match of `word` at s[i..n); answers the length matched or 0.
size_t matchWord(const char* s, size_t i, size_t n, const char* word) {
    size_t k = 0;
    while (word[k] != 0) {
        if (i + k >= n || upper(s[i + k]) != word[k]) return 0;
        ++k;
    }
    return k;
}

}  // namespace

int daysInMonth(int year, int month) {
    static const int dim[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeap(year)) return 29;
    return dim[month - 1];
}

long long secondsOf(const OraDateTime& dt) {
    return daysFromCivil(dt.year, dt.month, dt.day) * 86400LL + dt.hour * 3600LL +
           dt.minute * 60LL + dt.second;
}

bool dateFromSeconds(long long seconds, OraDateTime& dt) {
    // 0001-01-01 and 9999-12-31 23:59:59
    if (seconds < -62135596800LL || seconds > 253402300799LL) return false;
    long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    long long rest = seconds - days * 86400;
    long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    dt.year = y;
    dt.month = m;
    dt.day = d;
    dt.hour = static_cast<int>(rest / 3600);
    dt.minute = static_cast<int>(rest / 60 % 60);
    dt.second = static_cast<int>(rest % 60);
    return true;
}

bool parseStoredDate(const char* s, size_t n, OraDateTime& dt) {
    if (n != 19 && n != 10) return false;
    auto d2 = [s](size_t i) -> int {
        return (isDigit(s[i]) && isDigit(s[i + 1])) ? (s[i] - '0') * 10 + (s[i + 1] - '0') : -1;
    };
    if (s[4] != '-' || s[7] != '-') return false;
    int y1 = d2(0), y2 = d2(2), mo = d2(5), d = d2(8);
    if (y1 < 0 || y2 < 0 || mo < 1 || mo > 12 || d < 1) return false;
    int y = y1 * 100 + y2;
    if (y < 1 || d > daysInMonth(y, mo)) return false;
    int h = 0, mi = 0, se = 0;
    if (n == 19) {
        if (s[10] != ' ' || s[13] != ':' || s[16] != ':') return false;
        h = d2(11);
        mi = d2(14);
        se = d2(17);
        if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return false;
    }
    dt = OraDateTime{y, mo, d, h, mi, se};
    return true;
}

void appendStoredDate(const OraDateTime& dt, std::string& out) {
    char buf[20];
    auto put2 = [&buf](int at, int v) {
        buf[at] = char('0' + v / 10);
        buf[at + 1] = char('0' + v % 10);
    };
    put2(0, dt.year / 100);
    put2(2, dt.year % 100);
    buf[4] = '-';
    put2(5, dt.month);
    buf[7] = '-';
    put2(8, dt.day);
    buf[10] = ' ';
    put2(11, dt.hour);
    buf[13] = ':';
    put2(14, dt.minute);
    buf[16] = ':';
    put2(17, dt.second);
    out.append(buf, 19);
}

namespace {

// The current local time.
OraDateTime localNow() {
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    OraDateTime dt;
    dt.year = tmv.tm_year + 1900;
    dt.month = tmv.tm_mon + 1;
    dt.day = tmv.tm_mday;
    dt.hour = tmv.tm_hour;
    dt.minute = tmv.tm_min;
    dt.second = tmv.tm_sec > 59 ? 59 : tmv.tm_sec;
    return dt;
}

}  // namespace

// ---- format models ----------------------------------------------------------

bool DateFormat::elementAt(const char* s, size_t i, size_t n, Elem& e, size_t& len) {
    struct Word {
        const char* text;
        Kind kind;
    };
    // Longest first where one element is the prefix of another.
    static const Word words[] = {
        {"SYYYY", Year4},   {"YYYY", Year4},      {"YYY", Year3},        {"YY", Year2},
        {"Y", Year1},       {"RRRR", RYear4},     {"RR", RYear2},        {"MONTH", MonthName},
        {"MON", MonthAbbr}, {"MM", Month},        {"MI", Minute},        {"DDD", DayOfYear},
        {"DD", Day},        {"DAY", WeekDayName}, {"DY", WeekDayAbbr},   {"D", WeekDayNum},
        {"HH24", Hour24},   {"HH12", Hour12},     {"HH", Hour12},        {"SSSSS", SecondsOfDay},
        {"SS", Second},     {"A.M.", MeridianDots}, {"P.M.", MeridianDots}, {"AM", Meridian},
        {"PM", Meridian},   {"Q", Quarter},       {"FM", FillMode},      {"FX", ExactMode},
    };
    for (const Word& w : words) {
        len = matchWord(s, i, n, w.text);
        if (len == 0) continue;
        e = Elem{w.kind, Upper, false, 0, 0};
        if (islower(static_cast<unsigned char>(s[i])))
            e.textCase = Lower;
        else if (len > 1 && islower(static_cast<unsigned char>(s[i + 1])))
            e.textCase = Capital;
        return true;
    }
    return false;
}

bool DateFormat::compile(const std::string& model, OraError& err) {
    std::vector<Elem> elems;
    std::string lits;
    bool weekDayUsed = false;
    const char* s = model.c_str();
    const size_t n = model.size();
    size_t i = 0;
    auto addLiteral = [&](const char* p, size_t len, bool quoted) {
        if (!quoted && !elems.empty() && elems.back().kind == Literal && !elems.back().quoted &&
            elems.back().litPos + elems.back().litLen == lits.size()) {
            lits.append(p, len);
            elems.back().litLen += static_cast<uint32_t>(len);
            return;
        }
        Elem e{Literal, Upper, quoted, static_cast<uint32_t>(lits.size()),
               static_cast<uint32_t>(len)};
        lits.append(p, len);
        elems.push_back(e);
    };
    auto unknown = [&err]() {
        err = oraError(msg::kDateFormatNotRecognized);
        return false;
    };
    while (i < n) {
        char c = s[i];
        if (c == '"') {
            size_t j = model.find('"', i + 1);
            if (j == std::string::npos) return unknown();
            addLiteral(s + i + 1, j - i - 1, true);
            i = j + 1;
            continue;
        }
        if (isAlpha(c)) {
            Elem e;
            size_t len = 0;
            if (!elementAt(s, i, n, e, len)) return unknown();
            if (e.kind == WeekDayNum || e.kind == WeekDayAbbr || e.kind == WeekDayName)
                weekDayUsed = true;
            elems.push_back(e);
            i += len;
            continue;
        }
        if (isDigit(c)) return unknown();
        addLiteral(s + i, 1, false);
        ++i;
    }
    _model = model;
    _literals.swap(lits);
    _elems.swap(elems);
    _needsWeekDay = weekDayUsed;
    return true;
}

void DateFormat::format(const OraDateTime& dt, std::string& out) const {
    if (_literals.size() + 9 * _elems.size() <= sizeof(BufferSink::buf)) {
        BufferSink sink;
        formatTo(dt, sink);
        out.append(sink.buf, sink.n);
    } else {
        formatTo(dt, out);
    }
}

template <class Sink>
void DateFormat::formatTo(const OraDateTime& dt, Sink& out) const {
    bool fm = false;
    const int wd = _needsWeekDay ? weekDay(dt) : 0;
    const int h12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
    for (const Elem& e : _elems) {
        switch (e.kind) {
        case Literal: out.append(_literals.data() + e.litPos, e.litLen); break;
        case Year4:
        case RYear4: appendNum(dt.year, fm ? 0 : 4, out); break;
        case Year3: appendNum(dt.year % 1000, fm ? 0 : 3, out); break;
        case Year2:
        case RYear2: appendNum(dt.year % 100, fm ? 0 : 2, out); break;
        case Year1: appendNum(dt.year % 10, 0, out); break;
        case Month: appendNum(dt.month, fm ? 0 : 2, out); break;
        case MonthAbbr: appendName(kMonthNames[dt.month - 1], 3, e.textCase, 0, out); break;
        case MonthName: {
            const char* nm = kMonthNames[dt.month - 1];
            appendName(nm, strlen(nm), e.textCase, fm ? 0 : 9, out);
            break;
        }
        case Day: appendNum(dt.day, fm ? 0 : 2, out); break;
        case DayOfYear: appendNum(dayOfYear(dt), fm ? 0 : 3, out); break;
        case WeekDayNum: appendNum(wd + 1, 0, out); break;
        case WeekDayAbbr: appendName(kDayNames[wd], 3, e.textCase, 0, out); break;
        case WeekDayName: {
            const char* nm = kDayNames[wd];
            appendName(nm, strlen(nm), e.textCase, fm ? 0 : 9, out);
            break;
        }
        case Hour12: appendNum(h12, fm ? 0 : 2, out); break;
        case Hour24: appendNum(dt.hour, fm ? 0 : 2, out); break;
        case Minute: appendNum(dt.minute, fm ? 0 : 2, out); break;
        case Second: appendNum(dt.second, fm ? 0 : 2, out); break;
        case SecondsOfDay:
            appendNum(dt.hour * 3600 + dt.minute * 60 + dt.second, fm ? 0 : 5, out);
            break;
        case Meridian:
            appendName(dt.hour < 12 ? "AM" : "PM", 2, e.textCase == Lower ? 2 : 0, 0, out);
            break;
        case MeridianDots:
            appendName(dt.hour < 12 ? "A.M." : "P.M.", 4, e.textCase == Lower ? 2 : 0, 0, out);
            break;
        case Quarter: appendNum((dt.month - 1) / 3 + 1, 0, out); break;
        case FillMode: fm = !fm; break;
        case ExactMode: break;
        }
    }
}

struct DateFields {
    int year = -1, month = -1, day = -1, hour = -1, minute = 0, second = 0, doy = -1;
    int pm = -1;            // -1 no meridian, 0 AM, 1 PM
    bool hour12 = false;
    bool twoDigitYear = false, rrYear = false;
};

namespace {

bool fail(OraError& err, const OraMessage& m) {
    err = oraError(m);
    return false;
}

size_t skipBlanks(const char* s, size_t i, size_t n) {
    while (i < n && isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

bool readMeridian(const char* s, size_t n, size_t& i, int& pm, OraError& err) {
    size_t len;
    if ((len = matchWord(s, i, n, "A.M.")) || (len = matchWord(s, i, n, "AM")))
        pm = 0;
    else if ((len = matchWord(s, i, n, "P.M.")) || (len = matchWord(s, i, n, "PM")))
        pm = 1;
    else
        return fail(err, msg::kMeridianRequired);
    i += len;
    return true;
}

// A day of the week by name (read and ignored).
bool readWeekDay(const char* s, size_t n, size_t& i, OraError& err) {
    size_t len = 0;
    for (const char* nm : kDayNames) {
        if ((len = matchWord(s, i, n, nm)) != 0) break;
        char ab[4] = {nm[0], nm[1], nm[2], 0};
        if ((len = matchWord(s, i, n, ab)) != 0) break;
    }
    if (len == 0) return fail(err, msg::kNotAValidWeekDay);
    i += len;
    return true;
}

// A month by name (MON, MONTH, or MM given a name).
bool readMonthName(const char* s, size_t n, size_t& i, int& month, OraError& err) {
    size_t len = 0;
    for (int m = 0; m < 12 && len == 0; ++m) {
        len = matchWord(s, i, n, kMonthNames[m]);
        if (len == 0) {
            char ab[4] = {kMonthNames[m][0], kMonthNames[m][1], kMonthNames[m][2], 0};
            len = matchWord(s, i, n, ab);
        }
        if (len != 0) month = m + 1;
    }
    if (len == 0) return fail(err, msg::kNotAValidMonth);
    i += len;
    return true;
}

// The fields missing from a date read by a model take their defaults
// (current year and month, day 1, midnight); then the date is checked.
bool completeDate(DateFields& f, OraDateTime& dt, OraError& err) {
    OraDateTime now;
    bool haveNow = false;
    auto current = [&]() -> const OraDateTime& {
        if (!haveNow) {
            now = localNow();
            haveNow = true;
        }
        return now;
    };
    if (f.year < 0) {
        f.year = current().year;
    } else if (f.twoDigitYear) {
        int cur = current().year;
        int century = cur - cur % 100;
        if (f.rrYear) {
            int curYY = cur % 100;
            if (f.year < 50 && curYY >= 50)
                century += 100;
            else if (f.year >= 50 && curYY < 50)
                century -= 100;
        }
        f.year += century;
    }
    if (f.year < 1 || f.year > 9999) return fail(err, msg::kYearOutOfRange);
    if (f.doy >= 0) {
        int days = isLeap(f.year) ? 366 : 365;
        if (f.doy < 1 || f.doy > days) return fail(err, msg::kDayOfYearOutOfRange);
        int m = 1;
        while (f.doy > daysInMonth(f.year, m)) f.doy -= daysInMonth(f.year, m++);
        if (f.month < 0) f.month = m;
        if (f.day < 0) f.day = f.doy;
    }
    if (f.month < 0) f.month = current().month;
    if (f.month < 1 || f.month > 12) return fail(err, msg::kNotAValidMonth);
    if (f.day < 0) f.day = 1;
    if (f.day < 1 || f.day > daysInMonth(f.year, f.month)) return fail(err, msg::kDayOfMonthOutOfRange);
    if (f.hour < 0) f.hour = 0;
    if (f.hour12) {
        if (f.pm == 1 && f.hour < 12) f.hour += 12;
        if (f.pm == 0 && f.hour == 12) f.hour = 0;
    }
    dt = OraDateTime{f.year, f.month, f.day, f.hour, f.minute, f.second};
    return true;
}

}  // namespace

int DateFormat::fieldWidth(Kind kind, bool nextNumeric) {
    switch (kind) {
    case Year4:
    case RYear4: return 4;
    // a year may take four digits unless another numeric field follows
    // without separator
    case Year3: return nextNumeric ? 3 : 4;
    case Year2:
    case RYear2: return nextNumeric ? 2 : 4;
    case Year1: return nextNumeric ? 1 : 4;
    case DayOfYear: return 3;
    case SecondsOfDay: return 5;
    case WeekDayNum:
    case Quarter: return 1;
    default: return 2;
    }
}

bool DateFormat::setNumber(Kind kind, int v, int digits, DateFields& f, OraError& err) {
    switch (kind) {
    case Year4:
    case RYear4:
        f.year = v;
        f.twoDigitYear = false;
        break;
    case Year3:
    case Year2:
    case Year1:
    case RYear2:
        f.year = v;
        f.twoDigitYear = digits <= 2;
        f.rrYear = kind == RYear2;
        if (digits < 3 && kind != RYear2 && kind != Year2) {
            // Y and YYY keep the leading digits of the current year.
            int cur = localNow().year;
            int mod = kind == Year1 ? 10 : 1000;
            f.year = cur - cur % mod + v;
            f.twoDigitYear = false;
        }
        break;
    case Month: f.month = v; break;
    case Day: f.day = v; break;
    case DayOfYear: f.doy = v; break;
    case Hour12:
        f.hour = v;
        f.hour12 = true;
        if (v < 1 || v > 12) return fail(err, msg::kHour12OutOfRange);
        break;
    case Hour24:
        f.hour = v;
        if (v > 23) return fail(err, msg::kHour24OutOfRange);
        break;
    case Minute:
        f.minute = v;
        if (v > 59) return fail(err, msg::kMinutesOutOfRange);
        break;
    case Second:
        f.second = v;
        if (v > 59) return fail(err, msg::kSecondsOutOfRange);
        break;
    case SecondsOfDay:
        if (v > 86399) return fail(err, msg::kSecondsOfDayOutOfRange);
        f.hour = v / 3600;
        f.minute = v / 60 % 60;
        f.second = v % 60;
        break;
    default: break;  // D, Q: read and ignored
    }
    return true;
}

bool DateFormat::readField(size_t k, const char* s, size_t n, size_t& i, DateFields& f, OraError& err) const {
    const Kind kind = _elems[k].kind;
    switch (kind) {
    case Meridian:
    case MeridianDots: return readMeridian(s, n, i, f.pm, err);
    case WeekDayAbbr:
    case WeekDayName: return readWeekDay(s, n, i, err);
    case MonthAbbr:
    case MonthName: return readMonthName(s, n, i, f.month, err);
    case Month:  // MM reads a month name too
        if (isAlpha(s[i])) return readMonthName(s, n, i, f.month, err);
        break;
    default: break;
    }
    const bool nextNumeric = k + 1 < _elems.size() && _elems[k + 1].kind != Literal;
    const int width = fieldWidth(kind, nextNumeric);
    int v = 0, digits = 0;
    while (i < n && digits < width && isDigit(s[i])) {
        v = v * 10 + (s[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0) return fail(err, msg::kNumericExpected);
    return setNumber(kind, v, digits, f, err);
}

bool DateFormat::parse(const char* s, size_t n, OraDateTime& dt, OraError& err) const {
    DateFields f;
    size_t i = 0;
    for (size_t k = 0; k < _elems.size(); ++k) {
        const Elem& e = _elems[k];
        if (e.kind == FillMode || e.kind == ExactMode) continue;
        if (e.kind == Literal && !e.quoted) {
            while (i < n && !isAlnum(s[i])) ++i;
            continue;
        }
        i = skipBlanks(s, i, n);
        if (i >= n) break;  // fields missing at the end take their defaults
        if (e.kind != Literal) {
            if (!readField(k, s, n, i, f, err)) return false;
            continue;
        }
        for (uint32_t j = 0; j < e.litLen; ++j, ++i) {
            if (i >= n || upper(s[i]) != upper(_literals[e.litPos + j]))
                return fail(err, msg::kLiteralDoesNotMatch);
        }
    }
    if (skipBlanks(s, i, n) < n) return fail(err, msg::kDateFormatEndsEarly);
    return completeDate(f, dt, err);
}

// ---- numbers ------------------------------------------------------------------

namespace {

// A number format model: [FM][S|$]digits[.digits][MI|S].
struct NumberModel {
    bool fm = false, signLead = false, signTrail = false, minusTrail = false, dollar = false;
    bool seenPoint = false;
    std::string intPart, fracPart;  // '9', '0' and ',' of the integer part; digits after '.'
};

bool readNumberModel(const std::string& model, NumberModel& m) {
    size_t i = 0;
    const size_t n = model.size();
    while (i < n) {
        char c = upper(model[i]);
        if (c == 'F' && i + 1 < n && upper(model[i + 1]) == 'M') {
            m.fm = true;
            i += 2;
        } else if (c == 'M' && i + 1 < n && upper(model[i + 1]) == 'I') {
            m.minusTrail = true;
            i += 2;
        } else if (c == 'S') {
            if (m.intPart.empty() && !m.seenPoint)
                m.signLead = true;
            else
                m.signTrail = true;
            ++i;
        } else if (c == '$') {
            m.dollar = true;
            ++i;
        } else if (c == '9' || c == '0') {
            (m.seenPoint ? m.fracPart : m.intPart).push_back(c);
            ++i;
        } else if (c == ',' || c == 'G') {
            if (m.seenPoint) return false;
            m.intPart.push_back(',');
            ++i;
        } else if (c == '.' || c == 'D') {
            if (m.seenPoint) return false;
            m.seenPoint = true;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// The digits of a number's decimal form rounded to `fracDigits` decimals:
// those before the point (empty for zero) and `fracDigits` after it.
void roundedDigits(DecimalForm f, size_t fracDigits, std::string& whole, std::string& frac) {
    roundDecimal(f, static_cast<int>(fracDigits), false);
    whole.clear();
    frac.clear();
    if (f.count > 0)  // zero has no digit before the point
        for (int k = 0; k < f.point; ++k) whole.push_back(k < f.count ? f.digits[k] : '0');
    for (long long k = f.point; k < f.point + static_cast<long long>(fracDigits); ++k)
        frac.push_back(k >= 0 && k < f.count ? f.digits[k] : '0');
}

// The number without its sign: the integer digits right-aligned into the
// model's slots (a '0' in the model forces zeros from its position on,
// blanks pad unless FM), then the point and the fraction.
std::string numberBody(const NumberModel& m, const std::string& whole, const std::string& frac,
                       size_t intSlots) {
    const size_t firstZero = m.intPart.find('0');
    std::string body;
    size_t slot = 0;              // slot index among digit slots
    size_t pad = intSlots - whole.size();
    bool started = false;
    size_t zeroSlot = intSlots;
    if (firstZero != std::string::npos) {
        zeroSlot = 0;
        for (size_t k = 0; k < firstZero; ++k) zeroSlot += m.intPart[k] != ',';
    }
    for (char c : m.intPart) {
        if (c == ',') {
            if (started) body.push_back(',');
            else if (!m.fm) body.push_back(' ');
            continue;
        }
        if (slot < pad) {
            if (slot >= zeroSlot) {
                body.push_back('0');
                started = true;
            } else if (!m.fm) {
                body.push_back(' ');
            }
        } else {
            body.push_back(whole[slot - pad]);
            started = true;
        }
        ++slot;
    }
    if (!started && frac.empty()) {
        // A zero integer part without fraction digits still shows one digit.
        if (!body.empty() && body.back() == ' ') body.back() = '0';
        else body.push_back('0');
    }
    if (m.seenPoint) {
        body.push_back('.');
        body += frac;
    }
    return body;
}

// Appends `body` with the sign and the currency where the model puts them:
// after the leading blanks, or at the end for a trailing S or MI.
void appendSigned(const NumberModel& m, bool neg, const std::string& body, std::string& out) {
    size_t lead = 0;
    while (lead < body.size() && body[lead] == ' ') ++lead;
    std::string result = body.substr(0, lead);
    if (m.signLead)
        result.push_back(neg ? '-' : '+');
    else if (!m.signTrail && !m.minusTrail) {
        if (neg) result.push_back('-');
        else if (!m.fm) result.push_back(' ');
    }
    if (m.dollar) result.push_back('$');
    result.append(body, lead, std::string::npos);
    if (m.signTrail) result.push_back(neg ? '-' : '+');
    if (m.minusTrail) result.push_back(neg ? '-' : (m.fm ? '\0' : ' '));
    if (!result.empty() && result.back() == '\0') result.pop_back();
    out += result;
}

// TO_CHAR of a number's decimal form by `model`; `f` null for a value no
// model can show (an infinity, NaN).
bool formatDecimal(const DecimalForm* f, const std::string& model, std::string& out, OraError& err) {
    NumberModel m;
    if (!readNumberModel(model, m)) {
        err = oraError(msg::kNumberFormatInvalid);
        return false;
    }
    std::string whole, frac;
    if (f != nullptr) roundedDigits(*f, m.fracPart.size(), whole, frac);
    if (m.fm) {  // FM drops the zeros that end the fraction, up to the model's last '0'
        const size_t zero = m.fracPart.rfind('0');
        const size_t keep = zero == std::string::npos ? 0 : zero + 1;
        while (frac.size() > keep && frac.back() == '0') frac.pop_back();
    }
    size_t intSlots = 0;
    for (char c : m.intPart) intSlots += c != ',';
    if (f == nullptr || whole.size() > intSlots) {
        out.append(model.size() + (m.signLead || m.signTrail || m.minusTrail ? 0 : 1), '#');
        return true;
    }
    appendSigned(m, f->negative, numberBody(m, whole, frac, intSlots), out);
    return true;
}

}  // namespace

bool formatNumber(double v, const std::string& model, std::string& out, OraError& err) {
    if (!std::isfinite(v)) return formatDecimal(nullptr, model, out, err);
    DecimalForm f;
    decimalForm(v, f);
    return formatDecimal(&f, model, out, err);
}

bool formatNumber(long long v, const std::string& model, std::string& out, OraError& err) {
    DecimalForm f;
    decimalForm(static_cast<sqlite3_int64>(v), f);
    return formatDecimal(&f, model, out, err);
}

bool readNumber(const char* s, size_t n, const std::string& model, std::string& plain, OraError& err) {
    NumberModel m;
    if (!readNumberModel(model, m)) {
        err = oraError(msg::kNumberFormatInvalid);
        return false;
    }
    // What TO_CHAR writes by the model: [sign][$]digits[.digits][sign], with
    // blanks around, and fewer leading digits, zeros and group separators.
    size_t i = skipBlanks(s, 0, n);
    while (n > i && isspace(static_cast<unsigned char>(s[n - 1]))) --n;
    const bool trailing = m.signTrail || m.minusTrail;
    bool negative = false;
    if (!trailing && i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (m.dollar && i < n && s[i] == '$') ++i;
    // The integer digits and separators, matched against the model's from the
    // point leftwards: a separator may be left out, never misplaced.
    const size_t from = i;
    while (i < n && (isDigit(s[i]) || s[i] == ',')) ++i;
    size_t slot = m.intPart.size();
    bool fits = i == from || s[from] != ',';
    for (size_t k = i; fits && k > from; --k) {
        if (s[k - 1] != ',')
            while (slot > 0 && m.intPart[slot - 1] == ',') --slot;
        fits = slot > 0 && (s[k - 1] == ',') == (m.intPart[slot - 1] == ',');
        if (fits) --slot;
    }
    plain.clear();
    for (size_t k = from; k < i; ++k)
        if (s[k] != ',') plain.push_back(s[k]);
    if (fits && i < n && s[i] == '.') {
        const size_t start = ++i;
        while (i < n && isDigit(s[i])) ++i;
        fits = m.seenPoint && i - start <= m.fracPart.size();
        plain.push_back('.');
        plain.append(s + start, i - start);
    }
    if (trailing && i < n && (s[i] == '-' || (s[i] == '+' && m.signTrail))) negative = s[i++] == '-';
    if (!fits || i != n || plain.empty() || plain == ".") {
        err = oraError(1722);
        return false;
    }
    if (negative) plain.insert(plain.begin(), '-');
    return true;
}

}  // namespace sqlx
}  // namespace ocilite
