#include "document/document_setup.h"

#include "platform/core/memory.h"
#include "platform/files/file_paths.h"

namespace {
document_setup_state state;
}

document_setup_state& document_setup() { return state; }

void reset_document_setup() {
    if (state.reader_nodes) DisposePtr(state.reader_nodes);
    if (state.reader_work) DisposePtr(state.reader_work);
    state = document_setup_state{};
}

void init_jpeg() { state.jpeg_available = JpegInit(&state.jpeg_library) == 0; }

void init_image_file_reader() {
    if (!state.reader_nodes) state.reader_nodes = NewPtr(2048);
    if (!state.reader_work) state.reader_work = NewPtr(8192);
}

void init_frame_stacks() { state.frame_stacks_ready = true; }

bool open_picture(const FSSpec&, int16_t) { return false; }

void record_close() { ++state.closes_recorded; }
