#pragma once
// The surface lights of apply surface texture and the environment map they are baked into: a
// 65 by 65 grid over the horizontal components of the surface normal, holding the diffuse
// colour and the specular intensity of all lights together, looked up bilinearly per pixel.
#include <cstdint>

#include "platform/core/types.h"

struct surface_light {
    int16_t flag = 0;
    int16_t k = 4;             // the highlight is (cos a)^(2^(k + 1))
    float brightness = 1.15f;
    float dir[3] = {0, 0, 1};  // towards the light: x right, y up, z towards the viewer
    float colour[3] = {1, 1, 1};
};

constexpr int16_t max_surface_lights = 10;

struct surface_light_table {
    surface_light lights[max_surface_lights];
    int16_t count = 0;
    float exposure = 1.0f;
    float ambient[3] = {0.01f, 0.01f, 0.01f};  // from the start: a played record shades as recorded
    int16_t ambient_12[3] = {0, 0, 0};  // times 4096, set by build_emap
};
surface_light_table& surface_lights();

// Specular, then the diffuse red, green and blue, in 4096 = 1.0 units with the exposure in.
struct emap_entry {
    int16_t specular = 0, red = 0, green = 0, blue = 0;
};

// The weights the shading reads, 4096 = 1.0.
struct surface_material {
    int16_t shine = 0;       // of the specular highlight
    int16_t diffuse = 4096;  // of the lit colour
    int16_t reflection = 0;  // of the reflected clone source
};

constexpr int16_t emap_size = 65, emap_centre = 32;

// When the table is empty: exposure 1.414, ambient 0.01 and one light from up and to the left.
void init_surface_lights();
// Appends a light (the caller keeps the count at most 10); the direction is normalised.
void add_surface_light(float brightness, const float dir[3], const float colour[3], int16_t k);
// (Re)builds the map from the lights; false with "Not enough memory for emap" and no map.
bool build_emap();
// The map, null until built.
const emap_entry* current_emap();
void compute_emap_entry(const float normal[3], emap_entry* out);
// Bilinear look-up at the normal's horizontal components (4096 = 1.0, inside the unit circle).
emap_entry emap_lookup(const emap_entry* map, int16_t nx, int16_t ny);
// The colour (12-bit channels) shaded under the map: 0x00RRGGBB. Needs a map.
uint32_t shade_emap_pixel(int16_t nx, int16_t ny, const surface_material& material, const int16_t colour[3]);
// The lit sphere into `pixels` (rows `stride` pixels apart); nothing without a map.
void draw_emap_sphere(uint32_t* pixels, int32_t stride, int16_t height, int16_t width, const emap_entry* map,
                      int16_t size, int32_t gain);
// The gain (4096 = 1.0) that brings the brightest entry to 1.0; 0 without a map, 4096 when no
// entry is above 0.
int32_t emap_gain(const emap_entry* map);
// The nearest integer, halves towards zero.
int32_t round_to_int(double v);

// The lights emptied, the settings and the map back to their start (tests).
void reset_surface_lights();
