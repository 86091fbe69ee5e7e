#include "tools/monthview.h"

#include <algorithm>

namespace qu {

namespace {

DayNumber Clamped(long n) { return static_cast<DayNumber>(std::clamp<long>(n, kFirstDateOfDay, kLastDateOfDay)); }

// Day numbers by the same rule as DayNumberOf for any month of the year
// bytes 0..255, also those before the first date (the days that fill the
// first week of January 1900).
long FirstOfMonth(int year, int month) {
  Date d{1, static_cast<uint8_t>(month), static_cast<uint8_t>(year)};
  return DayNumberOf(d);
}

}  // namespace

int WeekdayOf(DayNumber n) { return static_cast<int>(((n % 7) + 7) % 7); }

std::vector<MonthWeek> MonthGrid(Date d) {
  const int month = d.month, year = d.year;
  const long first = FirstOfMonth(year, month);
  const int length = DaysInMonth(Date{1, d.month, d.year});
  const int prevMonth = month == 1 ? 12 : month - 1;
  const int prevYear = month == 1 ? year - 1 : year;
  const int prevLength =
      prevYear < 0 ? 31 : DaysInMonth(Date{1, static_cast<uint8_t>(prevMonth), static_cast<uint8_t>(prevYear)});
  const int lead = WeekdayOf(static_cast<DayNumber>(first));
  std::vector<MonthWeek> weeks;
  long n = first - lead;
  for (int offset = -lead; offset < length; offset += 7) {
    MonthWeek w;
    for (int i = 0; i < 7; ++i, ++n) {
      const int k = offset + i;  // days from the first, 0 for the 1st
      MonthCell& c = w[size_t(i)];
      c.dayNumber = static_cast<DayNumber>(n);
      c.inMonth = k >= 0 && k < length;
      c.day = k < 0 ? prevLength + k + 1 : k < length ? k + 1 : k - length + 1;
    }
    weeks.push_back(w);
  }
  return weeks;
}

int DaysBetween(Date a, Date b) { return DayNumberOf(b) - DayNumberOf(a); }

CalendarPosition::CalendarPosition(DayNumber start) : n_(Clamped(start)), anchorDay_(date().day) {}

bool CalendarPosition::MoveTo(DayNumber n) {
  const DayNumber c = Clamped(n);
  const bool whole = c == n && c != n_;
  n_ = c;
  anchorDay_ = date().day;
  return whole;
}

bool CalendarPosition::MoveDays(int days) { return MoveTo(static_cast<DayNumber>(long(n_) + days)); }

bool CalendarPosition::MoveMonths(int months) {
  const Date d = date();
  const int index = d.year * 12 + (d.month - 1) + months;
  // The year stays within 1900..2099 and keeps its month; the day numbers
  // end sooner, in August 2091.
  constexpr int kLastIndex = 199 * 12 + 11;
  int clampedIndex = index;
  if (index < 0 || index > kLastIndex) {
    const int year = std::clamp(index < 0 ? -((11 - index) / 12) : index / 12, 0, 199);
    clampedIndex = year * 12 + ((index % 12) + 12) % 12;
  }
  Date target{static_cast<uint8_t>(anchorDay_), static_cast<uint8_t>(clampedIndex % 12 + 1),
              static_cast<uint8_t>(clampedIndex / 12)};
  target = ClampDay(target);
  const long want = DayNumberOf(target);
  const DayNumber c = Clamped(want);
  const bool whole = c == want && clampedIndex == index && c != n_;
  const int keep = anchorDay_;
  n_ = c;
  // A cut at the range's ends starts a new day to keep.
  anchorDay_ = c == want ? keep : date().day;
  return whole;
}

}  // namespace qu
