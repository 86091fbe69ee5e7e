#include "shell/fatal.h"

#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "shell/console/console.h"
#include "shell/version.h"

namespace qu {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

struct sigaction gPrevious[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;
bool gInstalled = false;
std::function<void()> gFinish;
void (*gExit)(int) = ::_exit;
// The handler runs on its own stack so that a stack overflow can still be shown.
std::vector<char> gAltStack;

const char kMaker[] = "Quantorix Software (555) 010-0328";

uint64_t ImageOffset(uintptr_t address) {
  if (address == 0) return 0;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fbase != nullptr)
    return address - reinterpret_cast<uintptr_t>(info.dli_fbase);
  return address;
}

uintptr_t FaultAddress(const siginfo_t* si, const void* context) {
#if defined(__x86_64__)
  if (context)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (context) return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#endif
  return si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
}

void OnFatalSignal(int sig, siginfo_t* si, void* context) {
  RestoreFatalHandler();
  FatalEnd(sig, ImageOffset(FaultAddress(si, context)));
}

[[noreturn]] void OnTerminate() {
  RestoreFatalHandler();
  FatalEnd(kUncaughtExceptionError, 0);
}

std::string Hex(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string FailureAddressText(uint64_t offset) {
  return Hex(offset >> 16) + ":" + Hex(offset & 0xFFFF);
}

std::string FatalErrorLine(int errorNumber, uint64_t offset) {
  return "Quantorix is unable to continue.  (Error #" + std::to_string(errorNumber) + " at " +
         FailureAddressText(offset) + ")  Version " + VersionText();
}

std::string FatalHelpLine() {
  return std::string(kMaker) + "   Any key to print screen, or <Esc> to exit.";
}

void ShowFatalScreen(int errorNumber, uint64_t offset) {
  if (!HasConsole()) return;
  Console& con = Con();
  uint8_t attr = con.ColorMode() ? 79 : 112;
  con.SetWindow(Rect{});
  auto line = [&](int row, const std::string& text) {
    std::string shown = text.substr(0, kCols);
    shown.resize(kCols, ' ');  // and cleared to the end of the line
    con.FastWrite(row, 1, shown, attr);
  };
  line(24, FatalErrorLine(errorNumber, offset));
  line(25, FatalHelpLine());
  con.Present();
  Key k;
  try {
    k = con.ReadKey();
  } catch (const ConsoleInputExhausted&) {
    return;
  }
  if (k.ch != 27) con.PrintScreen();
  con.SetTextAttr(7);
  con.ClearWindow();
  con.Present();
}

void SetFatalFinish(std::function<void()> finish) { gFinish = std::move(finish); }

void SetFatalExit(void (*end)(int code)) { gExit = end ? end : ::_exit; }

void InstallFatalHandler() {
  if (gInstalled) return;
  if (gAltStack.empty()) {
    gAltStack.resize(1 << 16);
    stack_t ss{};
    ss.ss_sp = gAltStack.data();
    ss.ss_size = gAltStack.size();
    ::sigaltstack(&ss, nullptr);
  }
  struct sigaction sa{};
  sa.sa_sigaction = OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i], &sa, &gPrevious[i]);
  gPreviousTerminate = std::set_terminate(OnTerminate);
  gInstalled = true;
}

void RestoreFatalHandler() {
  if (!gInstalled) return;
  gInstalled = false;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i], &gPrevious[i], nullptr);
  std::set_terminate(gPreviousTerminate);
}

bool FatalHandlerInstalled() { return gInstalled; }

void FatalEnd(int errorNumber, uint64_t offset) {
  RestoreFatalHandler();
  // A fault inside the screen itself must not loop back here.
  ShowFatalScreen(errorNumber, offset);
  if (gFinish) gFinish();
  gExit(kFatalExitCode);
  ::_exit(kFatalExitCode);
}

}  // namespace qu
