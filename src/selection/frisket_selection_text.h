#pragma once
// The reading and writing side of the frisket_selection record, kept apart from its playback
// so that the reader can be built and fuzzed on its own: the text form, the record writer and
// the checked read of the record's chunk.
#include <cstddef>
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"
#include "script/handler.h"

// A chunk read from a record, freed with it.
struct frisket_chunk_buffer {
    Handle h = nullptr;
    size_t size = 0;
    frisket_chunk_buffer() = default;
    frisket_chunk_buffer(const frisket_chunk_buffer&) = delete;
    frisket_chunk_buffer& operator=(const frisket_chunk_buffer&) = delete;
    ~frisket_chunk_buffer() { reset(); }
    const uint8_t* bytes() const { return h ? reinterpret_cast<const uint8_t*>(*h) : nullptr; }
    void reset();
};

// A frisket list disposed with its owner.
struct owned_frisket_list {
    list_node head;
    owned_frisket_list() { list_init(&head); }
    ~owned_frisket_list();
    owned_frisket_list(const owned_frisket_list&) = delete;
    owned_frisket_list& operator=(const owned_frisket_list&) = delete;
};

enum class chunk_read { ok, bad, memory };

// Reads the rectangle and the feather that follow the header.
bool read_frisket_selection_rect(script_session* s, Rect* r, Fixed* feather);
// Reads the record's chunk (length - 20 bytes, a whole number of words) in pieces of at most
// 32,000 bytes, asking the tile pool for room first.
chunk_read read_frisket_selection_chunk(script_session* s, const script_record_header& h, frisket_chunk_buffer* out);
// Unpacks the chunk through the checked unpacker; false (nothing appended) when damaged.
bool unpack_frisket_selection(list_node* list, const frisket_chunk_buffer& c, bool select);

// The handler's parse, print and describe operations.
bool parse_frisket_selection(script_session* s, char** cursor);
bool print_frisket_selection(script_session* s, const script_record_header& h);
bool describe_frisket_selection(script_session* s, const script_record_header& h);
