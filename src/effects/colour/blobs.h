#pragma once
// Blobs: round blobs of random size and place, each pushing the picture round it outward and
// filled with a varied current colour, the clipboard image or the clone source; region edges
// are supersampled. The seed is drawn afresh at each run and is not recorded.
#include <cstdint>

#include "effects/effect_frame.h"
#include "script/handler.h"

constexpr uint16_t blobs_command_id = 60;

struct blobs_settings {
    int16_t n = 40;
    float min_size = 50.0f, max_size = 70.0f;
    int16_t subsample = 4;
    int16_t method = 2;  // 1 the clipboard image, 2 colour, 3 the clone source
};
blobs_settings& blobs_state();
int32_t& blobs_seed();  // the seed of the last run
void reset_blobs();

struct blob_record {
    float cx, cy, q, r2;
    uint32_t colour;
};
// The blobs of a rectangle from the seed, in order.
void make_blobs(blob_record* blobs, int16_t n, const Rect& rect, float min_size, float max_size, int32_t seed);

struct blob_hit {
    int32_t index;  // -1: outside every blob
    Fixed fx, fy;   // the source position, 16.16
};
// Walks the blobs from (x, y): inside one, its index and the place in a source of the given
// size (16.16 as floats) fitted to the blob's square; else the point pushed toward each
// centre in turn, and the image before the command is sampled there.
blob_hit locate_blob(const blob_record* blobs, int16_t n, double x, double y, float source_w, float source_h);

// The pass: false when memory is short or the user cancelled (the change undone). A method
// whose picture is missing becomes 2 in the settings.
bool render_blobs(const effect_area& area, blobs_settings* settings, int32_t seed);
// Esoterics > Blobs (0), play back (1).
void do_blobs(int16_t from_script);
void record_blobs();
bool blobs(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
