#include "worksheet/modal.h"

#include <gtest/gtest.h>

#include "headless_console.h"
#include "worksheet/windows.h"

namespace qu {
namespace {

using testing::FillPattern;
using testing::HeadlessConsole;
using testing::Snapshot;

// A box that types keys into itself: Enter hands back what was typed, Esc
// nothing. Pastes and the button state at each key are kept for the tests.
class TypingBox : public ModalOf<std::string> {
 public:
  TypingBox(ModalInput input, ModalRestore restore, bool window) : input_(input), restore_(restore), window_(window) {}
  ModalInput Input() const override { return input_; }
  ModalRestore Restore() const override { return restore_; }

  ModalStep Open() override {
    Console& con = Con();
    con.SetTextAttr(0x1E);
    if (window_) {
      OpenFramedWindow(20, 5, 40, 8, 0x1F, 0x1E);
    } else {
      con.SetWindow(Rect{1, kRows, kCols, kRows});
      con.ConfineMouse(Rect{1, kRows, kCols, kRows});
    }
    con.SetCursorShape(CursorShape::Block);
    con.Write("> ");
    con.ShowMouse();
    return ModalStep::kStay;
  }
  ModalStep OnKey(Key k) override {
    const Console& con = Con();
    buttonDownAtKey.push_back(con.LeftButtonDown());
    if (k.code() == kMouseLeftCode) {
      presses.push_back({con.MouseRow(), con.MouseCol()});
      return ModalStep::kStay;
    }
    if (k.ch == 13) return ModalStep::kDone;
    if (k.ch == 27) {
      result.clear();
      return ModalStep::kDone;
    }
    result += char(k.ch);
    Con().Write(std::string(1, char(k.ch)));
    return ModalStep::kStay;
  }
  ModalStep OnMove() override {
    ++moves;
    return ModalStep::kStay;
  }
  ModalStep OnPaste(const std::string& text) override {
    pasted.push_back(text);
    return ModalStep::kStay;
  }

  std::vector<std::string> pasted;
  std::vector<bool> buttonDownAtKey;
  std::vector<std::pair<int, int>> presses;
  int moves = 0;

 private:
  ModalInput input_;
  ModalRestore restore_;
  bool window_;
};

struct Picture {
  std::vector<Cell> cells;
  int row, col, level;
  CursorShape shape;
  uint8_t attr;
  Rect window, mouseWindow;
  bool pointer;
  bool operator==(const Picture&) const = default;
};

Picture Take() {
  Console& con = Con();
  return {Snapshot(),     con.CursorRow(), con.CursorCol(),   WindowLevel(),   con.GetCursorShape(),
          con.TextAttr(), con.Window(),    con.MouseWindow(), con.MouseShown()};
}

// What closing the component's own window level brings back: the picture,
// the cursor and the pointer; the text window becomes the level's rectangle
// and the attribute stays as the component set it, as after any window.
Picture AfterOwnWindow(Picture p, uint8_t attr) {
  p.window = LevelRect(p.level);
  p.attr = attr;
  return p;
}

// A patterned screen with a window open whose text window runs past its
// level's rectangle, so a restore from the level alone would show.
void Scene() {
  FillPattern();
  OpenWindow(10, 10, 50, 14);
  Con().SetWindow(Rect{10, 10, 50, 20});
  Con().GotoXY(3, 2);
  Con().SetTextAttr(0x2A);
  Con().SetCursorShape(CursorShape::Normal);
  Con().HideMouse();
}

struct RunCase {
  const char* name;
  ModalInput input;
  ModalRestore restore;
  bool window;  // the component opens a window-stack level
  bool mouse;
};

class RunModalTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunModalTest, KeysInResultOutScreenBackAfter) {
  const RunCase& rc = GetParam();
  HeadlessConsole console("ab<Paste>x<Enter>y</Paste>c<Enter>z", rc.mouse);
  Scene();
  const Picture before = Take();
  TypingBox box(rc.input, rc.restore, rc.window);
  EXPECT_EQ(RunModal(box), "abc");
  // The paste came whole, and none of its letters was typed.
  EXPECT_EQ(box.pasted, (std::vector<std::string>{"x\ry"}));
  EXPECT_EQ(Take(), rc.restore == ModalRestore::kScreen ? before : AfterOwnWindow(before, 0x1E));
  // The loop read no further than the component's last key.
  EXPECT_EQ(Con().ReadKey().ch, 'z');
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunModalTest,
    ::testing::Values(RunCase{"KeysOwnWindow", ModalInput::kKeys, ModalRestore::kWindows, true, true},
                      RunCase{"ButtonsOwnWindow", ModalInput::kButtons, ModalRestore::kWindows, true, true},
                      RunCase{"EventsOwnWindow", ModalInput::kEvents, ModalRestore::kWindows, true, true},
                      RunCase{"KeysLineSaved", ModalInput::kKeys, ModalRestore::kScreen, false, true},
                      RunCase{"ButtonsLineSavedNoMouse", ModalInput::kButtons, ModalRestore::kScreen, false,
                              false},
                      RunCase{"EventsLineSaved", ModalInput::kEvents, ModalRestore::kScreen, false, true}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

TEST(RunModal, NothingRestoredLeavesTheWorkShown) {
  HeadlessConsole console("ok<Enter>");
  Scene();
  TypingBox box(ModalInput::kKeys, ModalRestore::kNothing, false);
  EXPECT_EQ(RunModal(box), "ok");
  EXPECT_EQ(Con().ReadText(kRows, 1, 4), "> ok");
  EXPECT_EQ(Con().TextAttr(), 0x1E);
}

// A press whose release never came: the key after it finds the buttons up,
// and the next press still reaches the component as a press.
TEST(RunModal, KeyAfterALostReleaseForgetsTheButtons) {
  for (ModalInput input : {ModalInput::kButtons, ModalInput::kEvents}) {
    HeadlessConsole console("<Press:6,25>k<Press:7,30>m<Enter>");
    Scene();
    const Picture before = Take();
    TypingBox box(input, ModalRestore::kWindows, true);
    EXPECT_EQ(RunModal(box), "km");
    EXPECT_EQ(box.buttonDownAtKey, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(box.presses, (std::vector<std::pair<int, int>>{{6, 25}, {7, 30}}));
    EXPECT_FALSE(Con().LeftButtonDown());
    EXPECT_EQ(Take(), AfterOwnWindow(before, 0x1E));
  }
}

TEST(RunModal, PointerMovesReachOnlyAnEventsComponent) {
  for (ModalInput input : {ModalInput::kKeys, ModalInput::kButtons, ModalInput::kEvents}) {
    HeadlessConsole console("<Move:6,22><Move:7,23>a<Enter>");
    TypingBox box(input, ModalRestore::kWindows, true);
    EXPECT_EQ(RunModal(box), "a");
    EXPECT_EQ(box.moves, input == ModalInput::kEvents ? 2 : 0);
  }
}

// When the keys run out the picture stays as the last key left it, for the
// final dump, and the exception reaches the caller.
TEST(RunModal, InputRunningOutLeavesTheWindowShown) {
  HeadlessConsole console("ab");
  Scene();
  const int level = WindowLevel();
  TypingBox box(ModalInput::kKeys, ModalRestore::kScreen, true);
  EXPECT_THROW(RunModal(box), ConsoleInputExhausted);
  EXPECT_EQ(WindowLevel(), level + 1);
  EXPECT_EQ(Con().ReadText(5, 20, 4), "> ab");
  InitWindows();
}

}  // namespace
}  // namespace qu
