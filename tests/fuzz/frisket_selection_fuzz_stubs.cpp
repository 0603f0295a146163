// What the frisket_selection fuzz build leaves out beside the script stubs: the beep, the tile
// pool's release, and the library and menu look-ups of the text printer.
#include <cstdint>

#include "script/library.h"
#include "script/neighbours.h"

void SysBeep(int16_t) {}
int32_t release_tile_memory(int32_t) { return 0; }
uint32_t script_library_size(int16_t) { return 0; }
uint16_t menu_item_count(int16_t, unsigned char* name) {
    if (name) name[0] = 0;
    return 0;
}
