#pragma once
// Generated papers: a rotated grid of cells, each cell the same threshold pattern ranking its
// points by a profile of their position, on a square paper that repeats without seam.
#include <cstdint>

#include "platform/core/types.h"

struct paper_pattern_params {
    uint16_t type = 1;  // 1 .. 8
    float angle = 0;    // radians; the memory fallback may snap it
    float size = 5;     // cell spacing in pixels
};

using paper_profile = float (*)(float x, float y);
// The profile of a type 1 .. 8; null for any other.
paper_profile paper_profile_for(uint16_t type);

// The paper, a host-order record of S x S values; null when memory runs out even at the
// fallback angles (the angle in `params` then holds the last one tried).
Handle generate_paper_pattern(paper_pattern_params* params, paper_profile profile);

// The same for the make-paper command; message 11 on failure.
Handle make_paper_pattern(float size, float angle, uint16_t type);

// The lattice of a size and angle: a = round(size cos angle), b = round(size sin angle), and
// the paper side S = (a^2 + b^2) / gcd(|a|, |b|).
struct paper_lattice {
    int32_t a, b, n, g, side;
};
paper_lattice paper_lattice_for(float size, float angle);
