#pragma once
// Reading a native picture file into a document: the canvas and wet paint, the layer tree of
// groups and image floaters, and the document's tagged sections.
#include <cstdint>

#include "document/files/file_block.h"
#include "platform/files/file_paths.h"

struct picture;

// The file is open in the shared reader. into_current refills the current document (revert);
// otherwise a new document picture is made. Null after an alert (or a cancel, with none).
picture* read_riff_picture(const FSSpec& spec, bool into_current, bool with_sections);
// The size in the first item header of an open file; false when it cannot be read.
bool riff_header_size(file_block* block, int16_t* rows_out, int16_t* row_length_out);
// Loads the default tree ('FHUF' 0) for files that store none.
void load_default_riff_tree();
