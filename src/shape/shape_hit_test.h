#pragma once
// What lies under the mouse for the shape editing tools: an anchor or a shown handle, a
// segment with its curve parameter, a filled shape; and the window areas of shapes. The
// tolerances follow the view: s = picture pixels per window pixel.
#include <cstdint>

#include "base/geometry.h"
#include "shape/shape_node.h"

struct picture;

enum : int16_t { hit_anchor = 1, hit_first_control = 2, hit_second_control = 3 };

struct point_hit_record {
    uint8_t found = 0;
    int16_t kind = 0;
    int16_t index = 0;
    shape_node* shape = nullptr;
    FixedPoint mouse{};
};
struct segment_hit_record {
    shape_node* shape = nullptr;  // the top shape
    shape_node* node = nullptr;   // the shape or child path hit
    int16_t index = 0;
    Fixed t = 0;
};
const point_hit_record& last_point_hit();
const segment_hit_record& last_segment_hit();

// |dx| < 3 s and |dy| < 3 s.
bool point_hit(const picture* p, FixedPoint mouse, FixedPoint target);
// Top-most node first, anchors before handles; handles only of selected segments.
bool hit_point_or_handle(picture* p, FixedPoint mouse);
// Bottom-most first, hidden shapes skipped; the node holding the anchor (a child path too).
bool find_anchor_at(picture* p, FixedPoint mouse, shape_node** shape, int16_t* index);
// Bottom-most first; nested walks the shape as the control-point tool does.
bool find_segment_at(picture* p, FixedPoint mouse, Fixed tolerance, bool nested);
shape_node* find_filled_shape_at(picture* p, FixedPoint mouse);

// The window area of a shape and its handles, grown by 4; true when there is none.
bool shape_window_rect(picture* p, shape_node* s, Rect* r);
void invalidate_shape(picture* p, shape_node* s);
void invalidate_all_shapes(picture* p);

// The control-point tool, or the command key with tools 9, 11, 13 and 14.
bool is_shape_edit_mode(uint16_t modifiers);
