// The pop-up calendar over a data screen: it starts on the date of the
// current cell, moves, pastes the chosen date back as an entered value, and
// leaves everything outside that cell exactly as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/program.h"

namespace qu {
namespace {

using test::Dump;
using test::Trim;

// The Amortization screen's first line is row 6; its Loan Date cell 15-22.
constexpr int kDateRow = 6, kDateCol = 15, kDateWidth = 8;
// The window's text rows 11..19, columns 29..51; the day grid from 30.
constexpr int kTitleRow = 11, kFirstWeekRow = 13, kBottomRow = 19, kGridCol = 30;
// A loan date typed into the cell and stored, the cursor back on it.
constexpr char kLoanDate[] = "<Tab>122594<Tab><S-Tab>";

class CalendarScreen : public ::testing::Test {
 protected:
  std::vector<Dump> Run(const std::string& keys) {
    return test::RunHeadless({"--today", "2026-12-22", "--screen", "4", "--attrs", "--keys", keys},
                             root_.path());
  }
  static std::string Text(const Dump& d, int row, int col, int width) {
    return test::Columns(d[size_t(row - 1)], col, width);
  }
  static std::string Attrs(const Dump& d, int row, int col, int width) {
    return d[size_t(25 + row - 1)].substr(size_t(2 * (col - 1)), size_t(2 * width));
  }
  // Every cell of both halves of the dump other than the date cell.
  static void ExpectSameOutsideCell(const Dump& a, const Dump& b) {
    ASSERT_EQ(a.size(), 50u);
    ASSERT_EQ(b.size(), 50u);
    for (int row = 1; row <= 25; ++row) {
      SCOPED_TRACE(row);
      if (row != kDateRow) {
        EXPECT_EQ(a[size_t(row - 1)], b[size_t(row - 1)]);
        EXPECT_EQ(a[size_t(25 + row - 1)], b[size_t(25 + row - 1)]);
        continue;
      }
      EXPECT_EQ(Text(a, row, 1, kDateCol - 1), Text(b, row, 1, kDateCol - 1));
      EXPECT_EQ(Text(a, row, kDateCol + kDateWidth, 80), Text(b, row, kDateCol + kDateWidth, 80));
      EXPECT_EQ(Attrs(a, row, 1, kDateCol - 1), Attrs(b, row, 1, kDateCol - 1));
      EXPECT_EQ(Attrs(a, row, kDateCol + kDateWidth, 80 - kDateCol - kDateWidth + 1),
                Attrs(b, row, kDateCol + kDateWidth, 80 - kDateCol - kDateWidth + 1));
    }
  }
  // The grid column of a weekday (0 Sunday) and the row of a week (0 first).
  static int DayCol(int weekday) { return kGridCol + 3 * weekday; }

  test::TempDir root_{"qu_cal"};
};

TEST_F(CalendarScreen, StartsOnTheCellsDateWithTheDayMarked) {
  const std::vector<Dump> d = Run(std::string(kLoanDate) + "<A-d><Dump>");
  ASSERT_GE(d.size(), 1u);
  const Dump& shown = d[0];
  EXPECT_EQ(Trim(Text(shown, kTitleRow, 29, 23)), "December, 1994");
  EXPECT_EQ(Text(shown, kTitleRow + 1, kGridCol, 21), " S  M  T  W  T  F  S ");
  // 1 December 1994 was a Thursday; the last days of November fill the week.
  EXPECT_EQ(Text(shown, kFirstWeekRow, kGridCol, 21), "27 28 29 30  1  2  3 ");
  EXPECT_EQ(Attrs(shown, kFirstWeekRow, DayCol(0), 3), "303030");
  EXPECT_EQ(Attrs(shown, kFirstWeekRow, DayCol(4), 3), "3F3F3F");
  // The 25th, a Sunday in the fifth week, inverted.
  EXPECT_EQ(Text(shown, kFirstWeekRow + 4, DayCol(0), 3), "25 ");
  EXPECT_EQ(Attrs(shown, kFirstWeekRow + 4, DayCol(0), 3), "404040");
  EXPECT_EQ(Attrs(shown, kFirstWeekRow + 4, DayCol(1), 3), "3F3F3F");
  EXPECT_EQ(Text(shown, kBottomRow, 35, 8), "12/25/94");
  EXPECT_EQ(Text(shown, 25, 1, 8), " ←→∙Day ");
}

TEST_F(CalendarScreen, MovesAndPastesTheDateAsAnEnteredValue) {
  struct Case {
    const char* keys;
    const char* title;
    const char* pasted;
  } cases[] = {
      {"<Right><Right><Right><Right><Right><Right><Right>", "January, 1995", " 1/ 1/95"},
      {"<Down>", "January, 1995", " 1/ 1/95"},
      {"<PgDn><PgDn><End>", "February, 1996", " 2/25/96"},
      {"<Home><Home><PgUp>", "November, 1992", "11/25/92"},
      {"<Left><Up>", "December, 1994", "12/17/94"},
      {"01/31/30<Enter><PgDn>", "February, 2030", " 2/28/30"},
  };
  const std::vector<Dump> before = Run(std::string(kLoanDate) + "<Dump>");
  ASSERT_EQ(before.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::vector<Dump> d = Run(std::string(kLoanDate) + "<A-d>" + c.keys + "<Dump><Enter><Dump>");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(Trim(Text(d[0], kTitleRow, 29, 23)), c.title);
    EXPECT_EQ(Text(d[1], kDateRow, kDateCol, kDateWidth), c.pasted);
    ExpectSameOutsideCell(before[0], d[1]);
    // An entered value: the attribute of a typed date stored with Tab.
    EXPECT_EQ(Attrs(d[1], kDateRow, kDateCol, kDateWidth), Attrs(before[0], kDateRow, kDateCol, kDateWidth));
  }
}

TEST_F(CalendarScreen, EscapeLeavesTheScreenExactlyAsItWas) {
  const std::vector<Dump> d =
      Run(std::string(kLoanDate) + "<Dump><A-d><PgDn><Right>M<Home>99<Esc><Dump><Esc><Dump>");
  ASSERT_EQ(d.size(), 4u);
  // Esc first ends the typing, then closes the window.
  EXPECT_EQ(Trim(Text(d[1], kTitleRow, 29, 23)), "January, 1994");
  EXPECT_EQ(d[2], d[0]);
}

TEST_F(CalendarScreen, TheMemoryKeepsADateAndCountsTheDaysFromIt) {
  // M on 25 December 1994, then 10 days on: "+10d"; R goes back to it.
  const std::vector<Dump> d =
      Run(std::string(kLoanDate) + "<A-d>M<Down><Right><Right><Right><Dump>R<Dump>");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(Text(d[0], kBottomRow, 35, 8), " 1/ 4/95");
  EXPECT_EQ(Trim(Text(d[0], kBottomRow, 44, 8)), "+10d");
  EXPECT_EQ(Text(d[1], kBottomRow, 35, 8), "12/25/94");
  EXPECT_EQ(Trim(Text(d[1], kBottomRow, 44, 8)), "+0d");
}

TEST_F(CalendarScreen, StaysWithinTheRangeOfDates) {
  struct Case {
    const char* keys;
    const char* bottom;
  } cases[] = {
      {"08202091<Enter><Down><Right><Right><End>", " 8/26/91"},
      {"1/2/1900<Enter><Left><Left><Up><PgUp>", "12/ 1/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::vector<Dump> d = Run(std::string(kLoanDate) + "<A-d>" + c.keys + "<Dump>");
    ASSERT_GE(d.size(), 1u);
    EXPECT_EQ(Text(d[0], kBottomRow, 35, 8), c.bottom);
  }
  // A typed date past the range is refused with its reason; the calendar stays.
  const std::vector<Dump> d = Run(std::string(kLoanDate) + "<A-d>9/1/2091<Enter><Dump><Esc><Dump>");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(Trim(Text(d[0], 25, 1, 80)), "\"9/1/2091\" is not a date from 1/1/1900 to 8/26/2091.");
  EXPECT_EQ(Trim(Text(d[0], kTitleRow, 29, 23)), "December, 1994");
  EXPECT_EQ(Text(d[1], kBottomRow, 35, 8), "9/1/2091");
}

TEST_F(CalendarScreen, OpensFromTheMenuOnTodayWithoutADateCell) {
  // On the Amount cell the calendar starts on today; Enter pastes nothing.
  const std::vector<Dump> d = Run("<Dump><Click:1,28><Click:13,28><Dump><Enter><Dump>");
  ASSERT_GE(d.size(), 3u);
  EXPECT_EQ(Trim(Text(d[1], kTitleRow, 29, 23)), "December, 2026");
  EXPECT_EQ(Text(d[1], kBottomRow, 35, 8), "12/22/26");
  EXPECT_EQ(d[2], d[0]);
}

TEST(CalendarOverTheMainMenu, OpensOnTodayAndLeavesTheMenuAsItWas) {
  test::TempDir root("qu_cal");
  const std::vector<Dump> d = test::RunHeadless(
      {"--today", "2026-12-22", "--attrs", "--keys", "<Dump><A-d><Dump><Right><Enter><Dump>"}, root.path());
  ASSERT_GE(d.size(), 3u);
  EXPECT_EQ(Trim(test::Columns(d[1][size_t(kTitleRow - 1)], 29, 23)), "December, 2026");
  EXPECT_NE(d[1], d[0]);
  EXPECT_EQ(d[2], d[0]);
}

}  // namespace
}  // namespace qu
