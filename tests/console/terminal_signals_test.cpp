// The resource-limit signals on the terminal path (qu2 --key-echo on a
// pseudo-terminal): SIGXCPU ends the program as a kill does, with the
// terminal given back first; SIGXFSZ is ignored, so that a write over the
// file-size limit fails and is reported instead of ending the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>

#include "common/program.h"
#include "common/pty_program.h"

namespace {

using qu::test::EndText;
using qu::test::PtyProgram;

constexpr char kEchoTitle[] = "Key echo:";

void NoCoreFile() {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

TEST(TerminalSignals, CpuLimitRestoresTheTerminalAndEndsByTheSignal) {
  qu::test::TempDir dir("qu_signals");
  PtyProgram pty;
  ASSERT_TRUE(pty.Opened());
  pty.Start(QU2_BIN, {"--key-echo"}, dir.path(), NoCoreFile);
  ASSERT_TRUE(pty.ReadUntil(kEchoTitle));
  pty.Signal(SIGXCPU);
  const int status = pty.Wait();
  ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << EndText(status);
  EXPECT_EQ(WTERMSIG(status), SIGXCPU);
  EXPECT_TRUE(pty.ModesRestored());
}

TEST(TerminalSignals, FileSizeSignalIsIgnored) {
  qu::test::TempDir dir("qu_signals");
  PtyProgram pty;
  ASSERT_TRUE(pty.Opened());
  pty.Start(QU2_BIN, {"--key-echo"}, dir.path(), NoCoreFile);
  ASSERT_TRUE(pty.ReadUntil(kEchoTitle));
  pty.Signal(SIGXFSZ);
  pty.MarkRead();
  pty.Type("q");
  EXPECT_TRUE(pty.ReadUntil("KEY ch=113 scan=16")) << "the program did not outlive the signal";
  pty.Type("\x03");  // Ctrl-C ends the echo
  const int status = pty.Wait();
  EXPECT_TRUE(qu::test::EndedWith(status, 0)) << EndText(status);
  EXPECT_TRUE(pty.ModesRestored());
}

}  // namespace
