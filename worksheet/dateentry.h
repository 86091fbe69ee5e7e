// Typing into a date cell as a pure step: the cell's text, the cursor and a
// key give the new text and cursor, with the automatic separators, the
// separator switch, today's date and the open-ended date. The caller draws
// the text in the entered attribute, sets the screen status and the
// text-pending bit, stores the separator and enters the dates it is handed.
// Just past a full date a digit goes on the year: 1/1/1999 shows as typed,
// 12/25/1999 as 12251999, until the commit shows the date's usual text.
#pragma once

#include <string>
#include <string_view>

namespace qu {

enum class DateEntryAction {
  kIgnored,         // the cell takes no entry, or the key means nothing here
  kTyped,           // text and column changed
  kEnterToday,      // store today's date as an entered value
  kEnterOpenEnded,  // store the open-ended date as an entered value
  kFull,            // a digit past a whole date: refused, the text kept
};

struct DateEntryInput {
  std::string_view text;  // the cell as shown (eight characters)
  int column = 1;         // cursor within the cell, 1..9 (just past it)
  char key = 0;
  int field = 0;
  bool showsComputed = false;  // the cell shows the computed attribute
  char separator = '/';        // the current date separator
};

struct DateEntryResult {
  DateEntryAction action = DateEntryAction::kIgnored;
  std::string text;       // eight characters
  int column = 1;         // 1..9; 9 is just past the cell
  bool cleared = false;   // typing started: the caller clears the cell first
  char newSeparator = 0;  // non-zero: the new date separator for all text
};

DateEntryResult DateEntryKey(const DateEntryInput& in);

// The cell's text ends in a whole year: four digits, or the eight digits
// MMDDYYYY.
bool DateYearComplete(std::string_view text);

// Fields whose period (and, in field 5, I) enters the open-ended date.
bool TakesOpenEndedDate(int field);

}  // namespace qu
