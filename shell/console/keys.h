// PC key pairs (character code, scan code) for the keys the program binds,
// built from a base key and the modifiers held. Terminal decoding and the
// headless key script both go through here, so both give the same pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/console/console.h"

namespace qu {

enum class BaseKey : uint8_t {
  Char,  // a printable ASCII character (see KeyStroke::ch)
  Enter, Esc, Tab, Backspace, Insert, Delete,
  Up, Down, Left, Right, Home, End, PgUp, PgDn,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

enum ModBits : uint8_t {
  kModShift = 1,       // either shift
  kModCtrl = 2,
  kModAlt = 4,
  kModRightShift = 8,  // with kModShift: the right one
};

struct KeyStroke {
  BaseKey base = BaseKey::Char;
  char ch = 0;  // for BaseKey::Char: the character as typed (already shifted)
  uint8_t mods = 0;
};

// The PC pair for a stroke, or nothing when the PC keyboard has no such key.
std::optional<Key> PcKey(const KeyStroke& k);

// The shift-state bits (kRightShift, kLeftShift, kCtrl, kAlt) of a stroke's modifiers.
uint8_t ShiftBitsOf(uint8_t mods);

// Scan code of the key that types an ASCII character on a US keyboard (0 if none).
uint8_t ScanOfChar(char c);

// Standard scan codes of the letters A..Z (A = 30, B = 48, ...), and back.
uint8_t ScanOfLetter(char letter);
char LetterOfScan(uint8_t scan);  // 0 when the scan code is no letter

}  // namespace qu
