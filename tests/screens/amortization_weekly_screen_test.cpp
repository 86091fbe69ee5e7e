// A weekly loan typed on the Amortization screen of the headless program:
// the notice of the 365 basis, then the payment that closes the loan when
// each week is charged its days (1/366 of a year in 2024, 1/365 after).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "common/program.h"
#include "worksheet/numbers.h"

namespace qu {
namespace {

// Screens of a run: 25 text rows then 25 rows of attributes, each dump.
std::vector<test::Dump> RunProgram(const std::string& keys) {
  return test::RunHeadless({"--screen", "4", "--today", "2024-01-01", "--attrs", "--keys", keys});
}

using test::Columns;
using test::Trim;

// The payment that leaves nothing after 156 weeks from 8 January 2024.
double ClosingWeeklyPayment(double amount, double rate, int weeks) {
  using namespace std::chrono;
  auto final = [&](long double p) {
    long double b = amount;
    sys_days d = sys_days(year(2024) / 1 / 1);
    for (int k = 0; k < weeks; ++k) {
      long double t = 0;
      for (int j = 0; j < 7; ++j, d += days(1)) t += 1.0L / (year_month_day{d}.year().is_leap() ? 366 : 365);
      b = b * (1 + rate * t) - p;
    }
    return b;
  };
  const long double b0 = final(0), b1 = final(1);
  return static_cast<double>(b0 / (b0 - b1));
}

TEST(AmortizationWeeklyScreen, NoticeThenThePaymentThatClosesOnActualDays) {
  const auto dumps = RunProgram("15000<Tab>1/1/24<Tab>9<Tab>1/8/24<Tab>156<Tab><Tab>52<Tab>C<Dump>x<Dump>");
  ASSERT_GE(dumps.size(), 2u);
  ASSERT_NE(dumps[0][1].find("AMORTIZATION SCREEN"), std::string::npos);
  EXPECT_EQ(Trim(dumps[0][24]), "Changing to 365 day basis for weekly/biweekly payments. Any key to continue...");
  const std::vector<std::string>& d = dumps[1];
  EXPECT_NE(d[24].find("365"), std::string::npos) << d[24];
  EXPECT_EQ(Trim(Columns(d[5], 45, 8)), "12/28/26");
  const double p = ClosingWeeklyPayment(15000, 0.09, 156);
  // (7/365.25 of a year a week would give a payment a cent higher.)
  EXPECT_EQ(Columns(d[5], 57, 10), FormatAmount(p, 10, true));
  // The payment's last column in the computed colour.
  EXPECT_EQ(std::stoi(d[25 + 5].substr((66 - 1) * 2, 2), nullptr, 16), 0x70);
}

}  // namespace
}  // namespace qu
