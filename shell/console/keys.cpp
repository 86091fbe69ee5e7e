/*
 * Turns a base key and its modifiers into the character and scan code pair of a PC keyboard. PcKey
 * is the centre: it takes characters through ScanOfChar, a few named keys through cases of their
 * own, and the rest through ExtOf. Where several modifiers are held, Alt wins over Ctrl and Ctrl
 * over Shift. Nothing here keeps state, so calls can come in any order.
 */
#include "shell/console/keys.h"

#include <cctype>

namespace qu {
namespace {

constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct Ext {
  uint8_t plain, shift, ctrl, alt;
};

// Extended keys: scan codes plain / shifted / with Ctrl / with Alt.
Ext ExtOf(BaseKey b) {
  switch (b) {
    case BaseKey::Insert: return {82, 82, 146, 162};
    case BaseKey::Delete: return {83, 83, 147, 163};
    case BaseKey::Home: return {71, 71, 119, 151};
    case BaseKey::End: return {79, 79, 117, 159};
    case BaseKey::PgUp: return {73, 73, 132, 153};
    case BaseKey::PgDn: return {81, 81, 118, 161};
    case BaseKey::Up: return {72, 72, 141, 152};
    case BaseKey::Down: return {80, 80, 145, 160};
    case BaseKey::Left: return {75, 75, 115, 155};
    case BaseKey::Right: return {77, 77, 116, 157};
    case BaseKey::F11: return {133, 135, 137, 139};
    case BaseKey::F12: return {134, 136, 138, 140};
    default: break;
  }
  // F1 to F10 are consecutive in BaseKey and in each scan code range, so an offset is enough: F3
  // has n = 2 and gives 61, 86, 96 and 106. Only these ten may get here; PcKey deals with Char,
  // Enter, Esc, Tab and Backspace before it calls ExtOf.
  int n = static_cast<int>(b) - static_cast<int>(BaseKey::F1);  // F1..F10
  return {uint8_t(59 + n), uint8_t(84 + n), uint8_t(94 + n), uint8_t(104 + n)};
}

}  // namespace

uint8_t ScanOfLetter(char letter) {
  int u = std::toupper(static_cast<unsigned char>(letter));
  return (u >= 'A' && u <= 'Z') ? kLetterScan[u - 'A'] : 0;
}

// Searches the table backwards from its values; a scan code not in it, 0 included, gives 0.
char LetterOfScan(uint8_t scan) {
  for (int i = 0; i < 26; ++i)
    if (kLetterScan[i] == scan) return static_cast<char>('A' + i);
  return 0;
}

uint8_t ScanOfChar(char c) {
  if (std::isalpha(static_cast<unsigned char>(c))) return ScanOfLetter(c);
  switch (c) {
    case '1': case '!': return 2;
    case '2': case '@': return 3;
    case '3': case '#': return 4;
    case '4': case '$': return 5;
    case '5': case '%': return 6;
    case '6': case '^': return 7;
    case '7': case '&': return 8;
    case '8': case '*': return 9;
    case '9': case '(': return 10;
    case '0': case ')': return 11;
    case '-': case '_': return 12;
    case '=': case '+': return 13;
    case '[': case '{': return 26;
    case ']': case '}': return 27;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    case ' ': return 57;
    default: return 0;
  }
}

uint8_t ShiftBitsOf(uint8_t mods) {
  uint8_t s = 0;
  // The right-shift bit counts only together with kModShift; alone it yields nothing.
  if (mods & kModShift) s |= (mods & kModRightShift) ? kRightShift : kLeftShift;
  if (mods & kModCtrl) s |= kCtrl;
  if (mods & kModAlt) s |= kAlt;
  return s;
}

std::optional<Key> PcKey(const KeyStroke& k) {
  const bool shift = k.mods & kModShift, ctrl = k.mods & kModCtrl, alt = k.mods & kModAlt;
  switch (k.base) {
    case BaseKey::Char: {
      unsigned char c = static_cast<unsigned char>(k.ch);
      uint8_t scan = ScanOfChar(k.ch);
      if (alt) {
        // The digits, minus and equals come before the general scan code case, which would give
        // Alt-1 the pair (0, 2) instead of (0, 120).
        if (c >= '1' && c <= '9') return Key{0, uint8_t(120 + (c - '1'))};
        if (c == '0') return Key{0, 129};
        if (c == '-') return Key{0, 130};
        if (c == '=') return Key{0, 131};
        if (c == ' ') return Key{' ', 57};
        if (scan) return Key{0, scan};
        return std::nullopt;
      }
      if (ctrl) {
        // Ctrl-A is 65 - 64 = 1 with scan code 30. Ctrl-I and Tab share character 9 and differ
        // only in the scan code, 23 against 15.
        if (std::isalpha(c)) return Key{uint8_t(std::toupper(c) - 64), scan};
        switch (c) {
          case '[': return Key{27, 26};
          case '\\': return Key{28, 43};
          case ']': return Key{29, 27};
          case '6': case '^': return Key{30, 7};
          case '-': case '_': return Key{31, 12};
          case '2': case '@': return Key{0, 3};
          case ' ': return Key{' ', 57};
          default: return std::nullopt;
        }
      }
      // Shift needs no case here, since ch is already the shifted character: 'A' gives (65, 30)
      // and 'a' gives (97, 30).
      if (c < 32 || c > 126) return std::nullopt;
      return Key{c, scan};
    }
    case BaseKey::Enter:
      if (alt) return Key{0, 28};
      if (ctrl) return Key{10, 28};
      return Key{13, 28};
    case BaseKey::Esc:
      if (alt) return Key{0, 1};
      return Key{27, 1};
    case BaseKey::Tab:
      if (alt) return Key{0, 165};
      if (ctrl) return Key{0, 148};
      if (shift) return Key{0, 15};
      return Key{9, 15};
    case BaseKey::Backspace:
      if (alt) return Key{0, 14};
      if (ctrl) return Key{127, 14};
      return Key{8, 14};
    default: {
      Ext e = ExtOf(k.base);
      if (alt) return Key{0, e.alt};
      if (ctrl) return Key{0, e.ctrl};
      if (shift) return Key{0, e.shift};
      return Key{0, e.plain};
    }
  }
}

}  // namespace qu
