/*
 * Converts strings between the length-prefixed and zero-terminated forms, and copies, joins and
 * compares the prefixed ones. The in-place conversions need no extra room, since the length byte
 * and the terminator take one byte each.
 */
#include "base/pstrings.h"

#include <cstring>

unsigned char* c_to_pascal_str(char* s) {
    auto* p = reinterpret_cast<unsigned char*>(s);
    size_t n = std::strlen(s);
    if (n > 255) n = 255;
    // Runs from the end so that no character is overwritten before it has moved.
    for (size_t i = n; i > 0; --i) p[i] = p[i - 1];
    p[0] = static_cast<unsigned char>(n);
    return p;
}

int16_t pascal_to_c_str(unsigned char* s) {
    int16_t n = s[0];
    for (int16_t i = 0; i < n; ++i) s[i] = s[i + 1];
    s[n] = 0;
    return n;
}

char* copy_c_string(char* dst, const char* src) {
    while ((*dst = *src++) != 0) ++dst;
    return dst;
}

void pstr_copy(unsigned char* dst, const unsigned char* src) {
    std::memmove(dst, src, size_t(src[0]) + 1);
}

void pstr_copy32(unsigned char* dst, const unsigned char* src) {
    unsigned char n = src[0] > 32 ? 32 : src[0];
    std::memmove(dst + 1, src + 1, n);
    dst[0] = n;
}

void pstr_append(unsigned char* dst, const unsigned char* src) {
    size_t have = dst[0];
    size_t add = src[0];
    // With 250 characters held and 10 to add, only 5 are taken.
    if (have + add > 255) add = 255 - have;
    std::memmove(dst + 1 + have, src + 1, add);
    dst[0] = static_cast<unsigned char>(have + add);
}

bool pstr_equal(const unsigned char* a, const unsigned char* b) {
    // Equal lengths are required first, so memcmp stays within both strings.
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

void lowercase_ascii(unsigned char* bytes, int16_t count) {
    for (int16_t i = 0; i < count; ++i)
        if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<unsigned char>(bytes[i] + 32);
}
