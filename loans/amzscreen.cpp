#include "loans/amzscreen.h"

#include "loans/screens.h"
#include "worksheet/model.h"

namespace qu {

void EnterAmortizationScreen() { activeScreen = kAmortizationScreen; }

void DrawAmortizationTemplate(bool extended) {
  DrawTemplateRows(2, {
      "┌──────────────────────────────────────────────────────────────────────────────┐",
      "│    Amount     Loan    Loan   1st Pmt  #of   Last   Pmts                      │",
      "│   Borrowed    Date    Rate %   Date   Pds Pmt Date /Yr  Payment   Pts  APR % │",
      "╘════════════╤════════╤═══════╤════════╤═══╤════════╤══╤══════════╤═════╤══════╛",
      "             │        │       │        │   │        │  │          │     │       ",
  });
  if (extended) {
    // Additional series hang under the main line's schedule columns.
    DrawTemplateText(7, 2, "Additional periodic pmts:");
    DrawTemplateText(8, 2, "(0 for regular skipped pmts)");
    for (int row = 7; row <= 8; ++row) DrawTemplateText(row, 31, "│        │   │        │  │          │");
    DrawTemplateText(9, 31, "└────────┴───┴────────┴──┴──────────┘");
    DrawTemplateText(10, 12, "Balloon Payments");
    DrawTemplateText(10, 39, "Rate Changes and Changes in Payment");
    DrawTemplateText(11, 12, "Date      Amount");
    DrawTemplateText(11, 44, "Date    Rate %     Amount");
    DrawTemplateText(12, 9, "┌────────┬────────────┐");
    DrawTemplateText(12, 41, "┌────────┬────────┬────────────┐");
    for (int row = 13; row <= 18; ++row) {
      DrawTemplateText(row, 9, "│        │            │");
      DrawTemplateText(row, 41, "│        │        │            │");
    }
    DrawTemplateText(19, 9, "└────────┴────────────┘");
    DrawTemplateText(19, 41, "└────────┴────────┴────────────┘");
    DrawTemplateText(20, 3, "Int only til  Princ target   No payment months");
    DrawTemplateText(21, 4, "┌──Date──┐   ┌──Amount───┐  ┌──Skip months──┐");
    DrawTemplateText(22, 4, "│        │   │           │  │               │");
    DrawTemplateText(23, 4, "└────────┘   └───────────┘  └───────────────┘");
  }
  // The payoff check belongs to the main line's blocks in both layouts.
  DrawTemplateText(20, 52, "Check payoff balance here:");
  DrawTemplateText(21, 52, "┌──Date──┬─Balance as of─┐");
  DrawTemplateText(22, 52, "│        │               │");
  DrawTemplateText(23, 52, "└────────┴───────────────┘");
}

void DrawAmortizationScreen(bool extended) {
  extendedOptions = extended;
  BeginScreenDrawing();
  DrawAmortizationTemplate(extended);
  DrawScreenTitle(kAmortizationTitleRow, kAmortizationTitleCol, "AMORTIZATION SCREEN", kHeadingColour,
                  kHeadingMono);
  DrawScreenLines(kAmortizationScreen);
  DrawScreenBottomLine(kAmortizationScreen);
}

void RegisterAmortizationScreen() {
  ScreenHandlers& h = Handlers(kAmortizationScreen);
  h.prepare = EnterAmortizationScreen;
  h.show = DrawAmortizationScreen;
}

}  // namespace qu
