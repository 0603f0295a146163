// The clone store: the clone source under each dab is read into the clone buffer, and the
// clone walkers blend it into the canvas; method 18 resamples the source itself.
#include <algorithm>

#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stores/store_walk.h"
#include "brush/variant/brush_variant.h"
#include "floater/composite_row.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/time/ticks.h"
#include "ui/alerts.h"
#include "base/random.h"

using namespace store_walk;

namespace {

constexpr int16_t kMessageCloneAreaTooLarge = 24;
constexpr uint32_t kMaskByte = 0xFF000000u;

// The shift by 14 takes a Fract cosine or sine to 16.16, and 0x8000 rounds the product to whole
// pixels. The minus sign puts the source behind the stroke: a distance of 20.0 along direction 0
// gives a column offset of -20.
int16_t rounded_trailing(Fixed distance, Fract unit) {
    return int16_t(-((FixMul(distance, unit >> 14) + 0x8000) >> 16));
}

// New live offsets around the base ones, at most once per jitter time.
void jitter_offsets() {
    const method_block& m = current_method();
    clone_source_state& c = clone_state();
    const int32_t a = m.clone_jitter_amount;
    if (a <= 0) return;
    const uint32_t now = TickCount();
    // The first jitter is drawn at once. After that the offsets hold until more than
    // clone_jitter_time ticks have passed, so several dabs can share one jitter. A negative time
    // counts as 0.
    if (c.jittered && !(now > c.last_jitter_tick + uint32_t(std::max<int32_t>(m.clone_jitter_time, 0)))) return;
    c.last_jitter_tick = now;
    c.jittered = 1;
    // Three words are drawn and the middle one is dropped. Leaving that draw out would change the
    // row offset and the random values that follow.
    const int32_t r1 = random_word();
    (void)random_word();
    const int32_t r3 = random_word();
    // Subtracting a / 2 centres the jitter on the base offset: with an amount of 10, a word of
    // 32768 gives 5 - 5 = 0 and a word of 0 gives -5. Starting from the base keeps successive
    // jitters from adding up.
    c.clone_offset_h = int16_t(c.base_offset_h + ((r1 * a) >> 16) - a / 2);
    c.clone_offset_v = int16_t(c.base_offset_v + ((r3 * a) >> 16) - a / 2);
}

}  // namespace

namespace store_walk {

void paint_tile_runs_resample(const char* mask, int32_t pos_v, int32_t pos_h, Handle tile, int32_t tile_left,
                              int32_t tile_top, picture* target) {
    picture* source = clone_state().clone_source;
    if (!tile || !source) return;
    tile_part part;
    if (!dab_part_in_tile(mask, pos_v, pos_h, tile_left, tile_top, target, &part)) return;
    const Fixed gs = FixMul(row_kernels().dab_strengths.G, dab_stores().dab_size);
    const Fixed base = current_pen().base_angle;
    // The displacement for one step of coverage, so that k x dx grows from 0 at coverage 0 to
    // about G x dab size at 255, along the pen's base angle.
    const int64_t dx = FixMul(gs, FracCos(base) >> 14) / 255, dy = FixMul(gs, FracSin(base) >> 14) / 255;
    const int32_t off_h = clone_state().clone_offset_h, off_v = clone_state().clone_offset_v;
    const uint8_t mode = store_draw_mode(target);
    uint32_t* pixels = tile_data(tile);
    for (int32_t tr = part.row_last; tr >= part.row_first; --tr) {
        for_each_run(mask, int(tr - pos_v), pos_h, part.col_first, part.col_last,
                     [&](int32_t from, const uint8_t* coverage, int32_t n) {
                         uint32_t* dest = pixels + tr * tile_side + from;
                         const int64_t y0 = int64_t(tile_top + tr + off_v) << 16;
                         for (int32_t i = 0; i < n; ++i) {
                             const int64_t k = coverage[i];
                             // The sample lies at the painted column plus the clone offset, moved
                             // back in proportion to coverage, so a soft dab edge is displaced
                             // less than its middle.
                             const int64_t x = (int64_t(tile_left + from + i + off_h) << 16) - k * dx;
                             const uint32_t sample =
                                 sample_image_bilinear(source, clamped_fixed(x), clamped_fixed(y0 - k * dy)) & 0xFFFFFF;
                             const uint32_t p = dest[i];
                             const uint32_t m = p >> 24;
                             uint32_t colour = p & 0xFFFFFF;
                             // The pixel's top byte m limits the paint. Mode 1 takes the sample in
                             // full at m = 255 and keeps the pixel at 0, mode 2 does the reverse,
                             // and other modes ignore m. Multiplying by 257 stretches 0 to 255
                             // over 0 to 65535, so 128 becomes 32896.
                             if (mode == 1) {
                                 if (m == 255) colour = sample;
                                 else if (m > 0) colour = blend_rgb_dithered(p, sample, uint16_t(m * 257));
                             } else if (mode == 2) {
                                 if (m == 0) colour = sample;
                                 else if (m < 255) colour = blend_rgb_dithered(sample, p, uint16_t(m * 257));
                             } else {
                                 colour = sample;
                             }
                             dest[i] = (p & kMaskByte) | (colour & 0xFFFFFF);
                         }
                     });
    }
}

}  // namespace store_walk

void pen_store_clone(const char* mask, int16_t v, int16_t h, picture* target) {
    clone_buffer& buffer = clone_source_buffer();
    clone_source_state& c = clone_state();
    picture* source = c.clone_source;
    if (!buffer.pixels || !buffer.second_row || !source) return;
    if (!mask || !target || !target->canvas.entries) return;
    const method_block& m = current_method();

    // Must come before the trailing and jitter steps, which overwrite the live offsets. Jitter
    // also starts from the base offsets that this call fixes on a stroke's first dab.
    fix_clone_offsets(v, h, true);
    if (dab_stores().trailing_source) {
        const Fixed direction = stroke_direction(), distance = dab_stores().trailing_distance;
        c.clone_offset_h = rounded_trailing(distance, FracCos(direction));
        c.clone_offset_v = rounded_trailing(distance, FracSin(direction));
    }
    jitter_offsets();

    choose_grain_offset();
    dab_rect dab;
    if (!dab_rectangle(mask, v, h, target, &dab)) return;
    // Two rectangles are kept: r may be cut down to what the source covers, while dab stays whole
    // because the position of the mask is taken from it.
    dab_rect r = dab;
    const bool random_source = m.method_flags & method_random_cloning;
    if (!random_source && !picture_wraps(source)) {
        // Only where the moved rectangle lies inside the source.
        r.top = std::max<int32_t>(r.top, -c.clone_offset_v);
        r.left = std::max<int32_t>(r.left, -c.clone_offset_h);
        // The limits are in destination coordinates, so the offset is subtracted: a source of
        // height 200 with offset 50 can serve rows below 150.
        r.bottom = std::min<int32_t>(r.bottom, source->height - c.clone_offset_v);
        r.right = std::min<int32_t>(r.right, source->width - c.clone_offset_h);
        if (r.top >= r.bottom || r.left >= r.right) return;
    }
    move_clone_marker(v, h, false);

    mark_modified(target);
    const int32_t rows = r.bottom - r.top, columns = r.right - r.left;
    if (rows > buffer.rows || columns > buffer.stride) {
        message_alert(kMessageCloneAreaTooLarge);
        return;
    }
    int32_t offset_v = c.clone_offset_v, offset_h = c.clone_offset_h;
    // A random position needs a source larger than the rectangle both ways; otherwise the ordinary
    // offsets are used. The result goes into local offsets, so the stroke's own offsets survive
    // this dab.
    if (random_source && rows < source->height && columns < source->width) {
        const int32_t left = (int32_t(random_word()) * (source->width - columns)) >> 16;
        const int32_t top = (int32_t(random_word()) * (source->height - rows)) >> 16;
        // Makes r.left read from the chosen column: left = 40 with r.left = 100 gives -60, so
        // column 100 takes source column 40.
        offset_h = left - r.left;
        offset_v = top - r.top;
    }

    set_composite_row(buffer.second_row);
    // The rectangle is read in full before painting starts, so a picture cloned from itself does
    // not feed this dab's new paint back into the same dab.
    for (int32_t y = r.top; y < r.bottom; ++y)
        read_clone_source_row_at(y, r.left, columns, buffer.pixels + int64_t(y - r.top) * buffer.stride, offset_v,
                                 offset_h);
    // Has to be set before the walk, which both clips to this rectangle and computes buffer
    // addresses from its top left corner.
    buffer.rect = {r.top, r.left, r.bottom, r.right};

    tile_walker walker = kernel_selection().current_tile_walker;
    // Other walker kinds fall back to the plain clone one, because they would not hand the
    // buffer's pixels to the kernel.
    if (walker != tile_walker::paint_tile_runs_clone_grain && walker != tile_walker::paint_tile_runs_resample)
        walker = tile_walker::paint_tile_runs_clone;
    walk_dab_tiles(mask, dab, r, target, walker);
}
