// End to end through a real terminal: qu2 --key-echo runs in a detached
// tmux session of 80 x 25, tmux types the keys, and the pane must show the
// PC pairs. Skipped where tmux is missing or qu2 has no key-echo mode yet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "common/program.h"
#include "common/tmux.h"

namespace {

using qu::test::ReadFile;
using qu::test::WaitUntil;

class TmuxKeyEcho : public testing::Test {
 protected:
  void SetUp() override {
    if (!qu::test::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
    // A test can point at another build of the echo mode.
    const char* bin = std::getenv("QU_KEY_ECHO_BIN");
    std::string program = bin && *bin ? std::string(bin) : std::string(QU2_BIN) + "' '--key-echo";
    // The shell around the program records the tty settings before and
    // after, and stays so the pane can be inspected once the program ended.
    std::string script = "stty -g > '" + before_ + "'; TERM=tmux-256color '" + program +
                         "'; echo EXIT=\\$? > '" + after_ + "'; stty -g >> '" + after_ +
                         "'; sleep 60";
    tmux_.NewSession("echo", "\"" + script + "\"");
    // A program without the mode ends at once.
    bool ended = false;
    if (WaitUntil(
            [&] {
              return Screen().find("Key echo:") != std::string::npos || (ended = !After().empty());
            },
            5000) &&
        !ended)
      return;
    GTEST_SKIP() << "qu2 --key-echo is not available yet";
  }

  std::string Tmux(const std::string& args) { return tmux_.Run(args); }
  std::string Screen() { return Tmux("capture-pane -p -t echo"); }
  std::string Format(const std::string& f) { return tmux_.Format("echo", f); }
  std::string WaitFormat(const std::string& f, const std::string& value) {
    return tmux_.WaitFormat("echo", f, value);
  }
  std::string Before() { return ReadFile(before_); }
  std::string After() { return ReadFile(after_); }
  void WaitAfter() {
    WaitUntil([&] { return !After().empty(); }, 2000);
  }

  bool WaitFor(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, 2000);
  }
  bool WaitGone(const std::string& text) {
    return WaitUntil(
        [&] {
          std::string screen = Screen();  // empty only when tmux did not answer
          return !screen.empty() && screen.find(text) == std::string::npos;
        },
        2000);
  }

  // The newest log line, once it has changed from what it was.
  std::string LastLine() {
    std::string s = Screen(), last;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("KEY ", 0) == 0 || line.rfind("MOUSE ", 0) == 0 ||
          line.rfind("PASTE ", 0) == 0)
        last = line;
    while (!last.empty() && last.back() == ' ') last.pop_back();
    return last;
  }
  std::string SendAndRead(const std::string& keys) {
    // A marker key first, so that a key giving the same line as the one
    // before still shows as new.
    const std::string marker = "KEY ch=126 scan=41 shifts=0";
    Tmux("send-keys -t echo -H 7e");
    WaitUntil([&] { return LastLine() == marker; }, 2000);
    Tmux("send-keys -t echo " + keys);
    std::string l;
    return WaitUntil([&] { return (l = LastLine()) != marker; }, 2000) ? l : "(nothing)";
  }
  std::string Child() { return qu::test::RunShell("pgrep -P " + Format("#{pane_pid}")).out; }

  // The server goes before the directory its shell writes into.
  qu::test::TempDir dir_{"qu-keyecho"};
  const std::string before_ = (dir_ / "before").string(), after_ = (dir_ / "after").string();
  qu::test::TmuxServer tmux_{"qu-keyecho"};
};

TEST_F(TmuxKeyEcho, KeysArriveAsPcPairs) {
  struct Case {
    const char* keys;  // tmux key names, or -H and hex bytes
    const char* line;
  } const cases[] = {
      {"a", "KEY ch=97 scan=30 shifts=0"},        {"A", "KEY ch=65 scan=30 shifts=0"},
      {"M-a", "KEY ch=0 scan=30 shifts=8"},       {"M-p", "KEY ch=0 scan=25 shifts=8"},
      {"M-=", "KEY ch=0 scan=131 shifts=8"},      {"C-s", "KEY ch=19 scan=31 shifts=4"},
      {"M-S", "KEY ch=0 scan=31 shifts=10"},      {"M-X", "KEY ch=0 scan=45 shifts=10"},
      {"C-q", "KEY ch=17 scan=16 shifts=4"},      {"C-t", "KEY ch=20 scan=20 shifts=4"},
      {"Enter", "KEY ch=13 scan=28 shifts=0"},    {"C-j", "KEY ch=10 scan=36 shifts=4"},
      {"Tab", "KEY ch=9 scan=15 shifts=0"},       {"BTab", "KEY ch=0 scan=15 shifts=2"},
      {"BSpace", "KEY ch=8 scan=14 shifts=0"},    {"Escape", "KEY ch=27 scan=1 shifts=0"},
      {"F1", "KEY ch=0 scan=59 shifts=0"},        {"F4", "KEY ch=0 scan=62 shifts=0"},
      {"F5", "KEY ch=0 scan=63 shifts=0"},        {"F9", "KEY ch=0 scan=67 shifts=0"},
      {"F10", "KEY ch=0 scan=68 shifts=0"},       {"F11", "KEY ch=0 scan=133 shifts=0"},
      {"F12", "KEY ch=0 scan=134 shifts=0"},      {"S-F1", "KEY ch=0 scan=84 shifts=2"},
      {"C-F2", "KEY ch=0 scan=95 shifts=4"},      {"Up", "KEY ch=0 scan=72 shifts=0"},
      {"Down", "KEY ch=0 scan=80 shifts=0"},      {"Left", "KEY ch=0 scan=75 shifts=0"},
      {"Right", "KEY ch=0 scan=77 shifts=0"},     {"C-Left", "KEY ch=0 scan=115 shifts=4"},
      {"M-Up", "KEY ch=0 scan=152 shifts=8"},     {"Home", "KEY ch=0 scan=71 shifts=0"},
      {"End", "KEY ch=0 scan=79 shifts=0"},       {"IC", "KEY ch=0 scan=82 shifts=0"},
      {"DC", "KEY ch=0 scan=83 shifts=0"},        {"PPage", "KEY ch=0 scan=73 shifts=0"},
      {"NPage", "KEY ch=0 scan=81 shifts=0"},     {"C-NPage", "KEY ch=0 scan=118 shifts=4"},
      {"-H c3 a9", "KEY ch=130 scan=0 shifts=0"},  // é as UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(SendAndRead(c.keys), c.line) << "keys " << c.keys;
}

TEST_F(TmuxKeyEcho, MouseReportsGiveCells) {
  struct Case {
    const char* hex;  // an SGR mouse report, typed into the pane
    const char* line;
  } const cases[] = {
      {"1b 5b 3c 30 3b 31 30 3b 35 4d",
       "MOUSE down row=5 col=10 button=0 shifts=0"},  // ESC[<0;10;5M
      {"1b 5b 3c 33 32 3b 31 31 3b 35 4d",
       "MOUSE move row=5 col=11 button=0 shifts=0"},  // ESC[<32;11;5M
      {"1b 5b 3c 30 3b 31 31 3b 35 6d", "MOUSE up row=5 col=11 button=0 shifts=0"},  // ESC[<0;11;5m
      {"1b 5b 3c 32 3b 38 30 3b 32 35 4d",
       "MOUSE down row=25 col=80 button=1 shifts=0"},  // ESC[<2;80;25M
  };
  for (const auto& c : cases)
    EXPECT_EQ(SendAndRead(std::string("-H ") + c.hex), c.line) << "report " << c.hex;
}

TEST_F(TmuxKeyEcho, ModesOnWhileRunningAndOffAfterwards) {
  EXPECT_EQ(WaitFormat("#{alternate_on}", "1"), "1");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "1"), "1");
  EXPECT_EQ(WaitFormat("#{mouse_sgr_flag}", "1"), "1");
  Tmux("send-keys -t echo C-c");
  ASSERT_TRUE(WaitGone("Key echo:"));
  WaitAfter();
  EXPECT_EQ(WaitFormat("#{alternate_on}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_sgr_flag}", "0"), "0");
  EXPECT_EQ(After(), "EXIT=0\n" + Before());
}

TEST_F(TmuxKeyEcho, TerminatedProgramGivesTheTerminalBack) {
  // The pane runs the shell; the echo program is its child.
  std::string child = Child();
  ASSERT_FALSE(child.empty());
  ASSERT_EQ(std::system(("kill -TERM " + child).c_str()), 0);
  ASSERT_TRUE(WaitGone("Key echo:"));
  WaitAfter();
  EXPECT_EQ(WaitFormat("#{alternate_on}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "0"), "0");
  EXPECT_EQ(After(), "EXIT=143\n" + Before());
}

TEST_F(TmuxKeyEcho, StopLeavesTheScreenAndContinueRepaints) {
  std::string child = Child();
  ASSERT_FALSE(child.empty());
  ASSERT_EQ(std::system(("kill -TSTP " + child).c_str()), 0);
  ASSERT_TRUE(WaitGone("Key echo:"));
  EXPECT_EQ(WaitFormat("#{alternate_on}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "0"), "0");
  ASSERT_EQ(std::system(("kill -CONT " + child).c_str()), 0);
  ASSERT_TRUE(WaitFor("Key echo:"));
  EXPECT_EQ(WaitFormat("#{alternate_on}", "1"), "1");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "1"), "1");
  EXPECT_EQ(SendAndRead("C-s"), "KEY ch=19 scan=31 shifts=4");
}

TEST_F(TmuxKeyEcho, SmallWindowShowsANoticeUntilEnlarged) {
  Tmux("resize-window -t echo -x 60 -y 20");
  ASSERT_TRUE(WaitFor("of at least 80 x 25"));
  EXPECT_TRUE(WaitFor("This one is 60 x 20."));
  Tmux("resize-window -t echo -x 80 -y 24");
  EXPECT_TRUE(WaitFor("This one is 80 x 24."));
  Tmux("resize-window -t echo -x 80 -y 25");
  ASSERT_TRUE(WaitFor("Key echo:"));
  EXPECT_EQ(SendAndRead("F1"), "KEY ch=0 scan=59 shifts=0");
}

}  // namespace
