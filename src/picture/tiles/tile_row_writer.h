#pragma once
// Whole rows into a tile map, for a picture being filled row by row (the file readers), in
// any order. It gives the tiles what write_tile_row would, faster:
// - a tile that was never stored is bound without clearing it, and whatever rows of it were
//   not written by the end are cleared then (finish), so it still reads as zero there;
// - the tiles of a band of 120 rows are stamped once as the writer enters the band, not for
//   every row;
// - rows of a picture too large for the caches go to memory past them (streaming stores).
// Rows written into the map by other calls meanwhile are not kept in a tile the writer bound.
#include <cstdint>
#include <vector>

#include "picture/tiles/tile_map.h"

class tile_row_writer {
public:
    // The map of a picture `width` x `height`; rows are `width` pixels from column 0.
    tile_row_writer(tile_map* map, int32_t width, int32_t height);
    ~tile_row_writer() { finish(); }
    tile_row_writer(const tile_row_writer&) = delete;
    tile_row_writer& operator=(const tile_row_writer&) = delete;

    void put_row(int32_t y, const uint32_t* pixels);
    // Clears what the tiles bound here were not given; the writer writes nothing after it.
    void finish();

private:
    Handle tile(int32_t column, int32_t band);
    void enter_band(int32_t band);

    tile_map* map_;
    int32_t width_, height_;
    int32_t band_ = -1;              // the band of the last row written
    bool stream_;                    // rows go past the caches
    std::vector<uint8_t> bound_;     // per tile: bound here, uncleared
    std::vector<uint64_t> written_;  // per band: two words, a bit for each row given
};
