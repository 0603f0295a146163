/*
 * Renders a floater's own tiles from a source picture or pyramid level by walking the destination
 * row by row through an inverse 16.16 affine map. Hull and outline work use the forwards words and
 * sampling uses the backwards ones, so the two matrices must agree before anything is drawn. An
 * update runs hull, canvas, pixels, outline in that order, because the sampler and the outline
 * both start from the floater's new bounds. Rendering picks one of three row routines; each clips
 * its row first and then reads the source through a one-tile cache. New rectangle outlines share
 * one running number.
 */
#include "floater/floater_transform.h"
#include "floater/pyramid_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fixed_math.h"
#include "floater/floater_services.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"

namespace {

constexpr Fixed one = 0x10000;
// Black with the fourth byte at 255. soft_row gives a fully covered pixel 0 in that byte and an
// uncovered one 255, so this value means not covered.
constexpr uint32_t outside_pixel = 0xFF000000u;
constexpr int16_t messages_list = 1;
constexpr int16_t outline_name_string = 289;
constexpr uint16_t outline_flags = 0x2002;  // selected, in the selection

int16_t outline_counter = 0;

// Fixed floor and ceiling as whole pixels.
int32_t fixed_floor(int64_t v) { return int32_t(v >> 16); }
int32_t fixed_ceil(int64_t v) { return int32_t((v + 65535) >> 16); }

// One source picture read through a one-tile cache. Any tile manager call may move or page
// out the cached tile, so the cache is dropped after every row written.
struct source_reader {
    // Borrowed from the source picture, which must outlive the reader.
    tile_map* map;
    int32_t tile_x = 0, tile_y = 0;  // the cached tile's first pixel
    const uint32_t* data = nullptr;

    // Returns the pixel by value, so a later miss that brings in another tile cannot spoil what
    // the caller already holds; bilinear relies on this when its four pixels lie in different
    // tiles.
    uint32_t at(int32_t x, int32_t y) {
        // As unsigned numbers, coordinates left of or above the cached tile become huge, so one
        // comparison per axis tests both sides.
        if (data && uint32_t(x - tile_x) < uint32_t(tile_side) && uint32_t(y - tile_y) < uint32_t(tile_side))
            return data[(y - tile_y) * tile_side + (x - tile_x)];
        return miss(x, y);
    }
    uint32_t miss(int32_t x, int32_t y) {
        // Emptied first, so that the early returns below leave no old tile cached.
        data = nullptr;
        const int32_t c = x / tile_side, r = y / tile_side;
        // The coordinates are tested as well as the tile indices because division rounds toward
        // zero: an x of -1 would give column 0.
        if (!map->entries || x < 0 || y < 0 || c >= map->across || r >= map->down) return 0;
        tile_map_entry* e = map_entry(map, c, r);
        Handle h = e->buffer;
        if (h)
            touch_tile(h);
        else if (!entry_has_disk_copy(*e) || entry_block_offset(*e) == 0)
            return 0;  // never stored: reads as zero
        else if (!(h = load_tile(map, c, r)))
            return 0;
        data = tile_data(h);
        tile_x = c * tile_side;
        tile_y = r * tile_side;
        return data[(y - tile_y) * tile_side + (x - tile_x)];
    }
    void drop() { data = nullptr; }
};

// C++ division rounds toward zero, so the quotient drops by one when there is a remainder and the
// signs differ: -7 / 2 gives -3, corrected to -4.
int64_t floor_div(int64_t n, int64_t d) {
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
}
// Rounds up by flooring the negated value: 5 over 2 is -floor(-5 / 2) = 3.
int64_t ceil_div(int64_t n, int64_t d) { return -floor_div(-n, d); }

// Narrows [*first, *last) to the steps i for which lo <= a + i*d < hi: the row is clipped
// once, and the pixel loop tests nothing.
void clip_steps(int64_t a, int64_t d, int64_t lo, int64_t hi, int32_t* first, int32_t* last) {
    // l is the last step kept, not one past it. With a = -5, d = 2, lo = 0, hi = 4 the steps run
    // from ceil(5 / 2) = 3 to floor(8 / 2) = 4, whose values are 1 and 3.
    int64_t f = *first, l = int64_t(*last) - 1;
    // The coordinate is constant along the row, so the row is either wholly kept or wholly dropped
    // on this axis.
    if (d == 0) {
        if (a < lo || a >= hi) l = f - 1;
    } else if (d > 0) {
        f = std::max(f, ceil_div(lo - a, d));
        l = std::min(l, floor_div(hi - 1 - a, d));
    } else {
        // For a falling coordinate the upper limit decides the first step and the lower limit the
        // last one.
        f = std::max(f, ceil_div(hi - 1 - a, d));
        l = std::min(l, floor_div(lo - a, d));
    }
    // An empty range keeps *first, so the callers' two fills, before first and from last on, still
    // cover the whole row between them.
    if (l < f) {
        *last = *first;
        return;
    }
    *first = int32_t(f);
    *last = int32_t(l + 1);
}

// The clamped bilinear sample (the sampler's arithmetic: 15-bit fractions, all four bytes).
inline uint32_t bilinear(source_reader& src, int64_t x, int64_t y, int64_t W, int64_t H, int32_t w, int32_t h) {
    // Pixel i has its centre at i + 0.5, so half a pixel comes off before the whole part is taken
    // as the left or upper neighbour.
    x -= 32768;
    y -= 32768;
    // The upper limit comes before the zero test because it is negative for a source one pixel
    // wide: W - 65537 is then -1 and must end as 0. For w = 4 the limit is 196607, which gives x0
    // = 2 and fx = 32767, nearly all the weight on pixel 3.
    if (x > W - 65537) x = W - 65537;
    if (x < 0) x = 0;
    if (y > H - 65537) y = H - 65537;
    if (y < 0) y = 0;
    const int32_t x0 = int32_t(x >> 16), y0 = int32_t(y >> 16);
    const int32_t fx = int32_t((x >> 1) & 0x7FFF), fy = int32_t((y >> 1) & 0x7FFF);
    const int32_t x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
    const uint32_t p00 = src.at(x0, y0), p01 = src.at(x1, y0);
    const uint32_t p10 = src.at(x0, y1), p11 = src.at(x1, y1);
    // Equal neighbours give the same result whatever the fractions, so flat areas skip the
    // arithmetic.
    if ((p00 == p01) & (p00 == p10) & (p00 == p11)) return p00;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = int32_t((p00 >> shift) & 0xFF), b = int32_t((p01 >> shift) & 0xFF);
        const int32_t c = int32_t((p10 >> shift) & 0xFF), d = int32_t((p11 >> shift) & 0xFF);
        // The shift rounds down, also for a falling pair, so the result stays between a and c and
        // cannot spill into the next byte: a = 200, c = 100, fy = 16384 gives 200 - 50 = 150.
        const int32_t left = a + (((c - a) * fy) >> 15);
        const int32_t right = b + (((d - b) * fy) >> 15);
        out |= uint32_t(left + (((right - left) * fx) >> 15)) << shift;
    }
    return out;
}

// The steps are source distances taken from the backwards words. render_transformed_picture fills
// this by position, so the field order matters there.
struct render_setup {
    int64_t W, H;           // source size in 16.16
    int32_t w, h;
    int64_t dxx, dyx;       // per pixel right
    int64_t dxy, dyy;       // per row down
};

// Nearest pixel: inside 0 <= x < W, 0 <= y < H the source pixel at (floor(x + 0.5),
// floor(y + 0.5)); retain clear zeroes the fourth byte.
void nearest_row(source_reader& src, const render_setup& s, int64_t x, int64_t y, uint32_t* out, int32_t n,
                 bool retain) {
    int32_t first = 0, last = n;
    // The second clip narrows what the first one left, so the steps kept lie inside the source on
    // both axes.
    clip_steps(x, s.dxx, 0, s.W, &first, &last);
    clip_steps(y, s.dyx, 0, s.H, &first, &last);
    std::fill(out, out + first, outside_pixel);
    const uint32_t keep = retain ? 0xFFFFFFFFu : 0x00FFFFFFu;
    // The skipped steps are added in one multiplication, which is exact because position and step
    // are integers.
    x += first * s.dxx;
    y += first * s.dyx;
    for (int32_t i = first; i < last; ++i) {
        // Rounding can reach the width itself: in a source 4 wide, x = 3.75 rounds to 4 and is
        // held at 3.
        const int32_t ix = std::min(int32_t((x + 32768) >> 16), s.w - 1);
        const int32_t iy = std::min(int32_t((y + 32768) >> 16), s.h - 1);
        out[i] = src.at(ix, iy) & keep;
        x += s.dxx;
        y += s.dyx;
    }
    std::fill(out + last, out + n, outside_pixel);
}

// Bilinear with the source's own fourth byte.
void bilinear_row(source_reader& src, const render_setup& s, int64_t x, int64_t y, uint32_t* out, int32_t n) {
    int32_t first = 0, last = n;
    clip_steps(x, s.dxx, 0, s.W, &first, &last);
    clip_steps(y, s.dyx, 0, s.H, &first, &last);
    std::fill(out, out + first, outside_pixel);
    x += first * s.dxx;
    y += first * s.dyx;
    for (int32_t i = first; i < last; ++i) {
        out[i] = bilinear(src, x, y, s.W, s.H, s.w, s.h);
        x += s.dxx;
        y += s.dyx;
    }
    std::fill(out + last, out + n, outside_pixel);
}

// Soft edges: the fourth byte made from how much of the destination pixel the source
// rectangle covers, over a band half a destination pixel wide each side of its edges.
struct soft_edges {
    int64_t hx, hy;  // half a destination pixel in source pixels
    Fixed ex, ey;    // destination pixels per source pixel across each axis
};

// Coverage along one axis, for v from -h to size + h. It rises from 0 at v = -h through one half
// on the edge to one at v = h, and falls the same way at the far side. At scale 1, h is 0.5 and e
// is 1, so v = 0 gives 0.5.
inline Fixed edge_cover(int64_t v, int64_t h, int64_t size, Fixed e) {
    if (v < h) return FixMul(Fixed(v + h), e);
    if (v > size - h) return one - FixMul(Fixed(v - (size - h)), e);
    return one;
}

void soft_row(source_reader& src, const render_setup& s, const soft_edges& k, int64_t x, int64_t y,
              uint32_t* out, int32_t n) {
    int32_t first = 0, last = n;
    // The kept range reaches half a destination pixel beyond the source on both sides. Out there
    // bilinear clamps its position, so the band takes its colour from the nearest edge pixels.
    clip_steps(x, s.dxx, -k.hx, s.W + k.hx, &first, &last);
    clip_steps(y, s.dyx, -k.hy, s.H + k.hy, &first, &last);
    std::fill(out, out + first, outside_pixel);
    x += first * s.dxx;
    y += first * s.dyx;
    for (int32_t i = first; i < last; ++i) {
        const uint32_t colour = bilinear(src, x, y, s.W, s.H, s.w, s.h) & 0x00FFFFFFu;
        // Away from the edges the fourth byte stays 0, fully covered, and the two multiplications
        // are saved.
        if (x >= k.hx && x < s.W - k.hx && y >= k.hy && y < s.H - k.hy) {
            out[i] = colour;
        } else {
            Fixed c = FixMul(edge_cover(x, k.hx, s.W, k.ex), edge_cover(y, k.hy, s.H, k.ey));
            c = std::clamp<Fixed>(c, 0, one);
            // The fourth byte runs against coverage: c = 0.5 gives (32768 * 255 + 32768) >> 16 =
            // 128, stored as 127.
            out[i] = colour | uint32_t(255 - ((c * 255 + 32768) >> 16)) << 24;
        }
        x += s.dxx;
        y += s.dyx;
    }
    std::fill(out + last, out + n, outside_pixel);
}

soft_edges soft_edges_of(const floater_transform& t) {
    const Fixed sx = fixed_hypot(t.forwards_xx, t.forwards_yx);
    const Fixed sy = fixed_hypot(t.forwards_xy, t.forwards_yy);
    soft_edges k{};
    // An axis of no length would be a division by zero below; zero widths leave no band.
    if (sx == 0 || sy == 0) return k;
    // The sine of the angle between the transformed axes; a mirrored map has it negative,
    // and the band is as wide either way.
    Fixed d = FixMul(FixDiv(t.forwards_xx, sx), FixDiv(t.forwards_yy, sy)) -
              FixMul(FixDiv(t.forwards_yx, sx), FixDiv(t.forwards_xy, sy));
    if (d < 0) d = -d;
    k.ex = FixMul(sx, d);
    k.ey = FixMul(sy, d);
    k.hx = k.ex ? FixDiv(one, k.ex) / 2 : 0;
    k.hy = k.ey ? FixDiv(one, k.ey) / 2 : 0;
    return k;
}

struct outline_map {
    const floater_transform* t;
    Fixed left, top;
};

// A source frisket point in the floater: through the transform, less the floater's corner.
FixedPoint into_floater(FixedPoint p, const void* context) {
    const auto* m = static_cast<const outline_map*>(context);
    affine_map_point(*m->t, &p);
    return FixedPoint{p.x - m->left, p.y - m->top};
}

}  // namespace

// Handed out by reference, so a caller can set the next number as well as read it.
int16_t& transform_outline_counter() { return outline_counter; }

void affine_map_point(const floater_transform& t, FixedPoint* p) {
    // Both differences are taken before the point is written, because it is changed in place and
    // each result needs both coordinates.
    const Fixed x = p->x - t.source_x, y = p->y - t.source_y;
    p->x = t.dest_x + FixMul(x, t.forwards_xx) + FixMul(y, t.forwards_xy);
    p->y = t.dest_y + FixMul(x, t.forwards_yx) + FixMul(y, t.forwards_yy);
}

// Uses the stored backwards words and does not derive them, so after a change to the forwards
// words invert_transform has to run first.
void affine_unmap_point(const floater_transform& t, FixedPoint* p) {
    const Fixed x = p->x - t.dest_x, y = p->y - t.dest_y;
    p->x = t.source_x + FixMul(x, t.backwards_xx) + FixMul(y, t.backwards_xy);
    p->y = t.source_y + FixMul(x, t.backwards_yx) + FixMul(y, t.backwards_yy);
}

// Fills both matrices, so the result can be rendered without a call to invert_transform.
floater_transform identity_transform(Fixed dest_x, Fixed dest_y) {
    floater_transform t{};
    t.forwards_xx = t.forwards_yy = t.backwards_xx = t.backwards_yy = one;
    t.dest_x = dest_x;
    t.dest_y = dest_y;
    return t;
}

// A scale of 2 on both axes has determinant 4.0 and gives backwards words of 2 / 4 = 0.5. The
// source and destination points are not touched, as the mapping functions apply them outside the
// matrix.
bool invert_transform(floater_transform* t) {
    const Fixed det = FixMul(t->forwards_xx, t->forwards_yy) - FixMul(t->forwards_xy, t->forwards_yx);
    if (det == 0) return false;
    t->backwards_xx = FixDiv(t->forwards_yy, det);
    t->backwards_xy = FixDiv(-t->forwards_xy, det);
    t->backwards_yx = FixDiv(-t->forwards_yx, det);
    t->backwards_yy = FixDiv(t->forwards_xx, det);
    return true;
}

// A rotation or mirroring can make any corner the extreme one, so all four are mapped; the first
// seeds the rectangle.
LongRect transformed_bounds(int16_t height, int16_t width, const floater_transform& t) {
    const FixedPoint corners[4] = {{0, 0}, {Fixed(width) << 16, 0}, {0, Fixed(height) << 16},
                                   {Fixed(width) << 16, Fixed(height) << 16}};
    LongRect r{};
    for (int i = 0; i < 4; ++i) {
        FixedPoint p = corners[i];
        affine_map_point(t, &p);
        if (i == 0 || p.y < r.top) r.top = p.y;
        if (i == 0 || p.x < r.left) r.left = p.x;
        if (i == 0 || p.y > r.bottom) r.bottom = p.y;
        if (i == 0 || p.x > r.right) r.right = p.x;
    }
    return r;
}

bool transform_hull(int16_t height, int16_t width, const floater_transform& t, Rect* hull) {
    if (height <= 0 || width <= 0) return false;
    // Worked in 16.16, so a very small map counts as singular too: 1/512 on both axes gives
    // 1/262144, which is 0 here.
    const Fixed det = FixMul(t.forwards_xx, t.forwards_yy) - FixMul(t.forwards_xy, t.forwards_yx);
    if (det == 0) return false;
    // The corners worked exactly: a map whose 16.16 results saturate is refused.
    constexpr int64_t most = int64_t(32767) << 16;
    int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    const int64_t cx[4] = {0, width, 0, width}, cy[4] = {0, 0, height, height};
    for (int i = 0; i < 4; ++i) {
        const int64_t x = (cx[i] << 16) - t.source_x, y = (cy[i] << 16) - t.source_y;
        const int64_t px = t.dest_x + ((x * t.forwards_xx + y * t.forwards_xy) >> 16);
        const int64_t py = t.dest_y + ((x * t.forwards_yx + y * t.forwards_yy) >> 16);
        if (px > most || px < -most || py > most || py < -most) return false;
        min_x = i ? std::min(min_x, px) : px;
        max_x = i ? std::max(max_x, px) : px;
        min_y = i ? std::min(min_y, py) : py;
        max_y = i ? std::max(max_y, py) : py;
    }
    const LongRect b = transformed_bounds(height, width, t);
    // Rounded outwards so that partly covered pixels belong to the hull: a width of 100 at scale
    // 1.5 placed at 0.25 runs from 0.25 to 150.25 and gives 0 to 151.
    const int32_t top = fixed_floor(b.top), left = fixed_floor(b.left);
    const int32_t bottom = fixed_ceil(b.bottom), right = fixed_ceil(b.right);
    if (bottom - top < 1 || right - left < 1 || bottom - top > 32767 || right - left > 32767) return false;
    // These limits, with the size test above, let the edges fit the 16-bit fields of the Rect.
    if (top < -32767 || left < -32767 || bottom > 32767 || right > 32767) return false;
    // A side squeezed below one pixel.
    if (fixed_hypot(t.forwards_xx, t.forwards_yx) * int64_t(width) < one ||
        fixed_hypot(t.forwards_xy, t.forwards_yy) * int64_t(height) < one)
        return false;
    if (hull) *hull = Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    return true;
}

bool transform_source_size(const picture* f, int16_t* height, int16_t* width) {
    const picture* src = nullptr;
    if (f->reference_kind == 1)
        src = f->source_picture;
    else if (f->reference_kind == 2)
        return pyramid_size(f->source_pyramid, height, width);  // no level read for its size
    // A floater of reference kind 0 ends here too, with the caller's sizes left as they were.
    if (!src) return false;
    *height = src->height;
    *width = src->width;
    return true;
}

// Doubles the scale once per level while both axes are below one, then steps back. With enough
// levels a scale of 0.2 goes 0.4, 0.8, 1.6 and settles on level 2 at 0.8, so the level read is
// still shrunk a little, not enlarged. A scale of one or more on either axis keeps level 0.
int16_t pick_pyramid_level(int16_t levels, floater_transform* t) {
    Fixed sx = fixed_hypot(t->forwards_xx, t->forwards_yx);
    Fixed sy = fixed_hypot(t->forwards_xy, t->forwards_yy);
    int16_t level = 0;
    // A level has half the pixels a side of the one before, so the forwards words double and the
    // backwards words halve together.
    auto scale = [&](bool up) {
        Fixed* fw[4] = {&t->forwards_xx, &t->forwards_xy, &t->forwards_yx, &t->forwards_yy};
        Fixed* bw[4] = {&t->backwards_xx, &t->backwards_xy, &t->backwards_yx, &t->backwards_yy};
        for (Fixed* v : fw) *v = up ? *v * 2 : *v >> 1;
        for (Fixed* v : bw) *v = up ? *v >> 1 : *v * 2;
    };
    while (!(sx >= one || sy >= one || level >= levels - 1)) {
        sx *= 2;
        sy *= 2;
        scale(true);
        ++level;
    }
    if (level > 0) {
        scale(false);
        --level;
    }
    return level;
}

bool render_transformed_picture(picture* f) {
    if (!f || f->reference_kind == 0) return false;
    // A copy, because pick_pyramid_level rewrites the matrix for the chosen level while the
    // floater must keep the words for level 0.
    floater_transform t = f->transform;
    picture* src = nullptr;
    if (f->reference_kind == 1) {
        src = f->source_picture;
    } else if (f->reference_kind == 2 && f->source_pyramid) {
        const int16_t level = pick_pyramid_level(pyramid_level_count(f->source_pyramid), &t);
        src = load_pyramid_level(f->source_pyramid, level);
    }
    if (!src || src->height <= 0 || src->width <= 0 || f->width <= 0 || f->height <= 0) return false;
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
    Ptr row = NewPtr(Size(f->width) * 4);
    if (!row) return false;
    auto* px = reinterpret_cast<uint32_t*>(row);

    // Built after the level is chosen, so that size and steps both belong to the picture actually
    // read.
    render_setup s{int64_t(src->width) << 16, int64_t(src->height) << 16, src->width, src->height,
                   t.backwards_xx, t.backwards_yx, t.backwards_xy, t.backwards_yy};
    FixedPoint start{Fixed(f->node.bounds.left) << 16, Fixed(f->node.bounds.top) << 16};
    // The floater's top-left corner in source coordinates; from here on the rows only add steps.
    affine_unmap_point(t, &start);
    int64_t x = start.x, y = start.y;
    // Mode 0 is the nearest pixel, 1 bilinear with the source's fourth byte, 2 bilinear with soft
    // edges made here.
    const int mode = f->interpolation == 0 ? 0 : f->retain_mask ? 1 : 2;
    if (mode != 0) {
        // Moves the sample to a pixel centre, which bilinear takes off again: an identity map
        // lands on fraction 0 and copies the pixels exactly.
        x += 32768;
        y += 32768;
    }
    const soft_edges k = mode == 2 ? soft_edges_of(t) : soft_edges{};
    source_reader reader{&src->canvas};
    for (int16_t r = 0; r < f->height; ++r) {
        if (mode == 0)
            nearest_row(reader, s, x, y, px, f->width, f->retain_mask != 0);
        else if (mode == 1)
            bilinear_row(reader, s, x, y, px, f->width);
        else
            soft_row(reader, s, k, x, y, px, f->width);
        write_tile_row(&f->canvas, r, 0, f->width, px);
        reader.drop();
        x += s.dxy;
        y += s.dyy;
    }
    DisposePtr(row);
    return true;
}

void rebuild_transformed_outline(picture* f) {
    if (!f) return;
    // The old outlines go first, so a floater with no source size ends with an empty list, not
    // with outlines of an earlier transform.
    if (!list_is_empty(&f->frisket_list)) dispose_frisket_list(&f->frisket_list);
    const Fixed left = Fixed(f->node.bounds.left) << 16, top = Fixed(f->node.bounds.top) << 16;
    if (f->retain_mask && f->reference_kind == 1 && f->source_picture) {
        if (!copy_frisket_list(&f->frisket_list, &f->source_picture->frisket_list)) return;
        if (list_is_empty(&f->frisket_list)) return;
        const outline_map m{&f->transform, left, top};
        for (list_node* n = f->frisket_list.next; n != &f->frisket_list; n = n->next)
            map_frisket_points(as_frisket(n), into_floater, &m);
        compute_frisket_list_bounds(&f->frisket_list);
        return;
    }
    int16_t h = 0, w = 0;
    if (!transform_source_size(f, &h, &w)) return;
    // The corners run round the rectangle. In the order transform_hull uses, the polygon would
    // cross itself.
    FixedPoint pts[4] = {{0, 0}, {Fixed(w) << 16, 0}, {Fixed(w) << 16, Fixed(h) << 16}, {0, Fixed(h) << 16}};
    for (FixedPoint& p : pts) {
        affine_map_point(f->transform, &p);
        p.x -= left;
        p.y -= top;
    }
    frisket* outline = new_polygon_frisket(pts, 4, outline_flags);
    if (!outline) return;
    Str255 base;
    GetIndString(base, messages_list, outline_name_string);
    char number[8];
    const int digits = std::snprintf(number, sizeof number, "%d", outline_counter++);
    // Length of base text plus digits, held to 63: 8 characters and the number 12 give 10. A long
    // base text cuts off digits first.
    const size_t n = std::min<size_t>(63, size_t(base[0]) + size_t(digits));
    outline->name[0] = uint8_t(n);
    std::memcpy(outline->name + 1, base + 1, std::min<size_t>(base[0], 63));
    if (n > base[0]) std::memcpy(outline->name + 1 + base[0], number, n - base[0]);
    list_insert(f->frisket_list.prev, &outline->links);
}

// The floater takes its own use of the source or pyramid, and the caller keeps the one it came
// with. A pyramid built here has no other holder, so the failing paths must release it.
picture* new_transformed_picture(picture* source, void* pyramid, const floater_transform& t, uint8_t retain_mask,
                                 bool make_pyramid) {
    // A picture placed with the make-pyramid option is shown through a pyramid of itself.
    bool built = false;
    if (make_pyramid && source && !pyramid) {
        pyramid = build_pyramid(source);
        if (!pyramid) return nullptr;
        // From here the picture counts as a pyramid floater: the size and the reference kind both
        // follow the pyramid.
        source = nullptr;
        built = true;
    }
    auto drop_built = [&] {
        if (built) release_pyramid_image(pyramid);
    };
    int16_t h = 0, w = 0;
    if (source) {
        h = source->height;
        w = source->width;
    } else if (!pyramid_size(pyramid, &h, &w)) {
        drop_built();
        return nullptr;
    }
    Rect hull{};
    picture* f = transform_hull(h, w, t, &hull)
                     ? new_picture(int16_t(hull.bottom - hull.top), int16_t(hull.right - hull.left))
                     : nullptr;
    if (!f) {
        drop_built();
        return nullptr;
    }
    // Bounds and transform have to be in place before the render call below, which starts from
    // both.
    f->node.bounds = hull;
    f->transform = t;
    if (pyramid) {
        f->reference_kind = 2;
        f->source_pyramid = pyramid;
        if (!built) add_pyramid_use(pyramid);  // a built pyramid starts with this use
    } else {
        f->reference_kind = 1;
        f->source_picture = source;
        add_picture_use(source);
    }
    f->retain_mask = retain_mask;
    f->interpolation = 0;
    f->item_masking_on = retain_mask;
    render_transformed_picture(f);
    return f;
}

// The caller changes the transform first and passes the old one as `previous`, so that a refused
// transform can be put back.
bool update_transformed_picture(picture* f, const floater_transform* previous) {
    if (!f || f->reference_kind == 0) return false;
    int16_t h = 0, w = 0;
    Rect hull{};
    if (!transform_source_size(f, &h, &w) || !transform_hull(h, w, f->transform, &hull)) {
        if (previous) f->transform = *previous;
        return false;
    }
    const int16_t height = int16_t(hull.bottom - hull.top), width = int16_t(hull.right - hull.left);
    if (height != f->height || width != f->width) {
        // The new map is made before the old one is disposed of, so a failure leaves the old
        // pixels in place. A floater that keeps its size reuses its canvas.
        tile_map fresh{};
        if (!init_tile_map(&fresh, f, width, height, 1)) {
            SysBeep(1);
            if (previous) f->transform = *previous;
            return false;
        }
        dispose_tile_map(&f->canvas);
        f->canvas = fresh;
        set_tile_map_owner(&f->canvas, f);
        f->height = height;
        f->width = width;
    }
    // Set before rendering and outlining, since both measure from this corner.
    f->node.bounds = hull;
    const bool rendered = render_transformed_picture(f);
    rebuild_transformed_outline(f);
    return rendered;
}
