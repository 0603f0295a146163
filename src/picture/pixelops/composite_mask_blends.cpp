#include "picture/pixelops/composite_mask_blends.h"

#include "picture/pixelops/colour_math.h"

void blend_row_by_mask(uint32_t* destination, const uint32_t* source, int32_t count,
                       bool use_destination_mask) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t d = destination[i], s = source[i];
        uint32_t keep = (use_destination_mask ? d : s) & 0xFF000000u;
        uint16_t w = uint16_t(65535 - 257 * (keep >> 24));
        destination[i] = blend_rgb_dithered(d, s, w) | keep;
    }
}

void blend_row_by_low_mask(uint32_t* destination, const uint32_t* source, int32_t count,
                           bool use_destination_mask) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t d = destination[i], s = source[i];
        uint32_t keep = (use_destination_mask ? d : s) & 0xFFu;
        uint16_t w = uint16_t(65535 - 257 * keep);
        destination[i] = (blend_argb_dithered(d, s, w) & 0xFFFFFF00u) | keep;
    }
}
