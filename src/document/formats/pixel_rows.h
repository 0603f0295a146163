#pragma once
// The readers' row conversions into 32-bit pixels 0xMMRRGGBB (M the fourth byte): plain loops,
// each built for AVX2 and for the base instruction set, the loader choosing one.
#include <cstdint>

// Red, green, blue bytes; the fourth byte 255.
void rgb_bytes_to_pixels(const uint8_t* rgb, uint32_t* pixels, int32_t n);
// Red, green, blue, alpha bytes; the fourth byte 255 - alpha.
void rgba_bytes_to_pixels_inverted(const uint8_t* rgba, uint32_t* pixels, int32_t n);
// Big-endian 32-bit words (fourth byte, red, green, blue).
void big_endian_words_to_pixels(const uint8_t* words, uint32_t* pixels, int32_t n);
// One plane a channel; fourth null: every fourth byte is `fourth_value`.
void planes_to_pixels(const uint8_t* fourth, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                      uint32_t* pixels, int32_t n, uint8_t fourth_value = 255);
// Grey bytes into red, green and blue; fourth null: every fourth byte is `fourth_value`.
void grey_to_pixels(const uint8_t* fourth, const uint8_t* grey, uint32_t* pixels, int32_t n, uint8_t fourth_value = 255);
// Each index through a table of 256 pixels.
void indices_to_pixels(const uint8_t* indices, const uint32_t* table, uint32_t* pixels, int32_t n);
