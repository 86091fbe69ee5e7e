// Time from process start to the first complete frame of a headless run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {QU2_BIN, "--headless", "--today", "2024-01-02"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, QU2_BIN, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      state.SkipWithError("cannot start qu2");
      return;
    }
    // A frame is complete with its 25th line.
    int newlines = 0;
    char buf[4096];
    ssize_t n;
    while (newlines < 25 && (n = ::read(fds[0], buf, sizeof buf)) > 0)
      for (ssize_t i = 0; i < n; ++i) newlines += buf[i] == '\n';
    state.PauseTiming();
    while (::read(fds[0], buf, sizeof buf) > 0) {
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (newlines < 25 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("no complete frame");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
