/*
 * Reads runs of a repeating grain texture; the two public readers differ only in the sign of the
 * grain position and share one wrapping loop.
 */
#include "brush/kernels/paper_grain.h"

#include <cstring>

namespace {

paper_grain state{1, 1, 1, nullptr, 0, 0};

int32_t wrap(int64_t value, int32_t size) {
    // The remainder takes the sign of the dividend, so -1 with size 64 gives -1 and is moved up to
    // 63.
    int32_t r = int32_t(value % size);
    return r < 0 ? r + size : r;
}

void read_wrapped(const paper_grain& grain, int64_t row, int64_t column, int32_t count, uint8_t* out) {
    if (count < 1) return;
    // A stride below the width also reads as flat, since columns would otherwise run past their
    // row.
    if (!grain.bytes || grain.height < 1 || grain.width < 1 || grain.row_bytes < grain.width) {
        std::memset(out, kFlatGrain, size_t(count));
        return;
    }
    const uint8_t* line = grain.bytes + size_t(wrap(row, grain.height)) * size_t(grain.row_bytes);
    int32_t c = wrap(column, grain.width);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = line[c];
        if (++c == grain.width) c = 0;
    }
}

}  // namespace

paper_grain& current_paper_grain() { return state; }

void reset_paper_grain() { state = paper_grain{1, 1, 1, nullptr, 0, 0}; }

void read_grain_row(const paper_grain& grain, int32_t row, int32_t column, int32_t count,
                    uint8_t* out) {
    // Widened before subtracting, so extreme coordinates cannot overflow.
    read_wrapped(grain, int64_t(row) - grain.offset_row, int64_t(column) - grain.offset_column, count, out);
}

void read_brush_grain_row(const paper_grain& grain, int32_t row, int32_t column, int32_t count,
                          uint8_t* out) {
    read_wrapped(grain, int64_t(row) + grain.offset_row, int64_t(column) + grain.offset_column, count, out);
}
