#include "timevalue/chrscreen.h"

#include "loans/screens.h"
#include "timevalue/pvlscreen.h"
#include "timevalue/screens.h"
#include "worksheet/model.h"

namespace qu {

void EnterChronologicalScreen() { activeScreen = kChronologicalScreen; }

void DrawChronologicalTemplate() {
  DrawTemplateRows(2, {
      "┌──────────────────────────────────────────────────────────────────────────────┐",
      "│                      True    Loan   Single Deposit             Periodic   Per│",
      "│  Date   Principal $  Rate %  Rate %    or Sum  $   Interest $  Deposit $   Yr│",
      "╞════════╤════════════╤═══════╤═══════╦════════════╤════════════╦═══════════╤══╡",
  });
  const BlockDef& blk = Block(7);
  for (int row = blk.topRow + 1; row <= blk.bottomRow; ++row)
    DrawTemplateText(row, 1, "│        │            │       │       ║            │            ║           │  │");
  DrawTemplateText(blk.bottomRow + 1, 1,
                   "└────────┴────────────┴───────┴───────╨────────────┴────────────╨───────────┴──┘");
}

void DrawChronologicalScreen(bool) {
  BeginScreenDrawing();
  DrawChronologicalTemplate();
  DrawScreenTitle(kChronologicalTitleRow, kChronologicalTitleCol, "CHRONOLOGICAL SCREEN",
                  kChronologicalTitleColour, kTimeValueTitleMono);
  DrawScreenLines(kChronologicalScreen);
  DrawScreenBottomLine(kChronologicalScreen);
}

void RegisterChronologicalScreen() {
  ScreenHandlers& h = Handlers(kChronologicalScreen);
  h.prepare = EnterChronologicalScreen;
  h.show = DrawChronologicalScreen;
}

}  // namespace qu
