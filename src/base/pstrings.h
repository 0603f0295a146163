#pragma once
// Length-prefixed strings (a length byte 0..255, then the characters) and their conversion to
// and from zero-terminated ones. Each routine works in place or into a buffer the caller
// gives; none writes more than 256 bytes of a length-prefixed string.
#include <cstdint>

// In place: the characters move up one byte and the length goes in front. A string over 255
// characters is cut to 255. Returns `s` as a length-prefixed string.
unsigned char* c_to_pascal_str(char* s);
// In place: the characters move down one byte and a zero follows them. Returns the length.
int16_t pascal_to_c_str(unsigned char* s);
// Copies `src` with its terminator; returns the address of the terminator in `dst`.
char* copy_c_string(char* dst, const char* src);
void pstr_copy(unsigned char* dst, const unsigned char* src);
// As pstr_copy, keeping at most 32 characters (`dst` holds 33 bytes).
void pstr_copy32(unsigned char* dst, const unsigned char* src);
// Appends the characters of `src`, stopping when `dst` holds 255.
void pstr_append(unsigned char* dst, const unsigned char* src);
bool pstr_equal(const unsigned char* a, const unsigned char* b);
// 'A'..'Z' become 'a'..'z' among the first `count` bytes; every other byte stays.
void lowercase_ascii(unsigned char* bytes, int16_t count);
