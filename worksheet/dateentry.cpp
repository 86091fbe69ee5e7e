/*
 * Works out what one key does to an eight-column date cell: month in columns 1 and 2, day in 4 and
 * 5, year in 7 and 8, separators between them, and column 9 for a cursor past the end.
 * DateEntryKey pads a copy of the text, tries year extension and the special keys first, then
 * places separators, digits or spaces by column. Nothing is remembered between keys, so the text,
 * next column and flags all travel back in the result.
 */
#include "worksheet/dateentry.h"

#include <algorithm>
#include <optional>

namespace qu {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Positions are 1-based as in the date text.
struct Cell {
  // Must hold eight characters before Put or At is used, since neither checks its position.
  std::string t;
  void Put(int pos, char c) { t[pos - 1] = c; }
  char At(int pos) const { return t[pos - 1]; }
};

DateEntryResult Typed(const Cell& c, int column) {
  DateEntryResult r;
  r.action = DateEntryAction::kTyped;
  r.text = c.t;
  r.column = column;
  return r;
}

// A digit typed just past a date whose year has two or three digits goes on
// the year. The text loses its padding so the four-digit year fits, or, where
// month and day take two digits each, becomes the eight digits MMDDYYYY.
std::optional<std::string> ExtendYear(std::string_view text, char digit, char sep) {
  std::string groups[3];
  const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  if (a == std::string_view::npos) return std::nullopt;
  const std::string_view core = text.substr(a, b - a + 1);
  // Seven bare digits are MMDDYYY, a three-digit year whose separators were already dropped.
  if (core.size() == 7 && std::all_of(core.begin(), core.end(), IsDigit)) {
    // Appended, not assigned: GCC 12 takes the assignment for a read of
    // uninitialised memory.
    groups[0].append(core.substr(0, 2));
    groups[1].append(core.substr(2, 2));
    groups[2].append(core.substr(4));
  } else {
    int g = 0;
    bool inGroup = false;
    for (char c : core) {
      if (IsDigit(c)) {
        groups[g] += c;
        inGroup = true;
      } else if (c == '/' || c == '-') {
        // A separator needs digits before it, and refusing a third one keeps g inside the three
        // groups.
        if (!inGroup || ++g > 2) return std::nullopt;
        inGroup = false;
      } else if (c != ' ') {
        return std::nullopt;
      }
    }
    if (g != 2) return std::nullopt;
  }
  if (groups[0].empty() || groups[0].size() > 2 || groups[1].empty() || groups[1].size() > 2 ||
      groups[2].size() < 2 || groups[2].size() > 3)
    return std::nullopt;
  groups[2] += digit;
  std::string t = groups[0] + sep + groups[1] + sep + groups[2];
  // 12/25/19 plus 9 would need nine characters, so it becomes 1225199; 1/25/199 plus 9 gets its
  // month padded and becomes 01251999.
  if (t.size() > 8) {
    for (int g = 0; g < 2; ++g)
      if (groups[g].size() < 2) groups[g].insert(0, 1, '0');
    t = groups[0] + groups[1] + groups[2];
  }
  return t;
}

}  // namespace

bool DateYearComplete(std::string_view text) {
  const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  if (a == std::string_view::npos) return false;
  const std::string_view core = text.substr(a, b - a + 1);
  // Counts the digits at the very end, so 1/5/1999 and 12251999 are complete and 12/25/19 is not.
  size_t digits = 0;
  while (digits < core.size() && IsDigit(core[core.size() - 1 - digits])) ++digits;
  return digits >= 4;
}

bool TakesOpenEndedDate(int field) { return field == 5 || field == 85 || field == 95; }

DateEntryResult DateEntryKey(const DateEntryInput& in) {
  Cell c{std::string(in.text.substr(0, 8))};
  c.t.resize(8, ' ');
  DateEntryResult ignored;
  ignored.text = c.t;
  ignored.column = in.column;
  // The no-entry mark "   XX   ": its X stands just past the third column
  // when counted from the cell's start.
  if (c.At(3) == 'X' || c.At(4) == 'X') return ignored;
  if (in.column < 1 || in.column > 9) return ignored;

  const char key = in.key;
  // A computed date is replaced rather than extended. ExtendYear refuses a four-digit year, which
  // then reports kFull instead of starting the cell over.
  if (in.column == 9 && IsDigit(key) && !in.showsComputed) {
    if (std::optional<std::string> longer = ExtendYear(c.t, key, in.separator)) {
      Cell extended{*longer};
      // Taken before the padding, which would make it 9 every time: 1225199 gives column 8, where
      // the year's last digit goes.
      const int next = static_cast<int>(extended.t.size()) + 1;
      extended.t.resize(8, ' ');
      return Typed(extended, next);
    }
    if (DateYearComplete(c.t)) {
      ignored.action = DateEntryAction::kFull;
      return ignored;
    }
  }
  if (key == 'T' || key == 't') {
    ignored.action = DateEntryAction::kEnterToday;
    return ignored;
  }
  if ((key == '.' && TakesOpenEndedDate(in.field)) || ((key == 'I' || key == 'i') && in.field == 5)) {
    ignored.action = DateEntryAction::kEnterOpenEnded;
    return ignored;
  }

  // Past a full date every other key starts the cell again.
  const int col = in.column == 9 ? 1 : in.column;
  if (key == '-' || key == '/') {
    const char sep = key;
    int next = col;
    if (col == 3 || col == 6) {
      c.Put(col, sep);
      next = col + 1;
    } else if (col == 2 || col == 5) {
      // Nothing typed in this group yet: pass over the separator.
      if (c.At(col - 1) == ' ') {
        next = col + 2;
      } else {
        // A lone digit moves right: 1 then a separator at column 2 leaves a blank, the 1 and the
        // separator, with the cursor at column 4.
        c.Put(col, c.At(col - 1));
        c.Put(col - 1, ' ');
        c.Put(col + 1, sep);
        next = col + 2;
      }
    }
    if (c.At(3) != ' ') c.Put(3, sep);
    if (c.At(6) != ' ') c.Put(6, sep);
    DateEntryResult r = Typed(c, next);
    r.newSeparator = sep;
    return r;
  }

  if (!IsDigit(key) && key != ' ') return ignored;
  const char sep = in.separator;
  bool cleared = false;
  // Blanking first keeps old characters from remaining behind the new ones.
  if (col == 1 || in.showsComputed) {
    c.t.assign(8, ' ');
    cleared = true;
  }
  const bool above3 = IsDigit(key) && key > '3';
  int next = col;
  switch (col) {
    case 1:
      // A month of two digits starts with 0 or 1, so 5 is already complete and goes to column 2.
      if (key == '0' || key == '1' || key == ' ') {
        c.Put(1, key);
        next = 2;
      } else {
        c.Put(1, ' ');
        c.Put(2, key);
        c.Put(3, sep);
        next = 4;
      }
      break;
    case 2:
      // There is no month 13, so 1 then 3 is January and the first digit of a day.
      if (c.At(1) == '1' && key == '3') {
        c.Put(1, ' ');
        c.Put(2, '1');
        c.Put(3, sep);
        c.Put(4, '3');
        next = 5;
      } else if (c.At(1) == '1' && above3) {
        // Likewise 1 then 5 is January 5, because no day starts with 5; the cursor goes on to the
        // year.
        c.Put(1, ' ');
        c.Put(2, '1');
        c.Put(3, sep);
        c.Put(4, ' ');
        c.Put(5, key);
        c.Put(6, sep);
        next = 7;
      } else {
        c.Put(2, key);
        c.Put(3, sep);
        next = 4;
      }
      break;
    case 3:
      // On the separator's own column the key counts as the day's first character.
      c.Put(3, sep);
      [[fallthrough]];
    case 4:
      if (above3) {
        c.Put(4, ' ');
        c.Put(5, key);
        c.Put(6, sep);
        next = 7;
      } else {
        c.Put(4, key);
        next = 5;
      }
      break;
    case 5:
      c.Put(5, key);
      c.Put(6, sep);
      next = 7;
      break;
    case 6:
      c.Put(6, sep);
      c.Put(7, key);
      next = 8;
      break;
    default:
      // Columns 7 and 8 take the year; after 8 the cursor is at 9, where a further digit can
      // extend it.
      c.Put(col, key);
      next = col + 1;
      break;
  }
  DateEntryResult r = Typed(c, next);
  r.cleared = cleared;
  return r;
}

}  // namespace qu
