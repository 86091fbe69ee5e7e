// Editing on the current cell, line and block of the worksheet: typing with
// the sign toggle and insert mode, deleting, marking the unknown, clearing,
// inserting, copying and deleting lines, the clipboard, hardening, the
// payments-per-year and toggle fields, and the partner rule.
#pragma once

#include <string>
#include <string_view>

namespace qu {

// The keyboard's Insert toggle.
bool InsertModeOn();

// A character typed into a currency, percent, integer or free-text cell.
// False when the cell takes no more (the reason was shown) or no line.
bool TypeChar(char c);
// A character handed to date entry in a date cell (digits, blank, minus,
// slash, T, period and I).
void TypeDateChar(char c);
// Del; shifted: Shift held.
void DeleteChar(bool shifted);
// Backspace; false when the cursor is on the field's first column (the
// caller then moves to the previous field).
bool Backspace();
// ? or U.
void MarkToSolve();
// Ctrl-D: the current cell cleared; status byte 15.
void ClearCurrentCell();
// Ctrl-Enter.
void ClearLine();
// Ctrl-N and Ctrl-C outside the dated blocks.
void InsertLine();
void CopyLine();
// Ctrl-Y.
void DeleteLine();
// k copies of the current line, each dated one payment period after the
// one above. False when nothing changed (a message was shown).
bool CopyWithIncrementingDate(int k);
// Ctrl-Z: every line of the current screen released. The caller redraws.
void ClearScreen();

// M and R.
void CopyToClipboard();
void PasteFromClipboard();
// The indicator on line 25 from column 62 (17 columns).
std::string ClipboardIndicatorText();
void DrawClipboardIndicator();

// H on a computed cell.
void Harden();

// The number a payments-per-year cell shows after a key, given the number
// it showed and the previous key.
int NextChoiceNumber(int shown, char key, char previousKey);
// A digit or blank in a payments-per-year cell.
void EnterChoiceDigit(char key);

// A printable key in a toggle field (16, 83, 88, 93, 98, 108).
void FlipToggle();
// The box of the first-year payment date right of field 108, shown for the
// methods that keep a schedule (3 and 5); block 23 then takes 109 and 110.
bool MethodKeepsSchedule(int method);
void ShowScheduleBox(bool shown);
// The methods of the Arbitrary loan screen that show the Exempt column.
bool MethodShowsExempt(int method);

// Clears (or, for the rate views, blanks on the screen) the partners of a
// field the user entered a value into, on window line w of its block.
void ApplyPartnerRule(int field, int windowLine);

// A screen's result or warning on line 25. While it waits, Ctrl-O, Ctrl-P,
// Alt-K and Alt-D do their work (through the services record) without
// ending it; any other key ends it. printVisibleOnly picks the
// screen-printing routine of Ctrl-O.
void ShowResultMessage(std::string_view text, bool printVisibleOnly);

}  // namespace qu
