#pragma once
// Small byte-block routines. Note the argument orders: destination first; for the fills,
// the count before the value.
#include <cstdint>

// Copies `count` bytes; overlapping areas are handled.
void copy_bytes(void* dst, const void* src, uint16_t count);
void copy_bytes_long(void* dst, const void* src, int32_t count);  // a count below 1 copies nothing
// True when the first `count` bytes agree; a count below 1 gives true.
bool bytes_equal(const void* a, const void* b, int16_t count);
void fill_bytes(void* dst, uint16_t count, uint8_t value);
void fill_bytes_long(void* dst, int32_t count, uint8_t value);  // a count below 1 fills nothing
