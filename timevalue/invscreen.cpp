#include "timevalue/invscreen.h"

#include <utility>
#include <vector>

#include "loans/screens.h"
#include "timevalue/pvlscreen.h"
#include "timevalue/screens.h"
#include "worksheet/model.h"

namespace qu {
namespace {

constexpr int kSetAsideBlocks = 3;  // single, periodic, as-of

struct SetAside {
  bool active = false;
  bool optionWasOn = false;
  std::vector<LineRecord> lines[kSetAsideBlocks];
  int offsets[kSetAsideBlocks] = {};
};
SetAside aside;

}  // namespace

void EnterInvestmentScreen() {
  activeScreen = kInvestmentScreen;
  // Entered again without leaving (a redraw): the Present Value lines are
  // already safe, and what blocks 1 to 3 hold now is the computations'.
  if (aside.active) return;
  aside.active = true;
  aside.optionWasOn = fourthBlockOption;
  fourthBlockOption = false;
  SyncFourthBlock();
  for (int i = 0; i < kSetAsideBlocks; ++i) {
    BlockDef& blk = Block(i + 1);
    aside.lines[i] = std::move(blk.lines);
    blk.lines.clear();
    aside.offsets[i] = blk.scrollOffset;
    blk.scrollOffset = 0;
    blk.bar.Invalidate();
  }
}

void LeaveInvestmentScreen() {
  if (!aside.active) return;
  for (int i = 0; i < kSetAsideBlocks; ++i) {
    BlockDef& blk = Block(i + 1);
    ReleaseLines(i + 1);
    blk.lines = std::move(aside.lines[i]);
    aside.lines[i].clear();
    blk.scrollOffset = aside.offsets[i];
    blk.bar.Invalidate();
  }
  aside.active = false;
  fourthBlockOption = aside.optionWasOn;
  SyncFourthBlock();
}

bool PresentValueLinesSetAside() { return aside.active; }

void DrawInvestmentTemplate() {
  const int deposits = Block(16).topRow;
  const int withdrawals = Block(18).topRow;
  const int rates = Block(20).topRow;
  const char* lineRow = "      │        │           │        ║        │        │  │           │        │";
  const char* bottom = "      └────────┴───────────┴────────╨────────┴────────┴──┴───────────┴────────┘";
  const char* headings = "╞═Date═══╤══Amount═══╤Dollars═╬═From═══╤Through═PrYr══Amount═══╤Dollars═╡";

  DrawTemplateText(deposits - 2, 1, "      ┌──DEPOSITS───────────────────╥─────────────────────────────────────────┐");
  DrawTemplateText(deposits - 1, 1, "Funds │ Single Payments             ║ Periodic Payments                       │");
  DrawTemplateText(deposits, 1, " IN   ");
  DrawTemplateText(deposits, 7, headings);
  for (int r = 1; r <= Block(16).visibleRows; ++r) DrawTemplateText(deposits + r, 1, lineRow);
  DrawTemplateText(Block(16).bottomRow + 1, 1, bottom);

  DrawTemplateText(withdrawals - 1, 1, "      ┌──WITHDRAWALS────────────────╥─────────────────────────────────────────┐");
  DrawTemplateText(withdrawals, 1, " OUT  ");
  DrawTemplateText(withdrawals, 7, headings);
  for (int r = 1; r <= Block(18).visibleRows; ++r) DrawTemplateText(withdrawals + r, 1, lineRow);
  DrawTemplateText(Block(18).bottomRow + 1, 1, bottom);

  DrawTemplateRows(rates, {
      "   Interest   ╒═════════╕    Inflation  ╒═════════╕      Constant ╒════════╕",
      "     rate %   │         │      rate %   │         │       dollars │        │",
      "              └─────────┘               └─────────┘         date  └────────┘",
  });
}

void DrawInvestmentScreen(bool) {
  BeginScreenDrawing();
  DrawInvestmentTemplate();
  DrawScreenTitle(kInvestmentTitleRow, kInvestmentTitleCol, "INVESTMENT SCREEN", kInvestmentTitleColour,
                  kTimeValueTitleMono);
  DrawScreenLines(kInvestmentScreen);
  DrawScreenBottomLine(kInvestmentScreen);
}

void RegisterInvestmentScreen() {
  ScreenHandlers& h = Handlers(kInvestmentScreen);
  h.prepare = EnterInvestmentScreen;
  h.show = DrawInvestmentScreen;
  h.leave = LeaveInvestmentScreen;
}

}  // namespace qu
