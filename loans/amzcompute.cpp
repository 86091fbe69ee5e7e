/*
 * Runs one calculation of the Amortization screen, from cells to results. Calculate reads the
 * cells into a Work, has Prepare complete them, and lets HasAmortizationData and Check stop data
 * that cannot be solved. It then solves at most one blank and goes on to the rate changes, the APR
 * and the balance, with the table last. CalculateAmortization sorts out the request kinds; a
 * disclosure goes ahead only if the shared errorShown flag is still clear after the calculation.
 */
#include "loans/amzcompute.h"

#include <cstdint>

#include "loans/amzcompute_solve.h"
#include "loans/amzcompute_table.h"
#include "loans/amzcompute_work.h"
#include "loans/apr.h"
#include "loans/rateconv.h"
#include "settings/conventions.h"
#include "worksheet/model.h"

namespace qu {

namespace {

using namespace amz;

constexpr char kAprFailed[] = "Computation of APR failed to converge.";

void Calculate(int request) {
  BeginComputation();
  errorShown = false;
  DisclosureFigures().totalOfPayments = 0;
  ClearComputedResults(kAmortizationScreen);

  Work w;
  ReadMain(w.line);
  ReadExtended(w);
  if (!Prepare(w)) return;
  LoanLine& l = w.line;
  w.conv = ConventionsForLoan(CurrentConventions(), l);

  if (!HasAmortizationData(l)) {
    if (request == kAmzTable) {
      ReportInsufficientData("table");
      errorShown = true;
    } else if (request == kAmzCalculate) {
      const Missing missing = MissingAmortizationData(l);
      Refuse(missing.text, missing.field);
    }
    return;
  }
  if (!Check(w)) return;

  // Noted before solving, because the steps after it ask what was filled in beforehand, not what a
  // solver has added since.
  const bool amountGiven = Present(l.amountState);
  const bool rateGiven = Present(l.rateState);
  const bool paymentGiven = Present(l.paymentState);
  Amortization am(l, w.ext, w.conv);

  bool ok = true;
  auto blankBalloon = [&]() -> int {
    for (size_t i = 0; i < w.ext.balloons.size(); ++i)
      if (!Present(w.ext.balloons[i].amountState)) return static_cast<int>(i);
    return -1;
  };
  // Finds a series lacking one thing: with amount true, a blank amount over a known count;
  // otherwise an amount whose count is 0, as PrepareSeries leaves it when count and last date are
  // both blank.
  auto blankSeries = [&](bool amount) -> int {
    for (size_t i = 0; i < w.ext.series.size(); ++i) {
      const ExtraPaymentSeries& x = w.ext.series[i];
      if (amount && !Present(x.amountState) && x.count > 0) return static_cast<int>(i);
      if (!amount && Present(x.amountState) && x.count == 0) return static_cast<int>(i);
    }
    return -1;
  };
  // Blank amounts of lines that are not solved count as nothing paid.
  for (Balloon& b : w.ext.balloons)
    if (!Present(b.amountState)) b.amount = 0;

  // The order decides which blank is solved when there are several: a blank payment, for instance,
  // is taken before a blank balloon amount.
  if (!paymentGiven) {
    ok = SolvePayment(w, am);
  } else if (!rateGiven) {
    ok = SolveRate(w, am);
  } else if (int b = l.countFixed ? blankBalloon() : -1; b >= 0) {
    ok = SolveBalloon(w, am, static_cast<size_t>(b));
  } else if (!l.countFixed) {
    ok = SolveCount(w, am);
  } else if (int s = blankSeries(true); s >= 0) {
    ok = SolveSeriesAmount(w, am, static_cast<size_t>(s));
  } else if (int d = blankSeries(false); d >= 0) {
    ok = SolveSeriesDuration(w, am, static_cast<size_t>(d));
  } else if (!amountGiven) {
    ok = SolveAmount(w, am);
  }
  if (!ok) {
    calcAborted = true;
    errorShown = true;
    return;
  }
  if (Stopped()) return;

  if (w.ext.on && !w.ext.rateChanges.empty()) {
    if (!am.Run().ok || Stopped()) return;
    StoreRateChanges(w);
  }

  if (w.ext.on && amountGiven && rateGiven && l.countFixed) {
    bool complete = true;
    for (const RateChange& c : w.ext.rateChanges)
      complete = complete && IsGiven(c.rateState) && IsGiven(c.paymentState);
    // A closing balloon is worked out only when payments and rates are settled throughout: by the
    // main line alone, or by changes that each give both a rate and a payment.
    if ((w.ext.rateChanges.empty() && paymentGiven) || (!w.ext.rateChanges.empty() && complete)) {
      if (!TerminatingBalloon(w, am) || Stopped()) return;
    }
  }

  if (l.pointsState > kDefaultStatus) {
    if (!ComputeApr(l, w.ext, am.conventions)) {
      if (Stopped()) return;
      // An APR marked as computed is still shown, although the search for it failed.
      if (l.aprState == kComputedStatus) StoreNumber(1, kAprField, l.apr);
      Refuse(kAprFailed, kPointsField);
      return;
    }
    StoreNumber(1, kAprField, l.apr);
  }

  BalanceOrDate(w, am);
  if (Stopped()) return;

  if (request == kAmzTable) ProduceTable(w, am);
}

}  // namespace

void CalculateAmortization(int request) {
  if (request == kAmzEnter && !(screenStatus & kCalcPendingBit)) return;
  if (request != kAmzDisclose) {
    Calculate(request);
    return;
  }
  Calculate(kAmzCalculate);
  if (errorShown) return;
  // Calculated just now: the disclosure need not calculate again.
  const uint8_t pending = screenStatus & kCalcPendingBit;
  // The bit is lowered only while the disclosure runs; a quiet run gets it back as it was.
  screenStatus &= static_cast<uint8_t>(~kCalcPendingBit);
  AprDisclosure();
  if (quietRun) screenStatus |= pending;
}

void RegisterAmortizationCompute() {
  Handlers(kAmortizationScreen).compute = CalculateAmortization;
}

}  // namespace qu
