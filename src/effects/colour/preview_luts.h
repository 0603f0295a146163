#pragma once
// The four 256-byte lookup tables of the effect previews, in one 1,024-byte block.
#include <cstdint>

struct preview_luts_state {
    uint8_t* block = nullptr;  // table k at block + 256 k
};
preview_luts_state& preview_luts();
void reset_preview_luts();

void alloc_preview_luts();
// The fourth table becomes the identity and is copied into the other three.
void init_preview_luts();
