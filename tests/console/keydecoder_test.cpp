/*
 * Feeds raw terminal bytes to a KeyDecoder and compares what comes out: PC key pairs, mouse cells,
 * pastes, the held modifier state and the terminal replies it remembers. Time is a millisecond
 * number handed to Feed and Tick, so delays are tested without sleeping. Feed queues an event once
 * its last byte is in, Tick settles what waits for a delay, and Next hands the events out until
 * the queue is empty. Tables cover single byte strings, separate tests cover state kept between
 * calls, and a seeded random test checks that plain keys still work after garbage.
 */
#include "shell/console/keydecoder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/case_name.h"

namespace qu {
namespace {

// Plain ints, so that a failure prints 27 where a character type would print a raw control byte.
// In shifts, 1 is right Shift, 2 left Shift, 4 Ctrl and 8 Alt, so Alt-Shift-A has 8 + 2 = 10.
struct Pair {
  int ch, scan, shifts;
  bool operator==(const Pair&) const = default;
};

// Googletest uses this to print the vectors of a failed comparison; without it the output would be
// a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Pair& p) {
  return os << "(" << p.ch << "," << p.scan << " shifts " << p.shifts << ")";
}

// Empties the queue, so a second call returns only what came in since the first.
std::vector<InputEvent> Drain(KeyDecoder& d) {
  std::vector<InputEvent> out;
  InputEvent ev;
  while (d.Next(ev)) out.push_back(ev);
  return out;
}

// Feeds the bytes at once, lets the delays pass, and lists the key pairs.
std::vector<Pair> Keys(std::string_view bytes, KeyDecoder d = KeyDecoder(35)) {
  // The decoder came in by value, so a caller can set one up and use it for several strings
  // without one run leaving state for the next.
  d.Feed(bytes, 0);
  // After Feed a lone ESC is still waiting; this Tick, far past the 35 ms delay, is what turns it
  // into a key.
  d.Tick(5000);
  std::vector<Pair> out;
  for (const auto& ev : Drain(d)) {
    EXPECT_EQ(ev.kind, InputEvent::Kind::Key)
        << "from " << testing::PrintToString(std::string(bytes));
    out.push_back({ev.key.ch, ev.key.scan, ev.shifts});
  }
  return out;
}

struct KeyCase {
  const char* name;
  // A std::string and not a C string, because the Ctrl-@ row holds a NUL byte, at which a C string
  // would end.
  std::string bytes;
  // An empty list means that the bytes must give no event at all. The modifier number in a
  // sequence is 1 plus Shift 1, Alt 2 and Ctrl 4, which are not the bits of Pair: in "\x1b[1;5D"
  // the 5 is 1 + 4, so Ctrl-Left is expected as scan 115 with shifts 4.
  std::vector<Pair> keys;
};

// Byte strings as tmux (TERM=tmux-256color) and xterm send them.
const KeyCase kKeyCases[] = {
    {"letter", "a", {{97, 30, 0}}},
    {"capital", "A", {{65, 30, 0}}},
    {"digit", "7", {{'7', 8, 0}}},
    {"space", " ", {{32, 57, 0}}},
    {"enter", "\r", {{13, 28, 0}}},
    {"ctrl-j", "\n", {{10, 36, 4}}},
    {"tab", "\t", {{9, 15, 0}}},
    {"backspace", "\x7f", {{8, 14, 0}}},
    {"ctrl-h", "\x08", {{8, 35, 4}}},
    {"ctrl-s", "\x13", {{19, 31, 4}}},
    {"ctrl-q", "\x11", {{17, 16, 4}}},
    {"ctrl-a", "\x01", {{1, 30, 4}}},
    {"ctrl-t", "\x14", {{20, 20, 4}}},
    {"ctrl-backslash", "\x1c", {{28, 43, 4}}},
    {"ctrl-at", std::string(1, '\0'), {{0, 3, 4}}},
    {"esc alone", "\x1b", {{27, 1, 0}}},
    {"alt-a",
     "\x1b"
     "a",
     {{0, 30, 8}}},
    {"alt-shift-a",
     "\x1b"
     "A",
     {{0, 30, 10}}},
    {"alt-shift-s", "\x1bS", {{0, 31, 10}}},
    {"alt-shift-x", "\x1bX", {{0, 45, 10}}},
    {"alt-p", "\x1bp", {{0, 25, 8}}},
    {"alt-equals", "\x1b=", {{0, 131, 8}}},
    {"alt-1",
     "\x1b"
     "1",
     {{0, 120, 8}}},
    {"alt-enter", "\x1b\r", {{0, 28, 8}}},
    {"ctrl-alt-a", "\x1b\x01", {{0, 30, 12}}},
    {"alt-esc", "\x1b\x1b", {{0, 1, 8}}},
    {"up", "\x1b[A", {{0, 72, 0}}},
    {"down", "\x1b[B", {{0, 80, 0}}},
    {"right", "\x1b[C", {{0, 77, 0}}},
    {"left", "\x1b[D", {{0, 75, 0}}},
    {"up in cursor-key mode", "\x1bOA", {{0, 72, 0}}},
    {"left in cursor-key mode", "\x1bOD", {{0, 75, 0}}},
    {"shift-up", "\x1b[1;2A", {{0, 72, 2}}},
    {"alt-up", "\x1b[1;3A", {{0, 152, 8}}},
    {"ctrl-left", "\x1b[1;5D", {{0, 115, 4}}},
    {"ctrl-right", "\x1b[1;5C", {{0, 116, 4}}},
    {"alt-up as esc esc", "\x1b\x1b[A", {{0, 152, 8}}},
    {"home", "\x1b[1~", {{0, 71, 0}}},
    {"home xterm", "\x1b[H", {{0, 71, 0}}},
    {"end", "\x1b[4~", {{0, 79, 0}}},
    {"end xterm", "\x1b[F", {{0, 79, 0}}},
    {"insert", "\x1b[2~", {{0, 82, 0}}},
    {"delete", "\x1b[3~", {{0, 83, 0}}},
    {"page up", "\x1b[5~", {{0, 73, 0}}},
    {"page down", "\x1b[6~", {{0, 81, 0}}},
    {"ctrl-page down", "\x1b[6;5~", {{0, 118, 4}}},
    {"ctrl-home", "\x1b[1;5H", {{0, 119, 4}}},
    {"f1", "\x1bOP", {{0, 59, 0}}},
    {"f2", "\x1bOQ", {{0, 60, 0}}},
    {"f3", "\x1bOR", {{0, 61, 0}}},
    {"f4", "\x1bOS", {{0, 62, 0}}},
    {"f5", "\x1b[15~", {{0, 63, 0}}},
    {"f6", "\x1b[17~", {{0, 64, 0}}},
    {"f7", "\x1b[18~", {{0, 65, 0}}},
    {"f8", "\x1b[19~", {{0, 66, 0}}},
    {"f9", "\x1b[20~", {{0, 67, 0}}},
    {"f10", "\x1b[21~", {{0, 68, 0}}},
    {"f11", "\x1b[23~", {{0, 133, 0}}},
    {"f12", "\x1b[24~", {{0, 134, 0}}},
    {"shift-f1", "\x1b[1;2P", {{0, 84, 2}}},
    {"ctrl-f1", "\x1b[1;5P", {{0, 94, 4}}},
    {"alt-f1", "\x1b[1;3P", {{0, 104, 8}}},
    {"shift-f5", "\x1b[15;2~", {{0, 88, 2}}},
    {"alt-f10", "\x1b[21;3~", {{0, 113, 8}}},
    {"shift-f12", "\x1b[24;2~", {{0, 136, 2}}},
    {"linux console f1", "\x1b[[A", {{0, 59, 0}}},
    {"linux console f5", "\x1b[[E", {{0, 63, 0}}},
    {"f1 with modifier in ss3", "\x1bO5P", {{0, 94, 4}}},
    {"keypad enter", "\x1bOM", {{13, 28, 0}}},
    {"keypad plus", "\x1bOk", {{'+', 13, 0}}},
    {"shift-tab", "\x1b[Z", {{0, 15, 2}}},
    // modifyOtherKeys: CSI 27 ; modifiers ; code ~
    {"mok ctrl-enter", "\x1b[27;5;13~", {{10, 28, 4}}},
    {"mok ctrl-shift-a", "\x1b[27;6;65~", {{1, 30, 6}}},
    {"mok alt-equals", "\x1b[27;3;61~", {{0, 131, 8}}},
    // CSI u, as modifyOtherKeys with formatOtherKeys and the kitty protocol send it.
    {"csi-u ctrl-enter", "\x1b[13;5u", {{10, 28, 4}}},
    {"csi-u enter", "\x1b[13u", {{13, 28, 0}}},
    {"csi-u ctrl-j", "\x1b[106;5u", {{10, 36, 4}}},
    {"csi-u alt-a", "\x1b[97;3u", {{0, 30, 8}}},
    {"csi-u shift-tab", "\x1b[9;2u", {{0, 15, 2}}},
    {"csi-u backspace", "\x1b[127u", {{8, 14, 0}}},
    {"csi-u ctrl-backspace", "\x1b[127;5u", {{127, 14, 4}}},
    {"csi-u esc", "\x1b[27u", {{27, 1, 0}}},
    {"csi-u shifted without text", "\x1b[49;2u", {{'!', 2, 2}}},
    {"kitty shift-a with text", "\x1b[97;2;65u", {{65, 30, 2}}},
    {"kitty plain key with text", "\x1b[97;;97u", {{97, 30, 0}}},
    {"kitty release is silent", "\x1b[97;1:3u", {}},
    {"kitty press then repeat", "\x1b[97;1:1u\x1b[97;1:2u", {{97, 30, 0}, {97, 30, 0}}},
    {"kitty f3", "\x1b[13~", {{0, 61, 0}}},
    {"kitty f1", "\x1b[P", {{0, 59, 0}}},
    {"kitty ctrl-f1", "\x1b[1;5P", {{0, 94, 4}}},
    {"kitty keypad 1 with text", "\x1b[57400;1;49u", {{'1', 2, 0}}},
    {"kitty keypad 8 without num lock", "\x1b[57407u", {{0, 72, 0}}},
    {"kitty keypad enter", "\x1b[57414u", {{13, 28, 0}}},
    {"kitty e-acute with text", "\x1b[233;1;233u", {{130, 0, 0}}},
    {"kitty left shift alone", "\x1b[57441;2u\x1b[57441;2:3u", {}},
    {"kitty right shift held", "\x1b[57447;2u\x1b[97;2;65u", {{65, 30, 1}}},
    {"kitty caps lock", "\x1b[57358u", {}},
    // UTF-8 text maps to code page 437; characters it lacks are dropped.
    {"e-acute", "\xc3\xa9", {{130, 0, 0}}},
    {"pound", "\xc2\xa3", {{156, 0, 0}}},
    {"box corner", "\xe2\x95\x94", {{201, 0, 0}}},
    {"euro dropped",
     "\xe2\x82\xac"
     "a",
     {{97, 30, 0}}},
    {"smiley glyph is no control key", "\xe2\x98\xba", {}},
    {"alt with non-ascii dropped",
     "\x1b\xc3\xa9"
     "b",
     {{98, 48, 0}}},
    {"bad utf-8 lead dropped",
     "\xff"
     "a",
     {{97, 30, 0}}},
    {"broken utf-8 keeps next", "\xc3(", {{'(', 10, 0}}},
    {"overlong utf-8 dropped",
     "\xc0\xaf"
     "a",
     {{97, 30, 0}}},
    // Answers and reports that are not keys.
    {"focus in", "\x1b[I", {}},
    {"cursor position report", "\x1b[12;40R", {}},
    {"device attributes", "\x1b[?62;22c", {}},
    {"secondary attributes", "\x1b[>41;380;0c", {}},
    {"kitty flags answer", "\x1b[?0u", {}},
    {"decscusr-like intermediate", "\x1b[2 q", {}},
    {"runaway sequence dropped", "\x1b[" + std::string(200, '1') + "~x", {{'x', 45, 0}}},
    {"overlong parameters dropped", "\x1b[" + std::string(70, ';') + "5Ax", {{'x', 45, 0}}},
    {"sequence broken by control", "\x1b[1\rz", {{13, 28, 0}, {'z', 44, 0}}},
    {"several at once", "ab\x1b[A\r", {{97, 30, 0}, {98, 48, 0}, {0, 72, 0}, {13, 28, 0}}},
};

// Makes a failing row show its name instead of its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class DecoderKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(DecoderKeys, GivesPcPairs) { EXPECT_EQ(Keys(GetParam().bytes), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(Table, DecoderKeys, testing::ValuesIn(kKeyCases), test::CaseName());

TEST(Decoder, BackspaceFollowsTerminfo) {
  KeyDecoder d;
  // With 0x08 as the Backspace key it no longer means Ctrl-H (8, 35 with Ctrl), as it does in the
  // table above, and 0x7f turns into Ctrl-Backspace (127, 14 with Ctrl).
  d.SetBackspace("\b");
  EXPECT_EQ(Keys("\x08", d), (std::vector<Pair>{{8, 14, 0}}));
  EXPECT_EQ(Keys("\x7f", d), (std::vector<Pair>{{127, 14, 4}}));
  KeyDecoder del;
  // Naming 0x7f outright must give the same pair as the table's decoder, on which SetBackspace was
  // not called.
  del.SetBackspace("\x7f");
  EXPECT_EQ(Keys("\x7f", del), (std::vector<Pair>{{8, 14, 0}}));
}

TEST(Decoder, TerminfoSequencesComeFirst) {
  KeyDecoder d;
  d.AddSequence("\x1b[11^", {BaseKey::F1, 0, kModCtrl});  // rxvt's Ctrl-F1
  d.AddSequence("\x1b[a", {BaseKey::Up, 0, kModShift});   // rxvt's Shift-Up
  // All three in one string, so a match must also end at the right byte. The built-in "\x1b[A"
  // still works beside the added "\x1b[a", which differs only in case.
  EXPECT_EQ(Keys("\x1b[11^\x1b[a\x1b[A", d),
            (std::vector<Pair>{{0, 94, 4}, {0, 72, 2}, {0, 72, 0}}));
}

// --- timing of ESC ---

TEST(DecoderTiming, LoneEscWaitsForTheDelay) {
  KeyDecoder d(35);
  d.Feed("\x1b", 100);
  EXPECT_FALSE(d.HasEvent());
  // The ESC came at 100 and is due at 100 + 35 = 135, so 25 ms are left at 110.
  EXPECT_EQ(d.MsUntilFlush(110), 25);
  d.Tick(134);
  EXPECT_FALSE(d.HasEvent());
  // The limit is inclusive: 34 ms after the ESC nothing happens, at exactly 35 ms it becomes a
  // key.
  d.Tick(135);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, (Key{27, 1}));
  // -1 says that nothing is waiting, so there is no time to count down.
  EXPECT_EQ(d.MsUntilFlush(200), -1);
}

TEST(DecoderTiming, EscFollowedInTimeIsAlt) {
  KeyDecoder d(35);
  d.Feed("\x1b", 0);
  // 20 ms is inside the delay, so this Tick must leave the ESC pending for the x to join it as
  // Alt-X, with character 0 and scan 45.
  d.Tick(20);
  d.Feed("x", 20);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, (Key{0, 45}));
}

TEST(DecoderTiming, EscFollowedLateIsEscThenKey) {
  KeyDecoder d(35);
  d.Feed("\x1b", 0);
  // By now the 35 ms are over and the ESC has become a key of its own, so the x one millisecond
  // later can't turn it into Alt-X.
  d.Tick(40);
  d.Feed("x", 41);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].key, (Key{27, 1}));
  EXPECT_EQ(ev[1].key, (Key{'x', 45}));
}

TEST(DecoderTiming, SequenceSplitAcrossReads) {
  KeyDecoder d(35);
  d.Feed("\x1b[1;", 0);
  d.Tick(30);
  EXPECT_FALSE(d.HasEvent());
  d.Feed("5A", 50);  // past the ESC delay, but the sequence had begun
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  // Modifier 5 is 1 + 4, Ctrl, and Ctrl-Up has scan 141 where plain Up has 72.
  EXPECT_EQ(ev[0].key, (Key{0, 141}));
}

// The two bytes are both the start of a CSI sequence and what Alt-[ sends. With nothing after them
// the short ESC delay decides for the key; once a parameter has followed, as in the next test, the
// longer limit holds.
TEST(DecoderTiming, EscBracketAloneIsAltBracket) {
  KeyDecoder d(35);
  d.Feed("\x1b[", 0);
  d.Tick(35);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, (Key{0, 26}));
  EXPECT_EQ(ev[0].shifts, kAlt);
}

TEST(DecoderTiming, StuckSequenceIsDroppedAndInputGoesOn) {
  KeyDecoder d(35);
  d.Feed("\x1b[1;5", 0);
  d.Tick(KeyDecoder::kLongDelayMs - 1);
  EXPECT_FALSE(d.HasEvent());
  d.Tick(KeyDecoder::kLongDelayMs);
  EXPECT_FALSE(d.HasEvent());
  // No event shows up before or after the limit, so this key is what proves the drop. Were the
  // sequence still open, the b would be taken as its final byte; were its bytes given back as
  // text, more than one event would come out.
  d.Feed("b", KeyDecoder::kLongDelayMs + 1);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, (Key{'b', 48}));
}

TEST(DecoderTiming, RunawaySequenceInPiecesLeavesNoDigitsBehind) {
  KeyDecoder d(35);
  d.Feed("\x1b[", 0);
  // 20 times 5 bytes make 100 bytes of parameters, more than the 70 semicolons that the key table
  // already expects to be refused. The decoder has to go on swallowing up to the final ~, or the
  // later digits would come out as typed keys.
  for (int i = 0; i < 20; ++i) d.Feed("1111;", i + 1);
  d.Feed("1~x", 30);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, (Key{'x', 45}));
}

TEST(DecoderTiming, KittyEscNeedsNoDelay) {
  KeyDecoder d(35);
  // No Tick follows: this form of Esc ends with its u, so there is nothing to wait for, unlike the
  // bare ESC byte.
  d.Feed("\x1b[27u", 0);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, (Key{27, 1}));
}

TEST(DecoderTiming, RecoversFromAnyGarbage) {
  // Whatever arrives, once the delays have passed the next key is itself.
  std::mt19937 rng(42);
  // Sequence starts and ends, paste markers and UTF-8 characters cut short. Pieces can join by
  // chance, as "\x1b", "[" and "200~" do to open a paste that nothing closes. The fixed seed gives
  // the same rounds on each run, so a reported round number can be replayed.
  const std::string pieces[] = {"\x1b", "[",    "O",    "<", "?",    ";",    "1",
                                "5",    "200~", "201~", "M", "u",    "\xc3", "\xe2\x95",
                                "\x9b", "~",    "A",    ":", "\x00", "\x7f", "a"};
  for (int round = 0; round < 300; ++round) {
    KeyDecoder d(35);
    int64_t t = 0;
    int n = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      std::string chunk;
      int m = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < m; ++k) chunk += pieces[rng() % std::size(pieces)];
      // Gaps of 0 to 59 ms fall on both sides of the 35 ms ESC delay.
      t += rng() % 60;
      d.Feed(chunk, t);
      d.Tick(t);
    }
    // Two long steps, so that whatever is still waiting after the first Tick can time out in the
    // second.
    t += 5000;
    d.Tick(t);
    t += 5000;
    d.Tick(t);
    // What the garbage itself decoded to doesn't matter and is thrown away, so that only the q is
    // left to count.
    Drain(d);
    d.Feed("q", t);
    auto ev = Drain(d);
    // Has to stop the test, since ev[0] doesn't exist when the q was swallowed.
    ASSERT_EQ(ev.size(), 1u) << "round " << round;
    EXPECT_EQ(ev[0].key, (Key{'q', 16})) << "round " << round;
  }
}

// --- held modifier keys under the kitty protocol ---

TEST(DecoderShiftState, FollowsPressAndRelease) {
  // The steps build on each other in one decoder, and held is the whole state after each. An event
  // type of 3 after the colon is a release. It takes away the key it names even where the modifier
  // number still includes it: "\x1b[57449;3:3u" carries Alt (3 = 1 + 2) and still ends at 0.
  // Releasing the left Shift while the right one is down leaves kRightShift, although the modifier
  // number can't tell the two apart.
  struct Step {
    const char* bytes;
    uint8_t held;
  } const steps[] = {
      {"\x1b[57441;2u", kLeftShift},
      {"\x1b[57447;2u", kLeftShift | kRightShift},
      {"\x1b[57441;2:3u", kRightShift},
      {"\x1b[57442;6u", kRightShift | kCtrl},
      {"\x1b[57449;7u", kRightShift | kCtrl | kAlt},
      {"\x1b[57447;7:3u", kCtrl | kAlt},
      {"\x1b[57442;7:3u", kAlt},
      {"\x1b[57449;3:3u", 0},
  };
  KeyDecoder d;
  for (const auto& s : steps) {
    d.Feed(s.bytes, 0);
    EXPECT_EQ(d.HeldShiftState(), s.held) << testing::PrintToString(std::string(s.bytes));
  }
  // Modifier keys change the held state but queue no key event.
  EXPECT_FALSE(d.HasEvent());
}

// A release can get lost, for instance when it goes to another window. The modifier number of the
// next ordinary key then corrects the held state, so that Shift doesn't stay stuck.
TEST(DecoderShiftState, KeyWithoutModifierClearsAMissedRelease) {
  KeyDecoder d;
  d.Feed("\x1b[57441;2u\x1b[57442;6u", 0);
  ASSERT_EQ(d.HeldShiftState(), kLeftShift | kCtrl);
  d.Feed("\x1b[98;5u", 0);  // Ctrl-B: shift is up after all
  EXPECT_EQ(d.HeldShiftState(), kCtrl);
  // A missing modifier field counts as 1, no modifiers, so Ctrl goes as well.
  d.Feed("\x1b[98u", 0);
  EXPECT_EQ(d.HeldShiftState(), 0);
}

TEST(DecoderReplies, KittyAnswerAndDeviceAttributes) {
  KeyDecoder d;
  // Seen is kept apart from the flags, so a terminal that answers with flags 0 can be told from
  // one that hasn't answered.
  EXPECT_FALSE(d.KittyReplySeen());
  d.Feed("\x1b[?5u", 0);
  EXPECT_TRUE(d.KittyReplySeen());
  EXPECT_EQ(d.KittyFlags(), 5);
  EXPECT_FALSE(d.DeviceAttributesSeen());
  d.Feed("\x1b[?62;4c", 0);
  EXPECT_TRUE(d.DeviceAttributesSeen());
  EXPECT_FALSE(d.HasEvent());
}

// --- mouse ---

struct MouseCase {
  const char* name;
  std::string bytes;
  InputEvent::Kind kind;
  // Cells count from 1, row first, while the terminal sends the column first: "\x1b[<0;10;5M" is
  // row 5, column 10. Buttons are 0 left, 1 right, 2 middle and -1 for none; the terminal instead
  // has 1 for middle and 2 for right.
  int row, col, button;
  uint8_t shifts;
};

// The first number of a report is a sum: the button, plus 4 for Shift, 8 for Alt, 16 for Ctrl and
// 32 for motion. So 34 is 32 + 2, a right drag, and 35 is 32 + 3, motion with no button down. The
// final M is a press or motion, m a release. The older X10 form sends three bytes, each with 32
// added.
const MouseCase kMouseCases[] = {
    {"left press", "\x1b[<0;10;5M", InputEvent::Kind::MouseDown, 5, 10, 0, 0},
    {"left release", "\x1b[<0;10;5m", InputEvent::Kind::MouseUp, 5, 10, 0, 0},
    {"right press", "\x1b[<2;80;25M", InputEvent::Kind::MouseDown, 25, 80, 1, 0},
    {"middle press", "\x1b[<1;3;4M", InputEvent::Kind::MouseDown, 4, 3, 2, 0},
    {"left drag", "\x1b[<32;11;6M", InputEvent::Kind::MouseMove, 6, 11, 0, 0},
    {"right drag", "\x1b[<34;12;6M", InputEvent::Kind::MouseMove, 6, 12, 1, 0},
    {"motion", "\x1b[<35;40;12M", InputEvent::Kind::MouseMove, 12, 40, -1, 0},
    {"shift click", "\x1b[<4;1;1M", InputEvent::Kind::MouseDown, 1, 1, 0, kLeftShift},
    {"alt click", "\x1b[<8;1;1M", InputEvent::Kind::MouseDown, 1, 1, 0, kAlt},
    {"ctrl click", "\x1b[<16;1;1M", InputEvent::Kind::MouseDown, 1, 1, 0, kCtrl},
    {"motion beyond the screen is kept on its edge", "\x1b[<35;120;40M",
     InputEvent::Kind::MouseMove, 25, 80, -1, 0},
    {"release beyond the screen", "\x1b[<0;120;40m", InputEvent::Kind::MouseUp, 25, 80, 0, 0},
    {"x10 press", std::string("\x1b[M") + char(32 + 0) + char(32 + 10) + char(32 + 5),
     InputEvent::Kind::MouseDown, 5, 10, 0, 0},
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class DecoderMouse : public testing::TestWithParam<MouseCase> {};

TEST_P(DecoderMouse, GivesCellsAndButtons) {
  const auto& c = GetParam();
  KeyDecoder d;
  // A mouse report is complete at its last byte, so the event is there without a Tick.
  d.Feed(c.bytes, 0);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, c.kind);
  EXPECT_EQ(ev[0].row, c.row);
  EXPECT_EQ(ev[0].col, c.col);
  EXPECT_EQ(ev[0].button, c.button);
  EXPECT_EQ(ev[0].shifts, c.shifts);
}

INSTANTIATE_TEST_SUITE_P(Table, DecoderMouse, testing::ValuesIn(kMouseCases), test::CaseName());

// A press outside the 80 by 25 cells is dropped, while the table above expects motion and release
// out there to be moved to the edge. So a drag that leaves the screen still gets its end, but a
// click beside it starts nothing.
TEST(DecoderMouse, IgnoredReports) {
  const char* cases[] = {
      "\x1b[<64;10;5M",  // wheel up
      "\x1b[<65;10;5M",  // wheel down
      "\x1b[<0;81;5M",   // press right of the 80 columns
      "\x1b[<0;5;26M",   // press below the 25 rows
  };
  for (const char* c : cases) {
    KeyDecoder d;
    d.Feed(c, 0);
    EXPECT_FALSE(d.HasEvent()) << testing::PrintToString(std::string(c));
  }
}

// An X10 release has button code 3 whichever button was down, so the decoder must remember the
// last press. Here that is code 2, the right button, expected as 1 in both events. Both reports
// must therefore go to the same decoder.
TEST(DecoderMouse, X10ReleaseNamesTheButtonPressed) {
  KeyDecoder d;
  d.Feed(std::string("\x1b[M") + char(32 + 2) + char(33) + char(33), 0);
  d.Feed(std::string("\x1b[M") + char(32 + 3) + char(34) + char(33), 0);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, InputEvent::Kind::MouseDown);
  EXPECT_EQ(ev[0].button, 1);
  EXPECT_EQ(ev[1].kind, InputEvent::Kind::MouseUp);
  EXPECT_EQ(ev[1].button, 1);
  EXPECT_EQ(ev[1].col, 2);
}

// --- bracketed paste ---

std::vector<InputEvent> FeedAll(const std::vector<std::string>& chunks) {
  KeyDecoder d;
  // All at time 0 and without a Tick, so the result holds just what the bytes complete by
  // themselves.
  for (const auto& c : chunks) d.Feed(c, 0);
  return Drain(d);
}

TEST(DecoderPaste, TextBecomesOnePasteEvent) {
  auto ev = FeedAll({"\x1b[200~hello\r\nworld\nend\x1b[201~x"});
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, InputEvent::Kind::Paste);
  // Both "\r\n" and a lone "\n" become one "\r", so no line break counts twice.
  EXPECT_EQ(ev[0].text, "hello\rworld\rend");
  EXPECT_EQ(ev[1].kind, InputEvent::Kind::Key);
  EXPECT_EQ(ev[1].key, (Key{'x', 45}));
}

// The tail "\x1b[20" may be the start of the end marker and has to be held back until the next
// read. Taken as text at once, it would leave "[20" in the paste and the marker would be missed.
TEST(DecoderPaste, EndMarkerSplitAcrossReads) {
  auto ev = FeedAll({"\x1b[200~ab", "c\x1b[20", "1~d"});
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].text, "abc");
  EXPECT_EQ(ev[1].key, (Key{'d', 32}));
}

TEST(DecoderPaste, KeysInsideArePlainText) {
  // What looks like a key or an escape sequence in pasted text is text; the
  // control characters themselves never reach the program.
  auto ev = FeedAll({"\x1b[200~a\x1b[Ab\x03\tc\x1b[201~"});
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].text, "a[Ab\tc");
}

TEST(DecoderPaste, Utf8MapsToCodePage437) {
  auto ev =
      FeedAll({"\x1b[200~\xc2\xa3"
               "5 \xe2\x82\xac\xc3\xa9\x1b[201~"});
  ASSERT_EQ(ev.size(), 1u);
  // The pound sign becomes 0x9c and e-acute 0x82; the euro has no byte in the code page and
  // vanishes. The literal is split because the 5 would otherwise be read as part of the hex
  // escape.
  EXPECT_EQ(ev[0].text,
            "\x9c"
            "5 \x82");
}

TEST(DecoderPaste, PasteWithoutEndIsClosedAfterAWhile) {
  KeyDecoder d;
  d.Feed("\x1b[200~abc", 0);
  d.Tick(100);
  EXPECT_FALSE(d.HasEvent());
  // 100 ms was too short to give up on the end marker. By 5000 ms the text so far comes out as a
  // paste, and the q after it is a key again and not more text.
  d.Tick(5000);
  d.Feed("q", 5001);
  auto ev = Drain(d);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].text, "abc");
  EXPECT_EQ(ev[1].key, (Key{'q', 16}));
}

// The text is cut at the limit, but the surplus is still swallowed up to the end marker: the
// single event shows that none of the 5000 extra letters came through as keys.
TEST(DecoderPaste, HugePasteIsCapped) {
  std::string big(KeyDecoder::kMaxPaste + 5000, 'z');
  auto ev = FeedAll({"\x1b[200~", big, "\x1b[201~"});
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].text.size(), KeyDecoder::kMaxPaste);
}

TEST(Utf8Text, MappingAndLineEnds) {
  // Checks the conversion without a decoder. Line ends shrink to one "\r" each, so "\n\n" stays
  // two, and control characters and those without a glyph leave nothing behind.
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"abc", "abc"},
      {"a\r\nb", "a\rb"},
      {"a\n\nb", "a\r\rb"},
      {"\xe2\x94\x80\xe2\x94\x82", "\xc4\xb3"},  // box drawing
      {"\xce\xb1\xce\xb2", "\xe0\xe1"},          // alpha, beta shown as sharp s
      {"\xe4\xb8\xad", ""},                      // no CP437 glyph
      {"\x1b\x7f\x01x", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8ToCp437Text(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace qu
