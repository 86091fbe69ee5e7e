// Typed text becoming stored values, reading cells for computations, and
// moving between cells.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "loans/rateconv.h"
#include "worksheet/model_fixture.h"

namespace qu {
namespace {

using testing_model::ModelTest;

class CommitTest : public ModelTest {};

TEST_F(CommitTest, PercentEntry) {
  struct Row {
    int field;
    std::string text;
    bool ok;
  };
  // The limits differ by field: 99 passes and 99.5 fails in field 8, while field 21 takes 0 to
  // 9.99 but not 10 or -1. Refusal is not a plain range check either, as field 8 takes -99 but
  // refuses -88.
  const std::vector<Row> rows = {
      {8, "8.5", true},   {8, "150", false},  {8, "99", true},     {8, "-99", true},
      {8, "99.5", false}, {21, "12", false},  {21, "9.99", true},  {21, "10", false},
      {21, "-1", false},  {21, "0", true},    {58, "10", false},   {58, "2", true},
      {22, "20", true},   {22, "abc", false}, {8, "-8888", false}, {8, "-88", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.field) + " <" + r.text + ">");
    InitWorksheet();
    int b = Field(r.field).block;
    ASSERT_TRUE(AddLine(b));
    // Taken after AddLine, so that a refused entry is compared with whatever the new line started
    // with, be it blank or a default.
    CellValue before = GetCell(1, r.field);
    Type(r.field, 1, r.text);
    EXPECT_EQ(CommitCell(), r.ok);
    if (r.ok) {
      EXPECT_EQ(GetCell(1, r.field).status, kEnteredStatus);
      EXPECT_EQ(screenStatus & kTextPendingBit, 0);
      EXPECT_EQ(CellAttr(r.field, 1), 31);
    } else {
      EXPECT_EQ(GetCell(1, r.field).status, before.status);
      EXPECT_EQ(GetCell(1, r.field).value, before.value);
      EXPECT_NE(screenStatus & kTextPendingBit, 0);
      // The text stays and the cursor stays on the cell.
      std::string shown = CellOnScreen(r.field, 1);
      // The cell may be narrower or wider than the text, so the expected string is cut to the
      // cell's width or padded with blanks. In a cell five wide, "150" is expected as "150" and
      // two blanks.
      EXPECT_EQ(shown, r.text.substr(0, shown.size()) +
                           std::string(shown.size() - std::min(shown.size(), r.text.size()), ' '));
      EXPECT_EQ(Con().CursorRow(), Block(b).topRow + 1);
      EXPECT_EQ(Con().CursorCol(), Field(r.field).startCol);
    }
  }
}

TEST_F(CommitTest, PercentStoredFormsAndShownText) {
  ASSERT_TRUE(AddLine(2));
  Type(8, 1, "8.5");
  ASSERT_TRUE(CommitCell());
  // The cost-of-living step is held as a continuous rate.
  EXPECT_NEAR(GetCell(1, 8).value, std::log(1.085), 1e-15);
  EXPECT_EQ(CellOnScreen(8, 1), "8.500");

  ASSERT_TRUE(AddLine(5));
  Type(22, 1, "20");
  ASSERT_TRUE(CommitCell());
  // This field is a plain fraction with no logarithm, so the stored form depends on the field and
  // not on the percent format alone.
  EXPECT_DOUBLE_EQ(GetCell(1, 22).value, 0.2);
  // The mortgage rate is typed monthly-compounded and held as a true rate.
  Type(26, 1, "6");
  ASSERT_TRUE(CommitCell());
  // For 6 percent this is 12 * ln(1.005), about 0.05985. The screen still shows the 6 that was
  // typed.
  EXPECT_NEAR(GetCell(1, 26).value, 12 * std::log1p(0.06 / 12), 1e-14);
  EXPECT_EQ(CellOnScreen(26, 1), "6.0000");
}

// Fields 11, 12 and 13 are three views of one stored rate, kept in the cell of field 11. The
// status tells which view was typed, and the form keeps the number of periods in force at that
// time. The view that was typed gets the entered colour 31, and the other two are drawn as
// computed.
TEST_F(CommitTest, RateViewEntryRecordsTheView) {
  gSettings.basis = 1;
  gSettings.ratePeriods = 4;
  ASSERT_TRUE(AddLine(3));
  Type(12, 1, "8");
  ASSERT_TRUE(CommitCell());
  CellValue c = GetCell(1, 11);
  EXPECT_EQ(c.status, kLoanRateView);
  EXPECT_EQ(c.form, 4);
  // With four periods a year, 8 percent becomes 4 * ln(1.02), about 0.07921.
  EXPECT_NEAR(c.value, 4 * std::log1p(0.08 / 4), 1e-14);
  EXPECT_EQ(CellAttr(12, 1), 31);
  EXPECT_EQ(CellAttr(11, 1), kComputedAttribute);
  EXPECT_EQ(CellAttr(13, 1), kComputedAttribute);
  Type(13, 1, "10");
  ASSERT_TRUE(CommitCell());
  // Typing in another view replaces both the rate and the record of the view: 10 percent is now
  // stored as ln(1.1), about 0.09531.
  EXPECT_EQ(GetCell(1, 11).status, kThirdViewStatus);
  EXPECT_NEAR(GetCell(1, 11).value, std::log(1.1), 1e-14);
  // The shown text is rounded, so the tolerance lies just above the 0.00005 that rounding to four
  // decimals can cost.
  EXPECT_NEAR(std::stod(CellOnScreen(11, 1)), std::log(1.1) * 100, 6e-5);
}

TEST_F(CommitTest, InvestmentRatesAreHeldContinuously) {
  gSettings.basis = 1;
  ASSERT_TRUE(AddLine(20));
  Type(101, 1, "7");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 101).status, kTrueRateView);
  // Field 101 already is the continuous rate and is only divided by 100, whereas 3 percent in
  // field 102 is stored as ln(1.03), about 0.02956.
  EXPECT_DOUBLE_EQ(GetCell(1, 101).value, 0.07);
  EXPECT_EQ(CellAttr(101, 1), 31);
  Type(102, 1, "3");
  ASSERT_TRUE(CommitCell());
  EXPECT_NEAR(GetCell(1, 102).value, std::log(1.03), 1e-15);
  EXPECT_EQ(CellOnScreen(102, 1), "   3.0000");
}

TEST_F(CommitTest, OtherFormats) {
  struct Row {
    int field;
    std::string text;
    bool ok;
    double value;
  };
  // Thousands commas must be in the right place, so "1,234.5" is read and "12,34" is refused. A
  // fraction after a blank is added to the whole number, making "12 3/4" 12.75. Field 25 holds
  // whole numbers: 29.6 is rounded to 30, and 40000 is refused.
  const std::vector<Row> rows = {
      {23, "1,234.5", true, 1234.5}, {23, "12 3/4", true, 12.75}, {23, "12,34", false, 0},
      {23, "-8888", false, 0},       {25, "29.6", true, 30},      {25, "-7777", false, 0},
      {54, "360", true, 360},        {25, "40000", false, 0},     {29, "x", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.field) + " <" + r.text + ">");
    InitWorksheet();
    int b = Field(r.field).block;
    ASSERT_TRUE(AddLine(b));
    // Wider than some cells: stored as if read from a wide cell.
    EXPECT_EQ(StoreTypedText(1, r.field, r.text), r.ok);
    if (r.ok) {
      EXPECT_EQ(GetCell(1, r.field).value, r.value);
      EXPECT_EQ(GetCell(1, r.field).status, kEnteredStatus);
    } else {
      EXPECT_EQ(GetCell(1, r.field).status, kBlankStatus);
    }
  }
}

TEST_F(CommitTest, DatesTogglesAndText) {
  ASSERT_TRUE(AddLine(1));
  Type(1, 1, "12/25/94");
  ASSERT_TRUE(CommitCell());
  CellValue d = GetCell(1, 1);
  EXPECT_EQ(d.status, kEnteredStatus);
  EXPECT_EQ(d.date.day, 25);
  EXPECT_EQ(d.date.month, 12);
  // Years are held as an offset from 1900, so 1994 is 94 and years from 2000 on are above 99.
  EXPECT_EQ(d.date.year, 94);
  // 1995 was not a leap year, so the date is refused and the 25th stored earlier stays. A date
  // with the day left out is refused too and does not count as empty.
  Type(1, 1, " 2/29/95");
  EXPECT_FALSE(CommitCell());
  EXPECT_EQ(GetCell(1, 1).date.day, 25);
  Type(1, 1, " 2/  /95");
  EXPECT_FALSE(CommitCell());

  ASSERT_TRUE(AddLine(4));
  Type(16, 1, "Compound");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 16).value, 0);
  // A single letter is enough to pick the choice, and the cell is then redrawn with its full word.
  // What is stored is a number, here 1, with 0 for Compound.
  Type(16, 1, "S");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 16).value, 1);
  EXPECT_EQ(CellOnScreen(16, 1), " SIMPLE ");

  ASSERT_TRUE(AddLine(23));
  Type(108, 1, " US RULE");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 108).value, 6);
  // A word that matches no choice is refused and leaves the earlier 6 in place.
  Type(108, 1, "BOGUS");
  EXPECT_FALSE(CommitCell());
  EXPECT_EQ(GetCell(1, 108).value, 6);

  ASSERT_TRUE(AddLine(15));
  Type(79, 1, "Refinanced 1995");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 79).text, "Refinanced 1995");
}

TEST_F(CommitTest, EmptyTextBlanksTheSlot) {
  // Separators without digits count as empty text, with either date separator. This holds in the
  // number field too, where a lone "-" is not an error.
  for (std::string text : {"", "/", "/  /", "-", "-  -"}) {
    SCOPED_TRACE("<" + text + ">");
    InitWorksheet();
    ASSERT_TRUE(AddLine(7));
    SetCellDate(1, 42, kEnteredStatus, Date{1, 2, 90});
    // Set to 4 first so that the return to the default shows: emptying field 49 brings back 12
    // with the default status, while the date in field 42 becomes blank.
    SetCellNumber(1, 49, kEnteredStatus, 4);
    Type(42, 1, text);
    ASSERT_TRUE(CommitCell());
    EXPECT_EQ(GetCell(1, 42).status, kBlankStatus);
    EXPECT_EQ(GetCell(1, 42).date.month, kBlankMonth);
    Type(49, 1, text);
    ASSERT_TRUE(CommitCell());
    EXPECT_EQ(GetCell(1, 49).status, kDefaultStatus);
    EXPECT_EQ(GetCell(1, 49).value, 12);
  }
}

TEST_F(CommitTest, TypingAddsLinesAndAnExtraOneInTheChronologicalBlock) {
  Type(2, 3, "50");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(Block(1).lineCount(), 3);
  EXPECT_EQ(GetCell(3, 2).value, 50);
  EXPECT_NE(screenStatus & kModifiedBit, 0);

  // Empty text on a line that does not exist adds nothing.
  Type(2, 6, "");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(Block(1).lineCount(), 3);

  Type(43, 2, "1000");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(Block(7).lineCount(), 3);
  Type(43, 1, "500");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(Block(7).lineCount(), 3);
}

TEST_F(CommitTest, WhatCommitLeavesAlone) {
  ASSERT_TRUE(AddLine(5));
  SetCellNumber(1, 23, kEnteredStatus, 7);
  // No text pending: nothing read from the screen.
  Type(23, 1, "999");
  // Clearing the status drops the pending bit, without which CommitCell succeeds and ignores the
  // 999 on the screen.
  screenStatus = 0;
  EXPECT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 23).value, 7);
  // A question mark (computed colours) is not stored.
  const FieldDef& f = Field(23);
  // Typing empty text sets the pending bit and the position. The question mark is then written
  // over the cell, so the commit meets it with the bit still set and leaves the bit alone.
  Type(23, 1, "");
  Con().FastWrite(Block(5).topRow + 1, f.startCol, "    ?    ", kComputedAttribute);
  EXPECT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 23).value, 7);
  EXPECT_NE(screenStatus & kTextPendingBit, 0);
}

TEST_F(CommitTest, PerYearCellInDefaultColoursIsAlwaysCommitted) {
  ASSERT_TRUE(AddLine(2));
  DrawCell(2, 1, 6);
  ASSERT_EQ(CellAttr(6, 1), 30);
  // Written in colour 30, that of a default, and with no pending bit set below. Other cells would
  // be passed over in this state, but field 6 must still take the 26 and become entered.
  Con().FastWrite(Block(2).topRow + 1, Field(6).startCol, "26", 30);
  // CommitCell has no arguments, so the block, the field and the cursor are set by hand to point
  // at the cell.
  currentBlock = 2;
  currentField = 6;
  Con().SetCursor(Block(2).topRow + 1, Field(6).startCol);
  screenStatus = 0;
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 6).value, 26);
  EXPECT_EQ(GetCell(1, 6).status, kEnteredStatus);
}

// A computation reads the screen text, and the colour decides whether it counts. Colours 30 and 31
// are given values; text in 112 is ignored unless the caller asks for computed values as well.
// Typing rules still apply, so 20 in field 22 reads as 0.2 and 12 in field 21 is an error.
TEST_F(CommitTest, ReadingNumbersForComputations) {
  ASSERT_TRUE(AddLine(5));
  const int row = Block(5).topRow + 1;
  auto put = [&](int field, const std::string& text, uint8_t attr) {
    std::string t = text;
    // Padding to the full width wipes out what the previous row left in the cell.
    t.resize(Field(field).width(), ' ');
    Con().FastWrite(row, Field(field).startCol, t, attr);
  };
  struct Row {
    int field;
    std::string text;
    uint8_t attr;
    bool computedAsValue;
    double value;
    bool given;
    bool error;
  };
  const std::vector<Row> rows = {
      {23, "  ?", 112, false, kBlankNumber, false, false},
      {23, "1,500.00", 112, false, kBlankNumber, false, false},
      {23, "1,500.00", 112, true, 1500, true, false},
      {23, "", 31, false, kNoText, false, false},
      {23, "2,000.25", 31, false, 2000.25, true, false},
      {23, "12,34", 31, false, kBlankNumber, false, true},
      {23, "-8,888.00", 31, false, kBlankNumber, false, true},
      {22, "20", 31, false, 0.2, true, false},
      {21, "12", 31, false, kBlankNumber, false, true},
      {25, "30", 30, false, 30, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.field) + " <" + r.text + ">");
    errorShown = false;
    // Moved away from the cell, so that finding the cursor on the field afterwards shows that the
    // error put it there.
    Con().SetCursor(1, 1);
    put(r.field, r.text, r.attr);
    bool given = true;
    double v = ReadCellNumber(row, r.field, given, r.computedAsValue);
    EXPECT_EQ(given, r.given);
    EXPECT_DOUBLE_EQ(v, r.value);
    EXPECT_EQ(errorShown, r.error);
    if (r.error) {
      EXPECT_EQ(Con().CursorCol(), Field(r.field).startCol);
    }
    // A computed number that was not asked for is also erased from the screen, so reading a cell
    // can change it. A question mark is exempt from this check.
    if (r.attr == 112 && !r.computedAsValue && r.text.find('?') == std::string::npos) {
      EXPECT_EQ(CellOnScreen(r.field, 1), std::string(Field(r.field).width(), ' '));
    }
  }
}

// Expected day number, where January 1, 1900 is day 1 and the calendar is the true one, in which
// 1900 has no February 29. January 1, 1990 gives 32873.
int SerialOf(int y, int m, int d) {
  using namespace std::chrono;
  return (sys_days{year{y} / m / d} - sys_days{year{1900} / 1 / 1}).count() + 1;
}

TEST_F(CommitTest, ReadingDatesForComputations) {
  ASSERT_TRUE(AddLine(1));
  const int row = Block(1).topRow + 1;
  struct Row {
    std::string text;
    uint8_t attr;
    bool given, error;
    int dayNumber;
  };
  const std::vector<Row> rows = {
      {" 1/ 1/90", 31, true, false, SerialOf(1990, 1, 1)},
      {"12/31/99", 30, true, false, SerialOf(1999, 12, 31)},
      {" 2/29/96", 31, true, false, SerialOf(1996, 2, 29)},
      {"        ", 31, false, false, -8888},
      {"   ?    ", 112, false, false, -8888},
      {" 1/ 1/90", 112, false, false, -8888},
      {"13/45/94", 31, false, true, -8888},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("<" + r.text + ">");
    errorShown = false;
    Con().SetCursor(1, 1);
    Con().FastWrite(row, Field(1).startCol, r.text, r.attr);
    // Starts as the opposite of the expected result, so a read that left the flag untouched would
    // fail the test.
    bool given = !r.given;
    Date d = ReadCellDate(row, 1, given);
    EXPECT_EQ(given, r.given);
    EXPECT_EQ(errorShown, r.error);
    if (r.error) {
      EXPECT_EQ(Con().CursorRow(), row);
    }
    if (!r.given) {
      EXPECT_EQ(d.month, kBlankMonth);
    }
    // Written again because the read above may have blanked the cell, as it does with a computed
    // date.
    Con().FastWrite(row, Field(1).startCol, r.text, r.attr);
    errorShown = false;
    // The day number has no separate flag: -8888 stands both for a date that was not given and for
    // one that is invalid.
    EXPECT_EQ(ReadCellDayNumber(row, 1), r.dayNumber);
  }
  // A computed date is blanked on the screen when it is read as not given.
  Con().FastWrite(row, Field(1).startCol, " 1/ 1/90", kComputedAttribute);
  bool given = true;
  ReadCellDate(row, 1, given);
  EXPECT_EQ(CellOnScreen(1, 1), std::string(8, ' '));
  Con().FastWrite(row, Field(1).startCol, " 1/ 1/90", kComputedAttribute);
  // The last argument makes a computed date count as given, so the same text that was ignored and
  // blanked a moment ago is now read.
  ReadCellDate(row, 1, given, true);
  EXPECT_TRUE(given);
}

// A date outside the pivot's window shows a two-digit year that the pivot
// would put in the other century: while the cell shows the stored date's
// text, reading it and committing it again (as H does) keep the stored year.
TEST_F(CommitTest, DateOutsideThePivotsWindowKeepsItsYear) {
  // The pivot is not part of the worksheet and outlives the test, so the old value is kept to be
  // put back at the end.
  const int pivot = CenturyPivot();
  SetCenturyPivot(60);
  ASSERT_TRUE(AddLine(1));
  const int row = Block(1).topRow + 1;
  // Four digits state the century outright. With the pivot at 60, a bare 55 would be read as 2055.
  Type(1, 1, "1/1/1955");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(CellOnScreen(1, 1), " 1/ 1/55");
  EXPECT_EQ(GetCell(1, 1).date, (Date{1, 1, 55}));
  bool given = false;
  EXPECT_EQ(ReadCellDate(row, 1, given), (Date{1, 1, 55}));
  EXPECT_TRUE(given);
  EXPECT_EQ(ReadCellDayNumber(row, 1), SerialOf(1955, 1, 1));
  // The same text committed again, also after the separator changed.
  dateSeparator = '-';
  // The typed text has slashes while the cell would now be drawn with dashes. The two must still
  // be recognised as the same date, or the year would jump from 55 to 155.
  Type(1, 1, " 1/ 1/55");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 1).date, (Date{1, 1, 55}));
  EXPECT_EQ(CellOnScreen(1, 1), " 1- 1-55");
  dateSeparator = '/';
  // Other text is read under the pivot.
  Type(1, 1, " 1/ 2/55");
  ASSERT_TRUE(CommitCell());
  // Date lists day, month, year, so January 2 is {2, 1}. The text no longer matches the stored
  // date, and the pivot turns 55 into 2055, held as 155.
  EXPECT_EQ(GetCell(1, 1).date, (Date{2, 1, 155}));

  // A computed date hardened into an entered one.
  StoreDate(1, 1, kComputedStatus, Date{1, 1, 172});
  EXPECT_EQ(CellOnScreen(1, 1), " 1/ 1/72");
  Type(1, 1, " 1/ 1/72");
  ASSERT_TRUE(CommitCell());
  EXPECT_EQ(GetCell(1, 1).status, kEnteredStatus);
  EXPECT_EQ(GetCell(1, 1).date, (Date{1, 1, 172}));
  SetCenturyPivot(pivot);
}

TEST_F(CommitTest, GoToFieldClampsRowAndColumn) {
  ASSERT_TRUE(EnsureLines(1, 3));
  struct Row {
    int field, row, col;
    int wantRow, wantCol;
  };
  const std::vector<Row> rows = {
      {2, 7, 14, 7, 14},   // inside the cell
      {2, 12, 14, 9, 14},  // beyond the line count + 1: clamped
      {2, 7, 0, 7, 11},    // column 0: the field's first column
      {2, 7, 25, 7, 11},   // a column outside the field
      {3, 2, 25, 6, 25},   // above the block
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(GoToField(r.field, r.row, r.col));
    EXPECT_EQ(currentField, r.field);
    EXPECT_EQ(currentBlock, 1);
    EXPECT_EQ(Con().CursorRow(), r.wantRow) << r.row;
    EXPECT_EQ(Con().CursorCol(), r.wantCol) << r.col;
  }
  // A cell whose text does not commit keeps the cursor where it is.
  Type(1, 1, "99/99/99");
  // GoToField commits the cell being left before it moves. Month 99 is no date, so it returns
  // false and field, row and text position stay for the user to correct.
  EXPECT_FALSE(GoToField(3, 8, 0));
  EXPECT_EQ(currentField, 1);
  EXPECT_EQ(Con().CursorRow(), Block(1).topRow + 1);
}

TEST_F(CommitTest, GoToBlockPutsTheCursorOnItsFirstField) {
  // No line was added to this block beforehand, yet the cursor still gets a place on it.
  GoToBlock(24);
  EXPECT_EQ(currentBlock, 24);
  EXPECT_EQ(currentField, 111);
  EXPECT_EQ(Con().CursorRow(), 12);
  EXPECT_EQ(Con().CursorCol(), 2);
}

}  // namespace
}  // namespace qu
