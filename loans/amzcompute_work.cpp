#include "loans/amzcompute_work.h"

#include <algorithm>
#include <cmath>

#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {

namespace amz {

bool Before(Date a, Date b) { return CompareDates(a, b) < 0; }
bool After(Date a, Date b) { return CompareDates(a, b) > 0; }
bool Present(uint8_t state) { return state != kBlankStatus; }

// Cursor on a cell: line n of the field's block.
void PutCursor(int field, int line) {
  const int b = Field(field).block;
  if (b == 0) return;
  const BlockDef& blk = Block(b);
  int row = blk.topRow + std::max(1, line - blk.scrollOffset);
  GoToField(field, row, 0);
}

// A message that stops the calculation.
void Refuse(const char* text, int field, int line) {
  Msg().MessageBox(text);
  calcAborted = true;
  errorShown = true;
  if (field) PutCursor(field, line);
}

// The engine reported (its message is shown): the calculation stops.
bool Stopped() {
  if (calcAborted || numericFault) {
    calcAborted = true;
    errorShown = true;
    return true;
  }
  return false;
}

void StoreNumber(int line, int field, double v) {
  if (std::isfinite(v)) StoreComputed(line, field, kComputedStatus, v);
}
void StoreDateCell(int line, int field, Date d) {
  if (IsValidDate(d)) StoreComputed(line, field, kComputedStatus, DayNumberOf(d));
}

double Num(int line, int field, uint8_t& state) {
  CellValue c = GetCell(line, field);
  state = c.status;
  return c.status == kBlankStatus ? 0 : c.value;
}
Date DateCell(int line, int field, uint8_t& state) {
  CellValue c = GetCell(line, field);
  state = IsValidDate(c.date) ? c.status : static_cast<uint8_t>(kBlankStatus);
  return state == kBlankStatus ? BlankDate() : c.date;
}

}  // namespace amz

}  // namespace qu
