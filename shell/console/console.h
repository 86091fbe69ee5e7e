// The one 80 x 25 screen of character (code page 437) and attribute bytes,
// with the keyboard, mouse, sound and clock services the program uses.
// Everything draws into the buffer; a back end (terminal or headless) shows
// it and supplies input. Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qu {

constexpr int kRows = 25;
constexpr int kCols = 80;

// A key as the PC keyboard gives it: character code, and scan code.
// Extended keys (function, cursor, Alt) have ch == 0.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  constexpr uint16_t code() const { return static_cast<uint16_t>(ch | (scan << 8)); }
  static constexpr Key FromCode(uint16_t c) { return Key{uint8_t(c & 0xFF), uint8_t(c >> 8)}; }
  constexpr bool operator==(const Key&) const = default;
};

// Mouse buttons read through the key interface.
constexpr uint16_t kMouseLeftCode = 0xEF00;
constexpr uint16_t kMouseRightCode = 0xEE00;
// A bracketed paste read through the key interface as one key; its text is
// then Console::PastedText(). Readers that do not know it pass it by.
constexpr uint16_t kPasteCode = 0xED00;

// Shift-state bits.
enum ShiftBits : uint8_t {
  kRightShift = 1,
  kLeftShift = 2,
  kCtrl = 4,
  kAlt = 8,
  kScrollLock = 16,
  kNumLock = 32,
  kCapsLock = 64,
  kInsertState = 128,
};

enum class CursorShape { Normal, Block, Hidden };

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  constexpr bool operator==(const Cell&) const = default;
};

struct Rect {
  int left = 1, top = 1, right = kCols, bottom = kRows;
  constexpr bool operator==(const Rect&) const = default;
};

struct Frame {
  Cell cells[kRows][kCols];
  int cursorRow = 1, cursorCol = 1;  // absolute
  CursorShape cursorShape = CursorShape::Normal;
};

// 25 lines of 80 glyphs (UTF-8), each ending "\n"; with attrs followed by
// 25 lines of 80 two-digit upper-case hex attribute bytes. The headless dumps
// and the print-screen file hold this.
std::string DumpFrame(const Frame& f, bool attrs);

// One input event from a back end.
struct InputEvent {
  enum class Kind { None, Key, MouseDown, MouseUp, MouseMove, Paste };
  Kind kind = Kind::None;
  Key key;            // Kind::Key
  uint8_t shifts = 0;  // modifiers held at the event (ShiftBits 1..8)
  int row = 0, col = 0;  // mouse position in cells, from 1
  int button = 0;        // 0 left, 1 right, 2 middle
  std::string text;      // Kind::Paste (CP437 bytes)
};

struct CivilDate {
  int year = 1900, month = 1, day = 1;
};

// What a back end must provide. The console keeps all screen state; the
// back end shows frames and delivers input and time.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Show this frame (the back end may throttle or diff).
  virtual void Present(const Frame& frame) = 0;
  // Wait up to timeoutMs (-1 forever, 0 poll) for an event. False on timeout.
  // A back end that has no more input (headless script ended) may end the
  // program through ConsoleInputExhausted.
  virtual bool WaitEvent(InputEvent& ev, int timeoutMs) = 0;
  // Milliseconds since an arbitrary start (monotonic).
  virtual int64_t NowMs() = 0;
  // Local time of day in hundredths of a second since midnight.
  virtual int64_t TimeOfDayHundredths() = 0;
  virtual CivilDate Today() = 0;
  virtual void Sleep(int ms) = 0;
  virtual void Beep() = 0;
  // Shift state polled now; -1 when the back end cannot tell (then the
  // modifiers of the last event are used).
  virtual int PolledShiftState() { return -1; }
  virtual bool MousePresent() { return true; }
  // True when input waiting here was typed ahead by a person (a terminal),
  // so that a refusal may drop it; a script's keys are meant to be read.
  virtual bool InputIsTyped() const { return false; }
};

// Thrown by a back end when scripted input runs out; the program's entry
// catches it, dumps the final screen and ends with code 0.
struct ConsoleInputExhausted {};

class Console {
 public:
  explicit Console(std::unique_ptr<ConsoleBackend> backend);
  ConsoleBackend& Backend() { return *backend_; }

  // --- screen buffer (absolute coordinates) ---
  Cell& At(int row, int col);
  const Frame& Screen() const { return frame_; }
  void FastWrite(int row, int col, std::string_view text, uint8_t attr);
  void VerticalWrite(int row, int col, std::string_view text, uint8_t attr);
  // Characters 1, 2, 3 take no column and switch to attrs[1..3]; the same
  // character again switches back to attrs[0].
  void AttrSetWrite(int row, int col, std::string_view text, const uint8_t attrs[4]);
  void ChangeAttribute(int row, int col, int count, uint8_t attr);
  // Runs of cells in screen memory order: a run that passes column 80 goes
  // on at column 1 of the next row, and stops at the end of the screen
  // (cells read from past the end come back blank).
  void ReadCells(int row, int col, int count, Cell* out) const;
  void WriteCells(int row, int col, int count, const Cell* in);
  // The characters of a run on one row, cut at the row's end.
  std::string ReadText(int row, int col, int count) const;
  uint8_t AttrAtCursor() const;
  void SaveScreen(std::vector<Cell>& out) const;   // 2000 cells
  void RestoreScreen(const std::vector<Cell>& in);

  // --- text window and text output (window-relative cursor) ---
  void SetWindow(const Rect& r);
  Rect Window() const { return window_; }
  void ClearWindow();  // in the current text attribute
  void ClearToEol();  // cursor to the window's right edge; cursor stays
  void GotoXY(int col, int row);  // relative to the window
  int WhereX() const;
  int WhereY() const;
  void SetTextAttr(uint8_t a) { textAttr_ = a; }
  uint8_t TextAttr() const { return textAttr_; }
  // Wraps at the window's right edge and scrolls the window at its bottom;
  // CR, LF, BS and BEL act as on a teletype.
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});

  // --- cursor (absolute) ---
  void SetCursor(int row, int col);
  int CursorRow() const { return frame_.cursorRow; }
  int CursorCol() const { return frame_.cursorCol; }
  void SetCursorShape(CursorShape s) { frame_.cursorShape = s; }
  CursorShape GetCursorShape() const { return frame_.cursorShape; }

  // --- video mode ---
  bool ColorMode() const { return colorMode_; }
  void SetColorMode(bool c) { colorMode_ = c; }
  bool SnowSuppression() const { return snow_; }
  void SetSnowSuppression(bool s) { snow_ = s; }

  // --- keyboard ---
  bool KeyPressed();  // a key (not a button) is waiting
  bool KeyOrButtonPressed();
  Key ReadKey();  // blocks; mouse events are consumed only as position/buttons
  // Discards what this console holds; the back end's input is left alone, so
  // scripted keys typed ahead of a message are not lost.
  void FlushKeys();
  // After a refusal: also drops what a person typed ahead that the back end
  // holds (the pointer and buttons still follow the mouse events in it).
  void DiscardTypedAhead();
  uint8_t ShiftState();
  void SetToggles(uint8_t toggles);  // bits 16..128
  // Puts a key back at the front of the queue.
  void PushKey(Key k);
  // The text of the paste last read as kPasteCode (CP437, CR for line ends).
  const std::string& PastedText() const { return pasted_; }

  // --- mouse ---
  bool MousePresent();
  void ShowMouse() { mouseShown_ = true; }
  void HideMouse() { mouseShown_ = false; }
  bool MouseShown() const { return mouseShown_; }
  int MouseRow() const { return mouseRow_; }
  int MouseCol() const { return mouseCol_; }
  void MoveMouse(int row, int col);
  bool LeftButtonDown() const { return leftDown_; }
  bool RightButtonDown() const { return rightDown_; }
  // Counts both buttons as up, for a release that never came.
  void ForgetButtons() { leftDown_ = rightDown_ = false; }
  // How many keys and presses are queued; unlike KeyOrButtonPressed this
  // fetches nothing, so the pointer stays where the last event left it.
  size_t KeysQueued() const { return keys_.size(); }
  // Keeps the pointer inside r (clipped to the screen); an empty r is refused.
  void ConfineMouse(const Rect& r);
  Rect MouseWindow() const { return mouseWindow_; }
  // A key, or kMouseLeftCode / kMouseRightCode when a button is pressed.
  Key ReadKeyOrButton();
  // Waits up to timeoutMs for the next event of any kind and applies it to the
  // mouse and key state. False on timeout. Used by scroll-bar repeat and drags.
  bool PumpEvent(int timeoutMs);
  size_t MouseStateSize() const;
  void SaveMouseState(std::vector<uint8_t>& buf) const;
  void RestoreMouseState(const std::vector<uint8_t>& buf);

  // --- sound, clock ---
  // A bell asked for while the last one still sounds is not rung again.
  void Sound(int hz);
  void NoSound();
  void Delay(int ms);
  void Beep();
  int64_t TimeOfDayHundredths();
  int64_t NowMs();
  CivilDate Today();
  // Sends the whole text screen to the print-screen service.
  void PrintScreen();

  // Shows the current buffer through the back end now.
  void Present();

 private:
  struct Pending {
    Key key;
    uint8_t shifts = 0;
    bool button = false;  // a press read as kMouseLeftCode / kMouseRightCode
    std::string text;     // of a paste (kPasteCode)
  };
  void Apply(const InputEvent& ev);
  bool NextKeyOrButton(Key& out, bool wantButtons, int timeoutMs);
  bool Wait(InputEvent& ev, int timeoutMs);
  void Poll();
  bool HasPending(bool wantButtons);
  void PutChar(uint8_t c);
  void ScrollWindowUp();
  void ClampMouse();
  void Ring();

  std::unique_ptr<ConsoleBackend> backend_;
  Frame frame_;
  Rect window_;
  uint8_t textAttr_ = 7;
  bool colorMode_ = true;
  bool snow_ = false;
  uint8_t toggles_ = 0;
  uint8_t eventShifts_ = 0;
  std::deque<Pending> keys_;
  std::string pasted_;
  Frame presented_;
  bool everPresented_ = false;
  bool sounding_ = false;
  bool rung_ = false;
  int64_t rungAtMs_ = 0;
  bool mouseShown_ = false;
  int mouseRow_ = 1, mouseCol_ = 1;
  bool leftDown_ = false, rightDown_ = false;
  Rect mouseWindow_;
};

// The program's one console. Installed at start-up (or by a test); Con()
// throws std::logic_error when none is, so code that also runs without one
// asks HasConsole() first. InstallConsole hands back the one it replaces.
Console& Con();
std::unique_ptr<Console> InstallConsole(std::unique_ptr<Console> c);
bool HasConsole();

}  // namespace qu
