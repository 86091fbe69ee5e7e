#include "worksheet/refusals.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "loans/rateconv.h"
#include "shell/console/console.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/numbers.h"

namespace qu {
namespace {

std::string lastRefusal;

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool IsBlankText(const std::string& t) {
  return t.empty() || t == "/" || t == "/  /" || t == "-" || t == "-  -";
}

bool IsReserved(double v) { return v == kBlankNumber || v == kNoText || v == kInvalidDayNumber; }

// What a payments-per-year cell may hold: the payment frequencies, and the
// daily code its D key gives.
bool IsPerYearCode(double v) {
  const int code = static_cast<int>(v);
  return code == v && (IsPaymentFrequency(code) || code == kDailyCode);
}

std::string NumberText(double v) {
  std::string s = std::to_string(static_cast<long long>(v));
  return s;
}

std::string NumberRefusal(int field, const std::string& text) {
  double v = 0;
  if (!ParseNumber(text, v)) return "\"" + text + "\" is not a number.";
  const CellFormat fmt = Field(field).format;
  const bool reservedHere =
      fmt == kCurrencyFormat ? v == kBlankNumber || v == kNoText : IsReserved(v);
  if (reservedHere) return NumberText(v) + " is reserved for blank cells; type another value.";
  if (fmt == kPercentFormat) {
    if ((field == 21 || field == 58) && (v < 0 || v >= 10))
      return "Points must be at least 0 and below 10.";
    if (std::fabs(v) > 99) return "A percent must lie between -99 and 99.";
    return {};
  }
  if (fmt == kShortFormat || fmt == kThreeDigitFormat) {
    const double r = std::round(v);
    if (r < -32768 || r > 32767 ||
        static_cast<int>(FormatInteger(static_cast<int16_t>(r), 1).size()) > Field(field).width())
      return "Too large for this cell.";
    if (IsPerYearField(field) && !IsPerYearCode(r))
      return "Payments per year must be 1, 2, 3, 4, 6, 12, 24, 26 or 52.";
  }
  return {};
}

std::string ToggleRefusal(int field, const std::string& text) {
  if (field != 108) return {};
  for (int m = 0; m <= 7; ++m)
    if (Trim(CompoundingMethodName(m)) == Upper(text)) return {};
  return "\"" + text + "\" is not a compounding method.";
}

// The digit groups of a date text, whatever separates them.
std::vector<std::string> DigitGroups(std::string_view text) {
  std::vector<std::string> groups;
  bool in = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (!in) groups.emplace_back();
      groups.back() += c;
      in = true;
    } else {
      in = false;
    }
  }
  return groups;
}

}  // namespace

std::string DateRefusal(std::string_view raw) {
  const std::string text = Trim(raw);
  Date d = BlankDate();
  if (ParseDate(text, d) && IsValidDate(d)) return {};
  const std::string generic = "\"" + text + "\" is not a date; type month/day/year.";
  const std::vector<std::string> g = DigitGroups(text);
  if (g.size() != 3 || g[0].size() > 2 || g[1].size() > 2) return generic;
  const int month = std::stoi(g[0]), day = std::stoi(g[1]);
  if (month < 1 || month > 12) return "There is no month " + g[0] + ": months run from 1 to 12.";
  int yearByte = -1;
  if (g[2].size() <= 2) {
    yearByte = std::stoi(g[2]);
    if (yearByte < CenturyPivot()) yearByte += 100;
  } else if (g[2].size() == 4) {
    yearByte = std::stoi(g[2]) - 1900;
  }
  if (yearByte < 0 || yearByte > 255) return generic;
  const int days =
      DaysInMonth(Date{1, static_cast<uint8_t>(month), static_cast<uint8_t>(yearByte)});
  if (day < 1 || day > days)
    return "No day " + std::to_string(day) + " in " + std::string(MonthName(month)) + " " +
           std::to_string(1900 + yearByte) + ": it has " + std::to_string(days) + " days.";
  return generic;
}

std::string EntryRefusal(int field, std::string_view raw) {
  const std::string text = Trim(raw);
  if (IsBlankText(text)) return {};
  switch (Field(field).format) {
    case kDateFormat:
      return DateRefusal(text);
    case kToggleFormat:
      return ToggleRefusal(field, text);
    case kFreeTextFormat:
      return {};
    default:
      return NumberRefusal(field, text);
  }
}

std::string DateFullRefusal() { return "A date's year has at most four digits."; }

std::string CellFullRefusal(int field) {
  return "This cell holds at most " + std::to_string(Field(field).width()) + " characters.";
}

const std::string& LastRefusal() { return lastRefusal; }
void SetLastRefusal(std::string why) { lastRefusal = std::move(why); }

void ReportRefusal(std::string_view why) {
  if (HasConsole()) {
    Console& con = Con();
    // Keys typed ahead were meant for the entry just refused; acted on, a
    // paste of line ends would beep on for minutes.
    con.DiscardTypedAhead();
    con.Sound(220);
    con.Delay(100);
    con.NoSound();
  }
  if (!why.empty()) Msg().MessageBox(why);
}

void ReportRefusedCommit() { ReportRefusal(lastRefusal); }

}  // namespace qu
