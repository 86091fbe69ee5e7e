// QUIETLPT on a terminal (a pseudo-terminal the test types into): keys are
// read unechoed and one at a time, Ctrl-C is an answer rather than a signal,
// and the terminal's modes are as they were when the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/program.h"

namespace {

using Bytes = std::vector<unsigned char>;

class QuietLptTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qu::test::MakeTempDir("qu_quietlpt_tty");
    dir_.pop_back();
    file_ = dir_ + "/SETTINGS.%";
    struct winsize ws = {25, 80, 0, 0};
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
    qu::test::RemoveTree(dir_);
  }

  void Start() {
    std::fflush(nullptr);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      ::close(master_);
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
      if (slave_ > 2) ::close(slave_);
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      ::execl(QUIETLPT_BIN, QUIETLPT_BIN, static_cast<char*>(nullptr));
      ::_exit(122);
    }
  }

  bool ReadUntil(const std::string& text, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return out_.find(text) != std::string::npos;
      out_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Type(const std::string& s) { ASSERT_EQ(::write(master_, s.data(), s.size()), ssize_t(s.size())); }
  int Wait() {
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
    return status;
  }

  Bytes Settings(unsigned char ignoreByte) {
    std::mt19937 rng(7);
    Bytes b(798);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    b[515] = ignoreByte;
    return b;
  }
  void Put(const Bytes& b) {
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  Bytes Get() {
    std::ifstream in(file_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void ExpectModesAsBefore() {
    struct termios after;
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
  }

  std::string dir_, file_, out_;
  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  struct termios before_;
};

TEST_F(QuietLptTerminal, KeysAreUnechoedAndOnlyTheAnswerIsShown) {
  Bytes file = Settings('N');
  Put(file);
  Start();
  ASSERT_TRUE(ReadUntil("Is this what you want to do? "));
  // Each key alone, as a user types them, with no line end.
  for (const char* key : {"z", "7", "q", "y"}) {
    Type(key);
    ::usleep(30 * 1000);
  }
  ASSERT_TRUE(ReadUntil("SETTINGS file successfully modified.\r\n"));
  int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // After the question: the answer as a capital and the result, nothing of
  // the keys that were ignored.
  const std::string prompt = "Is this what you want to do? ";
  EXPECT_EQ(out_.substr(out_.find(prompt) + prompt.size()), "Y\r\nSETTINGS file successfully modified.\r\n");
  file[515] = 'Y';
  EXPECT_EQ(Get(), file);
  ExpectModesAsBefore();
}

// A key typed before the question shows is the answer, as from a keyboard
// buffer; it is not thrown away when the terminal is switched to raw mode.
TEST_F(QuietLptTerminal, AKeyTypedAheadAnswers) {
  Bytes file = Settings('Y');
  Put(file);
  Start();
  Type("y");
  ASSERT_TRUE(ReadUntil("SETTINGS file successfully modified.\r\n"));
  int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  file[515] = 'N';
  EXPECT_EQ(Get(), file);
  ExpectModesAsBefore();
}

TEST_F(QuietLptTerminal, CtrlCAndEscAreAnswersThatChangeNothing) {
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"Ctrl-C", "\x03"},
      {"Esc", "\x1b"},
      {"a cursor key, then Esc", "\x1b[A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out_.clear();
    const Bytes file = Settings('Y');
    Put(file);
    Start();
    ASSERT_TRUE(ReadUntil("restore printer output checking? "));
    Type(c.keys);
    if (c.keys.size() > 1) {
      ::usleep(150 * 1000);
      // The cursor key was no answer; the program still waits.
      EXPECT_EQ(::waitpid(child_, nullptr, WNOHANG), 0);
      Type("\x1b");
    }
    ASSERT_TRUE(ReadUntil("No modification made."));
    int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Get(), file);
    ExpectModesAsBefore();
  }
}

}  // namespace
