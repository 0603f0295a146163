#pragma once
// The captured brush: a grey coverage image taken from the picture under the selection (dark
// paints, light does not), sampled by captured dabs (dab type 3) and stored with brush variants
// as a 'PPIC' resource. Main thread only.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

constexpr uint16_t id_capture_brush = 124;

struct captured_brush_state {
    Handle captured_brush = nullptr;  // height rows of width bytes, or null
    int16_t captured_brush_width = 0;
    int16_t captured_brush_height = 0;
};
captured_brush_state& captured_brush();

// Takes the canvas under a non-floating selection as the image, makes the pen a captured dab,
// rebuilds and records command 124. Nothing without a picture or such a selection.
void do_capture_brush();
bool capture_brush(int16_t op, script_session* script, script_record_header* header, void* arg,
                   uint8_t variant);

void clear_captured_brush();
// 'PPIC' `id` of the open brush-variant library; nothing when it is missing, empty or holds
// fewer bytes than its rows x columns.
void load_captured_brush(int16_t id);
// 20 + width x height bytes in the 'PPIC' layout (host order), or null.
Handle pack_captured_brush();
// Bilinear coverage at a 16.16 position in image pixels; an image one pixel wide or high
// samples its one column or row. 0 without an image.
uint8_t sample_captured_brush(Fixed x, Fixed y);
