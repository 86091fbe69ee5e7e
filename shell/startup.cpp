#include "shell/startup.h"

namespace qu {
int ProgramMain(int, char**) { return 0; }
}  // namespace qu
