#pragma once
// Draws the pictures of the library sources: each step laid over what is there by its cover,
// smooth edges sampled four by four, every random choice from the step's own seed, so the
// same source always gives the same pixels.
#include <cstdint>
#include <vector>

#include "library_source.h"

namespace makelibs {

struct raster {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;   // 0x00RRGGBB
    std::vector<uint8_t> cover;  // 0 clear to 255 full
};

raster draw_picture(const picture_source& source);

// The pixels laid over white (icons, thumbnails), 0x00RRGGBB.
std::vector<uint32_t> on_white(const raster& r);
// Canvas pixels: the colour with the mask byte 255 - cover in the fourth byte; clear pixels
// are 0xFF000000, as an empty cell of a nozzle.
std::vector<uint32_t> canvas_pixels(const raster& r);

}  // namespace makelibs
