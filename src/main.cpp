// Tessaro: the entry point. The shell's start-up takes over from here.
#include <cstdio>

int main() {
    std::fputs("Tessaro: the application shell is not built yet.\n", stderr);
    return 0;
}
