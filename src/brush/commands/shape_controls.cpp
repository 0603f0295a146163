#include "brush/commands/shape_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "brush/brush_sample.h"
#include "base/fixed_math.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_preview.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "shell/windows/current_document.h"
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

// The grey of the one-pixel soft edge between squared radii lo and hi: 0 at lo, towards 255.
uint32_t edge_grey(int64_t d2, int64_t lo, int64_t hi) {
    if (hi <= lo) return 0;
    return uint32_t(FixRatio(int16_t(std::min<int64_t>(d2 - lo, 32767)), int16_t(std::min<int64_t>(hi - lo, 32767))) / 257);
}

// The squared radius (r - 0.5)^2 or (r + 0.5)^2 in whole pixels; 0 below zero.
int64_t squared(double r) { return r < 0 ? 0 : std::llround(r * r); }

// The schematic shade of a pixel at squared distance d2 from the centre, radii r_min and r_max.
uint32_t schematic_shade(int64_t d2, double r_min, double r_max, bool equal) {
    const int64_t a = squared(r_min - 0.5), b = squared(r_min + 0.5);
    const int64_t c = squared(r_max - 0.5), e = squared(r_max + 0.5);
    uint32_t g;
    if (equal) {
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
    const double zoom = z / 65536.0;
    const Fixed smallest = pen.min_size, largest = pen.max_size, thinness = pen.thinness, angle = pen.base_angle;
    if (shows_dab) {
        const Fixed mean = fixed_exp((fixed_ln(std::max(smallest, 1)) + fixed_ln(std::max(largest, 1))) / 2);
        draw_dab_preview(FixMul(mean, z), angle, pen, px, h, w, int32_t(w) * 4);
        return;
    }
    const double r_min = smallest / 65536.0 * zoom, r_max = largest / 65536.0 * zoom;
    const bool equal = smallest == largest;
    const int16_t cx = int16_t(w / 2), cy = int16_t(h / 2);
    if (thinness != 0x10000) {
        // Each pixel of a square around the centre, mapped into the dab's own space.
        const double m[4] = {pen.inverse_shape_matrix[0] / 65536.0, pen.inverse_shape_matrix[1] / 65536.0,
                             pen.inverse_shape_matrix[2] / 65536.0, pen.inverse_shape_matrix[3] / 65536.0};
        const int k = std::min<int>(int(r_max) + 1, w / 2);
        for (int y = std::max(0, cy - k - 1); y <= std::min(h - 1, cy + k + 1); ++y)
            for (int x = std::max(0, cx - k - 1); x <= std::min(w - 1, cx + k + 1); ++x) {
                const double dx = x - cx, dy = y - cy;
                const double u = m[0] * dx + m[1] * dy, v = m[2] * dx + m[3] * dy;
                px[size_t(y) * size_t(w) + size_t(x)] = schematic_shade(std::llround(u * u + v * v), r_min, r_max, equal);
            }
        return;
    }
    if (1.5 * w < r_min - 0.5) {
        std::fill(px, px + size_t(h) * size_t(w), 0u);
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            px[size_t(y) * size_t(w) + size_t(x)] = schematic_shade(dx * dx + dy * dy, r_min, r_max, equal);
        }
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
void reset_shape_controls() { build_enabled = false; }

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
