// The calendar window on a console of its own: where it starts, the shared
// memory, the monochrome marking of the day, and the screen it gives back.
#include "tools/calendarwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/toolmemory.h"
#include "worksheet/headless_console.h"

namespace qu {
namespace {

using testing::FillPattern;
using testing::HeadlessConsole;
using testing::Snapshot;

Date D(int y, int m, int d) { return Date{uint8_t(d), uint8_t(m), uint8_t(y - 1900)}; }

class CalendarWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitToday(CivilDate{2026, 12, 22});
    SharedToolMemory() = ToolMemory{};
  }
  void TearDown() override { SharedToolMemory() = ToolMemory{}; }
  static CalendarResult Run(const std::string& keys, double start) {
    HeadlessConsole con(keys);
    return RunCalendar(start);
  }
};

TEST_F(CalendarWindowTest, StartsOnTodayWhenTheCellHoldsNoDateOfTheRange) {
  const double starts[] = {0, -1, 70001, 12.5, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  for (double s : starts) {
    SCOPED_TRACE(s);
    const CalendarResult r = Run("<Enter>", s);
    EXPECT_TRUE(r.pasted);
    EXPECT_EQ(r.date, D(2026, 12, 22));
  }
  EXPECT_EQ(Run("<Enter>", 70000).date, D(2091, 8, 26));
  EXPECT_FALSE(Run("<Right><Esc>", 70000).pasted);
}

TEST_F(CalendarWindowTest, TheMemoryHoldsTheDayNumberAndRecallsOnlyADate) {
  const double christmas = DayNumberOf(D(1994, 12, 25));
  Run("M<Esc>", christmas);
  EXPECT_EQ(SharedToolMemory().value, christmas);
  EXPECT_TRUE(SharedToolMemory().date);
  EXPECT_EQ(Run("<PgDn><PgDn>R<Enter>", christmas).date, D(1994, 12, 25));
  // A plain number the calculator left there is no date to go to.
  SharedToolMemory() = ToolMemory{christmas, false};
  EXPECT_EQ(Run("<PgDn>R<Enter>", christmas).date, D(1995, 1, 25));
  // Nor is a date flag on a number past the range.
  SharedToolMemory() = ToolMemory{80000, true};
  EXPECT_EQ(Run("<PgDn>R<Enter>", christmas).date, D(1995, 1, 25));
}

TEST_F(CalendarWindowTest, TypedDatesMoveThereAndEscapeLeavesTheTyping) {
  EXPECT_EQ(Run("7-4-76<Enter><Enter>", 1).date, D(1976, 7, 4));
  EXPECT_EQ(Run("07041776<Del><Esc><Right><Enter>", 1).date, D(1900, 1, 2));
}

TEST_F(CalendarWindowTest, GivesBackTheScreenItCoveredInColourAndMonochrome) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    HeadlessConsole con("<Dump><Right><Esc>");
    Con().SetColorMode(colour);
    FillPattern(3);
    const std::vector<Cell> before = Snapshot();
    RunCalendar(DayNumberOf(D(1995, 1, 1)));
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(CalendarWindowTest, MonochromeMarksTheDayVisibly) {
  HeadlessConsole con("<Right><Esc>");
  Con().SetColorMode(false);
  RunCalendar(DayNumberOf(D(1995, 1, 1)));
  // 2 January 1995, a Monday in the first week (row 13, columns 33..35).
  const Frame& f = con.Shown();
  EXPECT_EQ(f.cells[12][32].ch, ' ');
  EXPECT_EQ(f.cells[12][33].ch, '2');
  for (int c = 32; c < 35; ++c) EXPECT_EQ(f.cells[12][c].attr, 0x07);
  EXPECT_EQ(f.cells[12][29].attr, 0x70);
  EXPECT_EQ(f.cells[12][35].attr, 0x70);
}

}  // namespace
}  // namespace qu
