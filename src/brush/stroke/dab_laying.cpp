/*
 * Turns stroke points into paint on the target picture, one dab or nozzle item at a time. A
 * point's speed, direction and pen values pass through the expression functions to select a mask
 * by size and angle, a position, a colour and two strengths; then the current store kernel runs at
 * the point and at its wrapped copies. The colour travels through the shared current colours,
 * which are put back when the dab ends, and the strengths must be set before the store. The stroke
 * engine's state carries the velocity memory and previous colour from dab to dab. Automatic
 * painting takes a shorter path through the same masks and store.
 */
#include "brush/stroke/dab_laying.h"

#include <algorithm>
#include <climits>

#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/stroke/tracking_settings.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "colour/varied_colour.h"
#include "floater/composite_row.h"
#include "materials/image_hose.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/fixmath.h"
#include "selection/frisket_draw.h"
#include "base/fixed_math.h"
#include "base/random.h"

namespace {

constexpr Fixed kOne = 0x10000;

// Takes 64 bits so that callers can pass unclipped products. The upper end, 1.0, is included, so a
// result can be 65536 and not fit in 16 bits.
Fixed clamp_unit(int64_t v) { return Fixed(std::clamp<int64_t>(v, 0, kOne)); }
Fixed random_fraction() { return Fixed(random_word()); }
Fixed moved_by(Fixed v, Fixed by) { return Fixed(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX)); }
// A code outside 1 to 8 counts as no expression. The sequence code 9 falls outside as well, so
// nozzle code has to compare the raw code with it before coming here.
uint16_t normal_code(uint16_t code) { return code >= 1 && code <= 8 ? code : uint16_t(expression_none); }

Fixed velocity_value(Fixed speed) {
    Fixed v = speed_response(speed);
    Fixed memory = stroke_engine().velocity_memory;
    v = std::clamp(v, memory - 3277, memory + 3277);
    v = clamp_unit(v);
    stroke_engine().velocity_memory = v;
    return v;
}

// A point outside the picture reads as 0. A wet brush reads the wet layer once that has entries,
// and the canvas before then.
uint32_t pixel_of(picture* p, int32_t h, int32_t v) {
    if (!p || h < 0 || v < 0 || h >= p->width || v >= p->height) return 0;
    uint32_t value = 0;
    tile_map* map = current_method().wet_method && p->wet_layer.entries ? &p->wet_layer : &p->canvas;
    read_tile_row(map, int16_t(v), int16_t(h), 1, &value);
    return value;
}

// Reads the canvas even for a wet brush, because the frisket test in read_five takes its mask byte
// from there.
uint32_t canvas_pixel(picture* p, int32_t h, int32_t v) {
    if (!p || h < 0 || v < 0 || h >= p->width || v >= p->height) return 0;
    uint32_t value = 0;
    read_tile_row(&p->canvas, int16_t(v), int16_t(h), 1, &value);
    return value;
}

// The five pixels under a dab (left, right, above, below, centre) and which of them count:
// all of them, unless the picture is the stroke's target and its friskets limit its drawing;
// then those whose mask byte lets paint through, and the centre too unless it is masked
// and a neighbour counted.
struct five_points {
    uint32_t pixel[5];
    bool counts[5];
    // At least 1 after read_five, which mean_of relies on when it divides.
    int n;
};

template <typename Read, typename Mask>
five_points read_five(picture* p, int32_t h, int32_t v, Fixed size, Read read, Mask mask_of) {
    five_points f;
    // Half the dab size, rounded to whole pixels: a size of 5.0 gives 2.5 and so a radius of 3.
    const int32_t r = (size / 2 + 0x8000) >> 16;
    const int32_t at[5][2] = {{h - r, v}, {h + r, v}, {h, v - r}, {h, v + r}, {h, v}};
    const uint8_t mode = p && p == stroke_engine().target ? frisket_draw_mode(p) : 0;
    f.n = 0;
    for (int i = 0; i < 5; ++i) {
        f.pixel[i] = read(at[i][0], at[i][1]);
        bool counts = true;
        if (mode) {
            // The mask is the pixel's top byte. Mode 2 rejects 255 alone; the other nonzero modes
            // reject 0 alone.
            const uint32_t m = mask_of(at[i][0], at[i][1]) >> 24;
            counts = mode == 2 ? m != 255 : m != 0;
            // The centre comes last in the order, so a count of zero here means that no neighbour
            // passed. Counting it anyway keeps the divisor above zero.
            if (i == 4 && !counts && f.n == 0) counts = true;
        }
        f.counts[i] = counts;
        if (counts) ++f.n;
    }
    return f;
}

// The rounded mean of each channel over the points that count, after `in` and before `out`.
template <typename In, typename Out>
uint32_t mean_of(const five_points& f, In in, Out out) {
    int32_t sum[3] = {0, 0, 0};
    for (int i = 0; i < 5; ++i)
        if (f.counts[i])
            for (int c = 0; c < 3; ++c) sum[c] += in((f.pixel[i] >> (8 * c)) & 0xFF);
    // Rounded by (n + 1) / 2, but a single point is taken as it is: rounded up it would
    // pass 255.
    const int32_t half = f.n > 1 ? (f.n + 1) / 2 : 0;
    uint32_t result = 0;
    // Five points of 255 give (1275 + 3) / 5 = 255, so the rounding stays within a byte.
    for (int c = 0; c < 3; ++c) result |= uint32_t(out((sum[c] + half) / f.n)) << (8 * c);
    return result;
}

uint32_t colour_mean(const five_points& f) {
    return mean_of(f, [](uint32_t b) { return int32_t(b); }, [](int32_t b) { return uint32_t(b); });
}

int32_t rounded(Fixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); }

// The clone source's colour under a dab at point p plus the clone offsets.
uint32_t clone_color_at(const stroke_point& p, Fixed size) {
    const clone_source_state& c = clone_state();
    return sample_composite_color_at(c.clone_source, rounded(p.x) + c.clone_offset_h, rounded(p.y) + c.clone_offset_v,
                                     size);
}

// The brightness of the clone source under the dab, 0 .. 65535; 1.0 without a source.
Fixed clone_source_brightness(const stroke_point& p) {
    if (!clone_state().clone_source) return kOne;
    uint32_t c = clone_color_at(p, stroke_engine().dab_size);
    uint32_t red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
    // The weights add up to 100 and the 50 rounds. Multiplying by 257 stretches 0..255 to
    // 0..65535: pure red gives 7700 / 100 = 77, then 19789. White gives 65535, just under the 1.0
    // returned without a source.
    return clamp_unit(int64_t((30 * red + 59 * green + 11 * blue + 50) / 100) * 257);
}

// The smallest n with 2 to the n at least k. It is exact for powers of two, and the phase
// arithmetic that uses it as a shift, with k - 1 as a bit mask, needs k to be one.
int log2_of(int k) {
    int n = 0;
    while ((1 << n) < k) ++n;
    return n;
}

}  // namespace

// The hue, saturation and lightness variability of the base colour.
uint32_t vary_color(uint32_t base) { return varied_color(base); }
uint32_t vary_color_hls(uint32_t hls) { return varied_color_hls(hls); }

// Mixes channel by channel from the secondary colour at 0 to the primary at 1.0. With 200 in the
// primary, 100 in the secondary and t at 0.5 the channel is 100 + 50 = 150.
uint32_t expression_color(Fixed t, uint32_t primary, uint32_t secondary) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t a = int32_t((primary >> shift) & 0xFF), b = int32_t((secondary >> shift) & 0xFF);
        int32_t c = b + ((FixMul(t, (a - b) << 16) + 0x8000) >> 16);
        out |= uint32_t(std::clamp(c, 0, 255)) << shift;
    }
    return out;
}

// Picks the nearest of evenly spaced steps, with 0 and 1.0 landing on the first and last. For 5
// steps, 0.6 gives 2.4 and so step 2. The clamp also takes values outside 0..1.
int step_index(Fixed value, int steps) {
    if (steps <= 1) return 0;
    int32_t i = (FixMul(value, Fixed((steps - 1) << 16)) + 0x8000) >> 16;
    return std::clamp(i, 0, steps - 1);
}

namespace {

// A drawn rectangle: paced for redraw, or (single dabs) only noted for the wet layer and
// gathered into `into`.
void noted(const Rect& r, int16_t weight, Rect* into) {
    if (!into) return note_dab_rect(r, weight);
    if (current_method().wet_method && stroke_engine().target) stroke_engine().target->wet_holds_paint = 1;
    union_rect_into(r, *into);
}

}  // namespace

// Stores the mask at its own place, then at the eight neighbouring positions if the picture wraps.
// store_dab turns away copies that miss the picture, so a dab well inside costs little more than
// one store. The target must not be null, since its wrap settings are read here.
void store_wrapped(const char* mask, int16_t h, int16_t v, picture* target, int16_t weight, Rect* into) {
    Rect r;
    if (store_dab(mask, h, v, target, &r)) noted(r, weight, into);
    int16_t mode = target->wrap_mode;
    if (mode < 1 || mode > 3) return;
    const int32_t W = target->width, H = target->height, off = target->wrap_offset;
    // The 3 x 3 neighbourhood: +W, +H, -W, -W, -H, -H, +W, +W.
    static const int8_t steps[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}, {1, 0}};
    int32_t ph = h, pv = v;
    for (const auto& s : steps) {
        // The steps add up, walking once round the centre: right, lower right, below, lower left
        // and so on. Each position starts from the one before, so it has to be updated even when
        // its copy is then skipped.
        ph += s[0] * W;
        pv += s[1] * H;
        // Mode 2 slides sideways on each vertical step, mode 3 up or down on each horizontal one.
        // In mode 2, with width 100, height 80 and offset 10, a dab at (5, 5) has its second copy
        // at (115, 85).
        if (mode == 2 && s[1]) ph += s[1] * off;
        if (mode == 3 && s[0]) pv += s[0] * off;
        // The store takes 16-bit positions; a cast from beyond them would wrap and could bring the
        // copy back into the picture.
        if (ph < -32768 || ph > 32767 || pv < -32768 || pv > 32767) continue;
        if (store_dab(mask, int16_t(ph), int16_t(pv), target, &r)) noted(r, weight, into);
    }
}

Fixed expression_value(uint16_t code, Fixed speed, Fixed ux, Fixed uy, const stroke_point& p) {
    switch (normal_code(code)) {
    case expression_velocity:
        return velocity_value(speed);
    case expression_direction: {
        const method_block& m = current_method();
        // The squared cosine of the angle between the stroke and the base angle, for a unit
        // direction. Along it the value is 1.0, across it 0, and at 60 degrees 0.25; a stroke and
        // its reverse give the same value.
        Fixed t = FixMul(ux, m.base_angle_cos) + FixMul(uy, m.base_angle_sin);
        return clamp_unit(FixMul(t, t));
    }
    case expression_pressure:
        return clamp_unit(p.pressure);
    case expression_tilt:
        return clamp_unit(p.tilt);
    case expression_bearing:
        return clamp_unit(p.bearing);
    case expression_random:
        // Draws a new number on each call, so a value needed twice has to be kept by the caller.
        return random_fraction();
    case expression_source:
        return clone_source_brightness(p);
    default:
        return kOne;
    }
}

namespace {

// Gives the direction as a negated fraction of `turn`, brought back into 0..1 by the loops. With a
// full turn, a quarter turn gives -0.25 and then about 0.75. With half a turn the fraction runs
// from -1 to 1, so opposite directions come out alike.
Fixed turned_direction(Fixed ux, Fixed uy, Fixed turn) {
    Fixed v = 1 - FixDiv(FixATan2(ux, uy), turn);
    for (int i = 0; i < 2 && v > kOne; ++i) v -= kOne;
    for (int i = 0; i < 2 && v < 0; ++i) v += kOne;
    return clamp_unit(v);
}

// One nozzle item at the point and at each wrapped copy of it; `drawn` gets each rectangle drawn.
template <class Drawn>
void lay_hose_item_wrapped(picture* target, Fixed px, Fixed py, const int32_t selectors[3], Drawn drawn) {
    Rect r;
    if (draw_hose_item(target, px, py, selectors[0], selectors[1], selectors[2], &r, true)) drawn(r);
    const int16_t mode = target->wrap_mode;
    if (mode < 1 || mode > 3) return;
    // A picture's width in 16.16 can take up most of a 32-bit number, so the walk adds in 64 bits
    // and skips the positions that a Fixed cannot hold.
    const int64_t W = int64_t(target->width) << 16, H = int64_t(target->height) << 16, off = int64_t(target->wrap_offset) << 16;
    static const int8_t steps[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}, {1, 0}};
    int64_t x = px, y = py;
    for (const auto& s : steps) {
        x += s[0] * W;
        y += s[1] * H;
        if (mode == 2 && s[1]) x += s[1] * off;
        if (mode == 3 && s[0]) y += s[0] * off;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
        if (draw_hose_item(target, Fixed(x), Fixed(y), selectors[0], selectors[1], selectors[2], &r, false)) drawn(r);
    }
}

constexpr uint16_t kSequential = 9;

// Nozzle dabs: each nozzle code gives its item selector (9 the sequence marker); one item goes
// to draw_hose_item at the point and at each wrapped copy of it.
void lay_nozzle_dab(picture* target, const stroke_point& p, Fixed speed, Fixed ux, Fixed uy) {
    const method_block& m = current_method();
    const uint16_t codes[3] = {m.rank_1, m.rank_2, m.rank_3};
    if (speed == 10 * kOne)  // the first dab has no direction yet
        for (uint16_t c : codes)
            if (c == expression_direction) return;
    int32_t selectors[3];
    for (int i = 0; i < 3; ++i)
        selectors[i] = codes[i] == kSequential ? kSequenceMarker
                                               : std::min<Fixed>(expression_value_nozzle(codes[i], speed, ux, uy, p), 0xFFFF);
    // A full 1.0 is 65536, one more than 16 bits hold; without the clamp it would be cast to 0.
    auto strength = [](Fixed v) { return uint16_t(std::clamp<Fixed>(v, 0, 0xFFFF)); };
    set_hose_dab_values(strength(FixMul(expression_value(m.expression_concentration, speed, ux, uy, p), m.concentration)),
                        strength(FixMul(expression_value(m.expression_penetration, speed, ux, uy, p), m.penetration)));
    lay_hose_item_wrapped(target, p.x, p.y, selectors, [](const Rect& r) { note_dab_rect(r, 1); });
}

// The one nozzle item of automatic painting: random items, or by the clone source's brightness
// (code 7), or in sequence (code 9); full strength. The drawn rectangles join `rect`.
void lay_auto_nozzle_item(picture* target, FixedPoint point, Rect* rect) {
    const method_block& m = current_method();
    const uint16_t codes[3] = {m.rank_1, m.rank_2, m.rank_3};
    const stroke_point p{point.x, point.y, 0, kOne, 0, 0};
    int32_t selectors[3];
    for (int i = 0; i < 3; ++i) {
        // The sequence code is compared in its raw form below, because normal_code has already
        // turned it into no expression here. The source code falls back to a random item when
        // there is no clone source.
        const uint16_t code = normal_code(codes[i]);
        selectors[i] = codes[i] == kSequential                                          ? kSequenceMarker
                       : code == expression_source && clone_state().clone_source != nullptr
                           ? std::min<Fixed>(clone_source_brightness(p), 0xFFFF)
                           : std::min<Fixed>(random_fraction(), 0xFFFF);
    }
    auto strength = [](Fixed v) { return uint16_t(std::clamp<Fixed>(v, 0, 0xFFFF)); };
    set_hose_dab_values(strength(m.concentration), strength(m.penetration));
    stroke_state& st = stroke_engine();
    const uint8_t replay = st.replay;
    st.replay = 1;
    lay_hose_item_wrapped(target, point.x, point.y, selectors, [rect](const Rect& r) { union_rect_into(r, *rect); });
    // Goes back to the earlier value instead of 0, so a call made during a replay does not end it.
    st.replay = replay;
}

}  // namespace

// Measures direction over the full circle, so a stroke and its reverse can choose different items.
// The other codes, bearing included, go on to expression_value_angle.
Fixed expression_value_nozzle(uint16_t code, Fixed speed, Fixed ux, Fixed uy, const stroke_point& p) {
    code = normal_code(code);
    if (code == expression_direction) return turned_direction(ux, uy, kFixedTwoPi);
    return expression_value_angle(code, speed, ux, uy, p);
}

// Works over half a turn, so a dab and the same dab turned by 180 degrees share an angle step.
Fixed expression_value_angle(uint16_t code, Fixed speed, Fixed ux, Fixed uy, const stroke_point& p) {
    code = normal_code(code);
    if (code == expression_direction) return turned_direction(ux, uy, kFixedPi);
    // Drops the half-turn bit and doubles the rest: bearings 0x4000 and 0xC000 both give 0x8000,
    // or 0.5.
    if (code == expression_bearing) return clamp_unit(int64_t(p.bearing & 0x7FFF) * 2);
    return expression_value(code, speed, ux, uy, p);
}

uint32_t sample_color_at(picture* p, int16_t h, int16_t v, Fixed size) {
    auto read = [p](int32_t x, int32_t y) { return pixel_of(p, x, y); };
    // Below 1.5 pixels the dab is taken as a single point, and one read replaces the five.
    if (size < 0x18000) return read(h, v) & 0xFFFFFF;
    return colour_mean(read_five(p, h, v, size, read, [p](int32_t x, int32_t y) { return canvas_pixel(p, x, y); }));
}

uint32_t sample_composite_color_at(picture* document, int32_t h, int32_t v, Fixed size) {
    auto read = [document](int32_t x, int32_t y) { return composite_pixel_at(document, x, y); };
    if (size < 0x18000) return read(h, v) & 0xFFFFFF;
    // The composite pixel serves both as the colour and as the source of the mask byte.
    return colour_mean(read_five(document, h, v, size, read, read));
}

uint32_t sample_density_color_at(picture* p, int16_t h, int16_t v, Fixed size) {
    const int16_t* fwd = density_table();
    const uint8_t* back = density_output_table();
    // Without both tables the plain mean of the colour bytes is used.
    if (!fwd || !back) return sample_color_at(p, h, v, size);
    auto read = [p](int32_t x, int32_t y) { return pixel_of(p, x, y); };
    if (size < 0x18000) return read(h, v) & 0xFFFFFF;
    five_points f = read_five(p, h, v, size, read, [p](int32_t x, int32_t y) { return canvas_pixel(p, x, y); });
    // Averages densities instead of colour bytes: each byte goes through the forward table, and
    // the mean goes back through the output table. The clamp keeps the index inside that table.
    return mean_of(f, [fwd](uint32_t b) { return int32_t(fwd[b]); },
                   [back](int32_t d) { return uint32_t(back[std::clamp(d, 0, kDensityOutputEntries - 1)]); });
}

// Returns false, with `rect` untouched, when there is no mask or target or the mask misses the
// picture. Otherwise `rect` gets the part inside the picture.
bool store_dab(const char* mask, int16_t h, int16_t v, picture* target, Rect* rect) {
    if (!mask || !target) return false;
    dab_mask_header mh = dab_mask_header_of(mask);
    int32_t top = v - mh.centre_row, left = h - mh.centre_column;
    int32_t bottom = top + mh.rows, right = left + mh.columns;
    // Bottom and right are exclusive. A 5-row mask centred on row 2 misses the picture at v = -3,
    // where bottom is 0, but reaches row 0 at v = -2.
    if (bottom <= 0 || right <= 0 || top >= target->height || left >= target->width) return false;
    rect->top = int16_t(std::max(top, 0));
    rect->left = int16_t(std::max(left, 0));
    rect->bottom = int16_t(std::min<int32_t>(bottom, target->height));
    rect->right = int16_t(std::min<int32_t>(right, target->width));
    // The kernel gets the position unclipped, with v before h; the clipping above shapes the
    // reported rectangle alone.
    run_current_dab_store(mask, v, h, target);
    return true;
}

namespace {

// A dab changes the current colour and the primary colour only while it lasts.
struct dab_colours_kept {
    // Has to be declared first: members are initialised in this order, and the saved values are
    // read through it.
    current_colors_state& c = current_colors();
    const uint32_t color = c.current_color, hls = c.primary_color_hls, rgb = c.primary_color_rgb;
    ~dab_colours_kept() {
        c.current_color = color;
        c.primary_color_hls = hls;
        c.primary_color_rgb = rgb;
    }
};

}  // namespace

// Chooses the mask and size, moves the point, chooses the colour and strengths, then stores. Later
// steps use the size set by earlier ones, and expression lookups can advance the velocity memory
// or the random sequence, so moving a step can change the stroke. A return before the store leaves
// the previous colour as it was.
void lay_dab(const stroke_point& point, Fixed speed, Fixed ux, Fixed uy) {
    stroke_state& st = stroke_engine();
    picture* target = st.target;
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    const dab_set_state& sets = dab_sets();
    // Tested ahead of the dab set, which a nozzle brush does not need.
    if (target && !dab_stores().tile_failed && (pen.pen_flags & pen_nozzle)) {
        lay_nozzle_dab(target, point, speed, ux, uy);
        return;
    }
    if (!target || dab_stores().tile_failed || !sets.dab_set) return;
    const int ns = std::max<int>(pen.size_steps, 1), na = std::max<int>(pen.angle_steps, 1);
    // The product is taken in 64 bits. It bounds the index used below, whose largest value is ns *
    // na - 1.
    if (int64_t(ns) * na > sets.dab_set_count) return;

    const dab_colours_kept kept;
    current_colors_state& cc = kept.c;
    uint32_t& colour = cc.current_color;
    stroke_point p = point;
    if (st.replay && collected_stroke().stroke_playback_mode) {
        p.x = moved_by(p.x, st.replay_x);
        p.y = moved_by(p.y, st.replay_y);
    }

    int is = ns == 1 ? 0 : step_index(expression_value(m.expression_radius, speed, ux, uy, p), ns);
    int ia = 0;
    if (na > 1) {
        // A dab that follows the stroke's direction is left out while there is none.
        if (normal_code(m.expression_angle) == expression_direction && ux == 0 && uy == 0) return;
        ia = step_index(expression_value_angle(m.expression_angle, speed, ux, uy, p), na);
    }
    // Entries are grouped by angle, each group holding all the sizes: with 4 sizes, angle 2 and
    // size 3 give entry 11.
    const dab_phase_set* set = sets.dab_set[na > 1 ? ns * ia + is : is];
    if (!set || set->phases < 1 || set->phases > kMaxDabPhases) return;
    // Set before the offsets, the jitter and the colour sampling, which all scale with it.
    st.dab_size = set->size;
    dab_stores().dab_size = set->size;
    if (na > 1)
        for (int i = 0; i < 4; ++i) st.matrix[i] = set->forward_matrix[i];

    // A bristle's copy of a collected stroke moves by its offset in dab sizes and takes the
    // bristle's colour; its jitter and variation were chosen once for the whole copy.
    const bool bristle_copy = st.replay && (!collected_stroke().stroke_playback_mode || m.multiple_bristles);
    const bool varied = m.hue_variability > 0 || m.saturation_variability > 0 || m.value_variability > 0;
    // A bristle copy goes on without a source, because its colour was chosen beforehand.
    if (!bristle_copy && m.use_clone_color && !clone_state().clone_source) return;
    const stroke_point unjittered = p;
    // A playback without multiple bristles is not a bristle copy: it takes the other branch, and
    // its dabs jitter and vary one by one as in a fresh stroke.
    if (bristle_copy) {
        p.x = moved_by(p.x, FixMul(st.bristle_dx, st.dab_size));
        p.y = moved_by(p.y, FixMul(st.bristle_dy, st.dab_size));
    } else if (m.jitter > 0) {
        Fixed theta = FixMul(random_fraction(), kFixedTwoPi);
        Fixed r = FixMul(FixMul(FixMul(random_fraction(), m.jitter), st.dab_size),
                         expression_value(m.expression_jitter, speed, ux, uy, p));
        // Held within the 16.16 range; a dab pushed past it falls outside every picture.
        p.x = moved_by(p.x, FixMul(r, FracCos(theta) >> 14));
        p.y = moved_by(p.y, FixMul(r, FracSin(theta) >> 14));
    }
    const int k = set->phases, shift = log2_of(k);
    // Rounds to the nearest 1/k of a pixel, then splits that into a whole pixel and a phase. At k
    // = 4, x = 10.3 gives 41.2, so X is 41, the pixel is 10 and the phase is 1.
    int64_t X = (int64_t(p.x) * k + 0x8000) >> 16, Y = (int64_t(p.y) * k + 0x8000) >> 16;
    int64_t h = X >> shift, v = Y >> shift;
    // The clone colour is the source's under the dab, taken before the jitter moves it. The
    // first dab of a stroke fixes the offsets here, where its store would, so that its colour
    // comes from the new source point too.
    if (bristle_copy) {
        if (varied || m.use_clone_color) colour = st.bristle_color;
    } else {
        if (m.use_clone_color) {
            // The offsets are fixed from 16-bit positions, so a dab beyond that range does not
            // touch them; it is turned away before the store anyway.
            if (h >= -32768 && h <= 32767 && v >= -32768 && v <= 32767)
                fix_clone_offsets(int16_t(v), int16_t(h),
                                  kernel_selection().current_dab_store == dab_store::pen_store_clone);
            cc.primary_color_rgb = clone_color_at(unjittered, st.dab_size);
            colour = cc.primary_color_rgb;
            if (varied) cc.primary_color_hls = rgb_to_hls(cc.primary_color_rgb);
        }
        // Variability takes precedence: when any is set, the colour expression is not evaluated.
        if (varied)
            colour = vary_color_hls(cc.primary_color_hls);
        else if (normal_code(m.expression_color) != expression_none)
            colour = expression_color(expression_value(m.expression_color, speed, ux, uy, p), cc.primary_color_rgb,
                                      cc.secondary_color_rgb);
    }

    // Without an expression the value is 1.0, and FixMul by 1.0 gives the slider as it is.
    auto scaled = [&](uint16_t code, Fixed slider) {
        return normal_code(code) == expression_none ? slider
                                                    : FixMul(expression_value(code, speed, ux, uy, p), slider);
    };
    Fixed G = scaled(m.expression_penetration, m.penetration);
    Fixed O = scaled(m.expression_concentration, m.concentration);
    set_dab_strengths(G, O);

    // Phases are stored row by row: at k = 4, phase 1 across and 2 down give mask 9. Masking with
    // k - 1 works left of zero too: X = -1 is pixel -1, phase 3.
    int phase = k == 1 ? 0 : int((Y & (k - 1)) * k + (X & (k - 1)));
    Handle mask = set->masks[phase];
    if (!mask || !*mask || h < -32768 || h > 32767 || v < -32768 || v > 32767) return;
    uint32_t pickup = 0;
    // Read before the store, while the picture still shows what lay under the dab.
    if (m.bleed) pickup = sample_density_color_at(target, int16_t(h), int16_t(v), st.dab_size);
    if (st.resaturation_level) {
        // At a full expression the weight equals the level, and it rises to 65535 as the
        // expression falls to 0. With a level of 15535 and an expression of 0.5 it is 65535 -
        // 25000 = 40535.
        int64_t w = 65535 - FixMul(expression_value(m.expression_resaturation, speed, ux, uy, p),
                                   Fixed(65535 - st.resaturation_level));
        colour = blend_rgb_dithered(colour, st.previous_color, uint16_t(std::clamp<int64_t>(w, 0, 65535)));
    }
    store_wrapped(*mask, int16_t(h), int16_t(v), target, 1);
    if (m.bleed) {
        Fixed w = FixMul(expression_value(m.expression_bleed, speed, ux, uy, p), m.bleed);
        // Comes after the store, so the picked-up paint does not tint this dab. It reaches the
        // next one through the previous colour, when resaturation is on.
        colour = blend_rgb_dithered(colour, pickup, uint16_t(std::clamp<Fixed>(w, 0, 65535)));
    }
    st.previous_color = colour;
}

// Lays a dab whose size and angle the caller gives as values in 0..1. Of the expressions, the
// clone source's brightness alone is applied, and there is no jitter.
Rect lay_auto_dab(FixedPoint point, Fixed size_value, Fixed angle_value, bool keep_angle) {
    stroke_state& st = stroke_engine();
    picture* target = st.target;
    const method_block& m = current_method();
    const pen_block& pen = current_pen();
    const dab_set_state& sets = dab_sets();
    const int32_t rh = int32_t(std::clamp<int64_t>((int64_t(point.x) + 0x8000) >> 16, -32768, 32767));
    const int32_t rv = int32_t(std::clamp<int64_t>((int64_t(point.y) + 0x8000) >> 16, -32768, 32767));
    // An empty rectangle at the rounded point, which is what the caller gets when a dab is not
    // laid.
    Rect rect{int16_t(rv), int16_t(rh), int16_t(rv), int16_t(rh)};
    if (!target || dab_stores().tile_failed) return rect;
    if (pen.pen_flags & pen_nozzle) {
        lay_auto_nozzle_item(target, point, &rect);
        return rect;
    }
    if (!sets.dab_set) return rect;
    const int ns = std::max<int>(pen.size_steps, 1), na = std::max<int>(pen.angle_steps, 1);
    if (int64_t(ns) * na > sets.dab_set_count) return rect;
    stroke_point p{point.x, point.y, 0, kOne, 0, 0};
    const clone_source_state& clone = clone_state();
    // Stays at 1.0 without a clone source, so the strengths that follow it keep their full slider
    // values.
    Fixed L = kOne;
    const bool size_source = normal_code(m.expression_radius) == expression_source && ns > 1;
    const bool angle_source = normal_code(m.expression_angle) == expression_source && na > 1;
    const bool g_source = normal_code(m.expression_penetration) == expression_source;
    const bool o_source = normal_code(m.expression_concentration) == expression_source;
    if (clone.clone_source && (size_source || angle_source || g_source || o_source)) {
        L = clone_source_brightness(p);
        // Needs no check on the number of sizes: with a single step, step_index gives 0 whatever
        // the value.
        if (normal_code(m.expression_radius) == expression_source) size_value = L;
        if (normal_code(m.expression_angle) == expression_source && !keep_angle) angle_value = L;
    }
    const dab_phase_set* set = sets.dab_set[ns * step_index(angle_value, na) + step_index(size_value, ns)];
    if (!set || set->phases < 1 || set->phases > kMaxDabPhases) return rect;
    st.dab_size = set->size;
    dab_stores().dab_size = set->size;
    if (na > 1)
        for (int i = 0; i < 4; ++i) st.matrix[i] = set->forward_matrix[i];
    if (m.use_clone_color && !clone.clone_source) return rect;
    const int k = set->phases, shift = log2_of(k);
    const int64_t X = (int64_t(point.x) * k + 0x8000) >> 16, Y = (int64_t(point.y) * k + 0x8000) >> 16;
    const int64_t h = X >> shift, v = Y >> shift;
    // Checked before the offsets are fixed and the rectangle is built, since both cast these
    // positions to 16 bits.
    if (h < -32768 || h > 32767 || v < -32768 || v > 32767) return rect;
    Handle mask = set->masks[k == 1 ? 0 : int((Y & (k - 1)) * k + (X & (k - 1)))];
    if (!mask || !*mask) return rect;
    const dab_colours_kept kept;
    current_colors_state& cc = kept.c;
    uint32_t& colour = cc.current_color;
    const bool varied = m.hue_variability > 0 || m.saturation_variability > 0 || m.value_variability > 0;
    if (m.use_clone_color) {
        // Has to come before the sampling, which adds the offsets, so that the first dab already
        // takes its colour from the right place.
        fix_clone_offsets(int16_t(v), int16_t(h), kernel_selection().current_dab_store == dab_store::pen_store_clone);
        cc.primary_color_rgb = clone_color_at(p, st.dab_size);
        colour = cc.primary_color_rgb;
        if (varied) cc.primary_color_hls = rgb_to_hls(cc.primary_color_rgb);
    }
    if (varied) colour = vary_color_hls(cc.primary_color_hls);
    set_dab_strengths(g_source ? FixMul(m.penetration, L) : m.penetration,
                      o_source ? FixMul(m.concentration, L) : m.concentration);
    const dab_mask_header mh = dab_mask_header_of(*mask);
    // The mask's whole extent, not clipped to the picture. The store then joins the clipped
    // rectangle of each copy it draws, so wrapped copies can stretch the result across the
    // picture.
    rect = Rect{int16_t(v - mh.centre_row), int16_t(h - mh.centre_column), int16_t(v - mh.centre_row + mh.rows),
                int16_t(h - mh.centre_column + mh.columns)};
    const uint8_t replay = st.replay;
    st.replay = 1;
    store_wrapped(*mask, int16_t(h), int16_t(v), target, 1, &rect);
    st.replay = replay;
    return rect;
}

// The union of the extents of all loaded masks, over every size, angle and phase, measured from
// the dab's centre. A mask of 7 rows centred on row 3 covers -3 to 4. With no masks the result is
// an empty rectangle at zero.
Rect brush_extent_rect() {
    const dab_set_state& sets = dab_sets();
    Rect r{0, 0, 0, 0};
    bool first = true;
    for (int e = 0; sets.dab_set && e < sets.dab_set_count; ++e) {
        const dab_phase_set* set = sets.dab_set[e];
        if (!set) continue;
        const int n = std::min<int>(set->phases, kMaxDabPhases);
        for (int i = 0; i < n * n; ++i) {
            if (!set->masks[i] || !*set->masks[i]) continue;
            const dab_mask_header mh = dab_mask_header_of(*set->masks[i]);
            const Rect b{int16_t(-mh.centre_row), int16_t(-mh.centre_column), int16_t(mh.rows - mh.centre_row),
                         int16_t(mh.columns - mh.centre_column)};
            // The first mask replaces the starting rectangle instead of joining it, so the zero
            // rectangle does not count as part of the brush.
            if (first) r = b;
            else union_rect_into(b, r);
            first = false;
        }
    }
    return r;
}
