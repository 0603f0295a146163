#include "document/formats/tiff_strips.h"

#include <cstring>
#include <initializer_list>

#include "platform/draw/packbits.h"

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;

// Strings are kept as links: each entry is its prefix entry and one last byte, so the table
// never needs a string store and every string of a full table fits.
struct tiff_lzw_table {
    int16_t prefix[kTiffLzwCodes];
    uint8_t suffix[kTiffLzwCodes];
    uint8_t first[kTiffLzwCodes];
    uint16_t length[kTiffLzwCodes];
};
tiff_lzw_table lzw;

void reset_roots() {
    for (int i = 0; i < 256; ++i) {
        lzw.prefix[i] = -1;
        lzw.suffix[i] = uint8_t(i);
        lzw.first[i] = uint8_t(i);
        lzw.length[i] = 1;
    }
}

// Writes the string of code ending at out[length - 1].
void write_string(int code, uint8_t* out) {
    for (int at = lzw.length[code] - 1; at >= 0; --at) {
        out[at] = lzw.suffix[code];
        code = lzw.prefix[code];
    }
}

// Early change: the width grows one code before the next free code needs it.
int width_for(int next_free) {
    if (next_free >= 2047) return 12;
    if (next_free >= 1023) return 11;
    if (next_free >= 511) return 10;
    return 9;
}

}  // namespace

bool decode_tiff_lzw_strip(const uint8_t* compressed, int32_t compressed_size, uint8_t* output, int32_t capacity) {
    if (!compressed || !output || compressed_size < 0 || capacity < 0) return false;
    reset_roots();
    uint32_t accumulator = 0;
    int held = 0;
    int32_t in = 0, out = 0;
    int next_free = kFirstFree, previous = -1;
    auto fail = [&] {
        std::memset(output + out, 0, size_t(capacity - out));
        return false;
    };
    for (;;) {
        int width = width_for(next_free);
        while (held < width && in < compressed_size) {
            accumulator = (accumulator << 8) | compressed[in++];
            held += 8;
        }
        if (held < width) break;  // the input ended before the end code
        int code = int((accumulator >> (held - width)) & ((1u << width) - 1));
        held -= width;
        accumulator &= (1u << held) - 1;
        if (code == kEnd) break;
        if (code == kClear) {
            next_free = kFirstFree;
            previous = -1;
            continue;
        }
        if (code > next_free) return fail();
        if (previous < 0) {  // the first code after a clear, or of a strip without one
            if (code >= kClear) return fail();
            if (out >= capacity) return fail();
            output[out++] = uint8_t(code);
            previous = code;
            continue;
        }
        bool known = code < next_free;
        int32_t length = known ? lzw.length[code] : lzw.length[previous] + 1;
        if (length > capacity - out) return fail();
        if (known) {
            write_string(code, output + out);
        } else {
            write_string(previous, output + out);
            output[out + length - 1] = lzw.first[previous];
        }
        if (next_free >= kTiffLzwCodes) return fail();  // no room for the new entry
        lzw.prefix[next_free] = int16_t(previous);
        lzw.suffix[next_free] = known ? lzw.first[code] : lzw.first[previous];
        lzw.first[next_free] = lzw.first[previous];
        lzw.length[next_free] = uint16_t(lzw.length[previous] + 1);
        ++next_free;
        out += length;
        previous = code;
    }
    std::memset(output + out, 0, size_t(capacity - out));
    return true;
}

bool decode_packbits_row(const uint8_t** input, int32_t* budget, uint8_t* row, int32_t row_bytes) {
    if (*budget < 0 || row_bytes < 0) return false;
    long used = unpack_bits(*input, size_t(*budget), row, size_t(row_bytes));
    if (used < 0) return false;
    *input += used;
    *budget -= int32_t(used);
    return true;
}

bool decode_thunderscan_row(const uint8_t** input, int32_t* budget, uint8_t* row, int32_t width) {
    if (width < 0) return false;
    std::memset(row, 0, size_t((int64_t(width) + 1) / 2));
    int value = 0;
    int32_t made = 0;
    auto put = [&](int v) {
        value = v & 15;
        if (made < width) row[made >> 1] = uint8_t(row[made >> 1] | ((made & 1) ? value : value << 4));
        ++made;
    };
    static constexpr int two_bit[4] = {0, 1, 99, -1};              // 2: no pixel
    static constexpr int three_bit[8] = {0, 1, 2, 3, 99, -3, -2, -1};  // 4: no pixel
    while (made < width) {
        if (--*budget < 0) return false;
        uint8_t b = *(*input)++;
        switch (b >> 6) {
            case 0:
                for (int n = b & 63; n > 0 && made < width; --n) put(value);
                break;
            case 1:
                for (int shift : {4, 2, 0})
                    if (int d = two_bit[(b >> shift) & 3]; d != 99) put(value + d);
                break;
            case 2:
                for (int shift : {3, 0})
                    if (int d = three_bit[(b >> shift) & 7]; d != 99) put(value + d);
                break;
            default:
                put(b & 15);
                break;
        }
    }
    return true;
}
