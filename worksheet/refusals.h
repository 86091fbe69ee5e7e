// Why an entry is refused: the short reason shown on line 25 when typed text
// cannot be stored in its cell, and the one way a refusal is reported (typed
// ahead input dropped, one beep, the reason in the message box).
#pragma once

#include <string>
#include <string_view>

namespace qu {

// The reason the text cannot be stored in the field; empty when it can.
std::string EntryRefusal(int field, std::string_view text);
// The reason a date text is no date; empty for a valid (or open-ended) date.
std::string DateRefusal(std::string_view text);
// The reason for a digit typed past a date whose year is whole.
std::string DateFullRefusal();
// The reason for a cell that takes no more characters.
std::string CellFullRefusal(int field);

// The reason of the last refused commit (empty when none was given).
const std::string& LastRefusal();
void SetLastRefusal(std::string why);

// Drops what was typed ahead (it was meant for the refused entry), beeps
// once, and shows the reason when there is one. The cell keeps its text.
void ReportRefusal(std::string_view why);
// The same with the last refused commit's reason.
void ReportRefusedCommit();

}  // namespace qu
