// The terminal back end on a pseudo-terminal, with the test as the terminal:
// it answers the keyboard-protocol query and watches what is switched on,
// and that everything is switched off again in reverse order.
#include "shell/console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "common/program.h"

namespace qu {
namespace {

class PtyTerminal : public testing::Test {
 protected:
  void SetUp() override {
    struct winsize ws = {25, 80, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Runs body in a child whose controlling terminal is the pty.
  template <class F>
  void Start(const char* term, F body) {
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      close(master_);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      setenv("TERM", term, 1);
      unsetenv("COLORTERM");
      _exit(body());
    }
  }

  // Reads what the program writes until `text` shows (true) or time is up.
  bool ReadUntil(const std::string& text, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out_.find(text) == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return false;
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return out_.find(text) != std::string::npos;
      out_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), ssize_t(s.size()));
  }
  int Wait() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return status;
  }

  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  struct termios before_;
  std::string out_;
};

// Until a key q: answers whether the held-keys shift state was seen with
// Left Shift down (exit 0) or not (exit 3).
int EchoUntilQ() {
  auto t = TerminalBackend::Open();
  if (!t) return 2;
  bool sawShift = false;
  for (;;) {
    InputEvent ev;
    if (t->WaitEvent(ev, 20)) {
      if (ev.kind == InputEvent::Kind::Key && ev.key == Key{'q', 16}) break;
    } else if (t->PolledShiftState() == kLeftShift) {
      sawShift = true;
    }
  }
  t.reset();
  return sawShift ? 0 : 3;
}

TEST_F(PtyTerminal, KittyProtocolPushedWhenAnsweredAndModesUndoneInReverse) {
  Start("xterm-256color", EchoUntilQ);
  ASSERT_TRUE(ReadUntil("\x1b[?u"));  // the query
  const std::string on[] = {"\x1b[?1049h", "\x1b[?1000h", "\x1b[?1002h", "\x1b[?1003h",
                            "\x1b[?1006h", "\x1b[?2004h", "\x1b[?1036h", "\x1b[>4;1m"};
  size_t at = 0;
  for (const auto& s : on) {
    size_t p = out_.find(s);
    ASSERT_NE(p, std::string::npos) << testing::PrintToString(s);
    EXPECT_GE(p, at) << testing::PrintToString(s) << " out of order";
    at = p;
  }
  Type("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(ReadUntil("\x1b[>27u"));
  Type("\x1b[57441;2u");  // Left Shift down, alone
  usleep(150 * 1000);
  Type("\x1b[57441;2:3u\x1b[113u");
  int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "held Left Shift not seen in the polled shift state";
  ReadUntil("\x1b[?1049l", 500);
  const std::string off[] = {"\x1b[<u",     "\x1b[>4m",    "\x1b[?1036l", "\x1b[?2004l",
                             "\x1b[?1006l", "\x1b[?1003l", "\x1b[?1002l", "\x1b[?1000l",
                             "\x1b[2 q",    "\x1b[?25h",   "\x1b[0m",     "\x1b[?1049l"};
  at = out_.find("\x1b[>27u");
  for (const auto& s : off) {
    size_t p = out_.find(s, at);
    ASSERT_NE(p, std::string::npos) << testing::PrintToString(s) << " missing or out of order";
    at = p;
  }
  struct termios after;
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
}

TEST_F(PtyTerminal, RawModeLetsControlKeysThrough) {
  Start("xterm-256color", [] {
    auto t = TerminalBackend::Open();
    if (!t) return 2;
    // Ctrl-S, Ctrl-Q, Ctrl-C, Ctrl-J, Enter, then q.
    const Key want[] = {{19, 31}, {17, 16}, {3, 46}, {10, 36}, {13, 28}, {'q', 16}};
    for (const Key& k : want) {
      InputEvent ev;
      if (!t->WaitEvent(ev, 3000) || ev.kind != InputEvent::Kind::Key || !(ev.key == k)) return 4;
    }
    return 0;
  });
  ASSERT_TRUE(ReadUntil("\x1b[?u"));
  Type("\x13\x11\x03\n\rq");
  int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Mouse reports still queued when the program ends must not reach the shell
// as typed text. The child plays the shell: it reads the terminal raw after
// the back end is gone and reports whether anything was left (exit 6).
TEST_F(PtyTerminal, PendingReportsAreDrainedBeforeTheShellGetsTheTerminal) {
  Start("xterm-256color", [] {
    auto t = TerminalBackend::Open();
    if (!t) return 2;
    InputEvent ev;
    while (
        !(t->WaitEvent(ev, 3000) && ev.kind == InputEvent::Kind::Key && ev.key == Key{'q', 16})) {
    }
    usleep(200 * 1000);  // the reports typed after q are queued by now, unread
    t.reset();
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return 7;
    struct termios raw;
    if (tcgetattr(fd, &raw) != 0) return 7;
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 100) > 0 ? 6 : 0;
  });
  ASSERT_TRUE(ReadUntil("\x1b[?u"));
  Type("\x1b[?62;22cq");
  usleep(60 * 1000);  // q has been read; what follows waits in the queue
  Type("\x1b[<35;10;5M\x1b[<35;11;5M\x1b[<35;12;6M");
  int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "input left over for the shell";
}

TEST_F(PtyTerminal, NoKittyAnswerMeansNoPushOrPop) {
  Start("xterm-256color", [] {
    auto t = TerminalBackend::Open();
    if (!t) return 2;
    InputEvent ev;
    while (
        !(t->WaitEvent(ev, 3000) && ev.kind == InputEvent::Kind::Key && ev.key == Key{'q', 16})) {
    }
    return t->PolledShiftState() == -1 ? 0 : 5;
  });
  ASSERT_TRUE(ReadUntil("\x1b[?u"));
  Type("\x1b[?62;22cq");
  int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ReadUntil("\x1b[?1049l", 500);
  EXPECT_EQ(out_.find("\x1b[>27u"), std::string::npos);
  EXPECT_EQ(out_.find("\x1b[<u"), std::string::npos);
}

TEST_F(PtyTerminal, SignalIgnoredAtStartStaysIgnored) {
  Start("xterm-256color", [] {
    signal(SIGHUP, SIG_IGN);  // as under nohup
    auto t = TerminalBackend::Open();
    if (!t) return 2;
    InputEvent ev;
    while (
        !(t->WaitEvent(ev, 3000) && ev.kind == InputEvent::Kind::Key && ev.key == Key{'q', 16})) {
    }
    return 0;
  });
  ASSERT_TRUE(ReadUntil("\x1b[?u"));
  kill(child_, SIGHUP);
  usleep(100 * 1000);
  Type("q");
  int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PtyTerminal, TerminationSignalRestoresAndEndsByTheSignal) {
  Start("xterm-256color", [] {
    auto t = TerminalBackend::Open();
    if (!t) return 2;
    InputEvent ev;
    for (;;) t->WaitEvent(ev, 1000);
  });
  ASSERT_TRUE(ReadUntil("\x1b[?u"));
  kill(child_, SIGTERM);
  int status = Wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(ReadUntil("\x1b[?1049l", 1000));
  struct termios after;
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
}

TEST_F(PtyTerminal, FramesAreDrawnAndTheBellRings) {
  Start("xterm-256color", [] {
    auto t = TerminalBackend::Open();
    if (!t) return 2;
    Frame f;
    f.cells[0][0] = {'Q', 0x1E};
    t->Present(f);
    t->Beep();
    InputEvent ev;
    while (!(t->WaitEvent(ev, 3000) && ev.kind == InputEvent::Kind::Key)) {
    }
    return 0;
  });
  ASSERT_TRUE(ReadUntil("Q"));
  ASSERT_TRUE(ReadUntil("\a"));
  // xterm-256color has no RGB flag: 256-colour SGR.
  EXPECT_NE(out_.find("\x1b[38;5;227;48;5;19mQ"), std::string::npos);
  Type("x");
  EXPECT_TRUE(WIFEXITED(Wait()));
}

// The program itself on the pty, run from a scratch directory.
class PtyProgram : public PtyTerminal {
 protected:
  void Launch(const std::vector<std::string>& args, int cols = 80, int rows = 25) {
    struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0,
                         0};
    ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &ws), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    std::vector<std::string> argv = {"qu2", "--today", "2026-12-22"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string dir = scratch_.path();
    const int slave = slave_;
    Start("xterm-256color", [argv, dir, slave] {
      if (chdir(dir.c_str()) != 0) return 8;
      for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
      std::vector<char*> v;
      for (const std::string& a : argv) v.push_back(const_cast<char*>(a.c_str()));
      v.push_back(nullptr);
      execv(QU2_BIN, v.data());
      return 9;
    });
  }
  bool Running() { return waitpid(child_, nullptr, WNOHANG) == 0; }
  // The child ended by itself with code 0, its terminal as it found it.
  void ExpectCleanEnd() {
    int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ReadUntil("\x1b[?1049l", 1000));
    EXPECT_TRUE(ReadUntil("\x1b[?1000l", 1000));
    struct termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
  }

  test::TempDir scratch_{"qu_pty"};
};

class TooSmallNotice : public PtyProgram, public testing::WithParamInterface<const char*> {};

TEST_P(TooSmallNotice, IsLeftWithTheKeyAndTheTerminalRestored) {
  Launch({}, 70, 20);
  ASSERT_TRUE(ReadUntil("or press q to quit.")) << out_;
  // Other keys typed blind do nothing.
  Type("1x\r");
  usleep(150 * 1000);
  ASSERT_TRUE(Running());
  Type(GetParam());
  ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Keys, TooSmallNotice, testing::Values("q", "\x03"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param[0] == 'q' ? "Q" : "CtrlC");
                         });

TEST_F(PtyProgram, KeysTypedAheadOfARefusalAreDropped) {
  Launch({"--screen", "4"});
  ASSERT_TRUE(ReadUntil("AMORTIZATION SCREEN")) << out_;
  Type("\t02/30/27");
  usleep(100 * 1000);
  // A paste of line ends: each would be refused again, with its beep.
  Type(std::string(600, '\r'));
  ASSERT_TRUE(ReadUntil("No day 30 in February 2027")) << out_;
  usleep(100 * 1000);
  Type("\x1b");
  usleep(200 * 1000);
  // Alt-V answers at once: nothing of the paste is left to work through.
  const auto start = std::chrono::steady_clock::now();
  Type("\x1bv");
  ASSERT_TRUE(ReadUntil("Quantorix version", 2000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  kill(child_, SIGTERM);
  Wait();
}

}  // namespace
}  // namespace qu
