/*
 * Builds the kernels that composite one row of pixels over another, and the table that turns a
 * method number and variant into a kernel. A kernel reads the opacity from composite_state once
 * and passes the row to its method's run. There weight makes W from the mask bytes and the
 * opacity, the method supplies a target colour, and blend_toward or blend_toward_where joins the
 * two; density, dissolve and difference have loops of their own. The opacity must therefore be
 * stored before a kernel is called. The dithering loops advance one shared noise cursor, so the
 * order of calls affects the exact pixels.
 */
#include "picture/pixelops/composite_kernels.h"

#include <algorithm>
#include <array>

#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/composite_clones.h"
#include "picture/pixelops/density_tables.h"
#include "base/random.h"

// The kernel starts as a callable function rather than null, so a caller can invoke it before the
// first select without a test.
CompositeState composite_state = {composite_row_nothing, 0};

// Resets the kernel and opacity alone. The noise cursor and the random generator keep their
// positions, so dithered or dissolved rows after a reset need not repeat earlier ones.
void reset_composite_state() {
    composite_state = {composite_row_nothing, 0};
}

void composite_row_nothing(uint32_t*, const uint32_t*, int16_t) {}

namespace {

constexpr uint32_t kMaskByte = 0xFF000000u;
constexpr uint32_t kColour = 0x00FFFFFFu;

// Source factor A and destination factor B of the weight.
enum class Own { none, coverage, mask };   // none, 255 - s, s
enum class Dest { none, mask, unmasked };  // none, d, 255 - d

// The factor 257 stretches a single mask byte over the full 16 bits, since 255 x 257 = 65535. A
// source mask byte of 64 under Own::coverage gives 191 x 257 = 49087; with a destination mask byte
// of 128 as second factor it gives 191 x 128 = 24448. Two factors reach at most 255 x 255 = 65025.
template <Own A, Dest B>
TESSARO_INLINE uint32_t product(uint32_t d, uint32_t s) {
    uint32_t a = A == Own::coverage ? 255 - (s >> 24) : s >> 24;
    uint32_t b = B == Dest::mask ? d >> 24 : 255 - (d >> 24);
    if constexpr (A != Own::none && B != Dest::none)
        return a * b;
    else if constexpr (A != Own::none)
        return a * 257;
    else
        return b * 257;
}

// W of one pixel, 0..65535.
template <Own A, Dest B, bool Op>
TESSARO_INLINE uint32_t weight(uint32_t d, uint32_t s, uint32_t op) {
    // The order of the cases matters: with no factor there is no product to scale, so the opacity
    // itself is W. In the scaled case the largest product, 65535 x 65535, still fits an unsigned
    // 32-bit value, but not a signed one. It gives 65534, so a kernel with opacity does not quite
    // reach full weight even at 65535.
    if constexpr (A == Own::none && B == Dest::none)
        return op;
    else if constexpr (Op)
        return (product<A, B>(d, s) * op) >> 16;
    else
        return product<A, B>(d, s);
}

TESSARO_INLINE uint32_t with_mask_of(uint32_t colour, uint32_t d) {
    return (colour & kColour) | (d & kMaskByte);
}

// The dithered blend of every pixel toward its target: d = blend_rgb_dithered(d, T, W) with
// d's mask byte put back. The noise ring is read in runs up to its end so that the inner loop
// is a plain loop over arrays.
template <Own A, Dest B, bool Op, class Target>
TESSARO_INLINE void blend_toward(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t op,
                                 Target target) {
    // The cursor is kept in a local during the row and stored once at the end. It has to lie
    // within the ring on entry, and one noise value is used up per pixel, even where W is 0.
    BlendNoiseState& ns = blend_noise_ring;
    int32_t cursor = int32_t(ns.cursor);
    for (int32_t done = 0; done < count;) {
        // A run stops at the end of the row or of the ring, whichever comes first. With 3 values
        // left in the ring and 10 pixels to do, the first run is 3 pixels and the next starts
        // again at the ring's first value.
        int32_t run = std::min(count - done, kBlendNoiseSize - cursor);
        const uint32_t* __restrict noise = ns.ring + cursor;
        // The __restrict pointers promise the compiler that the written row overlaps neither the
        // source nor the noise within a run. A caller that passes overlapping rows breaks that
        // promise, and the result is undefined.
        uint32_t* __restrict d = dst + done;
        const uint32_t* __restrict s = src + done;
        for (int32_t i = 0; i < run; ++i) {
            uint32_t dp = d[i], sp = s[i];
            // blend_rgb is given W halved, 0..32767, unlike blend_rgb_dithered, which is given the
            // 16-bit W.
            int32_t w = int32_t(weight<A, B, Op>(dp, sp, op) >> 1);
            // The target gets the pixel's index from the start of the call, not of the run.
            // Converted relies on this to look up its chunk buffer after the noise ring has
            // wrapped.
            uint32_t t = target(dp, sp, done + i);
            d[i] = colour_detail::blend_rgb(dp, t, w, int32_t(noise[i])) | (dp & kMaskByte);
        }
        done += run;
        cursor += run;
        // Wrapping here leaves the stored cursor below kBlendNoiseSize, ready for the next row.
        if (cursor == kBlendNoiseSize) cursor = 0;
    }
    ns.cursor = uint32_t(cursor);
}

// The same for kernels that blend only some pixels: a pixel left alone takes no noise.
template <Own A, Dest B, bool Op, class Test, class Target>
TESSARO_INLINE void blend_toward_where(uint32_t* dst, const uint32_t* src, int32_t count,
                                       uint32_t op, Test test, Target target) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t dp = dst[i], sp = src[i];
        // The test comes before the blend because the noise is drawn per blended pixel. Skipped
        // pixels would otherwise shift the dither of those after them, which is also why this loop
        // cannot take its noise in runs.
        if (!test(dp, sp, i)) continue;
        uint16_t w = uint16_t(weight<A, B, Op>(dp, sp, op));
        // The mask byte is put back with an OR, so the blend has to return bits 24-31 clear.
        dst[i] = blend_rgb_dithered(dp, target(dp, sp, i), w) | (dp & kMaskByte);
    }
}

// A colour from a function of each channel pair (destination, source).
template <class F>
TESSARO_INLINE uint32_t per_channel(uint32_t d, uint32_t s, F f) {
    // f receives plain 0..255 values and must return the same range. Nothing is clamped, so a
    // negative or larger result would spill into the neighbouring channels.
    auto ch = [](uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); };
    return uint32_t(f(ch(d, 16), ch(s, 16))) << 16 | uint32_t(f(ch(d, 8), ch(s, 8))) << 8 |
           uint32_t(f(ch(d, 0), ch(s, 0)));
}

// The methods. Each has run<A, B, Op>(destination, source, count > 0, opacity).

struct Normal {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        // Without factors or opacity the colour is copied directly and the noise cursor does not
        // move, in contrast to the blended variants.
        if constexpr (!Op && A == Own::none && B == Dest::none) {
            for (int32_t i = 0; i < n; ++i) dst[i] = with_mask_of(src[i], dst[i]);
        } else {
            blend_toward<A, B, Op>(dst, src, n, op,
                                   [](uint32_t, uint32_t s, int32_t) { return s; });
        }
    }
};

// Methods whose target is a function of the two pixels.
template <class F>
struct Channelwise {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        // F is a stateless type made afresh for the call, so the channel function is known at
        // compile time and can be inlined into the row loop.
        blend_toward<A, B, Op>(dst, src, n, op,
                               [](uint32_t d, uint32_t s, int32_t)
                                   TESSARO_INLINE_LAMBDA { return per_channel(d, s, F{}); });
    }
};

// x / 255 for 0 <= x <= 65534, without a division.
TESSARO_INLINE uint32_t div255(uint32_t x) {
    // The added x >> 8 corrects for dividing by 256 in place of 255: 254 gives 0, 255 gives 1 and
    // 65025 gives 255. The bound is strict, since 65535 would give 256 where the quotient is 257.
    return (x + 1 + (x >> 8)) >> 8;
}
// One of two values by a condition, without a branch. The side not taken may hold anything.
TESSARO_INLINE int32_t pick(bool first, int32_t a, int32_t b) {
    // The mask is all ones when the condition holds and zero otherwise. Both values are computed
    // before the call, so each must be free of undefined behaviour even when it is thrown away.
    int32_t m = -int32_t(first);
    return (a & m) | (b & ~m);
}

// Divides by 256 through the shift, not by 255, so 255 with 255 gives 254 and the result never
// exceeds either input.
struct MultiplyF {
    TESSARO_INLINE int32_t operator()(int32_t d, int32_t s) const { return (s * d) >> 8; }
};
struct ScreenF {
    TESSARO_INLINE int32_t operator()(int32_t d, int32_t s) const {
        // The product is at most 65025, inside div255's range. A source of 0 returns d unchanged
        // and a source of 255 gives 255.
        return 255 - int32_t(div255(uint32_t((255 - s) * (255 - d))));
    }
};
struct OverlayF {
    TESSARO_INLINE int32_t operator()(int32_t d, int32_t s) const {
        // The destination picks the side. The taken product stays in div255's range: at most 2 x
        // 255 x 127 = 64770 below 128, and 255 x 255 = 65025 from 128 up. The other side can
        // exceed it, as with 255 x 511 at d = 0 and s = 0, but pick discards that value.
        return pick(d < 128, int32_t(div255(uint32_t(2 * s * d))),
                    255 - int32_t(div255(uint32_t((255 - s) * (511 - 2 * d)))));
    }
};
// d + (s - 128) x / 510 truncated toward zero: |n| / 510 = (|n| / 2) / 255, the sign put back.
struct SoftLightF {
    TESSARO_INLINE int32_t operator()(int32_t d, int32_t s) const {
        // A source below 128 darkens in proportion to d, one above brightens in proportion to the
        // room left, 255 - d, and 128 changes nothing. The shift is by at most a quarter of that
        // amount or so, which keeps the result within 0..255 without a clamp.
        int32_t n = (s - 128) * pick(s < 128, d, 255 - d);
        // The sign is all ones for a negative n, and (n ^ sign) - sign then gives the absolute
        // value; the same step on q restores the sign. For s = 0 and d = 200, n is -25600, half
        // its size is 12800, q is 50 and the result is 150.
        int32_t sign = n >> 31;
        int32_t q = int32_t(div255(uint32_t((n ^ sign) - sign) >> 1));
        return d + ((q ^ sign) - sign);
    }
};
// Overlay with the two pixels exchanged: here the source picks the side, and the same bounds hold
// for the taken product.
struct HardLightF {
    TESSARO_INLINE int32_t operator()(int32_t d, int32_t s) const {
        return pick(s < 128, int32_t(div255(uint32_t(2 * s * d))),
                    255 - int32_t(div255(uint32_t((511 - 2 * s) * (255 - d)))));
    }
};
struct DarkenF {
    TESSARO_INLINE int32_t operator()(int32_t d, int32_t s) const { return std::min(s, d); }
};
struct LightenF {
    TESSARO_INLINE int32_t operator()(int32_t d, int32_t s) const { return std::max(s, d); }
};

using Multiply = Channelwise<MultiplyF>;
using Screen = Channelwise<ScreenF>;
using Overlay = Channelwise<OverlayF>;
using SoftLight = Channelwise<SoftLightF>;
using HardLight = Channelwise<HardLightF>;
using Darken = Channelwise<DarkenF>;
using Lighten = Channelwise<LightenF>;

struct Invert {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        // The source's colour is not used; its mask byte still counts in the weight. The
        // complement also flips the destination's mask byte, which blend_toward replaces with the
        // old one.
        blend_toward<A, B, Op>(dst, src, n, op, [](uint32_t d, uint32_t, int32_t) { return ~d; });
    }
};

// Methods through a colour space: both rows are converted in chunks, the named bytes of the
// source's conversion are combined with the rest of the destination's, and the result is
// converted back and blended. C gives the conversions and combine(source, destination).
constexpr int32_t kChunk = 256;

template <class C>
struct Converted {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        // Fixed stack buffers of 1 KB each avoid an allocation per row. A row of 600 pixels is
        // done as 256, 256 and 88.
        uint32_t cs[kChunk], cd[kChunk];
        for (int32_t at = 0; at < n; at += kChunk) {
            int32_t m = std::min(kChunk, n - at);
            C::forward(src + at, cs, m);
            // The destination chunk is converted before any of it is blended, so the targets come
            // from its old colours.
            C::forward(dst + at, cd, m);
            for (int32_t i = 0; i < m; ++i) cs[i] = C::combine(cs[i], cd[i]);
            // Converts in place, so every back function has to accept the same array as input and
            // output.
            C::back(cs, cs, m);
            blend_toward<A, B, Op>(dst + at, src + at, m, op,
                                   [&cs](uint32_t, uint32_t, int32_t i) { return cs[i]; });
        }
    }
};

struct Hls {
    static void forward(const uint32_t* in, uint32_t* out, int32_t n) {
        rgb_to_hls_row(in, out, n);
    }
    static void back(const uint32_t* in, uint32_t* out, int32_t n) { hls_to_rgb_row(in, out, n); }
};
struct Hsv {
    static void forward(const uint32_t* in, uint32_t* out, int32_t n) {
        rgb_to_hsv_row(in, out, n);
    }
    static void back(const uint32_t* in, uint32_t* out, int32_t n) { hsv_to_rgb_row(in, out, n); }
};

// Packed hue 24-31, saturation 16-23, lightness or value 8-15.
struct HlsColourC : Hls {
    // The source comes first here, the reverse of the channel functions. For s = 0x10203000 and d
    // = 0x40506000 the result is 0x10206000: the source's hue and saturation at the destination's
    // lightness.
    static uint32_t combine(uint32_t s, uint32_t d) { return (s & 0xFFFF0000u) | (d & 0xFFFFu); }
};
struct HlsPseudocolourC : Hls {
    static uint32_t combine(uint32_t s, uint32_t d) {
        // The shift moves the source's lightness byte into the hue position, so light and dark in
        // the source become different hues. For s = 0x10203000 and d = 0x40506000 the result is
        // 0x30506000.
        return ((s & 0xFF00u) << 16) | (d & 0x00FFFFFFu);
    }
};
struct HsvHueC : Hsv {
    static uint32_t combine(uint32_t s, uint32_t d) {
        return (s & 0xFF000000u) | (d & 0x00FFFFFFu);
    }
};
struct HsvColourC : Hsv {
    static uint32_t combine(uint32_t s, uint32_t d) { return (s & 0xFFFF0000u) | (d & 0xFFFFu); }
};
struct HsvValueC : Hsv {
    static uint32_t combine(uint32_t s, uint32_t d) { return (s & 0xFF00u) | (d & 0xFFFF00FFu); }
};

using HlsColour = Converted<HlsColourC>;
using HlsPseudocolour = Converted<HlsPseudocolourC>;
using HsvHue = Converted<HsvHueC>;
using HsvColour = Converted<HsvColourC>;
using HsvValue = Converted<HsvValueC>;

// A grey source (HSV saturation 0) leaves the pixel alone; otherwise the source's saturation
// with the destination's hue and value.
struct HsvSaturation {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        uint32_t cs[kChunk], cd[kChunk];
        for (int32_t at = 0; at < n; at += kChunk) {
            int32_t m = std::min(kChunk, n - at);
            rgb_to_hsv_row(src + at, cs, m);
            rgb_to_hsv_row(dst + at, cd, m);
            bool grey[kChunk];
            for (int32_t i = 0; i < m; ++i) {
                // Greyness is noted per pixel because the test runs only after the whole chunk is
                // converted. Without it a grey source would carry its saturation of 0 over and
                // drain the destination's colour.
                grey[i] = (cs[i] & 0x00FF0000u) == 0;
                cd[i] = (cs[i] & 0x00FF0000u) | (cd[i] & 0xFF00FFFFu);
            }
            hsv_to_rgb_row(cd, cd, m);
            blend_toward_where<A, B, Op>(
                dst + at, src + at, m, op,
                [&grey](uint32_t, uint32_t, int32_t i) { return !grey[i]; },
                [&cd](uint32_t, uint32_t, int32_t i) { return cd[i]; });
        }
    }
};

// A source brighter than the destination (30 red + 59 green + 11 blue) is blended in; any
// other pixel is left alone.
struct Brighter {
    // The weights add up to 100 and are left undivided, so values run to 25500 and no precision is
    // lost before the comparison. Equal brightness counts as not brighter.
    static int32_t luma(uint32_t p) {
        return 30 * int32_t((p >> 16) & 0xFF) + 59 * int32_t((p >> 8) & 0xFF) +
               11 * int32_t(p & 0xFF);
    }
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        blend_toward_where<A, B, Op>(
            dst, src, n, op, [](uint32_t d, uint32_t s, int32_t) { return luma(s) > luma(d); },
            [](uint32_t, uint32_t s, int32_t) { return s; });
    }
};

// Through the density tables, no dithering.
struct Density {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        for (int32_t i = 0; i < n; ++i) {
            uint32_t dp = dst[i], sp = src[i];
            uint16_t w = uint16_t(weight<A, B, Op>(dp, sp, op));
            // table_blend gets the full source pixel and W; no noise is drawn, so the shared
            // cursor stays where it was.
            dst[i] = table_blend(dp, sp, w) | (dp & kMaskByte);
        }
    }
};

// Each pixel draws r = bits 12-27 of the next random state and takes the source colour when
// r <= W.
struct Dissolve {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        for (int32_t i = 0; i < n; ++i) {
            uint32_t dp = dst[i], sp = src[i];
            uint32_t w = weight<A, B, Op>(dp, sp, op);
            // A number is drawn for every pixel, taken or not, so the generator advances by
            // exactly the row's length whatever the masks hold. W 65535 takes every pixel.
            uint32_t r = (uint32_t(random_next()) >> 12) & 0xFFFF;
            if (r <= w) dst[i] = with_mask_of(sp, dp);
        }
    }
};

// |((s_c x W) >> 16) - d_c| per channel, no blend.
struct Difference {
    template <Own A, Dest B, bool Op>
    TESSARO_INLINE static void run(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
        for (int32_t i = 0; i < n; ++i) {
            uint32_t dp = dst[i], sp = src[i];
            int32_t w = int32_t(weight<A, B, Op>(dp, sp, op));
            uint32_t c = per_channel(dp, sp, [w](int32_t d, int32_t s) {
                // W scales the source before the subtraction, so W 0 gives |0 - d| = d and keeps
                // the destination. With s = 100, d = 200 and W = 32768, x is 50 and the result
                // 150.
                int32_t x = (s * w) >> 16;
                return x > d ? x - d : d - x;
            });
            dst[i] = c | (dp & kMaskByte);
        }
    }
};

template <class M, Own A, Dest B, bool Op>
TESSARO_VECTOR_CLONES void kernel(uint32_t* destination, const uint32_t* source, int16_t count) {
    // The run functions count on n > 0, so the guard sits here once for all of them. Instances
    // with Op false are passed the opacity too but do not use it.
    if (count <= 0) return;
    M::template run<A, B, Op>(destination, source, count, composite_state.opacity);
}

}  // namespace

// The default method's kernels are the family's instances under their own names.
#define TESSARO_DEFAULT_KERNEL(name, own, dest, op)                           \
    void name(uint32_t* destination, const uint32_t* source, int16_t count) { \
        kernel<Normal, Own::own, Dest::dest, op>(destination, source, count); \
    }

// The arguments after each name must agree with its suffix, since the selectors choose by name and
// position. The last one decides whether the opacity in composite_state is applied.
TESSARO_DEFAULT_KERNEL(blend_row_normal, coverage, none, false)
TESSARO_DEFAULT_KERNEL(blend_row_where_dest_mask, coverage, mask, false)
TESSARO_DEFAULT_KERNEL(blend_row_where_dest_unmasked, coverage, unmasked, false)
TESSARO_DEFAULT_KERNEL(blend_row_inverted, mask, none, false)
TESSARO_DEFAULT_KERNEL(blend_row_inverted_where_dest_mask, mask, mask, false)
TESSARO_DEFAULT_KERNEL(blend_row_inverted_where_dest_unmasked, mask, unmasked, false)
TESSARO_DEFAULT_KERNEL(blend_row_plain, none, none, false)
TESSARO_DEFAULT_KERNEL(blend_row_plain_where_dest_mask, none, mask, false)
TESSARO_DEFAULT_KERNEL(blend_row_plain_where_dest_unmasked, none, unmasked, false)
TESSARO_DEFAULT_KERNEL(blend_row_normal_opacity, coverage, none, true)
TESSARO_DEFAULT_KERNEL(blend_row_where_dest_mask_opacity, coverage, mask, true)
TESSARO_DEFAULT_KERNEL(blend_row_where_dest_unmasked_opacity, coverage, unmasked, true)
TESSARO_DEFAULT_KERNEL(blend_row_inverted_opacity, mask, none, true)
TESSARO_DEFAULT_KERNEL(blend_row_inverted_where_dest_mask_opacity, mask, mask, true)
TESSARO_DEFAULT_KERNEL(blend_row_inverted_where_dest_unmasked_opacity, mask, unmasked, true)
TESSARO_DEFAULT_KERNEL(blend_row_plain_opacity, none, none, true)
TESSARO_DEFAULT_KERNEL(blend_row_plain_where_dest_mask_opacity, none, mask, true)
TESSARO_DEFAULT_KERNEL(blend_row_plain_where_dest_unmasked_opacity, none, unmasked, true)

#undef TESSARO_DEFAULT_KERNEL

namespace {

using Family = std::array<composite_kernel, 9>;

// The nine variants of a method, all with opacity.
template <class M, bool Op = true>
constexpr Family family() {
    // The position in this list is the variant number minus 1: three destination cases for each
    // own-mask case, in the order that variant_of counts.
    return {
        &kernel<M, Own::coverage, Dest::none, Op>,     &kernel<M, Own::coverage, Dest::mask, Op>,
        &kernel<M, Own::coverage, Dest::unmasked, Op>, &kernel<M, Own::mask, Dest::none, Op>,
        &kernel<M, Own::mask, Dest::mask, Op>,         &kernel<M, Own::mask, Dest::unmasked, Op>,
        &kernel<M, Own::none, Dest::none, Op>,         &kernel<M, Own::none, Dest::mask, Op>,
        &kernel<M, Own::none, Dest::unmasked, Op>};
}

// Value initialisation makes all nine pointers null, which callers read as no kernel.
constexpr Family kNone = {};
constexpr Family kNormalOpacity = {
    blend_row_normal_opacity,
    blend_row_where_dest_mask_opacity,
    blend_row_where_dest_unmasked_opacity,
    blend_row_inverted_opacity,
    blend_row_inverted_where_dest_mask_opacity,
    blend_row_inverted_where_dest_unmasked_opacity,
    blend_row_plain_opacity,
    blend_row_plain_where_dest_mask_opacity,
    blend_row_plain_where_dest_unmasked_opacity,
};

// Indexed directly by method number, so the empty entries must stay to keep later methods in
// place.
constexpr std::array<Family, 25> kMethods = {
    kNormalOpacity,             // 0
    family<Density>(),          // 1
    family<HlsColour>(),        // 2
    family<Invert>(),           // 3
    family<Multiply>(),         // 4
    family<Brighter>(),         // 5
    family<HlsPseudocolour>(),  // 6
    kNone,                      // 7
    kNormalOpacity,             // 8
    family<Dissolve>(),         // 9
    kNone,                      // 10
    family<Multiply>(),         // 11
    family<Screen>(),           // 12
    family<Overlay>(),          // 13
    family<SoftLight>(),        // 14
    family<HardLight>(),        // 15
    kNone,                      // 16
    family<Darken>(),           // 17
    family<Lighten>(),          // 18
    family<Difference>(),       // 19
    kNone,                      // 20
    family<HsvHue>(),           // 21
    family<HsvSaturation>(),    // 22
    family<HsvColour>(),        // 23
    family<HsvValue>(),         // 24
};

}  // namespace

composite_kernel composite_method_kernel(int method, int variant) {
    // Both bounds are checked before the casts to size_t, where a negative number would turn into
    // a huge index.
    if (method < 0 || method >= int(kMethods.size()) || variant < 1 || variant > 9) return nullptr;
    return kMethods[size_t(method)][size_t(variant - 1)];
}

TESSARO_VECTOR_CLONES void blend_row_mask_as_grey(uint32_t* destination, const uint32_t* source,
                                                  int16_t count) {
    // Multiplying by 0x010101 copies the byte into the three colour channels without a carry: 0x80
    // becomes 0x808080.
    for (int32_t i = 0; i < count; ++i)
        destination[i] = (source[i] >> 24) * 0x010101u | (destination[i] & kMaskByte);
}

TESSARO_VECTOR_CLONES void blend_row_mask_as_grey_opacity(uint32_t* destination,
                                                          const uint32_t* source, int16_t count) {
    if (count <= 0) return;
    // With neither factor present W is the opacity alone, so the mask byte serves only as the grey
    // value and does not weaken its own display.
    blend_toward<Own::none, Dest::none, true>(
        destination, source, count, composite_state.opacity,
        [](uint32_t, uint32_t s, int32_t) { return (s >> 24) * 0x010101u; });
}
