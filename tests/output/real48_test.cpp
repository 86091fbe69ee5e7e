#include "output/real48.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace qu {
namespace {

struct Real48Row {
  uint64_t bits;
  Real48 bytes;
};

#include "tests/output/real48_vectors.inc"

std::string Hex(const Real48& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  return s;
}

TEST(Real48, NarrowsAsTheReferenceRoundsToNearestEven) {
  for (const Real48Row& row : kNarrowRows) {
    double x = std::bit_cast<double>(row.bits);
    EXPECT_EQ(Hex(ToReal48(x)), Hex(row.bytes)) << "x = " << x;
  }
}

TEST(Real48, WidensExactlyAndEveryRealRoundTrips) {
  for (const Real48Row& row : kWidenRows) {
    double x = std::bit_cast<double>(row.bits);
    EXPECT_EQ(std::bit_cast<uint64_t>(FromReal48(row.bytes)), row.bits) << Hex(row.bytes);
    EXPECT_EQ(Hex(ToReal48(x)), Hex(row.bytes)) << "x = " << x;
  }
}

TEST(Real48, EmptyCellValueHasItsFileBytes) {
  EXPECT_EQ(ToReal48(-7777.0), kNoTextReal48);
  EXPECT_EQ(FromReal48(kNoTextReal48), -7777.0);
  uint8_t buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  WriteReal48(buf + 1, -7777.0);
  const uint8_t want[8] = {0xAA, 0x8D, 0x00, 0x00, 0x00, 0x08, 0xF3, 0xAA};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], want[i]) << i;
  EXPECT_EQ(ReadReal48(buf + 1), -7777.0);
}

TEST(Real48, OutOfRangeValuesSaturateOrFlushNeverWrap) {
  const Real48 largest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  const Real48 mostNegative = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Real48 zero{};
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    Real48 want;
  } cases[] = {
      {inf, largest},
      {-inf, mostNegative},
      {1e300, largest},
      {-1e39, mostNegative},
      {std::ldexp(1.0, 127), largest},
      {std::numeric_limits<double>::quiet_NaN(), zero},
      {-0.0, zero},
      {std::ldexp(1.0, -129), zero},
      {-1e-300, zero},
      {std::numeric_limits<double>::denorm_min(), zero},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(ToReal48(c.x)), Hex(c.want)) << "x = " << c.x;
  EXPECT_EQ(FromReal48(largest), std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
  EXPECT_EQ(FromReal48(ToReal48(std::ldexp(1.0, -128))), std::ldexp(1.0, -128));
}

TEST(Real48, ZeroExponentReadsAsZeroWhateverTheOtherBytes) {
  EXPECT_EQ(FromReal48(Real48{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}), 0.0);
}

}  // namespace
}  // namespace qu
