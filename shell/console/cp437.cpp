/*
 * Converts between CP437 bytes and Unicode, with UTF-8 as the text form. The forward way indexes
 * kCp437ToUnicode directly; the way back searches a sorted table that is built from it once, on
 * first use.
 */
#include "shell/console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qu {
namespace {

struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 260> entries{};
  size_t size = 0;
  Reverse() {
    // Byte 0 shows a blank too, but a blank reads back as the space.
    for (int c = 255; c >= 1; --c) entries[size++] = {kCp437ToUnicode[c], uint8_t(c)};
    entries[size++] = {0x0000, 0};
    entries[size++] = {0x03B2, 225};  // beta shown as sharp s
    entries[size++] = {0x03BC, 230};  // mu shown as micro sign
    entries[size++] = {0x2126, 234};  // ohm sign shown as omega
    std::stable_sort(entries.begin(), entries.begin() + size,
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
};

const Reverse& ReverseTable() {
  static const Reverse r;
  return r;
}

}  // namespace

std::string Utf8Of(char32_t u) {
  // Surrogates and values past the Unicode range have no UTF-8 form.
  if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // U+2500 becomes E2 94 80.
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (u >> 18));
    s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

std::string Utf8OfCp437(uint8_t c) { return Utf8Of(kCp437ToUnicode[c]); }

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  for (char ch : cp437) out += Utf8OfCp437(static_cast<uint8_t>(ch));
  return out;
}

std::optional<uint8_t> UnicodeToCp437(char32_t u) {
  const Reverse& r = ReverseTable();
  auto end = r.entries.begin() + r.size;
  auto it = std::lower_bound(r.entries.begin(), end, u,
                             [](const auto& e, char32_t v) { return e.first < v; });
  if (it == end || it->first != u) return std::nullopt;
  return it->second;
}

}  // namespace qu
