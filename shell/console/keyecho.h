// A diagnostic mode that shows every key and mouse event a back end
// delivers as its PC pair, one per line, until Ctrl-C. For checking a
// terminal's keys by hand and for end-to-end tests.
#pragma once

#include <string>

#include "shell/console/console.h"

namespace qu {

// The line shown for one event, e.g. "KEY ch=97 scan=30 shifts=0".
std::string KeyEchoLine(const InputEvent& ev);

int RunKeyEcho(ConsoleBackend& backend);

// RunKeyEcho on the terminal; 1 with a message on stderr when there is none.
int RunTerminalKeyEcho();

}  // namespace qu
