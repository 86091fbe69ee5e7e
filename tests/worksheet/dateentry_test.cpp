#include "worksheet/dateentry.h"

#include <gtest/gtest.h>

#include <string>

#include "worksheet/dates.h"

namespace qu {
namespace {

DateEntryResult Key(const char* text, int column, char key, char sep = '/', int field = 1, bool computed = false) {
  DateEntryInput in;
  in.text = text;
  in.column = column;
  in.key = key;
  in.field = field;
  in.showsComputed = computed;
  in.separator = sep;
  return DateEntryKey(in);
}

TEST(DateEntry, DigitsByPositionWithAutomaticSeparators) {
  struct Case {
    const char* text;
    int column;
    char key;
    const char* want;
    int wantColumn;
  } cases[] = {
      {"        ", 1, '5', " 5/     ", 4},  // one-digit month
      {"        ", 1, '1', "1       ", 2},
      {"        ", 1, '0', "0       ", 2},
      {"        ", 1, ' ', "        ", 2},
      {"12/25/94", 1, '9', " 9/     ", 4},  // the first column starts afresh
      {"1       ", 2, '3', " 1/3    ", 5},  // month 1, day starting with 3
      {"1       ", 2, '2', "12/     ", 4},
      {"1       ", 2, '0', "10/     ", 4},
      {"1       ", 2, '7', " 1/ 7/  ", 7},  // month 1, one-digit day
      {"0       ", 2, '7', "07/     ", 4},
      {"12/     ", 3, '2', "12/2    ", 5},
      {"12/     ", 3, '7', "12/ 7/  ", 7},
      {"12      ", 3, '1', "12/1    ", 5},  // the separator is written
      {"12/     ", 4, '3', "12/3    ", 5},
      {"12/     ", 4, '9', "12/ 9/  ", 7},
      {"12/2    ", 5, '5', "12/25/  ", 7},
      {"12/25   ", 6, '9', "12/25/9 ", 8},
      {"12/25/  ", 7, '9', "12/25/9 ", 8},
      {"12/25/9 ", 8, '4', "12/25/94", 9},
  };
  for (const Case& c : cases) {
    DateEntryResult r = Key(c.text, c.column, c.key);
    EXPECT_EQ(r.action, DateEntryAction::kTyped) << c.text << " @" << c.column << " " << c.key;
    EXPECT_EQ(r.text, c.want) << '"' << c.text << "\" @" << c.column << " " << c.key;
    EXPECT_EQ(r.column, c.wantColumn) << '"' << c.text << "\" @" << c.column << " " << c.key;
    EXPECT_EQ(r.newSeparator, 0);
    EXPECT_EQ(r.cleared, c.column == 1);
  }
}

TEST(DateEntry, ComputedCellIsClearedBeforeTyping) {
  DateEntryResult r = Key("12/25/94", 7, '0', '/', 1, true);
  EXPECT_TRUE(r.cleared);
  EXPECT_EQ(r.text, "      0 ");
  EXPECT_EQ(r.column, 8);
}

TEST(DateEntry, CurrentSeparatorIsWritten) {
  EXPECT_EQ(Key("        ", 1, '5', '-').text, " 5-     ");
  EXPECT_EQ(Key("12-2    ", 5, '5', '-').text, "12-25-  ");
}

TEST(DateEntry, MinusOrSlashSwitchesTheSeparator) {
  struct Case {
    const char* text;
    int column;
    char key;
    const char* want;
    int wantColumn;
  } cases[] = {
      {"12/25/94", 3, '-', "12-25-94", 4},  // on a separator: written and passed
      {"12-25-94", 6, '/', "12/25/94", 7},
      {"1       ", 2, '-', " 1-     ", 4},  // the digit moves right
      {" 1/2    ", 5, '-', " 1- 2-  ", 7},
      {"        ", 2, '-', "        ", 4},  // nothing typed yet: skip over
      {" 1/     ", 4, '-', " 1-     ", 4},  // elsewhere only the separators change
      {"12/25/9 ", 8, '-', "12-25-9 ", 8},
  };
  for (const Case& c : cases) {
    DateEntryResult r = Key(c.text, c.column, c.key, c.key == '-' ? '/' : '-');
    EXPECT_EQ(r.action, DateEntryAction::kTyped);
    EXPECT_EQ(r.text, c.want) << '"' << c.text << "\" @" << c.column << " " << c.key;
    EXPECT_EQ(r.column, c.wantColumn) << '"' << c.text << "\" @" << c.column << " " << c.key;
    EXPECT_EQ(r.newSeparator, c.key);
  }
}

TEST(DateEntry, TodayOpenEndedAndIgnoredKeys) {
  struct Case {
    char key;
    int field;
    DateEntryAction action;
  } cases[] = {
      {'T', 1, DateEntryAction::kEnterToday},      {'t', 42, DateEntryAction::kEnterToday},
      {'.', 5, DateEntryAction::kEnterOpenEnded},  {'.', 85, DateEntryAction::kEnterOpenEnded},
      {'.', 95, DateEntryAction::kEnterOpenEnded}, {'I', 5, DateEntryAction::kEnterOpenEnded},
      {'.', 4, DateEntryAction::kIgnored},         {'I', 85, DateEntryAction::kIgnored},
      {'A', 5, DateEntryAction::kIgnored},         {'+', 5, DateEntryAction::kIgnored},
  };
  for (const Case& c : cases) {
    DateEntryResult r = Key("12/25/94", 4, c.key, '/', c.field);
    EXPECT_EQ(r.action, c.action) << c.key << " in field " << c.field;
    EXPECT_EQ(r.text, "12/25/94");
  }
}

TEST(DateEntry, CellThatTakesNoEntryIgnoresEveryKey) {
  for (char key : {'1', '5', ' ', '-', 'T', '.'}) {
    DateEntryResult r = Key("   XX   ", 1, key, '/', 5);
    EXPECT_EQ(r.action, DateEntryAction::kIgnored) << key;
    EXPECT_EQ(r.text, "   XX   ");
    EXPECT_EQ(r.column, 1);
  }
}

// Typed key by key from an empty cell, the text must read back as the date.
TEST(DateEntry, TypedSequencesParseAsTheirDates) {
  struct Case {
    const char* keys;
    const char* text;
    Date date;
    char sep;
  } cases[] = {
      {"122594", "12/25/94", Date{25, 12, 94}, '/'},
      {"1594", " 1/ 5/94", Date{5, 1, 94}, '/'},
      {"51956", " 5/19/56", Date{19, 5, 56}, '/'},
      {"1/5/95", " 1/ 5/95", Date{5, 1, 95}, '/'},
      {"2-3-96", " 2- 3-96", Date{3, 2, 96}, '-'},
      {"10310", "10/31/0 ", Date{31, 10, 100}, '/'},
  };
  SetCenturyPivot(50);
  for (const Case& c : cases) {
    std::string text(8, ' ');
    int column = 1;
    char sep = '/';
    for (const char* k = c.keys; *k; ++k) {
      DateEntryResult r = Key(text.c_str(), column, *k, sep);
      ASSERT_EQ(r.action, DateEntryAction::kTyped) << c.keys;
      text = r.text;
      column = r.column;
      if (r.newSeparator) sep = r.newSeparator;
    }
    EXPECT_EQ(text, c.text) << c.keys;
    EXPECT_EQ(sep, c.sep) << c.keys;
    Date d{};
    EXPECT_TRUE(ParseDate(text, d)) << text;
    EXPECT_EQ(d, c.date) << text;
  }
}

}  // namespace
}  // namespace qu
