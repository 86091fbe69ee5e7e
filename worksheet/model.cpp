// Program-wide worksheet state.
#include "worksheet/model.h"

namespace qu {

uint8_t screenStatus = 0;
bool errorShown = false;
int activeScreen = 0;
bool fourthBlockOption = false;
bool extendedOptions = false;
int currentBlock = 0;
int currentField = 0;
Clipboard clipboard;

}  // namespace qu
