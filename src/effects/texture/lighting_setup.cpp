/*
 * Keeps one shared record of the open lighting library and the default lighting values, and fills
 * it on request.
 */
#include "effects/texture/lighting_setup.h"

#include "materials/library_files.h"

namespace {
lighting_setup_state state;
}

lighting_setup_state& lighting_setup() { return state; }
void reset_lighting_setup() { state = lighting_setup_state{}; }

bool open_lighting_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_library_file(name, volume, 312);
    // The stored reference changes only after a successful open, so a failure keeps the earlier
    // library.
    if (ref == -1) return false;
    state.lighting_library = ref;
    return true;
}

void init_lighting_defaults() {
    state.light_count = 0;
    const Fixed three_tenths = 0x4CCD;  // 0.3
    state.defaults[0] = state.defaults[1] = state.defaults[2] = three_tenths;
    state.defaults[3] = 0x10000;
}
