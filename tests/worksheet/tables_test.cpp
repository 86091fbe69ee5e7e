// The field and block tables against the published layout of every screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

// Each test starts on freshly filled tables with both options off. The members are built before
// SetUp runs, so a message from InitWorksheet lands in rec.
class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both flags are globals, and a value left set by another test would carry over into this one.
    fourthBlockOption = false;
    extendedOptions = false;
    InitWorksheet();
  }
  RecordingMessages rec;
  ScopedMessages scope{&rec};
};

// Runs the set-up a second time with a recorder of its own, so that only messages from this run
// count. The text after << is evaluated only on failure, which is why front() is not called on an
// empty list when the check passes.
TEST_F(TablesTest, StartUpChecksFindNothingWrong) {
  RecordingMessages fresh;
  ScopedMessages s(&fresh);
  InitWorksheet();
  EXPECT_TRUE(fresh.shown.empty()) << fresh.shown.front();
}

// One expected row of the field table. Columns are inclusive at both ends, and offset is where the
// field's status byte lies in the block's record.
struct FieldRow {
  int field, start, end;
  CellFormat format;
  int block, offset;
};

constexpr CellFormat S = kShortFormat, C = kCurrencyFormat, P = kPercentFormat, D = kDateFormat,
                     T = kToggleFormat, I3 = kThreeDigitFormat, X = kFreeTextFormat;

// Columns and formats as listed per block; offsets worked out by hand from
// the record layouts each screen describes (status byte + value, in order).
// clang-format off
const std::vector<FieldRow> kFields = {
    {1, 2, 9, D, 1, 0},       {2, 11, 20, C, 1, 4},     {3, 22, 31, C, 1, 13},
    {4, 33, 40, D, 2, 0},     {5, 42, 49, D, 2, 4},     {6, 51, 52, S, 2, 8},
    {7, 54, 62, C, 2, 11},    {8, 64, 68, P, 2, 20},    {9, 70, 79, C, 2, 29},
    {10, 15, 22, D, 3, 0},    {11, 24, 30, P, 3, 4},    {12, 32, 38, P, 3, 4},
    {13, 40, 46, P, 3, 4},    {14, 48, 58, C, 3, 14},
    {15, 44, 51, D, 4, 0},    {16, 53, 60, T, 4, 4},    {17, 62, 74, C, 4, 6},
    {20, 2, 11, C, 5, 0},     {21, 13, 16, P, 5, 9},    {22, 18, 19, P, 5, 18},
    {23, 21, 29, C, 5, 27},   {24, 31, 39, C, 5, 36},   {25, 41, 42, S, 5, 45},
    {26, 44, 49, P, 5, 48},   {27, 51, 58, C, 5, 57},   {28, 60, 68, C, 5, 66},
    {29, 70, 71, S, 5, 75},   {30, 73, 79, C, 5, 78},
    {42, 2, 9, D, 7, 0},      {43, 11, 22, C, 7, 4},    {44, 24, 30, P, 7, 13},
    {45, 32, 38, P, 7, 13},   {46, 40, 51, C, 7, 23},   {47, 53, 64, C, 7, 32},
    {48, 66, 76, C, 7, 41},   {49, 78, 79, S, 7, 50},
    {50, 1, 13, C, 8, 0},     {51, 15, 22, D, 8, 9},    {52, 24, 30, P, 8, 13},
    {53, 32, 39, D, 8, 22},   {54, 41, 43, I3, 8, 26},  {55, 45, 52, D, 8, 29},
    {56, 54, 55, S, 8, 33},   {57, 57, 66, C, 8, 36},   {58, 68, 72, P, 8, 45},
    {59, 74, 80, P, 8, 54},
    {60, 53, 60, D, 9, 0},    {61, 62, 76, C, 9, 4},
    {64, 32, 39, D, 10, 0},   {65, 41, 43, I3, 10, 4},  {66, 45, 52, D, 10, 7},
    {67, 54, 55, S, 10, 11},  {68, 57, 66, C, 10, 14},
    {69, 10, 17, D, 11, 0},   {70, 19, 30, C, 11, 4},
    {71, 42, 49, D, 12, 0},   {72, 51, 58, P, 12, 4},   {73, 60, 71, C, 12, 13},
    {77, 5, 12, D, 13, 0},    {78, 18, 28, C, 14, 0},   {79, 33, 47, X, 15, 0},
    {81, 8, 15, D, 16, 0},    {82, 17, 27, C, 16, 4},   {83, 29, 36, T, 16, 13},
    {84, 38, 45, D, 17, 0},   {85, 47, 54, D, 17, 4},   {86, 56, 57, S, 17, 8},
    {87, 59, 69, C, 17, 11},  {88, 71, 78, T, 17, 20},
    {91, 8, 15, D, 18, 0},    {92, 17, 27, C, 18, 4},   {93, 29, 36, T, 18, 13},
    {94, 38, 45, D, 19, 0},   {95, 47, 54, D, 19, 4},   {96, 56, 57, S, 19, 8},
    {97, 59, 69, C, 19, 11},  {98, 71, 78, T, 19, 20},
    {101, 16, 24, P, 20, 0},  {102, 42, 50, P, 20, 10}, {103, 68, 75, D, 20, 20},
    {105, 20, 32, C, 23, 0},  {106, 34, 41, D, 23, 9},  {107, 43, 49, P, 23, 13},
    {108, 51, 60, T, 23, 22}, {109, 62, 63, S, 23, 24}, {110, 65, 72, D, 23, 27},
    {111, 2, 9, D, 24, 0},    {112, 11, 22, C, 24, 4},  {113, 24, 30, P, 24, 13},
    {114, 32, 43, C, 24, 22}, {115, 45, 52, C, 24, 31}, {116, 54, 65, C, 24, 40},
    {117, 67, 79, C, 24, 49},
};

TEST_F(TablesTest, FieldColumnsFormatsBlocksAndOffsets) {
  for (const FieldRow& r : kFields) {
    SCOPED_TRACE("field " + std::to_string(r.field));
    const FieldDef& f = Field(r.field);
    EXPECT_EQ(f.startCol, r.start);
    EXPECT_EQ(f.endCol, r.end);
    EXPECT_EQ(f.width(), r.end - r.start + 1);
    EXPECT_EQ(f.format, r.format);
    EXPECT_EQ(f.block, r.block);
    EXPECT_EQ(f.offset, r.offset);
  }
  // Field 117 starts at 49 and takes 9 bytes, so 118 follows at 58; its own 9 bytes bring block 24
  // to the 67 given in kBlocks.
  EXPECT_EQ(Field(118).format, kCurrencyFormat);
  EXPECT_EQ(Field(118).offset, 58);
}

struct BlockRow {
  int block, first, last, top, visible;
  bool bar;
  int record;
  int slotsEnd;  // where the last slot ends; the rest belongs to the screen
};

const std::vector<BlockRow> kBlocks = {
    {1, 1, 3, 5, 10, true, 25, 22},       {2, 4, 9, 5, 10, true, 43, 38},
    {3, 10, 14, 19, 3, false, 34, 23},    {4, 15, 17, 20, 1, false, 16, 15},
    {5, 20, 30, 5, 18, true, 88, 87},     {7, 42, 49, 5, 18, true, 83, 53},
    {8, 50, 59, 5, 1, false, 64, 63},     {9, 60, 61, 21, 1, false, 13, 13},
    {10, 64, 68, 6, 2, false, 26, 23},    {11, 69, 70, 12, 6, true, 13, 13},
    {12, 71, 73, 12, 6, true, 23, 22},    {13, 77, 77, 21, 1, false, 4, 4},
    {14, 78, 78, 21, 1, false, 9, 9},     {15, 79, 79, 21, 1, false, 17, 17},
    {16, 81, 83, 4, 6, false, 17, 15},    {17, 84, 88, 4, 6, false, 27, 22},
    {18, 91, 93, 14, 6, false, 17, 15},   {19, 94, 98, 14, 6, false, 27, 22},
    {20, 101, 103, 22, 1, false, 24, 24}, {23, 105, 110, 5, 1, false, 33, 31},
    {24, 111, 118, 11, 12, false, 69, 67},
};

// Size of a field's slot in the record, status byte included. The format settles it except for
// percent fields, where it depends on the field number. In block 1 the sizes 4, 9 and 9 give the
// offsets 0, 4 and 13 and the end 22.
int SlotBytes(int field) {
  switch (Field(field).format) {
    case kShortFormat:
    case kThreeDigitFormat: return 3;
    case kCurrencyFormat: return 9;
    case kDateFormat: return 4;
    case kToggleFormat: return 2;
    case kFreeTextFormat: return 17;
    case kPercentFormat:
      // Four percent slots are one byte longer. Fields 11 to 13 all start at offset 4, and it is
      // the 10 bytes of field 13 that put field 14 at 14; likewise field 102 starts at 10 and 103
      // at 20.
      return (field == 13 || field == 45 || field == 101 || field == 102) ? 10 : 9;
  }
  return 0;
}

TEST_F(TablesTest, BlocksRowsRecordSizesAndSlotEnds) {
  for (const BlockRow& r : kBlocks) {
    SCOPED_TRACE("block " + std::to_string(r.block));
    const BlockDef& b = Block(r.block);
    EXPECT_EQ(b.firstField, r.first);
    EXPECT_EQ(b.lastField, r.last);
    EXPECT_EQ(b.topRow, r.top);
    EXPECT_EQ(b.visibleRows, r.visible);
    // bottomRow is derived, not listed: block 1 has 5 + 10 = 15, and the scroll bar's lower end
    // sits one row below that, at 16.
    EXPECT_EQ(b.bottomRow, r.top + r.visible);
    EXPECT_EQ(b.hasScrollBar, r.bar);
    EXPECT_EQ(b.recordSize, r.record);
    EXPECT_EQ(b.firstCol, Field(r.first).startCol);
    EXPECT_EQ(b.lineCount(), 0);
    EXPECT_EQ(b.scrollOffset, 0);
    // The greatest slot end so far, not a sum, because fields may share an offset. For block 3 it
    // goes 4, 13, 13, 14, 23.
    int end = 0;
    for (int f = r.first; f <= r.last; ++f) end = std::max(end, Field(f).offset + SlotBytes(f));
    EXPECT_EQ(end, r.slotsEnd);
    EXPECT_LE(end, b.recordSize);
  }
  // Block 18's top row is block 16's visible rows + 8.
  EXPECT_EQ(Block(18).topRow, Block(16).visibleRows + 8);
  // Block 6 is checked apart from kBlocks. FindBlock gives it for field numbers that no other
  // block covers, and its top row is 0.
  EXPECT_EQ(Block(6).firstField, 32);
  EXPECT_EQ(Block(6).lastField, 38);
  EXPECT_EQ(Block(6).topRow, 0);
}

struct FindRow {
  int field, block;
  bool message;
};

// Checks fields inside the blocks, then numbers that belong to none. The latter all give block 6,
// but 31, 39 and 74 do so silently while 18, 41, 62 and 104 also show a message.
TEST_F(TablesTest, FindBlock) {
  const std::vector<FindRow> rows = {
      {1, 1, false},   {3, 1, false},   {4, 2, false},   {9, 2, false},   {14, 3, false},
      {17, 4, false},  {20, 5, false},  {30, 5, false},  {32, 6, false},  {42, 7, false},
      {49, 7, false},  {50, 8, false},  {61, 9, false},  {64, 10, false}, {70, 11, false},
      {73, 12, false}, {77, 13, false}, {78, 14, false}, {79, 15, false}, {83, 16, false},
      {88, 17, false}, {91, 18, false}, {98, 19, false}, {103, 20, false}, {105, 23, false},
      {110, 23, false}, {118, 24, false}, {31, 6, false}, {39, 6, false}, {74, 6, false},
      {18, 6, true},   {41, 6, true},   {62, 6, true},   {104, 6, true},
  };
  for (const FindRow& r : rows) {
    SCOPED_TRACE("field " + std::to_string(r.field));
    // Each row must start with an empty list, or the count of one below would include messages of
    // earlier rows.
    rec.shown.clear();
    EXPECT_EQ(FindBlock(r.field), r.block);
    if (r.message) {
      ASSERT_EQ(rec.shown.size(), 1u);
      EXPECT_EQ(rec.shown[0], "In FindBlock, Block not found : col=" + std::to_string(r.field));
    } else {
      EXPECT_TRUE(rec.shown.empty());
    }
  }
}

// The result is an inclusive range of block numbers. Two of the cases show an option altering it:
// the fourth block makes screen 1 end at 4 instead of 3, and the extended options make screen 4
// end at 15 instead of 9.
TEST_F(TablesTest, ScreenBlocksFollowTheOptions) {
  struct Row {
    int kind;
    bool fourth, extended;
    int first, last;
  };
  const std::vector<Row> rows = {
      {1, false, false, 1, 3}, {1, true, false, 1, 4},   {2, false, false, 7, 7},
      {3, false, false, 5, 5}, {4, false, false, 8, 9},  {4, false, true, 8, 15},
      {4, true, false, 8, 9},  {5, false, false, 16, 20}, {6, false, false, 23, 24},
      {6, true, true, 23, 24},
  };
  for (const Row& r : rows) {
    fourthBlockOption = r.fourth;
    extendedOptions = r.extended;
    auto [first, last] = ScreenBlocks(r.kind);
    EXPECT_EQ(first, r.first) << r.kind;
    EXPECT_EQ(last, r.last) << r.kind;
  }
  fourthBlockOption = extendedOptions = false;
}

// Screen kinds count from 1 to 6, hence the k - 1 into the arrays. The numbers on either side, 0
// and 7, give an empty code.
TEST_F(TablesTest, ScreenCodesLettersAndExtensions) {
  const char* codes[] = {"PVL", "CHR", "MTG", "AMZ", "INV", "RBT"};
  const char* exts[] = {"%P", "%C", "%M", "%A", "%I", "%R"};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(ScreenCode(k), codes[k - 1]);
    EXPECT_EQ(ExampleExtension(k), exts[k - 1]);
    EXPECT_EQ(ScreenKindOfLetter(ScreenLetter(k)), k);
    // In ASCII a small letter is its capital plus 32, so both cases must lead back to the same
    // kind.
    EXPECT_EQ(ScreenKindOfLetter(static_cast<char>(ScreenLetter(k) + 32)), k);
  }
  // Every capital except A, C, I, M, P and R, and a few other characters: none of them may name a
  // screen.
  for (char c : std::string("BDEFGHJKLNOQSTUVWXYZ%1 "))
    EXPECT_EQ(ScreenKindOfLetter(c), 0) << c;
  EXPECT_EQ(ScreenCode(0), "");
  EXPECT_EQ(ScreenCode(7), "");
}

// Compares each property for every field number, so a field wrongly added fails as well as one
// left out. The sets overlap: field 49 is in three of them, and 118 is both output-only and
// defaulted.
TEST_F(TablesTest, FieldPropertySets) {
  const std::vector<int> unsolvable = {6,  8,  15, 16, 21, 25, 27, 29, 49, 51, 53, 56,
                                       58, 64, 67, 71, 77, 78, 83, 88, 93, 98, 105, 106,
                                       107, 108, 109, 110, 113, 115};
  const std::vector<int> outputOnly = {47, 59, 114, 116, 118};
  const std::vector<int> defaulted = {8, 21, 27, 49, 58, 83, 88, 93, 98, 102, 103, 115, 118};
  const std::vector<int> perYear = {6, 49, 56, 67, 86, 96, 109};
  auto in = [](const std::vector<int>& v, int f) {
    return std::find(v.begin(), v.end(), f) != v.end();
  };
  for (int f = 1; f <= kFieldCount; ++f) {
    SCOPED_TRACE("field " + std::to_string(f));
    EXPECT_EQ(IsUnsolvableField(f), in(unsolvable, f));
    EXPECT_EQ(IsOutputOnlyField(f), in(outputOnly, f));
    EXPECT_EQ(IsDefaultedField(f), in(defaulted, f));
    EXPECT_EQ(IsPerYearField(f), in(perYear, f));
  }
}

TEST_F(TablesTest, FormatNamesAndMethodWords) {
  EXPECT_EQ(CellFormatName(0), "0 (short)");
  EXPECT_EQ(CellFormatName(1), "1 (currency)");
  EXPECT_EQ(CellFormatName(2), "2 (percent)");
  EXPECT_EQ(CellFormatName(3), "3 (date)");
  EXPECT_EQ(CellFormatName(4), "4 (string)");
  EXPECT_EQ(CellFormatName(5), "5 (3-digit)");
  const char* words[] = {"CONTINUOUS", "PERDC/CONT", "  DAILY   ", " PERIODIC ",
                         "PMT-TO-PMT", " SKIP-PMT ", " US RULE  ", "P BEFORE I"};
  for (int m = 0; m < 8; ++m) {
    EXPECT_EQ(CompoundingMethodName(m), words[m]);
    // The words are padded with spaces to the 10 columns of field 108 (51 to 60), so a shorter one
    // written over a longer one leaves nothing behind.
    EXPECT_EQ(CompoundingMethodName(m).size(), static_cast<size_t>(Field(108).width()));
  }
}

TEST_F(TablesTest, HandlersDefaultToDoingNothingAndCanBeReplaced) {
  for (int k = 1; k <= 6; ++k) {
    ScreenHandlers& h = Handlers(k);
    ASSERT_TRUE(h.prepare && h.show && h.compute && h.leave);
    h.prepare();
    h.show(true);
    h.compute(0);
    h.leave();
  }
  int got = -1;
  // The lambda refers to the local got, so it must not stay installed after the test;
  // InitWorksheet below puts the default back.
  Handlers(4).compute = [&](int request) { got = request; };
  Handlers(4).compute(16);
  EXPECT_EQ(got, 16);
  got = -1;
  Handlers(3).compute(16);  // another screen keeps its default
  EXPECT_EQ(got, -1);
  InitWorksheet();
  Handlers(4).compute(2);
  EXPECT_EQ(got, -1);
}

}  // namespace
}  // namespace qu
