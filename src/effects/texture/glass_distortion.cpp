/*
 * Displaces each pixel of an area by an amount read from a grey map and samples the picture at the
 * new place. glass_render opens the map, smooths it if asked, measures its mean unless one is
 * given, and turns scale and mean into a 16.16 factor before handing the rows to run_effect_pass.
 * For each row, glass_row_start loads the map values and glass_rule computes the pixels; both
 * share one glass_row, which keeps the previous map row too, so rows must arrive from top to
 * bottom.
 */
#include "effects/texture/glass_distortion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "effects/texture/relief_maps.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "platform/core/fixmath.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t mean_message = 178, soft_message = 94, render_message = 177, out_of_memory_alert = 11;
constexpr Fixed two_pi = 411776;

glass_settings settings;

Fixed clamp_fixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct glass_row {
    source_map* maps = nullptr;
    const glass_settings* settings = nullptr;
    std::vector<int16_t> current, above;
    Fixed factor = 0, cos_direc = 0, sin_direc = 0;
    int32_t turn = 0;
    Fixed cos_table[256] = {}, sin_table[256] = {};
    bool mask_view = false;
    int16_t y = 0;
};

// Mode 1 adds up slope lengths and reads v[count] at the last pixel, so a map row needs one entry
// more than the width.
double row_mean_sum(const int16_t* v, const int16_t* above, int16_t count, int16_t mode) {
    double sum = 0;
    for (int16_t x = 0; x < count; ++x) {
        if (mode == 1) {
            const double a = v[x] - v[x + 1], b = above[x] - v[x];
            sum += std::sqrt(a * a + b * b);
        } else if (mode == 2) {
            sum += v[x];
        } else {
            sum += v[x] >> 6;
        }
    }
    return sum;
}

// A map value times the factor can pass 32 bits: 16320 * 200000 is 3264000000. Such a product is
// multiplied in 64 bits and clamped, so it cannot wrap.
Fixed fix_mul_wide(int64_t a, Fixed b) {
    if (a >= INT32_MIN && a <= INT32_MAX) return FixMul(Fixed(a), b);
    return clamp_fixed((a * b) >> 16);
}

// Rounds to the nearest pixel, halves upward: 10.5 is 0xA8000 and gives 11. Clamping before the
// cast keeps a huge displacement from wrapping to the opposite side.
int16_t pixel_of(int64_t fixed_position) {
    return int16_t(std::clamp<int64_t>((fixed_position + 0x8000) >> 16, -32768, 32767));
}

// One sample at the 16.16 position of a pixel's corner plus the displacement.
uint32_t sample_at(picture* p, int64_t x, int64_t y, int16_t quality) {
    if (quality != 2 || ((x | y) & 0xFFFF) == 0) return get_picture_pixel(p, pixel_of(x), pixel_of(y));
    // Bilinear about pixel centres: no displacement gives the pixel itself.
    const Fixed fx = clamp_fixed(x + 0x8000), fy = clamp_fixed(y + 0x8000);
    return (sample_image_bilinear(p, fx, fy) & 0x00FFFFFFu) | (sample_picture_clamped(p, fx, fy) & 0xFF000000u);
}

// The swap turns the last row read into the row above without copying, then the new row overwrites
// the older buffer.
void glass_row_start(int16_t y, int16_t, int16_t, const uint32_t*, const void* c) {
    auto* g = const_cast<glass_row*>(static_cast<const glass_row*>(c));
    std::swap(g->current, g->above);
    g->maps->read(y - g->maps->rect.top, g->current.data());
    g->y = y;
}

void glass_rule(uint32_t* row, int32_t count, const void* c) {
    const auto& g = *static_cast<const glass_row*>(c);
    picture* p = g.maps->target;
    const int16_t* v = g.current.data();
    const int16_t* above = g.above.data();
    const bool softened = g.maps->map != nullptr;
    const glass_settings& s = *g.settings;
    const int64_t y = int64_t(g.y) << 16;
    const int32_t n = std::max<int16_t>(s.nsamples, 1);
    for (int32_t i = 0; i < count; ++i) {
        int64_t dx = 0, dy = 0;
        if (s.map == 2) {
            // The 64-bit product is the full length of the displacement in 16.16; the cosine and
            // sine then split it into x and y.
            const int64_t vf = int64_t(v[i]) * g.factor;
            dx = fix_mul_wide(vf, g.cos_direc);
            dy = fix_mul_wide(vf, g.sin_direc);
        } else if (s.map == 3) {
            const int32_t index = glass_angle_index(v[i], g.turn, softened);
            dx = FixMul(g.cos_table[index], g.factor);
            dy = FixMul(g.sin_table[index], g.factor);
        } else {
            // Slope mode takes the drop to the right neighbour and the drop from the row above, so
            // a flat map moves nothing.
            dx = int64_t(v[i] - v[i + 1]) * g.factor;
            dy = int64_t(above[i] - v[i]) * g.factor;
        }
        const int64_t x = int64_t(g.maps->rect.left + i) << 16;
        uint32_t result;
        if (n < 2) {
            result = sample_at(p, x + dx, y + dy, s.quality);
        } else {
            // The samples lie at 1 to n times the displacement, never at the pixel itself, and
            // each byte is averaged with rounding: 3 and 4 give (7 + 1) / 2 = 4.
            uint32_t sums[4] = {};
            for (int32_t k = 1; k <= n; ++k) {
                const uint32_t c4 = sample_at(p, x + k * dx, y + k * dy, s.quality);
                for (int b = 0; b < 4; ++b) sums[b] += (c4 >> (8 * b)) & 0xFF;
            }
            result = 0;
            for (int b = 0; b < 4; ++b) result |= ((sums[b] + uint32_t(n) / 2) / uint32_t(n)) << (8 * b);
        }
        row[i] = g.mask_view ? (row[i] & 0x00FFFFFFu) | (result & 0xFF000000u)
                             : (row[i] & 0xFF000000u) | (result & 0x00FFFFFFu);
    }
}

// Serves cancels during smoothing and measuring; the result of the final pass is returned without
// coming through here.
effect_pass_result stop_cancelled() {
    apply_undo(true);
    set_user_abort(0);
    return effect_pass_result::cancelled;
}

}  // namespace

glass_settings& glass_state() { return settings; }
void reset_glass_distortion() { settings = glass_settings{}; }

// Inversion comes after the source's own conversion, so inverted grain gives the raw value back:
// 200 becomes 55, then 200.
int16_t glass_map_value(int16_t raw, int16_t using_value, bool invert) {
    int16_t v = raw;
    if (using_value == source_grain) v = int16_t(255 - raw);
    else if (using_value == source_clone_difference) v = int16_t(raw / 3);
    return invert ? int16_t(255 - v) : v;
}

// The fraction is dropped and the radius held to 0..50. The default soften of 3 gives radii 3 and
// 2 (213 / 100) in two rounds; 2.5 gives a single round of radius 2.
int glass_rounds(Fixed soften, int16_t radii[2]) {
    radii[0] = int16_t(std::clamp<int32_t>(soften >> 16, 0, 50));
    radii[1] = int16_t(radii[0] > 2 ? (radii[0] * 71) / 100 : 0);
    return radii[1] > 0 ? 2 : 1;
}

// Both forms agree on the same map value: 100 with t = 64 gives 164, and so does (4096 + 6400) >>
// 6. The mask wraps the sum round the circle.
int32_t glass_angle_index(int32_t v, int32_t t, bool softened) {
    return softened ? ((t * 64 + v) >> 6) & 255 : (v + t) & 255;
}

effect_pass_result glass_render(const effect_area& area, bool preview, const glass_settings& s, const float* given,
                                float* mean_out) {
    picture* p = area.target;
    const Rect& r = area.rect;
    const auto w = int16_t(r.right - r.left);
    const int32_t h = int32_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0) return effect_pass_result::failed;
    // Outside preview nothing is worked unless the record that takes the rows is this command's.
    if (!preview && !effect_undo_tiles(area.document ? area.document : p, glass_command_id))
        return effect_pass_result::failed;
    source_map maps;
    if (!open_source_map(&maps, p, r, s.using_value, s.inv != 0, glass_map_value)) {
        message_alert(out_of_memory_alert);
        return effect_pass_result::failed;
    }
    auto row = std::make_unique<glass_row>();
    glass_row& g = *row;
    g.maps = &maps;
    g.settings = &s;
    // The extra entry holds the right neighbour that the slope mode reads at the last pixel.
    g.current.assign(size_t(w) + 1, 0);
    g.above.assign(size_t(w) + 1, 0);
    g.mask_view = p->mask_view != 0;
    if (s.map == 2) {
        g.cos_direc = FracCos(s.direc) >> 14;
        g.sin_direc = FracSin(s.direc) >> 14;
    } else if (s.map == 3) {
        for (int32_t i = 0; i < 256; ++i) {
            // Entry 64 is a quarter turn, 102944 in 16.16 radians. The 2.30 cosine and sine shift
            // down to 16.16, and the 100 makes the displacement 100 times the factor long.
            const Fixed angle = Fixed((int64_t(i) * two_pi) >> 8);
            g.cos_table[i] = (FracCos(angle) >> 14) * 100;
            g.sin_table[i] = (FracSin(angle) >> 14) * 100;
        }
        g.turn = (FixDiv(s.direc, two_pi) >> 8) & 255;
    }
    auto outcome = [](box_result b) {
        return b == box_result::cancelled ? stop_cancelled() : effect_pass_result::failed;
    };
    const bool softened = s.soften > 0;
    if (softened) {
        int16_t radii[2];
        const int rounds = glass_rounds(s.soften, radii);
        const box_result b = smooth_source_map(&maps, radii, rounds, soft_message, preview);
        if (b == box_result::failed && !maps.scratch.made && !p->third_layer_present)
            message_alert(out_of_memory_alert);
        if (b != box_result::done) return outcome(b);
    }
    // A given mean of 0 counts as not given and is measured.
    float mean = given ? *given : 0.0f;
    if (mean == 0.0f) {
        double sum = 0;
        const box_result b =
            sum_source_map(&maps, row_mean_sum, s.map, 1, softened ? soft_message : mean_message, preview, &sum);
        if (b != box_result::done) return outcome(b);
        mean = float(sum / (double(h) * double(w)));
    }
    // Keeps a flat softened map on the dividing path below, where the tiny mean drives the factor
    // to its cap; a flat unsoftened map uses scale squared alone.
    if (mean == 0.0f && softened) mean = 1.0e-10f;
    *mean_out = mean;
    // Scale 1 over a mean of 4 gives a factor of 16384, a quarter pixel per map unit. The cap is
    // tested before the cast because Fixed cannot hold larger values.
    const double squared = double(s.scale) * double(s.scale);
    const double factor = mean != 0.0f ? squared / double(mean) * 65536.0 + 0.5 : squared * 65536.0 + 0.5;
    g.factor = factor >= 2147483647.0 ? INT32_MAX : Fixed(factor);
    maps.read(-1, g.current.data());  // into the row above by the first row
    effect_pass pass;
    pass.target = p;
    pass.rect = r;
    pass.through_mask = area.through_mask && !g.mask_view;
    pass.preview = preview;
    pass.mask_as_grey = preview && g.mask_view;
    pass.message = render_message;
    pass.undo_command = glass_command_id;
    pass.undo_owner = area.document;
    // Sampling reaches pixels in other rows, so finished rows must not overwrite the picture while
    // the pass is still reading it.
    pass.into_undo = true;
    pass.rule = glass_rule;
    pass.row_start = glass_row_start;
    pass.context = &g;
    return run_effect_pass(pass);
}
