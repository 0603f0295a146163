/*
 * Moves pixels between line buffers and the tiles of a map. One walker clips a span to the map,
 * cuts it at tile borders and hands the parts in order to a small function that copies them. Plain
 * row reads and span writes first collect the buffers of the span's tiles: when all are in memory
 * they are marked used together, otherwise each tile is looked up as its turn comes. The undo
 * variants choose or prepare the right tile before copying. Helpers for a picture's rectangles
 * close the code.
 */
#include "picture/tiles/tile_access.h"

#include <cstring>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// One tile's part of a span: the tile, the pixel index of the part's first pixel in the tile,
// the index of its first pixel in the buffer, and its length.
struct span_part {
    int32_t column, row;
    int32_t tile_index;
    int32_t buffer_index;
    int32_t length;
};

// Clips the span to the map; false when nothing is left. `skip` is the number of buffer
// pixels before the first pixel inside.
bool clip_span(const tile_map* map, bool row_span, int32_t& y, int32_t& x, int32_t& count,
               int32_t& skip) {
    skip = 0;
    if (!map || !map->entries || count <= 0) return false;
    // along runs with the span and across stays fixed, so one set of tests serves rows and
    // columns.
    int32_t along = row_span ? x : y;
    int32_t across = row_span ? y : x;
    // The limits are whole tiles and not the picture's size: with a tile side of 120, three tiles
    // allow 0 to 359.
    int32_t limit_along = (row_span ? map->across : map->down) * tile_side;
    int32_t limit_across = (row_span ? map->down : map->across) * tile_side;
    if (across < 0 || across >= limit_across) return false;
    // A row from x = -5 with count 20 becomes x = 0, count 15 and skip 5, so the first five buffer
    // pixels are left alone.
    if (along < 0) {
        skip = -along;
        count += along;
        along = 0;
    }
    if (along + count > limit_along) count = limit_along - along;
    if (count <= 0) return false;
    (row_span ? x : y) = along;
    return true;
}

// Calls fn once for each tile the span touches. With a tile side of 120, a row from x = 100 with
// count 50 gives 20 pixels in column 0 at buffer index 0, then 30 in column 1 at buffer index 20.
template <typename Fn>
void walk(const tile_map* map, bool row_span, int16_t y16, int16_t x16, int16_t count16, Fn fn) {
    int32_t y = y16, x = x16, count = count16, skip = 0;
    if (!clip_span(map, row_span, y, x, count, skip)) return;
    int32_t along = row_span ? x : y;
    int32_t fixed = row_span ? y : x;
    int32_t first = along / tile_side, last = (along + count - 1) / tile_side;
    int32_t buffer_index = skip;
    for (int32_t t = first; t <= last; ++t) {
        int32_t start = t == first ? along % tile_side : 0;
        // end is the last pixel inside the part, not one past it, hence the + 1 in the length.
        int32_t end = t == last ? (along + count - 1) % tile_side : tile_side - 1;
        span_part part;
        part.length = end - start + 1;
        part.buffer_index = buffer_index;
        if (row_span) {
            part.column = t;
            part.row = fixed / tile_side;
            part.tile_index = (fixed % tile_side) * tile_side + start;
        } else {
            part.column = fixed / tile_side;
            part.row = t;
            // Tiles are stored row by row, so the next pixel of a column lies tile_side further
            // on.
            part.tile_index = start * tile_side + fixed % tile_side;
        }
        fn(part);
        buffer_index += part.length;
    }
}

// Rows are mostly read and written walking down a tile: the part of the row below in the same
// tile is fetched while this one moves, for the next row's turn.
void fetch_row_below(const uint32_t* part, int32_t length, bool for_writing) {
    // Sixteen pixels are 64 bytes, a common cache line size, so each line is asked for about once.
    for (int32_t k = 0; k < length; k += 16) {
        if (for_writing) __builtin_prefetch(part + tile_side + k, 1);
        else __builtin_prefetch(part + tile_side + k);
    }
}

// The most tiles a span of up to 32,767 pixels touches.
constexpr int32_t most_span_tiles = 32767 / tile_side + 2;

// The buffers of the span's tiles, in span order, into held; the number of tiles, and in
// missing those without a buffer.
int32_t held_tiles(tile_map* map, bool row_span, int16_t y, int16_t x, int16_t count, Handle* held,
                   int32_t& missing) {
    // Only looks: no tile is loaded or marked used here. The handles hold good only until
    // something takes a buffer from the pool.
    int32_t n = 0;
    missing = 0;
    walk(map, row_span, y, x, count, [&](const span_part& p) {
        held[n] = map_entry(map, p.column, p.row)->buffer;
        missing += !held[n++];
    });
    return n;
}

void write_span(tile_map* map, bool row_span, int16_t y, int16_t x, int16_t count,
                const uint32_t* buffer, bool keep_fourth) {
    Handle held[most_span_tiles];
    int32_t missing = 0, i = 0;
    const int32_t n = held_tiles(map, row_span, y, x, count, held, missing);
    if (n == 0) return;
    // With all tiles in memory the collected handles are used directly. Otherwise loading one tile
    // may evict another, so each is looked up afresh in the walk.
    if (missing == 0) touch_tiles(held, n);
    // The last row of a tile has no row below it in the same tile to fetch.
    const bool below = row_span && y % tile_side < tile_side - 1;
    walk(map, row_span, y, x, count, [&](const span_part& p) {
        Handle h = missing == 0 ? held[i++] : access_tile(map, p.column, p.row);
        if (!h) return;
        uint32_t* px = tile_data(h) + p.tile_index;
        const uint32_t* src = buffer + p.buffer_index;
        int32_t step = row_span ? 1 : tile_side;
        if (keep_fourth) {
            // The low three bytes come from the buffer and the top byte stays: 0xFF102030 over
            // 0x80000000 gives 0x80102030.
            for (int32_t i = 0; i < p.length; ++i)
                px[i * step] = (src[i] & 0x00FFFFFF) | (px[i * step] & 0xFF000000);
        } else if (row_span) {
            if (below) fetch_row_below(px, p.length, true);
            std::memmove(px, src, size_t(p.length) * 4);
        } else {
            for (int32_t i = 0; i < p.length; ++i) px[i * tile_side] = src[i];
        }
        // Without the mark the buffer could be reused without being written, and the new pixels
        // would be lost.
        mark_tile_dirty(h);
    });
}

}  // namespace

void copy_pixels(uint32_t* dest, const uint32_t* src, uint16_t n) {
    if (n) std::memmove(dest, src, size_t(n) * 4);
}

void copy_pixels_long(uint32_t* dest, const uint32_t* src, int32_t n) {
    if (n > 0) std::memmove(dest, src, size_t(n) * 4);
}

void fill_pixels(uint32_t* dest, uint16_t n, uint32_t value) {
    for (uint16_t i = 0; i < n; ++i) dest[i] = value;
}

void fill_pixels_long(uint32_t* dest, int32_t n, uint32_t value) {
    for (int32_t i = 0; i < n; ++i) dest[i] = value;
}

void read_tile_row(tile_map* map, int16_t y, int16_t x, int16_t count, uint32_t* buffer) {
    Handle held[most_span_tiles];
    int32_t missing = 0, i = 0;
    const int32_t n = held_tiles(map, true, y, x, count, held, missing);
    if (n == 0) return;
    if (missing == 0) {
        touch_tiles(held, n);
        const bool below = y % tile_side < tile_side - 1;
        walk(map, true, y, x, count, [&](const span_part& p) {
            const uint32_t* from = tile_data(held[i++]) + p.tile_index;
            if (below) fetch_row_below(from, p.length, false);
            std::memcpy(buffer + p.buffer_index, from, size_t(p.length) * 4);
        });
        // Remembered even when nothing had to be loaded, so that a later row in the same band
        // counts as walking down it.
        map->read_band = y / tile_side;
        return;
    }
    // Down a tile row the tiles are wanted again: they come into memory, free buffers taken
    // for them all first so that none evicts another. A row read elsewhere takes only its
    // own pixels of a stored tile and leaves the pool as it was.
    const bool down_the_band = map->read_band == y / tile_side;
    // With a tile side of 120, row 120 read after row 119 enters a new band and takes only its own
    // pixels; row 121 then finds the band unchanged and loads the tiles.
    map->read_band = y / tile_side;
    if (down_the_band && n > 1) reserve_tile_buffers(missing);
    walk(map, true, y, x, count, [&](const span_part& p) {
        tile_map_entry* e = map_entry(map, p.column, p.row);
        uint32_t* out = buffer + p.buffer_index;
        // Taken from the entry again, because reserving buffers may have paged out one that was
        // seen in held.
        Handle h = e->buffer;
        if (h) {
            touch_tile(h);
        } else if (!entry_has_disk_copy(*e) || entry_block_offset(*e) == 0) {
            fill_pixels_long(out, p.length, 0);
            return;
        } else if (!down_the_band) {
            read_tile_part(e, p.tile_index, p.length, out);
            return;
        } else if (!(h = load_tile(map, p.column, p.row))) {
            return;
        }
        std::memcpy(out, tile_data(h) + p.tile_index, size_t(p.length) * 4);
    });
}

void read_tile_column(tile_map* map, int16_t y, int16_t x, int16_t count, uint32_t* buffer) {
    Handle held[most_span_tiles];
    int32_t missing = 0;
    // Unlike a row read, a column brings each tile it crosses into memory, even one never stored,
    // so room for the missing ones is made first.
    if (held_tiles(map, false, y, x, count, held, missing) > 1) reserve_tile_buffers(missing);
    walk(map, false, y, x, count, [&](const span_part& p) {
        Handle h = access_tile(map, p.column, p.row);
        if (!h) return;
        const uint32_t* px = tile_data(h) + p.tile_index;
        for (int32_t i = 0; i < p.length; ++i) buffer[p.buffer_index + i] = px[i * tile_side];
    });
}

void write_tile_row(tile_map* map, int16_t y, int16_t x, int16_t count, const uint32_t* buffer) {
    write_span(map, true, y, x, count, buffer, false);
}

void write_tile_row_rgb(tile_map* map, int16_t y, int16_t x, int16_t count, const uint32_t* buffer) {
    write_span(map, true, y, x, count, buffer, true);
}

void write_tile_column(tile_map* map, int16_t y, int16_t x, int16_t count, const uint32_t* buffer) {
    write_span(map, false, y, x, count, buffer, false);
}

void write_tile_row_undoable(tile_map* wet, int16_t y, int16_t x, int16_t count,
                             const uint32_t* buffer) {
    walk(wet, true, y, x, count, [&](const span_part& p) {
        tile_map_entry* e = map_entry(wet, p.column, p.row);
        // A tile already in memory whose no-disk-copy bit is clear needs no preparing. Preparing
        // comes before the lookup, so the handle below is the one in place afterwards.
        if ((!e->buffer || (e->offset & tile_no_disk_copy)) && wet->owner)
            prepare_wet_tile(wet->owner, p.column, p.row, true);
        Handle h = access_tile(wet, p.column, p.row);
        if (!h) return;
        std::memmove(tile_data(h) + p.tile_index, buffer + p.buffer_index, size_t(p.length) * 4);
        mark_tile_dirty(h);
    });
}

void read_tile_row_before(picture* p, int16_t y, int16_t x, int16_t count, uint32_t* buffer) {
    if (!p) return;
    undo_record* r = newest_undo_record(p);
    // The live map has to match the one the record saved from: the wet layer or the canvas.
    // Without a record the canvas is read.
    tile_map* live = (r && r->wet) ? &p->wet_layer : &p->canvas;
    tile_map* grid = r ? &r->saved_grid : nullptr;
    walk(live, true, y, x, count, [&](const span_part& s) {
        // A set no-disk-copy bit in the saved grid means that the record holds no pixels for this
        // tile, so the live tile is read.
        bool saved = grid && grid->entries && s.column < grid->across && s.row < grid->down &&
                     !(map_entry(grid, s.column, s.row)->offset & tile_no_disk_copy);
        Handle h = saved ? access_tile(grid, s.column, s.row) : access_tile(live, s.column, s.row);
        if (!h) return;
        std::memcpy(buffer + s.buffer_index, tile_data(h) + s.tile_index, size_t(s.length) * 4);
    });
}

int32_t count_rect_tiles(picture* p, const Rect* rect) {
    if (!p) return 0;
    Rect r = rect ? *rect : Rect{0, 0, p->height, p->width};
    if (r.top < 0) r.top = 0;
    if (r.left < 0) r.left = 0;
    if (r.bottom > p->height) r.bottom = p->height;
    if (r.right > p->width) r.right = p->width;
    // Counts one tile more each way than the rectangle touches: with a tile side of 120, left 0
    // and right 240 give 239 / 120 - 0 + 2 = 3 columns where two are touched.
    return ((r.bottom - 1) / tile_side - r.top / tile_side + 2) *
           ((r.right - 1) / tile_side - r.left / tile_side + 2);
}

// Bottom and right may equal the height and width, since those edges lie just past the last pixel.
void clamp_dirty_rect(picture* p) {
    if (!p) return;
    Rect& r = p->view.dirty_rect;
    if (r.top < 0) r.top = 0;
    if (r.left < 0) r.left = 0;
    if (r.bottom > p->height) r.bottom = p->height;
    if (r.right > p->width) r.right = p->width;
}

void invalidate_dirty_rect() {
    picture* p = current_picture;
    if (p && p->wet_paint_on && p->wet_holds_paint) invalidate_image_rect(p, &p->view.dirty_rect);
}
