// The program run headless: an entry the cell cannot take says why on line
// 25 and stays as typed, C with too little data names what is missing and
// puts the cursor there, the cursor after C stands at the start of its cell,
// and X redraws the layout of the option it leaves on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/program.h"

namespace qu {
namespace {

using test::Dump;
using test::Trim;

struct Cell {
  int col, width;
};
// Row 6 of the Amortization screen.
constexpr Cell kAmount{1, 13}, kLoanDate{15, 8}, kRate{24, 7}, kCount{41, 3}, kPerYear{54, 2},
    kPoints{68, 5};
// Row 6 of the Mortgage screen.
constexpr Cell kPrice{2, 10}, kDown{18, 2}, kYears{41, 2}, kMtgRate{44, 6};

std::vector<Dump> RunScreen(int screen, const std::string& keys) {
  return test::RunHeadless(
      {"--screen", std::to_string(screen), "--today", "2024-01-01", "--keys", keys});
}

std::string At(const Dump& d, Cell c, int row = 6) {
  return Trim(test::Columns(d[size_t(row - 1)], c.col, c.width));
}
std::string Line25(const Dump& d) { return Trim(d[24]); }

std::string Tabs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<Tab>";
  return s;
}

TEST(Refusals, AnEntryTheCellCannotTakeSaysWhyAndStaysAsTyped) {
  struct Case {
    std::string keys;
    Cell cell;
    const char* shown;
    const char* message;
  } cases[] = {
      {"<Tab>02/30/27<Tab>", kLoanDate, "02/30/27", "No day 30 in February 2027: it has 28 days."},
      {"<Tab>13/01/27<Tab>", kLoanDate, "13/01/27",
       "There is no month 13: months run from 1 to 12."},
      {"<Tab>0/15/27<Tab>", kLoanDate, "0/15/27", "There is no month 0: months run from 1 to 12."},
      {Tabs(2) + "100<Tab>", kRate, "100", "A percent must lie between -99 and 99."},
      {Tabs(2) + "-150<Tab>", kRate, "-150", "A percent must lie between -99 and 99."},
      {Tabs(8) + "12<Tab>", kPoints, "12", "Points must be at least 0 and below 10."},
      {"12-<Tab>", kAmount, "12-", "\"12-\" is not a number."},
      {"-8888<Tab>", kAmount, "-8888", "-8888 is reserved for blank cells; type another value."},
      // Digits past the cell's width are refused, not written over the last.
      {Tabs(4) + "1000", kCount, "100", "This cell holds at most 3 characters."},
      {"12345678901234", kAmount, "1234567890123", "This cell holds at most 13 characters."},
      {"<Tab>1/1/19991", kLoanDate, "1/1/1999", "A date's year has at most four digits."},
      {"<Tab>12/25/20271", kLoanDate, "12252027", "A date's year has at most four digits."},
      // A frequency is not changed into another: 3, 6, 5 never becomes 52.
      {Tabs(6) + "365", kPerYear, "36", "This cell holds at most 2 characters."},
      {Tabs(6) + "36<Tab>", kPerYear, "36",
       "Payments per year must be 1, 2, 3, 4, 6, 12, 24, 26 or 52."},
      {Tabs(6) + "62<Tab>", kPerYear, "62",
       "Payments per year must be 1, 2, 3, 4, 6, 12, 24, 26 or 52."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The message waits for a key; answered, the text is still there to correct.
    std::vector<Dump> d = RunScreen(4, c.keys + "<Dump><Esc>");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(Line25(d[0]), c.message);
    EXPECT_EQ(At(d[0], c.cell), c.shown);
    EXPECT_EQ(At(d[1], c.cell), c.shown);
    EXPECT_NE(d[1][24].find("Settings:"), std::string::npos) << d[1][24];
  }
}

TEST(Refusals, ValidEntriesPassWithoutAMessage) {
  struct Case {
    std::string keys;
    Cell cell;
    const char* shown;
  } cases[] = {
      {"<Tab>02/28/27<Tab>", kLoanDate, "2/28/27"}, {"<Tab>1/3/27<Tab>", kLoanDate, "1/ 3/27"},
      {Tabs(2) + "99<Tab>", kRate, "99.0000"},      {Tabs(4) + "360<Tab>", kCount, "360"},
      {Tabs(6) + "26<Tab>", kPerYear, "26"},        {Tabs(6) + "5<Tab>", kPerYear, "52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<Dump> d = RunScreen(4, c.keys + "<Dump>");
    ASSERT_GE(d.size(), 1u);
    EXPECT_EQ(At(d[0], c.cell), c.shown);
    EXPECT_NE(d[0][24].find("Settings:"), std::string::npos) << d[0][24];
  }
}

// After the message, a 7 typed lands in the cell that C named.
struct MissingCase {
  std::string keys;
  const char* message;
  Cell cell;
};

void ExpectMissing(int screen, const MissingCase& c) {
  SCOPED_TRACE(c.keys);
  std::vector<Dump> d = RunScreen(screen, c.keys + "C<Dump>x7<Dump>");
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(Line25(d[0]), c.message);
  EXPECT_EQ(At(d[1], c.cell).substr(0, 1), "7") << d[1][5];
}

TEST(Refusals, AmortizationWithTooLittleDataSaysWhatIsMissing) {
  const MissingCase cases[] = {
      {"", "Nothing to calculate: fill in the loan, leaving the unknown blank.", kAmount},
      {"5000<Tab>1/1/24<Tab>", "Loan Rate and Payment are both blank: fill in one of them.", kRate},
      {"5000<Tab>1/1/24<Tab>6<Tab>", "Payment and #of Pds are both blank: fill in one of them.",
       kCount},
      {"5000<Tab><Tab>6<Tab><Tab>12<Tab>", "Fill in the Loan Date.", kLoanDate},
      {"<Tab>1/1/24<Tab>6<Tab><Tab>12<Tab>",
       "Amount Borrowed and Payment are both blank: fill in one of them.", kAmount},
  };
  for (const MissingCase& c : cases) ExpectMissing(4, c);
}

TEST(Refusals, MortgageWithTooLittleDataSaysWhatIsMissing) {
  const MissingCase cases[] = {
      {"", "Nothing to calculate: fill in a mortgage, leaving the unknown blank.", kPrice},
      {Tabs(4) + "100000<Tab>", "Fill in the term in years (Yrs).", kYears},
      {Tabs(4) + "100000<Tab>30<Tab>", "Fill in the Loan Rate.", kMtgRate},
      {"200000<Tab>", "Fill in % Down, Cash Required or Amount Borrowed.", kDown},
      {Tabs(4) + "100000<Tab>30<Tab>6<Tab>",
       "Price and Monthly Total are both blank: fill in one of them.", kPrice},
  };
  for (const MissingCase& c : cases) ExpectMissing(3, c);
}

TEST(Refusals, EnoughDataOnTheMortgageScreenSolvesWithoutAMessage) {
  std::vector<Dump> d = RunScreen(3, "200000<Tab><Tab>20<Tab><Tab><Tab>30<Tab>6<Tab>C<Dump>");
  ASSERT_GE(d.size(), 1u);
  EXPECT_EQ(Line25(d[0]), "");
  EXPECT_EQ(At(d[0], Cell{60, 9}), "959.28");
}

TEST(Refusals, AfterCalculatingADigitStartsTheCellAfresh) {
  // The amount typed last, then C: the next digit replaces 10,000.00 and
  // does not turn it into 15,000.00.
  const std::string loan = "<Tab>1/15/24<Tab>8<Tab><Tab>360<S-Tab><S-Tab><S-Tab><S-Tab>10000";
  std::vector<Dump> d = RunScreen(4, loan + "C<Dump>5<Dump>");
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(At(d[0], kAmount), "10,000.00");
  EXPECT_NE(Trim(test::Columns(d[0][5], 57, 10)), "");  // the payment was solved
  EXPECT_EQ(At(d[1], kAmount), "5");
}

TEST(Refusals, ExtendedOptionsAlwaysShowTheLayoutOfTheOption) {
  // X with a refused cell changes nothing; once the cell is cleared, X shows
  // the Extended options, and X again takes them away.
  std::vector<Dump> d = RunScreen(4, "<Tab>02/30/27X<Dump><Esc><C-d>X<Dump>X<Dump>");
  ASSERT_GE(d.size(), 3u);
  const std::string kExtended = "Additional periodic pmts:";
  EXPECT_EQ(Line25(d[0]), "No day 30 in February 2027: it has 28 days.");
  EXPECT_EQ(d[0][6].find(kExtended), std::string::npos);
  EXPECT_NE(d[1][6].find(kExtended), std::string::npos) << d[1][6];
  EXPECT_EQ(d[2][6].find(kExtended), std::string::npos) << d[2][6];
}

}  // namespace
}  // namespace qu
