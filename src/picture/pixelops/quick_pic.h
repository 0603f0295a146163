#pragma once
// Quick pics: small untiled images in one relocatable block, for whatever needs a whole image
// at hand at once (interface previews and swatches, the paper grain, snapshots, resized
// copies). The block holds the bounds (top, left, bottom, right as four i16; constructors set
// 0, 0, rows, columns) followed by the pixels row after row: 4 bytes a pixel, or 1 byte for an
// 8-bit quick pic.
//
// Rectangles are in the quick pic's own coordinates. Every operation between two quick pics
// checks, in this order, that the source rectangle lies inside the source ("Clobber source"),
// the destination rectangle inside the destination ("Clobber dest") and that both have the
// same size ("Clobber mismatch"); a failed check is told through text_alert and nothing is
// done. Blends mix d toward s by a 15-bit weight w: d + ((s - d) w + 16384) >> 15 a channel.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

constexpr int32_t quick_pic_header_bytes = 8;
// The shared scratch quick pic holds any 32-bit image of up to 78,744 pixels.
constexpr int32_t shared_quick_pic_bytes = 314984;

// Null when memory cannot be made available for it (nothing is left allocated); the 32-bit
// pixels are not cleared, the 8-bit ones are.
Handle new_quick_pic(int16_t rows, int16_t columns);
Handle new_quick_pic8(int16_t rows, int16_t columns);

// Lends the shared quick pic sized rows x columns; 0 when it is lent already ("recursive
// quick pic usage implied"), when the size does not fit it or when it cannot be made.
Handle begin_shared_quick_pic(int16_t rows, int16_t columns);
void end_shared_quick_pic();
// Frees the shared quick pic (quit, tests).
void reset_shared_quick_pic();

void quick_pic_bounds(Handle q, Rect* out);
inline int16_t quick_pic_rows(Handle q) {
    Rect r;
    quick_pic_bounds(q, &r);
    return int16_t(r.bottom - r.top);
}
inline int16_t quick_pic_columns(Handle q) {
    Rect r;
    quick_pic_bounds(q, &r);
    return int16_t(r.right - r.left);
}
inline uint32_t* quick_pic_pixels(Handle q) { return reinterpret_cast<uint32_t*>(*q + quick_pic_header_bytes); }
inline uint8_t* quick_pic8_values(Handle q) { return reinterpret_cast<uint8_t*>(*q + quick_pic_header_bytes); }

void quick_pic_copy_rect(Handle source, const Rect* source_rect, Handle dest, const Rect* dest_rect);
void quick_pic8_copy_rect(Handle source, const Rect* source_rect, Handle dest, const Rect* dest_rect);
// w = opacity >> 1; the fourth byte becomes 0.
void quick_pic_blend_rect(Handle source, const Rect* source_rect, Handle dest, const Rect* dest_rect, uint16_t opacity);
// By the source's fourth byte t (0 opaque, 255 clear).
void quick_pic_composite_rect(Handle source, const Rect* source_rect, Handle dest, const Rect* dest_rect);
void quick_pic_composite_rect_opacity(Handle source, const Rect* source_rect, Handle dest, const Rect* dest_rect,
                                      uint16_t opacity);
// Darkens the destination where an 8-bit mask is below 255.
void quick_pic_shade_rect(Handle mask, const Rect* mask_rect, Handle dest, const Rect* dest_rect, uint16_t opacity);
// The one-rectangle operations check their rectangle ("Clobber dest").
void quick_pic_fill_rect(Handle q, const Rect* rect, uint32_t value);
// Each colour channel moves toward the colour's by amount (16.16); the fourth byte stays.
void quick_pic_tint_rect(Handle q, const Rect* rect, uint32_t colour, Fixed amount);
// Covers the destination with the source repeated from source row (v mod rows) and column
// (h mod columns), negative offsets included; each pixel keeps its fourth byte and takes the
// source's colour (or the grey v x 0x010101 of an 8-bit source).
void quick_pic_tile(Handle dest, int32_t h_offset, int32_t v_offset, Handle source);
void quick_pic_tile_gray(Handle dest, int32_t h_offset, int32_t v_offset, Handle source8);

// Snapshots; null when memory runs out (or, for the clone source, when there is none).
Handle quick_pic_from_picture(picture* p);
Handle quick_pic8_from_picture_mask(picture* p);
Handle quick_pic8_from_grain();
Handle quick_pic_from_grain(uint32_t colour_a, uint32_t colour_b);
Handle quick_pic_from_clone_source();

// q itself when it already has the size, else a new quick pic resampled from q (q is kept).
Handle quick_pic_resize(Handle q, int16_t rows, int16_t columns);
