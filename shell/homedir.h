// The home directory: where SETTINGS.%, HELP.%, EXAMPLES.% and the other
// support files live. Paths end in '/'.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qu {

// True when dir exists and accepts a new file; dir becomes its full form
// ending in '/'. On failure dir loses the '%' probe name that was added and
// the user has seen "Not a valid path: ..." (through Msg()).
bool ValidateDirectory(std::string& dir);

// The program's own file name (QU2.EXE on the original platform).
inline constexpr const char* kProgramFileName = "qu2";

struct HomeSearch {
  std::string programFile;  // full path of the running program
  // Loads the settings from dir; true when the file was found and read.
  std::function<bool(const std::string& dir)> loadSettings;
  // Whether the program's own directory takes new files; an installed copy's
  // does not. Empty: ask the file system. A copy whose directory holds no
  // support files while <bin>/../share/quantorix/ exists counts as installed
  // too.
  std::function<bool(const std::string& dir)> isWritable;
  // The per-user home used instead of a read-only program directory; empty:
  // $XDG_DATA_HOME/quantorix/ (default ~/.local/share/quantorix/).
  std::string userHome;
};

struct HomeResult {
  bool accepted = false;
  bool settingsLoaded = false;
  std::string home;  // the path last tried when not accepted
};

// named: the validated "=" directory, or empty when none was given (or it
// was not valid).
HomeResult FindHomeDirectory(const std::string& named, const HomeSearch& search);

// The directory part of a file path, ending in '/' ("" for a bare name).
std::string DirectoryOf(const std::string& path);

// $XDG_DATA_HOME/quantorix/, or ~/.local/share/quantorix/.
std::string PerUserHome();

// Where an installed copy keeps the support files: <bin>/../share/quantorix/.
std::string InstalledSupportDirectory(const std::string& programFile);

// Creates dir when missing and then copies every file of from into it.
// An existing dir is left as it is. False when dir cannot be had.
bool PrepareUserHome(const std::string& dir, const std::string& from);

// The four lines printed when no home directory will do.
std::vector<std::string> PathNotFoundLines(const std::string& path);

// Full path of the running program.
std::string OwnProgramFile();

}  // namespace qu
