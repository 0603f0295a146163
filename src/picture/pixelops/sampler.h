#pragma once
// Bilinear samplers of tiled pictures at 16.16 positions (pixel (i, j) covers [i, i + 1) x
// [j, j + 1); its centre is at i + 0.5). The wrapping samplers honour the picture's pattern
// wrap (mode 1 pattern, 2 brick across, 3 brick down, with the wrap offset per repeat); the
// others clamp to the picture.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

// Brings a point (x, y) of the endless plane into the picture p by its repeat rule: mode 1
// takes (y mod h, x mod w); mode 2 shifts band k of rows (k = floor(y / h)) left by k x the
// wrap offset, taking (y mod h, (x - k x offset) mod w); mode 3 likewise down the columns.
// False (the point untouched) when p does not repeat.
bool pattern_position(const picture* p, int32_t& x, int32_t& y);
// The same rule for any w x h repeat (w, h above 0; mode 1 to 3).
void repeat_position(int16_t mode, int32_t w, int32_t h, int32_t offset, int32_t& x, int32_t& y);

// 0x00RRGGBB; wrap honoured.
uint32_t sample_image_bilinear(picture* p, Fixed x, Fixed y);
// Red, green, blue scaled by 16 (0..4080); wrap honoured.
void sample_image_bilinear_fine(picture* p, Fixed x, Fixed y, int16_t out[3]);
// Red, green, blue and the mask byte scaled by 16; wrap honoured.
void sample_image_bilinear_fine4(picture* p, Fixed x, Fixed y, int16_t out[4]);
// All four bytes interpolated; clamped.
uint32_t sample_picture_clamped(picture* p, Fixed x, Fixed y);
// As sample_picture_clamped over the picture as saved in its newest undo record (tiles it did
// not save read as zero).
uint32_t sample_undo_bilinear(picture* p, Fixed x, Fixed y);
// The same clamped to `sized` (a floater whose tiles p's newest record saved).
uint32_t sample_undo_bilinear(picture* p, picture* sized, Fixed x, Fixed y);
