#include "brush/kernels/row_kernels.h"

#include <algorithm>
#include <bit>

#include "colour/current_colors.h"
#include "picture/pixelops/density_tables.h"

namespace {

row_kernel_state state{{}, 0xFFFFFF, nullptr, 0};

// Which mask byte weighting a member applies: none, the mask byte, or its complement.
enum class mode { plain, fm, fc };
// Where the colour goes: the current colour, the clone source pixel, the paper colour, the
// ramp entry of the destination's mask byte, the ramp entry of the grain.
enum class target { colour, source, paper, ramp_mask, ramp_grain };

constexpr uint32_t kMaskByte = 0xFF000000u;

// The families are inlined into each named kernel so that every clone of it (see MULTI)
// vectorises its own copy.
#define ALWAYS_INLINE inline __attribute__((always_inline))

template <mode M>
inline int32_t factor(uint32_t pixel) {
    int32_t m = int32_t(pixel >> 24);
    return M == mode::fm ? m : 255 - m;
}

ALWAYS_INLINE int32_t channel_toward(int32_t c, int32_t t, int32_t w) {
    return c + (((t - c) * w + 16384) >> 15);
}

ALWAYS_INLINE uint32_t blend(uint32_t p, uint32_t t, int32_t w) {
    int32_t b = channel_toward(int32_t(p & 0xFF), int32_t(t & 0xFF), w);
    int32_t g = channel_toward(int32_t((p >> 8) & 0xFF), int32_t((t >> 8) & 0xFF), w);
    int32_t r = channel_toward(int32_t((p >> 16) & 0xFF), int32_t((t >> 16) & 0xFF), w);
    return (p & kMaskByte) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) |
           uint32_t(b & 0xFF);
}

inline uint32_t colour_of(uint32_t p, uint32_t t) { return (p & kMaskByte) | (t & 0xFFFFFF); }

inline int32_t min_eight_e(int32_t e) { return std::min(8 * e, 255); }

// The colour a pixel moves toward; false when the member has nothing to take it from.
template <target T>
inline bool targets_ready(const row_kernel_state& st, const uint32_t* source) {
    if constexpr (T == target::source) return source != nullptr;
    if constexpr (T == target::ramp_mask || T == target::ramp_grain)
        return st.two_color_ramp != nullptr;
    return true;
}

template <target T>
inline uint32_t target_at(const row_kernel_state& st, uint32_t colour, uint32_t pixel,
                          const uint32_t* source, const uint8_t* grain, int32_t i) {
    if constexpr (T == target::colour) return colour;
    if constexpr (T == target::source) return source[i];
    if constexpr (T == target::paper) return st.paper_color;
    if constexpr (T == target::ramp_mask) return st.two_color_ramp[pixel >> 24];
    if constexpr (T == target::ramp_grain) return st.two_color_ramp[grain[i]];
    return colour;
}

// Runs shorter than this go pixel by pixel.
constexpr int32_t kShortRun = 8;

// The blend members: weight(i, pixel) gives w, or a negative value to leave the pixel.
template <target T, typename Weight>
ALWAYS_INLINE void blend_run(uint32_t* d, const uint8_t* g, const uint32_t* s, int32_t n,
                      Weight weight) {
    const row_kernel_state& st = state;
    if (n < 1 || !targets_ready<T>(st, s)) return;
    const uint32_t colour = current_colors().current_color;
    auto one = [&](int32_t i) {
        uint32_t p = d[i];
        int32_t w = weight(i, p);
        uint32_t blended = blend(p, target_at<T>(st, colour, p, s, g, i), std::max(w, 0));
        d[i] = w < 0 ? p : blended;  // always stored, so the loop vectorises
    };
    if (n < kShortRun) {
        // A small dab's runs are a few pixels: the vector loop's set-up would cost more than
        // the pixels. The empty asm keeps the vectoriser out of this loop.
        for (int32_t i = 0; i < n; ++i) {
            asm("" : "+r"(i));
            one(i);
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) one(i);
}

// The threshold members: where the grain lies at or below the threshold the colour bytes
// become the target's.
template <typename Threshold>
ALWAYS_INLINE void hard_run(uint32_t* d, const uint8_t* g, int32_t n, Threshold threshold) {
    if (n < 1) return;
    const uint32_t colour = current_colors().current_color;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t p = d[i];
        int32_t limit = threshold(i, p);
        d[i] = limit >= 0 && int32_t(g[i]) <= limit ? colour_of(p, colour) : p;
    }
}

// The density members: op(d, D) gives the output-table index of a channel of density d whose
// target density is D; index(i, pixel) gives the per-pixel value op reads, negative to leave
// the pixel.
template <typename PerPixel, typename Op>
ALWAYS_INLINE void density_run(uint32_t* d, int32_t n, PerPixel per_pixel, Op op) {
    if (n < 1) return;
    const int16_t* fwd = density_table();
    const uint8_t* back = density_output_table();
    const uint32_t colour = current_colors().current_color;
    const int32_t D0 = fwd[colour & 0xFF], D1 = fwd[(colour >> 8) & 0xFF],
                  D2 = fwd[(colour >> 16) & 0xFF];
    for (int32_t i = 0; i < n; ++i) {
        uint32_t p = d[i];
        int32_t v = per_pixel(i, p);
        if (v < 0) continue;
        uint32_t b = back[op(int32_t(fwd[p & 0xFF]), D0, v)];
        uint32_t gr = back[op(int32_t(fwd[(p >> 8) & 0xFF]), D1, v)];
        uint32_t r = back[op(int32_t(fwd[(p >> 16) & 0xFF]), D2, v)];
        d[i] = (p & kMaskByte) | (r << 16) | (gr << 8) | b;
    }
}

inline int32_t density_add(int32_t d, int32_t D, int32_t v) { return d + ((D * v) >> 16); }

// ---- The member families --------------------------------------------------------------

template <mode M, target T, bool CloneFlat>
ALWAYS_INLINE void flat(uint32_t* d, const uint8_t*, const uint8_t* g, const uint32_t* s, int32_t n) {
    const dab_strength_forms& f = state.dab_strengths;
    const int32_t Oc = f.Oc, O257 = f.O257, O16447 = f.O16447;
    blend_run<T>(d, g, s, n, [=](int32_t, uint32_t p) {
        if constexpr (M == mode::plain) return Oc >> 1;
        else if constexpr (CloneFlat) return (factor<M>(p) * O16447 + 64) >> 7;
        else return (O257 * factor<M>(p)) >> 1;
    });
}

template <mode M, target T>
ALWAYS_INLINE void soft(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t* s, int32_t n) {
    const dab_strength_forms& f = state.dab_strengths;
    const int32_t O16447 = f.O16447, O516 = f.O516;
    blend_run<T>(d, g, s, n, [=](int32_t i, uint32_t p) {
        // At most 32766 (O16447 <= 16447), so it stays a signed 16-bit value.
        if constexpr (M == mode::plain) return (k[i] * O16447 + 64) >> 7;
        else return (factor<M>(p) * k[i] * O516 + 512) >> 10;
    });
}

template <mode M>
ALWAYS_INLINE void grain_only(uint32_t* d, const uint8_t*, const uint8_t* g, const uint32_t* s, int32_t n) {
    const dab_strength_forms& f = state.dab_strengths;
    const int32_t O16447 = f.O16447, O516 = f.O516;
    blend_run<target::colour>(d, g, s, n, [=](int32_t i, uint32_t p) {
        if constexpr (M == mode::plain) return (g[i] * O16447 + 64) >> 7;
        else return (factor<M>(p) * g[i] * O516 + 512) >> 10;
    });
}

template <mode M, target T>
ALWAYS_INLINE void soft_grain(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t* s, int32_t n) {
    const dab_strength_forms& f = state.dab_strengths;
    const int32_t O516 = f.O516;
    const uint32_t O257 = uint32_t(f.O257);
    blend_run<T>(d, g, s, n, [=](int32_t i, uint32_t p) {
        if constexpr (M == mode::plain) return (k[i] * O516 * g[i] + 512) >> 10;
        else
            return int32_t((uint32_t(factor<M>(p)) * k[i] * g[i] * O257) >> 17);
    });
}

// e of the grain-cut members: how far the dab's depth reaches below the grain.
template <mode M>
inline int32_t grain_cut_e(const dab_strength_forms& f, int32_t k, int32_t g, uint32_t p) {
    if constexpr (M == mode::plain) return ((k * f.Gc) >> 16) - (g >> 3);
    else return ((factor<M>(p) * k * f.G257) >> 16) - (g >> 3);
}

template <mode M, target T>
ALWAYS_INLINE void grain_cut(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t* s, int32_t n) {
    const dab_strength_forms f = state.dab_strengths;
    blend_run<T>(d, g, s, n, [=](int32_t i, uint32_t p) {
        int32_t e = grain_cut_e<M>(f, k[i], g[i], p);
        return e > 0 ? (min_eight_e(e) * f.O257) >> 1 : -1;
    });
}

// Threshold of the hard members; negative where a frisket member leaves the pixel.
template <mode M>
inline int32_t hard_threshold(const dab_strength_forms& f, int32_t k, uint32_t p) {
    if constexpr (M == mode::plain) return (k * f.Gc) >> 13;
    else {
        int32_t m = factor<M>(p);
        return m > 0 ? (m * k * f.G257) >> 13 : -1;
    }
}

template <mode M>
ALWAYS_INLINE void grain_hard(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t*, int32_t n) {
    const dab_strength_forms f = state.dab_strengths;
    hard_run(d, g, n, [=](int32_t i, uint32_t p) { return hard_threshold<M>(f, k[i], p); });
}

template <mode M>
ALWAYS_INLINE void soft_density(uint32_t* d, const uint8_t* k, const uint8_t*, const uint32_t*, int32_t n) {
    const dab_strength_forms& f = state.dab_strengths;
    const uint32_t Oc = uint32_t(f.Oc), O258 = uint32_t(f.O258);
    density_run(
        d, n,
        [=](int32_t i, uint32_t p) {
            if constexpr (M == mode::plain) return int32_t((Oc * k[i] * 257u) >> 16);
            else return int32_t((uint32_t(factor<M>(p)) * O258 * k[i]) >> 8);
        },
        density_add);
}

template <mode M>
ALWAYS_INLINE void soft_grain_density(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t*,
                        int32_t n) {
    const dab_strength_forms& f = state.dab_strengths;
    const uint32_t O258 = uint32_t(f.O258), O257 = uint32_t(f.O257);
    density_run(
        d, n,
        [=](int32_t i, uint32_t p) {
            if constexpr (M == mode::plain) return int32_t((O258 * k[i] * g[i]) >> 8);
            else return int32_t((uint32_t(factor<M>(p)) * O257 * k[i] * g[i]) >> 16);
        },
        density_add);
}

template <mode M>
ALWAYS_INLINE void grain_cut_density(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t*,
                       int32_t n) {
    const dab_strength_forms f = state.dab_strengths;
    density_run(
        d, n,
        [=](int32_t i, uint32_t p) {
            int32_t e = grain_cut_e<M>(f, k[i], g[i], p);
            return e > 0 ? (min_eight_e(e) * f.O257) & 0xFFFF : -1;
        },
        density_add);
}

template <mode M>
ALWAYS_INLINE void depth_density(uint32_t* d, const uint8_t* k, const uint8_t*, const uint32_t*, int32_t n) {
    const dab_strength_forms f = state.dab_strengths;
    density_run(
        d, n,
        [=](int32_t i, uint32_t p) {
            int32_t e;
            if constexpr (M == mode::plain) e = (k[i] * f.Gc) >> 16;
            else e = (factor<M>(p) * k[i] * f.G257) >> 16;
            return e > 0 ? (min_eight_e(e) * f.O257) & 0xFFFF : -1;
        },
        density_add);
}

template <mode M>
ALWAYS_INLINE void bleach(uint32_t* d, const uint8_t* k, const uint8_t*, const uint32_t*, int32_t n) {
    const uint32_t Oc = uint32_t(state.dab_strengths.Oc);
    density_run(
        d, n,
        [=](int32_t i, uint32_t p) {
            if constexpr (M == mode::plain) return int32_t((Oc * k[i] * 257u) >> 16);
            else {
                uint32_t m = uint32_t(factor<M>(p));
                return m > 0 ? int32_t((m * k[i] * Oc) >> 16) : -1;
            }
        },
        [](int32_t dd, int32_t, int32_t v) { return (dd * (65535 - v)) >> 16; });
}

template <mode M>
ALWAYS_INLINE void darken(uint32_t* d, const uint8_t* k, const uint8_t*, const uint32_t*, int32_t n) {
    const uint32_t Oc = uint32_t(state.dab_strengths.Oc);
    density_run(
        d, n,
        [=](int32_t i, uint32_t p) {
            if constexpr (M == mode::plain) return int32_t((Oc * k[i] * 257u) >> 17);
            else return int32_t((uint32_t(factor<M>(p)) * k[i] * Oc) >> 17);
        },
        [](int32_t dd, int32_t, int32_t half_v) { return (dd * (32768 + half_v)) >> 15; });
}

template <mode M>
ALWAYS_INLINE void grain_hard_density(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t*,
                        int32_t n) {
    const dab_strength_forms f = state.dab_strengths;
    density_run(
        d, n,
        [=](int32_t i, uint32_t p) {
            int32_t limit = hard_threshold<M>(f, k[i], p);
            return limit >= 0 && int32_t(g[i]) <= limit ? f.Oc : -1;
        },
        density_add);
}

// ---- Wet paint --------------------------------------------------------------------------

// The new top byte of a wet pixel (old top byte o, 0 for a pixel without paint). Flags are
// 0 or 1 in 32 bits (not bool) so that the loop around it vectorises.
inline uint32_t wet_top(uint32_t o, uint32_t k, uint32_t empty, uint32_t wet_state) {
    const uint32_t k_odd = k & 1, lower = k < o ? 1u : 0u, higher = k > o ? 1u : 0u;
    const uint32_t take_k = empty | ((o & 1) ? k_odd & lower : k_odd | higher);
    return ((take_k ? k : o) & ~2u) | wet_state;
}

enum class wet_rule { w22, w23, w24 };

// The wet members go in blocks of pixels, in passes: the density table reads, the arithmetic
// over the whole block (which vectorises), then the output table reads and the stores.
constexpr int32_t kWetBlock = 64;

struct wet_scratch {
    int32_t density[3][kWetBlock];  // per channel: the pixel's density, then the new one
    uint32_t top[kWetBlock];        // the new top byte in bits 24-31; bit 0 set: the pixel is left
    int32_t coverage[kWetBlock], grain[kWetBlock];  // widened once, so the arithmetic runs 8 wide
};

// Byte offsets of blue, green and red within a pixel in memory.
constexpr int kChannelByte[3] = {std::endian::native == std::endian::little ? 0 : 3,
                                 std::endian::native == std::endian::little ? 1 : 2,
                                 std::endian::native == std::endian::little ? 2 : 1};

// The new densities of the three channels of one pixel (coverage k, grain g, frisket factor m)
// from their densities c0..c2, in place.
template <mode M, wet_rule R>
ALWAYS_INLINE void wet_densities(int32_t& c0, int32_t& c1, int32_t& c2, uint32_t k, int32_t g, int32_t m,
                                 const dab_strength_forms& f, int32_t D0, int32_t D1, int32_t D2) {
    const int32_t d0 = c0, d1 = c1, d2 = c2;
    if constexpr (R == wet_rule::w22) {
        int32_t w, s;
        if constexpr (M == mode::plain) {
            w = f.Oc >> 1;
            s = (f.Oc * f.G257) >> 16;
        } else {
            w = (f.Oc * m) / 510;
            s = ((f.Oc >> 8) * f.G258 * m) >> 16;
        }
        const int32_t v = int32_t(uint16_t((s * (g - 128) + 65536) >> 8));
        auto mix = [=](int32_t dd, int32_t DD) { return ((dd + (((DD - dd) * w + 16384) >> 15)) * v) >> 8; };
        c0 = mix(d0, D0), c1 = mix(d1, D1), c2 = mix(d2, D2);
    } else if constexpr (R == wet_rule::w23) {
        int32_t v;
        if constexpr (M == mode::plain) v = int32_t((uint32_t(f.Oc) * k * 257u) >> 16);
        else v = int32_t((uint32_t(m) * k * uint32_t(f.Oc)) >> 16);
        // |dd| <= 32768 and 65535 - v <= 65535: the product and the rounding fit 32 bits.
        auto thin = [=](int32_t dd) { return (dd * (65535 - v) + 32768) >> 16; };
        c0 = thin(d0), c1 = thin(d1), c2 = thin(d2);
    } else {
        const int32_t h = int32_t(uint16_t(((g - 128) * f.G257 + 65536) >> 8));
        int32_t u;
        if constexpr (M == mode::plain) u = (h * f.Oc) >> 16;
        else u = (h * m * f.O257) >> 16;
        c0 = d0 + ((u * D0) >> 8), c1 = d1 + ((u * D1) >> 8), c2 = d2 + ((u * D2) >> 8);
    }
}

template <mode M, wet_rule R>
ALWAYS_INLINE void wet_block(wet_scratch& x, uint32_t* d, const uint8_t* k, const uint8_t* g,
                             const uint32_t* canvas, int32_t n, const int16_t* fwd, const uint8_t* back,
                             const dab_strength_forms& f, uint32_t wet_state, const int32_t (&D)[3]) {
    // The channel bytes straight from memory; pixels without paint (0) take the density of
    // 255 in the next pass.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* at = bytes + 4 * i;
        // Plain loads beat the vectoriser's emulated gathers here; the empty asm keeps it out.
        asm("" : "+r"(at));
        x.density[0][i] = fwd[at[kChannelByte[0]]];
        x.density[1][i] = fwd[at[kChannelByte[1]]];
        x.density[2][i] = fwd[at[kChannelByte[2]]];
    }
    for (int32_t i = 0; i < n; ++i) x.coverage[i] = k[i];
    if constexpr (R != wet_rule::w23)
        for (int32_t i = 0; i < n; ++i) x.grain[i] = g[i];
    const int32_t D0 = D[0], D1 = D[1], D2 = D[2], white = fwd[255];
    const int32_t* __restrict kk = x.coverage;
    const int32_t* __restrict gg = x.grain;
    int32_t* __restrict c0 = x.density[0];
    int32_t* __restrict c1 = x.density[1];
    int32_t* __restrict c2 = x.density[2];
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t empty = d[i] == 0 ? 1u : 0u;
        const uint32_t p = d[i] | (0u - empty);  // no paint reads as 0xFFFFFFFF
        int32_t m = 255;
        uint32_t skip = 0;
        if constexpr (M != mode::plain) {
            m = factor<M>(canvas[i]);
            skip = m == 0 ? 1u : 0u;
        }
        if constexpr (R == wet_rule::w23) skip |= empty;
        x.top[i] = (wet_top(p >> 24, uint32_t(kk[i]), empty, wet_state) << 24) | skip;
        if (empty) c0[i] = white, c1[i] = white, c2[i] = white;
        wet_densities<M, R>(c0[i], c1[i], c2[i], uint32_t(kk[i]), R == wet_rule::w23 ? 0 : gg[i], m, f, D0, D1,
                            D2);
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t top = x.top[i];
        const uint32_t result = (top & kMaskByte) | (uint32_t(back[c2[i]]) << 16) |
                                (uint32_t(back[c1[i]]) << 8) | uint32_t(back[c0[i]]);
        d[i] = (top & 1) ? d[i] : result;
    }
}

// Short runs pixel by pixel: the block passes cost more than they save there.
constexpr int32_t kWetShortRun = 8;

template <mode M, wet_rule R>
ALWAYS_INLINE void wet_short(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t* canvas, int32_t n,
                             const int16_t* fwd, const uint8_t* back, const dab_strength_forms& f,
                             uint32_t wet_state, const int32_t (&D)[3]) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t old = d[i];
        const uint32_t empty = old == 0 ? 1u : 0u;
        if (R == wet_rule::w23 && empty) continue;
        int32_t m = 255;
        if constexpr (M != mode::plain) {
            m = factor<M>(canvas[i]);
            if (m == 0) continue;
        }
        const uint32_t p = old | (0u - empty);
        int32_t c0 = fwd[p & 0xFF], c1 = fwd[(p >> 8) & 0xFF], c2 = fwd[(p >> 16) & 0xFF];
        wet_densities<M, R>(c0, c1, c2, k[i], R == wet_rule::w23 ? 0 : int32_t(g[i]), m, f, D[0], D[1], D[2]);
        d[i] = (wet_top(p >> 24, k[i], empty, wet_state) << 24) | (uint32_t(back[c2]) << 16) |
               (uint32_t(back[c1]) << 8) | uint32_t(back[c0]);
    }
}

// Method 22's plain rule gives each output channel as a function of the channel's old value
// and the grain byte alone, once the opacity, grain strength, colour and density tables are
// fixed: within a stroke that uses them long enough, the whole function is tabled, three
// lookups a pixel in place of six and the arithmetic between them.
struct wet_22_table {
    bool armed = false;  // a stroke runs: the density tables hold still
    bool built = false;
    const int16_t* fwd = nullptr;
    const uint8_t* back = nullptr;
    uint32_t colour = 0;
    int32_t Oc = -1, G257 = -1;
    uint32_t pending = 0;                 // pixels painted with these inputs before the table
    uint8_t channel[3][256 * 256] = {};   // [blue, green, red][old value << 8 | grain]
};
wet_22_table wet_22_tables;

// The pixels a set of inputs paints the plain way before its table is made: about what
// making it costs.
constexpr uint32_t kWetTablePixels = 1u << 16;

// True when the table holds the function of these inputs, making it once they have painted
// enough.
bool wet_22_table_ready(const int16_t* fwd, const uint8_t* back, uint32_t colour, const dab_strength_forms& f,
                        int32_t n) {
    wet_22_table& t = wet_22_tables;
    if (!t.armed) return false;
    colour &= 0xFFFFFF;
    if (t.fwd != fwd || t.back != back || t.colour != colour || t.Oc != f.Oc || t.G257 != f.G257) {
        t.fwd = fwd, t.back = back, t.colour = colour, t.Oc = f.Oc, t.G257 = f.G257;
        t.built = false;
        t.pending = 0;
    }
    if (t.built) return true;
    if (t.pending >= kWetTablePixels) return false;  // these inputs cannot be tabled
    t.pending += uint32_t(n);
    if (t.pending < kWetTablePixels) return false;
    const int32_t w = f.Oc >> 1, s = (f.Oc * f.G257) >> 16;
    int32_t v[256], v_most = 0;
    for (int32_t g = 0; g < 256; ++g) {
        v[g] = int32_t(uint16_t((s * (g - 128) + 65536) >> 8));
        v_most = std::max(v_most, v[g]);
    }
    int32_t mixed[3][256];
    for (int ch = 0; ch < 3; ++ch) {
        const int32_t D = fwd[(colour >> (8 * ch)) & 0xFF];
        for (int32_t c = 0; c < 256; ++c) {
            const int32_t d = fwd[c], d1 = d + (((D - d) * w + 16384) >> 15);
            // The table reads every value and grain pairing, painted or not: only tables
            // whose every index lies within the output table are made.
            if (d1 < 0 || ((int64_t(d1) * v_most) >> 8) >= kDensityOutputEntries) {
                t.pending = UINT32_MAX;
                return false;
            }
            mixed[ch][c] = d1;
        }
    }
    for (int ch = 0; ch < 3; ++ch)
        for (int32_t c = 0; c < 256; ++c) {
            const int32_t d1 = mixed[ch][c];
            uint8_t* out = t.channel[ch] + (c << 8);
            for (int32_t g = 0; g < 256; ++g) out[g] = back[(d1 * v[g]) >> 8];
        }
    t.built = true;
    return true;
}

// In blocks: the table reads pixel by pixel, then the top bytes over the block (which
// vectorises).
ALWAYS_INLINE void wet_22_from_table(uint32_t* d, const uint8_t* k, const uint8_t* g, int32_t n, uint32_t wet_state) {
    const uint8_t* b = wet_22_tables.channel[0];
    const uint8_t* gr = wet_22_tables.channel[1];
    const uint8_t* r = wet_22_tables.channel[2];
    uint32_t colours[kWetBlock];
    for (int32_t at = 0; at < n; at += kWetBlock) {
        uint32_t* __restrict dd = d + at;
        const uint8_t* kk = k + at;
        const uint8_t* gg = g + at;
        const int32_t m = std::min(n - at, kWetBlock);
        for (int32_t i = 0; i < m; ++i) {
            uint32_t p = dd[i];
            asm("" : "+r"(p));  // plain loads, not the vectoriser's emulated gathers
            p |= 0u - (p == 0 ? 1u : 0u);  // no paint reads as 0xFFFFFFFF
            const uint32_t gi = gg[i];
            colours[i] = (uint32_t(r[((p >> 8) & 0xFF00) | gi]) << 16) | (uint32_t(gr[(p & 0xFF00) | gi]) << 8) |
                         uint32_t(b[((p << 8) & 0xFF00) | gi]);
        }
        for (int32_t i = 0; i < m; ++i) {
            const uint32_t old = dd[i];
            const uint32_t empty = old == 0 ? 1u : 0u;
            const uint32_t top = empty ? 0xFFu : old >> 24;
            dd[i] = (wet_top(top, kk[i], empty, wet_state) << 24) | colours[i];
        }
    }
}

template <mode M, wet_rule R>
ALWAYS_INLINE void wet(uint32_t* d, const uint8_t* k, const uint8_t* g, const uint32_t* canvas, int32_t n) {
    if (n < 1) return;
    if (M != mode::plain && !canvas) return;
    if (R != wet_rule::w23 && !g) return;  // these rules weigh by the grain
    const dab_strength_forms f = state.dab_strengths;
    const uint32_t wet_state = state.wet_state & 2u;
    const int16_t* fwd = density_table();
    const uint8_t* back = density_output_table();
    const uint32_t colour = current_colors().current_color;
    if constexpr (M == mode::plain && R == wet_rule::w22) {
        if (wet_22_table_ready(fwd, back, colour, f, n)) {
            wet_22_from_table(d, k, g, n, wet_state);
            return;
        }
    }
    const int32_t D[3] = {fwd[colour & 0xFF], fwd[(colour >> 8) & 0xFF], fwd[(colour >> 16) & 0xFF]};
    if (n < kWetShortRun) {
        wet_short<M, R>(d, k, g, canvas, n, fwd, back, f, wet_state, D);
        return;
    }
    wet_scratch x;
    for (int32_t at = 0; at < n; at += kWetBlock)
        wet_block<M, R>(x, d + at, k + at, g ? g + at : nullptr, canvas ? canvas + at : nullptr,
                        std::min(n - at, kWetBlock), fwd, back, f, wet_state, D);
}

// ---- Mask members -----------------------------------------------------------------------

inline uint32_t mask_toward(uint32_t p, int32_t t, int32_t w) {
    int32_t m = channel_toward(int32_t(p >> 24), t, w);
    return (p & 0xFFFFFFu) | (uint32_t(m & 0xFF) << 24);
}

template <typename Weight>
ALWAYS_INLINE void mask_run(uint32_t* d, int32_t n, Weight weight) {
    if (n < 1) return;
    const int32_t t = int32_t(current_colors().current_color & 0xFF);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t p = d[i];
        int32_t w = weight(i);
        uint32_t moved = mask_toward(p, t, std::max(w, 0));
        d[i] = w < 0 ? p : moved;
    }
}

}  // namespace

row_kernel_state& row_kernels() { return state; }

void reset_row_kernels() {
    state = row_kernel_state{{}, 0xFFFFFF, nullptr, 0};
    arm_kernel_tables(false);
}

void arm_kernel_tables(bool on) {
    wet_22_table& t = wet_22_tables;
    t.armed = on;
    t.built = false;
    t.fwd = nullptr;
    t.pending = 0;
}

void set_dab_strengths(Fixed grain_strength, Fixed opacity) {
    auto forms = [](Fixed v, int32_t& x16447, int32_t& x516, int32_t& clamped, int32_t& x258,
                    int32_t& x257, int32_t& raw) {
        v = std::clamp<Fixed>(v, 0, 0x10000);
        auto scaled = [v](int32_t k) { return int32_t((int64_t(v) * k + 32768) >> 16); };
        x16447 = scaled(16447);
        x516 = scaled(516);
        clamped = std::min<Fixed>(v, 65535);
        x258 = scaled(258);
        x257 = scaled(257);
        raw = v;
    };
    dab_strength_forms& f = state.dab_strengths;
    forms(grain_strength, f.G16447, f.G516, f.Gc, f.G258, f.G257, f.G);
    forms(opacity, f.O16447, f.O516, f.Oc, f.O258, f.O257, f.O);
}

#define MULTI __attribute__((target_clones("avx2", "default")))
#define KERNEL_ARGS                                                                 \
    uint32_t *destination, const uint8_t *coverage, const uint8_t *grain,          \
        const uint32_t *source, int32_t count
#define CALL_ARGS destination, coverage, grain, source, count
#define KERNEL_SET(name, impl, ...)                                                       \
    MULTI void name(KERNEL_ARGS) { impl<mode::plain __VA_OPT__(, ) __VA_ARGS__>(CALL_ARGS); } \
    MULTI void name##_fm(KERNEL_ARGS) { impl<mode::fm __VA_OPT__(, ) __VA_ARGS__>(CALL_ARGS); } \
    MULTI void name##_fc(KERNEL_ARGS) { impl<mode::fc __VA_OPT__(, ) __VA_ARGS__>(CALL_ARGS); }

KERNEL_SET(row_flat, flat, target::colour, false)
KERNEL_SET(row_soft, soft, target::colour)
KERNEL_SET(row_soft_density, soft_density)
KERNEL_SET(row_grain, grain_only)
KERNEL_SET(row_soft_grain, soft_grain, target::colour)
KERNEL_SET(row_soft_grain_density, soft_grain_density)
KERNEL_SET(row_grain_hard, grain_hard)
KERNEL_SET(row_grain_cut, grain_cut, target::colour)
KERNEL_SET(row_grain_cut_density, grain_cut_density)
KERNEL_SET(row_depth_density, depth_density)
KERNEL_SET(row_clone_soft, soft, target::source)
KERNEL_SET(row_clone_soft_grain, soft_grain, target::source)
KERNEL_SET(row_clone_flat, flat, target::source, true)
KERNEL_SET(row_clone_grain_cut, grain_cut, target::source)
KERNEL_SET(row_paper, soft, target::paper)
KERNEL_SET(row_ramp_by_mask, soft, target::ramp_mask)
KERNEL_SET(row_bleach, bleach)
KERNEL_SET(row_darken, darken)
KERNEL_SET(row_grain_hard_density, grain_hard_density)
KERNEL_SET(row_wet_22, wet, wet_rule::w22)
KERNEL_SET(row_wet_23, wet, wet_rule::w23)
KERNEL_SET(row_wet_24, wet, wet_rule::w24)
KERNEL_SET(row_ramp_by_grain, soft, target::ramp_grain)

MULTI void mask_row_flat(KERNEL_ARGS) {
    (void)coverage, (void)grain, (void)source;
    const int32_t w = state.dab_strengths.Oc >> 1;
    mask_run(destination, count, [=](int32_t) { return w; });
}

MULTI void mask_row_soft(KERNEL_ARGS) {
    (void)grain, (void)source;
    const int32_t O16447 = state.dab_strengths.O16447;
    mask_run(destination, count, [=](int32_t i) { return (coverage[i] * O16447 + 64) >> 7; });
}

MULTI void mask_row_soft_grain(KERNEL_ARGS) {
    (void)source;
    const int32_t O516 = state.dab_strengths.O516;
    mask_run(destination, count,
             [=](int32_t i) { return (O516 * coverage[i] * grain[i] + 512) >> 10; });
}

MULTI void mask_row_grain_cut(KERNEL_ARGS) {
    (void)source;
    const dab_strength_forms f = state.dab_strengths;
    mask_run(destination, count, [=](int32_t i) {
        int32_t e = ((f.Gc * coverage[i]) >> 16) - (grain[i] >> 3);
        return e > 0 ? (min_eight_e(e) * f.O257) >> 1 : -1;
    });
}

MULTI void mask_row_grain_hard(KERNEL_ARGS) {
    (void)source;
    if (count < 1) return;
    const int32_t Gc = state.dab_strengths.Gc;
    const uint32_t t = current_colors().current_color & 0xFF;
    for (int32_t i = 0; i < count; ++i)
        if (int32_t(grain[i]) <= ((Gc * coverage[i]) >> 13))
            destination[i] = (destination[i] & 0xFFFFFFu) | (t << 24);
}

MULTI void mask_row_max(KERNEL_ARGS) {
    (void)grain, (void)source;
    if (count < 1) return;
    const int32_t O = state.dab_strengths.O;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t m = std::max<uint32_t>(destination[i] >> 24, uint32_t((coverage[i] * O) >> 16));
        destination[i] = (destination[i] & 0xFFFFFFu) | (m << 24);
    }
}
