#include "loans/apr.h"

#include <cctype>

#include "loans/amzcompute_checks.h"
#include "loans/amzcompute_fields.h"
#include "loans/amzcompute_read.h"
#include "loans/rateconv.h"
#include "loans/screens.h"
#include "output/opener.h"
#include "settings/settings.h"
#include "shell/console/console.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/numbers.h"
#include "worksheet/palette.h"
#include "worksheet/windows.h"

namespace qu {

namespace {

constexpr char kNotConverged[] = "APR computation did not converge.";
constexpr char kReportTitle[] = "Truth in Lending Report of APR";

DisclosureResults figures;

std::string Overlay(std::string row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size() && col - 1 + i < row.size(); ++i) row[col - 1 + i] = text[i];
  return row;
}

std::string Lower(std::string_view s) {
  std::string t(s);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// The printer or the file gets the whole report before the window shows it,
// so that the key line names the destination only when everything arrived.
// False after a failure the user has been told of.
bool SendReport(const std::vector<std::string>& lines, std::string& notice) {
  OutputRequest request;
  request.destination = static_cast<OutputDestination>(Disclosure().destination);
  request.path = gSettings.wordProcessorPath + Disclosure().fileName;
  request.title = "APR Disclosure";
  OpenedOutput out = OpenOutput(request);
  if (!out.sink) return !out.failed;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The empty line after the box is a feed on paper.
    const bool ok = lines[i].empty() && i > 0 ? out.sink->Feed(1) : out.sink->Text(lines[i]);
    if (!ok) return false;
  }
  if (!out.sink->Finish()) return false;
  notice = out.notice;
  return true;
}

}  // namespace

DisclosureResults& DisclosureFigures() { return figures; }

void AddDisclosureCosts(LoanLine& l) {
  if (l.amount != 0) l.points += Disclosure().otherClosingCosts / l.amount;
  l.pointsState = kEnteredStatus;
  l.regularPayment = l.payment;
  l.costInPayment = true;
  l.payment += Disclosure().extraCostEachPayment;
}

void RemoveDisclosureCosts(LoanLine& l) {
  if (l.amount != 0) l.points -= Disclosure().otherClosingCosts / l.amount;
  l.payment = l.regularPayment;
  l.costInPayment = false;
}

std::vector<std::string> DisclosureReportLines(const LoanLine& l, const ExtendedOptions& ext,
                                               const DisclosureResults& f) {
  const bool commas = gSettings.commas != 0;
  const std::string stars(76, '*');
  const std::string empty = "*                *                   *                 *                   *";
  std::vector<std::string> v = {
      stars,
      "* ANNUAL         * FINANCE CHARGE    * AMOUNT FINANCED * TOTAL OF PAYMENTS *",
      "* PERCENTAGE     *                   *                 *                   *",
      "* RATE           *                   *                 * The amount you    *",
      "*                *                   * The amount of   * will have paid    *",
      "* The cost of    * The dollar amount * credit provided * after you have    *",
      "* your credit as * the credit will   * to you or on    * made all payments *",
      "* a yearly rate  * cost you          * your behalf     * as scheduled      *",
      empty,
  };
  std::string row = empty;
  row = Overlay(row, 3, FormatReal(l.apr * 100, 7).substr(0, 7));
  row = Overlay(row, 20, FormatAmount(f.financeCharge, 10, commas).substr(0, 10));
  row = Overlay(row, 40, FormatAmount(f.amountFinanced, 10, commas).substr(0, 10));
  row = Overlay(row, 58, FormatAmount(f.totalOfPayments, 10, commas).substr(0, 10));
  v.push_back(row);
  v.push_back(stars);
  v.push_back("");
  v.push_back("Number of regular payments: " + std::to_string(l.periods));
  v.push_back("Amount of regular payments: :" + FormatAmount(l.payment, 10, commas));
  v.push_back("When payments are due: " + Lower(FrequencyName(l.code)) + " beginning " + DateText(l.firstDate));
  if (ext.on) {
    if (IsValidDate(ext.interestOnlyUntil) || IsGiven(ext.principalTargetState) || !ext.rateChanges.empty())
      v.push_back("Payment amounts described in attached schedule.");
    if (!ext.balloons.empty() || !ext.series.empty())
      v.push_back("Extra payments as described in attached schedule.");
  }
  return v;
}

void AprDisclosure() {
  if (!AprOptionsDialog()) return;
  // A pending calculation runs before the costs are added, so that it never
  // sees them in a payment it may recompute.
  // The screen's compute handler does it: the calculation stands above the
  // disclosure it ends with.
  if (screenStatus & kCalcPendingBit) {
    Handlers(kAmortizationScreen).compute(kAmzCalculate);
    if (errorShown) return;
  }
  LoanLine l;
  ExtendedOptions ext;
  ReadAmortizationLoan(l, ext);
  BeginComputation();
  const Conventions conv = ConventionsForLoan(CurrentConventions(), l);
  const double basePoints = l.points;
  AddDisclosureCosts(l);
  SetCellNumber(1, kPointsField, kEnteredStatus, basePoints);
  const long double finance = FinanceCharge(l, ext, conv);
  if (!quietRun) ShowPatience();
  const bool converged = ComputeApr(l, ext, conv);
  if (l.aprState == kComputedStatus) StoreComputed(1, kAprField, kComputedStatus, l.apr);
  if (!converged) {
    if (!numericFault) Msg().MessageBox(kNotConverged);
    calcAborted = true;
    errorShown = true;
    RemoveDisclosureCosts(l);
    return;
  }
  long double prepaid;
  {
    Amortization am(l, ext, conv);
    prepaid = am.PrepaidInterest();
  }
  figures.amountFinanced = static_cast<double>((1 - static_cast<long double>(l.points)) * l.amount - prepaid);
  figures.financeCharge = static_cast<double>(finance);
  figures.totalOfPayments = figures.amountFinanced + figures.financeCharge;
  if (quietRun) {
    RemoveDisclosureCosts(l);
    return;
  }

  std::vector<std::string> lines = DisclosureReportLines(l, ext, figures);
  std::string notice;
  if (Disclosure().destination != 0 && !SendReport(lines, notice)) {
    RemoveDisclosureCosts(l);
    return;
  }
  const uint8_t attr = Attr(PaletteUse::kMenu);
  const int bottom = ext.on ? 21 : 19;
  OpenTitledWindow(3, 5, 78, bottom, attr, kReportTitle, notice + "  Any key to return...");
  for (size_t i = 0; i < lines.size(); ++i)
    if (5 + static_cast<int>(i) <= bottom) Con().FastWrite(5 + static_cast<int>(i), 3, lines[i], attr);
  RemoveDisclosureCosts(l);
  Msg().ClearNotice();
  Con().ReadKey();
  CloseWindow();
}

}  // namespace qu
