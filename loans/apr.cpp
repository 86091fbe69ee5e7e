#include "loans/apr.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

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

bool quietRun = false;

namespace {

constexpr char kNotConverged[] = "APR computation did not converge.";
constexpr char kAmountNotPositive[] = "Loan amount must be positive to compute APR.";
constexpr char kInputError[] = "Input error (press any key)...";
constexpr char kNoFileName[] = "Please specify a file name.";
constexpr char kReportTitle[] = "Truth in Lending Report of APR";
constexpr char kDialogTitle[] = "Options for APR Report";

DisclosureOptions options;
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

std::string Trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// The printer or the file gets the whole report before the window shows it,
// so that the key line names the destination only when everything arrived.
// False after a failure the user has been told of.
bool SendReport(const std::vector<std::string>& lines, std::string& notice) {
  OutputRequest request;
  request.destination = static_cast<OutputDestination>(options.destination);
  request.path = gSettings.wordProcessorPath + options.fileName;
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

// --- the options window ---------------------------------------------------------

constexpr int kDialogLeft = 18, kDialogTop = 12, kDialogRight = 61, kDialogBottom = 16;
constexpr int kFieldCol = 30, kFieldWidth = 12;
constexpr int kOutputLine = 3, kFileLine = 4;

const char* const kLabels[5] = {
    "                     Points: ", "        Other closing costs: ", "Any extra cost each payment: ",
    "             Output sent to: ", "                  File name: "};

std::string DestinationWord(int d) {
  switch (d) {
    case 2: return "PRINTER";
    case 3: return "WORD PROC FILE";
    default: return "SCREEN";
  }
}

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", kFieldWidth, decimals, v);
  std::string s = buf;
  if (s.size() > size_t(kFieldWidth)) s = std::string(kFieldWidth, '*');
  return s;
}

bool FileNameChar(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$&-.:@\\^_`").find(static_cast<char>(c)) != std::string_view::npos;
}

class OptionsWindow {
 public:
  OptionsWindow(double points) {
    fields_[0] = Fixed(points * 100, 4);
    fields_[1] = Fixed(options.otherClosingCosts, 2);
    fields_[2] = Fixed(options.extraCostEachPayment, 2);
    std::string name = options.fileName.substr(0, kFieldWidth);
    fields_[kFileLine] = name + std::string(kFieldWidth - name.size(), ' ');
  }

  // True when accepted.
  bool Run(double& points) {
    const uint8_t attr = Attr(PaletteUse::kMenu);
    OpenTitledWindow(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, attr, kDialogTitle,
                     Cp437("  ↑↓∙Move  Esc∙Cancel  F10∙Go"));
    bool accepted = false;
    for (;;) {
      Draw(attr);
      Key k = Con().ReadKey();
      const int action = Handle(k);
      if (action < 0) break;
      if (action > 0 && Validate(points)) {
        accepted = true;
        break;
      }
    }
    CloseWindow();
    return accepted;
  }

 private:
  int LastLine() const { return options.destination == 3 ? kFileLine : kOutputLine; }

  void Draw(uint8_t attr) {
    Console& con = Con();
    for (int i = 0; i < 5; ++i) {
      const int row = kDialogTop + i;
      std::string text = kLabels[i];
      if (i == kOutputLine) {
        std::string w = DestinationWord(options.destination);
        text += w + std::string(kFieldWidth + 2 - std::min<size_t>(w.size(), kFieldWidth + 2), ' ');
      } else if (i == kFileLine) {
        if (options.destination != 3) text = std::string(text.size() + kFieldWidth, ' ');
        else text += fields_[i];
      } else {
        text += fields_[i];
      }
      text.resize(kDialogRight - kDialogLeft + 1, ' ');
      con.FastWrite(row, kDialogLeft, text, attr);
    }
    con.SetCursor(kDialogTop + line_, kDialogLeft + kFieldCol - 1 + (line_ == kOutputLine ? 0 : col_));
  }

  void Next() {
    line_ = line_ >= LastLine() ? 0 : line_ + 1;
    col_ = 0;
  }
  void Prev() {
    line_ = line_ == 0 ? LastLine() : line_ - 1;
    col_ = 0;
  }
  void StepDestination() {
    options.destination = options.destination == 0 ? 2 : options.destination == 2 ? 3 : 0;
  }

  void Type(char c) {
    std::string& f = fields_[line_];
    if (col_ == 0) f = std::string(kFieldWidth, ' ');
    if (Con().ShiftState() & kInsertState) {
      f.insert(f.begin() + col_, c);
      f.resize(kFieldWidth);
    } else {
      f[col_] = c;
    }
    if (col_ < kFieldWidth - 1) ++col_;
  }

  // 1 accept, -1 cancel, 0 go on.
  int Handle(Key k) {
    enum : uint8_t { kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79, kDel = 83,
                     kF10 = 68 };
    if (k.ch == 0) {
      switch (k.scan) {
        case kF10: return 1;
        case kDown: Next(); return 0;
        case kUp: Prev(); return 0;
        case kHome: col_ = 0; return 0;
        case kEnd: if (line_ != kOutputLine) col_ = kFieldWidth - 1; return 0;
        case kLeft: if (line_ != kOutputLine && col_ > 0) --col_; return 0;
        case kRight: if (line_ != kOutputLine && col_ < kFieldWidth - 1) ++col_; return 0;
        case kDel:
          if (line_ == kOutputLine) return 0;
          if (col_ == 0) {
            fields_[line_] = std::string(kFieldWidth, ' ');
          } else {
            fields_[line_].erase(fields_[line_].begin() + col_);
            fields_[line_] += ' ';
          }
          return 0;
        default: return 0;
      }
    }
    const unsigned char c = k.ch;
    if (c == 27) return -1;
    if (c == 13) {
      if (line_ == kFileLine || (line_ == kOutputLine && options.destination != 3)) return 1;
      Next();
      return 0;
    }
    if (c == 8) {
      if (line_ != kOutputLine && col_ > 0) {
        --col_;
        fields_[line_].erase(fields_[line_].begin() + col_);
        fields_[line_] += ' ';
      }
      return 0;
    }
    if (line_ == kOutputLine) {
      StepDestination();
      return 0;
    }
    if (c == ' ') {
      if (col_ == 0) fields_[line_] = std::string(kFieldWidth, ' ');
      return 0;
    }
    if (std::isdigit(c) || c == ',' || c == '.') {
      Type(static_cast<char>(c));
      return 0;
    }
    if (line_ == kFileLine && FileNameChar(c)) Type(static_cast<char>(c));
    return 0;
  }

  bool Fail(int line) {
    line_ = line;
    col_ = 0;
    Draw(Attr(PaletteUse::kMenu));
    Msg().MessageBox(kInputError);
    return false;
  }

  bool Validate(double& points) {
    double p, other, extra;
    if (!ParseNumber(fields_[0], p) || p == kBlankNumber || p < 0 || p >= 10) return Fail(0);
    if (!ParseNumber(fields_[1], other) || other < 0) return Fail(1);
    if (!ParseNumber(fields_[2], extra) || extra < 0) return Fail(2);
    if (options.destination == 3) {
      const std::string name = Trimmed(fields_[kFileLine]);
      const std::string path = gSettings.wordProcessorPath + name;
      auto back = [&] {
        line_ = kFileLine;
        col_ = 0;
        return false;
      };
      if (name.empty()) {
        Msg().MessageBox(kNoFileName);
        return back();
      }
      const size_t dot = name.find('.');
      // The part before the dot, or the whole name without one, takes 8.
      const size_t baseLength = dot == std::string::npos ? name.size() : dot;
      if (name.find_first_of(":\\") != std::string::npos || dot == 0 || baseLength > 8 ||
          (dot != std::string::npos && (name.find('.', dot + 1) != std::string::npos || name.size() - dot - 1 > 3))) {
        Msg().MessageBox(path + " is not a valid filename.");
        return back();
      }
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && !Msg().AskYesNoBox("Overwrite " + path + " ? ")) return back();
      options.fileName = name;
    }
    points = p / 100;
    options.otherClosingCosts = other;
    options.extraCostEachPayment = extra;
    return true;
  }

  std::string fields_[5];
  int line_ = 0;
  int col_ = 0;
};

}  // namespace

DisclosureOptions& Disclosure() { return options; }
DisclosureResults& DisclosureFigures() { return figures; }

void AddDisclosureCosts(LoanLine& l) {
  if (l.amount != 0) l.points += options.otherClosingCosts / l.amount;
  l.pointsState = kEnteredStatus;
  l.regularPayment = l.payment;
  l.costInPayment = true;
  l.payment += options.extraCostEachPayment;
}

void RemoveDisclosureCosts(LoanLine& l) {
  if (l.amount != 0) l.points -= options.otherClosingCosts / l.amount;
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

bool AprOptionsDialog() {
  LoanLine l;
  ExtendedOptions ext;
  ReadAmortizationLoan(l, ext);
  if (!HasAmortizationData(l)) {
    ReportInsufficientData("APR");
    errorShown = true;
    return false;
  }
  if (!(l.amount > 0.00001)) {
    Msg().MessageBox(kAmountNotPositive);
    calcAborted = true;
    errorShown = true;
    return false;
  }
  // A blank Pts cell is a given 0 from here on.
  if (l.pointsState == kBlankStatus) {
    l.points = 0;
    SetCellNumber(1, kPointsField, kDefaultStatus, 0);
  }
  if (quietRun) {
    options.otherClosingCosts = 0;
    options.extraCostEachPayment = 0;
    options.destination = 0;
    return true;
  }
  if (options.destination == 1) options.destination = 3;
  if (options.fileName.find("WK1") != std::string::npos) options.fileName.clear();
  double points = l.points;
  OptionsWindow w(points);
  if (!w.Run(points)) return false;
  SetCellNumber(1, kPointsField, std::max<uint8_t>(CellStatusOf(1, kPointsField), kDefaultStatus), points);
  return true;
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
  if (options.destination != 0 && !SendReport(lines, notice)) {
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
