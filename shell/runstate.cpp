#include "shell/runstate.h"

#include <algorithm>
#include <iterator>

namespace qu {

bool PopupMode = false;
char hotKeyLetter = ' ';
ExtOptions startOptions;

const ExtOptions& StartOptions() { return startOptions; }

bool leaveScreen = false;
bool exitFlag = false;
bool unloadFlag = false;
bool menuShownOnce = false;
bool refreshRequested = false;
int screenStamps[7] = {};
int stampCounter = 0;
int64_t lastSwitchTime = 0;

void ResetDispatchState() {
  leaveScreen = exitFlag = unloadFlag = menuShownOnce = refreshRequested = false;
  std::fill(std::begin(screenStamps), std::end(screenStamps), 0);
  stampCounter = 0;
  lastSwitchTime = 0;
}

}  // namespace qu
