// Terminal input bytes to PC keys and mouse events. A pure state machine:
// the caller feeds bytes with the time they arrived and asks for events; the
// only timing is the flush of a lone ESC (the Esc key rather than an Alt
// prefix) once the ESC delay has passed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "shell/console/console.h"
#include "shell/console/keys.h"

namespace qu {

class KeyDecoder {
 public:
  explicit KeyDecoder(int escDelayMs = 35);

  // The byte the terminal sends for Backspace (terminfo kbs): 0x7F or 0x08.
  // The other of the two is Ctrl-H or Ctrl-Backspace.
  void SetBackspace(std::string_view kbs);

  // A key sequence the terminal database knows; matched before the
  // built-in decoding.
  void AddSequence(std::string_view seq, KeyStroke stroke);

  void Feed(std::string_view bytes, int64_t nowMs);
  // Lets time pass: a lone ESC older than the delay becomes the Esc key, a
  // sequence left incomplete for long is dropped.
  void Tick(int64_t nowMs);
  // Milliseconds from now until Tick has something to flush; -1 if nothing.
  int MsUntilFlush(int64_t nowMs) const;

  bool Next(InputEvent& ev);
  bool HasEvent() const { return !events_.empty(); }

  // Answers to the queries the back end sends.
  bool KittyReplySeen() const { return kittyReply_; }
  int KittyFlags() const { return kittyFlags_; }
  bool DeviceAttributesSeen() const { return deviceAttributes_; }

  // While the keyboard protocol reports modifier keys, the held-keys set is
  // the shift state: Right Shift 1, Left Shift 2, Ctrl 4, Alt 8.
  uint8_t HeldShiftState() const;

  // Upper bound of a bracketed paste kept; the rest is dropped.
  static constexpr size_t kMaxPaste = 64 * 1024;
  // How long an incomplete sequence longer than ESC + one byte may wait.
  static constexpr int kLongDelayMs = 500;
  // Control strings (OSC, DCS, APC, PM: colour replies, stray escape
  // strings) are skipped whole; one that has not ended after this many
  // bytes or this long gives the input back.
  static constexpr size_t kMaxString = 4096;
  static constexpr int kStringTimeoutMs = 500;

 private:
  enum class Step { Done, NeedMore };

  void Process(int64_t nowMs, bool timedOut);
  bool ShortPending() const;
  Step ParseOne(std::string_view s, bool timedOut, size_t& used);
  Step ParseUtf8(std::string_view s, size_t start, uint8_t mods, bool timedOut, size_t& used);
  Step ParseCsi(std::string_view s, size_t start, uint8_t extraMods, bool timedOut, size_t& used);
  Step ParseSs3(std::string_view s, size_t start, uint8_t extraMods, bool timedOut, size_t& used);
  bool MatchTable(std::string_view s, size_t& used);
  void DispatchCsi(std::string_view params, char final, uint8_t extraMods);
  void ByteKey(uint8_t b, uint8_t mods);
  void CodepointKey(uint32_t code, uint8_t mods, uint32_t text);
  void KittyKey(uint32_t code, int xmods, int eventType, uint32_t text, uint8_t extraMods);
  void Mouse(int b, int x, int y, bool release);
  void Emit(const KeyStroke& k);
  void StartString();
  void EndStaleString(int64_t nowMs);
  size_t SkipString(std::string_view s, bool timedOut);
  void AppendPaste(std::string_view s);
  void EndPaste();
  uint8_t ModsOf(int xmods) const;
  void SyncHeld(int xmods);

  int escDelayMs_;
  uint8_t kbs_ = 0x7F;
  struct Seq {
    std::string bytes;
    KeyStroke stroke;
  };
  std::vector<Seq> table_;
  std::string buf_;
  int64_t pendingSince_ = 0;  // arrival of the oldest byte not yet decoded
  int64_t lastFeed_ = 0;
  std::deque<InputEvent> events_;

  bool skipCsi_ = false;  // inside an overlong sequence

  // Inside a control string: when it began, its length so far, and the
  // UTF-8 continuation bytes still due (0x9C is then no terminator).
  bool inString_ = false;
  int64_t stringSince_ = 0;
  size_t stringBytes_ = 0;
  int stringUtf8Left_ = 0;
  uint8_t stringPrev_ = 0;

  bool inPaste_ = false;
  std::string paste_;  // raw UTF-8 of the paste so far

  bool kittyReply_ = false;
  int kittyFlags_ = 0;
  bool deviceAttributes_ = false;
  bool heldLeftShift_ = false, heldRightShift_ = false;
  bool heldLeftCtrl_ = false, heldRightCtrl_ = false;
  bool heldLeftAlt_ = false, heldRightAlt_ = false;
  int lastButton_ = 0;  // for X10 mouse releases, which do not name the button
};

// UTF-8 text as CP437 bytes: unmappable characters are dropped, line ends
// become CR, other control characters are dropped.
std::string Utf8ToCp437Text(std::string_view utf8);

}  // namespace qu
