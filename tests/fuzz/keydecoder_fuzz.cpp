// Terminal input as it arrives: bursts of bytes with the time between them,
// so that the Esc delay, the wait for the rest of a sequence and a paste
// whose end never comes are all reached.
//
// Input: one byte choosing the Backspace byte (bit 0: 0x08, else 0x7F),
// then records [delay][length][length bytes]. The delay's low five bits
// count steps of 0, 1, 2, 5, 20, 40, 100 or 400 ms, picked by its top three.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "shell/console/keydecoder.h"

namespace {

constexpr int kStepMs[8] = {0, 1, 2, 5, 20, 40, 100, 400};

void Drain(qu::KeyDecoder& d) {
  qu::InputEvent ev;
  while (d.Next(ev)) {
    QU_FUZZ_CHECK(ev.kind != qu::InputEvent::Kind::None);
    if (ev.kind == qu::InputEvent::Kind::Paste)
      QU_FUZZ_CHECK(ev.text.size() <= qu::KeyDecoder::kMaxPaste);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  qu::KeyDecoder d;
  d.SetBackspace(data[0] & 1 ? "\x08" : "\x7F");
  // Sequences a terminal database adds, some overlapping the built-in ones.
  d.AddSequence("\x1BOP", {qu::BaseKey::F1, 0, 0});
  d.AddSequence("\x1B[11~", {qu::BaseKey::F1, 0, 0});
  d.AddSequence("\x1B[1;2P", {qu::BaseKey::F1, 0, qu::kModShift});
  d.AddSequence("\x1B[E", {qu::BaseKey::Char, '5', 0});

  int64_t now = 1000;
  std::size_t i = 1;
  while (i + 2 <= size) {
    const std::uint8_t delay = data[i];
    std::size_t len = data[i + 1];
    i += 2;
    if (len > size - i) len = size - i;
    now += (delay & 0x1F) * kStepMs[delay >> 5];
    d.Tick(now);
    Drain(d);
    QU_FUZZ_CHECK(d.MsUntilFlush(now) >= -1);
    d.Feed(std::string_view(reinterpret_cast<const char*>(data + i), len), now);
    i += len;
    Drain(d);
  }
  // Time alone brings out whatever is still held: every tick when due takes
  // at least one byte or ends the paste, so the rounds are bounded by the input.
  for (std::size_t round = 0;; ++round) {
    const int wait = d.MsUntilFlush(now);
    if (wait < 0) break;
    QU_FUZZ_CHECK(round <= size + 2);
    now += wait;
    d.Tick(now);
    Drain(d);
  }
  QU_FUZZ_CHECK(!d.HasEvent());
  return 0;
}
