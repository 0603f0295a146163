#pragma once
// Pyramid images: one picture at up to ten resolutions, each level half the one before
// (rounded up). A pyramid file ('PYRA') holds a 416-byte big-endian header and the levels as
// raw 120 by 120 tiles; its levels are read only when first needed and stay while the pyramid
// lives. A pyramid built in memory has the source picture as level 0.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/files/file_paths.h"

struct picture;

constexpr int16_t pyramid_most_levels = 10;
constexpr int32_t pyramid_header_bytes = 416;

struct pyramid_level_entry {
    uint16_t height = 0, width = 0;
    uint16_t across = 0, down = 0;  // tiles
    uint32_t offset = 0;            // of the level's first tile; 0xFFFFFFFF in memory
};

struct pyramid_header {
    uint32_t words[2] = {};
    uint16_t levels = 0;
    uint16_t spare = 0;
    uint32_t tile_stride = 0;
    pyramid_level_entry level[pyramid_most_levels];
    uint8_t opaque[256] = {};
    Fixed resolution = 0;  // 0 reads as 300.0
    uint16_t unit = 0;     // 1 per inch, else per centimetre; 0 reads as 1
    uint16_t spare2 = 0;
    uint32_t tail[4] = {};
};

struct pyramid_image {
    int16_t level_count = 0;
    int16_t ref_count = 0;
    picture* levels[pyramid_most_levels] = {};
    uint8_t on_file = 0;
    int16_t file_ref = 0;
    pyramid_header header;
    FSSpec spec{};
};

// The header from its 416 stored bytes and back.
void read_pyramid_header(const uint8_t* bytes, pyramid_header* out);
void write_pyramid_header(const pyramid_header& h, uint8_t* bytes);

// Opens and checks a pyramid file: a level count of 1 to 10, sides of 1 to 32,767, tile counts
// that cover each level and tiles inside the file; else alert 347 with the file name (18 for
// too many open files) and null. The file stays open for the pyramid's life.
pyramid_image* read_pyramid_file(const FSSpec& spec);
// Level 0's size from the header of an open file; false when it cannot be read.
bool read_pyramid_size(int16_t file_ref, int16_t* height, int16_t* width);
// A pyramid of the picture (which becomes level 0 and gains a use) down to the first level
// below 121 pixels both ways; null when memory runs short. Reference count 1.
pyramid_image* build_pyramid(picture* source);
// One level's 16.16 sample at level-0 position (x, y): a 16.16 level blends two levels.
uint32_t sample_pyramid(pyramid_image* p, Fixed x, Fixed y, Fixed level);
// Averages of 2 by 2 blocks of packed pixels, per byte, halves rounding up.
uint32_t average_four_pixels(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Level 0's size as the header gives it (no level read); false without levels.
bool pyramid_size(const void* pyramid, int16_t* height, int16_t* width);
// The open file and every loaded level, for tests.
int16_t pyramid_loaded_levels(const pyramid_image* p);
