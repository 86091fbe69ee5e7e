// The numbers of screens, cell states and reserved values: the engines set a value's state
// and name the screen whose day count applies without knowing the cells.
#pragma once

#include <cstdint>

namespace qu {

enum ScreenKind : int {
  kNoScreen = 0,
  kPresentValueScreen = 1,
  kChronologicalScreen = 2,
  kMortgageScreen = 3,
  kAmortizationScreen = 4,
  kInvestmentScreen = 5,
  kArbitraryLoanScreen = 6,
};
constexpr int kScreenKinds = 6;

enum CellStatus : uint8_t {
  kBlankStatus = 0,
  kComputedStatus = 1,
  kDefaultStatus = 2,
  kEnteredStatus = 3,
};
// In the shared rate slots (11-13, 44-45) the status names the view that
// holds the entered rate: 2 first, 3 second, 4 third.
constexpr uint8_t kThirdViewStatus = 4;

// Values no entry may take.
constexpr double kBlankNumber = -8888.0;
constexpr double kNoText = -7777.0;
constexpr int kInvalidDayNumber = -88;

}  // namespace qu
