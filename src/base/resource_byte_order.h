#pragma once
// Resource byte order. Resources are stored big-endian; resources of the 62 listed types are
// turned into the processor's order in place right after they are loaded and back right
// before they are written, so the code reads their fields natively.
#include <cstdint>

inline constexpr int resource_type_count = 62;

// The listed types as four-character codes (first character in the high byte), in index
// order, followed by a zero word. 'SESP' stands twice (indexes 45 and 53).
extern const uint32_t resource_type_table[resource_type_count + 1];

// Converts in place the `size` bytes at `data` of a resource of type
// resource_type_table[type_index]. Direction 1 (any non-zero value): the data was just read,
// big-endian to the processor's order. Direction 0: the data is about to be written, the
// processor's order to big-endian. Counts and sizes held in the data are read in the
// processor's order on both sides, so direction 0 followed by direction 1 restores the bytes.
//
// Only bytes inside `size` are touched: a field or a record that would reach past the end is
// left as it is, and counts read from the data are cut to the whole records that fit. An
// index past the table, a negative size or a null `data` converts nothing. Returns 1.
int swap_resource_bytes(int16_t direction, uint16_t type_index, int32_t size, void* data);

// The same operation in the form the Resource Manager calls it.
int resource_flip_hook(int16_t direction, uint16_t type_index, int32_t size, void* data);

// Registers resource_type_table and resource_flip_hook with the Resource Manager.
void install_resource_byte_order_hook();
