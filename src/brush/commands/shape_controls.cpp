#include "brush/commands/shape_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "brush/brush_sample.h"
#include "brush/commands/brush_commands.h"
#include "brush/commands/brush_sliders.h"
#include "brush/slider_readouts.h"
#include "palette/model/palette_records.h"
#include "platform/core/rects.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "base/fixed_math.h"
#include "brush/dabs/bristle_dabs.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_preview.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "ui/current_document.h"
#include "platform/core/fixmath.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/shapes.h"
#include "script/records.h"

namespace {
constexpr uint16_t kBuildSetting = 33;
constexpr int16_t build_button = 1;
bool build_enabled = false;
uint8_t shows_dab = 0;
constexpr int16_t preview_object = 9;
constexpr int16_t angle_knob = 4, angle_text = 7;
constexpr int16_t tip_group = 6, stroke_type_group = 30, dab_type_group = 42;
constexpr int16_t marker_inset = 11;  // the marker's path, inside the knob's edge

int16_t centre(int16_t a, int16_t b) { return int16_t((a + b) / 2); }

// The direction of a local point from the knob's centre, 0 to 2 pi, counter-clockwise from
// the right.
Fixed knob_angle(const palette_object* knob, Point at) {
    const int32_t dx = at.h - centre(knob->rect.left, knob->rect.right);
    const int32_t up = centre(knob->rect.top, knob->rect.bottom) - at.v;
    Fixed a = FixATan2(dx, up);
    if (a < 0) a += kFixedTwoPi;
    return a;
}

// Sets the base angle when it moved: the knob and the read-out redrawn now, the shape preview
// later.
void turn_knob_to(Fixed angle) {
    if (angle == current_pen().base_angle) return;
    current_pen().base_angle = angle;
    refresh_masked_24bit_object(angle_knob, true);
    apply_derived_angle_fields();
    redraw_shape_preview();
    refresh_text_object(angle_text, true);
}

// The grey of the one-pixel soft edge between squared radii lo and hi: 0 at lo, towards 255.
uint32_t edge_grey(int64_t d2, int64_t lo, int64_t hi) {
    if (hi <= lo) return 0;
    return uint32_t(FixRatio(int16_t(std::min<int64_t>(d2 - lo, 32767)), int16_t(std::min<int64_t>(hi - lo, 32767))) / 257);
}

// The square of a 16.16 radius in whole pixels, rounded; 0 below zero.
int64_t squared(Fixed r) { return r < 0 ? 0 : (int64_t(r) * r + (int64_t(1) << 31)) >> 32; }

// The schematic shade of a pixel at squared distance d2 (whole pixels) from the centre, radii
// r_min and r_max 16.16: the smallest dab black, the band up to the largest mid grey, and a
// soft edge of one pixel at each radius.
uint32_t schematic_shade(int64_t d2, Fixed r_min, Fixed r_max) {
    const int64_t a = squared(r_min - 0x8000), b = squared(r_min + 0x8000);
    const int64_t c = squared(r_max - 0x8000), e = squared(r_max + 0x8000);
    uint32_t g;
    if (r_min == r_max) {
        if (d2 <= c) g = 0;
        else if (d2 < e) g = edge_grey(d2, c, e);
        else return 0xFFFFFF;
    } else {
        if (d2 <= a) g = 0;
        else if (d2 < b) g = edge_grey(d2, a, b) / 2;
        else if (d2 <= c) g = 128;
        else if (d2 < e) g = 128 + edge_grey(d2, c, e) / 2;
        else return 0xFFFFFF;
    }
    return std::min<uint32_t>(g, 255) * 0x010101;
}

// The real dab at its mean size: a bristle dab from the stored layout (loaded for the drawing
// only), any other from the dab builder at the base angle.
void draw_real_dab(const pen_block& pen, Fixed zoom, uint32_t* px, int16_t h, int16_t w) {
    const Fixed smallest = pen.min_size, largest = pen.max_size;  // copies: the block is packed
    const Fixed mean = fixed_exp((fixed_ln(std::max(smallest, 1)) + fixed_ln(std::max(largest, 1))) / 2);
    const Fixed size = FixMul(mean, zoom);
    if (!(pen.pen_flags & pen_bristle_dab)) {
        draw_dab_preview(size, pen.base_angle, pen, px, h, w, int32_t(w) * 4);
        return;
    }
    if (!load_bristle_layout_chosen()) return;
    if (bristle_dabs().fpu_present)
        draw_bristle_preview(size, pen, px, h, w, int32_t(w) * 4);
    else
        draw_bristle_preview_fixed(size, pen, px, h, w, int32_t(w) * 4);
    release_bristle_layout_chosen();
}

// The size range of a thin dab in fixed point: each pixel of a square around the centre mapped
// through the inverse shape matrix to its radius in the dab's own space.
void draw_thin_schematic(const pen_block& pen, Fixed r_min, Fixed r_max, uint32_t* px, int16_t h, int16_t w) {
    const int cx = w / 2, cy = h / 2;
    const int k = std::min<int>((r_max >> 16) + 1, w / 2);
    Fixed m[4];
    std::memcpy(m, pen.inverse_shape_matrix, sizeof m);
    for (int y = std::max(0, cy - k - 1); y <= std::min(h - 1, cy + k + 1); ++y)
        for (int x = std::max(0, cx - k - 1); x <= std::min(w - 1, cx + k + 1); ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            const int64_t u = m[0] * dx + m[1] * dy, v = m[2] * dx + m[3] * dy;  // 16.16
            const int64_t d2 = (u * u + v * v + (int64_t(1) << 31)) >> 32;
            px[size_t(y) * size_t(w) + size_t(x)] = schematic_shade(d2, r_min, r_max);
        }
}

}  // namespace

Fixed shape_preview_zoom(int16_t level) {
    static const int16_t below[8] = {12, 10, 8, 6, 5, 4, 3, 2};  // levels -8 .. -1: 1/n
    static const int16_t above[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
    if (level >= -8 && level < 0) return FixRatio(1, below[level + 8]);
    if (level >= 0 && level <= 8) return Fixed(above[level]) << 16;
    return 0;
}

uint8_t& shape_preview_shows_dab() { return shows_dab; }

void redraw_shape_preview() { refresh_rect_program_object(preview_object, false); }

void toggle_shape_preview() {
    shows_dab = shows_dab ? 0 : 1;
    redraw_shape_preview();
}

void draw_shape_preview(Handle pixels, const Rect*) {
    if (!pixels) return;
    const int16_t h = quick_pic_rows(pixels), w = quick_pic_columns(pixels);
    if (h <= 0 || w <= 0) return;
    uint32_t* px = quick_pic_pixels(pixels);
    std::fill(px, px + size_t(h) * size_t(w), 0xFFFFFFu);
    const pen_block& pen = current_pen();
    const uint16_t flags = pen.pen_flags;
    if (flags & pen_single_pixel) {
        px[size_t(h / 2) * size_t(w) + size_t(w / 2)] = 0;
        return;
    }
    const Fixed z = shape_preview_zoom(current_picture ? current_picture->zoom : 0);
    if (shows_dab) {
        draw_real_dab(pen, z, px, h, w);
        return;
    }
    const Fixed r_min = FixMul(pen.min_size, z), r_max = FixMul(pen.max_size, z);
    if (pen.thinness != 0x10000) {
        if (bristle_dabs().fpu_present)
            draw_size_range_preview(pen, px, h, w, int32_t(w) * 4, z);
        else
            draw_thin_schematic(pen, r_min, r_max, px, h, w);
        return;
    }
    if (int64_t(w) * 3 * 0x8000 < int64_t(r_min) - 0x8000) {  // 1.5 x w inside the smallest dab
        std::fill(px, px + size_t(h) * size_t(w), 0u);
        return;
    }
    const int16_t cx = int16_t(w / 2), cy = int16_t(h / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            px[size_t(y) * size_t(w) + size_t(x)] = schematic_shade(dx * dx + dy * dy, r_min, r_max);
        }
}

bool track_angle_knob(palette_object* knob, EventRecord* event) {
    if (!knob || !event || !PtInRect(event->where, &knob->rect)) return false;
    // The knob's own picture says where it is: its transparent corners pass the press on.
    Handle pic = knob->pictures[0];
    if (pic && *pic) {
        const int16_t x = int16_t(event->where.h - knob->rect.left), y = int16_t(event->where.v - knob->rect.top);
        if (y < quick_pic_rows(pic) && x < quick_pic_columns(pic) &&
            (quick_pic_pixels(pic)[size_t(y) * size_t(quick_pic_columns(pic)) + size_t(x)] >> 24) == 255)
            return false;
    }
    turn_knob_to(knob_angle(knob, event->where));
    Point at;
    while (StillDown()) {
        GetMouse(&at);
        turn_knob_to(knob_angle(knob, at));
    }
    GetMouse(&at);  // where it was let go
    turn_knob_to(knob_angle(knob, at));
    refresh_brush_sliders();  // the base-angle slider shows the angle too
    brush_shape_changed();
    return true;
}

void angle_knob_marker(palette_object* knob) {
    if (!knob) return;
    // From the angle itself: the knob is redrawn before the angle's cosine and sine are kept.
    const Fixed angle = current_pen().base_angle;
    const Fixed cosine = Frac2Fix(FracCos(angle)), sine = Frac2Fix(FracSin(angle));
    const int16_t half_h = int16_t((knob->rect.right - knob->rect.left) / 2 - marker_inset);
    const int16_t half_v = int16_t((knob->rect.bottom - knob->rect.top) / 2 - marker_inset);
    const int16_t h = int16_t(centre(knob->rect.left, knob->rect.right) + FixRound(FixMul(cosine, Fixed(half_h) << 16)));
    const int16_t v = int16_t(centre(knob->rect.top, knob->rect.bottom) - FixRound(FixMul(sine, Fixed(half_v) << 16)));
    const int16_t w = int16_t(knob->rect3.right - knob->rect3.left), t = int16_t(knob->rect3.bottom - knob->rect3.top);
    knob->rect3 = Rect{int16_t(v - t / 2), int16_t(h - w / 2), int16_t(v - t / 2 + t), int16_t(h - w / 2 + w)};
}

void format_angle_text(unsigned char* label) { degrees_text(current_pen().base_angle, 372, label); }

void sync_shape_controls() {
    take_sizes_from_pen();
    apply_derived_angle_fields();
    redraw_shape_preview();
    refresh_radio_group(stroke_type_group, false);
    refresh_radio_group(dab_type_group, false);
    build_enabled = false;
    disable_push_button(build_button, false);
    refresh_masked_24bit_object(angle_knob, false);
    refresh_text_object(angle_text, false);
    refresh_radio_group(tip_group, false);
}

bool can_build_at_once() {
    const pen_block& pen = current_pen();
    if (pen.pen_flags & pen_single_pixel) return true;
    const Fixed smallest = pen.min_size, largest = pen.max_size, spread = pen.delta_angle;
    if (smallest != largest || spread > 0) return false;
    if (!(pen.pen_flags & pen_captured_dab)) return true;
    const captured_dab_image* image = dab_masks().captured;
    return image && image->sample;
}

void brush_shape_changed() {
    if (!brush_needs_rebuild()) {
        build_enabled = false;
    } else if (can_build_at_once()) {
        build_brush_dabs(current_pen());
        InitCursor();
        record_setting_short(kBuildSetting, 0);
        build_enabled = false;
    } else {
        build_enabled = true;
    }
    if (build_enabled)
        enable_push_button(build_button, false);
    else
        disable_push_button(build_button, false);
    redraw_brush_sample();
}

bool build_button_enabled() { return build_enabled; }
void reset_shape_controls() {
    build_enabled = false;
    shows_dab = 0;
}

void percent_text(int32_t n, Str255 out) {
    char text[16];
    if (n >= 0)
        std::snprintf(text, sizeof text, n < 1000 ? "%3d%%" : "%4d%%", int(n < 10000 ? n : 9999));
    else if (n > -10)
        std::snprintf(text, sizeof text, " -%d%%", int(-n));
    else
        std::snprintf(text, sizeof text, "-%d%%", int(n > -10000 ? -n : 9999));
    const size_t length = std::strlen(text);
    out[0] = uint8_t(length);
    std::memcpy(out + 1, text, length);
}

void invert_thick_frame(const Rect& r) {
    const Rect strips[4] = {
        {r.top, int16_t(r.left - 2), int16_t(r.bottom + 2), r.left},
        {r.bottom, r.left, int16_t(r.bottom + 2), int16_t(r.right + 2)},
        {int16_t(r.top - 2), r.right, r.bottom, int16_t(r.right + 2)},
        {int16_t(r.top - 2), int16_t(r.left - 2), r.top, r.right},
    };
    for (const Rect& s : strips) InvertRect(&s);
}
