#pragma once
// A native file's 'MOSA' section: the tiles of its picture with both outlines, their colours
// and the styles they were laid with, in either stored version.
#include <cstddef>
#include <cstdint>

struct picture;

// Rebuilds the picture's style and tile lists (appended to) from the big-endian section data.
// `position` is the file position of the data, `scale` the loader's progress scale. True when
// the picture may be kept (also after a damaged tile or a section that ends early, the tiles
// read so far kept); false for a first word that is no marker or a cancel.
bool read_mosaic_section(picture* p, const uint8_t* data, size_t length, int32_t position, double scale);
