// Drawing cells, lines and blocks from the line records.
#include <algorithm>
#include <string>

#include "settings/settings.h"
#include "worksheet/dates.h"
#include "worksheet/model.h"
#include "worksheet/numbers.h"
#include "worksheet/scrollbar.h"

namespace qu {
namespace {

bool Drawable(int block, int windowLine, int field) {
  if (!HasConsole() || !BlockIsShown(block)) return false;
  const BlockDef& blk = Block(block);
  const FieldDef& fd = Field(field);
  if (windowLine < 1 || windowLine > blk.visibleRows) return false;
  if (windowLine + blk.scrollOffset > kMaxLines) return false;
  return fd.startCol >= 1 && fd.width() >= 1;
}

// Which view of a rate slot is shown as entered: the one its status names.
uint8_t RateViewAttribute(int field, uint8_t status) {
  if (status == kComputedStatus) return kComputedAttribute;
  int view = (field == 12 || field == 45) ? 3 : field == 13 ? 4 : 2;
  return view == status ? StatusAttribute(kEnteredStatus) : kComputedAttribute;
}

bool ShowsBlank(int block, int line, int field, uint8_t status) {
  if (line > Block(block).lineCount() || status == kBlankStatus) return true;
  return status == kDefaultStatus && IsDefaultedField(field) && !DrawsDefault(field);
}

}  // namespace

bool BlockIsShown(int block) {
  // Outside a data screen (start-up, tests) every block draws.
  if (activeScreen < 1 || activeScreen > kScreenKinds) return true;
  auto [first, last] = ScreenBlocks(activeScreen);
  return block >= first && block <= last;
}

uint8_t ScreenAttribute() { return HasConsole() && !Con().ColorMode() ? 7 : 27; }

uint8_t StatusAttribute(uint8_t status) {
  bool colour = !HasConsole() || Con().ColorMode();
  switch (status) {
    case kBlankStatus:
      return ScreenAttribute();
    case kComputedStatus:
      return kComputedAttribute;
    case kDefaultStatus:
      return colour ? 30 : 15;
    default:
      return colour ? 31 : 15;
  }
}

std::string CellDisplayText(int block, int line, int field) {
  const FieldDef& fd = Field(field);
  const int width = std::max(0, fd.width());
  CellValue c = GetCell(line, field);
  if (ShowsBlank(block, line, field, c.status)) return std::string(width, ' ');
  std::string text;
  switch (fd.format) {
    case kDateFormat:
      if (block == 3 && line == 1 && Block(3).scrollOffset == 0 && fourthBlockOption)
        text = "   XX   ";
      else
        text = DateText(c.date);
      break;
    case kCurrencyFormat:
      text = FormatAmount(c.value, width, gSettings.commas != 0);
      break;
    case kPercentFormat:
      text = FormatReal(PercentViewValue(line, field) * 100, width);
      break;
    case kShortFormat:
    case kThreeDigitFormat:
      if (field == 49 && c.value == 0)
        text.clear();
      else
        text = FormatInteger(static_cast<int16_t>(c.value), width);
      break;
    case kToggleFormat:
      if (field == 16)
        text = GetCell(1, 16).value != 0 ? " SIMPLE " : "COMPOUND";
      else if (field == 108)
        text = std::string(CompoundingMethodName(static_cast<int>(c.value)));
      else
        text = c.value != 0 ? "CONSTANT" : "CURRENT ";
      break;
    case kFreeTextFormat:
      text = c.text;
      break;
  }
  if (static_cast<int>(text.size()) > width) return std::string(width, '*');
  text.resize(width, ' ');
  return text;
}

void DrawCell(int block, int windowLine, int field) {
  if (!Drawable(block, windowLine, field)) return;
  const BlockDef& blk = Block(block);
  const FieldDef& fd = Field(field);
  int line = windowLine + blk.scrollOffset;
  int row = blk.topRow + windowLine;
  uint8_t status = GetCell(line, field).status;
  if (ShowsBlank(block, line, field, status)) {
    Con().FastWrite(row, fd.startCol, std::string(fd.width(), ' '), ScreenAttribute());
    return;
  }
  uint8_t attr = IsRateViewField(field) ? RateViewAttribute(field, status)
                 // The Investment rate is a true rate typed in its only view.
                 : field == 101 && status >= kDefaultStatus
                     ? StatusAttribute(kEnteredStatus)
                     : StatusAttribute(std::min<uint8_t>(status, kEnteredStatus));
  Con().FastWrite(row, fd.startCol, CellDisplayText(block, line, field), attr);
}

void DrawLine(int block, int windowLine) {
  const BlockDef& blk = Block(block);
  if (blk.firstField == 0) return;
  for (int f = blk.firstField; f <= blk.lastField; ++f) DrawCell(block, windowLine, f);
}

void DrawBlock(int block) {
  const BlockDef& blk = Block(block);
  for (int w = 1; w <= blk.visibleRows; ++w) DrawLine(block, w);
  UpdateScrollBar(block);
}

void BlankCellOnScreen(int block, int windowLine, int field) {
  if (!Drawable(block, windowLine, field)) return;
  const FieldDef& fd = Field(field);
  int row = Block(block).topRow + windowLine;
  if (ShowsNoEntryMark(row, field)) return;
  Con().FastWrite(row, fd.startCol, std::string(fd.width(), ' '), ScreenAttribute());
}

bool ShowsNoEntryMark(int row, int field) {
  const FieldDef& fd = Field(field);
  if (!HasConsole() || fd.startCol < 1 || fd.width() < 5) return false;
  return Con().ReadText(row, fd.startCol + 3, 2) == "XX";
}

void DrawSiblingViews(int line, int field) {
  int first = 0, last = -1;
  if (field >= 11 && field <= 13) {
    first = 11;
    last = 13;
  } else if (field == 44 || field == 45) {
    first = 44;
    last = 45;
  }
  for (int f = first; f <= last; ++f) {
    int b = Field(f).block;
    if (b) DrawCell(b, line - Block(b).scrollOffset, f);
  }
}

void DrawScreenBlocks(int kind) {
  auto [first, last] = ScreenBlocks(kind);
  for (int b = first; b <= last; ++b) {
    // The template under the bars has just been drawn afresh.
    Block(b).bar.Invalidate();
    DrawBlock(b);
  }
}

int FieldAt(int kind, int row, int col) {
  auto [first, last] = ScreenBlocks(kind);
  for (int b = first; b <= last; ++b) {
    const BlockDef& blk = Block(b);
    if (blk.firstField == 0 || row <= blk.topRow || row > blk.bottomRow) continue;
    for (int f = blk.firstField; f <= blk.lastField; ++f) {
      const FieldDef& fd = Field(f);
      if (fd.startCol >= 1 && col >= fd.startCol && col <= fd.endCol) return f;
    }
  }
  return 0;
}

ScrollBar* ScrollBarAt(int kind, int row, int col) {
  auto [first, last] = ScreenBlocks(kind);
  for (int b = first; b <= last; ++b) {
    BlockDef& blk = Block(b);
    if (blk.hasScrollBar && blk.bar.Contains(row, col)) return &blk.bar;
  }
  return nullptr;
}

static_assert(ScrollBar::kMaxTotal == kMaxLines, "the bar counts the lines a block may hold");

void UpdateScrollBar(int block) {
  BlockDef& blk = Block(block);
  if (!blk.hasScrollBar) return;
  blk.bar.Place(blk.topRow, blk.bottomRow, blk.lastCol, blk.visibleRows);
  blk.bar.Update(blk.lineCount(), blk.scrollOffset, BlockIsShown(block));
}

}  // namespace qu
