#include "worksheet/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qu {

namespace {

constexpr double kBlank = -8888.0;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole text as a decimal real: sign, digits, point and fraction,
// exponent. Values beyond the double range are no number.
bool ReadReal(std::string_view s, long double& v) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++intDigits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  std::string buf(s);
  v = std::strtold(buf.c_str(), nullptr);
  return std::isfinite(static_cast<double>(v));
}

long double Pow10(int k) {
  long double p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  for (int i = 0; i > k; --i) p /= 10;
  return p;
}

// Digits of a whole number of hundredths with the given decimals (0..2),
// the last kept digit rounded half away from zero.
std::string FixedFromCents(int64_t cents, int decimals) {
  bool neg = cents < 0;
  uint64_t a = static_cast<uint64_t>(neg ? -cents : cents);
  std::string digits;
  if (decimals == 2) {
    digits = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  } else if (decimals == 1) {
    uint64_t tenths = (a + 5) / 10;
    digits = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  } else {
    digits = std::to_string((a + 50) / 100);
  }
  return (neg ? "-" : "") + digits;
}

std::string InsertCommas(const std::string& s) {
  size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  std::string out = s;
  for (size_t pos = end; pos > start + 3; pos -= 3) out.insert(pos - 3, 1, ',');
  return out;
}

std::string PadLeft(std::string s, int width) {
  if (width > 0 && static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string Scientific(double x, int w) {
  // A field of w + 5: sign, one digit, point, decimals, E, sign, four digits.
  int decimals = std::max(1, w + 5 - 9);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", std::min(decimals, 30), x);
  std::string s = buf;
  size_t e = s.find('E');
  if (e == std::string::npos) return PadLeft(s, w);  // inf, nan
  // Four exponent digits.
  std::string mant = s.substr(0, e);
  char sign = s[e + 1];
  std::string exp = s.substr(e + 2);
  while (exp.size() < 4) exp.insert(0, 1, '0');
  std::string ex = std::string(1, sign) + exp;
  for (const char* drop : {"+000", "+00", "+0", "+"}) {
    if (ex.rfind(drop, 0) == 0) {
      ex.erase(0, std::string_view(drop).size());
      break;
    }
  }
  s = mant + "E" + ex;
  // Trim the mantissa, keeping its first digit.
  size_t firstDigit = (s[0] == '-') ? 1 : 0;
  while (static_cast<int>(s.size()) > w) {
    e = s.find('E');
    if (e <= firstDigit + 1) break;
    s.erase(e - 1, 1);
  }
  return PadLeft(s, w);
}

// The fixed form in a field of r, or empty when it does not fit.
std::string FixedAmount(int64_t cents, long double n, int r) {
  struct Option {
    int decimals, needs;
  };
  for (Option o : {Option{2, 3}, Option{1, 2}, Option{0, 0}}) {
    if (!(n < Pow10(r - o.needs))) continue;
    std::string s = FixedFromCents(cents, o.decimals);
    // Rounding to fewer decimals can add a digit; then try the next form.
    if (static_cast<int>(s.size()) <= std::max(r + (cents < 0 ? 1 : 0), 0)) return s;
  }
  return {};
}

}  // namespace

bool ParseNumber(std::string_view text, double& value) {
  value = kBlank;
  std::string_view t = Trim(text);
  if (t.empty()) return true;
  if (t.front() == ',') return false;
  size_t point = t.find('.');
  if (point == std::string_view::npos) point = t.size();
  std::string s;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ',') {
      if (i >= point || (point - i) % 4 != 0) return false;
      continue;
    }
    s += t[i];
  }
  long double v = 0;
  if (ReadReal(s, v)) {
    value = static_cast<double>(v);
    return true;
  }
  size_t slash = s.find('/');
  if (slash == std::string::npos) return false;
  size_t blank = s.find(' ');
  if (blank != std::string::npos && blank > slash) return false;
  long double whole = 0, num = 0, den = 0;
  std::string_view sv(s);
  std::string_view numText = sv.substr(0, slash);
  bool negative = false;
  if (blank != std::string::npos) {
    std::string_view wholeText = sv.substr(0, blank);
    if (!ReadReal(wholeText, whole)) return false;
    negative = wholeText.front() == '-';
    numText = Trim(sv.substr(blank + 1, slash - blank - 1));
  }
  if (!ReadReal(numText, num) || !ReadReal(Trim(sv.substr(slash + 1)), den) || den == 0) return false;
  // "-12 3/4" is minus twelve and three quarters.
  long double f = whole + (negative ? -1 : 1) * num / den;
  if (!std::isfinite(static_cast<double>(f))) return false;
  value = static_cast<double>(f);
  return true;
}

double NumberOrBlank(std::string_view text) {
  double v = kBlank;
  if (!ParseNumber(text, v)) return kBlank;
  return v;
}

std::string FormatAmount(double x, int width, bool commas) {
  const int w = width;
  if (!(std::fabs(x) <= 2147483647.0)) return Scientific(x, w);
  long double scaled = static_cast<long double>(x) * 100;
  int64_t cents = static_cast<int64_t>(x < 0 ? scaled - 0.5L : scaled + 0.5L);
  long double n = static_cast<long double>(cents < 0 ? -cents : cents) / 100;
  n = std::floor(n);
  bool useCommas = commas && n >= 1e3L;
  for (;;) {
    int r = w;
    if (useCommas) r = w - (n >= 1e9L ? 3 : n >= 1e6L ? 2 : 1);
    if (cents < 0) r -= 1;
    std::string s = FixedAmount(cents, n, r);
    if (s.empty()) {
      if (useCommas) {
        useCommas = false;
        continue;
      }
      return Scientific(x, w);
    }
    if (useCommas) {
      std::string withCommas = InsertCommas(s);
      if (static_cast<int>(withCommas.size()) <= w) s = withCommas;
    }
    if (s.size() >= 5 && s.compare(s.size() - 5, 5, "-0.00") == 0) s[s.size() - 5] = ' ';
    return PadLeft(s, w);
  }
}

std::string FormatReal(double x, int width) {
  int decimals;
  if (std::fabs(x) < 1e-5) {
    x = 0;
    decimals = 1;
  } else {
    decimals = std::max(0, std::min(width - 1, 4));
  }
  std::string s;
  for (;;) {
    int w = std::max(width, 0);
    int n = std::snprintf(nullptr, 0, "%*.*f", w, decimals, x);
    s.assign(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%*.*f", w, decimals, x);
    s.pop_back();
    if (static_cast<int>(s.size()) <= width || decimals == 0) break;
    --decimals;
  }
  return s;
}

std::string FormatInteger(int16_t n, int width) { return PadLeft(std::to_string(n), width); }

}  // namespace qu
