#include "document/formats/tiff_strips.h"

#include <cstring>
#include <initializer_list>

#include "platform/draw/packbits.h"

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;

// A string of the table past the roots is a run of the strip's output made before it: each new
// entry is the previous string and the first byte of the string after it, which the output
// holds right behind the previous string. So an entry is where that run starts and its length,
// and a code's string is copied from there, never walked byte by byte.
struct tiff_lzw_table {
    int32_t start[kTiffLzwCodes];
    uint16_t length[kTiffLzwCodes];
};
tiff_lzw_table lzw;

// Early change: the width grows one code before the next free code needs it.
int width_for(int next_free) {
    if (next_free >= 2047) return 12;
    if (next_free >= 1023) return 11;
    if (next_free >= 511) return 10;
    return 9;
}

// n bytes from earlier output to `to`; `room` bytes may be written there. The source ends at
// or before `to`, so a copy in 16-byte pieces only ever reads bytes it does not need written.
inline void copy_run(uint8_t* to, const uint8_t* from, int32_t n, int32_t room) {
    if (n + 16 > room) {
        std::memcpy(to, from, size_t(n));
        return;
    }
    for (int32_t i = 0; i < n; i += 16) {
        uint8_t piece[16];  // read whole before written: past n the two may share bytes
        std::memcpy(piece, from + i, 16);
        std::memcpy(to + i, piece, 16);
    }
}

}  // namespace

bool decode_tiff_lzw_strip(const uint8_t* compressed, int32_t compressed_size, uint8_t* output, int32_t capacity) {
    if (!compressed || !output || compressed_size < 0 || capacity < 0) return false;
    uint64_t accumulator = 0;  // the low `held` bits are the next ones, most significant first
    int held = 0;
    int32_t in = 0, out = 0;
    int next_free = kFirstFree, previous = -1;
    int32_t previous_at = 0, previous_length = 0;  // where the previous string was written
    auto clear_rest = [&] {
        if (out < capacity) std::memset(output + out, 0, size_t(capacity - out));
    };
    auto fail = [&] {
        clear_rest();
        return false;
    };
    for (;;) {
        const int width = width_for(next_free);
        if (held < width) {
            while (held <= 56 && in < compressed_size) {
                accumulator = (accumulator << 8) | compressed[in++];
                held += 8;
            }
            if (held < width) break;  // the input ended before the end code
        }
        const int code = int((accumulator >> (held - width)) & ((1u << width) - 1));
        held -= width;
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
            output[out] = uint8_t(code);
            previous = code;
            previous_at = out++;
            previous_length = 1;
            continue;
        }
        const bool known = code < next_free;
        const int32_t length = !known ? previous_length + 1 : code < kClear ? 1 : lzw.length[code];
        if (length > capacity - out) return fail();
        if (!known) {
            copy_run(output + out, output + previous_at, previous_length, capacity - out);
            output[out + previous_length] = output[previous_at];
        } else if (code < kClear) {
            output[out] = uint8_t(code);
        } else {
            copy_run(output + out, output + lzw.start[code], length, capacity - out);
        }
        if (next_free >= kTiffLzwCodes) return fail();  // no room for the new entry
        lzw.start[next_free] = previous_at;
        lzw.length[next_free] = uint16_t(previous_length + 1);
        ++next_free;
        previous = code;
        previous_at = out;
        previous_length = length;
        out += length;
    }
    clear_rest();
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

namespace {

struct ccitt_code {
    uint16_t run;
    uint8_t length;
    uint16_t code;
};

// The run codes of the fax standard: terminating 0..63, make-up 64..1728.
constexpr ccitt_code kWhiteCodes[] = {
    {0, 8, 0x35},    {1, 6, 0x07},    {2, 4, 0x07},    {3, 4, 0x08},    {4, 4, 0x0B},    {5, 4, 0x0C},
    {6, 4, 0x0E},    {7, 4, 0x0F},    {8, 5, 0x13},    {9, 5, 0x14},    {10, 5, 0x07},   {11, 5, 0x08},
    {12, 6, 0x08},   {13, 6, 0x03},   {14, 6, 0x34},   {15, 6, 0x35},   {16, 6, 0x2A},   {17, 6, 0x2B},
    {18, 7, 0x27},   {19, 7, 0x0C},   {20, 7, 0x08},   {21, 7, 0x17},   {22, 7, 0x03},   {23, 7, 0x04},
    {24, 7, 0x28},   {25, 7, 0x2B},   {26, 7, 0x13},   {27, 7, 0x24},   {28, 7, 0x18},   {29, 8, 0x02},
    {30, 8, 0x03},   {31, 8, 0x1A},   {32, 8, 0x1B},   {33, 8, 0x12},   {34, 8, 0x13},   {35, 8, 0x14},
    {36, 8, 0x15},   {37, 8, 0x16},   {38, 8, 0x17},   {39, 8, 0x28},   {40, 8, 0x29},   {41, 8, 0x2A},
    {42, 8, 0x2B},   {43, 8, 0x2C},   {44, 8, 0x2D},   {45, 8, 0x04},   {46, 8, 0x05},   {47, 8, 0x0A},
    {48, 8, 0x0B},   {49, 8, 0x52},   {50, 8, 0x53},   {51, 8, 0x54},   {52, 8, 0x55},   {53, 8, 0x24},
    {54, 8, 0x25},   {55, 8, 0x58},   {56, 8, 0x59},   {57, 8, 0x5A},   {58, 8, 0x5B},   {59, 8, 0x4A},
    {60, 8, 0x4B},   {61, 8, 0x32},   {62, 8, 0x33},   {63, 8, 0x34},   {64, 5, 0x1B},   {128, 5, 0x12},
    {192, 6, 0x17},  {256, 7, 0x37},  {320, 8, 0x36},  {384, 8, 0x37},  {448, 8, 0x64},  {512, 8, 0x65},
    {576, 8, 0x68},  {640, 8, 0x67},  {704, 9, 0xCC},  {768, 9, 0xCD},  {832, 9, 0xD2},  {896, 9, 0xD3},
    {960, 9, 0xD4},  {1024, 9, 0xD5}, {1088, 9, 0xD6}, {1152, 9, 0xD7}, {1216, 9, 0xD8}, {1280, 9, 0xD9},
    {1344, 9, 0xDA}, {1408, 9, 0xDB}, {1472, 9, 0x98}, {1536, 9, 0x99}, {1600, 9, 0x9A}, {1664, 6, 0x18},
    {1728, 9, 0x9B},
};

constexpr ccitt_code kBlackCodes[] = {
    {0, 10, 0x37},    {1, 3, 0x02},     {2, 2, 0x03},     {3, 2, 0x02},     {4, 3, 0x03},     {5, 4, 0x03},
    {6, 4, 0x02},     {7, 5, 0x03},     {8, 6, 0x05},     {9, 6, 0x04},     {10, 7, 0x04},    {11, 7, 0x05},
    {12, 7, 0x07},    {13, 8, 0x04},    {14, 8, 0x07},    {15, 9, 0x18},    {16, 10, 0x17},   {17, 10, 0x18},
    {18, 10, 0x08},   {19, 11, 0x67},   {20, 11, 0x68},   {21, 11, 0x6C},   {22, 11, 0x37},   {23, 11, 0x28},
    {24, 11, 0x17},   {25, 11, 0x18},   {26, 12, 0xCA},   {27, 12, 0xCB},   {28, 12, 0xCC},   {29, 12, 0xCD},
    {30, 12, 0x68},   {31, 12, 0x69},   {32, 12, 0x6A},   {33, 12, 0x6B},   {34, 12, 0xD2},   {35, 12, 0xD3},
    {36, 12, 0xD4},   {37, 12, 0xD5},   {38, 12, 0xD6},   {39, 12, 0xD7},   {40, 12, 0x6C},   {41, 12, 0x6D},
    {42, 12, 0xDA},   {43, 12, 0xDB},   {44, 12, 0x54},   {45, 12, 0x55},   {46, 12, 0x56},   {47, 12, 0x57},
    {48, 12, 0x64},   {49, 12, 0x65},   {50, 12, 0x52},   {51, 12, 0x53},   {52, 12, 0x24},   {53, 12, 0x37},
    {54, 12, 0x38},   {55, 12, 0x27},   {56, 12, 0x28},   {57, 12, 0x58},   {58, 12, 0x59},   {59, 12, 0x2B},
    {60, 12, 0x2C},   {61, 12, 0x5A},   {62, 12, 0x66},   {63, 12, 0x67},   {64, 10, 0x0F},   {128, 12, 0xC8},
    {192, 12, 0xC9},  {256, 12, 0x5B},  {320, 12, 0x33},  {384, 12, 0x34},  {448, 12, 0x35},  {512, 13, 0x6C},
    {576, 13, 0x6D},  {640, 13, 0x4A},  {704, 13, 0x4B},  {768, 13, 0x4C},  {832, 13, 0x4D},  {896, 13, 0x72},
    {960, 13, 0x73},  {1024, 13, 0x74}, {1088, 13, 0x75}, {1152, 13, 0x76}, {1216, 13, 0x77}, {1280, 13, 0x52},
    {1344, 13, 0x53}, {1408, 13, 0x54}, {1472, 13, 0x55}, {1536, 13, 0x5A}, {1600, 13, 0x5B}, {1664, 13, 0x64},
    {1728, 13, 0x65},
};

// The extended make-up codes 1792..2560, shared by both colours.
constexpr ccitt_code kExtendedCodes[] = {
    {1792, 11, 0x08}, {1856, 11, 0x0C}, {1920, 11, 0x0D}, {1984, 12, 0x12}, {2048, 12, 0x13},
    {2112, 12, 0x14}, {2176, 12, 0x15}, {2240, 12, 0x16}, {2304, 12, 0x17}, {2368, 12, 0x1C},
    {2432, 12, 0x1D}, {2496, 12, 0x1E}, {2560, 12, 0x1F},
};

constexpr int kLongestCode = 13;
constexpr int16_t kNoCode = -1;
constexpr int16_t kEndOfLine = -2;  // eleven 0 bits, then a 1

// Runs by code length and code value, for each colour.
struct ccitt_tables {
    int16_t runs[2][kLongestCode + 1][1 << kLongestCode];
    ccitt_tables() {
        for (auto& colour : runs)
            for (auto& by_length : colour)
                for (int16_t& run : by_length) run = kNoCode;
        for (int colour = 0; colour < 2; ++colour) {
            auto add = [&](const ccitt_code& c) { runs[colour][c.length][c.code] = int16_t(c.run); };
            if (colour == 0)
                for (const ccitt_code& c : kWhiteCodes) add(c);
            else
                for (const ccitt_code& c : kBlackCodes) add(c);
            for (const ccitt_code& c : kExtendedCodes) add(c);
            runs[colour][12][1] = kEndOfLine;
        }
    }
};

const ccitt_tables& tables() {
    static const ccitt_tables built;
    return built;
}

// -1 when the bits have run out.
int next_bit(ccitt_bits* b) {
    if (b->left == 0) {
        if (b->next >= b->end) return -1;
        b->byte = *b->next++;
        b->left = 8;
    }
    --b->left;
    return (b->byte >> b->left) & 1;
}

// One run: make-up codes add up until a terminating code; a code that matches nothing makes
// the run 0. False when the bits run out.
bool read_run(ccitt_bits* b, int colour, int32_t* run) {
    const auto& runs = tables().runs[colour];
    int32_t sum = 0;
    for (;;) {
        int code = 0, length = 0;
        int16_t value = kNoCode;
        while (value == kNoCode && length < kLongestCode) {
            int bit = next_bit(b);
            if (bit < 0) return false;
            code = code << 1 | bit;
            value = runs[++length][code];
        }
        if (value == kNoCode) {
            *run = 0;
            return true;
        }
        if (value == kEndOfLine) {
            --sum;
            continue;
        }
        sum += value;
        if (value < 64) {
            *run = sum;
            return true;
        }
    }
}

}  // namespace

void ccitt_begin(ccitt_bits* bits, const uint8_t* data, int32_t size) {
    *bits = ccitt_bits{data, data + (size > 0 ? size : 0), 0, 0};
}

bool decode_ccitt_row(ccitt_bits* bits, uint8_t* row, int32_t row_bytes, int32_t width) {
    if (width < 0 || int64_t(width) > int64_t(row_bytes) * 8) return false;
    bits->left = 0;  // rows start on a byte boundary
    std::memset(row, 0, size_t(row_bytes));
    int32_t x = 0;
    for (int colour = 0; x < width; colour ^= 1) {
        int32_t run = 0;
        if (!read_run(bits, colour, &run)) return false;
        if (run < 0) run = 0;
        if (run > width - x) run = width - x;
        if (colour == 1) {
            int32_t end = x + run;
            for (; x < end && (x & 7); ++x) row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
            for (; x + 8 <= end; x += 8) row[x >> 3] = 0xFF;
            for (; x < end; ++x) row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
        } else {
            x += run;
        }
    }
    return true;
}
