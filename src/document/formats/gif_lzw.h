#pragma once
// The GIF image-data decoder: variable-width LZW codes, least significant bit first, into one
// colour index a byte. The decoder runs in slices: each call takes what data and output space
// it is given and keeps its table between calls, so one image is decoded at a time.
//
// Strings are kept packed at the image's bits per pixel b (values most significant first, the
// last byte filled from the left) in a store of 60,000 bytes; root entry i is the single byte
// i << (8 - b) at position i. A new string whose first bytes repeat the bytes stored just before
// the free pointer overlaps them, so long runs of one colour cost a byte an entry.
#include <cstdint>

constexpr int32_t kGifStoreBytes = 60000;
constexpr int32_t kGifCodes = 4096;
constexpr int32_t kGifLongestString = 10000;   // pixels of a string made from a known code
constexpr int32_t kGifOutputReserve = 1000;    // the decoder stops with this much space left
constexpr int32_t kGifDataReserve = 3;         // and with this many data bytes left

// Makes the code table and the string store; false when memory is short. Released by
// gif_lzw_release, also when the read fails.
bool gif_lzw_allocate();
void gif_lzw_release();

// The roots of b bits (1 to 8) and nothing else.
void gif_reset_table(int16_t bits);

// Decodes from *data (*data_count bytes) into *output (*output_space bytes free), advancing
// both. Stops at the end code (setting *end_flag to 0), or when no more than 3 data bytes or
// 1,000 bytes of space are left. The first call of an image passes first_call. False for bad
// data: a code past the next free code, a string longer than the space or the store's room, a
// code equal to the next free code with no string before it. No byte past *data_count is read.
bool decode_gif_lzw(const uint8_t** data, int32_t* data_count, uint8_t** output, int32_t* output_space,
                    int16_t* end_flag, int16_t code_size, bool first_call);

// True when a failure came from the string store running out (alert 412, not 410).
bool gif_lzw_store_exhausted();

// Packs n values of `bits` bits (8: a plain copy); returns the bytes written.
int32_t gif_pack_pixels(uint8_t* destination, const uint8_t* values, int16_t bits, int32_t n);
// One byte a value.
void gif_unpack_pixels(const uint8_t* packed, uint8_t* destination, int16_t bits, int32_t n);
