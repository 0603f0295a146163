#include "selection/mask_color.h"

#include "picture/display/blitters.h"

namespace {
uint32_t current_mask_color = 0x00FF0000;
}

uint32_t mask_color() { return current_mask_color; }

// The display's overlay reads the same value.
void store_mask_color(uint32_t rgb) {
    current_mask_color = rgb & 0x00FFFFFFu;
    blitter_state.mask_overlay_color = current_mask_color;
}
