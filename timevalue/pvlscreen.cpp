#include "timevalue/pvlscreen.h"

#include <utility>
#include <vector>

#include "loans/screens.h"
#include "timevalue/screens.h"
#include "worksheet/dates.h"
#include "worksheet/model.h"

namespace qu {
namespace {

constexpr int kAsOfBlock = 3;
constexpr int kValuationBlock = 4;

// Rows of the two layouts: blocks 1 and 2 end on the same row; block 3
// starts on the row of its frame's top.
struct Layout {
  int upperEnd;
  int block3Top, block3End;
  int block3Col;
  int block3LastField;
};
constexpr Layout kAsOfLayout{15, 19, 22, 15, 14};
constexpr Layout kRateListLayout{12, 16, 22, 5, 13};

// Block 3's lines of the layout not showing.
std::vector<LineRecord> asideLines;
int asideOffset = 0;
// The layout the blocks and lines are in; the option flag may run ahead of
// it when something flips the flag alone.
bool layoutOption = false;

const Layout& CurrentLayout() { return fourthBlockOption ? kRateListLayout : kAsOfLayout; }

// What the rate list and valuation line take from as-of line 1.
struct AsOfLineOne {
  bool exists = false;
  CellValue date, rate, value;
};

AsOfLineOne ReadAsOfLineOne() {
  AsOfLineOne a;
  a.exists = Block(kAsOfBlock).lineCount() >= 1;
  if (a.exists) {
    a.date = GetCell(1, 10);
    a.rate = GetCell(1, 13);
    a.value = GetCell(1, 14);
  }
  return a;
}

constexpr Date kRateListStart{1, 1, 0};  // 1 January 1900

void EnsureRateListLine(const AsOfLineOne& asOf) {
  if (Block(kAsOfBlock).lineCount() >= 1 || !AddLine(kAsOfBlock)) return;
  SetCellDate(1, 10, kDefaultStatus, kRateListStart);
  if (asOf.exists && asOf.rate.status == kEnteredStatus) {
    SetCellNumber(1, 13, kEnteredStatus, asOf.rate.value);
    SetRateForm(1, 13, asOf.rate.form);
  }
}

void EnsureValuationLine(const AsOfLineOne& asOf) {
  if (Block(kValuationBlock).lineCount() >= 1 || !AddLine(kValuationBlock)) return;
  if (!asOf.exists) return;
  if (asOf.date.status == kEnteredStatus) SetCellDate(1, 15, kEnteredStatus, asOf.date.date);
  if (asOf.value.status == kEnteredStatus) SetCellNumber(1, 17, kEnteredStatus, asOf.value.value);
}

}  // namespace

void ApplyPresentValueLayout() {
  const Layout& l = CurrentLayout();
  for (int b : {1, 2}) Block(b).visibleRows = l.upperEnd - Block(b).topRow;
  BlockDef& b3 = Block(kAsOfBlock);
  b3.topRow = l.block3Top;
  b3.visibleRows = l.block3End - l.block3Top;
  b3.lastField = l.block3LastField;
  // Rate columns follow the date: 9, 17 and 25 columns on, two apart.
  const int starts[] = {l.block3Col, l.block3Col + 9, l.block3Col + 17, l.block3Col + 25};
  for (int i = 0; i < 4; ++i) {
    FieldDef& f = Field(10 + i);
    f.startCol = starts[i];
    f.endCol = i < 3 ? starts[i + 1] - 2 : starts[i] + 6;
  }
  RebindBlocks();
}

void SyncFourthBlock() {
  if (layoutOption == fourthBlockOption) {
    ApplyPresentValueLayout();
    return;
  }
  const AsOfLineOne asOf = ReadAsOfLineOne();
  layoutOption = fourthBlockOption;
  ApplyPresentValueLayout();
  BlockDef& b3 = Block(kAsOfBlock);
  std::swap(b3.lines, asideLines);
  std::swap(b3.scrollOffset, asideOffset);
  for (int b = 1; b <= kValuationBlock; ++b) Block(b).bar.Invalidate();
  if (fourthBlockOption) {
    EnsureRateListLine(asOf);
    EnsureValuationLine(asOf);
  }
}

void ToggleFourthBlock() {
  fourthBlockOption = !fourthBlockOption;
  SyncFourthBlock();
}

int KeptAsideBlock3Lines() { return static_cast<int>(asideLines.size()); }

void ReleaseKeptAsideBlock3Lines() {
  asideLines.clear();
  asideOffset = 0;
}

void ResetPresentValueLayout() {
  ReleaseKeptAsideBlock3Lines();
  layoutOption = false;
  SyncFourthBlock();
}

void DrawPresentValueTemplate(bool option) {
  DrawTemplateRows(2, {
      "┌──────────────────────────────╥───────────────────────────────────────────────┐",
      "│ Single Payments:             ║ Periodic Payments:                            │",
      "│ Date     Amount      Value   ║ From    Through PerYr  Amount  COLA%  Value   │",
      "╞════════╤══════════╤══════════╬════════╤════════╤══╤═════════╤═════╤══════════╡",
  });
  const Layout& l = option ? kRateListLayout : kAsOfLayout;
  for (int row = 6; row <= l.upperEnd; ++row)
    DrawTemplateText(row, 1, "│        │          │          ║        │        │  │         │     │          │");
  DrawTemplateText(l.upperEnd + 1, 1,
                   "├────────┴──────────┴──────────╨────────┴────────┴──┴─────────┴─────┴──────────┤");
  if (!option) {
    DrawTemplateRows(l.upperEnd + 2, {
        "│                       True    Loan                                           │",
        "│              As of    Rate %  Rate %  Yield %  Value                         │",
        "│            ╒════════╤═══════╤═══════╤═══════╤═══════════╕                    │",
        "│ Present    │        │       │       │       │           │                    │",
        "│  Value     │        │       │       │       │           │                    │",
        "│            │        │       │       │       │           │                    │",
        "│            └────────┴───────┴───────┴───────┴───────────┘                    │",
    });
  } else {
    DrawTemplateRows(l.upperEnd + 2, {
        "│  Effective True    Loan                                                      │",
        "│    Date    Rate %  Rate %  Yield %             Value computed with           │",
        "│  ╒════════╤═══════╤═══════╤═══════╕            rate table at left:           │",
        "│  │        │       │       │       │                                          │",
        "│  │        │       │       │       │              Interest                    │",
        "│  │        │       │       │       │      As of  Computation  Total value     │",
        "│  │        │       │       │       │     ╒════════╤════════╤═════════════╕    │",
        "│  │        │       │       │       │     │        │        │             │    │",
        "│  │        │       │       │       │     └────────┴────────┴─────────────┘    │",
        "│  └────────┴───────┴───────┴───────┘                                          │",
    });
  }
  DrawTemplateText(24, 1,
                   "└──────────────────────────────────────────────────────────────────────────────┘");
}

void EnterPresentValueScreen() {
  activeScreen = kPresentValueScreen;
  SyncFourthBlock();
}

void DrawPresentValueScreen(bool option) {
  fourthBlockOption = option;
  SyncFourthBlock();
  const AsOfLineOne none;
  if (fourthBlockOption) {
    EnsureRateListLine(none);
    EnsureValuationLine(none);
  } else if (Block(kAsOfBlock).lineCount() == 0) {
    AddLine(kAsOfBlock);
  }
  BeginScreenDrawing();
  DrawPresentValueTemplate(fourthBlockOption);
  DrawScreenTitle(kPresentValueTitleRow, kPresentValueTitleCol, "PRESENT VALUE SCREEN", kPresentValueTitleColour,
                  kTimeValueTitleMono);
  DrawScreenLines(kPresentValueScreen);
  DrawScreenBottomLine(kPresentValueScreen);
}

void RegisterPresentValueScreen() {
  ScreenHandlers& h = Handlers(kPresentValueScreen);
  h.prepare = EnterPresentValueScreen;
  h.show = DrawPresentValueScreen;
}

}  // namespace qu
