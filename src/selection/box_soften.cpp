/*
 * Softens a rectangle of a picture in place with running box averages, first along rows and then
 * along columns. soften_area turns the radius into one or two stages, each covering a larger
 * rectangle than the last, and box_filter carries a single line through read, filter and write.
 * The line buffers and the division table are shared by all passes, so they must hold the longest
 * span and match the current width. The column pass depends on the rows having been written back
 * first.
 */
#include "selection/box_soften.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/text/strings.h"
#include "selection/outline_area.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t messages_list = 1;
constexpr int16_t out_of_memory_message = 11;

template <typename T>
T* new_block(size_t count) {
    return reinterpret_cast<T*>(NewPtr(Size(count * sizeof(T))));
}
void free_block(void* p) {
    if (p) DisposePtr(reinterpret_cast<Ptr>(p));
}

// The index of a line position: wrapped round the side, or the nearest edge pixel.
int32_t edge_index(int32_t i, int32_t n, bool wraps) {
    // The second modulo brings negative remainders into range: -1 on a side of 10 gives 9, where
    // the clamp gives 0. n must be positive, which soften_area checks at its start.
    if (wraps) return ((i % n) + n) % n;
    return std::clamp<int32_t>(i, 0, n - 1);
}

// One pass of width w over lines, through the division table.
struct box_filter {
    picture* p;
    const soften_options& o;
    uint32_t* line;
    uint32_t* copy;
    uint8_t* table = nullptr;
    int32_t w = 0;

    // Reads and writes go to the same layer, so each pass works on the result of the one before.
    tile_map* layer() const { return o.into_scratch ? &p->third_layer : &p->canvas; }

    bool build_table(int32_t width) {
        free_block(table);
        table = new_block<uint8_t>(size_t(width) * 256);
        if (!table) return false;
        w = width;
        // Division by lookup, rounding down: at width 3 the values 10, 20 and 40 sum to 70 and
        // give 23. The largest possible sum is 255 * width, which stays inside the table.
        for (int32_t s = 0; s < width * 256; ++s) table[s] = s < 255 * width ? uint8_t(s / width) : 255;
        return true;
    }

    // The running box sum over n pixels, channel by channel: positions w/2 .. n - w/2 - 1 change.
    void filter(int32_t n) {
        // Results go into copy while the sums are taken from line, since the window still has to
        // subtract the old values of pixels already averaged. Starting from a full copy also keeps
        // the ends and the other channels.
        std::memcpy(copy, line, size_t(n) * 4);
        if (n < w) return;
        const int32_t half = w / 2;
        auto channel = [&](int shift) {
            const uint32_t keep = ~(0xFFu << shift);
            int32_t sum = 0;
            for (int32_t i = 0; i < w; ++i) sum += int32_t((line[i] >> shift) & 0xFF);
            // At width 3 the values 0, 0, 90, 0, 0 become 0, 30, 30, 30, 0: the first and last
            // pixels lack a full window and keep their value.
            for (int32_t c = half; c < n - half; ++c) {
                copy[c] = (copy[c] & keep) | (uint32_t(table[sum]) << shift);
                // After the last centre there is no pixel to bring in, and reading one would run
                // past the span.
                if (c + half + 1 < n)
                    sum += int32_t((line[c + half + 1] >> shift) & 0xFF) - int32_t((line[c - half] >> shift) & 0xFF);
            }
        };
        // The colours are the low three bytes; without them only the top byte is averaged. The two
        // are never filtered in the same run.
        if (o.colours) {
            channel(0);
            channel(8);
            channel(16);
        } else {
            channel(24);
        }
        std::memcpy(line, copy, size_t(n) * 4);
    }

    // The span [x0, x1) of row y, the row index clamped, positions off the picture wrapped or
    // repeated from the edge.
    void read_row(int32_t y, int32_t x0, int32_t x1) {
        // The row is clamped even when wraps is set; wrapping applies only along the line.
        y = std::clamp<int32_t>(y, 0, p->height - 1);
        const int32_t a = std::max<int32_t>(x0, 0), b = std::min<int32_t>(x1, p->width);
        if (a < b) read_tile_row(layer(), int16_t(y), int16_t(a), int16_t(b - a), line + (a - x0));
        for (int32_t x = x0; x < x1; ++x) {
            if (x >= a && x < b) continue;
            const int32_t from = edge_index(x, p->width, o.wraps);
            // The source pixel is usually in the part just read; it is fetched by itself when the
            // span does not cover it, such as the far edge when wrapping.
            if (from >= a && from < b) line[x - x0] = line[from - x0];
            else read_tile_row(layer(), int16_t(y), int16_t(from), 1, line + (x - x0));
        }
    }
    void write_row(int32_t y, int32_t x0, int32_t x1) {
        // Rows off the picture are read as copies of the edge row, so writing them back must be
        // dropped here.
        if (y < 0 || y >= p->height) return;
        const int32_t a = std::max<int32_t>(x0, 0), b = std::min<int32_t>(x1, p->width);
        if (a < b) write_tile_row(layer(), int16_t(y), int16_t(a), int16_t(b - a), line + (a - x0));
    }
    void read_column(int32_t x, int32_t y0, int32_t y1) {
        x = std::clamp<int32_t>(x, 0, p->width - 1);
        const int32_t a = std::max<int32_t>(y0, 0), b = std::min<int32_t>(y1, p->height);
        if (a < b) read_tile_column(layer(), int16_t(a), int16_t(x), int16_t(b - a), line + (a - y0));
        for (int32_t y = y0; y < y1; ++y) {
            if (y >= a && y < b) continue;
            const int32_t from = edge_index(y, p->height, o.wraps);
            if (from >= a && from < b) line[y - y0] = line[from - y0];
            else read_tile_column(layer(), int16_t(from), int16_t(x), 1, line + (y - y0));
        }
    }
    void write_column(int32_t x, int32_t y0, int32_t y1) {
        if (x < 0 || x >= p->width) return;
        const int32_t a = std::max<int32_t>(y0, 0), b = std::min<int32_t>(y1, p->height);
        if (a < b) write_tile_column(layer(), int16_t(a), int16_t(x), int16_t(b - a), line + (a - y0));
    }
};

}  // namespace

Rect grown_rect(const Rect& r, int32_t by) {
    // Clamped because the sides are 16-bit: 32760 grown by 10 would wrap to -32766 but stops at
    // 32767.
    auto c = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); };
    return Rect{c(r.top - by), c(r.left - by), c(r.bottom + by), c(r.right + by)};
}

bool soften_area(Rect* area, Fixed radius, picture* p, const soften_options& options) {
    if (!area || !p || p->height <= 0 || p->width <= 0) return true;
    const int32_t r = int32_t(std::floor(radius / 65536.0));
    if (r < 0) return true;
    // A radius above 2 is split into two equal stages of 71 percent each. Radius 10 gives d1 = d2
    // = 7, a window of 15 pixels and an area grown by 10 + 7 + 7 = 24 on each side; radius 2 gives
    // one stage with a window of 5.
    const int32_t d1 = r > 2 ? (71 * r) / 100 : r, d2 = r > 2 ? d1 : 0;
    const Rect inner = grown_rect(*area, r), middle = grown_rect(inner, d1), outer = grown_rect(middle, d2);
    const int32_t longest = std::max(outer.bottom - outer.top, outer.right - outer.left) + 16;
    const int32_t widest = 2 * std::max(d1, d2) + 1;
    // Two line buffers of 4 bytes a pixel plus the table. For radius 10 on a 100 by 100 area,
    // longest is 148 + 16 = 164, so 1312 + 3840 = 5152 bytes are asked for.
    const bool room = !options.ask_memory || make_memory_available(int32_t(longest * 8 + widest * 256));
    box_filter f{p, options, room ? new_block<uint32_t>(size_t(longest)) : nullptr,
                 room ? new_block<uint32_t>(size_t(longest)) : nullptr};
    // The table is tried only once both buffers exist, and free_block accepts null, so a partial
    // allocation is released here.
    if (!f.line || !f.copy || !f.build_table(2 * d1 + 1)) {
        free_block(f.line);
        free_block(f.copy);
        free_block(f.table);
        message_alert(out_of_memory_message);
        return false;
    }
    show_watch_cursor();
    Str255 text;
    GetIndString(text, messages_list, options.progress_string);
    progress_start(text);
    int64_t total = (inner.bottom - inner.top) + (middle.right - middle.left);
    if (d2 > 0) total += (outer.right - outer.left) + (outer.bottom - outer.top);
    int64_t done = 0;
    bool stopped = false;
    auto step = [&]() {
        ++done;
        if (progress_update(uint16_t(std::min<int64_t>(65535, done * 65535 / std::max<int64_t>(total, 1)))))
            stopped = true;
    };
    // span must be rows grown by half the window. The ends that filter leaves alone then fall
    // outside rows, and the column pass changes exactly the lines from rows.top to rows.bottom.
    auto stage = [&](const Rect& rows, const Rect& span) {
        for (int32_t y = rows.top; y < rows.bottom && !stopped; ++y) {
            f.read_row(y, span.left, span.right);
            f.filter(span.right - span.left);
            f.write_row(y, span.left, span.right);
            step();
        }
        for (int32_t x = span.left; x < span.right && !stopped; ++x) {
            f.read_column(x, span.top, span.bottom);
            f.filter(span.bottom - span.top);
            f.write_column(x, span.top, span.bottom);
            step();
        }
    };
    stage(inner, middle);
    // d2 equals d1 whenever it is not zero, so the table of the first stage still fits and is used
    // again.
    if (d2 > 0 && !stopped && (2 * d2 + 1 == f.w || f.build_table(2 * d2 + 1))) stage(middle, outer);
    progress_end();
    free_block(f.line);
    free_block(f.copy);
    free_block(f.table);
    *area = clamped_to(p, outer);
    // A cancelled run also returns true: the lines already written stay, and area still becomes
    // the full outer rectangle clamped to the picture.
    return true;
}
