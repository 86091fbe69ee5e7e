/*
 * Shows what a back end delivers. RunKeyEcho polls the shift state, redraws when something has
 * changed, then waits up to 100 ms for an event, which KeyEchoLine turns into a line of text. The
 * latest lines sit in a queue that fills the rows below the header, oldest on top. The loop ends
 * on Ctrl-C; RunTerminalKeyEcho runs it on a terminal back end it opens itself.
 */
#include "shell/console/keyecho.h"

#include <cstdio>
#include <deque>

#include "shell/console/terminal.h"

namespace qu {
namespace {

constexpr int kFirstLogRow = 4;
constexpr Key kCtrlC{3, 46};

// Fills the whole row, counted from 1: text past kCols is cut and shorter text is padded with
// blanks, so nothing of the row's former text stays.
void Put(Frame& f, int row, std::string_view text) {
  for (int c = 1; c <= kCols; ++c)
    f.cells[row - 1][c - 1] =
        Cell{static_cast<uint8_t>(c <= static_cast<int>(text.size()) ? text[c - 1] : ' '), 7};
}

}  // namespace

std::string KeyEchoLine(const InputEvent& ev) {
  char buf[160];
  switch (ev.kind) {
    case InputEvent::Kind::Key:
      std::snprintf(buf, sizeof buf, "KEY ch=%d scan=%d shifts=%d", ev.key.ch, ev.key.scan,
                    ev.shifts);
      return buf;
    case InputEvent::Kind::MouseDown:
    case InputEvent::Kind::MouseUp:
    case InputEvent::Kind::MouseMove: {
      const char* what = ev.kind == InputEvent::Kind::MouseDown ? "down"
                         : ev.kind == InputEvent::Kind::MouseUp ? "up"
                                                                : "move";
      std::snprintf(buf, sizeof buf, "MOUSE %s row=%d col=%d button=%d shifts=%d", what, ev.row,
                    ev.col, ev.button, ev.shifts);
      return buf;
    }
    case InputEvent::Kind::Paste: {
      // len counts the whole paste, while the line itself is cut to kCols; a byte outside
      // printable ASCII shows as a dot.
      std::string s = "PASTE len=" + std::to_string(ev.text.size()) + " text=";
      for (unsigned char c : ev.text) s += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
      return s.substr(0, kCols);
    }
    case InputEvent::Kind::None:
      break;
  }
  return "NONE";
}

int RunKeyEcho(ConsoleBackend& backend) {
  Frame f;
  f.cursorShape = CursorShape::Hidden;
  Put(f, 1, "Key echo: every key shows as its PC pair (character, scan code). Ctrl-C ends.");
  std::deque<std::string> log;
  int polled = -2;
  bool changed = true;
  for (;;) {
    int now = backend.PolledShiftState();
    if (now != polled) {
      polled = now;
      Put(f, 2, "SHIFTSTATE " + std::to_string(polled));
      changed = true;
    }
    if (changed) {
      for (int r = kFirstLogRow; r <= kRows; ++r) {
        size_t i = static_cast<size_t>(r - kFirstLogRow);
        Put(f, r, i < log.size() ? log[i] : std::string());
      }
      backend.Present(f);
      changed = false;
    }
    InputEvent ev;
    // Wake now and then to show the polled shift state.
    if (!backend.WaitEvent(ev, 100)) continue;
    // With 25 rows the log keeps 25 - 4 + 1 = 22 lines; older ones drop off the front.
    log.push_back(KeyEchoLine(ev));
    while (log.size() > static_cast<size_t>(kRows - kFirstLogRow + 1)) log.pop_front();
    changed = true;
    if (ev.kind == InputEvent::Kind::Key && ev.key == kCtrlC) break;
  }
  return 0;
}

}  // namespace qu

namespace qu {

int RunTerminalKeyEcho() {
  std::string error;
  auto term = TerminalBackend::Open({}, &error);
  if (!term) {
    std::fprintf(stderr, "qu2 --key-echo: %s\n", error.c_str());
    return 1;
  }
  return RunKeyEcho(*term);
}

}  // namespace qu
