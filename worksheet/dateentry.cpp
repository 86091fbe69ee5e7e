#include "worksheet/dateentry.h"

namespace qu {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Positions are 1-based as in the date text.
struct Cell {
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

}  // namespace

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
  if (in.column < 1 || in.column > 8) return ignored;

  const char key = in.key;
  if (key == 'T' || key == 't') {
    ignored.action = DateEntryAction::kEnterToday;
    return ignored;
  }
  if ((key == '.' && TakesOpenEndedDate(in.field)) || ((key == 'I' || key == 'i') && in.field == 5)) {
    ignored.action = DateEntryAction::kEnterOpenEnded;
    return ignored;
  }

  const int col = in.column;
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
  if (col == 1 || in.showsComputed) {
    c.t.assign(8, ' ');
    cleared = true;
  }
  const bool above3 = IsDigit(key) && key > '3';
  int next = col;
  switch (col) {
    case 1:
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
      if (c.At(1) == '1' && key == '3') {
        c.Put(1, ' ');
        c.Put(2, '1');
        c.Put(3, sep);
        c.Put(4, '3');
        next = 5;
      } else if (c.At(1) == '1' && above3) {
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
      c.Put(col, key);
      next = col + 1;
      break;
  }
  DateEntryResult r = Typed(c, next);
  r.cleared = cleared;
  return r;
}

}  // namespace qu
