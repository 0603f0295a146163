#pragma once
// Wet paint laid onto a span in the density domain.
#include <cstdint>

// For count pixel pairs, dest and src advancing by stride pixels: a zero source pixel leaves
// the destination; else each colour channel becomes back[fwd[dest] + (fwd[src] x w) >> 8] with
// w from the source's fourth byte and the current brush method's wet fringe. The destination's fourth byte
// is kept.
void composite_density_row(uint32_t* dest, const uint32_t* src, int16_t count, int16_t stride);
