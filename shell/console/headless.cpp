/*
 * Plays a script of events, waits and dump requests against a clock that moves only in Sleep and
 * WaitEvent. EventReady works off dumps and waits at the head of the script, and WaitEvent then
 * hands out the event behind them or advances the clock.
 */
#include "shell/console/headless.h"

#include <ctime>

namespace qu {
namespace {

// With no input left, a program that only polls or sleeps would never end.
constexpr int64_t kIdleLimitMs = 60000;
constexpr long kEmptyPollLimit = 100000;

}  // namespace

HeadlessBackend::HeadlessBackend(std::vector<ScriptItem> script, std::ostream& out, HeadlessOptions options)
    : script_(std::move(script)), out_(out), options_(options) {}

void HeadlessBackend::Present(const Frame& frame) { frame_ = frame; }

void HeadlessBackend::DumpNow() {
  out_ << DumpFrame(frame_, options_.attrs);
  out_.flush();
}

int64_t HeadlessBackend::TimeOfDayHundredths() {
  constexpr int64_t kDay = 24 * 360000;
  // Ten milliseconds make one hundredth, and the remainder wraps the time at midnight.
  return (options_.startHundredths + nowMs_ / 10) % kDay;
}

CivilDate HeadlessBackend::Today() {
  if (options_.today) return *options_.today;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void HeadlessBackend::Sleep(int ms) {
  if (ms > 0) nowMs_ += ms;
}

bool HeadlessBackend::EventReady() {
  while (next_ < script_.size()) {
    const ScriptItem& it = script_[next_];
    if (it.kind == ScriptItem::Kind::Dump) {
      DumpNow();
      ++next_;
    } else if (it.kind == ScriptItem::Kind::Wait) {
      // The end is fixed when the Wait is first reached, so later calls do not prolong it.
      if (!waitEndsAt_) waitEndsAt_ = nowMs_ + it.waitMs;
      if (nowMs_ < *waitEndsAt_) return false;
      waitEndsAt_.reset();
      ++next_;
    } else {
      return true;
    }
  }
  return false;
}

bool HeadlessBackend::IdleTooLong() {
  if (!exhaustedAt_) exhaustedAt_ = nowMs_;
  return nowMs_ - *exhaustedAt_ >= kIdleLimitMs || emptyPolls_ >= kEmptyPollLimit;
}

bool HeadlessBackend::WaitEvent(InputEvent& ev, int timeoutMs) {
  for (;;) {
    // When this is false and the script is not used up, a Wait is at the head and waitEndsAt_ is
    // set, which the code below relies on.
    if (EventReady()) {
      ev = script_[next_++].event;
      emptyPolls_ = 0;
      return true;
    }
    if (Exhausted()) {
      // A negative timeout means waiting without limit, and no event can come any more.
      if (timeoutMs < 0 || IdleTooLong()) throw ConsoleInputExhausted{};
      if (timeoutMs == 0) ++emptyPolls_;
      nowMs_ += timeoutMs;
      return false;
    }
    // A Wait is at the head: time passes up to its end or the timeout.
    int64_t left = *waitEndsAt_ - nowMs_;
    if (timeoutMs == 0) {
      // A program spinning on polls would never see the time pass.
      if (++emptyPolls_ < kEmptyPollLimit) return false;
      emptyPolls_ = 0;
    } else if (timeoutMs > 0 && timeoutMs < left) {
      nowMs_ += timeoutMs;
      return false;
    }
    // The next pass finds the Wait finished and goes on behind it.
    nowMs_ += left;
  }
}

}  // namespace qu
