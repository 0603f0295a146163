/*
 * Transfers rectangles of pixels between maps of 1, 8 or 32 bits, with scaling, transfer modes,
 * masks and clipping. CopyBits and CopyMask go through copy, which turns the maps into views and
 * narrows the destination to a region, while ScrollRect builds its own region and Blit. Both paths
 * end in run_blit, which sets the axis mappings, trims the region to pixels that have a source,
 * snapshots a source that shares memory with the destination, and hands row spans to blit_row. A
 * Blit is filled in stages, so blit_row relies on the axes and column table that run_blit leaves
 * in it.
 */
#include "platform/draw/copybits.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/draw/colour_tables.h"
#include "platform/draw/pict_record.h"
#include "platform/draw/ports.h"
#include "platform/draw/raster.h"
#include "platform/draw/region_data.h"
#include "platform/draw/regions.h"

namespace {

// Ties a pixman region to a scope, so early returns release it. Copying is deleted because two
// owners would finish the same storage twice.
struct Px {
    pixman_region32_t r;
    Px() { pixman_region32_init(&r); }
    ~Px() { pixman_region32_fini(&r); }
    Px(const Px&) = delete;
    Px& operator=(const Px&) = delete;
};

bool empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// col counts from the map's left edge, not in local coordinates. In a 1-bit row, column 10 is in
// byte 1 and is shifted down by 5.
inline uint32_t read_px(const MapView& m, const uint8_t* row, int32_t col) {
    switch (m.depth) {
        case 32: {
            uint32_t v;
            std::memcpy(&v, row + size_t(col) * 4, 4);
            return v;
        }
        case 8: return row[col];
        default: return (row[col >> 3] >> (7 - (col & 7))) & 1;
    }
}

inline void write_px(const MapView& m, uint8_t* row, int32_t col, uint32_t v) {
    switch (m.depth) {
        case 32: std::memcpy(row + size_t(col) * 4, &v, 4); break;
        case 8: row[col] = uint8_t(v); break;
        default: {
            // Column 10 gives 0x20 in byte 1; the other seven pixels of the byte keep their
            // values.
            uint8_t bit = uint8_t(0x80 >> (col & 7));
            row[col >> 3] = v ? uint8_t(row[col >> 3] | bit) : uint8_t(row[col >> 3] & ~bit);
        }
    }
}

// Tells whether a raw pixel value means the same in both maps. Outside the 8-bit pair equal depth
// is enough; two 8-bit maps need the same table handle or equal seeds. Two null handles match,
// since the handles are compared first.
bool same_tables(const MapView& a, const MapView& b) {
    if (a.depth != 8 || b.depth != 8) return a.depth == b.depth;
    if (a.table == b.table) return true;
    if (!a.table || !b.table || !*a.table || !*b.table) return false;
    return (*a.table)->ctSeed == (*b.table)->ctSeed;
}

// Destination column or row -> source, by nearest pixel.
struct Axis {
    int32_t s0, d0, sn, dn;
    // The product is taken in 64 bits before dividing. With s0 = 10, d0 = 100, sn = 3 and dn = 6,
    // destination 103 gives 10 + 9 / 6 = 11.
    int32_t map(int32_t d) const { return s0 + int32_t(int64_t(d - d0) * sn / dn); }
    // The destination range whose source lies in [a, b).
    void range(int32_t a, int32_t b, int32_t* lo, int32_t* hi) const {
        // Finds the first destination position whose source is at least s, by dividing upwards,
        // the inverse of map. With s0 = 10, d0 = 100, sn = 3, dn = 6 and s = 11 it gives 102, and
        // map(102) is 11 while map(101) is still 10.
        auto first = [&](int32_t s) {
            int64_t num = int64_t(s - s0) * dn;
            int64_t q = num >= 0 ? (num + sn - 1) / sn : -((-num) / sn);
            // Halving the limits keeps the difference of two results within 32 bits, which the
            // width and height in run_blit depend on.
            return int32_t(std::clamp<int64_t>(d0 + q, INT32_MIN / 2, INT32_MAX / 2));
        };
        *lo = first(a);
        *hi = first(b);
    }
};

struct Blit {
    MapView src, dst;
    // Borrowed: copy points it at a view on its own stack.
    const MapView* mask = nullptr;
    Axis sx, sy, mx{}, my{};
    int16_t mode = srcCopy;
    uint32_t fg = 0, bg = 0xFFFFFF;  // the port's colours
    // The source column of each destination column from x0 on (scaled copies).
    std::vector<int32_t> cols;
    // The destination x that cols[0] stands for.
    int32_t x0 = 0;
    int32_t col(int32_t x) const { return cols[size_t(x - x0)]; }
};

// Drops the dither flag and reduces unsupported modes to srcCopy: 64 becomes 0, 65 becomes srcOr,
// and a pattern mode such as 8 becomes srcCopy. Callers that care about dithering must look at the
// unreduced mode.
int16_t base_mode(int16_t mode) {
    if (mode & ditherCopy) mode = int16_t(mode & ~ditherCopy);
    if ((mode >= srcCopy && mode <= notSrcBic) || mode == transparent) return mode;
    return srcCopy;
}

// Draws destination columns x1 up to but not including x2 of row y. The span must already be
// limited by run_blit, as nothing here checks the bounds. Three quick paths handle common unmasked
// copies; the rest goes pixel by pixel through colours.
void blit_row(const Blit& b, int32_t y, int32_t x1, int32_t x2) {
    const MapView& s = b.src;
    const MapView& d = b.dst;
    const uint8_t* srow = s.row(b.sy.map(y));
    uint8_t* drow = d.row(y);
    const int32_t dc0 = x1 - d.bounds.left;
    const int32_t n = x2 - x1;
    const bool unscaled = b.sx.sn == b.sx.dn;
    const int16_t mode = base_mode(b.mode);
    // Straight copies of equal pixels.
    if (!b.mask && mode == srcCopy && unscaled && s.depth == d.depth && s.depth != 1 && same_tables(s, d)) {
        // Equal widths make the source columns consecutive, so one block move is enough. 1-bit
        // maps are kept out because their spans need not start on a byte boundary.
        int32_t sc0 = b.sx.map(x1) - s.bounds.left;
        size_t bpp = size_t(s.depth / 8);
        std::memmove(drow + size_t(dc0) * bpp, srow + size_t(sc0) * bpp, size_t(n) * bpp);
        return;
    }
    if (!b.mask && mode == srcCopy && s.depth == 32 && d.depth == 32) {
        // The entries are already offsets from the source's left edge, so no bounds are subtracted
        // here.
        const int32_t* cols = &b.cols[size_t(x1 - b.x0)];
        for (int32_t i = 0; i < n; ++i) {
            uint32_t v;
            std::memcpy(&v, srow + size_t(cols[i]) * 4, 4);
            std::memcpy(drow + size_t(dc0 + i) * 4, &v, 4);
        }
        return;
    }
    if (!b.mask && mode == transparent && s.depth == 32 && d.depth == 32) {
        const int32_t* cols = &b.cols[size_t(x1 - b.x0)];
        // Only the low 24 bits are compared, because the top byte of a pixel carries no colour.
        const uint32_t bg = b.bg & 0xFFFFFF;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t v;
            std::memcpy(&v, srow + size_t(cols[i]) * 4, 4);
            if ((v & 0xFFFFFF) != bg) std::memcpy(drow + size_t(dc0 + i) * 4, &v, 4);
        }
        return;
    }
    const uint8_t* mrow = b.mask ? b.mask->row(b.my.map(y)) : nullptr;
    const bool one_bit = s.depth == 1;
    // The dithered copy into an indexed map: an ordered 4 x 4 offset of up to +-15 on each
    // component before the nearest entry is taken.
    static const int8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Tests b.mode because base_mode has removed the flag from mode. Maps with matching tables are
    // not dithered, since their pixel values can be carried over unchanged.
    const bool dither = (b.mode & ditherCopy) && d.depth == 8 && !one_bit && !same_tables(s, d);
    const bool raw_ok = same_tables(s, d) && !one_bit;
    const uint32_t inv = invert_mask(d);
    const uint32_t fgp = pixel_of(d, b.fg), bgp = pixel_of(d, b.bg);
    for (int32_t i = 0; i < n; ++i) {
        int32_t x = x1 + i;
        if (mrow) {
            uint32_t mp = read_px(*b.mask, mrow, b.mx.map(x) - b.mask->bounds.left);
            bool set = b.mask->depth == 1 ? mp != 0 : pixel_colour(*b.mask, mp) != 0xFFFFFF;
            if (!set) continue;
        }
        uint32_t sp = read_px(s, srow, b.col(x));
        uint32_t colour = pixel_colour(s, sp);
        bool ink = one_bit ? sp != 0 : colour != 0xFFFFFF;
        if (dither && mode == srcCopy) {
            // Table values 0 to 15 become odd offsets from -15 to 15, so a component of 128 ends
            // between 113 and 143. The cell is picked by destination coordinates, so the pattern
            // continues across separate spans.
            int off = kBayer[y & 3][x & 3] * 2 - 15;
            uint32_t c = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                c |= uint32_t(std::clamp(int((colour >> shift) & 255) + off, 0, 255)) << shift;
            write_px(d, drow, dc0 + i, pixel_of(d, c));
            continue;
        }
        // Keeps the original pixel value when both maps read it alike. A table holding one colour
        // in two entries therefore does not change the index.
        auto as_dst = [&](uint32_t c) { return raw_ok && c == colour ? sp : pixel_of(d, c); };
        int32_t dc = dc0 + i;
        switch (mode) {
            case srcCopy: write_px(d, drow, dc, one_bit ? (ink ? fgp : bgp) : as_dst(colour)); break;
            case notSrcCopy:
                write_px(d, drow, dc, one_bit ? (ink ? bgp : fgp) : pixel_of(d, colour ^ 0xFFFFFF));
                break;
            case srcOr:
                if (ink) write_px(d, drow, dc, one_bit ? fgp : as_dst(colour));
                break;
            case notSrcOr:
                // The pixels picked here are white or 0 bits and have no ink colour of their own,
                // so the port's foreground is drawn.
                if (!ink) write_px(d, drow, dc, fgp);
                break;
            case srcXor:
            case notSrcXor:
                // One comparison serves both modes: srcXor acts where ink is true, notSrcXor where
                // it is false. The destination is read back first, so the result depends on what
                // is already there.
                if (ink == (mode == srcXor)) write_px(d, drow, dc, read_px(d, drow, dc) ^ inv);
                break;
            case srcBic:
            case notSrcBic:
                if (ink == (mode == srcBic)) write_px(d, drow, dc, bgp);
                break;
            case transparent:
                if (one_bit ? ink : colour != (b.bg & 0xFFFFFF))
                    write_px(d, drow, dc, one_bit ? fgp : as_dst(colour));
                break;
            default: break;
        }
    }
}

// A copy of the source rows in `area` (clipped to the map), for copies within one map.
struct Snapshot {
    std::vector<uint8_t> bytes;
    // Its base points into bytes, so the snapshot must stay alive for as long as the view is used.
    MapView view;
};

// Returns false when the area misses the map. For a 1-bit map with left bound 0 and columns 10 to
// 20, first is 1 and last is 3, so two bytes a row are kept and the view spans columns 8 to 24.
bool snapshot(const MapView& m, const Rect& area, Snapshot* out) {
    Rect a{std::max(area.top, m.bounds.top), std::max(area.left, m.bounds.left),
           std::min(area.bottom, m.bounds.bottom), std::min(area.right, m.bounds.right)};
    if (empty(a)) return false;
    int32_t last = ((a.right - m.bounds.left) * m.depth + 7) / 8;
    // Keep whole bytes of 1-bit rows so bit positions stay put.
    int32_t col_shift = m.depth == 1 ? ((a.left - m.bounds.left) & ~7) : (a.left - m.bounds.left);
    int32_t first = col_shift * m.depth / 8;
    int32_t row_bytes = last - first;
    out->bytes.assign(size_t(row_bytes) * size_t(a.bottom - a.top), 0);
    for (int32_t y = a.top; y < a.bottom; ++y)
        std::memcpy(out->bytes.data() + size_t(y - a.top) * size_t(row_bytes), m.row(y) + first, size_t(row_bytes));
    // Starting from the original view keeps its depth and table, so pixels decode as before; only
    // the storage and bounds are replaced.
    out->view = m;
    out->view.base = out->bytes.data();
    out->view.row_bytes = row_bytes;
    out->view.bounds = Rect{a.top, int16_t(m.bounds.left + col_shift), a.bottom,
                            int16_t(m.bounds.left + col_shift + row_bytes * 8 / m.depth)};
    return true;
}

// Compares the byte ranges of whole maps, not the rectangles being copied. Two separate areas of
// one map therefore count as overlapping.
bool overlaps(const MapView& a, const MapView& b) {
    if (!a.valid || !b.valid) return false;
    const uint8_t* a0 = a.base;
    const uint8_t* a1 = a.base + int64_t(a.row_bytes) * (a.bounds.bottom - a.bounds.top);
    const uint8_t* b0 = b.base;
    const uint8_t* b1 = b.base + int64_t(b.row_bytes) * (b.bounds.bottom - b.bounds.top);
    return a0 < b1 && b0 < a1;
}

// Both rectangles must be non-empty, because their widths and heights become divisors. The region
// in area is narrowed in place, and b.src may be replaced by a snapshot.
void run_blit(Blit& b, const Rect& srcRect, const Rect& dstRect, const Rect* maskRect, pixman_region32_t* area) {
    b.sx = Axis{srcRect.left, dstRect.left, srcRect.right - srcRect.left, dstRect.right - dstRect.left};
    b.sy = Axis{srcRect.top, dstRect.top, srcRect.bottom - srcRect.top, dstRect.bottom - dstRect.top};
    // Only destination pixels whose source (and mask) pixel lies in its map.
    auto limit = [&](const Axis& ax, const Axis& ay, const MapView& m) {
        int32_t x0, x1, y0, y1;
        // Source columns 10 to 14 stretched onto 100 to 108, in a map ending at column 12, leave
        // destination columns 100 to 103.
        ax.range(std::max<int32_t>(m.bounds.left, ax.s0), std::min<int32_t>(m.bounds.right, ax.s0 + ax.sn), &x0, &x1);
        ay.range(std::max<int32_t>(m.bounds.top, ay.s0), std::min<int32_t>(m.bounds.bottom, ay.s0 + ay.sn), &y0, &y1);
        if (x1 <= x0 || y1 <= y0) {
            // An empty range is cleared explicitly, because a negative width cast to unsigned
            // would become a huge rectangle.
            pixman_region32_clear(area);
            return;
        }
        pixman_region32_intersect_rect(area, area, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
    };
    limit(b.sx, b.sy, b.src);
    if (b.mask && maskRect) {
        b.mx = Axis{maskRect->left, dstRect.left, maskRect->right - maskRect->left, dstRect.right - dstRect.left};
        b.my = Axis{maskRect->top, dstRect.top, maskRect->bottom - maskRect->top, dstRect.bottom - dstRect.top};
        limit(b.mx, b.my, *b.mask);
    }
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(area, &n);
    if (n == 0) return;
    Snapshot snap;
    // Without a copy, rows already written could be read again as source. This comes before the
    // column table is built, since the snapshot changes the left bound that the table's entries
    // are measured from.
    if (overlaps(b.src, b.dst)) {
        if (!snapshot(b.src, srcRect, &snap)) return;
        b.src = snap.view;
    }
    // The extents cover every box, so one table of source columns serves all rows and spares a
    // division for each pixel.
    const pixman_box32_t* ext = pixman_region32_extents(area);
    b.x0 = ext->x1;
    try {
        b.cols.resize(size_t(ext->x2 - ext->x1));
    } catch (const std::bad_alloc&) {
        // Nothing has been drawn at this point, so a failed allocation leaves the destination as
        // it was.
        return;
    }
    for (int32_t x = ext->x1; x < ext->x2; ++x) b.cols[size_t(x - ext->x1)] = b.sx.map(x) - b.src.bounds.left;
    for (int i = 0; i < n; ++i)
        for (int32_t y = boxes[i].y1; y < boxes[i].y2; ++y) blit_row(b, y, boxes[i].x1, boxes[i].x2);
}

// Does nothing for a null map or an empty rectangle. The destination region starts as dstRect and
// is cut down by the destination bounds, then maskRgn, then the port's clip area when the port
// owns the pixels.
void copy(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
          const Rect* maskRect, const Rect* dstRect, int16_t mode, RgnHandle maskRgn) {
    if (!srcBits || !dstBits || !srcRect || !dstRect || empty(*srcRect) || empty(*dstRect)) return;
    Blit b;
    b.src = map_view(srcBits);
    b.dst = map_view(dstBits);
    MapView mask;
    if (maskBits) {
        if (!maskRect || empty(*maskRect)) return;
        mask = map_view(maskBits);
        if (!mask.valid) return;
        b.mask = &mask;
    }
    if (!b.src.valid || !b.dst.valid) return;
    b.mode = mode;
    // The colours come from the current port even when the destination is another map. With no
    // port they stay black on white.
    GrafPtr port = current_port();
    if (port) {
        b.fg = rgb32_of(port->rgbFgColor);
        b.bg = rgb32_of(port->rgbBkColor);
    }
    Px area;
    Rect d = *dstRect;
    // pixman's init calls overwrite the structure without releasing it, so the region made by the
    // constructor is finished first.
    pixman_region32_fini(&area.r);
    pixman_region32_init_rect(&area.r, d.left, d.top, unsigned(d.right - d.left), unsigned(d.bottom - d.top));
    const Rect& db = b.dst.bounds;
    pixman_region32_intersect_rect(&area.r, &area.r, db.left, db.top, unsigned(db.right - db.left),
                                   unsigned(db.bottom - db.top));
    if (maskRgn) {
        pixman_region32_t* m = rgn_px(maskRgn);
        // A region handle that yields no shape stops the copy instead of letting it run unclipped.
        if (!m) return;
        pixman_region32_intersect(&area.r, &area.r, m);
    }
    MapView pv = port_view(port);
    // The port's map is recognised by its pixel address, so a different record over the same
    // pixels is clipped too.
    if (pv.valid && pv.base == b.dst.base) {
        // Recorded before the port's clip is applied and with the caller's own rectangles and
        // mode. Masked copies are not recorded.
        if (!maskBits && picture_recording()) record_copy_bits(srcBits, *srcRect, *dstRect, mode, rgn_px(maskRgn));
        Px clip;
        if (!port_clip_area(port, &clip.r)) return;
        pixman_region32_intersect(&area.r, &area.r, &clip.r);
    }
    run_blit(b, *srcRect, *dstRect, maskRect, &area.r);
}

}  // namespace

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
              int16_t mode, RgnHandle maskRgn) {
    copy(srcBits, nullptr, dstBits, srcRect, nullptr, dstRect, mode, maskRgn);
}

void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* maskRect, const Rect* dstRect) {
    // Needed because copy takes a null mask to mean an unmasked copy.
    if (!maskBits) return;
    copy(srcBits, maskBits, dstBits, srcRect, maskRect, dstRect, srcCopy, nullptr);
}

void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
    // Emptied before the checks, so an early return does not leave an old shape in it.
    if (updateRgn) SetEmptyRgn(updateRgn);
    GrafPtr port = current_port();
    if (!port || !r || empty(*r)) return;
    MapView m = port_view(port);
    Px area, moved, uncovered;
    if (!m.valid || !port_clip_area(port, &area.r)) return;
    pixman_region32_intersect_rect(&area.r, &area.r, r->left, r->top, unsigned(r->right - r->left),
                                   unsigned(r->bottom - r->top));
    // Shifts the visible area and keeps what still falls inside it; the remainder is uncovered.
    // With an unclipped width of 0 to 100 and dh = 10, moved is 10 to 100 and uncovered is 0 to
    // 10.
    pixman_region32_copy(&moved.r, &area.r);
    pixman_region32_translate(&moved.r, dh, dv);
    pixman_region32_intersect(&moved.r, &moved.r, &area.r);
    pixman_region32_subtract(&uncovered.r, &area.r, &moved.r);
    Blit b;
    b.src = m;
    b.dst = m;
    b.mode = srcCopy;
    Rect dst{int16_t(r->top + dv), int16_t(r->left + dh), int16_t(r->bottom + dv), int16_t(r->right + dh)};
    run_blit(b, *r, dst, nullptr, &moved.r);
    // Must follow the copy, because the uncovered strip is itself source for pixels that have
    // moved.
    fill_shape(port, &uncovered.r, port->bkPat, patCopy);
    if (pixman_region32_t* u = rgn_px(updateRgn)) {
        pixman_region32_copy(u, &uncovered.r);
        rgn_sync(updateRgn);
    }
}

void draw_rgb_pixels(const uint32_t* pixels, int16_t rows, int16_t columns, const Rect* dest, int16_t mode) {
    if (!pixels || rows <= 0 || columns <= 0 || !dest) return;
    // Works on a private copy, so the top bytes can be cleared without changing the caller's
    // pixels.
    std::vector<uint32_t> copy(pixels, pixels + size_t(rows) * size_t(columns));
    for (uint32_t& px : copy) px &= 0x00FFFFFFu;
    // A temporary map with its origin at 0, 0, which lets its bounds double as the source
    // rectangle.
    PixMap map{};
    map.baseAddr = reinterpret_cast<Ptr>(copy.data());
    map.rowBytes = int16_t(kPixMapFlag | uint16_t(columns * 4));
    map.bounds = Rect{0, 0, rows, columns};
    map.pixelType = kDirectPixels;
    map.pixelSize = 32;
    map.cmpCount = 3;
    map.cmpSize = 8;
    if (const BitMap* to = GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(current_port())))
        CopyBits(&map, to, &map.bounds, dest, mode, nullptr);
}
