// The 48-bit real of saved worksheets: byte 0 the exponent biased by 129
// (0 is the value zero), bytes 1..5 a 39-bit fraction, most significant
// bits in byte 5, whose top bit is the sign.
#pragma once

#include <array>
#include <cstdint>

namespace qu {

using Real48 = std::array<uint8_t, 6>;

// Rounds to the nearest 48-bit real (ties to even). Too large values and
// infinities become the largest 48-bit real of their sign; values below the
// smallest one become zero; NaN, which the form cannot hold, becomes zero.
Real48 ToReal48(double x);
// Exact: every 48-bit real is a double.
double FromReal48(const Real48& bytes);

void WriteReal48(uint8_t* out, double x);
double ReadReal48(const uint8_t* in);

// -7777.0, the value of an empty numeric cell in files.
constexpr Real48 kNoTextReal48 = {0x8D, 0x00, 0x00, 0x00, 0x08, 0xF3};

}  // namespace qu
