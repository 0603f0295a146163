/*
 * Keeps one zeroed 1,024-byte block of four preview tables, which is allocated once, filled with
 * the identity on request and freed by the reset.
 */
#include "effects/colour/preview_luts.h"

#include <cstring>

#include "platform/core/memory.h"

namespace {
preview_luts_state state;
}

preview_luts_state& preview_luts() { return state; }

void reset_preview_luts() {
    if (state.block) DisposePtr(reinterpret_cast<Ptr>(state.block));
    state = preview_luts_state{};
}

void alloc_preview_luts() {
    if (!state.block) state.block = reinterpret_cast<uint8_t*>(NewPtrClear(1024));
}

void init_preview_luts() {
    // Without a block, as after a failed allocation, nothing is filled.
    if (!state.block) return;
    uint8_t* fourth = state.block + 768;
    for (int i = 0; i < 256; ++i) fourth[i] = uint8_t(i);
    for (int k = 0; k < 3; ++k) std::memcpy(state.block + 256 * k, fourth, 256);
}
