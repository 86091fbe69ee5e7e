// Scan codes of the extended keys the key tables and menus bind.
#pragma once

#include <cstdint>

#include "shell/console/console.h"

namespace qu::scan {

constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF8 = 66, kF9 = 67, kF10 = 68;
constexpr uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
constexpr uint8_t kCtrlF2 = 95, kCtrlF3 = 96;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83;
constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlHome = 119,
                  kCtrlDown = 145;
constexpr uint8_t kShiftTab = 15;
constexpr uint8_t kAltP = 25, kAltN = 49, kAltM = 50, kAltA = 30, kAltI = 23, kAltR = 19,
                  kAltL = 38;
constexpr uint8_t kAltK = 37, kAltD = 32, kAltX = 45, kAltQ = 16, kAltU = 22, kAltV = 47;
constexpr uint8_t kAltEquals = 131, kAltMinus = 130, kAlt1 = 120, kAlt2 = 121, kAlt3 = 122,
                  kAlt4 = 123;
constexpr uint8_t kAltF = 33, kAltE = 18, kAltS = 31, kAltW = 17, kAltC = 46, kAltH = 35;
constexpr uint8_t kSelectedExamples = 58, kUnloadItem = 103;
constexpr uint8_t kMouseLeft = 0xEF, kMouseRight = 0xEE;
constexpr uint8_t kPaste = kPasteCode >> 8;

}  // namespace qu::scan
