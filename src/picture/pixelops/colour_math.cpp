#include "picture/pixelops/colour_math.h"

#include <algorithm>

namespace {

inline int32_t red_of(uint32_t p) {
    return int32_t((p >> 16) & 0xFF);
}
inline int32_t green_of(uint32_t p) {
    return int32_t((p >> 8) & 0xFF);
}
inline int32_t blue_of(uint32_t p) {
    return int32_t(p & 0xFF);
}

inline uint32_t pack_rgb(int32_t r, int32_t g, int32_t b) {
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

inline int32_t cap255(int32_t v) {
    return std::min(v, 255);
}

inline int32_t extrapolate_channel(int32_t a, int32_t b, int32_t w) {
    return std::clamp(a - (((b - a) * w) >> 15), 0, 255);
}

// The pixel bodies, shared by the single calls and the row loops. They have no branches, so
// the row loops vectorise: conditions become all-ones or zero masks, and the six hue sectors
// become sums of step flags.
//
// Divisions by a channel-dependent value go through float: every numerator is below 2^24, so
// the float quotient truncates to the same integer as the integer division (a quotient that
// is not whole lies at least 1/divisor from the next integer, more than the float's rounding
// error).
inline int32_t quotient(int32_t numerator, int32_t divisor) {
    return int32_t(float(numerator) / float(divisor));  // truncates toward zero
}

// All ones when a == b, else 0 (a and b in 0..255).
inline int32_t mask_equal(int32_t a, int32_t b) {
    return ((a ^ b) - 1) >> 31;
}
// All ones when a <= b, else 0 (a and b small).
inline int32_t mask_at_most(int32_t a, int32_t b) {
    return ~((b - a) >> 31);
}
// x, or 1 when x is 0 (x not negative).
inline int32_t nonzero(int32_t x) {
    return x | int32_t(uint32_t(x - 1) >> 31);
}
inline int32_t pick(int32_t mask, int32_t a, int32_t b) {
    return (a & mask) | (b & ~mask);
}

// The conversions back work in 16 bits (every value they form fits), which doubles the
// pixels per vector.
using i16 = int16_t;
using u16 = uint16_t;

// The hue sectors of the conversions back: below 43, 85, 128, 171, 213, and the rest.
struct Sectors {
    i16 s1, s2, s3, s4, s5;  // 1 from sector 1, 2, ... on
    static i16 at_least(i16 h, i16 t) { return i16(u16(t - 1 - h) >> 15); }
    explicit Sectors(i16 h)
        : s1(at_least(h, 43)),
          s2(at_least(h, 85)),
          s3(at_least(h, 128)),
          s4(at_least(h, 171)),
          s5(at_least(h, 213)) {}
    i16 odd() const { return i16((s1 + s2 + s3 + s4 + s5) & 1); }
    // Each sector has one channel moving (y), one at the top (hi) and one at the bottom (lo):
    // red moves in sectors 0 and 3 and is top in 1 and 2; green moves in 2 and 5 and is top
    // in 3 and 4; blue moves in 1 and 4 and is top in 0 and 5.
    uint32_t pack(i16 y, i16 hi, i16 lo) const {
        auto mix = [&](int y_flag, int hi_flag, int lo_flag) {
            return uint32_t(u16((y & -y_flag) | (hi & -hi_flag) | (lo & -lo_flag)));
        };
        return (mix(1 - s1 + s3 - s4, s1 - s3, s4) << 16) |
               (mix(s2 - s3 + s5, s3 - s5, 1 - s2) << 8) |
               mix(s1 - s2 + s4 - s5, 1 - s1 + s5, s2 - s4);
    }
};

inline uint32_t rgb_to_hls_pixel(uint32_t pixel) {
    int32_t r = red_of(pixel), g = green_of(pixel), b = blue_of(pixel);
    int32_t mx = std::max(r, std::max(g, b));
    int32_t mn = std::min(r, std::min(g, b));
    int32_t sum = mx + mn;
    int32_t l = (sum + 1) >> 1;
    int32_t delta = mx - mn;
    // A grey has delta 0, which makes both numerators 0; the divisors stay above 0.
    int32_t s = cap255(quotient(delta * 256, nonzero(pick(mask_at_most(l, 128), sum, 511 - sum))));
    int32_t red_max = mask_equal(r, mx);
    int32_t green_max = mask_equal(g, mx) & ~red_max;
    int32_t num = pick(red_max, 2 * delta + g - b, pick(green_max, 4 * delta + b - r, r - g));
    int32_t h = quotient(num * 256, 6 * nonzero(delta));
    return (uint32_t(h & 0xFF) << 24) | (uint32_t(s) << 16) | (uint32_t(l) << 8) | (pixel >> 24);
}

inline uint32_t hls_to_rgb_pixel(uint32_t hls) {
    i16 h = i16(hls >> 24);
    u16 s = u16((hls >> 16) & 0xFF);
    u16 l = u16((hls >> 8) & 0xFF);
    // Each side of the pick overflows 16 bits only where the other is taken.
    i16 m2 = i16(pick(mask_at_most(l, 128), u16(u16(s + 256) * l) >> 8, s - (u16(s * l) >> 8) + l));
    i16 m1 = i16(2 * l - m2);
    i16 d = i16(m2 - m1);  // 0..254
    m2 = std::min<i16>(m2, 255);
    m1 = std::min<i16>(m1, 255);
    Sectors sec(h);
    // The moving channel: m1 + x, m1 + 2d - x, (sector 2) m1 + ((h - 85) 6d >> 8),
    // m1 + 4d - x, m1 + x - 4d, m1 + 6d - x, with x = 6dh / 255. With p = dh (below 2^16),
    // x = 2p / 85 = 2 (p / 85) + (1 when the remainder is 43 or more).
    u16 p = u16(u16(d) * u16(h));
    u16 q = u16(p / 85);
    i16 x = i16(2 * q + (u16(p - 85 * q) >= 43));
    i16 odd = sec.odd();
    i16 t = i16((x ^ -odd) + odd + d * (2 * sec.s1 + 2 * sec.s3 - 8 * sec.s4 + 10 * sec.s5));
    i16 t2 = i16(u16(u16(h - 85) * u16(6 * d)) >> 8);
    i16 y = std::min<i16>(i16(m1 + pick(-(sec.s2 - sec.s3), t2, t)), 255);
    return sec.pack(y, m2, m1) | ((hls & 0xFF) << 24);
}

inline uint32_t rgb_to_hsv_pixel(uint32_t pixel) {
    int32_t r = red_of(pixel), g = green_of(pixel), b = blue_of(pixel);
    int32_t mx = std::max(r, std::max(g, b));
    int32_t mn = std::min(r, std::min(g, b));
    int32_t delta = mx - mn;
    int32_t s = quotient(delta * 255, nonzero(mx));
    int32_t red_max = mask_equal(r, mx);
    int32_t green_max = mask_equal(g, mx) & ~red_max;
    int32_t num = pick(red_max, g - b, pick(green_max, b - r, r - g));
    int32_t base = (85 & red_max) | (171 & green_max);
    int32_t h = quotient(num * 256, 6 * nonzero(delta)) + base;
    h &= ~mask_equal(delta, 0);  // a grey has hue 0
    return (uint32_t(h & 0xFF) << 24) | (uint32_t(s) << 16) | (uint32_t(mx) << 8) | (pixel >> 24);
}

inline uint32_t hsv_to_rgb_pixel(uint32_t hsv) {
    i16 h = i16(hsv >> 24);
    u16 s = u16((hsv >> 16) & 0xFF);
    u16 v = u16((hsv >> 8) & 0xFF);
    i16 m = i16(u16(s * v) / 255);
    i16 lo = i16(v - m);
    u16 k = u16(6 * m);
    Sectors sec(h);
    // How far into its sector the moving channel has come: h, 85 - h, h - 85, 170 - h,
    // h - 171, 255 - h (at most 42, so f k fits 16 bits).
    i16 odd = sec.odd();
    i16 f = i16((h ^ -odd) + odd + 85 * sec.s1 - 170 * sec.s2 + 255 * sec.s3 - 341 * sec.s4 +
                426 * sec.s5);
    return sec.pack(i16(lo + (u16(u16(f) * k) >> 8)), i16(v), lo) | ((hsv & 0xFF) << 24);
}

}  // namespace

uint32_t extrapolate_rgb(uint32_t a, uint32_t b, uint16_t weight) {
    int32_t w = weight >> 1;
    return pack_rgb(extrapolate_channel(red_of(a), red_of(b), w),
                    extrapolate_channel(green_of(a), green_of(b), w),
                    extrapolate_channel(blue_of(a), blue_of(b), w));
}

uint32_t rgb_to_hls(uint32_t pixel) {
    return rgb_to_hls_pixel(pixel);
}
uint32_t hls_to_rgb(uint32_t hls) {
    return hls_to_rgb_pixel(hls);
}
uint32_t rgb_to_hsv(uint32_t pixel) {
    return rgb_to_hsv_pixel(pixel);
}
uint32_t hsv_to_rgb(uint32_t hsv) {
    return hsv_to_rgb_pixel(hsv);
}

void rgb_to_hsl12(uint32_t colour, hsl12_triple* out) {
    int32_t r = red_of(colour), g = green_of(colour), b = blue_of(colour);
    int32_t mx = std::max({r, g, b});
    int32_t mn = std::min({r, g, b});
    int32_t sum = mx + mn;
    int32_t delta = mx - mn;
    int32_t s = 0, h = 0;
    if (delta != 0) {
        s = std::min((delta * 4096) / (sum < 256 ? sum : 510 - sum), 4095);
        int32_t six = 6 * delta;
        if (r == mx)
            h = (g - b) * 4096 / six + 1365;
        else if (g != mx)
            h = (r - g) * 4096 / six;
        else
            h = (b - r) * 4096 / six - 1365;
    }
    out->hue = uint16_t(h & 4095);
    out->saturation = uint16_t(s);
    out->lightness = uint16_t((sum * 4095 + 255) / 510);
}

uint32_t hsl12_to_rgb(const hsl12_triple& triple) {
    // m2, m1 and k are 16-bit values; the products are formed wide so that components above
    // 4095 cannot overflow.
    int64_t h = triple.hue, s = triple.saturation, l = triple.lightness;
    int16_t m2 = int16_t(l <= 2048 ? ((s + 4096) * l) >> 12 : s - ((s * l) >> 12) + l);
    int16_t m1 = int16_t(2 * l - m2);
    int64_t k = int16_t(6 * (int32_t(m2) - int32_t(m1)));
    int64_t hi = std::min<int64_t>(m2, 4095);
    int64_t lo = std::min<int64_t>(m1, 4095);
    int64_t r, g, b;
    if (h < 683) {
        r = lo + ((k * h) >> 12), g = lo, b = hi;
    } else if (h < 1365) {
        r = hi, g = lo, b = lo + (((1365 - h) * k) >> 12);
    } else if (h < 2048) {
        r = hi, g = lo + (((h - 1365) * k) >> 12), b = lo;
    } else if (h < 2731) {
        r = lo + (((2731 - h) * k) >> 12), g = hi, b = lo;
    } else if (h < 3413) {
        r = lo, g = hi, b = lo + (((h - 2731) * k) >> 12);
    } else {
        r = lo, g = lo + (((4095 - h) * k) >> 12), b = hi;
    }
    return pack_rgb(int32_t((r >> 4) & 0xFF), int32_t((g >> 4) & 0xFF), int32_t((b >> 4) & 0xFF));
}

void rgb_to_hls_row(const uint32_t* in, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = rgb_to_hls_pixel(in[i]);
}
void hls_to_rgb_row(const uint32_t* in, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = hls_to_rgb_pixel(in[i]);
}
void rgb_to_hsv_row(const uint32_t* in, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = rgb_to_hsv_pixel(in[i]);
}
void hsv_to_rgb_row(const uint32_t* in, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = hsv_to_rgb_pixel(in[i]);
}

void blend_rgb_dithered_row(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t count,
                            uint16_t weight) {
    BlendNoiseState& s = blend_noise_ring;
    const int32_t w = weight >> 1;
    int32_t cursor = int32_t(s.cursor);
    // Runs up to the end of the ring, so the inner loop reads the noise straight through.
    for (int32_t done = 0; done < count;) {
        int32_t run = std::min(count - done, kBlendNoiseSize - cursor);
        const uint32_t* noise = s.ring + cursor;
        for (int32_t i = 0; i < run; ++i)
            out[done + i] =
                colour_detail::blend_rgb(a[done + i], b[done + i], w, int32_t(noise[i]));
        done += run;
        cursor += run;
        if (cursor == kBlendNoiseSize) cursor = 0;
    }
    s.cursor = uint32_t(cursor);
}
