/*
 * Draws path outlines, anchors and Bezier handles over a picture in its window. Redraw walks the
 * shapes recursively through draw_path, while drag feedback walks one shape's paths in XOR; both
 * end in draw_segment and draw_point_handles. Each of those opens an overlay_pen for its own
 * scope, and the helpers beneath them draw with the port, clip and pen mode it has set. Points
 * stay in image coordinates until window_of converts them.
 */
#include "shape/shape_outlines.h"

#include "picture/tiles/picture.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "shape/bezier_flatten.h"
#include "shape/point_selection.h"
#include "shape/shape_defaults.h"
#include "picture/display/view_geometry.h"

namespace {

constexpr Fixed one = 65536;

}  // namespace

// Without a picture or port nothing is changed, and the destructor skips its work too. The old
// port is saved before SetPort, because the clip and pen calls after it act on the current port.
overlay_pen::overlay_pen(picture* p, bool xor_mode) : ok_(p && p->port) {
    if (!ok_) return;
    GetPort(&saved_);
    SetPort(p->port);
    Rect clip = p->view.view_rect;
    ClipRect(&clip);
    PenNormal();
    if (xor_mode) PenMode(patXor);
    xor_ = xor_mode;
}

overlay_pen::~overlay_pen() {
    if (!ok_) return;
    colour(0);
    PenNormal();
    // The clip is opened to the full 16-bit coordinate range, not set back to an earlier
    // rectangle. This and the pen reset must precede SetPort, or they would hit the saved port
    // instead.
    Rect all{-32768, -32768, 32767, 32767};
    ClipRect(&all);
    SetPort(saved_);
}

// XOR forces black whatever colour is asked for, so callers need not test the mode.
void overlay_pen::colour(uint32_t rgb) {
    const RGBColor c = rgb_of32(xor_ ? 0 : rgb);
    RGBForeColor(&c);
}

namespace {

// Rounds to the nearest pixel with halves going up: 10.5 is 0xA8000, adding 0x8000 gives 0xB0000,
// and the shift leaves 11.
int16_t rounded(Fixed v) { return int16_t((v + 0x8000) >> 16); }

FixedPoint window_of(const picture* p, Fixed x, Fixed y) {
    FixedPoint w{};
    image_to_window_fixed(p, {x, y}, &w);
    return w;
}

// The four points are converted to window coordinates before flattening, so the curve is divided
// at the size it appears on screen. Of next only the anchor is read, which is why a closing copy
// serves as well as a real point.
void segment_lines(picture* p, const control_point* point, const control_point* next) {
    flatten_bezier(window_of(p, point->x, point->y), window_of(p, point->c1x, point->c1y),
                   window_of(p, point->c2x, point->c2y), window_of(p, next->x, next->y), one);
    const FixedPoint* pts = flatten_output();
    const int n = flatten_count();
    if (n > 0) MoveTo(rounded(pts[0].x), rounded(pts[0].y));
    for (int i = 1; i < n; ++i) LineTo(rounded(pts[i].x), rounded(pts[i].y));
    end_flatten_segment();
}

// Takes the whole part, unlike rounded: 10.75 gives 10 here and 11 there. Point stores the
// vertical coordinate first.
Point window_pixel(const picture* p, Fixed x, Fixed y) {
    FixedPoint w = window_of(p, x, y);
    return Point{int16_t(w.y >> 16), int16_t(w.x >> 16)};
}

// Uses the caller's pen, because a second overlay_pen would reset the pen mode and open the clip
// when it ended, in the middle of the caller's drawing.
void marker_shape(picture* p, FixedPoint at, int16_t kind, bool xor_mode, overlay_pen& pen) {
    const shape_settings& settings = current_shape_settings();
    const bool large = settings.flags & settings_large_markers;
    if (!large) {
        const Fixed half = view_image_scale(p) / 2;
        at.x += half;
        at.y += half;
    }
    const Point c = window_pixel(p, at.x, at.y);
    // Right and bottom edges are exclusive, so small markers are 4 pixels wide: a centre at 100
    // spans 98 to 102. Large handles are 5 wide and large anchors 7, odd sizes with a true centre
    // pixel.
    int16_t lo = -2, hi = 2;
    if (large) {
        lo = kind == marker_handle ? -2 : -3;
        hi = kind == marker_handle ? 3 : 4;
    }
    const Rect r{int16_t(c.v + lo), int16_t(c.h + lo), int16_t(c.v + hi), int16_t(c.h + hi)};
    switch (kind) {
    case marker_handle:
        pen.colour(settings.marker_c);
        PaintOval(&r);
        break;
    case marker_anchor:
        // Erasing in XOR mode would destroy the pixels that the second drawing has to bring back.
        if (!xor_mode) EraseRect(&r);
        pen.colour(settings.marker_a);
        FrameRect(&r);
        break;
    default:
        pen.colour(settings.marker_b);
        PaintRect(&r);
        break;
    }
}

void handles_of(picture* p, const control_point* point, const control_point* previous, bool xor_mode,
                overlay_pen& pen) {
    const shape_settings& settings = current_shape_settings();
    const Point anchor = window_pixel(p, point->x, point->y);
    auto handle = [&](Fixed x, Fixed y) {
        const Point h = window_pixel(p, x, y);
        // A handle on the same window pixel as its anchor is left out, as with the controls of a
        // straight segment.
        if (h == anchor) return;
        pen.colour(settings.marker_c);
        MoveTo(anchor.h, anchor.v);
        LineTo(h.h, h.v);
        marker_shape(p, {x, y}, marker_handle, xor_mode, pen);
    };
    // The entering handle is the second control of the previous point's segment, so that point's
    // flag decides whether it shows.
    if (previous && (previous->flags & point_segment_selected)) handle(previous->c2x, previous->c2y);
    if (point->flags & point_segment_selected) handle(point->c1x, point->c1y);
    marker_shape(p, {point->x, point->y}, (point->flags & point_selected) ? marker_selected_anchor : marker_anchor,
                 xor_mode, pen);
}

// The loop stops before the last point, whose segment exists only in a closed path and ends on
// record n. With four points it draws segments 0 to 2, then the one from point 3 to record 4.
// Children take over the selected and bare state of the outermost shape.
void draw_path(picture* p, shape_node* node, bool selected, bool bare) {
    const control_point* pts = shape_points(node);
    const int16_t n = pts ? node->point_count : 0;
    const bool closed = shape_is_closed(node);
    for (int16_t i = 0; i + 1 < n; ++i) {
        if (selected || bare) draw_segment(p, &pts[i], &pts[i + 1], false);
        if (selected) draw_point_handles(p, &pts[i], i > 0 ? &pts[i - 1] : (closed ? &pts[n - 1] : nullptr), false);
    }
    if (closed && n > 0 && (selected || bare)) draw_segment(p, &pts[n - 1], &pts[n], false);
    if (selected && n > 0) draw_point_handles(p, &pts[n - 1], n > 1 ? &pts[n - 2] : nullptr, false);
    // The child list is circular and ends on its own head; a null next means there is nothing to
    // walk.
    list_node* head = &node->node.children;
    if (head->next)
        for (list_node* c = head->next; c != head; c = c->next) draw_path(p, shape_of_link(c), selected, bare);
}

}  // namespace

void draw_segment(picture* p, const control_point* point, const control_point* next, bool xor_mode) {
    overlay_pen pen(p, xor_mode);
    if (!pen.ok()) return;
    pen.colour(current_shape_settings().marker_a);
    segment_lines(p, point, next);
}

void draw_point_handles(picture* p, const control_point* point, const control_point* previous, bool xor_mode) {
    overlay_pen pen(p, xor_mode);
    if (pen.ok()) handles_of(p, point, previous, xor_mode, pen);
}

void draw_marker(picture* p, FixedPoint at, int16_t kind, bool xor_mode) {
    overlay_pen pen(p, xor_mode);
    if (pen.ok()) marker_shape(p, at, kind, xor_mode, pen);
}

void draw_shape_outlines(picture* p) {
    if (!p || !p->port) return;
    for_each_shape_in_list(&p->node.children, [p](shape_node* s) {
        // A bare shape has no fill and no stroke of non-zero width, so its outline is drawn even
        // when it is not selected.
        const bool bare = !(s->shape_flags & shape_filled) && !((s->shape_flags & shape_stroked) && s->stroke_width);
        draw_path(p, s, s->node.selected != 0, bare);
    });
}

// A second call removes the drawing only if points, flags and view are unchanged, so erase before
// altering the shape.
void draw_shape_feedback(picture* p, shape_node* s) {
    for_each_path_of(s, [p](shape_node* node) {
        const control_point* pts = shape_points(node);
        const int16_t n = pts ? node->point_count : 0;
        const bool closed = shape_is_closed(node);
        for (int16_t i = 0; i < n; ++i) {
            // For the last point, i + 1 is record n, which the point block always holds beyond its
            // n points.
            if (pts[i].flags & point_segment_mask) draw_segment(p, &pts[i], &pts[i + 1], true);
            draw_point_handles(p, &pts[i], i > 0 ? &pts[i - 1] : (closed ? &pts[n - 1] : nullptr), true);
        }
    });
}
