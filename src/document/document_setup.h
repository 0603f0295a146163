#pragma once
// Start-up of the documents subsystem: the codec and reader set-up and the frame-stack list.
// The document commands the shell calls (open_picture, record_close) are in
// document/commands/document_commands.h.
#include <cstdint>

#include "document/commands/document_commands.h"
#include "platform/core/types.h"
#include "platform/jpeg/jpeg_codec.h"

struct FSSpec;

struct document_setup_state {
    bool jpeg_available = false;  // set once the codec has started
    JpegLibrary jpeg_library;
    bool movie_playing = false;   // a movie plays from the frame-stack palette
    int32_t closes_recorded = 0;  // close commands recorded this session
};
document_setup_state& document_setup();
void reset_document_setup();

void init_jpeg();
void init_image_file_reader();

