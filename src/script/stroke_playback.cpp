/*
 * Turns presses, pen samples and script records into brush strokes and single dabs for the stroke
 * engine. A freehand press goes through click, drag and release: samples are thinned and smoothed
 * in window coordinates, then handed to the engine in image coordinates. In straight-line mode the
 * first click marks a start, and a later press pulls out a band whose release paints one stroke,
 * the next one starting where it ended. One shared state object carries the ring, band and marker
 * between these calls. The script handler at the end parses, prints, plays and describes the
 * record for a dab at a point.
 */
#include "script/stroke_playback.h"

#include <cstdio>
#include <cstdlib>

#include "base/fixed_math.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/stroke/tablet_sampling.h"
#include "materials/grid_paper.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_cursor.h"
#include "ui/document_windows.h"
#include "shell/windows/rulers.h"

namespace {

stroke_playback_state state;

constexpr uint32_t kMinTimeStep = 3;       // sample time units
constexpr int32_t kMinDistanceSquared = 10;
constexpr Fixed kSmoothingLimit = 0x50000;  // 5 pixels
constexpr uint32_t kStraightTime = 1000;
constexpr Fixed kOne = 0x10000;
constexpr uint32_t kRecordLength = 18;

// Runs `draw` with the current document window's port current.
template <typename F> void in_window(F draw) {
    WindowPtr w = document_windows().current_document_window;
    // With no document window the callback does not run, so callers set their result beforehand;
    // window_origin and mouse_in_window then give 0, 0.
    if (!w) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    draw(w);
    SetPort(saved);
}

Point window_origin() {
    Point origin{0, 0};
    in_window([&](WindowPtr) { LocalToGlobal(&origin); });
    return origin;
}

stroke_point in_image(const stroke_point& window_point) {
    stroke_point p = window_point;
    if (!current_picture) return p;
    FixedPoint image{};
    // Only x and y are converted; time, pressure, tilt and bearing pass through as sampled.
    window_to_image_fixed(current_picture, FixedPoint{window_point.x, window_point.y}, &image);
    p.x = image.x;
    p.y = image.y;
    return p;
}

Point rounded(const stroke_point& p) {
    // Adding half and shifting rounds halves upwards, so 2.5 gives 3 and -2.5 gives -2. Point
    // takes v before h, hence y first.
    return Point{int16_t((int64_t(p.y) + 0x8000) >> 16), int16_t((int64_t(p.x) + 0x8000) >> 16)};
}

// The next sample in window coordinates; false when none waits.
bool next_window_sample(stroke_point* out) {
    Fixed x, y, pressure, tilt, bearing;
    uint32_t time;
    if (!get_next_sample(&x, &y, &pressure, &time, &tilt, &bearing)) return false;
    Point origin = window_origin();
    // Samples arrive in screen coordinates. Taking off the window's origin in 64 bits keeps the
    // fraction of a pixel and avoids overflow in the multiplication: x 300.5 with the origin at 40
    // gives 260.5.
    out->x = Fixed(int64_t(x) - int64_t(origin.h) * 65536);
    out->y = Fixed(int64_t(y) - int64_t(origin.v) * 65536);
    out->time = time;
    out->pressure = pressure;
    out->tilt = tilt;
    out->bearing = bearing;
    return true;
}

// ring_pos is the slot the next sample will take, so n = 0 is the newest sample and n = 2 the one
// two before it. Adding kBrushRing keeps the index from going negative; n must stay below
// kBrushRing.
const stroke_point& ring_back(int n) { return state.ring[(state.ring_pos + kBrushRing - 1 - n) % kBrushRing]; }

// The middle value weighs twice as much as each neighbour, and the sum is made in 64 bits so that
// it cannot overflow: 10, 14, 10 gives 48 / 4 = 12.
Fixed average(Fixed a, Fixed b, Fixed c) { return Fixed((int64_t(a) + 2 * int64_t(b) + c) >> 2); }

// P1 of the three newest points, smoothed towards its neighbours unless it is a corner.
stroke_point smoothed_middle() {
    const stroke_point &p0 = ring_back(2), &p1 = ring_back(1), &p2 = ring_back(0);
    stroke_point out = p1;
    Fixed cx = p2.x - p0.x, cy = p2.y - p0.y;
    Fixed length = fixed_hypot(cx, cy);
    Fixed deviation;
    if (length == 0) {
        // No chord: how far P1 strays from the two ends.
        deviation = fixed_hypot(p1.x - p0.x, p1.y - p0.y);
    } else {
        // The cross product of the chord's unit vector with P0-P1 is P1's distance from the line
        // through P0 and P2. With P0 (0,0), P1 (5,3) and P2 (10,0) it is 3, below the limit, so P1
        // moves to (5,1.5); at (5,6) it would be 6 and P1 would stay put as a corner.
        deviation = std::abs(FixMul(FixDiv(cx, length), p1.y - p0.y) - FixMul(FixDiv(cy, length), p1.x - p0.x));
    }
    if (deviation < kSmoothingLimit) {
        out.x = average(p0.x, p1.x, p2.x);
        out.y = average(p0.y, p1.y, p2.y);
    }
    // Pressure is averaged at corners too; time, tilt and bearing remain those of P1.
    out.pressure = average(p0.pressure, p1.pressure, p2.pressure);
    return out;
}

// Drawing the same line twice in patXor restores the pixels, so the band is erased by a second
// call. Anchor and current must not change between the two calls.
void xor_band() {
    in_window([&](WindowPtr) {
        PenNormal();
        PenMode(patXor);
        MoveTo(state.anchor.h, state.anchor.v);
        LineTo(state.current.h, state.current.v);
        PenNormal();
    });
}

Point window_of(FixedPoint image) {
    Point w{};
    if (current_picture) image_fixed_to_window_pt(current_picture, image, &w);
    return w;
}

void draw_marker() {
    Point c = window_of(state.first_point);
    in_window([&](WindowPtr) {
        Rect square{int16_t(c.v - 3), int16_t(c.h - 3), int16_t(c.v + 4), int16_t(c.h + 4)};
        FrameRect(&square);
        MoveTo(int16_t(c.h - 6), c.v);
        LineTo(int16_t(c.h + 6), c.v);
        MoveTo(c.h, int16_t(c.v - 6));
        LineTo(c.h, int16_t(c.v + 6));
    });
    state.marker_drawn = 1;
}

void erase_marker() {
    if (!state.marker_drawn) return;
    Point c = window_of(state.first_point);
    in_window([&](WindowPtr) {
        // The cross reaches 6 pixels each way from the centre and a Rect leaves out its right and
        // bottom edges, hence + 7. The marker goes away when the window repaints this area.
        Rect r{int16_t(c.v - 6), int16_t(c.h - 6), int16_t(c.v + 7), int16_t(c.h + 7)};
        InvalRect(&r);
    });
    state.marker_drawn = 0;
}

FixedPoint image_of(Point local) {
    FixedPoint p{};
    if (current_picture) window_pt_to_image_fixed(current_picture, local, &p);
    return p;
}

Point mouse_in_window() {
    Point m{};
    in_window([&](WindowPtr) { GetMouse(&m); });
    return m;
}

void paint_straight_stroke(FixedPoint from, FixedPoint to) {
    Fixed length = fixed_hypot(to.x - from.x, to.y - from.y);
    // Two clicks on the same spot paint nothing.
    if (length == 0) return;
    stroke_point a;
    a.x = from.x;
    a.y = from.y;
    a.time = kStraightTime;
    a.pressure = kOne;
    stroke_point b = a;
    b.x = to.x;
    b.y = to.y;
    // The line takes about one time unit per image pixel. Adding a whole unit before the shift
    // makes the end later than the start even for a line shorter than a pixel: length 0.4 gives
    // 1001, length 100.6 gives 1101.
    b.time = kStraightTime + uint32_t((int64_t(length) + kOne) >> 16);
    stroke_first_point(a);
    stroke_next_point(b);
    end_stroke();
}

// A straight line's points snap to the grid paper while it is shown with snapping on
// (through image coordinates and back), else to the picture's guides while they are.
Point snapped(Point local) {
    picture* p = current_picture;
    if (p && grid_snapping()) {
        FixedPoint at = image_of(local);
        snap_to_grid(&at.x, &at.y);
        return window_of(at);
    }
    const auto* g = p ? static_cast<const guides_record*>(p->guides) : nullptr;
    if (g && g->guides_shown && g->snap_to_guides) snap_to_guides(p, &local);
    return local;
}

bool straight_press(const EventRecord* event) {
    Point local = snapped(event->where);
    // The first click only places the start and returns false, so no press becomes active.
    // first_point keeps this place for closing the figure, while start_point moves on with each
    // line painted.
    if (!state.start_placed) {
        state.start_point = state.first_point = image_of(local);
        state.start_placed = 1;
        draw_marker();
        return false;
    }
    state.brush_press_active = 1;
    erase_marker();
    // The anchor is worked out again from the image point at each press, so it is right even if
    // the view has scrolled or zoomed since the last line.
    state.anchor = window_of(state.start_point);
    state.current = local;
    state.band_drawn = 0;
    return true;
}

void straight_release() {
    if (state.band_drawn) xor_band();
    state.band_drawn = 0;
    // finish_straight_lines clears start_placed before coming here, and the line then runs back to
    // the first point and closes the figure. Otherwise it ends where the band ended.
    FixedPoint end = state.start_placed ? image_of(state.current) : state.first_point;
    paint_straight_stroke(state.start_point, end);
    state.start_point = end;
}

// A null session sends the record to the current recording, otherwise it goes into s. The body is
// x, y and centered, 4 + 4 + 2 bytes; read_record and the offsets in op_describe rely on this
// order.
void write_record(script_session* s, Fixed x, Fixed y, int16_t centered) {
    script_record_header h;
    h.id = id_stroke_playback_at;
    h.sub = 0;
    h.length = kRecordLength;
    int32_t xs = x, ys = y;
    if (s) {
        session_put_bytes(s, &h, sizeof h, bo_header);
        session_put_bytes(s, &xs, 4, bo_long);
        session_put_bytes(s, &ys, 4, bo_long);
        session_put_bytes(s, &centered, 2, bo_short);
    } else {
        record_bytes(&h, sizeof h, bo_header);
        record_bytes(&xs, 4, bo_long);
        record_bytes(&ys, 4, bo_long);
        record_bytes(&centered, 2, bo_short);
    }
}

bool read_record(script_session* s, int32_t* x, int32_t* y, int16_t* centered) {
    return session_get_bytes(s, x, 4, bo_long) == 0 && session_get_bytes(s, y, 4, bo_long) == 0 &&
           session_get_bytes(s, centered, 2, bo_short) == 0;
}

}  // namespace

stroke_playback_state& stroke_playback() { return state; }
void reset_stroke_playback() { state = stroke_playback_state{}; }

void set_straight_line_strokes(bool on) {
    state.straight_line_strokes = on ? 1 : 0;
    if (!on) clear_stroke_playback_marker();
}

bool straight_line_strokes() { return state.straight_line_strokes != 0; }

void accept_brush_sample(const stroke_point& sample) {
    Point r = rounded(sample);
    int32_t dh = r.h - state.last_accepted.h, dv = r.v - state.last_accepted.v;
    // A sample is dropped only when it is both too soon and too near. Two time units after the
    // last accepted one, a move of (3,0) gives 9 and is dropped, while (3,1) gives 10 and is kept.
    if (sample.time - state.last_time < kMinTimeStep && dh * dh + dv * dv < kMinDistanceSquared) return;
    state.last_accepted = r;
    state.last_time = sample.time;
    state.ring[state.ring_pos] = sample;
    state.ring_pos = int16_t((state.ring_pos + 1) % kBrushRing);
    ++state.count;
    state.stroke_started = 1;
    // Smoothing needs a neighbour on both sides, so the engine runs one sample behind: the third
    // sample sends the second. The newest one waits in the ring until the next sample or the
    // release.
    if (state.count > 2) {
        stroke_point p = in_image(smoothed_middle());
        stroke_next_point(p);
    }
}

// Returns true when a press has begun that needs drag and release calls; false when the click was
// refused or is already dealt with, as with a single dab or a straight line's start.
bool stroke_playback_click(const EventRecord* event) {
    picture* p = current_picture;
    if (!event || !p || !document_windows().current_document_window) return false;
    if (p->current_cruiser && p->current_cruiser->type == cruiser_group) return false;
    state.modifiers = event->modifiers;
    if (collected_stroke().stroke_playback_mode) {
        FixedPoint at = image_of(event->where);
        // The dab is centered unless command and shift are both held.
        const bool centered = !((event->modifiers & cmdKey) && (event->modifiers & shiftKey));
        record_stroke_playback_at(at, centered);
        stroke_dab_at(at, centered);
        return false;
    }
    if (state.straight_line_strokes) return straight_press(event);
    set_brush_cursor();
    start_sampling();
    wait_for_sample();
    stroke_point first;
    if (!next_window_sample(&first)) {
        // No pen sample came (a tablet packet stayed bad): the press ends here.
        stop_sampling();
        return false;
    }
    state.last_accepted = rounded(first);
    state.last_time = first.time;
    state.brush_press_active = 1;
    state.ring[0] = first;
    state.ring_pos = 1 % kBrushRing;
    state.count = 1;
    stroke_point image = in_image(first);
    // The first sample goes to the engine at once and unsmoothed, having no earlier neighbour; it
    // also seeds the ring and the thinning test.
    stroke_first_point(image);
    state.stroke_started = 1;
    return true;
}

void stroke_playback_drag(const EventRecord* event) {
    if (state.straight_line_strokes) {
        if (!state.brush_press_active) return;
        // The old band has to be erased before current changes, or the second drawing would miss
        // it and leave a line behind.
        if (state.band_drawn) xor_band();
        state.current = snapped(mouse_in_window());
        const uint16_t m = event ? event->modifiers : state.modifiers;
        // The constraint comes after snapping, so with shift held the angle wins over the grid or
        // guides.
        if (m & shiftKey) state.current = constrain_line_45(state.anchor, state.current);
        xor_band();
        state.band_drawn = 1;
        return;
    }
    stroke_point sample;
    while (next_window_sample(&sample)) accept_brush_sample(sample);
}

void stroke_playback_release(const EventRecord* event) {
    state.brush_press_active = 0;
    if (state.straight_line_strokes) {
        straight_release();
        return;
    }
    // Capture is switched off first, then the samples still queued are drawn, so the stroke keeps
    // what the pen did before it was lifted.
    disable_sample_capture();
    while (!sample_queue_empty()) stroke_playback_drag(event);
    // Smoothing has held back the last accepted sample, so it is sent here as it is and the stroke
    // reaches its end. After a tap with a single sample this is the first point again.
    stroke_point newest = in_image(ring_back(0));
    if (state.stroke_started) stroke_next_point(newest);
    else stroke_first_point(newest);
    end_stroke();
    stop_sampling();
    state.stroke_started = 0;
    state.count = 0;
}

void finish_straight_lines(const EventRecord* event) {
    // Clearing start_placed before the release is what makes straight_release draw the closing
    // line to the first point.
    clear_stroke_playback_marker();
    stroke_playback_release(event);
}

void clear_stroke_playback_marker() {
    // erase_marker tests marker_drawn, so it must run before the flag is cleared. With
    // start_placed at 0 the next straight-line click places a new start.
    erase_marker();
    state.start_placed = 0;
    state.marker_drawn = 0;
}

void cancel_brush_press() {
    if (!state.brush_press_active) return;
    state.brush_press_active = 0;
    if (state.straight_line_strokes) {
        state.band_drawn = 0;
        return;
    }
    // Unlike a release, this neither draws the samples still queued nor sends the one held back by
    // smoothing.
    disable_sample_capture();
    end_stroke();
    stop_sampling();
    state.stroke_started = 0;
    state.count = 0;
}

void record_stroke_playback_at(FixedPoint point, bool centered) {
    write_record(nullptr, point.x, point.y, centered ? 1 : 0);
}

Point constrain_line_45(Point anchor, Point point) {
    int32_t dh = point.h - anchor.h, dv = point.v - anchor.v;
    // Lines already level, upright or exactly diagonal come back unchanged; this also covers point
    // equal to anchor, which has no angle.
    if (dh == 0 || dv == 0 || std::abs(dh) == std::abs(dv)) return point;
    constexpr Fixed k1 = 0x63D6, k3 = 0x12E13, k5 = 0x1F5C2, k7 = 0x2BFFF;  // pi/8, 3, 5, 7 pi/8
    // v grows downwards, so it is negated to make upward angles positive.
    Fixed a = FixATan2(dh, -dv);
    if (std::abs(a) <= k1 || std::abs(a) > k7) {
        dv = 0;
    } else if ((a >= k3 && a <= k5) || (a >= -k5 && a <= -k3)) {
        dh = 0;
    } else if ((a > k5 && a <= k7) || (a > -k3 && a <= -k1)) {
        // Down-right and up-left, where both offsets have the same sign. An offset of (10,6)
        // becomes (8,8).
        dh = dv = (dh + dv) / 2;
    } else {
        // Up-right and down-left, where the signs differ: dh 10 and dv -6 give d = 8, so the
        // offset becomes (8,-8).
        int32_t d = (dh - dv) / 2;
        dh = d;
        dv = -d;
    }
    return Point{int16_t(anchor.v + dv), int16_t(anchor.h + dh)};
}

constexpr uint16_t id_stroke_playback_switch = 69;

bool stroke_playback_at(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("stroke_playback", stroke_playback_at);
        register_command(id_stroke_playback_at, stroke_playback_at, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        skip_blanks(cursor);
        if (at_end_of_line(cursor)) {
            // The bare line is the switch into playing at clicks (id 69), not a positioned play.
            emit_command(s, id_stroke_playback_switch);
            return true;
        }
        int32_t x, y;
        // The limits are the range of a 16.16 Fixed, so a value outside it cannot wrap round.
        if (!read_fixed_arg(cursor, "x", &x, -32768.0, 32767.99998) ||
            !read_fixed_arg(cursor, "y", &y, -32768.0, 32767.99998))
            return false;
        skip_blanks(cursor);
        int16_t centered = 0;
        if (!at_end_of_line(cursor)) {
            if (!expect_keyword(cursor, "centered")) return false;
            centered = 1;
        }
        if (!expect_end_of_line(cursor)) return false;
        write_record(s, x, y, centered);
        return true;
    }
    case op_print: {
        int32_t x, y;
        int16_t centered;
        if (!read_record(s, &x, &y, &centered)) return false;
        char line[96];
        // Five decimals are finer than one Fixed step, 1/65536 or about 0.000015, so neighbouring
        // values print differently.
        std::snprintf(line, sizeof line,
                      centered ? "stroke_playback x %10.5f y %10.5f centered\n" : "stroke_playback x %10.5f y %10.5f\n",
                      double(x) / 65536.0, double(y) / 65536.0);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int32_t x, y;
        int16_t centered;
        if (!read_record(s, &x, &y, &centered)) return false;
        playback_record* r = handler_playback(arg);
        // The point is mapped before it is recorded and painted, so a recording made during
        // playback holds the place where the dab really went.
        if (r && r->map) map_point_fixed(r, &x, &y);
        record_stroke_playback_at(FixedPoint{x, y}, centered != 0);
        stroke_dab_at(FixedPoint{x, y}, centered != 0);
        return true;
    }
    case op_describe: {
        // The address is taken before anything is read, so it is that of the body: x at 0, y at 4,
        // centered at 8. The final read then consumes those 10 bytes.
        uint32_t address = session_get_address(s);
        if (!describe_param_fixed_range(188, address, 0, INT32_MIN, INT32_MAX)) return false;
        if (!describe_param_fixed_range(189, address + 4, 0, INT32_MIN, INT32_MAX)) return false;
        if (!describe_param_check16(190, address + 8)) return false;
        return session_get_bytes(s, nullptr, 10, bo_raw) == 0;
    }
    default:
        return true;
    }
}
