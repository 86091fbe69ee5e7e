// The field and block tables of the six data screens, built once at start-up.
#include <array>
#include <cctype>
#include <string>

#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

std::array<FieldDef, kFieldCount + 1> fields;
std::array<BlockDef, kBlockCount + 1> blocks;
std::array<ScreenHandlers, kScreenKinds + 1> handlers;

struct FieldRow {
  int field, start, end;
  CellFormat format;
};

constexpr CellFormat S = kShortFormat, C = kCurrencyFormat, P = kPercentFormat, D = kDateFormat,
                     T = kToggleFormat, I3 = kThreeDigitFormat, X = kFreeTextFormat;

// clang-format off
// Start-up columns and formats. Field 118 gets its columns from the screen.
constexpr FieldRow kFieldRows[] = {
    {1, 2, 9, D},      {2, 11, 20, C},    {3, 22, 31, C},
    {4, 33, 40, D},    {5, 42, 49, D},    {6, 51, 52, S},    {7, 54, 62, C},
    {8, 64, 68, P},    {9, 70, 79, C},
    {10, 15, 22, D},   {11, 24, 30, P},   {12, 32, 38, P},   {13, 40, 46, P},
    {14, 48, 58, C},
    {15, 44, 51, D},   {16, 53, 60, T},   {17, 62, 74, C},
    {20, 2, 11, C},    {21, 13, 16, P},   {22, 18, 19, P},   {23, 21, 29, C},
    {24, 31, 39, C},   {25, 41, 42, S},   {26, 44, 49, P},   {27, 51, 58, C},
    {28, 60, 68, C},   {29, 70, 71, S},   {30, 73, 79, C},
    {42, 2, 9, D},     {43, 11, 22, C},   {44, 24, 30, P},   {45, 32, 38, P},
    {46, 40, 51, C},   {47, 53, 64, C},   {48, 66, 76, C},   {49, 78, 79, S},
    {50, 1, 13, C},    {51, 15, 22, D},   {52, 24, 30, P},   {53, 32, 39, D},
    {54, 41, 43, I3},  {55, 45, 52, D},   {56, 54, 55, S},   {57, 57, 66, C},
    {58, 68, 72, P},   {59, 74, 80, P},
    {60, 53, 60, D},   {61, 62, 76, C},
    {64, 32, 39, D},   {65, 41, 43, I3},  {66, 45, 52, D},   {67, 54, 55, S},
    {68, 57, 66, C},
    {69, 10, 17, D},   {70, 19, 30, C},
    {71, 42, 49, D},   {72, 51, 58, P},   {73, 60, 71, C},
    {77, 5, 12, D},    {78, 18, 28, C},   {79, 33, 47, X},
    {81, 8, 15, D},    {82, 17, 27, C},   {83, 29, 36, T},
    {84, 38, 45, D},   {85, 47, 54, D},   {86, 56, 57, S},   {87, 59, 69, C},
    {88, 71, 78, T},
    {91, 8, 15, D},    {92, 17, 27, C},   {93, 29, 36, T},
    {94, 38, 45, D},   {95, 47, 54, D},   {96, 56, 57, S},   {97, 59, 69, C},
    {98, 71, 78, T},
    {101, 16, 24, P},  {102, 42, 50, P},  {103, 68, 75, D},
    {105, 20, 32, C},  {106, 34, 41, D},  {107, 43, 49, P},  {108, 51, 60, T},
    {109, 62, 63, S},  {110, 65, 72, D},
    {111, 2, 9, D},    {112, 11, 22, C},  {113, 24, 30, P},  {114, 32, 43, C},
    {115, 45, 52, C},  {116, 54, 65, C},  {117, 67, 79, C},  {118, 0, -1, C},
};

struct BlockRow {
  int block, first, last, top, visible;
  bool bar;
  int record;
};

constexpr BlockRow kBlockRows[] = {
    {1, 1, 3, 5, 10, true, 25},      {2, 4, 9, 5, 10, true, 43},
    {3, 10, 14, 19, 3, false, 34},   {4, 15, 17, 20, 1, false, 16},
    {5, 20, 30, 5, 18, true, 88},    {6, 32, 38, 0, 0, false, 0},
    {7, 42, 49, 5, 18, true, 83},    {8, 50, 59, 5, 1, false, 64},
    {9, 60, 61, 21, 1, false, 13},   {10, 64, 68, 6, 2, false, 26},
    {11, 69, 70, 12, 6, true, 13},   {12, 71, 73, 12, 6, true, 23},
    {13, 77, 77, 21, 1, false, 4},   {14, 78, 78, 21, 1, false, 9},
    {15, 79, 79, 21, 1, false, 17},  {16, 81, 83, 4, 6, false, 17},
    {17, 84, 88, 4, 6, false, 27},   {18, 91, 93, 14, 6, false, 17},
    {19, 94, 98, 14, 6, false, 27},  {20, 101, 103, 22, 1, false, 24},
    {23, 105, 110, 5, 1, false, 33}, {24, 111, 118, 11, 12, false, 69},
};
// clang-format on

template <size_t N>
bool In(const int (&set)[N], int f) {
  for (int x : set)
    if (x == f) return true;
  return false;
}

constexpr int kUnsolvable[] = {6,  8,  15, 16, 21, 25, 27, 29,  49,  51,  53,  56,  58,  64,  67,
                               71, 77, 78, 83, 88, 93, 98, 105, 106, 107, 108, 109, 110, 113, 115};
constexpr int kOutputOnly[] = {47, 59, 114, 116, 118};
constexpr int kDefaulted[] = {8, 21, 27, 49, 58, 83, 88, 93, 98, 102, 103, 115, 118};
constexpr int kPerYear[] = {6, 49, 56, 67, 86, 96, 109};
constexpr int kDefaultDrawn[] = {49, 83, 88, 93, 98, 103};
constexpr int kPercent8[] = {8, 21, 22, 26, 52, 58, 59, 72, 107, 113};
constexpr int kPercent9[] = {13, 45, 101, 102};
// Views that share the slot of the field after them.
constexpr int kSharedViews[] = {11, 12, 44};

int ValueBytes(int field, CellFormat format) {
  switch (format) {
    case kShortFormat:
    case kThreeDigitFormat:
      return 2;
    case kCurrencyFormat:
      return 8;
    case kDateFormat:
      return 3;
    case kToggleFormat:
      return 1;
    case kFreeTextFormat:
      return 16;
    case kPercentFormat:
      if (In(kPercent8, field)) return 8;
      if (In(kPercent9, field)) return 9;
      Msg().MessageBox("Column unaccounted for: " + std::to_string(field));
      return 8;
  }
  Msg().MessageBox("Bad format type : col " + std::to_string(field));
  return 0;
}

void ComputeOffsets() {
  for (int b = 1; b <= kBlockCount; ++b) {
    BlockDef& blk = blocks[b];
    if (blk.firstField == 0) continue;
    int offset = 0;
    for (int f = blk.firstField; f <= blk.lastField; ++f) {
      FieldDef& fd = fields[f];
      fd.offset = offset;
      if (In(kSharedViews, f)) continue;
      offset += 1 + ValueBytes(f, fd.format);
    }
  }
}

}  // namespace

FieldDef& Field(int field) {
  if (field < 1 || field > kFieldCount) return fields[0];
  return fields[field];
}

BlockDef& Block(int block) {
  if (block < 1 || block > kBlockCount) return blocks[0];
  return blocks[block];
}

bool IsUnsolvableField(int f) { return In(kUnsolvable, f); }
bool IsOutputOnlyField(int f) { return In(kOutputOnly, f); }
bool IsDefaultedField(int f) { return In(kDefaulted, f); }
bool IsPerYearField(int f) { return In(kPerYear, f); }
bool DrawsDefault(int f) { return In(kDefaultDrawn, f); }
bool IsToggleField(int f) { return Field(f).format == kToggleFormat && f >= 1; }
bool IsRateViewField(int f) { return (f >= 11 && f <= 13) || f == 44 || f == 45; }

void RebindBlocks() {
  for (int b = 1; b <= kBlockCount; ++b) {
    BlockDef& blk = blocks[b];
    blk.bottomRow = blk.topRow + blk.visibleRows;
    if (blk.firstField == 0) continue;
    blk.firstCol = fields[blk.firstField].startCol;
    blk.lastCol = 0;
    for (int f = blk.firstField; f <= blk.lastField; ++f)
      if (fields[f].endCol > blk.lastCol) blk.lastCol = fields[f].endCol;
    for (int f = blk.firstField; f <= blk.lastField; ++f) fields[f].block = b;
  }
}

void InitWorksheet() {
  fields = {};
  for (auto& blk : blocks) {
    blk = BlockDef{};
  }
  for (const BlockRow& r : kBlockRows) {
    BlockDef& blk = blocks[r.block];
    blk.firstField = r.first;
    blk.lastField = r.last;
    blk.topRow = r.top;
    blk.visibleRows = r.visible;
    blk.hasScrollBar = r.bar;
    blk.recordSize = r.record;
    blk.bar.block = r.block;
  }
  for (const FieldRow& r : kFieldRows) {
    fields[r.field].startCol = r.start;
    fields[r.field].endCol = r.end;
    fields[r.field].format = r.format;
  }
  ComputeOffsets();
  RebindBlocks();
  clipboard = Clipboard{};
  currentBlock = 0;
  currentField = 0;
  screenStatus = 0;
  errorShown = false;
  ResetHandlers();
}

int FindBlock(int field) {
  for (int b = 1; b <= kBlockCount; ++b) {
    const BlockDef& blk = blocks[b];
    if (blk.firstField != 0 && field >= blk.firstField && field <= blk.lastField) return b;
  }
  if (field != 31 && field != 39 && field != 74)
    Msg().MessageBox("In FindBlock, Block not found : col=" + std::to_string(field));
  return 6;
}

std::pair<int, int> ScreenBlocks(int kind) {
  switch (kind) {
    case kPresentValueScreen:
      return {1, fourthBlockOption ? 4 : 3};
    case kChronologicalScreen:
      return {7, 7};
    case kMortgageScreen:
      return {5, 5};
    case kAmortizationScreen:
      return {8, extendedOptions ? 15 : 9};
    case kInvestmentScreen:
      return {16, 20};
    case kArbitraryLoanScreen:
      return {23, 24};
    default:
      return {0, -1};
  }
}

std::string_view ScreenCode(int kind) {
  static constexpr std::string_view codes[] = {"", "PVL", "CHR", "MTG", "AMZ", "INV", "RBT"};
  return kind >= 1 && kind <= kScreenKinds ? codes[kind] : codes[0];
}

char ScreenLetter(int kind) {
  static constexpr char letters[] = "\0PCMAIR";
  return kind >= 1 && kind <= kScreenKinds ? letters[kind] : 0;
}

int ScreenKindOfLetter(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'A':
      return 4;
    case 'C':
      return 2;
    case 'I':
      return 5;
    case 'M':
      return 3;
    case 'P':
      return 1;
    case 'R':
      return 6;
    default:
      return 0;
  }
}

std::string ExampleExtension(int kind) {
  char l = ScreenLetter(kind);
  return l ? std::string("%") + l : std::string();
}

std::string_view CellFormatName(int format) {
  static constexpr std::string_view names[] = {"0 (short)",    "1 (currency)", "2 (percent)",
                                               "3 (date)",     "4 (string)",   "5 (3-digit)",
                                               "6 (free text)"};
  return format >= 0 && format <= 6 ? names[format] : std::string_view();
}

std::string_view CompoundingMethodName(int method) {
  static constexpr std::string_view names[] = {"CONTINUOUS", "PERDC/CONT", "  DAILY   ",
                                               " PERIODIC ", "PMT-TO-PMT", " SKIP-PMT ",
                                               " US RULE  ", "P BEFORE I"};
  return method >= 0 && method <= 7 ? names[method] : std::string_view();
}

ScreenHandlers& Handlers(int kind) {
  if (kind < 1 || kind > kScreenKinds) return handlers[0];
  return handlers[kind];
}

void ResetHandlers() {
  for (auto& h : handlers) {
    h.prepare = [] {};
    h.show = [](bool) {};
    h.compute = [](int) {};
    h.leave = [] {};
  }
}

}  // namespace qu
