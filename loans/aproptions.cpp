#include "loans/aproptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "loans/amzcompute_checks.h"
#include "loans/amzcompute_fields.h"
#include "loans/amzcompute_read.h"
#include "loans/rateconv.h"
#include "loans/screens.h"
#include "shell/console/console.h"
#include "worksheet/messages.h"
#include "worksheet/modal.h"
#include "worksheet/model.h"
#include "worksheet/numbers.h"
#include "worksheet/palette.h"
#include "worksheet/windows.h"

namespace qu {

bool quietRun = false;

namespace {

constexpr char kAmountNotPositive[] = "Loan amount must be positive to compute APR.";
constexpr char kInputError[] = "Input error (press any key)...";
constexpr char kNoFileName[] = "Please specify a file name.";
constexpr char kDialogTitle[] = "Options for APR Report";

DisclosureOptions options;

std::string Trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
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

// The result is true when the options were accepted.
class OptionsWindow : public ModalOf<bool> {
 public:
  explicit OptionsWindow(double& points) : points_(points) {
    fields_[0] = Fixed(points * 100, 4);
    fields_[1] = Fixed(options.otherClosingCosts, 2);
    fields_[2] = Fixed(options.extraCostEachPayment, 2);
    std::string name = options.fileName.substr(0, kFieldWidth);
    fields_[kFileLine] = name + std::string(kFieldWidth - name.size(), ' ');
  }

  ModalStep Open() override {
    OpenTitledWindow(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, attr_, kDialogTitle,
                     Cp437("  ↑↓∙Move  Esc∙Cancel  F10∙Go"));
    Draw(attr_);
    return ModalStep::kStay;
  }

  ModalStep OnKey(Key k) override {
    const int action = Handle(k);
    if (action < 0) return ModalStep::kDone;
    if (action > 0 && Validate(points_)) {
      result = true;
      return ModalStep::kDone;
    }
    Draw(attr_);
    return ModalStep::kStay;
  }

  // Passed by like a key the window does not know.
  ModalStep OnPaste(const std::string&) override {
    Draw(attr_);
    return ModalStep::kStay;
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
  double& points_;
  const uint8_t attr_ = Attr(PaletteUse::kMenu);
  int line_ = 0;
  int col_ = 0;
};

}  // namespace

DisclosureOptions& Disclosure() { return options; }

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
  if (!RunModal(w)) return false;
  SetCellNumber(1, kPointsField, std::max<uint8_t>(CellStatusOf(1, kPointsField), kDefaultStatus), points);
  return true;
}

}  // namespace qu
