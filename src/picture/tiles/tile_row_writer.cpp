/*
 * Copies picture rows into tiles, one band (a row of tiles) at a time. The first row put in a band
 * stamps or binds its tiles. Binding leaves old pixels inside the picture, so bound_ notes those
 * tiles, written_ notes the rows given, and finish clears the gaps; it must run before the tiles
 * are read.
 */
#include "picture/tiles/tile_row_writer.h"

#include <algorithm>
#include <cstring>

#include "picture/tiles/tile_manager.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Past this many bytes of pixels a picture cannot stay in the caches while it is read, so its
// rows are stored around them: no line is read from memory only to be overwritten.
constexpr int64_t streamed_picture_bytes = int64_t(8) << 20;

void copy_row_part(uint32_t* to, const uint32_t* from, int32_t n, bool stream) {
#if defined(__SSE2__)
    if (stream) {
        int32_t i = 0;
        // _mm_stream_si128 needs a 16-byte aligned destination, so single pixels go first. From an
        // address ending in hex 8, 120 pixels go as 2 singles, 29 groups of four and 2 singles.
        for (; i < n && (reinterpret_cast<uintptr_t>(to + i) & 15); ++i) _mm_stream_si32(reinterpret_cast<int*>(to + i), int(from[i]));
        for (; i + 4 <= n; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        for (; i < n; ++i) _mm_stream_si32(reinterpret_cast<int*>(to + i), int(from[i]));
        return;
    }
#endif
    (void)stream;
    std::memcpy(to, from, size_t(n) * 4);
}

// Streamed stores reach memory before anything else may read the tiles (a page-out).
void drain(bool stream) {
#if defined(__SSE2__)
    if (stream) _mm_sfence();
#endif
    (void)stream;
}

// Two 64-bit words cover a band's 120 rows: row 70 is bit 6 of the second word.
bool row_given(const std::vector<uint64_t>& written, int32_t band, int32_t row) {
    return (written[size_t(band) * 2 + size_t(row / 64)] >> (row % 64)) & 1;
}

}  // namespace

// Without entries map_ stays null, and put_row and finish do nothing. The size is clamped to the
// area of the tiles. A 2048 x 1024 picture is exactly 8 MB and is not streamed; one more row and
// it is.
tile_row_writer::tile_row_writer(tile_map* map, int32_t width, int32_t height)
    : map_(map && map->entries ? map : nullptr),
      width_(std::max(0, std::min(width, map_ ? map_->across * tile_side : 0))),
      height_(std::max(0, std::min(height, map_ ? map_->down * tile_side : 0))),
      stream_(int64_t(width_) * height_ * 4 > streamed_picture_bytes) {
    if (!map_) return;
    bound_.assign(size_t(map_->across) * size_t(map_->down), 0);
    written_.assign(size_t(map_->down) * 2, 0);
}

Handle tile_row_writer::tile(int32_t column, int32_t band) {
    // Getting a buffer may page out a tile just streamed to, so pending stores are drained first.
    drain(stream_);
    tile_map_entry* e = map_entry(map_, column, band);
    if (e->buffer) return e->buffer;
    if (Handle h = bind_tile_for_filling(map_, column, band)) {
        bound_[size_t(band) * size_t(map_->across) + size_t(column)] = 1;
        // What lies outside the picture reads as zero, as in any tile.
        uint32_t* px = tile_data(h);
        // In a picture 250 wide, column 2 holds 10 picture columns, and the other 110 are zeroed
        // in each row.
        const int32_t columns = std::min(tile_side, width_ - column * tile_side);
        const int32_t rows = std::min(tile_side, height_ - band * tile_side);
        if (columns < tile_side)
            for (int32_t r = 0; r < rows; ++r) std::memset(px + r * tile_side + columns, 0, size_t(tile_side - columns) * 4);
        if (rows < tile_side) std::memset(px + rows * tile_side, 0, size_t(tile_side - rows) * tile_side * 4);
        return h;
    }
    return access_tile(map_, column, band);  // stored: read back; or out of buffers, told there
}

void tile_row_writer::enter_band(int32_t band) {
    band_ = band;
    for (int32_t c = 0; c < map_->across; ++c) {
        Handle h = map_entry(map_, c, band)->buffer;
        if (h) touch_tile(h);
        else tile(c, band);
    }
}

void tile_row_writer::put_row(int32_t y, const uint32_t* pixels) {
    if (!map_ || y < 0 || y >= height_) return;
    const int32_t band = y / tile_side, row = y % tile_side;
    if (band != band_) enter_band(band);
    for (int32_t c = 0, x = 0; x < width_; ++c, x += tile_side) {
        Handle h = map_entry(map_, c, band)->buffer;
        // A tile can leave memory after its band was entered; tile() gets it again, and if that
        // fails only this part of the row is skipped.
        if (!h && !(h = tile(c, band))) continue;
        copy_row_part(tile_data(h) + row * tile_side, pixels + x, std::min(tile_side, width_ - x), stream_);
        mark_tile_dirty(h);
    }
    written_[size_t(band) * 2 + size_t(row / 64)] |= uint64_t(1) << (row % 64);
}

void tile_row_writer::finish() {
    if (!map_) return;
    drain(stream_);
    for (int32_t band = 0; band < map_->down; ++band) {
        const int32_t rows = std::min(tile_side, height_ - band * tile_side);
        for (int32_t c = 0; c < map_->across; ++c) {
            uint8_t& bound = bound_[size_t(band) * size_t(map_->across) + size_t(c)];
            if (!bound) continue;
            bound = 0;
            Handle h = nullptr;
            const int32_t columns = std::min(tile_side, width_ - c * tile_side);
            for (int32_t r = 0; r < rows; ++r) {
                // A tile whose rows were all given is passed over without being brought back into
                // memory.
                if (row_given(written_, band, r)) continue;
                if (!h && !(h = access_tile(map_, c, band))) break;
                std::memset(tile_data(h) + r * tile_side, 0, size_t(columns) * 4);
                mark_tile_dirty(h);
            }
        }
    }
    // Makes the destructor's call and any later put_row do nothing.
    map_ = nullptr;
}
