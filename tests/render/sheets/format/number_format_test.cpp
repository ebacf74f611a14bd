// format_number against the texts LibreOffice Calc shows for the same codes and values
// (tests/fixtures/number_formats, made by make_cases.py), apart from the listed places where
// this engine is meant to differ; and the engine's own rules that Calc cannot check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "render/sheets/format/number_format.h"
#include "render/sheets/format/number_text.h"

namespace vemra::render {
namespace {

struct CalcCase {
  std::string code;
  double value = 0;
  bool date1904 = false;
  std::string calc_text;
};

std::vector<CalcCase> read_calc_cases() {
  std::ifstream in(std::string(VEMRA_FIXTURES_DIR) + "/number_formats/expected.tsv");
  std::vector<CalcCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    if (fields.size() != 4) {
      ADD_FAILURE() << "bad fixture line: " << line;
      continue;
    }
    cases.push_back({fields[0], std::stod(fields[1]), fields[2] == "1", fields[3]});
  }
  return cases;
}

// Where this engine shows something else than Calc, on purpose: (code, value, 1904) -> our text.
struct Difference {
  const char* code;
  double value;
  bool date1904;
  const char* text;
  const char* why;
};

const char* const kGeneral = "General keeps at most 10 decimals, and 6 significant digits in "
                             "scientific form from 1e11 (Calc: 15 digits)";
const char* const kLeapDay = "the 1900 system counts 29 February 1900 and shows day 0 as 0 January "
                             "1900 (Calc starts at 30 December 1899)";
const char* const kSeconds =
    "the time of day is rounded to the precision the code shows (Calc truncates)";

const Difference kDifferences[] = {
    {"General", 1.0 / 3, false, "0.3333333333", kGeneral},
    {"General", 123456789012.5, false, "1.23457E+11", kGeneral},
    {"General", 1.5e20, false, "1.50000E+20", kGeneral},
    {"General", 2e-10, false, "2.00000E-10", kGeneral},
    {"General", 1e15, false, "1.00000E+15", kGeneral},
    {"General", 3.14159265358979, false, "3.1415926536", kGeneral},
    {"##0.0E+0", 12345, false, "1.2E+4",
     "the mantissa always has one integer digit (Calc: engineering form)"},
    {"yyyy-mm-dd", 60, false, "1900-02-29", kLeapDay},
    {"yyyy-mm-dd", 1, false, "1900-01-01", kLeapDay},
    {"yyyy-mm-dd", 59, false, "1900-02-28", kLeapDay},
    {"d mmmm yyyy", 32, false, "1 February 1900", kLeapDay},
    {"dddd", 1, false, "Monday", kLeapDay},
    {"d", 0.5, false, "0", kLeapDay},
    {"hh:mm:ss", 0.123456, false, "02:57:47", kSeconds},
    {"hh:mm:ss", 0.999999, false, "00:00:00", kSeconds},
    {"mm:ss", 0.0034722222, false, "05:00", kSeconds},
    {"h:mm:ss", 0.0001, false, "0:00:09", kSeconds},
    {"h:mm:ss", 0.999, false, "23:58:34", kSeconds},
    {"yyyy-mm-dd hh:mm:ss", 45000.123456, false, "2023-03-15 02:57:47", kSeconds},
    {"ss", 0.0001157407, false, "10", kSeconds},
    {"s", 0.0001157407, false, "10", kSeconds},
    // Before, the whole seconds were rounded before the tenths were taken: 00:131.0, and the
    // minute did not carry.
    {"mm:ss.0", 12.96 / 86400, false, "00:13.0", kSeconds},
    {"mm:ss.0", 59.96 / 86400, false, "01:00.0", kSeconds},
    {"h:mm A/P", 0.75, false, "6:00 PM", "the A/P marker writes AM or PM (Calc: a or p)"},
    {"h:mm A/P", 0.25, false, "6:00 AM", "the A/P marker writes AM or PM (Calc: a or p)"},
    {"[h]:mm", 1.5, false, "12:00", "elapsed-time totals are not shown: hours of the day"},
    {"0%", 0.285, false, "29%",
     "percent scales the value's decimal text (Calc: the double, 28.499999999999996)"},
};

TEST(NumberFormatCalc, MatchesCalcApartFromListedDifferences) {
  const auto cases = read_calc_cases();
  ASSERT_GE(cases.size(), 150u);
  std::map<std::tuple<std::string, double, bool>, const Difference*> differences;
  for (const auto& d : kDifferences) {
    differences[{d.code, d.value, d.date1904}] = &d;
  }
  for (const auto& c : cases) {
    const auto it = differences.find({c.code, c.value, c.date1904});
    const std::string got = format_number(c.value, c.code, c.date1904);
    if (it == differences.end()) {
      EXPECT_EQ(got, c.calc_text) << "code " << c.code << " value " << c.value;
    } else {
      EXPECT_EQ(got, it->second->text) << "code " << c.code << " value " << c.value;
      EXPECT_NE(got, c.calc_text) << "no longer differs: " << c.code << " " << c.value;
    }
  }
}

struct RuleCase {
  const char* name;
  const char* code;
  double value;
  bool date1904;
  const char* text;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rules Calc shows otherwise or cannot be asked about: fallbacks, limits, damaged codes.
const RuleCase kRules[] = {
    {"nan any code", "0.00", kNaN, false, "#NUM!"},
    {"infinity date code", "yyyy", -kInf, false, "#NUM!"},
    {"fraction falls back", "# ?/?", 0.5, false, "0.5"},
    // Fixed denominators passed the fraction test before: -1.05 showed "- 1/2".
    {"fixed denominator falls back", "# ?/2", -1.05, false, "-1.05"},
    {"fixed denominator alone falls back", "?/8", 0.3, false, "0.3"},
    {"denominator of one falls back", "0/1", 3.3, false, "3.3"},
    {"quoted slash is text", "0 \"/\" 0", 5, false, "0 / 5"},
    {"negative date falls back", "yyyy-mm-dd", -1, false, "-1"},
    {"empty code", "", 2.5, false, "2.5"},
    {"text code", "@", 7, false, "7"},
    {"general any case, unicode spaces", "\xC2\xA0 gEnErAl\xE3\x80\x80", 0.25, false, "0.25"},
    {"fixed from 1e17 is general", "0.00", 1e17, false, "1.00000E+17"},
    // Fixed, with the 15 significant digits a value has (as Calc shows it).
    {"fixed just below 1e17", "0", 99999999999999984.0, false, "100000000000000000"},
    {"scientific beyond 1e17", "0.0E+00", 1e300, false, "1.0E+300"},
    // The smallest double reads as 5e-324 (its binary value, 4.94e-324, showed 4.9E-324).
    {"subnormal scientific", "0.0E+0", 5e-324, false, "5.0E-324"},
    // Before, the binary value was rounded and all its digits shown.
    {"fifteen significant digits at most", "0.00000000000000000", 0.1 + 0.2, false,
     "0.30000000000000000"},
    // The shortest text 1.234567890123455 ends in a 5 past the 15 digits; the double lies below it.
    {"a sixteenth digit 5 rounds as the double", "0.00000000000000", 1.234567890123455, false,
     "1.23456789012345"},
    // Before, the word General was shown as its letters ("General kg" for 12 kg).
    {"the word General beside placeholders", "0.0 General", 2.25, false, "2.3 2.25"},
    {"the word General in a date section", "yyyy General", 45000.5, false, "2023 45000.5"},
    {"the word General in lower case", "general\" kg\"", 1.5, false, "1.5 kg"},
    {"an empty one-section code is General", "[Red]", 5, false, "5"},
    {"sub-seconds round into the next day", "dd hh:mm:ss.00", 45000.9999999999, false,
     "16 00:00:00.00"},
    {"each sub-second token shows its digits", "ss.000 ss.0", 0.0000123, false, "01.063 01.0"},
    {"fourth section unused", "0;0;0;\"x\"", 0, false, "0"},
    {"negative zero takes the zero section", "0;0;\"zero\"", -0.0, false, "zero"},
    {"negative section has no minus", "0;0", -5, false, "5"},
    {"escaped semicolon does not split", "0\\;0", -5, false, "-0;5"},
    {"semicolon in quotes does not split", "0\";\"0", -5, false, "-0;5"},
    {"unclosed quote runs to the end", "0\" left", 1, false, "1 left"},
    {"unclosed bracket runs to the end", "0[Red", 1, false, "1"},
    {"currency literal", "[$\xE2\x82\xAC-407] #,##0.00", 1234.5, false, "\xE2\x82\xAC 1,234.50"},
    {"condition dropped", "[>100]0.0", 5, false, "5.0"},
    {"fill and space marks", "*-0_)", 5, false, "5 "},
    {"only character tokens", "ABC", 5, false, "5"},
    {"thirty decimals at most", "0.0000000000000000000000000000000000", 0.5, false,
     "0.500000000000000000000000000000"},
    {"huge day number does not fail", "yyyy-mm-dd", 1e300, false, "2737907008888-07-02"},
    {"1904 day 0", "yyyy-mm-dd", 0, true, "1904-01-01"},
    {"1900 day 0 weekday", "dddd", 0, false, "Sunday"},
    {"1900 day 60 weekday", "dddd", 60, false, "Wednesday"},
    {"time rounding carries into the next day", "yyyy-mm-dd hh:mm:ss", 45000.999999, false,
     "2023-03-16 00:00:00"},
    {"clock brackets are letters", "[mm]:[ss]", 0.0034722222, false, "05:00"},
    {"long day names", "ddddd", 45000, false, "Wednesday"},
    {"short year", "y", 45000, false, "23"},
    {"long year", "yyyyy", 45000, false, "2023"},
    {"am/pm with literal in the way", "h a\"m\"", 0.75, false, "18 am"},
    // Found by the fuzzer: the scaled magnitude became infinite and its exponent overflowed.
    {"percent signs past the doubles", "0.0E+0%%%%%%%%%%", 1e300, false, "1.00000E+300"},
    {"sub-second of a day count past the doubles' seconds", "s.0", 1.7e306, false, "0.0"},
    {"nine sub-second digits at most", "s.000000000000", 0.5, false, "0.000000000"},
};

TEST(NumberFormatRules, Table) {
  for (const auto& c : kRules) {
    EXPECT_EQ(format_number(c.value, c.code, c.date1904), c.text) << c.name;
  }
}

TEST(NumberFormatGeneral, Table) {
  const std::pair<double, const char*> cases[] = {
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.3333333333"},
      {123456789012, "123456789012"},
      {123456789012.5, "1.23457E+11"},
      {1.5e20, "1.50000E+20"},
      {2e-10, "2.00000E-10"},
      {0, "0"},
      {-0.0, "0"},
      {-1e15, "-1.00000E+15"},
      {999999999999999, "999999999999999"},
      {9.999995e20, "1.00000E+21"},
      {kInf, "#NUM!"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_general(value), text) << value;
  }
  EXPECT_EQ(i64_to_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

// General's plain decimals by their definition: the value at the decimals its 14 significant
// digits leave (10 at most), or at 10 decimals when that is shorter, trailing zeros dropped.
// The short decimals, the values just off them and those at half a last place all agree.
TEST(NumberFormatGeneral, PlainDecimalsByDefinition) {
  const auto stripped = [](std::string text) {
    while (text.back() == '0') {
      text.pop_back();
    }
    if (text.back() == '.') {
      text.pop_back();
    }
    return text;
  };
  const auto defined = [&](double value) {
    const int p =
        std::clamp(14 - static_cast<int>(std::floor(std::log10(std::fabs(value)))), 0, 10);
    const std::string b = stripped(numfmt::fixed_text(value, p));
    const std::string a = stripped(numfmt::fixed_text(value, 10));
    return b.size() < a.size() ? b : a;
  };
  std::mt19937_64 random(17);
  std::uniform_int_distribution<std::int64_t> digits(1, 999'999'999'999);
  std::uniform_int_distribution<int> places(1, 19);
  std::uniform_real_distribution<double> exponent(-9, 11);
  for (int i = 0; i < 200'000; ++i) {
    const double short_decimal =
        static_cast<double>(digits(random)) / std::pow(10.0, places(random));
    const double any = std::pow(10.0, exponent(random));
    for (double value : {short_decimal, -short_decimal, std::nextafter(short_decimal, 0.0),
                         std::nextafter(short_decimal, 1e300), any, short_decimal + 5e-11}) {
      if (std::fabs(value) < 1e-9 || std::fabs(value) >= 1e11 || value == std::trunc(value)) {
        continue;
      }
      ASSERT_EQ(format_general(value), defined(value)) << std::hexfloat << value;
    }
  }
}

} // namespace
} // namespace vemra::render
