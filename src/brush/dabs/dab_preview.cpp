/*
 * Renders one dab at phase zero as plain bytes and paints it, inverted, into the middle of a
 * 32-bit pixel area. draw_dab_preview prepares the ring table, has build_dab_bitmap sample the
 * shape through dab_coverage_grid, then copies the bytes out and frees the bitmap. For a non-zero
 * angle the pen's inverse matrix must already be set.
 */
#include "brush/dabs/dab_preview.h"

#include <algorithm>

#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_tables.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"

// The caller owns the returned block and frees it with DisposePtr. The output values are written
// only on success.
Ptr build_dab_bitmap(Fixed size, Fixed angle, const pen_block& pen, const uint8_t* ring_table,
                     int16_t* rows, int16_t* columns, int16_t* column_offset,
                     int16_t* row_offset, int16_t row_limit, int16_t column_limit) {
    if (size <= 0 || row_limit < 1 || column_limit < 1 || !build_dab_tables()) return nullptr;
    const int32_t side = 2 * (size >> 16) + 4;
    const int32_t c = std::min<int32_t>(side, column_limit);
    const int32_t r = std::min<int32_t>(side, row_limit);
    Ptr bitmap = NewPtr(Size(int64_t(r) * c));
    if (!bitmap) return nullptr;
    // The limits crop around the centre and do not rescale. Size 10 wants a side of 24; with a
    // column limit of 16, x0 is -0.8 and the column offset -8.
    const Fixed x0 = FixDiv(-((c / 2) << 16), size);
    const Fixed y0 = FixDiv(-((r / 2) << 16), size);
    if (pen.pen_flags & (pen_single_pixel | pen_bristle_dab)) {
        // Only computed and captured dabs have a shape to sample here.
        std::fill(bitmap, bitmap + int64_t(r) * c, 0);
    } else {
        dab_coverage_grid(reinterpret_cast<uint8_t*>(bitmap), r, c, x0, y0, size, angle, pen,
                          ring_table);
    }
    *rows = int16_t(r);
    *columns = int16_t(c);
    *column_offset = int16_t(-(c / 2));
    *row_offset = int16_t(-(r / 2));
    return bitmap;
}

int16_t draw_dab_preview(Fixed size, Fixed angle, const pen_block& pen, uint32_t* pixels,
                         int16_t height, int16_t width, int32_t row_bytes) {
    // row_bytes may be larger than the pixels need, so rows are reached by byte arithmetic below.
    if (!pixels || height < 1 || width < 1 || row_bytes < width * 4) return 0;
    uint8_t ring[kRingTableEntries];
    const uint8_t* ring_table = nullptr;
    if (pen.brush_tip == 5) {
        fill_ring_table(ring, 6.0);
        ring_table = ring;
    }
    int16_t rows, columns, column_offset, row_offset;
    Ptr bitmap = build_dab_bitmap(size, angle, pen, ring_table, &rows, &columns, &column_offset,
                                  &row_offset, height, width);
    if (!bitmap) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(bitmap);
    const int32_t top = height / 2 + row_offset, left = width / 2 + column_offset;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t y = top + row;
        if (y < 0 || y >= height) continue;
        uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(pixels) +
                                                     int64_t(y) * row_bytes);
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t x = left + column;
            if (x < 0 || x >= width) continue;
            uint32_t m = 255u - bytes[row * columns + column];
            // The multiplication repeats the byte four times, so byte order does not matter:
            // coverage 55 gives 200, stored as 0xC8C8C8C8.
            line[x] = m * 0x01010101u;
        }
    }
    DisposePtr(bitmap);
    return 0;
}
