/*
 * Creates, fills and combines small images that each live in one handle. Creation goes through
 * make, which sees to memory first and then writes the bounds, and the operations read their sizes
 * back from those bounds. Operations on rectangles check them before touching a pixel, then walk
 * row by row with pointers from row32 or row8, which hold only while the block stays where it is.
 * Snapshots hand the caller a new handle to dispose of. The scratch image is a single block that
 * stays allocated between loans, so each successful begin needs its end.
 */
#include "picture/pixelops/quick_pic.h"

#include <cstring>

#include "brush/kernels/paper_grain.h"
#include "brush/stores/clone_source.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/resample.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

// The block outlives a loan; busy alone tells whether someone is using it.
struct shared_state {
    Handle block = nullptr;
    bool busy = false;
};

shared_state& shared() {
    static shared_state s;
    return s;
}

void set_bounds(Handle q, int16_t rows, int16_t columns) {
    Rect r{0, 0, rows, columns};
    std::memcpy(*q, &r, sizeof r);
}

// Block sizes are worked out 64 bits wide: a large picture's would not fit 32 bits.
Handle make(int16_t rows, int16_t columns, int bytes_per_pixel, bool clear) {
    if (rows < 0 || columns < 0) return nullptr;
    const int64_t size = int64_t(rows) * columns * bytes_per_pixel + quick_pic_header_bytes;
    if (size > INT32_MAX || !make_memory_available(int32_t(size))) return nullptr;
    Handle q = clear ? NewHandleClear(Size(size)) : NewHandle(Size(size));
    // Runs before the null test, so the reserve is restored whether or not the allocation worked.
    restore_memory_reserve();
    if (!q) return nullptr;
    set_bounds(q, rows, columns);
    return q;
}

// The rectangle is measured from 0, so only the size of the stored bounds counts, not their
// origin. A null q has empty bounds and admits no rectangle with area.
bool inside(Handle q, const Rect* r) {
    Rect b;
    quick_pic_bounds(q, &b);
    return r->top >= 0 && r->left >= 0 && r->bottom <= b.bottom - b.top && r->right <= b.right - b.left;
}

// Widened before subtracting, since the difference of two 16-bit edges may not fit 16 bits.
int32_t height_of(const Rect* r) { return int32_t(r->bottom) - r->top; }
int32_t width_of(const Rect* r) { return int32_t(r->right) - r->left; }

// The checks shared by the operations between two quick pics.
bool check_pair(Handle source, const Rect* sr, Handle dest, const Rect* dr) {
    // Missing arguments fail silently; only rectangles that do not fit raise an alert.
    if (!source || !dest || !sr || !dr) return false;
    if (!inside(source, sr)) {
        text_alert("Clobber source");
        return false;
    }
    if (!inside(dest, dr)) {
        text_alert("Clobber dest");
        return false;
    }
    if (height_of(sr) != height_of(dr) || width_of(sr) != width_of(dr)) {
        text_alert("Clobber mismatch");
        return false;
    }
    return true;
}

bool check_one(Handle q, const Rect* r) {
    if (!q || !r) return false;
    if (!inside(q, r)) {
        text_alert("Clobber dest");
        return false;
    }
    return true;
}

// Rows follow each other without padding, so the stride is the column count. The result is a raw
// pointer into the block and must be fetched again after anything that can move memory.
uint32_t* row32(Handle q, int32_t y, int32_t x) {
    return quick_pic_pixels(q) + int64_t(y) * quick_pic_columns(q) + x;
}
uint8_t* row8(Handle q, int32_t y, int32_t x) { return quick_pic8_values(q) + int64_t(y) * quick_pic_columns(q) + x; }

// d moved toward s by the 15-bit weight w in red, green and blue; fourth byte 0.
inline uint32_t mix(uint32_t d, uint32_t s, int32_t w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Halfway from 100 to 200, w is 16384 and the channel becomes 100 + 50 = 150. The largest
        // weight, 32767, lands exactly on s for every byte pair, thanks to the rounding term.
        int32_t dc = int32_t((d >> shift) & 0xFF), sc = int32_t((s >> shift) & 0xFF);
        out |= uint32_t(dc + (((sc - dc) * w + 16384) >> 15)) << shift;
    }
    return out;
}

// Runs op(source pixel, destination pixel) over two checked rectangles.
template <typename Op>
void each_pair(Handle source, const Rect* sr, Handle dest, const Rect* dr, Op op) {
    if (!check_pair(source, sr, dest, dr)) return;
    const int32_t h = height_of(sr), w = width_of(sr);
    for (int32_t y = 0; y < h; ++y) {
        // Both pointers are used for the whole row, so op must not move memory.
        const uint32_t* s = row32(source, sr->top + y, sr->left);
        uint32_t* d = row32(dest, dr->top + y, dr->left);
        for (int32_t x = 0; x < w; ++x) d[x] = op(s[x], d[x]);
    }
}

int32_t wrap(int64_t v, int32_t n) {
    // The remainder takes the sign of v, so -1 over 5 rows gives -1 and is lifted to 4.
    int64_t r = v % n;
    return int32_t(r < 0 ? r + n : r);
}

template <typename Colour>
void tile_into(Handle dest, int32_t h_offset, int32_t v_offset, int32_t rows, int32_t columns, Colour colour) {
    // Refusing an empty source here also keeps wrap from dividing by zero.
    if (!dest || rows < 1 || columns < 1) return;
    const int32_t dh = quick_pic_rows(dest), dw = quick_pic_columns(dest);
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = wrap(int64_t(v_offset) + y, rows);
        uint32_t* d = row32(dest, y, 0);
        // The column is wrapped once a row and then stepped, which saves a division for each
        // pixel.
        int32_t sx = wrap(h_offset, columns);
        for (int32_t x = 0; x < dw; ++x) {
            d[x] = (d[x] & 0xFF000000u) | (colour(sy, sx) & 0x00FFFFFFu);
            if (++sx == columns) sx = 0;
        }
    }
}

// Row reader and writer over whole quick pics for the resampler.
struct pixel_cursor {
    // Start of the next row to read or write; each callback moves it on by one row. This suits the
    // resampler, which takes source rows in order and never asks for more than there are.
    uint32_t* next;
    int32_t columns;
};
void read_quick_row(void* c, uint32_t* row) {
    auto* k = static_cast<pixel_cursor*>(c);
    std::memcpy(row, k->next, size_t(k->columns) * 4);
    k->next += k->columns;
}
uint16_t write_quick_row(void* c, const uint32_t* row) {
    auto* k = static_cast<pixel_cursor*>(c);
    std::memcpy(k->next, row, size_t(k->columns) * 4);
    k->next += k->columns;
    // A result of 1 would stop the resampler, so 0 lets it run on.
    return 0;
}

}  // namespace

Handle new_quick_pic(int16_t rows, int16_t columns) { return make(rows, columns, 4, false); }
Handle new_quick_pic8(int16_t rows, int16_t columns) { return make(rows, columns, 1, true); }

Handle begin_shared_quick_pic(int16_t rows, int16_t columns) {
    shared_state& s = shared();
    // Tested before anything else, because a second loan would rewrite the bounds under the first
    // borrower.
    if (s.busy) {
        text_alert("recursive quick pic usage implied");
        return nullptr;
    }
    // The header leaves 314,976 bytes for pixels: 280 x 281 fits, 281 x 281 does not.
    if (rows < 0 || columns < 0 || int64_t(rows) * columns * 4 + quick_pic_header_bytes > shared_quick_pic_bytes)
        return nullptr;
    // Allocated once at full size, so later loans only rewrite the bounds. The pixels are not
    // cleared and may still show the previous loan.
    if (!s.block) {
        restore_memory_reserve();
        s.block = NewHandle(shared_quick_pic_bytes);
        restore_memory_reserve();
        if (!s.block) return nullptr;
    }
    set_bounds(s.block, rows, columns);
    s.busy = true;
    return s.block;
}

// Only ends the loan; the block is kept for the next one.
void end_shared_quick_pic() { shared().busy = false; }

// Also drops a loan in progress, so a handle still held by a borrower is dead afterwards.
void reset_shared_quick_pic() {
    shared_state& s = shared();
    if (s.block) DisposeHandle(s.block);
    s = shared_state{};
}

void quick_pic_bounds(Handle q, Rect* out) {
    // A null or emptied handle reads as 0 x 0, so the row and column helpers need no test of their
    // own.
    if (!q || !*q) {
        *out = Rect{};
        return;
    }
    std::memcpy(out, *q, sizeof *out);
}

void quick_pic_copy_rect(Handle source, const Rect* sr, Handle dest, const Rect* dr) {
    if (!check_pair(source, sr, dest, dr)) return;
    for (int32_t y = 0; y < height_of(sr); ++y)
        copy_pixels_long(row32(dest, dr->top + y, dr->left), row32(source, sr->top + y, sr->left), width_of(sr));
}

void quick_pic8_copy_rect(Handle source, const Rect* sr, Handle dest, const Rect* dr) {
    if (!check_pair(source, sr, dest, dr)) return;
    for (int32_t y = 0; y < height_of(sr); ++y)
        std::memmove(row8(dest, dr->top + y, dr->left), row8(source, sr->top + y, sr->left), size_t(width_of(sr)));
}

void quick_pic_blend_rect(Handle source, const Rect* sr, Handle dest, const Rect* dr, uint16_t opacity) {
    // Full opacity, 65535, becomes 32767, at which mix gives exactly the source colour.
    const int32_t w = opacity >> 1;
    each_pair(source, sr, dest, dr, [w](uint32_t s, uint32_t d) { return mix(d, s, w); });
}

void quick_pic_composite_rect(Handle source, const Rect* sr, Handle dest, const Rect* dr) {
    each_pair(source, sr, dest, dr, [](uint32_t s, uint32_t d) {
        const int32_t t = int32_t(s >> 24);
        // The two ends skip the arithmetic and return a pixel whole: s with its fourth byte 0, or
        // d with its fourth byte untouched. Pixels in between come out of mix with a fourth byte
        // of 0.
        if (t == 0) return s;
        if (t == 255) return d;
        // Multiplying by 257 spreads 0..255 over 0..65535, and the shift makes it a 15-bit weight:
        // t = 128 gives 127 x 257 = 32639, then 16319.
        return mix(d, s, ((255 - t) * 257) >> 1);
    });
}

void quick_pic_composite_rect_opacity(Handle source, const Rect* sr, Handle dest, const Rect* dr, uint16_t opacity) {
    each_pair(source, sr, dest, dr, [opacity](uint32_t s, uint32_t d) {
        const int32_t t = int32_t(s >> 24);
        if (t == 255) return d;
        // Coverage and opacity are multiplied: an opaque source at opacity 32768 gets (32767 x
        // 32768) >> 16 = 16383, about half. There is no shortcut for t = 0, since opacity still
        // applies.
        return mix(d, s, int32_t((int64_t(((255 - t) * 257) >> 1) * opacity) >> 16));
    });
}

void quick_pic_shade_rect(Handle mask, const Rect* mr, Handle dest, const Rect* dr, uint16_t opacity) {
    if (!check_pair(mask, mr, dest, dr)) return;
    for (int32_t y = 0; y < height_of(mr); ++y) {
        const uint8_t* m = row8(mask, mr->top + y, mr->left);
        uint32_t* d = row32(dest, dr->top + y, dr->left);
        for (int32_t x = 0; x < width_of(mr); ++x) {
            // Skipped pixels keep their fourth byte, while shaded ones get 0 there.
            if (m[x] == 255) continue;
            // f is the share of the colour that remains. A mask of 0 at opacity 32768 gives 32767
            // - 16383 = 16384, so a channel of 200 drops to 100.
            const int32_t f = 32767 - int32_t((int64_t(((255 - m[x]) * 257) >> 1) * opacity) >> 16);
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8)
                out |= uint32_t(((int32_t((d[x] >> shift) & 0xFF) * f + 16384) >> 15)) << shift;
            d[x] = out;
        }
    }
}

void quick_pic_fill_rect(Handle q, const Rect* rect, uint32_t value) {
    if (!check_one(q, rect)) return;
    for (int32_t y = 0; y < height_of(rect); ++y) fill_pixels_long(row32(q, rect->top + y, rect->left), width_of(rect), value);
}

void quick_pic_tint_rect(Handle q, const Rect* rect, uint32_t colour, Fixed amount) {
    if (!check_one(q, rect)) return;
    for (int32_t y = 0; y < height_of(rect); ++y) {
        uint32_t* d = row32(q, rect->top + y, rect->left);
        for (int32_t x = 0; x < width_of(rect); ++x) {
            uint32_t out = d[x] & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                int64_t c = (d[x] >> shift) & 0xFF, t = (colour >> shift) & 0xFF;
                // Nothing is clamped, so amount has to lie in 0..0x10000 or a channel would spill
                // into its neighbours. At 0x8000 a channel of 200 moving toward 100 becomes 200 -
                // 50 = 150.
                out |= uint32_t(c + (((t - c) * amount) >> 16)) << shift;
            }
            d[x] = out;
        }
    }
}

void quick_pic_tile(Handle dest, int32_t h_offset, int32_t v_offset, Handle source) {
    if (!source) return;
    const int32_t columns = quick_pic_columns(source);
    tile_into(dest, h_offset, v_offset, quick_pic_rows(source), columns,
              [&](int32_t y, int32_t x) { return quick_pic_pixels(source)[int64_t(y) * columns + x]; });
}

void quick_pic_tile_gray(Handle dest, int32_t h_offset, int32_t v_offset, Handle source8) {
    if (!source8) return;
    const int32_t columns = quick_pic_columns(source8);
    tile_into(dest, h_offset, v_offset, quick_pic_rows(source8), columns, [&](int32_t y, int32_t x) {
        // The grey byte is repeated in all three colour channels: 0x80 becomes 0x808080.
        return uint32_t(quick_pic8_values(source8)[int64_t(y) * columns + x]) * 0x010101u;
    });
}

Handle quick_pic_from_picture(picture* p) {
    if (!p) return nullptr;
    Handle q = new_quick_pic(p->height, p->width);
    if (!q) return nullptr;
    // The row address is worked out anew for each row rather than carried over.
    for (int16_t y = 0; y < p->height; ++y) read_tile_row(&p->canvas, y, 0, p->width, row32(q, y, 0));
    restore_memory_reserve();
    return q;
}

Handle quick_pic8_from_picture_mask(picture* p) {
    if (!p) return nullptr;
    Handle q = new_quick_pic8(p->height, p->width);
    if (!q) return nullptr;
    // Tiles are read as 32-bit pixels, so a row passes through this buffer to have its fourth
    // bytes picked out. The 4 extra bytes keep the request above zero for a picture of no width.
    Ptr row = NewPtr(Size(int64_t(p->width) * 4 + 4));
    if (!row) {
        DisposeHandle(q);
        return nullptr;
    }
    auto* pixels = reinterpret_cast<uint32_t*>(row);
    for (int16_t y = 0; y < p->height; ++y) {
        read_tile_row(&p->canvas, y, 0, p->width, pixels);
        uint8_t* out = row8(q, y, 0);
        for (int16_t x = 0; x < p->width; ++x) out[x] = uint8_t(pixels[x] >> 24);
    }
    DisposePtr(row);
    return q;
}

Handle quick_pic8_from_grain() {
    const paper_grain& g = current_paper_grain();
    Handle q = new_quick_pic8(g.height, g.width);
    if (!q) return nullptr;
    for (int16_t y = 0; y < g.height; ++y) read_grain_row(g, y, 0, g.width, row8(q, y, 0));
    return q;
}

Handle quick_pic_from_grain(uint32_t colour_a, uint32_t colour_b) {
    Handle grain = quick_pic8_from_grain();
    if (!grain) return nullptr;
    const int16_t rows = quick_pic_rows(grain), columns = quick_pic_columns(grain);
    Handle q = new_quick_pic(rows, columns);
    if (q) {
        // Both pointers are taken only after the second allocation, which could have moved the
        // grain block.
        const uint8_t* g = quick_pic8_values(grain);
        uint32_t* out = quick_pic_pixels(q);
        for (int64_t i = 0; i < int64_t(rows) * columns; ++i)
            out[i] = blend_rgb_dithered(colour_a, colour_b, uint16_t(g[i] * 257)) & 0x00FFFFFFu;
    }
    // The grain is only an intermediate and is freed even when q could not be made.
    DisposeHandle(grain);
    return q;
}

Handle quick_pic_from_clone_source() { return quick_pic_from_picture(clone_state().clone_source); }

Handle quick_pic_resize(Handle q, int16_t rows, int16_t columns) {
    if (!q) return nullptr;
    const int16_t old_rows = quick_pic_rows(q), old_columns = quick_pic_columns(q);
    // The caller may get its own handle back, so it must compare the two before disposing of both.
    if (old_rows == rows && old_columns == columns) return q;
    Handle out = new_quick_pic(rows, columns);
    if (!out) return nullptr;
    pixel_cursor from{quick_pic_pixels(q), old_columns}, to{quick_pic_pixels(out), columns};
    // Smooth mode picks cubic interpolation unless the image shrinks in rows without growing in
    // columns, which is averaged. With check_abort 0 the user cannot cancel, and the writer never
    // stops it, so a result other than done means memory ran out.
    if (resample_image(1, old_rows, uint16_t(old_columns), rows, uint16_t(columns), read_quick_row, &from,
                       write_quick_row, &to, 0) != resample_done) {
        DisposeHandle(out);
        return nullptr;
    }
    return out;
}
