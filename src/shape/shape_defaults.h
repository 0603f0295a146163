#pragma once
// The current default shape attributes: what new shapes start with. The preferences file's
// 'SHPF' 1 fills them at start-up.
#include <cstdint>

struct shape_default_attributes {
    uint32_t word_16 = 0;  // the attribute words, named by their place in 'SHPF'
    uint32_t word_20 = 0;
    uint32_t word_24 = 0;
    uint32_t word_36 = 0;
    uint32_t word_40 = 0;
    uint16_t half_28 = 0;  // 16-bit attributes
    uint16_t half_32 = 0;
    uint16_t half_44 = 0;
    uint8_t nibbles = 0;   // low 4 bits and high 4 bits: two small attributes
};
shape_default_attributes& shape_defaults();
void reset_shape_defaults();
