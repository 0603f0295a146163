#pragma once
// The image resampler: one row at a time from a reader to a writer, so that the caller decides
// where rows come from and where they go. Shrinking in both directions averages areas;
// anything else interpolates, with four cubic taps (smooth) or two linear ones. Every byte of
// a pixel, the mask byte included, is resampled as a channel of its own. Memory is a few rows.
#include <cstdint>

#include "platform/core/types.h"

// Fills the row buffer with the next source row (top row first).
using resample_read_row = void (*)(void* context, uint32_t* row);
// Takes the next destination row; 1 stops the work.
using resample_write_row = uint16_t (*)(void* context, const uint32_t* row);

enum : uint16_t {
    resample_done = 0,
    resample_no_memory = 1,
    resample_stopped = 2,      // the writer returned 1
    resample_cancelled = 32768,  // command-period, when check_abort is set
};

// Sizes below 1 write nothing and return resample_done. The writer's result and, with
// check_abort, command-period are tested after every destination row; rows already written
// stay written.
uint16_t resample_image(uint8_t smooth, int16_t source_rows, uint16_t source_columns, int16_t dest_rows,
                        uint16_t dest_columns, resample_read_row read_row, void* read_context,
                        resample_write_row write_row, void* write_context, uint8_t check_abort);

// Grey maps (paper grain): a 22-byte header in host order (width i16 at 2, height i16 at 4,
// u32 offset of the values at 18), then one byte a value, rows of exactly width bytes.
constexpr int32_t grey_map_header_size = 22;

// A new map scaled by `scale` (16.16) with the cubic weights, wrapping in both directions so
// that a seamless map stays seamless. Null when the size does not change, when the map's
// header does not match its block, or when memory runs short (alert 11 when even the tile
// pool could not make room). The old map is never changed.
Handle scale_grey_map(Handle map, Fixed scale);
