// Runs the QUIETLPT program in a scratch directory with its keys on a pipe.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/permissions.h"
#include "common/program.h"

namespace {

using Bytes = std::vector<unsigned char>;

const std::string kOffPrompt =
    "This program modifies the Quantorix default file with a signal to ignore\n"
    "   error messages concerning printer, and blithely continue printing.\n"
    "Is this what you want to do? ";
const std::string kOnPrompt =
    "Your SETTINGS file is already configured to ignore all printer errors.\n"
    "Do you want to undo this and restore printer output checking? ";
const std::string kModified = "SETTINGS file successfully modified.\n";
const std::string kNoChange = "No modification made.\n";
const std::string kFailed = "Modification of SETTINGS file failed.\n";
const std::string kMissing =
    "Run Quantorix once first, exit immediately, then run QUIETLPT again.\n";
const std::string kWrongSize = "Can't proceed - your SETTINGS file is the wrong size.\n";

struct Result {
  int exitCode = -1;
  std::string out;
};

class QuietLptTest : public ::testing::Test {
 protected:
  // Feeds input on stdin; with obeyModes the program gets no way past the
  // file modes, even as root.
  Result Run(const std::string& input, bool obeyModes = false) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      // Opened first: the way to the binary may pass through directories
      // only the capabilities open.
      const int program = ::open(QUIETLPT_BIN, O_RDONLY | O_CLOEXEC);
      if (program < 0) ::_exit(122);
      if (obeyModes && !qu::test::ObeyFileModes()) ::_exit(121);
      char* const argv[] = {const_cast<char*>(QUIETLPT_BIN), nullptr};
      ::fexecve(program, argv, environ);
      ::_exit(123);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The program may stop reading early; the rest of the input is dropped.
    ::signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
      [[maybe_unused]] ssize_t n = ::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);
    Result r;
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  Bytes Settings(std::size_t size, unsigned char ignoreByte, unsigned seed = 1) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    if (size > 515) b[515] = ignoreByte;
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
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    return names;
  }

  qu::test::TempDir scratch_{"qu_quietlpt"};
  std::string dir_ = scratch_.path().substr(0, scratch_.path().size() - 1);
  std::string file_ = dir_ + "/SETTINGS.%";
};

TEST_F(QuietLptTest, YesTwiceSwitchesCheckingOffAndBackOn) {
  const Bytes original = Settings(798, 0);
  Put(original);

  Result first = Run("Y");
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.out, kOffPrompt + "Y\n" + kModified);
  Bytes after = Get();
  ASSERT_EQ(after.size(), 798u);
  EXPECT_EQ(after[515], 'Y');

  Result second = Run("Y");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, kOnPrompt + "Y\n" + kModified);
  after = Get();
  ASSERT_EQ(after.size(), 798u);
  EXPECT_EQ(after[515], 'N');
  for (std::size_t k = 0; k < 798; ++k) {
    if (k != 515) {
      EXPECT_EQ(after[k], original[k]) << "offset " << k;
    }
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"SETTINGS.%"});
}

TEST_F(QuietLptTest, AnswersOtherThanYesChangeNothing) {
  struct Case {
    const char* what;
    std::string keys;
    std::string echo;
  };
  const Case table[] = {
      {"N", "N", "N"},
      {"small n", "n", "N"},
      {"Esc", "\x1b", ""},
      {"Ctrl-C", "\x03", ""},
      {"ignored keys, then Esc", "abc 1\r\n\x1bY", ""},
      {"end of input", "", ""},
      {"ignored keys, then small y", "xz y", "Y"},  // this one changes
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    const Bytes original = Settings(798, 'Q', 7);
    Put(original);
    const Result r = Run(c.keys);
    EXPECT_EQ(r.exitCode, 0);
    if (c.echo == "Y") {
      EXPECT_EQ(r.out, kOffPrompt + "Y\n" + kModified);
      EXPECT_EQ(Get()[515], 'Y');
      continue;
    }
    EXPECT_EQ(r.out, kOffPrompt + c.echo + "\n" + kNoChange);
    EXPECT_EQ(Get(), original);
  }
}

TEST_F(QuietLptTest, IgnoredKeysAreNotEchoed) {
  Put(Settings(798, 'Y'));
  const Result r = Run("q7\tzy");
  EXPECT_EQ(r.out, kOnPrompt + "Y\n" + kModified);
  EXPECT_EQ(Get()[515], 'N');
}

TEST_F(QuietLptTest, WrongSizesAndMissingFileAreRefused) {
  struct Case {
    long size;  // -1: no file
    const std::string* message;
  };
  const Case table[] = {
      {-1, &kMissing},  {797, &kWrongSize},  {799, &kWrongSize},
      {0, &kWrongSize}, {1596, &kWrongSize},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.size);
    ::unlink(file_.c_str());
    Bytes original;
    if (c.size >= 0) {
      original = Settings(static_cast<std::size_t>(c.size), 0);
      Put(original);
    }
    const Result r = Run("Y");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, *c.message);
    if (c.size >= 0) {
      EXPECT_EQ(Get(), original);
    }
  }
}

TEST_F(QuietLptTest, DirectorySettingsIsNotAFile) {
  ASSERT_EQ(::mkdir(file_.c_str(), 0755), 0);
  const Result r = Run("Y");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kMissing);
}

TEST_F(QuietLptTest, FailedWriteLeavesTheFileAsItWas) {
  const Bytes original = Settings(798, 0, 3);
  Put(original);
  ASSERT_EQ(::chmod(file_.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  // The file opens for writing, the directory takes no new file.
  const Result r = Run("Y", true);
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(r.exitCode, 0) << "121: the capabilities that pass file modes stayed";
  EXPECT_EQ(r.out, kOffPrompt + "Y\n" + kFailed);
  EXPECT_EQ(Get(), original);
  EXPECT_EQ(Entries(), std::vector<std::string>{"SETTINGS.%"});
}

TEST_F(QuietLptTest, ReplacedFileKeepsItsMode) {
  Put(Settings(798, 0));
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  ASSERT_EQ(Run("Y").out, kOffPrompt + "Y\n" + kModified);
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
