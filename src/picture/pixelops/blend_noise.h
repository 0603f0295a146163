#pragma once
// The noise ring of the dithered blend: 191 values in 5461..27306, read in turn by every
// dithered blend in the program. The cursor is shared, so the low bits of a blend depend on
// what was blended before it. Main thread only.
#include <cstdint>

constexpr int kBlendNoiseSize = 191;

struct BlendNoiseState {
    uint32_t ring[kBlendNoiseSize];  // all zero until init_blend_noise: a zero noise term
    uint32_t cursor;                 // index of the next value
};
extern BlendNoiseState blend_noise_ring;

// Start-up: fills the ring from random_word and puts the cursor on its first entry.
void init_blend_noise();
// For tests: an all-zero ring with the cursor at the start, as before start-up.
void reset_blend_noise();

// The value under the cursor; the cursor moves on by one, past the last entry to the first.
inline uint32_t next_blend_noise() {
    BlendNoiseState& s = blend_noise_ring;
    uint32_t n = s.ring[s.cursor];
    s.cursor = s.cursor + 1 == kBlendNoiseSize ? 0 : s.cursor + 1;
    return n;
}
