// A tmux server of one test's own, for running the program in a real
// terminal: commands go to it by its socket, and the server and its
// socket go when the test does.
#pragma once

#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "common/program.h"

namespace qu::test {

// Polls every 20 ms until `done` holds or `ms` have passed.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class TmuxServer {
 public:
  static bool Installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  // The socket lies in a directory of the server's own under TMPDIR, so
  // runs side by side never meet and nothing is left in a directory shared
  // with others. Where that path is too long for a socket address, it is
  // named prefix-pid-serial in tmux's own directory instead.
  explicit TmuxServer(const std::string& prefix) : dir_(MakeTempDir(prefix)) {
    static int serial = 0;
    const std::string path = dir_ + "s";
    if (path.size() < sizeof(sockaddr_un{}.sun_path))
      where_ = "-S " + ShellQuote(path);
    else
      where_ = "-L " + ShellQuote(prefix + "-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(++serial));
  }
  ~TmuxServer() {
    if (started_) {
      Run("kill-server");
      // The server leaves its socket behind.
      if (!socketPath_.empty()) std::remove(socketPath_.c_str());
    }
    RemoveTree(dir_);
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // A tmux command on this server (args as shell words); what it printed.
  std::string Run(const std::string& args) const {
    return RunShell("env -u TMUX tmux -u " + where_ + " " + args + " 2>/dev/null").out;
  }

  // Starts the server with a detached session `name` of 80 x 25; `rest` is
  // the rest of the new-session command (its options and the command).
  void NewSession(const std::string& name, const std::string& rest) {
    Run("-f /dev/null new-session -d -s " + name + " -x 80 -y 25 " + rest);
    started_ = true;
    socketPath_ = Format("", "#{socket_path}");
  }

  // A tmux format's value for the target ("" for the current one).
  std::string Format(const std::string& target, const std::string& f) const {
    std::string s =
        Run("display-message -p " + (target.empty() ? "" : "-t " + target + " ") + ShellQuote(f));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // The format's value once it is `want`, or as it is when `ms` have passed.
  std::string WaitFormat(const std::string& target, const std::string& f, const std::string& want,
                         int ms = 2000) const {
    std::string got;
    WaitUntil([&] { return (got = Format(target, f)) == want; }, ms);
    return got;
  }

  // tmux's option naming this server's socket, as shell words.
  const std::string& where() const { return where_; }

 private:
  std::string dir_, where_, socketPath_;
  bool started_ = false;
};

}  // namespace qu::test
