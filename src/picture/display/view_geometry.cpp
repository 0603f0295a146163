/*
 * Converts points, rectangles and extents between picture and window coordinates, in two families.
 * The first measures from the view's scroll and offset origins, and its point and rectangle forms
 * pass through image_to_window_fixed or window_to_image_fixed. The second measures from the
 * picture and view centres and uses neither scroll nor offset. Both take the matrices when
 * view_rotated is set and the zoom level otherwise. Separately, fill_tile_margins paints the
 * canvas outside the picture with the colour kept here.
 */
#include "picture/display/view_geometry.h"

#include <algorithm>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"

namespace {

// Both tables are indexed by level_index, so their entries must stay paired: halves[k] is what
// divide_rounded adds before dividing by factors[k].
constexpr int16_t factors[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
constexpr int16_t halves[9] = {0, 1, 2, 2, 3, 3, 4, 5, 6};

uint32_t interface_background = 0x606060;

// 32-bit arithmetic that wraps as the machine's does, instead of overflowing.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Level 3 and level -3 both give index 3 (factor 4); the sign is left to the caller. A level
// beyond 8 either way gives index 0, so it acts as unscaled and cannot read past the tables.
int level_index(int16_t level) {
    int k = level < 0 ? -level : level;
    return k > 8 ? 0 : k;
}

// Divides a raw 16.16 distance, rounding to the nearest unit away from zero.
int32_t divide_rounded(int32_t d, int k) {
    // With factor 4 (half 2), 6 gives 8 / 4 = 2 and -6 gives -8 / 4 = -2, so the two signs mirror
    // each other.
    return d >= 0 ? wrap_add(d, halves[k]) / factors[k] : wrap_sub(d, halves[k]) / factors[k];
}

// Rounds a whole-pixel length up in size, so a partly covered pixel counts: 10 by 4 gives 13 / 4 =
// 3, and -10 gives -3.
int32_t divide_away(int32_t d, int32_t f) { return d >= 0 ? (d + f - 1) / f : (d - f + 1) / f; }

// The level's scaling of a distance in one direction: magnify multiplies, else divides.
int32_t scale(int32_t d, int16_t level, bool magnify_when_positive) {
    int k = level_index(level);
    if (k == 0) return d;
    // Forward transforms pass true and inverse ones false. Level 2 therefore multiplies by 3 going
    // to the window and divides by 3 coming back; level -2 does the reverse.
    bool multiply = (level > 0) == magnify_when_positive;
    return multiply ? wrap_mul(d, factors[k]) : divide_rounded(d, k);
}

// The product fits for the full 16-bit range, as -32768 x 65536 is exactly the lowest int32_t.
// Fixed points list x first while Point lists v first, hence the swapped order here and in
// point_of.
FixedPoint fixed_of(Point pt) { return {Fixed(int32_t(pt.h) * 65536), Fixed(int32_t(pt.v) * 65536)}; }
Point point_of(FixedPoint f) { return {int16_t(f.y >> 16), int16_t(f.x >> 16)}; }

}  // namespace

int16_t zoom_factor(int16_t level) { return factors[level_index(level)]; }

void image_to_window_fixed(const picture* p, FixedPoint image, FixedPoint* window) {
    const view_mapping& v = p->view;
    // The scroll point is the picture point that lands on the window's offset point. At level 1
    // (factor 2) with scroll 10 and offset 0, picture x 15 gives (15 - 10) x 2 = 10.
    int32_t dx = wrap_sub(image.x, v.scroll_x), dy = wrap_sub(image.y, v.scroll_y);
    int32_t ox, oy;
    if (p->view_rotated) {
        ox = wrap_add(FixMul(v.forward.a, dx), FixMul(v.forward.b, dy));
        oy = wrap_add(FixMul(v.forward.c, dx), FixMul(v.forward.d, dy));
    } else {
        ox = scale(dx, p->zoom, true);
        oy = scale(dy, p->zoom, true);
    }
    window->x = wrap_add(v.offset_x, ox);
    window->y = wrap_add(v.offset_y, oy);
}

void window_to_image_fixed(const picture* p, FixedPoint window, FixedPoint* image) {
    const view_mapping& v = p->view;
    // Undoes image_to_window_fixed step by step: take off the offset, unscale, add the scroll.
    // With the same level 1, scroll 10 and offset 0, window x 11 gives 5.5 + 10 = 15.5.
    int32_t dx = wrap_sub(window.x, v.offset_x), dy = wrap_sub(window.y, v.offset_y);
    int32_t ox, oy;
    if (p->view_rotated) {
        ox = wrap_add(FixMul(v.inverse.a, dx), FixMul(v.inverse.b, dy));
        oy = wrap_add(FixMul(v.inverse.c, dx), FixMul(v.inverse.d, dy));
    } else {
        ox = scale(dx, p->zoom, false);
        oy = scale(dy, p->zoom, false);
    }
    image->x = wrap_add(v.scroll_x, ox);
    image->y = wrap_add(v.scroll_y, oy);
}

void image_pt_to_window_fixed(const picture* p, Point image, FixedPoint* window) {
    image_to_window_fixed(p, fixed_of(image), window);
}

void image_fixed_to_window_pt(const picture* p, FixedPoint image, Point* window) {
    FixedPoint w;
    image_to_window_fixed(p, image, &w);
    *window = point_of(w);
}

void image_to_window_pt(const picture* p, Point image, Point* window) {
    image_fixed_to_window_pt(p, fixed_of(image), window);
}

void window_pt_to_image_fixed(const picture* p, Point window, FixedPoint* image) {
    window_to_image_fixed(p, fixed_of(window), image);
}

void window_to_image_pt(const picture* p, Point window, Point* image) {
    FixedPoint f;
    window_to_image_fixed(p, fixed_of(window), &f);
    *image = point_of(f);
}

void drop_corner_to_image(const picture* p, Point global, Point size, Point* image) {
    GrafPtr saved;
    GetPort(&saved);
    // GlobalToLocal works in the current port, so the picture's port is made current for the call
    // and the caller's port is put back straight after.
    SetPort(p->port);
    Point local = global;
    GlobalToLocal(&local);
    SetPort(saved);
    // Halving truncates, so a drag 5 wide moves the corner left by 2.
    local.h = int16_t(local.h - size.h / 2);
    local.v = int16_t(local.v - size.v / 2);
    window_to_image_pt(p, local, image);
}

void image_rect_to_window_quad(const picture* p, const Rect& r, FixedPoint corners[4]) {
    const Point pts[4] = {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.left}, {r.bottom, r.right}};
    for (int i = 0; i < 4; ++i) image_pt_to_window_fixed(p, pts[i], &corners[i]);
}

void window_rect_to_image_quad(const picture* p, const Rect& r, FixedPoint corners[4]) {
    const Point pts[4] = {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.left}, {r.bottom, r.right}};
    for (int i = 0; i < 4; ++i) window_pt_to_image_fixed(p, pts[i], &corners[i]);
}

void image_rect_to_window(const picture* p, const Rect* image, Rect* window) {
    Rect r = image ? *image : Rect{0, 0, p->height, p->width};
    Rect out;
    // Under rotation the sides may tilt, so the box around the four mapped corners is taken.
    // Without it, scaling is by a positive factor and keeps the corners in order, so two opposite
    // corners are enough.
    if (p->view_rotated) {
        FixedPoint q[4];
        image_rect_to_window_quad(p, r, q);
        quad_bounds_to_rect(q, &out);
    } else {
        Point a, b;
        image_to_window_pt(p, Point{r.top, r.left}, &a);
        image_to_window_pt(p, Point{r.bottom, r.right}, &b);
        out = Rect{a.v, a.h, b.v, b.h};
    }
    SectRect(&out, &p->view.view_rect, window);
}

void invalidate_image_rect(picture* p, const Rect* image) {
    if (!p) return;
    Rect r;
    image_rect_to_window(p, image, &r);
    // The rectangle grows after it was clipped, so the marked area can reach one pixel past the
    // view rectangle.
    InsetRect(&r, -1, -1);
    if (!p->port) return;  // not shown yet
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // InvalRect acts on the current port, so the picture's port has to be current here.
    SetPort(p->port);
    InvalRect(&r);
    SetPort(saved);
}

// Converts lengths, so no scroll or offset enters, and rotation is ignored. At level 2 (factor 3)
// a window length of 10 becomes 12 / 3 = 4; at level -2 it becomes 30. Products have to fit 16
// bits.
void window_to_image_extent(const picture* p, int16_t* dv, int16_t* dh) {
    int k = level_index(p->zoom);
    if (k == 0) return;
    int16_t f = factors[k];
    if (p->zoom < 0) {
        *dv = int16_t(*dv * f);
        *dh = int16_t(*dh * f);
    } else {
        *dv = int16_t(divide_away(*dv, f));
        *dh = int16_t(divide_away(*dh, f));
    }
}

// The counterpart of window_to_image_extent, also rounding divisions away from zero. A round trip
// can therefore grow a length: 10 window pixels at level 2 give 4 picture pixels, which give 12
// back.
void image_to_window_extent(const picture* p, int16_t* dv, int16_t* dh) {
    int k = level_index(p->zoom);
    if (k == 0) return;
    int16_t f = factors[k];
    if (p->zoom > 0) {
        *dv = int16_t(*dv * f);
        *dh = int16_t(*dh * f);
    } else {
        *dv = int16_t(divide_away(*dv, f));
        *dh = int16_t(divide_away(*dh, f));
    }
}

// Picture pixels per window pixel in 16.16, from the level alone: level -3 gives 0x40000 (4.0) and
// level 3 gives 0x4000 (0.25).
Fixed view_image_scale(const picture* p) {
    int k = level_index(p->zoom);
    if (k == 0) return 0x10000;
    if (p->zoom < 0) return Fixed(factors[k]) << 16;
    return FixRatio(1, factors[k]);
}

// Like view_image_scale, but a magnified view counts as 1.0, so the result does not fall below
// 0x10000.
Fixed view_reduction_fixed(const picture* p) {
    int k = level_index(p->zoom);
    return p->zoom < 0 ? Fixed(factors[k]) << 16 : 0x10000;
}

void image_to_window_centered(const picture* p, FixedPoint image, LongXY* window) {
    const view_mapping& v = p->view;
    // Dropping 8 of the 16 fraction bits leaves distances in 1/256 pixel. The centre is a whole
    // pixel: at width 101 it is 50, so x 60 gives (60 - 50) x 256 = 2560. FixMul by a 16.16 matrix
    // entry keeps this scale.
    int32_t dx = (image.x >> 8) - (p->width / 2) * 256;
    int32_t dy = (image.y >> 8) - (p->height / 2) * 256;
    int32_t ox, oy;
    if (p->view_rotated) {
        ox = wrap_add(FixMul(v.forward.a, dx), FixMul(v.forward.b, dy));
        oy = wrap_add(FixMul(v.forward.c, dx), FixMul(v.forward.d, dy));
    } else {
        ox = scale(dx, p->zoom, true);
        oy = scale(dy, p->zoom, true);
    }
    window->x = ox + (v.view_width / 2) * 256;
    window->y = oy + (v.view_height / 2) * 256;
}

void image_fixed_to_window_rounded(const picture* p, FixedPoint image, LongPoint* window) {
    LongXY w;
    image_to_window_centered(p, image, &w);
    // Adding half a pixel before the flooring shift rounds to the nearest pixel, halves upward:
    // 640 (2.5) gives 3 and -384 (-1.5) gives -1.
    window->v = (w.y + 128) >> 8;
    window->h = (w.x + 128) >> 8;
}

void window_to_image_centered(const picture* p, LongPoint window, FixedPoint* image) {
    const view_mapping& v = p->view;
    int32_t dv = window.v - v.view_height / 2;
    int32_t dh = window.h - v.view_width / 2;
    int32_t hw = p->width / 2, hh = p->height / 2;
    int k = level_index(p->zoom);
    if (p->view_rotated) {
        // The sums carry 8 fraction bits, and the shift by 8 below brings them to 16.16. Shifts go
        // through uint32_t because the values may be negative.
        int32_t x8 = FixMul(v.inverse.a, dh * 256) + FixMul(v.inverse.b, dv * 256) + hw * 256;
        int32_t y8 = FixMul(v.inverse.c, dh * 256) + FixMul(v.inverse.d, dv * 256) + hh * 256;
        image->x = Fixed(uint32_t(x8) << 8);
        image->y = Fixed(uint32_t(y8) << 8);
    } else if (k == 0) {
        image->x = Fixed(uint32_t(dh + hw) << 16);
        image->y = Fixed(uint32_t(dv + hh) << 16);
    } else if (p->zoom < 0) {
        image->x = Fixed(uint32_t(dh * factors[k] + hw) << 16);
        image->y = Fixed(uint32_t(dv * factors[k] + hh) << 16);
    } else {
        // Division in double keeps the part of a pixel: with dh 1, factor 4 and hw 50 the result
        // is 50.25, or 3293184 in 16.16. The added 0.5 turns the cast's truncation into rounding
        // for positive values.
        image->x = Fixed((double(dh) / factors[k] + hw) * 65536.0 + 0.5);
        image->y = Fixed((double(dv) / factors[k] + hh) * 65536.0 + 0.5);
    }
}

// Unlike image_rect_to_window, this does not clip to the view rectangle, so the result may lie
// partly or wholly outside it.
void image_rect_to_window_lrect_centered(const picture* p, const Rect* image, LongRect* window) {
    Rect r = image ? *image : Rect{0, 0, p->height, p->width};
    auto fx = [](int16_t h, int16_t v) { return FixedPoint{Fixed(int32_t(h) * 65536), Fixed(int32_t(v) * 65536)}; };
    if (!p->view_rotated) {
        LongPoint a, b;
        image_fixed_to_window_rounded(p, fx(r.left, r.top), &a);
        image_fixed_to_window_rounded(p, fx(r.right, r.bottom), &b);
        *window = {a.v, a.h, b.v, b.h};
        return;
    }
    const FixedPoint corners[4] = {fx(r.left, r.top), fx(r.right, r.top), fx(r.left, r.bottom),
                                   fx(r.right, r.bottom)};
    LongXY q[4];
    for (int i = 0; i < 4; ++i) {
        LongPoint w;
        image_fixed_to_window_rounded(p, corners[i], &w);
        q[i] = {w.h, w.v};
    }
    quad_bounds_to_lrect(q, window);
}

// The top byte is dropped here, and fill_tile_margins sets it to 0xFF when it paints.
void set_interface_background_colour(uint32_t colour) { interface_background = colour & 0x00FFFFFF; }

void fill_tile_margins(picture* p) {
    if (!p || !p->canvas.entries) return;
    int32_t map_w = p->canvas.across * 120, map_h = p->canvas.down * 120;
    if (map_w == p->width && map_h == p->height) return;
    // One buffer of a single colour serves both as a column of map_h pixels and as a row of map_w,
    // so it takes the longer of the two.
    int32_t n = std::max(map_w, map_h);
    auto* buffer = reinterpret_cast<uint32_t*>(NewPtr(Size(n * 4)));
    // Without memory the margins keep their old contents, and the caller is not told.
    if (!buffer) return;
    fill_pixels_long(buffer, n, 0xFF000000u | interface_background);
    // For a picture 500 wide on 5 tiles across, columns 500 to 599 are filled. Columns run the
    // full map height and rows the full width, so the bottom-right corner is written twice with
    // the same colour.
    for (int32_t x = p->width; x < map_w; ++x) write_tile_column(&p->canvas, 0, int16_t(x), int16_t(map_h), buffer);
    for (int32_t y = p->height; y < map_h; ++y) write_tile_row(&p->canvas, int16_t(y), 0, int16_t(map_w), buffer);
    DisposePtr(reinterpret_cast<Ptr>(buffer));
}
