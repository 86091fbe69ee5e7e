// An installed copy: `cmake --install` of this build into a scratch prefix,
// then the installed qu2 run headless as a user would start it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qu {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
  int code = -1;
  std::string out;
};

Outcome Shell(const std::string& cmd) {
  Outcome r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class InstalledCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qu_install_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    char full[PATH_MAX];
    ASSERT_NE(::realpath(tmpl, full), nullptr);
    root_ = std::string(full) + "/";
    prefix_ = root_ + "prefix/";
    Outcome inst = Shell("cmake --install " + Quote(QU_BUILD_DIR) + " --prefix " + Quote(prefix_) + " 2>&1");
    ASSERT_EQ(inst.code, 0) << inst.out;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The installed qu2, started from an unrelated directory with env settings.
  Outcome Start(const std::string& env, const std::string& keys) {
    fs::create_directories(root_ + "elsewhere");
    return Shell("cd " + Quote(root_ + "elsewhere") + " && env -u QU2_PRN -u XDG_DATA_HOME " + env + " " +
                 Quote(prefix_ + "bin/qu2") + " --headless --keys " + Quote(keys) + " 2>&1");
  }

  std::string root_, prefix_;
};

TEST_F(InstalledCopy, BothProgramsAndTheSupportFilesAreInstalled) {
  for (const char* exe : {"bin/qu2", "bin/quietlpt"}) {
    struct stat st {};
    ASSERT_EQ(::stat((prefix_ + exe).c_str(), &st), 0) << exe;
    EXPECT_TRUE(st.st_mode & S_IXUSR) << exe;
  }
  for (const auto& entry : fs::directory_iterator(std::string(QU_SOURCE_DIR) + "/home")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(ReadFile(prefix_ + "share/quantorix/" + name), ReadFile(entry.path().string())) << name;
  }
  // Nothing of the support files lands beside the installed program.
  EXPECT_FALSE(fs::exists(prefix_ + "bin/HELP.%"));
}

// The program's own directory holds no support files, so the first start
// makes the per-user home, seeds it and runs on it; a second start reuses it.
TEST_F(InstalledCopy, FirstStartSeedsThePerUserHomeAndRunsOnIt) {
  struct Case {
    const char* what;
    std::string env;
    std::string home;
  } cases[] = {
      {"HOME only", "HOME=" + Quote(root_ + "user1"), root_ + "user1/.local/share/quantorix/"},
      {"XDG_DATA_HOME", "HOME=" + Quote(root_ + "user2") + " XDG_DATA_HOME=" + Quote(root_ + "xdg"),
       root_ + "xdg/quantorix/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome r = Start(c.env, "<Esc><A-a>");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("AMORTIZATION SCREEN"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(c.home + "HELP.%"), ReadFile(prefix_ + "share/quantorix/HELP.%"));
    EXPECT_FALSE(ReadFile(c.home + "HELP.%").empty());

    // Settings saved by an orderly end go to the per-user home, and the next
    // start finds them there rather than re-seeding over them.
    const std::string marker = c.home + "MINE.TXT";
    std::ofstream(marker) << "kept";
    Outcome end = Start(c.env, "<Esc><A-x>");
    EXPECT_EQ(end.code, 0) << end.out;
    EXPECT_EQ(fs::file_size(c.home + "SETTINGS.%"), 798u);
    EXPECT_FALSE(fs::exists(prefix_ + "bin/SETTINGS.%"));
    Outcome again = Start(c.env, "<Esc><A-a>");
    EXPECT_NE(again.out.find("AMORTIZATION SCREEN"), std::string::npos) << again.out;
    EXPECT_EQ(ReadFile(marker), "kept");
  }
}

}  // namespace
}  // namespace qu
