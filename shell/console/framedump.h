// A frame as text: what the headless dumps and the print-screen file hold.
#pragma once

#include <string>

#include "shell/console/console.h"

namespace qu {

// 25 lines of 80 glyphs (UTF-8), each ending "\n"; with attrs followed by
// 25 lines of 80 two-digit upper-case hex attribute bytes.
std::string DumpFrame(const Frame& f, bool attrs);

}  // namespace qu
