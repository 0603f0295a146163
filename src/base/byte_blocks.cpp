/*
 * Copies, compares and fills runs of bytes. The signed counts are tested before the cast, since a
 * negative one would become a huge size_t; memmove is what allows overlapping areas.
 */
#include "base/byte_blocks.h"

#include <cstring>

void copy_bytes(void* dst, const void* src, uint16_t count) {
    if (count) std::memmove(dst, src, count);
}

void copy_bytes_long(void* dst, const void* src, int32_t count) {
    if (count > 0) std::memmove(dst, src, size_t(count));
}

bool bytes_equal(const void* a, const void* b, int16_t count) {
    return count < 1 || std::memcmp(a, b, size_t(count)) == 0;
}

void fill_bytes(void* dst, uint16_t count, uint8_t value) {
    if (count) std::memset(dst, value, count);
}

void fill_bytes_long(void* dst, int32_t count, uint8_t value) {
    if (count > 0) std::memset(dst, value, size_t(count));
}
