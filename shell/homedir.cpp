#include "shell/homedir.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "settings/settings.h"
#include "worksheet/messages.h"

namespace qu {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPathMax = 80;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool Writable(const std::string& dir) {
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK) == 0;
}

}  // namespace

bool ValidateDirectory(std::string& dir) {
  std::size_t b = dir.find_first_not_of(' ');
  dir = b == std::string::npos ? std::string() : dir.substr(b);
  if (auto blank = dir.find(' '); blank != std::string::npos) dir.erase(blank);

  if (dir.empty() || dir.back() == '/')
    dir += '%';
  else
    dir += "/%";

  bool good = false;
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0) {
    good = true;
  } else if (errno == ENOENT) {
    int fd = ::open(dir.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      good = ::unlink(dir.c_str()) == 0;
    }
  }

  std::string parent = dir.substr(0, dir.size() - 1);
  if (good) {
    char full[PATH_MAX];
    if (::realpath(parent.empty() ? "." : parent.c_str(), full) == nullptr) {
      good = false;
    } else {
      std::string f = full;
      if (f.empty() || f.back() != '/') f += '/';
      // Callers keep directories in 80-character fields; a longer form would
      // be cut and name another place.
      if (f.size() > kPathMax) {
        good = false;
      } else {
        dir = f;
      }
    }
  }
  if (!good) {
    dir = parent;
    Msg().MessageBox("Not a valid path: \"" + dir + "\" ");
  }
  return good;
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string PerUserHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
    }
    if (!home) return {};
    base = std::string(home) + "/.local/share";
  }
  if (base.back() != '/') base += '/';
  return base + "quantorix/";
}

std::string InstalledSupportDirectory(const std::string& programFile) {
  return DirectoryOf(programFile) + "../share/quantorix/";
}

bool PrepareUserHome(const std::string& dir, const std::string& from) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return false;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    std::error_code e2;
    if (!entry.is_regular_file(e2)) continue;
    fs::copy_file(entry.path(), fs::path(dir) / entry.path().filename(),
                  fs::copy_options::skip_existing, e2);
  }
  return true;
}

HomeResult FindHomeDirectory(const std::string& named, const HomeSearch& search) {
  HomeResult r;
  if (!named.empty()) {
    r.home = named;
  } else {
    r.home = DirectoryOf(search.programFile);
    bool writable = search.isWritable ? search.isWritable(r.home) : Writable(r.home);
    // A copy installed by root sits in a directory root may write to; it is
    // still an installed copy when its support files are only in share/.
    bool bare = !Exists(r.home + kSettingsFileName) && !Exists(r.home + "HELP.%") &&
                !Exists(r.home + "EXAMPLES.%");
    std::error_code ec;
    bool installed = bare && fs::is_directory(InstalledSupportDirectory(search.programFile), ec);
    if (!writable || installed) {
      std::string user = search.userHome.empty() ? PerUserHome() : search.userHome;
      if (!user.empty() && PrepareUserHome(user, InstalledSupportDirectory(search.programFile)))
        r.home = user;
    }
  }

  if (search.loadSettings && search.loadSettings(r.home)) {
    r.settingsLoaded = true;
    r.accepted = true;
    return r;
  }
  if (Exists(r.home + "HELP.%") || Exists(r.home + "EXAMPLES.%")) {
    r.accepted = true;
    return r;
  }
  r.home.clear();
  ValidateDirectory(r.home);
  r.accepted = Exists(r.home + kProgramFileName);
  return r;
}

std::vector<std::string> PathNotFoundLines(const std::string& path) {
  return {
      "Quantorix path \"" + path + "\" not found.",
      "  (This should be the directory where HELP.%, EXAMPLES.%, and other support ",
      "   files are located.)",
      "Append correct path to command line, immediately preceded by \"=\", and try again.",
  };
}

std::string OwnProgramFile() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace qu
