// Shared set-up of the engine tests: conventions saved and restored, a
// recording message sink, a recording run observer, and independent
// references (annuity formulas and plain recursions written here, not
// taken from the engine).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/settings_guard.h"
#include "loans/amortization.h"
#include "loans/rateconv.h"
#include "settings/settings.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace testing_amort {

inline Date D(int y, int m, int d) {
  return Date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y - 1900)};
}

// 30/360 days between dates that are not 31sts nor ends of February.
inline long Days360(Date a, Date b) {
  return (b.year - a.year) * 360L + (b.month - a.month) * 30L + (b.day - a.day);
}

// Level payment that repays b over n periods at rate i per period.
inline long double Annuity(long double b, long double i, int n) {
  return b * i / (1 - std::pow(1 + i, -static_cast<long double>(n)));
}

struct Row {
  Date date;
  long double payment, interest, balance, shortfall;
  bool regular;
};

class RecordingTable : public RunObserver {
 public:
  std::vector<Row> rows;
  std::vector<Row> settlements;
  struct Change { Date date; long double rate, payment; };
  std::vector<Change> changes;
  int cancelAfter = -1;

  bool Settlement(Date date, long double payment, long double balance) override {
    settlements.push_back({date, payment, 0, balance, 0, false});
    return true;
  }
  bool Period(const PeriodRecord& r) override {
    rows.push_back({r.previousDate, r.payment, r.interest, r.balance, r.shortfall, r.onRegularDate});
    return cancelAfter < 0 || static_cast<int>(rows.size()) < cancelAfter;
  }
  void PaymentRecomputed(Date date, long double rate, long double payment) override {
    changes.push_back({date, rate, payment});
  }
};

class AmortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    activeScreen = kAmortizationScreen;
    gSettings.basis = 1;
    gSettings.exactMethod = 0;
    gSettings.usRule = 0;
    gSettings.prepaidFirstInterest = 1;
    gSettings.interestInAdvance = 0;
    gSettings.balloonPlusRegular = 0;
    gSettings.ruleOf78 = 0;
    gSettings.ratePeriods = 12;
    RecomputeDaysPerYear();
    BeginComputation();
  }

  // A monthly loan whose first payment falls one period after the loan date.
  static LoanLine Monthly(long double amount, long double rate, int n, long double payment,
                          Date loan = D(1994, 1, 1)) {
    LoanLine l;
    l.amount = static_cast<double>(amount);
    l.amountState = kEnteredStatus;
    l.loanDate = loan;
    l.rate = static_cast<double>(rate);
    l.rateState = kEnteredStatus;
    l.code = 12;
    l.firstDate = AddPeriods(loan, 12, 1);
    l.periods = static_cast<int16_t>(n);
    l.lastDate = AddPeriods(l.firstDate, 12, n - 1);
    l.payment = static_cast<double>(payment);
    l.paymentState = kDefaultStatus;
    l.countFixed = true;
    return l;
  }

  test::SettingsGuard guard_;
  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
};

}  // namespace testing_amort
}  // namespace qu
