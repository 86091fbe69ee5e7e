// The month grid and the calendar's moves against the civil calendar of
// std::chrono, and the days between two dates against their day numbers.
#include "tools/monthview.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qu {
namespace {

namespace chr = std::chrono;

Date D(int y, int m, int d) { return Date{uint8_t(d), uint8_t(m), uint8_t(y - 1900)}; }

chr::sys_days Civil(Date d) {
  return chr::year{d.year + 1900} / chr::month{unsigned(d.month)} / chr::day{unsigned(d.day)};
}

TEST(MonthGrid, EveryMonthFrom1901To2091MatchesTheCivilCalendar) {
  for (int y = 1901; y <= 2091; ++y) {
    for (int m = 1; m <= 12; ++m) {
      SCOPED_TRACE(std::to_string(m) + "/" + std::to_string(y));
      const chr::year_month ym{chr::year{y}, chr::month{unsigned(m)}};
      const unsigned length = unsigned((ym / chr::last).day());
      const unsigned firstWeekday = chr::weekday{chr::sys_days{ym / 1}}.c_encoding();  // 0 Sunday
      const std::vector<MonthWeek> weeks = MonthGrid(D(y, m, 15));
      ASSERT_FALSE(weeks.empty());
      // The 1st sits under its weekday, and the days before it are the
      // previous month's last ones, dimmed.
      ASSERT_EQ(weeks[0][firstWeekday].day, 1);
      EXPECT_TRUE(weeks[0][firstWeekday].inMonth);
      for (unsigned i = 0; i < firstWeekday; ++i) EXPECT_FALSE(weeks[0][i].inMonth);
      // Every cell's day number is its civil date's, the month's days run
      // 1..length in order, and only whole weeks that hold them are shown.
      unsigned inMonth = 0;
      const chr::sys_days base = chr::sys_days{ym / 1} - chr::days{firstWeekday};
      for (size_t w = 0; w < weeks.size(); ++w) {
        for (size_t i = 0; i < 7; ++i) {
          const MonthCell& c = weeks[w][i];
          const chr::year_month_day civil{base + chr::days{long(w * 7 + i)}};
          EXPECT_EQ(c.day, int(unsigned(civil.day())));
          EXPECT_EQ(c.inMonth, civil.month() == ym.month());
          if (c.inMonth) {
            EXPECT_EQ(c.day, int(++inMonth));
          }
          if (c.dayNumber >= kFirstDateOfDay && c.dayNumber <= kLastDateOfDay) {
            EXPECT_EQ(Civil(DateOf(c.dayNumber)), base + chr::days{long(w * 7 + i)});
          }
        }
      }
      EXPECT_EQ(inMonth, length);
      EXPECT_EQ(weeks.size(), (firstWeekday + length + 6) / 7);
      EXPECT_EQ(DaysInMonth(D(y, m, 1)), int(length));
    }
  }
}

TEST(MonthGrid, JanuaryOf1900StartsOnMondayAfterADimmedThirtyFirst) {
  const std::vector<MonthWeek> weeks = MonthGrid(D(1900, 1, 1));
  EXPECT_EQ(weeks[0][0].day, 31);
  EXPECT_FALSE(weeks[0][0].inMonth);
  EXPECT_EQ(weeks[0][1].day, 1);
  EXPECT_EQ(weeks[0][1].dayNumber, 1);
}

TEST(DaysBetween, IsTheDifferenceOfDayNumbersAndOfCivilDays) {
  const Date dates[] = {D(1900, 1, 1), D(1900, 2, 28), D(1900, 3, 1), D(1904, 2, 29), D(1999, 12, 31),
                        D(2000, 1, 1),  D(2000, 2, 29), D(2024, 7, 4), D(2091, 8, 26)};
  for (Date a : dates) {
    for (Date b : dates) {
      EXPECT_EQ(DaysBetween(a, b), DayNumberOf(b) - DayNumberOf(a));
      // 1900 was no leap year, so the civil calendar holds for all of these.
      EXPECT_EQ(DaysBetween(a, b), (Civil(b) - Civil(a)).count());
    }
  }
  EXPECT_EQ(DaysBetween(D(1900, 1, 1), D(2091, 8, 26)), kLastDateOfDay - kFirstDateOfDay);
}

TEST(CalendarPosition, MovesByDayWeekMonthAndYear) {
  struct Case {
    Date from;
    int days, months;
    Date to;
  } cases[] = {
      {D(1994, 12, 31), 1, 0, D(1995, 1, 1)},   // right from the last of December
      {D(1995, 1, 1), -1, 0, D(1994, 12, 31)},
      {D(2000, 2, 26), 7, 0, D(2000, 3, 4)},    // a week across a leap day
      {D(1995, 3, 15), 0, -1, D(1995, 2, 15)},
      {D(1995, 12, 15), 0, 1, D(1996, 1, 15)},
      {D(1996, 2, 29), 0, 12, D(1997, 2, 28)},  // no 29 February in 1997
      {D(1995, 1, 31), 0, 1, D(1995, 2, 28)},
      // The range's ends: nothing before 1 January 1900 or after 26 August 2091.
      {D(1900, 1, 1), -1, 0, D(1900, 1, 1)},
      {D(1900, 6, 10), 0, -12, D(1900, 6, 10)},  // the year stays 1900
      {D(1900, 1, 10), 0, -1, D(1900, 12, 10)},
      {D(2091, 8, 26), 1, 0, D(2091, 8, 26)},
      {D(2091, 3, 30), 0, 12, D(2091, 8, 26)},
      {D(2091, 8, 20), 7, 0, D(2091, 8, 26)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DateText(c.from) + " " + std::to_string(c.days) + " " + std::to_string(c.months));
    CalendarPosition p(DayNumberOf(c.from));
    if (c.days) p.MoveDays(c.days);
    if (c.months) p.MoveMonths(c.months);
    EXPECT_EQ(p.date(), c.to);
  }
}

TEST(CalendarPosition, MonthMovesKeepTheDayAShortMonthLacks) {
  CalendarPosition p(DayNumberOf(D(1995, 1, 31)));
  p.MoveMonths(1);
  EXPECT_EQ(p.date(), D(1995, 2, 28));
  p.MoveMonths(1);
  EXPECT_EQ(p.date(), D(1995, 3, 31));
  p.MoveMonths(1);
  EXPECT_EQ(p.date(), D(1995, 4, 30));
  // A day move starts a new day to keep.
  p.MoveDays(-1);
  p.MoveMonths(1);
  EXPECT_EQ(p.date(), D(1995, 5, 29));
}

TEST(CalendarPosition, AMoveCutShortAtTheRangeSaysSo) {
  CalendarPosition p(DayNumberOf(D(2091, 8, 25)));
  EXPECT_TRUE(p.MoveDays(1));
  EXPECT_FALSE(p.MoveDays(1));
  EXPECT_FALSE(p.MoveMonths(12));
  EXPECT_EQ(p.dayNumber(), kLastDateOfDay);
  CalendarPosition q(-5);
  EXPECT_EQ(q.dayNumber(), kFirstDateOfDay);
  EXPECT_FALSE(q.MoveMonths(-1));
  EXPECT_TRUE(q.MoveMonths(1));
}

}  // namespace
}  // namespace qu
