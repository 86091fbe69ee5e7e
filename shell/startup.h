// The program's entry: module start-up, command line, home directory.
#pragma once

namespace qu {
int ProgramMain(int argc, char** argv);
}
