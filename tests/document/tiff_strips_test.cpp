// The TIFF strip decoders: LZW against a plain encoder of the test's own, PackBits and
// ThunderScan rows against hand-worked bytes, each bounded by its input and its row.
#include "document/formats/tiff_strips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "document/lzw_encoder.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// With clear_first false the stream starts with data at once, without the opening clear code.
Bytes encode_lzw(const Bytes& data, bool clear_first = true) {
    return lzw_test::encode(data, lzw_test::tiff_form(clear_first));
}

TEST(document_tiff_strips, LzwStripsRoundTrip) {
    // The fixed seed gives the same noise and run lengths each time, so a failure can be repeated.
    std::mt19937 rng(3);
    Bytes noise(70000), runs, white(300000, 0xFF), gradient;
    for (auto& b : noise) b = uint8_t(rng());
    while (runs.size() < 90000) runs.insert(runs.end(), 1 + rng() % 40, uint8_t(rng() % 5));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) gradient.push_back(uint8_t(x + y));
    struct Case {
        const char* what;
        const Bytes& data;
        bool clear_first;
    } cases[] = {
        {"noise fills the table and clears", noise, true},
        {"short runs", runs, true},
        {"one colour: strings longer than any store would hold", white, true},
        {"a gradient", gradient, true},
        {"no clear code first", runs, false},
    };
    for (const Case& c : cases) {
        Bytes strip = encode_lzw(c.data, c.clear_first);
        // Sixteen bytes more than the data needs, preset to 0xAB: the decoder must accept a strip
        // that fills less than the buffer, and zero the tail.
        Bytes out(c.data.size() + 16, 0xAB);
        ASSERT_TRUE(decode_tiff_lzw_strip(strip.data(), int32_t(strip.size()), out.data(), int32_t(out.size()))) << c.what;
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.begin())) << c.what;
        EXPECT_EQ(Bytes(out.end() - 16, out.end()), Bytes(16, 0)) << c.what;  // the rest cleared
    }
}

TEST(document_tiff_strips, DamagedLzwStripsFailInsideTheirBuffers) {
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 % 13);
    Bytes strip = encode_lzw(data);

    Bytes small(100, 0xAB);  // output smaller than the strip decodes to
    EXPECT_FALSE(decode_tiff_lzw_strip(strip.data(), int32_t(strip.size()), small.data(), int32_t(small.size())));

    Bytes cut(strip.begin(), strip.begin() + long(strip.size() / 2));  // input ends early: kept
    Bytes out(data.size(), 0xAB);
    // Running out of input is not an error: what was decoded stays and the rest is cleared. data
    // ends in 4999 * 7 % 13 = 10 and out was preset to 0xAB, so the 0 at the end shows the
    // clearing.
    EXPECT_TRUE(decode_tiff_lzw_strip(cut.data(), int32_t(cut.size()), out.data(), int32_t(out.size())));
    EXPECT_EQ(out[0], data[0]);
    EXPECT_EQ(out.back(), 0);

    // Nine-bit codes by hand: clear, 'A', then 300 (past the next free code 258).
    Bytes bad = {0x80, 0x10, 0x65, 0x80};
    // The bits split as 100000000, 001000001, 100101100, which is 256, 65, 300.
    EXPECT_FALSE(decode_tiff_lzw_strip(bad.data(), int32_t(bad.size()), out.data(), int32_t(out.size())));
    // Clear, then 258: the next free code with nothing before it.
    Bytes orphan = {0x80, 0x40, 0x80};
    // Code 258 would mean the previous string plus its own first byte, and right after a clear
    // there is no previous string.
    EXPECT_FALSE(decode_tiff_lzw_strip(orphan.data(), int32_t(orphan.size()), out.data(), int32_t(out.size())));
    EXPECT_FALSE(decode_tiff_lzw_strip(strip.data(), -1, out.data(), int32_t(out.size())));
}

TEST(document_tiff_strips, PackBitsRowsStopAtTheRowAndTheBudget) {
    // Control byte 0x01 copies two bytes, 0xFE (-2) repeats the next byte three times, 0xFD four
    // times. 0xF0 asks for 17 copies in a row of 4, and 0x05 for six literals with two bytes left;
    // both fail and must leave the budget as it was.
    struct Case {
        const char* what;
        Bytes input;
        int32_t budget, row_bytes;
        bool ok;
        Bytes row;
        int32_t budget_left;
    } cases[] = {
        {"literal and run", {0x01, 9, 8, 0xFE, 7}, 5, 5, true, {9, 8, 7, 7, 7}, 0},
        {"two rows from one budget", {0xFD, 1, 0xFD, 2}, 4, 4, true, {1, 1, 1, 1}, 2},
        {"a run past the row", {0xF0, 5}, 2, 4, false, {}, 2},
        {"the budget ends first", {0x05, 1, 2}, 3, 6, false, {}, 3},
    };
    for (const Case& c : cases) {
        Bytes row(size_t(c.row_bytes), 0);
        const uint8_t* in = c.input.data();
        int32_t budget = c.budget;
        EXPECT_EQ(decode_packbits_row(&in, &budget, row.data(), c.row_bytes), c.ok) << c.what;
        EXPECT_EQ(budget, c.budget_left) << c.what;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.what;
        }
    }
}

TEST(document_tiff_strips, ThunderScanRowsByTheirOpcodes) {
    // The top two bits choose: 11 sets a value, 00 repeats the last pixel, 01 holds three 2-bit
    // deltas, 10 two 3-bit deltas. 0x5B is 01 01 10 11: +1, a skip that writes no pixel, then -1,
    // so the row is 3, 4, 3. 0x9D is 10 011 101, +3 then -3: 2, 5, 2. 0x7A takes 0 down to 15, as
    // values keep four bits.
    struct Case {
        const char* what;
        Bytes input;
        int32_t width;
        bool ok;
        Bytes row;  // packed, high nibble first
        int32_t used;
    } cases[] = {
        {"new value, then repeats", {0xC5, 0x03}, 4, true, {0x55, 0x55}, 2},
        {"two-bit deltas: +1, none, -1", {0xC3, 0x5B}, 3, true, {0x34, 0x30}, 2},
        {"three-bit deltas: +3, -3", {0xC2, 0x9D}, 3, true, {0x25, 0x20}, 2},
        {"wrapping below 0", {0xC0, 0x7A}, 2, true, {0x0F}, 2},
        {"a repeat longer than the row stops at its end", {0xC1, 0x3F}, 3, true, {0x11, 0x10}, 2},
        {"the budget ends before the row", {0xC1}, 3, false, {}, 1},
    };
    for (const Case& c : cases) {
        Bytes input = c.input;
        // 0xC9 would set a pixel to 9, so a decoder that read on would fill the last case's row
        // and return true.
        input.resize(input.size() + 4, 0xC9);  // bytes past the budget must not be read
        // An odd width uses half of the last byte; the expected rows want 0 in the spare low
        // nibble, not the preset 0xE.
        Bytes row(size_t((c.width + 1) / 2), 0xEE);
        const uint8_t* in = input.data();
        int32_t budget = int32_t(c.input.size());
        EXPECT_EQ(decode_thunderscan_row(&in, &budget, row.data(), c.width), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.what;
            EXPECT_EQ(in - input.data(), c.used) << c.what;
        }
    }
}

// The first directory's single strip of a TIFF file, by tag: offset 273, byte count 279.
bool first_strip(const Bytes& f, Bytes* strip) {
    if (f.size() < 8) return false;
    bool big = f[0] == 'M';
    auto u16 = [&](size_t at) { return big ? f[at] << 8 | f[at + 1] : f[at + 1] << 8 | f[at]; };
    auto u32 = [&](size_t at) {
        return big ? uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2)) : uint32_t(u16(at + 2)) << 16 | uint32_t(u16(at));
    };
    size_t ifd = u32(4);
    if (ifd + 2 > f.size()) return false;
    uint32_t offset = 0, count = 0;
    // Stops at the end of the file as well as at the entry count, so a cut directory is read only
    // as far as its whole entries go.
    for (int i = 0, n = u16(ifd); i < n && ifd + 2 + 12 * size_t(i + 1) <= f.size(); ++i) {
        size_t e = ifd + 2 + 12 * size_t(i);
        // Type 3 is a 16-bit value at the start of the four-byte field. In a big-endian file,
        // reading all four bytes would turn 300 into 300 << 16.
        uint32_t value = u16(e + 2) == 3 ? uint32_t(u16(e + 8)) : u32(e + 8);
        if (u16(e) == 273) offset = value;
        if (u16(e) == 279) count = value;
        // With several strips the field no longer holds the one value needed here, so the file is
        // refused.
        if ((u16(e) == 273 || u16(e) == 279) && u32(e + 4) != 1) return false;  // one strip only
    }
    // A missing byte count leaves count 0. The sum is made in 64 bits, so a large offset cannot
    // wrap round and pass.
    if (!count || offset + uint64_t(count) > f.size()) return false;
    strip->assign(f.begin() + offset, f.begin() + offset + count);
    return true;
}

TEST(document_tiff_strips, LzwStripsWrittenByLibtiffDecodeToTheirPixels) {
    if (std::system("command -v pnmtotiff > /dev/null 2>&1") != 0) GTEST_SKIP() << "pnmtotiff (netpbm) missing";
    test_support::TempDir dir;
    const int width = 300, height = 120;
    Bytes pixels;
    std::mt19937 rng(11);
    // Forty rows each of white, a gradient and noise, so one strip holds both very long and very
    // short strings.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(uint8_t(y < 40 ? 255 : y < 80 ? x + y : rng()));
    {
        std::ofstream pgm(dir.file("in.pgm"), std::ios::binary);
        pgm << "P5\n" << width << " " << height << "\n255\n";
        pgm.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    }
    // One strip has to hold all rows, as first_strip refuses more than one.
    std::string command = "pnmtotiff -lzw -rowsperstrip " + std::to_string(height) + " " + dir.file("in.pgm") +
                          " > " + dir.file("out.tif") + " 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.file("out.tif"), std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes strip;
    ASSERT_TRUE(first_strip(file, &strip));
    Bytes out(pixels.size());
    ASSERT_TRUE(decode_tiff_lzw_strip(strip.data(), int32_t(strip.size()), out.data(), int32_t(out.size())));
    EXPECT_EQ(out, pixels);
}

TEST(document_tiff_strips, CcittRowsByHand) {
    struct Case {
        const char* what;
        Bytes strip;
        bool ok;
        uint8_t row;
    } cases[] = {
        {"white 3, black 5", {0x83}, true, 0x1F},
        {"an end-of-line code takes one off the run", {0x00, 0x1C, 0x60}, true, 0x0F},
        {"a black run past the row stops at its end", {0x70, 0x80}, true, 0x3F},  // white 2, black 10
        {"the bits end inside the row", {0x80}, false, 0},
    };
    for (const Case& c : cases) {
        ccitt_bits bits;
        ccitt_begin(&bits, c.strip.data(), int32_t(c.strip.size()));
        // Preset to alternating bits, so the decoder has to write its white pixels as well as its
        // black ones.
        uint8_t row = 0xAA;
        EXPECT_EQ(decode_ccitt_row(&bits, &row, 1, 8), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.what;
        }
    }
}

// Fax rows written by libtiff (through Python's imaging library), runs of every kind of code:
// terminating, make-up, extended make-up, and zero-length runs.
TEST(document_tiff_strips, CcittRowsWrittenByLibtiffDecodeToTheirPixels) {
    const char* python = "/usr/bin/python3";
    if (std::system("/usr/bin/python3 -c 'import PIL' > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3-pil missing";
    test_support::TempDir dir;
    std::string script = dir.file("make.py");
    {
        std::ofstream py(script);
        // Runs alternate between 0 and 1 bits. A first run of length 0 makes the row start with 1
        // bits, which a fax row can only express through a zero-length white run. Runs of 1800 and
        // 2600 lie above 1728, the last ordinary make-up length, and the width of 2700 leaves room
        // for them.
        py << "from PIL import Image\nimport random, sys\nrandom.seed(4)\nw, h = 2700, 30\n"
              "im = Image.new('1', (w, h), 1)\npx = im.load()\n"
              "for y in range(h):\n    x = 0; c = 0\n    while x < w:\n"
              "        run = random.choice([0, 1, 2, 3, 5, 8, 13, 30, 63, 64, 65, 100, 700, 1800, 2600]) if y % 3 else random.randint(0, 40)\n"
              "        for i in range(run):\n            if x + i < w: px[x + i, y] = c\n"
              "        x += run; c ^= 1\n"
              "im.save(sys.argv[1], compression='tiff_ccitt')\nopen(sys.argv[2], 'wb').write(im.tobytes())\n";
    }
    std::string command = std::string(python) + " " + script + " " + dir.file("fax.tif") + " " + dir.file("rows.bin");
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    Bytes file = slurp(dir.file("fax.tif")), rows = slurp(dir.file("rows.bin"));
    const int width = 2700, height = 30, row_bytes = (width + 7) / 8;
    ASSERT_EQ(rows.size(), size_t(row_bytes * height));
    Bytes strip;
    ASSERT_TRUE(first_strip(file, &strip));
    ccitt_bits bits;
    // One reader serves all rows: each call goes on where the row before ended, so it is set up
    // once, before the loop.
    ccitt_begin(&bits, strip.data(), int32_t(strip.size()));
    Bytes row(row_bytes);
    for (int y = 0; y < height; ++y) {
        ASSERT_TRUE(decode_ccitt_row(&bits, row.data(), row_bytes, width)) << y;
        // Fax white runs are 0 bits, whatever the photometric says they show.
        for (int i = 0; i < row_bytes; ++i) {
            uint8_t want = rows[size_t(y * row_bytes + i)];
            // 2700 pixels take 338 bytes, or 2704 bits, so the last byte has 4 spare bits. The
            // mask 0xF0 clears them in the expected row, and the decoded row must hold 0 there.
            if (i == row_bytes - 1) want &= uint8_t(0xFF << (row_bytes * 8 - width));
            ASSERT_EQ(row[size_t(i)], want) << "row " << y << " byte " << i;
        }
    }
    EXPECT_FALSE(decode_ccitt_row(&bits, row.data(), row_bytes, width));  // the strip has ended
}

}  // namespace
