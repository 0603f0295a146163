#pragma once
// AVI movies, imported into a new frame stack one frame per movie frame.
#include <cstdint>

#include "platform/core/types.h"

struct FSSpec;

// The movie's height, width and frame count (0 each when it does not read); no alert.
void avi_picture_size(const FSSpec& file, int16_t* height, int16_t* width, int32_t* frames);
// A movie's size and frame count for the previews: a frame stack file by its header (the open
// block), an AVI movie by its headers; false when neither reads.
struct file_block;
bool movie_picture_size(const FSSpec& spec, OSType type, file_block* block, int16_t* height, int16_t* width,
                        int32_t* frames);
// Asks for the frame stack file and reads every frame into it. True when the import ran (also
// when it stopped after an alert or a cancel), false when it did not start.
bool import_avi_movie(ConstStr255Param name, int16_t volume);
// One packed bitmap row r (counted from the bottom) of `width` pixels as picture pixels: the
// colour count is held to 256 and to the table's bytes, indices past the table read black.
// False for a depth other than 8, 16 or 24 bits or a bitmap shorter than its rows.
bool dib_row_pixels(const uint8_t* dib, size_t size, int32_t r, int32_t width, uint32_t* out);

// Frame 0 of a movie (a frame stack file or an AVI movie) as a new picture; null when the file
// is not a movie or its first frame does not read.
struct picture* read_movie_first_frame(const FSSpec& spec);
