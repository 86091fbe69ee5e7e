/*
 * Checks ParseKeyScript, which turns a script such as "ab<Enter><Wait:250>" into an ordered list
 * of events, waits and dumps. The scripts are only parsed here, never played. A result is either a
 * full list or an error with an empty list, so the tests assert ok() and the list size before they
 * index an item. The last group covers pastes, where the same tokens stand for text instead of
 * keys.
 */
#include "shell/console/keyscript.h"

#include <gtest/gtest.h>

namespace qu {
namespace {

// One script and the single key it must give. A bare "A" carries no shift bits, while "<S-a>"
// gives the same pair with left Shift set; the prefix RS means right Shift. Token names ignore
// case, so "<c-T>" equals "<C-t>", and "<<" types one "<".
struct KeyCase {
  const char* script;
  uint8_t ch, scan;  // the PC BIOS pair
  uint8_t shifts;
};

// Pairs as the PC keyboard BIOS reports them.
const KeyCase kKeys[] = {
    {"a", 'a', 30, 0},           {"A", 'A', 30, 0},           {"1", '1', 2, 0},
    {" ", ' ', 57, 0},           {"?", '?', 53, 0},           {"<<", '<', 51, 0},
    {">", '>', 52, 0},           {"<Enter>", 13, 28, 0},      {"<Esc>", 27, 1, 0},
    {"<Tab>", 9, 15, 0},         {"<BS>", 8, 14, 0},          {"<Del>", 0, 83, 0},
    {"<Ins>", 0, 82, 0},         {"<Up>", 0, 72, 0},          {"<Down>", 0, 80, 0},
    {"<Left>", 0, 75, 0},        {"<Right>", 0, 77, 0},       {"<Home>", 0, 71, 0},
    {"<End>", 0, 79, 0},         {"<PgUp>", 0, 73, 0},        {"<PgDn>", 0, 81, 0},
    {"<F1>", 0, 59, 0},          {"<F2>", 0, 60, 0},          {"<F9>", 0, 67, 0},
    {"<F10>", 0, 68, 0},         {"<F11>", 0, 133, 0},        {"<F12>", 0, 134, 0},
    {"<A-a>", 0, 30, kAlt},      {"<A-p>", 0, 25, kAlt},      {"<C-t>", 20, 20, kCtrl},
    {"<C-a>", 1, 30, kCtrl},     {"<S-Tab>", 0, 15, kLeftShift}, {"<S-Del>", 0, 83, kLeftShift},
    {"<C-Left>", 0, 115, kCtrl}, {"<C-Right>", 0, 116, kCtrl}, {"<C-Home>", 0, 119, kCtrl},
    {"<C-End>", 0, 117, kCtrl},  {"<C-PgUp>", 0, 132, kCtrl}, {"<C-PgDn>", 0, 118, kCtrl},
    {"<S-F1>", 0, 84, kLeftShift}, {"<A-F1>", 0, 104, kAlt},  {"<C-F1>", 0, 94, kCtrl},
    {"<A-F10>", 0, 113, kAlt},   {"<C-Enter>", 10, 28, kCtrl}, {"<S-Enter>", 13, 28, kLeftShift},
    {"<A-->", 0, 130, kAlt},     {"<A-=>", 0, 131, kAlt},     {"<A-1>", 0, 120, kAlt},
    {"<A-0>", 0, 129, kAlt},     {"<S-C-s>", 19, 31, kLeftShift | kCtrl},
    {"<S-A-x>", 0, 45, kLeftShift | kAlt}, {"<RS-Tab>", 0, 15, kRightShift},
    {"<RS-C-p>", 16, 25, kRightShift | kCtrl}, {"<S-a>", 'A', 30, kLeftShift},
    {"<enter>", 13, 28, 0},      {"<c-T>", 20, 20, kCtrl},
};

TEST(KeyScript, KeysGiveTheirPcPairsAndShiftBits) {
  for (const auto& c : kKeys) {
    // Names the script in a failure, as the loop's assertions alone don't tell which row they
    // belong to.
    SCOPED_TRACE(c.script);
    auto p = ParseKeyScript(c.script);
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.items.size(), 1u);
    const ScriptItem& it = p.items[0];
    ASSERT_EQ(it.kind, ScriptItem::Kind::Event);
    ASSERT_EQ(it.event.kind, InputEvent::Kind::Key);
    EXPECT_EQ(it.event.key, (Key{c.ch, c.scan}));
    EXPECT_EQ(it.event.shifts, c.shifts);
  }
}

// Line breaks only lay the script out; Enter must be written as a token. The nine lines and tokens
// typed here therefore come down to six keys: a, b, Enter, 1, < and 2.
TEST(KeyScript, TextTypesInOrderAndLineBreaksAreLayout) {
  auto p = ParseKeyScript("ab\n<Enter>\r\n1<<2");
  ASSERT_TRUE(p.ok()) << p.error;
  const uint16_t want[] = {Key{'a', 30}.code(), Key{'b', 48}.code(), Key{13, 28}.code(),
                           Key{'1', 2}.code(), Key{'<', 51}.code(), Key{'2', 3}.code()};
  // Stops on a wrong count, since the loop below runs over the items and would read past the end
  // of want.
  ASSERT_EQ(p.items.size(), std::size(want));
  for (size_t i = 0; i < p.items.size(); ++i) EXPECT_EQ(p.items[i].event.key.code(), want[i]) << i;
}

// One item per character and not per UTF-8 byte. The pair has scan 0, the same form in which the
// decoder reports e-acute from the terminal.
TEST(KeyScript, TypedCharactersOutsideAsciiUseTheirCodePageByte) {
  auto p = ParseKeyScript("é½");
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[0].event.key, (Key{130, 0}));
  EXPECT_EQ(p.items[1].event.key, (Key{171, 0}));
}

struct MouseCase {
  const char* script;
  // One kind per expected item: a click is written as one token but becomes a press and a release
  // on the same cell.
  std::vector<InputEvent::Kind> kinds;
  // Scripts name the row first, so "<Click:3,7>" is row 3, column 7, the reverse of the terminal's
  // own reports.
  int button, row, col;
};

TEST(KeyScript, MouseTokens) {
  using K = InputEvent::Kind;
  const MouseCase cases[] = {
      {"<Click:3,7>", {K::MouseDown, K::MouseUp}, 0, 3, 7},
      {"<RClick:25,80>", {K::MouseDown, K::MouseUp}, 1, 25, 80},
      {"<Press:1,1>", {K::MouseDown}, 0, 1, 1},
      {"<Release:12,40>", {K::MouseUp}, 0, 12, 40},
      {"<Move:10,2>", {K::MouseMove}, 0, 10, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto p = ParseKeyScript(c.script);
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.items.size(), c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(p.items[i].event.kind, c.kinds[i]);
      EXPECT_EQ(p.items[i].event.row, c.row);
      EXPECT_EQ(p.items[i].event.col, c.col);
      // The 0 in the Move row is only a filler, so the button isn't compared there.
      if (c.kinds[i] != K::MouseMove) {
        EXPECT_EQ(p.items[i].event.button, c.button);
      }
    }
  }
}

TEST(KeyScript, WaitsAndDumpsKeepTheirPlace) {
  auto p = ParseKeyScript("x<Wait:250><Dump><Wait:0>y");
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(p.items.size(), 5u);
  EXPECT_EQ(p.items[0].kind, ScriptItem::Kind::Event);
  EXPECT_EQ(p.items[1].kind, ScriptItem::Kind::Wait);
  EXPECT_EQ(p.items[1].waitMs, 250);
  EXPECT_EQ(p.items[2].kind, ScriptItem::Kind::Dump);
  // A wait of 0 is kept as an item and not optimised away.
  EXPECT_EQ(p.items[3].kind, ScriptItem::Kind::Wait);
  EXPECT_EQ(p.items[3].waitMs, 0);
  EXPECT_EQ(p.items[4].event.key, (Key{'y', 21}));
}

struct ErrorCase {
  const char* script;
  const char* named;  // what the message must name
};

// Each script is refused before anything runs, naming its bad token.
template <size_t N>
void ExpectErrors(const ErrorCase (&cases)[N]) {
  // The array comes in by reference with its size deduced, so a table of any length can be passed
  // without a count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto p = ParseKeyScript(c.script);
    EXPECT_FALSE(p.ok());
    EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
    // Good tokens before the bad one are thrown away too: "ab<Foo>c" must not leave a and b behind
    // to be played.
    EXPECT_TRUE(p.items.empty());
  }
}

// Cells run from 1 to 25 and 1 to 80, so 0, 26 and 81 are all refused. A modifier needs a key that
// has such a pair: "<A-1>" is a key in the table above, "<C-1>" is not. The long wait doesn't fit
// in 32 bits and must fail instead of wrapping round.
TEST(KeyScript, ErrorsNameTheBadToken) {
  const ErrorCase cases[] = {
      {"ab<Foo>c", "<Foo>"},
      {"<Entr>", "<Entr>"},
      {"<F13>", "<F13>"},
      {"<X-a>", "<X-a>"},
      {"<A->", "<A->"},
      {"<>", "<>"},
      {"<C-1>", "<C-1>"},
      {"<Enter", "<Enter"},
      {"<Click:26,1>", "<Click:26,1>"},
      {"<Click:1,81>", "<Click:1,81>"},
      {"<Click:0,5>", "<Click:0,5>"},
      {"<Press:4>", "<Press:4>"},
      {"<Move:a,b>", "<Move:a,b>"},
      {"<Wait:>", "<Wait:>"},
      {"<Wait:-5>", "<Wait:-5>"},
      {"<Wait:99999999999>", "<Wait:99999999999>"},
      {"<Dumpp>", "<Dumpp>"},
  };
  ExpectErrors(cases);
}

TEST(KeyScript, UntypeableBytesAreErrors) {
  // A control character, DEL, a lead byte with nothing after it, a character outside the code page
  // and an overlong form. The first has a valid letter in front, which must not survive as an
  // item.
  for (const char* s : {"a\x01", "\x7F", "\xC3", "\xE2\x82\xAC" /* euro: no byte */, "\xC0\xAF"}) {
    auto p = ParseKeyScript(s);
    EXPECT_FALSE(p.ok()) << s;
    EXPECT_TRUE(p.items.empty());
  }
}


// --- pastes ---

TEST(KeyScriptPaste, TextBetweenTheMarkersIsOnePasteEvent) {
  // Letters, Enter and the bracket escape are text here, not keys; the
  // keys around the paste stay keys.
  auto p = ParseKeyScript("x<Paste>aC<<b>\n<Enter>1<Tab>\xC3\xA9</Paste>y");
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(p.items.size(), 3u);
  EXPECT_EQ(p.items[0].event.key, (Key{'x', 45}));
  ASSERT_EQ(p.items[1].event.kind, InputEvent::Kind::Paste);
  // "<<" gives "<", the raw line break is layout and disappears, "<Enter>" gives "\r" and "<Tab>"
  // a tab, and the two bytes of e-acute become the single byte 0x82.
  EXPECT_EQ(p.items[1].event.text, "aC<b>\r1\t\x82");
  EXPECT_EQ(p.items[2].event.key, (Key{'y', 21}));
}

TEST(KeyScriptPaste, MarkersIgnoreCaseAndAnEmptyPasteSendsNothing) {
  auto p = ParseKeyScript("<paste>7</PASTE><PASTE></paste>");
  ASSERT_TRUE(p.ok()) << p.error;
  // The empty paste leaves no item at all, not an event with empty text.
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].event.text, "7");
}

// Covers a paste left open, an end without a start and one paste inside another, then tokens that
// have no text form. Even "<S-a>" is refused, though outside a paste it types a capital A.
TEST(KeyScriptPaste, OnlyTextCanStandInAPaste) {
  const ErrorCase cases[] = {
      {"<Paste>12", "<Paste>"},
      {"12</Paste>", "</Paste>"},
      {"<Paste>1<Paste>2</Paste>", "<Paste>"},
      {"<Paste>1<A-m></Paste>", "<A-m>"},
      {"<Paste><C-z></Paste>", "<C-z>"},
      {"<Paste><S-a></Paste>", "<S-a>"},
      {"<Paste><Esc></Paste>", "<Esc>"},
      {"<Paste><F9></Paste>", "<F9>"},
      {"<Paste><Click:2,2></Paste>", "<Click:2,2>"},
      {"<Paste><Dump></Paste>", "<Dump>"},
      {"<Paste><Wait:5></Paste>", "<Wait:5>"},
  };
  ExpectErrors(cases);
}

}  // namespace
}  // namespace qu
