/*
 * Turns a tile outline into pixel coverage by scan conversion at four samples per pixel each way,
 * then mixes the tile into the canvas through it. convert_outline lists edges by quarter-scanline,
 * add_span counts samples per pixel and flush_counts turns a finished row into coverage bytes,
 * where 255 is uncovered and 0 fully covered. with_tile_coverage applies these bytes to the canvas
 * with the caller's function, for colour or for mask. All of it shares one static set of buffers
 * made for one picture and size, so they must match the picture before a conversion, and two
 * conversions cannot overlap.
 */
#include "mosaic/tile_render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mosaic/mosaic_records.h"
#include "picture/display/document_pictures.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/rects.h"
#include "platform/text/strings.h"
#include "selection/frisket_services.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// A stored edge runs downwards, y growing, whatever its direction in the outline; up records that
// it was turned round. next is an index, not a pointer, as the pool may move when it grows.
struct edge {
    int32_t next;        // index in the edge pool, -1 ends
    int32_t first;       // first quarter-scanline
    int64_t x;           // 16.16 quarter pixels at the current quarter-scanline
    int64_t step;        // per quarter-scanline
    int64_t end_y;       // 16.16 quarter pixels
    uint8_t up;
};

struct crossing_x {
    int32_t x;
    uint8_t up;
};

constexpr int max_crossings = 50;

// Made for one picture size; the edge pool grows to the largest outline met.
struct render_buffers {
    const picture* for_picture = nullptr;
    int32_t width = 0, height = 0;
    std::vector<int32_t> buckets;   // 4 x height list heads
    std::vector<edge> edges;
    std::vector<int16_t> counts;    // per pixel of the row
    std::vector<uint32_t> row;      // a coverage or canvas row
    std::vector<uint32_t> row2;
    std::vector<int32_t> active;    // edges of the quarter-scanline
    // The painters' coverage: the top bytes of the tile's rows, in place of a round trip
    // through the coverage map (which then simply stays at 255).
    std::vector<uint8_t> scratch;
    int32_t scratch_top = 0, scratch_rows = 0, scratch_origin = 0, scratch_stride = 0;
    bool scratch_used = false;      // the last conversion wrote the scratch rows
    bool ready = false;
};
render_buffers buffers;

struct conversion {
    picture* p;
    int32_t origin;       // first pixel column of the counters
    int32_t pixels;       // counters in use
    int32_t dirty_lo, dirty_hi;  // counters touched since the last flush
    Rect covered;
    bool any;
    bool to_scratch;
};

// A tile's scratch coverage is kept below this many bytes; a larger one goes through the map.
constexpr size_t scratch_limit = size_t(4) << 20;

// Writes the counters of one pixel row into the coverage map in one row access and clears
// them. Counters of 16 are full coverage (top byte 0); c of 1 to 15 lowers the top byte t to
// (t x (255 - 16c) + 127) / 255.
void flush_counts(conversion& c, int32_t row) {
    render_buffers& b = buffers;
    if (c.dirty_lo > c.dirty_hi) return;
    int16_t* counts = b.counts.data();
    int32_t lo = c.dirty_lo, hi = c.dirty_hi;
    c.dirty_lo = INT32_MAX;
    c.dirty_hi = -1;
    int32_t x = c.origin + lo, count = hi - lo + 1;
    int32_t first = lo;
    if (row >= 0 && row < b.height && x + count > 0 && x < b.width) {
        if (x < 0) {
            first -= x;
            count += x;
            x = 0;
        }
        if (x + count > b.width) count = b.width - x;
        if (c.to_scratch) {
            // Scratch rows are c.pixels wide and begin at row scratch_top and column c.origin, so
            // both are subtracted.
            uint8_t* t = b.scratch.data() + size_t(row - b.scratch_top) * size_t(c.pixels) + size_t(x - c.origin);
            for (int32_t i = 0; i < count; ++i) {
                int32_t v = counts[first + i];
                // 16 needs a case of its own: 16 times 16 is 256, which would take the factor
                // below zero. A count of 4 on a byte of 255 gives (255 x 191 + 127) / 255 = 191.
                if (v >= 16) t[i] = 0;
                else if (v > 0) t[i] = uint8_t((uint32_t(t[i]) * (255 - uint32_t(v) * 16) + 127) / 255);
            }
        }
        uint32_t* px = b.row.data();
        if (!c.to_scratch) read_tile_row(&c.p->coverage_map, int16_t(row), int16_t(x), int16_t(count), px);
        for (int32_t i = 0; i < count && !c.to_scratch; ++i) {
            int32_t v = counts[first + i];
            if (v == 0) continue;
            if (v >= 16) {
                px[i] &= 0x00FFFFFFu;
            } else {
                uint32_t a = uint32_t(v) * 16;
                uint32_t t = px[i] >> 24;
                t = (t * (255 - a) + 127) / 255;
                px[i] = (px[i] & 0x00FFFFFFu) | (t << 24);
            }
        }
        if (!c.to_scratch) write_tile_row(&c.p->coverage_map, int16_t(row), int16_t(x), int16_t(count), px);
        Rect r{int16_t(row), int16_t(x), int16_t(row + 1), int16_t(x + count)};
        if (!c.any) c.covered = r;
        else UnionRect(&c.covered, &r, &c.covered);
        c.any = true;
    }
    // Cleared also for a row outside the picture, so the next row starts from zero.
    std::fill(counts + lo, counts + hi + 1, int16_t(0));
}

// Quarter columns [c1, c2) of the counter row: 1 per quarter column to its pixel.
bool add_span(conversion& c, int32_t c1, int32_t c2) {
    // Needs c1 < c2. With origin 0, c1 = 3 and c2 = 10 give pixel 0 one count, pixel 1 four and
    // pixel 2 two, seven in all. Four quarter-scanlines thus bring a pixel to 16 when it is fully
    // covered.
    int32_t o = c.origin * 4;
    int32_t p1 = (c1 - o) >> 2, p2 = (c2 - 1 - o) >> 2;
    // Checked before a counter is touched, so a span out of range changes nothing.
    if (p1 < 0 || p2 >= c.pixels) {
        text_alert("TileRen: Caught a Tile Rendering Error");
        return false;
    }
    int16_t* counts = buffers.counts.data();
    if (p1 == p2) {
        counts[p1] = int16_t(counts[p1] + (c2 - c1));
    } else {
        counts[p1] = int16_t(counts[p1] + 4 - ((c1 - o) & 3));
        for (int32_t i = p1 + 1; i < p2; ++i) counts[i] = int16_t(counts[i] + 4);
        counts[p2] = int16_t(counts[p2] + ((c2 - 1 - o) & 3) + 1);
    }
    c.dirty_lo = std::min(c.dirty_lo, p1);
    c.dirty_hi = std::max(c.dirty_hi, p2);
    return true;
}

int32_t quarter(Fixed v) { return int32_t((int64_t(v) + 8192) >> 14); }

// Every coverage pixel of r back to 255 (the lower bytes are unused).
void reset_coverage(picture* p, const Rect& r) {
    int32_t n = r.right - r.left;
    if (n <= 0) return;
    std::fill(buffers.row2.begin(), buffers.row2.begin() + n, 0xFF000000u);
    for (int32_t y = r.top; y < r.bottom; ++y)
        write_tile_row(&p->coverage_map, int16_t(y), r.left, int16_t(n), buffers.row2.data());
}

bool sect(const Rect& a, const Rect& b, Rect* out) {
    out->top = std::max(a.top, b.top);
    out->left = std::max(a.left, b.left);
    out->bottom = std::min(a.bottom, b.bottom);
    out->right = std::min(a.right, b.right);
    return out->top < out->bottom && out->left < out->right;
}

int32_t tile_count(const picture* p) {
    int32_t n = 0;
    for (const list_node* t = p->tile_list.next; t != &p->tile_list; t = t->next) ++n;
    return n;
}

// The size is compared too, so buffers made before a resize no longer match.
bool buffers_made_for(const picture* p) {
    return buffers.ready && buffers.for_picture == p && buffers.width == p->width && buffers.height == p->height;
}

}  // namespace

bool tile_buffers_ready(const picture* p) { return p && buffers_made_for(p); }

bool alloc_tile_buffers(picture* p) {
    free_tile_buffers();
    if (!p || p->width <= 0 || p->height <= 0) return false;
    // Per row four list heads of 4 bytes; per column a 2-byte counter and two 4-byte pixels.
    size_t bytes = size_t(p->height) * 16 + size_t(p->width) * 10 + 2800;
    if (!make_memory_available(int32_t(bytes))) return false;
    try {
        buffers.buckets.assign(size_t(p->height) * 4, -1);
        buffers.edges.reserve(100);
        buffers.counts.assign(size_t(p->width) + 1, 0);
        buffers.row.assign(size_t(p->width) + 1, 0);
        buffers.row2.assign(size_t(p->width) + 1, 0);
    } catch (...) {
        // Drops what was already assigned, so that the buffers are not left half made.
        free_tile_buffers();
        return false;
    }
    buffers.for_picture = p;
    buffers.width = p->width;
    buffers.height = p->height;
    buffers.ready = true;
    return true;
}

void free_tile_buffers() {
    buffers = render_buffers{};
}

namespace {

bool convert_outline(picture* p, const tile_outline* o, Rect* covered, bool to_scratch) {
    render_buffers& b = buffers;
    *covered = Rect{0, 0, 0, 0};
    const int32_t W = b.width, H = b.height;
    // One pixel of margin on each side, in quarter pixels, before clipping to the picture.
    int32_t top = quarter(o->min_y) - 4, left = quarter(o->min_x) - 4;
    int32_t bottom = quarter(o->max_y) + 4, right = quarter(o->max_x) + 4;
    if (left >= 4 * W || right < 1 || top >= 4 * H || bottom < 1) return false;
    top = std::max(top, 0);
    bottom = std::min(bottom, 4 * H);
    conversion c{p, std::max(left & ~3, 0) / 4, 0, INT32_MAX, -1, Rect{0, 0, 0, 0}, false, false};
    c.pixels = std::min((right + 3) / 4 - c.origin + 1, W);
    if (to_scratch) {
        b.scratch_top = top >> 2;
        b.scratch_rows = ((bottom + 3) >> 2) - b.scratch_top + 1;
        size_t n = size_t(b.scratch_rows) * size_t(c.pixels);
        c.to_scratch = n <= scratch_limit;
        if (c.to_scratch) {
            if (b.scratch.size() < n) b.scratch.resize(n);
            // Starts as uncovered, the same state the map is in between tiles.
            std::memset(b.scratch.data(), 255, n);
        }
    }
    b.scratch_used = c.to_scratch;
    b.scratch_origin = c.origin;
    b.scratch_stride = c.pixels;
    std::fill(b.counts.begin(), b.counts.begin() + c.pixels, int16_t(0));
    // Heads left by an earlier outline would index edges that are gone; the range scanned below is
    // all that needs clearing.
    for (int32_t k = top; k < bottom; ++k) b.buckets[size_t(k)] = -1;

    // Edges, each linked into the bucket of its first quarter-scanline.
    b.edges.clear();
    int32_t last_first = -1;
    for (int i = 0; i < o->count; ++i) {
        int64_t x0 = int64_t(o->points[i].x) * 4, y0 = int64_t(o->points[i].y) * 4;
        int64_t x1 = int64_t(o->points[i + 1].x) * 4, y1 = int64_t(o->points[i + 1].y) * 4;
        // A level edge adds no crossing and would divide by zero in the step.
        if (y0 == y1) continue;
        uint8_t up = y1 < y0;
        if (up) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        int64_t first = (y0 + 0xFFFF) >> 16;
        if (first < top) first = top;
        if (y1 < int64_t(top) << 16 || y0 >= int64_t(bottom) << 16) continue;
        if (first >= bottom) continue;
        if (first < 0 || first >= 4 * int64_t(H)) {
            text_alert("TileRen: Bucket Index Error in Tile Render");
            break;
        }
        int64_t step = ((x1 - x0) * 65536) / (y1 - y0);
        int64_t x = x0 + ((step * ((first << 16) - y0) + 0x8000) >> 16);
        b.edges.push_back(edge{b.buckets[size_t(first)], int32_t(first), x, step, y1, up});
        b.buckets[size_t(first)] = int32_t(b.edges.size() - 1);
        last_first = std::max(last_first, int32_t(first));
    }

    // The scan, even-odd, 50 crossings at most per quarter-scanline.
    std::vector<int32_t>& active = b.active;
    active.clear();
    crossing_x xs[max_crossings];
    int32_t k = top;
    // Ends early once no edge is active and none is still to start.
    for (; k < bottom && (k <= last_first || !active.empty()); ++k) {
        for (int32_t e = b.buckets[size_t(k)]; e >= 0; e = b.edges[size_t(e)].next) active.push_back(e);
        const int64_t ky = int64_t(k) << 16;
        size_t keep = 0;
        for (int32_t e : active)
            if (b.edges[size_t(e)].end_y > ky) active[keep++] = e;
        active.resize(keep);
        int n = 0;
        for (int32_t e : active) {
            if (n == max_crossings) break;
            const edge& ed = b.edges[size_t(e)];
            // Both ends of a span are rounded up alike, which makes it half-open: from 2.3 to 5.1
            // it takes columns 3, 4 and 5.
            int32_t x = int32_t((ed.x + 0xFFFF) >> 16);
            int j = n++;
            while (j > 0 && xs[j - 1].x > x) {
                xs[j] = xs[j - 1];
                --j;
            }
            xs[j] = crossing_x{x, ed.up};
        }
        if (n & 1) {
            // The last collected is dropped, wherever the sort put it.
            const edge& ed = b.edges[size_t(active[size_t(std::min<size_t>(active.size(), max_crossings) - 1)])];
            int32_t x = int32_t((ed.x + 0xFFFF) >> 16);
            int j = 0;
            while (j < n && !(xs[j].x == x && xs[j].up == ed.up)) ++j;
            for (; j + 1 < n; ++j) xs[j] = xs[j + 1];
            --n;
        }
        for (int i = 0; i + 1 < n; i += 2) {
            int32_t c1 = std::max(xs[i].x, 0), c2 = std::min(xs[i + 1].x, 4 * W);
            if (c1 < c2) add_span(c, c1, c2);
        }
        if ((k & 3) == 3) flush_counts(c, k >> 2);
        for (int32_t e : active) b.edges[size_t(e)].x += b.edges[size_t(e)].step;
    }
    if (k > top && (k & 3) != 0) flush_counts(c, (k - 1) >> 2);
    if (c.any) *covered = c.covered;
    return true;
}

}  // namespace

// Goes to the coverage map, not the scratch rows, and does not reset it. Map and buffers must have
// been made for p beforehand.
bool render_tile_coverage(picture* p, const tile_outline* o, Rect* covered) {
    return convert_outline(p, o, covered, false);
}

bool alloc_coverage_map(picture* p) {
    if (!p) return false;
    // A map made before the picture was resized is made again for the new size.
    if (p->coverage_present && p->coverage_map.across == (p->width + tile_side - 1) / tile_side &&
        p->coverage_map.down == (p->height + tile_side - 1) / tile_side)
        return true;
    free_coverage_map(p);
    if (!init_tile_map(&p->coverage_map, p, p->width, p->height, 0)) return false;
    // Whole tiles, so that a picture grown within them still reads no coverage.
    const int32_t w = std::min<int32_t>(p->coverage_map.across * tile_side, 32767);
    const int32_t h = std::min<int32_t>(p->coverage_map.down * tile_side, 32767);
    std::vector<uint32_t> row;
    try {
        row.assign(size_t(w), 0xFF000000u);
    } catch (...) {
        dispose_tile_map(&p->coverage_map);
        return false;
    }
    for (int32_t y = 0; y < h; ++y) write_tile_row(&p->coverage_map, int16_t(y), 0, int16_t(w), row.data());
    // Set last, so a map that could not be filled is not taken as present.
    p->coverage_present = 1;
    return true;
}

void free_coverage_map(picture* p) {
    if (!p || !p->coverage_present) return;
    dispose_tile_map(&p->coverage_map);
    p->coverage_present = 0;
}

namespace {

// Converts the tile and runs `per_row` over the rows of the covered rectangle within clip,
// with the canvas row and the coverage row; then resets the coverage it wrote.
template <class F>
bool with_tile_coverage(picture* p, const mosaic_tile* tile, const Rect& clip, Rect* covered, F per_pixel) {
    Rect cov;
    if (!tile->outline || !alloc_coverage_map(p)) return false;
    // Buffers made here are kept, so the next tile of the same picture finds them.
    if (!buffers_made_for(p) && !alloc_tile_buffers(p)) return false;
    if (!convert_outline(p, tile->outline, &cov, true)) return false;
    // A thin outline can fall between the samples and cover nothing; covered is then left
    // unwritten.
    if (cov.bottom <= cov.top) return false;
    render_buffers& b = buffers;
    Rect r;
    if (sect(cov, clip, &r)) {
        int16_t n = int16_t(r.right - r.left);
        uint32_t* canvas = b.row.data();
        uint32_t* coverage = b.row2.data();
        for (int16_t y = r.top; y < r.bottom; ++y) {
            read_tile_row(&p->canvas, y, r.left, n, canvas);
            if (b.scratch_used) {
                const uint8_t* t = b.scratch.data() + size_t(y - b.scratch_top) * size_t(b.scratch_stride) +
                                   size_t(r.left - b.scratch_origin);
                for (int16_t i = 0; i < n; ++i) canvas[i] = per_pixel(canvas[i], uint32_t(t[i]));
            } else {
                read_tile_row(&p->coverage_map, y, r.left, n, coverage);
                for (int16_t i = 0; i < n; ++i) canvas[i] = per_pixel(canvas[i], coverage[i] >> 24);
            }
            write_tile_row(&p->canvas, y, r.left, n, canvas);
        }
    }
    // Resets all of cov, not just r, because the conversion was not limited by clip. It comes
    // after the loop as it overwrites row2. Scratch rows need no reset, being refilled by the next
    // conversion that uses them.
    if (!b.scratch_used) reset_coverage(p, cov);
    if (covered) *covered = cov;
    return true;
}

uint32_t blend_channel(uint32_t tile, uint32_t grout, int shift, int32_t c) {
    // Signed, since the tile may be darker than the grout. Tile 200 on grout 100 at c = 64 gives
    // 100 + 6400 / 255 = 125.
    int32_t t = int32_t((tile >> shift) & 255), g = int32_t((grout >> shift) & 255);
    return uint32_t(g + (t - g) * c / 255) << shift;
}

}  // namespace

// Partly covered pixels mix the tile with the grout colour, not with what is on the canvas, so
// painting the same tile again changes nothing. The top byte of the pixel is kept.
bool paint_tile(picture* p, const mosaic_tile* tile, const Rect& clip, Rect* covered) {
    const uint32_t colour = tile->color & 0xFFFFFF, grout = p->grout_color & 0xFFFFFF;
    return with_tile_coverage(p, tile, clip, covered, [&](uint32_t px, uint32_t t) -> uint32_t {
        int32_t c = 255 - int32_t(t);
        if (c == 0) return px;
        uint32_t top = px & 0xFF000000u;
        if (c == 255) return top | colour;
        return top | blend_channel(colour, grout, 16, c) | blend_channel(colour, grout, 8, c) |
               blend_channel(colour, grout, 0, c);
    });
}

void rerender_tile(picture* p, const mosaic_tile* tile, const Rect& clip) { paint_tile(p, tile, clip, nullptr); }

void render_tile_into_mask(picture* p, const mosaic_tile* tile, const Rect& clip) {
    with_tile_coverage(p, tile, clip, nullptr, [](uint32_t px, uint32_t t) -> uint32_t {
        if (t == 255) return px;
        uint32_t m = px >> 24;
        // Scales the byte down by the covered part, so tiles sharing a pixel multiply: with t =
        // 191, 255 becomes 191 and 128 becomes 96.
        m = t == 0 ? 0 : m - (255 - t) * m / 255;
        return (px & 0x00FFFFFFu) | (m << 24);
    });
}

void rerender_mosaic_rect(picture* p, Fixed min_x, Fixed min_y, Fixed max_x, Fixed max_y, bool progress) {
    if (!p) return;
    // Whole pixels outwards: the shift rounds down, and adding 65535 first rounds up, in int64
    // against overflow. A range of 1.5 to 3.25 becomes 1 to 4.
    int32_t top = min_y >> 16, left = min_x >> 16;
    int32_t bottom = int32_t((int64_t(max_y) + 65535) >> 16), right = int32_t((int64_t(max_x) + 65535) >> 16);
    if (bottom <= 0 || right <= 0 || top >= p->height || left >= p->width) return;
    Rect r{int16_t(std::max(top, 0)), int16_t(std::max(left, 0)), int16_t(std::min<int32_t>(bottom, p->height)),
           int16_t(std::min<int32_t>(right, p->width))};
    if (r.bottom <= r.top || r.right <= r.left) return;
    bool made = false;
    if (!buffers_made_for(p)) {
        // Made once here for all tiles and freed at the end; matching buffers that were there
        // already are left alone. A failure returns before the canvas is changed.
        if (!alloc_tile_buffers(p)) return;
        made = true;
    }
    // Must precede the tiles, whose painting leaves uncovered pixels as they are.
    fill_picture_rect(p, &r, p->grout_color, false, false);
    if (progress) {
        Str255 title;
        GetIndString(title, 1, 469);
        progress_start(title);
    }
    int32_t total = tile_count(p), index = 0;
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next, ++index) {
        const tile_outline* o = as_tile(n)->outline;
        if (!o || o->max_x < min_x || o->min_x > max_x || o->max_y < min_y || o->min_y > max_y) continue;
        rerender_tile(p, as_tile(n), r);
        // In int64, as index times 65535 passes 32 bits beyond 32768 tiles.
        if (progress && total) progress_update(uint16_t(int64_t(index) * 65535 / total));
    }
    if (progress) progress_end();
    if (made) free_tile_buffers();
    if (progress) invalidate_image_rect(p, &r);
    else draw_picture(p, &r, nullptr);
}

void render_mosaic_into_mask() {
    picture* p = current_picture;
    if (!p) return;
    clear_frisket_marks(p);
    // Tiles can only lower the mask byte, so a mask marked as rendered or changed is refilled
    // first, or its old values would be multiplied in.
    if (p->mask_rendered) {
        fill_mask_rect(p, p->whole_rect, false);
        p->mask_rendered = 0;
        invalidate_image_rect(p, &p->whole_rect);
    } else if (p->mask_changed) {
        fill_mask_rect(p, p->whole_rect, false);
        p->mask_rendered = p->mask_changed = 0;
        invalidate_image_rect(p, &p->whole_rect);
    }
    Str255 title;
    GetIndString(title, 1, 470);
    progress_start(title);
    int32_t total = tile_count(p), index = 0;
    Rect whole{0, 0, p->height, p->width};
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next, ++index) {
        // The clip is the whole picture. Buffers that a tile has to make stay for the next ones
        // and are not freed here.
        render_tile_into_mask(p, as_tile(n), whole);
        if (total) progress_update(uint16_t(int64_t(index) * 65535 / total));
    }
    progress_end();
    p->mask_changed = 1;
}

bool start_mosaic_canvas() {
    picture* p = current_picture;
    // The map comes first, so that a failure leaves the canvas as it was.
    if (!p || !alloc_coverage_map(p)) return false;
    fill_picture_rect(p, &p->whole_rect, p->grout_color, true, false);
    invalidate_image_rect(p, &p->whole_rect);
    record_init_mosaic(p->grout_color);
    return true;
}
