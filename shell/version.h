// The program's version, as the opening screen, the version message and the
// fatal-error screen show it.
#pragma once

#include <string>

namespace qu {

inline constexpr int kVersionMajor = 3;
inline constexpr int kVersionMinor = 28;
inline constexpr int kPreRelease = 0;
inline constexpr char kModuleIdentifier[] = "%Vane";

// "3.28-copr"; a pre-release number adds 0xE1 and the number before "-copr".
std::string VersionText(int major = kVersionMajor, int minor = kVersionMinor,
                        int preRelease = kPreRelease);

}  // namespace qu
