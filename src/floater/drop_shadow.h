#pragma once
// The drop shadow: a black floater whose coverage is the floater's own blurred by an
// elliptical box kernel and moved by an offset, grouped beneath the floater. Works on image
// floaters, shapes (turned into floaters first) and every member of a group; its settings are
// kept while the program runs and recorded as `create_drop_shadow`.
#include <cstdint>
#include <vector>

#include "script/handler.h"

struct cruiser;
struct picture;

constexpr uint16_t drop_shadow_command = 130;

struct drop_shadow_settings {
    int16_t x_offset = 5;
    int16_t y_offset = 7;
    uint16_t opacity = 40960;  // of 65535
    float radius = 10.0f;      // half the long axis, pixels
    float angle = 2.0f;        // of the long axis, radians
    float thinness = 0.45f;    // short axis / long axis
    uint8_t collapse = 0;      // the shadow and the floater merged afterwards
};
drop_shadow_settings& drop_shadow_params();
void reset_drop_shadow();

// The kernel: per row dy (first_row..last_row) the inclusive span start..end of dx; a row
// with end < start is empty. `count` is the number of offsets.
struct shadow_kernel {
    int32_t first_row = 0, last_row = -1;
    int32_t leftmost = 0, rightmost = -1;
    std::vector<int32_t> start, end;
    int64_t count = 0;
};
shadow_kernel build_shadow_kernel(double radius, double angle, double thinness);

// The shadow picture's fourth bytes replaced by their mean over the kernel (rows outside clamped,
// columns outside empty); false when the buffers cannot be had or the user cancels.
bool blur_shadow(picture* shadow, const shadow_kernel& kernel);

// Menu 173 item 1: dialog 161, then the shadows as one undo step, recorded.
void do_drop_shadow();
// Dialog 161 with the settings; true (and the settings stored) on OK.
bool drop_shadow_dialog();
// The shadows of the node (see above), within a new object undo record when begin_undo is
// set; false when one could not be made.
bool create_drop_shadow_floaters(cruiser* node, bool begin_undo);
bool make_drop_shadow(picture* floater);

void record_drop_shadow();
bool create_drop_shadow_handler(int16_t op, script_session* s, script_record_header* h, void* arg,
                                uint8_t variant);
