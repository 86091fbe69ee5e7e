#include "tools/calendarwindow.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "loans/screens.h"
#include "shell/console/console.h"
#include "tools/monthview.h"
#include "tools/toolmemory.h"
#include "worksheet/editing.h"
#include "worksheet/messages.h"
#include "worksheet/modal.h"
#include "worksheet/model.h"
#include "worksheet/refusals.h"
#include "worksheet/services.h"
#include "worksheet/windows.h"

namespace qu {

namespace {

// The text area; the frame lies one cell outside it.
constexpr int kLeft = 29, kTop = 11, kRight = 51, kBottom = 19;
constexpr int kGridCol = 30;
constexpr int kWeekRows = 6;
constexpr int kDateCol = kLeft + 6;  // column 7 of the window
constexpr int kTypeWidth = 8;        // up to column 14
constexpr int kDaysCol = kLeft + 15;
constexpr int kWidth = kRight - kLeft + 1;

constexpr char kKeyLine[] =
    " ←→∙Day  ↑↓∙Week  PgUp,PgDn∙Month  Home,End∙Year  M,R∙Memory  ◄┘∙Paste  Esc∙Exit";
constexpr char kHelpTopic[] = "Using the Pop-up Calendar";

bool IsDayNumberInRange(double v) {
  return std::isfinite(v) && v == std::floor(v) && v >= kFirstDateOfDay && v <= kLastDateOfDay;
}

// Month, day and the four-digit year: read back without the century pivot.
std::string FullDateText(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d/%d/%d", d.month, d.day, d.year + 1900);
  return buf;
}

class CalendarWindow : public ModalOf<CalendarResult> {
 public:
  explicit CalendarWindow(DayNumber start) : pos_(start) {}

  ModalStep Open() override {
    Console& con = Con();
    const uint8_t attr = Own();
    con.SetTextAttr(attr);
    OpenWindow(kLeft - 1, kTop - 1, kRight + 1, kBottom + 1);
    DrawFrame(attr);
    con.FastWrite(kTop - 1, kLeft + (kWidth - 8) / 2, "CALENDAR", attr);
    ShowKeyLine(Cp437(kKeyLine));
    Draw();
    return ModalStep::kStay;
  }

  ModalStep OnKey(Key k) override {
    if (typing_) return Typing(k);
    enum : uint8_t { kF1 = 59, kHome = 71, kUp = 72, kPgUp = 73, kLeftKey = 75, kRightKey = 77, kEnd = 79,
                     kDown = 80, kPgDn = 81 };
    if (k.ch == 0 || k.ch == 0xE0) {
      switch (k.scan) {
        case kLeftKey: Moved(pos_.MoveDays(-1)); break;
        case kRightKey: Moved(pos_.MoveDays(1)); break;
        case kUp: Moved(pos_.MoveDays(-7)); break;
        case kDown: Moved(pos_.MoveDays(7)); break;
        case kPgUp: Moved(pos_.MoveMonths(-1)); break;
        case kPgDn: Moved(pos_.MoveMonths(1)); break;
        case kHome: Moved(pos_.MoveMonths(-12)); break;
        case kEnd: Moved(pos_.MoveMonths(12)); break;
        case kF1:
          Call(GetServices().helpTopic, std::string_view{}, std::string_view(kHelpTopic));
          ShowKeyLine(Cp437(kKeyLine));
          break;
        default: return ModalStep::kStay;
      }
      Draw();
      return ModalStep::kStay;
    }
    const unsigned char c = k.ch;
    if (c == 27) return ModalStep::kDone;
    if (c == 13) {
      result.pasted = true;
      result.date = pos_.date();
      return ModalStep::kDone;
    }
    if (c == 'M' || c == 'm') {
      SharedToolMemory() = ToolMemory{double(pos_.dayNumber()), true};
    } else if (c == 'R' || c == 'r') {
      const ToolMemory& m = SharedToolMemory();
      if (m.date && IsDayNumberInRange(m.value)) pos_.MoveTo(static_cast<DayNumber>(m.value));
    } else if ((c >= '0' && c <= '9') || c == ' ') {
      typing_ = true;
      typed_ = std::string(kTypeWidth, ' ');
      cursor_ = 0;
      return Typing(k);
    } else {
      return ModalStep::kStay;
    }
    Draw();
    return ModalStep::kStay;
  }

 private:
  bool Colour() const { return Con().ColorMode(); }
  uint8_t Own() const { return Colour() ? 0x3F : 0x70; }
  uint8_t Dim() const { return Colour() ? 0x30 : 0x70; }
  uint8_t Inverted(uint8_t a) const { return static_cast<uint8_t>(a ^ (Colour() ? 0x7F : 0x77)); }

  void Moved(bool whole) {
    if (!whole) Con().Beep();
  }

  void Draw() {
    Console& con = Con();
    const Date d = pos_.date();
    const uint8_t own = Own();
    for (int row = kTop; row <= kBottom; ++row) con.FastWrite(row, kLeft, std::string(kWidth, ' '), own);
    std::string title = std::string(MonthName(d.month)) + ", " + std::to_string(d.year + 1900);
    con.FastWrite(kTop, kLeft + (kWidth - int(title.size())) / 2, title, own);
    con.FastWrite(kTop + 1, kGridCol, " S  M  T  W  T  F  S ", own);
    const std::vector<MonthWeek> weeks = MonthGrid(d);
    for (size_t w = 0; w < weeks.size() && w < size_t(kWeekRows); ++w) {
      for (int i = 0; i < 7; ++i) {
        const MonthCell& cell = weeks[w][size_t(i)];
        char buf[8];
        std::snprintf(buf, sizeof buf, "%2d ", cell.day);
        uint8_t a = cell.inMonth ? own : Dim();
        if (cell.dayNumber == pos_.dayNumber()) a = Inverted(a);
        con.FastWrite(kTop + 2 + int(w), kGridCol + 3 * i, buf, a);
      }
    }
    DrawBottom();
  }

  void DrawBottom() {
    Console& con = Con();
    const uint8_t own = Own();
    con.FastWrite(kBottom, kLeft, std::string(kWidth, ' '), own);
    if (typing_) {
      con.FastWrite(kBottom, kDateCol, typed_, own);
      con.SetCursor(kBottom, kDateCol + cursor_);
      return;
    }
    con.FastWrite(kBottom, kDateCol, DateText(pos_.date()), own);
    // With a date in the memory, the days from it to the date shown.
    const ToolMemory& m = SharedToolMemory();
    if (m.date && IsDayNumberInRange(m.value)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%+7dd", pos_.dayNumber() - static_cast<DayNumber>(m.value));
      con.FastWrite(kBottom, kDaysCol, buf, own);
    }
    con.SetCursor(kBottom, kDateCol);
  }

  ModalStep Typing(Key k) {
    enum : uint8_t { kLeftKey = 75, kRightKey = 77, kDel = 83 };
    if (k.ch == 0 || k.ch == 0xE0) {
      if (k.scan == kLeftKey && cursor_ > 0) --cursor_;
      if (k.scan == kRightKey && cursor_ < kTypeWidth - 1) ++cursor_;
      if (k.scan == kDel) {
        typed_.erase(size_t(cursor_), 1);
        typed_ += ' ';
      }
      DrawBottom();
      return ModalStep::kStay;
    }
    const unsigned char c = k.ch;
    if (c == 27) {
      typing_ = false;
    } else if (c == 8) {
      if (cursor_ > 0) {
        --cursor_;
        typed_.erase(size_t(cursor_), 1);
        typed_ += ' ';
      }
    } else if (c == 13) {
      Date d{};
      if (ParseDate(typed_, d) && IsValidDate(d)) {
        typing_ = false;
        pos_.MoveTo(DayNumberOf(d));
        Draw();
        return ModalStep::kStay;
      }
      // The dates module's range is named, since a well-formed date past it
      // is refused too.
      std::string shown = typed_;
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      while (!shown.empty() && shown.front() == ' ') shown.erase(shown.begin());
      Msg().MessageBox("\"" + shown + "\" is not a date from 1/1/1900 to 8/26/2091.");
      ShowKeyLine(Cp437(kKeyLine));
    } else if ((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '/') {
      if (cursor_ < kTypeWidth) {
        typed_[size_t(cursor_)] = static_cast<char>(c);
        if (cursor_ < kTypeWidth - 1) ++cursor_;
      }
    }
    if (typing_) DrawBottom();
    else Draw();
    return ModalStep::kStay;
  }

  CalendarPosition pos_;
  bool typing_ = false;
  std::string typed_;
  int cursor_ = 0;
};

}  // namespace

CalendarResult RunCalendar(double startDayNumber) {
  const DayNumber start =
      IsDayNumberInRange(startDayNumber) ? static_cast<DayNumber>(startDayNumber) : TodayDayNumber();
  Console& con = Con();
  const CursorShape shape = con.GetCursorShape();
  CalendarWindow window(start);
  CalendarResult r = RunModal(window);
  con.SetCursorShape(shape);
  return r;
}

void CalendarTool(double cellDayNumber) {
  const CalendarResult r = RunCalendar(cellDayNumber);
  if (!r.pasted || cellDayNumber < 0 || currentBlock == 0) return;
  const int field = currentField;
  if (Field(field).block != currentBlock || Field(field).format != kDateFormat || IsOutputOnlyField(field)) return;
  const int line = CurrentLine();
  const int row = Block(currentBlock).topRow + (line - Block(currentBlock).scrollOffset);
  if (ShowsNoEntryMark(row, field)) return;
  if (!StoreTypedText(line, field, FullDateText(r.date))) {
    ReportRefusedCommit();
    return;
  }
  screenStatus = 15;
  screenStatus &= static_cast<uint8_t>(~kTextPendingBit);
  ApplyPartnerRule(field, line - Block(currentBlock).scrollOffset);
  Con().SetCursor(row, Field(field).startCol);
}

}  // namespace qu
