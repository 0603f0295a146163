#pragma once
// The paper grain the brush kernels read: the current paper's grain buffer (materials'
// paper_texture.h owns and fills it), its size, stride and grain position. Before a paper is
// loaded the grain is flat (every value kFlatGrain). Main thread only.
#include <cstdint>

constexpr uint8_t kFlatGrain = 128;

struct paper_grain {
    int16_t height;        // grain rows wrap at it
    int16_t width;         // grain columns wrap at it
    int32_t row_bytes;     // stride of `bytes`
    const uint8_t* bytes;  // height rows of row_bytes; null = flat
    int16_t offset_row;    // the grain position
    int16_t offset_column;
};

paper_grain& current_paper_grain();
// Back to the flat grain.
void reset_paper_grain();

// The effects' read: count grain values of picture row `row` from column `column` on, the
// grain position subtracted and wrapped into the paper; none when count < 1.
void read_grain_row(const paper_grain& grain, int32_t row, int32_t column, int32_t count,
                    uint8_t* out);
// The brushes' read (the wet layer's diffusion, like the dab stores): the grain position added,
// so that a non-zero position moves brush grain and effect grain in opposite directions.
void read_brush_grain_row(const paper_grain& grain, int32_t row, int32_t column, int32_t count,
                          uint8_t* out);
