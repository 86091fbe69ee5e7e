// Ctrl-Z (New, Clear screen) and Ctrl-Enter clear at once, and Ctrl-Z is
// pressed by habit on Unix: with entered data on the screen or the line the
// program asks first, by every way of reaching the command; N, Esc and a
// right click leave the screen exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/program.h"

namespace qu {
namespace {

using test::Dump;
using test::Trim;

constexpr char kScreenQuestion[] = "Clear the whole screen [Y/N] ?";
constexpr char kLineQuestion[] = "Clear this line [Y/N] ?";

// The Mortgage screen: the Price column of lines 1 and 2 (rows 6 and 7).
class ClearQuestion : public ::testing::Test {
 protected:
  // The screen (text and attributes) when the keys are used up.
  Dump Run(const std::string& keys) {
    auto dumps = test::RunHeadless(
        {"--today", "2026-12-22", "--screen", "3", "--attrs", "--keys", keys}, root_.path());
    if (dumps.empty()) {
      ADD_FAILURE() << "no screen for " << keys;
      return Dump(50);
    }
    return dumps.back();
  }
  static std::string Price(const Dump& d, int line) {
    return Trim(test::Columns(d[size_t(4 + line)], 2, 10));
  }
  static std::string Row25(const Dump& d) { return Trim(d[24]); }

  test::TempDir root_{"qu_clearq"};
};

// Every route to clearing the screen.
const char* const kClearScreenRoutes[] = {
    "<C-z>",
    "<A-f><Down><Enter>",                    // File, New
    "<A-e><Down><Down><Down><Down><Enter>",  // Edit, Clear screen
    "<Click:1,13><Click:7,15>",              // Edit, Clear screen by the mouse
    "<Click:1,7><Click:4,8>",                // File, New by the mouse
};

TEST_F(ClearQuestion, ScreenWithDataIsClearedOnlyOnYes) {
  const std::string data = "100<Tab>5<S-Tab><Down>200<Tab>";
  const Dump before = Run(data);
  ASSERT_EQ(Price(before, 1), "100.00");
  ASSERT_EQ(Price(before, 2), "200.00");
  const Dump fresh = Run("");
  for (const char* route : kClearScreenRoutes) {
    SCOPED_TRACE(route);
    const Dump asking = Run(data + route);
    EXPECT_EQ(Row25(asking), kScreenQuestion);
    EXPECT_EQ(Price(asking, 1), "100.00");
    // Y, also by a click on it, clears everything.
    for (const char* yes : {"y", "Y", "<Click:25,26>"})
      EXPECT_EQ(Run(data + route + yes), fresh) << yes;
    // N, Esc and a right click give back the screen as it was, cursor and all.
    for (const char* no : {"n", "<Esc>", "<RClick:10,10>"})
      EXPECT_EQ(Run(data + route + no), before) << no;
  }
}

TEST_F(ClearQuestion, OtherKeysDoNotAnswer) {
  const Dump asking = Run("100<Tab><C-z>c<Enter>5<C-z>");
  EXPECT_EQ(Row25(asking), kScreenQuestion);
  EXPECT_EQ(Price(asking, 1), "100.00");
}

TEST_F(ClearQuestion, TextTypedButNotStoredCounts) {
  // The typed 200 is still only on the screen; after N it is stored as usual.
  EXPECT_EQ(Row25(Run("200<C-z>")), kScreenQuestion);
  EXPECT_EQ(Price(Run("200<C-z>n<Tab>"), 1), "200.00");
  EXPECT_EQ(Row25(Run("200<C-Enter>")), kLineQuestion);
  EXPECT_EQ(Price(Run("200<C-Enter><Esc><Tab>"), 1), "200.00");
}

TEST_F(ClearQuestion, NothingEnteredClearsWithoutAQuestion) {
  // The key right after the clear goes into the cell, so no question took it.
  struct Case {
    const char* keys;
    const char* price1;
  } cases[] = {
      {"<C-z>5<Tab>", "5.00"},
      {"<A-f><Down><Enter>5<Tab>", "5.00"},
      {"<C-Enter>5<Tab>", "5.00"},
      // What the line held is gone after Y; a second clear has nothing to ask about.
      {"100<Tab><C-Enter>y<C-z>5<Tab>", "5.00"},
      {"100<Tab><C-z>y<C-Enter>7<Tab>", "7.00"},
  };
  for (const Case& c : cases) {
    const Dump d = Run(c.keys);
    EXPECT_EQ(Price(d, 1), c.price1) << c.keys;
    EXPECT_NE(Row25(d), kScreenQuestion) << c.keys;
    EXPECT_NE(Row25(d), kLineQuestion) << c.keys;
  }
}

TEST_F(ClearQuestion, LineWithDataIsClearedOnlyOnYes) {
  // Line 1 is cleared, line 2 keeps its amount.
  const std::string data = "100<Tab>5<S-Tab><Down>200<Up>";
  const Dump before = Run(data);
  ASSERT_EQ(Price(before, 2), "200.00");
  const Dump asking = Run(data + "<C-Enter>");
  EXPECT_EQ(Row25(asking), kLineQuestion);
  EXPECT_EQ(Price(asking, 1), "100.00");
  const Dump yes = Run(data + "<C-Enter>y");
  EXPECT_EQ(Price(yes, 1), "");
  EXPECT_EQ(Trim(test::Columns(yes[5], 13, 4)), "");
  EXPECT_EQ(Price(yes, 2), "200.00");
  for (const char* no : {"n", "<Esc>", "<RClick:10,10>"})
    EXPECT_EQ(Run(data + "<C-Enter>" + no), before) << no;
  // An empty line next to lines with data clears without asking.
  const Dump empty = Run("100<Down>200<Down><C-Enter>3<Tab>");
  EXPECT_EQ(Price(empty, 1), "100.00");
  EXPECT_EQ(Trim(test::Columns(empty[7], 2, 10)), "3.00");
}

TEST_F(ClearQuestion, OnlyARateCountsOnOtherScreens) {
  // A rate alone on the Present Value screen (field 8), and one on the
  // Chronological screen, whose new lines take the rate of the line above
  // without asking to be cleared.
  auto run = [&](const char* screen, const std::string& keys) {
    auto dumps = test::RunHeadless({"--today", "2026-12-22", "--screen", screen, "--keys", keys},
                                   root_.path());
    return dumps.empty() ? std::string() : Trim(dumps.back()[24]);
  };
  EXPECT_EQ(run("1", "<Tab><Tab><Tab><Tab><Tab><Tab><Tab>8.5<Tab><C-z>"), kScreenQuestion);
  EXPECT_EQ(run("2", "<Tab><Tab>8<Tab><C-Enter>"), kLineQuestion);
  EXPECT_EQ(run("2", "<Tab><Tab>8<Tab><C-z>"), kScreenQuestion);
  EXPECT_NE(run("2", "1/1/95<Tab>1000<Tab>8<S-Enter><C-Enter>"), kLineQuestion);
}

}  // namespace
}  // namespace qu
