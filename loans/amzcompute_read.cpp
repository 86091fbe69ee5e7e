/*
 * Moves the Amortization screen's cells into the structures the calculation works on, and writes
 * sorted balloon and rate change lines back. ReadMain has to run before ReadExtended, which
 * borrows the loan's payment frequency for series that have none of their own. The line readers
 * keep undated lines so that the validations can rearrange the screen, while ReadExtended drops
 * them. ReadAmortizationLoan offers the same data to other callers, completed in memory and with
 * the cells left as they are.
 */
#include "loans/amzcompute_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "loans/amzcompute_fields.h"
#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "worksheet/model.h"

namespace qu {

namespace amz {

std::vector<BalloonCell> ReadBalloonLines() {
  std::vector<BalloonCell> v;
  for (int n = 1; n <= Block(kAmzBalloonBlock).lineCount(); ++n) {
    BalloonCell c{};
    c.date = DateCell(n, kBalloonDateField, c.dateState);
    c.amount = Num(n, kBalloonAmountField, c.amountState);
    v.push_back(c);
  }
  return v;
}

void WriteBalloonLines(const std::vector<BalloonCell>& v) {
  ReleaseLines(kAmzBalloonBlock);
  for (size_t i = 0; i < v.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (!EnsureLines(kAmzBalloonBlock, n)) return;
    if (v[i].dateState) SetCellDate(n, kBalloonDateField, v[i].dateState, v[i].date);
    if (v[i].amountState) SetCellNumber(n, kBalloonAmountField, v[i].amountState, v[i].amount);
  }
  if (activeScreen == kAmortizationScreen && BlockIsShown(kAmzBalloonBlock)) {
    DrawBlock(kAmzBalloonBlock);
    UpdateScrollBar(kAmzBalloonBlock);
  }
}

std::vector<ChangeCell> ReadChangeLines() {
  std::vector<ChangeCell> v;
  for (int n = 1; n <= Block(kAmzRateChangeBlock).lineCount(); ++n) {
    ChangeCell c{};
    c.date = DateCell(n, kChangeDateField, c.dateState);
    c.rate = Num(n, kChangeRateField, c.rateState);
    c.payment = Num(n, kChangePaymentField, c.paymentState);
    v.push_back(c);
  }
  return v;
}

void WriteChangeLines(const std::vector<ChangeCell>& v) {
  ReleaseLines(kAmzRateChangeBlock);
  for (size_t i = 0; i < v.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (!EnsureLines(kAmzRateChangeBlock, n)) return;
    if (v[i].dateState) SetCellDate(n, kChangeDateField, v[i].dateState, v[i].date);
    if (v[i].rateState) SetCellNumber(n, kChangeRateField, v[i].rateState, v[i].rate);
    if (v[i].paymentState) SetCellNumber(n, kChangePaymentField, v[i].paymentState, v[i].payment);
  }
  if (activeScreen == kAmortizationScreen && BlockIsShown(kAmzRateChangeBlock)) {
    DrawBlock(kAmzRateChangeBlock);
    UpdateScrollBar(kAmzRateChangeBlock);
  }
}

void ReadMain(LoanLine& l) {
  l.amount = Num(1, kAmountField, l.amountState);
  l.loanDate = DateCell(1, kLoanDateField, l.loanDateState);
  l.rate = Num(1, kLoanRateField, l.rateState);
  l.firstDate = DateCell(1, kFirstDateField, l.firstDateState);
  l.periods = static_cast<int16_t>(std::lround(Num(1, kPeriodsField, l.periodsState)));
  l.lastDate = DateCell(1, kLastDateField, l.lastDateState);
  l.code = static_cast<int16_t>(std::lround(Num(1, kCodeField, l.codeState)));
  // A number that is no payment frequency is treated as blank, so the date steps that test for a
  // frequency are not tried with it.
  if (!IsPaymentFrequency(l.code)) l.codeState = kBlankStatus;
  l.payment = Num(1, kPaymentField, l.paymentState);
  l.points = Num(1, kPointsField, l.pointsState);
  l.apr = Num(1, kAprField, l.aprState);
  // Provisional: either cell is enough here, and PrepareMain sets the flag again once the dates
  // are worked out.
  l.countFixed = Present(l.periodsState) || Present(l.lastDateState);
}

void ReadExtended(Work& w) {
  ExtendedOptions& e = w.ext;
  // Clears the options of an earlier read, as the validations call this again after rewriting the
  // cells.
  e = ExtendedOptions{};
  e.on = extendedOptions;
  uint8_t st;
  e.balanceDate = DateCell(1, kBalanceDateField, st);
  e.balanceAsOf = Num(1, kBalanceAsOfField, e.balanceAsOfState);
  if (!Present(st)) e.balanceDate = BlankDate();
  // The balance cells above are read even with the extended options off; everything below then
  // stays empty.
  if (!e.on) return;
  for (int n = 1; n <= Block(kAmzSeriesBlock).lineCount(); ++n) {
    ExtraPaymentSeries x;
    uint8_t fs, ls, cs, ks;
    x.firstDate = DateCell(n, kSeriesFirstField, fs);
    // Lines without a first date are left out, so a place in the list need not match the line
    // number.
    if (!Present(fs)) continue;
    x.count = static_cast<int16_t>(std::lround(Num(n, kSeriesCountField, cs)));
    if (!Present(cs)) x.count = 0;
    x.lastDate = DateCell(n, kSeriesLastField, ls);
    x.code = static_cast<int16_t>(std::lround(Num(n, kSeriesCodeField, ks)));
    if (!Present(ks) || !IsPaymentFrequency(x.code)) x.code = w.line.code;
    x.amount = Num(n, kSeriesAmountField, x.amountState);
    x.nextDue = x.firstDate;
    e.series.push_back(x);
    w.seriesLine.push_back(n);
  }
  for (int n = 1; n <= Block(kAmzBalloonBlock).lineCount(); ++n) {
    Balloon b;
    uint8_t ds;
    b.date = DateCell(n, kBalloonDateField, ds);
    if (!Present(ds)) continue;
    b.amount = Num(n, kBalloonAmountField, b.amountState);
    e.balloons.push_back(b);
    w.balloonLine.push_back(n);
  }
  for (int n = 1; n <= Block(kAmzRateChangeBlock).lineCount(); ++n) {
    RateChange c;
    uint8_t ds;
    c.date = DateCell(n, kChangeDateField, ds);
    if (!Present(ds)) continue;
    c.rate = Num(n, kChangeRateField, c.rateState);
    c.payment = Num(n, kChangePaymentField, c.paymentState);
    e.rateChanges.push_back(c);
    w.changeLine.push_back(n);
  }
  e.interestOnlyUntil = DateCell(1, kInterestOnlyField, st);
  if (!Present(st)) e.interestOnlyUntil = BlankDate();
  e.principalTarget = Num(1, kTargetField, e.principalTargetState);
  // Blank text leaves the skip months empty. Text that does not parse is only noted here; Prepare
  // makes the refusal.
  CellValue skip = GetCell(1, kSkipMonthsField);
  if (skip.status != kBlankStatus && !skip.text.empty())
    w.skipValid = ParseSkipMonths(skip.text, e.skipMonths);
}

// The first regular payment a loan gets when none is typed.
Date DefaultFirstPayment(Date loanDate, int code) {
  // Starts from the first of the loan's month, so a full period always passes before the payment.
  // A monthly loan of January 15 steps to February 1 and again to March 1; one of January 1 steps
  // once, to February 1.
  Date d = loanDate;
  d.day = 1;
  d = StepPeriod(d, code, 1, false);
  if (loanDate.day != 1) d = StepPeriod(d, code, 1, false);
  return d;
}

}  // namespace amz

using namespace amz;

// Reads month numbers and ranges such as "6-8,12". Other characters merely separate, so text
// without digits gives an empty set and succeeds. On failure the caller's set is left untouched.
bool ParseSkipMonths(std::string_view text, MonthSet& months) {
  MonthSet set = 0;
  size_t i = 0;
  auto number = [&](int& v) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      v = v * 10 + (text[i] - '0');
      // Holding the value at 99 keeps a long run of digits from overflowing, and it still fails
      // the test for 1 to 12.
      if (v > 99) v = 99;
      ++i;
    }
    return true;
  };
  while (i < text.size()) {
    int a;
    if (!number(a)) {
      ++i;
      continue;
    }
    if (a < 1 || a > 12) return false;
    int b = a;
    // A hyphen makes a range only when a digit follows at once; otherwise it is skipped as a
    // separator.
    if (i < text.size() && text[i] == '-' && i + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
      number(b);
      if (b < 1 || b > 12) return false;
    }
    // Ranges may run over the year's end: "11-2" goes 11, 12, 1, 2, because 12 % 12 + 1 is 1.
    // Month 1 is bit 0.
    for (int m = a;; m = m % 12 + 1) {
      set = static_cast<MonthSet>(set | (1u << (m - 1)));
      if (m == b) break;
    }
  }
  months = set;
  return true;
}

// Returns false only for skip months that do not parse; line and ext are filled in even then.
// Series are handed over as read, without working out a count from a last date or the reverse.
bool ReadAmortizationLoan(LoanLine& line, ExtendedOptions& ext) {
  Work w;
  ReadMain(w.line);
  ReadExtended(w);
  // Complete the line as a calculation's preparation would, without
  // touching the cells.
  LoanLine& l = w.line;
  if (!Present(l.firstDateState) && Present(l.loanDateState) && Present(l.codeState)) {
    l.firstDate = DefaultFirstPayment(l.loanDate, l.code);
    if (IsValidDate(l.firstDate)) l.firstDateState = kComputedStatus;
  }
  if (Present(l.firstDateState) && Present(l.codeState)) {
    if (Present(l.periodsState)) {
      l.lastDate = AddPeriods(l.firstDate, l.code, l.periods - 1);
      if (IsValidDate(l.lastDate) && !Present(l.lastDateState)) l.lastDateState = kComputedStatus;
    } else if (Present(l.lastDateState)) {
      const int n = PeriodsBetween(l.firstDate, l.lastDate, l.code, 1);
      // A last date before the first gives no refusal here: the count stays blank and countFixed
      // comes out false.
      if (n > 0) {
        l.periods = static_cast<int16_t>(std::min(n, 32767));
        l.periodsState = kComputedStatus;
      }
    }
  }
  l.countFixed = Present(l.periodsState) && IsValidDate(l.lastDate);
  line = w.line;
  ext = std::move(w.ext);
  // Sorts the copies in memory, where ValidateBalloons and ValidateRateChanges would rewrite the
  // screen.
  SortAndMergeBalloons(ext.balloons);
  SortRateChanges(ext.rateChanges);
  return w.skipValid;
}

}  // namespace qu
