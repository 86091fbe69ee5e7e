// The Amortization screen's blocks, fields and compute requests.
#pragma once

namespace qu {

// Blocks and fields of the screen.
inline constexpr int kAmzMainBlock = 8;
inline constexpr int kAmzBalanceBlock = 9;
inline constexpr int kAmzSeriesBlock = 10;
inline constexpr int kAmzBalloonBlock = 11;
inline constexpr int kAmzRateChangeBlock = 12;
inline constexpr int kAmzInterestOnlyBlock = 13;
inline constexpr int kAmzTargetBlock = 14;
inline constexpr int kAmzSkipBlock = 15;

// Cells are read and written by line and field number without naming the block, so a number must
// not be used in two blocks.
enum AmzField : int {
  kAmountField = 50,
  kLoanDateField = 51,
  kLoanRateField = 52,
  kFirstDateField = 53,
  kPeriodsField = 54,
  kLastDateField = 55,
  kCodeField = 56,
  kPaymentField = 57,
  kPointsField = 58,
  kAprField = 59,
  kBalanceDateField = 60,
  kBalanceAsOfField = 61,
  kSeriesFirstField = 64,
  kSeriesCountField = 65,
  kSeriesLastField = 66,
  kSeriesCodeField = 67,
  kSeriesAmountField = 68,
  kBalloonDateField = 69,
  kBalloonAmountField = 70,
  kChangeDateField = 71,
  kChangeRateField = 72,
  kChangePaymentField = 73,
  kInterestOnlyField = 77,
  kTargetField = 78,
  kSkipMonthsField = 79,
};

// Passed as a plain int; a request for the table also reports missing data in its own way.
enum AmzRequest : int {
  kAmzCalculate = 0,
  kAmzEnter = 1,
  kAmzTable = 2,
  kAmzDisclose = 16,
};

}  // namespace qu
