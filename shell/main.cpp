#include "shell/startup.h"

int main(int argc, char** argv) { return qu::ProgramMain(argc, argv); }
