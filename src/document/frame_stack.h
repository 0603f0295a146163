#pragma once
// Movie frame stacks: what the display and the new-picture commands use of them.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

// The record a picture's movie_frames points to.
struct movie_frame_stack {
    Str255 name{};                       // length-prefixed
    int16_t frame_count = 0;
    int16_t current_frame = 0;
    int16_t onion_layers = 0;            // frames the onion skin shows, the current one included
    picture* earlier_frames[4] = {};     // the frames before the current one, in order,
                                         // already weighted for counts 3 to 5
};

// Makes a frame stack of `frames` frames of the new-picture settings and opens it; false when
// it was not made. Frame-stack files are not written yet: always false.
bool new_frame_stack(int16_t width, int16_t height, double resolution, int16_t width_unit, int16_t height_unit,
                     int16_t resolution_unit, uint32_t paper_colour, int16_t frames);
