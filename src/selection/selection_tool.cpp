#include "selection/selection_tool.h"

#include <algorithm>
#include <cstdlib>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "selection/floater_adjuster.h"
#include "selection/frisket_commands.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "shape/shape_conversion.h"
#include "shape/shape_creation.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/rulers.h"
#include "ui/current_document.h"

namespace {

constexpr uint32_t crawl_ticks = 4;
constexpr int oval_points = 51;
constexpr Fixed oval_step = 8235;  // about 2 pi / 50 in 16.16 radians
constexpr uint16_t ellipse_undo_command = 239;

struct oval_feedback {
    bool drawn = false;
    Rect rect{};
} oval;

// The drag's rectangle from anchor to q, grown by d so that the pixel under the pointer is
// in, held to the picture.
Rect drag_rect(const picture* p, Point anchor, Point q, bool square, int16_t s) {
    Rect r;
    if (square)
        square_drag_corner(anchor, q, &r, Rect{0, 0, p->height, p->width}, s);
    else
        Pt2Rect(anchor, q, &r);
    r.bottom = int16_t(std::min<int32_t>(r.bottom + s, p->height));
    r.right = int16_t(std::min<int32_t>(r.right + s, p->width));
    r.top = std::max<int16_t>(r.top, 0);
    r.left = std::max<int16_t>(r.left, 0);
    return r;
}

// Shows the rectangle in the read-outs as the drag goes, `selected` set for that call.
void refresh_while_dragging(picture* p) {
    uint8_t was = p->node.selected;
    p->node.selected = 1;
    refresh_selection_readouts(1);
    p->node.selected = was;
}

void xor_oval(picture* p, const Rect& r) {
    picture_area_drawing drawing(p);
    PenMode(patXor);
    const Fixed s = view_image_scale(p);
    const Fixed cx = Fixed((uint32_t(r.left) + uint32_t(r.right)) << 15);
    const Fixed cy = Fixed((uint32_t(r.top) + uint32_t(r.bottom)) << 15);
    const Fixed rx = Fixed(uint32_t(r.right - r.left) << 15) - s, ry = Fixed(uint32_t(r.bottom - r.top) << 15) - s;
    for (int i = 0; i < oval_points; ++i) {
        Fixed a = Fixed(i) * oval_step;
        // Fract (2.30) times 16.16 gives 16.16 after the 30-bit shift.
        FixedPoint at{cx + Fixed((int64_t(rx) * FracCos(a)) >> 30), cy + Fixed((int64_t(ry) * FracSin(a)) >> 30)};
        Point w;
        image_fixed_to_window_pt(p, at, &w);
        if (i == 0)
            MoveTo(w.h, w.v);
        else
            LineTo(w.h, w.v);
    }
}

// Steps 7.1 to 7.7 of a drag: follows the mouse until the button is up, with `feedback`
// drawing each new rectangle; returns when released.
template <typename Feedback>
void follow_drag(picture* p, Point anchor, Point previous, bool square, bool rebuild_first, Feedback&& feedback) {
    uint32_t last_crawl = TickCount();
    bool first = rebuild_first;
    // One pass at least: a press whose release is already queued still reaches the pointer's
    // last place (a click there selects less than the threshold, so nothing).
    do {
        Point m;
        GetMouse(&m);
        if (snapping_to_guides(p)) snap_to_guides(p, &m);
        Point q;
        window_to_image_pt(p, m, &q);
        const int16_t s = zoom_pixel_step(p);
        pin_point_to_picture(p, &anchor, s);
        pin_point_to_picture(p, &q, s);
        if (!first && q == previous) {
            if (TickCount() - last_crawl >= crawl_ticks) {
                last_crawl = TickCount();
                feedback(false);
            }
            continue;  // to the loop's test
        }
        first = false;
        previous = q;
        p->node.bounds = drag_rect(p, anchor, q, square, s);
        update_selection_window_rect(p);
        feedback(true);
        refresh_while_dragging(p);
    } while (StillDown());
}

// The press's window port made current for the drag, its old one put back at the end.
class drag_port {
public:
    explicit drag_port(picture* p) {
        GetPort(&saved_);
        SetPort(p->port);
    }
    ~drag_port() { SetPort(saved_); }
    drag_port(const drag_port&) = delete;
    drag_port& operator=(const drag_port&) = delete;

private:
    GrafPtr saved_ = nullptr;
};

// A new drag starts as a square of one picture pixel at the press.
void start_window_rect(picture* p, Point where) {
    const int16_t k = zoom_magnification(p);
    p->selection_window_rect = Rect{where.v, where.h, int16_t(where.v + k), int16_t(where.h + k)};
}

}  // namespace

void square_drag_corner(Point anchor, Point mouse, Rect* r, const Rect& limits, int16_t m) {
    if (!r) return;
    int32_t dh = mouse.h - anchor.h, dv = mouse.v - anchor.v;
    // Each side no longer than the room toward the limit in the drag's direction.
    int32_t room_h = dh < 0 ? anchor.h - limits.left : limits.right - m - anchor.h;
    int32_t room_v = dv < 0 ? anchor.v - limits.top : limits.bottom - m - anchor.v;
    int32_t side = std::min(std::min(std::abs(dh), std::max(room_h, 0)), std::min(std::abs(dv), std::max(room_v, 0)));
    if (dh < 0) {
        r->left = int16_t(anchor.h - side);
        r->right = anchor.h;
    } else {
        r->left = anchor.h;
        r->right = int16_t(anchor.h + side);
    }
    if (dv < 0) {
        r->top = int16_t(anchor.v - side);
        r->bottom = anchor.v;
    } else {
        r->top = anchor.v;
        r->bottom = int16_t(anchor.v + side);
    }
}

void draw_oval_feedback(const Rect& r, bool erase_only) {
    picture* p = current_picture;
    if (!p || !p->port) return;
    if (oval.drawn) xor_oval(p, oval.rect);
    oval.drawn = false;
    if (erase_only) return;
    xor_oval(p, r);
    oval = oval_feedback{true, r};
}

int16_t track_selection_tool(EventRecord* event) {
    picture* p = current_picture;
    if (!p || !p->port || !event) return 0;
    drag_port port(p);
    Point pixel;
    window_to_image_pt(p, event->where, &pixel);
    Rect old_window = p->selection_window_rect;
    InsetRect(&old_window, -2, -2);
    draw_marquee(true);

    bool is_rect = false, is_floating = false, hit_rect = false, hit_floating = false;
    const bool any = get_selection_kind(p, &is_rect, &is_floating);
    const bool inside = any && point_in_selection(p, event->where, &hit_rect, &hit_floating);
    const bool adjust = any && is_rect && !is_floating && (event->modifiers & cmdKey);
    Point anchor = pixel;
    if (adjust) {
        // The edge nearer the press moves; the other is the anchor.
        const Rect& b = p->node.bounds;
        anchor.h = std::abs(pixel.h - b.left) < std::abs(pixel.h - (b.right - 1)) ? int16_t(b.right - 1) : b.left;
        anchor.v = std::abs(pixel.v - b.top) < std::abs(pixel.v - (b.bottom - 1)) ? int16_t(b.bottom - 1) : b.top;
    } else if (inside) {
        return track_floater_tool(event);
    } else {
        if (any) deselect_picture(p);
        start_window_rect(p, event->where);
    }
    const bool square = (event->modifiers & shiftKey) != 0;
    follow_drag(p, anchor, pixel, square, adjust, [](bool moved) {
        if (marquee_big_enough())
            draw_marquee(false);
        else if (moved)
            draw_marquee(true);
    });
    draw_marquee(true);
    p->selection_floating = 0;
    if (marquee_big_enough()) {
        mark_selection_present();
        update_selection_window_rect(p);
        if (adjust) {
            InsetRect(&old_window, -2, -2);
            InvalRect(&old_window);
        }
        restart_marquee_timer();
        refresh_selection_readouts(1);
        record_rectangle_selection();
    } else {
        mark_selection_absent();
        refresh_selection_readouts(0);
    }
    return 0;
}

int16_t track_selection_tool_alt(EventRecord* event) {
    picture* p = current_picture;
    if (!p || !p->port || !event) return 0;
    begin_frisket_undo(p, ellipse_undo_command);
    drag_port port(p);
    Point pixel;
    window_to_image_pt(p, event->where, &pixel);
    deselect_picture(p);
    start_window_rect(p, event->where);
    oval = oval_feedback{};
    const bool square = (event->modifiers & shiftKey) != 0;
    follow_drag(p, pixel, pixel, square, false, [p](bool moved) {
        if (moved) draw_oval_feedback(p->node.bounds, false);
    });
    draw_oval_feedback(p->node.bounds, true);
    p->selection_floating = 0;
    // The ellipse becomes an oval shape with the default attributes, and that the frisket
    // selection.
    if (!marquee_big_enough() || !shape_into_frisket_selection(p, shape_type_oval)) {
        mark_selection_absent();
        refresh_selection_readouts(0);
    }
    return 0;
}

bool shape_into_frisket_selection(picture* p, uint16_t shape_type) {
    shape_node* shape = make_shape_node(&p->node.bounds, shape_type, 4, 0);
    if (!shape || !convert_shape_to_frisket(shape)) {
        if (shape) shape_node_dispose(shape);
        return false;
    }
    record_current_frisket_selection(1);
    select_frisket_display_mode(2);
    select_frisket_draw_mode(2);
    refresh_selection_readouts(0);
    return true;
}
