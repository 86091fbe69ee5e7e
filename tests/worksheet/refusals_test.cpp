// Why an entry is refused: the reason for each kind of text a cell cannot
// take, that a commit refused keeps the cell as typed with that reason, and
// that typing into a full cell is refused rather than dropping a character.
#include "worksheet/refusals.h"

#include <gtest/gtest.h>

#include <string>

#include "worksheet/dates.h"
#include "worksheet/editing.h"
#include "worksheet/model_fixture.h"

namespace qu {
namespace {

using testing_model::ModelTest;

class RefusalsTest : public ModelTest {
 protected:
  // The base set-up must come first, since it installs the console and the worksheet. With the
  // pivot at 50, year 27 reads as 2027 and 60 as 1960.
  void SetUp() override {
    ModelTest::SetUp();
    SetCenturyPivot(50);
    SetMessages(&rec_);
  }
  // rec_ is destroyed before the base's members, so the pointer to it is dropped here while it
  // still exists.
  void TearDown() override {
    SetMessages(nullptr);
    ModelTest::TearDown();
  }
  static void At(int field) {
    const FieldDef& f = Field(field);
    currentBlock = f.block;
    currentField = field;
    Con().SetCursor(Block(f.block).topRow + 1, f.startCol);
  }
  // Reads the full cell width, so expected texts carry their trailing blanks.
  static std::string Shown(int field) {
    const FieldDef& f = Field(field);
    return Con().ReadText(Block(f.block).topRow + 1, f.startCol, f.width());
  }
  RecordingMessages rec_;
};

// The day limit follows from the resolved year: 27 becomes 2027, where February has 28 days, while
// 60 becomes 1960, a leap year with 29. A wrong month is quoted as typed, so "00" keeps both
// digits.
TEST_F(RefusalsTest, DatesNameTheirProblem) {
  struct Case {
    const char* text;
    const char* why;  // "" for a date that is taken
  } cases[] = {
      {" 2/28/27", ""},
      {" 2/29/28", ""},
      {"12/31/49", ""},
      {" 2/29/27", "No day 29 in February 2027: it has 28 days."},
      {" 4/31/26", "No day 31 in April 2026: it has 30 days."},
      {" 1/ 0/26", "No day 0 in January 2026: it has 31 days."},
      {" 2/30/60", "No day 30 in February 1960: it has 29 days."},
      {"13/01/27", "There is no month 13: months run from 1 to 12."},
      {"00/01/27", "There is no month 00: months run from 1 to 12."},
      {"12/25/", "\"12/25/\" is not a date; type month/day/year."},
      {"1/2/3/4", "\"1/2/3/4\" is not a date; type month/day/year."},
      {"123/1/27", "\"123/1/27\" is not a date; type month/day/year."},
  };
  for (const Case& c : cases) EXPECT_EQ(DateRefusal(c.text), c.why) << c.text;
}

// The same text can pass in one field and fail in another: -88 is refused in field 54 but taken in
// field 50, which reserves -7777 instead. Percent limits include 99 itself, while points stop
// short of 10. An empty text and a bare "/  /" are not refused.
TEST_F(RefusalsTest, NumbersNameTheirProblem) {
  struct Case {
    int field;
    const char* text;
    const char* why;
  } cases[] = {
      {52, "8.5", ""},
      {52, "99", ""},
      {52, "99.5", "A percent must lie between -99 and 99."},
      {52, "100", "A percent must lie between -99 and 99."},
      {8, "-100", "A percent must lie between -99 and 99."},
      {58, "9.99", ""},
      {58, "10", "Points must be at least 0 and below 10."},
      {21, "-1", "Points must be at least 0 and below 10."},
      {50, "1,2", "\"1,2\" is not a number."},
      {50, "-7777", "-7777 is reserved for blank cells; type another value."},
      {54, "-88", "-88 is reserved for blank cells; type another value."},
      {50, "-88", ""},  // an amount may be -88
      {54, "360", ""},
      {25, "30", ""},
      {56, "52", ""},
      {56, "64", ""},  // daily, the D key's code
      {56, "36", "Payments per year must be 1, 2, 3, 4, 6, 12, 24, 26 or 52."},
      {49, "0", "Payments per year must be 1, 2, 3, 4, 6, 12, 24, 26 or 52."},
      {50, "", ""},
      {51, "/  /", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntryRefusal(c.field, c.text), c.why) << c.field << " " << c.text;
}

TEST_F(RefusalsTest, ARefusedCommitKeepsTheTextAndTheStoredValue) {
  ASSERT_TRUE(EnsureLines(8, 1));
  At(52);
  for (char c : std::string("150")) TypeChar(c);
  // Taken after the typing, so the comparison below shows what the refused commit alone did to the
  // stored cell.
  const CellValue before = GetCell(1, 52);
  EXPECT_FALSE(CommitCell());
  EXPECT_EQ(LastRefusal(), "A percent must lie between -99 and 99.");
  EXPECT_EQ(Shown(52), "150    ");
  EXPECT_EQ(GetCell(1, 52).status, before.status);
  EXPECT_EQ(GetCell(1, 52).value, before.value);
  ReportRefusedCommit();
  // The count runs from set-up, so it also shows that typing and CommitCell put up no message of
  // their own.
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "A percent must lie between -99 and 99.");
  // Corrected, it is stored and the cursor goes to the cell's start.
  At(52);
  // The cell still shows 150. The commit can only pass if the 7 replaces all of it, as 750 or 7150
  // would be out of range.
  TypeChar('7');
  EXPECT_TRUE(CommitCell());
  // An accepted commit also empties the reason left by the earlier refusal.
  EXPECT_EQ(LastRefusal(), "");
  EXPECT_EQ(Con().CursorCol(), Field(52).startCol);
}

TEST_F(RefusalsTest, AFullCellTakesNoMoreTypingInEitherMode) {
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert);
    // Each pass starts from a fresh worksheet, so the 100 stored by the first cannot affect the
    // second.
    InitWorksheet();
    rec_.shown.clear();
    Con().SetToggles(0);
    At(54);
    for (char c : std::string("100")) EXPECT_TRUE(TypeChar(c));
    // The third character leaves the cursor one column past the cell, which is where the pass
    // without insert tries its fourth.
    EXPECT_EQ(Con().CursorCol(), Field(54).endCol + 1);
    // In insert mode the cursor moves back to the second character, where another 0 would push the
    // last one out of the three-character cell.
    if (insert) {
      Con().SetToggles(kInsertState);
      Con().SetCursor(Con().CursorRow(), Field(54).startCol + 1);
    }
    EXPECT_FALSE(TypeChar('0'));
    EXPECT_EQ(Shown(54), "100");
    ASSERT_EQ(rec_.shown.size(), 1u);
    EXPECT_EQ(rec_.shown[0], "This cell holds at most 3 characters.");
    ASSERT_TRUE(CommitCell());
    EXPECT_EQ(GetCell(1, 54).value, 100);
  }
  Con().SetToggles(0);
}

// Typing 100 leaves the cursor past the cell's end, where a further character would be refused.
// After the clear, the 7 must land in the first column with no message shown.
TEST_F(RefusalsTest, ACellClearedWithTheCursorPastItsEndTakesTypingAgain) {
  At(54);
  for (char c : std::string("100")) TypeChar(c);
  ClearCurrentCell();
  EXPECT_TRUE(TypeChar('7'));
  EXPECT_EQ(Shown(54), "7  ");
  EXPECT_TRUE(rec_.shown.empty());
}

}  // namespace
}  // namespace qu
