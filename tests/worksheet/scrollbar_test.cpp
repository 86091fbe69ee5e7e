// Scrolling a block and its scroll bar: positions, limits, drawing, mouse.
#include <string>
#include <vector>

#include "worksheet/blockscroll.h"
#include "worksheet/model_fixture.h"

namespace qu {
namespace {

using testing_model::ModelTest;

// Block 1 of the Present Value screen: top row 5, ten visible rows, fields
// in columns 2..31, the bar in column 32 from row 5 to row 16.
class ScrollTest : public ModelTest {
 protected:
  void Fill(int n) {
    ASSERT_TRUE(EnsureLines(1, n));
    for (int line = 1; line <= n; ++line) SetCellNumber(line, 2, kEnteredStatus, line);
    DrawBlock(1);
  }
  BlockDef& blk() { return Block(1); }
  ScrollBar& bar() { return Block(1).bar; }
  // The amount shown on window line w (its line number), 0 for a blank.
  int ShownLine(int w) {
    std::string t = CellOnScreen(2, w);
    return t.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(t);
  }
  uint8_t BarChar(int row) { return Con().At(row, 32).ch; }
};

TEST_F(ScrollTest, BarGeometryFollowsTheBlock) {
  Fill(9);
  EXPECT_EQ(bar().column, 32);
  EXPECT_EQ(bar().topEndRow, 5);
  EXPECT_EQ(bar().bottomEndRow, 16);
  EXPECT_EQ(bar().visible, 9);
  EXPECT_EQ(bar().total, 11);
  ASSERT_TRUE(EnsureLines(1, 127));
  EXPECT_EQ(bar().total, 127);
}

TEST_F(ScrollTest, ShownOnlyWhileTheLinesExceedTheWindow) {
  // Something for the bar to cover and give back.
  for (int r = 5; r <= 16; ++r) Con().At(r, 32) = Cell{186, 27};
  Fill(7);  // total 9, visible 9
  EXPECT_FALSE(bar().shown);
  EXPECT_EQ(BarChar(5), 186);
  ASSERT_TRUE(AddLine(1));  // 8 lines: total 10 > 9
  EXPECT_TRUE(bar().shown);
  EXPECT_EQ(BarChar(5), 254);  // the thumb at the top end
  EXPECT_EQ(BarChar(6), 177);
  EXPECT_EQ(BarChar(15), 177);
  EXPECT_EQ(BarChar(16), 31);
  EXPECT_EQ(Attr(10, 32), 27);
  ReleaseLines(1);
  EXPECT_FALSE(bar().shown);
  for (int r = 5; r <= 16; ++r) EXPECT_EQ(BarChar(r), 186) << r;
}

TEST_F(ScrollTest, NineLinesInTenRowsShowTheBar) {
  Fill(9);
  EXPECT_TRUE(bar().shown);
}

TEST_F(ScrollTest, ThumbPositions) {
  Fill(30);  // total 32, visible 9: 23 positions
  struct Row {
    int offset, row;
  };
  // top end + 1 + (16 - 5 - 1) * offset / 23, truncated; the ends at 0 and
  // from offset 22 on.
  const std::vector<Row> rows = {{0, 5},   {1, 6},   {2, 6},   {3, 7},  {10, 10},
                                 {12, 11}, {21, 15}, {22, 16}, {25, 16}};
  for (const Row& r : rows) {
    blk().scrollOffset = r.offset;
    UpdateScrollBar(1);
    EXPECT_EQ(bar().thumbRow, r.row) << r.offset;
    EXPECT_EQ(BarChar(r.row), 254) << r.offset;
    if (r.row != 5) {
      EXPECT_EQ(BarChar(5), 30);
    }
  }
}

// A bar that no block owns: it draws from the figures it is given.
TEST_F(ScrollTest, ABarStandsOnTheFiguresItIsGiven) {
  for (int r = 3; r <= 9; ++r) Con().At(r, 60) = Cell{'x', 7};
  ScrollBar b;
  b.Place(3, 8, 59, 5);  // window rows 4..8: the bar in column 60, rows 3..9
  b.Update(3, 0, true);  // total 5 > visible 4
  ASSERT_TRUE(b.shown);
  EXPECT_EQ(Con().At(3, 60).ch, 254);
  EXPECT_EQ(Con().At(9, 60).ch, 31);
  b.Update(3, 1, true);  // the last position: the thumb on the bottom end
  EXPECT_EQ(b.thumbRow, 9);
  EXPECT_EQ(Con().At(9, 60).ch, 254);
  EXPECT_EQ(Con().At(3, 60).ch, 30);
  b.Update(2, 0, true);  // total 4: no longer needed, what it covered comes back
  EXPECT_FALSE(b.shown);
  for (int r = 3; r <= 9; ++r) EXPECT_EQ(Con().At(r, 60).ch, 'x') << r;
  b.Update(3, 0, true);
  b.Update(3, 0, false);  // off screen: forgotten, nothing written back
  EXPECT_FALSE(b.shown);
  EXPECT_TRUE(b.covered.empty());
  EXPECT_EQ(Con().At(5, 60).ch, 177);
}

TEST_F(ScrollTest, LineDownAndUpMoveTheRows) {
  Fill(12);
  // Text typed but not stored moves with its line.
  Con().FastWrite(7, 22, "   ?      ", kComputedAttribute);
  ScrollLineDown(1);
  EXPECT_EQ(blk().scrollOffset, 1);
  EXPECT_EQ(ShownLine(1), 2);
  EXPECT_EQ(ShownLine(10), 11);
  EXPECT_EQ(Text(6, 22, 10), "   ?      ");
  EXPECT_EQ(bar().thumbRow, bar().ThumbRowFor(1));
  ScrollLineDown(1);
  ScrollLineDown(1);
  ScrollLineDown(1);
  ScrollLineDown(1);
  // Stops once two empty rows show below the last line.
  EXPECT_EQ(blk().scrollOffset, 4);
  EXPECT_EQ(ShownLine(8), 12);
  EXPECT_EQ(ShownLine(9), 0);
  ScrollLineUp(1);
  EXPECT_EQ(blk().scrollOffset, 3);
  EXPECT_EQ(ShownLine(1), 4);
  ScrollLineUp(1);
  ScrollLineUp(1);
  ScrollLineUp(1);
  ScrollLineUp(1);
  EXPECT_EQ(blk().scrollOffset, 0);
  EXPECT_EQ(ShownLine(1), 1);
  EXPECT_TRUE(rec.shown.empty());
}

TEST_F(ScrollTest, LineDownAtTheLastRoomShowsTheRoomMessage) {
  Fill(127);
  blk().scrollOffset = 117;  // 117 + 10 = 127
  DrawBlock(1);
  ScrollLineDown(1);
  EXPECT_EQ(blk().scrollOffset, 117);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Sorry - only room alotted for 127 lines in block.");
}

TEST_F(ScrollTest, PagesAreLimited) {
  Fill(30);
  std::vector<int> downs;
  for (int i = 0; i < 4; ++i) {
    ScrollPageDown(1);
    downs.push_back(blk().scrollOffset);
  }
  EXPECT_EQ(downs, (std::vector<int>{10, 20, 22, 22}));
  EXPECT_EQ(ShownLine(1), 23);
  EXPECT_EQ(ShownLine(8), 30);
  EXPECT_EQ(ShownLine(9), 0);
  std::vector<int> ups;
  for (int i = 0; i < 4; ++i) {
    ScrollPageUp(1);
    ups.push_back(blk().scrollOffset);
  }
  EXPECT_EQ(ups, (std::vector<int>{12, 2, 0, 0}));
  EXPECT_EQ(ShownLine(1), 1);

  // Near the end of the room: 127 - visible rows.
  Fill(127);
  blk().scrollOffset = 110;
  ScrollPageDown(1);
  EXPECT_EQ(blk().scrollOffset, 117);
}

TEST_F(ScrollTest, ScrollToFraction) {
  Fill(30);  // 30 - 10 + 2 = 22 positions
  struct Row {
    double f;
    int offset;
  };
  const std::vector<Row> rows = {{0, 0},   {1, 22},    {0.5, 11}, {0.25, 6},
                                 {0.1, 2}, {0.99, 22}, {0.02, 0}};
  for (const Row& r : rows) {
    ScrollToFraction(1, r.f);
    EXPECT_EQ(blk().scrollOffset, r.offset) << r.f;
    EXPECT_EQ(ShownLine(1), r.offset + 1) << r.f;
  }
  // Fewer lines than rows: the offset never goes below 0.
  ReleaseLines(1);
  Fill(3);
  ScrollToFraction(1, 0.7);
  EXPECT_EQ(blk().scrollOffset, 0);
  ScrollToFraction(1, 1);
  EXPECT_EQ(blk().scrollOffset, 0);
}

TEST_F(ScrollTest, ClicksBecomeKeys) {
  Fill(30);
  blk().scrollOffset = 10;
  UpdateScrollBar(1);  // thumb on row 10
  struct Row {
    uint16_t button;
    int row, col;
    Key key;
  };
  const std::vector<Row> rows = {
      {kMouseLeftCode, 5, 32, Key{0, 72}},   {kMouseLeftCode, 16, 32, Key{0, 80}},
      {kMouseLeftCode, 7, 32, Key{0, 73}},   {kMouseLeftCode, 14, 32, Key{0, 81}},
      {kMouseLeftCode, 10, 32, Key{}},       {kMouseLeftCode, 7, 31, Key{}},
      {kMouseLeftCode, 4, 32, Key{}},        {kMouseRightCode, 7, 32, Key{27, 1}},
      {kMouseRightCode, 20, 60, Key{27, 1}},
  };
  for (const Row& r : rows) {
    Key k = bar().MouseToKey(r.button, r.row, r.col);
    EXPECT_EQ(k, r.key) << r.row << "," << r.col;
  }
}

using Kind = InputEvent::Kind;

TEST_F(ScrollTest, HeldArrowsRepeatAtTheirRates) {
  Fill(60);
  // Down arrow held 350 ms: one step at once, then every 100 ms.
  Con().MoveMouse(16, 32);
  backend->Mouse(0, Kind::MouseDown, 16, 32);
  backend->Mouse(350, Kind::MouseUp, 16, 32);
  Con().PumpEvent(0);
  Con().FlushKeys();
  ASSERT_TRUE(Con().LeftButtonDown());
  int64_t start = backend->now;
  HandleScrollBarMouse(1, 16, 32);
  EXPECT_EQ(blk().scrollOffset, 4);
  EXPECT_EQ(backend->now - start, 350);
  // Up arrow held 450 ms: every 200 ms.
  backend->Mouse(backend->now, Kind::MouseDown, 5, 32);
  backend->Mouse(backend->now + 450, Kind::MouseUp, 5, 32);
  Con().PumpEvent(0);
  Con().FlushKeys();
  HandleScrollBarMouse(1, 5, 32);
  EXPECT_EQ(blk().scrollOffset, 1);
  // Held at the end of the room: one message, not one per repeat.
  Fill(127);
  blk().scrollOffset = 117;
  DrawBlock(1);
  backend->Mouse(backend->now, Kind::MouseDown, 16, 32);
  backend->Mouse(backend->now + 1000, Kind::MouseUp, 16, 32);
  Con().PumpEvent(0);
  HandleScrollBarMouse(1, 16, 32);
  EXPECT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(blk().scrollOffset, 117);
}

TEST_F(ScrollTest, TrackClicksPageAndTheThumbDrags) {
  Fill(30);
  // Presses at (pressRow, 32) and releases at (row, col) 50 ms later.
  auto click = [&](int pressRow, int row, int col) {
    int64_t t = backend->now;
    backend->Mouse(t, Kind::MouseDown, pressRow, 32);
    backend->Mouse(t + 20, Kind::MouseMove, (pressRow + row) / 2, 32);
    backend->Mouse(t + 50, Kind::MouseUp, row, col);
    Con().PumpEvent(0);
    ASSERT_TRUE(Con().LeftButtonDown());
    HandleScrollBarMouse(1, pressRow, 32);
    EXPECT_FALSE(Con().LeftButtonDown());
  };
  // Released below the thumb: a page down.
  click(12, 12, 32);
  EXPECT_EQ(blk().scrollOffset, 10);
  // Released off the bar: nothing.
  click(6, 6, 40);
  EXPECT_EQ(blk().scrollOffset, 10);
  // Above the thumb: a page up.
  click(7, 7, 32);
  EXPECT_EQ(blk().scrollOffset, 0);
  click(12, 12, 32);
  // Dragging the thumb from row 10 to row 14: fraction (14 - 5) / 11.
  ASSERT_EQ(bar().thumbRow, 10);
  click(10, 14, 32);
  EXPECT_EQ(blk().scrollOffset, 18);  // 9/11 * 22 = 18
  // Dragged above the top end: the first line.
  click(bar().thumbRow, 2, 32);
  EXPECT_EQ(blk().scrollOffset, 0);
}

// A release can be lost (a focus change, a multiplexer): a key ends the
// hold of the thumb or the track, scrolls nothing and is read next.
TEST_F(ScrollTest, AKeyEndsAHoldWhoseReleaseNeverComes) {
  Fill(30);
  blk().scrollOffset = 10;
  DrawBlock(1);
  ASSERT_EQ(bar().thumbRow, 10);
  // On the thumb, and on the track below it; a release at row 7 would drag
  // the thumb or page up.
  for (const int pressRow : {10, 14}) {
    SCOPED_TRACE(pressRow);
    const int64_t t = backend->now;
    backend->Mouse(t, Kind::MouseDown, pressRow, 32);
    Con().PumpEvent(0);
    Con().FlushKeys();  // the press as the dispatcher has read it
    backend->Mouse(t + 20, Kind::MouseMove, 7, 32);
    InputEvent key;
    key.kind = Kind::Key;
    key.key = Key{'x', 45};
    backend->events.push_back({t + 40, key});
    EXPECT_NO_THROW(HandleScrollBarMouse(1, pressRow, 32)) << "the hold waited past the key";
    EXPECT_FALSE(Con().LeftButtonDown());
    EXPECT_EQ(blk().scrollOffset, 10);
    EXPECT_EQ(Con().ReadKey(), (Key{'x', 45}));
  }
  // The down arrow held with a key at 250 ms: a line at once and one at 100
  // and at 200 ms, then no more.
  const int64_t t = backend->now;
  backend->Mouse(t, Kind::MouseDown, 16, 32);
  Con().PumpEvent(0);
  Con().FlushKeys();
  InputEvent key;
  key.kind = Kind::Key;
  key.key = Key{'x', 45};
  backend->events.push_back({t + 250, key});
  HandleScrollBarMouse(1, 16, 32);
  EXPECT_EQ(blk().scrollOffset, 13);
  EXPECT_FALSE(Con().LeftButtonDown());
  EXPECT_EQ(Con().ReadKey(), (Key{'x', 45}));
}

}  // namespace
}  // namespace qu
