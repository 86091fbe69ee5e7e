// End to end through a real terminal: qu2 --key-echo runs in a detached
// tmux session of 80 x 25, tmux types the keys, and the pane must show the
// PC pairs. Skipped where tmux is missing or qu2 has no key-echo mode yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class TmuxKeyEcho : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "tmux is not installed";
    static int serial = 0;
    socket_ = "qu-keyecho-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    dir_ = std::string(QU_BUILD_DIR) + "/" + socket_;
    std::system(("mkdir -p '" + dir_ + "'").c_str());
    // A test can point at another build of the echo mode.
    const char* bin = std::getenv("QU_KEY_ECHO_BIN");
    std::string program = bin && *bin ? std::string(bin) : std::string(QU2_BIN) + "' '--key-echo";
    // The shell around the program records the tty settings before and
    // after, and stays so the pane can be inspected once the program ended.
    std::string script = "stty -g > '" + dir_ + "/before'; TERM=tmux-256color '" + program +
                         "'; echo EXIT=\\$? > '" + dir_ + "/after'; stty -g >> '" + dir_ +
                         "/after'; sleep 60";
    Tmux("-f /dev/null new-session -d -s echo -x 80 -y 25 \"" + script + "\"");
    started_ = true;
    for (int waited = 0; waited < 5000; waited += 20) {
      if (Screen().find("Key echo:") != std::string::npos) return;
      // A program without the mode ends at once.
      if (!ReadFile(dir_ + "/after").empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    GTEST_SKIP() << "qu2 --key-echo is not available yet";
  }
  void TearDown() override {
    if (started_) {
      // The server leaves its socket behind.
      const std::string path = Tmux("display -p '#{socket_path}'");
      Tmux("kill-server");
      if (path.size() > 1) std::remove(path.substr(0, path.find('\n')).c_str());
    }
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string Tmux(const std::string& args) {
    return Capture("tmux -L '" + socket_ + "' " + args + " 2>/dev/null");
  }
  std::string Screen() { return Tmux("capture-pane -p -t echo"); }
  std::string Format(const std::string& f) {
    std::string s = Tmux("display-message -p -t echo '" + f + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  bool WaitFor(const std::string& text, int ms = 2000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool WaitGone(const std::string& text, int ms = 2000) {
    for (int waited = 0; waited < ms; waited += 20) {
      std::string screen = Screen();  // empty only when tmux did not answer
      if (!screen.empty() && screen.find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The value of a tmux format once it is `value`, or as it is at the end.
  std::string WaitFormat(const std::string& f, const std::string& value, int ms = 2000) {
    std::string v;
    for (int waited = 0; waited < ms; waited += 20) {
      if ((v = Format(f)) == value) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return v;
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
    Tmux("send-keys -t echo -H 7e");
    WaitLine("KEY ch=126 scan=41 shifts=0");
    Tmux("send-keys -t echo " + keys);
    for (int waited = 0; waited < 2000; waited += 20) {
      std::string l = LastLine();
      if (l != "KEY ch=126 scan=41 shifts=0") return l;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "(nothing)";
  }
  void WaitLine(const std::string& line) {
    for (int waited = 0; waited < 2000 && LastLine() != line; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::string socket_, dir_;
  bool started_ = false;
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
  for (int waited = 0; waited < 2000 && ReadFile(dir_ + "/after").empty(); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(WaitFormat("#{alternate_on}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_sgr_flag}", "0"), "0");
  EXPECT_EQ(ReadFile(dir_ + "/after"), "EXIT=0\n" + ReadFile(dir_ + "/before"));
}

TEST_F(TmuxKeyEcho, TerminatedProgramGivesTheTerminalBack) {
  std::string pid = Format("#{pane_pid}");
  // The pane runs the shell; the echo program is its child.
  std::string child = Capture("pgrep -P " + pid);
  ASSERT_FALSE(child.empty());
  std::system(("kill -TERM " + child).c_str());
  ASSERT_TRUE(WaitGone("Key echo:"));
  for (int waited = 0; waited < 2000 && ReadFile(dir_ + "/after").empty(); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(WaitFormat("#{alternate_on}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "0"), "0");
  EXPECT_EQ(ReadFile(dir_ + "/after"), "EXIT=143\n" + ReadFile(dir_ + "/before"));
}

TEST_F(TmuxKeyEcho, StopLeavesTheScreenAndContinueRepaints) {
  std::string child = Capture("pgrep -P " + Format("#{pane_pid}"));
  ASSERT_FALSE(child.empty());
  std::system(("kill -TSTP " + child).c_str());
  ASSERT_TRUE(WaitGone("Key echo:"));
  EXPECT_EQ(WaitFormat("#{alternate_on}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "0"), "0");
  std::system(("kill -CONT " + child).c_str());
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
