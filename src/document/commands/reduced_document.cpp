/*
 * Draws a picture at a whole-number reduction, one tile at a time, through a small pixel map that
 * is copied to the destination. draw_reduced_document takes its factor from reduction_factor and
 * its origin from reduced_placement, then loops over the tile grid. For each tile it thins the
 * canvas pixels into the work buffer, with wet paint mixed in first, lays the image layers over
 * them and copies the part inside the destination. The work buffer is reused for each tile, so a
 * tile must be copied out before the next one starts.
 */
#include "document/commands/reduced_document.h"

#include <algorithm>
#include <cstring>

#include "picture/display/draw_layers.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/density_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/draw/copybits.h"
#include "platform/core/rects.h"
#include "platform/draw/devices.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t kDitherCopy = 64;
// The order must rise, because reduction_factor takes the first entry that fits. Each entry must
// divide tile_side, or tile_side / f would lose pixels at the tile's edge.
constexpr int16_t factors[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 24, 30, 40, 60};

int16_t floor_to(int16_t v, int16_t f) { return int16_t(v / f * f); }
// The sum is made in 32 bits and capped, because rounding up near 32767 would not fit a Rect
// coordinate.
int16_t ceil_to(int32_t v, int16_t f) { return int16_t(std::min<int32_t>((v + f - 1) / f * f, 32767)); }

bool meets(const Rect& a, const Rect& b) {
    Rect both;
    return SectRect(&a, &b, &both);
}

// Owners of what one draw allocates.
struct reduced_buffers {
    // The map's baseAddr points at work, so the destructor disposes of the map before the pixels.
    // Members still null are skipped, which lets the draw return early at any point.
    Ptr work = nullptr;
    Ptr row = nullptr;
    Handle wet_tile = nullptr;
    PixMapHandle map = nullptr;
    ~reduced_buffers() {
        if (map) DisposePixMap(map);
        if (wet_tile) DisposeHandle(wet_tile);
        if (row) DisposePtr(row);
        if (work) DisposePtr(work);
    }
};

}  // namespace

// The reciprocals are whole 16.16 values. A scale of 10000 passes over 6 (65536 / 6 = 10922) and
// takes 8 (8192), so the image comes out no larger than the scale asks.
int16_t reduction_factor(Fixed scale) {
    if (scale >= 65536) return 1;
    for (int16_t f : factors)
        if (65536 / f <= scale) return f;
    return 60;
}

// A 1000 by 500 picture at f = 4 is 250 by 125; in a destination 400 wide and 300 high from 0, 0
// it lands at left 75, top 87. An image larger than the destination starts at 0 and is clipped
// later by the draw.
Rect reduced_placement(const picture* p, const Rect& dest, int16_t f) {
    int32_t top = dest.top, left = dest.left;
    if (dest.top == 0 && dest.left == 0) {
        top = std::max(0, (dest.bottom - dest.top - p->height / f) / 2);
        left = std::max(0, (dest.right - dest.left - p->width / f) / 2);
    }
    return Rect{int16_t(top), int16_t(left), int16_t(top + p->height / f), int16_t(left + p->width / f)};
}

bool draw_reduced_document(picture* p, const Rect& dest, int16_t, const BitMap* destination_map, Fixed scale) {
    if (!p || !destination_map || p->height < 1 || p->width < 1) return false;
    const int16_t f = reduction_factor(scale);
    const int16_t side = int16_t(tile_side / f);
    reduced_buffers b;
    // The summary is made once and asked for each tile: whether there are layers at all, what
    // bounds they have and whether a plain one may hide the canvas.
    const layer_summary tree = summarize_layers(p);
    if (tree.any) {
        // Rows of a layer run to the widened tile rectangle, which may pass a narrow picture.
        b.row = NewPtr(Size(std::max<int32_t>(p->width, tile_side)) * 4);
        if (!b.row) return false;
    }
    if (p->wet_holds_paint) {
        // This tile receives canvas and wet paint mixed, so that the canvas tile itself stays
        // unchanged. When memory is short, tile memory is released once and the allocation tried
        // again before the alert.
        b.wet_tile = NewHandleClear(tile_buffer_size);
        if (!b.wet_tile) {
            release_tile_memory(tile_buffer_size);
            b.wet_tile = NewHandleClear(tile_buffer_size);
        }
        if (!b.wet_tile) {
            message_alert(11);
            return false;
        }
    }
    // Sized for a whole tile, the largest case (f = 1); larger factors use only side * side pixels
    // of it.
    b.work = NewPtr(tile_pixel_bytes);
    b.map = NewPixMap();
    if (!b.work || !b.map) {
        message_alert(11);
        return false;
    }
    (*b.map)->baseAddr = b.work;
    (*b.map)->rowBytes = int16_t(uint16_t(side * 4) | kPixMapFlag);
    (*b.map)->bounds = Rect{0, 0, side, side};
    auto* work = reinterpret_cast<uint32_t*>(b.work);

    const Rect placed = reduced_placement(p, dest, f);
    const int32_t top = placed.top, left = placed.left;
    const Rect whole{0, 0, p->height, p->width};
    const int32_t rows = (p->height + tile_side - 1) / tile_side, columns = (p->width + tile_side - 1) / tile_side;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < columns; ++col) {
            // The cap matters for the last tiles of a very large picture: at height 32767 row 273
            // starts at 32760, and its end at 32880 would overflow 16 bits.
            const Rect tile_rect{int16_t(row * tile_side), int16_t(col * tile_side),
                                 int16_t(std::min<int32_t>(row * tile_side + tile_side, 32767)),
                                 int16_t(std::min<int32_t>(col * tile_side + tile_side, 32767))};
            Rect r;
            SectRect(&tile_rect, &whole, &r);
            // Edges are widened to multiples of f so they fall on the grid of kept pixels. With
            // width 250 and f = 4 the tile at 240 ends at 252, giving three reduced columns, from
            // pixels 240, 244 and 248.
            if (f > 1) r = Rect{floor_to(r.top, f), floor_to(r.left, f), ceil_to(r.bottom, f), ceil_to(r.right, f)};
            const Rect local{int16_t((r.top - tile_rect.top) / f), int16_t((r.left - tile_rect.left) / f),
                             int16_t((r.bottom - tile_rect.top + f - 1) / f), int16_t((r.right - tile_rect.left + f - 1) / f)};
            const bool layer_tile = tree.any && meets(tile_rect, tree.bounds);
            // A plain layer that covers the whole of r hides the canvas, so its tile need not be
            // loaded. Nothing clears work in that case: the layers alone have to fill it.
            if (!(layer_tile && tree.some_plain && plain_layer_covers(p, r))) {
                Handle tile = load_tile(&p->canvas, col, row);
                // A tile that can't be loaded is left out, layers included, and the destination
                // keeps what it had there.
                if (!tile) continue;
                const uint32_t* pixels = tile_data(tile);
                if (b.wet_tile) {
                    tile_map_entry* we = map_entry(&p->wet_layer, col, row);
                    // An entry with neither a buffer nor a disk copy has no paint, so the canvas
                    // pixels are used directly.
                    if (we && (we->buffer || entry_has_disk_copy(*we))) {
                        // pixels already points into the canvas tile, so the tile is pinned while
                        // the wet tile's load may need memory. No other tile is loaded in this
                        // pass after the unpin, before pixels is last used.
                        pin_tile(tile);
                        Handle wet = load_tile(&p->wet_layer, col, row);
                        unpin_tile(tile);
                        if (wet) {
                            // Only the pixels that survive the reduction take the paint.
                            uint32_t* comp = tile_data(b.wet_tile);
                            const uint32_t* paint = tile_data(wet);
                            // At f = 4 this treats rows 0, 4, 8 up to 116, with 30 pixels mixed in
                            // each. The rows between keep old contents, so comp is usable only
                            // with the same f.
                            for (int y = 0; y < tile_side; y += f) {
                                std::memcpy(comp + y * tile_side, pixels + y * tile_side, tile_side * 4);
                                composite_density_row(comp + y * tile_side, paint + y * tile_side, side, f);
                            }
                            pixels = comp;
                        }
                    }
                }
                subsample_tile(pixels, work, f);
            }
            if (layer_tile) draw_layer_nodes(p, r, tile_rect, local, f, work, reinterpret_cast<uint32_t*>(b.row));
            // The tile's reduced rectangle in the destination, clipped to it.
            Rect to{int16_t(top + r.top / f), int16_t(left + r.left / f), int16_t(top + (r.bottom + f - 1) / f),
                    int16_t(left + (r.right + f - 1) / f)};
            Rect from = local, clipped;
            if (!SectRect(&to, &dest, &clipped)) continue;
            // from moves and shrinks with the clipped rectangle, so both have the same size and
            // CopyBits does not scale. If a tile would land at 380 to 410 and the destination ends
            // at 400, from shrinks from 0 to 30 to 0 to 20.
            from.top = int16_t(from.top + clipped.top - to.top);
            from.left = int16_t(from.left + clipped.left - to.left);
            from.bottom = int16_t(from.top + clipped.bottom - clipped.top);
            from.right = int16_t(from.left + clipped.right - clipped.left);
            CopyBits(*b.map, destination_map, &from, &clipped, kDitherCopy, nullptr);
        }
    }
    return false;
}
