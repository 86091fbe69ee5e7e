// QUIETLPT: switches the printer-status check of SETTINGS.% (in the current
// directory) off or back on. It knows only the file's size and the offset of
// the one byte it changes, and shares no code with the main program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kFileSize = 798;
constexpr std::size_t kIgnoreErrorsOffset = 515;
constexpr char kFileName[] = "SETTINGS.%";
constexpr int kEsc = 27;
constexpr int kCtrlC = 3;

// --- terminal ------------------------------------------------------------------

bool rawMode = false;
termios savedTermios{};

void RestoreTerminal() {
  if (rawMode) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTermios);
    rawMode = false;
  }
}

void OnSignal(int sig) {
  RestoreTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Keys arrive unechoed and one at a time; Ctrl-C is a key, not a signal.
void EnterRawMode() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTermios) != 0) return;
  termios raw = savedTermios;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT}) ::signal(sig, OnSignal);
  // Keys typed ahead stay: they are answers too.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    rawMode = true;
    std::atexit(RestoreTerminal);
  }
}

// One byte, or -1 at the end of the input.
int ReadByte() {
  unsigned char c;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

bool MoreInputSoon() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return ::poll(&p, 1, 40) > 0;
}

// The next key taken as a capital. On a terminal, the escape sequences of
// cursor and function keys are other keys, not Esc. The end of the input
// counts as Esc, so a closed pipe never changes the file.
int ReadKey() {
  const int c = ReadByte();
  if (c < 0) return kEsc;
  if (c == kEsc && rawMode && MoreInputSoon()) {
    while (MoreInputSoon()) {
      if (ReadByte() < 0) break;
    }
    return 0;
  }
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

void Write(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void WriteLine(const char* text) {
  Write(text);
  Write("\n");
}

// --- file --------------------------------------------------------------------

// A kill while the new file is written waits until it is renamed or
// removed, so that no temporary file stays behind.
class KillsHeld {
 public:
  KillsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    held_ = ::sigprocmask(SIG_BLOCK, &set, &before_) == 0;
  }
  ~KillsHeld() {
    if (held_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  KillsHeld(const KillsHeld&) = delete;
  KillsHeld& operator=(const KillsHeld&) = delete;

 private:
  sigset_t before_;
  bool held_ = false;
};

// The new contents go to a file beside the old one and replace it only when
// complete and on the disk, so a failed write leaves the old file whole.
bool ReplaceFile(const std::array<std::uint8_t, kFileSize>& bytes, mode_t mode) {
  const KillsHeld held;
  char name[] = "SETTINGS.%.XXXXXX";
  const int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(name, kFileName) == 0;
  if (!ok) {
    ::unlink(name);
    return false;
  }
  const int dfd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

int Run() {
  // A FIFO or a device of that name must not hold the program in the open;
  // only a regular file passes the check below.
  const int fd = ::open(kFileName, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    WriteLine("Run Quantorix once first, exit immediately, then run QUIETLPT again.");
    return 0;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(kFileSize)) {
    WriteLine("Can't proceed - your SETTINGS file is the wrong size.");
    ::close(fd);
    return 0;
  }
  std::array<std::uint8_t, kFileSize> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != bytes.size()) {
    WriteLine("Can't proceed - your SETTINGS file is the wrong size.");
    return 0;
  }

  // Raw before the question shows: a key typed the moment it appears is an
  // answer, never an echo or a signal.
  EnterRawMode();
  std::uint8_t newValue;
  if (bytes[kIgnoreErrorsOffset] == 'Y') {
    WriteLine("Your SETTINGS file is already configured to ignore all printer errors.");
    Write("Do you want to undo this and restore printer output checking? ");
    newValue = 'N';
  } else {
    WriteLine("This program modifies the Quantorix default file with a signal to ignore");
    WriteLine("   error messages concerning printer, and blithely continue printing.");
    Write("Is this what you want to do? ");
    newValue = 'Y';
  }

  int key;
  do {
    key = ReadKey();
  } while (key != 'Y' && key != 'N' && key != kEsc && key != kCtrlC);
  RestoreTerminal();
  // Control keys are not echoed as raw bytes: a terminal would take them
  // for the start of a control sequence.
  if (key == 'Y' || key == 'N') {
    const char echo[] = {static_cast<char>(key), '\0'};
    Write(echo);
  }
  Write("\n");

  if (key != 'Y') {
    WriteLine("No modification made.");
    return 0;
  }
  bytes[kIgnoreErrorsOffset] = newValue;
  if (ReplaceFile(bytes, st.st_mode & 07777))
    WriteLine("SETTINGS file successfully modified.");
  else
    WriteLine("Modification of SETTINGS file failed.");
  return 0;
}

}  // namespace

int main() {
  // A file-size limit fails the write, which is reported, rather than
  // ending the program with the temporary file on the disk.
  ::signal(SIGXFSZ, SIG_IGN);
  return Run();
}
