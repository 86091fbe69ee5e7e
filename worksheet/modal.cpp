#include "worksheet/modal.h"

#include <optional>
#include <vector>

#include "worksheet/windows.h"

namespace qu {
namespace {

// The picture with the cursor, its shape, the attribute, the text and mouse
// windows and the pointer's visibility. The windows come back as they were
// rather than as the level's rectangle, so a framed window keeps its longer
// text window.
struct ScreenState {
  std::vector<Cell> cells;
  Rect window, mouseWindow;
  int row, col;
  CursorShape shape;
  uint8_t attr;
  bool pointer;

  ScreenState() : cells(size_t(kRows) * kCols) {
    Console& con = Con();
    for (int r = 1; r <= kRows; ++r) con.ReadCells(r, 1, kCols, &cells[size_t(r - 1) * kCols]);
    window = con.Window();
    mouseWindow = con.MouseWindow();
    row = con.CursorRow();
    col = con.CursorCol();
    shape = con.GetCursorShape();
    attr = con.TextAttr();
    pointer = con.MouseShown();
  }
  void Put() const {
    Console& con = Con();
    for (int r = 1; r <= kRows; ++r) con.WriteCells(r, 1, kCols, &cells[size_t(r - 1) * kCols]);
    con.SetWindow(window);
    con.ConfineMouse(mouseWindow);
    con.SetTextAttr(attr);
    con.SetCursor(row, col);
    con.SetCursorShape(shape);
    if (pointer)
      con.ShowMouse();
    else
      con.HideMouse();
  }
};

bool IsButton(Key k) { return k.code() == kMouseLeftCode || k.code() == kMouseRightCode; }

Key ReadWithButtons() {
  Console& con = Con();
  if (!con.MousePresent()) return con.ReadKey();
  const bool shown = con.MouseShown();
  con.ShowMouse();
  Key k = con.ReadKeyOrButton();
  if (!shown) con.HideMouse();
  return k;
}

}  // namespace

ModalEvent NextModalEvent() {
  Console& con = Con();
  ModalEvent in;
  for (;;) {
    const int row = con.MouseRow(), col = con.MouseCol();
    const bool left = con.LeftButtonDown(), right = con.RightButtonDown();
    bool got = con.PumpEvent(0);
    if (!got) {
      // Nothing more is waiting, so looking at the queue fetches nothing.
      if (con.KeyOrButtonPressed()) {
        in.hasKey = true;
        in.key = con.ReadKeyOrButton();
        return in;
      }
      got = con.PumpEvent(-1);
      if (!got) continue;
    }
    const bool pressed = (!left && con.LeftButtonDown()) || (!right && con.RightButtonDown());
    const bool released = (left && !con.LeftButtonDown()) || (right && !con.RightButtonDown());
    in.moved = con.MouseRow() != row || con.MouseCol() != col;
    if (released && !pressed) {
      if (in.moved) return in;
      continue;
    }
    if (in.moved && !pressed) return in;
    // A key or a press: the queue now holds it.
    if (con.KeyOrButtonPressed()) {
      in.hasKey = true;
      in.key = con.ReadKeyOrButton();
    }
    if (in.hasKey || in.moved) return in;
  }
}

ModalStep Modal::Take(Key k) {
  Console& con = Con();
  if (k.code() == kPasteCode) return OnPaste(con.PastedText());
  if (!IsButton(k) && (con.LeftButtonDown() || con.RightButtonDown())) con.ForgetButtons();
  return OnKey(k);
}

ModalStep Modal::OnEvent(const ModalEvent& in) {
  ModalStep step = in.moved ? OnMove() : ModalStep::kStay;
  if (step == ModalStep::kStay && in.hasKey) step = Take(in.key);
  return step;
}

void RunModal(Modal& modal) {
  Console& con = Con();
  const int level = WindowLevel();
  std::optional<ScreenState> saved;
  if (modal.Restore() == ModalRestore::kScreen) saved.emplace();
  ModalStep step = modal.Open();
  while (step == ModalStep::kStay) {
    switch (modal.Input()) {
      case ModalInput::kKeys: step = modal.Take(con.ReadKey()); break;
      case ModalInput::kButtons: step = modal.Take(ReadWithButtons()); break;
      case ModalInput::kEvents: step = modal.OnEvent(NextModalEvent()); break;
    }
  }
  while (WindowLevel() > level) CloseWindow();
  if (saved) saved->Put();
}

}  // namespace qu
