#pragma once
// What the shape editing tools draw over the picture: outlines of selected and bare shapes,
// anchors and the handles of selected segments, in the marker colours of the shape settings
// or, for the feedback of a drag, in black XOR (drawn twice, nothing is left).
#include <cstdint>

#include "base/geometry.h"
#include "shape/shape_node.h"

struct picture;
struct GrafPort;

enum : int16_t { marker_handle = 1, marker_anchor = 2, marker_selected_anchor = 3 };

// Draws in the picture's window, clipped to its view, in a colour or in black XOR; gives the
// port, pen and clip back at the end of its scope.
class overlay_pen {
public:
    overlay_pen(picture* p, bool xor_mode);
    ~overlay_pen();
    overlay_pen(const overlay_pen&) = delete;
    overlay_pen& operator=(const overlay_pen&) = delete;
    bool ok() const { return ok_; }
    void colour(uint32_t rgb);

private:
    bool ok_;
    bool xor_ = false;
    GrafPort* saved_ = nullptr;
};

// The document window's redraw of the shape layer.
void draw_shape_outlines(picture* p);
// The segment that leaves `point`, ending at `next`'s anchor.
void draw_segment(picture* p, const control_point* point, const control_point* next, bool xor_mode);
// The anchor's handles (the one entering it from `previous`, when given, and its own) and the
// anchor marker.
void draw_point_handles(picture* p, const control_point* point, const control_point* previous, bool xor_mode);
void draw_marker(picture* p, FixedPoint at, int16_t kind, bool xor_mode);
// A shape's segments and handles in XOR (the feedback of a change to it).
void draw_shape_feedback(picture* p, shape_node* s);
