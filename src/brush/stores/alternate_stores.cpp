// The three self-painting stores of the key commands: grain noise (1), a mix with the pixels
// before and behind along the stroke (2), and a pull toward the clone source mixed along the
// stroke (3).
#include <algorithm>

#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stores/store_walk.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "platform/time/ticks.h"
#include "base/random.h"

using namespace store_walk;

namespace {

constexpr uint32_t kMaskByte = 0xFF000000u;
constexpr int32_t kGrainChunk = 256;
constexpr int32_t kRandomModulus = 2147483647;

int32_t channel(uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); }

// What the three share before painting: the buffer and a stroke direction, offsets, grain
// offset, rectangle, cross-hair, the modified byte and every tile saved.
bool begin_alternate(const char* mask, int16_t v, int16_t h, picture* target, dab_rect* r) {
    // The tests come first, so a refused dab leaves the picture unmarked and saves no tiles.
    // place_dab has to succeed before the later steps: it fixes the offsets the cross-hair uses
    // and fills the rectangle that selects the tiles to save. The save must finish before the
    // caller paints.
    const clone_buffer& buffer = clone_source_buffer();
    if (!buffer.pixels || stroke_direction() == kNoDirection) return false;
    if (!mask || !target || !target->canvas.entries) return false;
    // Rows are painted through the shared pixel buffer, so a mask wider than the buffer's stride
    // is refused.
    if (dab_mask_header_of(mask).columns > buffer.stride) return false;
    if (!place_dab(mask, v, h, target, r)) return false;
    move_clone_marker(v, h, true);
    mark_modified(target);
    save_tiles_for_undo(target, *r);
    return true;
}

// The displacement of one dab along the stroke, k x 256 x (dx, dy), as 16.16 numerators over
// the divisor of the frisket draw mode.
struct displacement {
    int64_t nx, ny, divisor;
};

displacement stroke_displacement(const picture* target) {
    displacement d;
    direction_numerator(&d.nx, &d.ny);
    // The numerators get multiplied by coverage x 256. At coverage 255 that factor is 65280, so
    // the divisor 65280 gives exactly the full displacement, while 65025 gives about 1.004 times
    // it.
    d.divisor = store_draw_mode(target) != 0 ? 65025 : 65280;
    return d;
}

// The nearest pixels of `from` behind and ahead of pixel (x, y) by k x 256 x (dx, dy).
void samples_along_stroke(picture* from, const displacement& d, int32_t x, int32_t y, int64_t k, uint32_t* behind,
                          uint32_t* ahead) {
    // The products are formed in 64 bits because coverage x 256 x a 16.16 numerator can pass 32
    // bits. Coverage 0 gives no displacement, so both samples then fall on the pixel itself.
    const int64_t u = k * 256, ex = u * d.nx / d.divisor, ey = u * d.ny / d.divisor;
    const int64_t cx = int64_t(x) << 16, cy = int64_t(y) << 16;
    *behind = get_picture_pixel(from, nearest_index(cx - ex), nearest_index(cy - ey));
    *ahead = get_picture_pixel(from, nearest_index(cx + ex), nearest_index(cy + ey));
}

}  // namespace

void pen_store_alt_1(const char* mask, int16_t v, int16_t h, picture* target) {
    dab_rect r;
    if (!begin_alternate(mask, v, h, target, &r)) return;
    // The remainder lies in 0 to 2147483646 and a zero is replaced, so the generator starts from a
    // nonzero state below the modulus.
    int32_t seed = int32_t(TickCount() % uint32_t(kRandomModulus));
    random_set_state(seed != 0 ? seed : 0x1234567);
    const int64_t G = row_kernels().dab_strengths.G;
    paint_rows_through_buffer(mask, r, target, clone_source_buffer().pixels,
                              [&](int32_t y, int32_t x, const uint8_t* coverage, uint32_t* pixels, int32_t n) {
        uint8_t grain[kGrainChunk];
        for (int32_t i = 0; i < n; ++i) {
            // Grain is fetched in chunks to fit the fixed array: a run of 300 pixels loads 256
            // bytes at i = 0 and the remaining 44 at i = 256.
            if (i % kGrainChunk == 0) grain_bytes(y, x + i, std::min(n - i, kGrainChunk), grain);
            const int64_t g = grain[i % kGrainChunk], k = coverage[i];
            const int64_t rnd = random_next();
            // Grain is centred on 128 and scaled by coverage, and the low nine random bits add
            // -256 to 255 as dither before the shift. Grain 255 at coverage 255 gives 32385, which
            // ends up between 125 and 127.
            const int64_t a = ((g - 128) * k + (rnd & 511) - 256) >> 8;
            // Sixteen other bits of the same random number dither the second shift, so a fraction
            // rounds up or down by chance. The one noise value is added to the three colour
            // channels alike, which shifts them together.
            const int32_t noise = int32_t((a * G + ((rnd & 0xFFFF000) >> 12) - 32768) >> 16);
            const uint32_t p = pixels[i];
            uint32_t out = p & kMaskByte;
            for (int shift = 0; shift <= 16; shift += 8)
                out |= uint32_t(std::clamp(channel(p, shift) + noise, 0, 255)) << shift;
            pixels[i] = out;
        }
    });
}

void pen_store_alt_2(const char* mask, int16_t v, int16_t h, picture* target) {
    dab_rect r;
    if (!begin_alternate(mask, v, h, target, &r)) return;
    const displacement d = stroke_displacement(target);
    const int32_t O257 = row_kernels().dab_strengths.O257;
    paint_rows_through_buffer(mask, r, target, clone_source_buffer().pixels,
                              [&](int32_t y, int32_t x, const uint8_t* coverage, uint32_t* pixels, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t k = coverage[i];
            uint32_t s1, s2;
            samples_along_stroke(target, d, x + i, y, k, &s1, &s2);
            const uint32_t p = pixels[i];
            uint32_t mean = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                // Adding 2 before the division rounds the mean of the three up. Doubling and
                // subtracting 128 then spreads it around 128: a mean of 100 becomes 72, 128 stays,
                // and 200 becomes 272, which the clamp brings to 255.
                int32_t c = 2 * ((channel(s1, shift) + channel(s2, shift) + channel(p, shift) + 2) / 3) - 128;
                mean |= uint32_t(std::clamp(c, 0, 255)) << shift;
            }
            const uint32_t out = blend_rgb_dithered(mean, p, uint16_t(std::clamp<int64_t>(k * O257, 0, 65535)));
            pixels[i] = (p & kMaskByte) | (out & 0xFFFFFF);
        }
    });
}

void pen_store_alt_3(const char* mask, int16_t v, int16_t h, picture* target) {
    // Tested before begin_alternate, so without a source nothing is marked modified or saved for
    // undo.
    picture* source = clone_state().clone_source;
    if (!source) return;
    dab_rect r;
    if (!begin_alternate(mask, v, h, target, &r)) return;
    const displacement d = stroke_displacement(target);
    const int32_t O257 = row_kernels().dab_strengths.O257;
    paint_rows_through_buffer(mask, r, target, clone_source_buffer().pixels,
                              [&](int32_t y, int32_t x, const uint8_t* coverage, uint32_t* pixels, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t k = coverage[i];
            uint32_t s1, s2;
            samples_along_stroke(source, d, x + i, y, k, &s1, &s2);
            // The source is read at the canvas position itself, without the clone offsets, as are
            // the two samples along the stroke.
            const uint32_t c = get_picture_pixel(source, int16_t(x + i), int16_t(y));
            uint32_t mean = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                mean |= uint32_t((channel(s1, shift) + channel(s2, shift) + channel(c, shift) + 2) / 3) << shift;
            const uint32_t p = pixels[i];
            // The weight is the share of the mean. It is clamped before the cast because a product
            // above 65535 would wrap to a small weight. Coverage 128 with O257 at 257 gives 32896,
            // about half.
            const uint32_t out = blend_rgb_dithered(p, mean, uint16_t(std::clamp<int64_t>(k * O257, 0, 65535)));
            pixels[i] = (p & kMaskByte) | (out & 0xFFFFFF);
        }
    });
}
