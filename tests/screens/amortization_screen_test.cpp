// The Amortization screen through the program itself, headless: a loan is
// typed, C pressed, and the computed cells read back with their colours;
// refusals show on line 25 and leave the cursor on the offending cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/program.h"
#include "worksheet/numbers.h"

namespace qu {
namespace {

struct Dump {
  std::vector<std::string> rows;   // 25 rows of text (UTF-8)
  std::vector<std::string> attrs;  // 25 rows of 160 hex digits
  // Attribute of (row, col), both from 1.
  int Attr(int row, int col) const {
    return std::stoi(attrs[size_t(row - 1)].substr(size_t(col - 1) * 2, 2), nullptr, 16);
  }
};

// Columns of the main line's cells (row 6) as the screen places them.
struct Cell { int start, width; };
constexpr Cell kAmount{1, 13}, kFirst{32, 8}, kCount{41, 3}, kLast{45, 8}, kPayment{57, 10};

// The text of a cell on row 6; the dump is UTF-8, so columns count glyphs.
std::string CellText(const Dump& d, Cell c, int row = 6) {
  return test::Columns(d.rows[size_t(row - 1)], c.start, c.width);
}

std::vector<Dump> RunQu2(const std::string& keys) {
  std::vector<Dump> dumps;
  for (const test::Dump& lines :
       test::RunHeadless({"--screen", "4", "--today", "2024-01-01", "--attrs", "--keys", keys})) {
    Dump d;
    d.rows.assign(lines.begin(), lines.begin() + 25);
    d.attrs.assign(lines.begin() + 25, lines.end());
    dumps.push_back(d);
  }
  return dumps;
}

using test::Trim;

constexpr int kComputed = 0x70;

::testing::AssertionResult ReachesTheScreen(const std::vector<Dump>& dumps) {
  if (dumps.empty()) return ::testing::AssertionFailure() << "no screen dump";
  if (dumps[0].rows[1].find("AMORTIZATION SCREEN") != std::string::npos)
    return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the Amortization screen did not open:\n";
  for (const std::string& row : dumps[0].rows) failure << row << "\n";
  return failure;
}

TEST(AmortizationScreen, TypedLoanIsSolvedInTheComputedColour) {
  // 100,000 on 15 January 2024 at 8%, 360 payments; the first payment and
  // the last date are left to the screen, first interest prepaid.
  auto dumps = RunQu2("100000<Tab>1/15/24<Tab>8<Tab><Tab>360<Tab>C<Dump>");
  ASSERT_TRUE(ReachesTheScreen(dumps));
  const Dump& d = dumps[0];
  EXPECT_EQ(Trim(CellText(d, kFirst)), "3/ 1/24");
  EXPECT_EQ(Trim(CellText(d, kLast)), "2/ 1/54");
  const double i = 0.08 / 12;
  const double level = 100000 * i / (1 - std::pow(1 + i, -360));
  EXPECT_EQ(CellText(d, kPayment), FormatAmount(level, 10, true));
  for (Cell c : {kFirst, kLast, kPayment}) EXPECT_EQ(d.Attr(6, c.start + c.width - 1), kComputed) << c.start;
  // Typed cells keep the entered colour.
  EXPECT_NE(d.Attr(6, kAmount.start + kAmount.width - 1), kComputed);
  EXPECT_NE(d.Attr(6, kCount.start + kCount.width - 1), kComputed);
}

TEST(AmortizationScreen, RateSolvedFromATypedPayment) {
  auto dumps = RunQu2("100000<Tab>1/1/24<Tab><Tab>2/1/24<Tab>360<Tab><Tab><Tab>733.76<Tab>C<Dump>");
  ASSERT_TRUE(ReachesTheScreen(dumps));
  // Interest on a typed payment is rounded to cents: the rate that pays
  // 100,000 off with 360 payments of 733.76 so, by bisection.
  auto rest = [](double j) {
    double b = 100000;
    for (int k = 0; k < 360; ++k) b += std::round(b * j / 12 * 100) / 100 - 733.76;
    return b;
  };
  double lo = 0.07, hi = 0.09;
  for (int k = 0; k < 100; ++k) (rest((lo + hi) / 2) > 0 ? hi : lo) = (lo + hi) / 2;
  constexpr Cell kRate{24, 7};
  EXPECT_NEAR(std::stod(CellText(dumps[0], kRate)), lo * 100, 0.00006) << dumps[0].rows[5];
  EXPECT_EQ(dumps[0].Attr(6, kRate.start + kRate.width - 1), kComputed);
}

TEST(AmortizationScreen, RefusalOnLine25LeavesTheCursorOnTheCell) {
  // A last payment before the first; after the message, what is typed
  // lands in the Last Pmt Date cell.
  auto dumps = RunQu2("100000<Tab>1/15/24<Tab>8<Tab>6/1/24<Tab><Tab>3/1/24<Tab>C<Dump>x1/1/26<Dump>");
  ASSERT_TRUE(ReachesTheScreen(dumps));
  ASSERT_GE(dumps.size(), 2u);
  EXPECT_EQ(Trim(dumps[0].rows[24]), "Your last payment comes before your first.");
  EXPECT_EQ(Trim(CellText(dumps[0], kCount)), "");
  EXPECT_EQ(Trim(CellText(dumps[0], kPayment)), "");
  EXPECT_EQ(Trim(CellText(dumps[1], kLast)), "1/ 1/26");
}

TEST(AmortizationScreen, TwoPaymentsAtLeast) {
  auto dumps = RunQu2("5000<Tab>1/1/24<Tab>6<Tab>2/1/24<Tab>1<Tab>C<Dump>x7<Dump>");
  ASSERT_TRUE(ReachesTheScreen(dumps));
  ASSERT_GE(dumps.size(), 2u);
  EXPECT_EQ(Trim(dumps[0].rows[24]), "There must be at least two regular payments.");
  // The cursor went to #of Pds: the 7 typed after the message lands there.
  EXPECT_EQ(Trim(CellText(dumps[1], kCount)), "7");
}

TEST(AmortizationScreen, ExtendedOptionsCloseALowPaymentWithABalloon) {
  // X shows the Extended options; 300 a month does not repay 12,000 at 12%
  // in 24 payments, so a balloon on the last date closes the loan.
  auto dumps = RunQu2("X12000<Tab>1/1/24<Tab>12<Tab>2/1/24<Tab>24<Tab><Tab><Tab>300<Tab>C<Dump>");
  ASSERT_TRUE(ReachesTheScreen(dumps));
  const Dump& d = dumps[0];
  ASSERT_NE(d.rows[6].find("Additional periodic pmts:"), std::string::npos);
  double b = 12000;
  for (int k = 1; k < 24; ++k) b += std::round(b * 0.01 * 100) / 100 - 300;
  const double last = b + std::round(b * 0.01 * 100) / 100;
  constexpr Cell kBalloonDate{10, 8}, kBalloonAmount{19, 12};
  EXPECT_EQ(Trim(CellText(d, kBalloonDate, 13)), "1/ 1/26");
  EXPECT_EQ(CellText(d, kBalloonAmount, 13), FormatAmount(last, 12, true));
  EXPECT_EQ(d.Attr(13, kBalloonAmount.start + kBalloonAmount.width - 1), kComputed);
}

}  // namespace
}  // namespace qu
