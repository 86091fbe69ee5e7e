// Line records, cell storage and cell drawing.
#include <cmath>
#include <string>
#include <vector>

#include "loans/rateconv.h"
#include "worksheet/model_fixture.h"

namespace qu {
namespace {

using testing_model::ModelTest;

class CellsTest : public ModelTest {};

std::vector<uint8_t> Bytes(int block, int line, int offset, int n) {
  const uint8_t* p = LineData(block, line);
  return std::vector<uint8_t>(p + offset, p + offset + n);
}

TEST_F(CellsTest, SlotsAreLittleEndianAtTheirOffsets) {
  ASSERT_TRUE(AddLine(2));
  SetCellNumber(1, 7, kEnteredStatus, 1234.5);  // 0x40934A0000000000
  EXPECT_EQ(Bytes(2, 1, 11, 9), (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0x4A, 0x93, 0x40}));
  SetCellNumber(1, 6, kEnteredStatus, 300);  // 0x012C
  EXPECT_EQ(Bytes(2, 1, 8, 3), (std::vector<uint8_t>{3, 0x2C, 0x01}));
  SetCellNumber(1, 6, kEnteredStatus, -2);
  EXPECT_EQ(Bytes(2, 1, 8, 3), (std::vector<uint8_t>{3, 0xFE, 0xFF}));
  SetCellDate(1, 4, kEnteredStatus, Date{25, 12, 94});
  EXPECT_EQ(Bytes(2, 1, 0, 4), (std::vector<uint8_t>{3, 25, 12, 94}));

  ASSERT_TRUE(AddLine(15));
  SetCellText(1, 79, kEnteredStatus, "NOTE ABOUT THE LOAN");
  std::vector<uint8_t> t = Bytes(15, 1, 0, 17);
  EXPECT_EQ(t[0], 3);
  EXPECT_EQ(t[1], 15);
  EXPECT_EQ(std::string(t.begin() + 2, t.end()), "NOTE ABOUT THE ");
  EXPECT_EQ(GetCell(1, 79).text, "NOTE ABOUT THE ");

  // Views 11 and 12 share field 13's slot, convention byte last.
  ASSERT_TRUE(AddLine(3));
  SetCellNumber(1, 12, kLoanRateView, 0.05);
  SetRateForm(1, 11, 12);
  EXPECT_EQ(GetCell(1, 13).value, 0.05);
  EXPECT_EQ(GetCell(1, 11).status, kLoanRateView);
  EXPECT_EQ(LineData(3, 1)[Field(13).offset + 9], 12);
  EXPECT_EQ(GetCell(1, 13).form, 12);
}

TEST_F(CellsTest, RecordsHaveTheBlocksSize) {
  for (int b : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24}) {
    ASSERT_TRUE(AddLine(b)) << b;
    EXPECT_EQ(Block(b).lines[0].size(), static_cast<size_t>(Block(b).recordSize)) << b;
  }
}

struct DefaultRow {
  int block, field;
  uint8_t status;
  double value;
};

TEST_F(CellsTest, NewLinesGetTheirDefaults) {
  gSettings.ratePeriods = 4;
  gSettings.defaultSimple = 1;
  gSettings.defaultCompounding = 5;
  const std::vector<DefaultRow> rows = {
      {2, 6, kDefaultStatus, 4},           {2, 8, kDefaultStatus, 0},
      {2, 7, kBlankStatus, kBlankNumber},  {4, 16, kDefaultStatus, 1},
      {5, 21, kDefaultStatus, 0},          {5, 27, kDefaultStatus, 0},
      {5, 20, kBlankStatus, kBlankNumber}, {7, 49, kDefaultStatus, 4},
      {8, 56, kDefaultStatus, 4},          {8, 58, kDefaultStatus, 0},
      {10, 67, kDefaultStatus, 4},         {16, 83, kDefaultStatus, 0},
      {17, 86, kDefaultStatus, 4},         {17, 88, kDefaultStatus, 0},
      {20, 102, kDefaultStatus, 0},        {23, 108, kDefaultStatus, 5},
      {23, 109, kDefaultStatus, 4},        {24, 115, kDefaultStatus, 0},
      {24, 118, kDefaultStatus, 0},        {3, 11, kBlankStatus, kBlankNumber},
  };
  for (const DefaultRow& r : rows) {
    SCOPED_TRACE("field " + std::to_string(r.field));
    if (Block(r.block).lineCount() == 0) {
      ASSERT_TRUE(AddLine(r.block));
    }
    CellValue c = GetCell(1, r.field);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.value, r.value);
  }
  CellValue today = GetCell(1, 103);
  EXPECT_EQ(today.status, kDefaultStatus);
  EXPECT_EQ(today.date.day, 22);
  EXPECT_EQ(today.date.month, 12);
  EXPECT_EQ(today.date.year, 126);
  for (int f : {53, 55}) EXPECT_EQ(GetCell(1, f).date.month, kBlankMonth) << f;
  ASSERT_TRUE(AddLine(10));
  for (int f : {64, 66}) EXPECT_EQ(GetCell(1, f).date.month, kBlankMonth) << f;
}

TEST_F(CellsTest, PerYearDefaultForDailyAndCanadianConventions) {
  const std::vector<std::pair<int, int>> rows = {{12, 12}, {64, 12}, {130, 2}, {52, 52}, {1, 1}};
  for (auto [code, expected] : rows) {
    InitWorksheet();
    gSettings.ratePeriods = static_cast<uint8_t>(code);
    ASSERT_TRUE(AddLine(7));
    EXPECT_EQ(GetCell(1, 49).value, expected) << code;
  }
}

TEST_F(CellsTest, LinesAfterTheFirstInheritFromTheLineAbove) {
  ASSERT_TRUE(AddLine(7));
  SetCellNumber(1, 45, kLoanRateView, 0.07);
  SetRateForm(1, 45, 12);
  ASSERT_TRUE(AddLine(7));
  CellValue rate = GetCell(2, 45);
  EXPECT_EQ(rate.status, kLoanRateView);
  EXPECT_EQ(rate.value, 0.07);
  EXPECT_EQ(rate.form, 12);

  // Block 24: the payment carries on as a default when entered or
  // defaulted; the rate comes from the origination line first.
  ASSERT_TRUE(AddLine(23));
  SetCellNumber(1, 107, kEnteredStatus, 0.09);
  ASSERT_TRUE(AddLine(24));
  EXPECT_EQ(GetCell(1, 113).status, kDefaultStatus);
  EXPECT_EQ(GetCell(1, 113).value, 0.09);
  EXPECT_EQ(GetCell(1, 112).status, kBlankStatus);
  SetCellNumber(1, 112, kEnteredStatus, 500);
  SetCellNumber(1, 113, kEnteredStatus, 0.1);
  ASSERT_TRUE(AddLine(24));
  EXPECT_EQ(GetCell(2, 112).status, kDefaultStatus);
  EXPECT_EQ(GetCell(2, 112).value, 500);
  EXPECT_EQ(GetCell(2, 113).status, kDefaultStatus);
  EXPECT_EQ(GetCell(2, 113).value, 0.1);
  SetCellNumber(2, 112, kComputedStatus, 600);
  ASSERT_TRUE(AddLine(24));
  EXPECT_EQ(GetCell(3, 112).status, kBlankStatus);
}

TEST_F(CellsTest, ScreenInitialisesItsOwnBytes) {
  SetLineInitializer(
      1, [](int, int line, LineRecord& r) { r.back() = static_cast<uint8_t>(line + 40); });
  ASSERT_TRUE(EnsureLines(1, 2));
  EXPECT_EQ(Block(1).lines[0].back(), 41);
  EXPECT_EQ(Block(1).lines[1].back(), 42);
  SetLineInitializer(1, nullptr);
}

TEST_F(CellsTest, RoomForOnly127Lines) {
  ASSERT_TRUE(EnsureLines(5, 127));
  EXPECT_TRUE(rec.shown.empty());
  EXPECT_FALSE(errorShown);
  EXPECT_FALSE(AddLine(5));
  EXPECT_EQ(Block(5).lineCount(), 127);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Sorry - only room alotted for 127 lines in block.");
  EXPECT_TRUE(errorShown);
}

TEST_F(CellsTest, NoMemoryForALine) {
  ASSERT_TRUE(AddLine(2));
  size_t asked = 0;
  lineMemoryAvailable = [&](size_t bytes) {
    asked = bytes;
    return false;
  };
  EXPECT_FALSE(AddLine(2));
  StoreComputed(3, 7, kComputedStatus, 10);
  lineMemoryAvailable = nullptr;
  EXPECT_EQ(asked, 43u);
  EXPECT_EQ(Block(2).lineCount(), 1);
  ASSERT_GE(rec.shown.size(), 2u);
  EXPECT_EQ(rec.shown[0], "Out of memory. ");
  EXPECT_EQ(rec.shown[1], "Out of memory. ");
  EXPECT_TRUE(AddLine(2));
}

TEST_F(CellsTest, StoreComputedCreatesBlankLinesUpToIt) {
  StoreComputed(5, 2, kComputedStatus, 99.5);
  ASSERT_EQ(Block(1).lineCount(), 5);
  for (int line = 1; line <= 4; ++line)
    for (int f = 1; f <= 3; ++f) EXPECT_EQ(CellStatusOf(line, f), kBlankStatus) << line << " " << f;
  EXPECT_EQ(GetCell(5, 2).status, kComputedStatus);
  EXPECT_EQ(GetCell(5, 2).value, 99.5);
  EXPECT_EQ(CellOnScreen(2, 5), "     99.50");
  EXPECT_EQ(CellAttr(2, 5), kComputedAttribute);
}

TEST_F(CellsTest, StoreComputedRefusals) {
  ASSERT_TRUE(AddLine(5));
  SetCellNumber(1, 23, kEnteredStatus, 10);
  struct Row {
    bool error;
    double value;
  };
  for (Row r : {Row{true, 5}, Row{false, kBlankNumber}, Row{false, kNoText}}) {
    errorShown = r.error;
    StoreComputed(1, 23, kComputedStatus, r.value);
    StoreComputed(3, 23, kComputedStatus, r.value);
    EXPECT_EQ(GetCell(1, 23).value, 10);
    EXPECT_EQ(GetCell(1, 23).status, kEnteredStatus);
    EXPECT_EQ(Block(5).lineCount(), 1);
  }
  errorShown = false;
  StoreComputed(1, 25, kComputedStatus, 29.6);
  EXPECT_EQ(GetCell(1, 25).value, 30);
  StoreComputed(1, 25, kComputedStatus, -2.5);
  EXPECT_EQ(GetCell(1, 25).value, -3);
  StoreComputed(1, 25, kComputedStatus, 1e9);  // held as 16 bits: clamped, not wrapped
  EXPECT_EQ(GetCell(1, 25).value, 32767);
}

TEST_F(CellsTest, StoreComputedIntoADateTakesADayNumber) {
  StoreComputed(1, 1, kComputedStatus, 36525);  // 1 January 2000
  CellValue d = GetCell(1, 1);
  EXPECT_EQ(d.status, kComputedStatus);
  EXPECT_EQ(d.date, (Date{1, 1, 100}));
  for (double bad : {0.0, -5.0, 70001.0, 1e12}) {
    StoreComputed(1, 1, kComputedStatus, bad);
    EXPECT_EQ(GetCell(1, 1).date, (Date{1, 1, 100})) << bad;
  }
  ASSERT_TRUE(AddLine(15));
  StoreComputed(1, 79, kComputedStatus, 5);
  EXPECT_EQ(GetCell(1, 79).status, kBlankStatus);
}

TEST_F(CellsTest, StoreComputedIntoARateViewKeepsTheTrueRate) {
  StoreComputed(1, 11, kComputedStatus, 0.08);
  EXPECT_DOUBLE_EQ(GetCell(1, 13).value, 0.08);
  // Through the yield view: e^delta - 1 = 0.1 means delta = ln 1.1.
  StoreComputed(1, 13, kComputedStatus, 0.1);
  EXPECT_NEAR(GetCell(1, 11).value, std::log(1.1), 1e-15);
  for (int f : {11, 12, 13}) EXPECT_EQ(CellAttr(f, 1), kComputedAttribute) << f;
}

TEST_F(CellsTest, StoreDate) {
  ASSERT_TRUE(AddLine(1));
  screenStatus = 0;
  StoreDate(1, 1, kEnteredStatus, Date{1, kInvalidMonth, 90});
  StoreDate(1, 1, kEnteredStatus, BlankDate());
  EXPECT_EQ(GetCell(1, 1).status, kBlankStatus);
  EXPECT_EQ(screenStatus, 0);
  errorShown = true;
  StoreDate(1, 1, kEnteredStatus, Date{5, 1, 95});
  EXPECT_EQ(GetCell(1, 1).status, kBlankStatus);
  errorShown = false;
  StoreDate(3, 1, kComputedStatus, Date{5, 1, 95});
  EXPECT_EQ(screenStatus, 15);
  EXPECT_EQ(Block(1).lineCount(), 3);
  EXPECT_EQ(GetCell(3, 1).date.day, 5);
  EXPECT_EQ(CellOnScreen(1, 3), " 1/ 5/95");
  EXPECT_EQ(CellAttr(1, 3), kComputedAttribute);
}

TEST_F(CellsTest, ClearCellGivesBackTheDefault) {
  ASSERT_TRUE(AddLine(7));
  SetCellNumber(1, 49, kEnteredStatus, 52);
  SetCellNumber(1, 43, kEnteredStatus, 1000);
  DrawBlock(7);
  EXPECT_EQ(CellOnScreen(49, 1), "52");
  ClearCell(7, 1, 49);
  EXPECT_EQ(GetCell(1, 49).status, kDefaultStatus);
  EXPECT_EQ(GetCell(1, 49).value, 12);
  EXPECT_EQ(CellOnScreen(49, 1), "12");
  EXPECT_EQ(CellAttr(49, 1), 30);
  ClearCell(7, 1, 43);
  EXPECT_EQ(GetCell(1, 43).status, kBlankStatus);
  EXPECT_EQ(GetCell(1, 43).value, kBlankNumber);
  EXPECT_EQ(CellOnScreen(43, 1), std::string(12, ' '));
  EXPECT_EQ(CellAttr(43, 1), 27);
  // Clearing below the last line makes the lines it needs.
  ClearCell(7, 4, 43);
  EXPECT_EQ(Block(7).lineCount(), 4);
}

TEST_F(CellsTest, ClearingOneRateViewBlanksAllThree) {
  ASSERT_TRUE(AddLine(3));
  SetCellNumber(1, 11, kTrueRateView, 0.05);
  DrawSiblingViews(1, 11);
  ASSERT_NE(CellOnScreen(13, 1), std::string(7, ' '));
  ClearCell(3, 1, 12);
  EXPECT_EQ(GetCell(1, 11).status, kBlankStatus);
  for (int f : {11, 12, 13}) {
    EXPECT_EQ(CellOnScreen(f, 1), std::string(7, ' ')) << f;
  }
}

TEST_F(CellsTest, ClearCellAtLine128ReportsTheRoom) {
  ASSERT_TRUE(EnsureLines(7, 127));
  Block(7).scrollOffset = 110;
  ClearCell(7, 18, 43);
  EXPECT_EQ(Block(7).lineCount(), 127);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Sorry - only room alotted for 127 lines in block.");
  EXPECT_TRUE(errorShown);
}

struct DrawRow {
  int field;
  uint8_t status;
  double value;
  std::string text;
  uint8_t attr;
};

TEST_F(CellsTest, DrawnTextsAndAttributes) {
  const std::vector<DrawRow> rows = {
      {25, kEnteredStatus, 30, "30", 31},      // short
      {25, kEnteredStatus, 300, "**", 31},     // too wide: asterisks
      {22, kComputedStatus, -0.5, "**", 112},  // -50 in two columns
      {22, kDefaultStatus, 0.2, "20", 30},
      {29, kBlankStatus, 5, "  ", 27},      // blank: screen colours
      {21, kDefaultStatus, 0, "    ", 27},  // a default not drawn
      {21, kEnteredStatus, 0.035, "3.50", 31},
  };
  for (const DrawRow& r : rows) {
    SCOPED_TRACE("field " + std::to_string(r.field) + " value " + std::to_string(r.value));
    if (Block(5).lineCount() == 0) {
      ASSERT_TRUE(AddLine(5));
    }
    SetCellNumber(1, r.field, r.status, r.value);
    DrawCell(5, 1, r.field);
    EXPECT_EQ(CellOnScreen(r.field, 1), r.text);
    EXPECT_EQ(CellAttr(r.field, 1), r.attr);
  }
}

TEST_F(CellsTest, CurrencyTooWideForItsCellShowsAsterisks) {
  // Field 118 takes the columns the screen gives it; here five.
  Field(118).startCol = 75;
  Field(118).endCol = 79;
  RebindBlocks();
  ASSERT_TRUE(AddLine(24));
  SetCellNumber(1, 118, kComputedStatus, -1e300);
  DrawCell(24, 1, 118);
  EXPECT_EQ(CellOnScreen(118, 1), "*****");
  EXPECT_EQ(CellDisplayText(24, 1, 118), "*****");
  SetCellNumber(1, 118, kComputedStatus, 12.5);
  DrawCell(24, 1, 118);
  EXPECT_EQ(CellOnScreen(118, 1), "12.50");
}

TEST_F(CellsTest, BlackAndWhiteAttributes) {
  Con().SetColorMode(false);
  ASSERT_TRUE(AddLine(5));
  const std::vector<std::pair<uint8_t, uint8_t>> rows = {
      {kBlankStatus, 7}, {kComputedStatus, 112}, {kDefaultStatus, 15}, {kEnteredStatus, 15}};
  for (auto [status, attr] : rows) {
    SetCellNumber(1, 23, status, 5);
    DrawCell(5, 1, 23);
    EXPECT_EQ(CellAttr(23, 1), attr) << int(status);
  }
}

TEST_F(CellsTest, OnlyTheActiveScreensBlocksDraw) {
  activeScreen = kInvestmentScreen;
  StoreComputed(1, 2, kComputedStatus, 5);   // a Present Value line
  StoreComputed(1, 82, kComputedStatus, 5);  // an Investment line
  EXPECT_EQ(GetCell(1, 2).value, 5);
  EXPECT_EQ(Text(6, 11, 10), std::string(10, '.'));
  EXPECT_EQ(CellOnScreen(82, 1), "       5.00");
  ASSERT_TRUE(EnsureLines(1, 12));
  EXPECT_FALSE(Block(1).bar.shown);
  EXPECT_EQ(Text(5, 32, 1), ".");
  activeScreen = kPresentValueScreen;
  DrawScreenBlocks(kPresentValueScreen);
  EXPECT_EQ(CellOnScreen(2, 1), "      5.00");
  EXPECT_TRUE(Block(1).bar.shown);
}

TEST_F(CellsTest, NothingIsDrawnOutsideTheWindow) {
  ASSERT_TRUE(EnsureLines(11, 8));
  for (int line = 1; line <= 8; ++line) SetCellNumber(line, 70, kEnteredStatus, line);
  DrawCell(11, 0, 70);
  DrawCell(11, 7, 70);
  EXPECT_EQ(Text(Block(11).topRow, 19, 12), std::string(12, '.'));
  EXPECT_EQ(Text(Block(11).bottomRow + 1, 19, 12), std::string(12, '.'));
  Block(11).scrollOffset = 2;
  DrawBlock(11);
  EXPECT_EQ(CellOnScreen(70, 1), "        3.00");
  EXPECT_EQ(CellOnScreen(70, 6), "        8.00");
}

TEST_F(CellsTest, TogglesShowTheirWords) {
  ASSERT_TRUE(AddLine(4));
  SetCellNumber(1, 16, kEnteredStatus, 1);
  DrawCell(4, 1, 16);
  EXPECT_EQ(CellOnScreen(16, 1), " SIMPLE ");
  SetCellNumber(1, 16, kEnteredStatus, 0);
  DrawCell(4, 1, 16);
  EXPECT_EQ(CellOnScreen(16, 1), "COMPOUND");

  ASSERT_TRUE(AddLine(16));
  DrawCell(16, 1, 83);  // a default that is drawn
  EXPECT_EQ(CellOnScreen(83, 1), "CURRENT ");
  EXPECT_EQ(CellAttr(83, 1), 30);
  SetCellNumber(1, 83, kEnteredStatus, 1);
  DrawCell(16, 1, 83);
  EXPECT_EQ(CellOnScreen(83, 1), "CONSTANT");

  ASSERT_TRUE(AddLine(23));
  for (int m = 0; m < 8; ++m) {
    SetCellNumber(1, 108, kEnteredStatus, m);
    DrawCell(23, 1, 108);
    EXPECT_EQ(CellOnScreen(108, 1), CompoundingMethodName(m));
  }
}

TEST_F(CellsTest, FieldFortyNineShowsBlanksForZero) {
  ASSERT_TRUE(AddLine(7));
  SetCellNumber(1, 49, kEnteredStatus, 0);
  DrawCell(7, 1, 49);
  EXPECT_EQ(CellOnScreen(49, 1), "  ");
  SetCellNumber(1, 49, kEnteredStatus, 4);
  DrawCell(7, 1, 49);
  EXPECT_EQ(CellOnScreen(49, 1), " 4");
}

TEST_F(CellsTest, NoEntryMarkOnTheFirstRateListLine) {
  fourthBlockOption = true;
  ASSERT_TRUE(EnsureLines(3, 2));
  SetCellDate(1, 10, kDefaultStatus, Date{1, 1, 0});
  SetCellDate(2, 10, kEnteredStatus, Date{1, 1, 90});
  DrawBlock(3);
  EXPECT_EQ(CellOnScreen(10, 1), "   XX   ");
  EXPECT_EQ(CellOnScreen(10, 2), " 1/ 1/90");
  // The mark survives blanking; an ordinary date does not.
  BlankCellOnScreen(3, 1, 10);
  BlankCellOnScreen(3, 2, 10);
  EXPECT_EQ(CellOnScreen(10, 1), "   XX   ");
  EXPECT_EQ(CellOnScreen(10, 2), std::string(8, ' '));
  // Scrolled, the first window line is a later line and shows its date.
  Block(3).scrollOffset = 1;
  DrawCell(3, 1, 10);
  EXPECT_EQ(CellOnScreen(10, 1), " 1/ 1/90");
  Block(3).scrollOffset = 0;
  fourthBlockOption = false;
  DrawCell(3, 1, 10);
  EXPECT_EQ(CellOnScreen(10, 1), " 1/ 1/00");
}

double Shown(int field, int w) {
  return std::stod(ModelTest::Text(Block(Field(field).block).topRow + w, Field(field).startCol,
                                   Field(field).width()));
}

TEST_F(CellsTest, RateViewsShowOneRateThreeWays) {
  gSettings.basis = 1;
  gSettings.ratePeriods = 12;
  ASSERT_TRUE(AddLine(3));
  SetCellNumber(1, 11, kTrueRateView, 0.08);
  DrawSiblingViews(1, 11);
  EXPECT_NEAR(Shown(11, 1), 8.0, 1e-9);
  EXPECT_NEAR(Shown(12, 1), 12 * std::expm1(0.08 / 12) * 100, 6e-5);
  EXPECT_NEAR(Shown(13, 1), std::expm1(0.08) * 100, 6e-5);
  EXPECT_EQ(CellAttr(11, 1), 31);
  EXPECT_EQ(CellAttr(12, 1), kComputedAttribute);
  EXPECT_EQ(CellAttr(13, 1), kComputedAttribute);
  SetCellStatus(1, 11, kThirdViewStatus);
  DrawSiblingViews(1, 11);
  EXPECT_EQ(CellAttr(11, 1), kComputedAttribute);
  EXPECT_EQ(CellAttr(13, 1), 31);
  // A later change of the convention changes how the loan view shows.
  gSettings.ratePeriods = 4;
  DrawSiblingViews(1, 11);
  EXPECT_NEAR(Shown(12, 1), 4 * std::expm1(0.08 / 4) * 100, 6e-5);
  // A blank rate blanks all three.
  BlankSlot(1, 12);
  DrawSiblingViews(1, 12);
  for (int f : {11, 12, 13}) EXPECT_EQ(CellOnScreen(f, 1), std::string(7, ' ')) << f;
}

TEST_F(CellsTest, ChronologicalLoanViewUsesTheLinesFrequency) {
  gSettings.basis = 1;
  gSettings.ratePeriods = 12;
  ASSERT_TRUE(AddLine(7));
  SetCellNumber(1, 44, kTrueRateView, 0.06);
  SetCellNumber(1, 49, kEnteredStatus, 4);
  DrawSiblingViews(1, 44);
  EXPECT_NEAR(Shown(45, 1), 4 * std::expm1(0.06 / 4) * 100, 6e-5);
  gSettings.ratePeriods = kDailyCode;  // daily quoting overrides the line
  DrawSiblingViews(1, 44);
  EXPECT_NEAR(Shown(45, 1), static_cast<double>(ToNominalRate(0.06L, kDailyCode)) * 100, 6e-5);
}

TEST_F(CellsTest, ClearComputedResultsOfTheLinesInView) {
  gSettings.defaultSimple = 0;
  ASSERT_TRUE(EnsureLines(1, 12));
  ASSERT_TRUE(EnsureLines(2, 1));
  for (int line = 1; line <= 12; ++line) {
    SetCellNumber(line, 2, kEnteredStatus, 100);
    SetCellNumber(line, 3, kComputedStatus, 90);
  }
  SetCellNumber(1, 8, kComputedStatus, 0.25);
  Block(1).scrollOffset = 1;  // lines 2..11 in view
  ClearComputedResults(kPresentValueScreen);
  EXPECT_EQ(CellStatusOf(1, 3), kComputedStatus);
  EXPECT_EQ(CellStatusOf(12, 3), kComputedStatus);
  for (int line = 2; line <= 11; ++line) {
    EXPECT_EQ(CellStatusOf(line, 3), kBlankStatus) << line;
    EXPECT_EQ(CellStatusOf(line, 2), kEnteredStatus) << line;
  }
  EXPECT_EQ(GetCell(1, 8).status, kBlankStatus);
  EXPECT_EQ(GetCell(1, 8).value, 0);  // a defaulted field keeps 0
}

}  // namespace
}  // namespace qu

namespace qu {
namespace {

class PositionTest : public testing_model::ModelTest {};

TEST_F(PositionTest, FieldUnderThePointer) {
  struct Row {
    int kind, row, col, field;
  };
  const std::vector<Row> rows = {
      {kPresentValueScreen, 6, 2, 1},     {kPresentValueScreen, 15, 31, 3},
      {kPresentValueScreen, 6, 32, 0},    {kPresentValueScreen, 5, 2, 0},  // heading row
      {kPresentValueScreen, 16, 2, 0},    {kPresentValueScreen, 10, 64, 8},
      {kPresentValueScreen, 20, 40, 13},  {kPresentValueScreen, 21, 60, 0},  // block 4 is off
      {kMortgageScreen, 23, 79, 30},      {kMortgageScreen, 24, 79, 0},
      {kAmortizationScreen, 6, 80, 59},   {kAmortizationScreen, 13, 10, 0},  // block 11 is off
      {kArbitraryLoanScreen, 6, 62, 109}, {kArbitraryLoanScreen, 23, 67, 117},
      {kInvestmentScreen, 23, 70, 103},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FieldAt(r.kind, r.row, r.col), r.field) << r.row << "," << r.col;
  fourthBlockOption = true;
  EXPECT_EQ(FieldAt(kPresentValueScreen, 21, 60), 16);
  extendedOptions = true;
  EXPECT_EQ(FieldAt(kAmortizationScreen, 13, 10), 69);
}

TEST_F(PositionTest, ScrollBarUnderThePointer) {
  ASSERT_TRUE(EnsureLines(2, 12));
  DrawScreenBlocks(kPresentValueScreen);
  EXPECT_EQ(ScrollBarAt(kPresentValueScreen, 8, 80), &Block(2).bar);
  EXPECT_EQ(ScrollBarAt(kPresentValueScreen, 8, 32), nullptr);  // block 1's bar is hidden
  EXPECT_EQ(ScrollBarAt(kMortgageScreen, 8, 80), nullptr);
  EXPECT_EQ(ScrollBarAt(kPresentValueScreen, 17, 80), nullptr);
}

}  // namespace
}  // namespace qu
