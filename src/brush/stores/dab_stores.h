#pragma once
// The dab stores: lay one built dab mask into a picture at an integer point, tile by tile,
// saving every tile for undo before it changes and handing each run to the installed row
// kernel through the installed tile walker. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

struct dab_store_state {
    uint8_t undo_switch = 0;        // the stroke saves undo
    picture* undo_owner = nullptr;  // the document whose record saves a floater's tiles
    uint8_t brush_sample = 0;       // the brush sample is being painted
    uint8_t tile_failed = 0;        // a tile could not be had since the stroke began
    Fixed direction = 100 << 16;    // stroke direction; 100.0: none yet
    Fixed dab_size = 20 << 16;
    Fixed store_pressure = 0;       // the point's pressure x 10.0 while stroke_pressure_store is set
    int16_t grain_offset_h = 0;
    int16_t grain_offset_v = 0;
    uint8_t trailing_source = 0;    // the clone source trails the brush by trailing_distance
    Fixed trailing_distance = 0;    // 16.16 pixels
};
dab_store_state& dab_stores();
void reset_dab_stores();

// Lays `mask` (a dab_mask record) with its hot spot at (v, h) into `target` through the
// store installed by the kernel selection; no store installed: nothing.
void run_current_dab_store(const char* mask, int16_t v, int16_t h, picture* target);

// The stores, for callers that choose one themselves.
void pen_store(const char* mask, int16_t v, int16_t h, picture* target);
void pen_store_wet(const char* mask, int16_t v, int16_t h, picture* target);
// Cloning (methods 11-14 and 18): the clone source under the dab, through the clone walkers.
// A source area larger than the clone buffer: message 24 and no paint.
void pen_store_clone(const char* mask, int16_t v, int16_t h, picture* target);
// Smearing (methods 17, 25-27) along the stroke direction; nothing before it has one.
void pen_store_smear(const char* mask, int16_t v, int16_t h, picture* target);
// The self-painting stores of the three key commands: grain noise; a mix with the pixels
// before and behind along the stroke; a pull toward the clone source mixed along the stroke.
void pen_store_alt_1(const char* mask, int16_t v, int16_t h, picture* target);
void pen_store_alt_2(const char* mask, int16_t v, int16_t h, picture* target);
void pen_store_alt_3(const char* mask, int16_t v, int16_t h, picture* target);
