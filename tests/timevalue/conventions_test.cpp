// The chronology runs under the conventions it is handed, its 360-day date
// search included, and leaves the settings record as it found it.
#include "settings/conventions.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/settings_guard.h"
#include "loans/rateconv.h"
#include "settings/settings.h"
#include "timevalue/chronological.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

Date D(int y, int m, int d) {
  return Date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y - 1900)};
}

ChronoLine Typed(Date d, double principal) {
  ChronoLine l;
  l.dateStatus = kEnteredStatus;
  l.date = d;
  l.principalStatus = kEnteredStatus;
  l.principal = principal;
  return l;
}

// 1,000 at 6% with 50 a month, and the date on which it reaches a balance:
// the date is refined deposit by deposit.
std::vector<ChronoLine> Account(double target) {
  ChronoLine first = Typed(D(1995, 1, 1), 1000);
  first.rateStatus = kTrueRateView;
  first.rate = 0.06;
  first.depositStatus = kEnteredStatus;
  first.deposit = 50;
  first.perYrStatus = kEnteredStatus;
  first.perYr = 12;
  ChronoLine next;
  next.principalStatus = kEnteredStatus;
  next.principal = target;
  return {first, next, ChronoLine{}};
}

struct Outcome {
  Date date;
  double principal;
  double interest;
  bool operator==(const Outcome& o) const {
    return date == o.date && principal == o.principal && interest == o.interest;
  }
};

Outcome Solve(const Conventions& conv, double target) {
  Chronology c(Account(target), conv);
  EXPECT_TRUE(c.Compute());
  return {c.Line(2).date, c.Line(2).principal, c.Line(1).interest};
}

class ChronoConventions : public ::testing::Test {
 protected:
  void SetUp() override {
    activeScreen = kChronologicalScreen;
    gSettings.basis = 1;
    gSettings.exactMethod = 0;
    gSettings.ratePeriods = 12;
    RecomputeDaysPerYear();
    BeginComputation();
  }
  test::SettingsGuard guard_;
  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
};

TEST_F(ChronoConventions, DateSearchRunsUnderTheValueAndLeavesTheSettingsAlone) {
  Conventions actual = CurrentConventions();
  actual.basis = 0;
  Conventions exact = actual;
  exact.exactMethod = 1;
  for (double target : {5000.0, 2222.22, 12345.0}) {
    SCOPED_TRACE(target);
    const SettingsImage before = Encode(gSettings);
    const Outcome plain = Solve(CurrentConventions(), target);
    const Outcome underActual = Solve(actual, target);
    const Outcome underExact = Solve(exact, target);
    EXPECT_EQ(Encode(gSettings), before);
    EXPECT_EQ(DaysPerYear(), 360.0L);
    EXPECT_FALSE(underActual == plain);
    // The settings holding the same conventions give the same answers.
    PutConventions(actual, gSettings);
    RecomputeDaysPerYear();
    EXPECT_EQ(Solve(CurrentConventions(), target), underActual);
    PutConventions(exact, gSettings);
    EXPECT_EQ(Solve(CurrentConventions(), target), underExact);
    gSettings.basis = 1;
    gSettings.exactMethod = 0;
    RecomputeDaysPerYear();
  }
  EXPECT_TRUE(rec_.shown.empty()) << rec_.shown.front();
}

}  // namespace
}  // namespace qu
