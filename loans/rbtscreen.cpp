#include "loans/rbtscreen.h"

#include <string>
#include <string_view>

#include "loans/amzscreen.h"
#include "loans/screens.h"
#include "settings/settings.h"
#include "worksheet/model.h"

namespace qu {
namespace {

constexpr int kOriginationBlock = 23;
constexpr int kPaymentBlock = 24;

struct Columns {
  int start, end;
};
// Fields 112 to 118 in the two tables.
constexpr Columns kExemptColumns[] = {{11, 20}, {22, 28}, {30, 38}, {40, 47}, {49, 57}, {59, 69}, {71, 79}};
constexpr Columns kPlainColumns[] = {{11, 22}, {24, 30}, {32, 43}, {45, 52}, {54, 65}, {67, 79}, {0, -1}};

struct PaymentTable {
  std::string_view heading1, heading2, rule;
};

const PaymentTable kExemptTable{
    "│                     Loan   Interest  Special  Principal              Exempt  │",
    "│ Date    Payment     Rate  since last charges  portion   New Balance  Portion │",
    "╞════════╤══════════╤═══════╤═════════╤════════╤═════════╤═══════════╤═════════╡",
};
const PaymentTable kPlainTable{
    "│                       Loan   Interest    Special   Principal     Principal   │",
    "│  Date    Payment      Rate   since last  charges   portion       New Balance │",
    "╞════════╤════════════╤═══════╤════════════╤════════╤════════════╤═════════════╡",
};

// The rows of the lines and the bottom border follow the rule under the
// headings, junction for junction.
std::string RowUnderRule(std::string_view rule, bool bottom) {
  struct Glyph {
    std::string_view rule, line, bottom;
  };
  static constexpr Glyph kGlyphs[] = {
      {"╞", "│", "└"}, {"╤", "│", "┴"}, {"╡", "│", "┘"}, {"═", " ", "─"}};
  std::string out;
  for (size_t i = 0; i < rule.size();) {
    bool matched = false;
    for (const Glyph& g : kGlyphs) {
      if (rule.substr(i, g.rule.size()) != g.rule) continue;
      out += bottom ? g.bottom : g.line;
      i += g.rule.size();
      matched = true;
      break;
    }
    if (!matched) out += rule[i++];
  }
  return out;
}

}  // namespace

int ArbitraryLoanMethod() {
  if (Block(kOriginationBlock).lineCount() >= 1) return static_cast<int>(GetCell(1, 108).value);
  return gSettings.defaultCompounding;
}

bool UsesExemptColumn(int method) { return method == 3 || method == 6 || method == 7; }
bool UsesPaymentSchedule(int method) { return method == 3 || method == 5; }

void PointArbitraryLoanFields(int method) {
  Block(kOriginationBlock).lastField = UsesPaymentSchedule(method) ? 110 : 108;
  bool exempt = UsesExemptColumn(method);
  const Columns* cols = exempt ? kExemptColumns : kPlainColumns;
  for (int i = 0; i < 7; ++i) {
    Field(112 + i).startCol = cols[i].start;
    Field(112 + i).endCol = cols[i].end;
  }
  Block(kPaymentBlock).lastField = exempt ? 118 : 117;
  RebindBlocks();
}

void DrawFirstPaymentBox(bool shown) {
  const int top = Block(kOriginationBlock).topRow;
  const int col = Field(108).endCol + 1;
  if (shown) {
    DrawTemplateText(top - 2, col, " Per First");
    DrawTemplateText(top - 1, col, " Yr  Pmt date");
    DrawTemplateText(top, col, "┬──┬────────┐");
    DrawTemplateText(top + 1, col, "│  │        │");
    DrawTemplateText(top + 2, col, "┴──┴────────┘");
  } else {
    const std::string blank(13, ' ');
    DrawTemplateText(top - 2, col, blank);
    DrawTemplateText(top - 1, col, blank);
    DrawTemplateText(top, col, "┐" + blank.substr(1));
    DrawTemplateText(top + 1, col, "│" + blank.substr(1));
    DrawTemplateText(top + 2, col, "┘" + blank.substr(1));
  }
}

void DrawArbitraryLoanTemplate(int method) {
  DrawTemplateRows(2, {
      "┌──────────────────────────────────────────────────────────────────────────────┐",
      "│                                                                              │",
      "│                  Amount        Date    Loan Rate  Method                     │",
      "│   Loan          ┌─────────────┬────────┬───────┬──────────┐                  │",
      "│   Origination:  │             │        │       │          │                  │",
      "│                 └─────────────┴────────┴───────┴──────────┘                  │",
      "│                                                                              │",
  });
  if (UsesPaymentSchedule(method)) DrawFirstPaymentBox(true);
  const PaymentTable& t = UsesExemptColumn(method) ? kExemptTable : kPlainTable;
  const BlockDef& blk = Block(kPaymentBlock);
  DrawTemplateText(blk.topRow - 2, 1, t.heading1);
  DrawTemplateText(blk.topRow - 1, 1, t.heading2);
  DrawTemplateText(blk.topRow, 1, t.rule);
  const std::string line = RowUnderRule(t.rule, false);
  for (int row = blk.topRow + 1; row <= blk.bottomRow; ++row) DrawTemplateText(row, 1, line);
  DrawTemplateText(blk.bottomRow + 1, 1, RowUnderRule(t.rule, true));
}

void EnterArbitraryLoanScreen() {
  activeScreen = kArbitraryLoanScreen;
  PointArbitraryLoanFields(ArbitraryLoanMethod());
}

void DrawArbitraryLoanScreen(bool) {
  const int method = ArbitraryLoanMethod();
  PointArbitraryLoanFields(method);
  BeginScreenDrawing();
  DrawArbitraryLoanTemplate(method);
  DrawScreenTitle(kArbitraryLoanTitleRow, kArbitraryLoanTitleCol, "ARBITRARY LOAN SCREEN",
                  kArbitraryLoanTitleColour, kLoanTitleMono);
  DrawScreenLines(kArbitraryLoanScreen);
  DrawScreenBottomLine(kArbitraryLoanScreen);
}

void RegisterArbitraryLoanScreen() {
  ScreenHandlers& h = Handlers(kArbitraryLoanScreen);
  h.prepare = EnterArbitraryLoanScreen;
  h.show = DrawArbitraryLoanScreen;
}

}  // namespace qu
