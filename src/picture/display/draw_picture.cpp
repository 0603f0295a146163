// draw_picture: each 120 x 120 tile of the area is composed (canvas, wet paint, display
// blitter with the tracing view or the onion skin, layers and shapes, grid paper) and handed
// to CopyBits.
#include "picture/display/draw_picture.h"

#include <algorithm>
#include <cstring>

#include "document/movie/frame_stack.h"
#include "effects/colour/preview_tables.h"
#include "picture/display/blitters.h"
#include "picture/display/draw_grid.h"
#include "picture/display/draw_layers.h"
#include "picture/display/tile_pixmaps.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/composite_kernels.h"
#include "picture/pixelops/composite_select.h"
#include "picture/tiles/density_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "selection/frisket_tool.h"
#include "selection/selection_marquee.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"

namespace {

display_state state;

// The CopyBits mode that dithers when the destination has fewer colours than the 32-bit source.
constexpr int16_t kDitherCopy = 64;
constexpr uint8_t kPrefOwnReduceOff = 0x08;  // flags byte 1, bit 3: reduced views to CopyBits

// Zoom 0 and above draw every pixel; a negative zoom indexes the table by its magnitude, so -4
// gives 5 and -6 gives 8. Each step divides 120 exactly, so a reduced tile has a whole number of
// pixels to a side.
int16_t zoom_step(int16_t zoom) {
    static const int16_t steps[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
    if (zoom >= 0) return 1;
    // Zooms below -8 would index past the table, so they keep its last step.
    return zoom < -8 ? 12 : steps[-zoom];
}

bool is_empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Rectangles that do not overlap give an inverted result, not a zeroed one, so a caller has to
// test it with is_empty before using its sides.
Rect sect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    return r;
}

bool meets(const Rect& a, const Rect& b) { return !is_empty(sect(a, b)); }

int16_t floor_to(int16_t v, int16_t step) {
    // The remainder takes the sign of v, so a negative one is raised first: -5 with step 4 gives
    // 3, and the result is -8 rather than -4.
    int m = v % step;
    if (m < 0) m += step;
    return int16_t(v - m);
}

// Held at 32767: a picture's last pixel may lie less than a step before the 16-bit limit.
int16_t ceil_to(int16_t v, int16_t step) {
    int m = v % step;
    if (m < 0) m += step;
    return m ? int16_t(std::min(v + step - m, 32767)) : v;
}

// The bounding box of a quadrilateral widened by one pixel at the bottom and right, held to
// 16 bits.
Rect widened_quad_bounds(const FixedPoint q[4]) {
    Rect r;
    quad_bounds_to_rect(q, &r);
    // The sum is made in int and held before it is narrowed, so a side already at 32767 does not
    // wrap to a negative one.
    r.bottom = int16_t(std::min<int32_t>(r.bottom + 1, 32767));
    r.right = int16_t(std::min<int32_t>(r.right + 1, 32767));
    return r;
}

// The choices and scratch memory of one draw: begin_draw fills it and compose_tile reads it for
// each tile. The destructor frees the row buffer, the wet tile and the region on every way out, so
// it must be passed by reference; a copy would free them twice. The pictures in extra are
// borrowed.
struct draw_context {
    picture* p = nullptr;
    bool interruptible = false, is_sample = false, own_reduce = false, overlay = false;
    bool view_mask = false, tracing = false, onion = false, layers = false, lut = false;
    layer_summary tree;
    display_blitter blitter = nullptr;
    int extra_count = 0;              // further pictures whose tiles the blitter mixes in
    picture* extra[4] = {};
    grid_draw grid;
    int16_t step = 1;
    Ptr row_buffer = nullptr;
    Handle wet_tile = nullptr;
    RgnHandle scratch_rgn = nullptr;
    bool interrupted = false;

    ~draw_context() {
        if (row_buffer) DisposePtr(row_buffer);
        if (wet_tile) DisposeHandle(wet_tile);
        if (scratch_rgn) DisposeRgn(scratch_rgn);
    }
};

// The order of the tests is the order of precedence: the mask view wins over the overlay, the
// overlay over the masked tone table, and that over tracing and the onion skin. Null means that
// the tile needs no blitter, and compose_tile then subsamples it, copies it or shows it in place.
display_blitter choose_blitter(const draw_context& c) {
    const picture* p = c.p;
    // Each picture keeps its own transparent-mask setting.
    bool half = state.overlay_half_strength || p->transparent_mask;
    bool inverted = p->frisket_draw_mode == 2;
    bool restricted = p->frisket_draw_mode != 0;
    if (c.view_mask) return c.lut ? blit_tile_mask_grey_lut : blit_tile_mask_grey;
    if (c.overlay && c.tracing) {
        if (half) return inverted ? blit_tile_trace_tint_high_half : blit_tile_trace_tint_low_half;
        return inverted ? blit_tile_trace_tint_high : blit_tile_trace_tint_low;
    }
    if (c.overlay && c.lut) {
        if (half) return inverted ? blit_tile_lut_tint_high_half : blit_tile_lut_tint_low_half;
        return inverted ? blit_tile_lut_tint_high : blit_tile_lut_tint_low;
    }
    if (c.overlay) {
        if (half) return inverted ? blit_tile_tint_high_half : blit_tile_tint_low_half;
        return inverted ? blit_tile_tint_high : blit_tile_tint_low;
    }
    if (restricted && c.lut) return blit_tile_lut_masked;
    if (c.tracing) return blit_tile_blend2;
    if (c.onion) {
        // Two to five frames have a kernel. With another count the result is null, and begin_draw
        // then leaves extra_count at 0, so no earlier frames are loaded.
        switch (static_cast<const movie_frame_stack*>(p->movie_frames)->onion_layers) {
        case 2: return blit_tile_blend2;
        case 3: return blit_tile_blend3;
        case 4: return blit_tile_blend4;
        case 5: return blit_tile_blend5;
        default: return nullptr;
        }
    }
    if (c.lut) return blit_tile_lut;
    return nullptr;
}

// NewHandle, with one release of tile memory before giving up.
Handle new_handle_retry(Size n) {
    Handle h = NewHandleClear(n);
    if (!h) {
        // The second request is made even when nothing could be released; the caller has to handle
        // a null result.
        if (tile_memory_releasable() > 0) release_tile_memory(int32_t(n));
        h = NewHandleClear(n);
    }
    return h;
}

// Describes square 32-bit pixels at base without copying or owning them. A side of 120 gives rows
// of 480 bytes; the flag in the high bits tells CopyBits that this is a PixMap and not a BitMap.
void set_map(PixMapHandle map, Ptr base, int16_t side) {
    (*map)->baseAddr = base;
    (*map)->rowBytes = int16_t(uint16_t(side * 4) | kPixMapFlag);
    (*map)->bounds = Rect{0, 0, side, side};
}

// The window area of a tile not drawn goes to the pending region.
void add_pending(draw_context& c, RgnHandle pending, const Rect& window, RgnHandle vis) {
    // The region is made at the first skipped tile and reused for the later ones. Cutting it to
    // the visible region keeps covered parts of the window out of pending.
    if (!c.scratch_rgn) c.scratch_rgn = NewRgn();
    if (!c.scratch_rgn) return;
    RectRgn(c.scratch_rgn, &window);
    if (vis) SectRgn(c.scratch_rgn, vis, c.scratch_rgn);
    UnionRgn(pending, c.scratch_rgn, pending);
}

}  // namespace

display_state& display() { return state; }
void reset_display_state() { state = display_state{}; }

void visible_image_rect(const picture* p, Rect* out) {
    const Rect& a = p->view.view_rect;
    // The last pixel inside the view is mapped, not the edge after it, and the 1 is added in
    // picture pixels below. If that pixel maps to 3.5, the shift gives 3 and the exclusive edge is
    // 4.
    Point last{int16_t(a.bottom - 1), int16_t(a.right - 1)};
    if (p->zoom < 0 && !p->view_rotated) {
        // A large view at a reduced zoom reaches past the 16-bit picture range: its last
        // window pixel is taken no further than the one that shows picture point 32767.
        Point limit;
        image_to_window_pt(p, Point{32767, 32767}, &limit);
        last.v = std::min(last.v, limit.v);
        last.h = std::min(last.h, limit.h);
    }
    FixedPoint tl, br;
    window_pt_to_image_fixed(p, Point{a.top, a.left}, &tl);
    window_pt_to_image_fixed(p, last, &br);
    auto held = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
    // The shift rounds down for negative positions too: -0.5 becomes -1, so a view that begins
    // left of or above the picture keeps its partly shown pixel.
    out->top = held(tl.y >> 16);
    out->left = held(tl.x >> 16);
    out->bottom = held((br.y >> 16) + 1);
    out->right = held((br.x >> 16) + 1);
}

void subsample_tile(const uint32_t* tile, uint32_t* destination, int16_t step) {
    // A step of 0 would never advance the loops.
    if (step < 1) return;
    for (int y = 0; y < tile_side; y += step) {
        const uint32_t* row = tile + size_t(y) * tile_side;
        for (int x = 0; x < tile_side; x += step) *destination++ = row[x];
    }
}

void blend_pixel_run(uint32_t* destination, const uint32_t* source, int32_t count, uint16_t weight) {
    for (int32_t i = 0; i < count; ++i) destination[i] = blend_rgb_dithered(destination[i], source[i], weight);
}

namespace {

// Draw steps 2 to 5: the state of the draw and its scratch buffers. False: stop (alerted).
bool begin_draw(draw_context& c, picture* p, RgnHandle pending) {
    // The order matters: choose_blitter reads the flags set before it, the extra pictures depend
    // on its choice, and the grid is told whether a blitter, a reduction or layers are in use.
    // Buffers made before a failure are left to the destructor of c.
    c.p = p;
    // Only a draw with a pending region may stop, since the areas it skips have to be recorded
    // somewhere.
    c.interruptible = pending != nullptr;
    c.is_sample = p == state.brush_sample;
    c.own_reduce = p->zoom < 0 && !(prefs().prefs_flags & kPrefOwnReduceOff);
    c.overlay = p->frisket_display_mode == 1;
    c.view_mask = p->mask_view != 0;
    picture* src = state.clone_source;
    // The sizes must be equal because compose_tile takes the clone source's tile at the same row
    // and column and blends it pixel for pixel.
    c.tracing = state.clone_source_active && state.tracing_view_on && src && src != p &&
                src->width == p->width && src->height == p->height && !c.is_sample;
    // Tracing and the onion skin share one switch, and tracing wins when both are possible.
    c.onion = !c.tracing && state.tracing_view_on && p->movie_frames;
    // The tone preview maps the picture only when it is the target (no current layer node).
    c.lut = !preview_identity && !c.is_sample && !p->current_cruiser;
    c.tree = summarize_layers(p);
    c.layers = c.tree.any;
    // With only plain nodes at full size the buffer is not made, and draw_layer_nodes is then
    // given a null row_buffer.
    if (c.tree.some_blend || c.tree.some_shape || c.own_reduce) {
        // Rows of a layer run to the widened tile rectangle, which may pass a narrow picture.
        c.row_buffer = NewPtr(Size(std::max<int16_t>(p->width, tile_side)) * 4);
        if (!c.row_buffer) {
            message_alert(11);
            return false;
        }
    }
    c.blitter = choose_blitter(c);
    if (c.tracing) {
        c.extra_count = 1;
        c.extra[0] = src;
    } else if (c.onion && (c.blitter == blit_tile_blend2 || c.blitter == blit_tile_blend3 ||
                           c.blitter == blit_tile_blend4 || c.blitter == blit_tile_blend5)) {
        // The onion skin's row of the table: 2 to 5 frames, the current one first.
        const auto* stack = static_cast<const movie_frame_stack*>(p->movie_frames);
        // onion_layers counts the current frame, which is the canvas tile itself, so 3 layers load
        // 2 earlier frames. The blitter test above holds this to 4, the size of extra.
        c.extra_count = stack->onion_layers - 1;
        for (int k = 0; k < c.extra_count; ++k) c.extra[k] = stack->earlier_frames[k];
    }
    begin_grid_draw(c.grid, c.is_sample, c.blitter || c.own_reduce || c.layers);
    // One scratch tile serves the whole draw. It does not belong to the tile manager, which is why
    // compose_tile compares against it before pinning or unpinning.
    if (p->wet_holds_paint) {
        c.wet_tile = new_handle_retry(tile_buffer_size);
        if (!c.wet_tile) {
            message_alert(11);
            return false;
        }
    }
    // When CopyBits does the reducing, the step stays 1 and whole tiles are composed at full size.
    c.step = c.own_reduce ? zoom_step(p->zoom) : 1;
    return true;
}

// Tile r (widened to whole steps) of the tile at (row, col), composed: canvas or wet
// composite, blitter or subsampling, layers. Returns the map to show (null: nothing) and the
// area of it in *local.
PixMapHandle compose_tile(draw_context& c, int32_t row, int32_t col, const Rect& tile_rect, const Rect& r,
                          Rect* local_out) {
    // The stages run in a fixed order, each over the result of the one before, and work_holds
    // tells whether the work pixels already contain it. While it is false the picture is still in
    // tile, and a later stage has to copy it or read it from there.
    picture* p = c.p;
    tile_pixmaps_state& maps = tile_pixmaps();
    const int16_t step = c.step;
    const int16_t side = int16_t(tile_side / step);
    // The same address, 32 bytes into the buffer, is given to the work map below; the two must
    // agree, or CopyBits would show other bytes than those composed.
    auto* work = reinterpret_cast<uint32_t*>(maps.work_buffer + 32);
    // local is in full-size tile pixels up to the own_reduce conversion below; the wet composite
    // and the blitter need it in that form.
    Rect local = r;
    offset_rect(local, int16_t(-tile_rect.left), int16_t(-tile_rect.top));

    bool layer_tile = c.layers && meets(tile_rect, c.tree.bounds);
    bool covered = layer_tile && c.tree.some_plain && plain_layer_covers(p, r);
    bool work_holds = false;
    Handle tile = nullptr;
    PixMapHandle shown = maps.tile_work_pixmap;
    set_map(maps.tile_work_pixmap, maps.work_buffer + 32, side);
    if (covered) {
        // Nothing has been written yet: the covering layer node will fill the area. Setting this
        // now stops the canvas copy below, which would have no tile to read.
        work_holds = true;
    } else {
        tile = load_tile(&p->canvas, col, row);
        if (!tile) return nullptr;
        if (c.wet_tile && meets(r, p->view.dirty_rect)) {
            tile_map_entry* we = map_entry(&p->wet_layer, col, row);
            // A wet tile holds paint once it is in memory or has a block of its own.
            if (we->buffer || entry_has_disk_copy(*we)) {
                // The canvas tile is held while the wet one loads, and the data pointers are taken
                // only after both loads.
                pin_tile(tile);
                Handle wet = load_tile(&p->wet_layer, col, row);
                unpin_tile(tile);
                if (wet) {
                    uint32_t* comp = tile_data(c.wet_tile);
                    const uint32_t* canvas = tile_data(tile);
                    const uint32_t* paint = tile_data(wet);
                    int16_t count = int16_t((local.right - local.left) / step);
                    // Only the rows that a later stage samples are composed. local.top is a
                    // multiple of step, so these are the rows that subsample_tile reads. The other
                    // rows of the scratch tile keep older pixels, which lie outside the samples
                    // shown.
                    for (int y = local.top; y < local.bottom; y += step) {
                        std::memcpy(comp + y * tile_side, canvas + y * tile_side, tile_side * 4);
                        composite_density_row(comp + y * tile_side + local.left, paint + y * tile_side + local.left,
                                              count, step);
                    }
                    touch_tile(tile);
                    // From here the composite stands in for the canvas tile, so the later stages
                    // need not know about wet paint.
                    tile = c.wet_tile;
                }
            }
        }
        // The same tile of the clone source or of the earlier frames, each loaded tile pinned
        // while the next loads.
        Handle extra[4] = {};
        bool have_extra = true;
        if (c.extra_count > 0) {
            Handle loaded[5] = {tile};
            int pinned = 0;
            for (int k = 0; k < c.extra_count; ++k) {
                // Before extra[k] is loaded, the tile and the extras before it are pinned. With
                // three extras that pins the tile, extra[0] and extra[1]; the last needs no pin,
                // since nothing loads after it.
                for (; pinned <= k; ++pinned)
                    if (loaded[pinned] != c.wet_tile) pin_tile(loaded[pinned]);
                extra[k] = c.extra[k] ? load_tile(&c.extra[k]->canvas, col, row) : nullptr;
                loaded[k + 1] = extra[k];
                if (!extra[k]) {
                    // A missing picture or a failed load drops the blitter for this tile, which is
                    // then drawn from its canvas alone. The pins taken so far are still released
                    // below.
                    have_extra = false;
                    break;
                }
            }
            for (int k = 0; k < pinned; ++k)
                if (loaded[k] != c.wet_tile) unpin_tile(loaded[k]);
        }
        if (c.blitter && have_extra) {
            // 120 * step is the distance in source pixels between two rows that are step apart,
            // 480 at step 4, while a work row then holds 30 pixels.
            c.blitter(tile, extra[0], extra[1], extra[2], extra[3], work, int16_t(tile_side * step), side, step,
                      &local);
            work_holds = true;
        } else if (c.own_reduce) {
            subsample_tile(tile_data(tile), work, step);
            work_holds = true;
        } else if (!layer_tile && !c.grid.on) {
            // Nothing has to change the pixels, so the map points straight at the tile and no copy
            // is made.
            shown = maps.tile_view_pixmap;
            set_map(shown, reinterpret_cast<Ptr>(tile_data(tile)), tile_side);
        }
    }
    // Converted only now to reduced pixels. The far sides round up, so a cut tile keeps its last
    // sample: at step 12 a bottom of 7 gives 6 / 12 + 1 = 1.
    if (c.own_reduce) {
        local = Rect{int16_t(local.top / step), int16_t(local.left / step), int16_t((local.bottom - 1) / step + 1),
                     int16_t((local.right - 1) / step + 1)};
    }
    if (layer_tile) {
        // Layers are composed over what is there, so the canvas goes in first. This happens only
        // at step 1, as the reduced paths have already filled the work pixels, so a whole tile is
        // the right size.
        if (!work_holds) std::memcpy(work, tile_data(tile), tile_pixel_bytes);
        work_holds = true;
        draw_layer_nodes(p, r, tile_rect, local, step, work, reinterpret_cast<uint32_t*>(c.row_buffer));
    }
    if (c.grid.on) {
        uint32_t* pixels =
            compose_grid(c.grid, tile_rect, step, c.own_reduce, work, work_holds, work_holds ? nullptr : tile_data(tile));
        // The grid may return pixels other than the work buffer; these are laid out 120 to a row
        // and need the view map.
        if (pixels != work) {
            shown = maps.tile_view_pixmap;
            set_map(shown, reinterpret_cast<Ptr>(pixels), tile_side);
        }
    }
    *local_out = local;
    return shown;
}

// The last tile of a 32,767-pixel side ends past the 16-bit range: held at 32767.
Rect tile_rect_of(int32_t row, int32_t col) {
    // Tile 273 begins at 32760 and would end at 32880, which does not fit in 16 bits.
    return Rect{int16_t(row * tile_side), int16_t(col * tile_side),
                int16_t(std::min<int32_t>(row * tile_side + tile_side, 32767)),
                int16_t(std::min<int32_t>(col * tile_side + tile_side, 32767))};
}

// r widened outward to whole steps.
Rect widen_to_steps(Rect r, int16_t step) {
    // Samples lie on multiples of step, so a partial step at an edge would lose its window pixel.
    // At step 4, 13 to 37 becomes 12 to 40.
    if (step > 1) {
        r.top = floor_to(r.top, step);
        r.left = floor_to(r.left, step);
        r.bottom = ceil_to(r.bottom, step);
        r.right = ceil_to(r.right, step);
    }
    return r;
}

// Once a stop is seen it holds for the rest of the draw and the queue is not asked again.
bool wants_stop(draw_context& c) {
    if (!c.interruptible) return false;
    if (!c.interrupted && drawing_interrupted()) c.interrupted = true;
    return c.interrupted;
}

// The rotated view's band: 16,384 pixels with a map of its own, kept until quit.
struct band_state {
    Ptr pixels = nullptr;
    PixMapHandle map = nullptr;
} band;

// At four bytes a pixel this is the 65536 bytes asked for before the band is allocated.
constexpr int32_t kBandPixels = 16384;

}  // namespace

void reset_rotated_band() {
    if (band.map) DisposePixMap(band.map);
    if (band.pixels) DisposePtr(band.pixels);
    band = band_state{};
}

namespace {

// True only when the user interrupted the draw; false covers a finished draw as well as one that
// could not start.
bool draw_unrotated(picture* p, const Rect* rect, RgnHandle pending) {
    if (!rect) write_back_map_tiles(&p->canvas);
    if (p->view_rotated) return draw_rotated_picture(p, rect, pending);
    tile_pixmaps_state& maps = tile_pixmaps();
    if (!maps.tile_work_pixmap || !maps.tile_view_pixmap || !maps.work_buffer || !p->port) return false;

    draw_context c;
    if (!begin_draw(c, p, pending)) {
        ClipRect(&p->port->portRect);
        return false;
    }
    Rect whole{0, 0, p->height, p->width};
    Rect draw = rect ? *rect : whole;
    SetPort(p->port);
    Rect visible;
    visible_image_rect(p, &visible);
    if (!meets(visible, draw)) {
        ClipRect(&p->port->portRect);
        return false;
    }
    // Cutting to the picture as well as the view keeps the tile indexes below within the picture's
    // own tiles.
    draw = sect(sect(draw, visible), whole);
    Rect clip = p->view.view_rect;
    if (p->rulers && *static_cast<const uint8_t*>(p->rulers)) {
        // Keeps the drawing off the 15-pixel ruler strips at the top and left.
        clip.top = int16_t(clip.top + 15);
        clip.left = int16_t(clip.left + 15);
    }
    ClipRect(&clip);
    RgnHandle vis = p->port->visRgn;
    const BitMap* port_bits = GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(p->port));

    // The sides are exclusive, so 1 is taken off before the division: a bottom of 240 ends in tile
    // row 1, not 2.
    const int32_t row_first = draw.top / tile_side, row_last = (draw.bottom - 1) / tile_side;
    const int32_t col_first = draw.left / tile_side, col_last = (draw.right - 1) / tile_side;
    for (int32_t row = row_first; row <= row_last; ++row) {
        for (int32_t col = col_first; col <= col_last; ++col) {
            Rect tile_rect = tile_rect_of(row, col);
            Rect r = widen_to_steps(sect(tile_rect, draw), c.step);
            Point a, b;
            image_to_window_pt(p, Point{r.top, r.left}, &a);
            image_to_window_pt(p, Point{r.bottom, r.right}, &b);
            // A side held at 32767 ends inside a step, which still takes its window pixel.
            if (c.step > 1 && r.bottom == 32767) b.v = int16_t(a.v + (r.bottom - r.top + c.step - 1) / c.step);
            // With left 32760 and step 12 this gives (7 + 11) / 12 = 1 window pixel.
            if (c.step > 1 && r.right == 32767) b.h = int16_t(a.h + (r.right - r.left + c.step - 1) / c.step);
            Rect window{a.v, a.h, b.v, b.h};
            // Tested before the stop, so a tile with nothing visible is neither composed nor added
            // to the pending region.
            if (is_empty(r) || is_empty(window) || (vis && !RectInRgn(&window, vis))) continue;
            if (wants_stop(c)) {
                add_pending(c, pending, window, vis);
                // The loop goes on after a stop, so that every remaining visible tile adds its
                // area to pending.
                continue;
            }
            Rect local;
            PixMapHandle shown = compose_tile(c, row, col, tile_rect, r, &local);
            // With our own reduction local and window match pixel for pixel; otherwise CopyBits
            // scales between them.
            if (shown) CopyBits(*shown, port_bits, &local, &window, kDitherCopy, nullptr);
        }
    }
    ClipRect(&p->port->portRect);
    return c.interrupted;
}

}  // namespace

bool draw_picture(picture* p, const Rect* rect, RgnHandle pending) {
    if (!p) return false;
    const bool interrupted = draw_unrotated(p, rect, pending);
    // Whatever of the selection marquee the drawing covered is gone; the frisket handles are
    // put back.
    marquee_repainted(p);
    frisket_handles_repainted(p, rect);
    return interrupted;
}

// Works backwards from the window: each band of the area is filled with the background, then each
// of its pixels is mapped into the picture and fetched from the composed tile that holds it. The
// finished band goes to the port in one copy.
bool draw_rotated_picture(picture* p, const Rect* rect, RgnHandle pending) {
    if (!p || p->node.type != cruiser_picture) {
        text_alert("draw_rotated_picture doesn't yet handle anything but real pictures");
        return false;
    }
    tile_pixmaps_state& maps = tile_pixmaps();
    if (!maps.tile_work_pixmap || !maps.work_buffer || !p->port) return false;
    draw_context c;
    if (!begin_draw(c, p, pending)) {
        ClipRect(&p->port->portRect);
        return false;
    }
    const int16_t step = c.step;
    Rect area = p->view.view_rect;
    if (rect) {
        FixedPoint q[4];
        image_rect_to_window_quad(p, *rect, q);
        Rect box;
        quad_bounds_to_rect(q, &box);
        // The box around the turned rectangle is redrawn, which takes in corners outside rect
        // itself.
        area = sect(box, area);
    }
    if (is_empty(area)) return false;
    if (!band.pixels) {
        if (!make_memory_available(65536)) return false;
        band.pixels = NewPtr(kBandPixels * 4);
        if (!band.pixels) return false;
    }
    if (!band.map) {
        band.map = NewPixMap();
        if (!band.map) return false;
    }
    SetPort(p->port);
    const int32_t width = area.right - area.left;
    // A wider area would give bands of 0 rows, and the loop over them would never advance. A width
    // of 640 gives 25 rows.
    if (width > kBandPixels) return false;
    const int32_t band_rows = std::min<int32_t>(kBandPixels / width, area.bottom - area.top);
    auto* pixels = reinterpret_cast<uint32_t*>(band.pixels);
    (*band.map)->baseAddr = band.pixels;
    (*band.map)->rowBytes = int16_t(uint16_t(width * 4) | kPixMapFlag);
    ClipRect(&p->view.view_rect);
    RgnHandle vis = p->port->visRgn;
    const BitMap* port_bits = GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(p->port));
    const Rect whole{0, 0, p->height, p->width};

    for (int32_t top = area.top; top < area.bottom; top += band_rows) {
        const int32_t rows = std::min<int32_t>(band_rows, area.bottom - top);
        Rect band_rect{int16_t(top), area.left, int16_t(top + rows), area.right};
        (*band.map)->bounds = Rect{0, 0, int16_t(rows), int16_t(width)};
        // Pixels that no tile claims, such as the corners beside a turned picture, keep this
        // colour.
        std::fill(pixels, pixels + rows * width, state.view_background_color);
        FixedPoint q[4];
        window_rect_to_image_quad(p, band_rect, q);
        Rect image = sect(widened_quad_bounds(q), whole);
        if (!is_empty(image)) {
            for (int32_t row = image.top / tile_side; row <= (image.bottom - 1) / tile_side; ++row) {
                for (int32_t col = image.left / tile_side; col <= (image.right - 1) / tile_side; ++col) {
                    Rect tile_rect = tile_rect_of(row, col);
                    // The whole tile is composed, not just the part in this band, and again for
                    // each band it crosses.
                    Rect r = widen_to_steps(sect(tile_rect, whole), step);
                    FixedPoint tq[4];
                    image_rect_to_window_quad(p, r, tq);
                    const Rect window = widened_quad_bounds(tq);
                    Rect in_band = sect(window, band_rect);
                    if (is_empty(in_band) || (vis && !RectInRgn(&window, vis))) continue;
                    if (wants_stop(c)) {
                        if (pending) add_pending(c, pending, in_band, vis);
                        continue;
                    }
                    Rect local;
                    PixMapHandle shown = compose_tile(c, row, col, tile_rect, r, &local);
                    if (!shown) continue;
                    // The composed pixels, (120 / step) to a row as laid out by the work map
                    // or 120 when the tile is shown in place.
                    const auto* src = reinterpret_cast<const uint32_t*>((*shown)->baseAddr);
                    const int32_t stride = row_bytes_of(**shown) / 4;
                    // The part of the tile that lies in the picture, in tile pixels of the step.
                    const int32_t tw = (std::min<int32_t>(tile_rect.right, p->width) - tile_rect.left + step - 1) / step;
                    const int32_t th = (std::min<int32_t>(tile_rect.bottom, p->height) - tile_rect.top + step - 1) / step;
                    for (int32_t y = in_band.top; y < in_band.bottom; ++y) {
                        // Shifted back by area.left so that out can be indexed by the window x
                        // directly.
                        uint32_t* out = pixels + (y - top) * width - area.left;
                        for (int32_t x = in_band.left; x < in_band.right; ++x) {
                            // The pixel's centre.
                            FixedPoint at;
                            window_to_image_fixed(p, FixedPoint{(x << 16) + 32768, (y << 16) + 32768}, &at);
                            // Fixed-point offset into the tile, in samples: 20.5 picture pixels at
                            // step 4 is 5.125, so column 5.
                            int32_t u = (at.x - (int32_t(tile_rect.left) << 16)) / step;
                            int32_t v = (at.y - (int32_t(tile_rect.top) << 16)) / step;
                            // in_band is only a bounding box, so it holds pixels of neighbouring
                            // tiles and of the background; those are left as they are.
                            if (u < 0 || v < 0 || (u >> 16) >= tw || (v >> 16) >= th) continue;
                            out[x] = src[(v >> 16) * stride + (u >> 16)];
                        }
                    }
                }
            }
        }
        if (!c.interrupted) {
            Rect from{0, 0, int16_t(rows), int16_t(width)};
            CopyBits(*band.map, port_bits, &from, &band_rect, kDitherCopy, nullptr);
        }
    }
    ClipRect(&p->port->portRect);
    return c.interrupted;
}
