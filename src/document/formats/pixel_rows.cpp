#include "document/formats/pixel_rows.h"

#include "picture/pixelops/composite_clones.h"

TESSARO_VECTOR_CLONES
void rgb_bytes_to_pixels(const uint8_t* __restrict rgb, uint32_t* __restrict pixels, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
}

TESSARO_VECTOR_CLONES
void rgba_bytes_to_pixels_inverted(const uint8_t* __restrict rgba, uint32_t* __restrict pixels, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = uint32_t(255 - rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 |
                    rgba[4 * i + 2];
}

TESSARO_VECTOR_CLONES
void big_endian_words_to_pixels(const uint8_t* __restrict words, uint32_t* __restrict pixels, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = uint32_t(words[4 * i]) << 24 | uint32_t(words[4 * i + 1]) << 16 | uint32_t(words[4 * i + 2]) << 8 |
                    words[4 * i + 3];
}

TESSARO_VECTOR_CLONES
void planes_to_pixels(const uint8_t* __restrict fourth, const uint8_t* __restrict red, const uint8_t* __restrict green,
                      const uint8_t* __restrict blue, uint32_t* __restrict pixels, int32_t n, uint8_t fourth_value) {
    if (fourth) {
        for (int32_t i = 0; i < n; ++i)
            pixels[i] = uint32_t(fourth[i]) << 24 | uint32_t(red[i]) << 16 | uint32_t(green[i]) << 8 | blue[i];
    } else {
        const uint32_t m = uint32_t(fourth_value) << 24;
        for (int32_t i = 0; i < n; ++i) pixels[i] = m | uint32_t(red[i]) << 16 | uint32_t(green[i]) << 8 | blue[i];
    }
}

TESSARO_VECTOR_CLONES
void grey_to_pixels(const uint8_t* __restrict fourth, const uint8_t* __restrict grey, uint32_t* __restrict pixels, int32_t n,
                    uint8_t fourth_value) {
    if (fourth) {
        for (int32_t i = 0; i < n; ++i) pixels[i] = uint32_t(fourth[i]) << 24 | uint32_t(grey[i]) * 0x010101u;
    } else {
        const uint32_t m = uint32_t(fourth_value) << 24;
        for (int32_t i = 0; i < n; ++i) pixels[i] = m | uint32_t(grey[i]) * 0x010101u;
    }
}

TESSARO_VECTOR_CLONES
void indices_to_pixels(const uint8_t* __restrict indices, const uint32_t* __restrict table, uint32_t* __restrict pixels,
                       int32_t n) {
    for (int32_t i = 0; i < n; ++i) pixels[i] = table[indices[i]];
}
