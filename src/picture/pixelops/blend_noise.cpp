/*
 * Fills and clears the shared noise ring; draws above 21845 are repeated, since folding them back
 * would favour some values.
 */
#include "picture/pixelops/blend_noise.h"

#include "base/random.h"

BlendNoiseState blend_noise_ring = {};

void init_blend_noise() {
    BlendNoiseState& s = blend_noise_ring;
    for (int i = 0; i < kBlendNoiseSize; ++i) {
        uint32_t r;
        do {
            r = random_word() & 0x7FFF;
        } while (r > 21845);
        s.ring[i] = r + 5461;
    }
    s.cursor = 0;
}

void reset_blend_noise() {
    blend_noise_ring = {};
}
