/*
 * Marks pixels that pass a colour or mask test, either those connected to a start point or all in
 * a rectangle, and can then clear their mask bytes. Every function works on the one `fill` state,
 * so only one fill can exist at a time. Call seed_fill_setup first, then set the limit and test,
 * then seed_fill_alloc, then mark, then apply or query, and free last. The limit and test must be
 * set before marking, because each row's answers are worked out once and kept. Until the buffers
 * exist, marking and applying do nothing.
 */
#include "selection/seed_fill.h"

#include <algorithm>
#include <cstring>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "selection/color_range.h"
#include "ui/current_document.h"

namespace {

struct seed {
    int16_t x, y;
};

struct seed_fill_state {
    picture* p = nullptr;
    int16_t width = 0, height = 0;
    int32_t row_bytes = 0;
    uint8_t* marks = nullptr;   // one bit a pixel
    uint8_t* passes = nullptr;  // one bit a pixel: color_in_range, for rows already read
    uint8_t* rows_read = nullptr;
    uint32_t* row = nullptr;
    seed* stack = nullptr;
    int32_t depth = 0, capacity = 0;
    bool overflowed = false;
    // Half-open bounds of the marked pixels, meaningful only while `any` is true.
    Rect touched{};
    bool any = false;
    Rect limit{0, 0, INT16_MAX, INT16_MAX};  // pixels outside never pass
    bool by_mask = false;                     // pass on the mask byte, not the colour
    uint8_t mask_low = 0, mask_high = 255;
} fill;

// Kept outside `fill` so that resetting the state does not lose it; 0 or less means no extra
// limit.
int32_t stack_limit = 0;

bool bit(const uint8_t* map, int16_t x, int16_t y) {
    // Pixels run from the low bit up: x = 10 is bit 2 of the row's byte 1.
    return (map[size_t(y) * size_t(fill.row_bytes) + size_t(x >> 3)] >> (x & 7)) & 1;
}
void set_bit(uint8_t* map, int16_t x, int16_t y) {
    map[size_t(y) * size_t(fill.row_bytes) + size_t(x >> 3)] |= uint8_t(1u << (x & 7));
}

// The pass bits of row y, read once.
void read_passes(int16_t y) {
    if (fill.rows_read[y]) return;
    // Set before the limit test, so a row outside the limit is not tried again; its pass bits stay
    // 0 from the cleared allocation.
    fill.rows_read[y] = 1;
    if (y < fill.limit.top || y >= fill.limit.bottom) return;
    read_tile_row(&fill.p->canvas, y, 0, fill.width, fill.row);
    const int16_t left = std::max<int16_t>(fill.limit.left, 0), right = std::min(fill.limit.right, fill.width);
    if (fill.by_mask) {
        for (int16_t x = left; x < right; ++x) {
            const uint8_t m = uint8_t(fill.row[x] >> 24);
            if (m >= fill.mask_low && m <= fill.mask_high) set_bit(fill.passes, x, y);
        }
        return;
    }
    // Runs of one colour are common: the last answer serves again.
    uint32_t last = ~fill.row[left < right ? left : 0];
    bool passes = false;
    for (int16_t x = left; x < right; ++x) {
        const uint32_t colour = fill.row[x] & 0x00FFFFFFu;
        if (colour != last) {
            last = colour;
            passes = color_in_range(colour);
        }
        if (passes) set_bit(fill.passes, x, y);
    }
}

bool open_pixel(int16_t x, int16_t y) {
    // Tested before any map is touched, so callers may step to -1 or to the width and height.
    if (x < 0 || y < 0 || x >= fill.width || y >= fill.height) return false;
    read_passes(y);
    return bit(fill.passes, x, y) && !bit(fill.marks, x, y);
}

void note_span(int16_t y, int16_t left, int16_t right) {
    // `right` is the last pixel of the span, hence the added 1.
    const Rect r{y, left, int16_t(y + 1), int16_t(right + 1)};
    if (!fill.any) {
        fill.touched = r;
        fill.any = true;
        return;
    }
    fill.touched.top = std::min(fill.touched.top, r.top);
    fill.touched.left = std::min(fill.touched.left, r.left);
    fill.touched.bottom = std::max(fill.touched.bottom, r.bottom);
    fill.touched.right = std::max(fill.touched.right, r.right);
}

void push(int16_t x, int16_t y) {
    // A full stack drops the seed and only sets the flag; sweep finds the lost places again from
    // the marks.
    if (fill.depth < fill.capacity) fill.stack[fill.depth++] = seed{x, y};
    else fill.overflowed = true;
}

// One seed per run of open pixels of row y within [left, right].
void push_runs(int16_t y, int16_t left, int16_t right) {
    if (y < 0 || y >= fill.height) return;
    bool in_run = false;
    for (int16_t x = left; x <= right; ++x) {
        const bool open = open_pixel(x, y);
        // Only the first pixel of a run is pushed, since drain widens it both ways: open pixels 3
        // to 5 and 8 give seeds at 3 and 8.
        if (open && !in_run) push(x, y);
        in_run = open;
    }
}

void drain() {
    while (fill.depth > 0) {
        const seed s = fill.stack[--fill.depth];
        // The pixel may have been marked by another span since its seed was pushed.
        if (!open_pixel(s.x, s.y)) continue;
        int16_t left = s.x, right = s.x;
        while (open_pixel(int16_t(left - 1), s.y)) --left;
        while (open_pixel(int16_t(right + 1), s.y)) ++right;
        // Marked before the rows above and below are searched, so that their spans do not lead
        // back here. Those searches stay within left to right, so pixels touching only at a corner
        // are not joined.
        for (int16_t x = left; x <= right; ++x) set_bit(fill.marks, x, s.y);
        note_span(s.y, left, right);
        push_runs(int16_t(s.y - 1), left, right);
        push_runs(int16_t(s.y + 1), left, right);
    }
}

// After an overflow: every marked pixel's open neighbours are seeds again, until a pass runs
// without one.
void sweep() {
    while (fill.overflowed) {
        // Cleared first, because the pushes and drains of this pass may set it again.
        fill.overflowed = false;
        for (int16_t y = fill.touched.top; y < fill.touched.bottom; ++y)
            for (int16_t x = fill.touched.left; x < fill.touched.right; ++x) {
                if (!bit(fill.marks, x, y)) continue;
                // Makes room for up to four neighbours before they are pushed, so that these
                // pushes do not overflow a stack of four or more.
                if (fill.depth + 4 > fill.capacity) drain();
                for (const seed n : {seed{int16_t(x - 1), y}, seed{int16_t(x + 1), y}, seed{x, int16_t(y - 1)},
                                     seed{x, int16_t(y + 1)}})
                    if (open_pixel(n.x, n.y)) push(n.x, n.y);
            }
        drain();
    }
}

template <typename T>
T* take(size_t bytes) {
    // The memory must come zeroed: the maps and rows_read start out as nothing marked, nothing
    // passed and no row read.
    Ptr p = NewPtrClear(Size(bytes));
    return reinterpret_cast<T*>(p);
}
void give_back(void* p) {
    if (p) DisposePtr(reinterpret_cast<Ptr>(p));
}

}  // namespace

void seed_fill_setup() {
    seed_fill_free();
    fill.p = current_picture;
    fill.width = fill.p ? fill.p->width : 0;
    fill.height = fill.p ? fill.p->height : 0;
    fill.limit = Rect{0, 0, INT16_MAX, INT16_MAX};
    fill.by_mask = false;
}

void seed_fill_limit(const Rect& rect) { fill.limit = rect; }

void seed_fill_test_mask(uint8_t low, uint8_t high) {
    fill.by_mask = true;
    fill.mask_low = low;
    fill.mask_high = high;
}

bool seed_fill_alloc() {
    if (!fill.p || fill.width <= 0 || fill.height <= 0) return false;
    // Rounded up to whole bytes: a width of 10 takes 2.
    fill.row_bytes = (fill.width + 7) / 8;
    const size_t map = size_t(fill.row_bytes) * size_t(fill.height);
    const size_t need = 2 * map + size_t(fill.height) + size_t(fill.width) * 4 + seed_fill_stack_bytes;
    if (need > size_t(INT32_MAX) || !make_memory_available(int32_t(need))) return false;
    fill.marks = take<uint8_t>(map);
    fill.passes = take<uint8_t>(map);
    fill.rows_read = take<uint8_t>(size_t(fill.height));
    fill.row = take<uint32_t>(size_t(fill.width) * 4);
    fill.stack = take<seed>(seed_fill_stack_bytes);
    if (!fill.marks || !fill.passes || !fill.rows_read || !fill.row || !fill.stack) {
        // Also right after a partial failure, since give_back skips null pointers.
        seed_fill_free();
        return false;
    }
    fill.capacity = seed_fill_stack_bytes / int32_t(sizeof(seed));
    if (stack_limit > 0) fill.capacity = std::min(fill.capacity, stack_limit);
    return true;
}

void seed_fill_from_point(Point at) {
    if (!fill.marks) return;
    push(at.h, at.v);
    drain();
    sweep();
}

void seed_fill_mark_in_range(const Rect& r) {
    if (!fill.marks) return;
    const int16_t top = std::max<int16_t>(r.top, 0), bottom = std::min(r.bottom, fill.height);
    const int16_t left = std::max<int16_t>(r.left, 0), right = std::min(r.right, fill.width);
    for (int16_t y = top; y < bottom; ++y) {
        read_passes(y);
        // hi = -1 means that no pixel of the row has passed; lo and hi bound the passing pixels,
        // which may have gaps between them.
        int16_t lo = right, hi = -1;
        for (int16_t x = left; x < right; ++x) {
            if (!bit(fill.passes, x, y)) continue;
            set_bit(fill.marks, x, y);
            lo = std::min(lo, x);
            hi = x;
        }
        if (hi >= 0) note_span(y, lo, hi);
    }
}

void seed_fill_apply_to_mask() {
    if (!fill.marks || !fill.any) return;
    const Rect& t = fill.touched;
    const int16_t n = int16_t(t.right - t.left);
    for (int16_t y = t.top; y < t.bottom; ++y) {
        // The row buffer can be reused here because read_passes keeps its answers as bits.
        // Unmarked pixels go back as they were read.
        read_tile_row(&fill.p->canvas, y, t.left, n, fill.row);
        bool changed = false;
        for (int16_t i = 0; i < n; ++i)
            if (bit(fill.marks, int16_t(t.left + i), y)) {
                fill.row[i] &= 0x00FFFFFFu;
                changed = true;
            }
        if (changed) write_tile_row(&fill.p->canvas, y, t.left, n, fill.row);
    }
}

void seed_fill_free() {
    give_back(fill.marks);
    give_back(fill.passes);
    give_back(fill.rows_read);
    give_back(fill.row);
    give_back(fill.stack);
    // The picture, size, limit and test outlive the buffers, so seed_fill_alloc can follow without
    // a new setup.
    picture* p = fill.p;
    const int16_t w = fill.width, h = fill.height;
    const Rect limit = fill.limit;
    const bool by_mask = fill.by_mask;
    const uint8_t low = fill.mask_low, high = fill.mask_high;
    fill = seed_fill_state{};
    fill.p = p;
    fill.width = w;
    fill.height = h;
    fill.limit = limit;
    fill.by_mask = by_mask;
    fill.mask_low = low;
    fill.mask_high = high;
}

Rect seed_fill_marked_rect() { return fill.any ? fill.touched : Rect{}; }

bool seed_fill_marked(int16_t x, int16_t y) {
    if (!fill.marks || x < 0 || y < 0 || x >= fill.width || y >= fill.height) return false;
    return bit(fill.marks, x, y);
}

void seed_fill_marked_row(int16_t y, int16_t x, int32_t n, uint8_t* out) {
    std::memset(out, 0, size_t(std::max(n, 0)));
    if (!fill.marks || y < 0 || y >= fill.height) return;
    // Places outside the picture keep the 0 set above: with x = -2 the first picture pixel goes to
    // out[2].
    const int32_t from = std::max<int32_t>(x, 0), to = std::min<int32_t>(x + n, fill.width);
    const uint8_t* row = fill.marks + size_t(y) * size_t(fill.row_bytes);
    for (int32_t c = from; c < to; ++c) out[c - x] = (row[c >> 3] >> (c & 7)) & 1;
}

// Takes effect at the next seed_fill_alloc, which is where the capacity is set.
void seed_fill_test::limit_stack(int32_t seeds) { stack_limit = seeds; }
