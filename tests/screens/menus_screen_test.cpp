// The menus seen through the program itself, headless: the opening screen
// and main menu, the choices it makes, Esc there, and the Windows and Edit
// menus' enabled items drawn on the data screens.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/program.h"

namespace qu {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One dump: 25 rows of 80 glyphs (UTF-8 each) and 25 rows of attributes.
struct Dump {
  std::vector<std::vector<std::string>> glyphs;
  std::vector<std::string> attrs;  // 160 hex digits a row

  // Columns col..col+count-1 of a row, from 1.
  std::string Text(int row, int col, int count) const {
    std::string s;
    for (int c = col; c < col + count && c <= 80; ++c) s += glyphs[size_t(row - 1)][size_t(c - 1)];
    return s;
  }
  std::string Row(int row) const { return Text(row, 1, 80); }
  // Screens put their names on the bar or on the frame under it.
  bool Shows(const std::string& title) const { return (Row(1) + Row(2)).find(title) != std::string::npos; }
  int Attr(int row, int col) const {
    return std::stoi(attrs[size_t(row - 1)].substr(size_t(col - 1) * 2, 2), nullptr, 16);
  }
};

std::vector<std::string> Glyphs(const std::string& line) {
  std::vector<std::string> g;
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    g.push_back(line.substr(i, n));
    i += n;
  }
  return g;
}

class MenusScreen : public ::testing::Test {
 protected:
  void SetUp() override { root_ = test::MakeTempDir("qu_menus"); }
  void TearDown() override { fs::remove_all(root_); }

  // The dumps of one run from the opening screen; the final screen comes last.
  std::vector<Dump> Run(const std::string& keys) {
    const std::string cmd = "cd " + Quote(root_) + " && " + Quote(QU2_BIN) +
                            " --headless --attrs --today 2026-12-22 --keys " + Quote(keys) + " 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    std::vector<Dump> dumps;
    std::istringstream in(out);
    std::string line;
    Dump d;
    while (std::getline(in, line)) {
      if (d.glyphs.size() < 25) {
        d.glyphs.push_back(Glyphs(line));
        if (d.glyphs.back().size() != 80) ADD_FAILURE() << "row of " << d.glyphs.back().size() << " glyphs";
        d.glyphs.back().resize(80, " ");
      } else {
        d.attrs.push_back(line);
        if (d.attrs.size() == 25) {
          dumps.push_back(d);
          d = Dump{};
        }
      }
    }
    return dumps;
  }

  std::string root_;
};

const char* const kMainItems[] = {
    "Help                                F1", "Selected examples, all screens  Alt-F1",
    "Choose a calculation script    Shft-F1", "Present Value screen             Alt-P",
    "Amortization screen              Alt-A", "Mortgage screen                  Alt-M",
    "Investment screen                Alt-I", "Arbitrary loan                   Alt-R",
    "Settings menu                    Alt-S", "Quit program                     Alt-X",
};

void ExpectMainMenu(const Dump& d) {
  EXPECT_EQ(d.Text(3, 20, 42), "┌─         Quantorix Main Menu          ─┐");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d.Text(5 + i, 22, 38), kMainItems[i]) << i;
  EXPECT_EQ(d.Text(16, 20, 42), "└" + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "─";
    return s;
  }() + "┘");
  EXPECT_EQ(d.Text(25, 1, 22), "  ↑↓∙Move  ◄┘∙Select  ");
}

TEST_F(MenusScreen, OpeningScreenAndMainMenu) {
  auto dumps = Run("<Dump>");
  ASSERT_FALSE(dumps.empty());
  const Dump& d = dumps[0];
  ExpectMainMenu(d);
  // The opening screen's frame round the whole screen.
  EXPECT_EQ(d.Text(1, 1, 1), "┌");
  EXPECT_EQ(d.Text(1, 80, 1), "┐");
  EXPECT_EQ(d.Text(12, 1, 1), "│");
  EXPECT_EQ(d.Attr(1, 1), 0x1B);
  // The title, the first item highlighted, the hot letters of the others.
  EXPECT_EQ(d.Attr(3, 22), 0x7F);
  EXPECT_EQ(d.Attr(5, 22), 0x0F);
  EXPECT_EQ(d.Attr(5, 59), 0x0F);
  EXPECT_EQ(d.Attr(6, 22), 0x3F);
  EXPECT_EQ(d.Attr(6, 23), 0x30);
  EXPECT_EQ(d.Attr(14, 22), 0x3F);
}

TEST_F(MenusScreen, MainMenuChoosesAScreen) {
  struct Case {
    std::string keys, title;
    const char* why;
  } cases[] = {
      {"a", "AMORTIZATION SCREEN", "A with the highlight above Amortization"},
      {"<Down><Down><Down><Down>a", "ARBITRARY LOAN SCREEN", "A with the highlight on Amortization"},
      {"<Down><Down><Down><Down><Down><Down>a", "ARBITRARY LOAN SCREEN", "A below Amortization"},
      {"<Down><Down><Down><Enter>", "PRESENT VALUE SCREEN", "Enter on the highlight"},
      {"<A-m>", "MORTGAGE SCREEN", "an item's key"},
      {"i", "INVESTMENT SCREEN", "a hot letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto dumps = Run(c.keys + "<Dump>");
    ASSERT_FALSE(dumps.empty());
    const Dump& d = dumps[0];
    EXPECT_TRUE(d.Shows(c.title)) << d.Row(1) << "\n" << d.Row(2);
    // A data screen carries the bar on line 1.
    EXPECT_EQ(d.Text(1, 1, 55), "  ≡  File  Edit  Settings  Windows  Calc  Help/Examples");
  }
}

TEST_F(MenusScreen, EscKeepsTheMainMenu) {
  auto dumps = Run("<Esc><Dump><RClick:12,40><Esc><Dump><A-m><Dump>");
  ASSERT_EQ(dumps.size(), 4u);
  ExpectMainMenu(dumps[0]);
  ExpectMainMenu(dumps[1]);
  EXPECT_TRUE(dumps[2].Shows("MORTGAGE SCREEN"));
}

// Items drawn as enabled ('1'), disabled ('0'), or highlighted ('h').
std::string ItemStates(const Dump& d, int col, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const int a = d.Attr(3 + i, col);
    s += a == 0x0F ? 'h' : a == 0x30 ? '1' : a == 0x37 ? '0' : '?';
  }
  return s;
}

TEST_F(MenusScreen, WindowsMenuOnEachScreen) {
  struct Case {
    std::string key;
    std::string states;
  } cases[] = {
      // The first item is highlighted when it is enabled.
      {"<A-p>", "h1010111111"}, {"<A-n>", "h1001011111"}, {"<A-m>", "01011011111"},
      {"<A-a>", "h0111011111"}, {"<A-i>", "h1001001111"}, {"<A-r>", "h1011010111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // From the main menu the Chronological screen has no item: go by Mortgage.
    auto dumps = Run("<A-m>" + c.key + "<A-w><Dump>");
    ASSERT_FALSE(dumps.empty());
    EXPECT_EQ(dumps[0].Text(3, 28, 20), "Mortgage       Alt-M");
    EXPECT_EQ(ItemStates(dumps[0], 28, 11), c.states);
  }
}

TEST_F(MenusScreen, WindowsMenuKeysAndDisabledItems) {
  // Alt-N while the Windows menu is open on the Investment screen goes to the
  // Chronological screen although its item is disabled there.
  auto dumps = Run("<A-i><A-w><A-n><Dump>");
  ASSERT_FALSE(dumps.empty());
  EXPECT_TRUE(dumps[0].Shows("CHRONOLOGICAL SCREEN")) << dumps[0].Row(1);
  // Chosen from the menu on the Amortization screen, the Chronological item
  // is remembered; on the Chronological screen it is disabled, so the menu
  // opens with nothing highlighted and Enter chooses nothing.
  dumps = Run("<A-a><A-w><Down><Down><Enter><A-w><Dump><Enter><Dump>");
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_TRUE(dumps[0].Shows("CHRONOLOGICAL SCREEN")) << dumps[0].Row(1);
  EXPECT_EQ(ItemStates(dumps[0], 28, 11), "11001011111");
  EXPECT_TRUE(dumps[1].Shows("CHRONOLOGICAL SCREEN"));
  EXPECT_NE(dumps[1].Text(3, 28, 20), "Mortgage       Alt-M");  // the menu closed
}

TEST_F(MenusScreen, WindowsMenuWrapsAlongTheBar) {
  auto dumps = Run("<A-a><A-w><Right><Right><Right><Dump><Right><Dump><Left><Left><Dump>");
  ASSERT_GE(dumps.size(), 3u);
  // Windows, Calc, Help/Examples, then round to the system menu.
  EXPECT_EQ(dumps[0].Text(3, 3, 29), "Choose a calc script  Shft-F1");
  EXPECT_EQ(dumps[1].Text(3, 6, 15), "Open     Ctrl-R");
  EXPECT_EQ(dumps[2].Text(3, 43, 35), "Contextual Help                  F1");
}

TEST_F(MenusScreen, EditMenuFollowsTheCell) {
  // On a fresh Amortization screen the loan line does not exist yet; typed
  // and stored, it does, and the cell holds an entered value.
  auto dumps = Run("<A-a><A-e><Dump><Esc>100000<Tab><S-Tab><A-e><Dump>");
  ASSERT_GE(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].Text(3, 12, 22), "Copy line       Ctrl-C");
  // The loan line shows one row: no line can be inserted, so none copied.
  EXPECT_EQ(ItemStates(dumps[0], 12, 9), "000011001");
  EXPECT_EQ(dumps[0].Text(8, 12, 22), "Clear clipboard      M");
  EXPECT_EQ(ItemStates(dumps[1], 12, 9), "000111001");
  EXPECT_EQ(dumps[1].Text(8, 12, 22), "Copy to clipboard    M");
  // The cursor's block is block 8 on this screen, whose line is never deleted;
  // on the Mortgage screen's block of many rows the line commands come on.
  dumps = Run("<A-m><A-e><Dump><Esc>200000<Tab><S-Tab><A-e><Dump>");
  ASSERT_GE(dumps.size(), 2u);
  EXPECT_EQ(ItemStates(dumps[0], 12, 9).substr(0, 4), "0100");
  EXPECT_EQ(ItemStates(dumps[1], 12, 9).substr(0, 4), "1111");
}

}  // namespace
}  // namespace qu
