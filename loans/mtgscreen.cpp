#include "loans/mtgscreen.h"

#include "loans/amzscreen.h"
#include "loans/screens.h"
#include "worksheet/model.h"

namespace qu {

void EnterMortgageScreen() { activeScreen = kMortgageScreen; }

void DrawMortgageTemplate() {
  DrawTemplateRows(2, {
      "┌───────────────────────────────────────────────────────────────────┬──────────┐",
      "│                %   Cash      Amount       Loan  Monthly   Monthly │Balloon   │",
      "│ Price     Pts Down Required  Borrowed Yrs Rate  Tax+Ins   Total   │Yrs Amount│",
      "╞══════════╤════╤══╤═════════╤═════════╤══╤══════╤════════╤═════════╪══╤═══════╡",
  });
  const BlockDef& blk = Block(5);
  for (int row = blk.topRow + 1; row <= blk.bottomRow; ++row)
    DrawTemplateText(row, 1, "│          │    │  │         │         │  │      │        │         │  │       │");
  DrawTemplateText(blk.bottomRow + 1, 1,
                   "└──────────┴────┴──┴─────────┴─────────┴──┴──────┴────────┴─────────┴──┴───────┘");
}

void DrawMortgageScreen(bool) {
  BeginScreenDrawing();
  DrawMortgageTemplate();
  DrawScreenTitle(kMortgageTitleRow, kMortgageTitleCol, "MORTGAGE SCREEN", kHeadingColour, kHeadingMono);
  DrawScreenLines(kMortgageScreen);
  DrawScreenBottomLine(kMortgageScreen);
}

void RegisterMortgageScreen() {
  ScreenHandlers& h = Handlers(kMortgageScreen);
  h.prepare = EnterMortgageScreen;
  h.show = DrawMortgageScreen;
}

}  // namespace qu
