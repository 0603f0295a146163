/*
 * Turns a bit map, pixel map or port into a checked MapView, then writes pixels through it.
 * fill_shape and invert_shape take a shape in local coordinates, cut it to the port's effective
 * clip in each_box, and walk the resulting rectangles row by row. Bounds are checked once, by
 * map_view and the clip, so the per-pixel writer does no checking and must be given columns inside
 * the map. Depths 1, 8 and 32 are handled throughout.
 */
#include "platform/draw/raster.h"

#include <algorithm>
#include <cstring>

#include "platform/draw/colour_tables.h"
#include "platform/draw/region_data.h"

// An early return leaves valid false though other fields may be filled in, so callers must test
// valid before using base.
MapView map_view(const BitMap* bits) {
    MapView m;
    if (!bits || !bits->baseAddr) return m;
    m.base = reinterpret_cast<uint8_t*>(bits->baseAddr);
    m.row_bytes = row_bytes_of(*bits);
    m.bounds = bits->bounds;
    if (is_pixmap(*bits)) {
        const PixMap* pm = static_cast<const PixMap*>(bits);
        m.depth = pm->pixelSize;
        m.table = pm->pmTable;
    } else {
        m.depth = 1;
    }
    if (m.depth != 1 && m.depth != 8 && m.depth != 32) return m;
    // Widened to 32 bits because 16-bit bounds can be up to 65535 apart.
    int32_t w = int32_t(m.bounds.right) - m.bounds.left;
    if (w < 0 || m.bounds.bottom < m.bounds.top) return m;
    if (int64_t(w) * m.depth > int64_t(m.row_bytes) * 8) return m;  // rows too short for the bounds
    m.valid = true;
    return m;
}

MapView port_view(GrafPtr port) {
    if (!port || !port->portPixMap || !*port->portPixMap) return MapView{};
    return map_view(*port->portPixMap);
}

// The default case is depth 1, where white is 0 and other colours are 1.
uint32_t pixel_of(const MapView& m, uint32_t rgb32) {
    rgb32 &= 0xFFFFFF;
    switch (m.depth) {
        case 32: return rgb32;
        case 8: return ctab_nearest(m.table, rgb32);
        default: return rgb32 == 0xFFFFFF ? 0 : 1;  // anything but white inks a bit map
    }
}

uint32_t pixel_colour(const MapView& m, uint32_t pixel) {
    switch (m.depth) {
        case 32: return pixel & 0xFFFFFF;
        case 8: return ctab_colour(m.table, uint8_t(pixel));
        default: return pixel ? 0 : 0xFFFFFF;
    }
}

// At depth 8 this flips the table index, not the colour: index 3 becomes 252. At depth 32 the top
// byte is left alone.
uint32_t invert_mask(const MapView& m) {
    return m.depth == 32 ? 0xFFFFFFu : m.depth == 8 ? 0xFFu : 1u;
}

// While a region is being recorded this is false, which keeps fill_shape and invert_shape from
// touching pixels.
bool port_clip(GrafPtr port, pixman_region32_t* out) {
    return !rgn_recording() && port_clip_area(port, out);
}

// out must already be initialised; on false it is left unchanged.
bool port_clip_area(GrafPtr port, pixman_region32_t* out) {
    MapView m = port_view(port);
    pixman_region32_t *clip = rgn_px(port ? port->clipRgn : nullptr),
                      *vis = rgn_px(port ? port->visRgn : nullptr);
    if (!m.valid || !clip || !vis) return false;
    pixman_region32_intersect(out, clip, vis);
    // This cut is what keeps the writers inside the map's memory, since the regions alone may
    // reach far beyond it.
    pixman_region32_intersect_rect(out, out, m.bounds.left, m.bounds.top,
                                   unsigned(m.bounds.right - m.bounds.left),
                                   unsigned(m.bounds.bottom - m.bounds.top));
    return true;
}

namespace {

enum class Op { set_fg, set_bg, invert, keep };

// x counts from the map's left edge, not in local coordinates, and fg, bg and inv are already
// pixel values for this depth.
inline void put(const MapView& m, uint8_t* row, int32_t x, Op op, uint32_t fg, uint32_t bg,
                uint32_t inv) {
    if (op == Op::keep) return;
    switch (m.depth) {
        case 32: {
            uint8_t* p = row + size_t(x) * 4;
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = op == Op::set_fg ? fg : op == Op::set_bg ? bg : v ^ inv;
            std::memcpy(p, &v, 4);
            break;
        }
        case 8:
            row[x] = uint8_t(op == Op::set_fg ? fg : op == Op::set_bg ? bg : row[x] ^ inv);
            break;
        default: {
            // The leftmost pixel is the high bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
            uint8_t bit = uint8_t(0x80 >> (x & 7));
            uint8_t& b = row[x >> 3];
            bool on = op == Op::set_fg ? fg != 0 : op == Op::set_bg ? bg != 0 : !(b & bit);
            b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
        }
    }
}

// What a pattern mode does to a pixel under a 1 bit and under a 0 bit.
void mode_ops(int16_t mode, Op& on, Op& off) {
    int m = mode & 7;  // source modes act as their pattern twins
    bool inverse = m >= 4;
    Op one, zero;
    switch (m & 3) {
        case 0: one = Op::set_fg; zero = Op::set_bg; break;  // copy
        case 1: one = Op::set_fg; zero = Op::keep; break;    // or
        case 2: one = Op::invert; zero = Op::keep; break;    // xor
        default: one = Op::set_bg; zero = Op::keep; break;   // bic
    }
    // An inverse mode swaps what the 1 and 0 bits do. Mode 13 gives m = 5, so 1 bits keep the
    // pixel and 0 bits set the foreground.
    if (inverse && (m & 3) == 0) {
        on = Op::set_bg;
        off = Op::set_fg;
    } else if (inverse) {
        on = zero;
        off = one;
    } else {
        on = one;
        off = zero;
    }
}

// Hands f the rectangles of shape that survive the clip. They do not overlap, so a pixel is
// visited once, which inverting relies on.
template <typename F>
void each_box(GrafPtr port, pixman_region32_t* shape, F f) {
    pixman_region32_t area;
    pixman_region32_init(&area);
    if (port_clip(port, &area)) {
        pixman_region32_intersect(&area, &area, shape);
        int n = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&area, &n);
        for (int i = 0; i < n; ++i) f(b[i]);
    }
    pixman_region32_fini(&area);
}

}  // namespace

void fill_shape(GrafPtr port, pixman_region32_t* shape, const Pattern& pat, int16_t mode) {
    MapView m = port_view(port);
    if (!m.valid || !shape) return;
    uint32_t fg = pixel_of(m, rgb32_of(port->rgbFgColor));
    uint32_t bg = pixel_of(m, rgb32_of(port->rgbBkColor));
    uint32_t inv = invert_mask(m);
    Op on, off;
    mode_ops(mode, on, off);
    each_box(port, shape, [&](const pixman_box32_t& b) {
        for (int32_t y = b.y1; y < b.y2; ++y) {
            uint8_t* row = m.row(y);
            // The pattern is anchored to the map's top left, not to the shape, so neighbouring
            // fills join without a seam. With bounds.top -10, y = -3 uses pattern row 7.
            uint8_t bits = pat.pat[uint32_t(y - m.bounds.top) & 7];
            int32_t x0 = b.x1 - m.bounds.left, x1 = b.x2 - m.bounds.left;
            // A row of equal bits needs one operation for its whole width.
            if (bits == 0xFF || bits == 0) {
                Op op = bits ? on : off;
                // Plain colours can be stored without reading the old pixel; inverting cannot.
                if (m.depth == 32 && op != Op::keep && op != Op::invert) {
                    uint32_t v = op == Op::set_fg ? fg : bg;
                    for (int32_t x = x0; x < x1; ++x) std::memcpy(row + size_t(x) * 4, &v, 4);
                } else {
                    for (int32_t x = x0; x < x1; ++x) put(m, row, x, op, fg, bg, inv);
                }
                continue;
            }
            for (int32_t x = x0; x < x1; ++x) {
                // The high bit is the leftmost column: 0x88 marks columns 0 and 4 of eight.
                bool bit = (bits >> (7 - (x & 7))) & 1;
                put(m, row, x, bit ? on : off, fg, bg, inv);
            }
        }
    });
}

// Ignores the pen pattern and colours; a second call with the same shape and clip restores the
// pixels.
void invert_shape(GrafPtr port, pixman_region32_t* shape) {
    MapView m = port_view(port);
    if (!m.valid || !shape) return;
    uint32_t inv = invert_mask(m);
    each_box(port, shape, [&](const pixman_box32_t& b) {
        for (int32_t y = b.y1; y < b.y2; ++y) {
            uint8_t* row = m.row(y);
            for (int32_t x = b.x1 - m.bounds.left; x < b.x2 - m.bounds.left; ++x)
                put(m, row, x, Op::invert, 0, 0, inv);
        }
    });
}
