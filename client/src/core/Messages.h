// Oracle errors, and the message texts of those the client library raises itself.
#ifndef OCILITE_MESSAGES_H
#define OCILITE_MESSAGES_H

#include <string>

namespace ocilite {

// An Oracle error: its code (1017) and its text ("ORA-01017: invalid
// username/password; logon denied", without a trailing line feed).
struct OraError {
    int code = 0;
    std::string text;
};

// The error of `code` with the full text `text` ("ORA-NNNNN: ...").
OraError makeOraError(int code, const std::string& text);

// The message of an Oracle error code, without the "ORA-NNNNN: " prefix, or
// null when the library does not know it.
const char* oraMessage(int code);

// "ORA-NNNNN: <message>"; `message` null: oraMessage(code), or "error" when unknown.
std::string oraText(int code, const char* message = nullptr);

// The error of `code` with the text oraText(code).
OraError oraError(int code);

// The error of `code` with the text oraText(code, message).
OraError oraError(int code, const std::string& message);

// The error of `code` with the text oraText(code) followed by " (detail)":
// the fixed text stays the start, for callers that match it.
OraError detailedOraError(int code, const std::string& detail);

// An Oracle error with a fixed text, written once for every place that
// raises it: its code and its full text ("ORA-NNNNN: message").
struct OraMessage {
    int code;
    const char* text;
};
OraError oraError(const OraMessage& m);

// Errors that are not in the table of oraMessage: raised with their text only
// where they happen (an injected error of such a code keeps its own text).
namespace msg {
// statements the translator refuses, objects of the sequence database
constexpr OraMessage kInvalidTableName{903, "ORA-00903: invalid table name"};
constexpr OraMessage kInvalidOption{922, "ORA-00922: missing or invalid option"};
constexpr OraMessage kNotProperlyEnded{933, "ORA-00933: SQL command not properly ended"};
constexpr OraMessage kNameInUse{955, "ORA-00955: name is already used by an existing object"};
constexpr OraMessage kNoSuchSequence{2289, "ORA-02289: sequence does not exist"};
// DATE arithmetic
constexpr OraMessage kDatePlusDate{975, "ORA-00975: date + date not allowed"};
constexpr OraMessage kNumberMinusDate{932, "ORA-00932: inconsistent datatypes: expected NUMBER got DATE"};
// views and tables made from queries
constexpr OraMessage kAliasRequired{998, "ORA-00998: must name this expression with a column alias"};
constexpr OraMessage kBindsInDdl{1027, "ORA-01027: bind variables not allowed for data definition operations"};
constexpr OraMessage kZeroLengthColumn{1723, "ORA-01723: zero-length columns are not allowed"};
// a compound query whose branches give one column values of two types
constexpr OraMessage kCompoundTypes{1790, "ORA-01790: expression must have same datatype as corresponding expression"};
// date and number format models (TO_DATE, TO_CHAR, NLS_DATE_FORMAT)
constexpr OraMessage kNumberFormatInvalid{1481, "ORA-01481: invalid number format model"};
constexpr OraMessage kDateFormatNotRecognized{1821, "ORA-01821: date format not recognized"};
constexpr OraMessage kDateFormatEndsEarly{
    1830, "ORA-01830: date format picture ends before converting entire input string"};
constexpr OraMessage kYearOutOfRange{
    1841, "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"};
constexpr OraMessage kNotAValidMonth{1843, "ORA-01843: not a valid month"};
constexpr OraMessage kNotAValidWeekDay{1846, "ORA-01846: not a valid day of the week"};
constexpr OraMessage kDayOfMonthOutOfRange{
    1847, "ORA-01847: day of month must be between 1 and last day of month"};
constexpr OraMessage kDayOfYearOutOfRange{
    1848, "ORA-01848: day of year must be between 1 and 365 (366 for leap year)"};
constexpr OraMessage kHour12OutOfRange{1849, "ORA-01849: hour must be between 1 and 12"};
constexpr OraMessage kHour24OutOfRange{1850, "ORA-01850: hour must be between 0 and 23"};
constexpr OraMessage kMinutesOutOfRange{1851, "ORA-01851: minutes must be between 0 and 59"};
constexpr OraMessage kSecondsOutOfRange{1852, "ORA-01852: seconds must be between 0 and 59"};
constexpr OraMessage kSecondsOfDayOutOfRange{
    1853, "ORA-01853: seconds in day must be between 0 and 86399"};
constexpr OraMessage kMeridianRequired{1855, "ORA-01855: AM/A.M. or PM/P.M. required"};
constexpr OraMessage kNumericExpected{
    1858, "ORA-01858: a non-numeric character was found where a numeric was expected"};
constexpr OraMessage kLiteralDoesNotMatch{1861, "ORA-01861: literal does not match format string"};
}  // namespace msg

}  // namespace ocilite

#endif
