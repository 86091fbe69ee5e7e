#include "shell/version.h"

#include <cstdio>

namespace qu {

std::string VersionText(int major, int minor, int preRelease) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", minor % 100);
  std::string t = std::to_string(major) + "." + buf;
  if (preRelease != 0) {
    t += '\xE1';
    t += std::to_string(preRelease);
  }
  t += "-copr";
  return t.substr(0, 12);
}

}  // namespace qu
