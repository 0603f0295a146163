/*
 * Shades surface pixels from a precomputed map of light by surface direction. build_emap evaluates
 * every surface light for a square grid of normals, and shading then interpolates in that grid, so
 * its cost does not grow with the number of lights. The light table and the map are shared state:
 * a change to the lights or the ambient shows in shading only after build_emap runs again, and
 * shade_emap_pixel needs a successful build first. Normals, colours and factors are integers with
 * 4096 as one.
 */
#include "effects/texture/emap_lighting.h"

#include <algorithm>
#include <cmath>

#include "brush/stores/clone_source.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

surface_light_table table;
emap_entry* emap = nullptr;

int16_t saturate(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

int16_t saturate_float(float v) {
    // The negated test also catches NaN, which becomes 0. Limits are checked before the cast
    // because converting an out-of-range float to int16_t is undefined.
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;
    if (v >= 32767.0f) return 32767;
    return int16_t(v);
}

void free_emap() {
    if (emap) DisposePtr(reinterpret_cast<Ptr>(emap));
    emap = nullptr;
}

// Drops the map as well, so after a failed build current_emap gives null instead of a map for
// older lights.
bool emap_build_fails() {
    free_emap();
    text_alert("Not enough memory for emap");
    return false;
}

}  // namespace

surface_light_table& surface_lights() { return table; }

void init_surface_lights() {
    // A table that already holds lights is left alone, so repeated calls are harmless.
    if (table.count != 0) return;
    table.exposure = 1.414f;
    for (float& a : table.ambient) a = 0.01f;
    const float dir[3] = {-4, 4, 4}, white[3] = {1, 1, 1};
    add_surface_light(1.15f, dir, white, 4);
}

void add_surface_light(float brightness, const float dir[3], const float colour[3], int16_t k) {
    if (table.count >= max_surface_lights) return;
    surface_light& l = table.lights[table.count++];
    l.flag = 0;
    l.k = k;
    l.brightness = brightness;
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int i = 0; i < 3; ++i) {
        // The direction is stored at unit length, as compute_emap_entry expects; a zero vector
        // becomes (0, 0, 1).
        l.dir[i] = length > 0 ? dir[i] / length : (i == 2 ? 1.0f : 0.0f);
        l.colour[i] = colour[i];
    }
}

// Diffuse light is brightness times the cosine between normal and light, per colour. The highlight
// uses the half vector between the light and a viewer on the z axis, and is a single uncoloured
// value.
void compute_emap_entry(const float n[3], emap_entry* out) {
    float specular = 0, red = 0, green = 0, blue = 0;
    for (int16_t i = 0; i < table.count; ++i) {
        const surface_light& l = table.lights[i];
        const float d = l.dir[2] * n[2] + l.dir[0] * n[0] + l.dir[1] * n[1];
        if (d >= 0) {
            red += l.colour[0] * (l.brightness * d);
            green += l.colour[1] * (l.brightness * d);
            blue += l.colour[2] * (l.brightness * d);
        }
        const float hz = l.dir[2] + 1;
        const float e = hz * n[2] + l.dir[1] * n[1] + l.dir[0] * n[0];
        // Tested before squaring, which would turn a normal facing away into a highlight.
        if (e < 0) continue;
        const float h2 = l.dir[0] * l.dir[0] + l.dir[1] * l.dir[1] + hz * hz;
        const float e2 = e * e;
        if (e2 < 1e-10f || h2 <= 0) continue;
        float s = e2 / h2;
        // s starts as the squared cosine and each pass doubles the exponent, so k = 4 gives the
        // 32nd power. The loop stops early once the value is negligible.
        for (int16_t k = 0; k < l.k && s >= 1e-10f; ++k) s *= s;
        if (s >= 1e-10f) specular += l.brightness * s;
    }
    const float scale = table.exposure * 4096.0f;
    out->specular = saturate_float(specular * scale);
    out->red = saturate_float(red * scale);
    out->green = saturate_float(green * scale);
    out->blue = saturate_float(blue * scale);
}

bool build_emap() {
    constexpr int32_t n = emap_size;
    for (int i = 0; i < 3; ++i) table.ambient_12[i] = saturate_float(table.ambient[i] * 4096.0f);
    const float step = 2.0f / float(n - 1);
    // A rebuild reuses the existing block, so pointers from current_emap stay valid across a
    // successful one.
    if (!emap) {
        const int64_t short_by = int64_t(16) * n * n + 8 * n + 128000 - int64_t(FreeMem());
        if (short_by > 0) {
            // A remaining shortage of up to 64000 bytes is still tried, as NewPtr has the final
            // word.
            if (tile_memory_releasable() < short_by - 64000) return emap_build_fails();
            release_tile_memory(int32_t(std::min<int64_t>(short_by, INT32_MAX)));
        }
        emap = reinterpret_cast<emap_entry*>(NewPtr(Size(n) * n * Size(sizeof(emap_entry))));
        if (!emap) return emap_build_fails();
    }
    auto* sq = reinterpret_cast<float*>(NewPtr(Size(n) * 4));
    if (!sq) return emap_build_fails();
    float v = -1.0f;
    for (int32_t i = 0; i < n; ++i, v += step) sq[i] = v * v;
    float y = -1.0f;
    for (int32_t j = 0; j < n; ++j, y += step) {
        const float t = 1 - sq[j];
        float x = -1.0f;
        for (int32_t i = 0; i < n; ++i, x += step) {
            const float z2 = t - sq[i];
            float normal[3];
            if (z2 > 0) {
                normal[0] = x;
                normal[1] = y;
                normal[2] = std::sqrt(z2);
            } else {
                // On or outside the circle: the horizontal normal in that direction.
                const float s = std::sqrt(1 - z2);
                normal[0] = x / s;
                normal[1] = y / s;
                normal[2] = 0;
            }
            compute_emap_entry(normal, &emap[j * n + i]);
        }
    }
    DisposePtr(reinterpret_cast<Ptr>(sq));
    return true;
}

const emap_entry* current_emap() { return emap; }

emap_entry emap_lookup(const emap_entry* map, int16_t nx, int16_t ny) {
    int32_t X = int32_t(nx) * emap_centre, Y = int32_t(ny) * emap_centre;
    // Exactly 4096 would begin a new cell with fraction 0; one less stays in the cell before with
    // fraction 4095.
    if (nx == 4096) --X;
    if (ny == 4096) --Y;
    // The shift rounds down and the mask below yields the matching positive fraction: -1 is cell
    // -1, fraction 4095. The upper clamp leaves room for the neighbour at + 1.
    const int32_t row = std::clamp((Y >> 12) + emap_centre, 0, emap_size - 2);
    const int32_t column = std::clamp((X >> 12) + emap_centre, 0, emap_size - 2);
    const int32_t fy = Y & 0xFFF, fx = X & 0xFFF;
    const emap_entry& P = map[row * emap_size + column];
    const emap_entry& Q = map[(row + 1) * emap_size + column];
    const emap_entry& U = map[row * emap_size + column + 1];
    const emap_entry& V = map[(row + 1) * emap_size + column + 1];
    auto mix = [&](int16_t p, int16_t q, int16_t u, int16_t v) {
        const int32_t left = p + (((q - p) * fy) >> 12);
        const int32_t right = u + (((v - u) * fy) >> 12);
        return int16_t(left + (((right - left) * fx) >> 12));
    };
    return emap_entry{mix(P.specular, Q.specular, U.specular, V.specular), mix(P.red, Q.red, U.red, V.red),
                      mix(P.green, Q.green, U.green, V.green), mix(P.blue, Q.blue, U.blue, V.blue)};
}

uint32_t shade_emap_pixel(int16_t nx, int16_t ny, const surface_material& m, const int16_t colour[3]) {
    const emap_entry e = emap_lookup(emap, nx, ny);
    const int16_t diffuse[3] = {e.red, e.green, e.blue};
    int32_t c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = saturate((((int32_t(diffuse[i]) * m.diffuse) >> 12) * colour[i] >> 12) + table.ambient_12[i]);
    if (m.reflection != 0) {
        if (picture* source = clone_state().clone_source) {
            // The clone source wrapped round the hemisphere of normals.
            const int64_t x = (int64_t(nx) + 4096) * source->width * 8;
            const int64_t y = (4096 - int64_t(ny)) * source->height * 8;
            int16_t s[3];
            sample_image_bilinear_fine(source, Fixed(std::min<int64_t>(x, INT32_MAX)),
                                       Fixed(std::min<int64_t>(y, INT32_MAX)), s);
            for (int i = 0; i < 3; ++i) c[i] = saturate(c[i] + (((s[i] - c[i]) * m.reflection) >> 12));
        }
    }
    if (e.specular != 0 && m.shine != 0) {
        // Added after the reflection, so the highlight is not dimmed by the blend.
        const int32_t highlight = (int32_t(e.specular) * m.shine) >> 12;
        for (int32_t& v : c) v = saturate(v + highlight);
    }
    uint32_t out = 0;
    // Packs red, green, blue from high byte to low, rounding to nearest: 2048 becomes 128.
    for (int32_t v : c) out = (out << 8) | uint32_t(std::clamp((v * 255 + 2048) >> 12, 0, 255));
    return out;
}

void draw_emap_sphere(uint32_t* pixels, int32_t stride, int16_t height, int16_t width, const emap_entry* map,
                      int16_t size, int32_t gain) {
    if (!map || !pixels || size != emap_size || height < 2 || width < 2) return;
    const int32_t half_h = (height - 1) / 2, half_w = (width - 1) / 2;
    // A side of 2 gives a half size of 0, which would be divided by below.
    if (half_h == 0 || half_w == 0) return;
    for (int32_t r = 0; r < height; ++r) {
        uint32_t* row = pixels + int64_t(r) * stride;
        const int32_t ny = ((half_h - r) * 4096) / half_h;
        for (int32_t c = 0; c < width; ++c) {
            const int32_t nx = ((c + (1 - width) / 2) * 4096) / half_w;
            // Checked before narrowing to int16_t. With an even side the last row or column lies
            // outside the circle, so it is written as 0.
            if (nx * nx + ny * ny > 4096 * 4096) {
                row[c] = 0;
                continue;
            }
            const emap_entry e = emap_lookup(map, int16_t(nx), int16_t(ny));
            // 64-bit, because a 16-bit value times a large gain can exceed 32 bits.
            const int64_t s = (int64_t(e.specular) * gain) >> 12;
            uint32_t out = 0;
            for (int16_t d : {e.red, e.green, e.blue}) {
                const int64_t v = ((s + ((int64_t(d) * gain) >> 12)) * 255) >> 12;
                out = (out << 8) | uint32_t(std::clamp<int64_t>(v, 0, 255));
            }
            row[c] = out;
        }
    }
}

// Finds the gain that brings the brightest sum of highlight and colour to 4096: a peak of 8192
// gives 16777216 / 8192 = 2048, which halves it.
int32_t emap_gain(const emap_entry* map) {
    if (!map) return 0;
    int32_t most = 0;
    for (int32_t i = 0; i < int32_t(emap_size) * emap_size; ++i) {
        const emap_entry& e = map[i];
        for (int16_t d : {e.red, e.green, e.blue}) most = std::max(most, int32_t(e.specular) + d);
    }
    // A map with nothing lit leaves the gain at one.
    return most > 0 ? 16777216 / most : 4096;
}

// Rounds to nearest with exact halves going toward zero: 2.5 gives 2, -2.5 gives -2, 2.6 gives 3.
int32_t round_to_int(double v) {
    const double t = std::trunc(v);
    if (std::fabs(v - t) == 0.5) return int32_t(t);
    return int32_t(std::lround(v));
}

// Pointers obtained from current_emap are invalid after this.
void reset_surface_lights() {
    table = surface_light_table{};
    free_emap();
}
