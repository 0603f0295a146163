// The smear store: each covered pixel takes the colour found back along the stroke direction,
// as far back as its coverage (and, for the grainy smears, the paper grain) says.
#include <algorithm>

#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stores/store_walk.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"

using namespace store_walk;

namespace {

// The top byte of each pixel is carried through as it was; only the low 24 bits of colour are
// smeared.
constexpr uint32_t kMaskByte = 0xFF000000u;
constexpr int32_t kGrainChunk = 256;

}  // namespace

// Samples come from the target while changed pixels wait in the row buffer, so a row does not
// smear its own new pixels; rows above it, already written back, can show in its samples.
void pen_store_smear(const char* mask, int16_t v, int16_t h, picture* target) {
    const clone_buffer& buffer = clone_source_buffer();
    if (!buffer.pixels || stroke_direction() == kNoDirection) return;
    if (!mask || !target || !target->canvas.entries) return;
    // The rows go through the buffer: a dab wider than it cannot be smeared.
    if (dab_mask_header_of(mask).columns > buffer.stride) return;
    dab_rect r;
    if (!place_dab(mask, v, h, target, &r)) return;
    move_clone_marker(v, h, true);
    mark_modified(target);
    save_tiles_for_undo(target, r);

    const int16_t method = current_method().method;
    const bool grainy = method == 25 || method == 27;
    const bool nearest = method == 26 || method == 27;
    const bool limited = store_draw_mode(target) != 0;
    // The divisor is the weight that gives the full displacement. Plain smears weigh k x 256, so
    // 255 x 256 = 65280; grainy ones weigh k x g, so 255 x 255 = 65025. With a draw mode set it is
    // 255 less, so coverage 254 at full grain already gets there, to within one unit.
    const int64_t divisor = grainy ? (limited ? 64770 : 65025) : (limited ? 65025 : 65280);
    int64_t nx, ny;
    direction_numerator(&nx, &ny);
    const dab_strength_forms& s = row_kernels().dab_strengths;
    const int32_t opacity = grainy ? s.O258 : s.O257;
    const uint32_t colour = current_colors().current_color & 0xFFFFFF;

    paint_rows_through_buffer(mask, r, target, buffer.pixels,
                              [&](int32_t y, int32_t x, const uint8_t* coverage, uint32_t* pixels, int32_t n) {
        uint8_t grain[kGrainChunk];
        for (int32_t i = 0; i < n; ++i) {
            // The grain is fetched in pieces that fit the stack buffer: a run of 600 pixels asks
            // for 256, 256 and then 88 bytes.
            if (grainy && i % kGrainChunk == 0) grain_bytes(y, x + i, std::min(n - i, kGrainChunk), grain);
            const int32_t k = coverage[i];
            const int32_t g = grainy ? grain[i % kGrainChunk] : 256;
            const int64_t u = int64_t(k) * g;
            const int64_t px = displaced(x + i, u, nx, divisor), py = displaced(y, u, ny, divisor);
            uint32_t sample;
            if (nearest)
                sample = get_picture_pixel(target, nearest_index(px), nearest_index(py));
            else
                sample = sample_image_bilinear(target, clamped_fixed(px + 0x8000), clamped_fixed(py + 0x8000));
            sample &= 0xFFFFFF;
            if (opacity != 0) {
                // The grainy weight has one more 8-bit factor, shifted out again; the clamp keeps
                // either form from wrapping in 16 bits.
                const int64_t w = grainy ? (int64_t(opacity) * k * g) >> 8 : int64_t(k) * opacity;
                sample = blend_rgb_dithered(sample, colour, uint16_t(std::clamp<int64_t>(w, 0, 65535))) & 0xFFFFFF;
            }
            pixels[i] = (pixels[i] & kMaskByte) | sample;
        }
    });
}
