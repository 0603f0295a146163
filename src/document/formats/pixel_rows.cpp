/*
 * Turns rows of file bytes into 32-bit pixels, one function for each layout of the source. The two
 * that only reorder bytes choose at run time between an AVX2 loop and a plain one, where the
 * compiler and processor allow it; the AVX2 loops pass their last pixels to the plain loop, so
 * both ways give the same row. The others are single loops over separate planes, grey bytes or
 * table indices. Source and destination must not overlap, and a count of 0 writes nothing.
 */
#include "document/formats/pixel_rows.h"

#include <cstring>

#include "picture/pixelops/composite_clones.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace {

// Bytes 12 34 56 (hex) become 0xFF123456.
void rgb_plain(const uint8_t* __restrict rgb, uint32_t* __restrict pixels, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
}

// memcpy lets the words start at any address. On a little-endian machine bytes 80 12 34 56 load as
// 0x56341280 and swap to 0x80123456.
void words_plain(const uint8_t* __restrict words, uint32_t* __restrict pixels, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, words + 4 * i, 4);
        pixels[i] = __builtin_bswap32(w);
    }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
// Defined exactly where the AVX2 functions are compiled, so the public functions below name them
// only when they exist.
#define TESSARO_SHUFFLE_ROWS 1
// Eight pixels a step, each 32-bit lane shuffled from its bytes: red, green, blue to blue,
// green, red and 255; the fourth, red, green, blue of a big-endian word to blue, green, red,
// fourth.
__attribute__((target("avx2"))) void rgb_avx2(const uint8_t* rgb, uint32_t* pixels, int32_t n) {
    // An index of -1 writes a zero byte, which the OR with opaque then makes 255. The shuffle
    // works inside each 16-byte half, so the order is given twice.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                           2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    int32_t i = 0;
    // Each half reads 16 bytes for its 12, so the last step stops short of the end.
    for (; i + 8 <= n - 2; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
        // The second half starts 12 bytes on, at the fifth pixel, so that each half begins with a
        // whole pixel.
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), _mm256_or_si256(_mm256_shuffle_epi8(v, order), opaque));
    }
    // With n = 10 one step reads 28 of the 30 bytes and two pixels are left for here; with n = 9
    // no step runs and all nine are done here.
    rgb_plain(rgb + 3 * i, pixels + i, n - i);
}

__attribute__((target("avx2"))) void words_avx2(const uint8_t* words, uint32_t* pixels, int32_t n) {
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    int32_t i = 0;
    // A step reads exactly the 32 bytes of its eight pixels, so it may run right up to the end of
    // the row.
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), _mm256_shuffle_epi8(v, order));
    }
    words_plain(words + 4 * i, pixels + i, n - i);
}

// The processor is asked once and the answer kept. The AVX2 functions must not be called without
// it, as their instructions fault on a processor that lacks them.
bool has_avx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

}  // namespace

void rgb_bytes_to_pixels(const uint8_t* rgb, uint32_t* pixels, int32_t n) {
#ifdef TESSARO_SHUFFLE_ROWS
    if (has_avx2()) return rgb_avx2(rgb, pixels, n);
#endif
    rgb_plain(rgb, pixels, n);
}

void big_endian_words_to_pixels(const uint8_t* words, uint32_t* pixels, int32_t n) {
#ifdef TESSARO_SHUFFLE_ROWS
    if (has_avx2()) return words_avx2(words, pixels, n);
#endif
    words_plain(words, pixels, n);
}

// An alpha of 255 gives a fourth byte of 0, and an alpha of 0 gives 255.
TESSARO_VECTOR_CLONES
void rgba_bytes_to_pixels_inverted(const uint8_t* __restrict rgba, uint32_t* __restrict pixels, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = uint32_t(255 - rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 |
                    rgba[4 * i + 2];
}

TESSARO_VECTOR_CLONES
void planes_to_pixels(const uint8_t* __restrict fourth, const uint8_t* __restrict red, const uint8_t* __restrict green,
                      const uint8_t* __restrict blue, uint32_t* __restrict pixels, int32_t n, uint8_t fourth_value) {
    // When a fourth plane is given, fourth_value is ignored.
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
        // The product copies the grey into three bytes, 0x80 to 0x808080; even 255 gives 0xFFFFFF,
        // so nothing carries into the fourth byte.
        for (int32_t i = 0; i < n; ++i) pixels[i] = uint32_t(fourth[i]) << 24 | uint32_t(grey[i]) * 0x010101u;
    } else {
        const uint32_t m = uint32_t(fourth_value) << 24;
        for (int32_t i = 0; i < n; ++i) pixels[i] = m | uint32_t(grey[i]) * 0x010101u;
    }
}

// An index can be any byte, and none is checked, so the table needs all 256 entries even if the
// picture uses fewer.
TESSARO_VECTOR_CLONES
void indices_to_pixels(const uint8_t* __restrict indices, const uint32_t* __restrict table, uint32_t* __restrict pixels,
                       int32_t n) {
    for (int32_t i = 0; i < n; ++i) pixels[i] = table[indices[i]];
}
