// Editing on the current cell and line: typing, sign toggle, insert mode,
// deleting, marking, lines, dated copies, the clipboard, hardening, the
// payments-per-year and toggle fields and the partner rule.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "loans/rateconv.h"
#include "worksheet/editing.h"
#include "worksheet/model_fixture.h"
#include "worksheet/numbers.h"
#include "worksheet/services.h"

namespace qu {
namespace {

using testing_model::ModelTest;

class EditingTest : public ModelTest {
 protected:
  // Makes (field, window line w) the current cell with the cursor on its
  // first column.
  static void At(int field, int w = 1, int colOffset = 0) {
    const FieldDef& f = Field(field);
    currentBlock = f.block;
    currentField = field;
    Con().SetCursor(Block(f.block).topRow + w, f.startCol + colOffset);
  }
  static void Keys(const std::string& s) {
    for (char c : s) TypeChar(c);
  }
  static std::string Trimmed(int field, int w = 1) {
    std::string t = CellOnScreen(field, w);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = t.find_last_not_of(' ');
    return t.substr(a, b - a + 1);
  }
  static void SetInsert(bool on) {
    uint8_t t = Con().ShiftState() & 0xF0;
    Con().SetToggles(on ? (t | kInsertState) : (t & ~kInsertState));
  }
  static Date D(int day, int month, int year) {
    return Date{uint8_t(day), uint8_t(month), uint8_t(year - 1900)};
  }
  // Puts an entered date into line n of a block's first field.
  static void DatedLine(int block, int n, Date d) {
    ASSERT_TRUE(EnsureLines(block, n));
    SetCellDate(n, Block(block).firstField, kEnteredStatus, d);
  }
};

// --- typing ------------------------------------------------------------------

TEST_F(EditingTest, SignToggleOnAnEnteredAmountFlipsTheMinus) {
  At(50);
  TypeChar('5');
  ASSERT_EQ(Trimmed(50), "5");
  ASSERT_EQ(CellAttr(50, 1), StatusAttribute(kEnteredStatus));
  Con().SetCursor(Con().CursorRow(), Field(50).startCol);
  TypeChar('-');
  EXPECT_EQ(Trimmed(50), "-5");
  TypeChar('-');
  EXPECT_EQ(Trimmed(50), "5");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 50).value, 5.0);
}

TEST_F(EditingTest, SignToggleOnARightAlignedAmountPutsTheMinusBeforeIt) {
  At(50);
  Type(50, 1, "     1,000.00");
  Con().ChangeAttribute(Block(8).topRow + 1, Field(50).startCol, Field(50).width(), StatusAttribute(kEnteredStatus));
  ASSERT_TRUE(EnsureLines(8, 1));
  TypeChar('-');
  EXPECT_EQ(CellOnScreen(50, 1), "    -1,000.00");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 50).value, -1000.0);
}

TEST_F(EditingTest, MinusOnAFullCellIsRefusedRatherThanLosingADigit) {
  At(50);
  Keys("1234567890123");
  ASSERT_EQ(CellOnScreen(50, 1), "1234567890123");
  Con().SetCursor(Con().CursorRow(), Field(50).startCol);
  TypeChar('-');
  EXPECT_EQ(CellOnScreen(50, 1), "1234567890123");
}

TEST_F(EditingTest, TypingAtTheFirstColumnReplacesTheCell) {
  At(50);
  Keys("123");
  Con().SetCursor(Con().CursorRow(), Field(50).startCol);
  Keys("9");
  EXPECT_EQ(Trimmed(50), "9");
  EXPECT_EQ(screenStatus & kTextPendingBit, kTextPendingBit);
}

TEST_F(EditingTest, InsertModeMovesTheRestRightOverwriteDoesNot) {
  struct Case {
    bool insert;
    const char* shown;
  } cases[] = {{true, "1923"}, {false, "193"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert);
    InitWorksheet();
    At(50);
    SetInsert(false);
    Keys("123");
    Con().SetCursor(Con().CursorRow(), Field(50).startCol + 1);
    SetInsert(c.insert);
    TypeChar('9');
    EXPECT_EQ(Trimmed(50), c.shown);
  }
  SetInsert(false);
}

TEST_F(EditingTest, OutputOnlyFieldsTakeNoTyping) {
  ASSERT_TRUE(EnsureLines(7, 1));
  At(47);
  std::string before = CellOnScreen(47, 1);
  TypeChar('5');
  EXPECT_EQ(CellOnScreen(47, 1), before);
  EXPECT_EQ(screenStatus & kTextPendingBit, 0);
}

TEST_F(EditingTest, TypedPercentIsRefusedBeyondTheEntryCheck) {
  struct Case {
    int field;
    const char* typed;
    bool stored;
  } cases[] = {{8, "8.5", true}, {8, "150", false}, {21, "12", false}, {21, "9.5", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
    InitWorksheet();
    At(c.field);
    Keys(c.typed);
    EXPECT_EQ(CommitCell(), c.stored);
    if (c.stored) {
      EXPECT_NEAR(PercentViewValue(1, c.field), std::stod(c.typed) / 100, 1e-12);
    }
  }
}

// --- deleting, marking -------------------------------------------------------------

TEST_F(EditingTest, DeleteMovesTheRestLeftAndShiftBlanksTheCell) {
  At(50);
  Keys("12345");
  Con().SetCursor(Con().CursorRow(), Field(50).startCol + 1);
  DeleteChar(false);
  EXPECT_EQ(Trimmed(50), "1345");
  DeleteChar(true);
  EXPECT_EQ(Trimmed(50), "");
}

TEST_F(EditingTest, DeleteInADateBlanksOnlyTheCharacterUnderTheCursor) {
  At(51);
  Type(51, 1, "01/31/26");
  Con().SetCursor(Con().CursorRow(), Field(51).startCol + 1);
  DeleteChar(false);
  EXPECT_EQ(CellOnScreen(51, 1), "0 /31/26");
}

TEST_F(EditingTest, BackspaceDeletesLeftAndStepsOverDateSeparators) {
  At(50);
  Keys("123");
  ASSERT_TRUE(Backspace());
  EXPECT_EQ(Trimmed(50), "12");
  Con().SetCursor(Con().CursorRow(), Field(50).startCol);
  EXPECT_FALSE(Backspace());

  At(51);
  Type(51, 1, "01/31/26");
  Con().SetCursor(Con().CursorRow(), Field(51).startCol + 3);  // on the 3
  ASSERT_TRUE(Backspace());
  EXPECT_EQ(Con().CursorCol(), Field(51).startCol + 1);
  EXPECT_EQ(CellOnScreen(51, 1), "0 /31/26");
}

TEST_F(EditingTest, MarkToSolveShowsACentredQuestionMarkThatIsNotStored) {
  At(57);
  Keys("100");
  Con().SetCursor(Con().CursorRow(), Field(57).startCol + 2);
  MarkToSolve();
  EXPECT_EQ(CellOnScreen(57, 1), "     ?    ");
  EXPECT_EQ(CellAttr(57, 1), kComputedAttribute);
  EXPECT_EQ(Con().CursorCol(), Field(57).startCol + 2);
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(CellStatusOf(1, 57), kBlankStatus);
}

TEST_F(EditingTest, MarkToSolveIsRefusedInFieldsThatCannotBeSolvedFor) {
  ASSERT_TRUE(EnsureLines(8, 1));
  At(56);
  std::string before = CellOnScreen(56, 1);
  MarkToSolve();
  EXPECT_EQ(CellOnScreen(56, 1), before);
}

// --- the partner rule ----------------------------------------------------------------

TEST_F(EditingTest, EnteringOneMemberClearsItsPartners) {
  struct Case {
    int typed;
    int partner;
  } cases[] = {{2, 3},   {3, 2},   {7, 9},    {9, 7},    {22, 23},  {22, 24},  {23, 22},  {23, 24},
               {24, 22}, {24, 23}, {46, 48},  {48, 46},  {54, 55},  {55, 54},  {60, 61},  {61, 60},
               {112, 117}, {117, 112}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.typed) + " clears " + std::to_string(c.partner));
    InitWorksheet();
    const int b = Field(c.partner).block;
    ASSERT_TRUE(EnsureLines(b, 1));
    if (Field(c.partner).format == kDateFormat)
      SetCellDate(1, c.partner, kEnteredStatus, D(15, 6, 2026));
    else
      SetCellNumber(1, c.partner, kEnteredStatus, 42);
    DrawCell(b, 1, c.partner);
    At(c.typed);
    if (Field(c.typed).format == kDateFormat)
      TypeDateChar('1');
    else
      TypeChar('1');
    EXPECT_EQ(CellStatusOf(1, c.partner), kBlankStatus);
    EXPECT_EQ(Trimmed(c.partner), "");
  }
}

TEST_F(EditingTest, FieldsOutsideThePairsLeaveTheLineAlone) {
  ASSERT_TRUE(EnsureLines(2, 1));
  SetCellNumber(1, 7, kEnteredStatus, 42);
  SetCellNumber(1, 9, kEnteredStatus, 43);
  At(8);
  TypeChar('5');
  EXPECT_EQ(CellStatusOf(1, 7), kEnteredStatus);
  EXPECT_EQ(CellStatusOf(1, 9), kEnteredStatus);
}

TEST_F(EditingTest, TypingIntoARateViewBlanksTheOtherViews) {
  ASSERT_TRUE(EnsureLines(3, 1));
  SetCellNumber(1, 13, kTrueRateView, 0.05);
  DrawLine(3, 1);
  ASSERT_NE(Trimmed(11), "");
  ASSERT_NE(Trimmed(13), "");
  At(12);
  TypeChar('6');
  EXPECT_EQ(Trimmed(11), "");
  EXPECT_EQ(Trimmed(13), "");
}

// Every rate view typed into blanks the other views of its slot on the
// screen only; a field outside the groups leaves them shown.
TEST_F(EditingTest, EachRateViewBlanksItsSiblingsOnly) {
  struct Case {
    int typed;
    std::vector<int> blanked;
    std::vector<int> kept;
  } cases[] = {
      {11, {12, 13}, {}}, {12, {11, 13}, {}}, {13, {11, 12}, {}},
      {44, {45}, {}},     {45, {44}, {}},     {8, {}, {11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    InitWorksheet();
    const int viewed = c.blanked.empty() ? c.kept.front() : c.blanked.front();
    const int b = Field(viewed).block;
    ASSERT_TRUE(EnsureLines(b, 1));
    if (Field(c.typed).block != b) {
      ASSERT_TRUE(EnsureLines(Field(c.typed).block, 1));
    }
    SetCellNumber(1, viewed, kEnteredStatus, 0.05);
    DrawLine(b, 1);
    for (int f : c.blanked) ASSERT_NE(Trimmed(f), "") << f;
    for (int f : c.kept) ASSERT_NE(Trimmed(f), "") << f;
    At(c.typed);
    TypeChar('6');
    EXPECT_EQ(Trimmed(c.typed), "6");
    for (int f : c.blanked) EXPECT_EQ(Trimmed(f), "") << f;
    for (int f : c.kept) EXPECT_NE(Trimmed(f), "") << f;
  }
}

// --- lines -------------------------------------------------------------------------------

class LineEditingTest : public EditingTest {
 protected:
  // Lines 1..n of block 7, dated the 1st of months 1..n of 2026.
  void FiveLines(int n = 5) {
    for (int i = 1; i <= n; ++i) DatedLine(7, i, D(1, i, 2026));
  }
  static int MonthOf(int line) { return GetCell(line, 42).date.month; }
};

TEST_F(LineEditingTest, CopyLineLeavesTwoEqualLines) {
  FiveLines();
  At(42, 3);
  CopyLine();
  ASSERT_EQ(Block(7).lineCount(), 6);
  std::vector<int> months;
  for (int i = 1; i <= 6; ++i) months.push_back(MonthOf(i));
  EXPECT_EQ(months, (std::vector<int>{1, 2, 3, 3, 4, 5}));
  EXPECT_EQ(Block(7).lines[2], Block(7).lines[3]);
  EXPECT_EQ(screenStatus, 15);
}

TEST_F(LineEditingTest, InsertLineOpensANewLineAboveTheCursor) {
  FiveLines();
  At(42, 2);
  InsertLine();
  ASSERT_EQ(Block(7).lineCount(), 6);
  EXPECT_EQ(CellStatusOf(2, 42), kBlankStatus);
  EXPECT_EQ(MonthOf(1), 1);
  EXPECT_EQ(MonthOf(3), 2);
  EXPECT_EQ(MonthOf(6), 5);
}

TEST_F(LineEditingTest, InsertOnTheRowAfterTheLastLineAddsOneLine) {
  FiveLines(2);
  At(42, 3);
  InsertLine();
  EXPECT_EQ(Block(7).lineCount(), 3);
  EXPECT_EQ(MonthOf(2), 2);
}

TEST_F(LineEditingTest, ABlockWithoutScrollBarHoldsOnlyItsVisibleRows) {
  ASSERT_TRUE(EnsureLines(16, Block(16).visibleRows));
  At(81, 2);
  InsertLine();
  EXPECT_EQ(Block(16).lineCount(), Block(16).visibleRows);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Out of space - can't add a line of data.");
}

TEST_F(LineEditingTest, NoMemoryForALineLeavesTheBlockAsItWas) {
  FiveLines();
  lineMemoryAvailable = [](size_t) { return false; };
  At(42, 2);
  CopyLine();
  lineMemoryAvailable = nullptr;
  EXPECT_EQ(Block(7).lineCount(), 5);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Out of memory. ");
}

TEST_F(LineEditingTest, DeleteLineClosesTheGap) {
  FiveLines();
  At(42, 2);
  DeleteLine();
  ASSERT_EQ(Block(7).lineCount(), 4);
  std::vector<int> months;
  for (int i = 1; i <= 4; ++i) months.push_back(MonthOf(i));
  EXPECT_EQ(months, (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(Trimmed(42, 5), "");
  At(42, 6);
  DeleteLine();
  EXPECT_EQ(Block(7).lineCount(), 4);
}

TEST_F(LineEditingTest, FirstLineOfTheRateListKeepsItsRecordUnderTheFourthBlock) {
  fourthBlockOption = true;
  ASSERT_TRUE(EnsureLines(3, 2));
  SetCellNumber(1, 14, kEnteredStatus, 500);
  At(10, 1);
  DeleteLine();
  EXPECT_EQ(Block(3).lineCount(), 2);
  EXPECT_EQ(CellStatusOf(1, 14), kBlankStatus);
  InsertLine();
  EXPECT_EQ(Block(3).lineCount(), 2);
  fourthBlockOption = false;
}

TEST_F(LineEditingTest, ClearLineGivesTheLineItsNewLineValues) {
  FiveLines();
  SetCellNumber(2, 43, kEnteredStatus, 100);
  At(43, 2);
  ClearLine();
  EXPECT_EQ(CellStatusOf(2, 42), kBlankStatus);
  EXPECT_EQ(CellStatusOf(2, 43), kBlankStatus);
  EXPECT_EQ(Block(7).lineCount(), 5);
}

// The same dates from the civil calendar: n months after a month-end
// anchor, the anchor day or the month's last day.
Date CivilMonthStep(int year, int month, int day, int n) {
  using namespace std::chrono;
  year_month ym = std::chrono::year{year} / std::chrono::month{unsigned(month)} + months{n};
  unsigned last = unsigned((ym / std::chrono::last).day());
  unsigned d = std::min<unsigned>(unsigned(day), last);
  return Date{uint8_t(d), uint8_t(unsigned(ym.month())), uint8_t(int(ym.year()) - 1900)};
}

TEST_F(LineEditingTest, DatedCopiesStepMonthlyFromTheAnchorDay) {
  struct Case {
    int year, month, day, k;
  } cases[] = {{2026, 1, 31, 2}, {2028, 1, 31, 3}, {2026, 12, 30, 14}, {2026, 3, 15, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    InitWorksheet();
    gSettings.ratePeriods = 12;
    DatedLine(7, 1, D(c.day, c.month, c.year));
    SetCellNumber(1, 43, kEnteredStatus, 250);
    DatedLine(7, 2, D(1, 1, 2100));
    At(42, 1);
    ASSERT_TRUE(CopyWithIncrementingDate(c.k));
    ASSERT_EQ(Block(7).lineCount(), 2 + c.k);
    for (int i = 1; i <= c.k; ++i) {
      Date want = CivilMonthStep(c.year, c.month, c.day, i);
      Date got = GetCell(1 + i, 42).date;
      EXPECT_EQ(DateText(got), DateText(want)) << "copy " << i;
      EXPECT_EQ(GetCell(1 + i, 43).value, 250.0);
    }
    EXPECT_EQ(DateText(GetCell(2 + c.k, 42).date), DateText(D(1, 1, 2100)));
  }
}

TEST_F(LineEditingTest, DatedCopiesRefuseWithoutAValidDateOrRoom) {
  ASSERT_TRUE(EnsureLines(7, 1));
  At(42, 1);
  EXPECT_FALSE(CopyWithIncrementingDate(2));
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Start copying with cursor on a line containing a valid date.");

  rec.shown.clear();
  SetCellDate(1, 42, kEnteredStatus, D(31, 1, 2026));
  ASSERT_TRUE(EnsureLines(7, 120));
  EXPECT_FALSE(CopyWithIncrementingDate(20));
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Not enough room for 20 more lines in data block.");
  EXPECT_EQ(Block(7).lineCount(), 120);
  EXPECT_TRUE(CopyWithIncrementingDate(7));
  EXPECT_EQ(Block(7).lineCount(), 127);
}

TEST_F(LineEditingTest, ClearScreenReleasesEveryLineOfTheScreen) {
  activeScreen = kPresentValueScreen;
  for (int b = 1; b <= 3; ++b) ASSERT_TRUE(EnsureLines(b, 3));
  screenStatus = 15;
  ClearScreen();
  EXPECT_EQ(Block(1).lineCount(), 0);
  EXPECT_EQ(Block(2).lineCount(), 0);
  EXPECT_EQ(Block(3).lineCount(), 1);
  EXPECT_EQ(screenStatus, 0);
  ASSERT_TRUE(EnsureLines(7, 3));
  EXPECT_EQ(Block(7).lineCount(), 3);
}

// --- clipboard ----------------------------------------------------------------------------

TEST_F(EditingTest, CopyToClipboardTakesNumbersAndDayNumbers) {
  ASSERT_TRUE(EnsureLines(8, 1));
  SetCellNumber(1, 50, kEnteredStatus, 1234.5);
  SetCellDate(1, 51, kEnteredStatus, D(31, 1, 2026));
  DrawLine(8, 1);
  At(50);
  CopyToClipboard();
  EXPECT_EQ(clipboard.value, 1234.5);
  EXPECT_FALSE(clipboard.isDate);
  EXPECT_EQ(Text(25, 62, 17), " M= " + FormatAmount(1234.5, 12, true) + " ");
  At(51);
  CopyToClipboard();
  EXPECT_TRUE(clipboard.isDate);
  EXPECT_EQ(clipboard.value, DayNumberOf(D(31, 1, 2026)));
  EXPECT_EQ(Text(25, 62, 17), " M= " + DateText(D(31, 1, 2026)) + "     ");
}

TEST_F(EditingTest, ClipboardIndicatorUsesTheRealFormatForSmallNumbers) {
  clipboard = Clipboard{0.125, false};
  EXPECT_EQ(ClipboardIndicatorText(), " M= " + FormatReal(0.125, 12) + " ");
  clipboard = Clipboard{};
  EXPECT_EQ(ClipboardIndicatorText(), std::string(17, ' '));
}

TEST_F(EditingTest, CopyingAnEmptyCellAsksBeforeEmptyingTheClipboard) {
  ASSERT_TRUE(EnsureLines(8, 1));
  At(50);
  CopyToClipboard();
  EXPECT_TRUE(rec.shown.empty());  // nothing to clear

  clipboard = Clipboard{77, false};
  rec.answers = {Key{'N', 0}};
  CopyToClipboard();
  EXPECT_EQ(clipboard.value, 77.0);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Clear memory [Y/N] ? ");
  rec.answers = {Key{'Y', 0}};
  CopyToClipboard();
  EXPECT_EQ(clipboard.value, 0.0);
}

TEST_F(EditingTest, PasteFollowsTheRulesOfEachFormat) {
  struct Case {
    int field;
    double clip;
    bool isDate;
    bool stored;
    double expect;  // the view's fraction, the amount or the day number
  } cases[] = {
      {8, 8.5, false, true, 8.5},       {8, 12, false, true, 0.12},       {8, 999, false, true, 9.99},
      {8, 1000, false, false, 0},       {8, -9.5, false, false, 0},      {8, -0.5, false, true, -0.5},
      {52, -9.5, false, true, -9.5},     {50, 1234.5, false, true, 1234.5},
      {51, 46053, true, true, 46053},   {51, 70000, true, true, 70000},   {51, 73050, true, false, 0},
      {51, 70001, true, false, 0},
      {51, 46053.5, false, false, 0},   {56, 12, false, false, 0},        {54, 360, false, true, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " <- " + std::to_string(c.clip));
    InitWorksheet();
    ASSERT_TRUE(EnsureLines(Field(c.field).block, 1));
    uint8_t before = CellStatusOf(1, c.field);
    clipboard = Clipboard{c.clip, c.isDate};
    At(c.field);
    PasteFromClipboard();
    if (!c.stored) {
      EXPECT_EQ(CellStatusOf(1, c.field), before);
      continue;
    }
    ASSERT_EQ(CellStatusOf(1, c.field), kEnteredStatus);
    if (Field(c.field).format == kDateFormat)
      EXPECT_EQ(DayNumberOf(GetCell(1, c.field).date), static_cast<DayNumber>(c.expect));
    else if (Field(c.field).format == kPercentFormat)
      EXPECT_NEAR(PercentViewValue(1, c.field), c.expect, 1e-12);
    else
      EXPECT_EQ(GetCell(1, c.field).value, c.expect);
  }
}

TEST_F(EditingTest, PasteAppliesThePartnerRule) {
  ASSERT_TRUE(EnsureLines(8, 1));
  SetCellDate(1, 55, kEnteredStatus, D(1, 1, 2030));
  clipboard = Clipboard{120, false};
  At(54);
  PasteFromClipboard();
  EXPECT_EQ(GetCell(1, 54).value, 120.0);
  EXPECT_EQ(CellStatusOf(1, 55), kBlankStatus);
}

// --- hardening -----------------------------------------------------------------------------

TEST_F(EditingTest, HardenMakesTheResultAnInputAndThePartnerTheUnknown) {
  ASSERT_TRUE(EnsureLines(8, 1));
  SetCellDate(1, 55, kEnteredStatus, D(1, 1, 2056));
  StoreComputed(1, 54, kComputedStatus, 360);
  DrawLine(8, 1);
  ASSERT_EQ(CellAttr(54, 1), kComputedAttribute);
  At(54);
  screenStatus = 0;
  Harden();
  EXPECT_EQ(CellStatusOf(1, 54), kEnteredStatus);
  EXPECT_EQ(GetCell(1, 54).value, 360.0);
  EXPECT_EQ(CellAttr(54, 1), StatusAttribute(kEnteredStatus));
  EXPECT_EQ(CellStatusOf(1, 55), kBlankStatus);
  EXPECT_EQ(Trimmed(55), "");
  EXPECT_EQ(screenStatus & kCalcPendingBit, kCalcPendingBit);
}

// --- payments per year -------------------------------------------------------------------------

TEST_F(EditingTest, ChoiceNumbersFollowTheKeyTable) {
  struct Case {
    int shown;
    char key, previous;
    int next;
  } cases[] = {
      {0, '1', 0, 1},    {12, '1', 0, 1},   {1, '2', '1', 12},  {4, '2', '4', 2},   {4, '2', '5', 52},   {52, '2', '5', 52},
      {6, '2', '6', 2},  {0, '3', 0, 3},    {2, '4', '2', 24},  {12, '4', '2', 4},  {0, '5', 0, 52},
      {2, '6', '2', 26}, {12, '6', '1', 6}, {12, 'C', 0, 130},  {12, 'D', 0, 64},   {0, '9', 0, 1},
      {12, '9', 0, 12},  {26, '0', '6', 26},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextChoiceNumber(c.shown, c.key, c.previous), c.next)
        << c.shown << " then " << c.key << " after " << c.previous;
}

TEST_F(EditingTest, PaymentsPerYearDigitSequences) {
  // Digits add up to what was typed; one that makes no frequency stays as
  // typed and is refused when stored, the cell keeping it.
  struct Case {
    const char* keys;
    const char* shown;
    int stored;  // 0: refused
  } cases[] = {{"26", "26", 26}, {"12", "12", 12}, {"52", "52", 52}, {"5", "52", 52},
               {"24", "24", 24}, {"3", " 3", 3},   {"62", "62", 0},  {"365", "36", 0},
               {"7", " 7", 0},   {"0", " 0", 0},   {"01", " 1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    InitWorksheet();
    ASSERT_TRUE(EnsureLines(8, 1));
    At(56);
    const double before = GetCell(1, 56).value;
    for (const char* k = c.keys; *k; ++k) EnterChoiceDigit(*k);
    EXPECT_EQ(CellOnScreen(56, 1), c.shown);
    EXPECT_EQ(CommitCell(), c.stored != 0);
    EXPECT_EQ(GetCell(1, 56).value, c.stored ? c.stored : before);
    EXPECT_EQ(CellOnScreen(56, 1), c.shown);
  }
}

TEST_F(EditingTest, BlankInAPaymentsPerYearCellBringsTheDefaultBack) {
  gSettings.ratePeriods = 4;
  ASSERT_TRUE(EnsureLines(8, 1));
  At(56);
  EnterChoiceDigit('2');
  EnterChoiceDigit('6');
  ASSERT_TRUE(CommitCell());
  ASSERT_EQ(GetCell(1, 56).value, 26.0);
  EnterChoiceDigit(' ');
  EXPECT_EQ(CellStatusOf(1, 56), kDefaultStatus);
  EXPECT_EQ(GetCell(1, 56).value, 4.0);
}

// --- toggles -------------------------------------------------------------------------------------

TEST_F(EditingTest, CurrentConstantFlipsTheWordAndTheValue) {
  ASSERT_TRUE(EnsureLines(16, 1));
  DrawLine(16, 1);
  At(83);
  ASSERT_EQ(CellOnScreen(83, 1), "CURRENT ");
  FlipToggle();
  EXPECT_EQ(CellOnScreen(83, 1), "CONSTANT");
  EXPECT_EQ(CellStatusOf(1, 83), kEnteredStatus);
  EXPECT_EQ(GetCell(1, 83).value, 1.0);
  FlipToggle();
  EXPECT_EQ(CellOnScreen(83, 1), "CURRENT ");
  EXPECT_EQ(GetCell(1, 83).value, 0.0);
}

TEST_F(EditingTest, SimpleCompoundIsRememberedForNewLines) {
  gSettings.defaultSimple = 0;
  // Block 3's window would cover block 4's row in this bare model.
  Block(3).visibleRows = 1;
  RebindBlocks();
  ASSERT_TRUE(EnsureLines(4, 1));
  DrawLine(4, 1);
  At(16);
  ASSERT_EQ(CellOnScreen(16, 1), "COMPOUND");
  FlipToggle();
  EXPECT_EQ(CellOnScreen(16, 1), " SIMPLE ");
  EXPECT_EQ(GetCell(1, 16).value, 1.0);
  EXPECT_EQ(gSettings.defaultSimple, 1);
  FlipToggle();
  EXPECT_EQ(CellOnScreen(16, 1), "COMPOUND");
  EXPECT_EQ(gSettings.defaultSimple, 0);
}

TEST_F(EditingTest, CompoundingMethodStepsAndShowsTheScheduleBox) {
  activeScreen = kArbitraryLoanScreen;
  int redraws = 0;
  Handlers(kArbitraryLoanScreen).show = [&](bool) { ++redraws; };
  gSettings.defaultCompounding = 0;
  ASSERT_TRUE(EnsureLines(23, 1));
  const int top = Block(23).topRow;
  const int col = Field(108).endCol + 1;
  ShowScheduleBox(false);
  struct Step {
    int method;
    bool redrawn;
    bool box;
  } steps[] = {{1, false, false}, {2, false, false}, {3, true, true},  {4, true, false},
               {5, false, true},  {6, true, false},  {7, false, false}, {0, true, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.method);
    redraws = 0;
    At(108);
    FlipToggle();
    EXPECT_EQ(GetCell(1, 108).value, s.method);
    EXPECT_EQ(gSettings.defaultCompounding, s.method);
    EXPECT_EQ(CellOnScreen(108, 1), std::string(CompoundingMethodName(s.method)));
    EXPECT_EQ(redraws, s.redrawn ? 1 : 0);
    EXPECT_EQ(Block(23).lastField, s.box ? 110 : 108);
    EXPECT_EQ(Text(top - 2, col, 10), s.box ? " Per First" : std::string(10, ' '));
    EXPECT_EQ(Text(top - 1, col, 13), s.box ? " Yr  Pmt date" : std::string(13, ' '));
  }
}

}  // namespace
}  // namespace qu

namespace qu {
namespace {

TEST_F(EditingTest, ResultMessageStaysForItsOwnKeys) {
  std::vector<std::string> done;
  Services& a = GetServices();
  const Services saved = a;
  a.copyScreenQuestion = [&](bool visibleOnly) { done.push_back(visibleOnly ? "copy visible" : "copy all"); };
  a.printScreen = [&] { done.push_back("print"); };
  a.calculator = [&](double) { done.push_back("calculator"); };
  a.calendar = [&](double) { done.push_back("calendar"); };
  rec.answers = {Key{15, 24}, Key{16, 25}, Key{0, 37}, Key{0, 32}, Key{'X', 45}, Key{15, 24}};
  ShowResultMessage("Payment is 88.85", true);
  a = saved;
  EXPECT_EQ(done, (std::vector<std::string>{"copy visible", "print", "calculator", "calendar"}));
  EXPECT_EQ(rec.shown, std::vector<std::string>(5, "Payment is 88.85"));
  EXPECT_EQ(rec.answers.size(), 1u);
}

}  // namespace
}  // namespace qu
