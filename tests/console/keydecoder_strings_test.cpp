// Control strings from the terminal (OSC, DCS, APC, PM: colour replies,
// capability answers, stray escape strings) are no keys: the decoder skips
// each one whole, in its 7-bit, 8-bit and UTF-8 forms, and an unterminated
// one gives the input back after a while or a bounded length.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "shell/console/keydecoder.h"

namespace qu {
namespace {

std::vector<Key> Drain(KeyDecoder& d) {
  std::vector<Key> out;
  InputEvent ev;
  while (d.Next(ev)) {
    EXPECT_EQ(ev.kind, InputEvent::Kind::Key);
    out.push_back(ev.key);
  }
  return out;
}

// All bytes at once, then the delays pass.
std::vector<Key> KeysOf(const std::string& bytes) {
  KeyDecoder d(35);
  d.Feed(bytes, 0);
  d.Tick(KeyDecoder::kStringTimeoutMs - 1);
  return Drain(d);
}

const Key kQ{'q', 16};
const Key kUp{0, 72};

struct StringCase {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

const StringCase kStringCases[] = {
    {"osc colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\q", {kQ}},
    {"osc colour reply ended by BEL", "\x1b]10;rgb:ffff/ffff/ffff\aq", {kQ}},
    {"osc title with utf-8", "\x1b]2;\xc3\x9c\xe2\x82\xac\x1b\\q", {kQ}},
    {"dcs status reply", "\x1bP1$r0m\x1b\\q", {kQ}},
    {"dcs capability reply", "\x1bP1+r544e=787465726d\x1b\\q", {kQ}},
    {"apc graphics reply", "\x1b_Gi=31;OK\x1b\\q", {kQ}},
    {"pm", "\x1b^private message\x1b\\q", {kQ}},
    {"empty osc", "\x1b]\aq", {kQ}},
    {"two strings in a row", "\x1b]11;rgb:0/0/0\a\x1bP1$r\x1b\\q", {kQ}},
    {"8-bit osc and st",
     "\x9d"
     "11;rgb:0/0/0\x9cq",
     {kQ}},
    {"8-bit dcs",
     "\x90"
     "1$r0m\x9cq",
     {kQ}},
    {"8-bit apc",
     "\x9f"
     "Gi=1;OK\x9cq",
     {kQ}},
    {"8-bit pm",
     "\x9e"
     "text\x9cq",
     {kQ}},
    {"8-bit osc ended by BEL",
     "\x9d"
     "0;t\aq",
     {kQ}},
    {"utf-8 c1 osc and st",
     "\xc2\x9d"
     "0;title\xc2\x9cq",
     {kQ}},
    {"utf-8 c1 dcs",
     "\xc2\x90"
     "1$r\xc2\x9cq",
     {kQ}},
    {"0x9c inside a utf-8 character is text",
     "\x9d"
     "2;\xc3\x9c"
     "ab\aq",
     {kQ}},
    {"can cancels", "\x1b]0;abc\x18q", {kQ}},
    {"sub cancels", "\x1bP0;abc\x1aq", {kQ}},
    {"a new sequence cuts it short", "\x1b]0;abc\x1b[Aq", {kUp, kQ}},
    {"keys before and after", "a\x1b]11;x\x1b\\b", {{'a', 30}, {'b', 48}}},
    // The same introducers alone are Alt keys as before.
    {"alt-shift-p alone", "\x1bP", {{0, 25}}},
    {"alt-] alone", "\x1b]", {{0, 27}}},
    {"empty 8-bit osc", "\x9d\aq", {kQ}},
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class DecoderStrings : public testing::TestWithParam<StringCase> {};

TEST_P(DecoderStrings, AreSkippedWhole) { EXPECT_EQ(KeysOf(GetParam().bytes), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(Table, DecoderStrings, testing::ValuesIn(kStringCases), test::CaseName());

TEST(DecoderStringTiming, SplitAcrossReads) {
  KeyDecoder d(35);
  d.Feed("\x1b]11;rgb:00", 0);
  d.Tick(40);
  d.Feed("00/0000/0000\x1b", 60);
  d.Tick(100);  // an ESC inside a string waits longer than a lone Esc does
  EXPECT_TRUE(Drain(d).empty());
  d.Feed("\\q", 101);
  EXPECT_EQ(Drain(d), std::vector<Key>{kQ});
}

TEST(DecoderStringTiming, EscClosingAStringIsNoKey) {
  // An ST whose backslash never comes: the ESC ends the string, and is no
  // Esc key.
  KeyDecoder d(35);
  d.Feed("\x1b]0;title\x1b", 0);
  d.Tick(1000);
  EXPECT_TRUE(Drain(d).empty());
  d.Feed("q", 1001);
  EXPECT_EQ(Drain(d), std::vector<Key>{kQ});
}

TEST(DecoderStringTiming, UnterminatedStringGivesTheInputBackAfterItsTimeOut) {
  KeyDecoder d(35);
  d.Feed("\x1b]11;rgb:", 0);
  d.Feed("abc", 100);
  d.Feed("x", KeyDecoder::kStringTimeoutMs - 1);
  EXPECT_TRUE(Drain(d).empty());
  d.Feed("q", KeyDecoder::kStringTimeoutMs);
  EXPECT_EQ(Drain(d), std::vector<Key>{kQ});
}

TEST(DecoderStringTiming, UnterminatedStringEndsAtItsLengthBound) {
  const std::string open = "\x1b]";
  EXPECT_TRUE(KeysOf(open + std::string(KeyDecoder::kMaxString - 1, 'x') + "q").empty());
  EXPECT_EQ(KeysOf(open + std::string(KeyDecoder::kMaxString, 'x') + "q"), std::vector<Key>{kQ});
  // In pieces as well.
  KeyDecoder d(35);
  d.Feed(open, 0);
  for (size_t n = 0; n < KeyDecoder::kMaxString; n += 64) d.Feed(std::string(64, 'x'), 1);
  d.Feed("q", 2);
  EXPECT_EQ(Drain(d), std::vector<Key>{kQ});
}

TEST(DecoderStringTiming, AltShiftPTypedAloneIsAKey) {
  KeyDecoder d(35);
  d.Feed("\x1bP", 0);
  d.Tick(34);
  EXPECT_TRUE(Drain(d).empty());
  d.Tick(35);
  EXPECT_EQ(Drain(d), (std::vector<Key>{Key{0, 25}}));
  d.Feed("q", 100);
  EXPECT_EQ(Drain(d), std::vector<Key>{kQ});
}

TEST(DecoderStringTiming, RecoversFromAnyStringGarbage) {
  // Whatever arrives, once the time-outs have passed the next key is itself.
  std::mt19937 rng(7);
  const std::string pieces[] = {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x9d",  "\x90", "\xc2\x9d",
                                "\x9c",  "\xc2",  "\a",    "\x1b",  "\\",    "\x18", "\x1b[",
                                "11;",   "rgb:",  "\xc3",  "a",     "\x1b\\"};
  for (int round = 0; round < 300; ++round) {
    KeyDecoder d(35);
    int64_t t = 0;
    const int n = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      std::string chunk;
      const int m = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < m; ++k) chunk += pieces[rng() % std::size(pieces)];
      t += rng() % 60;
      d.Feed(chunk, t);
      d.Tick(t);
    }
    t += 5000;
    d.Tick(t);
    t += 5000;
    d.Tick(t);
    InputEvent ev;
    while (d.Next(ev)) {
    }
    d.Feed("q", t);
    EXPECT_EQ(Drain(d), std::vector<Key>{kQ}) << "round " << round;
  }
}

}  // namespace
}  // namespace qu
