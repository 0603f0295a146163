// What the readers' fuzz targets leave out: the document road, file blocks and the start-up
// state. The decoders never call them.
#include <cstdlib>

#include "document/document_setup.h"
#include "document/formats/picture_reader.h"
#include "picture/tiles/tile_manager.h"

picture* read_picture_file(const FSSpec&, bool, picture_decoder, const reader_road&) { abort(); }
block_source::block_source(file_block* b) : block(b) { abort(); }
bool block_source::read(void*, int32_t) { abort(); }
document_setup_state& document_setup() { abort(); }
bool make_memory_available(int32_t) { abort(); }
