/*
 * Carries out the mouse work of zooming, dragging and rotating a document's view. The magnifier
 * and the rotation each hold control in a loop until the button is released and then apply one
 * result. The grabber is instead split into start, track and end calls that hand the drag on
 * through the shared state. Rotation keeps its live change in that state too, where the guide
 * figure and the degree read-out find it, and writes the document's rotation only after the
 * release.
 */
#include "shell/windows/view_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/startup.h"
#include "ui/current_document.h"
#include "shell/windows/document_cursor.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_window.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/window_objects.h"

namespace {

view_tools_state state;

constexpr int16_t click_slop = 3;    // a click moves less than this on both axes
constexpr uint32_t click_ticks = 30; // and lasts less than this
constexpr int16_t marquee_slop = 10; // a magnifier drag below this on both axes is a click

constexpr double two_pi = 6.283185307179586;

// The cursor that start-up loaded from 'CURS' id; nothing when it is not loaded.
bool moved_less_than(Point a, Point b, int16_t slop) {
    return std::abs(a.h - b.h) < slop && std::abs(a.v - b.v) < slop;
}

// GetMouse answers in the coordinates of the current port, so the window's port is made current
// for the reading and the caller's port is put back.
Point mouse_in(WindowPtr w) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Point p;
    GetMouse(&p);
    SetPort(saved);
    return p;
}

Rect rect_between(Point a, Point b) {
    return Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}

// Drawing the same frame a second time restores the pixels beneath, so a caller erases by passing
// exactly the rectangle it drew last.
void xor_frame(const Rect& r) {
    PenNormal();
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRect(&r);
    PenNormal();
}

// The zoom level at which a picture size (pixels) first fits the view, trying 8 down to -8;
// 0x7FFF when none does.
int16_t level_fitting(int32_t width, int32_t height, int32_t view_w, int32_t view_h) {
    for (int16_t level = 8; level >= -8; --level) {
        int32_t f = zoom_factor(level);
        // Reduced sizes are rounded up so that a partly covered last pixel still counts: at a
        // factor of 3, 100 pixels need 34. Trying the levels from 8 downwards makes the first fit
        // the largest one.
        int32_t w = level < 0 ? (width + f - 1) / f : width * f;
        int32_t h = level < 0 ? (height + f - 1) / f : height * f;
        if (w <= view_w && h <= view_h) return level;
    }
    return 0x7FFF;
}

double fixed_to_double(Fixed f) { return double(f) / 65536.0; }

Fixed double_to_fixed(double d) {
    d = std::clamp(d * 65536.0, -2147483647.0, 2147483647.0);
    return Fixed(std::lround(d));
}

// The angle of a window point about the scroll origin, in picture coordinates.
Fixed angle_at(const picture* p, Point local) {
    FixedPoint image;
    window_pt_to_image_fixed(p, local, &image);
    return FixATan2(image.x - p->view.scroll_x, image.y - p->view.scroll_y);
}

// The guide figure: eight points about the window offset, turned by the live change about
// the scroll origin.
void guide_points(const picture* p, Point out[8]) {
    // Points 0 to 3 are the corners of a box and 4 to 7 an upright arrow inside it. With offsets
    // of 200 and 100 the box runs from 100, 50 to 300, 150 and the arrow from 200, 125 up to 200,
    // 75. The turn uses the live sine and cosine, so the figure can be erased only while they are
    // unchanged.
    const view_mapping& v = p->view;
    const double w = fixed_to_double(v.offset_x), h = fixed_to_double(v.offset_y);
    const double pts[8][2] = {{w / 2, h / 2},         {w / 2, 3 * h / 2},         {3 * w / 2, 3 * h / 2},
                              {3 * w / 2, h / 2},     {w, 5 * h / 4},             {w, 3 * h / 4},
                              {7 * w / 8, 7 * h / 8}, {9 * w / 8, 7 * h / 8}};
    const double c = fixed_to_double(state.rotation.cosine), s = fixed_to_double(state.rotation.sine);
    for (int i = 0; i < 8; ++i) {
        double dx = pts[i][0] - w, dy = pts[i][1] - h;
        double rx = c * dx - s * dy, ry = s * dx + c * dy;
        out[i] = Point{int16_t(std::floor(h + ry)), int16_t(std::floor(w + rx))};
    }
}

void xor_guide(const picture* p) {
    Point q[8];
    guide_points(p, q);
    PenNormal();
    PenMode(patXor);
    auto line = [&](int a, int b) {
        MoveTo(q[a].h, q[a].v);
        LineTo(q[b].h, q[b].v);
    };
    line(0, 1);
    line(1, 2);
    line(2, 3);
    line(3, 0);
    line(4, 5);
    line(6, 5);
    line(5, 7);
    PenNormal();
}

// The live change from the press angle to the mouse, snapped with shift so that the view ends
// on a quarter turn.
Fixed live_delta(const picture* p, const document_window_record* r, Point local, bool shift) {
    // A positive change lowers the view's rotation. Shift snaps the resulting rotation, not the
    // change itself: from a rotation of 0, a change of -1.4 radians would give 1.4, which snaps to
    // about 1.571, so the change returned is about -1.571.
    Fixed delta = angle_at(p, local) - state.rotation.press_angle;
    if (shift) {
        Fixed rotation = p->view_rotated ? r->view.rotation : 0;
        Fixed target = snap_to_quarter_turn(normalise_angle(rotation - delta));
        delta = rotation - target;
    }
    return delta;
}

void set_live_delta(Fixed delta) {
    state.rotation.delta = delta;
    // The Frac functions return 2.30 numbers; dropping 14 bits gives 16.16, so a cosine of 1 goes
    // from 0x40000000 to 0x10000.
    state.rotation.cosine = Fixed(FracCos(delta) >> 14);
    state.rotation.sine = Fixed(FracSin(delta) >> 14);
}

bool shift_down() { return (events::current_modifiers() & shiftKey) != 0; }

// To the nearest 16.16 unit, halves away from zero.
Fixed away_from_zero(double v) { return Fixed(std::lround(v * 65536.0)); }

// Sets the rotation, its flag and the derived tangents and matrix together so that they agree; a
// quarter turn gives the matrix 0, 1, -1, 0. The callers then run refresh_view_geometry, which has
// to come after this.
void set_view_rotation(picture* p, document_window_record* r, Fixed angle) {
    document_view& v = r->view;
    v.rotation = angle;
    p->view_rotated = angle != 0 ? 1 : 0;
    double a = fixed_to_double(angle);
    Fixed s = away_from_zero(std::sin(a)), c = away_from_zero(std::cos(a));
    v.tangent = FixDiv(s, c);
    v.cotangent = FixDiv(c, s);
    v.base = p->view_rotated ? Fixed2x2{c, s, -s, c} : Fixed2x2{0x10000, 0, 0, 0x10000};
}

}  // namespace

view_tools_state& view_tools() { return state; }

void reset_view_tools() { state = view_tools_state{}; }

// Brings an angle into the range from 0 up to, but not including, a full turn. fmod keeps the sign
// of its argument, so -0.5 radians first stays negative and then becomes about 5.783. Rounding
// back to 16.16 can land on the full turn, which the last step folds to 0.
Fixed normalise_angle(Fixed angle) {
    double a = std::fmod(fixed_to_double(angle), two_pi);
    if (a < 0) a += two_pi;
    Fixed f = double_to_fixed(a);
    return f >= kFixedTwoPi ? 0 : f;
}

// The borders lie at 45, 135, 225 and 315 degrees, and an angle on a border goes to the next
// quarter: 100 degrees gives 90, and 320 wraps round to 0.
Fixed snap_to_quarter_turn(Fixed angle) {
    const double a = fixed_to_double(normalise_angle(angle)), q = two_pi / 8;
    if (a < q || a >= 7 * q) return 0;
    if (a < 3 * q) return double_to_fixed(two_pi / 4);
    if (a < 5 * q) return kFixedPi;
    return double_to_fixed(3 * two_pi / 4);
}

// A drag shorter than the slop on both axes counts as a click and moves one zoom level, down with
// option held, within -8 to 8. A longer drag picks the largest level at which the marked part of
// the picture fits the view.
void magnifier_press(window_object* self, EventRecord* event) {
    picture* p = self ? self->picture : nullptr;
    WindowPtr w = self ? self->window : nullptr;
    if (!p || !w) return;
    SetPort(w);
    set_cursor_by_id(2);
    const Point start = event->where;
    Point current = start;
    bool shown = false;
    Rect marquee{};
    Rect clip = startup().wide_open_rect;
    // An empty start-up rectangle would clip away the whole marquee, so the widest one is used
    // instead.
    if (EmptyRect(&clip)) clip = Rect{-32767, -32767, 32767, 32767};
    ClipRect(&clip);
    auto follow = [&](Point at) {
        if (EqualPt(at, current) && shown) return;
        if (shown) xor_frame(marquee);
        current = at;
        marquee = rect_between(start, current);
        xor_frame(marquee);
        shown = true;
    };
    while (StillDown()) {
        Point at;
        GetMouse(&at);
        if (!EqualPt(at, current)) follow(at);
    }
    GetMouse(&current);
    // The erase uses the stored marquee rather than the mouse position just read, and happens
    // before the clip is narrowed to the window; otherwise parts of the frame could remain.
    if (shown) xor_frame(marquee);
    Rect content = w->portRect;
    ClipRect(&content);

    const bool out = (event->modifiers & optionKey) != 0;
    if (moved_less_than(start, current, marquee_slop)) {
        if (out ? p->zoom > -8 : p->zoom < 8) {
            EventRecord at = *event;
            at.where = start;
            set_document_zoom(int16_t(p->zoom + (out ? -1 : 1)), &at);
        }
        return;
    }
    // The marquee is measured in picture pixels, because level_fitting applies the zoom factor
    // itself. When no level fits, the zoom stays as it is.
    Point a, b;
    window_to_image_pt(p, start, &a);
    window_to_image_pt(p, current, &b);
    const Rect& view = p->view.view_rect;
    int16_t level = level_fitting(std::abs(a.h - b.h), std::abs(a.v - b.v), view.right - view.left,
                                  view.bottom - view.top);
    if (level == 0x7FFF) return;
    EventRecord at = *event;
    at.where = Point{int16_t((start.v + current.v) / 2), int16_t((start.h + current.h) / 2)};
    set_document_zoom(level, &at);
}

void grabber_start(window_object* self, EventRecord* event) {
    if (!self || !self->window) return;
    SetPort(self->window);
    grabber_state& g = state.grabber;
    g.object = self;
    g.start = g.current = event->where;
    set_cursor_by_id(205);
    g.drag = true;
    g.start_tick = TickCount();
}

void grabber_track() {
    grabber_state& g = state.grabber;
    if (!g.drag || !g.object || !g.object->window || !g.object->picture) return;
    WindowPtr w = g.object->window;
    Point at = mouse_in(w);
    if (EqualPt(at, g.current)) return;
    // The view scrolls by the old position minus the new: a mouse moving right from 100 to 110
    // passes -10. The new position is stored afterwards, so each call scrolls only by the movement
    // since the last one.
    scroll_view_by(w, g.object->picture, g.current.h - at.h, g.current.v - at.v);
    g.current = at;
    update_window_scroll_bars(w);
    draw_document_update_now(w);
}

void grabber_end() {
    grabber_state& g = state.grabber;
    if (!g.drag) return;
    // Tracking once more takes in any movement since the last call, and must happen while the drag
    // flag is still set. The click test then compares the press with this final position, not with
    // the path between them.
    grabber_track();
    g.drag = false;
    bool click = moved_less_than(g.start, g.current, click_slop) && TickCount() - g.start_tick < click_ticks;
    window_object* o = g.object;
    g.object = nullptr;
    // center_view_on_picture is given no picture, so the click counts only when the dragged window
    // shows the current one.
    if (click && o && o->picture && o->picture == current_picture) center_view_on_picture();
}

bool grabber_dragging() { return state.grabber.drag; }

void rotate_view_press(window_object* self, EventRecord* event) {
    picture* p = self ? self->picture : nullptr;
    WindowPtr w = self ? self->window : nullptr;
    document_window_record* r = document_record(w);
    if (!p || !r) return;
    SetPort(w);
    if (!p->view_rotated) r->view.rotation = 0;
    set_cursor_by_id(140);
    const uint32_t start_tick = TickCount();
    const Point start = event->where;
    Point current = start;
    // The press angle must be stored before any call of live_delta, which measures from it.
    state.rotation.press_angle = angle_at(p, start);
    set_live_delta(0);
    ClipRect(&p->view.view_rect);
    auto erase_guide = [&] {
        if (state.rotation.guide_shown) xor_guide(p);
        state.rotation.guide_shown = false;
    };
    while (StillDown()) {
        Point at;
        GetMouse(&at);
        if (EqualPt(at, current)) continue;
        current = at;
        // The old guide is erased before the sine and cosine change, since the second drawing must
        // match the first to cancel it.
        erase_guide();
        set_live_delta(live_delta(p, r, current, shift_down()));
        xor_guide(p);
        state.rotation.guide_shown = true;
    }
    GetMouse(&current);
    erase_guide();
    Rect content = w->portRect;
    ClipRect(&content);
    const bool shift = shift_down() || (event->modifiers & shiftKey);
    Fixed delta = live_delta(p, r, current, shift);
    // The change now lives on in the local delta. Clearing the shared one stops
    // rotation_readout_degrees from subtracting it again once the new rotation is stored.
    set_live_delta(0);

    // A short click without real movement returns a rotated view to upright and leaves an upright
    // one alone.
    if (moved_less_than(start, current, click_slop) && TickCount() - start_tick < click_ticks) {
        if (p->view_rotated) {
            set_view_rotation(p, r, 0);
            refresh_view_geometry(p);
            InvalRect(&content);
            update_window_scroll_bars(w);
        }
        return;
    }
    if (delta == 0) return;
    Fixed rotation = p->view_rotated ? r->view.rotation : 0;
    Fixed angle = normalise_angle(rotation - delta);
    if (shift) angle = snap_to_quarter_turn(angle);
    set_view_rotation(p, r, angle);
    refresh_view_geometry(p);
    update_window_scroll_bars(w);
}

// Returns false, with nothing changed, when there is no picture, port or document record, or the
// view is not rotated. InvalRect works on the current port, hence the switch to the picture's port
// and back.
bool remove_view_rotation(picture* p) {
    document_window_record* r = p && p->port ? document_record(p->port) : nullptr;
    if (!r || !p->view_rotated) return false;
    set_view_rotation(p, r, 0);
    refresh_view_geometry(p);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    InvalRect(&p->port->portRect);
    update_window_scroll_bars(p->port);
    SetPort(saved);
    return true;
}

int16_t rotation_readout_degrees() {
    picture* p = current_picture;
    document_window_record* r = p ? document_record(p->port) : nullptr;
    if (!p || !r) return 0;
    Fixed rotation = p->view_rotated ? r->view.rotation : 0;
    // Subtracting the live change makes the figure follow a rotation still being dragged. The
    // remainder is taken after rounding, so 359.6 degrees becomes 360 and reads as 0.
    double degrees = fixed_to_double(normalise_angle(rotation - state.rotation.delta)) * 360.0 / two_pi;
    return int16_t(int32_t(degrees + 0.5) % 360);
}
