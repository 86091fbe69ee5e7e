// Calculations run under the conventions value they are handed: the figures
// are those of that value whatever gSettings holds, and the settings record
// is the same, byte for byte, during and after every calculation.
#include "settings/conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amz_screen_fixture.h"
#include "loans/amortization.h"
#include "loans/apr.h"
#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "settings/settings.h"

namespace qu {
namespace {

using testing_amz::AmzScreenTest;
using testing_amz::D;

// Notes the settings record each time a calculation speaks, so that a
// setting changed for the length of a calculation shows.
class SettingsWatch : public RecordingMessages {
 public:
  std::vector<SettingsImage> seen;
  Key MessageBox(std::string_view text) override {
    seen.push_back(Encode(gSettings));
    return RecordingMessages::MessageBox(text);
  }
  bool AskYesNoBox(std::string_view text, Key* key) override {
    seen.push_back(Encode(gSettings));
    return RecordingMessages::AskYesNoBox(text, key);
  }
  void ShowNotice(std::string_view text) override {
    seen.push_back(Encode(gSettings));
    RecordingMessages::ShowNotice(text);
  }
};

// What the engine makes of one loan: a 45-day first period (so the
// prepaid and short-period rules matter), a weekly-free monthly schedule.
struct Figures {
  long double prepaid = 0;
  long double fraction = 0;
  long double finalBalance = 0;
  long double payment = 0;
  bool operator==(const Figures&) const = default;
};

Figures FiguresUnder(const Conventions& conv) {
  LoanLine l;
  l.amount = 10000;
  l.amountState = kEnteredStatus;
  l.loanDate = D(1996, 1, 1);
  l.loanDateState = kEnteredStatus;
  l.rate = 0.1;
  l.rateState = kEnteredStatus;
  l.firstDate = D(1996, 2, 15);
  l.firstDateState = kEnteredStatus;
  l.periods = 24;
  l.periodsState = kEnteredStatus;
  l.lastDate = AddPeriods(l.firstDate, 12, 23);
  l.lastDateState = kComputedStatus;
  l.code = 12;
  l.codeState = kEnteredStatus;
  l.payment = 470;
  l.paymentState = kDefaultStatus;
  l.countFixed = true;
  ExtendedOptions ext;
  Figures f;
  Amortization am(l, ext, conv);
  f.prepaid = am.PrepaidInterest();
  f.fraction = am.FirstPeriodFraction();
  f.finalBalance = am.FinalBalance();
  EXPECT_TRUE(am.SolveByIteration(Sought::kPayment));
  f.payment = am.regularPayment;
  return f;
}

class ConventionsValue : public AmzScreenTest {};

TEST_F(ConventionsValue, EngineGivesTheFiguresOfItsValueAndLeavesTheSettingsAlone) {
  const Conventions base = CurrentConventions();
  auto with = [&](auto change) {
    Conventions c = base;
    change(c);
    return c;
  };
  const Conventions cases[] = {
      with([](Conventions& c) {
        c.basis = 0;
        c.exactMethod = 1;
      }),
      with([](Conventions& c) {
        c.basis = 2;
        c.exactMethod = 1;
      }),
      with([](Conventions& c) { c.ratePeriods = kDailyCode; }),
      with([](Conventions& c) { c.prepaidFirstInterest = 0; }),
      with([](Conventions& c) { c.interestInAdvance = 1; }),
  };
  const Figures plain = FiguresUnder(base);
  for (const Conventions& conv : cases) {
    SCOPED_TRACE(::testing::PrintToString(ToComputationalBlock(conv)));
    const SettingsImage before = Encode(gSettings);
    const long double days = DaysPerYear();
    BeginComputation();
    const Figures given = FiguresUnder(conv);
    EXPECT_EQ(Encode(gSettings), before);
    EXPECT_EQ(DaysPerYear(), days);
    EXPECT_NE(given, plain);
    // The same conventions put into the settings give the same figures.
    PutConventions(conv, gSettings);
    RecomputeDaysPerYear();
    BeginComputation();
    EXPECT_EQ(FiguresUnder(CurrentConventions()), given);
    gSettings = saved_;
    PutConventions(base, gSettings);
    RecomputeDaysPerYear();
  }
  EXPECT_TRUE(rec_.shown.empty()) << rec_.shown.front();
}

TEST_F(ConventionsValue, DayCountsAndConversionsFollowTheValue) {
  // gSettings stays on 30/360 throughout.
  Conventions actual = CurrentConventions();
  actual.basis = 0;
  const Date a = D(1996, 1, 31), b = D(1996, 3, 1);
  EXPECT_NEAR(static_cast<double>(YearsBetween(b, a, kAmortizationScreen, actual)), 30.0 / 366,
              1e-15);
  EXPECT_NEAR(static_cast<double>(YearsBetween(b, a, kAmortizationScreen)), 31.0 / 360, 1e-15);
  EXPECT_NEAR(static_cast<double>(YearsBetween(b, a, kChronologicalScreen, actual)), 30 / 365.25,
              1e-15);
  EXPECT_NEAR(static_cast<double>(PeriodsPerYear(52, actual)), 365.25 / 7, 1e-12);
  EXPECT_NEAR(static_cast<double>(PeriodsPerYear(52)), 360.0 / 7, 1e-12);
  EXPECT_EQ(AddYears(a, 1, actual), AddDays(a, 365));  // 365.25 rounds down
  EXPECT_EQ(AddYears(a, 1), D(1997, 1, 31));
  EXPECT_EQ(DayCount(a, actual), DayNumberOf(a));
  EXPECT_EQ(DayCount(a), 96 * 360L + 30 + 31);
  EXPECT_NEAR(static_cast<double>(ToNominalRate(0.1L, 26, actual)),
              static_cast<double>(365.25L / 14 * (std::exp(0.1L * 14 / 365.25L) - 1)), 1e-15);
  Conventions scaled = CurrentConventions();
  scaled.basis = 2;
  EXPECT_NEAR(static_cast<double>(TrueRateToView(TrueRateFromView(0.08L, kLoanRateView, 12, scaled),
                                                 kLoanRateView, 12, scaled)),
              0.08, 1e-15);
  EXPECT_NEAR(static_cast<double>(TrueRateFromView(0.08L, kLoanRateView, 12, scaled)),
              static_cast<double>(ToContinuousRate(0.08L * kBasisRatio, 12)), 1e-15);
  EXPECT_EQ(gSettings.basis, 1);
}

TEST_F(ConventionsValue, ShortFirstPeriodChangesNoSettingDuringTheCalculation) {
  // The loan of 20 January with its first payment on 5 February runs with
  // nothing prepaid; the terminating balloon's notice comes in the middle.
  Extended();
  Loan(30000, D(2024, 1, 20), 0.06, D(2024, 2, 5), 36);
  Num(kPaymentField, 700);
  Day(kBalloonDateField, AddPeriods(D(2024, 2, 5), 12, 35));
  Num(kBalloonAmountField, 5000);
  SettingsWatch watch;
  ScopedMessages scope(&watch);
  const SettingsImage before = Encode(gSettings);
  Calc();
  ASSERT_EQ(watch.shown.size(), 1u);
  EXPECT_EQ(watch.shown[0],
            "Please note that the amount of your terminating balloon has been ajusted.");
  for (const SettingsImage& seen : watch.seen) EXPECT_EQ(seen, before);
  EXPECT_EQ(Encode(gSettings), before);
  EXPECT_EQ(S(kBalloonAmountField), kComputedStatus);
}

TEST_F(ConventionsValue, ShortFirstPeriodDisclosureChangesNoSetting) {
  // A payment that never repays the loan: the APR search fails and says so
  // while the short-period conventions are in force.
  Loan(10000, D(2024, 1, 20), 0.12, D(2024, 2, 5), 12);
  Num(kPaymentField, 1);
  Num(kPointsField, 0.01);
  quietRun = true;
  SettingsWatch watch;
  ScopedMessages scope(&watch);
  const SettingsImage before = Encode(gSettings);
  AprDisclosure();
  ASSERT_FALSE(watch.seen.empty());
  for (const SettingsImage& seen : watch.seen) EXPECT_EQ(seen, before);
  EXPECT_EQ(Encode(gSettings), before);
}

TEST_F(ConventionsValue, ShortFirstPeriodRuleAppliesToACopy) {
  LoanLine l;
  l.loanDate = D(2024, 1, 20);
  l.firstDate = D(2024, 2, 5);
  l.code = 12;
  const Conventions base = CurrentConventions();
  const Conventions shortFirst = ConventionsForLoan(base, l);
  EXPECT_EQ(shortFirst.prepaidFirstInterest, 0);
  Conventions expect = base;
  expect.prepaidFirstInterest = 0;
  EXPECT_EQ(shortFirst, expect);
  // A full first period, or interest in advance, keeps the setting.
  l.firstDate = D(2024, 2, 20);
  EXPECT_EQ(ConventionsForLoan(base, l), base);
  l.firstDate = D(2024, 2, 5);
  Conventions advance = base;
  advance.interestInAdvance = 1;
  EXPECT_EQ(ConventionsForLoan(advance, l), advance);
  EXPECT_EQ(gSettings.prepaidFirstInterest, 1);
}

}  // namespace
}  // namespace qu
