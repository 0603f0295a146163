#pragma once
// The paper grain the brush kernels read: the current paper's 8-bit grain tile, its size and
// its position. Until the paper library sets one, the grain is flat (every value
// kFlatGrain). Main thread only.
#include <cstdint>

constexpr uint8_t kFlatGrain = 128;

struct paper_grain {
    int16_t height;        // grain rows wrap at it
    int16_t width;         // grain columns wrap at it
    int16_t row_bytes;     // stride of `bytes`
    const uint8_t* bytes;  // height rows of row_bytes; null = flat
    int16_t offset_row;    // the grain position, added before wrapping
    int16_t offset_column;
};

paper_grain& current_paper_grain();
// Back to the flat grain.
void reset_paper_grain();

// count grain values of picture row `row` from column `column` on, the grain position added
// and wrapped into the tile; none when count < 1.
void read_grain_row(const paper_grain& grain, int32_t row, int32_t column, int32_t count,
                    uint8_t* out);
