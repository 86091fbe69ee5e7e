/*
 * Checks the message boxes, yes/no questions, notices and number input that talk to the user
 * through the console. A typical test fills the screen with a pattern, lets a script answer the
 * prompt, then compares two things: the frame shown while the prompt waited, and the live screen
 * after it returned, which should be as before. Tables of cases build a new console for each
 * script, so no keys or screen contents carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include "headless_console.h"
#include "worksheet/palette.h"
#include "worksheet/prompts.h"
#include "worksheet/windows.h"

namespace qu {
namespace {

using testing::FillPattern;
using testing::HeadlessConsole;
using testing::RowText;
using testing::Snapshot;

// Carries the scan code of the real key. ReadKeyOrMove reports a right click as 27 with scan code
// 0, so the two do not compare equal there.
constexpr Key kEsc{27, 1};

// The console state a box has to put back. Capture fills it by position, so a changed member order
// must be changed there too; swapping row and col would still compile.
struct Around {
  std::vector<Cell> screen;
  int row, col;
  CursorShape shape;
  uint8_t attr;
  Rect window;
};

Around Capture() {
  Console& con = Con();
  return {Snapshot(), con.CursorRow(), con.CursorCol(), con.GetCursorShape(), con.TextAttr(), con.Window()};
}

void ExpectUnchanged(const Around& a) {
  Console& con = Con();
  EXPECT_EQ(Snapshot(), a.screen);
  EXPECT_EQ(con.CursorRow(), a.row);
  EXPECT_EQ(con.CursorCol(), a.col);
  EXPECT_EQ(con.GetCursorShape(), a.shape);
  EXPECT_EQ(con.TextAttr(), a.attr);
  EXPECT_EQ(con.Window(), a.window);
}

// A screen with a window open, the cursor inside it and an attribute set.
void Scene() {
  // The second fill uses another seed and covers the whole screen, so every cell differs from what
  // was there before the window opened. A box that brought back that older screen would be
  // noticed.
  FillPattern();
  OpenWindow(10, 4, 50, 12);
  FillPattern(3);
  Con().GotoXY(4, 3);
  Con().SetTextAttr(0x2A);
  Con().SetCursorShape(CursorShape::Block);
}

struct LengthCase {
  size_t length;
  bool colour;
};

class MessageLength : public ::testing::TestWithParam<LengthCase> {};

// The text starts in column 2, so 79 characters just reach column 80 and anything longer is cut.
// The lengths on both sides of that edge are where a write could wrap or scroll.
TEST_P(MessageLength, LineTwentyFiveShowsTheTextAndComesBack) {
  const LengthCase& lc = GetParam();
  HeadlessConsole console("q", /*mouse=*/false);
  Con().SetColorMode(lc.colour);
  Scene();
  Around before = Capture();
  std::string text;
  for (size_t i = 0; i < lc.length; ++i) text += char('a' + i % 26);
  Key k = MessageBox(text);
  EXPECT_EQ(k, (Key{'Q', 16}));
  ExpectUnchanged(before);

  // By now the live screen is restored, so the box itself can only be seen in the last frame shown
  // during the wait.
  const Frame& shown = console.Shown();
  // For 120 characters this leaves the blank and the first 79; for 0 or 20 the resize pads with
  // blanks, as the box clears the rest of its line.
  std::string want = (" " + text).substr(0, 80);
  want.resize(80, ' ');
  EXPECT_EQ(RowText(shown, 25), want);
  const uint8_t attr = lc.colour ? 79 : 112;
  // ASSERT stops at the first wrong cell, where EXPECT would report up to a whole line of them.
  for (int c = 1; c <= kCols; ++c) ASSERT_EQ(shown.cells[24][c - 1].attr, attr) << c;
  // Nothing above line 25 moved: the full line did not scroll.
  for (int r = 1; r < kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      ASSERT_EQ(shown.cells[r - 1][c - 1], before.screen[size_t((r - 1) * kCols + c - 1)]) << r << "," << c;
  // Scene set a block cursor. It is hidden only during the wait, and ExpectUnchanged has already
  // checked that the block came back.
  EXPECT_EQ(shown.cursorShape, CursorShape::Hidden);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MessageLength,
                         ::testing::Values(LengthCase{0, true}, LengthCase{20, true}, LengthCase{78, true},
                                           LengthCase{79, true}, LengthCase{79, false}, LengthCase{80, true},
                                           LengthCase{120, false}));

TEST(MessageBox, AFramedWindowKeepsItsTextWindowDownToLine25) {
  HeadlessConsole console("k");
  OpenFramedWindow(10, 5, 30, 8, 27, 30);
  Con().GotoXY(3, 2);
  const Rect framed = Con().Window();
  // Without this the test could pass on a window that never touches the message line.
  ASSERT_EQ(framed.bottom, 25);
  MessageBox("note");
  EXPECT_EQ(Con().Window(), framed);
  EXPECT_EQ(Con().MouseWindow(), (Rect{10, 5, 30, 8}));
  EXPECT_EQ(Con().WhereX(), 3);
  EXPECT_EQ(Con().WhereY(), 2);
}

// The x is thrown away when the box opens and the y, arriving after the wait, answers it.
// ScriptDone confirms that neither is left over.
TEST(MessageBox, KeysTypedAheadDoNotAnswerIt) {
  HeadlessConsole console("x<Wait:100>y");
  ASSERT_TRUE(Con().KeyPressed());  // x has arrived before the message
  EXPECT_EQ(MessageBox("Sure?"), (Key{'Y', 21}));
  EXPECT_TRUE(console.ScriptDone());
}

TEST(MessageBox, KeysComeUpperCasedAndExtendedKeysWithTheirScanCode) {
  struct Case {
    std::string script;
    Key want;
  } cases[] = {{"a", {'A', 30}}, {"Z", {'Z', 44}}, {"7", {'7', 8}}, {"<F3>", {0, 61}},
               {"<Esc>", kEsc}, {"<Enter>", {13, 28}}, {"<Down>", {0, 80}}};
  for (const Case& c : cases) {
    // The answer must be the same whether or not the box also has a mouse to watch.
    for (bool mouse : {false, true}) {
      HeadlessConsole console(c.script, mouse);
      EXPECT_EQ(MessageBox("m"), c.want) << c.script << " mouse " << mouse;
    }
  }
}

TEST(MessageBox, ClicksOnKeyLabelsGiveTheirKeys) {
  // The literal is split after \xF9 because C and a are hex digits and would be read as part of
  // the escape.
  const std::string labels = "F1\xF9Help  Esc\xF9" "Cancel  Ctrl-T\xF9Table  ";
  // The message starts one column in: F1 is at 2, Esc at 11, Cancel at 15.
  struct Case {
    // Both the key name and the word joined to it by \xF9 count: column 6 lies in Help and gives
    // F1. Columns 9 and 10 are the blanks between labels and give the plain left button code. The
    // right button is Esc even over F1.
    std::string click;
    Key want;
  } cases[] = {
      {"<Click:25,2>", {0, 59}},         {"<Click:25,6>", {0, 59}},
      {"<Click:25,11>", kEsc},           {"<Click:25,16>", kEsc},
      {"<Click:25,10>", Key::FromCode(kMouseLeftCode)},
      {"<Click:25,23>", {20, 20}},       {"<Click:25,9>", Key::FromCode(kMouseLeftCode)},
      {"<Click:25,70>", Key::FromCode(kMouseLeftCode)},
      // The pointer is held on line 25 while the message waits.
      {"<Click:3,12>", kEsc},            {"<RClick:25,2>", kEsc},
  };
  for (const Case& c : cases) {
    HeadlessConsole console(c.click);
    FillPattern();
    auto before = Snapshot();
    EXPECT_EQ(MessageBox(labels), c.want) << c.click;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Con().MouseShown());
  }
}

// Column 10 falls on the e of Cancel, so with a mouse this click would have answered Esc. Here it
// is passed over and the n answers.
TEST(MessageBox, WithoutAMouseClicksAreNotRead) {
  HeadlessConsole console("<Click:25,10>n", /*mouse=*/false);
  EXPECT_EQ(MessageBox("Esc\xF9" "Cancel"), (Key{'N', 49}));
}

TEST(KeyFromLabel, WordsUnderThePointer) {
  HeadlessConsole console("");
  const std::string line = "F10\xF9Menu F3\xF9Save Ctrl-T\xF9Table Esc\xF9Quit Q\xF9Quit \x18\x19\xF9Move F0 CTRL-5 Ab";
  Con().FastWrite(7, 1, line, 7);
  // Gives the screen column of the first match, counting from 1. Searching for Q alone would stop
  // at the Quit that belongs to Esc, hence Q with its separator in the table.
  auto col = [&](std::string_view part) { return int(line.find(part)) + 1; };
  struct Case {
    int col;
    std::optional<Key> want;
  } cases[] = {
      {col("F10"), Key{0, 68}},      {col("Menu"), Key{0, 68}},      {col("F3"), Key{0, 61}},
      {col("Save") + 3, Key{0, 61}}, {col("Ctrl"), Key{20, 20}},     {col("Table"), Key{20, 20}},
      {col("Esc") + 1, kEsc},        {col("Q\xF9"), Key{'Q', 16}},   {col("Q\xF9") + 3, Key{'Q', 16}},
      {col("\x18"), std::nullopt},   {col("Move"), std::nullopt},    {col("F0"), std::nullopt},
      {col("CTRL-5"), std::nullopt}, {col("Ab"), std::nullopt},      {col("F3") - 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyFromLabel(7, c.col), c.want) << "column " << c.col;
  // Column 2 is the underscore inside a word that names no key; column 6 is the s of esc, which
  // shows that lower case is accepted.
  Con().FastWrite(8, 1, "x_y esc", 7);
  EXPECT_EQ(KeyFromLabel(8, 2), std::nullopt);
  EXPECT_EQ(KeyFromLabel(8, 6), kEsc);
  // The word ends in column 80, so the search for its end has to stop at the screen edge.
  Con().FastWrite(9, 79, "f9", 7);
  EXPECT_EQ(KeyFromLabel(9, 80), (Key{0, 67}));
}

// Other keys, Enter included, only make the box ask again. Both N and Esc return false, and the
// key handed back tells them apart.
TEST(AskYesNoBox, RepeatsUntilYNOrEsc) {
  struct Case {
    std::string script;
    bool want;
    Key key;
  } cases[] = {{"y", true, {'Y', 21}},      {"qzn", false, {'N', 49}}, {"<F1>ab<Esc>", false, kEsc},
               {"<Enter>Y", true, {'Y', 21}}};
  for (const Case& c : cases) {
    HeadlessConsole console(c.script);
    Key key;
    EXPECT_EQ(AskYesNoBox("Really?", &key), c.want) << c.script;
    EXPECT_EQ(key, c.key) << c.script;
    EXPECT_TRUE(console.ScriptDone());
  }
}

// A click takes the character under the pointer as the answer, which is why Y/N is written at row
// 5. The echo goes to the cursor at row 10, column 20.
TEST(ReadYesNoEsc, AnswersAndEchoes) {
  struct Case {
    std::string script;
    bool defaultYes, mouse;
    char want;
    std::string echo;
  } cases[] = {
      {"<Enter>", true, true, 'Y', "Y"},     {"<Enter>", false, true, 'N', "N"},
      {"<Esc>", true, true, 27, ""},         {"xq7n", true, true, 'N', "N"},
      {"y", false, false, 'Y', "Y"},         {"<RClick:3,3>", true, true, 27, ""},
      {"<Click:5,1>", false, true, 'Y', "Y"},  // the Y of the question under the pointer
      {"<Click:5,3>", false, true, 'N', "N"},
      {"<Click:5,2>", true, true, 'Y', "Y"},   // "/" counts as Enter
      {"<Click:5,2>", false, true, 'N', "N"},
      {"<Click:5,1>n", true, false, 'N', "N"},  // mouse not allowed: clicks ignored
  };
  for (const Case& c : cases) {
    HeadlessConsole console(c.script);
    Con().FastWrite(5, 1, "Y/N", 7);
    Con().SetCursor(10, 20);
    EXPECT_EQ(ReadYesNoEsc(c.defaultYes, c.mouse), c.want) << c.script;
    std::string shown = Con().ReadText(10, 20, 2);
    // Padding the echo to two cells also checks that Esc leaves the cursor cell blank and that
    // nothing is written after a letter.
    EXPECT_EQ(shown, (c.echo + "  ").substr(0, 2)) << c.script;
    EXPECT_EQ(Con().CursorCol(), 20 + int(c.echo.size())) << c.script;
  }
}

// Both the early y and the default would give Y, so N can only come from the key after the wait.
TEST(ReadYesNoEsc, KeysTypedAheadAreDiscardedAndTheCursorFollowsInsert) {
  HeadlessConsole console("y<Wait:50>n");
  ASSERT_TRUE(Con().KeyPressed());
  Con().SetToggles(kInsertState);
  EXPECT_EQ(ReadYesNoEsc(true, false), 'N');
  EXPECT_EQ(Con().GetCursorShape(), CursorShape::Block);
}

// Esc and the right button mean no even when the default is yes, and they echo nothing.
TEST(ReadYesNo, EscIsNoAndEnterTheDefault) {
  struct Case {
    std::string script;
    bool defaultYes, want;
    std::string echo;
  } cases[] = {{"<Esc>", true, false, " "}, {"<Enter>", true, true, "Y"}, {"<Enter>", false, false, "N"},
               {"Y", false, true, "Y"},     {"<RClick:1,1>", true, false, " "}};
  for (const Case& c : cases) {
    HeadlessConsole console(c.script);
    Con().SetCursor(2, 2);
    EXPECT_EQ(ReadYesNo(c.defaultYes), c.want) << c.script;
    EXPECT_EQ(Con().ReadText(2, 2, 1), c.echo) << c.script;
  }
}

// Unlike a message box, the notice starts in column 1 and covers only its own cells: 7 characters
// and 4 digits end at index 10, so index 11 must still hold the pattern.
TEST(NoticeWithNumber, OverLineTwentyFiveUntilAKey) {
  for (bool colour : {true, false}) {
    HeadlessConsole console("a<Wait:10>b");
    Con().SetColorMode(colour);
    FillPattern();
    auto before = Snapshot();
    ASSERT_TRUE(Con().KeyPressed());
    NoticeWithNumber("Lines: ", 1234);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(console.ScriptDone());  // the typed-ahead a did not end it
    const Frame& shown = console.Shown();
    EXPECT_EQ(RowText(shown, 25, 1, 11), "Lines: 1234");
    EXPECT_EQ(shown.cells[24][0].attr, colour ? 79 : 112);
    EXPECT_EQ(shown.cells[24][10].attr, colour ? 79 : 112);
    // Over what was there: the rest of the line is not cleared.
    EXPECT_EQ(shown.cells[24][11], before[24 * kCols + 11]);
  }
}

// The cut text fills columns 1 to 79, leaving a single cell for the number: the minus sign of -7
// shows and the 7 does not.
TEST(NoticeWithNumber, TextIsCutToSeventyNine) {
  HeadlessConsole console("a");
  NoticeWithNumber(std::string(85, 'x'), -7);
  EXPECT_EQ(RowText(console.Shown(), 25), std::string(79, 'x') + "-");
}

// A move is turned into an arrow key by comparing it with the cursor at row 10, column 20. The row
// is decided first: 9,5 is both above and to the left, and gives Up.
TEST(ReadKeyOrMove, KeysButtonsAndPointerMoves) {
  struct Case {
    std::string script;
    bool mouse;
    Key want;
  } cases[] = {
      {"a", false, {'a', 30}},
      {"<Move:11,20>", false, {'b', 48}},  // no mouse: moves are not keys (b follows)
      {"<Move:11,20>", true, {0, 80}},     {"<Move:9,5>", true, {0, 72}},
      {"<Move:10,21>", true, {0, 77}},     {"<Move:10,3>", true, {0, 75}},
      {"<Click:10,20>", true, {13, 0}},    {"<RClick:10,20>", true, {27, 0}},
      {"<F2>", true, {0, 60}},
  };
  for (const Case& c : cases) {
    // The added b gives the call something to return when a move is ignored.
    HeadlessConsole console(c.script + "<Wait:10>b", c.mouse);
    Con().SetCursor(10, 20);
    EXPECT_EQ(ReadKeyOrMove(), c.want) << c.script;
  }
}

// A notice does not wait for a key. The next message must remove it before saving the line;
// otherwise the notice would come back when the message closes.
TEST(ConsoleMessages, ANoticeIsClearedByTheNextMessage) {
  HeadlessConsole console("<Wait:10>k");
  FillPattern();
  auto before = Snapshot();
  ConsoleMessages box;
  box.ShowNotice("Patience...");
  EXPECT_EQ(Con().ReadText(25, 1, 12), " Patience...");
  box.ShowNotice("Patience..2");
  EXPECT_EQ(box.MessageBox("Done"), (Key{'K', 37}));
  EXPECT_EQ(RowText(console.Shown(), 25, 1, 6), " Done ");
  EXPECT_EQ(Snapshot(), before);
  box.ShowNotice("again");
  box.ClearNotice();
  EXPECT_EQ(Snapshot(), before);
}

// The count is of the numbers typed, which may exceed those wanted: 12 -3 7 9 with two wanted
// returns 4 but stores 12 and -3. Esc returns 229 for integers and 255 for reals, and Up, Down or
// F10 returns kLeftLineCount. In integers, 4-2 counts as one number and is stored as -8888.
TEST(ReadNumbers, IntegersAndRealsFromOneLine) {
  struct Case {
    std::string typed;
    int wanted;
    bool reals;
    int count;
    std::vector<double> numbers;
  } cases[] = {
      {"12, -3;7<Enter>", 3, false, 3, {12, -3, 7}},
      {"12 -3 7 9<Enter>", 2, false, 4, {12, -3}},
      {"5<Enter>", 2, false, 1, {5}},
      {"1.5 2<Enter>", 2, false, 2, {15, 2}},  // the point is not taken in integers
      {"4-2<Enter>", 1, false, 1, {-8888}},
      {"1.5 -2e1;.25<Enter>", 3, true, 3, {1.5, -20, 0.25}},
      {"3.5x 7<Enter>", 2, true, 2, {3.5, 7}},
      {"12<Esc>", 1, false, 229, {}},
      {"12<Esc>", 1, true, 255, {}},
      {"12<Down>", 1, false, kLeftLineCount, {}},
      {"12<F10>", 1, true, kLeftLineCount, {}},
      {"12<Up>", 1, true, kLeftLineCount, {}},
      {"<Enter>", 1, false, 0, {}},
  };
  for (const Case& c : cases) {
    HeadlessConsole console(c.typed);
    Con().SetCursor(3, 1);
    std::vector<double> got;
    int count;
    if (c.reals) {
      count = ReadReals(c.wanted, got);
    } else {
      // The 99 is a leftover that reading must replace; a bare Enter has to leave the vector
      // empty.
      std::vector<long> ints{99};
      count = ReadIntegers(c.wanted, ints);
      // After Esc or leaving the line, the integer vector's contents are not checked, so it is
      // emptied to match the empty list in the table.
      if (count == 229 || count == kLeftLineCount) ints.clear();
      for (long v : ints) got.push_back(double(v));
    }
    EXPECT_EQ(count, c.count) << c.typed;
    EXPECT_EQ(got, c.numbers) << c.typed;
  }
}

}  // namespace
}  // namespace qu
