/*
 * Turns frisket outlines into mask values, the top byte of a pixel. render_frisket walks the list
 * and its groups: a plain outline is scanned straight into the canvas, a feathered one into the
 * third layer, blurred there and merged into the canvas. The scan keeps edges in buckets by
 * starting quarter row, moves them to an active list and adds samples between sorted crossings to
 * a row of counts, written once per pixel row. Touched rectangles flow back to bound the blur and
 * the merge and to give the caller's result. The mask is not cleared here, so a caller wanting a
 * fresh one resets it first.
 */
#include "selection/frisket_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/text/strings.h"
#include "selection/box_soften.h"
#include "selection/frisket.h"
#include "selection/outline_area.h"
#include "ui/alerts.h"

namespace {

// Bytes that should stay free on top of the scan's edge table and edge block.
constexpr int32_t render_cushion = 128000;
// Shortfall a scan tolerates: when 100000 bytes are lacking it still goes on if at least 36000 can
// be released from the tiles.
constexpr int32_t release_slack = 64000;
constexpr int16_t feather_progress_string = 101;

// Quarter-row edges. Positions are 16.16 quarter units held in 64 bits: at 4 samples a pixel a
// 32-bit 16.16 quarter coordinate would overflow past 8,191 pixels, and sides reach 32,000.
struct edge {
    // Links the bucket of the starting row first, then the active list; an edge is in one of them
    // at a time.
    edge* next;
    int64_t x;      // at the current quarter row
    int64_t slope;  // x per quarter row
    // Exclusive: the edge is dropped at the first quarter row at or below it.
    int64_t end_y;
    int32_t start_row;
    uint8_t up;     // the polygon runs upward along the edge
};

// Here x is a whole quarter column, already rounded up, not the 16.16 position kept in an edge.
struct crossing {
    int64_t x;
    uint8_t up;
};

// The pixels written so far by one scan.
struct touched_rect {
    Rect r{};
    bool empty = true;
    void add(int16_t top, int16_t left, int16_t bottom, int16_t right) {
        if (empty) {
            r = Rect{top, left, bottom, right};
            empty = false;
            return;
        }
        r.top = std::min(r.top, top);
        r.left = std::min(r.left, left);
        r.bottom = std::max(r.bottom, bottom);
        r.right = std::max(r.right, right);
    }
};

tile_map* layer_of(picture* p, bool scratch) { return scratch ? &p->third_layer : &p->canvas; }

template <typename T>
T* new_block(size_t count) {
    // The block is raw memory, so callers clear what they need zeroed, test for null and release
    // it with free_block.
    return reinterpret_cast<T*>(NewPtr(Size(count * sizeof(T))));
}
void free_block(void* p) {
    if (p) DisposePtr(reinterpret_cast<Ptr>(p));
}

// Calls visit(a, b) for every segment of the outline and, recursively, of its holes.
template <typename F>
void for_each_segment(const frisket* f, F&& visit) {
    // Segment i ends at p[i + 1], so the array must hold one point more than point_count, the last
    // one closing the outline.
    if (const FixedPoint* p = frisket_points(f); p && f->point_count >= 1)
        for (int i = 0; i < f->point_count; ++i) visit(p[i], p[i + 1]);
    for (const list_node* n = f->children.next; n != &f->children; n = n->next)
        for_each_segment(as_frisket(n), visit);
}

// The first quarter row at or below y: 65536 gives 1 and 65537 gives 2. A vertex exactly on a row
// therefore belongs to that row.
int64_t ceil_row(int64_t y) { return (y + 65535) >> 16; }

// Mask arithmetic of one written pixel; coverage is a 16.16 fraction, 65536 full.
uint32_t covered(uint32_t pixel, uint32_t coverage, bool inverted) {
    uint32_t v = pixel >> 24;
    if (coverage >= 0x10000) {
        v = inverted ? 255 : 0;
    } else {
        // Coverage is reduced to 0..255 and scales what is left of the mask, with 127 added to
        // round. Half coverage, 32768, gives c = 128: a pixel at 255 falls to 127, and under an
        // inverted outline a pixel at 0 rises to 128.
        uint32_t c = coverage >> 8;
        v = inverted ? 255 - ((255 - v) * (255 - c) + 127) / 255 : (v * (255 - c) + 127) / 255;
    }
    return (pixel & 0xFFFFFF) | (v << 24);
}

// Writes one coverage row into pixel row y: runs of full pixels and single partial pixels,
// all from one read and one write of the row span that holds them.
void flush_row(picture* p, bool scratch, int32_t y, uint16_t* counts, int32_t first_col, int32_t n,
               uint32_t* line, bool inverted, touched_rect& touched) {
    // Empty columns at both ends are trimmed so that no more tiles are read and written than
    // needed; zero counts inside the run leave their pixels as they were.
    int32_t lo = 0, hi = n - 1;
    while (lo < n && counts[lo] == 0) ++lo;
    while (hi >= lo && counts[hi] == 0) --hi;
    if (lo > hi || y < 0 || y >= p->height) return;
    // The counts reach one pixel past the outline and may include the column at p->width, so the
    // run is held to the picture again here.
    int32_t x0 = std::max<int32_t>(first_col + lo, 0), x1 = std::min<int32_t>(first_col + hi + 1, p->width);
    if (x0 >= x1) return;
    tile_map* map = layer_of(p, scratch);
    read_tile_row(map, int16_t(y), int16_t(x0), int16_t(x1 - x0), line);
    for (int32_t x = x0; x < x1; ++x) {
        uint16_t c = counts[x - first_col];
        if (c == 0) continue;
        // A pixel has 16 samples worth 4096 each: 8 samples give 32768, half coverage, and 16 give
        // full coverage.
        uint32_t coverage = c >= 16 ? 0x10000u : uint32_t(c) * 4096u;
        line[x - x0] = covered(line[x - x0], coverage, inverted);
    }
    write_tile_row(map, int16_t(y), int16_t(x0), int16_t(x1 - x0), line);
    touched.add(int16_t(y), int16_t(x0), int16_t(y + 1), int16_t(x1));
}

bool eligible(const frisket* f) {
    return !f->is_group && (f->flags & frisket_in_mask) && !(f->flags & (frisket_curve | frisket_traced));
}

// Gathers the area touched by a whole rendering. last_feather is filled in just when friskets are
// scanned without their own blur, for the single blur at the end.
struct render_union {
    Rect r{};
    bool empty = true;
    Fixed last_feather = 0;
    void add(const Rect& a) {
        // A frisket that touched nothing reports (0, 0, 0, 0), which must not stretch the union to
        // the picture's corner.
        if (a.bottom <= a.top || a.right <= a.left) return;
        if (empty) {
            r = a;
            empty = false;
        } else {
            UnionRect(&r, &a, &r);
        }
    }
};

// The scratch mask 255 over the work rectangle; false without a line buffer.
bool clear_scratch_mask(picture* p, const Rect& work) {
    const int32_t width = work.right - work.left;
    if (width <= 0) return true;
    uint32_t* line = new_block<uint32_t>(size_t(width));
    if (!line) {
        text_alert("can't allocate linebuf in rfq_2 (FriskRen)");
        return false;
    }
    for (int32_t y = work.top; y < work.bottom; ++y) {
        read_tile_row(&p->third_layer, int16_t(y), work.left, int16_t(width), line);
        // Setting the top byte alone leaves the layer's colour bytes as they were.
        for (int32_t i = 0; i < width; ++i) line[i] |= 0xFF000000u;
        write_tile_row(&p->third_layer, int16_t(y), work.left, int16_t(width), line);
    }
    free_block(line);
    return true;
}

Rect feathered_work_rect(const picture* p, const frisket* f) {
    const int32_t r = f->feather >> 16;
    // Margin for the spread of the blur: a feather of 10.0 gives 10 + 14 = 24 pixels, one of 2.0
    // gives 4. One more pixel is added on each side, and the clamp keeps the sums within int16_t
    // before the cast.
    const int32_t m = r > 2 ? r + (142 * r) / 100 : 2 * r;
    auto px = [](int32_t v) { return int32_t((int64_t(v) + 32768) >> 16); };
    Rect work{int16_t(std::clamp<int32_t>(px(f->bounds.top) - m - 1, -32767, 32767)),
              int16_t(std::clamp<int32_t>(px(f->bounds.left) - m - 1, -32767, 32767)),
              int16_t(std::clamp<int32_t>(px(f->bounds.bottom) + m + 1, -32767, 32767)),
              int16_t(std::clamp<int32_t>(px(f->bounds.right) + m + 1, -32767, 32767))};
    return clamped_to(p, work);
}

void render_feathered(picture* p, frisket* f, render_union& all) {
    const Rect work = feathered_work_rect(p, f);
    if (work.bottom <= work.top || work.right <= work.left) return;
    // Remembers whether the third layer was created here, since a layer that was already present
    // must survive this call.
    bool made = false;
    if (!p->third_layer_present) {
        if (!init_tile_map(&p->third_layer, p, p->width, p->height, 1)) return;
        p->third_layer_present = 1;
        made = true;
    }
    // Without a cleared scratch mask its bytes are undefined: the frisket is skipped.
    if (clear_scratch_mask(p, work)) {
        const uint16_t inverted = f->flags & frisket_inverted;
        // The scratch scan must write 0 inside the outline even for an inverted frisket, because
        // the merge reads the scratch as plain coverage. The flag is put back before the merge,
        // which applies the inverted sense.
        f->flags &= uint16_t(~frisket_inverted);
        Rect touched{};
        scan_frisket(p, f, true, &touched);
        f->flags |= inverted;
        if (touched.bottom > touched.top) {
            // The blur enlarges touched to the filtered area, so the merge that follows also takes
            // in the soft border outside the outline.
            feather_area(&touched, f->feather, p, true, false);
            merge_feathered_mask(p, touched, f);
            all.add(touched);
        }
    }
    if (made) {
        dispose_tile_map(&p->third_layer);
        p->third_layer_present = 0;
    }
}

// List order matters where outlines overlap: a plain one lowers the mask, an inverted one raises
// it, and the later one works on the earlier one's result.
void render_list(picture* p, list_node* list, bool shown, render_union& all) {
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->is_group) {
            render_list(p, &f->children, shown, all);
            continue;
        }
        if (!eligible(f)) continue;
        if (shown && f->feather > 0) {
            render_feathered(p, f, all);
            continue;
        }
        Rect touched{};
        scan_frisket(p, f, false, &touched);
        all.add(touched);
        // The last eligible frisket decides the feather of the common blur, even when it is 0.
        if (!shown) all.last_feather = f->feather;
    }
}

}  // namespace

// Works in two passes over the segments, one to count edges and one to store them, then sweeps the
// quarter rows downward. When memory is short it returns with nothing drawn and *out empty.
void scan_frisket(picture* p, frisket* f, bool into_scratch, Rect* out) {
    touched_rect touched;
    if (out) *out = Rect{};
    if (!p || !f || p->height <= 0 || p->width <= 0) return;
    const bool nonzero = (f->flags & frisket_pen) != 0;
    const bool inverted = (f->flags & frisket_inverted) != 0;
    const int32_t clip_bottom = 4 * int32_t(p->height), clip_right = 4 * int32_t(p->width);

    // The coverage row over the outline's bounds in quarter units, widened by one pixel and
    // held to the picture's columns.
    auto quarter = [](int32_t v) { return int32_t((int64_t(v) + 8192) >> 14); };
    // Rounds 16.16 pixels to quarters. Bounds from 10.0 to 20.0 give ql = 36 and qr = 84, hence
    // columns 9 to 21, both inclusive, and 13 counts.
    const int32_t ql = quarter(f->bounds.left) - 4, qr = quarter(f->bounds.right) + 4;
    const int32_t col0 = std::max<int32_t>((ql & ~3) / 4, 0);
    const int32_t col1 = std::min<int32_t>((qr + 3) / 4, p->width);
    if (col1 < col0 || ql > qr) return;
    const int32_t cols = col1 - col0 + 1;

    // The outline stays locked while its points are read; the returned state goes back to
    // unlock_frisket on each way out.
    const bool locked = lock_frisket(f);
    size_t count = 0;
    for_each_segment(f, [&](FixedPoint a, FixedPoint b) {
        if (a.y == b.y) return;
        int64_t uy = int64_t(std::min(a.y, b.y)) * 4, ly = int64_t(std::max(a.y, b.y)) * 4;
        int64_t top = ceil_row(uy);
        // Keeps edges whose first row is in the picture, or which start above it and reach row 0
        // or lower. The storing pass must use the same test, or the block sized by count would not
        // match.
        if (top < 0 ? ly >= 0 : top < clip_bottom) ++count;
    });
    const size_t table_bytes = size_t(clip_bottom) * sizeof(edge*), block_bytes = (count + 10) * sizeof(edge);
    // A positive value is the number of bytes lacking for the table, the edges and the cushion.
    int64_t need = int64_t(table_bytes) + render_cushion - int64_t(FreeMem()) + int64_t(block_bytes);
    if (need > 0) {
        if (tile_memory_releasable() < need - release_slack) {
            unlock_frisket(f, locked);
            return;
        }
        release_tile_memory(int32_t(std::min<int64_t>(need, INT32_MAX)));
    }
    edge* edges = new_block<edge>(count + 10);
    edge** table = new_block<edge*>(size_t(clip_bottom));
    uint32_t* line = new_block<uint32_t>(size_t(cols));
    uint16_t* counts = new_block<uint16_t>(size_t(cols));
    // free_block accepts null, so a partial failure can release all four alike.
    if (!edges || !table || !line || !counts) {
        free_block(edges);
        free_block(table);
        free_block(line);
        free_block(counts);
        unlock_frisket(f, locked);
        return;
    }
    std::memset(table, 0, table_bytes);
    std::memset(counts, 0, size_t(cols) * 2);

    size_t used = 0;
    int32_t first_row = clip_bottom;
    for_each_segment(f, [&](FixedPoint a, FixedPoint b) {
        if (a.y == b.y || used >= count) return;
        const bool up = a.y > b.y;
        const FixedPoint& u = up ? b : a;
        const FixedPoint& l = up ? a : b;
        int64_t ux = int64_t(u.x) * 4, uy = int64_t(u.y) * 4, lx = int64_t(l.x) * 4, ly = int64_t(l.y) * 4;
        int64_t top = ceil_row(uy);
        if (!(top < 0 ? ly >= 0 : top < clip_bottom)) return;
        edge& e = edges[used++];
        // Flat segments were skipped, so the divisor is above zero. An edge going 1 pixel right
        // over 2 pixels down moves 4 quarters in 8 rows: slope 32768, half a quarter per row.
        e.slope = ((lx - ux) * 65536) / (ly - uy);
        // An edge from above the picture enters at row 0, and its x is then moved along the slope
        // to that row.
        e.start_row = int32_t(std::max<int64_t>(top, 0));
        // A near-flat edge across the picture has a slope near 2^49: the product takes 128 bits.
        e.x = ux + int64_t((__int128(e.slope) * ((int64_t(e.start_row) << 16) - uy)) >> 16);
        e.end_y = ly;
        e.up = up ? 1 : 0;
        e.next = table[e.start_row];
        table[e.start_row] = &e;
        first_row = std::min(first_row, e.start_row);
    });
    // The edges hold their own copies of the coordinates, so the points are no longer needed.
    unlock_frisket(f, locked);

    edge* active = nullptr;
    crossing xs[max_row_crossings];
    // Edges still waiting in the table; once it is 0 and the active list is empty, the sweep can
    // stop.
    size_t pending = used;
    // Rows above the first edge hold no crossings: start at its pixel row.
    int32_t last = -1;
    for (int32_t y = first_row & ~3; y < clip_bottom; ++y) {
        for (edge* e = table[y]; e;) {
            edge* next = e->next;
            e->next = active;
            active = e;
            --pending;
            e = next;
        }
        const int64_t row_y = int64_t(y) << 16;
        // Ended edges leave before crossings are taken. At a vertex lying on this row the upper
        // edge goes and the lower one has just entered, so the vertex counts once. An edge lying
        // between two rows enters and leaves here without a crossing.
        for (edge** link = &active; *link;) {
            if ((*link)->end_y <= row_y)
                *link = (*link)->next;
            else
                link = &(*link)->next;
        }
        if (!active && pending == 0) break;
        int n = 0;
        // Rounding up makes spans half-open, so two shapes sharing an edge do not both claim the
        // same sample.
        for (edge* e = active; e && n < max_row_crossings; e = e->next) xs[n++] = crossing{(e->x + 65535) >> 16, e->up};
        if (n & 1) --n;
        // New edges go to the front of the active list and edges may cross on the way down, so
        // each row is sorted by x.
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && xs[j].x < xs[j - 1].x; --j) std::swap(xs[j], xs[j - 1]);
        auto span = [&](int64_t x0, int64_t x1) {
            // Clipping to col0 and col1 keeps the index into counts between 0 and cols - 1.
            x0 = std::max<int64_t>(x0, std::max<int64_t>(0, int64_t(col0) * 4));
            x1 = std::min<int64_t>(x1, std::min<int64_t>(clip_right, int64_t(col1 + 1) * 4));
            for (int64_t q = x0; q < x1; ++q) ++counts[(q >> 2) - col0];
        };
        if (!nonzero) {
            for (int i = 0; i + 1 < n; i += 2) span(xs[i].x, xs[i + 1].x);
        } else {
            // A span runs until the winding sum returns to 0. Crossings down, down, up, up sum to
            // 1, 2, 1, 0 and give one span, where the even-odd rule would leave a gap in the
            // middle.
            for (int i = 0; i < n;) {
                int wind = 0, j = i;
                for (; j < n; ++j) {
                    wind += xs[j].up ? -1 : 1;
                    if (j > i && wind == 0) break;
                }
                if (j >= n) j = n - 1;
                span(xs[i].x, xs[j].x);
                i = j + 1;
            }
        }
        // Four quarter rows make one pixel row, after which the counts start again from zero.
        if ((y & 3) == 3) {
            flush_row(p, into_scratch, y >> 2, counts, col0, cols, line, inverted, touched);
            std::memset(counts, 0, size_t(cols) * 2);
        }
        for (edge* e = active; e; e = e->next) e->x += e->slope;
        last = y;
    }
    // The sweep may stop inside a pixel row; the samples gathered so far are written here.
    if (last >= 0 && (last & 3) != 3) flush_row(p, into_scratch, last >> 2, counts, col0, cols, line, inverted, touched);

    free_block(edges);
    free_block(table);
    free_block(line);
    free_block(counts);
    if (out && !touched.empty) *out = touched.r;
}

void merge_feathered_mask(picture* p, const Rect& area, const frisket* f) {
    Rect r = clamped_to(p, area);
    const int32_t width = r.right - r.left;
    if (width <= 0 || r.bottom <= r.top) return;
    uint32_t* scratch = new_block<uint32_t>(size_t(width));
    uint32_t* canvas = new_block<uint32_t>(size_t(width));
    if (scratch && canvas) {
        const bool inverted = (f->flags & frisket_inverted) != 0;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            read_tile_row(&p->third_layer, int16_t(y), r.left, int16_t(width), scratch);
            read_tile_row(&p->canvas, int16_t(y), r.left, int16_t(width), canvas);
            for (int32_t i = 0; i < width; ++i) {
                // s is the blurred coverage, 0 outside and 255 fully inside. With s = 128, a mask
                // of 255 falls to 127, or for an inverted frisket a mask of 0 rises to 128.
                int32_t s = 255 - int32_t(scratch[i] >> 24), v = int32_t(canvas[i] >> 24);
                if (s == 0) continue;
                if (!inverted)
                    v = s == 255 ? 0 : v - (v * s) / 255;
                else
                    v = s == 255 ? 255 : v + ((255 - v) * s) / 255;
                canvas[i] = (canvas[i] & 0xFFFFFF) | (uint32_t(v) << 24);
            }
            write_tile_row(&p->canvas, int16_t(y), r.left, int16_t(width), canvas);
        }
    }
    free_block(scratch);
    free_block(canvas);
}

void feather_area(Rect* area, Fixed feather, picture* p, bool into_scratch, bool) {
    soften_options options;
    options.into_scratch = into_scratch;
    options.progress_string = feather_progress_string;
    soften_area(area, feather, p, options);
}

void render_frisket(picture* p, list_node* list, Rect* out) {
    render_union all;
    if (out) *out = Rect{};
    if (!p || !list || !list->next) return;
    show_watch_cursor();
    // At a zoom of -1000 the outlines go unblurred into the canvas and their union is blurred
    // once; at other zooms each feathered frisket is blurred by itself.
    const bool shown = p->zoom != -1000;
    render_list(p, list, shown, all);
    if (!shown && all.last_feather > 0 && !all.empty) feather_area(&all.r, all.last_feather, p, false, true);
    if (out && !all.empty) *out = all.r;
}

void settle_rendered_mask(picture* p, bool render, Rect touched) {
    // Rendering replaces touched, with an empty rectangle if nothing was drawn; without it the
    // caller's rectangle becomes the mask bounds.
    if (render) render_frisket(p, &p->frisket_list, &touched);
    p->mask_rendered = 1;
    p->mask_changed = 0;
    p->mask_bounds = touched;
}
