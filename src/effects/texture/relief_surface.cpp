/*
 * Turns a source map of heights into shaded pixels. The heights are optionally smoothed, then
 * their mean gradient is measured or taken from the job, and a last pass over the area bends a
 * surface normal by the local slope and looks its shade up. That pass keeps two height rows, the
 * current one and the one above, and swaps them as it moves down, so it depends on rows arriving
 * in order from the top. The height and gradient functions are passed as callbacks to the source
 * map code.
 */
#include "effects/texture/relief_surface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/texture/relief_maps.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t heights_message = 94, shading_message = 95;

// Passed through the effect pass as a const void pointer, though the row start callback changes
// it. It borrows heights, which must outlive the pass.
struct shade_context {
    source_map* heights;
    std::vector<int16_t> current, above;
    float scale = 0;
    surface_material material;
};

void shade_row_start(int16_t y, int16_t, int16_t, const uint32_t*, const void* c) {
    auto* s = const_cast<shade_context*>(static_cast<const shade_context*>(c));
    // The row just shaded becomes the row above, and its old buffer is overwritten by the read. A
    // skipped or repeated row would pair the wrong neighbours.
    std::swap(s->current, s->above);
    s->heights->read(y - s->heights->rect.top, s->current.data());
}

void shade_rule(uint32_t* row, int32_t count, const void* c) {
    const auto* s = static_cast<const shade_context*>(c);
    shade_relief_row(s->scale, s->current.data(), s->above.data(), row, int16_t(count), s->material);
}

effect_pass_result cancelled_pass() {
    apply_undo(true);
    set_user_abort(0);
    return effect_pass_result::cancelled;
}

}  // namespace

int16_t relief_height(int16_t raw, int16_t using_value, bool invert) {
    switch (using_value) {
    case source_grain:
        return invert ? int16_t(raw - 255) : int16_t(255 - raw);
    // The raw difference is a sum of three channels, up to 765, so only the inverted form is
    // divided by 3 to land in 0 to 255.
    case source_clone_difference:
        return invert ? int16_t(255 - raw / 3) : raw;
    default:
        return invert ? int16_t(255 - raw) : raw;
    }
}

double sum_gradient_row(const int16_t* h, const int16_t* above, int16_t count) {
    double sum = 0;
    for (int16_t x = 0; x < count; ++x) {
        // Reads h[count], so the row needs its extra column. Cutting the difference to 16 bits
        // also undoes wrapping in heights stored as low 16 bits, as long as the true step fits.
        const double dx = int16_t(h[x + 1] - h[x]), dy = int16_t(above[x] - h[x]);
        sum += std::sqrt(dx * dx + dy * dy);
    }
    return sum;
}

void shade_relief_row(float scale, const int16_t* h, const int16_t* above, uint32_t* pixels, int16_t count,
                      const surface_material& material) {
    for (int16_t x = 0; x < count; ++x) {
        const float fx = float(int16_t(h[x + 1] - h[x])) * scale;
        const float fy = float(int16_t(above[x] - h[x])) * scale;
        // The added 1 is the normal's upright part, so the length is at least 1 and a flat spot
        // divides cleanly. With fx = 1 and fy = 0 the length is 1.414 and nx becomes 2896.
        const float length = std::sqrt(fx * fx + fy * fy + 1.0f);
        const auto nx = int16_t(std::clamp(4096.0f * fx / length, -4096.0f, 4096.0f));
        const auto ny = int16_t(std::clamp(4096.0f * fy / length, -4096.0f, 4096.0f));
        const uint32_t p = pixels[x];
        const int16_t colour[3] = {int16_t(((p >> 16) & 0xFF) * 16), int16_t(((p >> 8) & 0xFF) * 16),
                                   int16_t((p & 0xFF) * 16)};
        pixels[x] = (p & 0xFF000000u) | shade_emap_pixel(nx, ny, material, colour);
    }
}

// Fractions of soften are dropped. Above 2, two rounds of about r / sqrt(2) spread roughly as far
// as one of r but fall off more gently: 10 gives two rounds of 7. For smaller values radii[1] is
// left unset.
int relief_rounds(Fixed soften, int16_t radii[2]) {
    const auto r = int16_t(std::clamp<int32_t>(soften >> 16, 0, 50));
    if (r > 2) {
        radii[0] = radii[1] = int16_t((71 * r) / 100);
        return 2;
    }
    radii[0] = r;
    return 1;
}

effect_pass_result surface_relief(const effect_area& area, bool preview, const relief_job& job, float* g) {
    picture* p = area.target;
    const Rect& r = area.rect;
    const auto w = int16_t(r.right - r.left);
    const int32_t h = int32_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0 || !current_emap()) return effect_pass_result::failed;
    source_map heights;
    if (!open_source_map(&heights, p, r, job.using_value, job.invert, relief_height))
        return effect_pass_result::failed;
    auto outcome = [](box_result b) {
        return b == box_result::cancelled ? cancelled_pass() : effect_pass_result::failed;
    };
    if (job.soften > 0) {
        int16_t radii[2];
        const int rounds = relief_rounds(job.soften, radii);
        const box_result b = smooth_source_map(&heights, radii, rounds, heights_message, preview);
        if (b != box_result::done) return outcome(b);
    }
    // A given value of 0 counts as not given, so the mean is measured below.
    float mean = job.given ? *job.given : 0.0f;
    if (mean == 0.0f) {
        double sum = 0;
        const box_result b = sum_source_map(
            &heights, [](const int16_t* row, const int16_t* above, int16_t n, int16_t) {
                return sum_gradient_row(row, above, n);
            },
            0, 0, heights_message, preview, &sum);
        if (b != box_result::done) return outcome(b);
        mean = float(sum / (double(w) * double(h)));
        if (mean == 0.0f) mean = 1.0e-10f;
    }
    *g = mean;
    // At amount 100 a slope equal to the mean gradient gives 0.25. A measured mean is taken from
    // the same heights that are shaded, so the factor 64 of smoothed heights cancels out.
    shade_context shade{&heights, std::vector<int16_t>(size_t(w) + 1), std::vector<int16_t>(size_t(w) + 1),
                        (0.25f / mean) * float(job.amount) * 0.01f, job.material};
    heights.read(-1, shade.current.data());  // swapped into the row above by the first row
    effect_pass pass;
    pass.target = p;
    pass.rect = r;
    pass.through_mask = area.through_mask;
    pass.preview = preview;
    pass.message = shading_message;
    pass.rule = shade_rule;
    pass.row_start = shade_row_start;
    pass.context = &shade;
    return run_effect_pass(pass);
}
