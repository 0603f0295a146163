/*
 * Keeps one shared colour range and tests pixels against it. Sampling marks hues and widens the
 * saturation and lightness extents, and closing the hue range turns the marks into two ends and a
 * wrap flag. The saturation and lightness tables do not follow the extents by themselves, so they
 * must be rebuilt after a change and before pixels are tested. Hue is tested from the marks.
 */
#include "selection/color_range.h"

#include <algorithm>
#include <cstring>

#include "picture/pixelops/colour_math.h"
#include "selection/selection_setup.h"

namespace {

color_range_state range;

// Each table is 256 bytes, so table 3 starts at byte 768 of the block.
uint8_t* table(int index) {
    Ptr block = selection_setup().colour_range_tables;
    return block ? reinterpret_cast<uint8_t*>(block) + index * 256 : nullptr;
}

struct hls {
    int16_t h, s, l;
};
// Each part is cut to 8 bits, so it can index a 256-byte table without a check.
hls parts(uint32_t pixel) {
    const uint32_t v = rgb_to_hls(pixel);
    return hls{int16_t(v >> 24), int16_t((v >> 16) & 0xFF), int16_t((v >> 8) & 0xFF)};
}

// Low 10 and high 12 set three bytes; low above high leaves the table empty, so nothing passes.
void fill_band(uint8_t* t, int16_t low, int16_t high) {
    std::memset(t, 0, 256);
    low = std::clamp<int16_t>(low, 0, 255);
    high = std::clamp<int16_t>(high, 0, 255);
    if (low <= high) std::memset(t + low, 1, size_t(high - low + 1));
}

}  // namespace

color_range_state& color_range() { return range; }

uint8_t* color_range_hue_marks() { return table(0); }
uint8_t* color_range_saturation_table() { return table(2); }
uint8_t* color_range_lightness_table() { return table(3); }

void start_color_range(uint32_t pixel) {
    uint8_t* marks = color_range_hue_marks();
    if (!marks) return;
    const hls c = parts(pixel);
    range.lightness_low = range.lightness_high = c.l;
    range.saturation_low = range.saturation_high = c.s;
    range.hue_low = range.hue_high = c.h;
    range.hue_wrap = 0;
    std::memset(marks, 0, 256);
    marks[c.h] = 1;
}

void add_color_to_range(uint32_t pixel) {
    uint8_t* marks = color_range_hue_marks();
    if (!marks) return;
    const hls c = parts(pixel);
    // Pure black and white widen lightness only, and a grey widens saturation down to 0 without
    // marking a hue.
    if (c.l > 0 && c.l < 255) {
        if (c.s > 0) marks[c.h] = 1;
        range.saturation_low = std::min(range.saturation_low, c.s);
        range.saturation_high = std::max(range.saturation_high, c.s);
    }
    range.lightness_low = std::min(range.lightness_low, c.l);
    range.lightness_high = std::max(range.lightness_high, c.l);
}

// The hue range is what the longest run of unmarked hues around the circle leaves.
void close_hue_range() {
    // Marks at 10 and 20 leave a longest gap from 21 round to 9, giving 10 to 20 unwrapped. Marks
    // at 5 and 250 leave 6 to 249, giving ends 5 and 250 with wrap 1.
    const uint8_t* marks = color_range_hue_marks();
    if (!marks) return;
    int best_start = -1, best_length = 0;
    int gap_start = -1;
    for (int h = 0; h < 256; ++h) {
        if (!marks[h]) {
            if (gap_start < 0) gap_start = h;
        } else if (gap_start >= 0) {
            if (h - gap_start > best_length) {
                best_start = gap_start;
                best_length = h - gap_start;
            }
            gap_start = -1;
        }
    }
    auto set = [](int low, int high, uint8_t wrap) {
        range.hue_low = int16_t(low);
        range.hue_high = int16_t(high);
        range.hue_wrap = wrap;
    };
    // Hue 255 is marked here, so no gap crosses the end of the circle.
    if (gap_start < 0) {
        if (best_start < 0) set(0, 255, 0);
        else if (best_start > 0) set(best_start - 1, best_start + best_length, 1);
        else set(best_length, 255, 0);
        return;
    }
    // The walk ended in a gap: it goes on from hue 0 to the first marked hue.
    int first = 0;
    // With no hue marked the gap starts at 0 and already counts all 256.
    if (gap_start > 0)
        while (first < 256 && !marks[first]) ++first;
    const int length = 256 - gap_start + first;
    if (length > best_length) {
        best_start = gap_start;
        best_length = length;
    }
    if (best_length >= 256) set(0, 0, 0);
    else if (best_start + best_length >= 256) set(best_start + best_length - 256, best_start - 1, 0);
    else set(best_start - 1, best_start + best_length, 1);
}

void build_color_range_tables() {
    uint8_t* s = color_range_saturation_table();
    uint8_t* l = color_range_lightness_table();
    if (!s || !l) return;
    fill_band(s, range.saturation_low, range.saturation_high);
    fill_band(l, range.lightness_low, range.lightness_high);
}

// The tests follow the sampling rules: black and white pass on lightness alone, greys without a
// hue test.
bool color_in_range(uint32_t pixel) {
    const uint8_t* marks = color_range_hue_marks();
    if (!marks) return false;
    const hls c = parts(pixel);
    if (!color_range_lightness_table()[c.l]) return false;
    if (c.l == 0 || c.l == 255) return true;
    if (!color_range_saturation_table()[c.s]) return false;
    if (c.s == 0) return true;
    return marks[c.h] != 0;
}
