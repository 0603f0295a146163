#pragma once
// The buffered file stream: a forward reader with seek over an open file block, reading whole
// 1024-aligned slices of one shared stream buffer. Errors never stop a stream: the first one
// stays in its sticky error (-39 at the end of the file) for the reader to test.
//
// One buffer serves every stream; streams open at the same time use different slices of it.
#include <cstdint>

#include "document/files/file_block.h"

struct file_stream;
// Called when a read meets the end of the file: true when no more data will come.
using stream_more_data = bool (*)(file_stream* stream);

struct file_stream {
    file_block block{};
    uint8_t* buffer_start = nullptr;
    uint8_t* read_ptr = nullptr;
    int32_t buffer_size = 0;        // bytes of this stream's slice
    int32_t in_buffer = 0;          // bytes after the read pointer
    int32_t left_in_file = 0;       // bytes of the file after the read pointer
    int32_t buffer_file_pos = 0;    // file position of the buffer start
    int32_t align_origin = 0;
    int16_t slice_index = 0, slice_count = 1;
    int16_t sticky_error = 0;
    stream_more_data more_data = nullptr;
    int32_t file_length = 0;
};

struct stream_buffer_state {
    uint8_t* buffer = nullptr;
    int32_t size = 0;
};
stream_buffer_state& stream_buffer();

// Makes sure the shared buffer exists, leaving `want` bytes free (a negative want asks for
// -want bytes); true when it does.
bool alloc_stream_buffer(int32_t want);
void free_stream_buffer();

// Opens a stream on its open block: slice `index` of `count`, first byte at `start`. Returns
// the file length. Nothing is read yet.
int32_t stream_open(file_stream* stream, int16_t index, int16_t count, int32_t start);
// 0 when n bytes were copied; else the refill result (1 end after some data, 2 nothing left,
// or a failure with the sticky error set).
int16_t stream_read(file_stream* stream, void* destination, int32_t n);
// True when no bytes are left in the file.
bool stream_skip(file_stream* stream, int32_t n);
// Clears the sticky error and moves to `position`.
void stream_seek(file_stream* stream, int32_t position);
// One line, its end stored as one CR and then a NUL; CR LF and LF CR end one line. 0 for a
// line, -1 when size - 1 characters filled the buffer first, 1 for a last line without an
// end, 2 when nothing was left.
int16_t stream_read_line(file_stream* stream, char* destination, int32_t* length_out, int32_t size);
int32_t stream_tell(const file_stream* stream);
