/*
 * Runs the line editor on scripted keys, clicks and pastes and checks the text, the key that ended
 * the edit, the cursor and the screen cells. The rows of one table each pass through a single
 * parameterised test on a console of their own. The separate tests after it cover what a row has
 * no field for: the cursor shape, the mouse flag, the new-line variant and a window one line high.
 * The console must be built before the cursor, toggles or window are set, because those calls act
 * on whichever console is installed.
 */
#include "worksheet/lineeditor.h"

#include <gtest/gtest.h>

#include "headless_console.h"

namespace qu {
namespace {

using testing::HeadlessConsole;

// Clicks in the scripts use absolute positions, row first, so they depend on these two: Click:5,11
// is the second cell of the field, at offset 1. Moving the field means changing those scripts as
// well.
constexpr int kRow = 5, kStart = 10;
const std::string kDigits = "0123456789.";
const std::string kAll = "";  // stands for every printable character

// The returned string and the screen are expected separately because they can differ: after Esc
// the string is empty while the typed characters are still displayed.
struct EditCase {
  const char* name;
  std::string text;
  int max;
  std::string allowed;
  bool insert;
  std::string script;
  std::string wantText;
  Key wantKey;
  int wantOffset;         // cursor column - start column at the end
  std::string wantShown;  // on screen from the start column
};

const Key kEnter{13, 28};

class LineEditor : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditor, Edits) {
  const EditCase& c = GetParam();
  HeadlessConsole console(c.script);
  Con().SetTextAttr(0x30);
  // Insert is set here instead of by a key, so the row's first key already acts in the wanted
  // mode.
  Con().SetToggles(c.insert ? kInsertState : 0);
  Con().SetCursor(kRow, kStart);
  std::string text = c.text;
  Key k = EditLine(text, c.max, c.allowed.empty() ? PrintableChars() : CharsOf(c.allowed), true);
  EXPECT_EQ(text, c.wantText);
  EXPECT_EQ(k, c.wantKey);
  EXPECT_EQ(Con().CursorRow(), kRow);
  EXPECT_EQ(Con().CursorCol() - kStart, c.wantOffset);
  // Only as many cells as wantShown holds are compared, so a trailing blank in it counts: "ab "
  // proves that the cell of the deleted c was cleared.
  EXPECT_EQ(Con().ReadText(kRow, kStart, int(c.wantShown.size())), c.wantShown);
  EXPECT_EQ(Con().At(kRow, kStart).attr, c.wantShown.empty() ? 7 : 0x30);
  // A key still waiting would mean that the editor returned before the one meant to end it.
  EXPECT_FALSE(Con().KeyOrButtonPressed()) << "keys left unread";
}

const EditCase kCases[] = {
    {"TypesDigits", "", 10, kDigits, false, "123<Enter>", "123", kEnter, 3, "123 "},
    {"AtMaximumOverwritesLastAndStays", "ABCDE", 5, kAll, false, "<End>XY<Enter>", "ABCDY", kEnter, 4, "ABCDY"},
    {"AtMaximumInsertDropsLast", "ABCDE", 5, kAll, true, "<End>Z<Enter>", "ABCDZ", kEnter, 4, "ABCDZ"},
    {"InsertAtStartOfFullText", "ABCDE", 5, kAll, true, "X<Enter>", "XABCD", kEnter, 1, "XABCD"},
    {"InsertInsideFullText", "ABCDE", 5, kAll, true, "<Right><Right>XY<Enter>", "ABXYC", kEnter, 4, "ABXYC"},
    {"TypingUpToMaximum", "", 3, kAll, false, "abcd<Enter>", "abd", kEnter, 2, "abd "},
    {"TypingUpToMaximumInserting", "", 3, kAll, true, "abcd<Enter>", "abd", kEnter, 2, "abd "},
    {"BackspaceBlanksTheLastCell", "abc", 10, kAll, false, "<End><BS><Enter>", "ab", kEnter, 2, "ab "},
    {"BackspaceInside", "abcd", 10, kAll, false, "<Right><Right><BS><Enter>", "acd", kEnter, 1, "acd "},
    {"BackspaceAtStartDoesNothing", "abc", 10, kAll, false, "<BS><Enter>", "abc", kEnter, 0, "abc"},
    {"DelAtPosition", "abc", 10, kAll, false, "<Del><Enter>", "bc", kEnter, 0, "bc "},
    {"DelAfterEndDoesNothing", "abc", 10, kAll, false, "<End><Del><Enter>", "abc", kEnter, 3, "abc"},
    {"LeftStopsAtFirst", "abc", 10, kAll, false, "<Left><Left>x<Enter>", "xbc", kEnter, 1, "xbc"},
    {"RightStopsAfterText", "ab", 10, kAll, false, "<Right><Right><Right><Right>x<Enter>", "abx", kEnter, 3,
     "abx"},
    {"RightStopsAtMaximum", "abc", 3, kAll, false, "<Right><Right><Right>x<Enter>", "abx", kEnter, 2, "abx"},
    {"HomeAndEnd", "abc", 10, kAll, false, "<End>d<Home>z<Enter>", "zbcd", kEnter, 1, "zbcd"},
    {"EndStopsAtMaximum", "abcde", 5, kAll, false, "<End><Enter>", "abcde", kEnter, 4, "abcde"},
    {"LongTextIsCut", "abcdefgh", 5, kAll, false, "<Enter>", "abcde", kEnter, 0, "abcdefgh"},
    {"DisallowedCharactersIgnored", "", 10, kDigits, false, "a1b2<Tab><Enter>", "12", kEnter, 2, "12"},
    {"EscEmptiesTheText", "abc", 10, kAll, false, "x<Esc>", "", Key{27, 0}, 1, "xbc"},
    {"RightButtonIsEsc", "abc", 10, kAll, false, "<RClick:1,1>", "", Key{27, 0}, 0, "abc"},
    {"UpReplacesTheText", "abc", 10, kAll, false, "<Up>", std::string{'\0', char(72)}, Key{0, 72}, 0, "abc"},
    {"DownAccepts", "abc", 10, kAll, false, "<Down>", "abc", Key{0, 80}, 0, "abc"},
    {"FunctionKeysAccept", "abc", 10, kAll, false, "<F3>", "abc", Key{0, 61}, 0, "abc"},
    {"F10Accepts", "abc", 10, kAll, false, "<PgDn><F10>", "abc", Key{0, 68}, 0, "abc"},
    {"ClickLeftOfCursorMovesThere", "", 10, kAll, false, "abcd<Click:5,11>X<Enter>", "aXcd", kEnter, 2, "aXcd"},
    {"ClickElsewhereIgnored", "", 10, kAll, false, "ab<Click:6,10><Click:5,15>X<Enter>", "abX", kEnter, 3, "abX"},
    {"OperatorModeEmptiesAndEndsOnOperator", "+-*/", 20, kDigits, false, "12+", "12", Key{'+', 13}, 2, "12"},
    {"OperatorModeEnterIsEquals", "+-*/", 20, kDigits, false, "3<Enter>", "3", Key{'=', 0}, 1, "3"},
    {"OperatorModePercentIsEquals", "+-*/", 20, kDigits, false, "5%", "5", Key{'=', 0}, 1, "5"},
    {"OperatorModeMemoryLetter", "+-*/", 20, kDigits, false, "7m", "M", Key{'=', 0}, 1, "7"},
    {"OperatorModeTimesLetter", "+-*/", 20, kDigits, false, "8x", "8", Key{'x', 45}, 1, "8"},
    {"OperatorModePower", "+-*/", 20, kDigits, false, "9^", "9", Key{'^', 7}, 1, "9"},
    {"OperatorModeOffForOtherText", "+-*", 20, kAll, false, "/<Enter>", "/-*", kEnter, 1, "/-*"},
    // A paste is typed: its line ends accept nothing, characters not allowed are left out.
    {"PasteIsTyped", "", 10, kAll, false, "<Paste>LOAN<Enter>1</Paste><Enter>", "LOAN1", kEnter, 5,
     "LOAN1"},
    {"PasteKeepsAllowedCharacters", "", 10, kDigits, false, "<Paste>$1,250.5</Paste><Enter>",
     "1250.5", kEnter, 6, "1250.5"},
    {"PasteStopsAtTheMaximum", "", 3, kAll, true, "<Paste>abcd</Paste><Enter>", "abd", kEnter, 2,
     "abd"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, LineEditor, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// The first Ins makes X go in before ab, giving Xab; the second switches back, so Y replaces the
// a. Two presses leave the state as it began.
TEST(LineEditorInsert, InsKeySwitchesTheStateAndTheCursorFollows) {
  HeadlessConsole console("<Ins>X<Ins>Y<Enter>");
  Con().SetToggles(0);
  Con().SetCursor(kRow, kStart);
  std::string text = "ab";
  EditLine(text, 10, PrintableChars(), false);
  // X inserted at 1, then Y overwrites at 2.
  EXPECT_EQ(text, "XYb");
  EXPECT_EQ(Con().ShiftState() & kInsertState, 0);
  EXPECT_EQ(Con().GetCursorShape(), CursorShape::Normal);

  // Installed over the first console, which is still alive. This one is destroyed first and puts
  // the other back.
  HeadlessConsole again("<Ins><Enter>");
  Con().SetToggles(0);
  EditLine(text, 10, PrintableChars(), false);
  EXPECT_NE(Con().ShiftState() & kInsertState, 0);
  EXPECT_EQ(Con().GetCursorShape(), CursorShape::Block);
}

// The same keys give aXcd in the table. The console does have a mouse here, so the false passed to
// EditLine is what turns the click off.
TEST(LineEditorMouse, WithoutTheMouseFlagClicksAreIgnored) {
  HeadlessConsole console("abcd<Click:5,11>X<Enter>");
  Con().SetCursor(kRow, kStart);
  std::string text;
  EditLine(text, 10, PrintableChars(), false);
  EXPECT_EQ(text, "abcdX");
}

TEST(LineEditorNewLine, EndsOnTheNextLine) {
  HeadlessConsole console("ok<Enter>");
  Con().SetCursor(kRow, kStart);
  std::string text;
  EXPECT_EQ(EditLineAndNewLine(text, 10, PrintableChars(), true), kEnter);
  EXPECT_EQ(text, "ok");
  EXPECT_EQ(Con().CursorRow(), kRow + 1);
  EXPECT_EQ(Con().CursorCol(), 1);
}

TEST(LineEditorWindow, AFullLineAtTheWindowEdgeDoesNotScroll) {
  HeadlessConsole console(std::string(85, 'w') + "<Enter>");
  Con().SetWindow(Rect{1, 25, 80, 25});
  Con().SetCursor(25, 1);
  Con().FastWrite(24, 1, "above", 7);
  std::string text;
  EditLine(text, 80, PrintableChars(), false);
  EXPECT_EQ(text, std::string(80, 'w'));
  EXPECT_EQ(Con().ReadText(25, 1, 80), std::string(80, 'w'));
  EXPECT_EQ(Con().ReadText(24, 1, 5), "above");
  EXPECT_EQ(Con().CursorCol(), 80);
}

}  // namespace
}  // namespace qu
