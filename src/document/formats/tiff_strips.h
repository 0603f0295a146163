#pragma once
// The TIFF strip and row decoders that need no file: LZW strips, CCITT modified Huffman rows,
// PackBits rows and ThunderScan rows. Each reads only the input it is given and writes only the output it is
// given; a false result fails the read.
#include <cstdint>

constexpr int32_t kTiffLzwCodes = 4096;

// TIFF LZW (codes most significant bit first, early width change): decodes a whole strip
// into output, at most capacity bytes, and clears the rest of the output. A strip that does
// not start with a clear code decodes as if one came first; one whose input ends before its
// end code keeps what it decoded. False for a code past the next free code, output beyond
// capacity, or a new entry with the table full.
bool decode_tiff_lzw_strip(const uint8_t* compressed, int32_t compressed_size, uint8_t* output, int32_t capacity);

// PackBits: expands row_bytes bytes from *input, taking what it uses off *budget; false
// when the runs need more than the budget or overrun the row.
bool decode_packbits_row(const uint8_t** input, int32_t* budget, uint8_t* row, int32_t row_bytes);

// ThunderScan 4-bit grey: width pixels, two a byte, high nibble first, into row. The running
// value starts every row at 0.
bool decode_thunderscan_row(const uint8_t** input, int32_t* budget, uint8_t* row, int32_t width);

// CCITT modified Huffman (one-dimensional, no end-of-line codes, each row from a byte
// boundary): the bits of a strip, most significant first.
struct ccitt_bits {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint8_t byte = 0;
    int left = 0;  // bits of byte not yet read
};
void ccitt_begin(ccitt_bits* bits, const uint8_t* data, int32_t size);
// One row of width pixels, a set bit for each black one, alternating white and black runs
// from white. False when the strip's bits end before the row is full.
bool decode_ccitt_row(ccitt_bits* bits, uint8_t* row, int32_t row_bytes, int32_t width);
