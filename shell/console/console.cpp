/*
 * Keeps the screen, cursor, text window, pointer and key queue in memory, and uses a back end only
 * to show frames, fetch events, ring and tell time. Drawing changes the frame alone; it becomes
 * visible when a wait, a delay or an explicit call presents it. Input goes the other way: events
 * are fetched, applied to the pointer and button state, and keys, pastes and presses are queued
 * until a reader takes them. Positions are 1-based for callers and become 0-based only when the
 * cell array is indexed. One installed instance serves the program.
 */
#include "shell/console/console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "shell/console/cp437.h"

namespace qu {
namespace {

bool OnScreen(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }

// Comparing raw bytes works because a Cell is two single bytes with no padding between them.
bool SameFrame(const Frame& a, const Frame& b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursorRow == b.cursorRow &&
         a.cursorCol == b.cursorCol && a.cursorShape == b.cursorShape;
}

// The holder is created on first use, and returned by reference so that InstallConsole can swap
// its content.
std::unique_ptr<Console>& Installed() {
  static std::unique_ptr<Console> c;
  return c;
}

}  // namespace

std::string DumpFrame(const Frame& f, bool attrs) {
  std::string s;
  // Allows three UTF-8 bytes per glyph plus a newline per row, 25 * 241 = 6025 bytes, and twice
  // that with attributes, so the string need not regrow.
  s.reserve(kRows * (kCols * 3 + 1) * (attrs ? 2 : 1));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) s += Utf8OfCp437(f.cells[r][c].ch);
    s += '\n';
  }
  if (attrs) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        // High digit first: attribute 0x1F is written as "1F".
        s += kHex[f.cells[r][c].attr >> 4];
        s += kHex[f.cells[r][c].attr & 15];
      }
      s += '\n';
    }
  }
  return s;
}

Console::Console(std::unique_ptr<ConsoleBackend> backend) : backend_(std::move(backend)) {}

// --- screen buffer ---

Cell& Console::At(int row, int col) {
  // Writes through a bad position land here instead of outside the screen.
  static Cell scratch;
  if (!OnScreen(row, col)) {
    // Blanked on each bad access so that an earlier stray write is not read back. All bad
    // positions share this one cell.
    scratch = Cell{};
    return scratch;
  }
  return frame_.cells[row - 1][col - 1];
}

// Clips instead of wrapping, and ignores the window and cursor. Characters left of column 1 are
// used up unseen: "ABCD" at column -1 shows C in column 1 and D in column 2.
void Console::FastWrite(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (char ch : text) {
    if (col > kCols) break;
    if (col >= 1) frame_.cells[row - 1][col - 1] = Cell{static_cast<uint8_t>(ch), attr};
    ++col;
  }
}

void Console::VerticalWrite(int row, int col, std::string_view text, uint8_t attr) {
  if (col < 1 || col > kCols) return;
  for (char ch : text) {
    if (row > kRows) break;
    if (row >= 1) frame_.cells[row - 1][col - 1] = Cell{static_cast<uint8_t>(ch), attr};
    ++row;
  }
}

// Markers do not nest. While attrs[1] is active, a 2 switches to attrs[2], and the next 2 goes
// back to attrs[0], not attrs[1].
void Console::AttrSetWrite(int row, int col, std::string_view text, const uint8_t attrs[4]) {
  int slot = 0;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 1 && c <= 3) {
      slot = (slot == c) ? 0 : c;
      continue;
    }
    if (row >= 1 && row <= kRows && col >= 1 && col <= kCols)
      frame_.cells[row - 1][col - 1] = Cell{c, attrs[slot]};
    ++col;
  }
}

void Console::ChangeAttribute(int row, int col, int count, uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (int i = 0; i < count; ++i, ++col)
    if (col >= 1 && col <= kCols) frame_.cells[row - 1][col - 1].attr = attr;
}

// Works on a linear position, which is what carries a run over the row end: row 1, column 79,
// count 4 gives positions 78 to 81, so columns 79 and 80 of row 1, then 1 and 2 of row 2. The
// caller provides room for count cells.
void Console::ReadCells(int row, int col, int count, Cell* out) const {
  long pos = long(row - 1) * kCols + (col - 1);
  for (int i = 0; i < count; ++i, ++pos)
    out[i] = (pos >= 0 && pos < long(kRows) * kCols) ? frame_.cells[pos / kCols][pos % kCols] : Cell{};
}

// Cells that fall off the screen are skipped but still use up their entry of in, so the rest keep
// their places.
void Console::WriteCells(int row, int col, int count, const Cell* in) {
  long pos = long(row - 1) * kCols + (col - 1);
  for (int i = 0; i < count; ++i, ++pos)
    if (pos >= 0 && pos < long(kRows) * kCols) frame_.cells[pos / kCols][pos % kCols] = in[i];
}

// Columns off the row add nothing, so the result can be shorter than count.
std::string Console::ReadText(int row, int col, int count) const {
  std::string s;
  if (row < 1 || row > kRows) return s;
  for (int i = 0; i < count; ++i, ++col)
    if (col >= 1 && col <= kCols) s += static_cast<char>(frame_.cells[row - 1][col - 1].ch);
  return s;
}

uint8_t Console::AttrAtCursor() const {
  if (!OnScreen(frame_.cursorRow, frame_.cursorCol)) return textAttr_;
  return frame_.cells[frame_.cursorRow - 1][frame_.cursorCol - 1].attr;
}

void Console::SaveScreen(std::vector<Cell>& out) const {
  out.assign(&frame_.cells[0][0], &frame_.cells[0][0] + kRows * kCols);
}

// A short vector restores only the leading cells and extra entries are ignored. Cursor, window and
// text attribute are not part of a saved screen.
void Console::RestoreScreen(const std::vector<Cell>& in) {
  size_t n = std::min<size_t>(in.size(), size_t(kRows) * kCols);
  std::copy(in.begin(), in.begin() + long(n), &frame_.cells[0][0]);
}

// --- text window ---

void Console::SetWindow(const Rect& r) {
  Rect w{std::clamp(r.left, 1, kCols), std::clamp(r.top, 1, kRows), std::clamp(r.right, 1, kCols),
         std::clamp(r.bottom, 1, kRows)};
  // An inverted rectangle leaves the old window and cursor as they were. The other window code
  // relies on left <= right and top <= bottom.
  if (w.left > w.right || w.top > w.bottom) return;
  window_ = w;
  SetCursor(w.top, w.left);
}

void Console::ClearWindow() {
  for (int r = window_.top; r <= window_.bottom; ++r)
    for (int c = window_.left; c <= window_.right; ++c) frame_.cells[r - 1][c - 1] = Cell{' ', textAttr_};
  SetCursor(window_.top, window_.left);
}

void Console::ClearToEol() {
  int r = frame_.cursorRow;
  if (r < window_.top || r > window_.bottom) return;
  for (int c = std::max(frame_.cursorCol, window_.left); c <= window_.right; ++c)
    frame_.cells[r - 1][c - 1] = Cell{' ', textAttr_};
}

// A target outside the window is ignored, not clamped. With the window's corner at row 5, column
// 10, GotoXY(3, 2) goes to row 6, column 12.
void Console::GotoXY(int col, int row) {
  int r = window_.top + row - 1, c = window_.left + col - 1;
  if (row < 1 || col < 1 || r > window_.bottom || c > window_.right) return;
  SetCursor(r, c);
}

// Can be below 1 or past the window's width, since SetCursor is bound by the screen and not by the
// window.
int Console::WhereX() const { return frame_.cursorCol - window_.left + 1; }
int Console::WhereY() const { return frame_.cursorRow - window_.top + 1; }

// Row r counts from 1, so cells[r] is already the row below it. A one-row window skips the copy
// and is just blanked.
void Console::ScrollWindowUp() {
  for (int r = window_.top; r < window_.bottom; ++r)
    for (int c = window_.left; c <= window_.right; ++c) frame_.cells[r - 1][c - 1] = frame_.cells[r][c - 1];
  for (int c = window_.left; c <= window_.right; ++c) frame_.cells[window_.bottom - 1][c - 1] = Cell{' ', textAttr_};
}

void Console::PutChar(uint8_t ch) {
  // SetCursor may have left the cursor outside the window, so output first pulls it back in.
  int r = std::clamp(frame_.cursorRow, window_.top, window_.bottom);
  int c = std::clamp(frame_.cursorCol, window_.left, window_.right);
  // Keeps the column, so a line feed alone moves straight down.
  auto newLine = [&] {
    if (r == window_.bottom)
      ScrollWindowUp();
    else
      ++r;
  };
  switch (ch) {
    case 7: Beep(); break;
    case 8:
      if (c > window_.left) --c;
      break;
    case 10: newLine(); break;
    case 13: c = window_.left; break;
    default:
      frame_.cells[r - 1][c - 1] = Cell{ch, textAttr_};
      // The wrap happens as soon as the last column is filled, so a character in the window's
      // bottom right cell scrolls the window at once.
      if (c == window_.right) {
        c = window_.left;
        newLine();
      } else {
        ++c;
      }
  }
  frame_.cursorRow = r;
  frame_.cursorCol = c;
}

void Console::Write(std::string_view text) {
  for (char ch : text) PutChar(static_cast<uint8_t>(ch));
}

// Text that exactly fills a row has already wrapped, so the line feed here leaves an empty row
// after it.
void Console::WriteLn(std::string_view text) {
  Write(text);
  PutChar(13);
  PutChar(10);
}

void Console::SetCursor(int row, int col) {
  frame_.cursorRow = std::clamp(row, 1, kRows);
  frame_.cursorCol = std::clamp(col, 1, kCols);
}

// --- input ---

void Console::ClampMouse() {
  // std::clamp needs ordered bounds; ConfineMouse and RestoreMouseState refuse inverted windows to
  // keep them so.
  mouseRow_ = std::clamp(mouseRow_, mouseWindow_.top, mouseWindow_.bottom);
  mouseCol_ = std::clamp(mouseCol_, mouseWindow_.left, mouseWindow_.right);
}

// Button state changes when the event is applied, not when the queued press is read, so a button
// may be up again by the time its press is taken. Moves and releases queue nothing, and a middle
// button only moves the pointer.
void Console::Apply(const InputEvent& ev) {
  switch (ev.kind) {
    case InputEvent::Kind::Key: keys_.push_back({ev.key, ev.shifts, false, {}}); break;
    case InputEvent::Kind::Paste:
      // One item, so pasted letters never reach anyone as command keys.
      if (!ev.text.empty()) keys_.push_back({Key::FromCode(kPasteCode), 0, false, ev.text});
      break;
    case InputEvent::Kind::MouseDown:
    case InputEvent::Kind::MouseUp:
    case InputEvent::Kind::MouseMove: {
      mouseRow_ = ev.row;
      mouseCol_ = ev.col;
      ClampMouse();
      bool down = ev.kind == InputEvent::Kind::MouseDown;
      if (ev.kind == InputEvent::Kind::MouseMove) break;
      if (ev.button == 0) leftDown_ = down;
      if (ev.button == 1) rightDown_ = down;
      if (down && ev.button <= 1)
        keys_.push_back(
            {Key::FromCode(ev.button == 0 ? kMouseLeftCode : kMouseRightCode), ev.shifts, true, {}});
      break;
    }
    case InputEvent::Kind::None: break;
  }
}

bool Console::Wait(InputEvent& ev, int timeoutMs) {
  // A poll shows only a changed screen, so tight polling loops stay cheap.
  if (timeoutMs != 0 || !everPresented_ || !SameFrame(frame_, presented_)) Present();
  // Clears what the previous event left, such as paste text, before the back end fills it in.
  ev = InputEvent{};
  return backend_->WaitEvent(ev, timeoutMs);
}

void Console::Poll() {
  InputEvent ev;
  while (Wait(ev, 0)) Apply(ev);
}

bool Console::HasPending(bool wantButtons) {
  if (wantButtons) return !keys_.empty();
  return std::any_of(keys_.begin(), keys_.end(), [](const Pending& p) { return !p.button; });
}

// Serves the queue first and fetches events only when it is empty. A timeout of -1 waits until
// something arrives and 0 only polls.
bool Console::NextKeyOrButton(Key& out, bool wantButtons, int timeoutMs) {
  const int64_t deadline = timeoutMs > 0 ? backend_->NowMs() + timeoutMs : 0;
  for (;;) {
    while (!keys_.empty()) {
      Pending p = keys_.front();
      keys_.pop_front();
      if (p.button && !wantButtons) continue;  // a plain key read passes clicks by
      eventShifts_ = p.shifts;
      out = p.key;
      if (out.code() == kPasteCode) pasted_ = std::move(p.text);
      return true;
    }
    int wait = timeoutMs;
    if (timeoutMs > 0) {
      // Measured against a fixed deadline, so events that yield no key do not extend the wait:
      // with 500 ms allowed, a mouse move after 200 ms leaves 300.
      int64_t left = deadline - backend_->NowMs();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    InputEvent ev;
    if (!Wait(ev, wait)) {
      if (timeoutMs >= 0) return false;
      continue;
    }
    Apply(ev);
  }
}

// Waiting clicks do not count but stay queued; a later ReadKey drops those ahead of its key.
bool Console::KeyPressed() {
  if (HasPending(false)) return true;
  Poll();
  return HasPending(false);
}

bool Console::KeyOrButtonPressed() {
  if (HasPending(true)) return true;
  Poll();
  return HasPending(true);
}

Key Console::ReadKey() {
  Key k;
  NextKeyOrButton(k, false, -1);
  return k;
}

Key Console::ReadKeyOrButton() {
  Key k;
  NextKeyOrButton(k, true, -1);
  return k;
}

// Takes nothing off the queue: a key or press that arrives here remains for the next read.
bool Console::PumpEvent(int timeoutMs) {
  InputEvent ev;
  if (!Wait(ev, timeoutMs)) return false;
  Apply(ev);
  return true;
}

void Console::FlushKeys() { keys_.clear(); }

void Console::DiscardTypedAhead() {
  // Bounded, so input that keeps coming cannot hold the program here.
  constexpr int kMostEvents = 1 << 16;
  if (backend_->InputIsTyped()) {
    InputEvent ev;
    for (int i = 0; i < kMostEvents && backend_->WaitEvent(ev, 0); ++i) {
      // Applied so that the pointer and buttons stay true; any press this queues is removed by the
      // clear below.
      if (ev.kind == InputEvent::Kind::MouseDown || ev.kind == InputEvent::Kind::MouseUp ||
          ev.kind == InputEvent::Kind::MouseMove)
        Apply(ev);
      ev = InputEvent{};
    }
  }
  keys_.clear();
}

// Lock and insert bits come from SetToggles, held modifiers from the back end or the last key
// read. Toggles 0x80 with Ctrl (4) held give 0x84.
uint8_t Console::ShiftState() {
  int polled = backend_->PolledShiftState();
  uint8_t held = polled >= 0 ? static_cast<uint8_t>(polled & 0x0F) : static_cast<uint8_t>(eventShifts_ & 0x0F);
  return static_cast<uint8_t>((toggles_ & 0xF0) | held);
}

void Console::SetToggles(uint8_t toggles) { toggles_ = toggles & 0xF0; }

void Console::PushKey(Key k) { keys_.push_front({k, 0, false, {}}); }

// --- mouse ---

bool Console::MousePresent() { return backend_->MousePresent(); }

void Console::MoveMouse(int row, int col) {
  mouseRow_ = row;
  mouseCol_ = col;
  ClampMouse();
}

void Console::ConfineMouse(const Rect& r) {
  Rect w{std::clamp(r.left, 1, kCols), std::clamp(r.top, 1, kRows), std::clamp(r.right, 1, kCols),
         std::clamp(r.bottom, 1, kRows)};
  if (w.left > w.right || w.top > w.bottom) return;
  mouseWindow_ = w;
  ClampMouse();
}

namespace {
constexpr size_t kMouseStateBytes = 8;
}

size_t Console::MouseStateSize() const { return kMouseStateBytes; }

void Console::SaveMouseState(std::vector<uint8_t>& buf) const {
  // A byte each is enough, as rows and columns stay within 80. The order must match
  // RestoreMouseState.
  buf = {static_cast<uint8_t>(mouseRow_),          static_cast<uint8_t>(mouseCol_),
         static_cast<uint8_t>(mouseShown_),        static_cast<uint8_t>(mouseWindow_.left),
         static_cast<uint8_t>(mouseWindow_.top),   static_cast<uint8_t>(mouseWindow_.right),
         static_cast<uint8_t>(mouseWindow_.bottom), 0};
}

void Console::RestoreMouseState(const std::vector<uint8_t>& buf) {
  if (buf.size() < kMouseStateBytes) return;
  Rect w{buf[3], buf[4], buf[5], buf[6]};
  if (w.left < 1 || w.top < 1 || w.right > kCols || w.bottom > kRows || w.left > w.right || w.top > w.bottom)
    return;  // not a buffer this console saved
  // Set before MoveMouse, which clamps the pointer to the current mouse window.
  mouseWindow_ = w;
  mouseShown_ = buf[2] != 0;
  MoveMouse(buf[0], buf[1]);
}

// --- sound, clock ---

void Console::Sound(int hz) {
  // A terminal has one bell: a tone starting is one beep.
  if (hz > 0 && !sounding_) Ring();
  // Stays set until NoSound or a frequency of 0, so a run of changing tones rings once.
  sounding_ = hz > 0;
}

void Console::Ring() {
  // Terminals queue their bells: a burst would ring on long after the keys
  // that caused it.
  constexpr int64_t kBellMs = 100;
  const int64_t now = backend_->NowMs();
  // rung_ lets the first bell through even when the clock starts near 0. After a bell at 1000 ms,
  // one at 1050 is dropped and one at 1100 rings; dropped requests do not restart the interval.
  if (rung_ && now - rungAtMs_ < kBellMs) return;
  rung_ = true;
  rungAtMs_ = now;
  backend_->Beep();
}

void Console::NoSound() { sounding_ = false; }

void Console::Delay(int ms) {
  if (ms <= 0) return;
  // Shown first so that what was drawn is visible during the pause.
  Present();
  backend_->Sleep(ms);
}

void Console::Beep() { Ring(); }
int64_t Console::TimeOfDayHundredths() { return backend_->TimeOfDayHundredths(); }
int64_t Console::NowMs() { return backend_->NowMs(); }
CivilDate Console::Today() { return backend_->Today(); }

// Appends each screen, without attributes, to the file named by QU2_PRN. With the variable unset
// or empty, or the file not opening, nothing is written and the caller is not told.
void Console::PrintScreen() {
  const char* path = std::getenv("QU2_PRN");
  if (!path || !*path) return;
  std::ofstream f(path, std::ios::binary | std::ios::app);
  if (f) f << DumpFrame(frame_, false);
}

void Console::Present() {
  backend_->Present(frame_);
  // The copy lets Wait skip presenting an unchanged frame while polling.
  presented_ = frame_;
  everPresented_ = true;
}

// --- the one console ---

Console& Con() {
  auto& c = Installed();
  // Code that draws or reads keys with no console is a wiring fault: an
  // invented console would swallow its output and make it look like it ran.
  if (!c) throw std::logic_error("Con() called with no console installed");
  return *c;
}

std::unique_ptr<Console> InstallConsole(std::unique_ptr<Console> c) {
  // Moved out first, since assigning over the holder would destroy the old console. The caller now
  // owns it, and references from Con() to it last only as long as that pointer. Passing null
  // leaves no console installed.
  std::unique_ptr<Console> previous = std::move(Installed());
  Installed() = std::move(c);
  return previous;
}

bool HasConsole() { return Installed() != nullptr; }

}  // namespace qu
