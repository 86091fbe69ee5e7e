// The pop-up calendar: a month over any screen, moved by day, week, month
// and year or to a typed date, sharing its memory with the calculator, and
// pasting the chosen date into the current date cell.
#pragma once

#include "worksheet/dates.h"

namespace qu {

struct CalendarResult {
  bool pasted = false;
  Date date{1, 1, 0};
};

// The window alone, started on the day number (today's when it is no date
// of the range).
CalendarResult RunCalendar(double startDayNumber);

// The calendar slot of the services: the window, then the chosen date
// written into the current cell as an entered value when that is a date
// cell that takes it. A negative day number means it was opened where no
// cell is (over a menu): it starts on today and pastes nothing.
void CalendarTool(double cellDayNumber);

}  // namespace qu
