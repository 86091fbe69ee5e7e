#include "tools/calculator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/settings.h"
#include "worksheet/codes.h"
#include "worksheet/dates.h"
#include "worksheet/numbers.h"

namespace qu {

namespace {

constexpr long double kTiny = 1e-30L;
constexpr long double kLargest = 1e19L;
constexpr long double kLargestExponent = 70;

bool IsOperator(char c) {
  return c == '=' || c == '+' || c == '-' || c == 'x' || c == '/' || c == '^';
}

char OperatorOf(char key) {
  switch (key) {
    case '*':
    case 'X':
      return 'x';
    case '\r':
      return '=';
    default:
      return IsOperator(key) ? key : 0;
  }
}

std::string RightAligned(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

}  // namespace

std::string ShowCalcValue(double value, bool date) {
  if (date && value >= 0 && value <= kLastDateOfDay) {
    return RightAligned(DateText(DateOf(static_cast<DayNumber>(std::lround(value)))), kEntryWidth);
  }
  if (!std::isfinite(value)) return RightAligned(kCalcError, kEntryWidth);
  if (std::fabs(value) > 100) return FormatAmount(value, kEntryWidth, gSettings.commas != 0);
  return FormatReal(value, kEntryWidth);
}

Calculator::Calculator(double start, bool startDate, ToolMemory& memory) : memory_(memory) {
  if (start != kBlankNumber && std::isfinite(start)) {
    acc_ = start;
    accDate_ = startDate;
    hasResult_ = true;
    PrintResult();
  }
}

std::string Calculator::EntryLine() const {
  const std::string shown =
      entryFixed_ && entry_.empty() ? Trimmed(ShowCalcValue(fixedValue_, fixedDate_)) : entry_;
  return RightAligned(shown, kEntryWidth);
}

std::string Calculator::MemoryLine() const {
  if (memory_.value == 0) return std::string(kTapeWidth, ' ');
  std::string line = "M=" + Trimmed(ShowCalcValue(memory_.value, memory_.date));
  line.resize(kTapeWidth, ' ');
  return line;
}

bool Calculator::Press(char key) {
  const char up = key >= 'a' && key <= 'z' ? static_cast<char>(key - 32) : key;
  if (const char op = OperatorOf(key)) {
    EndEntry(op);
    return true;
  }
  if (up == 'M') {
    if (acc_ == 0) return false;
    memory_.value = acc_;
    memory_.date = AccumulatorIsDate();
    return true;
  }
  if (up == 'R' || up == 'T') {
    entry_.clear();
    entryFixed_ = true;
    if (up == 'R') {
      fixedValue_ = memory_.value;
      fixedDate_ = memory_.date;
    } else {
      fixedValue_ = TodayDayNumber();
      fixedDate_ = true;
    }
    return true;
  }
  if (key == 8) {
    if (!entry_.empty())
      entry_.pop_back();
    else if (entryFixed_)
      entryFixed_ = false;
    else
      return false;
    return true;
  }
  const bool digit = key >= '0' && key <= '9';
  if (!digit && key != '.' && key != '%') return false;
  // The display holds twelve characters; a percent sign closes the number.
  if (entry_.size() >= size_t(kEntryWidth)) return false;
  if (!entry_.empty() && entry_.back() == '%') return false;
  if (key == '.' && std::count(entry_.begin(), entry_.end(), '.') >= 2) return false;
  if (key == '%' && entry_.empty()) return false;
  entryFixed_ = false;
  entry_ += key;
  return true;
}

bool Calculator::ReadEntry(double& v, bool& date) {
  date = false;
  if (entry_.empty()) {
    v = fixedValue_;
    date = fixedDate_;
    return true;
  }
  std::string text = entry_;
  const bool percent = text.back() == '%';
  if (percent) text.pop_back();
  const bool additive = pending_ == '+' || pending_ == '-';
  if (!percent && std::count(text.begin(), text.end(), '.') == 2 && additive) {
    Date d;
    if (!ParseDate(text, d)) {
      Print(kCalcBadDate);
      return false;
    }
    v = DayNumberOf(d);
    date = true;
    return true;
  }
  double n = 0;
  if (!ParseNumber(text, n) || n == kBlankNumber) {
    Print(kCalcBadNumber);
    return false;
  }
  long double x = n;
  if (percent) {
    x /= 100;
    if (additive) x *= acc_;
  }
  v = static_cast<double>(x);
  return true;
}

void Calculator::EndEntry(char op) {
  const bool empty = entry_.empty() && !entryFixed_;
  std::string line = empty ? std::string(kEntryWidth, ' ') : EntryLine();
  line += ' ';
  line += op == 'x' ? 'x' : op;
  tape_.push_back(line);
  DropOldLines();
  if (!empty) {
    double v = 0;
    bool date = false;
    if (ReadEntry(v, date) && !(std::fabs(v) < kTiny && op == '/')) Apply(v, date);
  }
  entry_.clear();
  entryFixed_ = false;
  pending_ = op;
}

void Calculator::Apply(double v, bool vDate) {
  const long double a = acc_, b = v;
  const bool aDate = AccumulatorIsDate();
  long double r = a;
  bool rDate = false;
  const char op = pending_;
  switch (op) {
    case '=':
      r = b, rDate = vDate;
      break;
    case '+':
      r = a + b, rDate = aDate != vDate;
      break;
    case '-':
      r = a - b, rDate = aDate && !vDate;
      break;
    case 'x':
      r = a * b;
      break;
    case '/':
      if (std::fabs(b) <= kTiny) {
        Print(kCalcError);
        return;
      }
      r = a / b;
      break;
    case '^': {
      if (std::fabs(a) <= kTiny) {
        r = 0;
        break;
      }
      // A negative base has a real power only for a whole exponent, whose
      // parity gives the sign.
      const bool whole = std::floor(b) == b;
      if (a < 0 && !whole) {
        Print(kCalcError);
        return;
      }
      const long double e = b * std::log(std::fabs(a));
      if (e > kLargestExponent) {
        Print(kCalcOverflow);
        acc_ = 0, accDate_ = false, hasResult_ = true;
        return;
      }
      r = e < -kLargestExponent ? 1e-32L : std::exp(e);
      if (a < 0 && std::fmod(std::fabs(b), 2.0L) == 1) r = -r;
      break;
    }
  }
  if (!std::isfinite(r)) {
    Print(kCalcError);
    return;
  }
  hasResult_ = true;
  if (std::fabs(r) > kLargest) {
    Print(kCalcOverflow);
    acc_ = 0, accDate_ = false;
    return;
  }
  acc_ = static_cast<double>(r);
  accDate_ = rDate;
  if (op != '=') PrintResult();
}

void Calculator::Print(std::string line) {
  line.resize(kTapeWidth, ' ');
  tape_.push_back(std::move(line));
  DropOldLines();
}

// The window shows the last lines only; a long session keeps no more.
void Calculator::DropOldLines() {
  if (tape_.size() > kTapeKept) tape_.erase(tape_.begin(), tape_.end() - kTapeKept / 2);
}

void Calculator::PrintResult() {
  std::string value = ShowCalcValue(acc_, AccumulatorIsDate());
  // "  =" and twelve columns are one more than the tape holds: the value's
  // own leading blanks give way first.
  std::string line = "  =" + value;
  while (line.size() > size_t(kTapeWidth) && line[3] == ' ') line.erase(3, 1);
  while (line.size() > size_t(kTapeWidth) && line[0] == ' ') line.erase(0, 1);
  Print(std::move(line));
}

}  // namespace qu
