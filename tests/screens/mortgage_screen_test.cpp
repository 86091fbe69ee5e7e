// The Mortgage screen on a headless console: typed cells, calculation, the
// messages, the APR comparison and the what-if table; then the program
// itself when its main loop can reach the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/program.h"
#include "loans/mortgage.h"
#include "loans/mtgcompute.h"
#include "loans/rateconv.h"
#include "loans/screens.h"
#include "settings/settings.h"
#include "worksheet/headless_console.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/numbers.h"

namespace qu {
namespace {

using testing::HeadlessConsole;
using testing::RowText;

// Works out the expected figures apart from the program's own loan code: a is the loan, j the
// yearly nominal rate as a fraction, compounded monthly. 160,000 at 0.07 over 360 months gives
// about 1,064.48. The rate must not be zero, as the formula would then be 0 / 0.
double LevelPayment(double a, double j, int months) {
  const double i = j / 12;
  return a * i / (1 - std::pow(1 + i, -months));
}

// Records every message and what the screen showed while it waited.
class SnapshotMessages : public RecordingMessages {
 public:
  // One entry for each message, holding rows from index 0, so screen row r is found at [r - 1].
  std::vector<std::vector<std::string>> screens;
  Key MessageBox(std::string_view text) override {
    // The rows are read before the base class handles the message, so the snapshot is the screen
    // as it stood when the message came up, with any window still open.
    std::vector<std::string> rows;
    for (int r = 1; r <= kRows; ++r) rows.push_back(Con().ReadText(r, 1, kCols));
    screens.push_back(rows);
    return RecordingMessages::MessageBox(text);
  }
  // Empties both lists together so that an index into one still fits the other. Scripted answers
  // are not touched, which is why tests set them after this call.
  void Clear() {
    shown.clear();
    screens.clear();
  }
};

// Matches within a single row, so a text that runs over two rows is not found. A null list counts
// as not found.
bool ScreenHas(const std::vector<std::string>* rows, std::string_view text) {
  if (!rows) return false;
  for (const std::string& r : *rows)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// Drives the Mortgage screen's handlers directly, with no main loop: Open sets the screen up, Type
// commits cells, Request sends a compute request, and the readers below look either at the console
// or at the stored cells. Messages go to rec_ for as long as the fixture lives.
class MortgageScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are global, so a whole copy is kept and put back in TearDown; otherwise the
    // fixed values below would leak into later tests.
    saved_ = gSettings;
    gSettings.ratePeriods = 12;
    gSettings.basis = 0;
    gSettings.commas = 1;
    // Called after every change of gSettings here, in TearDown too, so that what it derives agrees
    // with the settings in force.
    RecomputeDaysPerYear();
  }
  void TearDown() override {
    // The worksheet and handlers are reset while the console still exists; the console goes after
    // them.
    InitWorksheet();
    ResetHandlers();
    console_.reset();
    gSettings = saved_;
    RecomputeDaysPerYear();
  }

  // The screen shown on a console that will read the script.
  void Open(const std::string& script = "") {
    // A test may call Open repeatedly, as the refusal cases do; each call replaces the console and
    // starts from an empty worksheet.
    console_ = std::make_unique<HeadlessConsole>(script);
    Con().SetColorMode(true);
    InitWorksheet();
    RegisterMortgageScreen();
    RegisterMortgageCompute();
    Handlers(kMortgageScreen).prepare();
    Handlers(kMortgageScreen).show(false);
    GoToBlock(kMortgageBlock);
    // Starts cleared, so a later true value comes from what the test does next.
    errorShown = false;
  }

  int Row(int line) { return Block(kMortgageBlock).topRow + line - Block(kMortgageBlock).scrollOffset; }

  // Types text into a cell of a line and commits it, as the editor does.
  void Type(int line, int cell, const std::string& text) {
    const int field = kMortgageFirstField + cell;
    GoToField(field, Row(line), 0);
    const FieldDef& fd = Field(field);
    std::string shown = text;
    // Padding to the field's width wipes what a longer earlier entry left in the cell; a text
    // longer than the field is cut.
    shown.resize(size_t(fd.width()), ' ');
    Con().FastWrite(Row(line), fd.startCol, shown, StatusAttribute(kEnteredStatus));
    // Writing straight to the console bypasses the editor, so the pending bits have to be set by
    // hand before the commit.
    screenStatus |= kTextPendingBit | kCalcPendingBit;
    // A failed assertion here ends Type but not the test that called it.
    ASSERT_TRUE(CommitCell()) << text;
  }

  // Leaves Cash, Amount and the monthly total untyped, so they are the results a calculation has
  // to fill in.
  void TypeOffer(int line, const char* price, const char* pts, const char* down, const char* years,
                 const char* rate) {
    Type(line, kPriceCell, price);
    Type(line, kPointsCell, pts);
    Type(line, kDownCell, down);
    Type(line, kYearsCell, years);
    Type(line, kRateCell, rate);
  }

  // The cursor onto a cell, and a compute request as the dispatcher sends it.
  void Request(int request, int line, int cell = kPriceCell) {
    // The cursor is placed first because the request works on the line it stands on. The tests use
    // request 0 to calculate, 1 for Enter, 2 for the what-if table and 16 for the APR comparison.
    GoToField(kMortgageFirstField + cell, Row(line), 0);
    errorShown = false;
    Handlers(kMortgageScreen).compute(request);
  }

  // Returns the full width of the cell, blanks included, so an exact comparison needs the padding
  // as well.
  std::string CellText(int line, int cell) {
    const FieldDef& fd = Field(kMortgageFirstField + cell);
    return Con().ReadText(Row(line), fd.startCol, fd.width());
  }
  // Looks at the first column of the cell and takes it to stand for the rest.
  uint8_t CellAttr(int line, int cell) {
    return Con().At(Row(line), Field(kMortgageFirstField + cell).startCol).attr;
  }
  // Reads the stored value rather than the screen, so it is not limited to the digits the cell can
  // show.
  double Value(int line, int cell) { return GetCell(line, kMortgageFirstField + cell).value; }
  uint8_t Status(int line, int cell) { return CellStatusOf(line, kMortgageFirstField + cell); }

  Settings saved_;
  std::unique_ptr<HeadlessConsole> console_;
  SnapshotMessages rec_;
  // Holds a pointer to rec_ and so must stay declared after it: members are built in order and
  // destroyed in reverse.
  ScopedMessages scope_{&rec_};
};

TEST_F(MortgageScreenTest, CalculateFillsTheLineInTheComputedColour) {
  Open();
  TypeOffer(1, "200000", "1", "20", "30", "7");
  Type(1, kTaxInsCell, "250");
  Request(0, 1);
  EXPECT_TRUE(rec_.shown.empty());
  // 20% down on 200,000 is 40,000, and 1 point on the 160,000 loan adds 1,600.
  EXPECT_EQ(CellText(1, kCashCell), "41,600.00");
  EXPECT_EQ(CellText(1, kAmountCell), "160,000.0");
  EXPECT_EQ(Status(1, kCashCell), kComputedStatus);
  EXPECT_EQ(CellAttr(1, kCashCell), kComputedAttribute);
  EXPECT_EQ(CellAttr(1, kTotalCell), kComputedAttribute);
  EXPECT_NEAR(Value(1, kTotalCell), LevelPayment(160000, 0.07, 360) + 250, 1e-6);
  // The rate cell keeps the typed monthly nominal rate on screen.
  EXPECT_EQ(CellText(1, kRateCell).find("7"), CellText(1, kRateCell).find_first_not_of(' '));

  // A new price: the old results go and come back for the new figures.
  Type(1, kPriceCell, "250000");
  Request(0, 1);
  // The amount was never typed, so it has to follow the new price: 250,000 less 20%.
  EXPECT_NEAR(Value(1, kAmountCell), 200000, 1e-9);
  EXPECT_NEAR(Value(1, kTotalCell), LevelPayment(200000, 0.07, 360) + 250, 1e-6);
}

TEST_F(MortgageScreenTest, CalculateWorksOnTheCursorLineOnly) {
  Open();
  TypeOffer(1, "200000", "1", "20", "30", "7");
  TypeOffer(2, "300000", "0", "10", "15", "6");
  Request(0, 2);
  EXPECT_EQ(Status(1, kTotalCell), kBlankStatus);
  EXPECT_NEAR(Value(2, kTotalCell), LevelPayment(270000, 0.06, 180), 1e-6);
  Request(0, 1);
  EXPECT_EQ(Status(2, kTotalCell), kComputedStatus);  // line 2 keeps its result
  EXPECT_NEAR(Value(1, kTotalCell), LevelPayment(160000, 0.07, 360), 1e-6);
}

TEST_F(MortgageScreenTest, AQuestionMarkAsksForTheCell) {
  // The price was typed once; a "?" over it (which no entry stores) makes
  // it the unknown, solved from the monthly total.
  Open();
  Type(1, kPriceCell, "150000");
  Type(1, kDownCell, "20");
  Type(1, kYearsCell, "30");
  Type(1, kRateCell, "7");
  Type(1, kTotalCell, "1064.48");
  // Written to the console without CommitCell, so the worksheet still holds 150,000 when the
  // request comes.
  Con().FastWrite(Row(1), Field(kMortgageFirstField + kPriceCell).startCol, "?         ",
                  StatusAttribute(kEnteredStatus));
  // The cursor is on another cell, so the question mark has to be noticed without the cursor being
  // on it.
  Request(0, 1, kDownCell);
  EXPECT_TRUE(rec_.shown.empty());
  EXPECT_EQ(Status(1, kPriceCell), kComputedStatus);
  // Dividing by the payment on a loan of 1 gives the loan, about 159,999.40. With 20% down the
  // price is that over 0.8, about 199,999.25; it misses 200,000 because the payment was typed to
  // the cent.
  const double amount = 1064.48 / LevelPayment(1, 0.07, 360);
  EXPECT_NEAR(Value(1, kPriceCell), amount / 0.8, 1e-6);
  EXPECT_EQ(CellText(1, kPriceCell), FormatAmount(amount / 0.8, 10, true));
}

struct MessageCase {
  const char* what;
  std::vector<std::pair<int, const char*>> cells;
  const char* message;
  int cursorCell;  // -1: no cell named
};

TEST_F(MortgageScreenTest, RefusalsShowTheirMessageAndPutTheCursorOnTheCell) {
  const MessageCase cases[] = {
      {"zero term", {{kPriceCell, "100000"}, {kDownCell, "20"}, {kYearsCell, "0"}, {kRateCell, "7"}},
       "Mortgage term (\"Yrs\") must be a positive number.", kYearsCell},
      {"balloon without years",
       {{kPriceCell, "100000"}, {kDownCell, "20"}, {kYearsCell, "30"}, {kRateCell, "7"}, {kBalloonCell, "5000"}},
       "You must specify how many years from now the balloon payment is to be made.", kBalloonYearsCell},
      {"amount over price", {{kPriceCell, "100000"}, {kAmountCell, "120000"}},
       "Amount borrowed cannot exceed price.", kAmountCell},
      {"nothing left blank",
       {{kPriceCell, "100000"}, {kDownCell, "20"}, {kYearsCell, "30"}, {kRateCell, "7"}, {kTotalCell, "700"},
        {kBalloonYearsCell, "5"}, {kBalloonCell, "1000"}},
       "Leave PRICE or MONTHLY PAYMENT or ANY BALLOON AMOUNT blank, to be computed.", -1},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    rec_.Clear();
    for (auto [cell, text] : c.cells) Type(1, cell, text);
    Request(0, 1, kPriceCell);
    ASSERT_EQ(rec_.shown.size(), 1u);
    EXPECT_EQ(rec_.shown[0], c.message);
    EXPECT_TRUE(errorShown);
    // When the message names no cell, the cursor is expected to stay on the price, where Request
    // put it.
    const int cell = c.cursorCell < 0 ? kPriceCell : c.cursorCell;
    EXPECT_EQ(Con().CursorRow(), Row(1));
    EXPECT_EQ(Con().CursorCol(), Field(kMortgageFirstField + cell).startCol);
    for (int k = 0; k < kMortgageCellCount; ++k) EXPECT_NE(Status(1, k), kComputedStatus) << k;
  }
}

TEST_F(MortgageScreenTest, EnterCalculatesWhenPendingAndMovesOn) {
  Open();
  TypeOffer(1, "200000", "1", "20", "30", "7");
  screenStatus |= kCalcPendingBit;
  Request(1, 1, kRateCell);
  EXPECT_EQ(Status(1, kTotalCell), kComputedStatus);
  EXPECT_EQ(currentField, kMortgageFirstField + kTaxInsCell);
  // Nothing pending: only the cursor moves, from the last cell to the next line.
  ClearComputedResults(kMortgageScreen);
  // With the results cleared and no bits pending, a total that stays blank proves that Enter did
  // not calculate.
  screenStatus = 0;
  Request(1, 1, kBalloonCell);
  EXPECT_EQ(Status(1, kTotalCell), kBlankStatus);
  EXPECT_EQ(currentField, kMortgageFirstField);
  EXPECT_EQ(Con().CursorRow(), Row(2));
}

TEST_F(MortgageScreenTest, CompareAprWithOneLineReportsItsFullTermApr) {
  Open();
  // The answer is the Esc key, given as character 27 with scan code 1.
  rec_.answers = {Key{27, 1}};
  Request(16, 1);
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Enter data for one or more mortgages before requesting APR calculation.");

  rec_.Clear();
  TypeOffer(1, "200000", "2", "20", "30", "7");
  Request(0, 1);
  Request(16, 1);
  ASSERT_EQ(rec_.shown.size(), 1u);
  // The hex escape stops at the O, which is no hex digit; a letter from A to F in its place would
  // be read as part of the escape.
  EXPECT_EQ(rec_.shown[0], "Any key to return (<Ctrl-O>\xF9Output)...");
  EXPECT_TRUE(ScreenHas(&rec_.screens.back(), "APR if held to full term : "));
  EXPECT_TRUE(ScreenHas(&rec_.screens.back(), "Comparison of APR's"));
  // The window is gone afterwards and the line shows again.
  for (int r = 1; r <= kRows; ++r) EXPECT_EQ(Con().ReadText(r, 1, kCols).find("APR if held"), std::string::npos);
  // 40,000 down plus 2 points on 160,000, which is 3,200.
  EXPECT_EQ(CellText(1, kCashCell), "43,200.00");
}

TEST_F(MortgageScreenTest, TwoLinesNeedBothComplete) {
  Open();
  TypeOffer(1, "250000", "0", "20", "30", "7.5");
  TypeOffer(2, "250000", "3", "20", "30", "7");
  Request(0, 1);
  Request(16, 1);
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Fill out both lines completely before we can compare these two mortgages.");

  rec_.Clear();
  Request(0, 2);
  Request(16, 2);
  ASSERT_EQ(rec_.shown.size(), 1u);
  const auto* shown = &rec_.screens.back();
  EXPECT_TRUE(ScreenHas(shown, " Mortgage A if held to term, APR = "));
  EXPECT_TRUE(ScreenHas(shown, " Mortgage B if held to term, APR = "));
  EXPECT_TRUE(ScreenHas(shown, " APR's cross at "));
  EXPECT_TRUE(ScreenHas(shown, "    then Mortgage B is better."));
  // The comparison leaves its crossing point in this global. One exists because A has the higher
  // rate but no points, while B pays 3 points for a lower rate.
  EXPECT_GT(crossoverYears, 0);
}

TEST_F(MortgageScreenTest, ManyLinesAreLabelledAndTheUserPicksTheOther) {
  Open();
  TypeOffer(1, "250000", "0", "20", "30", "7.5");
  TypeOffer(2, "250000", "1", "20", "30", "7");  // no total: not labelled
  TypeOffer(3, "250000", "3", "20", "30", "7");
  TypeOffer(4, "250000", "1", "20", "30", "6.5");
  for (int line : {1, 3, 4}) Request(0, line);

  // Off the labelled lines the cursor is refused.
  Request(16, 2);
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Move cursor to one of the lines you want to compare and try <Ctrl-A> again.");
  EXPECT_TRUE(ScreenHas(&rec_.screens[0], "A"));
  // The letters are checked in the snapshot, at column 1, because the margin is back to normal
  // once the request returns.
  EXPECT_EQ(rec_.screens[0][size_t(Row(1) - 1)][0], 'A');
  EXPECT_EQ(rec_.screens[0][size_t(Row(3) - 1)][0], 'B');
  EXPECT_EQ(rec_.screens[0][size_t(Row(4) - 1)][0], 'C');
  EXPECT_EQ(Con().At(Row(1), 1).ch, 0xB3);  // the margin is restored

  // On line 3 (B): a letter of no line is asked again; C compares with line 4.
  rec_.Clear();
  rec_.answers = {Key{'Z', 0}, Key{'C', 0}, Key{27, 1}};
  Request(16, 3);
  ASSERT_EQ(rec_.shown.size(), 3u);
  EXPECT_EQ(rec_.shown[0], "Compare mortgage B with which line? ");
  EXPECT_EQ(rec_.shown[1], "Compare mortgage B with which line? ");
  EXPECT_EQ(rec_.shown[2], "Any key to return (<Ctrl-O>\xF9Output)...");
  EXPECT_TRUE(ScreenHas(&rec_.screens[2], " Mortgage B if held to term, APR = "));
  EXPECT_TRUE(ScreenHas(&rec_.screens[2], " Mortgage C if held to term, APR = "));
  // C has the lower rate and fewer points.
  EXPECT_TRUE(ScreenHas(&rec_.screens[2], " Mortgage C is always better."));

  // Enter: the line with itself.
  rec_.Clear();
  rec_.answers = {Key{13, 28}, Key{27, 1}};
  Request(16, 1);
  // The prompt and then the window, which gives the one-line report instead of a comparison.
  ASSERT_EQ(rec_.shown.size(), 2u);
  EXPECT_TRUE(ScreenHas(&rec_.screens.back(), "APR if held to full term : "));
}

TEST_F(MortgageScreenTest, WhatIfTableInsertsVariedLinesAndRecalculates) {
  // Vary the price (column 1) by 10,000 and the rate (column 7) by a
  // quarter point, two lines each way.
  Open("1 7<enter>10000 0.25<enter>2 1<enter>");
  TypeOffer(1, "200000", "1", "20", "30", "7");
  TypeOffer(2, "999000", "0", "10", "15", "6");  // pushed down by the table
  Request(0, 1);
  Request(0, 2);
  Request(2, 1);
  EXPECT_TRUE(rec_.shown.empty()) << rec_.shown[0];
  ASSERT_EQ(Block(kMortgageBlock).lineCount(), 2 + 5);
  // (price index, rate index) in nested order, the first column outermost.
  const std::pair<int, int> order[] = {{0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
  for (int k = 0; k < 5; ++k) {
    const int line = 2 + k;
    SCOPED_TRACE(line);
    const double price = 200000 + 10000 * order[k].first;
    const double j = 0.07 + 0.0025 * order[k].second;
    EXPECT_NEAR(Value(line, kPriceCell), price, 1e-9);
    EXPECT_EQ(Status(line, kPriceCell), kEnteredStatus);
    // The rate is not stored in the nominal form that was typed, so it is converted back before
    // comparing.
    EXPECT_NEAR(static_cast<double>(ToNominalRate(Value(line, kRateCell), 12)), j, 1e-12);
    EXPECT_EQ(Status(line, kTotalCell), kComputedStatus);
    EXPECT_NEAR(Value(line, kTotalCell), LevelPayment(price * 0.8, j, 360), 1e-6);
    // Cash is 20% of the price plus 1 point on the other 80%: 43,680 for a price of 210,000.
    EXPECT_NEAR(Value(line, kCashCell), price * (0.2 + 0.01 * 0.8), 1e-6);
  }
  EXPECT_NEAR(Value(7, kPriceCell), 999000, 1e-9);
  EXPECT_EQ(Status(7, kTotalCell), kComputedStatus);
}

TEST_F(MortgageScreenTest, WhatIfDialogueRefusesAndAsksAgain) {
  // Column 9 was computed; 1 2 3 4 is too many; then the price by 5,000 on
  // far too many lines for the screen, then 3.
  Open("9<enter>1 2 3 4<enter>1<enter>1 2<enter>5000<enter>40<enter>3<enter>");
  TypeOffer(1, "200000", "1", "20", "30", "7");
  Request(0, 1);
  Request(2, 1);
  // The rows below the cursor's line, which is the room the message must report when 40 lines are
  // asked for.
  const int room = Block(kMortgageBlock).bottomRow - Row(1);
  const std::vector<std::string> expected = {
      " Columns you vary must contain input information.",
      " Enter up to 3 column numbers.",
      " Enter one number only.",
      " Room allocated for only " + std::to_string(room) + " lines in all.",
  };
  // Each refused entry brings one message and the same question again, so the script supplies a
  // wrong and then a right answer: 9 and 1 2 3 4 before 1, 1 2 before 5000, and 40 before 3.
  EXPECT_EQ(rec_.shown, expected);
  ASSERT_EQ(Block(kMortgageBlock).lineCount(), 4);
  for (int line = 2; line <= 4; ++line) {
    EXPECT_NEAR(Value(line, kPriceCell), 200000 + 5000 * (line - 1), 1e-9);
    EXPECT_NEAR(Value(line, kTotalCell), LevelPayment((200000 + 5000 * (line - 1)) * 0.8, 0.07, 360), 1e-6);
  }
}

// Four requests are refused in turn: on an empty line, on a line typed but not yet calculated, and
// on two lines too near the bottom, which get different messages.
TEST_F(MortgageScreenTest, WhatIfNeedsACalculatedLineHighEnough) {
  Open();
  Request(2, 1);
  TypeOffer(1, "200000", "1", "20", "30", "7");
  Request(2, 1);
  Request(0, 1);
  for (int line = 2; line <= 17; ++line) TypeOffer(line, "100000", "0", "10", "10", "5");
  for (int line = 2; line <= 17; ++line) Request(0, line);
  Request(2, 15);  // row 20
  Request(2, 17);  // row 22
  const std::vector<std::string> expected = {
      "Move cursor to a line containing data, then press <Ctrl-T> again.",
      "Move cursor to a line full of data and ready to calculate, then try again.",
      "Start higher up on the screen. ",
      " Make more room on screen first.",
  };
  EXPECT_EQ(rec_.shown, expected);
  // Pins the layout the last two refusals depend on; if the block moved, the lines chosen above
  // would no longer be on rows 20 and 22.
  ASSERT_EQ(Row(15), 20);
  EXPECT_EQ(Block(kMortgageBlock).lineCount(), 17);
}

// --- the program itself -----------------------------------------------------

std::string RunQu2(const std::string& keys) {
  return test::RunQu2({"--headless", "--screen", "3", "--keys", keys}).out;
}

// The program's screen dumps, 25 lines each.
std::vector<test::Dump> Dumps(const std::string& out) { return test::SplitDumps(out, 25); }

bool DumpHas(const std::vector<std::string>& dump, const std::string& text) {
  for (const std::string& l : dump)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Formats as the program does at 9 columns, so the result can be searched for in a dump. Prices
// are looked up at 10 columns instead.
std::string Cents(double x) { return FormatAmount(x, 9, true); }

// Price, Pts, % Down, (Cash, Amount), Yrs, Rate, then C.
constexpr const char* kFirstLine = "200000<tab>1<tab>20<tab><tab><tab>30<tab>7<tab>C";

// Runs the program itself with scripted keys and judges it by its screen dumps alone.
class MortgageProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string probe = RunQu2(std::string(kFirstLine) + "<dump>");
    // The keys hold no comma or decimals, so finding the formatted price shows the entry was
    // taken. A failure here keeps the test body from running.
    ASSERT_NE(probe.find("200,000.00"), std::string::npos)
        << "the Mortgage screen does not take typing:\n"
        << probe;
  }
};

TEST_F(MortgageProgram, TypedLineIsCalculatedWithC) {
  auto dumps = Dumps(RunQu2(std::string(kFirstLine) + "<dump>"));
  ASSERT_GE(dumps.size(), 1u);
  EXPECT_TRUE(DumpHas(dumps[0], "41,600.00"));
  EXPECT_TRUE(DumpHas(dumps[0], "160,000.0"));
  EXPECT_TRUE(DumpHas(dumps[0], Cents(LevelPayment(160000, 0.07, 360))));
}

TEST_F(MortgageProgram, CtrlAComparesTwoLinesInItsWindow) {
  // The first dump is taken with the comparison window open, the second after Esc has closed it.
  auto dumps = Dumps(RunQu2("250000<tab>0<tab>20<tab><tab><tab>30<tab>7.5<tab>C<s-enter>"
                            "250000<tab>3<tab>20<tab><tab><tab>30<tab>7<tab>C<c-a><dump><esc><dump>"));
  ASSERT_GE(dumps.size(), 2u);
  EXPECT_TRUE(DumpHas(dumps[0], "Comparison of APR's"));
  // With no points, A's APR is simply its nominal rate.
  EXPECT_TRUE(DumpHas(dumps[0], " Mortgage A if held to term, APR = 7.5000%"));
  EXPECT_TRUE(DumpHas(dumps[0], " APR's cross at "));
  EXPECT_TRUE(DumpHas(dumps[0], "    then Mortgage B is better."));
  EXPECT_TRUE(DumpHas(dumps[0], "Any key to return (<Ctrl-O>"));
  EXPECT_FALSE(DumpHas(dumps[1], "Comparison of APR's"));
}

TEST_F(MortgageProgram, CtrlTWritesTheWhatIfLines) {
  // The answers after Ctrl-T are column 1, a step of 10,000 and two lines, giving prices of
  // 200,000, 210,000 and 220,000.
  auto dumps = Dumps(RunQu2(std::string(kFirstLine) + "<c-t>1<enter>10000<enter>2<enter><dump>"));
  ASSERT_GE(dumps.size(), 1u);
  for (int k = 0; k <= 2; ++k) {
    const double price = 200000 + 10000 * k;
    EXPECT_TRUE(DumpHas(dumps[0], FormatAmount(price, 10, true))) << price;
    // For 210,000 the loan is 168,000 and the payment about 1,117.71.
    EXPECT_TRUE(DumpHas(dumps[0], Cents(LevelPayment(price * 0.8, 0.07, 360)))) << price;
  }
}

}  // namespace
}  // namespace qu
