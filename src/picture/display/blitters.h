#pragma once
// Display blitters: one tile (or, for the tracing view and the onion skin, the same tile of up
// to five pictures) turned into display pixels 0x00RRGGBB for one step of the view's zoom.
// They are the only place where the mask overlay, the grey mask view, the tone-preview tables
// and the tracing and onion-skin mixes are applied; they never change a picture.
//
// All share one frame: rows = (bottom - top) / step and columns = (right - left) / step of
// the area (nothing is written when either is below 1); the sources start at tile pixel
// (top, left), the destination at (top / step) x (120 / step) + left / step; within a row the
// sources advance by step pixels and the destination by one; after a row the sources advance
// by the source row stride and the destination by the destination row stride.
//
// m is a source pixel's mask byte. The tint members mix the overlay colour in by m:
//   low:  m 255 the base colour, m 0 the overlay, else W = (255 - m) x 257
//   high: m 0 the base colour, m 255 the overlay, else W = m x 257
//   half: as above, but the fully covered end is an even mix (W = 32768) and the graded
//         weights use 129 per step.
// Main thread only: the tints take values of the shared noise ring.
#include <cstdint>

#include "platform/core/types.h"

// The display globals the blitters read.
struct BlitterState {
    uint32_t mask_overlay_color;  // 0x00RRGGBB, red by default
    // The tone-preview tables, 256 entries each; identity unless a tone preview is running.
    const uint8_t* preview_lut_red;
    const uint8_t* preview_lut_green;
    const uint8_t* preview_lut_blue;
    const uint8_t* preview_lut_mask;
};
extern BlitterState blitter_state;
// Back to the start-up state (red overlay, identity tables), for tests.
void reset_blitter_state();

// (first .. fifth tile buffers, destination pixels, source row stride (120 x step),
//  destination row stride (120 / step), step, area in tile pixels). Tiles beyond those a
// member reads may be null.
using display_blitter = void (*)(Handle tile1, Handle tile2, Handle tile3, Handle tile4,
                                 Handle tile5, uint32_t* destination, int16_t source_stride,
                                 int16_t destination_stride, int16_t step, const Rect* area);

#define TESSARO_BLITTER(name)                                                           \
    void name(Handle tile1, Handle tile2, Handle tile3, Handle tile4, Handle tile5,     \
              uint32_t* destination, int16_t source_stride, int16_t destination_stride, \
              int16_t step, const Rect* area)

// Base colour through the preview tables (top byte 0).
TESSARO_BLITTER(blit_tile_lut);
TESSARO_BLITTER(blit_tile_lut_tint_low);
TESSARO_BLITTER(blit_tile_lut_tint_low_half);
TESSARO_BLITTER(blit_tile_lut_tint_high);
TESSARO_BLITTER(blit_tile_lut_tint_high_half);
// No overlay: m 0 the table colour c, m 255 the pixel itself, else blend(c, pixel, m x 257).
TESSARO_BLITTER(blit_tile_lut_masked);
// Base colour the source pixel itself.
TESSARO_BLITTER(blit_tile_tint_low);
TESSARO_BLITTER(blit_tile_tint_low_half);
TESSARO_BLITTER(blit_tile_tint_high);
TESSARO_BLITTER(blit_tile_tint_high_half);
// Base colour the half-sum of the first two tiles' pixels (each byte halved, then added); the
// trace tints take m from the first tile.
TESSARO_BLITTER(blit_tile_blend2);
TESSARO_BLITTER(blit_tile_trace_tint_low);
TESSARO_BLITTER(blit_tile_trace_tint_low_half);
TESSARO_BLITTER(blit_tile_trace_tint_high);
TESSARO_BLITTER(blit_tile_trace_tint_high_half);
// Half of the first tile's pixel plus the further tiles' pixels added whole: the caller
// weights those so that no byte overflows.
TESSARO_BLITTER(blit_tile_blend3);
TESSARO_BLITTER(blit_tile_blend4);
TESSARO_BLITTER(blit_tile_blend5);
// The grey of the mask byte, as it is or through the mask preview table.
TESSARO_BLITTER(blit_tile_mask_grey);
TESSARO_BLITTER(blit_tile_mask_grey_lut);

#undef TESSARO_BLITTER
