#pragma once
// The dab stores: lay one built dab mask into a picture at an integer point, tile by tile,
// saving every tile for undo before it changes and handing each run to the installed row
// kernel through the installed tile walker. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

struct dab_store_state {
    uint8_t undo_switch = 0;        // the stroke saves undo
    uint8_t brush_sample = 0;       // the brush sample is being painted
    uint8_t tile_failed = 0;        // a tile could not be had since the stroke began
    Fixed direction = 100 << 16;    // stroke direction; 100.0: none yet
    Fixed dab_size = 20 << 16;
    int16_t grain_offset_h = 0;
    int16_t grain_offset_v = 0;
};
dab_store_state& dab_stores();
void reset_dab_stores();

// Lays `mask` (a dab_mask record) with its hot spot at (v, h) into `target` through the
// store installed by the kernel selection. Stores without a routine here paint nothing.
void run_current_dab_store(const char* mask, int16_t v, int16_t h, picture* target);

// The plain and wet stores, for callers that choose one themselves.
void pen_store(const char* mask, int16_t v, int16_t h, picture* target);
void pen_store_wet(const char* mask, int16_t v, int16_t h, picture* target);
