// The line editor of every typed entry outside the worksheet cells.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

#include "shell/console/console.h"

namespace qu {

using CharSet = std::bitset<256>;
CharSet CharsOf(std::string_view chars);
CharSet PrintableChars();  // 32..127

// Text that switches the editor into the calculator's operator mode.
inline constexpr std::string_view kOperatorModeText = "+-*/";

// Edits text in place at the cursor, up to maxLength characters of the
// allowed set; with mouse (and a mouse present) clicks and the pointer take
// part. Returns the key stored after the text:
//   Esc or the right button: text empty, key {27, 0};
//   Up: text is the two characters 0 and 72, key {0, 72};
//   Enter, Down, F1..F10: text as edited, the key as read (in operator mode
//   Enter gives '=');
//   operator mode: '%' gives '=', * + - / = X ^ x give themselves; M, R, T
//   give the text as that upper-case letter and '='.
Key EditLine(std::string& text, int maxLength, const CharSet& allowed, bool mouse);
// The same, followed by a new line.
Key EditLineAndNewLine(std::string& text, int maxLength, const CharSet& allowed, bool mouse);

// How callers read an editor's end.
inline bool EditEndedWithEsc(const std::string& text, Key end) { return text.empty() && end.ch == 27; }
inline bool EditEndedWithUp(const std::string& text) {
  return text.size() == 2 && text[0] == '\0' && text[1] == char(72);
}

}  // namespace qu
