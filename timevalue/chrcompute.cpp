// Block 7 in and out of the Chronological computation, and the Enter key.
#include "timevalue/chrcompute.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "loans/rateconv.h"
#include "loans/settingsline.h"
#include "shell/console/console.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {

namespace {

RateSearch lastSearch;

ChronoLine ReadLine(int line) {
  ChronoLine l;
  auto read = [line](int field, uint8_t& status, double& value) {
    const CellValue c = GetCell(line, field);
    status = c.status;
    value = c.value;
    return c;
  };
  const CellValue date = GetCell(line, kChrDateField);
  l.dateStatus = date.status;
  l.date = date.date;
  read(kChrPrincipalField, l.principalStatus, l.principal);
  l.rateForm = read(kChrLoanRateField, l.rateStatus, l.rate).form;
  read(kChrSumField, l.sumStatus, l.sum);
  read(kChrInterestField, l.interestStatus, l.interest);
  read(kChrDepositField, l.depositStatus, l.deposit);
  double perYr = 0;
  read(kChrPerYrField, l.perYrStatus, perYr);
  l.perYr = static_cast<int>(perYr);
  return l;
}

// Computed results of every line go, not only of those in view: a stale
// result out of view would otherwise read as given data.
void ClearComputed() {
  ClearComputedResults(kChronologicalScreen);
  const int n = Block(kChronoBlock).lineCount();
  for (int line = 1; line <= n; ++line) {
    for (int f = kChrDateField; f <= kChrPerYrField; ++f) {
      if (f == kChrTrueRateField) continue;  // shares the Loan Rate's slot
      if (f == kChrInterestField || CellStatusOf(line, f) == kComputedStatus) BlankSlot(line, f);
    }
  }
}

void ShowLine(int line) {
  BlockDef& blk = Block(kChronoBlock);
  if (line <= blk.scrollOffset) {
    blk.scrollOffset = line - 1;
  } else if (line > blk.scrollOffset + blk.visibleRows) {
    blk.scrollOffset = line - blk.visibleRows;
  } else {
    return;
  }
  DrawBlock(kChronoBlock);
}

void PutCursor(int line, int field) {
  line = std::clamp(line, 1, kMaxLines);
  ShowLine(line);
  const BlockDef& blk = Block(kChronoBlock);
  GoToField(field, blk.topRow + line - blk.scrollOffset, 0);
}

// Enter: on to the next line's first cell when the line is complete,
// otherwise to the next cell.
void MoveOn(int kind) {
  if (currentBlock != kChronoBlock) return;
  int line = CurrentLine();
  int field = currentField;
  if (kind >= kCompleteKind) {
    PutCursor(line + 1, kChrDateField);
    return;
  }
  do {
    ++field;
  } while (field <= kChrPerYrField && IsOutputOnlyField(field));
  if (field > kChrPerYrField) PutCursor(line + 1, kChrDateField);
  else PutCursor(line, field);
}

// The screen's bytes after the slots: deposit mode, deposit interest,
// growth factor, per-period factor, deposit count and kind, little-endian.
void PutWord(uint8_t* p, int v) {
  auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}
void PutReal(uint8_t* p, double v) {
  auto u = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i, u >>= 8) p[i] = static_cast<uint8_t>(u & 0xFF);
}

void StoreWorkingValues(int line, const ChronoLine& l) {
  uint8_t* rec = LineData(kChronoBlock, line);
  const int at = ChronologicalWorkingOffset();
  if (!rec || at + kChronologicalWorkingBytes > Block(kChronoBlock).recordSize) return;
  uint8_t* p = rec + at;
  PutWord(p, l.depositMode);
  PutReal(p + 2, l.depositInterest);
  PutReal(p + 10, l.growth);
  PutReal(p + 18, l.perPeriod);
  PutWord(p + 26, l.count);
  PutWord(p + 28, l.kind);
}

}  // namespace

int ChronologicalWorkingOffset() { return Field(kChrPerYrField).offset + 3; }

std::vector<ChronoLine> ReadChronologicalLines() {
  std::vector<ChronoLine> lines;
  const int n = Block(kChronoBlock).lineCount();
  for (int line = 1; line <= n; ++line) lines.push_back(ReadLine(line));
  return lines;
}

void StoreChronologicalLines(const Chronology& c) {
  for (int i = 1; i <= c.LineCount(); ++i) {
    const ChronoLine& l = c.Line(i);
    StoreWorkingValues(i, l);
    if (!l.changed) continue;
    if (l.Changed(kChrDateField)) StoreDate(i, kChrDateField, l.dateStatus, l.date);
    if (l.Changed(kChrPrincipalField)) StoreComputed(i, kChrPrincipalField, l.principalStatus, l.principal);
    if (l.Changed(kChrTrueRateField)) {
      StoreComputed(i, kChrTrueRateField, kComputedStatus, l.rate);
    } else if (l.Changed(kChrLoanRateField) && !errorShown) {
      // A re-expressed Loan Rate stays the user's entry.
      SetCellNumber(i, kChrLoanRateField, l.rateStatus, l.rate);
      SetRateForm(i, kChrLoanRateField, l.rateForm);
      DrawSiblingViews(i, kChrLoanRateField);
    }
    if (l.Changed(kChrSumField)) StoreComputed(i, kChrSumField, kComputedStatus, l.sum);
    if (l.Changed(kChrInterestField)) StoreComputed(i, kChrInterestField, kComputedStatus, l.interest);
    if (l.Changed(kChrDepositField)) StoreComputed(i, kChrDepositField, kComputedStatus, l.deposit);
  }
}

const RateSearch& LastChronologicalRateSearch() { return lastSearch; }

void ComputeChronological(int mode) {
  const bool enter = mode == 1;
  int kind = 0;
  if (!enter || (screenStatus & kCalcPendingBit)) {
    ClearComputed();
    Chronology c(ReadChronologicalLines(), CurrentConventions());
    c.Compute();
    lastSearch = c.lastRateSearch;
    // The cells filled before a failure stay. Storing a date marks the
    // screen changed, but it types no text into the cell under the cursor.
    const uint8_t typed = screenStatus & kTextPendingBit;
    StoreChronologicalLines(c);
    screenStatus = static_cast<uint8_t>((screenStatus & ~kTextPendingBit) | typed);
    DrawBlock(kChronoBlock);
    // Replaces the Patience notice of the searches.
    Msg().ClearNotice();
    DrawSettingsLine(kChronologicalScreen);
    if (c.stopField) {
      PutCursor(c.stopLine, c.stopField);
      errorShown = true;
      return;
    }
    if (calcAborted || numericFault || c.failures > 0) {
      errorShown = true;
      return;
    }
    if (enter && currentBlock == kChronoBlock) {
      int line = CurrentLine();
      if (line >= 1 && line <= c.LineCount()) kind = c.Line(line).kind;
    }
  } else if (enter && currentBlock == kChronoBlock) {
    int line = CurrentLine();
    if (line >= 1 && line <= Block(kChronoBlock).lineCount()) kind = KindOf(ReadLine(line));
  }
  if (enter) MoveOn(kind);
}

void RegisterChronologicalCompute() { Handlers(kChronologicalScreen).compute = ComputeChronological; }

}  // namespace qu
