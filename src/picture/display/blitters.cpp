/*
 * Each display blitter here is a thin wrapper that hands blit_frame a small per-pixel function.
 * blit_frame does the addressing for them: it finds the starting pixels, walks rows and columns at
 * the zoom step and stores one result per display pixel. The tint members go through tint_blit,
 * which picks a base colour at compile time and lets tint mix the overlay in by the mask byte, the
 * top byte of a source pixel. The overlay colour and preview tables come from the global
 * blitter_state, so they must be set before a blit begins.
 */
#include "picture/display/blitters.h"

#include <array>

#include "picture/pixelops/colour_math.h"
#include "picture/tiles/tile_map.h"

namespace {

constexpr std::array<uint8_t, 256> identity_table() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i);
    return t;
}
constexpr std::array<uint8_t, 256> kIdentity = identity_table();

// The table pointers refer to static storage, so they stay valid for the whole run and nobody has
// to free them.
constexpr BlitterState kStartState = {0x00FF0000u, kIdentity.data(), kIdentity.data(),
                                      kIdentity.data(), kIdentity.data()};

}  // namespace

BlitterState blitter_state = kStartState;

void reset_blitter_state() {
    blitter_state = kStartState;
}

namespace {

// The common frame over N source tiles; convert(sources, offset) makes one display pixel from
// the pixels at `offset` of each source row pointer.
template <int N, class Convert>
inline void blit_frame(const Handle (&tiles)[5], uint32_t* destination, int16_t source_stride,
                       int16_t destination_stride, int16_t step, const Rect* area,
                       Convert convert) {
    // This test comes before the divisions by step below, which a zero step would break.
    if (step < 1) return;
    int32_t rows = (area->bottom - area->top) / step;
    int32_t columns = (area->right - area->left) / step;
    if (rows < 1 || columns < 1) return;
    const uint32_t* sources[N];
    // Only the N tiles in use are turned into pointers, which is why a caller may pass null for
    // the rest.
    for (int k = 0; k < N; ++k)
        sources[k] = tile_data(tiles[k]) + area->top * tile_side + area->left;
    // With a 120-pixel tile, step 2 and an area starting at top 60, left 30, the sources start at
    // pixel 60 x 120 + 30 = 7230 and the destination at 30 x 60 + 15 = 1815.
    uint32_t* out = destination + (area->top / step) * (tile_side / step) + area->left / step;
    for (int32_t r = 0; r < rows; ++r) {
        // Columns are skipped here by c * step, while rows are skipped by the source stride, so
        // the caller's stride must already include the step.
        for (int32_t c = 0; c < columns; ++c) out[c] = convert(sources, c * step);
        for (int k = 0; k < N; ++k) sources[k] += source_stride;
        out += destination_stride;
    }
}

inline uint32_t through_luts(uint32_t p) {
    const BlitterState& s = blitter_state;
    return uint32_t(s.preview_lut_red[(p >> 16) & 0xFF]) << 16 |
           uint32_t(s.preview_lut_green[(p >> 8) & 0xFF]) << 8 |
           uint32_t(s.preview_lut_blue[p & 0xFF]);
}

// Halves all four bytes in one shift. The mask first clears the low bit of the upper three bytes,
// which would otherwise slide into the top of the byte below: 0x01FF03FF becomes 0x007F017F. Two
// such halves add up to at most 254 per byte, so their sum cannot carry.
inline uint32_t half_of(uint32_t p) {
    return (p & 0xFEFEFEFFu) >> 1;
}

// The overlay tint of base colour c by mask byte m.
template <bool High, bool Half>
inline uint32_t tint(uint32_t c, uint32_t m, uint32_t overlay) {
    uint32_t cover = High ? m : 255 - m;  // 255 where the overlay is full
    if (cover == 0) return c;
    if (cover == 255) return Half ? blend_rgb_dithered(c, overlay, 32768) : overlay;
    // Scales 1..254 to a 16-bit weight: times 257 gives 257..65278, and times 129 ends at 32766,
    // just under the even mix used for full cover.
    return blend_rgb_dithered(c, overlay, uint16_t(cover * (Half ? 129 : 257)));
}

enum class Base { lut, self, trace };

// The base is chosen with if constexpr, so src[1] is read only in the trace form, the one that
// sets up two source pointers.
template <Base B, bool High, bool Half>
void tint_blit(const Handle (&tiles)[5], uint32_t* destination, int16_t ss, int16_t ds,
               int16_t step, const Rect* area) {
    const uint32_t overlay = blitter_state.mask_overlay_color;
    constexpr int N = B == Base::trace ? 2 : 1;
    blit_frame<N>(tiles, destination, ss, ds, step, area,
                  [overlay](const uint32_t* const* src, int32_t at) {
                      uint32_t p = src[0][at];
                      uint32_t c;
                      if constexpr (B == Base::lut)
                          c = through_luts(p);
                      else if constexpr (B == Base::self)
                          c = p;
                      else
                          c = half_of(p) + half_of(src[1][at]);
                      // The mask byte is taken from the untouched first source pixel, because the
                      // tables and the half-sum change or drop the top byte of c.
                      return tint<High, Half>(c, p >> 24, overlay);
                  });
}

}  // namespace

#define TESSARO_BLITTER_ARGS                                                                     \
    Handle tile1, Handle tile2, Handle tile3, Handle tile4, Handle tile5, uint32_t *destination, \
        int16_t source_stride, int16_t destination_stride, int16_t step, const Rect *area
// The braces let the five handles initialise the array that blit_frame and tint_blit take by
// reference.
#define TESSARO_TILES \
    { tile1, tile2, tile3, tile4, tile5 }
#define TESSARO_FRAME_ARGS destination, source_stride, destination_stride, step, area

#define TESSARO_TINT_BLITTER(name, base, high, half)                          \
    void name(TESSARO_BLITTER_ARGS) {                                         \
        tint_blit<Base::base, high, half>(TESSARO_TILES, TESSARO_FRAME_ARGS); \
    }

TESSARO_TINT_BLITTER(blit_tile_lut_tint_low, lut, false, false)
TESSARO_TINT_BLITTER(blit_tile_lut_tint_low_half, lut, false, true)
TESSARO_TINT_BLITTER(blit_tile_lut_tint_high, lut, true, false)
TESSARO_TINT_BLITTER(blit_tile_lut_tint_high_half, lut, true, true)
TESSARO_TINT_BLITTER(blit_tile_tint_low, self, false, false)
TESSARO_TINT_BLITTER(blit_tile_tint_low_half, self, false, true)
TESSARO_TINT_BLITTER(blit_tile_tint_high, self, true, false)
TESSARO_TINT_BLITTER(blit_tile_tint_high_half, self, true, true)
TESSARO_TINT_BLITTER(blit_tile_trace_tint_low, trace, false, false)
TESSARO_TINT_BLITTER(blit_tile_trace_tint_low_half, trace, false, true)
TESSARO_TINT_BLITTER(blit_tile_trace_tint_high, trace, true, false)
TESSARO_TINT_BLITTER(blit_tile_trace_tint_high_half, trace, true, true)

#undef TESSARO_TINT_BLITTER

void blit_tile_lut(TESSARO_BLITTER_ARGS) {
    blit_frame<1>(TESSARO_TILES, TESSARO_FRAME_ARGS,
                  [](const uint32_t* const* src, int32_t at) { return through_luts(src[0][at]); });
}

void blit_tile_lut_masked(TESSARO_BLITTER_ARGS) {
    blit_frame<1>(TESSARO_TILES, TESSARO_FRAME_ARGS, [](const uint32_t* const* src, int32_t at) {
        uint32_t p = src[0][at], m = p >> 24;
        uint32_t c = through_luts(p);
        if (m == 0) return c;
        if (m == 255) return p;
        return blend_rgb_dithered(c, p, uint16_t(m * 257));
    });
}

void blit_tile_blend2(TESSARO_BLITTER_ARGS) {
    blit_frame<2>(TESSARO_TILES, TESSARO_FRAME_ARGS, [](const uint32_t* const* src, int32_t at) {
        return half_of(src[0][at]) + half_of(src[1][at]);
    });
}

void blit_tile_blend3(TESSARO_BLITTER_ARGS) {
    blit_frame<3>(TESSARO_TILES, TESSARO_FRAME_ARGS, [](const uint32_t* const* src, int32_t at) {
        // The additions work on whole 32-bit words, so an overflow in one byte would carry into
        // the next colour. The halved first pixel takes up to 127, which leaves 128 per byte for
        // all the further tiles together; the same holds for the four- and five-tile forms.
        return half_of(src[0][at]) + src[1][at] + src[2][at];
    });
}

void blit_tile_blend4(TESSARO_BLITTER_ARGS) {
    blit_frame<4>(TESSARO_TILES, TESSARO_FRAME_ARGS, [](const uint32_t* const* src, int32_t at) {
        return half_of(src[0][at]) + src[1][at] + src[2][at] + src[3][at];
    });
}

void blit_tile_blend5(TESSARO_BLITTER_ARGS) {
    blit_frame<5>(TESSARO_TILES, TESSARO_FRAME_ARGS, [](const uint32_t* const* src, int32_t at) {
        return half_of(src[0][at]) + src[1][at] + src[2][at] + src[3][at] + src[4][at];
    });
}

void blit_tile_mask_grey(TESSARO_BLITTER_ARGS) {
    blit_frame<1>(TESSARO_TILES, TESSARO_FRAME_ARGS, [](const uint32_t* const* src, int32_t at) {
        // Multiplying by 0x010101 copies the mask byte into red, green and blue: 0x80 gives
        // 0x808080.
        return (src[0][at] >> 24) * 0x010101u;
    });
}

void blit_tile_mask_grey_lut(TESSARO_BLITTER_ARGS) {
    const uint8_t* lut = blitter_state.preview_lut_mask;
    blit_frame<1>(TESSARO_TILES, TESSARO_FRAME_ARGS, [lut](const uint32_t* const* src, int32_t at) {
        return uint32_t(lut[src[0][at] >> 24]) * 0x010101u;
    });
}
