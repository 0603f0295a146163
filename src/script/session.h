#pragma once
// Script sessions: one open binary script being written or read, of four kinds:
//   0 numbered resource chunks of 64 KB ('RECS'/'RECC' in the script library's file,
//     'BLKS'/'BLKC' in the brush-look file);
//   1 a script of the paged script file (paged_session.h);
//   2 a memory block that grows by 64 KB;
//   3 the ring network (the bytes go to the ring writer).
#include <cstdint>

#include "platform/core/types.h"

enum : uint16_t {
    session_kind_chunks = 0,
    session_kind_paged = 1,
    session_kind_memory = 2,
    session_kind_ring = 3,
};

enum : uint16_t {
    session_closed = 1,
    session_writable = 2,
    session_first_unstored = 4,
    session_last_chunk = 8,
    session_chunk_loaded = 16,
    session_out_of_memory = 32,
    session_recording = 64,
    session_dirty_page = 128,
    session_compact = 0x100,
    session_background = 0x400,
};

constexpr uint32_t session_chunk_size = 65536;

struct script_session {
    script_session* next = nullptr;  // links of script_session_list
    script_session* prev = nullptr;
    uint16_t flags = 0;
    uint16_t store_mode = 0;  // compared with 2 when a finished session is stored
    uint16_t kind = 0;
    int16_t res_file = -1;     // kind 0: the file holding the chunks
    Handle chunk = nullptr;    // the current chunk or block (kinds 0, 2, 3)
    Handle buffers[2] = {nullptr, nullptr};  // kind 1
    uint32_t position = 0;     // offset of the next byte in the chunk
    uint32_t capacity = 0;     // bytes of the chunk
    uint32_t left_to_read = 0;
    uint32_t free_to_write = 0;
    int16_t chunk_number = 0;  // kind 0: id of the next chunk to write or read
    int16_t first_chunk_id = 0;
    int16_t library_kind = 0;  // kind 0: where a new first chunk's id starts (next_chunk_id)
    OSType first_type = 0;
    OSType continuation_type = 0;
    void* paged_file = nullptr;  // kind 1: the script_file
    int16_t script_number = 0;   // kind 1
    script_session* other = nullptr;
    // Kind 1 (paged_session.h): the page in memory and where it lies in the script's chain.
    uint8_t current_buffer = 0;  // index into buffers
    int32_t offset = 0;          // byte offset in the script
    uint16_t page_index = 0;
    uint16_t page = 0;           // 65,535 while a follower has let its page go
    uint16_t map_entry = 0;
    uint16_t next_map_entry = 0;
    script_session* follower = nullptr;  // the reader that follows this writer
    script_session* writer = nullptr;    // the writer this reader follows
    uint32_t uncommitted_length = 0;     // the background recording's length since its last write point
    // The record being read: what is left of its body; a field read never goes past it.
    uint32_t record_left = 0;
    bool in_record = false;
};

struct session_state {
    script_session list;  // head of script_session_list (sessions being written)
    bool list_ready = false;
    script_session* background_session = nullptr;  // the background recording (flag 0x400)
};
session_state& sessions();
void reset_session_list();
// Iterates the list: first, then next(s) until null.
script_session* first_listed_session();
script_session* next_listed_session(script_session* s);

// Creates a session for writing and appends it to script_session_list (flags 2|4|16); null
// when memory, the library file or the paged file is missing. `library_kind` 1 or 3 chooses
// the script library ('RECS'/'RECC'), anything else the brush-look file ('BLKS'/'BLKC').
// A kind-0 session takes its chunk ids when it stores its chunks: the first one above every
// chunk then in the file, and when another session has meanwhile taken the next id, its chain
// moves up above them all, so two sessions never share an id. A store the file refuses tells
// the user (message 594) and closes the session.
script_session* new_script_session(uint16_t kind, int16_t library_kind);
// Opens a session for reading (not listed). Kind 0 loads the first chunk `first_id`; kinds 2
// and 3 return the bare record for the creator to supply the block. `name_out` (256 bytes, may
// be null) receives the script's name where the kind knows it.
script_session* open_script_session(uint16_t kind, int16_t first_id, int16_t library_kind,
                                    unsigned char* name_out);
// A kind-2 read session over a copy of `size` bytes (the playback of a block in memory).
script_session* open_memory_session(const void* data, uint32_t size);
// Gives a bare kind-2 read session its block (taken over by the session).
void session_attach_block(script_session* s, Handle block);

// Raw byte transfer (records.h does the typed conversions). Read: 0, or 1 at the end of the
// script (what could be copied was copied). Write: appends, or drops when closed.
uint16_t session_read_raw(script_session* s, void* buffer, uint32_t n);
void session_write_raw(script_session* s, const void* data, uint32_t n, bool is_header,
                       uint32_t record_length);
// Bytes that can still be read in the session without loading another chunk or page, and
// whether more may follow.
uint32_t session_bytes_left(const script_session* s);
bool session_may_continue(const script_session* s);

// Reads past what is left of the record being read (after its handler ran).
void session_end_record(script_session* s);

// Addresses: kind 0 (chunk id << 16) | offset; kinds 2, 3 the offset in the block.
uint32_t session_get_address(script_session* s);
bool session_address(script_session* s, uint32_t address);

// Ends a written session (stores or trims the last chunk) and takes it out of the list.
void session_finish(script_session* s);
// Ends a read session: clears references to it, frees the chunk.
void session_close(script_session* s);
// Removes a stored kind-0 session's chunks from its file.
void delete_session_chunks(script_session* s);
// Frees the record (after session_finish or session_close).
void dispose_script_session(script_session* s);

// The used bytes of a kind-2 session's block (after session_finish: its size).
Handle session_block(script_session* s);
uint32_t session_used_bytes(const script_session* s);
