// The Chronological compute handler on the worksheet model: typed cells in,
// computed cells out (drawn in the computed colour), the messages, and the
// Enter key.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "loans/rateconv.h"
#include "settings/settings.h"
#include "timevalue/chrcompute.h"
#include "timevalue/chrscreen.h"
#include "worksheet/model.h"
#include "worksheet/model_fixture.h"

namespace qu {
namespace {

using testing_model::ModelTest;

class ChrComputeTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    RecomputeDaysPerYear();  // basis 1: whole months are twelfths of a year
    PrepareChronologicalScreen();
    ShowChronologicalScreen(false);
    RegisterChronologicalCompute();
    currentBlock = kChronoBlock;
    currentField = kChrDateField;
    errorShown = false;
    screenStatus = 0;
  }
  void TearDown() override {
    ResetHandlers();
    ModelTest::TearDown();
  }

  static void Put(int line, int field, const std::string& text) {
    ASSERT_TRUE(StoreTypedText(line, field, text)) << field << " " << text;
    screenStatus = 15;
  }
  void Calculate() {
    errorShown = false;
    Handlers(kChronologicalScreen).compute(0);
  }
  static void CursorOn(int line, int field) {
    currentBlock = kChronoBlock;
    currentField = field;
    Con().SetCursor(Block(kChronoBlock).topRow + line - Block(kChronoBlock).scrollOffset, Field(field).startCol);
  }
  static std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> r;
    for (const std::string& m : rec.shown)
      if (m != " Patience.. . .  .") r.push_back(m);
    return r;
  }
};

TEST_F(ChrComputeTest, CalculateFillsTheNextBalanceAndInterestAsComputedCells) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 44, "8");
  Put(2, 42, "1/1/96");
  Calculate();
  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(errorShown);
  CellValue p = GetCell(2, 43);
  EXPECT_EQ(p.status, kComputedStatus);
  EXPECT_NEAR(p.value, 1000 * std::exp(0.08), 1e-9);
  EXPECT_EQ(Trimmed(CellOnScreen(43, 2)), "1,083.29");
  EXPECT_EQ(CellAttr(43, 2), kComputedAttribute);
  EXPECT_EQ(Trimmed(CellOnScreen(47, 1)), "83.29");
  EXPECT_EQ(CellAttr(47, 1), kComputedAttribute);
  // The typed cells keep their state.
  EXPECT_EQ(GetCell(1, 43).status, kEnteredStatus);
}

TEST_F(ChrComputeTest, RecalculatingReplacesEarlierResults) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 44, "8");
  Put(2, 42, "1/1/96");
  Calculate();
  Put(1, 43, "2000");
  Calculate();
  EXPECT_TRUE(Errors().empty());
  EXPECT_NEAR(GetCell(2, 43).value, 2000 * std::exp(0.08), 1e-9);
  EXPECT_EQ(GetCell(2, 43).status, kComputedStatus);
}

TEST_F(ChrComputeTest, SolvedRateShowsInTheTrueRateView) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(2, 42, "7/1/97");
  Put(2, 43, "1500");
  Calculate();
  EXPECT_TRUE(Errors().empty());
  CellValue r = GetCell(1, 44);
  EXPECT_EQ(r.status, kComputedStatus);
  EXPECT_NEAR(r.value, std::log(1.5) / 2.5, 1e-12);
  EXPECT_NEAR(PercentViewValue(1, 44), std::log(1.5) / 2.5, 1e-12);
  EXPECT_EQ(CellAttr(44, 1), kComputedAttribute);
}

TEST_F(ChrComputeTest, SolvedDateIsStoredWithoutLeavingTextPending) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 44, "10");
  Put(2, 43, "2000");
  CursorOn(1, 43);
  screenStatus = kCalcPendingBit;
  Calculate();
  EXPECT_TRUE(Errors().empty());
  CellValue d = GetCell(2, 42);
  EXPECT_EQ(d.status, kComputedStatus);
  // ln 2 / 10% is 6.93 years: 6 years, 11 months and 5 days on 30/360.
  EXPECT_EQ(d.date, (Date{6, 12, 101}));
  EXPECT_EQ(CellAttr(42, 2), kComputedAttribute);
  // Leaving the cell under the cursor must not store its shown text again.
  EXPECT_FALSE(screenStatus & kTextPendingBit);
}

TEST_F(ChrComputeTest, LoanRateCompoundsAtTheLinesFrequency) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 45, "12");
  Put(2, 42, "1/1/96");
  Calculate();
  EXPECT_NEAR(GetCell(2, 43).value, 1000 * std::pow(1.01, 12), 1e-9);

  // Per Yr now says quarterly: the Loan Rate still reads 12%, compounded
  // quarterly.
  Put(1, 49, "4");
  Put(1, 46, "0");
  Calculate();
  EXPECT_TRUE(Errors().empty());
  EXPECT_NEAR(GetCell(2, 43).value, 1000 * std::pow(1.03, 4), 1e-9);
  EXPECT_NEAR(PercentViewValue(1, 45), 0.12, 1e-14);
  EXPECT_EQ(GetCell(1, 45).status, kLoanRateView);
  EXPECT_EQ(GetCell(1, 45).form, 4);
}

TEST_F(ChrComputeTest, SolvedDepositAndSumAreShownComputed) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "0");
  Put(1, 44, "0");
  Put(1, 49, "12");
  Put(2, 42, "1/1/96");
  Put(2, 43, "1200");
  Calculate();
  EXPECT_TRUE(Errors().empty());
  EXPECT_NEAR(GetCell(1, 48).value, 100, 1e-9);
  EXPECT_EQ(GetCell(1, 48).status, kComputedStatus);
  EXPECT_NEAR(GetCell(1, 46).value, 1200, 1e-9);
  EXPECT_EQ(GetCell(1, 46).status, kComputedStatus);
}

TEST_F(ChrComputeTest, WorkingValuesFollowTheSlotsInTheLineRecord) {
  EXPECT_EQ(ChronologicalWorkingOffset() + kChronologicalWorkingBytes, Block(kChronoBlock).recordSize);
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 44, "6");
  Put(1, 48, "100");
  Put(1, 49, "12");
  Put(2, 42, "1/1/96");
  Calculate();
  ASSERT_TRUE(Errors().empty());
  const uint8_t* p = LineData(kChronoBlock, 1) + ChronologicalWorkingOffset();
  auto word = [&](int at) { return static_cast<int16_t>(p[at] | (p[at + 1] << 8)); };
  auto real = [&](int at) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[at + i];
    return std::bit_cast<double>(u);
  };
  EXPECT_EQ(word(0), kDepositPartDone);
  EXPECT_NEAR(real(2), GetCell(2, 43).value - 1000 * std::exp(0.06) - 1200, 1e-9);
  EXPECT_NEAR(real(10), std::exp(0.06), 1e-15);
  EXPECT_NEAR(real(18), std::exp(0.06 / 12), 1e-15);
  EXPECT_EQ(word(26), 12);
  EXPECT_EQ(word(28), kCompleteKind);
}

struct MessageCase {
  const char* name;
  std::vector<std::pair<int, std::pair<int, const char*>>> cells;  // line, field, text
  const char* message;
  int untouchedLine, untouchedField;  // a cell that must stay blank
};

TEST_F(ChrComputeTest, RefusalsShowOneMessageAndStoreNothingPastIt) {
  const MessageCase cases[] = {
      {"out of order",
       {{1, {42, "1/1/95"}}, {1, {43, "1000"}}, {1, {44, "5"}}, {2, {42, "1/1/94"}}},
       "Your dates are out of order, lines 1 and 2.", 2, 43},
      {"same dates",
       {{1, {42, "1/1/95"}}, {1, {43, "1000"}}, {2, {42, "1/1/95"}}, {2, {43, "1100"}}},
       "Cannot compute a rate between two dates that are the same, lines 1 and 2.", 1, 44},
      {"over-determined",
       {{1, {42, "1/1/95"}}, {1, {43, "1000"}}, {1, {44, "5"}}, {2, {42, "1/1/96"}}, {2, {43, "1100"}}},
       "Line 1 is over-determined by the line below it.", 1, 47},
      {"no next date at a zero rate",
       {{1, {42, "1/1/95"}}, {1, {43, "1000"}}, {1, {44, "0"}}, {2, {43, "1100"}}},
       "Error - time period too long.", 2, 42},
  };
  for (const MessageCase& k : cases) {
    ReleaseLines(kChronoBlock);
    for (const auto& [line, cell] : k.cells) Put(line, cell.first, cell.second);
    Calculate();
    ASSERT_EQ(Errors().size(), 1u) << k.name;
    EXPECT_EQ(Errors()[0], k.message) << k.name;
    EXPECT_TRUE(errorShown) << k.name;
    EXPECT_EQ(GetCell(k.untouchedLine, k.untouchedField).status, kBlankStatus) << k.name;
    rec.shown.clear();
  }
}

TEST_F(ChrComputeTest, DepositWithoutPerYrPutsTheCursorOnPerYrSilently) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 44, "5");
  Put(1, 48, "50");
  Put(2, 42, "1/1/96");
  CursorOn(2, 42);
  Calculate();
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(errorShown);
  EXPECT_EQ(currentField, kChrPerYrField);
  EXPECT_EQ(Con().CursorRow(), Block(kChronoBlock).topRow + 1);
  EXPECT_EQ(Con().CursorCol(), Field(kChrPerYrField).startCol);
  EXPECT_EQ(GetCell(2, 43).status, kBlankStatus);
}

TEST_F(ChrComputeTest, EnterWithoutPendingCalculationOnlyMovesOn) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 44, "8");
  Put(2, 42, "1/1/96");
  screenStatus = 0;
  CursorOn(1, 43);
  Handlers(kChronologicalScreen).compute(1);
  EXPECT_EQ(GetCell(2, 43).status, kBlankStatus);
  // Line 1 is complete: on to the first cell of line 2.
  EXPECT_EQ(currentField, kChrDateField);
  EXPECT_EQ(Con().CursorRow(), Block(kChronoBlock).topRow + 2);

  // An incomplete line: to the next cell, past the Interest column.
  CursorOn(2, 46);
  Handlers(kChronologicalScreen).compute(1);
  EXPECT_EQ(currentField, kChrDepositField);
  EXPECT_EQ(Con().CursorRow(), Block(kChronoBlock).topRow + 2);
}

TEST_F(ChrComputeTest, EnterWithPendingCalculationComputesThenMovesOn) {
  Put(1, 42, "1/1/95");
  Put(1, 43, "1000");
  Put(1, 44, "8");
  Put(2, 42, "1/1/96");
  CursorOn(2, 42);
  screenStatus = 15;
  Handlers(kChronologicalScreen).compute(1);
  EXPECT_NEAR(GetCell(2, 43).value, 1000 * std::exp(0.08), 1e-9);
  // Line 2 has a date and now a balance but no rate: the next cell.
  EXPECT_EQ(currentField, kChrPrincipalField);
  EXPECT_EQ(Con().CursorRow(), Block(kChronoBlock).topRow + 2);
}

TEST_F(ChrComputeTest, ResultsOutOfViewAreRecomputedNotTakenAsGiven) {
  // Twenty dated lines; the first two scroll out of the window.
  Put(1, 42, "1/1/80");
  Put(1, 43, "1000");
  Put(1, 44, "5");
  for (int i = 2; i <= 20; ++i) {
    Put(i, 42, std::to_string(1 + (i - 1) % 12) + "/1/" + std::to_string(80 + (i - 1) / 12));
    Put(i, 44, "5");
  }
  Calculate();
  ASSERT_TRUE(Errors().empty());
  ASSERT_EQ(GetCell(2, 43).status, kComputedStatus);
  Block(kChronoBlock).scrollOffset = 3;
  DrawBlock(kChronoBlock);
  gSettings.basis = 0;  // the old results no longer hold
  RecomputeDaysPerYear();
  Calculate();
  EXPECT_TRUE(Errors().empty());
  long double t = (DayNumberOf(GetCell(20, 42).date) - DayNumberOf(GetCell(1, 42).date)) / 365.25L;
  EXPECT_NEAR(GetCell(20, 43).value, static_cast<double>(1000 * std::exp(0.05L * t)), 1e-8);
  EXPECT_EQ(GetCell(2, 43).status, kComputedStatus);
}

}  // namespace
}  // namespace qu
