#pragma once
// Image warp: the target bent by circular displacement fields, each pushing the content along
// a drag made on the dialog's preview, composed in the order they were made. Every pixel of
// the area takes its colour, bilinearly, from where the fields map it to in the unwarped
// image that the undo record keeps.
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t image_warp_command_id = 113;

struct warp_field {
    list_node links;
    int16_t type = 0;  // 0 linear, 1 smooth, 2 dome
    double x = 0, y = 0, radius = 0, radius_sq = 0, inv_radius = 0, inv_radius_sq = 0, dx = 0, dy = 0;
};

// The target mapped onto the unit square, y upwards, the longer side spanning 1.
struct warp_frame {
    double x0 = 0, x1 = 1, y_low = 0, y_high = 1, span_x = 1, span_y = 1;
};
warp_frame warp_frame_of(int32_t width, int32_t height);

struct image_warp_settings {
    double strength = 0.5;  // at least 0.001
    int16_t type = 1;
};
image_warp_settings& image_warp_state();
void reset_image_warp();

list_node* warp_field_list();
warp_field* first_field();
warp_field* next_field(warp_field* f);
void free_warp_fields();

// A zeroed field from values with 30 fraction bits (the radius unsigned: it reaches 3.0);
// null when memory is short. The caller sets the type and links it.
warp_field* new_warp_field(int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t radius);
void append_warp_field(warp_field* f);
// A value as 30 fraction bits, truncated and held inside the field's word.
int32_t to_fixed30(double v);
uint32_t radius_to_fixed30(double v);

// False when the point lies outside the field (or the type has no profile), else the
// weighted displacement.
bool field_displacement(const warp_field& f, double px, double py, double* dx, double* dy);
// Every field in list order, each on the point the ones before it moved; true when any applied.
bool warp_point(double px, double py, double* x, double* y);

// Menu 170 item 8 with 0 (the dialog first); 1 from a played record. The fields are freed
// on every way out.
void do_image_warp(int16_t from_playback);
// Dialog 148 over the target's rectangle; true for OK, the fields on the list.
bool image_warp_dialog(picture* target, const Rect& rect);
void record_image_warp();
bool image_warp(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
