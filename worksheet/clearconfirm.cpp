// Asking before a line or the screen is cleared.
#include "worksheet/clearconfirm.h"

#include <algorithm>

#include "shell/console/console.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

// The status names the view that holds an entered rate in the shared rate
// slots (and in field 101), so there even status 2 is an entry.
bool IsEntered(int line, int field) {
  const uint8_t status = CellStatusOf(line, field);
  if (status >= kEnteredStatus) return true;
  return status == kDefaultStatus && (IsRateViewField(field) || field == 101);
}

// Typed text not stored yet is lost with the rest.
bool TextTypedIntoCurrentCell() {
  if (!(screenStatus & kTextPendingBit) || !HasConsole() || currentBlock < 1 || currentField < 1)
    return false;
  const FieldDef& f = Field(currentField);
  if (f.startCol < 1 || f.block != currentBlock) return false;
  const std::string shown = Con().ReadText(Con().CursorRow(), f.startCol, f.width());
  return shown.find_first_not_of(' ') != std::string::npos;
}

// A new Chronological line takes the rate of the line above as it is.
bool RateCopiedFromAbove(int block, int line, int field) {
  if (block != 7 || (field != 44 && field != 45) || line < 2) return false;
  const uint8_t* here = LineData(block, line);
  const uint8_t* above = LineData(block, line - 1);
  const int off = Field(45).offset;
  return here && above && std::equal(here + off, here + off + 10, above + off);
}

}  // namespace

bool LineHoldsEntries(int block, int line) {
  if (LineData(block, line) == nullptr) return false;
  const BlockDef& blk = Block(block);
  for (int f = blk.firstField; f <= blk.lastField; ++f) {
    if (Field(f).block != block) continue;
    if (IsEntered(line, f) && !RateCopiedFromAbove(block, line, f)) return true;
  }
  return false;
}

bool ScreenHoldsEntries(int kind) {
  auto [first, last] = ScreenBlocks(kind);
  // Clearing the Present Value screen releases block 4 whichever option is on.
  if (kind == kPresentValueScreen) last = 4;
  for (int b = first; b >= 1 && b <= last; ++b)
    for (int n = 1; n <= Block(b).lineCount(); ++n)
      if (LineHoldsEntries(b, n)) return true;
  return false;
}

bool ConfirmClearLine() {
  if (!TextTypedIntoCurrentCell() && !LineHoldsEntries(currentBlock, CurrentLine())) return true;
  return Msg().AskYesNoBox(kClearLineQuestion);
}

bool ConfirmClearScreen() {
  if (!TextTypedIntoCurrentCell() && !ScreenHoldsEntries(activeScreen)) return true;
  return Msg().AskYesNoBox(kClearScreenQuestion);
}

}  // namespace qu
