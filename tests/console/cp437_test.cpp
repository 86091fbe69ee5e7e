/*
 * Checks the table that turns screen bytes into Unicode, the way back from Unicode to a byte, and
 * the UTF-8 encoder that text output builds on. The table is compared with hand-picked glyphs and,
 * for the upper half, with the C library's converter; the reverse lookup is then checked against
 * the table itself.
 */
#include "shell/console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

namespace qu {
namespace {

struct Known {
  uint8_t byte;
  char32_t unicode;
};

// Glyphs from the published code page, a few from every range.
TEST(Cp437Table, KnownGlyphsInEveryRange) {
  // Bytes below 32 stand for pictures here, not control codes, and byte 0 shows as a space.
  const Known cases[] = {
      {0, 0x0020},   {1, 0x263A},   {2, 0x263B},   {3, 0x2665},   {7, 0x2022},   {10, 0x25D9},
      {15, 0x263C},  {16, 0x25BA},  {19, 0x203C},  {20, 0x00B6},  {21, 0x00A7},  {24, 0x2191},
      {27, 0x2190},  {28, 0x221F},  {31, 0x25BC},  {32, 0x0020},  {65, 0x0041},  {126, 0x007E},
      {127, 0x2302}, {128, 0x00C7}, {142, 0x00C4}, {155, 0x00A2}, {158, 0x20A7}, {159, 0x0192},
      {168, 0x00BF}, {169, 0x2310}, {176, 0x2591}, {179, 0x2502}, {186, 0x2551}, {196, 0x2500},
      {201, 0x2554}, {205, 0x2550}, {219, 0x2588}, {223, 0x2580}, {224, 0x03B1}, {225, 0x00DF},
      {227, 0x03C0}, {230, 0x00B5}, {236, 0x221E}, {240, 0x2261}, {248, 0x00B0}, {250, 0x00B7},
      {251, 0x221A}, {254, 0x25A0}, {255, 0x00A0},
  };
  for (const auto& k : cases) EXPECT_EQ(kCp437ToUnicode[k.byte], k.unicode) << "byte " << int(k.byte);
}

TEST(Cp437Table, LowGlyphsAreTheClassicSet) {
  std::string bytes;
  for (int c = 1; c <= 31; ++c) bytes += static_cast<char>(c);
  EXPECT_EQ(Cp437ToUtf8(bytes), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(Utf8OfCp437(127), "⌂");
}

TEST(Cp437Table, PrintableAsciiIsItself) {
  // Stops at 126 because 127 shows a house glyph.
  for (int c = 32; c < 127; ++c) EXPECT_EQ(kCp437ToUnicode[c], char32_t(c)) << c;
}

// The C library's own IBM437 converter is an independent reference for the
// upper half (it maps the low range to control codes, so only 128..255).
TEST(Cp437Table, UpperHalfMatchesTheSystemConverter) {
  // Naming the byte order keeps a byte order mark out of the output, so the four bytes are just
  // the character.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1))
    GTEST_SKIP() << "iconv has no IBM437 converter (glibc's gconv modules)";
  for (int c = 128; c < 256; ++c) {
    char in[1] = {static_cast<char>(c)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    // iconv moves the pointers and lowers the counts as it converts, so they are set afresh for
    // each byte.
    size_t il = 1, ol = 4;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << c;
    // Puts the little-endian bytes together: 54 25 00 00 gives 0x2554. The top byte is widened
    // first so that the shift does not reach the sign bit of an int.
    char32_t u = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24);
    EXPECT_EQ(kCp437ToUnicode[c], u) << "byte " << c;
  }
  iconv_close(cd);
}

TEST(Cp437Table, EveryByteRoundTrips) {
  // Starts at 1 because bytes 0 and 32 share U+0020, and the lookup can return only one of them.
  for (int c = 1; c < 256; ++c) {
    auto back = UnicodeToCp437(kCp437ToUnicode[c]);
    ASSERT_TRUE(back.has_value()) << c;
    EXPECT_EQ(*back, c);
  }
  // Byte 0 shows as a blank; a blank reads back as the space.
  EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[0]), std::optional<uint8_t>(32));
  EXPECT_EQ(UnicodeToCp437(0), std::optional<uint8_t>(0));
}

// The last value, U+0007, has no byte although byte 7 exists: that byte shows a bullet, and the
// lookup goes by glyph.
TEST(Cp437Table, CodePointsWithoutAByte) {
  for (char32_t u : {char32_t(0x20AC), char32_t(0x00E3), char32_t(0x4E2D), char32_t(0x1F600), char32_t(0x0007)})
    EXPECT_FALSE(UnicodeToCp437(u).has_value()) << std::hex << uint32_t(u);
}

// These work in one direction only: beta gives 225, but 225 itself reads as the sharp s, U+00DF.
TEST(Cp437Table, LookAlikesGiveTheByteThatShowsThem) {
  EXPECT_EQ(UnicodeToCp437(0x03B2), std::optional<uint8_t>(225));
  EXPECT_EQ(UnicodeToCp437(0x03BC), std::optional<uint8_t>(230));
  EXPECT_EQ(UnicodeToCp437(0x2126), std::optional<uint8_t>(234));
}

// The values sit on both sides of each change in length, such as 0x7FF with two bytes and 0x800
// with three. For 0xE9 the bits split into 00011 and 101001, which gives C3 A9.
TEST(Utf8, EncodingByLength) {
  const struct {
    char32_t u;
    const char* utf8;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2554, "\xE2\x95\x94"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},   // surrogate: replacement character
      {0x110000, "\xEF\xBF\xBD"},  // past Unicode
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Of(c.u), c.utf8) << std::hex << uint32_t(c.u);
}

TEST(Utf8, RunsOfBytes) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  // The length is given because a plain literal would end at the embedded zero.
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
  EXPECT_EQ(Cp437ToUtf8("Rate 5\xF8 \xAE\xE3\xAF"), "Rate 5° «π»");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace qu
