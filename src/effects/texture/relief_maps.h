#pragma once
// What surface texture and glass distortion share: the source values their height and
// displacement maps are made of, read one area row at a time with one extra column on the
// right, the scratch map of the area's heights, the one separable running-sum box filter that
// smooths it, and the progress of their own passes.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct picture;
struct tile_map;

enum : int16_t {
    source_grain = 1,
    source_clone_difference = 2,
    source_mask = 3,
    source_luminance = 4,
    source_clone_luminance = 5,
};

// Row buffers for an area `width` wide, each width + 1 long.
struct source_rows {
    int16_t width = 0;
    uint32_t* pixels = nullptr;  // the target's row as read, with the extra column
    uint32_t* clone = nullptr;
    uint8_t* grain = nullptr;
    int32_t* line = nullptr;  // one scratch map row
    source_rows() = default;
    source_rows(const source_rows&) = delete;
    source_rows& operator=(const source_rows&) = delete;
    ~source_rows();
};
// False (nothing held) when memory is short.
bool alloc_source_rows(source_rows* rows, int16_t width);

// The picture row standing for row y of an area: above the top, the last row of a wrapping
// picture, else row 0.
int16_t source_row_of(const picture* p, int32_t y);
// Raw values of row y of the area from `left`: width + 1 of them, the last past the area's
// right edge (at the picture's right edge column 0 of a wrapping picture, else a repeat):
// grain g, the sum of the three channel differences from the clone source, the mask byte,
// the luminance, the clone source's luminance. Other sources leave `raw` as it was. The
// pixels read stay in rows->pixels.
void read_raw_source_row(picture* p, source_rows* rows, int16_t using_value, int32_t y, int16_t left, int16_t* raw);

// The area's scratch map (the target's third layer), made with every tile unless already in use.
struct scratch_heights {
    picture* owner = nullptr;
    bool made = false;
    ~scratch_heights();
};
tile_map* hold_scratch_heights(scratch_heights* s, picture* p, int16_t height, int16_t width);
// Row `row` of the scratch map, `count` values from column 0, with the extra column: past the
// map's right edge column 0 when wrapping, else a repeat; row -1 the last row when wrapping,
// else row 0. Each value's low 16 bits.
void read_scratch_row(tile_map* map, int16_t map_height, int16_t map_width, int32_t row, bool wrap, int32_t* line,
                      int16_t* out);

// Progress of one pass of an effect's own: nothing in preview.
struct pass_progress {
    bool shown = false;
    void start(int16_t message, bool preview);
    // True when the user cancelled.
    bool step(int32_t done, int32_t total);
    void end();
    ~pass_progress() { end(); }
};

enum class box_result : uint8_t { done, cancelled, failed };

// The map of an area from one source, row by row: straight from the source, or after
// smooth_source_map from the smoothed scratch map (values times 64).
struct source_map {
    picture* target = nullptr;
    Rect rect{};
    int16_t using_value = 1;
    bool invert = false;
    int16_t (*value)(int16_t raw, int16_t using_value, bool invert) = nullptr;
    source_rows rows;
    std::vector<int16_t> raw;
    scratch_heights scratch;
    tile_map* map = nullptr;
    bool wrap = false;
    // The width + 1 values of area row i (-1 above the area).
    void read(int32_t i, int16_t* out);
};
// False when memory for its rows is short.
bool open_source_map(source_map* m, picture* target, const Rect& rect, int16_t using_value, bool invert,
                     int16_t (*value)(int16_t, int16_t, bool));
// Every row times 64 into the scratch map (progress `message`), then smoothed by `rounds`
// rounds of `radii`, wrapping when the area is the whole of a wrapping picture.
box_result smooth_source_map(source_map* m, const int16_t* radii, int rounds, int16_t message, bool preview);
// The sum over the rows from `first` of row_sum(row, row above, width) (progress `message`).
using map_row_sum = double (*)(const int16_t* row, const int16_t* above, int16_t count, int16_t mode);
box_result sum_source_map(source_map* m, map_row_sum row_sum, int16_t mode, int32_t first, int16_t message,
                          bool preview, double* sum);
// Every row, then every column, of the map's (0, 0, height, width) replaced by the running
// mean of 2r + 1 values centred on it, for each radius of `radii` in turn (rounds of radius 0
// change nothing). Lines are extended by repeating their end values, or read round from the
// other side when wrapping. Memory short: alert 11 and failed. A cancel ends it at once.
box_result box_blur_map(tile_map* map, int16_t height, int16_t width, const int16_t* radii, int rounds, bool wrap,
                        bool preview);
// The mean of every window of 2r + 1 values of `in` (count + 2r long) into `out` (count).
void box_mean_line(const int32_t* in, int32_t* out, int32_t count, int16_t r);
