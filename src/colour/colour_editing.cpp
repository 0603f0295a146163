/*
 * Lets the user edit the current or the background colour with a hue ring, a colour triangle and
 * two colour displays. state.which says which of the two is edited, and state.hue remembers the
 * hue, which grey, white and black cannot carry themselves. A click on the ring or triangle turns
 * the mouse position into a colour, writes it through edited() and calls color_changed, which
 * redraws the controls that depend on it. bind_colour_palette must run first, as it installs the
 * draw, fill and click procedures in the palette tables.
 */
#include "colour/colour_editing.h"

#include <algorithm>
#include <cmath>

#include "brush/commands/method_controls.h"
#include "colour/colour_variability.h"
#include "colour/gradation_library.h"
#include "colour/paint_bucket.h"
#include "colour/weave_library.h"
#include "colour/current_colors.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/tile_resources.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "script/color_command.h"
#include "script/records.h"

namespace {

colour_editing_state state;

// The colour palette's numbers.
constexpr int current_display = 1, background_display = 2;
constexpr int hue_ring = 6, colour_triangle = 7;

uint32_t& edited() {
    return state.which == edited_colour::current ? current_colors().current_color
                                                 : current_colors().current_background_color;
}

// The ring's geometry in the rectangle's own coordinates.
struct ring_shape {
    double cx, cy, outer, inner;
};
// A 100 by 100 rectangle gives centre 50, 50, outer radius 49 and inner radius 34.3.
ring_shape ring_of(int16_t rows, int16_t columns) {
    const double outer = std::min(rows, columns) / 2.0 - 1;
    return {columns / 2.0, rows / 2.0, outer, outer * 0.7};
}

// The triangle: pure hue at the right middle, white at the top left, black at the bottom left.
struct tri_point {
    double x, y;
};
struct tri_shape {
    tri_point hue, white, black;
};
// For 100 rows and 120 columns the corners are hue (118, 50), white (1, 1) and black (1, 98).
tri_shape triangle_of(int16_t rows, int16_t columns) {
    return {{columns - 2.0, rows / 2.0}, {1.0, 1.0}, {1.0, rows - 2.0}};
}

// Barycentric weights (hue, white, black) of a point, each 0..1 when inside.
void weights(const tri_shape& t, double x, double y, double* wh, double* ww) {
    // d is twice the signed area and divides both weights; for triangle_of's corners it is (3 -
    // rows) * (columns - 3), so neither side may be 3. Black's weight is what is left, 1 - wh -
    // ww. Halfway from white to black, at (1, 49.5) with 100 rows and 120 columns, wh is 0 and ww
    // is 0.5.
    const double d = (t.white.y - t.black.y) * (t.hue.x - t.black.x) + (t.black.x - t.white.x) * (t.hue.y - t.black.y);
    *wh = ((t.white.y - t.black.y) * (x - t.black.x) + (t.black.x - t.white.x) * (y - t.black.y)) / d;
    *ww = ((t.black.y - t.hue.y) * (x - t.black.x) + (t.hue.x - t.black.x) * (y - t.black.y)) / d;
}

uint32_t pack(int r, int g, int b) {
    return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) | uint32_t(std::clamp(b, 0, 255));
}

// Follows the mouse over a colour piece until release; `at` sets the colour from a local point.
template <class F>
void track(palette_object* o, EventRecord* event, F at) {
    // The colour is set at the press itself, so a click without a drag works too.
    Point p = event->where;
    at(p);
    while (StillDown()) {
        Point now;
        GetMouse(&now);
        if (now.h != p.h || now.v != p.v) {
            p = now;
            at(p);
        }
    }
    // Takes the release point, which the loop may have missed, and only then records, so a drag
    // leaves one record with the final colour.
    Point last;
    GetMouse(&last);
    at(last);
    (void)o;
    record_color(nullptr, state.which == edited_colour::current ? 1 : 0, edited_colour_value());
}

}  // namespace

colour_editing_state& colour_editing() { return state; }
void reset_colour_editing() { state = colour_editing_state{}; }

uint32_t edited_colour_value() { return edited() & 0xFFFFFF; }

void set_edited_colour(uint32_t rgb) {
    edited() = rgb & 0xFFFFFF;
    // The new hue must be in place before color_changed, whose redraw of the ring and triangle
    // reads it; a grey keeps the old hue.
    state.hue = colour_hue(rgb, state.hue);
    color_changed();
}

uint32_t hue_colour(int32_t hue) {
    // Brings any hue into 0 to 359, as % alone keeps a minus sign: -30 becomes 330. That lies in
    // sector 5 with f = 127 and gives (255, 0, 128).
    hue = ((hue % 360) + 360) % 360;
    const int sector = hue / 60, f = (hue % 60) * 255 / 60;
    switch (sector) {
        case 0: return pack(255, f, 0);
        case 1: return pack(255 - f, 255, 0);
        case 2: return pack(0, 255, f);
        case 3: return pack(0, 255 - f, 255);
        case 4: return pack(f, 0, 255);
        default: return pack(255, 0, 255 - f);
    }
}

int32_t colour_hue(uint32_t rgb, int32_t grey_hue) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const int M = std::max({r, g, b}), m = std::min({r, g, b});
    if (M == m) return grey_hue;
    const int d = M - m;
    int h;
    // Adding 360 * d keeps the dividend positive when blue exceeds green: (200, 100, 150) has d =
    // 100 and gives 33000 / 100 = 330.
    if (M == r) h = (60 * (g - b) + 360 * d) / d % 360;
    else if (M == g) h = 120 + 60 * (b - r) / d;
    else h = 240 + 60 * (r - g) / d;
    return ((h % 360) + 360) % 360;
}

// Weights are in 255ths, with black taking the rest; ww is cut so that the two never pass 255
// together. For hue 0, wh 128 and ww 64 the result is (192, 64, 64). Its M - m and m give back 128
// and 64, which the triangle's marker and the ring click rely on.
uint32_t triangle_colour(int32_t hue, int32_t wh, int32_t ww) {
    wh = std::clamp(wh, 0, 255);
    ww = std::clamp(ww, 0, 255 - wh);
    const uint32_t pure = hue_colour(hue);
    auto channel = [&](int shift) { return (int((pure >> shift) & 0xFF) * wh + 255 * ww + 127) / 255; };
    return pack(channel(16), channel(8), channel(0));
}

void draw_hue_ring(Handle pixels, const Rect* rect) {
    const int16_t rows = int16_t(rect->bottom - rect->top), columns = int16_t(rect->right - rect->left);
    const ring_shape s = ring_of(rows, columns);
    uint32_t* px = quick_pic_pixels(pixels);
    const double marker = state.hue * M_PI / 180.0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const double dx = x + 0.5 - s.cx, dy = y + 0.5 - s.cy, r = std::sqrt(dx * dx + dy * dy);
            uint32_t c = 0xC0C0C0;
            if (r <= s.outer && r >= s.inner) {
                // Rows count downwards, so dy is negated to make hues run anticlockwise from red
                // at the right. The added 360 turns negative angles positive before %: straight
                // down is -90 and becomes 270.
                const int hue = int(std::lround(std::atan2(-dy, dx) * 180.0 / M_PI + 360)) % 360;
                c = hue_colour(hue);
                const double a = std::atan2(-dy, dx);
                // remainder folds the difference across the 0/360 seam, and multiplying by r turns
                // the angle into an arc length, so the marker is equally wide, about 3 pixels,
                // from inner to outer edge.
                double diff = std::fabs(std::remainder(a - marker, 2 * M_PI));
                if (diff * r < 1.5) c = 0x000000;
            }
            px[y * columns + x] = c;
        }
}

void draw_color_triangle_pixels(Handle pixels, const Rect* rect) {
    const int16_t rows = int16_t(rect->bottom - rect->top), columns = int16_t(rect->right - rect->left);
    const tri_shape t = triangle_of(rows, columns);
    uint32_t* px = quick_pic_pixels(pixels);
    const uint32_t now = edited_colour_value();
    const int r = (now >> 16) & 0xFF, g = (now >> 8) & 0xFF, b = now & 0xFF;
    const int M = std::max({r, g, b}), m = std::min({r, g, b});
    // The marker stands where the edited colour lies: hue weight M - m, white weight m.
    const double mx = t.black.x + (M - m) / 255.0 * (t.hue.x - t.black.x) + m / 255.0 * (t.white.x - t.black.x);
    const double my = t.black.y + (M - m) / 255.0 * (t.hue.y - t.black.y) + m / 255.0 * (t.white.y - t.black.y);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            double wh, ww;
            weights(t, x + 0.5, y + 0.5, &wh, &ww);
            uint32_t c = 0xC0C0C0;
            if (wh >= -0.01 && ww >= -0.01 && wh + ww <= 1.01)
                c = triangle_colour(state.hue, int(std::lround(wh * 255)), int(std::lround(ww * 255)));
            const double dx = x + 0.5 - mx, dy = y + 0.5 - my, d2 = dx * dx + dy * dy;
            // A ring between 2 and 3 pixels from the colour's place, black on bright colours and
            // white on dark ones, leaving the colour itself visible inside.
            if (d2 >= 4 && d2 <= 9) c = M > 128 ? 0x000000 : 0xFFFFFF;
            px[y * columns + x] = c;
        }
}

bool hue_ring_click(palette_object* o, EventRecord* event) {
    const int16_t rows = int16_t(o->rect.bottom - o->rect.top), columns = int16_t(o->rect.right - o->rect.left);
    const ring_shape s = ring_of(rows, columns);
    const double dx0 = event->where.h - o->rect.left + 0.5 - s.cx, dy0 = event->where.v - o->rect.top + 0.5 - s.cy;
    const double r0 = std::sqrt(dx0 * dx0 + dy0 * dy0);
    // Only the press is tested, with a pixel to spare; a drag may then leave the ring and still
    // turn the hue.
    if (r0 > s.outer + 1 || r0 < s.inner - 1) return false;  // the hole and the corners pass
    track(o, event, [&](Point p) {
        const double dx = p.h - o->rect.left + 0.5 - s.cx, dy = p.v - o->rect.top + 0.5 - s.cy;
        if (dx == 0 && dy == 0) return;
        const int hue = int(std::lround(std::atan2(-dy, dx) * 180.0 / M_PI + 360)) % 360;
        // The edited colour keeps its mix with white and black under the new hue.
        const uint32_t c = edited_colour_value();
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        const int M = std::max({r, g, b}), m = std::min({r, g, b});
        // Kept as picked rather than worked out again from the rounded channels. (192, 64, 64)
        // turned to hue 120 becomes (64, 192, 64).
        state.hue = hue;
        // A grey has no hue to turn: it becomes the pure hue.
        edited() = M == m ? hue_colour(hue) : triangle_colour(hue, M - m, m);
        color_changed();
    });
    return true;
}

bool color_triangle_click(palette_object* o, EventRecord* event) {
    const int16_t rows = int16_t(o->rect.bottom - o->rect.top), columns = int16_t(o->rect.right - o->rect.left);
    const tri_shape t = triangle_of(rows, columns);
    track(o, event, [&](Point p) {
        double wh, ww;
        weights(t, p.h - o->rect.left + 0.5, p.v - o->rect.top + 0.5, &wh, &ww);
        // Outside points are pulled in, hue weight first: 0.8 and 0.5 become 0.8 and 0.2.
        // state.hue is left alone, so dragging through grey or black does not lose it.
        wh = std::clamp(wh, 0.0, 1.0);
        ww = std::clamp(ww, 0.0, 1.0 - wh);
        edited() = triangle_colour(state.hue, int(std::lround(wh * 255)), int(std::lround(ww * 255)));
        color_changed();
    });
    return true;
}

bool colour_display_click(palette_object* o, EventRecord*) {
    const edited_colour which = o->instance == background_display ? edited_colour::background : edited_colour::current;
    const bool changed = which != state.which;
    state.which = which;
    state.hue = colour_hue(edited_colour_value(), state.hue);
    color_changed();
    // A click on the display already chosen redraws but records nothing.
    if (changed) record_setting_short(setting_get_color, which == edited_colour::background ? 1 : 0);
    return true;
}

void fill_colour_display(palette_object* o) {
    Handle pic = o->pictures[0];
    if (!load_purged_handle(pic)) return;
    const uint32_t c = (o->instance == background_display ? current_colors().current_background_color
                                                          : current_colors().current_color) & 0xFFFFFF;
    const bool chosen = (o->instance == background_display) == (state.which == edited_colour::background);
    Rect b;
    quick_pic_bounds(pic, &b);
    uint32_t* px = quick_pic_pixels(pic);
    const int rows = b.bottom - b.top, columns = b.right - b.left;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const bool edge = x == 0 || y == 0 || x == columns - 1 || y == rows - 1;
            const bool frame = chosen && (x < 3 || y < 3 || x >= columns - 3 || y >= rows - 3);
            px[y * columns + x] = edge ? 0x000000 : frame ? 0xFFFFFF : c;  // fourth byte 0: opaque
        }
}

void draw_color_triangle() { refresh_rect_program_object(colour_triangle, true); }

void color_changed() {
    take_current_colors();
    refresh_color_controls(0, 0);
}

// Both arguments are ignored; each call redraws the same set.
void refresh_color_controls(int16_t, int16_t) {
    refresh_masked_24bit_object(current_display, true);
    refresh_masked_24bit_object(background_display, true);
    refresh_rect_program_object(hue_ring, true);
    refresh_rect_program_object(colour_triangle, true);
    for (int16_t square : {24, 25, 26, 27}) refresh_rect_program_object(square, true);  // the shape colours
    // The two-colour gradation and the plain weave follow the colours.
    refresh_gradation_controls();
    refresh_weave_controls();
    refresh_rect_program_object(12, true);  // the paint bucket's swatch of the fill source
}

void bind_colour_palette() {
    palette_binding_tables& t = binding_tables();
    // The tabs of the art materials palette: a page shown fills its pictures again (they may
    // have been purged from memory while it was hidden).
    t.group_change[3] = [](int16_t value) {
        // Group value 0 selects palette state 1, value 1 state 2.
        if (palette_record* p = palette_table_entry(3)) set_palette_state(p, int16_t(value + 1), false);
        refresh_color_controls(0, 0);
    };
    // Both displays share one pair of procedures, which tell them apart by o->instance.
    t.masked_click[current_display] = colour_display_click;
    t.masked_click[background_display] = colour_display_click;
    t.masked_fill[current_display] = fill_colour_display;
    t.masked_fill[background_display] = fill_colour_display;
    t.rect_program_draw[hue_ring] = draw_hue_ring;
    t.rect_program_click[hue_ring] = hue_ring_click;
    t.rect_program_draw[colour_triangle] = draw_color_triangle_pixels;
    t.rect_program_click[colour_triangle] = color_triangle_click;
    bind_variability_sliders();
    bind_gradation_controls();
    bind_weave_controls();
    bind_paint_bucket_controls();
}
