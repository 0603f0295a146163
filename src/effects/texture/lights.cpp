/*
 * Keeps the shared list of lights and the ambient and exposure settings, and lights pixels with
 * them. Lights are stored in fractions of a rectangle; before any pixel is lit, place_light turns
 * these into pixels and prepare_light derives the lamp's position and constants from the result,
 * so the two must run in that order. light_rect lights a picture through an effect pass and
 * light_pixels a plain buffer for previews, both through light_row. Placing writes into the shared
 * lights, so positions belong to the rectangle used last.
 */
#include "effects/texture/lights.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "effects/effect_frame.h"
#include "picture/pixelops/composite_mask_blends.h"
#include "platform/core/memory.h"

namespace {

constexpr int16_t lighting_message = 176;

struct lights_state {
    lighting_settings settings;
    // A ring with the head as its own end marker: an empty list points at itself, so inserting and
    // removing need no special case.
    list_node head{&head, &head};
};
lights_state state;

// Reaching the head again means the end of the ring, given as null. The cast relies on the links
// lying at the very start of light_source.
light_source* of(list_node* n) { return n == &state.head ? nullptr : reinterpret_cast<light_source*>(n); }

light_source* make_light(float x, float y, float distance, float vx, float vy, float vz, float spread,
                         float brightness, uint32_t color) {
    auto* l = new (std::nothrow) light_source;
    if (!l) return nullptr;
    l->x = x;
    l->y = y;
    l->distance = distance;
    l->vx = vx;
    l->vy = vy;
    l->vz = vz;
    l->spread = spread;
    l->brightness = brightness;
    l->color = color;
    return l;
}

// The lights of one rectangle, placed and prepared. A light whose falloff is not a number
// (vz 0 puts the lamp on the canvas plane, a spread of 0 closes the cone) adds nothing.
struct prepared_lights {
    std::vector<light_source*> lit;
    float exposure, ar, ag, ab;
    prepared_lights(const Rect& r) {
        const lighting_settings& s = state.settings;
        exposure = s.lighting_exposure;
        ar = s.ambient_red;
        ag = s.ambient_green;
        ab = s.ambient_blue;
        for (light_source* l = first_light(); l; l = next_light(l)) {
            place_light(l, r);
            prepare_light(l);
            if (std::isfinite(l->falloff) && std::isfinite(l->lamp_z * l->lamp_h * l->lamp_v)) lit.push_back(l);
        }
    }
};

uint32_t channel_out(float exposure, uint32_t channel, float acc) {
    const float v = exposure * float(channel) * acc;
    if (!(v > 0.0f)) return 0;  // below 0, or not a number
    if (v > 255.0f) return 255;
    return uint32_t(v + 0.5f);
}

// Row y of the rectangle whose left edge is `left`: `in` lit into `out`, the mask bytes kept.
// The running values are the row's own, so rows may be lit at once on several threads.
void light_row(const prepared_lights& p, int32_t y, int32_t left, const uint32_t* in, uint32_t* out, int32_t count) {
    struct running {
        float dx, dist_sq, dot;
    };
    std::vector<running> runs(p.lit.size());
    // Sets up each light at the row's first pixel: its horizontal offset, the part of the squared
    // distance that is constant along the row, and the negated dot product of the light's vector
    // with the offset to the lamp.
    for (size_t k = 0; k < p.lit.size(); ++k) {
        const light_source* l = p.lit[k];
        const float dy = l->lamp_v - float(y);
        const float dx = l->lamp_h - float(left);
        runs[k] = {dx, dy * dy + l->lamp_z_sq, -(dx * l->vx + l->vy * dy + l->lamp_z_vz)};
    }
    for (int32_t i = 0; i < count; ++i) {
        float ar = p.ar, ag = p.ag, ab = p.ab;
        for (size_t k = 0; k < p.lit.size(); ++k) {
            const light_source* l = p.lit[k];
            running& run = runs[k];
            const float d2 = run.dx * run.dx + run.dist_sq;
            float intensity = 1.0f;  // the lamp on the pixel
            bool adds = true;
            if (d2 > 0.0f) {
                const float inv = 1.0f / std::sqrt(d2);
                // The cosine of the angle between the light's axis and the line from this pixel to
                // the lamp. Below cos_spread the pixel lies outside the cone and gets nothing.
                const float c = -inv * run.dot;
                if (c < l->cos_spread)
                    adds = false;
                else
                    intensity = (c - l->cos_spread) * inv * inv * l->falloff * l->lamp_z * inv;
            }
            if (adds) {
                ar += l->red * intensity;
                ag += l->green * intensity;
                ab += l->blue * intensity;
            }
            // One pixel to the right shortens the offset by 1, which changes the negated dot
            // product by exactly vx, so no product has to be worked out again.
            run.dx -= 1.0f;
            run.dot += l->vx;
        }
        const uint32_t s = in[i];
        // The top byte is copied unchanged, and the three channels are scaled by their own sums of
        // light.
        out[i] = (s & 0xFF000000u) | channel_out(p.exposure, (s >> 16) & 0xFF, ar) << 16 |
                 channel_out(p.exposure, (s >> 8) & 0xFF, ag) << 8 | channel_out(p.exposure, s & 0xFF, ab);
    }
}

struct rect_rows {
    const prepared_lights* lights;
    int32_t left = 0;
};

void rect_rule(uint32_t* row, int32_t count, int16_t y, const void* context) {
    const auto* r = static_cast<const rect_rows*>(context);
    light_row(*r->lights, y, r->left, row, row, count);
}

}  // namespace

lighting_settings& lighting() { return state.settings; }
list_node* light_list() { return &state.head; }
light_source* first_light() { return of(state.head.next); }
light_source* next_light(light_source* l) { return l ? of(l->links.next) : nullptr; }
int16_t light_count() { return int16_t(list_count(&state.head)); }

void init_lighting() {
    free_lights();
    state.settings = lighting_settings{};
}

light_source* add_light(float x, float y, float distance, float vx, float vy, float vz, float spread,
                        float brightness, uint32_t color) {
    // Callers may pass a vector of any length; it is scaled to 1 here. A zero or non-finite length
    // is replaced by 1, which avoids dividing by it.
    float length = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (length == 0.0f || !std::isfinite(length)) length = 1.0f;
    light_source* l = make_light(x, y, distance, vx / length, vy / length, vz / length, spread, brightness, color);
    if (l) list_insert(&state.head, &l->links);
    return l;
}

light_source* append_light(float x, float y, float distance, float vx, float vy, float vz, float spread,
                           float brightness, uint32_t color) {
    // Unlike add_light, the vector is stored just as given, and the light goes to the end of the
    // list, so lights appended in turn keep their order.
    light_source* l = make_light(x, y, distance, vx, vy, vz, spread, brightness, color);
    if (l) list_insert(state.head.prev, &l->links);
    return l;
}

void remove_light(light_source* l) {
    list_remove(&l->links);
    delete l;
}

void free_lights() {
    while (light_source* l = first_light()) remove_light(l);
}

void place_light(light_source* l, const Rect& r) {
    const float width = float(r.right - r.left);
    l->target_h = float(r.left) + l->x * width;
    l->target_v = float(r.top) + l->y * float(r.bottom - r.top);
    // Distance is measured in widths of the rectangle: 2 over a width of 400 is 800 pixels. A
    // small preview and the full picture are thus lit alike.
    l->distance_px = l->distance * width;
}

void prepare_light(light_source* l) {
    l->lamp_h = l->target_h + l->vx * l->distance_px;
    l->lamp_v = l->target_v + l->vy * l->distance_px;
    l->lamp_z = l->vz * l->distance_px;
    l->cos_spread = std::cos(l->spread);
    l->lamp_z_sq = l->lamp_z * l->lamp_z;
    l->lamp_z_vz = l->lamp_z * l->vz;
    // Chosen so that a pixel at the target gets an intensity of 1. With distance 200, vz 0.5 and a
    // spread of 90 degrees it is 40000 / 0.5 / 1 = 80000, and light_row then finds 1 / 40000 *
    // 80000 * 100 / 200 = 1.
    l->falloff = (l->distance_px * l->distance_px / (l->lamp_z / l->distance_px)) / (1.0f - l->cos_spread);
    l->red = float((l->color >> 16) & 0xFF) * l->brightness / 255.0f;
    l->green = float((l->color >> 8) & 0xFF) * l->brightness / 255.0f;
    l->blue = float(l->color & 0xFF) * l->brightness / 255.0f;
}

bool light_rect(picture* target, const Rect& rect, bool blend) {
    // An empty rectangle has nothing to light and counts as success.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return true;
    prepared_lights lights(rect);
    rect_rows rows{&lights, rect.left};
    effect_pass pass;
    pass.target = target;
    pass.rect = rect;
    pass.through_mask = blend;
    pass.message = lighting_message;
    // Rows don't depend on each other: light_row only reads the prepared lights and keeps its
    // running values to itself.
    pass.rows_apart = true;
    pass.rule_at = rect_rule;
    pass.context = &rows;
    return run_effect_pass(pass) == effect_pass_result::done;
}

void light_pixels(const uint32_t* source, uint32_t* result, int16_t height, int16_t width, bool blend) {
    if (height <= 0 || width <= 0) return;
    auto* scratch = reinterpret_cast<uint32_t*>(NewPtr(Size(width + 4) * 4));
    if (!scratch) return;
    prepared_lights lights(Rect{0, 0, height, width});
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* in = source + size_t(y) * size_t(width);
        uint32_t* out = result + size_t(y) * size_t(width);
        light_row(lights, y, 0, in, out, width);
        if (blend) {
            // The blend works in scratch, which starts as the unlit row and takes in the lit one;
            // the mixture then replaces the lit row in the result.
            std::memcpy(scratch, in, size_t(width) * 4);
            blend_row_by_mask(scratch, out, width, false);
            std::memcpy(out, scratch, size_t(width) * 4);
        }
    }
    DisposePtr(reinterpret_cast<Ptr>(scratch));
}

void light_pixmap(PixMapHandle source, PixMapHandle result, bool blend) {
    if (!source || !result || !(*source)->baseAddr || !(*result)->baseAddr) return;
    const Rect& b = (*source)->bounds;
    light_pixels(reinterpret_cast<const uint32_t*>((*source)->baseAddr), reinterpret_cast<uint32_t*>((*result)->baseAddr),
                 int16_t(b.bottom - b.top), int16_t(b.right - b.left), blend);
}
