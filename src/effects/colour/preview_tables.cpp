#include "effects/colour/preview_tables.h"

#include <cstring>
#include <initializer_list>

#include "picture/display/blitters.h"
#include "platform/core/memory.h"

uint8_t* preview_red_table = nullptr;
uint8_t* preview_green_table = nullptr;
uint8_t* preview_blue_table = nullptr;
uint8_t* preview_mask_table = nullptr;
uint8_t preview_identity = 1;

namespace {
uint8_t* block = nullptr;
}

void alloc_preview_tables() {
    if (!block) block = reinterpret_cast<uint8_t*>(NewPtrClear(1024));
    if (!block) return;
    preview_red_table = block;
    preview_green_table = block + 256;
    preview_blue_table = block + 512;
    preview_mask_table = block + 768;
    blitter_state.preview_lut_red = preview_red_table;
    blitter_state.preview_lut_green = preview_green_table;
    blitter_state.preview_lut_blue = preview_blue_table;
    blitter_state.preview_lut_mask = preview_mask_table;
}

void set_preview_identity() {
    if (block) {
        for (int i = 0; i < 256; ++i) preview_mask_table[i] = uint8_t(i);
        for (uint8_t* t : {preview_red_table, preview_green_table, preview_blue_table})
            std::memcpy(t, preview_mask_table, 256);
    }
    preview_identity = 1;
}

void preview_map_row_rgb(const uint32_t* source, uint32_t* destination, int32_t count) {
    if (!block) return;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = source[i];
        destination[i] = (destination[i] & 0xFF000000u) | uint32_t(preview_red_table[(p >> 16) & 0xFF]) << 16 |
                         uint32_t(preview_green_table[(p >> 8) & 0xFF]) << 8 | preview_blue_table[p & 0xFF];
    }
}

void preview_map_row_mask(const uint32_t* source, uint32_t* destination, int32_t count) {
    if (!block) return;
    for (int32_t i = 0; i < count; ++i)
        destination[i] = (destination[i] & 0x00FFFFFFu) | uint32_t(preview_mask_table[source[i] >> 24]) << 24;
}

void reset_preview_tables() {
    if (block) DisposePtr(reinterpret_cast<Ptr>(block));
    block = nullptr;
    preview_red_table = preview_green_table = preview_blue_table = preview_mask_table = nullptr;
    preview_identity = 1;
    reset_blitter_state();
}
