/*
 * Completes and checks the loan before anything is solved. Prepare fills in what follows from
 * other cells (first date, last date or count), puts balloons and rate changes in date order on
 * the screen itself, and may change global settings; Check then only compares the finished data
 * and refuses what cannot be taken. Both stop at the first refusal and return false. The remaining
 * functions decide whether enough cells are filled in, which message names the gap, and which
 * conventions suit the loan's first period.
 */
#include "loans/amzcompute_checks.h"

#include <algorithm>
#include <cmath>

#include "loans/amzcompute_fields.h"
#include "loans/amzcompute_read.h"
#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "loans/settingsline.h"
#include "settings/settings.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {

namespace amz {

constexpr char kLastBeforeFirst[] = "Your last payment comes before your first.";
constexpr char kBasisNotice[] =
    "Changing to 365 day basis for weekly/biweekly payments. Any key to continue...";
constexpr char kTwoPayments[] = "There must be at least two regular payments.";
constexpr char kOutOfOrder[] = "Your dates are out of order.";
constexpr char kBalloonBeforePrincipal[] = "No balloon can precede first repayment of principal.";
constexpr char kPrincipalBeforeFirst[] =
    "Date that principal repayment begins cannot precede first payment date.";
constexpr char kAdvanceRateChange[] =
    "Sorry - you can't change rates when interest is computed in advance.";
constexpr char kPrincipalAfterLast[] = "Principal repayment must begin before the last payment date.";
constexpr char kTargetTooHigh[] = "Your principal reduction target is too high.";
constexpr char kBalloonBeforeFirst[] = "Balloon cannot precede first regular payment.";
constexpr char kBalloonSettingNo[] =
    "Do you want to change \"Balloon includes regular pmt\" setting to \"NO\"? ";
constexpr char kBalloonSettingYes[] =
    "Do you want to change \"Balloon includes regular pmt\" setting to \"YES\"? ";
constexpr char kTwiceSameDate[] = "You can't adjust the interest rate twice on the same date.";
constexpr char kChangeBeforeLoan[] = "Rate change cannot precede date of loan.";
constexpr char kChangeAfterLast[] =
    "You can't change rate or payment amount after the last regular payment.";
constexpr char kBadSkipMonths[] = "Skip months must be month numbers 1 to 12.";

bool PrepareMain(LoanLine& l) {
  if (!Present(l.firstDateState) && Present(l.loanDateState) && Present(l.codeState)) {
    l.firstDate = DefaultFirstPayment(l.loanDate, l.code);
    if (IsValidDate(l.firstDate)) {
      l.firstDateState = kComputedStatus;
      StoreDateCell(1, kFirstDateField, l.firstDate);
    }
  }
  // Drops the provisional value from ReadMain: from here on the flag means that count and last
  // date are both known, so it stays false without a first date or a frequency.
  l.countFixed = false;
  if (!Present(l.firstDateState) || !Present(l.codeState)) return true;
  if (IsGiven(l.periodsState)) {
    // The first payment is itself counted, so 12 monthly payments from January 15 add 11 periods
    // and end on December 15. A given count wins over a last date already in the cell, which is
    // overwritten.
    l.lastDate = AddPeriods(l.firstDate, l.code, l.periods - 1);
    l.lastDateState = kComputedStatus;
    StoreDateCell(1, kLastDateField, l.lastDate);
    // A count that leads to no valid last date does not fix the term.
    l.countFixed = IsValidDate(l.lastDate);
  } else if (Present(l.lastDateState)) {
    int n = PeriodsBetween(l.firstDate, l.lastDate, l.code, 1);
    if (n <= 0) {
      // PeriodsBetween counts both ends: nothing left means the last comes first.
      BlankSlot(1, kPeriodsField);
      Refuse(kLastBeforeFirst, kLastDateField);
      return false;
    }
    // The count is kept in 16 bits, so longer terms are held at 32767 instead of wrapping to a
    // negative number.
    l.periods = static_cast<int16_t>(std::min(n, 32767));
    l.periodsState = kComputedStatus;
    StoreNumber(1, kPeriodsField, l.periods);
    l.countFixed = true;
  }
  return true;
}

bool PrepareSeries(Work& w) {
  for (size_t i = 0; i < w.ext.series.size(); ++i) {
    ExtraPaymentSeries& x = w.ext.series[i];
    const int n = w.seriesLine[i];
    uint8_t cs, ls;
    Num(n, kSeriesCountField, cs);
    DateCell(n, kSeriesLastField, ls);
    // A count of 0 does not settle the end of the series; the last date is tried next.
    if (IsGiven(cs) && x.count > 0) {
      x.lastDate = AddPeriods(x.firstDate, x.code, x.count - 1);
      StoreDateCell(n, kSeriesLastField, x.lastDate);
    } else if (Present(ls)) {
      int k = PeriodsBetween(x.firstDate, x.lastDate, x.code, 1);
      if (k <= 0) {
        Refuse(kLastBeforeFirst, kSeriesLastField, n);
        return false;
      }
      x.count = static_cast<int16_t>(std::min(k, 32767));
      StoreNumber(n, kSeriesCountField, x.count);
    } else {
      // Count 0 marks the duration as unknown, which is what Calculate looks for when it picks a
      // series to solve.
      x.count = 0;
      x.lastDate = BlankDate();
    }
  }
  return true;
}

// Puts the balloon lines in date order with one line a date, then tests them against the first
// payment date. It may also ask the user to change how a balloon relates to the regular payment;
// answering no refuses nothing, and the calculation goes on.
bool ValidateBalloons(Work& w) {
  // Sorted and merged in the block itself, so that the user sees one line a date.
  std::vector<BalloonCell> lines = ReadBalloonLines();
  std::vector<BalloonCell> dated, undated;
  for (const BalloonCell& c : lines) (c.dateState ? dated : undated).push_back(c);
  std::stable_sort(dated.begin(), dated.end(),
                   [](const BalloonCell& a, const BalloonCell& b) { return Before(a.date, b.date); });
  std::vector<BalloonCell> merged;
  for (const BalloonCell& c : dated) {
    // Sorting has brought equal dates together, so comparing with the last merged line is enough.
    // Amounts of 500 and 250 on one date become a single line of 750.
    if (!merged.empty() && merged.back().date == c.date) {
      BalloonCell& m = merged.back();
      // A blank amount adds nothing and leaves the status alone, so two blank lines on one date
      // merge into a line that is still blank and can be solved.
      if (Present(c.amountState)) {
        m.amount = (Present(m.amountState) ? m.amount : 0) + c.amount;
        m.amountState = std::max(m.amountState, c.amountState);
      }
    } else {
      merged.push_back(c);
    }
  }
  // The cells are rewritten only if something moved or merged. The loop runs only when no lines
  // were merged, so lines has an entry for every index it uses.
  bool changed = merged.size() != dated.size();
  for (size_t i = 0; !changed && i < merged.size(); ++i)
    changed = !(merged[i].date == lines[i].date) || merged[i].amount != lines[i].amount;
  if (changed) {
    // Undated lines that hold an amount are kept below the dated ones; those with neither date nor
    // amount disappear.
    for (const BalloonCell& c : undated)
      if (c.amountState) merged.push_back(c);
    WriteBalloonLines(merged);
    ReadExtended(w);
  }
  const LoanLine& l = w.line;
  for (size_t i = 0; i < w.ext.balloons.size(); ++i) {
    const Balloon& b = w.ext.balloons[i];
    if (Present(l.firstDateState) && Before(b.date, l.firstDate)) {
      Refuse(kBalloonBeforeFirst, kBalloonDateField, w.balloonLine[i]);
      return false;
    }
  }
  for (const Balloon& b : w.ext.balloons) {
    // Only a given amount falling on the payment's day of the month raises the question, since
    // only there can balloon and regular payment coincide.
    if (!IsGiven(b.amountState) || !Present(l.firstDateState) || b.date.day != l.firstDate.day) continue;
    // A balloon equal to the payment, to within half a cent, suggests it was meant to come on top
    // of it. The value 1 stands for the answer "NO" to "Balloon includes regular pmt".
    if (gSettings.balloonPlusRegular == 0 && IsGiven(l.paymentState) &&
        std::fabs(b.amount - l.payment) < 0.005) {
      if (Msg().AskYesNoBox(kBalloonSettingNo)) {
        gSettings.balloonPlusRegular = 1;
        DrawSettingsLine();
      }
    } else if (gSettings.balloonPlusRegular == 1 && b.amount == 0) {
      if (Msg().AskYesNoBox(kBalloonSettingYes)) {
        gSettings.balloonPlusRegular = 0;
        DrawSettingsLine();
      }
    }
  }
  return true;
}

bool ValidateRateChanges(Work& w) {
  std::vector<ChangeCell> lines = ReadChangeLines();
  std::vector<ChangeCell> sorted = lines;
  std::stable_sort(sorted.begin(), sorted.end(), [](const ChangeCell& a, const ChangeCell& b) {
    // Dated lines go before undated ones. Two undated lines compare as equal and keep their order,
    // because the sort is stable.
    if (!a.dateState || !b.dateState) return a.dateState > b.dateState;
    return Before(a.date, b.date);
  });
  bool moved = false;
  for (size_t i = 0; i < lines.size(); ++i)
    moved = moved || !(lines[i].date == sorted[i].date) || lines[i].dateState != sorted[i].dateState;
  if (moved) {
    WriteChangeLines(sorted);
    ReadExtended(w);
  }
  const LoanLine& l = w.line;
  const auto& c = w.ext.rateChanges;
  for (size_t i = 0; i < c.size(); ++i) {
    const int n = w.changeLine[i];
    // Looking at the neighbour suffices because the changes are in date order by now.
    if (i > 0 && c[i].date == c[i - 1].date) {
      Refuse(kTwiceSameDate, kChangeDateField, n);
      return false;
    }
    if (Present(l.loanDateState) && Before(c[i].date, l.loanDate)) {
      Refuse(kChangeBeforeLoan, kChangeDateField, n);
      return false;
    }
    // A change on the last payment date itself is refused too. Without a fixed term there is no
    // last date to hold it against.
    if (l.countFixed && !Before(c[i].date, l.lastDate)) {
      Refuse(kChangeAfterLast, kChangeDateField, n);
      return false;
    }
  }
  return true;
}

bool Prepare(Work& w) {
  LoanLine& l = w.line;
  // Must come first: the validations below compare with the first date, the last date and
  // countFixed that it sets.
  if (!PrepareMain(l)) return false;
  if (w.ext.on) {
    if (!w.skipValid) {
      Refuse(kBadSkipMonths, kSkipMonthsField);
      return false;
    }
    if (!ValidateRateChanges(w)) return false;
    if (!ValidateBalloons(w)) return false;
    // After the validations, which may have re-read the blocks.
    if (!PrepareSeries(w)) return false;
  }
  // Weekly and biweekly loans cannot keep basis 1. The global setting itself is changed, so it
  // stays changed after this calculation, and it happens before Calculate asks for the
  // conventions.
  if (Present(l.codeState) && (l.code == 26 || l.code == 52) && gSettings.basis == 1) {
    Msg().MessageBox(kBasisNotice);
    gSettings.basis = 0;
    RecomputeDaysPerYear();
    DrawSettingsLine();
  }
  return true;
}

// --- checks ---------------------------------------------------------------------

bool Check(Work& w) {
  const LoanLine& l = w.line;
  const ExtendedOptions& e = w.ext;
  // A count of 1 puts the last date on the first, so it is refused here.
  if (l.countFixed && !Before(l.firstDate, l.lastDate)) {
    Refuse(kTwoPayments, kPeriodsField);
    return false;
  }
  // A first payment on the loan date itself passes, whereas a series below must start after that
  // date.
  if (After(l.loanDate, l.firstDate)) {
    Refuse(kOutOfOrder, kFirstDateField);
    return false;
  }
  for (size_t i = 0; i < e.series.size(); ++i) {
    if (!Before(l.loanDate, e.series[i].firstDate)) {
      Refuse(kOutOfOrder, kSeriesFirstField, w.seriesLine[i]);
      return false;
    }
  }
  const bool delayed = e.on && IsValidDate(e.interestOnlyUntil);
  if (delayed) {
    for (size_t i = 0; i < e.balloons.size(); ++i) {
      if (Before(e.balloons[i].date, e.interestOnlyUntil)) {
        Refuse(kBalloonBeforePrincipal, kBalloonDateField, w.balloonLine[i]);
        return false;
      }
    }
    if (Before(e.interestOnlyUntil, l.firstDate)) {
      Refuse(kPrincipalBeforeFirst, kInterestOnlyField);
      return false;
    }
  }
  if (w.conv.interestInAdvance && e.on && !e.rateChanges.empty()) {
    Refuse(kAdvanceRateChange, kChangeDateField, w.changeLine.front());
    return false;
  }
  if (delayed && l.countFixed) {
    // Counts the payments that repay principal, both ends included.
    const int n = PeriodsBetween(e.interestOnlyUntil, l.lastDate, l.code, 1);
    if (n <= 0) {
      Refuse(kPrincipalAfterLast, kInterestOnlyField);
      return false;
    }
    // Compares the target with an even share of the loan: 12000 over 24 payments is 500 each, so a
    // target of 600 is refused.
    if (IsGiven(e.principalTargetState) && Present(l.amountState) && l.amount / n < e.principalTarget) {
      Refuse(kTargetTooHigh, kTargetField);
      return false;
    }
  }
  return true;
}

// --- too little data ---------------------------------------------------------------

Missing MissingAmortizationData(const LoanLine& l) {
  // The first date counts only if it was entered, since PrepareMain may have computed it.
  const bool any = Present(l.amountState) || Present(l.loanDateState) || Present(l.rateState) ||
                   l.firstDateState == kEnteredStatus || Present(l.periodsState) ||
                   Present(l.lastDateState) || Present(l.paymentState);
  if (!any)
    return {"Nothing to calculate: fill in the loan, leaving the unknown blank.", kAmountField};
  if (!Present(l.codeState)) return {"Fill in Pmts /Yr.", kCodeField};
  if (!Present(l.loanDateState)) return {"Fill in the Loan Date.", kLoanDateField};
  if (!Present(l.paymentState) && !Present(l.rateState))
    return {"Loan Rate and Payment are both blank: fill in one of them.", kLoanRateField};
  if (!l.countFixed) {
    if (!Present(l.paymentState))
      return {"Payment and #of Pds are both blank: fill in one of them.", kPeriodsField};
    if (!Present(l.rateState))
      return {"Loan Rate and #of Pds are both blank: fill in one of them.", kPeriodsField};
    return {"Amount Borrowed and #of Pds are both blank: fill in one of them.", kAmountField};
  }
  if (!Present(l.paymentState))
    return {"Amount Borrowed and Payment are both blank: fill in one of them.", kAmountField};
  // Reached only by elimination: Calculate calls this after HasAmortizationData has failed, and
  // with the term fixed and the earlier gaps ruled out, the amount must be blank as well.
  return {"Amount Borrowed and Loan Rate are both blank: fill in one of them.", kAmountField};
}

}  // namespace amz

using namespace amz;

Conventions ConventionsForLoan(Conventions conv, const LoanLine& l) {
  // For a monthly loan first paid on March 15 the scheduled start is February 15: a loan date of
  // February 20 clears the prepaid interest, one of February 10 leaves the conventions alone.
  if (!conv.interestInAdvance && IsValidDate(l.firstDate) && IsValidDate(l.loanDate) &&
      IsPaymentFrequency(l.code) &&
      Before(StepPeriod(l.firstDate, l.code, l.firstDate.day, true), l.loanDate))
    conv.prepaidFirstInterest = 0;
  return conv;
}

bool HasAmortizationData(const LoanLine& l) {
  // A blank 1st Pmt Date is filled in from the Loan Date.
  if (!Present(l.codeState) || !Present(l.loanDateState)) return false;
  // One of the two may be blank and solved for, but not both.
  if (!Present(l.paymentState) && !Present(l.rateState)) return false;
  // A payment or a rate cannot be found without a term to find it over.
  if ((!Present(l.paymentState) || !Present(l.rateState)) && !l.countFixed) return false;
  // The amount can only be the single unknown of the main line. With it present, a missing term is
  // allowed if rate and payment are both there.
  if (!Present(l.amountState))
    return Present(l.rateState) && Present(l.paymentState) && l.countFixed;
  return true;
}

}  // namespace qu
