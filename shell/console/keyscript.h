// Key scripts: the text notation that drives the program without a terminal.
// Printable characters type themselves, "<<" types "<", and names in angle
// brackets give keys, modifiers, mouse actions, waits and screen dumps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/console/console.h"

namespace qu {

struct ScriptItem {
  enum class Kind { Event, Wait, Dump };
  Kind kind = Kind::Event;
  InputEvent event;  // Kind::Event
  int waitMs = 0;    // Kind::Wait
  std::string token;  // the text the item came from, for messages
};

struct KeyScriptParse {
  std::vector<ScriptItem> items;
  std::string error;  // empty when the whole text parsed
  bool ok() const { return error.empty(); }
};

// Parses a whole script. On an error the items are empty and the error names
// the bad token. Line breaks and tabs are layout and type nothing.
KeyScriptParse ParseKeyScript(std::string_view text);

}  // namespace qu
