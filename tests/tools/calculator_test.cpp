// The tape calculator's arithmetic: key sequences and what the tape shows.
#include "tools/calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "worksheet/codes.h"
#include "worksheet/dates.h"

namespace qu {
namespace {

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gSettings;
    gSettings.commas = 1;
    SetCenturyPivot(60);
    InitToday(CivilDate{2026, 12, 22});
  }
  void TearDown() override { gSettings = saved_; }

  // The keys typed into a fresh calculator; the last tape line it printed.
  std::string Last(const std::string& keys, double start = kBlankNumber, bool date = false) {
    calc_ = std::make_unique<Calculator>(start, date, memory_);
    for (char k : keys) calc_->Press(k);
    return calc_->Tape().empty() ? std::string() : calc_->Tape().back();
  }

  ToolMemory memory_;
  std::unique_ptr<Calculator> calc_;
  Settings saved_;
};

struct Case {
  const char* keys;
  const char* last;
};

std::string Rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A result line: "  =" and the value right-aligned in what is left of the tape.
std::string Result(const std::string& value) {
  return "  =" + std::string(kTapeWidth - 3 - value.size(), ' ') + value;
}

TEST_F(CalculatorTest, KeySequencesShowTheirResults) {
  const Case cases[] = {
      // Strictly left to right, no precedence.
      {"2+3x4=", "20.0000"},
      {"2+3*4=", "20.0000"},
      {"10-4/3=", "2.0000"},
      {"2+3X4\r", "20.0000"},
      // After = a new chain starts; an operator after an operator replaces it.
      {"5+5=7+1=", "8.0000"},
      {"6+-2=", "4.0000"},
      {"-2^3=", "-8.0000"},
      // Percent: of the accumulator with + and -, a fraction otherwise.
      {"200+10%=", "220.00"},
      {"200-10%=", "180.00"},
      {"200x10%=", "20.0000"},
      // Display: up to four decimals to 100, cents and commas above.
      {"1/3=", "0.3333"},
      {"2/3=", "0.6667"},
      {"100.004+0=", "100.00"},
      {"99.99996+0=", "100.0000"},
      {"0.000001+0=", "0.0"},
      // Powers.
      {"2^10=", "1,024.00"},
      {"2^.5=", "1.4142"},
      {"0^5=", "0.0"},
      {"0.1^80=", "0.0"},
      // Dates: + and - read an entry with two points as month.day.year.
      {"0+1.15.95=", "1/15/95"},
      {"0+1.15.95-12.25.94=", "21.0000"},
      {"0+12.25.94+21=", "1/15/95"},
      {"0+1.15.95-7=", "1/ 8/95"},
      {"T-1.1.26=", "355.00"},
      // A date times anything is a plain number.
      {"0+1.2.00x1=", "36,526.00"},
      // Two dates added are no date.
      {"0+1.1.99+1.1.99=", "72,320.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Last(c.keys), Result(c.last));
  }
  // Twelve columns fill the tape but for one blank.
  EXPECT_EQ(Last("1234567.891+0="), " =1,234,567.89");
  // Beyond twelve columns the scientific form, rounded to what fits.
  EXPECT_EQ(Last("999999999999x9999999="), " =9.9999990E18");
  EXPECT_EQ(Last("0-999999999999="), " =-1.000000E12");
  Last("0.1^80=");
  EXPECT_DOUBLE_EQ(calc_->Accumulator(), 1e-32);
}

TEST_F(CalculatorTest, FailuresArePrintedOnTheTape) {
  const Case cases[] = {
      {"5/0=", "     ERROR"},     {"5/0.0000000000=", "     ERROR"},
      {"10^71=", "    OVERFLOW"}, {"10000000000x10000000000=", "    OVERFLOW"},
      {"1.2.3x", "  BAD NUMBER"}, {"5+13.40.95=", "    BAD DATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string last = Last(c.keys);
    EXPECT_EQ(last.size(), size_t(kTapeWidth));
    EXPECT_EQ(Rtrim(last), c.last);
  }
}

TEST_F(CalculatorTest, ErrorsLeaveTheAccumulator) {
  Last("7+1=5/0=");
  EXPECT_EQ(calc_->Tape().back(), "     ERROR    ");
  EXPECT_DOUBLE_EQ(calc_->Accumulator(), 5);
  Last("7+1=5/0+1=");
  EXPECT_DOUBLE_EQ(calc_->Accumulator(), 6);
  // Overflow clears it.
  Last("9^30=");
  EXPECT_EQ(Rtrim(calc_->Tape().back()), "    OVERFLOW");
  EXPECT_EQ(calc_->Accumulator(), 0);
  // Nothing on the display is ever INF or NaN.
  for (const char* keys : {"1e400+0=", "0/0=", "-8^.5=", "99999999999^99999999="}) {
    Last(keys);
    for (const std::string& line : calc_->Tape()) {
      EXPECT_EQ(line.find("inf"), std::string::npos) << keys;
      EXPECT_EQ(line.find("nan"), std::string::npos) << keys;
    }
    EXPECT_TRUE(std::isfinite(calc_->Accumulator())) << keys;
  }
}

TEST_F(CalculatorTest, NegativeBaseTakesTheSignOfAWholePower) {
  Last("0-2=^3=");
  EXPECT_DOUBLE_EQ(calc_->Accumulator(), -8);
  Last("0-2=^2=");
  EXPECT_DOUBLE_EQ(calc_->Accumulator(), 4);
  Last("0-2=^.5=");
  EXPECT_EQ(Rtrim(calc_->Tape().back()), "     ERROR");
  EXPECT_DOUBLE_EQ(calc_->Accumulator(), -2);
}

TEST_F(CalculatorTest, EntryHoldsTheDisplayWidth) {
  Last("1234567890123456");
  EXPECT_EQ(calc_->EntryLine(), "123456789012");
  Last("1.2.3.4");
  EXPECT_EQ(calc_->EntryLine(), "      1.2.34");
  Last("5%%1");
  EXPECT_EQ(calc_->EntryLine(), "          5%");
  EXPECT_FALSE(calc_->Press('%'));
  EXPECT_FALSE(calc_->Press('q'));
}

TEST_F(CalculatorTest, StartValueIsTheFirstResult) {
  Last("", 1500);
  ASSERT_EQ(calc_->Tape().size(), 1u);
  EXPECT_EQ(Rtrim(calc_->Tape()[0]), "  =   1,500.00");
  EXPECT_EQ(Rtrim(Last("+10%=", 1500)), "  =   1,650.00");
  // A date cell starts a date.
  const double day = DayNumberOf(Date{15, 1, 95});
  EXPECT_EQ(Rtrim(Last("+30=", day, true)), "  =    2/14/95");
  // No start value: no result line.
  Last("");
  EXPECT_TRUE(calc_->Tape().empty());
  EXPECT_FALSE(calc_->HasResult());
}

TEST_F(CalculatorTest, MemoryStoresRecallsAndIsShared) {
  Last("12x3=M");
  EXPECT_EQ(memory_.value, 36);
  EXPECT_EQ(Rtrim(calc_->MemoryLine()), "M=36.0000");
  // Storing 0 keeps what the memory held.
  Last("5-5=M");
  EXPECT_EQ(memory_.value, 36);
  // Another calculator (or the calendar) sees it.
  EXPECT_EQ(Rtrim(Last("R+4=")), "  =    40.0000");
  Last("0+1.15.95=M");
  EXPECT_TRUE(memory_.date);
  EXPECT_EQ(Rtrim(calc_->MemoryLine()), "M=1/15/95");
  EXPECT_EQ(Rtrim(Last("R-1.1.95=")), "  =    14.0000");
  memory_ = {};
  Last("");
  EXPECT_EQ(calc_->MemoryLine(), std::string(kTapeWidth, ' '));
}

TEST_F(CalculatorTest, TapeKeepsItsLatestLines) {
  std::string keys;
  for (int i = 0; i < 499; ++i) keys += "1+";
  Last(keys + "1=");
  EXPECT_LE(calc_->Tape().size(), kTapeKept);
  EXPECT_EQ(calc_->Tape().back(), "  =     500.00");
}

TEST_F(CalculatorTest, TodayIsADateEntry) {
  Last("T");
  EXPECT_EQ(calc_->EntryLine(), "    12/22/26");
  EXPECT_EQ(Rtrim(Last("T+10=")), "  =    1/ 1/27");
}

TEST_F(CalculatorTest, TinyDivisorEndingInSlashIsIgnored) {
  // The entry 0 typed before / is dropped: 8 stays and then / 2 applies.
  Last("8+0/2=");
  EXPECT_DOUBLE_EQ(calc_->Accumulator(), 4);
}

}  // namespace
}  // namespace qu
