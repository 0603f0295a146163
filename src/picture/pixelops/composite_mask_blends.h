#pragma once
// The general mask blends the effects use to put a worked row back under a mask. Both take a
// value of the shared noise ring per pixel. A count of 0 or less does nothing.
#include <cstdint>

// Flag 0: W = 65535 - 257 x the source's mask byte, and each destination pixel becomes
// blend_rgb_dithered(destination, source, W) with the source's mask byte. Flag nonzero: W from
// the destination's mask byte, and the destination keeps its mask byte.
void blend_row_by_mask(uint32_t* destination, const uint32_t* source, int32_t count,
                       bool use_destination_mask);

// The same for pixels with the mask in bits 0-7 and three colour bytes in bits 8-31: the upper
// three bytes blend with blend_argb_dithered, the low byte is that of the pixel whose mask
// gave the weight.
void blend_row_by_low_mask(uint32_t* destination, const uint32_t* source, int32_t count,
                           bool use_destination_mask);
