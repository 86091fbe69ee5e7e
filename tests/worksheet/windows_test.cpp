/*
 * Exercises a stack of text windows on a headless 80 by 25 console. Opening a window saves the
 * screen, cursor, pointer and current field and raises the level; closing restores them. The saved
 * image is held in memory, or in a spill file when the installed MemoryInfo reports no room, and a
 * failure there goes to the installed abort function. The fixture sets up the directories and
 * hooks for its tests and resets them afterwards. Frames, key line, window-relative writing and
 * palette values are checked as well.
 */
#include "worksheet/windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "headless_console.h"
#include "worksheet/checkio.h"
#include "worksheet/model.h"
#include "worksheet/palette.h"

namespace qu {
namespace {

using testing::FillPattern;
using testing::HeadlessConsole;
using testing::Snapshot;

namespace fs = std::filesystem;

// Reports that no block of any size can be had, which sends saved screens to spill files without
// using up real memory.
class NoMemory : public MemoryInfo {
 public:
  bool BlockAvailable(size_t) override { return false; }
  uint64_t TotalFree() override { return 0; }
  uint64_t LargestFree() override { return 0; }
};

struct Aborted {};
// Stands in for ending the process: the exception leaves the window code at the point of the
// abort, and the test can catch it and look at the screen.
[[noreturn]] void ThrowAborted() { throw Aborted{}; }

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parameterised names hold a '/', which would nest the directory.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("qu_windows_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "primary");
    fs::create_directories(dir_ / "fallback");
    SetSpillDirectories((dir_ / "primary").string() + "/", (dir_ / "fallback").string());
    SetWindowsAbort(ThrowAborted);
    Con().SetColorMode(true);
  }
  void TearDown() override {
    // This goes first: a NoMemory object is a local of the test body and no longer exists here, so
    // InitWindows must not reach it.
    SetMemoryInfo(nullptr);
    // Some tests end with windows still open, and the next one counts its levels from 0.
    InitWindows();
    SetSpillDirectories("", "");
    SetWindowsAbort(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  HeadlessConsole console_{""};
  RecordingMessages rec_;
  ScopedMessages scoped_{&rec_};
};

struct Nest {
  int left, top, right, bottom;
};

// Opens windows up to the highest level and closes them again, comparing everything a close has to
// restore. The rectangles are in screen coordinates and need not lie inside each other; single
// cells and the bottom right corner are among them.
TEST_F(WindowsTest, ElevenNestedWindowsEachRestoreScreenCursorFieldAndPointer) {
  const Nest nests[] = {{1, 1, 80, 25}, {2, 2, 79, 24}, {10, 5, 30, 9},  {40, 12, 80, 25}, {5, 20, 6, 21},
                        {1, 1, 1, 1},   {70, 3, 75, 4}, {20, 10, 60, 15}, {3, 3, 78, 22},  {30, 1, 50, 25},
                        {80, 25, 80, 25}};
  struct Saved {
    std::vector<Cell> screen;
    int row, col, field, mouseRow, mouseCol;
    CursorShape shape;
    bool pointer;
    Rect window;
  };
  std::vector<Saved> stack;
  Console& con = Con();
  int level = 0;
  for (const Nest& n : nests) {
    FillPattern(level * 11);
    con.SetCursor(3 + level, 7 + 2 * level);
    con.SetCursorShape(level % 2 ? CursorShape::Block : CursorShape::Hidden);
    currentField = 40 + level;
    con.MoveMouse(2 + level, 60 - level);
    if (level % 3 == 0)
      con.ShowMouse();
    else
      con.HideMouse();
    stack.push_back({Snapshot(), con.CursorRow(), con.CursorCol(), currentField, con.MouseRow(), con.MouseCol(),
                     con.GetCursorShape(), con.MouseShown(), con.Window()});
    con.SetTextAttr(uint8_t(0x10 + level));
    OpenWindow(n.left, n.top, n.right, n.bottom);
    ++level;
    ASSERT_EQ(WindowLevel(), level);
    Rect want{n.left, n.top, n.right, n.bottom};
    EXPECT_EQ(con.Window(), want);
    EXPECT_EQ(con.MouseWindow(), want);
    EXPECT_FALSE(con.MouseShown());
    // The rectangle is cleared in the current attribute, the rest untouched.
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        bool inside = r >= n.top && r <= n.bottom && c >= n.left && c <= n.right;
        // level has already gone up by one, hence the - 1 to get the attribute used for clearing.
        // The snapshot holds the rows one after another: row 2, column 3 is index 82.
        Cell want = inside ? Cell{' ', uint8_t(0x10 + level - 1)} : stack.back().screen[size_t((r - 1) * kCols + c - 1)];
        ASSERT_EQ(con.At(r, c), want) << "level " << level << " at " << r << "," << c;
      }
    currentField = 0;
  }
  while (!stack.empty()) {
    FillPattern(99);
    CloseWindow();
    const Saved& s = stack.back();
    EXPECT_EQ(Snapshot(), s.screen) << "level " << WindowLevel();
    EXPECT_EQ(con.CursorRow(), s.row);
    EXPECT_EQ(con.CursorCol(), s.col);
    EXPECT_EQ(con.GetCursorShape(), s.shape);
    EXPECT_EQ(currentField, s.field);
    EXPECT_EQ(con.MouseRow(), s.mouseRow);
    EXPECT_EQ(con.MouseCol(), s.mouseCol);
    EXPECT_EQ(con.MouseShown(), s.pointer);
    EXPECT_EQ(con.Window(), LevelRect(WindowLevel()));
    stack.pop_back();
  }
  EXPECT_EQ(WindowLevel(), 0);
  EXPECT_TRUE(rec_.shown.empty());
}

// A left column of 0 raises the level and saves the screen but leaves the picture and the current
// window as they are; the matching close undoes whatever was drawn since.
TEST_F(WindowsTest, ZeroLeftOnlySavesTheScreen) {
  Console& con = Con();
  OpenWindow(10, 5, 40, 15);
  FillPattern(3);
  auto before = Snapshot();
  OpenWindow(0, 0, 0, 0);
  EXPECT_EQ(WindowLevel(), 2);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(con.Window(), (Rect{10, 5, 40, 15}));
  FillPattern(8);
  CloseWindow();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(con.Window(), (Rect{10, 5, 40, 15}));
}

TEST_F(WindowsTest, ClosingMoreThanOpenedShowsTheErrorOnceAndChangesNothing) {
  FillPattern();
  OpenWindow(5, 5, 10, 10);
  Con().SetCursor(9, 9);
  CloseWindow();
  auto before = Snapshot();
  CloseWindow();
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Windowing error - please notify Dune & Fable. ");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(WindowLevel(), 0);
}

TEST_F(WindowsTest, ClosingAtLevelZeroThroughTheRealMessageBoxLeavesTheScreen) {
  // This console replaces the fixture's for the test and supplies the key x that the message box
  // waits for.
  HeadlessConsole console("x");
  ConsoleMessages box;
  ScopedMessages scoped(&box);
  FillPattern();
  auto before = Snapshot();
  CloseWindow();
  // Shown() still has the box's text although CloseWindow has returned and the screen underneath
  // is back; ScriptDone confirms that the box took the key.
  EXPECT_EQ(testing::RowText(console.Shown(), 25, 1, 47), " Windowing error - please notify Dune & Fable. ");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(console.ScriptDone());
}

// Callers pair each open with a close, even when the open was refused. The close after a refusal
// therefore must not take away a real window: the first close leaves the level at its maximum, the
// second lowers it by one.
TEST_F(WindowsTest, ATwelfthWindowIsRefusedAndItsCloseKeepsTheStackPaired) {
  for (int i = 0; i < kMaxWindowLevel; ++i) OpenWindow(1 + i, 1 + i, 80 - i, 25 - i);
  ASSERT_EQ(WindowLevel(), kMaxWindowLevel);
  FillPattern(5);
  auto top = Snapshot();
  OpenWindow(30, 10, 40, 12);
  EXPECT_EQ(WindowLevel(), kMaxWindowLevel);
  EXPECT_EQ(Snapshot(), top);
  ASSERT_EQ(rec_.shown.size(), 1u);
  CloseWindow();  // pairs with the refused open
  EXPECT_EQ(WindowLevel(), kMaxWindowLevel);
  EXPECT_EQ(Snapshot(), top);
  CloseWindow();
  EXPECT_EQ(WindowLevel(), kMaxWindowLevel - 1);
  EXPECT_EQ(rec_.shown.size(), 1u);
}

std::string FileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  // The empty braces are the end iterator. A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(WindowsTest, WithoutMemoryTheScreenGoesToASpillFileThatCloseDeletes) {
  NoMemory none;
  SetMemoryInfo(&none);
  OpenWindow(1, 1, 80, 25);  // slot 0 has its buffer from the start
  EXPECT_EQ(SpillFileOf(0), "");
  FillPattern(4);
  Con().At(1, 1) = Cell{'Q', 0x9A};
  Con().At(25, 80) = Cell{'Z', 0x3C};
  auto before = Snapshot();
  OpenWindow(20, 5, 60, 20);
  fs::path spill = dir_ / "primary" / "TEMPSCR.1";
  EXPECT_EQ(SpillFileOf(1), spill.string());
  std::string bytes = FileBytes(spill);
  // 80 columns by 25 rows at two bytes a cell, character first, then attribute. The last cell
  // starts at 2 * 1999 = 3998.
  ASSERT_EQ(bytes.size(), 4000u);
  EXPECT_EQ(bytes.substr(0, 2), "Q\x9A");
  EXPECT_EQ(bytes.substr(3998, 2), "Z\x3C");
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(uint8_t(bytes[2 * i]), before[i].ch) << i;
    ASSERT_EQ(uint8_t(bytes[2 * i + 1]), before[i].attr) << i;
  }
  CloseWindow();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fs::exists(spill));
  EXPECT_EQ(SpillFileOf(1), "");
}

// The extension is one character, '0' plus the level, so level 10 gives the character after '9' in
// ASCII, a colon. Level 0 stays in memory, and the eleven opens leave files for levels 1 to 10.
TEST_F(WindowsTest, SpillFilesAreNamedByLevelDigit) {
  NoMemory none;
  SetMemoryInfo(&none);
  for (int i = 0; i < kMaxWindowLevel; ++i) OpenWindow(1, 1, 80, 25);
  EXPECT_TRUE(fs::exists(dir_ / "primary" / "TEMPSCR.9"));
  EXPECT_TRUE(fs::exists(dir_ / "primary" / "TEMPSCR.:"));  // level 10
  for (int i = 0; i < kMaxWindowLevel; ++i) CloseWindow();
  EXPECT_TRUE(fs::is_empty(dir_ / "primary"));
}

TEST_F(WindowsTest, AnUnwritablePrimaryFallsBackWithTheFullPath) {
  NoMemory none;
  SetMemoryInfo(&none);
  SetSpillDirectories((dir_ / "missing").string() + "/", (dir_ / "fallback").string());
  OpenWindow(1, 1, 80, 25);
  FillPattern(6);
  auto before = Snapshot();
  OpenWindow(2, 2, 3, 3);
  fs::path spill = dir_ / "fallback" / "TEMPSCR.1";
  EXPECT_EQ(SpillFileOf(1), spill.string());
  EXPECT_TRUE(fs::path(SpillFileOf(1)).is_absolute());
  CloseWindow();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fs::exists(spill));
}

TEST_F(WindowsTest, ALinkPlantedAtTheSpillNameIsNotWrittenThrough) {
  NoMemory none;
  SetMemoryInfo(&none);
  fs::path victim = dir_ / "victim";
  { std::ofstream(victim) << "keep me"; }
  // Occupies the spill name with a link. Opening the file through it would overwrite victim; the
  // image must be stored and restored with victim unchanged.
  fs::create_symlink(victim, dir_ / "primary" / "TEMPSCR.1");
  OpenWindow(1, 1, 80, 25);
  FillPattern(1);
  auto before = Snapshot();
  OpenWindow(4, 4, 8, 8);
  EXPECT_EQ(FileBytes(victim), "keep me");
  CloseWindow();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(FileBytes(victim), "keep me");
}

TEST_F(WindowsTest, NoMemoryAndNoWritableDirectoryEndsTheProgram) {
  NoMemory none;
  SetMemoryInfo(&none);
  SetSpillDirectories((dir_ / "missing").string() + "/", (dir_ / "missing2").string());
  OpenWindow(10, 10, 20, 20);
  EXPECT_THROW(OpenWindow(12, 12, 15, 15), Aborted);
  EXPECT_EQ(Con().ReadText(1, 1, 36), "Error writing to disk.  Aborting... ");
  EXPECT_EQ(Con().ReadText(2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Con().ReadText(25, 1, 80), std::string(80, ' '));
}

TEST_F(WindowsTest, ALostSpillFileEndsTheProgramWithItsMessage) {
  NoMemory none;
  SetMemoryInfo(&none);
  OpenWindow(1, 1, 80, 25);
  FillPattern(2);
  OpenWindow(30, 10, 50, 12);
  // The image now exists nowhere, so the close has nothing to restore from and must take the abort
  // path.
  fs::remove(SpillFileOf(1));
  EXPECT_THROW(CloseWindow(), Aborted);
  // The message is written in the level's window, which was cleared.
  EXPECT_EQ(Con().ReadText(1, 1, 37), "Windowing error - lost screen image. ");
}

// Image n is the screen as it was before level n + 1 was opened. RevealLevel shows it as a further
// level on top, so an ordinary close returns to where one was: level 2 becomes 3 and then 2 again.
TEST_F(WindowsTest, RevealLevelShowsTheScreenBeforeTheNextLevelOpened) {
  FillPattern(1);
  auto base = Snapshot();
  OpenWindow(5, 5, 30, 10);
  Con().Write("first");
  auto withFirst = Snapshot();
  OpenWindow(40, 12, 70, 20);
  Con().Write("second");
  auto withBoth = Snapshot();

  RevealLevel(0);
  EXPECT_EQ(WindowLevel(), 3);
  EXPECT_EQ(Snapshot(), base);
  EXPECT_EQ(Con().Window(), (Rect{1, 1, 80, 25}));
  CloseWindow();
  EXPECT_EQ(Snapshot(), withBoth);

  RevealLevel(1);
  EXPECT_EQ(Snapshot(), withFirst);
  EXPECT_EQ(Con().Window(), (Rect{5, 5, 30, 10}));
  CloseWindow();
  EXPECT_EQ(Snapshot(), withBoth);
  EXPECT_EQ(WindowLevel(), 2);
}

// Showing an image must leave its file in place, since the window at level 2 still needs it. The
// first CloseWindow ends the reveal; the second reads TEMPSCR.1 and restores level1.
TEST_F(WindowsTest, RevealLevelReadsASpilledImageWithoutDeletingIt) {
  NoMemory none;
  SetMemoryInfo(&none);
  OpenWindow(1, 1, 80, 25);
  FillPattern(7);
  auto level1 = Snapshot();
  OpenWindow(3, 3, 9, 9);
  Con().Write("top");
  auto top = Snapshot();
  RevealLevel(1);
  EXPECT_EQ(Snapshot(), level1);
  EXPECT_TRUE(fs::exists(SpillFileOf(1)));
  CloseWindow();
  EXPECT_EQ(Snapshot(), top);
  CloseWindow();
  EXPECT_EQ(Snapshot(), level1);
}

struct FramedCase {
  bool colour;
  uint8_t frameIn, textIn, frameOut, textOut;
};

class FramedWindowTest : public WindowsTest, public ::testing::WithParamInterface<FramedCase> {};

TEST_P(FramedWindowTest, FrameOneCellOutsideAndWindowDownToLine25) {
  const FramedCase& fc = GetParam();
  Con().SetColorMode(fc.colour);
  FillPattern();
  OpenFramedWindow(10, 5, 14, 7, fc.frameIn, fc.textIn);
  Console& con = Con();
  EXPECT_EQ(con.ReadText(4, 9, 7), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(con.ReadText(8, 9, 7), "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
  for (int r = 5; r <= 7; ++r) {
    EXPECT_EQ(con.ReadText(r, 9, 7), "\xB3     \xB3") << r;
    EXPECT_EQ(con.At(r, 9).attr, fc.frameOut);
    EXPECT_EQ(con.At(r, 12).attr, fc.frameOut);  // cleared in the frame attribute
  }
  EXPECT_EQ(con.At(4, 9).attr, fc.frameOut);
  EXPECT_EQ(con.At(8, 15).attr, fc.frameOut);
  // The window goes on to row 25 although the box ends at row 7. A WriteLn on the last row of the
  // box thus moves the cursor to row 8 and nothing scrolls.
  EXPECT_EQ(con.Window(), (Rect{10, 5, 14, 25}));
  EXPECT_EQ(con.CursorRow(), 5);
  EXPECT_EQ(con.CursorCol(), 10);
  EXPECT_EQ(con.TextAttr(), fc.textOut);
  // A new line after the last row does not scroll the box.
  auto before = Snapshot();
  con.GotoXY(1, 3);
  con.WriteLn("abc");
  EXPECT_EQ(con.ReadText(4, 9, 7), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(con.ReadText(7, 10, 5), "abc  ");
  EXPECT_EQ(con.CursorRow(), 8);
  CloseWindow();
}

// With colour, 14 becomes 48 for frame or text while 27, 30 and 79 pass unchanged; without colour
// both cases give 112.
INSTANTIATE_TEST_SUITE_P(Attributes, FramedWindowTest,
                         ::testing::Values(FramedCase{true, 27, 30, 27, 30}, FramedCase{true, 14, 14, 48, 48},
                                           FramedCase{true, 14, 79, 48, 79}, FramedCase{false, 27, 30, 112, 112},
                                           FramedCase{false, 14, 14, 112, 112}));

// The frame lies two cells outside the given rectangle, columns 8 to 32 and rows 3 to 14, while
// the window takes one more column and row than given. The frame keeps 0x30 without colour, unlike
// in OpenFramedWindow.
TEST_F(WindowsTest, TitledWindowFrameTitleKeyLineAndRectangle) {
  for (bool colour : {true, false}) {
    Con().SetColorMode(colour);
    FillPattern();
    OpenTitledWindow(10, 5, 30, 12, 0x30, " Title ", "Esc\xF9" "Cancel");
    Console& con = Con();
    EXPECT_EQ(con.At(3, 8).ch, 218);
    EXPECT_EQ(con.At(3, 32).ch, 191);
    EXPECT_EQ(con.At(14, 8).ch, 192);
    EXPECT_EQ(con.At(14, 32).ch, 217);
    EXPECT_EQ(con.At(8, 8).ch, 179);
    EXPECT_EQ(con.At(8, 32).ch, 179);
    EXPECT_EQ(con.At(8, 8).attr, 0x30);
    EXPECT_EQ(con.ReadText(3, 10, 7), " Title ");
    EXPECT_EQ(con.At(3, 10).attr, colour ? 127 : 112);
    EXPECT_EQ(con.At(3, 9).ch, 196);
    EXPECT_EQ(con.ReadText(25, 1, 13), "  Esc\xF9" "Cancel ");
    EXPECT_EQ(con.At(25, 1).attr, colour ? 126 : 112);
    EXPECT_EQ(LevelRect(WindowLevel()), (Rect{10, 5, 31, 13}));
    EXPECT_EQ(con.Window(), (Rect{10, 5, 31, 13}));
    EXPECT_EQ(con.TextAttr(), 0x30);
    EXPECT_EQ(con.ReadText(4, 9, 23), std::string(23, ' '));  // the blank row inside the frame
    CloseWindow();
  }
}

// DrawFrame uses the outermost cells of the window itself, so text there is overwritten. GotoXY
// takes the column first: (2, 2) is row 3, column 4 of the screen.
TEST_F(WindowsTest, DrawFrameOnTheCurrentWindowKeepsTheCursor) {
  Console& con = Con();
  OpenWindow(3, 2, 7, 5);
  con.GotoXY(2, 2);
  DrawFrame(0x1F);
  EXPECT_EQ(con.ReadText(2, 3, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(con.ReadText(3, 3, 5), "\xB3   \xB3");
  EXPECT_EQ(con.ReadText(4, 3, 5), "\xB3   \xB3");
  EXPECT_EQ(con.ReadText(5, 3, 5), "\xC0\xC4\xC4\xC4\xD9");
  EXPECT_EQ(con.At(5, 7).attr, 0x1F);
  EXPECT_EQ(con.CursorRow(), 3);
  EXPECT_EQ(con.CursorCol(), 4);
}

// The cases fit one rule: spaces go in front until the second character is a space or the line has
// 80 characters, then it is padded or cut to 80. F1 gets two spaces, and A B gets none because its
// second character is already a space.
TEST_F(WindowsTest, KeyLineLayout) {
  struct Case {
    std::string in, startsWith;
  } cases[] = {
      {"F1\xF9Help  Esc\xF9" "Cancel", "  F1\xF9Help  Esc\xF9" "Cancel "},
      {" F1\xF9Help", "  F1\xF9Help "},
      {"  Q\xF9Quit", "  Q\xF9Quit "},
      {"A B", "A B "},
      {"AB C", "  AB C "},
      {"", "   "},
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(79, 'y'), " " + std::string(79, 'y')},
      {std::string(90, 'z'), std::string(80, 'z')},
  };
  for (const Case& c : cases) {
    std::string line = KeyLineText(c.in);
    ASSERT_EQ(line.size(), 80u) << c.in;
    EXPECT_EQ(line.substr(0, c.startsWith.size()), c.startsWith) << c.in;
  }
  Con().SetColorMode(false);
  ShowKeyLine("F1\xF9Help");
  EXPECT_EQ(Con().ReadText(25, 1, 80), KeyLineText("F1\xF9Help"));
  EXPECT_EQ(Con().At(25, 80).attr, 112);
}

TEST_F(WindowsTest, WriteCentredUsesTheWindowWidth) {
  struct Case {
    Rect window;
    std::string text;
    int col;
  } cases[] = {{{1, 1, 80, 25}, "Hello", 38}, {{11, 3, 20, 9}, "abcd", 14}, {{11, 3, 20, 9}, "abc", 14},
               {{11, 3, 20, 9}, "0123456789", 11}, {{11, 3, 20, 9}, "0123456789AB", 11}};
  for (const Case& c : cases) {
    SetWindow(c.window.left, c.window.top, c.window.right, c.window.bottom);
    Con().ClearWindow();
    Con().GotoXY(5, 2);
    WriteCentred(c.text);
    std::string shown = Con().ReadText(c.window.top + 1, c.col, int(std::min<size_t>(c.text.size(), 10)));
    EXPECT_EQ(shown, c.text.substr(0, 10)) << c.text;
    EXPECT_EQ(Con().WhereX(), 1);
    EXPECT_GT(Con().WhereY(), 2);
  }
}

// These calls take the row first, GotoXY the column. In a window starting at row 6, column 11, row
// 2 and column 5 fall on screen row 7 and column 15, and GotoXY(3, 4) on row 9, column 13.
TEST_F(WindowsTest, WindowRelativeOperationsKeepTheCursor) {
  Console& con = Con();
  OpenWindow(11, 6, 40, 12);
  con.GotoXY(3, 4);
  WriteAt(2, 5, "text", 0x4E);
  EXPECT_EQ(con.ReadText(7, 15, 4), "text");
  EXPECT_EQ(con.At(7, 15).attr, 0x4E);
  EXPECT_EQ(ReadAt(2, 6, 3), "ext");
  ChangeAttrAt(2, 6, 2, 0x70);
  EXPECT_EQ(con.At(7, 15).attr, 0x4E);
  EXPECT_EQ(con.At(7, 16).attr, 0x70);
  EXPECT_EQ(con.At(7, 17).attr, 0x70);
  EXPECT_EQ(con.At(7, 18).attr, 0x4E);
  EXPECT_EQ(con.ReadText(7, 15, 4), "text");
  EXPECT_EQ(con.CursorRow(), 9);
  EXPECT_EQ(con.CursorCol(), 13);
}

// Attr follows the console's mode at the time of the call, so each use is looked up once in either
// mode. The test has no fixture and needs a console of its own.
TEST(Palette, ColourAndBlackAndWhiteValues) {
  struct Case {
    PaletteUse use;
    uint8_t colour, mono;
  } cases[] = {
      {PaletteUse::kDataScreen, 27, 7},    {PaletteUse::kHeaderEditor, 30, 112}, {PaletteUse::kBar, 126, 112},
      {PaletteUse::kSelectedTitle, 48, 15}, {PaletteUse::kOpeningBox, 71, 112},  {PaletteUse::kMenu, 48, 112},
      {PaletteUse::kMessage, 79, 112},     {PaletteUse::kSettingsField, 79, 15}, {PaletteUse::kWindowTitle, 127, 112},
  };
  HeadlessConsole console("");
  for (const Case& c : cases) {
    Con().SetColorMode(true);
    EXPECT_EQ(Attr(c.use), c.colour);
    Con().SetColorMode(false);
    EXPECT_EQ(Attr(c.use), c.mono);
  }
}

}  // namespace
}  // namespace qu
