#include "common/settings_guard.h"
#include "loans/calendar.h"
#include "loans/calendarcells.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "loans/rateconv.h"
#include "settings/settings.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

Date D(int y, int m, int d) {
  return Date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y - 1900)};
}

// Day differences from the C++ calendar, independent of the date module
// (the Gregorian and the program's leap years agree from 1901 to 2099).
long CivilDays(Date a, Date b) {
  using namespace std::chrono;
  auto sd = [](Date x) {
    return sys_days{year{1900 + x.year} / month{x.month} / day{x.day}};
  };
  return static_cast<long>((sd(a) - sd(b)).count());
}

std::string Show(Date d) {
  return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" +
         std::to_string(1900 + d.year);
}

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBasis(1);
    BeginComputation();
  }
  void UseBasis(int basis) {
    gSettings.basis = static_cast<uint8_t>(basis);
    RecomputeDaysPerYear();
  }

  test::SettingsGuard guard_;
  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
};

// --- 30/360 ---------------------------------------------------------------

struct Case360 {
  Date later, earlier;
  int days;  // expected 30/360 days
  const char* why;
};

TEST_F(CalendarTest, Basis360AppliesOneEndOfMonthCorrection) {
  const Case360 cases[] = {
      {D(2023, 2, 28), D(2023, 1, 31), 28, "earlier 31st counts as the 30th only"},
      {D(2023, 2, 15), D(2023, 1, 15), 30, "plain month"},
      {D(2023, 1, 31), D(2023, 1, 30), 0, "later 31st after a 30th counts as the 30th"},
      {D(2023, 3, 15), D(2023, 2, 28), 15, "end of February counts as the 30th"},
      {D(2024, 3, 15), D(2024, 2, 29), 15, "leap-year end of February"},
      {D(2024, 3, 28), D(2024, 2, 28), 28, "any February day above 27 counts as the 30th"},
      {D(2024, 3, 31), D(2024, 2, 29), 31, "February rule leaves a later 31st alone"},
      {D(2023, 6, 30), D(2023, 5, 31), 30, "31st to 30th"},
      {D(2023, 7, 31), D(2023, 5, 31), 60, "31st to 31st"},
      {D(2023, 7, 31), D(2023, 5, 29), 62, "a later 31st stays after an early day"},
      {D(2024, 1, 30), D(2023, 12, 31), 30, "across the year end"},
      {D(2053, 1, 15), D(2023, 1, 15), 10800, "thirty years"},
      {D(2023, 4, 10), D(2023, 4, 10), 0, "same date"},
  };
  for (const auto& c : cases) {
    long double t = YearsBetween(c.later, c.earlier, kAmortizationScreen);
    EXPECT_NEAR(static_cast<double>(t), c.days / 360.0, 1e-15) << c.why;
    long double back = YearsBetween(c.earlier, c.later, kPresentValueScreen);
    EXPECT_NEAR(static_cast<double>(back), -c.days / 360.0, 1e-15) << c.why << " (reversed)";
  }
}

TEST_F(CalendarTest, Basis360JanuaryToFebruaryMatchesTheWorkedSum) {
  // 1/12 - 3/360, plus 1/360 because the earlier date is a 31st.
  long double t = YearsBetween(D(1995, 2, 28), D(1995, 1, 31));
  EXPECT_NEAR(static_cast<double>(t), 1.0 / 12 - 3.0 / 360 + 1.0 / 360, 1e-16);
  EXPECT_NEAR(static_cast<double>(t), 28.0 / 360, 1e-16);
}

// --- day difference over D -----------------------------------------------

TEST_F(CalendarTest, DayDifferenceOverDaysPerYear) {
  const std::pair<Date, Date> spans[] = {
      {D(2024, 1, 1), D(2023, 1, 1)},   {D(2000, 3, 1), D(2000, 2, 1)},
      {D(2031, 7, 4), D(1999, 12, 31)}, {D(1901, 1, 1), D(1900, 1, 1)},
      {D(2023, 5, 5), D(2023, 5, 5)},
  };
  struct Group {
    int basis;
    int screen;
    double days;
  };
  const Group groups[] = {
      {2, kAmortizationScreen, 360},  {2, kPresentValueScreen, 360},
      {2, kArbitraryLoanScreen, 360}, {0, kPresentValueScreen, 365.25},
      {0, kChronologicalScreen, 365.25}, {0, kInvestmentScreen, 365.25},
      {0, kNoScreen, 365.25},
  };
  for (const auto& g : groups) {
    UseBasis(g.basis);
    for (auto [a, b] : spans) {
      double expected = CivilDays(a, b) / g.days;
      EXPECT_NEAR(static_cast<double>(YearsBetween(a, b, g.screen)), expected, 1e-15)
          << Show(a) << " - " << Show(b) << " basis " << g.basis << " screen " << g.screen;
      EXPECT_NEAR(static_cast<double>(YearsBetween(b, a, g.screen)), -expected, 1e-15);
    }
  }
}

TEST_F(CalendarTest, ActiveScreenPicksTheGroup) {
  UseBasis(0);
  int saved = activeScreen;
  activeScreen = kMortgageScreen;
  long double loan = YearsBetween(D(2025, 1, 1), D(2023, 12, 31));
  activeScreen = kChronologicalScreen;
  long double value = YearsBetween(D(2025, 1, 1), D(2023, 12, 31));
  activeScreen = saved;
  EXPECT_NEAR(static_cast<double>(loan), 1 + 1.0 / 365, 1e-15);
  EXPECT_NEAR(static_cast<double>(value), 367 / 365.25, 1e-15);
}

// --- actual/actual ----------------------------------------------------------

struct CaseActual {
  Date later, earlier;
  double years;
  const char* why;
};

TEST_F(CalendarTest, Basis365OnLoanScreensSplitsByCalendarYear) {
  UseBasis(0);
  const CaseActual cases[] = {
      {D(2025, 1, 1), D(2023, 12, 31), 1 + 1.0 / 365, "each day of the leap year is 1/366"},
      {D(2024, 12, 31), D(2024, 1, 1), 365.0 / 366, "within a leap year"},
      {D(2023, 12, 31), D(2023, 1, 1), 364.0 / 365, "within a common year"},
      {D(2024, 7, 1), D(2023, 7, 1), 184.0 / 365 + 182.0 / 366, "half and half"},
      {D(2003, 10, 10), D(1999, 3, 15), 3 + 292.0 / 365 + 282.0 / 365, "several years"},
      {D(2000, 3, 1), D(1999, 12, 31), 1.0 / 365 + 60.0 / 366, "into 2000, a leap year"},
      {D(1901, 1, 1), D(1900, 1, 1), 1.0, "1900 is a common year"},
  };
  for (int screen : {kMortgageScreen, kAmortizationScreen, kArbitraryLoanScreen}) {
    for (const auto& c : cases) {
      EXPECT_NEAR(static_cast<double>(YearsBetween(c.later, c.earlier, screen)), c.years, 1e-15)
          << c.why << " screen " << screen;
      EXPECT_NEAR(static_cast<double>(YearsBetween(c.earlier, c.later, screen)), -c.years, 1e-15)
          << c.why;
    }
  }
}

// --- day counts and moves ---------------------------------------------------

TEST_F(CalendarTest, DayCountByBasis) {
  EXPECT_EQ(DayCount(D(1995, 3, 17)), 95 * 360 + 3 * 30 + 17);
  EXPECT_EQ(DayCount(D(1995, 3, 31)) - DayCount(D(1995, 3, 1)), 30);
  for (int basis : {0, 2}) {
    UseBasis(basis);
    EXPECT_EQ(DayCount(D(1900, 1, 1)), 1);
    EXPECT_EQ(DayCount(D(2000, 1, 1)), 36525);
    EXPECT_EQ(DayCount(D(2024, 3, 1)) - DayCount(D(2024, 2, 1)), 29);
  }
}

struct MoveCase {
  Date from;
  long double years;
  Date to;
  const char* why;
};

TEST_F(CalendarTest, AddYearsOn360Basis) {
  const MoveCase cases[] = {
      {D(2023, 1, 31), 1.0L, D(2024, 1, 31), "whole year"},
      {D(2023, 1, 15), 0.5L, D(2023, 7, 15), "half year"},
      {D(2023, 1, 20), 0.25L + 10 / 360.0L, D(2023, 4, 30), "months and days"},
      {D(2023, 1, 25), 10 / 360.0L, D(2023, 2, 5), "a day above 30 moves into the next month"},
      {D(2023, 3, 31), 0.25L, D(2023, 6, 30), "clamped to the month"},
      {D(2023, 11, 10), 0.25L, D(2024, 2, 10), "months carry into the year"},
      {D(2023, 2, 10), -0.25L, D(2022, 11, 10), "backwards through the floor"},
      {D(2023, 6, 15), -2.0L, D(2021, 6, 15), "whole years back"},
      {D(2024, 2, 29), 1.0L, D(2025, 2, 28), "29 February in a common year"},
      {D(2023, 1, 31), 10 / 360.0L, D(2023, 2, 10), "a 31st counts as the 30th when days are added"},
      {D(2023, 1, 30), 1 / 360.0L, D(2023, 2, 1), "the 30th plus one day"},
      {D(2023, 12, 31), 2.0L, D(2025, 12, 31), "a 31st keeps its place over whole years"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddYears(c.from, c.years), c.to) << c.why << ": " << Show(AddYears(c.from, c.years));
  }
  EXPECT_TRUE(rec_.shown.empty());
}

TEST_F(CalendarTest, AddYearsByDaysOnOtherBases) {
  struct Case {
    int basis;
    Date from;
    long double years;
    long days;
  };
  const Case cases[] = {
      {0, D(2000, 1, 1), 1.0L, 365},     {0, D(2001, 1, 1), 4.0L, 1461},
      {0, D(2001, 1, 1), 0.5L, 183},     {0, D(2010, 6, 1), -1.0L, -365},
      {2, D(2000, 1, 1), 1.0L, 360},     {2, D(2020, 5, 5), 0.25L, 90},
  };
  for (const auto& c : cases) {
    UseBasis(c.basis);
    Date to = AddYears(c.from, c.years);
    ASSERT_TRUE(IsValidDate(to)) << Show(c.from);
    EXPECT_EQ(CivilDays(to, c.from), c.days) << Show(c.from) << " basis " << c.basis;
  }
}

TEST_F(CalendarTest, TimePeriodTooLongShowsOnceAndLeavesTheDate) {
  Date d = D(2000, 5, 5);
  EXPECT_EQ(AddYears(d, 129), d);
  EXPECT_EQ(AddYears(d, -129), d);
  EXPECT_EQ(AddYears(d, 200), d);
  EXPECT_EQ(rec_.shown, std::vector<std::string>{"Error - time period too long."});
  EXPECT_TRUE(calcAborted);
  // 128 itself is allowed.
  BeginComputation();
  EXPECT_EQ(AddYears(D(1950, 1, 1), 128), D(2078, 1, 1));
  EXPECT_EQ(rec_.shown.size(), 1u);
}

TEST_F(CalendarTest, MovesFromOrBeyondValidDatesGiveInvalidDates) {
  EXPECT_EQ(AddYears(BlankDate(), 1).month, kInvalidMonth);
  EXPECT_EQ(AddDays(BlankDate(), 1).month, kInvalidMonth);
  EXPECT_EQ(AddDays(Date{1, kInvalidMonth, 90}, 1).month, kInvalidMonth);
  // Past the last year a date holds.
  EXPECT_EQ(AddYears(D(2150, 1, 1), 110).month, kInvalidMonth);
  EXPECT_EQ(AddDays(D(1900, 1, 1), -1).month, kInvalidMonth);
  EXPECT_EQ(AddDays(D(2000, 1, 1), 100000000L).month, kInvalidMonth);
}

TEST_F(CalendarTest, AddDaysMatchesTheCivilCalendar) {
  const std::pair<Date, long> cases[] = {
      {D(2024, 2, 28), 1}, {D(2023, 2, 28), 1}, {D(1999, 12, 31), 1}, {D(2000, 3, 1), -1},
      {D(1995, 1, 5), 10000}, {D(2050, 6, 30), -20000}, {D(2023, 1, 1), 0},
  };
  for (auto [from, n] : cases) {
    Date to = AddDays(from, n);
    ASSERT_TRUE(IsValidDate(to)) << Show(from) << " + " << n;
    EXPECT_EQ(CivilDays(to, from), n) << Show(from) << " + " << n;
  }
}

TEST_F(CalendarTest, CompareDates) {
  struct Case {
    Date a, b;
    int result;
  };
  const Case cases[] = {
      {D(2023, 1, 2), D(2023, 1, 1), 1},  {D(2023, 1, 1), D(2023, 1, 2), -1},
      {D(2023, 2, 1), D(2023, 1, 31), 1}, {D(2022, 12, 31), D(2023, 1, 1), -1},
      {D(2023, 1, 1), D(2023, 1, 1), 0},  {BlankDate(), D(2149, 12, 1), 1},
      {D(1900, 1, 1), BlankDate(), -1},   {BlankDate(), BlankDate(), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareDates(c.a, c.b), c.result) << Show(c.a) << " vs " << Show(c.b);
}

TEST_F(CalendarTest, IsMonthEnd) {
  struct Case {
    Date d;
    int freq;
    bool end;
  };
  const Case cases[] = {
      {D(2023, 2, 28), 12, true},  {D(2024, 2, 28), 12, false}, {D(2024, 2, 29), 12, true},
      {D(2023, 4, 30), 12, true},  {D(2023, 5, 30), 12, false}, {D(2023, 5, 31), 1, true},
      {D(2023, 3, 15), 24, true},  {D(2023, 3, 15), 12, false}, {D(2023, 3, 31), 24, true},
      {D(2023, 3, 16), 24, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMonthEnd(c.d, c.freq), c.end) << Show(c.d) << " " << c.freq;
}

// --- century pivot ---------------------------------------------------------

TEST_F(CalendarTest, PivotRereadingMovesOnlyYearsThatChangeCentury) {
  struct Case {
    Date d;
    int oldPivot, newPivot;
    Date to;
    const char* why;
  };
  const Case cases[] = {
      {D(1955, 3, 1), 50, 60, D(2055, 3, 1), "55 moves into the 21st century"},
      {D(2055, 3, 1), 60, 50, D(1955, 3, 1), "and back"},
      {D(1965, 3, 1), 50, 60, D(1965, 3, 1), "65 stays in the 20th"},
      {D(2045, 3, 1), 50, 60, D(2045, 3, 1), "45 stays in the 21st"},
      {D(2055, 3, 1), 50, 60, D(2055, 3, 1), "not where the old pivot put 55"},
      {D(1945, 3, 1), 50, 60, D(1945, 3, 1), "not where the old pivot put 45"},
      {D(1996, 2, 29), 0, 99, D(2096, 2, 29), "leap day to a leap year"},
      {D(2149, 12, 1), 50, 60, D(2149, 12, 1), "the open-ended date"},
      {BlankDate(), 50, 60, BlankDate(), "blank"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RereadUnderPivot(c.d, c.oldPivot, c.newPivot), c.to) << c.why;
}

// --- convention changes on the worksheet -----------------------------------

class ConventionChangeTest : public CalendarTest {
 protected:
  void SetUp() override {
    CalendarTest::SetUp();
    InitWorksheet();
  }
  void TearDown() override { InitWorksheet(); }
};

TEST_F(ConventionChangeTest, TypedLoanRatesKeepTheirNumber) {
  for (int field : {11, 44}) {
    int block = Field(field).block;
    ASSERT_GT(block, 0) << field;
    ASSERT_TRUE(EnsureLines(block, 3));
    // Without a Per Yr of its own a Chronological line follows ratePeriods.
    if (field == 44) BlankSlot(1, 49);
    long double typed = 0.09L;
    long double delta = TrueRateFromView(typed, kLoanRateView, 12);
    SetCellNumber(1, field, kLoanRateView, static_cast<double>(delta));
    SetCellNumber(2, field, kTrueRateView, 0.05);
    SetCellNumber(3, field, kEffectiveRateView, 0.06);

    ReexpressRates(12, 4);

    CellValue c1 = GetCell(1, field);
    EXPECT_EQ(c1.status, kLoanRateView);
    EXPECT_NEAR(static_cast<double>(TrueRateToView(c1.value, kLoanRateView, 4)), 0.09, 1e-15)
        << field;
    EXPECT_NEAR(c1.value, 4 * std::log1p(0.09 / 4), 1e-15) << field;
    EXPECT_EQ(GetCell(2, field).value, 0.05) << "a typed true rate stays";
    EXPECT_EQ(GetCell(3, field).value, 0.06) << "a typed effective rate stays";
  }
}

TEST_F(ConventionChangeTest, TypedRatesReadTheSameInTheCellsAfterAChange) {
  // What the cells show (the worksheet's own views) is the reference.
  struct Step {
    int from, to;
  };
  const Step steps[] = {{12, 2}, {2, 64}, {64, 130}, {130, 12}};
  int pvBlock = Field(11).block, chrBlock = Field(44).block;
  ASSERT_TRUE(EnsureLines(pvBlock, 1));
  ASSERT_TRUE(EnsureLines(chrBlock, 2));
  gSettings.ratePeriods = 12;
  uint8_t form = 0;
  SetCellNumber(1, 11, kLoanRateView, StoredFromPercentView(1, 12, 0.085, form));
  SetCellNumber(1, 44, kLoanRateView, StoredFromPercentView(1, 45, 0.07, form));
  // A Chronological line with its own Per Yr of 4.
  SetCellNumber(2, 49, kEnteredStatus, 4);
  SetCellNumber(2, 44, kLoanRateView, StoredFromPercentView(2, 45, 0.06, form));
  for (const auto& s : steps) {
    gSettings.ratePeriods = static_cast<uint8_t>(s.to);
    double before = GetCell(2, 44).value;
    ReexpressRates(s.from, s.to);
    EXPECT_NEAR(PercentViewValue(1, 12), 0.085, 1e-12) << s.from << "->" << s.to;
    EXPECT_NEAR(PercentViewValue(1, 45), 0.07, 1e-12) << s.from << "->" << s.to;
    EXPECT_NEAR(PercentViewValue(2, 45), 0.06, 1e-12) << s.from << "->" << s.to;
    if (s.from < kDailyCode && s.to < kDailyCode) {
      EXPECT_EQ(GetCell(2, 44).value, before) << "the line's own Per Yr stays in force";
    }
  }
}

TEST_F(ConventionChangeTest, DatesOfTheDateScreensAreReread) {
  // Every date field of the Present Value, Chronological and Amortization
  // screens with one date that moves and one that does not.
  int checked = 0;
  for (int kind : {kPresentValueScreen, kChronologicalScreen, kAmortizationScreen}) {
    auto [first, last] = ScreenBlocks(kind);
    for (int field = 1; field <= kFieldCount; ++field) {
      const FieldDef& f = Field(field);
      if (f.format != kDateFormat || f.block < first || f.block > last) continue;
      ASSERT_TRUE(EnsureLines(f.block, 2));
      SetCellDate(1, field, kEnteredStatus, D(1955, 6, 1));
      SetCellDate(2, field, kEnteredStatus, D(1975, 6, 1));
      ++checked;
    }
  }
  ASSERT_GT(checked, 0);
  RereadCenturyDates(50, 60);
  for (int kind : {kPresentValueScreen, kChronologicalScreen, kAmortizationScreen}) {
    auto [first, last] = ScreenBlocks(kind);
    for (int field = 1; field <= kFieldCount; ++field) {
      const FieldDef& f = Field(field);
      if (f.format != kDateFormat || f.block < first || f.block > last) continue;
      EXPECT_EQ(GetCell(1, field).date, D(2055, 6, 1)) << "field " << field;
      EXPECT_EQ(GetCell(1, field).status, kEnteredStatus) << "field " << field;
      EXPECT_EQ(GetCell(2, field).date, D(1975, 6, 1)) << "field " << field;
    }
  }
}

TEST_F(ConventionChangeTest, OtherScreensKeepTheirDates) {
  // The Investment and Arbitrary loan screens' dates are not re-read.
  auto inDateScreens = [](int block) {
    for (int kind : {kPresentValueScreen, kChronologicalScreen, kAmortizationScreen}) {
      auto [first, last] = ScreenBlocks(kind);
      if (block >= first && block <= last) return true;
    }
    return false;
  };
  std::vector<int> fields;
  for (int kind : {kInvestmentScreen, kArbitraryLoanScreen}) {
    auto [first, last] = ScreenBlocks(kind);
    for (int field = 1; field <= kFieldCount; ++field) {
      const FieldDef& f = Field(field);
      if (f.format == kDateFormat && f.block >= first && f.block <= last && !inDateScreens(f.block))
        fields.push_back(field);
    }
  }
  ASSERT_FALSE(fields.empty());
  for (int field : fields) {
    ASSERT_TRUE(EnsureLines(Field(field).block, 1));
    SetCellDate(1, field, kEnteredStatus, D(1955, 6, 1));
  }
  RereadCenturyDates(50, 60);
  for (int field : fields) EXPECT_EQ(GetCell(1, field).date, D(1955, 6, 1)) << field;
}

}  // namespace
}  // namespace qu
