// The GIF image-data decoder against a plain LZW encoder of the test's own: round trips in
// slices, the table filling and clearing, damaged codes, and the string store running out.
#include "document/formats/gif_lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "document/lzw_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs the least significant bit first, widens codes without early change and clears the table
// when the next free code reaches 4096, as gif_form sets it.
Bytes encode(const Bytes& indices, int bits) { return lzw_test::encode(indices, lzw_test::gif_form(bits)); }

// What one run of decode gave. Pixels written before a failure stay in indices, so a damaged
// stream can be checked for what came before the damage.
struct Decoded {
    bool ok = true;
    bool ended = false;
    Bytes indices;
};

// Feeds the decoder as the reader does: at most `slice` data bytes a call (the count raised by 4
// once the data have ended, over zero padding), output space of `space` bytes.
Decoded decode(const Bytes& data, int bits, size_t slice = 300, int32_t space = 30000, size_t want = 0) {
    // Every run allocates, and nothing is released here, so a test can still ask
    // gif_lzw_store_exhausted about the run. The tests call gif_lzw_release at their end.
    EXPECT_TRUE(gif_lzw_allocate());
    Decoded d;
    Bytes padded = data;
    // Once the data have ended the count runs 4 bytes past them, so the zeros keep those reads
    // inside the buffer.
    padded.resize(data.size() + 8, 0);
    size_t at = 0;
    bool first = true;
    Bytes out(static_cast<size_t>(space));
    // The guard ends a run in which the decoder makes no progress; ended then stays false instead
    // of the test hanging.
    for (int guard = 0; guard < 1000000; ++guard) {
        size_t left = data.size() - at;
        bool data_ended = left <= slice;
        // With 700 data bytes and a slice of 300, all taken each time, the counts are 300, 300 and
        // 100 + 4 = 104.
        int32_t count = int32_t(std::min(left, slice)) + (data_ended ? 4 : 0);
        const uint8_t* p = padded.data() + at;
        uint8_t* o = out.data();
        int32_t room = space;
        int16_t end_flag = 1;
        bool ok = decode_gif_lzw(&p, &count, &o, &room, &end_flag, int16_t(bits), first);
        first = false;
        // Taken before ok is looked at, so the pixels of a failing call are kept too.
        d.indices.insert(d.indices.end(), out.data(), o);
        // The decoder moves p past what it used; bytes it left are offered again in the next
        // slice.
        at = size_t(p - padded.data());
        if (!ok) {
            d.ok = false;
            break;
        }
        if (end_flag == 0) {
            d.ended = true;
            break;
        }
        // A run with want set may stop before the end code is read, so ended says nothing there.
        // Without want it goes on to the end code, or until spent data give no more pixels.
        if ((want && d.indices.size() >= want) || (data_ended && at >= data.size() && o == out.data())) break;
    }
    return d;
}

Bytes random_indices(size_t n, int bits, unsigned seed, int runs) {
    std::mt19937 rng(seed);
    Bytes v;
    while (v.size() < n) {
        uint8_t value = uint8_t(rng() & ((1u << bits) - 1));
        // With runs 0 every pixel is drawn by itself; otherwise a run is 1 to runs long, and the
        // last is cut at n.
        size_t run = runs ? 1 + rng() % unsigned(runs) : 1;
        for (size_t i = 0; i < run && v.size() < n; ++i) v.push_back(value);
    }
    return v;
}

TEST(document_gif_lzw, RoundTripsInSlices) {
    struct Case {
        const char* what;
        int bits;
        size_t n;
        int runs;
        size_t slice;
    } cases[] = {
        {"2 colours", 2, 5000, 0, 300},
        {"16 colours with runs", 4, 40000, 9, 300},
        {"256 colours, noise fills the table and clears", 8, 60000, 0, 300},
        {"256 colours in long runs", 8, 80000, 400, 300},
        {"3 bits straddle bytes", 3, 20000, 3, 7},
        {"7 bits, one byte a call", 7, 9000, 2, 4},
        {"one colour, one long run", 8, 200000, 0, 300},
    };
    for (const Case& c : cases) {
        // Only the last case has 200000 pixels and no runs, so it alone gets the single colour 7.
        // The others are seeded with their own length and come out the same each time.
        Bytes indices = c.runs || c.n != 200000 ? random_indices(c.n, c.bits, unsigned(c.n), c.runs)
                                                : Bytes(c.n, 7);
        Decoded d = decode(encode(indices, c.bits), c.bits, c.slice);
        EXPECT_TRUE(d.ok) << c.what;
        // The end code itself must be met; running out of data would leave ended false.
        EXPECT_TRUE(d.ended) << c.what;
        EXPECT_EQ(d.indices, indices) << c.what;
    }
    gif_lzw_release();
}

TEST(document_gif_lzw, DamagedCodesAreRefused) {
    // b = 2: clear 4, end 5, first free 6, three-bit codes.
    auto codes = [](std::initializer_list<int> list) {
        // Every code is packed in three bits, low bits first: {4, 4, 2, 5} fills 4 + 32 + 128 =
        // 0xA4, and the bits left over make 0x0A.
        Bytes out;
        uint32_t acc = 0;
        int held = 0;
        for (int code : list) {
            acc |= uint32_t(code) << held;
            held += 3;
            while (held >= 8) {
                out.push_back(uint8_t(acc));
                acc >>= 8;
                held -= 8;
            }
        }
        if (held) out.push_back(uint8_t(acc));
        return out;
    };
    // In the well-formed row, code 2 after code 1 makes entry 6 = {1, 2}, which code 6 then
    // writes. In the row after it 6 is not made yet, so it stands for the string before it plus
    // that string's first pixel: {1, 1}.
    struct Case {
        const char* what;
        Bytes data;
        bool ok;
        Bytes indices;
    } cases[] = {
        {"well formed", codes({4, 1, 2, 6, 5}), true, {1, 2, 1, 2}},
        {"the next free code repeats the string before it", codes({4, 1, 6, 5}), true, {1, 1, 1}},
        {"no clear code first", codes({3, 0, 5}), true, {3, 0}},
        {"two clears", codes({4, 4, 2, 5}), true, {2}},
        {"a code past the next free code", codes({4, 1, 7, 5}), false, {1}},
        {"the next free code with nothing before it", codes({4, 6, 5}), false, {}},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.data, 2);
        EXPECT_EQ(d.ok, c.ok) << c.what;
        EXPECT_EQ(d.indices, c.indices) << c.what;
        // A damaged code and a full string store both make the decoder return false; this flag
        // tells them apart.
        EXPECT_FALSE(gif_lzw_store_exhausted()) << c.what;
    }
    gif_lzw_release();
}

TEST(document_gif_lzw, OutputSpaceIsTestedBeforeAStringIsWritten) {
    // One colour: the strings grow by a pixel a code, past 1,001 pixels within the first two
    // thirds of the data.
    Bytes indices(2000000, 3);
    Bytes data = encode(indices, 8);
    ASSERT_TRUE(gif_lzw_allocate());
    const uint8_t* p = data.data();
    int32_t count = int32_t(data.size() * 2 / 3);
    // Room for the whole picture, so the first call is limited by its data and not by its space.
    Bytes big(indices.size());
    uint8_t* o = big.data();
    int32_t space = int32_t(big.size());
    int16_t end_flag = 1;
    ASSERT_TRUE(decode_gif_lzw(&p, &count, &o, &space, &end_flag, 8, true));
    // Added to whatever count the first call left unread, so the second call carries on at p with
    // first false.
    count += int32_t(data.size() / 3);
    // The buffer is 99 bytes longer than the space offered, and the filler shows any byte written,
    // inside the space or past it.
    Bytes out(1100, 0xAA);
    o = out.data();
    space = 1001;
    // By now a string is longer than 1,001 pixels. The call must fail with pointer, space and
    // buffer untouched, not write the part that fits.
    EXPECT_FALSE(decode_gif_lzw(&p, &count, &o, &space, &end_flag, 8, false));
    EXPECT_EQ(o, out.data());
    EXPECT_EQ(space, 1001);
    EXPECT_EQ(out, Bytes(1100, 0xAA));
    EXPECT_FALSE(gif_lzw_store_exhausted());
    gif_lzw_release();
}

TEST(document_gif_lzw, AStoreThatRunsOutIsToldApart) {
    // Noise in two colours makes short strings: the store holds them.
    Bytes indices;
    // About half the pixels are 0 and the rest lie in 200 to 249; the fixed seed repeats them.
    std::mt19937 rng(5);
    while (indices.size() < 600000) indices.push_back(uint8_t(rng() % 2 ? 0 : 200 + rng() % 50));
    Decoded d = decode(encode(indices, 8), 8, 300, 30000, indices.size());
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.indices, indices);
    EXPECT_FALSE(gif_lzw_store_exhausted());

    // Ever longer alternations of two colours make long strings that share no bytes.
    Bytes pairs;
    // The rows are 99, then 99 17, then 99 17 99 and so on. The size is tested between rows only,
    // so the last has 2000 pixels and the total is 2,001,000.
    for (int len = 1; pairs.size() < 2000000; ++len)
        for (int i = 0; i < len; ++i) pairs.push_back(uint8_t(i % 2 ? 17 : 99));
    Decoded spent = decode(encode(pairs, 8), 8, 300, 30000, pairs.size());
    EXPECT_FALSE(spent.ok);
    EXPECT_TRUE(gif_lzw_store_exhausted());
    // Must hold before the comparison below, which reads as many pixels from pairs as were
    // decoded.
    ASSERT_LT(spent.indices.size(), pairs.size());
    EXPECT_TRUE(std::equal(spent.indices.begin(), spent.indices.end(), pairs.begin()));
    gif_lzw_release();
}

TEST(document_gif_lzw, PackingKeepsValuesMostSignificantFirst) {
    // Nine one-bit values 1 0 1 1 0 0 0 1 1 give 10110001 = 0xB1, then the last 1 at the top of a
    // second byte, 0x80. Three-bit 7, 0, 5 cross a byte: 11100010 1 gives 0xE2, 0x80.
    struct Case {
        int16_t bits;
        Bytes values, packed;
    } cases[] = {
        {1, {1, 0, 1, 1, 0, 0, 0, 1, 1}, {0xB1, 0x80}},
        {2, {3, 0, 2, 1, 1}, {0xC9, 0x40}},
        {3, {7, 0, 5}, {0xE2, 0x80}},
        {4, {0xA, 0x5, 0xF}, {0xA5, 0xF0}},
        {8, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Two spare bytes lie past the expected end; they are cut off before the comparison, so
        // the returned count is what checks the length.
        Bytes packed(c.packed.size() + 2, 0);
        EXPECT_EQ(gif_pack_pixels(packed.data(), c.values.data(), c.bits, int32_t(c.values.size())),
                  int32_t(c.packed.size()));
        packed.resize(c.packed.size());
        EXPECT_EQ(packed, c.packed) << c.bits;
        Bytes back(c.values.size());
        // The number of values has to be passed: two bytes of one-bit values could hold 16, and
        // only 9 were packed.
        gif_unpack_pixels(packed.data(), back.data(), c.bits, int32_t(back.size()));
        EXPECT_EQ(back, c.values) << c.bits;
    }
}

}  // namespace
