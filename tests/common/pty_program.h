// A program on a pseudo-terminal of 80 x 25 for which the test plays the
// terminal: it reads what the program writes, types keys, and checks that
// the program gave the terminal back as it found it.
#pragma once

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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qu::test {

class PtyProgram {
 public:
  PtyProgram() {
    struct winsize ws = {25, 80, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) master_ = slave_ = -1;
    if (slave_ >= 0) ::tcgetattr(slave_, &before_);
  }
  ~PtyProgram() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool Opened() const { return master_ >= 0; }

  // Runs program with args from dir, the pty its controlling terminal and
  // its standard streams; inChild runs just before the exec (limits,
  // signal dispositions).
  void Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& dir, const std::function<void()>& inChild = {}) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ != 0) return;
    ::close(master_);
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
    if (slave_ > 2) ::close(slave_);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("COLORTERM");
    ::unsetenv("TMUX");
    if (inChild) inChild();
    ::execv(argv[0], argv.data());
    ::_exit(122);
  }
  bool Started() const { return child_ > 0; }
  void Signal(int sig) const {
    if (child_ > 0) ::kill(child_, sig);
  }

  // Reads until text has been written (true) or ms have passed.
  bool ReadUntil(const std::string& text, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out_.find(text, from_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      ReadFor(static_cast<int>(left));
    }
    return true;
  }
  // ReadUntil looks only at what comes after this point.
  void MarkRead() { from_ = out_.size(); }

  void Type(const std::string& s) {
    ASSERT_EQ(::write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }

  // The wait status once the program has ended, reading its output
  // meanwhile; -1 (and the program killed) when it is still running after
  // ms.
  int Wait(int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (::waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
        return -1;
      }
      ReadFor(20);
    }
    child_ = -1;
    while (ReadFor(0)) {
    }
    return status;
  }

  const std::string& Output() const { return out_; }

  // Raw mode off (the tty settings as they were before the start), the
  // alternate screen left, and mouse reporting and bracketed paste off:
  // every mode switched on was switched off again afterwards.
  ::testing::AssertionResult ModesRestored() const {
    struct termios after;
    if (::tcgetattr(slave_, &after) != 0) return ::testing::AssertionFailure() << "no tty settings";
    if (after.c_lflag != before_.c_lflag || after.c_iflag != before_.c_iflag ||
        after.c_oflag != before_.c_oflag || after.c_cc[VMIN] != before_.c_cc[VMIN])
      return ::testing::AssertionFailure() << "the tty is left raw";
    static const char* const kModes[] = {"1049", "1000", "1002", "1003", "1006", "2004"};
    for (const char* m : kModes) {
      const std::string on = std::string("\x1b[?") + m + "h", off = std::string("\x1b[?") + m + "l";
      const size_t lastOn = out_.rfind(on);
      if (lastOn == std::string::npos) continue;
      const size_t lastOff = out_.rfind(off);
      if (lastOff == std::string::npos || lastOff < lastOn)
        return ::testing::AssertionFailure() << "mode ?" << m << " left on";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  // One read of what is there within ms; false when nothing came.
  bool ReadFor(int ms) {
    struct pollfd p = {master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  struct termios before_ {};
  std::string out_;
  size_t from_ = 0;
};

// "ended with code N" or "ended by signal N", for failure messages.
inline std::string EndText(int status) {
  if (status == -1) return "still running";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with code " + std::to_string(WEXITSTATUS(status));
}

inline bool EndedWith(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace qu::test
