#include "worksheet/windows.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "worksheet/checkio.h"
#include "worksheet/model.h"
#include "worksheet/palette.h"

namespace qu {
namespace {

constexpr Rect kWholeScreen{1, 1, kCols, kRows};

struct Slot {
  std::unique_ptr<uint8_t[]> buffer;  // kScreenImageBytes: character, attribute per cell
  std::string spill;                  // the file holding the image when buffer is null
  int field = 0;
  int cursorCol = 1, cursorRow = 1;  // absolute: exact even outside the window
  CursorShape shape = CursorShape::Normal;
  bool mouseVisible = false;
  int mouseCol = 1, mouseRow = 1;
};

int level = 0;
std::array<Rect, kMaxWindowLevel + 1> rects{};
std::array<Slot, kMaxWindowLevel> slots;
// Opens refused beyond the top level; their closes must not pop real levels.
int refusedOpens = 0;

int ModelField() { return currentField; }
void SetModelField(int f) { currentField = f; }
CurrentFieldAccess fieldAccess{ModelField, SetModelField};

// The scratch directory stands where a DOS machine had the root of C:.
std::string DefaultSpillPrimary() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string spillPrimary = DefaultSpillPrimary();
std::string spillFallback;

void DefaultAbort() {
  Con().Present();
  std::exit(kWindowsExitCode);
}
void (*abortProgram)() = DefaultAbort;

Rect Clamped(int left, int top, int right, int bottom) {
  Rect r{std::clamp(left, 1, kCols), std::clamp(top, 1, kRows), std::clamp(right, 1, kCols),
         std::clamp(bottom, 1, kRows)};
  if (r.left > r.right) r.right = r.left;
  if (r.top > r.bottom) r.bottom = r.top;
  return r;
}

void Activate(const Rect& r) {
  Con().SetWindow(r);
  Con().ConfineMouse(r);
}

void CaptureImage(uint8_t* out) {
  const Frame& f = Con().Screen();
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      *out++ = f.cells[r][c].ch;
      *out++ = f.cells[r][c].attr;
    }
}

void ShowImage(const uint8_t* in) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      Cell& cell = Con().At(r, c);
      cell.ch = *in++;
      cell.attr = *in++;
    }
}

// The image goes into a file of our own only: an existing name (perhaps a
// link planted in a shared directory) is removed first, never written through.
bool WriteSpill(const std::string& path, const uint8_t* image) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size_t(kScreenImageBytes)) {
    ssize_t n = ::write(fd, image + done, kScreenImageBytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == size_t(kScreenImageBytes);
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool ReadSpill(const std::string& path, uint8_t* image) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size_t(kScreenImageBytes)) {
    ssize_t n = ::read(fd, image + done, kScreenImageBytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  return done == size_t(kScreenImageBytes);
}

std::string SpillName(int slot) { return std::string("TEMPSCR.") + char(48 + slot); }

void SaveImage(int l) {
  Slot& s = slots[l];
  std::array<uint8_t, kScreenImageBytes> image;
  CaptureImage(image.data());
  if (!s.buffer && Memory().BlockAvailable(kScreenImageBytes))
    s.buffer.reset(new (std::nothrow) uint8_t[kScreenImageBytes]);
  if (s.buffer) {
    std::copy(image.begin(), image.end(), s.buffer.get());
    return;
  }
  std::string first = spillPrimary + SpillName(l);
  if (WriteSpill(first, image.data())) {
    s.spill = first;
    return;
  }
  std::error_code ec;
  std::filesystem::path dir = spillFallback.empty() ? std::filesystem::current_path(ec)
                                                    : std::filesystem::absolute(spillFallback, ec);
  std::string second = (dir / SpillName(l)).string();
  if (!ec && WriteSpill(second, image.data())) {
    s.spill = second;
    return;
  }
  Activate(kWholeScreen);
  Con().ClearWindow();
  Con().Write("Error writing to disk.  Aborting...");
  abortProgram();
}

// The image of slot l, from its buffer or its spill file.
bool LoadImage(int l, uint8_t* image) {
  const Slot& s = slots[l];
  if (s.buffer) {
    std::copy(s.buffer.get(), s.buffer.get() + kScreenImageBytes, image);
    return true;
  }
  return !s.spill.empty() && ReadSpill(s.spill, image);
}

void DropSpill(Slot& s) {
  if (s.spill.empty()) return;
  ::unlink(s.spill.c_str());
  s.spill.clear();
}

}  // namespace

void InitWindows() {
  for (Slot& s : slots) DropSpill(s);
  for (int i = 1; i < kMaxWindowLevel; ++i) slots[size_t(i)].buffer.reset();
  if (!slots[0].buffer) slots[0].buffer.reset(new uint8_t[kScreenImageBytes]);
  level = 0;
  refusedOpens = 0;
  rects.fill(kWholeScreen);
  Activate(kWholeScreen);
}

int WindowLevel() { return level; }

Rect LevelRect(int l) { return rects[size_t(std::clamp(l, 0, kMaxWindowLevel))]; }

void SetCurrentFieldAccess(CurrentFieldAccess access) {
  fieldAccess = access.get && access.set ? access : CurrentFieldAccess{ModelField, SetModelField};
}

void SetSpillDirectories(std::string primary, std::string fallback) {
  spillPrimary = primary.empty() ? DefaultSpillPrimary() : std::move(primary);
  spillFallback = std::move(fallback);
}

std::string SpillFileOf(int slot) {
  if (slot < 0 || slot >= kMaxWindowLevel) return {};
  return slots[size_t(slot)].spill;
}

void SetWindowsAbort(void (*abort)()) { abortProgram = abort ? abort : DefaultAbort; }

void OpenWindow(int left, int top, int right, int bottom) {
  if (level >= kMaxWindowLevel) {
    // No slot is left for the screen: refuse, but keep opens and closes paired.
    ++refusedOpens;
    Msg().MessageBox("Windowing error - please notify Dune & Fable. ");
    return;
  }
  Console& con = Con();
  Slot& s = slots[size_t(level)];
  if (con.MousePresent()) {
    s.mouseVisible = con.MouseShown();
    con.HideMouse();
    s.mouseCol = con.MouseCol();
    s.mouseRow = con.MouseRow();
  }
  s.field = fieldAccess.get();
  s.cursorCol = con.CursorCol();
  s.cursorRow = con.CursorRow();
  s.shape = con.GetCursorShape();
  SaveImage(level);
  ++level;
  if (left == 0) {
    rects[size_t(level)] = rects[size_t(level - 1)];
    return;
  }
  rects[size_t(level)] = Clamped(left, top, right, bottom);
  Activate(rects[size_t(level)]);
  con.ClearWindow();
}

void SetWindow(int left, int top, int right, int bottom) {
  rects[size_t(level)] = Clamped(left, top, right, bottom);
  ActivateWindow();
}

void ActivateWindow() { Activate(rects[size_t(level)]); }

void CloseWindow() {
  if (refusedOpens > 0) {
    --refusedOpens;
    return;
  }
  if (level == 0) {
    Msg().MessageBox("Windowing error - please notify Dune & Fable. ");
    return;
  }
  Console& con = Con();
  --level;
  ActivateWindow();
  Slot& s = slots[size_t(level)];
  std::array<uint8_t, kScreenImageBytes> image;
  bool ok = LoadImage(level, image.data());
  DropSpill(s);
  if (!ok) {
    con.ClearWindow();
    con.Write("Windowing error - lost screen image.");
    abortProgram();
    return;
  }
  ShowImage(image.data());
  fieldAccess.set(s.field);
  con.SetCursor(s.cursorRow, s.cursorCol);
  con.SetCursorShape(s.shape);
  if (con.MousePresent()) {
    con.MoveMouse(s.mouseRow, s.mouseCol);
    if (s.mouseVisible)
      con.ShowMouse();
    else
      con.HideMouse();
  }
}

void RevealLevel(int k) {
  int below = level;
  Rect r = LevelRect(k);
  OpenWindow(r.left, r.top, r.right, r.bottom);
  if (k < 0 || k >= below || level != below + 1) return;
  std::array<uint8_t, kScreenImageBytes> image;
  if (LoadImage(k, image.data())) ShowImage(image.data());
}

void OpenFramedWindow(int left, int top, int right, int bottom, uint8_t frameAttr, uint8_t textAttr) {
  Console& con = Con();
  if (!con.ColorMode()) {
    frameAttr = textAttr = 112;
  } else {
    if (frameAttr == 14) frameAttr = 48;
    if (textAttr == 14) textAttr = 48;
  }
  con.SetTextAttr(frameAttr);
  OpenWindow(left, top, right, bottom);
  Rect r = LevelRect(level);
  std::string run(size_t(r.right - r.left + 1), char(196));
  con.FastWrite(r.top - 1, r.left - 1, char(218) + run + char(191), frameAttr);
  con.FastWrite(r.bottom + 1, r.left - 1, char(192) + run + char(217), frameAttr);
  for (int row = r.top; row <= r.bottom; ++row) {
    con.FastWrite(row, r.left - 1, std::string(1, char(179)), frameAttr);
    con.FastWrite(row, r.right + 1, std::string(1, char(179)), frameAttr);
  }
  // Down to line 25, so a new line after the last row does not scroll the box.
  con.SetWindow(Rect{r.left, r.top, r.right, kRows});
  con.GotoXY(1, 1);
  con.SetTextAttr(textAttr);
}

void OpenTitledWindow(int left, int top, int right, int bottom, uint8_t attr, std::string_view title,
                      std::string_view keyLine) {
  Console& con = Con();
  con.SetTextAttr(attr);
  OpenWindow(left - 2, top - 2, right + 2, bottom + 2);
  DrawFrame(attr);
  con.FastWrite(std::max(top - 2, 1), std::max(left, 1), title.substr(0, 79), Attr(PaletteUse::kWindowTitle));
  ShowKeyLine(keyLine);
  SetWindow(left, top, right + 1, bottom + 1);
  con.SetTextAttr(attr);
}

void DrawFrame(uint8_t attr) {
  Console& con = Con();
  Rect w = con.Window();
  int width = w.right - w.left + 1;
  std::string run(size_t(std::max(width - 2, 0)), char(196));
  con.FastWrite(w.top, w.left, char(218) + run + char(191), attr);
  for (int row = w.top + 1; row < w.bottom; ++row) {
    con.FastWrite(row, w.left, std::string(1, char(179)), attr);
    con.FastWrite(row, w.right, std::string(1, char(179)), attr);
  }
  con.FastWrite(w.bottom, w.left, char(192) + run + char(217), attr);
}

std::string KeyLineText(std::string_view text) {
  std::string s(text.substr(0, kCols));
  while (s.size() < size_t(kCols) && (s.size() < 2 || s[1] != ' ')) s.insert(s.begin(), ' ');
  s.resize(kCols, ' ');
  return s;
}

void ShowKeyLine(std::string_view text) { Con().FastWrite(kRows, 1, KeyLineText(text), Attr(PaletteUse::kBar)); }

void WriteCentred(std::string_view text) {
  Console& con = Con();
  Rect w = con.Window();
  int width = w.right - w.left + 1;
  int col = (width - int(text.size())) / 2 + 1;
  con.GotoXY(std::max(col, 1), con.WhereY());
  con.Write(text);
  con.WriteLn();
}

void WriteAt(int row, int col, std::string_view text, uint8_t attr) {
  Rect w = Con().Window();
  Con().FastWrite(w.top + row - 1, w.left + col - 1, text, attr);
}

std::string ReadAt(int row, int col, int count) {
  Rect w = Con().Window();
  return Con().ReadText(w.top + row - 1, w.left + col - 1, count);
}

void ChangeAttrAt(int row, int col, int count, uint8_t attr) {
  Rect w = Con().Window();
  Con().ChangeAttribute(w.top + row - 1, w.left + col - 1, count, attr);
}

void SetEntryCursor() {
  Con().SetCursorShape((Con().ShiftState() & kInsertState) ? CursorShape::Block : CursorShape::Normal);
}

}  // namespace qu
