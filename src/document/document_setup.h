#pragma once
// Start-up and the few calls of the documents subsystem that the shell makes before its
// readers land: the codec and reader set-up, the frame-stack list, opening a picture, and the
// close record.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/jpeg/jpeg_codec.h"

struct FSSpec;

struct document_setup_state {
    bool jpeg_available = false;  // set once the codec has started
    JpegLibrary jpeg_library;
    Ptr reader_nodes = nullptr;   // the native reader's node table
    Ptr reader_work = nullptr;    // and its work buffer
    bool frame_stacks_ready = false;
    bool movie_playing = false;   // a movie plays from the frame-stack palette
    int32_t closes_recorded = 0;
};
document_setup_state& document_setup();
void reset_document_setup();

void init_jpeg();
void init_image_file_reader();
void init_frame_stacks();
// Opens the picture in a document window; false on failure. No reader exists yet: false.
bool open_picture(const FSSpec& spec, int16_t open_mode);
void record_close();
