// The real program in a tmux pane of 80 x 25: the main menu chosen with the
// arrow keys and Enter, a value typed, Tab and a mouse click, and the way out
// through the exit prompt; afterwards the pane's modes and tty settings must
// be as they were. Skipped where tmux is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/program.h"
#include "common/tmux.h"

namespace {

namespace fs = std::filesystem;

using qu::test::ReadFile;

class TmuxMainLoop : public testing::Test {
 protected:
  void SetUp() override {
    if (!qu::test::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
    // A copy of its own keeps the settings it saves out of the build.
    fs::copy_file(QU2_BIN, dir_ + "/qu2", fs::copy_options::overwrite_existing);
    std::string script =
        "cd " + qu::test::ShellQuote(dir_) +
        "; stty -g > before; TERM=tmux-256color ./qu2 --today 2026-12-22; echo EXIT=$? > "
        "after; stty -g >> after; sleep 60";
    tmux_.NewSession("main", qu::test::ShellQuote(script));
  }

  std::string Tmux(const std::string& args) { return tmux_.Run(args); }
  std::string Pane() { return Tmux("capture-pane -p -t main"); }
  std::string Row(int row) {
    std::istringstream in(Pane());
    std::string line;
    for (int r = 1; r <= row && std::getline(in, line); ++r) {
    }
    return line;
  }
  std::string Format(const std::string& f) {
    std::string s = Tmux("display-message -p -t main '" + f + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  bool WaitFor(const std::string& text, int ms = 4000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool WaitRow(int row, const std::string& text, int ms = 4000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Row(row).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string WaitFormat(const std::string& f, const std::string& value, int ms = 4000) {
    std::string v;
    for (int waited = 0; waited < ms; waited += 20) {
      if ((v = Format(f)) == value) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return v;
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t main " + keys); }
  // An SGR mouse press and release at (row, col).
  void Click(int row, int col) {
    std::string at = "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row);
    for (char end : {'M', 'm'}) {
      std::string hex;
      char b[4];
      for (unsigned char c : at + end) {
        std::snprintf(b, sizeof b, " %02x", c);
        hex += b;
      }
      Tmux("send-keys -t main -H" + hex);
    }
  }

  // The server goes before the directory its shell runs in.
  qu::test::TempDir scratch_{"qu-mainloop"};
  const std::string dir_ = scratch_.path().substr(0, scratch_.path().size() - 1);
  qu::test::TmuxServer tmux_{"qu-mainloop"};
};

TEST_F(TmuxMainLoop, MenuTypingTabClickAndExit) {
  ASSERT_TRUE(WaitFor("Quantorix Main Menu")) << Pane();
  EXPECT_EQ(WaitFormat("#{alternate_on}", "1"), "1");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "1"), "1");

  // Help, Selected examples, Choose a script, Present Value, Amortization.
  for (int i = 0; i < 4; ++i) Keys("Down");
  Keys("Enter");
  ASSERT_TRUE(WaitFor("AMORTIZATION SCREEN")) << Pane();

  Keys("1 0 0 0 Tab");
  ASSERT_TRUE(WaitRow(6, "1,000.00")) << Pane();
  // Tab went on to the loan date, right of the amount.
  Keys("0 1 0 1 2 6");
  ASSERT_TRUE(WaitRow(6, "1,000.00\u250201/01/26")) << Pane();
  // The payment column, 57-66.
  Click(6, 60);
  Keys("5 2 5");
  ASSERT_TRUE(WaitRow(6, "525")) << Pane();

  // Alt-V stands in for Shift+Ctrl-V where the terminal cannot tell.
  Keys("M-v");
  ASSERT_TRUE(WaitRow(25, "Quantorix version")) << Pane();
  Keys("Space");
  ASSERT_TRUE(WaitRow(25, "Settings:")) << Pane();

  Keys("M-x");
  ASSERT_TRUE(WaitFor(" Exit to DOS (Y/N) ?")) << Pane();
  EXPECT_EQ(Row(12).find(" Exit to DOS (Y/N) ?"), 28u) << Row(12);
  Keys("y");
  ASSERT_TRUE(WaitFor(" Save screen (Y/N) ?")) << Pane();
  Keys("n");

  // The shell writes the exit code first and the tty settings after it.
  auto lines = [&] {
    std::string a = ReadFile(dir_ + "/after");
    return std::count(a.begin(), a.end(), '\n');
  };
  for (int waited = 0; waited < 4000 && lines() < 2; waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadFile(dir_ + "/after"), "EXIT=0\n" + ReadFile(dir_ + "/before"));
  EXPECT_EQ(WaitFormat("#{alternate_on}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_any_flag}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{mouse_sgr_flag}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{cursor_flag}", "1"), "1");
  EXPECT_EQ(WaitFormat("#{keypad_cursor_flag}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{keypad_flag}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{insert_flag}", "0"), "0");
  EXPECT_EQ(WaitFormat("#{cursor_shape}", ""), "");
  // The program's screen is gone from the pane.
  EXPECT_EQ(Pane().find("AMORTIZATION SCREEN"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ + "/SETTINGS.%"));
}

}  // namespace
