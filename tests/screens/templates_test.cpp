// The six data screens' templates: the text each screen is drawn to, where
// its cells sit in it, its title, its line 25 and the lines drawn from the
// model. In process on a headless console, and through the program itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/program.h"
#include "loans/amzscreen.h"
#include "loans/rbtscreen.h"
#include "loans/screens.h"
#include "settings/settings.h"
#include "shell/console/console.h"
#include "shell/console/cp437.h"
#include "shell/console/headless.h"
#include "timevalue/invscreen.h"
#include "timevalue/pvlscreen.h"
#include "worksheet/services.h"
#include "timevalue/screens.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

namespace fs = std::filesystem;

// --- the layouts, as the screens' descriptions draw them -------------------

// Rows of screen text: (row, the 80 columns from column 1).
using Rows = std::vector<std::pair<int, std::string>>;

const std::string kPvLine = "│        │          │          ║        │        │  │         │     │          │";

Rows PresentValueRows() {
  Rows r = {
      {2, "┌──────────────────────────────╥───────────────────────────────────────────────┐"},
      {3, "│ Single Payments:             ║ Periodic Payments:                            │"},
      {4, "│ Date     Amount      Value   ║ From    Through PerYr  Amount  COLA%  Value   │"},
      {5, "╞════════╤══════════╤══════════╬════════╤════════╤══╤═════════╤═════╤══════════╡"},
  };
  for (int row = 6; row <= 15; ++row) r.push_back({row, kPvLine});
  Rows lower = {
      {16, "├────────┴──────────┴──────────╨────────┴────────┴──┴─────────┴─────┴──────────┤"},
      {17, "│                       True    Loan                                           │"},
      {18, "│              As of    Rate %  Rate %  Yield %  Value                         │"},
      {19, "│            ╒════════╤═══════╤═══════╤═══════╤═══════════╕                    │"},
      {20, "│ Present    │        │       │       │       │           │                    │"},
      {21, "│  Value     │        │       │       │       │           │                    │"},
      {22, "│            │        │       │       │       │           │                    │"},
      {23, "│            └────────┴───────┴───────┴───────┴───────────┘                    │"},
      {24, "└──────────────────────────────────────────────────────────────────────────────┘"},
  };
  r.insert(r.end(), lower.begin(), lower.end());
  return r;
}

// With the fourth-block option; row 17 holds the first rate line's no-entry
// mark and row 21 the valuation line's default COMPOUND.
Rows PresentValueRateListRows() {
  Rows r = {
      {2, "┌──────────────────────────────╥───────────────────────────────────────────────┐"},
      {3, "│ Single Payments:             ║ Periodic Payments:                            │"},
      {4, "│ Date     Amount      Value   ║ From    Through PerYr  Amount  COLA%  Value   │"},
      {5, "╞════════╤══════════╤══════════╬════════╤════════╤══╤═════════╤═════╤══════════╡"},
  };
  for (int row = 6; row <= 12; ++row) r.push_back({row, kPvLine});
  Rows lower = {
      {13, "├────────┴──────────┴──────────╨────────┴────────┴──┴─────────┴─────┴──────────┤"},
      {14, "│  Effective True    Loan                                                      │"},
      {15, "│    Date    Rate %  Rate %  Yield %             Value computed with           │"},
      {16, "│  ╒════════╤═══════╤═══════╤═══════╕            rate table at left:           │"},
      {17, "│  │   XX   │       │       │       │                                          │"},
      {18, "│  │        │       │       │       │              Interest                    │"},
      {19, "│  │        │       │       │       │      As of  Computation  Total value     │"},
      {20, "│  │        │       │       │       │     ╒════════╤════════╤═════════════╕    │"},
      {21, "│  │        │       │       │       │     │        │COMPOUND│             │    │"},
      {22, "│  │        │       │       │       │     └────────┴────────┴─────────────┘    │"},
      {23, "│  └────────┴───────┴───────┴───────┘                                          │"},
      {24, "└──────────────────────────────────────────────────────────────────────────────┘"},
  };
  r.insert(r.end(), lower.begin(), lower.end());
  return r;
}

Rows ChronologicalRows() {
  Rows r = {
      {2, "┌──────────────────────────────────────────────────────────────────────────────┐"},
      {3, "│                      True    Loan   Single Deposit             Periodic   Per│"},
      {4, "│  Date   Principal $  Rate %  Rate %    or Sum  $   Interest $  Deposit $   Yr│"},
      {5, "╞════════╤════════════╤═══════╤═══════╦════════════╤════════════╦═══════════╤══╡"},
  };
  for (int row = 6; row <= 23; ++row)
    r.push_back({row, "│        │            │       │       ║            │            ║           │  │"});
  r.push_back({24, "└────────┴────────────┴───────┴───────╨────────────┴────────────╨───────────┴──┘"});
  return r;
}

// The title goes over the top border from column 64.
Rows MortgageRows() {
  Rows r = {
      {2, "┌──────────────────────────────────────────────────────────────MORTGAGE SCREEN─┐"},
      {3, "│                %   Cash      Amount       Loan  Monthly   Monthly │Balloon   │"},
      {4, "│ Price     Pts Down Required  Borrowed Yrs Rate  Tax+Ins   Total   │Yrs Amount│"},
      {5, "╞══════════╤════╤══╤═════════╤═════════╤══╤══════╤════════╤═════════╪══╤═══════╡"},
  };
  for (int row = 6; row <= 23; ++row)
    r.push_back({row, "│          │    │  │         │         │  │      │        │         │  │       │"});
  r.push_back({24, "└──────────┴────┴──┴─────────┴─────────┴──┴──────┴────────┴─────────┴──┴───────┘"});
  return r;
}

// The title goes over the top border from column 60.
Rows AmortizationRows() {
  return {
      {2, "┌──────────────────────────────────────────────────────────AMORTIZATION SCREEN─┐"},
      {3, "│    Amount     Loan    Loan   1st Pmt  #of   Last   Pmts                      │"},
      {4, "│   Borrowed    Date    Rate %   Date   Pds Pmt Date /Yr  Payment   Pts  APR % │"},
      {5, "╘════════════╤════════╤═══════╤════════╤═══╤════════╤══╤══════════╤═════╤══════╛"},
      {6, "             │        │       │        │   │        │  │          │     │       "},
  };
}

// The origination box and the table for a method without the Exempt column.
Rows ArbitraryLoanRows() {
  Rows r = {
      {4, "│                  Amount        Date    Loan Rate  Method                     │"},
      {5, "│   Loan          ┌─────────────┬────────┬───────┬──────────┐                  │"},
      {6, "│   Origination:  │             │        │       │          │                  │"},
      {7, "│                 └─────────────┴────────┴───────┴──────────┘                  │"},
      {9, "│                       Loan   Interest    Special   Principal     Principal   │"},
      {10, "│  Date    Payment      Rate   since last  charges   portion       New Balance │"},
      {11, "╞════════╤════════════╤═══════╤════════════╤════════╤════════════╤═════════════╡"},
  };
  for (int row = 12; row <= 23; ++row)
    r.push_back({row, "│        │            │       │            │        │            │             │"});
  return r;
}

const Rows kExemptTableRows = {
    {9, "│                     Loan   Interest  Special  Principal              Exempt  │"},
    {10, "│ Date    Payment     Rate  since last charges  portion   New Balance  Portion │"},
    {11, "╞════════╤══════════╤═══════╤═════════╤════════╤═════════╤═══════════╤═════════╡"},
    {12, "│        │          │       │         │        │         │           │         │"},
    {23, "│        │          │       │         │        │         │           │         │"},
};

Rows InvestmentRows() {
  const std::string heads = "╞═Date═══╤══Amount═══╤Dollars═╬═From═══╤Through═PrYr══Amount═══╤Dollars═╡";
  const std::string line = "      │        │           │        ║        │        │  │           │        │";
  const std::string bottom = "      └────────┴───────────┴────────╨────────┴────────┴──┴───────────┴────────┘";
  Rows r = {
      {2, "      ┌──DEPOSITS───────────────────╥─────────────────────────────────────────┐"},
      {3, "Funds │ Single Payments             ║ Periodic Payments                       │"},
      {4, " IN   " + heads},
  };
  for (int row = 5; row <= 10; ++row) r.push_back({row, line});
  r.push_back({11, bottom});
  // Block 18's heading row is 14: the withdrawals start one row further on.
  r.push_back({13, "      ┌──WITHDRAWALS────────────────╥─────────────────────────────────────────┐"});
  r.push_back({14, " OUT  " + heads});
  for (int row = 15; row <= 20; ++row) r.push_back({row, line});
  r.push_back({21, bottom});
  r.push_back({22, "   Interest   ╒═════════╕    Inflation  ╒═════════╕      Constant ╒════════╕"});
  r.push_back({23, "     rate %   │         │      rate %   │         │       dollars │        │"});
  r.push_back({24, "              └─────────┘               └─────────┘         date  └────────┘"});
  return r;
}

struct Title {
  int row, col;
  std::string text;
  uint8_t colour, mono;
};

const Title kTitles[] = {
    {},
    {1, 59, "PRESENT VALUE SCREEN", 0x5F, 0x70},
    {1, 59, "CHRONOLOGICAL SCREEN", 0x3F, 0x70},
    // Over the top border, in the colours of the template's text.
    {2, 64, "MORTGAGE SCREEN", 27, 7},
    {2, 60, "AMORTIZATION SCREEN", 27, 7},
    {1, 62, "INVESTMENT SCREEN", 0x5E, 0x70},
    {1, 58, "ARBITRARY LOAN SCREEN", 0x3F, 0x70},
};

// --- text helpers -----------------------------------------------------------

// The glyphs of a UTF-8 row, one string each.
std::vector<std::string> Glyphs(const std::string& s) {
  std::vector<std::string> g;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    g.push_back(s.substr(i, n));
    i += n;
  }
  return g;
}

// Columns col..col+n-1 (from 1) of a UTF-8 row.
std::string Columns(const std::string& row, int col, int n) {
  auto g = Glyphs(row);
  std::string out;
  for (int c = col; c < col + n && c <= static_cast<int>(g.size()); ++c) out += g[c - 1];
  return out;
}

std::string Padded(std::string s) {
  size_t n = Glyphs(s).size();
  if (n < 80) s += std::string(80 - n, ' ');
  return s;
}

bool IsVerticalRule(const std::string& g) { return g == "│" || g == "║"; }
bool IsHorizontalRule(const std::string& g) { return g == "─" || g == "═"; }

// --- in process ----------------------------------------------------------------

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSettings_ = gSettings;
    InstallConsole(std::make_unique<Console>(std::make_unique<HeadlessBackend>(std::vector<ScriptItem>{}, dumps_)));
    Con().SetColorMode(true);
    gSettings = Settings{};
    InitToday(CivilDate{2026, 12, 22});
    fourthBlockOption = false;
    extendedOptions = false;
    activeScreen = 0;
    InitWorksheet();
    ResetPresentValueLayout();
    RegisterPresentValueScreen();
    RegisterChronologicalScreen();
    RegisterMortgageScreen();
    RegisterAmortizationScreen();
    RegisterInvestmentScreen();
    RegisterArbitraryLoanScreen();
  }
  void TearDown() override {
    if (PresentValueLinesSetAside()) LeaveInvestmentScreen();
    fourthBlockOption = false;
    extendedOptions = false;
    activeScreen = 0;
    InitWorksheet();
    ResetPresentValueLayout();
    InstallConsole(nullptr);
    gSettings = savedSettings_;
  }

  static void Open(int kind, bool option = false) {
    Handlers(kind).prepare();
    Handlers(kind).show(option);
  }
  static std::string Row(int row) {
    std::string s;
    for (int c = 1; c <= kCols; ++c) s += Utf8OfCp437(Con().At(row, c).ch);
    return s;
  }
  static std::string Text(int row, int col, int n) { return Columns(Row(row), col, n); }
  static uint8_t AttrAt(int row, int col) { return Con().At(row, col).attr; }

  // Every field of the screen's blocks sits between vertical rules (or the
  // screen's edge) on each row of its block's window, its columns blank
  // while the block has no lines; under each field the row below the window
  // is a rule (the main line of the Amortization screen stands open).
  static void ExpectCellsInsideTheFrame(int kind) {
    auto [first, last] = ScreenBlocks(kind);
    for (int b = first; b <= last; ++b) {
      const BlockDef& blk = Block(b);
      for (int f = blk.firstField; f <= blk.lastField; ++f) {
        const FieldDef& fd = Field(f);
        SCOPED_TRACE("block " + std::to_string(b) + " field " + std::to_string(f));
        ASSERT_GE(fd.startCol, 1);
        for (int row = blk.topRow + 1; row <= blk.bottomRow; ++row) {
          auto g = Glyphs(Row(row));
          if (fd.startCol > 1) {
            EXPECT_TRUE(IsVerticalRule(g[fd.startCol - 2])) << "row " << row << ": " << Row(row);
          }
          if (fd.endCol < kCols) {
            EXPECT_TRUE(IsVerticalRule(g[fd.endCol])) << "row " << row << ": " << Row(row);
          }
          if (blk.lineCount() == 0) {
            EXPECT_EQ(Text(row, fd.startCol, fd.width()), std::string(fd.width(), ' ')) << "row " << row;
          }
        }
        if (b == 8) continue;
        auto below = Glyphs(Row(blk.bottomRow + 1));
        for (int c = fd.startCol; c <= fd.endCol; ++c)
          EXPECT_TRUE(IsHorizontalRule(below[c - 1])) << "row " << blk.bottomRow + 1 << " col " << c;
      }
    }
  }

  static void ExpectRows(const Rows& rows) {
    for (const auto& [row, text] : rows) EXPECT_EQ(Row(row), Padded(text)) << "row " << row;
  }

  Settings savedSettings_;
  std::ostringstream dumps_;
  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
};

struct LayoutCase {
  const char* name;
  int kind;
  bool option;
  Rows rows;
};

TEST_F(TemplateTest, EachScreenShowsItsLayout) {
  const LayoutCase cases[] = {
      {"present value", kPresentValueScreen, false, PresentValueRows()},
      {"present value, rate list", kPresentValueScreen, true, PresentValueRateListRows()},
      {"chronological", kChronologicalScreen, false, ChronologicalRows()},
      {"mortgage", kMortgageScreen, false, MortgageRows()},
      {"amortization", kAmortizationScreen, false, AmortizationRows()},
      {"amortization, extended", kAmortizationScreen, true, AmortizationRows()},
      {"investment", kInvestmentScreen, false, InvestmentRows()},
      {"arbitrary loan", kArbitraryLoanScreen, false, ArbitraryLoanRows()},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Open(c.kind, c.option);
    EXPECT_EQ(activeScreen, c.kind);
    ExpectRows(c.rows);
    ExpectCellsInsideTheFrame(c.kind);
    TearDown();
  }
}

TEST_F(TemplateTest, TitlesStandAtTheirColumnsInTheirColours) {
  for (bool colour : {true, false}) {
    for (int kind = 1; kind <= kScreenKinds; ++kind) {
      const Title& t = kTitles[kind];
      SCOPED_TRACE(t.text + (colour ? " colour" : " mono"));
      Con().SetColorMode(colour);
      Open(kind);
      EXPECT_EQ(Text(t.row, t.col, static_cast<int>(t.text.size())), t.text);
      for (int c = t.col; c < t.col + static_cast<int>(t.text.size()); ++c)
        EXPECT_EQ(AttrAt(t.row, c), colour ? t.colour : t.mono) << c;
      // The frame and headings in the data-screen colours.
      EXPECT_EQ(AttrAt(3, 1), colour ? 27 : 7);
      EXPECT_EQ(AttrAt(t.row, t.col - 1), t.row == 1 ? (colour ? 126 : 112) : (colour ? 27 : 7));
    }
  }
}

TEST_F(TemplateTest, LineOneIsTheMenuBar) {
  static int painted = 0;
  painted = 0;
  auto& slot = GetServices().drawMenuBar;
  const std::function<void()> old = slot;
  slot = [] {
    ++painted;
    Con().FastWrite(1, 1, std::string(kCols, '='), 126);
  };
  for (int kind = 1; kind <= kScreenKinds; ++kind) {
    SCOPED_TRACE(kind);
    Open(kind);
    EXPECT_EQ(painted, kind);
    const Title& t = kTitles[kind];
    // Titles on line 1 are written over the bar, the others leave it whole.
    std::string expect(kCols, '=');
    if (t.row == 1) expect.replace(t.col - 1, t.text.size(), t.text);
    EXPECT_EQ(Row(1), expect);
  }
  slot = old;
}

TEST_F(TemplateTest, LineTwentyFiveCarriesTheSettings) {
  struct Case {
    int kind;
    std::string text;
  } cases[] = {
      {kPresentValueScreen, "  Settings:  COLA:Ann 360 1960 12perYr "},
      {kChronologicalScreen, "  Settings:  360 1960 12perYr "},
      {kAmortizationScreen, "  Settings:  360 Arr PrePd 1960 12perYr "},
      {kInvestmentScreen, "  Settings:  360 1960 "},
      {kArbitraryLoanScreen, "  Settings:  360 1960 12perYr "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Open(c.kind);
    EXPECT_EQ(Row(25), Padded(c.text));
    EXPECT_EQ(AttrAt(25, 1), 0x70);
  }
  // The Mortgage screen blanks its first 50 columns in reverse video; the
  // rest of the line stays blank in the bar colours but for the clipboard's
  // 17 columns from column 62.
  Open(kMortgageScreen);
  EXPECT_EQ(Row(25), std::string(kCols, ' '));
  EXPECT_EQ(AttrAt(25, 50), 0x70);
  EXPECT_EQ(AttrAt(25, 51), 126);
  EXPECT_EQ(AttrAt(25, 61), 126);
  EXPECT_EQ(AttrAt(25, 62), 112);
  EXPECT_EQ(AttrAt(25, 78), 112);
  EXPECT_EQ(AttrAt(25, 79), 126);
}

TEST_F(TemplateTest, LineTwentyFiveShowsTheClipboard) {
  clipboard = Clipboard{1234.5, false};
  for (int kind = 1; kind <= kScreenKinds; ++kind) {
    SCOPED_TRACE(kind);
    errorShown = true;
    Open(kind);
    EXPECT_EQ(Text(25, 62, 4), " M= ");
    EXPECT_NE(Text(25, 66, 13).find("1,234.50"), std::string::npos) << Text(25, 62, 17);
    EXPECT_TRUE(errorShown);  // a redraw leaves the command's error standing
  }
}

// The loan-rate headings the settings line rewrites sit where it looks.
TEST_F(TemplateTest, RateHeadingsFollowTheConvention) {
  struct Case {
    int kind;
    bool option;
    int row, col;
    std::string canadian, daily, other;
  } cases[] = {
      {kPresentValueScreen, false, 17, 32, "Canadian", " Daily  ", " Loan   "},
      {kPresentValueScreen, true, 14, 21, "Canadian", " Daily  ", " Loan   "},
      {kChronologicalScreen, false, 3, 32, "Can'dn", "Daily ", "Loan  "},
      {kMortgageScreen, false, 3, 44, "Can'dn", " Daily", " Loan "},
      {kAmortizationScreen, false, 3, 23, "Canadian", "  Daily ", "  Loan  "},
  };
  for (const Case& c : cases) {
    for (auto [periods, want] : {std::pair<int, std::string>{130, c.canadian}, {64, c.daily}, {4, c.other}}) {
      SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(periods));
      gSettings.ratePeriods = static_cast<uint8_t>(periods);
      Open(c.kind, c.option);
      EXPECT_EQ(Text(c.row, c.col, static_cast<int>(want.size())), want);
    }
  }
}

TEST_F(TemplateTest, LinesAreDrawnFromTheModel) {
  // A price on the Mortgage screen's second line, an amount on the main line
  // of the Amortization screen and a date on the Chronological screen.
  ASSERT_TRUE(EnsureLines(5, 2));
  SetCellNumber(2, 20, kEnteredStatus, 150000);
  Open(kMortgageScreen);
  EXPECT_EQ(Text(7, 2, 10), "150,000.00");
  EXPECT_EQ(AttrAt(7, 2), 31);
  EXPECT_EQ(Text(6, 2, 10), std::string(10, ' '));

  ASSERT_TRUE(EnsureLines(8, 1));
  SetCellNumber(1, 50, kComputedStatus, 98765.43);
  Open(kAmortizationScreen);
  EXPECT_EQ(Text(6, 1, 13), "    98,765.43");
  EXPECT_EQ(AttrAt(6, 1), kComputedAttribute);

  ASSERT_TRUE(EnsureLines(7, 3));
  SetCellDate(3, 42, kEnteredStatus, Date{5, 6, 126});
  Open(kChronologicalScreen);
  EXPECT_EQ(Text(8, 2, 8), DateText(Date{5, 6, 126}));
}

TEST_F(TemplateTest, AScreenDrawsOnlyItsOwnLines) {
  // Lines of every other screen stay in their records, off this screen.
  ASSERT_TRUE(EnsureLines(1, 12));
  ASSERT_TRUE(EnsureLines(7, 18));
  ASSERT_TRUE(EnsureLines(16, 6));
  ASSERT_TRUE(EnsureLines(24, 12));
  for (int n = 1; n <= 12; ++n) {
    SetCellNumber(n, 2, kEnteredStatus, 1111111);
    SetCellNumber(n, 112, kEnteredStatus, 2222222);
  }
  for (int n = 1; n <= 18; ++n) SetCellNumber(n, 43, kEnteredStatus, 3333333);
  for (int n = 1; n <= 6; ++n) SetCellNumber(n, 82, kEnteredStatus, 4444444);
  Open(kMortgageScreen);
  ExpectRows(MortgageRows());
  Open(kAmortizationScreen, true);
  ExpectRows(AmortizationRows());
  for (int row = 7; row <= 24; ++row) EXPECT_EQ(Row(row).find_first_of("1234"), std::string::npos) << row;
  EXPECT_EQ(Block(1).lineCount(), 12);
  EXPECT_EQ(Block(7).lineCount(), 18);
}

TEST_F(TemplateTest, AScrolledBlockShowsItsWindowAndBar) {
  // 30 lines, scrolled by 12: line 13 shows on the first row.
  ASSERT_TRUE(EnsureLines(5, 30));
  for (int n = 1; n <= 30; ++n) SetCellNumber(n, 25, kEnteredStatus, n);
  Block(5).scrollOffset = 12;
  Open(kMortgageScreen);
  EXPECT_EQ(Text(6, 41, 2), "13");
  EXPECT_EQ(Text(23, 41, 2), "30");
  EXPECT_EQ(Text(5, 80, 1), "▲");
  EXPECT_EQ(Text(24, 80, 1), "▼");
  // Emptied and shown again, the frame is whole under where the bar was.
  ReleaseLines(5);
  Open(kMortgageScreen);
  ExpectRows(MortgageRows());
}

TEST_F(TemplateTest, ABarDrawnInTheOtherLayoutLeavesNoTrace) {
  // Nine single payments show block 1's bar down column 32 to row 16.
  ASSERT_TRUE(EnsureLines(1, 9));
  Open(kPresentValueScreen, false);
  ASSERT_EQ(Text(16, 32, 1), "▼");
  Open(kPresentValueScreen, true);
  // When the lines go the bar hides: what it gives back is this layout's.
  ReleaseLines(1);
  UpdateScrollBar(1);
  ExpectRows(PresentValueRateListRows());
}

TEST_F(TemplateTest, FourthBlockLayout) {
  struct FieldCols {
    int field, start, end;
  };
  struct Case {
    bool option;
    int upperRows, block3Top, block3Rows, block3Last;
    std::vector<FieldCols> cols;
  } cases[] = {
      {false, 10, 19, 3, 14, {{10, 15, 22}, {11, 24, 30}, {12, 32, 38}, {13, 40, 46}, {14, 48, 58}}},
      {true, 7, 16, 6, 13, {{10, 5, 12}, {11, 14, 20}, {12, 22, 28}, {13, 30, 36}}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.option);
      Open(kPresentValueScreen, c.option);
      EXPECT_EQ(fourthBlockOption, c.option);
      EXPECT_EQ(Block(1).visibleRows, c.upperRows);
      EXPECT_EQ(Block(2).visibleRows, c.upperRows);
      EXPECT_EQ(Block(3).topRow, c.block3Top);
      EXPECT_EQ(Block(3).visibleRows, c.block3Rows);
      EXPECT_EQ(Block(3).lastField, c.block3Last);
      for (const FieldCols& f : c.cols) {
        EXPECT_EQ(Field(f.field).startCol, f.start) << f.field;
        EXPECT_EQ(Field(f.field).endCol, f.end) << f.field;
      }
      EXPECT_EQ(ScreenBlocks(kPresentValueScreen).second, c.option ? 4 : 3);
    }
  }
}

TEST_F(TemplateTest, TheRateListTakesAsOfLineOnesTypedValues) {
  Open(kPresentValueScreen, false);
  ASSERT_EQ(Block(3).lineCount(), 1);  // the first as-of line is made
  SetCellDate(1, 10, kEnteredStatus, Date{1, 7, 125});
  SetCellNumber(1, 12, 3, 0.0725);  // typed as a loan rate
  SetRateForm(1, 13, 4);
  SetCellNumber(1, 14, kEnteredStatus, 5000);
  Open(kPresentValueScreen, true);

  ASSERT_EQ(Block(3).lineCount(), 1);
  CellValue effective = GetCell(1, 10);
  EXPECT_EQ(effective.status, kDefaultStatus);
  EXPECT_EQ(effective.date.day, 1);
  EXPECT_EQ(effective.date.month, 1);
  EXPECT_EQ(effective.date.year, 0);
  CellValue rate = GetCell(1, 13);
  EXPECT_EQ(rate.status, 3);
  EXPECT_DOUBLE_EQ(rate.value, 0.0725);
  EXPECT_EQ(rate.form, 4);
  ASSERT_EQ(Block(4).lineCount(), 1);
  EXPECT_EQ(GetCell(1, 15).status, kEnteredStatus);
  EXPECT_EQ(GetCell(1, 15).date.month, 7);
  EXPECT_EQ(GetCell(1, 17).status, kEnteredStatus);
  EXPECT_DOUBLE_EQ(GetCell(1, 17).value, 5000);
  EXPECT_EQ(Text(17, 5, 8), "   XX   ");
  EXPECT_EQ(AttrAt(17, 5), 30);
}

TEST_F(TemplateTest, TheRateListIgnoresWhatWasNotTyped) {
  Open(kPresentValueScreen, false);
  SetCellDate(1, 10, kComputedStatus, Date{1, 7, 125});
  SetCellNumber(1, 11, 2, 0.05);  // typed as a true rate
  SetCellNumber(1, 14, kComputedStatus, 5000);
  Open(kPresentValueScreen, true);
  EXPECT_EQ(GetCell(1, 13).status, kBlankStatus);
  EXPECT_EQ(GetCell(1, 15).status, kBlankStatus);
  EXPECT_EQ(GetCell(1, 17).status, kBlankStatus);
}

TEST_F(TemplateTest, SwitchingTheOptionOffAndOnKeepsBothSets) {
  Open(kPresentValueScreen, true);
  ASSERT_TRUE(EnsureLines(3, 2));
  SetCellDate(2, 10, kEnteredStatus, Date{1, 1, 126});
  SetCellNumber(2, 11, 2, 0.04);
  const std::vector<LineRecord> rateList = Block(3).lines;

  Open(kPresentValueScreen, false);
  EXPECT_EQ(KeptAsideBlock3Lines(), 2);
  ASSERT_EQ(Block(3).lineCount(), 1);  // a new as-of line
  SetCellNumber(1, 14, kEnteredStatus, 123.45);
  const std::vector<LineRecord> asOf = Block(3).lines;

  Open(kPresentValueScreen, true);
  EXPECT_EQ(Block(3).lines, rateList);
  Open(kPresentValueScreen, false);
  EXPECT_EQ(Block(3).lines, asOf);
  EXPECT_EQ(Text(20, 48, 11), "     123.45");
}

TEST_F(TemplateTest, AFlagFlippedAloneIsTakenUpByTheNextShow) {
  // The key V may flip the flag and only ask for a redraw.
  Open(kPresentValueScreen, false);
  SetCellNumber(1, 14, kEnteredStatus, 42);
  const std::vector<LineRecord> asOf = Block(3).lines;
  fourthBlockOption = true;
  Handlers(kPresentValueScreen).show(fourthBlockOption);
  Rows rows = PresentValueRateListRows();
  std::erase_if(rows, [](const auto& r) { return r.first == 21; });
  ExpectRows(rows);
  EXPECT_EQ(Text(21, 62, 13), "        42.00");  // the typed value became the total
  EXPECT_EQ(KeptAsideBlock3Lines(), 1);
  fourthBlockOption = false;
  Handlers(kPresentValueScreen).prepare();
  EXPECT_EQ(Block(3).lines, asOf);
  EXPECT_EQ(Block(3).topRow, 19);
}

TEST_F(TemplateTest, TheRateListDrawsNoValueColumn) {
  // A rate line whose Value slot holds something must not paint over the
  // valuation box, which shares those columns.
  Open(kPresentValueScreen, true);
  ASSERT_TRUE(EnsureLines(3, 5));
  for (int n = 1; n <= 5; ++n) SetCellNumber(n, 14, kEnteredStatus, 999999);
  Open(kPresentValueScreen, true);
  ExpectRows(PresentValueRateListRows());
}

TEST_F(TemplateTest, TheInvestmentScreenBorrowsThePresentValueBlocks) {
  Open(kPresentValueScreen, false);  // one as-of line, kept aside below
  Open(kPresentValueScreen, true);
  ASSERT_TRUE(EnsureLines(1, 2));
  SetCellNumber(2, 2, kEnteredStatus, 700);
  ASSERT_TRUE(EnsureLines(2, 1));
  const auto single = Block(1).lines, periodic = Block(2).lines, rateList = Block(3).lines;
  Block(1).scrollOffset = 1;

  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    Open(kInvestmentScreen);
    Open(kInvestmentScreen);  // a redraw on the way
    EXPECT_FALSE(fourthBlockOption);
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(Block(b).lineCount(), 0) << b;
    // What the computations build there goes when the screen is left.
    ASSERT_TRUE(EnsureLines(1, 4));
    ASSERT_TRUE(EnsureLines(3, 1));
    Handlers(kInvestmentScreen).leave();
    EXPECT_TRUE(fourthBlockOption);
    EXPECT_EQ(Block(1).lines, single);
    EXPECT_EQ(Block(2).lines, periodic);
    EXPECT_EQ(Block(3).lines, rateList);
    EXPECT_EQ(Block(1).scrollOffset, 1);
    EXPECT_EQ(KeptAsideBlock3Lines(), 1);  // the as-of line
  }
}

TEST_F(TemplateTest, ArbitraryLoanMethodsChooseTheTable) {
  const int plainCols[][2] = {{11, 22}, {24, 30}, {32, 43}, {45, 52}, {54, 65}, {67, 79}};
  const int exemptCols[][2] = {{11, 20}, {22, 28}, {30, 38}, {40, 47}, {49, 57}, {59, 69}, {71, 79}};
  for (int method = 0; method <= 7; ++method) {
    SCOPED_TRACE(method);
    const bool exempt = method == 3 || method == 6 || method == 7;
    const bool schedule = method == 3 || method == 5;
    gSettings.defaultCompounding = static_cast<uint8_t>(method);
    Open(kArbitraryLoanScreen);
    if (exempt) {
      ExpectRows(kExemptTableRows);
    } else {
      Rows rows = ArbitraryLoanRows();
      ExpectRows(Rows(rows.begin() + 4, rows.end()));
    }
    EXPECT_EQ(Block(24).lastField, exempt ? 118 : 117);
    for (int i = 0; i < (exempt ? 7 : 6); ++i) {
      const auto& want = exempt ? exemptCols[i] : plainCols[i];
      EXPECT_EQ(Field(112 + i).startCol, want[0]) << 112 + i;
      EXPECT_EQ(Field(112 + i).endCol, want[1]) << 112 + i;
    }
    EXPECT_EQ(Block(23).lastField, schedule ? 110 : 108);
    EXPECT_EQ(Text(3, 61, 10), schedule ? " Per First" : std::string(10, ' '));
    EXPECT_EQ(Text(4, 61, 13), schedule ? " Yr  Pmt date" : std::string(13, ' '));
    ExpectCellsInsideTheFrame(kArbitraryLoanScreen);
  }
}

TEST_F(TemplateTest, TheOriginationLineChoosesTheMethod) {
  gSettings.defaultCompounding = 0;
  ASSERT_TRUE(EnsureLines(23, 1));
  SetCellNumber(1, 108, kEnteredStatus, 6);  // US RULE
  Open(kArbitraryLoanScreen);
  ExpectRows(kExemptTableRows);
  EXPECT_EQ(Text(6, 51, 10), " US RULE  ");
}

TEST_F(TemplateTest, HidingTheFirstPaymentBoxLeavesTheOriginationBoxWhole) {
  gSettings.defaultCompounding = 3;
  Open(kArbitraryLoanScreen);
  ASSERT_EQ(Text(5, 61, 13), "┬──┬────────┐");
  DrawFirstPaymentBox(false);
  const Rows origination = ArbitraryLoanRows();
  ExpectRows(Rows(origination.begin(), origination.begin() + 4));
  EXPECT_EQ(Text(3, 61, 13), std::string(13, ' '));
  DrawFirstPaymentBox(true);
  EXPECT_EQ(Text(6, 61, 13), "│  │        │");
  EXPECT_EQ(Text(7, 61, 13), "┴──┴────────┘");
}

TEST_F(TemplateTest, ExtendedOptionsAddTheirBlocks) {
  const std::vector<std::pair<int, std::string>> labels = {
      {7, "Additional periodic pmts:"}, {8, "(0 for regular skipped pmts)"},
      {10, "Balloon Payments"},         {10, "Rate Changes and Changes in Payment"},
      {20, "Int only til"},             {20, "Princ target"},
      {20, "No payment months"},        {21, "Skip months"},
  };
  const std::vector<std::pair<int, std::string>> payoff = {
      {20, "Check payoff balance here:"}, {21, "Date"}, {21, "Balance as of"}};
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    Open(kAmortizationScreen, extended);
    EXPECT_EQ(extendedOptions, extended);
    for (const auto& [row, text] : labels)
      EXPECT_EQ(Row(row).find(text) != std::string::npos, extended) << text;
    for (const auto& [row, text] : payoff) EXPECT_NE(Row(row).find(text), std::string::npos) << text;
    if (!extended) {
      for (int row = 7; row <= 19; ++row) EXPECT_EQ(Row(row), std::string(kCols, ' ')) << row;
    }
    ExpectCellsInsideTheFrame(kAmortizationScreen);
  }
  // The balloon and rate-change bars run down the right edges of their boxes.
  ASSERT_TRUE(EnsureLines(11, 6));
  ASSERT_TRUE(EnsureLines(12, 6));
  Open(kAmortizationScreen, true);
  for (int col : {31, 72}) {
    EXPECT_EQ(Text(12, col, 1), "■") << col;  // the thumb, at the top
    EXPECT_EQ(Text(15, col, 1), "▒") << col;
    EXPECT_EQ(Text(19, col, 1), "▼") << col;
  }
  ReleaseLines(11);
  ReleaseLines(12);
  UpdateScrollBar(11);
  UpdateScrollBar(12);
  for (int col : {31, 72}) {
    EXPECT_EQ(Text(12, col, 1), "┐") << col;
    EXPECT_EQ(Text(19, col, 1), "┘") << col;
  }
}

TEST_F(TemplateTest, GlyphsReachTheScreenAsCodePage437) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"┌─┐", "\xDA\xC4\xBF"},
      {"╞═╤╡", "\xC6\xCD\xD1\xB5"},
      {"║╥╨╬", "\xBA\xD2\xD0\xCE"},
      {"╒╕╘╛", "\xD5\xB8\xD4\xBE"},
      {"Rate %", "Rate %"},
      {"a\xE2\x94", "a??"},  // cut short: each byte stands for itself
      {"\xC3(", "?("},      // no continuation byte
      {"€", "?"},           // no such glyph
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437(c.text), c.bytes) << c.text;
}

// --- the program ---------------------------------------------------------------

class ProgramTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy_file(std::string(QU_BUILD_DIR) + "/HELP.%", home_ / "HELP.%"); }

  // The first dump of a headless run started on a screen: 25 text lines,
  // then 25 attribute lines.
  std::vector<std::string> Dump(int screen, const std::string& keys, const std::string& display = "") {
    std::vector<std::string> args = {"--headless", "--attrs", "--today", "2026-12-22",
                                     "--screen", std::to_string(screen), "--keys", keys};
    if (!display.empty()) args.push_back(display);
    args.push_back("=" + home_.path());
    const test::RunResult r = test::RunQu2(args, home_.path(), home_.path() + "err.txt");
    EXPECT_EQ(r.code, 0) << r.out;
    std::vector<std::string> lines = test::Lines(r.out);
    if (lines.size() < 50) return {};
    lines.resize(50);
    return lines;
  }

  test::TempDir home_{"qu_tpl"};
};

struct ProgramCase {
  int screen;
  const char* key;
  Rows rows;
};

TEST_F(ProgramTemplateTest, EachScreenOpensOnItsTemplate) {
  const ProgramCase cases[] = {
      {kPresentValueScreen, "<A-p>", PresentValueRows()}, {kChronologicalScreen, "<A-n>", ChronologicalRows()},
      {kMortgageScreen, "<A-m>", MortgageRows()},         {kAmortizationScreen, "<A-a>", AmortizationRows()},
      {kInvestmentScreen, "<A-i>", InvestmentRows()},     {kArbitraryLoanScreen, "<A-r>", ArbitraryLoanRows()},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.key);
    // Started on the next screen, switched with the screen's key.
    auto dump = Dump(c.screen % kScreenKinds + 1, std::string(c.key) + "<Dump>");
    ASSERT_EQ(dump.size(), 50u);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(dump[row - 1], Padded(text)) << "row " << row;
    const Title& t = kTitles[c.screen];
    EXPECT_EQ(Columns(dump[t.row - 1], t.col, static_cast<int>(t.text.size())), t.text);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", t.colour);
    EXPECT_EQ(dump[25 + t.row - 1].substr(2 * (t.col - 1), 2), hex);
    // Frame text in the data-screen colours; line 25 in reverse video.
    EXPECT_EQ(dump[25 + 2].substr(0, 2), "1B");
    EXPECT_EQ(dump[49].substr(0, 2), "70");
    if (c.screen != kMortgageScreen) {
      EXPECT_EQ(dump[24].substr(0, 13), "  Settings:  ");
    }
  }
}

// The main menu and the screen keys lead to the same screen: the template
// and its attributes whole, line 1 to line 25. The Chronological screen has
// no main-menu item and Alt-N does nothing there; it is reached from the
// Mortgage screen the menu opens.
TEST_F(ProgramTemplateTest, TheMainMenuAndTheAltKeysOpenTheSameTemplate) {
  struct Case {
    int screen;
    const char* fromMenu;
    const char* altKey;
    Rows rows;
  };
  const Case cases[] = {
      {kPresentValueScreen, "<Down><Down><Down><Enter>", "<A-p>", PresentValueRows()},
      {kAmortizationScreen, "<Down><Down><Down><Down><Enter>", "<A-a>", AmortizationRows()},
      {kMortgageScreen, "<Down><Down><Down><Down><Down><Enter>", "<A-m>", MortgageRows()},
      {kInvestmentScreen, "<Down><Down><Down><Down><Down><Down><Enter>", "<A-i>", InvestmentRows()},
      {kArbitraryLoanScreen, "<Down><Down><Down><Down><Down><Down><Down><Enter>", "<A-r>", ArbitraryLoanRows()},
      {kChronologicalScreen, "<A-n><Down><Down><Down><Down><Down><Enter><A-n>", "<A-n>", ChronologicalRows()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.altKey);
    auto menu = Dump(0, std::string(c.fromMenu) + "<Dump>");
    ASSERT_EQ(menu.size(), 50u);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(menu[row - 1], Padded(text)) << "row " << row;
    const Title& t = kTitles[c.screen];
    EXPECT_EQ(Columns(menu[t.row - 1], t.col, static_cast<int>(t.text.size())), t.text);
    // Switched to from another data screen.
    auto alt = Dump(c.screen % kScreenKinds + 1, std::string(c.altKey) + "<Dump>");
    ASSERT_EQ(alt.size(), 50u);
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(menu[i], alt[i]) << (i < 25 ? "text row " : "attribute row ") << i % 25 + 1;
  }
}

TEST_F(ProgramTemplateTest, BlackAndWhiteScreensTakeTheirOwnAttributes) {
  for (int kind = 1; kind <= kScreenKinds; ++kind) {
    SCOPED_TRACE(kind);
    auto dump = Dump(kind, "<Dump>", "MONO");
    ASSERT_EQ(dump.size(), 50u);
    const Title& t = kTitles[kind];
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", t.mono);
    for (int c = t.col; c < t.col + static_cast<int>(t.text.size()); ++c)
      EXPECT_EQ(dump[25 + t.row - 1].substr(2 * (c - 1), 2), hex) << c;
    EXPECT_EQ(dump[25 + 2].substr(0, 2), "07");
  }
}

TEST_F(ProgramTemplateTest, TheScreenOptionsRedrawTheTemplate) {
  // V switches the Present Value screen's layout, and back.
  auto on = Dump(kPresentValueScreen, "V<Dump>");
  ASSERT_EQ(on.size(), 50u);
  for (const auto& [row, text] : PresentValueRateListRows()) EXPECT_EQ(on[row - 1], Padded(text)) << "row " << row;
  auto off = Dump(kPresentValueScreen, "VV<Dump>");
  ASSERT_EQ(off.size(), 50u);
  for (const auto& [row, text] : PresentValueRows()) EXPECT_EQ(off[row - 1], Padded(text)) << "row " << row;

  // X adds the Amortization screen's extended blocks under the same frame.
  auto ext = Dump(kAmortizationScreen, "X<Dump>");
  ASSERT_EQ(ext.size(), 50u);
  for (const auto& [row, text] : AmortizationRows()) EXPECT_EQ(ext[row - 1], Padded(text)) << "row " << row;
  const std::vector<std::pair<int, std::string>> labels = {
      {7, "Additional periodic pmts:"},  {8, "(0 for regular skipped pmts)"},
      {10, "Balloon Payments"},          {10, "Rate Changes and Changes in Payment"},
      {20, "Int only til"},              {20, "Princ target"},
      {20, "No payment months"},         {21, "Skip months"},
      {20, "Check payoff balance here:"}, {21, "Balance as of"},
  };
  for (const auto& [row, text] : labels) EXPECT_NE(ext[row - 1].find(text), std::string::npos) << text;
  EXPECT_EQ(ext[24].substr(0, 30), "  Settings:  360 Act Arr InclR");
}

}  // namespace
}  // namespace qu
