#pragma once
// In-place byte reversal of 16- and 32-bit fields, for turning stored big-endian fields into
// the processor's order and back. Each returns the address it was given.
#include <cstdint>

inline void* swap_bytes_16(void* address) {
    auto* b = static_cast<uint8_t*>(address);
    uint8_t t = b[0];
    b[0] = b[1];
    b[1] = t;
    return address;
}

inline void* swap_bytes_32(void* address) {
    auto* b = static_cast<uint8_t*>(address);
    uint8_t t = b[0];
    b[0] = b[3];
    b[3] = t;
    t = b[1];
    b[1] = b[2];
    b[2] = t;
    return address;
}
