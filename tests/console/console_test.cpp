/*
 * Checks the console's drawing, windows, keys, mouse, sound and printing with no terminal in use.
 * Most tests share a fixture: a key script is parsed into a headless back end, the console owns
 * that back end, and the test draws or reads input and then looks at cells, pointer or clock. Time
 * is the back end's own and moves with Delay, so timing checks are exact. Screen positions are
 * 1-based row then column, while rectangles are left, top, right, bottom. The last tests install a
 * global console and must take it out again, because later ones expect to find none.
 */
#include "shell/console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/program.h"
#include "shell/console/headless.h"
#include "shell/console/keyscript.h"

namespace qu {
namespace {

// A console over a headless back end fed by a key script.
class ConsoleTest : public ::testing::Test {
 protected:
  // Replaces the console with a fresh one, so a test can call this again for a second run. A
  // script that does not parse ends only this function; the console made before stays in place and
  // the test goes on with it.
  void Start(const std::string& script) {
    auto p = ParseKeyScript(script);
    ASSERT_TRUE(p.ok()) << p.error;
    auto be = std::make_unique<HeadlessBackend>(p.items, out_);
    // The console takes ownership on the next line, so this pointer is good only until the
    // following Start.
    backend_ = be.get();
    con_ = std::make_unique<Console>(std::move(be));
  }
  void SetUp() override { Start(""); }

  std::string Row(int r) const { return con_->ReadText(r, 1, kCols); }
  std::string Attrs(int r) const {
    std::string s;
    for (int c = 1; c <= kCols; ++c) s += static_cast<char>(con_->Screen().cells[r - 1][c - 1].attr);
    return s;
  }
  static std::string Blank() { return std::string(kCols, ' '); }
  // The row expected when text starts at 1-based column col; characters that fall outside 1 to 80
  // are dropped. Placed(79, "xy") fills s[78] and s[79].
  static std::string Placed(int col, const std::string& text) {
    std::string s = Blank();
    for (size_t i = 0; i < text.size(); ++i)
      if (col + int(i) >= 1 && col + int(i) <= kCols) s[col - 1 + i] = text[i];
    return s;
  }

  // Declared before con_ so that it is destroyed after it: the back end inside the console writes
  // its dumps here.
  std::ostringstream out_;
  HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<Console> con_;
};

// One write and the single row it may change. The expected column and text describe what is left
// after clipping, so they differ from the input at the left and right edges.
struct WriteCase {
  int row, col;
  const char* text;
  int expectRow;  // 0: nothing may change
  int expectCol;
  const char* expectText;
};

// A start left of the screen loses its leading characters: "ABCDE" at column -1 has A and B at
// columns -1 and 0, so C lands in column 1.
TEST_F(ConsoleTest, FastWriteClipsAtTheEdgesAndNeverWraps) {
  const WriteCase cases[] = {
      {3, 1, "Hello", 3, 1, "Hello"},
      {3, 78, "ABCDE", 3, 78, "ABC"},
      {3, 80, "XY", 3, 80, "X"},
      {3, -1, "ABCDE", 3, 1, "CDE"},
      {0, 1, "ABC", 0, 0, ""},
      {26, 1, "ABC", 0, 0, ""},
      {3, 81, "ABC", 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.row) + "," + std::to_string(c.col));
    Start("");
    con_->FastWrite(c.row, c.col, c.text, 0x1E);
    // Every row is compared, not just the target, so text that ran on into the next row would show
    // up.
    for (int r = 1; r <= kRows; ++r) {
      std::string want = r == c.expectRow ? Placed(c.expectCol, c.expectText) : Blank();
      ASSERT_EQ(Row(r), want) << "row " << r;
    }
    if (c.expectRow) {
      // One past the last written column: "ABC" at 78 gives 81, so 78 to 80 must have the new
      // attribute and the rest the default 0x07.
      int end = c.expectCol + int(std::string(c.expectText).size());
      for (int col = 1; col <= kCols; ++col)
        EXPECT_EQ(con_->At(c.expectRow, col).attr, col >= c.expectCol && col < end ? 0x1E : 0x07) << col;
    }
    // Direct writes leave the text cursor where it was.
    EXPECT_EQ(con_->CursorRow(), 1);
    EXPECT_EQ(con_->CursorCol(), 1);
  }
}

// Four letters from row 23 would need row 26 for the "d", which is dropped rather than carried to
// another column.
TEST_F(ConsoleTest, VerticalWriteGoesDownAndStopsAtTheBottom) {
  con_->VerticalWrite(23, 5, "abcd", 0x70);
  EXPECT_EQ(Row(23), Placed(5, "a"));
  EXPECT_EQ(Row(24), Placed(5, "b"));
  EXPECT_EQ(Row(25), Placed(5, "c"));
  EXPECT_EQ(con_->At(25, 5).attr, 0x70);
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(Row(r), Blank()) << r;
}

TEST_F(ConsoleTest, BadPositionsReachNoCell) {
  // These positions lie just past an edge. Column 81 of row 1 matters most: counted straight
  // through the cell array it would be row 2, column 1, so a missing column check would change a
  // real cell.
  con_->At(0, 1).ch = 'X';
  con_->At(26, 80) = Cell{'Y', 0x4F};
  con_->At(1, 81).ch = 'Z';
  for (int r = 1; r <= kRows; ++r) EXPECT_EQ(Row(r), Blank()) << r;
  EXPECT_EQ(con_->At(0, 0).ch, ' ');  // what was written through a bad position is gone
}

TEST_F(ConsoleTest, AttrSetWriteSwitchesSlotsWithoutTakingColumns) {
  const uint8_t attrs[4] = {0x07, 0x0F, 0x1E, 0x4F};
  // A marker byte selects its slot, and the same marker again goes back to slot 0; a different
  // marker switches directly, as from "d" in slot 2 to "e" in slot 3. The literal is cut into
  // pieces because a hex escape takes every hex digit after it, so "\x01b" would be one character.
  con_->AttrSetWrite(2, 10, "a\x01" "b\x01" "c\x02" "d\x03" "e\x03" "f\x02" "g\x02" "h", attrs);
  EXPECT_EQ(Row(2), Placed(10, "abcdefgh"));
  const uint8_t want[] = {0x07, 0x0F, 0x07, 0x1E, 0x4F, 0x07, 0x1E, 0x07};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(con_->At(2, 10 + i).attr, want[i]) << i;
  // Clipped at the right edge like any other write.
  con_->AttrSetWrite(4, 79, "\x01xyz", attrs);
  // The marker uses no column, so "x" is at 79, "y" at 80 and "z" is cut off.
  EXPECT_EQ(Row(4), Placed(79, "xy"));
  EXPECT_EQ(con_->At(4, 80).attr, 0x0F);
  EXPECT_EQ(Row(5), Blank());
}

TEST_F(ConsoleTest, ChangeAttributeKeepsCharactersAndClips) {
  con_->FastWrite(6, 75, "abcdef", 0x07);
  // Ten columns from 77 would reach 86; the change ends at 80 and must not continue in row 7.
  con_->ChangeAttribute(6, 77, 10, 0x5A);
  EXPECT_EQ(Row(6), Placed(75, "abcdef"));
  EXPECT_EQ(con_->At(6, 76).attr, 0x07);
  for (int c = 77; c <= 80; ++c) EXPECT_EQ(con_->At(6, c).attr, 0x5A) << c;
  EXPECT_EQ(con_->At(7, 1).attr, 0x07);
}

TEST_F(ConsoleTest, CellRunsFollowScreenMemoryOrder) {
  const Cell in[4] = {{'w', 1}, {'x', 2}, {'y', 3}, {'z', 4}};
  // Unlike text writes, cell runs continue on the next row: the run starts at offset 9 * 80 + 78 =
  // 798, so its third cell is offset 800, which is row 11, column 1.
  con_->WriteCells(10, 79, 4, in);
  EXPECT_EQ(con_->At(10, 79), in[0]);
  EXPECT_EQ(con_->At(10, 80), in[1]);
  EXPECT_EQ(con_->At(11, 1), in[2]);
  EXPECT_EQ(con_->At(11, 2), in[3]);
  Cell back[4];
  con_->ReadCells(10, 79, 4, back);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], in[i]) << i;

  // The end of the screen: writes stop, reads come back blank.
  con_->WriteCells(25, 79, 4, in);
  // Only two of the four cells fit. The other two must be dropped, not wrapped round to the top
  // left corner.
  EXPECT_EQ(con_->At(25, 80), in[1]);
  EXPECT_EQ(con_->At(1, 1), Cell{});
  // The buffer still holds the cells of the earlier read, so the blanks checked below show that
  // the places past the screen's end are really overwritten.
  con_->ReadCells(25, 80, 3, back);
  EXPECT_EQ(back[0], in[1]);
  EXPECT_EQ(back[1], Cell{});
  EXPECT_EQ(back[2], Cell{});
}

TEST_F(ConsoleTest, ReadTextStopsAtTheRowEnd) {
  con_->FastWrite(8, 76, "12345", 7);
  con_->FastWrite(9, 1, "next", 7);
  // Ten characters were asked for but only five columns are left, so the result is shorter and
  // "next" from row 9 stays out of it. A row off the screen gives an empty string.
  EXPECT_EQ(con_->ReadText(8, 76, 10), "12345");
  EXPECT_EQ(con_->ReadText(8, 77, 2), "23");
  EXPECT_EQ(con_->ReadText(0, 1, 5), "");
}

TEST_F(ConsoleTest, SaveAndRestoreTheWholeScreen) {
  con_->FastWrite(1, 1, "before", 0x1F);
  con_->FastWrite(25, 75, "edge!", 0x2E);
  std::vector<Cell> saved;
  con_->SaveScreen(saved);
  ASSERT_EQ(saved.size(), size_t(kRows * kCols));
  // Clearing in another colour changes the attributes of empty cells too, so the check of row 2
  // below proves that attributes come back as well as characters.
  con_->SetTextAttr(0x40);
  con_->ClearWindow();
  EXPECT_EQ(Row(1), Blank());
  con_->RestoreScreen(saved);
  EXPECT_EQ(Row(1), Placed(1, "before"));
  EXPECT_EQ(Row(25), Placed(75, "edge!"));
  EXPECT_EQ(con_->At(25, 79).attr, 0x2E);
  EXPECT_EQ(con_->At(2, 1).attr, 0x07);
}

TEST_F(ConsoleTest, WindowClearStaysInsideAndHomesTheCursor) {
  con_->FastWrite(5, 1, std::string(80, '#'), 7);
  // Columns 11 to 20 and rows 5 to 7.
  con_->SetWindow({11, 5, 20, 7});
  con_->SetTextAttr(0x30);
  con_->ClearWindow();
  EXPECT_EQ(Row(5), std::string(10, '#') + std::string(10, ' ') + std::string(60, '#'));
  EXPECT_EQ(con_->At(5, 11).attr, 0x30);
  EXPECT_EQ(con_->At(5, 10).attr, 0x07);
  EXPECT_EQ(con_->At(8, 11).attr, 0x07);
  // WhereX and WhereY count from the window's corner, CursorRow and CursorCol from the screen's,
  // so window position 1,1 is screen row 5, column 11.
  EXPECT_EQ(con_->WhereX(), 1);
  EXPECT_EQ(con_->WhereY(), 1);
  EXPECT_EQ(con_->CursorRow(), 5);
  EXPECT_EQ(con_->CursorCol(), 11);
}

TEST_F(ConsoleTest, CursorPositionsAreWindowRelative) {
  con_->SetWindow({11, 5, 20, 7});
  // Takes the column first. Inside the window it becomes column 11 + 3 - 1 = 13 and row 5 + 2 - 1
  // = 6.
  con_->GotoXY(3, 2);
  EXPECT_EQ(con_->CursorRow(), 6);
  EXPECT_EQ(con_->CursorCol(), 13);
  EXPECT_EQ(con_->WhereX(), 3);
  EXPECT_EQ(con_->WhereY(), 2);
  con_->GotoXY(11, 1);  // outside the window: ignored
  con_->GotoXY(1, 4);
  con_->GotoXY(0, 1);
  // The window is 10 wide and 3 high, so each of the three moves above misses it by one, and the
  // cursor has to stay where the first move put it.
  EXPECT_EQ(con_->WhereX(), 3);
  EXPECT_EQ(con_->WhereY(), 2);
  con_->Write("ab");
  EXPECT_EQ(con_->ReadText(6, 13, 2), "ab");
  EXPECT_EQ(con_->WhereX(), 5);
}

// Text output obeys the window, unlike FastWrite, which the test uses to place marker text just
// above and below it.
TEST_F(ConsoleTest, TextOutputWrapsAndScrollsInsideTheWindow) {
  con_->FastWrite(4, 11, "above", 7);
  con_->FastWrite(8, 11, "below", 7);
  con_->SetWindow({11, 5, 15, 7});
  con_->SetTextAttr(0x1F);
  con_->ClearWindow();
  con_->Write("abcdefg");  // five columns wide: wraps after "e"
  EXPECT_EQ(con_->ReadText(5, 11, 5), "abcde");
  EXPECT_EQ(con_->ReadText(6, 11, 5), "fg   ");
  EXPECT_EQ(con_->ReadText(5, 16, 1), " ");
  con_->WriteLn();
  con_->WriteLn("line3");
  // "line3" filled row 7; the wrap and the line end scroll the window once each.
  con_->Write("last");
  // The wrap after "line3" moves "fg" up to row 5 and "line3" to row 6; the line end then pushes
  // "fg" out and leaves rows 6 and 7 empty, so "last" starts at the left of row 7.
  EXPECT_EQ(con_->ReadText(5, 11, 5), "line3");
  EXPECT_EQ(con_->ReadText(6, 11, 5), "     ");
  EXPECT_EQ(con_->ReadText(7, 11, 5), "last ");
  // No letter was written in this cell; it has the current text attribute because scrolled-in rows
  // are painted with it.
  EXPECT_EQ(con_->At(7, 15).attr, 0x1F);
  EXPECT_EQ(con_->ReadText(4, 11, 5), "above");
  EXPECT_EQ(con_->ReadText(8, 11, 5), "below");
  EXPECT_EQ(con_->WhereX(), 5);
  EXPECT_EQ(con_->WhereY(), 3);
}

TEST_F(ConsoleTest, ClearToEolStopsAtTheWindowEdge) {
  con_->FastWrite(3, 1, std::string(80, 'x'), 7);
  con_->SetWindow({5, 3, 30, 10});
  con_->GotoXY(6, 1);
  con_->SetTextAttr(0x21);
  con_->ClearToEol();
  // Window column 6 is screen column 5 + 6 - 1 = 10, so 10 to 30 are cleared: 9 kept, 21 blank, 50
  // kept. The cursor does not move.
  EXPECT_EQ(Row(3), std::string(9, 'x') + std::string(21, ' ') + std::string(50, 'x'));
  EXPECT_EQ(con_->At(3, 10).attr, 0x21);
  EXPECT_EQ(con_->WhereX(), 6);
}

TEST_F(ConsoleTest, ImpossibleWindowsAreRefused) {
  con_->SetWindow({10, 3, 20, 8});
  // The left edge is right of the right edge, so the call changes nothing and the former window
  // stays.
  con_->SetWindow({30, 5, 20, 9});
  EXPECT_EQ(con_->Window(), (Rect{10, 3, 20, 8}));
  // Edges beyond the screen are pulled in to it instead of being refused.
  con_->SetWindow({0, 0, 99, 99});
  EXPECT_EQ(con_->Window(), (Rect{1, 1, 80, 25}));
}

TEST_F(ConsoleTest, AttributeUnderTheCursor) {
  con_->FastWrite(12, 40, "q", 0x6B);
  con_->SetCursor(12, 40);
  EXPECT_EQ(con_->AttrAtCursor(), 0x6B);
}

// --- input ---

TEST_F(ConsoleTest, ReadKeyOrButtonGivesButtonsAtThePointer) {
  // Clicks are written as row, column. Each one is a press followed by a release, and the reads
  // below pass over the releases.
  Start("a<Click:4,9><RClick:20,70>b");
  // A Key holds a character and its scan code; the character is 0 for keys that have none.
  EXPECT_EQ(con_->ReadKeyOrButton(), (Key{'a', 30}));
  EXPECT_EQ(con_->ReadKeyOrButton().code(), kMouseLeftCode);
  EXPECT_EQ(con_->MouseRow(), 4);
  EXPECT_EQ(con_->MouseCol(), 9);
  EXPECT_EQ(con_->ReadKeyOrButton().code(), kMouseRightCode);
  EXPECT_EQ(con_->MouseRow(), 20);
  EXPECT_EQ(con_->MouseCol(), 70);
  EXPECT_EQ(con_->ReadKeyOrButton(), (Key{'b', 48}));
  // A read that would wait for ever throws once the script is used up, so a test that asks for too
  // much input ends instead of hanging.
  EXPECT_THROW(con_->ReadKeyOrButton(), ConsoleInputExhausted);
}

TEST_F(ConsoleTest, ReadKeyPassesClicksButTracksThePointer) {
  Start("<Click:7,3>x");
  EXPECT_EQ(con_->ReadKey(), (Key{'x', 45}));
  EXPECT_EQ(con_->MouseRow(), 7);
  EXPECT_EQ(con_->MouseCol(), 3);
  // The click's release was handled on the way to "x" as well, so the button counts as up.
  EXPECT_FALSE(con_->LeftButtonDown());
}

TEST_F(ConsoleTest, ButtonStateFollowsPressAndRelease) {
  Start("<Press:2,2><Move:3,5><Release:3,6>");
  // Each call handles one event, which lets the test look at the state between press, move and
  // release.
  EXPECT_TRUE(con_->PumpEvent(-1));
  EXPECT_TRUE(con_->LeftButtonDown());
  EXPECT_TRUE(con_->PumpEvent(-1));
  EXPECT_EQ(con_->MouseRow(), 3);
  EXPECT_EQ(con_->MouseCol(), 5);
  EXPECT_TRUE(con_->LeftButtonDown());
  EXPECT_TRUE(con_->PumpEvent(-1));
  EXPECT_FALSE(con_->LeftButtonDown());
  EXPECT_EQ(con_->MouseCol(), 6);
}

TEST_F(ConsoleTest, ThePointerStaysInItsWindow) {
  Start("<Move:1,1><Move:25,80>");
  // Columns 10 to 30 and rows 5 to 15. A move outside is clamped to the nearest edge: 1,1 becomes
  // row 5, column 10.
  con_->ConfineMouse({10, 5, 30, 15});
  con_->PumpEvent(-1);
  EXPECT_EQ(con_->MouseRow(), 5);
  EXPECT_EQ(con_->MouseCol(), 10);
  con_->PumpEvent(-1);
  EXPECT_EQ(con_->MouseRow(), 15);
  EXPECT_EQ(con_->MouseCol(), 30);
  con_->MoveMouse(12, 20);
  EXPECT_EQ(con_->MouseRow(), 12);
  EXPECT_EQ(con_->MouseCol(), 20);
  // The pointer was at row 12, column 20, and both are past the new limits of 10 and 15.
  con_->ConfineMouse({1, 1, 15, 10});  // a smaller window pulls the pointer in
  EXPECT_EQ(con_->MouseRow(), 10);
  EXPECT_EQ(con_->MouseCol(), 15);
  con_->ConfineMouse({20, 1, 10, 10});  // empty: refused
  EXPECT_EQ(con_->MouseWindow(), (Rect{1, 1, 15, 10}));
}

TEST_F(ConsoleTest, MouseStateRoundTrips) {
  con_->ConfineMouse({2, 3, 40, 20});
  con_->MoveMouse(10, 11);
  con_->ShowMouse();
  std::vector<uint8_t> buf;
  con_->SaveMouseState(buf);
  EXPECT_EQ(buf.size(), con_->MouseStateSize());
  // Window, position and visibility are all changed after the save, so each check below depends on
  // the restore.
  con_->ConfineMouse({1, 1, 80, 25});
  con_->MoveMouse(25, 80);
  con_->HideMouse();
  con_->RestoreMouseState(buf);
  EXPECT_EQ(con_->MouseWindow(), (Rect{2, 3, 40, 20}));
  EXPECT_EQ(con_->MouseRow(), 10);
  EXPECT_EQ(con_->MouseCol(), 11);
  EXPECT_TRUE(con_->MouseShown());
  con_->RestoreMouseState({1, 2});  // too short: ignored
  EXPECT_EQ(con_->MouseRow(), 10);
}

TEST_F(ConsoleTest, ShiftStateHoldsTheHandledKeysModifiersAndTheToggles) {
  Start("<S-C-s>x<RS-Tab>");
  con_->SetToggles(kNumLock | kInsertState | kLeftShift);  // only toggles are written
  // Control turns the letter into its place in the alphabet, 19 for S, while the scan code stays
  // that of the key.
  EXPECT_EQ(con_->ReadKey(), (Key{19, 31}));
  EXPECT_EQ(con_->ShiftState(), kLeftShift | kCtrl | kNumLock | kInsertState);
  // Shift and control belong to the key just read, so the plain "x" clears them and only the
  // toggles remain. The left shift passed to SetToggles would show here if it had been stored.
  EXPECT_EQ(con_->ReadKey(), (Key{'x', 45}));
  EXPECT_EQ(con_->ShiftState(), kNumLock | kInsertState);
  EXPECT_EQ(con_->ReadKey(), (Key{0, 15}));
  EXPECT_EQ(con_->ShiftState(), kRightShift | kNumLock | kInsertState);
}

// A back end that can tell the shift keys now wins over the event's record.
class PolledShifts : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // Always reports Alt, a key the script does not use, so the source of the answer can be told
  // apart.
  int PolledShiftState() override { return kAlt; }
};

TEST(ConsoleShifts, PolledStateWinsOverTheEvent) {
  std::ostringstream out;
  auto p = ParseKeyScript("<C-a>");
  Console con(std::make_unique<PolledShifts>(p.items, out));
  con.SetToggles(kCapsLock);
  con.ReadKey();
  // The script's Ctrl is gone, but the toggles are still the console's own and are added to the
  // polled state.
  EXPECT_EQ(con.ShiftState(), kAlt | kCapsLock);
}

TEST_F(ConsoleTest, PushKeyGoesToTheFront) {
  Start("ab");
  // Moves the script's keys into the console's queue, so the pushed key has to go ahead of waiting
  // ones.
  EXPECT_TRUE(con_->KeyPressed());
  con_->PushKey(Key{0, 59});
  EXPECT_EQ(con_->ReadKey(), (Key{0, 59}));
  EXPECT_EQ(con_->ReadKey(), (Key{'a', 30}));
  EXPECT_EQ(con_->ReadKey(), (Key{'b', 48}));
}

TEST(ConsolePaste, APasteIsOneKeyThatCarriesItsText) {
  // Pasted letters must not reach a reader as command keys: the paste comes
  // whole, in its place among the keys, to plain and button reads alike.
  auto p = ParseKeyScript("a<Paste>7.5%C\xC3\xA9</Paste><Click:3,4><Paste>x</Paste>b");
  ASSERT_TRUE(p.ok()) << p.error;
  std::ostringstream out;
  Console con(std::make_unique<HeadlessBackend>(p.items, out));
  EXPECT_EQ(con.ReadKey(), (Key{'a', 30}));
  EXPECT_TRUE(con.KeyPressed());
  EXPECT_EQ(con.ReadKey().code(), kPasteCode);
  // The text arrives in the screen's code page: the two UTF-8 bytes of "é" become the single byte
  // 0x82.
  EXPECT_EQ(con.PastedText(), "7.5%C\x82");
  EXPECT_EQ(con.ReadKeyOrButton().code(), kMouseLeftCode);
  EXPECT_EQ(con.ReadKeyOrButton().code(), kPasteCode);
  EXPECT_EQ(con.PastedText(), "x");
  EXPECT_EQ(con.ReadKey(), (Key{'b', 48}));
  EXPECT_THROW(con.ReadKey(), ConsoleInputExhausted);
}

TEST(ConsolePaste, FlushDropsAPasteTypedAhead) {
  auto p = ParseKeyScript("<Paste>12</Paste>");
  std::ostringstream out;
  Console con(std::make_unique<HeadlessBackend>(p.items, out));
  // Brings the paste into the console's queue, which is what FlushKeys empties.
  EXPECT_TRUE(con.KeyPressed());
  con.FlushKeys();
  EXPECT_THROW(con.ReadKey(), ConsoleInputExhausted);
}

TEST_F(ConsoleTest, KeyPressedSeesKeysNotButtons) {
  Start("<Click:1,1>");
  // Looking for a key must not use up the click: it is still there for the next two calls.
  EXPECT_FALSE(con_->KeyPressed());
  EXPECT_TRUE(con_->KeyOrButtonPressed());
  EXPECT_EQ(con_->ReadKeyOrButton().code(), kMouseLeftCode);
}

TEST_F(ConsoleTest, KeyPressedWaitsForTheClock) {
  Start("<Wait:300>k");
  EXPECT_FALSE(con_->KeyPressed());
  // The headless clock moves by the delay, so 200 + 100 ms ends the wait of 300 exactly.
  con_->Delay(200);
  EXPECT_FALSE(con_->KeyPressed());
  con_->Delay(100);
  EXPECT_TRUE(con_->KeyPressed());
  EXPECT_EQ(con_->NowMs(), 300);
}

TEST_F(ConsoleTest, FlushDropsOnlyWhatTheConsoleHolds) {
  Start("abc");
  EXPECT_TRUE(con_->KeyPressed());  // pulls "a", "b" and "c" into the queue
  con_->FlushKeys();
  EXPECT_THROW(con_->ReadKey(), ConsoleInputExhausted);

  // Here nothing has pulled the script in, so the flush removes only the pushed "z" and the back
  // end still delivers "a".
  Start("abc");
  con_->PushKey(Key{'z', 44});
  con_->FlushKeys();
  EXPECT_EQ(con_->ReadKey(), (Key{'a', 30}));
}

// Input a person typed ahead, waiting in the back end: keys, a paste and a
// click, with the button's release.
class TypedBackend : public ConsoleBackend {
 public:
  std::vector<InputEvent> events;
  size_t next = 0;
  void Present(const Frame&) override {}
  // Ignores the timeout and returns false at the end instead of throwing, so a drain can run until
  // nothing is left.
  bool WaitEvent(InputEvent& ev, int) override {
    if (next >= events.size()) return false;
    ev = events[next++];
    return true;
  }
  int64_t NowMs() override { return 0; }
  int64_t TimeOfDayHundredths() override { return 0; }
  CivilDate Today() override { return {}; }
  void Sleep(int) override {}
  void Beep() override {}
  // Marks the waiting events as a person's typing, which DiscardTypedAhead may throw away; the
  // script in the next test stays.
  bool InputIsTyped() const override { return true; }
};

TEST_F(ConsoleTest, TypedAheadInputIsDroppedAndTheMouseStillFollowed) {
  auto be = std::make_unique<TypedBackend>();
  TypedBackend* typed = be.get();
  auto key = [](uint8_t ch) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = Key{ch, 28};
    return e;
  };
  auto mouse = [](InputEvent::Kind k, int row, int col) {
    InputEvent e;
    e.kind = k;
    e.row = row;
    e.col = col;
    return e;
  };
  // A long run of Enter keys comes first, so the discard has to go on through a large backlog to
  // reach the paste and the click.
  for (int i = 0; i < 600; ++i) typed->events.push_back(key(13));
  InputEvent paste;
  paste.kind = InputEvent::Kind::Paste;
  paste.text = "C123";
  typed->events.push_back(paste);
  typed->events.push_back(mouse(InputEvent::Kind::MouseDown, 7, 9));
  typed->events.push_back(mouse(InputEvent::Kind::MouseUp, 8, 10));
  Console con(std::move(be));
  // Goes into the console's own queue, so input is waiting in both places when the discard starts.
  con.PushKey(Key{'x', 45});
  con.DiscardTypedAhead();
  EXPECT_EQ(typed->next, typed->events.size());
  EXPECT_FALSE(con.KeyOrButtonPressed());
  // The press and release were dropped as input but still applied: the button is up and the
  // pointer is at the release, 8,10, not at the press.
  EXPECT_FALSE(con.LeftButtonDown());
  EXPECT_EQ(con.MouseRow(), 8);
  EXPECT_EQ(con.MouseCol(), 10);
}

TEST_F(ConsoleTest, AScriptTypedAheadIsKeptForTheProgramToRead) {
  Start("abc");
  // This poll decides the outcome. Keys already pulled into the console are dropped, while in the
  // second run the script is still unread and survives.
  EXPECT_TRUE(con_->KeyPressed());
  con_->DiscardTypedAhead();
  EXPECT_THROW(con_->ReadKey(), ConsoleInputExhausted);
  Start("abc");
  con_->DiscardTypedAhead();
  EXPECT_EQ(con_->ReadKey(), (Key{'a', 30}));
}

TEST_F(ConsoleTest, ThePictureIsShownBeforeEveryWait) {
  Start("<Dump>k<Dump>");
  con_->FastWrite(1, 1, "first", 7);
  con_->ReadKey();
  con_->FastWrite(1, 1, "second", 7);
  EXPECT_THROW(con_->ReadKey(), ConsoleInputExhausted);
  std::string dumps = out_.str();
  // A dump is 25 lines of 80 characters and a newline, 2025 bytes here because the text is ASCII.
  // The second dump was written before the final read threw.
  ASSERT_EQ(dumps.size(), 2u * kRows * (kCols + 1));
  EXPECT_EQ(dumps.substr(0, 5), "first");
  EXPECT_EQ(dumps.substr(kRows * (kCols + 1), 6), "second");
  EXPECT_EQ(con_->ReadText(1, 1, 6), "second");
}

TEST_F(ConsoleTest, DelayAdvancesTheBackEndClock) {
  int64_t t0 = con_->TimeOfDayHundredths();
  con_->Delay(1500);
  EXPECT_EQ(con_->NowMs(), 1500);
  // Time of day counts hundredths of a second, so 1500 ms are 150.
  EXPECT_EQ(con_->TimeOfDayHundredths() - t0, 150);
}

TEST_F(ConsoleTest, SoundStartingBeepsOnce) {
  con_->Sound(880);
  // A change of pitch while sound is on rings no new bell. The delays further down keep the later
  // bells clear of the 100 ms in which a request is dropped.
  con_->Sound(440);
  con_->NoSound();
  con_->Delay(100);
  con_->Sound(220);
  con_->Delay(100);
  con_->NoSound();
  con_->Beep();
  EXPECT_EQ(backend_->Beeps(), 3);
}

TEST_F(ConsoleTest, BellsAskedForWhileOneSoundsAreNotQueued) {
  con_->Beep();
  for (int i = 0; i < 50; ++i) {
    con_->Beep();
    con_->Sound(220);
    con_->NoSound();
  }
  EXPECT_EQ(backend_->Beeps(), 1);
  con_->Delay(99);
  // At 99 ms the first bell still blocks this one. The refused request does not extend the time,
  // so one more millisecond is enough.
  con_->Beep();
  EXPECT_EQ(backend_->Beeps(), 1);
  con_->Delay(1);
  con_->Beep();
  EXPECT_EQ(backend_->Beeps(), 2);
}

TEST_F(ConsoleTest, PrintScreenAppendsTheTextToTheNamedFile) {
  test::TempDir dir("qu_prn");
  const std::string path = (dir / "PRN").string();
  std::ofstream(path).close();
  setenv("QU2_PRN", path.c_str(), 1);
  con_->FastWrite(1, 1, "\xC9\xCD\xBB Total", 7);
  con_->PrintScreen();
  con_->FastWrite(25, 1, "again", 7);
  con_->PrintScreen();
  unsetenv("QU2_PRN");
  con_->PrintScreen();  // unset: nothing
  std::ifstream f(path, std::ios::binary);
  std::stringstream got;
  got << f.rdbuf();
  std::string pages = got.str();
  std::vector<std::string> lines;
  std::istringstream in(pages);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Two prints of 25 rows; the third call, with the variable unset, added none.
  ASSERT_EQ(lines.size(), 50u);
  // The box characters come out as UTF-8, and trailing blanks are kept: 9 glyphs and 71 spaces
  // make 80.
  EXPECT_EQ(lines[0], "╔═╗ Total" + std::string(71, ' '));
  EXPECT_EQ(lines[24], std::string(80, ' '));
  EXPECT_EQ(lines[49], "again" + std::string(75, ' '));
}

TEST(ConsoleGlobal, InstallAndReach) {
  std::ostringstream out;
  InstallConsole(std::make_unique<Console>(std::make_unique<HeadlessBackend>(std::vector<ScriptItem>{}, out)));
  ASSERT_TRUE(HasConsole());
  Con().FastWrite(1, 1, "here", 7);
  EXPECT_EQ(Con().ReadText(1, 1, 4), "here");
  // Installing null removes the console, which the next test relies on.
  InstallConsole(nullptr);
  EXPECT_FALSE(HasConsole());
}

TEST(ConsoleGlobal, WithoutOneConFailsLoudlyNamingTheCall) {
  ASSERT_FALSE(HasConsole());
  try {
    Con().FastWrite(1, 1, "lost", 7);
    FAIL() << "Con() reached a console that nobody installed";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("Con()"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(HasConsole());
}

TEST(ConsoleGlobal, InstallHandsBackTheConsoleItReplaces) {
  std::ostringstream out;
  auto first = std::make_unique<Console>(std::make_unique<HeadlessBackend>(std::vector<ScriptItem>{}, out));
  Console* firstSeen = first.get();
  // Null means that no console was installed before.
  EXPECT_EQ(InstallConsole(std::move(first)), nullptr);
  Con().FastWrite(1, 1, "kept", 7);
  auto back =
      InstallConsole(std::make_unique<Console>(std::make_unique<HeadlessBackend>(std::vector<ScriptItem>{}, out)));
  ASSERT_EQ(back.get(), firstSeen);
  EXPECT_EQ(back->ReadText(1, 1, 4), "kept");
  EXPECT_NE(&Con(), firstSeen);
  // The installed console's back end refers to the local stream, so it has to go before the test
  // returns.
  InstallConsole(nullptr);
}

}  // namespace
}  // namespace qu
