/*
 * Reads tiled pictures between pixel centres. A sampler passes its position to gather, which
 * clamps or wraps it, fetches the four surrounding pixels and returns them with two fractions; the
 * mix functions then blend each byte, down the columns first and then across. Pixels come through
 * pixel_at, which may load a tile from disk, so a read can change which tiles are in memory. The
 * undo samplers take the same path over a record's saved grid, and the integer repeat functions
 * apply the same wrap rule without blending.
 */
#include "picture/pixelops/sampler.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"

namespace {

struct neighbours {
    uint32_t p00, p01, p10, p11;  // p01 right of p00, p10 below it
    int32_t fx, fy;               // 15-bit fractions
};

// One pixel of a map; a tile never stored (or, for a saved grid, not saved) reads as zero.
uint32_t pixel_at(tile_map* map, int32_t x, int32_t y, bool saved_only) {
    int32_t c = x / tile_side, r = y / tile_side;
    // Negative positions need their own test, because -1 / tile_side truncates to 0 and would pass
    // as the first tile.
    if (!map->entries || x < 0 || y < 0 || c >= map->across || r >= map->down) return 0;
    tile_map_entry* e = map_entry(map, c, r);
    if (saved_only && (e->offset & tile_no_disk_copy)) return 0;
    Handle h = e->buffer;
    // A tile in memory is touched and used. One without a buffer is loaded if it has a disk copy
    // at a non-zero block offset; a failed load reads as zero, like a tile that was never stored.
    if (h) {
        touch_tile(h);
    } else if (!entry_has_disk_copy(*e) || entry_block_offset(*e) == 0) {
        return 0;
    } else if (!(h = load_tile(map, c, r))) {
        return 0;
    }
    return tile_data(h)[(y % tile_side) * tile_side + x % tile_side];
}

// Brings v into 0..range-1 (16.16 values in 64 bits); returns the repeats counted.
int64_t wrap_into(int64_t& v, int64_t range) {
    // Floor division, as / truncates towards zero: v = -1 with range 10 gives k = -1 and leaves v
    // = 9.
    int64_t k = v >= 0 ? v / range : -((-v + range - 1) / range);
    v -= k * range;
    return k;
}

// The % operator keeps the sign of i, so -1 with n = 5 gives -1 and is raised to 4.
int32_t wrap_index(int32_t i, int32_t n) {
    i %= n;
    return i < 0 ? i + n : i;
}

neighbours gather(picture* p, Fixed fx16, Fixed fy16, bool honour_wrap, tile_map* map, bool saved_only) {
    // Moves from pixel edges to pixel centres: 2.5, the centre of pixel 2, becomes 2.0 and so
    // reads that pixel with no blending. 64 bits leave room for this and for the band shifts
    // below.
    int64_t x = int64_t(fx16) - 32768, y = int64_t(fy16) - 32768;
    int32_t w = p->width, h = p->height;
    int mode = (honour_wrap && p->wrap && w > 0 && h > 0) ? p->wrap_mode : 0;
    if (mode < 1 || mode > 3) mode = 0;
    int64_t W = int64_t(w) << 16, H = int64_t(h) << 16;
    int32_t offset = p->wrap_offset;
    if (mode == 0) {
        // The limit is one pixel and one 65536th short of the width, so that the right neighbour
        // still exists: with w = 4 the last x0 is 2 and its neighbour 3. The lower clamp must come
        // second: a width of 1 gives a limit of -1, raised to 0, where the zero fraction gives the
        // neighbour outside no weight.
        if (x > W - 65537) x = W - 65537;
        if (x < 0) x = 0;
        if (y > H - 65537) y = H - 65537;
        if (y < 0) y = 0;
    } else if (mode == 1) {
        wrap_into(y, H);
        wrap_into(x, W);
    } else if (mode == 2) {
        // The band number has to be known before x is wrapped, since each repeat down shifts the
        // row by one more offset.
        int64_t k = wrap_into(y, H);
        x -= (k * offset) << 16;
        wrap_into(x, W);
    } else {
        int64_t k = wrap_into(x, W);
        y -= (k * offset) << 16;
        wrap_into(y, H);
    }
    neighbours n;
    int32_t x0 = int32_t(x >> 16), y0 = int32_t(y >> 16);
    n.fx = int32_t((x >> 1) & 0x7FFF);
    n.fy = int32_t((y >> 1) & 0x7FFF);
    int32_t xr = x0 + 1, yd = y0 + 1;
    // Upper-right, lower-left and lower-right coordinates.
    int32_t urx = xr, ury = y0, llx = x0, lly = yd, lrx = xr, lry = yd;
    if (mode == 1) {
        if (xr >= w) urx = lrx = 0;
        if (yd >= h) lly = lry = 0;
    } else if (mode == 2) {
        if (xr >= w) urx = lrx = 0;
        if (yd >= h) {
            // Below the last row lies the next band, shifted by one more offset, so the lower pair
            // gets its own columns: with w = 10, offset 3 and x0 = 2 they are 9 and, wrapped, 0.
            llx = wrap_index(x0 - offset, w);
            lly = lry = 0;
            lrx = llx + 1 >= w ? 0 : llx + 1;
        }
    } else if (mode == 3) {
        if (yd >= h) lly = lry = 0;
        if (xr >= w) {
            // The same across the right edge: the next column band is shifted down, so the
            // right-hand pair gets its own rows.
            ury = wrap_index(y0 - offset, h);
            urx = lrx = 0;
            lry = ury + 1 >= h ? 0 : ury + 1;
        }
    }
    n.p00 = pixel_at(map, x0, y0, saved_only);
    n.p01 = pixel_at(map, urx, ury, saved_only);
    n.p10 = pixel_at(map, llx, lly, saved_only);
    n.p11 = pixel_at(map, lrx, lry, saved_only);
    return n;
}

int32_t channel(uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); }

// With a = 10, c = 20 and fy = 16384 (a half) the left side is 15. The shift rounds down, also for
// negative differences, and the result stays between the four inputs.
int32_t mix(const neighbours& n, int shift) {
    int32_t a = channel(n.p00, shift), b = channel(n.p01, shift);
    int32_t c = channel(n.p10, shift), d = channel(n.p11, shift);
    int32_t left = a + (((c - a) * n.fy) >> 15);
    int32_t right = b + (((d - b) * n.fy) >> 15);
    return left + (((right - left) * n.fx) >> 15);
}

// Shifting by 11 instead of 15 keeps four more bits, matching the factor 16: halfway between 10
// and 11 gives 160 + 8 = 168, where mix gives 10.
int16_t mix_fine(const neighbours& n, int shift) {
    int32_t a = channel(n.p00, shift), b = channel(n.p01, shift);
    int32_t c = channel(n.p10, shift), d = channel(n.p11, shift);
    int32_t left = 16 * a + (((c - a) * n.fy) >> 11);
    int32_t right = 16 * b + (((d - b) * n.fy) >> 11);
    return int16_t(left + (((right - left) * n.fx) >> 15));
}

uint32_t mix_all(const neighbours& n) {
    return uint32_t(mix(n, 24)) << 24 | uint32_t(mix(n, 16)) << 16 | uint32_t(mix(n, 8)) << 8 |
           uint32_t(mix(n, 0));
}

}  // namespace

void repeat_position(int16_t mode, int32_t width, int32_t height, int32_t wrap_offset, int32_t& x, int32_t& y) {
    const int64_t w = width, h = height, offset = wrap_offset;
    auto floor_div = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    auto modulo = [&](int64_t a, int64_t b) { return int32_t(a - floor_div(a, b) * b); };
    if (mode == 2) {
        // The band is taken before y is overwritten. With h = 10, w = 10 and offset 3, the point
        // (4, 25) lies in band 2 and becomes x = 4 - 6 = -2, wrapped to 8, and y = 5.
        int64_t band = floor_div(y, h);
        y = modulo(y, h);
        x = modulo(x - band * offset, w);
    } else if (mode == 3) {
        int64_t band = floor_div(x, w);
        x = modulo(x, w);
        y = modulo(y - band * offset, h);
    } else {
        x = modulo(x, w);
        y = modulo(y, h);
    }
}

bool pattern_position(const picture* p, int32_t& x, int32_t& y) {
    if (!p || !p->wrap || p->width <= 0 || p->height <= 0 || p->wrap_mode < 1 || p->wrap_mode > 3) return false;
    repeat_position(p->wrap_mode, p->width, p->height, p->wrap_offset, x, y);
    return true;
}

uint32_t sample_image_bilinear(picture* p, Fixed x, Fixed y) {
    if (!p) return 0;
    neighbours n = gather(p, x, y, true, &p->canvas, false);
    return uint32_t(mix(n, 16)) << 16 | uint32_t(mix(n, 8)) << 8 | uint32_t(mix(n, 0));
}

// Without a picture the output array is left as it was, so a caller that may pass null has to fill
// it beforehand.
void sample_image_bilinear_fine(picture* p, Fixed x, Fixed y, int16_t out[3]) {
    if (!p) return;
    neighbours n = gather(p, x, y, true, &p->canvas, false);
    out[0] = mix_fine(n, 16);
    out[1] = mix_fine(n, 8);
    out[2] = mix_fine(n, 0);
}

void sample_image_bilinear_fine4(picture* p, Fixed x, Fixed y, int16_t out[4]) {
    if (!p) return;
    neighbours n = gather(p, x, y, true, &p->canvas, false);
    out[0] = mix_fine(n, 16);
    out[1] = mix_fine(n, 8);
    out[2] = mix_fine(n, 0);
    out[3] = mix_fine(n, 24);
}

uint32_t sample_picture_clamped(picture* p, Fixed x, Fixed y) {
    if (!p) return 0;
    return mix_all(gather(p, x, y, false, &p->canvas, false));
}

uint32_t sample_undo_bilinear(picture* p, Fixed x, Fixed y) { return sample_undo_bilinear(p, p, x, y); }

// The tiles come from p's newest undo record, while `sized` supplies just the sides to clamp to.
// Without a record the result is zero.
uint32_t sample_undo_bilinear(picture* p, picture* sized, Fixed x, Fixed y) {
    undo_record* r = newest_undo_record(p);
    if (!r || !sized) return 0;
    return mix_all(gather(sized, x, y, false, &r->saved_grid, true));
}
