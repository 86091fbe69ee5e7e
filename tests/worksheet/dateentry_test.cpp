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
      // Four-digit years: compact where it fits, else MMDDYYYY.
      {"1/1/1999", "1/1/1999", Date{1, 1, 99}, '/'},
      {"3-4-1955", "3-4-1955", Date{4, 3, 55}, '-'},
      {"12251999", "12251999", Date{25, 12, 99}, '/'},
      {"12/25/2056", "12252056", Date{25, 12, 156}, '/'},
      {"10/3/2061", "10032061", Date{3, 10, 161}, '/'},
      {"1/25/2070", "01252070", Date{25, 1, 170}, '/'},
      {"1/1/1949", "1/1/1949", Date{1, 1, 49}, '/'},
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

// Just past a full date (column 9) a digit goes on a two- or three-digit
// year; every other key there acts as on the first column.
TEST(DateEntry, PastTheCellADigitLengthensTheYear) {
  struct Case {
    const char* text;
    char key;
    char sep;
    const char* want;
    int wantColumn;
    bool cleared;
  } cases[] = {
      {" 1/ 1/19", '9', '/', "1/1/199 ", 8, false},
      {"12/25/19", '9', '/', "1225199 ", 8, false},
      {"12/ 1/20", '5', '/', "12/1/205", 9, false},
      {"12/1/205", '6', '/', "12012056", 9, false},
      {" 1- 5-20", '4', '-', "1-5-204 ", 8, false},
      {" 1/ 5/20", '4', '-', "1-5-204 ", 8, false},  // the separator in use
      {" 1/ 1/19", ' ', '/', "        ", 2, true},
      {"        ", '7', '/', " 7/     ", 4, true},
      {" 1/ 1/ 9", '9', '/', " 9/     ", 4, true},   // no year of two digits yet
  };
  for (const Case& c : cases) {
    DateEntryResult r = Key(c.text, 9, c.key, c.sep);
    EXPECT_EQ(r.action, DateEntryAction::kTyped) << c.text << " " << c.key;
    EXPECT_EQ(r.text, c.want) << '"' << c.text << "\" " << c.key;
    EXPECT_EQ(r.column, c.wantColumn) << '"' << c.text << "\" " << c.key;
    EXPECT_EQ(r.cleared, c.cleared) << '"' << c.text << "\" " << c.key;
  }
  // A digit past a four-digit year is refused; the text stays.
  for (const char* whole : {"12251999", "1/1/1999", "1-5-2027"}) {
    DateEntryResult full = Key(whole, 9, '5');
    EXPECT_EQ(full.action, DateEntryAction::kFull) << whole;
    EXPECT_EQ(full.text, whole);
  }
  // A computed date is typed over, never lengthened.
  DateEntryResult r = Key("12/25/19", 9, '9', '/', 1, true);
  EXPECT_TRUE(r.cleared);
  EXPECT_EQ(r.text, " 9/     ");
  // Today's date and the open-ended date still come from column 9.
  EXPECT_EQ(Key("12/25/19", 9, 'T').action, DateEntryAction::kEnterToday);
  EXPECT_EQ(Key("12/25/19", 9, '.', '/', 5).action, DateEntryAction::kEnterOpenEnded);
}

}  // namespace
}  // namespace qu
