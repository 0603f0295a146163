#pragma once
// JPEG files read into a document picture, and their picture size.
#include <cstdint>

#include "document/formats/picture_reader.h"

struct FSSpec;
struct picture;
struct file_block;

// The file is open in the shared reader; into_current refills the current document.
picture* read_jpeg(const FSSpec& spec, bool into_current);
// The size in the file's header; the outputs stay untouched when it cannot be read.
void jpeg_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out);
// The decoding itself, from any source into any sink.
decode_outcome decode_jpeg(picture_source& source, picture_sink& sink);
