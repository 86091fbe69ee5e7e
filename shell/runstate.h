// What the whole run shares between start-up, the main loop, the dispatcher
// and the menus. It lives apart from all of them so none of them has to
// reach another for it.
#pragma once

#include <cstdint>

#include "shell/cmdline.h"

namespace qu {

// Start-up results kept for the whole run.
extern bool PopupMode;
extern char hotKeyLetter;  // 'A'..'Z', or blank
// The options the program was started with.
extern ExtOptions startOptions;
const ExtOptions& StartOptions();

// --- state of the interactive loop --------------------------------------------

extern bool leaveScreen;
extern bool exitFlag;
extern bool unloadFlag;
extern bool menuShownOnce;
extern bool refreshRequested;
// Visit stamps of the screens 1..6 (index 0 unused), the shared counter and
// the time of the last switch in hundredths of a second since midnight.
extern int screenStamps[7];
extern int stampCounter;
extern int64_t lastSwitchTime;
// Forgets the stamps and the last-switch time (a new run; tests).
void ResetDispatchState();

}  // namespace qu
