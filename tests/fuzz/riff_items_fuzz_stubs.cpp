// What the native item reader's fuzz build leaves out beside the shape reader's stand-ins:
// the beep and the tile pool.
#include <cstdint>

void SysBeep(int16_t) {}
int32_t release_tile_memory(int32_t) { return 0; }
