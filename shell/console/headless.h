// The back end without a terminal: input from a parsed key script, a
// virtual clock, and screen dumps written to a stream.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/console/console.h"
#include "shell/console/keyscript.h"

namespace qu {

struct HeadlessOptions {
  bool attrs = false;                   // dumps carry the attribute lines
  std::optional<CivilDate> today;       // else the system date
  int64_t startHundredths = 9 * 360000;  // time of day at start: 09:00:00.00
};

class HeadlessBackend : public ConsoleBackend {
 public:
  HeadlessBackend(std::vector<ScriptItem> script, std::ostream& out, HeadlessOptions options = {});

  void Present(const Frame& frame) override;
  // Dumps reached on the way are written; with the script used up, a wait
  // that may block throws ConsoleInputExhausted (a poll just finds nothing,
  // until the program has polled or slept for a long idle time).
  bool WaitEvent(InputEvent& ev, int timeoutMs) override;
  int64_t NowMs() override { return nowMs_; }
  int64_t TimeOfDayHundredths() override;
  CivilDate Today() override;
  void Sleep(int ms) override;
  void Beep() override { ++beeps_; }

  // The frame last presented, and writing it as a dump.
  const Frame& LastFrame() const { return frame_; }
  void DumpNow();
  bool Exhausted() const { return next_ >= script_.size(); }
  int Beeps() const { return beeps_; }

 private:
  // Consumes dumps and finished waits at the head; true when an event is next.
  bool EventReady();
  bool IdleTooLong();

  std::vector<ScriptItem> script_;
  size_t next_ = 0;
  std::ostream& out_;
  HeadlessOptions options_;
  Frame frame_;
  int64_t nowMs_ = 0;
  std::optional<int64_t> waitEndsAt_;  // the head Wait's end, once reached
  std::optional<int64_t> exhaustedAt_;
  long emptyPolls_ = 0;
  int beeps_ = 0;
};

}  // namespace qu
