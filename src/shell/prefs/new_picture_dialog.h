#pragma once
// File > New: the dialog that asks for the size, resolution and paper colour of a new picture,
// remembering its last confirmed settings as 'NEWP' 0 in the preferences file.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"

// The remembered settings in memory (the resource holds them in this order, 22 bytes).
struct new_picture_defaults {
    Fixed width = 0;   // in the width unit
    Fixed height = 0;  // in the height unit
    int16_t width_unit = 1, height_unit = 1;
    Fixed resolution = 0;  // pixels per inch
    int16_t resolution_unit = 1;
    uint32_t paper_colour = 0xFFFFFF;
};
constexpr int32_t new_picture_defaults_size = 22;

// 'NEWP' 0 from the preferences file; false when there is none or it is too short.
bool load_new_picture_defaults(new_picture_defaults* out);
// Replaces 'NEWP' 0 in the preferences file; false when nothing was stored.
bool store_new_picture_defaults(const new_picture_defaults& d);

// The memory read-out for a size in pixels: "Memory needed: 2M" and so on; false (the text
// alone, OK to be inactive) when a side is above 32767 pixels.
bool new_picture_memory_text(double width, double height, Str255 out);
// Appends a byte count as the read-outs show it: kilobytes (string 83) below 1,048,576 bytes,
// megabytes (string 84) from there, each rounded up.
void append_memory_size(uint64_t bytes, Str255 out);

// Runs the dialog. True when confirmed, with all nine values written; false on Cancel or when
// the dialog cannot be loaded, the values unchanged.
bool new_picture_dialog(int16_t* width, int16_t* height, double* resolution, int16_t* width_unit,
                        int16_t* height_unit, int16_t* resolution_unit, uint32_t* paper_colour,
                        uint8_t* movie, int16_t* frames);

// User items: the paper colour swatch (16) and the two group boxes (17, 19).
void draw_new_picture_item(DialogPtr dialog, int16_t item);

// The new-picture settings: what File > New keeps for the session and offers the next time,
// and what the `new` and `new_3` commands play into.
struct new_picture_session {
    int16_t width = 640, height = 480;
    double resolution = 75.0;
    int16_t width_unit = 2, height_unit = 2, resolution_unit = 1;
    uint32_t paper_colour = 0xFFFFFF;
    uint8_t movie = 0;
    int16_t frames = 1;
};
new_picture_session& new_picture_session_values();
void reset_new_picture_session();

// File > New: the dialog, then a new untitled picture in its window (or, with the movie choice,
// a frame stack), recorded as `new_3`. False when cancelled or nothing could be made.
bool file_new_command();
