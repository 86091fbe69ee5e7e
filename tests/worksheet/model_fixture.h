// A clean worksheet model on an in-memory console whose clock only moves
// when the code waits, with mouse events queued at given times.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "settings/settings.h"
#include "shell/console/console.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu::testing_model {

class ClockBackend : public ConsoleBackend {
 public:
  struct Timed {
    int64_t at;
    InputEvent ev;
  };
  std::deque<Timed> events;
  int64_t now = 0;

  void Present(const Frame&) override {}
  bool WaitEvent(InputEvent& ev, int timeoutMs) override {
    if (events.empty()) {
      if (timeoutMs < 0) throw ConsoleInputExhausted{};
      now += timeoutMs;
      return false;
    }
    const Timed& next = events.front();
    if (timeoutMs >= 0 && next.at > now + timeoutMs) {
      now += timeoutMs;
      return false;
    }
    if (next.at > now) now = next.at;
    ev = next.ev;
    events.pop_front();
    return true;
  }
  int64_t NowMs() override { return now; }
  int64_t TimeOfDayHundredths() override { return 3240000 + now / 10; }
  CivilDate Today() override { return CivilDate{2026, 12, 22}; }
  void Sleep(int ms) override { now += ms; }
  void Beep() override {}

  void Mouse(int64_t at, InputEvent::Kind kind, int row, int col) {
    InputEvent ev;
    ev.kind = kind;
    ev.row = row;
    ev.col = col;
    ev.button = 0;
    events.push_back({at, ev});
  }
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto be = std::make_unique<ClockBackend>();
    backend = be.get();
    InstallConsole(std::make_unique<Console>(std::move(be)));
    Con().SetColorMode(true);
    gSettings = Settings{};
    InitToday(CivilDate{2026, 12, 22});
    fourthBlockOption = false;
    extendedOptions = false;
    activeScreen = 0;
    InitWorksheet();
    // The template's background, so blanks and attributes can be told apart.
    for (int r = 1; r <= kRows; ++r) Con().FastWrite(r, 1, std::string(kCols, '.'), 27);
  }
  void TearDown() override { InstallConsole(nullptr); }

 public:
  static std::string Text(int row, int col, int n) { return Con().ReadText(row, col, n); }
  static uint8_t Attr(int row, int col) { return Con().At(row, col).attr; }
  // The screen text of a cell on window line w.
  static std::string CellOnScreen(int field, int w) {
    const FieldDef& f = Field(field);
    return Text(Block(f.block).topRow + w, f.startCol, f.width());
  }
  static uint8_t CellAttr(int field, int w) {
    const FieldDef& f = Field(field);
    return Attr(Block(f.block).topRow + w, f.startCol);
  }
  // Puts text on the screen as if typed into a cell, and marks it pending.
  static void Type(int field, int w, const std::string& text) {
    const FieldDef& f = Field(field);
    int row = Block(f.block).topRow + w;
    std::string t = text;
    t.resize(f.width(), ' ');
    Con().FastWrite(row, f.startCol, t, 31);
    currentBlock = f.block;
    currentField = field;
    Con().SetCursor(row, f.startCol);
    screenStatus |= kTextPendingBit;
  }

 protected:
  ClockBackend* backend = nullptr;
  RecordingMessages rec;
  ScopedMessages scope{&rec};
};

}  // namespace qu::testing_model
