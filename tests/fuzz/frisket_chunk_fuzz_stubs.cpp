// What the frisket chunk reader's fuzz build leaves out: the beep and the tile pool.
#include <cstdint>

void SysBeep(int16_t) {}
bool make_memory_available(int32_t) { return false; }
int32_t release_tile_memory(int32_t) { return 0; }
