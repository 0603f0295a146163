#pragma once
// The numbered resource chunks that hold kind-0 sessions: each chunk one resource of the
// first-chunk or continuation type, its id the chunk number, with an empty name.
#include <cstdint>

#include "platform/core/types.h"

// The file and the two types a kind-0 session of `library_kind` uses (1 or 3: the script
// library, 'RECS'/'RECC'; else the brush-look file, 'BLKS'/'BLKC'). False when that file is
// not open.
bool chunk_file_for(int16_t library_kind, int16_t* file, OSType* first_type, OSType* continuation_type);
// One more than the highest id of both types in the file (the search starts from -1 for
// library kind 1, from 0 otherwise).
int16_t next_chunk_id(int16_t file, OSType first_type, OSType continuation_type, int16_t library_kind);
// Stores `size` bytes as the resource (type, id) of the file, written out at once.
bool store_chunk(int16_t file, OSType type, int16_t id, const void* data, uint32_t size);
// Loads a chunk from that file only, detached (the caller owns it); null when missing.
Handle load_chunk(int16_t file, OSType type, int16_t id);
// The stored size of a chunk without loading it; -1 when missing.
int32_t chunk_size(int16_t file, OSType type, int16_t id);
// Removes a chunk from the file.
void remove_chunk(int16_t file, OSType type, int16_t id);
// The id of the first chunk whose resource name is `name` (length-prefixed); -1 when none.
int16_t find_named_chunk(int16_t file, OSType type, const unsigned char* name);
// The resource name of a first chunk into a 256-byte buffer; false when missing.
bool chunk_name(int16_t file, OSType type, int16_t id, unsigned char* name);
// Names a chunk and writes the file.
bool set_chunk_name(int16_t file, OSType type, int16_t id, const unsigned char* name);
// Writes the file's changes to disk.
void flush_chunk_file(int16_t file);

// Makes `file` current with resource loading as asked, and puts both back on leaving.
class res_file_scope {
public:
    res_file_scope(int16_t file, bool load);
    ~res_file_scope();
    res_file_scope(const res_file_scope&) = delete;
    res_file_scope& operator=(const res_file_scope&) = delete;

private:
    int16_t saved_;
};
