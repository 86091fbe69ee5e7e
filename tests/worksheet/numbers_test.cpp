/*
 * Checks the conversion between cell text and numbers in both directions. Tables of literal cases
 * pin down which texts parse and the exact padded string that an amount, real or integer gives at
 * a stated width. A seeded random run then ties the two directions together by formatting amounts
 * and parsing them back. The tests work on plain values and strings, so they need no console or
 * worksheet set up.
 */
#include "worksheet/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace qu {
namespace {

// ParseNumber leaves this value for blank text as well as for refused text, so only its return
// value tells the two apart.
constexpr double kBlank = -8888.0;

// Only the groups after a comma must have three digits: "1234,567" reads as 1234567, while "12,34"
// is refused. The sign covers a whole mixed number, so "-12 3/4" is -(12 + 0.75) = -12.75 and not
// -11.25.
TEST(ParseNumber, AcceptsAndRejects) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1,234.5", true, 1234.5},   {"12,34", false, kBlank},     {",123", false, kBlank},
      {"3/4", true, 0.75},         {"12 3/4", true, 12.75},      {"-12 3/4", true, -12.75},
      {"1/0", false, kBlank},      {"12 3/0", false, kBlank},    {"", true, kBlank},
      {"    ", true, kBlank},      {"  42  ", true, 42},         {"+7", true, 7},
      {"-1,000", true, -1000},     {"1,234,567", true, 1234567}, {"1234,567", true, 1234567},
      {"1,23,456", false, kBlank}, {"12.5,0", false, kBlank},    {"1,234.567,8", false, kBlank},
      {"1e3", true, 1000},         {"1.5E-2", true, 0.015},      {".5", true, 0.5},
      {"5.", true, 5},             {"abc", false, kBlank},       {"1 2", false, kBlank},
      {"1/2 3", false, kBlank},    {"1e999", false, kBlank},     {"1e", false, kBlank},
      {"-", false, kBlank},        {"1.2.3", false, kBlank},     {"1/2/3", false, kBlank},
      {"5 1/8", true, 5.125},      {"1.5/0.5", true, 3},         {"$5", false, kBlank},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so a ParseNumber that left its output untouched on refusal would fail
    // below.
    double v = 12345;
    EXPECT_EQ(ParseNumber(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(NumberOrBlank(c.text), c.value) << '"' << c.text << '"';
  }
}

// As the width shrinks, decimals go before commas. 1234.5 fills width 8 as "1,234.50", drops one
// decimal at 7, rounds to "1,235" with a leading blank at 6, and loses its comma at 4.
TEST(FormatAmount, FixedForms) {
  struct Case {
    double x;
    int width;
    bool commas;
    const char* text;
  } cases[] = {
      {1234567.891, 12, true, "1,234,567.89"},
      {1234567.891, 12, false, "  1234567.89"},
      {-0.004, 8, false, "    0.00"},
      {-0.0, 8, false, "    0.00"},
      {0, 8, true, "    0.00"},
      {1.125, 8, false, "    1.13"},   // half a cent, away from zero
      {-1.125, 8, false, "   -1.13"},
      {0.005, 6, false, "  0.01"},
      {-0.005, 6, false, " -0.01"},
      {999.999, 8, true, "1,000.00"},
      {1234.5, 8, true, "1,234.50"},
      {1234.5, 7, true, "1,234.5"},    // one decimal after the reservation
      {1234.5, 6, true, " 1,235"},     // no decimals, rounded half away
      {1234.5, 4, true, "1235"},       // no room for the comma: without
      {-1234.56, 9, true, "-1,234.56"},
      {-1234.56, 8, true, "-1,234.6"},  // the minus takes a place: one decimal
      {999.5, 8, true, "  999.50"},    // below a thousand no commas
      {1234567890.5, 12, true, "1234567890.5"},
      {1234567890.5, 14, true, " 1,234,567,891"},
      {99999.96, 7, false, " 100000"}, // rounding to tenths would widen it
      {0.5, 3, false, "0.5"},
  };
  for (const Case& c : cases) {
    std::string got = FormatAmount(c.x, c.width, c.commas);
    EXPECT_EQ(got, c.text) << c.x << " w " << c.width << (c.commas ? " commas" : "");
  }
}

// Mantissa digits fill the width, down to a shortest form that is never cut. A narrow width is not
// the only trigger: 3e9 would need 13 characters as 3000000000.00, yet it comes out scientific at
// width 15.
TEST(FormatAmount, ScientificFormTrimmedToTheWidth) {
  struct Case {
    double x;
    int width;
    const char* text;
  } cases[] = {
      {2.5e10, 10, "2.50000E10"},
      {2.5e10, 14, "2.500000000E10"},
      {-3.7e12, 10, "-3.7000E12"},
      {3e9, 15, "3.00000000000E9"},
      {123456789.12, 8, "1.2346E8"},
      {2147483648.0, 8, "2.1475E9"},  // the first form rounds
      {1e15, 4, "1E15"},
      {-1e15, 4, "-1E15"},  // the shortest form is wider than the width
  };
  for (const Case& c : cases) {
    std::string got = FormatAmount(c.x, c.width, false);
    EXPECT_EQ(got, c.text) << c.x << " w " << c.width;
    EXPECT_EQ(FormatAmount(c.x, c.width, true), got);
  }
}

// Every amount with whole cents reads back as the same cents, and without
// commas shows exactly the decimal text it was made from.
TEST(FormatAmount, WholeCentsShowAsTheirDecimalText) {
  // The fixed seed gives the same amounts on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // The range is -100,000,000.00 to 99,999,999.99. The longest text with commas has 15
    // characters, so width 16 holds both decimals.
    int64_t cents = static_cast<int64_t>(rng() % 20000000000ull) - 10000000000ll;
    // The first 200 rounds take -100 to 99 cents in order, covering the amounts around zero.
    if (i < 200) cents = i - 100;
    char text[40];
    // The sign is printed apart because -5 / 100 is 0 and would lose its minus; this way -5 cents
    // gives "-0.05".
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(std::llabs(cents) / 100),
                  static_cast<long long>(std::llabs(cents) % 100));
    double x = std::strtod(text, nullptr);
    std::string want = text;
    if (want == "-0.00") want = "0.00";
    want.insert(0, 16 - want.size(), ' ');
    ASSERT_EQ(FormatAmount(x, 16, false), want) << text;
    double back = 0;
    ASSERT_TRUE(ParseNumber(FormatAmount(x, 16, true), back)) << text;
    ASSERT_EQ(back, x) << text;
  }
}

// Decimals fill the width but stop at four here: 12.3456789 at width 8 gives " 12.3457" with a
// blank to spare. The whole part is kept even when it is wider than the width.
TEST(FormatReal, DecimalsThatFit) {
  struct Case {
    double x;
    int width;
    std::string text;
  } cases[] = {
      {8.5, 5, "8.500"},        {0.0000001, 6, "   0.0"}, {-0.0000001, 6, "   0.0"},
      {12.3456789, 8, " 12.3457"}, {12.3456789, 4, "12.3"}, {7.25, 6, "7.2500"},
      {100, 3, "100"},          {1234567, 4, "1234567"},  {-8.125, 7, "-8.1250"},
      {-8.125, 6, "-8.125"},    {0.00001, 7, " 0.0000"},  {5, 2, " 5"},
      {1267650600228229401496703205376.0 /* 2^100 */, 4, "1267650600228229401496703205376"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.x, c.width), c.text) << c.x << " w " << c.width;
}

// -32768 is the lowest int16_t and has no positive counterpart in that type, so negating it in 16
// bits would spoil the digits.
TEST(FormatInteger, RightAlignedAndNeverCut) {
  struct Case {
    int16_t n;
    int width;
    const char* text;
  } cases[] = {{5, 3, "  5"}, {-12, 4, " -12"}, {12345, 3, "12345"}, {-32768, 6, "-32768"}, {0, 1, "0"}, {7, 0, "7"}};
  for (const Case& c : cases) EXPECT_EQ(FormatInteger(c.n, c.width), c.text) << c.n << " w " << c.width;
}

}  // namespace
}  // namespace qu
