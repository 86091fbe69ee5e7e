// Messages of the Amortization calculation and the disclosure that stop
// them: a zero rate for an extra series' duration, and APRs that cannot
// be found.
#include <gtest/gtest.h>

#include <string>

#include "loans/amz_screen_fixture.h"
#include "worksheet/dates.h"

namespace qu {
namespace {

using namespace testing_amz;

class AmzMessages : public AmzScreenTest {};

TEST_F(AmzMessages, SeriesDurationAtAZeroRateIsRefused) {
  Extended();
  gSettings.balloonPlusRegular = 1;
  Loan(30000, D(2024, 1, 1), 0, D(2024, 2, 1), 36);
  Num(kLoanRateField, 0);
  Num(kPaymentField, 600);
  Day(kSeriesFirstField, D(2024, 3, 1));
  Num(kSeriesCodeField, 12);
  Num(kSeriesAmountField, 200);
  Calc();
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Rate too small to determine duration of extra payments.");
  EXPECT_EQ(S(kSeriesCountField), kBlankStatus);
  EXPECT_TRUE(calcAborted);
}

// Every cell given, with a payment of 1.00 that never repays the loan:
// nothing is solved, and the secant for the APR runs off until the
// present value overflows. One fault shows one message, and no APR.
TEST_F(AmzMessages, HopelessPaymentOverflowsOnceAndStoresNoApr) {
  Loan(10000, D(2024, 1, 1), 0.05, D(2024, 2, 1), 12);
  Num(kPaymentField, 1);
  Num(kPointsField, 0.01);
  Calc();
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Overflow error: answer too large for this computer's numeric format.");
  EXPECT_EQ(S(kAprField), kBlankStatus);
  EXPECT_EQ(V(kPaymentField), 1);
  EXPECT_EQ(S(kPaymentField), kEnteredStatus);

  rec_.shown.clear();
  quietRun = true;
  AprDisclosure();
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Overflow error: answer too large for this computer's numeric format.");
  EXPECT_EQ(S(kAprField), kBlankStatus);
  EXPECT_EQ(V(kPaymentField), 1);
}

// A zero payment: the present value is 0 at every trial rate, so the
// secant never moves by more than its fixed step and stops unconverged.
TEST_F(AmzMessages, AprThatCannotBeFoundIsReported) {
  Loan(10000, D(2024, 1, 1), 0.05, D(2024, 2, 1), 12);
  Num(kPaymentField, 0);
  Num(kPointsField, 0.01);
  Calc();
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Computation of APR failed to converge.");
  EXPECT_EQ(S(kAprField), kBlankStatus);

  rec_.shown.clear();
  quietRun = true;
  AprDisclosure();
  ASSERT_FALSE(rec_.shown.empty());
  EXPECT_EQ(rec_.shown.back(), "APR computation did not converge.");
  EXPECT_EQ(S(kAprField), kBlankStatus);
  EXPECT_DOUBLE_EQ(V(kPointsField), 0.01);  // the costs are taken off again
}

}  // namespace
}  // namespace qu
