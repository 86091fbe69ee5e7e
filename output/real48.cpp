#include "output/real48.h"

#include <cmath>

namespace qu {

namespace {

constexpr int kBias = 129;
constexpr uint64_t kFractionBits = 39;
constexpr uint64_t kFractionMask = (uint64_t{1} << kFractionBits) - 1;

Real48 Pack(bool negative, int exponent, uint64_t fraction) {
  Real48 b{};
  b[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) b[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  b[5] = static_cast<uint8_t>((b[5] & 0x7F) | (negative ? 0x80 : 0));
  return b;
}

}  // namespace

Real48 ToReal48(double x) {
  // NaN has no 48-bit form; zero is the least harmful value to store.
  if (std::isnan(x) || x == 0) return Real48{};
  const bool negative = std::signbit(x);
  if (std::isinf(x)) return Pack(negative, 255, kFractionMask);
  int e = 0;
  double m = std::frexp(std::fabs(x), &e);  // m in [0.5, 1)
  // 40 significant bits: the hidden one and the fraction.
  uint64_t sig53 = static_cast<uint64_t>(std::ldexp(m, 53));  // exact
  uint64_t kept = sig53 >> 13;
  uint64_t rest = sig53 & 0x1FFF;
  if (rest > 0x1000 || (rest == 0x1000 && (kept & 1))) ++kept;
  if (kept >> 40) {  // rounded up to the next power of two
    kept >>= 1;
    ++e;
  }
  int exponent = e - 1 + kBias;
  if (exponent > 255) return Pack(negative, 255, kFractionMask);
  if (exponent < 1) return Real48{};
  return Pack(negative, exponent, kept & kFractionMask);
}

double FromReal48(const Real48& b) {
  if (b[0] == 0) return 0.0;
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  fraction &= kFractionMask;
  double v = std::ldexp(static_cast<double>(fraction | (uint64_t{1} << kFractionBits)),
                        b[0] - kBias - static_cast<int>(kFractionBits));
  return (b[5] & 0x80) ? -v : v;
}

void WriteReal48(uint8_t* out, double x) {
  Real48 b = ToReal48(x);
  for (int i = 0; i < 6; ++i) out[i] = b[i];
}

double ReadReal48(const uint8_t* in) {
  Real48 b;
  for (int i = 0; i < 6; ++i) b[i] = in[i];
  return FromReal48(b);
}

}  // namespace qu
