#pragma once
// Drawing a picture into its window, tile by tile, at the view's zoom.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct picture;

// What the drawing reads from the rest of the program. Main thread only.
struct display_state {
    bool tracing_view_on = false;
    bool clone_source_active = false;
    picture* clone_source = nullptr;
    picture* brush_sample = nullptr;    // the brush preview's sample picture
    bool text_tool_editing = false;     // the text tool is current and editing text
    bool overlay_half_strength = false; // the mask overlay at half strength
    uint32_t view_background_color = 0x00606060;
};
display_state& display();
void reset_display_state();

// Draws rect (picture pixels; null: the whole picture) of the picture into its port. With a
// pending region the draw may stop early when the user acts; the window areas of the tiles
// not drawn are added to the region and the result is true.
bool draw_picture(picture* p, const Rect* rect, RgnHandle pending);
// The same for a rotated view.
bool draw_rotated_picture(picture* p, const Rect* rect, RgnHandle pending);
// Frees the rotated view's band buffer (kept between draws), for tests.
void reset_rotated_band();
// The picture rectangle the view's picture area shows.
void visible_image_rect(const picture* p, Rect* out);
// Whether a queued press or key (a space only while text is edited) should stop a redraw.
// Queued space key-downs are taken out of the queue.
bool drawing_interrupted();
// Every step-th pixel of every step-th row of a 120 x 120 tile, packed (120 / step) square.
void subsample_tile(const uint32_t* tile, uint32_t* destination, int16_t step);
// destination[i] = blend_rgb_dithered(destination[i], source[i], weight).
void blend_pixel_run(uint32_t* destination, const uint32_t* source, int32_t count, uint16_t weight);
