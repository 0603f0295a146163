#pragma once
// The relief of apply surface texture: a height per pixel from one of five sources, smoothed
// or not, normalised by the mean gradient G of an area, turned into a normal per pixel and
// shaded under the surface lights through the environment map.
#include <cstdint>

#include "effects/effect_frame.h"
#include "effects/texture/emap_lighting.h"

struct relief_job {
    int16_t amount = 100;    // percent
    int16_t using_value = 1;
    bool invert = false;
    Fixed soften = 0;        // 16.16; above 0 the smoothed pass
    surface_material material{};
    const float* given = nullptr;  // a non-zero G to use instead of measuring
};

// The height of a raw source value (relief_maps.h) for `using`.
int16_t relief_height(int16_t raw, int16_t using_value, bool invert);
// The sum over the row of sqrt(dx^2 + dy^2), dx = h(x + 1) - h(x), dy = above(x) - h(x).
double sum_gradient_row(const int16_t* heights, const int16_t* above, int16_t count);
// Shades `count` pixels in place with the scale S.
void shade_relief_row(float scale, const int16_t* heights, const int16_t* above, uint32_t* pixels, int16_t count,
                      const surface_material& material);
// The smoothing rounds of a soften value (16.16): their radii, and how many.
int relief_rounds(Fixed soften, int16_t radii[2]);

// The pass over the area (in preview over the preview's buffer): G, measured or given, and
// the result. Cancel: the change undone, user_abort cleared. Needs the environment map.
effect_pass_result surface_relief(const effect_area& area, bool preview, const relief_job& job, float* g);
