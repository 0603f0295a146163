#pragma once
// File blocks: one open file behind a parameter block of the file calls, with the few
// operations every reader and writer of this subsystem uses. Results are the file layer's
// (-39 end of file, -42 too many files open, -43 not found, -49 already open for writing,
// -54 permission refused).
#include <cstdint>

#include "platform/core/types.h"
#include "platform/files/file_manager.h"

struct file_block {
    HParamBlockRec pb{};  // ioParam: result, name, volume, reference, permission, transfer
    Str63 name{};         // the name ioNamePtr points at
};

// The file layer's result of the block's last call.
inline OSErr file_block_result(const file_block& b) { return b.pb.ioParam.ioResult; }

// Fills a zeroed block with the name (cut to 63 characters), volume, directory and permission.
void init_file_block(file_block* block, ConstStr255Param name, int16_t volume, int32_t directory,
                     int8_t permission);
// Opens the block's file data by its volume and directory. The result.
OSErr open_file_block_data(file_block* block);

// Deletes any file of that name, creates it and gives it the type and creator; the first error
// or 0 (a missing file to delete is no error).
OSErr replace_file(ConstStr255Param name, int16_t volume, OSType type, OSType creator);
// A new block open on the file, positioned at 0; null when the file could not be opened (a
// missing file opened for writing is created first). Never a block that failed to open.
file_block* open_file_block(ConstStr255Param name, int16_t volume, int8_t permission);
void set_file_block_position(file_block* block, int32_t offset);
OSErr read_file_block(file_block* block, void* buffer, int32_t count);
OSErr write_file_block(file_block* block, const void* buffer, int32_t count);
OSErr set_file_block_eof(file_block* block, int32_t length);
// The same at 64-bit offsets, for files past 2 GB (frame stacks): a transfer starts at
// `offset`, and a read that comes short is the end-of-file result.
OSErr read_file_block_at(file_block* block, int64_t offset, void* buffer, int32_t count);
OSErr write_file_block_at(file_block* block, int64_t offset, const void* buffer, int32_t count);
OSErr set_file_block_eof64(file_block* block, int64_t length);
OSErr file_block_length(file_block* block, int64_t* length);
// Closes the file and flushes its volume; frees the block unless the close failed.
OSErr close_file_block(file_block* block);
