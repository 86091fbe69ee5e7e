#include "loans/calendarcells.h"

#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "worksheet/model.h"

namespace qu {

long double YearsBetween(Date a, Date b) { return YearsBetween(a, b, activeScreen); }

namespace {

constexpr int kTruePresentValueRate = 11;
constexpr int kTrueChronologicalRate = 44;
constexpr int kChronologicalPerYear = 49;

// The convention a line's loan view uses under a ratePeriods code: on the
// Chronological screen a line's own Per Yr wins unless quoting is daily or
// Canadian, as the cells show it.
int LineViewCode(int line, int field, int ratePeriods) {
  if (field == kTrueChronologicalRate && ratePeriods < kDailyCode) {
    CellValue per = GetCell(line, kChronologicalPerYear);
    if (per.status != kBlankStatus && per.value > 0) return static_cast<int>(per.value);
  }
  return ratePeriods;
}

}  // namespace

void ReexpressRates(int oldCode, int newCode) {
  if (oldCode == newCode) return;
  // The first view of each shared rate slot holds the true rate; its state
  // says which view the user typed.
  for (int field : {kTruePresentValueRate, kTrueChronologicalRate}) {
    int block = Field(field).block;
    if (block <= 0) continue;
    int count = Block(block).lineCount();
    for (int line = 1; line <= count; ++line) {
      CellValue c = GetCell(line, field);
      if (c.status != kLoanRateView || !IsKnownValue(c.value)) continue;
      // A line whose own frequency stays in force keeps its rate as it is.
      int from = LineViewCode(line, field, oldCode);
      int to = LineViewCode(line, field, newCode);
      if (from == to) continue;
      long double v = ToContinuousRate(ToNominalRate(c.value, from), to);
      SetCellNumber(line, field, c.status, static_cast<double>(v));
      SetRateForm(line, field, static_cast<uint8_t>(to));
    }
  }
}

void RereadCenturyDates(int oldPivot, int newPivot) {
  if (oldPivot == newPivot) return;
  for (int kind : {kPresentValueScreen, kChronologicalScreen, kAmortizationScreen}) {
    for (int field = 1; field <= kFieldCount; ++field) {
      const FieldDef& f = Field(field);
      if (f.format != kDateFormat || f.block <= 0) continue;
      auto [first, last] = ScreenBlocks(kind);
      if (f.block < first || f.block > last) continue;
      int count = Block(f.block).lineCount();
      for (int line = 1; line <= count; ++line) {
        CellValue c = GetCell(line, field);
        if (c.status == kBlankStatus) continue;
        Date moved = RereadUnderPivot(c.date, oldPivot, newPivot);
        if (CompareDates(moved, c.date) != 0) SetCellDate(line, field, c.status, moved);
      }
    }
  }
}

void ApplyConventionChange(int oldPivot, int newPivot, int oldCode, int newCode) {
  RereadCenturyDates(oldPivot, newPivot);
  ReexpressRates(oldCode, newCode);
}

}  // namespace qu
