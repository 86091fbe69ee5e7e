// A bracketed paste goes into the current cell as text: what the cell takes
// is typed, as the same keys would type it; letters, Enter and the rest are
// never commands, and what the cell cannot take is named on line 25.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/program.h"

namespace qu {
namespace {

using test::Dump;
using test::Trim;

// The Amortization screen's first line (row 6): Amount 1-13, Loan Date
// 15-22, Loan Rate 24-30, 1st Pmt Date 32-39, #of Pds 41-43, Pmts /Yr 54-55.
struct Cell {
  const char* tabs;  // from the Amount cell
  int col, width;
};
constexpr Cell kAmount{"", 1, 13}, kLoanDate{"<Tab>", 15, 8}, kRate{"<Tab><Tab>", 24, 7},
    kPeriods{"<Tab><Tab><Tab><Tab>", 41, 3}, kPerYear{"<Tab><Tab><Tab><Tab><Tab><Tab>", 54, 2};

class PasteScreen : public ::testing::Test {
 protected:
  Dump Run(const std::string& keys) {
    auto dumps = test::RunHeadless(
        {"--today", "2026-12-22", "--screen", "4", "--attrs", "--keys", keys}, root_.path());
    if (dumps.empty()) {
      ADD_FAILURE() << "no screen for " << keys;
      return Dump(50);
    }
    return dumps.back();
  }
  static std::string Shown(const Dump& d, const Cell& c) {
    return Trim(test::Columns(d[5], c.col, c.width));
  }
  static std::string Row25(const Dump& d) { return Trim(d[24]); }

  test::TempDir root_{"qu_paste"};
};

TEST_F(PasteScreen, AcceptedPasteIsTypingOfTheSameText) {
  // Screen and attributes as the typed keys leave them, stored on Tab.
  struct Case {
    Cell cell;
    const char* pasted;
    const char* typed;
    const char* stored;
  } cases[] = {
      {kAmount, "1,234.56", "1,234.56", "1,234.56"},
      {kAmount, "  -2,500.75 \n", "-2,500.75", "-2,500.75"},
      {kLoanDate, "1/5/27", "1/5/27", "1/ 5/27"},
      {kLoanDate, "12-22-26", "12-22-26", "12-22-26"},
      {kLoanDate, "010527", "010527", "1/ 5/27"},
      {kLoanDate, "1/5/2027", "1/5/2027", "1/ 5/27"},
      {kLoanDate, "12/25/2059", "12/25/2059", "12/25/59"},
      {kRate, "7.25", "7.25", "7.2500"},
      {kPeriods, "360", "360", "360"},
      {kPerYear, "52", "5", "52"},
      {kPerYear, "24", "24", "24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    std::string paste = c.pasted;
    for (size_t i; (i = paste.find('\n')) != std::string::npos;) paste.replace(i, 1, "<Enter>");
    const Dump pasted = Run(std::string(c.cell.tabs) + "<Paste>" + paste + "</Paste><Tab>");
    EXPECT_EQ(Shown(pasted, c.cell), c.stored);
    EXPECT_EQ(pasted, Run(std::string(c.cell.tabs) + c.typed + "<Tab>"));
  }
}

TEST_F(PasteScreen, CommandLettersAndEnterInAPasteAreNotRun) {
  // C would calculate, M copy to the clipboard, A and X act on the screen,
  // Enter compute: none of them may happen. The paste stops at the C.
  const std::string loan = "1000<Tab>010126<Tab>12<Tab>020126<Tab>12<Tab><Tab>12<Tab>";
  const Dump shown = Run(loan + "<Paste>12C<Enter>MaX=e</Paste>");
  EXPECT_EQ(Row25(shown), "Not pasted: \"C MaX=e\" - this cell does not take \"C\".");
  EXPECT_NE(shown[1].find("AMORTIZATION SCREEN"), std::string::npos);
  // After the message the screen is the one the typed 12 gives: the payment
  // as pasted, not computed; no menu, no clipboard, no Extended options.
  const Dump after = Run(loan + "<Paste>12C<Enter>MaX=e</Paste><Esc><Tab>");
  EXPECT_EQ(after, Run(loan + "12<Tab>"));
  EXPECT_EQ(Trim(test::Columns(after[5], 57, 10)), "12.00");
  // C typed does run: it computes the payment.
  EXPECT_EQ(Trim(test::Columns(Run(loan + "C")[5], 57, 10)), "88.85");
}

TEST_F(PasteScreen, WhatTheCellCannotTakeIsRefusedWithAMessage) {
  struct Case {
    Cell cell;
    const char* pasted;
    const char* kept;     // what the cell shows while the message waits
    const char* message;  // on line 25
  } cases[] = {
      {kAmount, "12345678901234567", "1234567890123", "Not pasted: \"4567\" - the cell is full."},
      {kAmount, "100<Enter>200", "100", "Not pasted: \"200\" - a paste goes into one cell only."},
      {kAmount, "$100", "", "Not pasted: \"$100\" - this cell does not take \"$\"."},
      {kAmount, "1e5", "1", "Not pasted: \"e5\" - this cell does not take \"e\"."},
      {kAmount, "9<Tab>9", "9", "Not pasted: \"<Tab>9\" - this cell does not take tabs."},
      {kAmount, "123456789012345678901234567890", "1234567890123",
       "Not pasted: \"4567890123...\" - the cell is full."},
      {kPeriods, "1000", "100", "Not pasted: \"0\" - the cell is full."},
      {kRate, "7.5%", "7.5", "Not pasted: \"%\" - this cell does not take \"%\"."},
      {kLoanDate, "01/05/27 and more", "01/05/27", "Not pasted: \" and more\" - the cell is full."},
      {kLoanDate, "12/25/20591", "12252059", "Not pasted: \"1\" - the cell is full."},
      {kLoanDate, "1.5.27", "1", "Not pasted: \".5.27\" - this cell does not take \".\"."},
      {kPerYear, "365", "",
       "Not pasted: \"365\" - this cell takes 1, 2, 3, 4, 6, 12, 24, 26 or 52."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    const Dump d = Run(std::string(c.cell.tabs) + "<Paste>" + c.pasted + "</Paste>");
    std::string message = c.message;
    // The tab shows as a blank.
    if (size_t t = message.find("<Tab>"); t != std::string::npos) {
      message[t] = ' ';
      message.erase(t + 1, 4);
    }
    EXPECT_EQ(Row25(d), message);
    EXPECT_EQ(Shown(d, c.cell), c.kept);
  }
}

TEST_F(PasteScreen, PasteAtTheFirstColumnReplacesTheEntry) {
  // Typed, the minus would only toggle the sign of the 99 there.
  const Dump d = Run("99<Tab><S-Tab><Paste>-1500</Paste><Tab>");
  EXPECT_EQ(Shown(d, kAmount), "-1,500.00");
}

TEST_F(PasteScreen, PasteIntoAComputedCellReplacesIt) {
  // The cursor in the middle of the computed payment, as typing there would.
  const std::string loan =
      "1000<Tab>010126<Tab>12<Tab>020126<Tab>12<Tab><Tab>12<Tab>C<S-Tab><Tab><Right><Right>";
  ASSERT_EQ(Trim(test::Columns(Run(loan)[5], 57, 10)), "88.85");
  const Dump d = Run(loan + "<Paste>90</Paste><Tab>");
  EXPECT_EQ(Trim(test::Columns(d[5], 57, 10)), "90.00");
  EXPECT_EQ(d, Run(loan + "90<Tab>"));
}

}  // namespace
}  // namespace qu
