// The month a calendar shows and how it steps: pure date arithmetic over the
// day numbers of the dates module, so it is checked without a console.
#pragma once

#include <array>
#include <vector>

#include "worksheet/dates.h"

namespace qu {

// 0 for Sunday .. 6 for Saturday (day number 1, 1 January 1900, a Monday).
int WeekdayOf(DayNumber n);

// One cell of the month grid: the day of the month it shows and whether it
// belongs to the month shown (the rest fill the first and last weeks).
struct MonthCell {
  int day = 0;
  bool inMonth = false;
  DayNumber dayNumber = 0;
};
using MonthWeek = std::array<MonthCell, 7>;

// The weeks, Sunday first, that hold every day of the month of d (4 to 6).
std::vector<MonthWeek> MonthGrid(Date d);

// The signed count of days from a to b (b later: positive).
int DaysBetween(Date a, Date b);

// The calendar's position: the date shown, and the day of the month that
// month moves keep (31 stays 31 across a 30-day month). Every move stays
// within the dates module's range; false when the move was cut short there
// or not made at all.
class CalendarPosition {
 public:
  explicit CalendarPosition(DayNumber start);

  Date date() const { return DateOf(n_); }
  DayNumber dayNumber() const { return n_; }

  bool MoveDays(int days);
  bool MoveMonths(int months);
  bool MoveTo(DayNumber n);

 private:
  DayNumber n_;
  int anchorDay_;
};

}  // namespace qu
