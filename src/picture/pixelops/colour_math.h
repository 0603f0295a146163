#pragma once
// Per-pixel colour arithmetic on packed pixels (blue bits 0-7, green 8-15, red 16-23, the
// mask byte 24-31): the dithered blend behind nearly every composite, its undithered
// opposite, and conversions between RGB and hue/lightness/saturation or hue/saturation/value.
//
// Hue circle of every conversion: 0 blue, 85 red, 171 green (12-bit: 0, 1365, 2731), running
// blue, magenta, red, yellow, green, cyan. Packed HLS: hue bits 24-31, saturation 16-23,
// lightness 8-15 and the source pixel's mask byte in 0-7; packed HSV likewise with value in
// place of lightness. The conversions back move bits 0-7 into 24-31 again.
//
// Weights are u16: 0 keeps a, 65535 gives b exactly. Every blend takes one value from the
// shared noise ring (blend_noise.h). Main thread only.
#include <cstdint>

#include "picture/pixelops/blend_noise.h"

namespace colour_detail {

// One channel of the dithered blend: a + ((b - a) * w + n) >> 15, arithmetic shift.
inline uint32_t dither_channel(uint32_t a, uint32_t b, int32_t w, int32_t n, int shift) {
    int32_t ac = int32_t((a >> shift) & 0xFF);
    int32_t bc = int32_t((b >> shift) & 0xFF);
    return uint32_t(ac + (((bc - ac) * w + n) >> 15)) << shift;
}

inline uint32_t blend_rgb(uint32_t a, uint32_t b, int32_t w, int32_t n) {
    return dither_channel(a, b, w, n, 16) | dither_channel(a, b, w, n, 8) |
           dither_channel(a, b, w, n, 0);
}

}  // namespace colour_detail

// a moved toward b by weight/65536 in red, green and blue; mask byte 0.
inline uint32_t blend_rgb_dithered(uint32_t a, uint32_t b, uint16_t weight) {
    int32_t n = int32_t(next_blend_noise());
    return colour_detail::blend_rgb(a, b, weight >> 1, n);
}

// The same for all four bytes, with one noise value for the four.
inline uint32_t blend_argb_dithered(uint32_t a, uint32_t b, uint16_t weight) {
    int32_t n = int32_t(next_blend_noise());
    return colour_detail::blend_rgb(a, b, weight >> 1, n) |
           colour_detail::dither_channel(a, b, weight >> 1, n, 24);
}

// a moved away from b by weight/65536, each channel clamped to 0..255; no noise; mask 0.
uint32_t extrapolate_rgb(uint32_t a, uint32_t b, uint16_t weight);

uint32_t rgb_to_hls(uint32_t pixel);
uint32_t hls_to_rgb(uint32_t hls);
uint32_t rgb_to_hsv(uint32_t pixel);
uint32_t hsv_to_rgb(uint32_t hsv);

// 12-bit hue, saturation, lightness, each 0..4095.
struct hsl12_triple {
    uint16_t hue;
    uint16_t saturation;
    uint16_t lightness;
};
// Bits 24-31 of the colour are ignored.
void rgb_to_hsl12(uint32_t colour, hsl12_triple* out);
// Bits 24-31 of the result are 0. Components above 4095 are out of range; their result is
// some colour, never a fault.
uint32_t hsl12_to_rgb(const hsl12_triple& triple);

// Rows: out[i] = f(in[i]) for count pixels (none when count <= 0); out may be in.
void rgb_to_hls_row(const uint32_t* in, uint32_t* out, int32_t count);
void hls_to_rgb_row(const uint32_t* in, uint32_t* out, int32_t count);
void rgb_to_hsv_row(const uint32_t* in, uint32_t* out, int32_t count);
void hsv_to_rgb_row(const uint32_t* in, uint32_t* out, int32_t count);

// out[i] = blend_rgb_dithered(a[i], b[i], weight) for count pixels, taking the noise values in
// the same order as count single blends would; out may be a or b.
void blend_rgb_dithered_row(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t count,
                            uint16_t weight);
