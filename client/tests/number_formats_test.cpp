// Number format models: TO_CHAR rounds as Oracle's decimal NUMBER does, and
// TO_NUMBER reads only the text its model describes.
#include "translator_support.h"

using ocilite_test::Db;
using ocilite_test::ScratchDir;

namespace {

class NumberFormatsTest : public ::testing::Test {
protected:
    ScratchDir dir;
    Db db{dir.path() + "/n.db"};
};

// Halves go away from zero, judged on the number's decimal form (15
// significant digits of a double, every digit of an integer), not on the
// binary double: 2.675 is 2.67499999999999982236431605997495353221893310546875
// in binary and still rounds up.
TEST_F(NumberFormatsTest, ToCharRoundsHalvesAwayFromZero) {
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"to_char(1234.5, '9999')", " 1235"},
        {"to_char(2.5, 'FM9')", "3"},
        {"to_char(0.5, 'FM990')", "1"},
        {"to_char(0.5, '9')", " 1"},
        {"to_char(0.4, '9')", " 0"},
        {"to_char(98.5, '99')", " 99"},
        {"to_char(2.675, 'FM990.00')", "2.68"},
        {"to_char(1.005, 'FM0.00')", "1.01"},
        {"to_char(0.15, 'FM0.0')", "0.2"},
        {"to_char(0.05, 'FM0.0')", "0.1"},
        {"to_char(0.000005, 'FM0.00000')", "0.00001"},
        {"to_char(0.0000049, 'FM0.00000')", "0.00000"},
        {"to_char(1234.25, '9,999.9')", " 1,234.3"},
        // negative numbers: the magnitude rounds up
        {"to_char(-2.5, 'FM9')", "-3"},
        {"to_char(-2.5, '9')", "-3"},
        {"to_char(-0.5, 'FM0')", "-1"},
        {"to_char(-1234.25, '9,999.9MI')", "1,234.3-"},
        {"to_char(0.125, 'S0.00')", "+0.13"},
        {"to_char(-0.125, '$0.00')", "-$0.13"},
        // rounding up past the model's digits overflows into '#'
        {"to_char(99.5, '99')", "###"},
        {"to_char(9.95, '9.9')", "####"},
        {"to_char(-9.95, 'S9.9')", "####"},
        {"to_char(9.94, '9.9')", " 9.9"},
        // an integer keeps every digit; a larger number has 15, as a fetch shows it
        {"to_char(12345678901234567, '99999999999999999')", " 12345678901234567"},
        {"to_char(123456789012345678901, '999999999999999999999')", " 123456789012346000000"},
        // text is read as a number first
        {"to_char('2.5', 'FM9')", "3"},
        {"to_char(' -2.675 ', 'FM0.00')", "-2.68"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, db.value(std::string("select ") + c.expr + " from dual")) << c.expr;
}

// FM drops the zeros that end the fraction in '9' positions, the point stays;
// a '0' position keeps its zero, and so do the '9's before it.
TEST_F(NumberFormatsTest, FillModeDropsTrailingZerosOfNinePositions) {
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"to_char(2.5, 'FM9.99')", "2.5"},
        {"to_char(10, 'FM99.99')", "10."},
        {"to_char(-70, 'FM99.99')", "-70."},
        {"to_char(0.25, 'FM99.99')", ".25"},
        {"to_char(1.2, 'FM90.99')", "1.2"},
        {"to_char(1, 'FM990D99')", "1."},
        {"to_char(1.999, 'FM9.99')", "2."},
        {"to_char(1234.5, 'FM9,999.99')", "1,234.5"},
        {"to_char(2.5, 'FM$9.99')", "$2.5"},
        {"to_char(-2.5, 'FM9.99MI')", "2.5-"},
        {"to_char(2.5, 'FMS9.999')", "+2.5"},
        {"to_char('2.50', 'FM9.99')", "2.5"},
        // '0' positions keep their zeros
        {"to_char(2.5, 'FM9.00')", "2.50"},
        {"to_char(1, 'FM0.099')", "1.0"},
        {"to_char(0.1, 'FM0.099')", "0.1"},
        {"to_char(0.9, 'FM990D90')", "0.90"},
        {"to_char(1, 'FM0.90')", "1.00"},
        // zero keeps a zero for its integer part
        {"to_char(0, 'FM99.99')", "0."},
        {"to_char(0.001, 'FM0.99')", "0."},
        // without FM the fraction keeps its width
        {"to_char(2.5, '9.99')", " 2.50"},
        {"to_char(10, '99.99')", " 10.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, db.value(std::string("select ") + c.expr + " from dual")) << c.expr;
}

// Every row's value, and a value bound as text, as a program binds it.
TEST_F(NumberFormatsTest, ToCharRoundsEveryRowAndBind) {
    db.exec("create table m (id number, n number)");
    const char* const values[] = {"0.5", "1.5", "2.5", "-2.5", "2.675", "-1.005"};
    for (int k = 0; k < 6; ++k)
        db.exec("insert into m values (:1, :2)", {std::to_string(k), values[k]});
    std::vector<std::string> rows;
    ASSERT_EQ("", db.run("select to_char(n, 'FM9'), to_char(n, 'FM990.00') from m order by id", {}, &rows));
    EXPECT_EQ((std::vector<std::string>{"1|0.50", "2|1.50", "3|2.50", "-3|-2.50", "3|2.68", "-1|-1.01"}), rows);
    EXPECT_EQ("2.68", db.value("select to_char(:1, 'FM990.00') from dual", {"2.675"}));
    EXPECT_EQ("1", db.value("select count(*) from m where to_char(n, 'FM9.99') = :1", {"2.68"}));
}

// TO_NUMBER with a model reads what TO_CHAR writes by it, with leading digits
// and zeros left out and blanks around; anything else is ORA-01722, as in
// Oracle.
TEST_F(NumberFormatsTest, ToNumberReadsOnlyWhatItsModelDescribes) {
    const char* const invalid = "ORA-01722: invalid number";
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"to_number('1,234', '9,999')", "1234"},
        {"to_number('1,234', 'FM9G999')", "1234"},
        {"to_number('$1,234.50', '$9,999.99')", "1234.5"},
        {"to_number('-$1,234.50', '$9,999.99')", "-1234.5"},
        {"to_number('  1,234.5 ', 'FM9,999.99')", "1234.5"},
        {"to_number('12,345,678', '99,999,999')", "12345678"},
        {"to_number('34', '9,999')", "34"},
        {"to_number('.5', '9.9')", "0.5"},
        {"to_number('007', '000')", "7"},
        {"to_number('-12', '99')", "-12"},
        {"to_number('12-', '99MI')", "-12"},
        {"to_number('12', '99MI')", "12"},
        {"to_number('+7', 'S9')", "7"},
        {"to_number('-7', 'S9')", "-7"},
        {"to_number('7-', '9S')", "-7"},
        {"to_number(1234, '9999')", "1234"},
        {"to_number('1,234', null)", "<null>"},
        // text the model cannot read
        {"to_number('1,234', '999')", invalid},
        {"to_number('1234', '999')", invalid},
        {"to_number('12,34', '9,999')", invalid},
        {"to_number(',123', '9,999')", invalid},
        {"to_number('1.5', '99')", invalid},
        {"to_number('123.56', '999.9')", invalid},
        {"to_number(123.56, '999.9')", invalid},
        {"to_number('$12', '99')", invalid},
        {"to_number('12$', '$99')", invalid},
        {"to_number('-12', '99MI')", invalid},
        {"to_number('12-', '99')", invalid},
        {"to_number('1e3', '9999')", invalid},
        {"to_number('12 kg', '999')", invalid},
        {"to_number('1,234.5 kg', '9,999.9')", invalid},
        {"to_number('12日', '999')", invalid},
        {"to_number('١٢', '99')", invalid},
        {"to_number('.', '9.9')", invalid},
        {"to_number('-', '9')", invalid},
        {"to_number('1', '9.9EEEE')", "ORA-01481: invalid number format model"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, db.value(std::string("select ") + c.expr + " from dual")) << c.expr;
}

}  // namespace
