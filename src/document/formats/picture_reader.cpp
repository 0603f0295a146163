/*
 * Copies bytes out of memory, zeroing what lies past the end, and pads a picture's unread rows
 * with white.
 */
#include "document/formats/picture_reader.h"

#include <algorithm>

bool memory_source::read(void* destination, int32_t n) {
    if (n <= 0) return true;
    int32_t have = std::min(n, size - at);
    if (have > 0) std::memcpy(destination, data + at, size_t(have));
    else have = 0;
    at += have;
    if (have < n) {
        std::memset(static_cast<uint8_t*>(destination) + have, 0, size_t(n - have));
        ran_short = true;
        return false;
    }
    return true;
}

// The caller's row buffer is overwritten and must hold width pixels.
void fill_rows_white(picture_sink& sink, int16_t from, int16_t height, int16_t width, uint32_t* row) {
    std::fill(row, row + width, 0xFFFFFFFFu);
    for (int32_t y = from; y < height; ++y) sink.put_row(int16_t(y), row);
}
