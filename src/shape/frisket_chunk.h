#pragma once
// The 'QVKT' chunk: a packed list of friskets with their children, as path libraries, picture
// files and the outline clipboard keep them. In memory every field is a 32-bit word in the
// machine's order (the name's words byte-reversed), so that swapping the whole chunk word by
// word gives the stored, big-endian form.
//
// The unpacker trusts nothing: every offset, count and name length is checked against the
// chunk, a child must lie after its parent, nesting is bounded, and a damaged chunk gives
// nothing, with nothing left allocated.
#include <cstddef>
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"

struct frisket;

constexpr int frisket_chunk_max_depth = 32;

// Bytes of one item with its children.
size_t frisket_item_size(const frisket* f, bool omit_polygon);
// Packs the list's top-level friskets (with a filter, those having any of its flag bits); with
// omit_polygon a frisket with curve points stores none. An outline whose polygon is stale
// (flag 0x0008) is flattened from its curve first. Null when memory is short.
Handle pack_frisket_chunk(const list_node* list, uint16_t filter, bool omit_polygon);
// One item at `offset` of a chunk of `size` bytes as a new frisket with its children, or null
// when the item is damaged or memory is short.
frisket* unpack_frisket_item(const uint8_t* chunk, size_t size, size_t offset, const unsigned char* default_name,
                             bool select);
// Appends the chunk's friskets to the list; false (a beep for a wrong tag, nothing appended)
// when the chunk is not whole.
bool unpack_frisket_chunk(list_node* list, const uint8_t* chunk, size_t size, bool select,
                          const unsigned char* default_name);
