// Pasting text into the current cell through its typing.
#include "worksheet/paste.h"

#include <algorithm>

#include "shell/console/console.h"
#include "worksheet/dateentry.h"
#include "worksheet/editing.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/numbers.h"

namespace qu {
namespace {

// Longest leftover a refusal quotes, so the message stays on one line.
constexpr size_t kQuotedRest = 10;

bool HasCurrentCell() {
  return HasConsole() && currentBlock >= 1 && currentField >= 1 &&
         Field(currentField).startCol >= 1 && Field(currentField).block == currentBlock;
}

bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlankOrLineEnd(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrLineEnd(s.back())) s.remove_suffix(1);
  return s;
}

void Refuse(std::string_view rest, std::string_view reason) {
  Msg().MessageBox(PasteRefusal(rest, reason));
}

std::string NotTaken(char c) {
  if (c == '\t') return "this cell does not take tabs";
  return std::string("this cell does not take \"") + c + "\"";
}

// A payments-per-year cell steps through its codes key by key; a paste
// names the code itself, so it is written whole, as the keys would leave it.
void PastePerYear(std::string_view text) {
  static constexpr int kCodes[] = {1, 2, 3, 4, 6, 12, 24, 26, 52};
  int n = 0;
  bool digits = !text.empty() && text.size() <= 2;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    n = n * 10 + (c - '0');
  }
  if (!digits || std::find(std::begin(kCodes), std::end(kCodes), n) == std::end(kCodes)) {
    Refuse(text, "this cell takes 1, 2, 3, 4, 6, 12, 24, 26 or 52");
    return;
  }
  screenStatus = 15;
  if (!EnsureLines(currentBlock, CurrentLine())) return;
  const FieldDef& fd = Field(currentField);
  std::string t = FormatInteger(static_cast<int16_t>(n), 2);
  t.resize(static_cast<size_t>(std::max(fd.width(), 0)), ' ');
  Con().FastWrite(Con().CursorRow(), fd.startCol, t, StatusAttribute(kEnteredStatus));
  screenStatus |= kTextPendingBit;
}

}  // namespace

std::string PasteRefusal(std::string_view rest, std::string_view reason) {
  std::string shown;
  for (char c : rest.substr(0, kQuotedRest)) shown += static_cast<unsigned char>(c) < 32 ? ' ' : c;
  if (rest.size() > kQuotedRest) shown += "...";
  return "Not pasted: \"" + shown + "\" - " + std::string(reason) + ".";
}

bool TypeIntoCell(char c) {
  if (!HasCurrentCell()) return false;
  const int field = currentField;
  const CellFormat fmt = Field(field).format;
  if (IsToggleField(field) || IsOutputOnlyField(field)) return false;
  if ((c >= '0' && c <= '9') || c == ' ') {
    if (fmt == kDateFormat)
      TypeDateChar(c);
    else if (IsPerYearField(field))
      EnterChoiceDigit(c);
    else
      TypeChar(c);
    return true;
  }
  switch (c) {
    case ',':
      if (fmt == kDateFormat) return false;
      TypeChar(',');
      return true;
    case '-':
    case '/':
      if (fmt == kDateFormat)
        TypeDateChar(c);
      else if (fmt == kCurrencyFormat || fmt == kPercentFormat || fmt == kFreeTextFormat)
        TypeChar(c);
      else
        return false;
      return true;
    case '.':
      if (fmt == kCurrencyFormat || fmt == kPercentFormat)
        TypeChar('.');
      else if (fmt == kDateFormat && TakesOpenEndedDate(field))
        TypeDateChar('.');
      else
        return false;
      return true;
    default:
      return false;
  }
}

void PasteIntoCell(std::string_view pasted) {
  const std::string_view text = Trimmed(pasted);
  if (text.empty()) return;
  if (!HasCurrentCell() || IsToggleField(currentField) || IsOutputOnlyField(currentField)) {
    Refuse(text, "this cell takes no typing");
    return;
  }
  if (IsPerYearField(currentField)) {
    PastePerYear(text);
    return;
  }
  const FieldDef& fd = Field(currentField);
  Console& con = Con();
  // As the first key typed there would, the paste replaces the cell's text;
  // clearing first also keeps a leading minus from toggling the old sign.
  if (con.CursorCol() <= fd.startCol ||
      con.At(con.CursorRow(), fd.startCol).attr == kComputedAttribute)
    ClearCurrentCell();
  bool full = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      Refuse(Trimmed(text.substr(i)), "a paste goes into one cell only");
      return;
    }
    // Just past a date only a year's digits go on; anything else would
    // start the cell afresh.
    if (fd.format == kDateFormat && con.CursorCol() > fd.endCol && (c < '0' || c > '9'))
      full = true;
    if (full) {
      Refuse(text.substr(i), "the cell is full");
      return;
    }
    const int before = con.CursorCol();
    // A period in a date cell would enter the open-ended date in the middle
    // of the text.
    if ((fd.format == kDateFormat && c == '.') || !TypeIntoCell(c)) {
      Refuse(text.substr(i), NotTaken(c));
      return;
    }
    // At the last column typing overwrites; a paste stops there instead.
    // A date cell goes one column further, where a year's last digits go.
    full = fd.format == kDateFormat
               ? con.CursorCol() > fd.endCol && DateYearComplete(ReadCellText(con.CursorRow(), currentField))
               : con.CursorCol() > fd.endCol ||
                     (before >= fd.endCol && con.CursorCol() >= fd.endCol);
  }
}

}  // namespace qu
