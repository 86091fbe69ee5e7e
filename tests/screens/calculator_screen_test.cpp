// The pop-up calculator over a data screen, run headless: opened from its
// key and from the Windows menu, used, its result given back to the cell,
// and the screen around it as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/program.h"

namespace qu {
namespace {

using test::Columns;
using test::Dump;
using test::Trim;

// The calculator's box, the key-label line, and the attribute rows that go with them.
constexpr int kLeft = 64, kTop = 11, kRight = 79, kBottom = 25;

// A principal of 1,500.00 typed on the Chronological screen, the cursor back on it.
constexpr char kCell[] = "1/1/95<Tab>1500<Enter><Left>";

class CalculatorScreen : public ::testing::Test {
 protected:
  std::vector<Dump> Run(const std::string& keys) {
    return test::RunHeadless({"--today", "2026-12-22", "--screen", "2", "--attrs", "--keys", keys},
                             root_.path());
  }

  // Text row r (1..25) and the hexadecimal attributes of its columns.
  static std::string Text(const Dump& d, int r, int col, int width) {
    return Columns(d[size_t(r - 1)], col, width);
  }
  static std::string Attrs(const Dump& d, int r, int col, int width) {
    return d[size_t(25 + r - 1)].substr(size_t(2 * (col - 1)), size_t(2 * width));
  }

  // Every cell outside the window and line 25 is the same in both dumps.
  static void ExpectSameOutside(const Dump& before, const Dump& during) {
    ASSERT_EQ(before.size(), 50u);
    ASSERT_EQ(during.size(), 50u);
    for (int r = 1; r <= 25; ++r) {
      const bool windowRow = r >= kTop && r <= kBottom;
      const int last = windowRow ? kLeft - 1 : 80;
      if (r == 25) continue;
      EXPECT_EQ(Text(during, r, 1, last), Text(before, r, 1, last)) << "row " << r;
      EXPECT_EQ(Attrs(during, r, 1, last), Attrs(before, r, 1, last)) << "row " << r;
      if (windowRow && kRight < 80) {
        EXPECT_EQ(Text(during, r, kRight + 1, 80 - kRight),
                  Text(before, r, kRight + 1, 80 - kRight));
      }
    }
  }

  // The tape lines shown in the window, blanks dropped.
  static std::vector<std::string> Tape(const Dump& d) {
    std::vector<std::string> lines;
    for (int r = kTop + 2; r <= 23; ++r) {
      const std::string t = Trim(Text(d, r, kLeft + 1, 14));
      if (!t.empty()) lines.push_back(t);
    }
    return lines;
  }

  test::TempDir root_{"qu_calc"};
};

TEST_F(CalculatorScreen, OpensOverTheScreenAndLeavesItAsItWas) {
  const auto dumps = Run(std::string(kCell) + "<Dump><A-k><Dump>+25<Enter>x2=<Dump><Esc><Dump>");
  ASSERT_EQ(dumps.size(), 5u);
  const Dump& before = dumps[0];
  ASSERT_NE(before[0].find("CHRONOLOGICAL SCREEN"), std::string::npos);
  ASSERT_EQ(Trim(Text(before, 6, 11, 12)), "1,500.00");

  const Dump& open = dumps[1];
  EXPECT_EQ(Text(open, kTop, kLeft, 16), "   CALCULATOR   ");
  EXPECT_EQ(Tape(open), std::vector<std::string>({"=   1,500.00"}));
  EXPECT_EQ(Trim(Text(open, 25, 1, 80)), "F1∙Help   + - * / ^   P∙Paste   Esc∙Exit");
  ExpectSameOutside(before, open);

  const Dump& used = dumps[2];
  EXPECT_EQ(Tape(used), std::vector<std::string>({"=   1,500.00", "+", "25 =", "=   1,525.00", "x",
                                                  "2 =", "=   3,050.00"}));
  ExpectSameOutside(before, used);

  // Esc: the cell keeps its value and the whole picture comes back.
  EXPECT_EQ(dumps[3], before);
  EXPECT_EQ(dumps[4], before);
}

TEST_F(CalculatorScreen, ResultGoesIntoTheCellAsTyped) {
  const auto typed = Run("1/1/95<Tab>1650<Enter><Left><Dump>");
  const auto given = Run(std::string(kCell) + "<A-k>+10%=P<Dump>");
  ASSERT_EQ(typed.size(), 2u);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(Trim(Text(given[0], 6, 11, 12)), "1,650.00");
  EXPECT_EQ(given[0], typed[0]);
}

TEST_F(CalculatorScreen, OpensFromTheWindowsMenu) {
  const auto dumps = Run(std::string(kCell) + "<Dump><A-w><Up><Up><Enter><Dump>x3=P<Dump>");
  ASSERT_EQ(dumps.size(), 4u);
  EXPECT_EQ(Text(dumps[1], kTop, kLeft, 16), "   CALCULATOR   ");
  EXPECT_EQ(Tape(dumps[1]), std::vector<std::string>({"=   1,500.00"}));
  EXPECT_EQ(Trim(Text(dumps[2], 6, 11, 12)), "4,500.00");
}

TEST_F(CalculatorScreen, FailuresStayOnTheTapeAndTheWindowOpen) {
  const auto dumps =
      Run(std::string(kCell) + "<Dump><A-k>/0=<Dump>10^71=<Dump>1234567890123456<Dump><Esc><Dump>");
  ASSERT_EQ(dumps.size(), 6u);
  EXPECT_EQ(Tape(dumps[1]).back(), "ERROR");
  EXPECT_EQ(Tape(dumps[2]).back(), "OVERFLOW");
  EXPECT_EQ(Trim(Text(dumps[3], 23, kLeft + 1, 14)), "123456789012");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Text(dumps[size_t(i)], kTop, kLeft, 16), "   CALCULATOR   ");
    ExpectSameOutside(dumps[0], dumps[size_t(i)]);
    for (int r = kTop; r < 25; ++r) {
      const std::string t = Text(dumps[size_t(i)], r, kLeft, 16);
      EXPECT_EQ(t.find("inf"), std::string::npos);
      EXPECT_EQ(t.find("nan"), std::string::npos);
    }
  }
  EXPECT_EQ(dumps[4], dumps[0]);
}

TEST_F(CalculatorScreen, CellRefusesWhatItCannotTake) {
  // A plain number into the date cell: the cell's own message, its date kept.
  const auto dumps = Run("1/1/95<Enter><Left><A-k>x1=P<Dump>");
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(Trim(Text(dumps[0], 6, 2, 8)), "1/ 1/95");
  EXPECT_NE(Text(dumps[0], 25, 1, 80).find("is not a date"), std::string::npos);
}

TEST_F(CalculatorScreen, DateCellStartsADate) {
  const auto dumps = Run("1/1/95<Enter><Left><A-k><Dump>+31=P<Dump>");
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(Tape(dumps[0]), std::vector<std::string>({"=    1/ 1/95"}));
  EXPECT_EQ(Trim(Text(dumps[1], 6, 2, 8)), "2/ 1/95");
}

TEST_F(CalculatorScreen, OpensOverTheMainMenu) {
  const auto dumps = test::RunHeadless({"--today", "2026-12-22", "--attrs", "--keys",
                                        "<Dump><A-k><Dump>3+4=<Dump><Esc><Dump><A-p><Dump>"},
                                       root_.path());
  ASSERT_EQ(dumps.size(), 6u);
  ASSERT_NE(dumps[0][2].find("Main Menu"), std::string::npos);
  EXPECT_EQ(Text(dumps[1], kTop, kLeft, 16), "   CALCULATOR   ");
  EXPECT_TRUE(Tape(dumps[1]).empty());
  EXPECT_EQ(Tape(dumps[2]).back(), "=     7.0000");
  ExpectSameOutside(dumps[0], dumps[2]);
  EXPECT_EQ(dumps[3], dumps[0]);
  // The menu still answers its keys.
  EXPECT_NE(dumps[4][0].find("PRESENT VALUE SCREEN"), std::string::npos);
}

}  // namespace
}  // namespace qu
