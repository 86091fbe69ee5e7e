// The console back end for a real terminal: raw tty, alternate screen,
// mouse and keyboard protocols, signals and resizing. Frames go through the
// Renderer, input through the KeyDecoder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/console/console.h"
#include "shell/console/keydecoder.h"
#include "shell/console/renderer.h"

namespace qu {

struct TerminalOptions {
  int escDelayMs = 35;
  std::optional<CivilDate> fixedToday;  // today's date, when not the clock's
};

class TerminalBackend : public ConsoleBackend {
 public:
  // Takes over the controlling terminal. Nothing, with the reason in
  // *error, when there is no terminal or one is taken already.
  static std::unique_ptr<TerminalBackend> Open(const TerminalOptions& options = {},
                                               std::string* error = nullptr);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const Frame& frame) override;
  bool WaitEvent(InputEvent& ev, int timeoutMs) override;
  int64_t NowMs() override;
  int64_t TimeOfDayHundredths() override;
  CivilDate Today() override;
  void Sleep(int ms) override;
  void Beep() override;
  int PolledShiftState() override;
  bool MousePresent() override { return true; }
  bool InputIsTyped() const override { return true; }

  ColorDepth Depth() const { return renderer_.Caps().depth; }

  // Gives the terminal back as it was: every mode switched off in reverse
  // order, stray input drained, the tty settings restored. Safe to call from
  // a signal handler or atexit, and more than once.
  static void Restore();

 private:
  TerminalBackend(int fd, const TerminalOptions& options);
  void ReadTerminfo();
  void EnterModes();
  void BuildRestoreString();
  void HandleSignals();
  void CheckSize();
  void ShowNotice();
  void FlushFrame();
  void FlushIfDue();
  int64_t ClockMs() const;
  void ReadInput();
  void WaitReadable(int ms);
  void AfterInput();

  int fd_;
  TerminalOptions options_;
  KeyDecoder decoder_;
  Renderer renderer_;
  Frame frame_;
  bool haveFrame_ = false;
  bool dirty_ = false;
  int64_t lastFlushMs_ = -1000;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  int termRows_ = kRows, termCols_ = kCols;
  bool linuxConsole_ = false;
  bool kittyPushed_ = false;
  std::string enterModes_, leaveModes_, bell_ = "\a";
  int64_t startNs_ = 0;
  void* terminfo_ = nullptr;  // this terminal's database entry (TERMINAL*)
};

}  // namespace qu
