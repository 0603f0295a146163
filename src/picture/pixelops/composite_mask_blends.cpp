/*
 * Blends a row into another with a weight taken from one mask byte per pixel, held either in the
 * top byte or in the lowest. Each public function picks a template instance by its flag, and
 * in_noise_runs feeds that instance's loop with matching pieces of both rows and of the noise
 * ring. The ring's cursor is shared with the compositing kernels, so calls here shift their dither
 * and the other way round.
 */
#include "picture/pixelops/composite_mask_blends.h"

#include <algorithm>

#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/composite_clones.h"

namespace {

// body(destination, source, noise, n) over runs that end where the noise ring does, so that
// its loop reads the noise straight through; the shared cursor moves on by count.
template <class Body>
TESSARO_INLINE void in_noise_runs(uint32_t* destination, const uint32_t* source, int32_t count,
                                  Body body) {
    // For a count of 0 or less the loop is skipped and the cursor is written back unchanged.
    BlendNoiseState& ns = blend_noise_ring;
    int32_t cursor = int32_t(ns.cursor);
    for (int32_t done = 0; done < count;) {
        int32_t run = std::min(count - done, kBlendNoiseSize - cursor);
        body(destination + done, source + done, ns.ring + cursor, run);
        done += run;
        cursor += run;
        if (cursor == kBlendNoiseSize) cursor = 0;
    }
    ns.cursor = uint32_t(cursor);
}

template <bool UseDestination>
TESSARO_VECTOR_CLONES void by_mask(uint32_t* destination, const uint32_t* source, int32_t count) {
    in_noise_runs(destination, source, count,
                  [](uint32_t* __restrict d, const uint32_t* __restrict s,
                     const uint32_t* __restrict noise, int32_t n) TESSARO_INLINE_LAMBDA {
                      for (int32_t i = 0; i < n; ++i) {
                          // The mask byte is read before the pixel is overwritten, because it
                          // gives the weight and is also stored in the result.
                          uint32_t keep = (UseDestination ? d[i] : s[i]) & 0xFF000000u;
                          // A mask byte of 0 gives 65535, halved to 32767; 255 gives 65535 - 65535
                          // = 0 and keeps the destination's colour. The difference cannot go below
                          // zero, so the unsigned arithmetic does not wrap.
                          int32_t w = int32_t(65535 - 257 * (keep >> 24)) >> 1;
                          d[i] = colour_detail::blend_rgb(d[i], s[i], w, int32_t(noise[i])) | keep;
                      }
                  });
}

template <bool UseDestination>
TESSARO_VECTOR_CLONES void by_low_mask(uint32_t* destination, const uint32_t* source,
                                       int32_t count) {
    in_noise_runs(destination, source, count,
                  [](uint32_t* __restrict d, const uint32_t* __restrict s,
                     const uint32_t* __restrict noise, int32_t n) TESSARO_INLINE_LAMBDA {
                      for (int32_t i = 0; i < n; ++i) {
                          uint32_t keep = (UseDestination ? d[i] : s[i]) & 0xFFu;
                          int32_t w = int32_t(65535 - 257 * keep) >> 1;
                          int32_t nz = int32_t(noise[i]);
                          // The shift drops the mask and puts the three colour bytes where
                          // blend_rgb works. Shifting back leaves the low byte empty for the kept
                          // mask.
                          uint32_t upper = colour_detail::blend_rgb(d[i] >> 8, s[i] >> 8, w, nz);
                          d[i] = upper << 8 | keep;
                      }
                  });
}

}  // namespace

void blend_row_by_mask(uint32_t* destination, const uint32_t* source, int32_t count,
                       bool use_destination_mask) {
    // The flag is resolved once per row, so the pixel loop has no test on it.
    if (use_destination_mask)
        by_mask<true>(destination, source, count);
    else
        by_mask<false>(destination, source, count);
}

// blend_argb_dithered's top three bytes are the dithered blend of the three upper bytes, so
// the pixels are shifted down one byte and blended as colours.
void blend_row_by_low_mask(uint32_t* destination, const uint32_t* source, int32_t count,
                           bool use_destination_mask) {
    if (use_destination_mask)
        by_low_mask<true>(destination, source, count);
    else
        by_low_mask<false>(destination, source, count);
}
