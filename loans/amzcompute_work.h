// What one Amortization calculation works on, and the cell helpers its
// steps share: reading, storing, refusing with the cursor on a cell.
#pragma once

#include <cstdint>
#include <vector>

#include "loans/amortization.h"
#include "settings/conventions.h"
#include "worksheet/dates.h"

namespace qu::amz {

// What one calculation works on, with the model lines behind the engine's
// lists so that results find their cells.
struct Work {
  LoanLine line;
  ExtendedOptions ext;
  std::vector<int> seriesLine;
  std::vector<int> balloonLine;
  std::vector<int> changeLine;
  bool skipValid = true;
  // The calculation's conventions, fixed once the preparation has settled
  // the settings.
  Conventions conv;
};

bool Before(Date a, Date b);
bool After(Date a, Date b);
bool Present(uint8_t state);

// Cursor on a cell: line n of the field's block.
void PutCursor(int field, int line);
// A message that stops the calculation.
void Refuse(const char* text, int field = 0, int line = 1);
// The engine reported (its message is shown): the calculation stops.
bool Stopped();

void StoreNumber(int line, int field, double v);
void StoreDateCell(int line, int field, Date d);
// A cell's value and state; blank reads as 0 or the blank date.
double Num(int line, int field, uint8_t& state);
Date DateCell(int line, int field, uint8_t& state);

}  // namespace qu::amz
