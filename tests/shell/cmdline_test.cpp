#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qu {
namespace {

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  DisplayArg display;
  bool popup;
  char letter;
  bool named;
  std::string home;
  bool blackAndWhite;
  bool noSnow;
};

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, ReadsTheSwitches) {
  const LineCase& c = GetParam();
  CommandLine cl = ParseCommandLine(c.args);
  EXPECT_EQ(cl.display, c.display);
  EXPECT_EQ(cl.popupMode, c.popup);
  EXPECT_EQ(cl.hotKeyLetter, c.letter);
  EXPECT_EQ(cl.homeNamed, c.named);
  EXPECT_EQ(cl.namedHome, c.home);
  EXPECT_EQ(cl.blackAndWhite, c.blackAndWhite);
  EXPECT_EQ(cl.noSnow, c.noSnow);
}

const std::string k80(80, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    ::testing::Values(
        // The M of a skipped MONO does not count; the path keeps its case.
        LineCase{"MonoPopupWithLetterAndPath", {"mono", "@q", "=c:\\fin"}, DisplayArg::Mono, true, 'Q', true, "c:\\fin", false, false},
        // The M inside the path was removed before the letter test.
        LineCase{"PopupPathWithM", {"@", "=D:\\MONEY"}, DisplayArg::None, true, ' ', true, "D:\\MONEY", false, false},
        LineCase{"EAfterAtIsTheLetter", {"@E"}, DisplayArg::None, true, 'E', false, "", false, false},
        LineCase{"SeparateEIsNoSnow", {"@", "E"}, DisplayArg::None, true, ' ', false, "", false, true},
        LineCase{"Empty", {}, DisplayArg::None, false, ' ', false, "", false, false},
        LineCase{"ColorAnyCase", {"CoLoR"}, DisplayArg::Color, false, ' ', false, "", false, false},
        LineCase{"ColorThenM", {"color", "m"}, DisplayArg::Color, false, ' ', false, "", true, false},
        LineCase{"LoneM", {"m"}, DisplayArg::None, false, ' ', false, "", true, false},
        LineCase{"MonoNotFirstCountsAsM", {"x", "mono"}, DisplayArg::None, false, ' ', false, "", true, false},
        LineCase{"AtAtTheEnd", {"@"}, DisplayArg::None, true, ' ', false, "", false, false},
        LineCase{"PathTakesTheRestOfTheText", {"e", "=/home/Me/Fin", "Money"}, DisplayArg::None, false, ' ', true, "/home/Me/Fin Money", false, true},
        LineCase{"EmptyPath", {"="}, DisplayArg::None, false, ' ', true, "", false, false},
        // Only 80 characters belong to the path; what follows is still read.
        LineCase{"PathCutAt80", {"=" + k80 + "MM"}, DisplayArg::None, false, ' ', true, k80, true, false},
        // "@" is read first, so the character it takes can be the "=".
        LineCase{"AtTakesTheEquals", {"@=/x"}, DisplayArg::None, true, '=', false, "", false, false},
        LineCase{"LetterAfterPathCharacters", {"=/srv/q@m/x"}, DisplayArg::None, true, 'M', true, "/srv/q/x", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DateCase {
  const char* text;
  bool valid;
  int y, m, d;
};

TEST(IsoDate, AcceptsOnlyRealDatesInRange) {
  const DateCase cases[] = {
      {"2024-02-29", true, 2024, 2, 29}, {"2023-02-29", false, 0, 0, 0}, {"1900-01-01", true, 1900, 1, 1},
      {"2149-12-31", true, 2149, 12, 31}, {"1899-12-31", false, 0, 0, 0}, {"2150-01-01", false, 0, 0, 0},
      {"2000-02-29", true, 2000, 2, 29}, {"1900-02-29", false, 0, 0, 0}, {"2024-13-01", false, 0, 0, 0},
      {"2024-04-31", false, 0, 0, 0},    {"2024-4-01", false, 0, 0, 0},   {"2024-04-01x", false, 0, 0, 0},
      {"20240401", false, 0, 0, 0},      {"2024-00-10", false, 0, 0, 0},  {"2024-01-00", false, 0, 0, 0},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = ParseIsoDate(c.text);
    ASSERT_EQ(d.has_value(), c.valid);
    if (d) {
      EXPECT_EQ(d->year, c.y);
      EXPECT_EQ(d->month, c.m);
      EXPECT_EQ(d->day, c.d);
    }
  }
}

TEST(Extensions, AreTakenOutWithTheirValues) {
  ExtParse p = ParseExtensions({"--headless", "--keys", "a b", "mono", "--keys-file", "k.txt", "--today",
                                "2024-02-29", "--screen-out=o.txt", "--attrs", "=/p", "--keys=Esc", "--screen", "3"});
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.headless);
  EXPECT_TRUE(p.options.attrs);
  EXPECT_FALSE(p.options.keyEcho);
  ASSERT_EQ(p.options.keys.size(), 3u);
  EXPECT_FALSE(p.options.keys[0].isFile);
  EXPECT_EQ(p.options.keys[0].text, "a b");
  EXPECT_TRUE(p.options.keys[1].isFile);
  EXPECT_EQ(p.options.keys[1].text, "k.txt");
  EXPECT_EQ(p.options.keys[2].text, "Esc");
  ASSERT_TRUE(p.options.today.has_value());
  EXPECT_EQ(p.options.today->day, 29);
  EXPECT_EQ(p.options.screenOut, "o.txt");
  EXPECT_EQ(p.options.screen, 3);
  EXPECT_EQ(p.rest, (std::vector<std::string>{"mono", "=/p"}));
}

TEST(Extensions, TheirLettersNeverCountAsSwitches) {
  ExtParse p = ParseExtensions({"--headless", "--keys", "MEME", "--screen-out", "/tmp/ME", "@"});
  ASSERT_EQ(p.error, "");
  CommandLine cl = ParseCommandLine(p.rest);
  EXPECT_TRUE(cl.popupMode);
  EXPECT_FALSE(cl.blackAndWhite);
  EXPECT_FALSE(cl.noSnow);
}

TEST(Extensions, SingleDashArgumentsStayClassic) {
  ExtParse p = ParseExtensions({"-", "-m", "@x"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.rest, (std::vector<std::string>{"-", "-m", "@x"}));
}

TEST(Extensions, BadOptionsAreErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--keys"},          {"--keys-file"},        {"--bogus"},           {"--today", "2023-02-29"},
      {"--today"},         {"--headless=1"},       {"--screen", "7"},     {"--screen", "-1"},
      {"--screen-out="},   {"--headless", "--key-echo"}, {"--test-fault", "boom"}, {"--"},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0]);
    EXPECT_NE(ParseExtensions(args).error, "");
  }
}

TEST(Extensions, TestFaultKinds) {
  const std::pair<const char*, TestFault> kinds[] = {
      {"segv", TestFault::Segv}, {"fpe", TestFault::Fpe}, {"abort", TestFault::Abort}, {"throw", TestFault::Throw}};
  for (auto [name, kind] : kinds) {
    ExtParse p = ParseExtensions({"--test-fault", name});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.fault, kind) << name;
  }
}

}  // namespace
}  // namespace qu
