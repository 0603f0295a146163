// Tessaro: the entry point. The shell's start-up takes over from here.
#include "shell/startup/entry.h"

int main(int argc, char** argv) { return tessaro_main(argc, argv); }
