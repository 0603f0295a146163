/*
 * Holds one static set-up record that callers reach by reference; a JpegInit result of 0 marks the
 * codec available.
 */
#include "document/document_setup.h"

#include "document/native/riff_reader.h"

namespace {
document_setup_state state;
}

document_setup_state& document_setup() { return state; }

void reset_document_setup() { state = document_setup_state{}; }

void init_jpeg() { state.jpeg_available = JpegInit(&state.jpeg_library) == 0; }

void init_image_file_reader() { load_default_riff_tree(); }
