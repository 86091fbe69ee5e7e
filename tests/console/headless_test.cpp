/*
 * Checks the back end that replaces the terminal in tests: how it writes a frame as text, and how
 * it hands out scripted input on a simulated clock. Time moves by sleeps and timed waits, a
 * script's wait holds back what follows it, and dumps are written when input is asked for. An
 * exhausted script ends the run by an exception, but only on an endless wait or after long idling.
 */
#include "shell/console/headless.h"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/console/keyscript.h"

namespace qu {
namespace {

std::vector<ScriptItem> Script(const std::string& text) {
  auto p = ParseKeyScript(text);
  // An ASSERT cannot be used in a function that returns a value, so after a failed parse the test
  // goes on with whatever items there are.
  EXPECT_TRUE(p.ok()) << p.error;
  return p.items;
}

// Marks a last line that lacks its newline, which plain line reading would hide: "ab\ncd" gives
// "ab" and "cd<no newline>".
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(s.substr(start) + "<no newline>");
      break;
    }
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Code points in a UTF-8 line (bytes that do not continue a sequence).
size_t Glyphs(const std::string& s) {
  // Continuation bytes have 10 as their top bits, so a three-byte box character counts once.
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

Frame Sample() {
  Frame f;
  // Twelve screen bytes, so twelve cells of the first row get attribute 0x1E.
  const char* text = "\xC9\xCD\xCD\xBB Rate 7\xF8";
  for (int i = 0; text[i]; ++i) f.cells[0][i] = Cell{static_cast<uint8_t>(text[i]), 0x1E};
  f.cells[24][79] = Cell{0, 0xF0};  // byte 0 shows as a blank
  f.cells[12][40] = Cell{219, 0x4C};
  return f;
}

TEST(DumpFrame, TwentyFiveLinesOfEightyGlyphs) {
  std::string d = DumpFrame(Sample(), false);
  auto lines = Lines(d);
  ASSERT_EQ(lines.size(), size_t(kRows));
  for (const auto& l : lines) EXPECT_EQ(Glyphs(l), size_t(kCols)) << l;
  // Twelve glyphs and 68 blanks fill the 80 columns, though the line is longer than 80 bytes.
  EXPECT_EQ(lines[0], "╔══╗ Rate 7°" + std::string(68, ' '));
  EXPECT_EQ(lines[12], std::string(40, ' ') + "█" + std::string(39, ' '));
  EXPECT_EQ(lines[24], std::string(80, ' '));
  EXPECT_EQ(d.back(), '\n');
}

TEST(DumpFrame, AttributeLinesFollowInUpperCaseHex) {
  auto lines = Lines(DumpFrame(Sample(), true));
  ASSERT_EQ(lines.size(), size_t(2 * kRows));
  // Two hex digits for each cell make 160 characters.
  for (int r = kRows; r < 2 * kRows; ++r) ASSERT_EQ(lines[r].size(), size_t(2 * kCols)) << r;
  EXPECT_EQ(lines[25].substr(0, 24), std::string("1E1E1E1E1E1E1E1E1E1E1E1E"));
  EXPECT_EQ(lines[25].substr(24, 4), "0707");
  EXPECT_EQ(lines[37].substr(80, 2), "4C");
  EXPECT_EQ(lines[49].substr(158, 2), "F0");
  // The glyph half is the plain dump.
  std::string plain = DumpFrame(Sample(), false);
  EXPECT_EQ(DumpFrame(Sample(), true).substr(0, plain.size()), plain);
}

TEST(Headless, ClockStartsAtNineAndSleepsInstantly) {
  std::ostringstream out;
  HeadlessBackend be({}, out);
  EXPECT_EQ(be.NowMs(), 0);
  EXPECT_EQ(be.TimeOfDayHundredths(), 9 * 3600 * 100);
  be.Sleep(1234);
  EXPECT_EQ(be.NowMs(), 1234);
  // 1234 ms count as 123 hundredths; the remainder is cut off. A negative sleep below does not
  // turn the clock back.
  EXPECT_EQ(be.TimeOfDayHundredths(), 9 * 3600 * 100 + 123);
  be.Sleep(-5);
  EXPECT_EQ(be.NowMs(), 1234);
}

TEST(Headless, TimeOfDayWrapsAtMidnight) {
  std::ostringstream out;
  HeadlessOptions o;
  o.startHundredths = 24 * 360000 - 50;  // 23:59:59.50
  HeadlessBackend be({}, out, o);
  be.Sleep(1000);
  // The start is 50 hundredths before midnight and the sleep adds 100, which leaves 50 in the new
  // day.
  EXPECT_EQ(be.TimeOfDayHundredths(), 50);
}

TEST(Headless, FixedDate) {
  std::ostringstream out;
  HeadlessOptions o;
  o.today = CivilDate{1994, 2, 28};
  HeadlessBackend be({}, out, o);
  CivilDate d = be.Today();
  EXPECT_EQ(d.year, 1994);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 28);
}

TEST(Headless, EventsComeInScriptOrder) {
  std::ostringstream out;
  HeadlessBackend be(Script("a<Click:2,3>"), out);
  InputEvent ev;
  // The timeout makes no difference when input is ready, so the clock is still at 0 after all
  // three waits.
  ASSERT_TRUE(be.WaitEvent(ev, 0));  // typed ahead: ready at once
  EXPECT_EQ(ev.key, (Key{'a', 30}));
  ASSERT_TRUE(be.WaitEvent(ev, -1));
  EXPECT_EQ(ev.kind, InputEvent::Kind::MouseDown);
  ASSERT_TRUE(be.WaitEvent(ev, 50));
  EXPECT_EQ(ev.kind, InputEvent::Kind::MouseUp);
  EXPECT_EQ(be.NowMs(), 0);
}

TEST(Headless, WaitsHoldBackLaterInput) {
  std::ostringstream out;
  HeadlessBackend be(Script("a<Wait:500>b"), out);
  InputEvent ev;
  ASSERT_TRUE(be.WaitEvent(ev, -1));
  EXPECT_FALSE(be.WaitEvent(ev, 0));  // a poll lets no time pass
  EXPECT_EQ(be.NowMs(), 0);
  EXPECT_FALSE(be.WaitEvent(ev, 200));  // a timed wait passes its time
  EXPECT_EQ(be.NowMs(), 200);
  ASSERT_TRUE(be.WaitEvent(ev, 1000));  // ... up to the end of the script's wait
  EXPECT_EQ(ev.key, (Key{'b', 48}));
  // 200 of the 500 ms had passed, so the last call uses only the 300 that remain of its 1000.
  EXPECT_EQ(be.NowMs(), 500);
}

TEST(Headless, SleepingUsesUpAWait) {
  std::ostringstream out;
  HeadlessBackend be(Script("<Wait:100>x"), out);
  InputEvent ev;
  EXPECT_FALSE(be.WaitEvent(ev, 0));
  be.Sleep(60);
  // 40 ms of the wait are left. The second sleep goes past its end, and the clock keeps the full
  // 120.
  EXPECT_FALSE(be.WaitEvent(ev, 0));
  be.Sleep(60);
  ASSERT_TRUE(be.WaitEvent(ev, 0));
  EXPECT_EQ(ev.key, (Key{'x', 45}));
  EXPECT_EQ(be.NowMs(), 120);
}

TEST(Headless, SpinningOnPollsStillGetsPastAWait) {
  std::ostringstream out;
  HeadlessBackend be(Script("<Wait:100>x"), out);
  InputEvent ev;
  bool got = false;
  // A program that polls without sleeping would otherwise hang, as single polls pass no time.
  // After enough of them the clock jumps to the end of the wait; the bound only stops the loop if
  // that fails.
  for (long i = 0; i < 10000000 && !got; ++i) got = be.WaitEvent(ev, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(ev.key, (Key{'x', 45}));
  EXPECT_EQ(be.NowMs(), 100);
}

TEST(Headless, ABlockingWaitRunsThroughSuccessiveWaits) {
  std::ostringstream out;
  HeadlessBackend be(Script("<Wait:100><Wait:250>y"), out);
  InputEvent ev;
  ASSERT_TRUE(be.WaitEvent(ev, -1));
  // One endless wait passes both pauses, 100 + 250.
  EXPECT_EQ(be.NowMs(), 350);
}

TEST(Headless, DumpsShowTheFrameWhenInputIsAskedFor) {
  std::ostringstream out;
  HeadlessBackend be(Script("<Dump>k<Dump>"), out);
  Frame f;
  f.cells[0][0].ch = 'A';
  be.Present(f);
  InputEvent ev;
  ASSERT_TRUE(be.WaitEvent(ev, -1));
  // Only the first dump is out: the second comes after the key and waits for the next request, by
  // which time another frame has been presented.
  EXPECT_EQ(out.str(), DumpFrame(f, false));
  f.cells[0][0].ch = 'B';
  be.Present(f);
  EXPECT_FALSE(be.WaitEvent(ev, 0));  // the dump is written, nothing follows
  EXPECT_EQ(out.str().size(), 2 * DumpFrame(f, false).size());
  EXPECT_EQ(out.str().substr(DumpFrame(f, false).size()), DumpFrame(f, false));
}

TEST(Headless, DumpsCarryAttributesWhenAsked) {
  std::ostringstream out;
  HeadlessOptions o;
  o.attrs = true;
  HeadlessBackend be(Script("<Dump>"), out, o);
  Frame f;
  f.cells[3][3].attr = 0xAB;
  be.Present(f);
  InputEvent ev;
  // The dump is written before the end of the script is reported, so a final picture is not lost.
  EXPECT_THROW(be.WaitEvent(ev, -1), ConsoleInputExhausted);
  EXPECT_EQ(out.str(), DumpFrame(f, true));
}

TEST(Headless, RunningOutOfInput) {
  std::ostringstream out;
  HeadlessBackend be(Script("z"), out);
  InputEvent ev;
  ASSERT_TRUE(be.WaitEvent(ev, -1));
  // True as soon as the last event is handed over, before another read fails.
  EXPECT_TRUE(be.Exhausted());
  EXPECT_FALSE(be.WaitEvent(ev, 0));  // a poll during work is not the end
  // A timed wait passes its full time and returns false; only the endless wait below throws.
  EXPECT_FALSE(be.WaitEvent(ev, 100));
  EXPECT_EQ(be.NowMs(), 100);
  EXPECT_THROW(be.WaitEvent(ev, -1), ConsoleInputExhausted);
  EXPECT_TRUE(out.str().empty());
}

TEST(Headless, ALongIdleWithoutInputEndsTheRun) {
  std::ostringstream out;
  HeadlessBackend be({}, out);
  InputEvent ev;
  bool ended = false;
  // A thousand rounds of 100 ms allow 100 simulated seconds, more than the 60 that must pass
  // before the run may end.
  for (int i = 0; i < 1000 && !ended; ++i) {
    try {
      be.WaitEvent(ev, 0);
      be.Sleep(100);
    } catch (const ConsoleInputExhausted&) {
      ended = true;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_GE(be.NowMs(), 60000);

  // The same end must come for a loop that only polls and never sleeps.
  HeadlessBackend spin({}, out);
  EXPECT_THROW(
      {
        for (long i = 0; i < 10000000; ++i) spin.WaitEvent(ev, 0);
      },
      ConsoleInputExhausted);
}

}  // namespace
}  // namespace qu
