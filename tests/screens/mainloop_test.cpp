// The program run headless: typing into cells, refusals, copies of lines,
// choices, hardening, exit prompts, screen switching with its 3-second rule,
// Tab and Shift-Tab, clicks, and the keys that stand in for Shift chords.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/program.h"
#include "settings/settings.h"
#include "shell/console/console.h"
#include "shell/dispatch.h"
#include "shell/menus.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/palette.h"
#include "worksheet/windows.h"

namespace qu {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One screen as dumped: 25 rows of 80 glyphs, and the attributes when asked.
struct Screen {
  std::vector<std::u32string> rows;
  std::vector<std::string> attrs;

  // Columns from..from+n-1 of a row (both from 1), as UTF-8.
  std::string Text(int row, int from, int n) const {
    std::u32string part = rows.at(size_t(row - 1)).substr(size_t(from - 1), size_t(n));
    std::string out;
    for (char32_t c : part) {
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      }
    }
    return out;
  }
  std::string Trimmed(int row, int from, int n) const {
    std::string t = Text(row, from, n);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
  }
  int Attr(int row, int col) const {
    return std::stoi(attrs.at(size_t(row - 1)).substr(size_t(col - 1) * 2, 2), nullptr, 16);
  }
  bool Shows(const std::string& text) const {
    for (int r = 1; r <= int(rows.size()); ++r)
      if (Text(r, 1, 80).find(text) != std::string::npos) return true;
    return false;
  }
};

std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else { cp = c & 0x0F; n = 3; }
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    out += cp;
    i += size_t(n);
  }
  return out;
}

class MainLoopRun : public ::testing::Test {
 protected:
  // The program in a directory of its own, so the settings it saves on
  // leaving stay there.
  static void SetUpTestSuite() {
    dir_ = test::MakeTempDir("qu_mainloop");
    fs::copy_file(QU2_BIN, dir_ + "qu2");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override { fs::remove(dir_ + "SETTINGS.%"); }

  // Runs the keys and returns the screen as the keys left it.
  Screen Run(const std::string& keys, bool attrs = false) {
    std::string cmd = "cd " + Quote(dir_) + " && env -u QU2_PRN timeout 30 ./qu2 --headless --today 2026-12-22" +
                      (attrs ? " --attrs" : "") + " --keys " + Quote(keys) + " 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (!p) return {};
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << keys;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const size_t per = attrs ? 50 : 25;
    Screen s;
    if (lines.size() < per) {
      ADD_FAILURE() << "no screen for " << keys;
      return s;
    }
    size_t first = lines.size() - per;
    for (size_t i = 0; i < 25; ++i) s.rows.push_back(Decode(lines[first + i]));
    if (attrs)
      for (size_t i = 25; i < 50; ++i) s.attrs.push_back(lines[first + i]);
    return s;
  }

  static std::string dir_;
};

std::string MainLoopRun::dir_;

constexpr int kEntered = 0x1F;
constexpr int kComputed = 0x70;

// --- typing and refusals ------------------------------------------------------

TEST_F(MainLoopRun, PercentEntriesPassTheEntryCheckOrStayForCorrection) {
  // Field 8 on the Present Value screen (row 6, columns 64-68).
  Screen ok = Run("<A-p><Tab><Tab><Tab><Tab><Tab><Tab><Tab>8.5<Tab>", true);
  EXPECT_EQ(ok.Trimmed(6, 64, 5), "8.500");
  EXPECT_EQ(ok.Attr(6, 64), kEntered);
  // 150 is refused, saying why: once the message is answered the cursor is
  // back at the start of the cell, so the next digit starts it afresh
  // instead of going into field 9.
  Screen shown = Run("<A-p><Tab><Tab><Tab><Tab><Tab><Tab><Tab>150<Tab>");
  EXPECT_EQ(shown.Trimmed(6, 64, 5), "150");
  EXPECT_EQ(shown.Trimmed(25, 1, 80), "A percent must lie between -99 and 99.");
  Screen refused = Run("<A-p><Tab><Tab><Tab><Tab><Tab><Tab><Tab>150<Tab><Esc>7");
  EXPECT_EQ(refused.Trimmed(6, 64, 5), "7");
  EXPECT_EQ(refused.Trimmed(6, 70, 10), "");
  // Field 21 on the Mortgage screen takes less than 10 only.
  Screen mtg = Run("<A-m><Tab>12<Tab><Esc>7");
  EXPECT_EQ(mtg.Trimmed(6, 13, 4), "7");
  EXPECT_EQ(mtg.Trimmed(6, 18, 2), "");
  Screen mtgOk = Run("<A-m><Tab>9.5<Tab>7");
  EXPECT_EQ(mtgOk.Trimmed(6, 13, 4), "9.50");
  EXPECT_EQ(mtgOk.Trimmed(6, 18, 2), "7");
}

TEST_F(MainLoopRun, MinusAtTheFirstColumnTogglesTheSign) {
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"5<Home>-", "-5"},
      {"5<Home>--", "5"},
      {"1234<Tab><S-Tab>-", "-1,234.00"},
      {"1234<Tab><S-Tab>--", "1,234.00"},
      {"12-", "12-"},
  };
  for (const Case& c : cases) {
    Screen s = Run(std::string("<A-a>") + c.keys);
    EXPECT_EQ(s.Trimmed(6, 1, 13), c.shown) << c.keys;
  }
}

TEST_F(MainLoopRun, InsertKeyTogglesInsertMode) {
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"123<Home><Right>9", "193"},
      {"123<Home><Right><Ins>9", "1923"},
      {"123<Home><Right><Ins><Ins>9", "193"},
  };
  for (const Case& c : cases) {
    Screen s = Run(std::string("<A-a>") + c.keys);
    EXPECT_EQ(s.Trimmed(6, 1, 13), c.shown) << c.keys;
  }
}

// --- lines -------------------------------------------------------------------------

TEST_F(MainLoopRun, CopyLineLeavesTheCursorOnTheUpperCopy) {
  Screen s = Run("<A-m>100<Down>200<Up><C-c>9");
  EXPECT_EQ(s.Trimmed(6, 2, 10), "9");
  EXPECT_EQ(s.Trimmed(7, 2, 10), "100.00");
  EXPECT_EQ(s.Trimmed(8, 2, 10), "200.00");
}

TEST_F(MainLoopRun, CopyWithIncrementingDateFromTheThirtyFirst) {
  Screen prompt = Run("<A-a><A-n>013126<Tab>100<C-c>");
  EXPECT_EQ(prompt.Text(25, 1, 41), "Copy (incrementing date) how many times? ");

  Screen s = Run("<A-a><A-n>013126<Tab>100<C-c>2<Enter>");
  EXPECT_EQ(s.Text(6, 2, 8), " 1/31/26");
  EXPECT_EQ(s.Text(7, 2, 8), " 2/28/26");
  EXPECT_EQ(s.Text(8, 2, 8), " 3/31/26");
  EXPECT_EQ(s.Trimmed(8, 11, 12), "100.00");
  EXPECT_EQ(s.Trimmed(9, 2, 8), "");

  Screen once = Run("<A-a><A-n>013126<Tab>100<C-c><Enter>");
  EXPECT_EQ(once.Text(7, 2, 8), " 1/31/26");
  EXPECT_EQ(once.Trimmed(8, 2, 8), "");

  Screen none = Run("<A-a><A-n>013126<Tab>100<C-c><Esc>");
  EXPECT_EQ(none.Trimmed(7, 2, 8), "");
}

TEST_F(MainLoopRun, TheCopyCountIsCutToTheRoomAndLine128IsRefused) {
  std::string keys = "<A-a><A-n>013126<Tab>100<C-c>200<Enter>";
  for (int i = 0; i < 8; ++i) keys += "<PgDn>";
  Screen bottom = Run(keys);
  // 125 copies fit beside the dated line and the empty line below it.
  EXPECT_EQ(bottom.Text(22, 2, 8), " 6/30/36");
  EXPECT_EQ(bottom.Trimmed(23, 2, 8), "");
  for (int i = 0; i < 18; ++i) keys += "<Down>";
  Screen full = Run(keys);
  EXPECT_EQ(full.Trimmed(25, 1, 80), "Sorry - only room alotted for 127 lines in block.");
}

// --- payments per year, hardening -----------------------------------------------------

TEST_F(MainLoopRun, PaymentsPerYearDigitSequences) {
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {{"26", "26"}, {"12", "12"}, {"52", "52"}, {"24", "24"}, {"6", " 6"}, {"4", " 4"}};
  for (const Case& c : cases) {
    // Field 56 of the Amortization screen, columns 54-55.
    Screen s = Run(std::string("<A-a><Tab><Tab><Tab><Tab><Tab><Tab>") + c.keys + "<Tab>");
    EXPECT_EQ(s.Text(6, 54, 2), c.shown) << c.keys;
  }
}

TEST_F(MainLoopRun, HardenMakesThePartnerTheUnknown) {
  const std::string loan = "<A-a>1000<Tab>010126<Tab>12<Tab>020126<Tab>12<Tab><Tab>12<Tab>C";
  Screen computed = Run(loan, true);
  ASSERT_EQ(computed.Attr(6, 45), kComputed);
  ASSERT_EQ(computed.Trimmed(6, 41, 3), "12");
  // H on the computed last payment date: it becomes an entry and the
  // number of periods is cleared.
  Screen hard = Run(loan + "<Click:6,47>H", true);
  EXPECT_EQ(hard.Attr(6, 45), kEntered);
  EXPECT_EQ(hard.Text(6, 45, 8), " 1/ 1/27");
  EXPECT_EQ(hard.Trimmed(6, 41, 3), "");
  Screen again = Run(loan + "<Click:6,47>H<Click:6,42>C", true);
  EXPECT_EQ(again.Trimmed(6, 41, 3), "12");
  EXPECT_EQ(again.Attr(6, 41), kComputed);
}

// --- exit prompts -----------------------------------------------------------------------

TEST_F(MainLoopRun, ExitPromptIsTallerWhenTheScreenWasModified) {
  Screen plain = Run("<A-a><A-x>", true);
  EXPECT_EQ(plain.Text(12, 29, 21), " Exit to DOS (Y/N) ? ");
  EXPECT_EQ(plain.Attr(12, 29), 0x30);
  EXPECT_NE(plain.Attr(13, 30), 0x30);
  Screen modified = Run("<A-a>5<A-x>", true);
  EXPECT_EQ(modified.Text(12, 29, 21), " Exit to DOS (Y/N) ? ");
  EXPECT_EQ(modified.Attr(13, 30), 0x30);
  Screen ctrlQ = Run("<A-a><C-q>");
  EXPECT_EQ(ctrlQ.Text(12, 29, 21), " Exit to DOS (Y/N) ? ");
}

TEST_F(MainLoopRun, ExitAnswers) {
  // Y on a modified screen asks about saving.
  Screen save = Run("<A-a>5<A-x>y");
  EXPECT_EQ(save.Text(13, 29, 21), " Save screen (Y/N) ? ");
  // Any other key closes the prompt and the screen is as it was.
  Screen no = Run("<A-a>5<A-x>n");
  EXPECT_FALSE(no.Shows("Exit to DOS"));
  EXPECT_EQ(no.Trimmed(6, 1, 13), "5");
  // Esc at the save question cancels the exit.
  Screen cancel = Run("<A-a>5<A-x>y<Esc>");
  EXPECT_FALSE(cancel.Shows("Save screen"));
  EXPECT_EQ(cancel.Trimmed(6, 1, 13), "5");
  EXPECT_FALSE(fs::exists(dir_ + "SETTINGS.%"));
}

TEST_F(MainLoopRun, LeavingClearsTheScreenAndSavesTheSettings) {
  struct Case {
    const char* keys;
    int lastScreen;
  } cases[] = {{"<A-a><A-x>y", 4}, {"<A-m>5<A-x>yn", 3}, {"<A-p><C-x>y", 1}};
  for (const Case& c : cases) {
    SetUp();
    Screen s = Run(c.keys);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.Trimmed(r, 1, 80), "") << c.keys << " row " << r;
    std::ifstream in(dir_ + "SETTINGS.%", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 798u) << c.keys;
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), c.lastScreen) << c.keys;
  }
}

// --- screen switching ----------------------------------------------------------------------

TEST_F(MainLoopRun, LastActiveFollowsTheStampsAndTheThreeSecondRule) {
  struct Case {
    const char* keys;
    const char* title;
  } cases[] = {
      // First visit: the screen after the current one.
      {"<A-a><A-l>", "INVESTMENT SCREEN"},
      // A named screen equal to the current one stays.
      {"<A-a><A-a>", "AMORTIZATION SCREEN"},
      {"<A-a><A-a><A-l>", "INVESTMENT SCREEN"},
      // The Mortgage screen only glanced at is passed over.
      {"<A-p><Wait:4000><A-m><A-p><A-l>", "CHRONOLOGICAL SCREEN"},
      {"<A-p><Wait:4000><A-m><Wait:2900><A-p><A-l>", "CHRONOLOGICAL SCREEN"},
      {"<A-p><Wait:4000><A-m><Wait:3100><A-p><A-l>", "MORTGAGE SCREEN"},
      // A change counts as a visit however short.
      {"<A-p><Wait:4000><A-m>5<A-p><A-l>", "MORTGAGE SCREEN"},
      {"<A-p><A-r><A-l>", "PRESENT VALUE SCREEN"},
  };
  for (const Case& c : cases) {
    Screen s = Run(c.keys);
    EXPECT_TRUE(s.Text(1, 1, 80).find(c.title) != std::string::npos || s.Text(2, 1, 80).find(c.title) != std::string::npos)
        << c.keys << ": " << s.Text(1, 1, 80) << s.Text(2, 1, 80);
  }
}

TEST_F(MainLoopRun, CtrlBackslashGoesToTheMainMenu) {
  Screen s = Run("<A-a><C-\\>");
  EXPECT_TRUE(s.Shows("Quantorix Main Menu"));
}

// --- cursor movement -------------------------------------------------------------------------

TEST_F(MainLoopRun, TabAndShiftTabAcrossBlocks) {
  struct Case {
    const char* keys;
    int row, col, width;
    const char* shown;
  } cases[] = {
      // Present Value: the last field of block 1 leads to block 2 and back.
      {"<A-p><Tab><Tab><Tab><S-Tab>5", 6, 22, 10, "5"},
      {"<A-p><S-Tab>5", 6, 70, 10, "5"},
      {"<A-p><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>5", 6, 2, 8, "5/"},
      // Amortization: Shift-Tab from the first field wraps to the last that
      // takes entries (the APR is output only).
      {"<A-a><S-Tab><S-Tab>5", 6, 68, 5, "5"},
      // Mortgage: wraps within its one block.
      {"<A-m><S-Tab>5", 6, 73, 7, "5"},
      {"<A-m><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>5", 6, 2, 10, "5"},
  };
  for (const Case& c : cases) {
    Screen s = Run(c.keys);
    EXPECT_EQ(s.Trimmed(c.row, c.col, c.width), c.shown) << c.keys;
  }
}

TEST_F(MainLoopRun, ArrowsPagesAndBlockMoves) {
  struct Case {
    const char* keys;
    int row, col, width;
    const char* shown;
  } cases[] = {
      // Amortization: the loan line and the payoff box below it.
      {"<A-a><Down>5", 22, 53, 8, "5/"},
      {"<A-a><Down><Up>5", 6, 1, 13, "5"},
      {"<A-a><PgDn><Tab>5", 22, 62, 15, "5"},
      {"<A-a><Tab><Tab><C-Home>5", 6, 1, 13, "5"},
      // Present Value: past the last line of block 1 Down goes two blocks on.
      {"<A-p><Down>5", 20, 15, 8, "5/"},
      {"<A-p><Tab>100<Down>5", 7, 11, 10, "5"},
      // An entry that is no valid date keeps the cursor in its cell (the
      // Esc answers the message that says why).
      {"<A-p>100<Down><Esc>5", 6, 2, 8, "10/05/"},
      {"<A-p><PgDn>5", 6, 33, 8, "5/"},
      {"<A-p><C-Right>5", 6, 33, 8, "5/"},
      {"<A-p><C-Left>5", 20, 15, 8, "5/"},
      // Mortgage: Up on the first row wraps to the row after the last line.
      {"<A-m>1<Down>2<Down>3<Up><Up><Up>9", 9, 2, 10, "9"},
      // Investment and Arbitrary loan.
      {"<A-i><Down>5", 15, 8, 8, "5/"},
      {"<A-r><Down>5", 12, 2, 8, "5/"},
      // Extended options: Down from the loan line goes to the field eleven
      // on in block 10, held to its fields; PgDn follows the block order.
      {"<A-a>X<Down>5", 7, 32, 8, "5/"},
      {"<A-a>X<Tab><Tab><Down>5", 7, 32, 8, "5/"},
      {"<A-a>X<PgDn>5", 13, 10, 8, "5/"},
      {"<A-a>X<PgDn><PgDn>5", 13, 42, 8, "5/"},
      // Investment: Tab from block 16 goes to 17, and 17 wraps in itself.
      {"<A-i><Tab><Tab><Tab>5", 5, 38, 8, "5/"},
      {"<A-i><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>5", 5, 38, 8, "5/"},
      // Within a cell, and out of it.
      {"<A-a>12<Home><Right>9", 6, 1, 13, "19"},
      {"<A-a>12<End>9", 6, 1, 13, "12          9"},
      {"<A-a><Right>5", 6, 15, 8, "5/"},
      {"<A-a><Tab><Left>5", 6, 1, 13, "5"},
  };
  for (const Case& c : cases) {
    Screen s = Run(c.keys);
    EXPECT_EQ(s.Trimmed(c.row, c.col, c.width), c.shown) << c.keys;
  }
}

// Under Extended options the boxes of row 22: block 13 (date, columns
// 5-12), 14 (amount, 18-28), 15 (skip months, 33-47) and block 9 (date
// 53-60, balance 62-76). PgUp from the loan line goes to block 9.
TEST_F(MainLoopRun, ExtendedOptionsBlockRules) {
  struct Case {
    const char* keys;
    int col, width;
    const char* shown;
  } cases[] = {
      {"<PgUp>", 53, 8, "5/"},
      // Ctrl-Home in blocks 9 and 14 goes to block 13, Ctrl-End in 13 and
      // 14 to block 9; in block 15 they stay.
      {"<PgUp><C-Home>", 5, 8, "5/"},
      {"<PgUp><C-Home><C-End>", 53, 8, "5/"},
      {"<PgUp><C-Home><Tab><C-Home>", 5, 8, "5/"},
      {"<PgUp><C-Home><Tab><C-End>", 53, 8, "5/"},
      {"<PgUp><C-Home><Tab><Tab><C-Home>", 33, 15, "5"},
      {"<PgUp><C-Home><Tab><Tab><C-End>", 33, 15, "5"},
      // Tab 13 -> 14 -> 15 -> 9; Shift-Tab 13 -> 9's last field, 9 -> 15.
      {"<PgUp><C-Home><Tab>", 18, 11, "5"},
      {"<PgUp><C-Home><Tab><Tab>", 33, 15, "5"},
      {"<PgUp><C-Home><Tab><Tab><Tab>", 53, 8, "5/"},
      {"<PgUp><C-Home><S-Tab>", 62, 15, "5"},
      {"<PgUp><S-Tab>", 33, 15, "5"},
      {"<PgUp><Tab><Tab>", 33, 15, "5"},
      // Ctrl-End in block 9 is its own last field.
      {"<PgUp><C-End>", 62, 15, "5"},
  };
  for (const Case& c : cases) {
    Screen s = Run(std::string("<A-a>X") + c.keys + "5");
    EXPECT_EQ(s.Trimmed(22, c.col, c.width), c.shown) << c.keys;
  }
  // Without Extended options Ctrl-Home in block 9 stays in it.
  EXPECT_EQ(Run("<A-a><Down><C-End><C-Home>5").Trimmed(22, 53, 8), "5/");
}

TEST_F(MainLoopRun, ClicksMoveToTheCellUnderThePointer) {
  // Field 7 of the Present Value screen: columns 54-62.
  Screen s = Run("<A-p><Click:6,58>5<Click:6,60>9");
  EXPECT_EQ(s.Text(6, 54, 9), "5     9  ");
  // Below the lines the row is the first one free.
  Screen below = Run("<A-p><Click:12,58>5");
  EXPECT_EQ(below.Trimmed(6, 54, 9), "5");
  EXPECT_EQ(below.Trimmed(12, 54, 9), "");
  // A click on nothing leaves the cursor where it was.
  Screen frame = Run("<A-p><Click:4,40>5");
  EXPECT_EQ(frame.Trimmed(6, 2, 8), "5/");
}

TEST_F(MainLoopRun, ClicksOnTheScrollBarScrollTheBlock) {
  const std::string lines = "<A-a><A-n>013126<Tab>100<C-c>30<Enter>";
  Screen before = Run(lines);
  EXPECT_EQ(before.Text(6, 2, 8), " 1/31/26");
  // The down arrow of the Chronological block's bar, below its last row.
  Screen down = Run(lines + "<Click:24,80>");
  EXPECT_EQ(down.Text(6, 2, 8), " 2/28/26");
  Screen up = Run(lines + "<Click:24,80><Click:24,80><Click:5,80>");
  EXPECT_EQ(up.Text(6, 2, 8), " 2/28/26");
}

TEST_F(MainLoopRun, ShiftEnterAndItsStandIn) {
  for (const char* key : {"<S-Enter>", "<C-Down>"}) {
    Screen s = Run(std::string("<A-m><Tab>5") + key + "7");
    EXPECT_EQ(s.Trimmed(6, 13, 4), "5.00") << key;
    EXPECT_EQ(s.Trimmed(7, 2, 10), "7") << key;
  }
}

TEST_F(MainLoopRun, VersionMessageAndItsStandIn) {
  for (const char* key : {"<S-C-v>", "<A-v>"}) {
    Screen s = Run(std::string("<A-a>") + key);
    EXPECT_EQ(s.Trimmed(25, 1, 80), "Quantorix version 3.28-copr") << key;
  }
  // Ctrl-V without Shift is no command.
  Screen plain = Run("<A-a><C-v>");
  EXPECT_FALSE(plain.Shows("version"));
}

TEST_F(MainLoopRun, MemoryReportAndItsStandIn) {
  for (const char* key : {"<S-C-u>", "<A-u>"}) {
    Screen s = Run(std::string("<A-a>") + key);
    EXPECT_EQ(s.Text(25, 1, 19), " Available memory: ") << key;
    EXPECT_TRUE(s.Shows("Largest single chunk: ")) << key;
  }
  Screen plain = Run("<A-a><C-u>");
  EXPECT_FALSE(plain.Shows("Available memory"));
}

TEST_F(MainLoopRun, LettersOpenMenusExceptWhereTheyAreCommands) {
  Screen edit = Run("<A-a>E");
  EXPECT_TRUE(edit.Shows("Copy line       Ctrl-C"));
  Screen help = Run("<A-a>H");
  EXPECT_TRUE(help.Shows("Contextual Help"));
  Screen file = Run("<A-a><Esc>");
  EXPECT_TRUE(file.Shows("Open     Ctrl-R"));
  Screen f10 = Run("<A-a><F10>");
  EXPECT_TRUE(f10.Shows("Open     Ctrl-R"));
  // A click on line 1 opens the menu under the pointer; right of the last
  // title, the Windows menu.
  Screen clickEdit = Run("<A-a><Click:1,13>");
  EXPECT_TRUE(clickEdit.Shows("Copy line       Ctrl-C"));
  Screen clickRight = Run("<A-a><Click:1,70>");
  EXPECT_TRUE(clickRight.Shows("Last active    Alt-L"));
  // S flips the SIMPLE/COMPOUND field (row 21, columns 53-60 under the
  // fourth-block layout) and opens the Settings menu anywhere else.
  Screen simple = Run("<A-p>V<PgUp><Tab>S");
  EXPECT_EQ(simple.Text(21, 53, 8), " SIMPLE ");
  Screen back = Run("<A-p>V<PgUp><Tab>SS");
  EXPECT_EQ(back.Text(21, 53, 8), "COMPOUND");
  Screen settings = Run("<A-p>V<PgUp><Tab><Tab>S");
  EXPECT_TRUE(settings.Shows("Computational"));
  EXPECT_EQ(settings.Text(21, 53, 8), "COMPOUND");
  // An item chosen in a menu is carried out as its key: Edit, Copy line.
  Screen copied = Run("<A-m>100<Home>E<Enter>");
  EXPECT_EQ(copied.Trimmed(7, 2, 10), "100.00");
}

TEST_F(MainLoopRun, ClipboardIndicatorOnLine25) {
  Screen s = Run("<A-a>1000<Tab><S-Tab>M");
  EXPECT_EQ(s.Text(25, 62, 17), " M=     1,000.00 ");
  // Pasted into the balance field of block 9 (row 22, columns 62-76).
  Screen pasted = Run("<A-a>1000<Tab><S-Tab>M<Down><Tab>R");
  EXPECT_EQ(pasted.Trimmed(22, 62, 15), "1,000.00");
}

// --- the first pass -------------------------------------------------------------------

TEST_F(MainLoopRun, TheFirstPassBypassesTheMainMenuWhenTheSettingsSaySo) {
  // Leaving the Mortgage screen remembers it as the last screen.
  Run("<A-m><A-x>y");
  std::string bytes;
  {
    std::ifstream in(dir_ + "SETTINGS.%", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(bytes.size(), 798u);
  ASSERT_EQ(static_cast<unsigned char>(bytes[3]), 3);
  struct Case {
    unsigned char bypass, last;
    const char* shows;
  } cases[] = {
      {0, 3, "Quantorix Main Menu"},
      {1, 3, "MORTGAGE SCREEN"},
      {1, 6, "ARBITRARY LOAN SCREEN"},
      // A last screen out of range ends the program with its number.
      {1, 9, "Error: lastrun=9"},
  };
  for (const Case& c : cases) {
    std::string patched = bytes;
    patched[3] = static_cast<char>(c.last);
    patched[46] = static_cast<char>(c.bypass);
    {
      std::ofstream out(dir_ + "SETTINGS.%", std::ios::binary | std::ios::trunc);
      out << patched;
    }
    Screen s = Run("");
    EXPECT_TRUE(s.Shows(c.shows)) << int(c.bypass) << "/" << int(c.last) << ": " << s.Text(1, 1, 80) << s.Text(2, 1, 80);
  }
  // From the screen the first pass opened, Ctrl-\ goes to the main menu.
  std::string patched = bytes;
  patched[46] = 1;
  {
    std::ofstream out(dir_ + "SETTINGS.%", std::ios::binary | std::ios::trunc);
    out << patched;
  }
  EXPECT_TRUE(Run("<C-\\>").Shows("Quantorix Main Menu"));
}

// --- line commands and menus by their keys ------------------------------------------

TEST_F(MainLoopRun, LineCommandsByKeyAndByMenu) {
  // The Mortgage screen's amount column (row 6 on, columns 2-11) and its
  // rate column (columns 13-16).
  struct Case {
    const char* keys;
    std::vector<std::string> amounts;  // rows 6, 7, 8
    const char* rate;                  // row 6
  } cases[] = {
      {"100<Down>200<Down>300<Up><C-y>", {"100.00", "300.00", ""}, ""},
      {"100<Down>200<Down>300<Up><A-e><Down><Down><Enter>", {"100.00", "300.00", ""}, ""},
      {"100<Down>200<Up><C-n>", {"", "100.00", "200.00"}, ""},
      {"100<Down>200<Up><A-e><Down><Enter>", {"", "100.00", "200.00"}, ""},
      {"100<Down>200<Up><C-c>", {"100.00", "100.00", "200.00"}, ""},
      {"100<Tab>5<S-Tab><C-Enter>y", {"", "", ""}, ""},
      {"100<Tab>5<C-d>", {"100.00", "", ""}, ""},
      {"100<Tab>5<A-e><Down><Down><Down><Enter>", {"100.00", "", ""}, ""},
      {"100<Tab>5<Tab>", {"100.00", "", ""}, "5.00"},
      {"100<Down>200<C-z>y", {"", "", ""}, ""},
      {"100<Down>200<A-f><Down><Enter>y", {"", "", ""}, ""},
  };
  for (const Case& c : cases) {
    Screen s = Run(std::string("<A-m>") + c.keys);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Trimmed(6 + i, 2, 10), c.amounts[size_t(i)]) << c.keys << " row " << 6 + i;
    EXPECT_EQ(s.Trimmed(6, 13, 4), c.rate) << c.keys;
  }
}

TEST_F(MainLoopRun, F9CalculatesAsC) {
  const std::string loan = "<A-a>1000<Tab>010126<Tab>12<Tab>020126<Tab>12<Tab><Tab>12<Tab>";
  Screen before = Run(loan);
  Screen byC = Run(loan + "C");
  Screen byF9 = Run(loan + "<F9>");
  EXPECT_NE(before.rows, byC.rows);
  EXPECT_EQ(byC.rows, byF9.rows);
}

TEST_F(MainLoopRun, KeysThatOpenEachMenu) {
  struct Case {
    const char* keys;
    const char* first;  // the open menu's first item
  } cases[] = {
      {"<Esc>", "Open     Ctrl-R"},          {"<F10>", "Open     Ctrl-R"},
      {"<A-f>", "Open     Ctrl-R"},          {"f", "Open     Ctrl-R"},
      {"<A-=>", "Choose a calc script"},     {"=", "Choose a calc script"},
      {"<A-e>", "Copy line       Ctrl-C"},   {"e", "Copy line       Ctrl-C"},
      {"<A-s>", "Computational"},            {"s", "Computational"},
      {"<A-w>", "Mortgage       Alt-M"},     {"w", "Mortgage       Alt-M"},
      {"<A-c>", "Calculate"},                {"<A-h>", "Contextual Help"},
      {"h", "Contextual Help"},              {"<Click:1,38>", "Calculate"},
      {"<Click:1,45>", "Contextual Help"},   {"<Click:1,7>", "Open     Ctrl-R"},
  };
  for (const Case& c : cases) {
    Screen s = Run(std::string("<A-a>") + c.keys);
    EXPECT_NE(s.Text(3, 1, 80).find(c.first), std::string::npos) << c.keys << ": " << s.Text(3, 1, 80);
  }
}

}  // namespace
}  // namespace qu

// --- Alt held down alone -------------------------------------------------------
// On a console that can report the keys held (the terminal keyboard
// protocol), the dispatcher runs in-process.

namespace qu {
namespace {

// Keys at given times; Alt reads as held until the first of them.
class HeldKeysBackend : public ConsoleBackend {
 public:
  struct Timed {
    int64_t at;
    Key key;
  };
  std::deque<Timed> keys;
  std::vector<Frame> frames;
  int64_t now = 0;
  int64_t altUntil = 0;

  void Present(const Frame& f) override { frames.push_back(f); }
  bool WaitEvent(InputEvent& ev, int timeoutMs) override {
    if (keys.empty()) {
      if (timeoutMs < 0) throw ConsoleInputExhausted{};
      now += timeoutMs;
      return false;
    }
    if (timeoutMs >= 0 && keys.front().at > now + timeoutMs) {
      now += timeoutMs;
      return false;
    }
    if (keys.front().at > now) now = keys.front().at;
    ev.kind = InputEvent::Kind::Key;
    ev.key = keys.front().key;
    keys.pop_front();
    return true;
  }
  int64_t NowMs() override { return now; }
  int64_t TimeOfDayHundredths() override { return 3240000 + now / 10; }
  CivilDate Today() override { return CivilDate{2026, 12, 22}; }
  void Sleep(int ms) override { now += ms; }
  void Beep() override {}
  int PolledShiftState() override { return now < altUntil ? kAlt : 0; }
  bool MousePresent() override { return false; }

  bool Showed(const std::string& text) const {
    for (const Frame& f : frames)
      for (int r = 0; r < kRows; ++r) {
        std::string row;
        for (int c = 0; c < kCols; ++c) row += char(f.cells[r][c].ch);
        if (row.find(text) != std::string::npos) return true;
      }
    return false;
  }
};

class MenuBarMode : public ::testing::Test {
 protected:
  void SetUp() override {
    auto be = std::make_unique<HeldKeysBackend>();
    backend = be.get();
    InstallConsole(std::make_unique<Console>(std::move(be)));
    Con().SetColorMode(true);
    gSettings = Settings{};
    gSettings.lastScreen = kAmortizationScreen;
    InitToday(CivilDate{2026, 12, 22});
    InitWindows();
    InitWorksheet();
    InitMenus();
    activeScreen = kAmortizationScreen;
    DrawMenuBar();
    ResetDispatchState();
  }
  void TearDown() override { InstallConsole(nullptr); }

  // One pass with Alt held for 200 ms, then the keys 100 ms apart.
  void Pass(std::vector<Key> keys) {
    backend->altUntil = 200;
    int64_t at = 200;
    for (Key k : keys) backend->keys.push_back({at += 100, k});
    try {
      DispatchKey();
    } catch (const ConsoleInputExhausted&) {
    }
  }

  HeldKeysBackend* backend = nullptr;
  RecordingMessages rec;
  ScopedMessages scope{&rec};
};

constexpr Key kEsc{27, 1};

TEST_F(MenuBarMode, TheSymbolIsLitWhileAltIsHeld) {
  Pass({kEsc});
  bool lit = false;
  for (const Frame& f : backend->frames) lit = lit || f.cells[0][2].attr == Attr(PaletteUse::kSelectedTitle);
  EXPECT_TRUE(lit);
  EXPECT_NE(Con().At(1, 3).attr, 48);
  // Esc ends the pass with no menu opened.
  EXPECT_FALSE(backend->Showed("Contextual Help"));
  EXPECT_FALSE(backend->Showed("Choose a calc script  Shft-F1"));
}

TEST_F(MenuBarMode, KeysPickTheMenu) {
  struct Case {
    Key key;
    const char* shows;
  } cases[] = {
      {Key{0, 75}, "Contextual Help"},                  // Left: Help
      {Key{'h', 35}, "Contextual Help"},                // H: Help
      {Key{0, 77}, "Open     Ctrl-R"},                  // Right: File
      {Key{0, 80}, "Choose a calc script  Shft-F1"},    // Down: system menu
      {Key{13, 28}, "Choose a calc script  Shft-F1"},   // Enter: system menu
      {Key{'c', 46}, "Calculate                         C"},
  };
  for (const Case& c : cases) {
    SetUp();
    Pass({c.key, kEsc});
    EXPECT_TRUE(backend->Showed(c.shows)) << int(c.key.ch) << "/" << int(c.key.scan);
  }
}

TEST_F(MenuBarMode, NoModeWhenAltComesWithAKey) {
  // Alt-W arrives at once: the Windows menu opens by its own key.
  backend->altUntil = 0;
  backend->keys.push_back({0, Key{0, 17}});
  backend->keys.push_back({100, kEsc});
  try {
    DispatchKey();
  } catch (const ConsoleInputExhausted&) {
  }
  EXPECT_TRUE(backend->Showed("Last active    Alt-L"));
  for (const Frame& f : backend->frames) EXPECT_NE(f.cells[0][2].attr, Attr(PaletteUse::kSelectedTitle));
}

}  // namespace
}  // namespace qu
