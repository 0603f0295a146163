// The picture readers against the tools: files the tools write from an image the test makes,
// read with tessaro-read and compared pixel for pixel with the tools' own decode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "picture_tools.h"

using namespace picture_tools;

namespace {

// Command line tools make a picture in a temporary folder, tessaro-read decodes it, and the result
// is compared pixel by pixel with a reference decode of the same file. The main table drives this
// with pairs of shell commands, one that writes the picture and one that writes the reference. The
// fixture prepares the folder and the source images before a test, and its log supplies the tools'
// output when a command fails. Two further tests build some of their input byte by byte, for
// sample depths and compressions that need exact values. The picture has to exist before either
// decode, and an old reference has to be gone before a new one is written.
enum class check : uint8_t {
    rgb,             // red, green, blue equal the reference's; no mask
    alpha_inverted,  // the fourth byte is 255 - the source's alpha; mask on
    alpha_same,      // the fourth byte is the source's alpha; mask on
    transparent,     // mask on: the first pixel's colour 255, every other 0
    rgb_masked,      // red, green, blue as the reference's; the mask on (what a drawing leaves)
};

// The text of the reference command also picks the reader: if it contains ref.rgb the output is
// taken as raw bytes, otherwise as ref.pnm. A new row has to write one of these two names.
struct interop_case {
    const char* label;
    const char* make;       // writes `file` from the sources
    const char* file;
    const char* reference;  // writes ref.pnm, or ref.rgb (raw), from `file`
    // Rows that leave this out expect a picture without a mask, so the tuple type has to be RGB.
    check how = check::rgb;
};

// Rows reuse the same few file names, so they run one after another in one folder. In "tiff
// reduced first" the first directory is marked as a reduced image, so the reference comes from
// t.tif, the full picture, and a reader that stops at the first directory fails. In "bmp 24 bits
// width 5" a row is 15 bytes padded to 16, and the size test (54 + 16 * 6 = 150) proves the file
// really has that padding. The {first} mark is no shell syntax; the test replaces it before
// running the command.
const interop_case cases[] = {
    {"tiff none", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c none t.tif x.tif", "x.tif", "tifftopnm x.tif > ref.pnm"},
    {"tiff none separate", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c none -p separate t.tif x.tif", "x.tif",
     "tifftopnm x.tif > ref.pnm"},
    {"tiff lzw", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c lzw t.tif x.tif", "x.tif", "tifftopnm x.tif > ref.pnm"},
    {"tiff lzw separate", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c lzw -p separate t.tif x.tif", "x.tif",
     "tifftopnm x.tif > ref.pnm"},
    {"tiff lzw predictor", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c lzw:2 t.tif x.tif", "x.tif",
     "tifftopnm x.tif > ref.pnm"},
    {"tiff lzw predictor separate", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c lzw:2 -p separate t.tif x.tif",
     "x.tif", "tifftopnm x.tif > ref.pnm"},
    {"tiff packbits", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c packbits t.tif x.tif", "x.tif",
     "tifftopnm x.tif > ref.pnm"},
    {"tiff packbits separate", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c packbits -p separate t.tif x.tif",
     "x.tif", "tifftopnm x.tif > ref.pnm"},
    {"tiff big-endian", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -B t.tif x.tif", "x.tif", "tifftopnm x.tif > ref.pnm"},
    {"tiff little-endian", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -L t.tif x.tif", "x.tif",
     "tifftopnm x.tif > ref.pnm"},
    {"tiff palette", "pnmtotiff a.ppm > x.tif", "x.tif", "tifftopnm x.tif > ref.pnm"},
    {"tiff palette separate", "pnmtotiff a.ppm > t.tif && tiffcp -c packbits -p separate t.tif x.tif", "x.tif",
     "tifftopnm x.tif > ref.pnm"},
    {"tiff miniswhite", "pnmtotiff -miniswhite bits.pbm > x.tif", "x.tif", "tifftopnm x.tif > ref.pnm"},
    {"tiff grey 4 bits", "convert grey.pgm -depth 4 x.tif", "x.tif", "convert x.tif -depth 8 ref.pnm"},
    {"tiff rgba", "convert rgba.pam x.tif", "x.tif", "cp rgba.pam ref.pnm", check::alpha_inverted},
    {"tiff reduced first",
     "pnmtotiff -truecolor c16.ppm > r.tif && pnmtotiff -truecolor a.ppm > t.tif && tiffcp r.tif t.tif x.tif && "
     "tiffset -d 0 -s 254 1 x.tif",
     "x.tif", "tifftopnm t.tif > ref.pnm"},
    {"gif", "pamtogif a.ppm > x.gif", "x.gif", "gif2rgb -1 -o ref.rgb x.gif"},
    {"gif interlaced", "pamtogif -interlace a.ppm > x.gif", "x.gif", "gif2rgb -1 -o ref.rgb x.gif"},
    {"gif two colours", "pamtogif c2.ppm > x.gif", "x.gif", "gif2rgb -1 -o ref.rgb x.gif"},
    {"gif transparent", "pamtogif -transparent=={first} a.ppm > x.gif", "x.gif", "gif2rgb -1 -o ref.rgb x.gif",
     check::transparent},
    {"bmp 4 bits", "ppmtobmp -bpp 4 c16.ppm > x.bmp", "x.bmp", "bmptopnm x.bmp > ref.pnm"},
    {"bmp 8 bits", "ppmtobmp -bpp 8 a.ppm > x.bmp", "x.bmp", "bmptopnm x.bmp > ref.pnm"},
    {"bmp 24 bits", "ppmtobmp -bpp 24 a.ppm > x.bmp", "x.bmp", "bmptopnm x.bmp > ref.pnm"},
    {"bmp 24 bits width 5", "ppmtobmp -bpp 24 w5.ppm > x.bmp && test $(stat -c %s x.bmp) -eq $((54 + 16 * 6))", "x.bmp",
     "bmptopnm x.bmp > ref.pnm"},
    {"pcx 8 bits", "ppmtopcx -8bit a.ppm > x.pcx", "x.pcx", "pcxtoppm x.pcx > ref.pnm"},
    {"pcx 24 bits", "ppmtopcx -24bit a.ppm > x.pcx", "x.pcx", "pcxtoppm x.pcx > ref.pnm"},
    {"pcx 16 colours in planes", "ppmtopcx -planes 4 c16.ppm > x.pcx", "x.pcx", "pcxtoppm x.pcx > ref.pnm"},
    {"targa colour map", "pamtotga -cmap a.ppm > x.tga", "x.tga", "tgatoppm x.tga > ref.pnm"},
    {"targa mono", "pamtotga -mono grey.pgm > x.tga", "x.tga", "tgatoppm x.tga > ref.pnm"},
    {"targa rgb run-length", "pamtotga -rgb a.ppm > x.tga", "x.tga", "tgatoppm x.tga > ref.pnm"},
    {"targa rgb plain", "pamtotga -rgb -norle a.ppm > x.tga", "x.tga", "tgatoppm x.tga > ref.pnm"},
    {"targa colour map plain", "pamtotga -cmap -norle a.ppm > x.tga", "x.tga", "tgatoppm x.tga > ref.pnm"},
    {"targa alpha", "pamtotga rgba.pam > x.tga", "x.tga", "cp rgba.pam ref.pnm", check::alpha_same},
    {"pict netpbm", "ppmtopict a.ppm > x.pct", "x.pct", "convert x.pct -depth 8 ppm:ref.pnm", check::rgb_masked},
    {"pict imagemagick", "convert a.ppm x.pct", "x.pct", "convert x.pct -depth 8 ppm:ref.pnm", check::rgb_masked},
    {"jpeg baseline", "cjpeg a.ppm > x.jpg", "x.jpg", "djpeg -pnm x.jpg > ref.pnm"},
    {"jpeg grey", "cjpeg -grayscale a.ppm > x.jpg", "x.jpg", "djpeg -pnm x.jpg > ref.pnm"},
    {"jpeg progressive", "cjpeg -progressive a.ppm > x.jpg", "x.jpg", "djpeg -pnm x.jpg > ref.pnm"},
    {"jpeg height off the band", "cjpeg -sample 2x2 tall.ppm > x.jpg", "x.jpg", "djpeg -pnm x.jpg > ref.pnm"},
};

class document_picture_interop : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test starts without its
    // sources.
    void SetUp() override {
        folder = dir.path().string();
        ASSERT_TRUE(write_sources(folder));
    }
    // The assertions stream this only when they fail, so the file is read after the command that
    // went wrong.
    std::string log() const {
        bytes b = read_bytes(dir.file("tools.log"));
        return std::string(b.begin(), b.end());
    }
    // The first pixel of a.ppm as a colour the tools take.
    static std::string first_colour() {
        // These arguments have to stay those a.ppm is made with; otherwise the GIF would be given
        // a transparent colour that is not its first pixel's.
        bytes a = pattern_rgb(9, 6, 40, 1);
        char text[32];
        // The bytes 255, 128, 0 give rgb:ff/80/00, 12 characters and the ending zero, well inside
        // the buffer.
        std::snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", a[0], a[1], a[2]);
        return text;
    }
    test_support::TempDir dir;
    // The path of dir as plain text, empty until SetUp has run.
    std::string folder;
};

// The ASSERT lines end the whole test, leaving later rows unrun, while wrong pixels are only
// recorded and the loop goes on to the next row.
TEST_F(document_picture_interop, EveryFormatReadsAsTheToolsDecodeIt) {
    for (const interop_case& c : cases) {
        SCOPED_TRACE(c.label);
        // The names are shared by the rows, so a reference left from the previous row could be
        // compared with this row's picture. A missing file is no error here.
        std::remove(dir.file("ref.pnm").c_str());
        std::remove(dir.file("ref.rgb").c_str());
        std::remove(dir.file("tools.log").c_str());
        std::string make = c.make;
        // 7 is the length of {first}. Only the first mark in a command is replaced.
        if (size_t at = make.find("{first}"); at != std::string::npos) make.replace(at, 7, first_colour());
        ASSERT_TRUE(run_in(folder, make)) << log();
        ASSERT_TRUE(run_in(folder, c.reference)) << log();
        tessaro_read_result r = tessaro_read(folder, c.file);
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_TRUE(r.picture.ok);
        // Raw RGB has no header, so its size has to come from the picture just read. The size
        // checks below are therefore independent evidence only for PNM references.
        image ref = std::string(c.reference).find("ref.rgb") != std::string::npos
                        ? read_raw_rgb(dir.file("ref.rgb"), r.picture.width, r.picture.height)
                        : read_pnm(dir.file("ref.pnm"));
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(r.picture.width, ref.width);
        ASSERT_EQ(r.picture.height, ref.height);
        const bool masked = c.how == check::rgb_masked || c.how == check::alpha_inverted || c.how == check::alpha_same || c.how == check::transparent;
        EXPECT_EQ(r.picture.tuple, masked ? "RGB_ALPHA" : "RGB");
        int wrong = 0;
        // One index serves both pictures because their sizes were asserted equal above.
        for (int i = 0; i < ref.width * ref.height; ++i) {
            uint32_t got = r.picture.rgba(i), want = ref.rgba(i);
            switch (c.how) {
            // A pixel is red, green, blue, alpha from the high byte down, so a reference of
            // 0x10203040 becomes 0x102030BF: 255 - 64 = 191.
            case check::alpha_inverted: want = (want & 0xFFFFFF00u) | (255 - (want & 255)); break;
            case check::alpha_same: break;
            // The reference carries colour only, so the mask is derived from it: any pixel with
            // the first pixel's colour counts, wherever it lies.
            case check::transparent: want = (want & 0xFFFFFF00u) | (ref.rgb(i) == ref.rgb(0) ? 255 : 0); break;
            case check::rgb:
            // Setting both low bytes to 255 takes alpha out of the comparison; the tuple type
            // above is what tells these two kinds apart.
            case check::rgb_masked: want |= 255; got |= 255; break;
            }
            // Every mismatch is counted but only the first three are printed: five wrong pixels
            // give three messages, and the count of 5 fails the check after the loop.
            if (got != want && wrong++ < 3) ADD_FAILURE() << "pixel " << i << " " << std::hex << got << " want " << want;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// An 18-byte Targa header, top row first, and its rows: 16-bit 1-5-5-5 pixels, or an 8-bit
// colour-mapped image over a map of 15-bit entries.
bytes targa_file(bool mapped, int width, int height, const std::vector<uint16_t>& values, int entries = 0) {
    // Two-byte fields go low byte first, so a width of 300 is stored as 0x2C, 0x01.
    bytes t = {0, uint8_t(mapped ? 1 : 0), uint8_t(mapped ? 1 : 2), 0, 0, uint8_t(entries), uint8_t(entries >> 8),
               uint8_t(mapped ? 15 : 0), 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
               uint8_t(height >> 8), uint8_t(mapped ? 8 : 16), 0x20};
    // In a mapped file the first values are the map, two bytes each, and the rest are one-byte
    // indexes. With 32 entries and 32 x 5 pixels that is 18 + 64 + 160 = 242 bytes. The caller has
    // to pass exactly the map and width * height pixels, as nothing here checks the count.
    for (size_t i = 0; i < values.size(); ++i) {
        const bool entry = mapped && int(i) < entries;
        t.push_back(uint8_t(values[i]));
        if (!mapped || entry) t.push_back(uint8_t(values[i] >> 8));
    }
    return t;
}

// A low-bit sample has to be stretched to 0..255, not just shifted up: a shift alone would read
// the top 5-bit level, 31, as 248 and white would come out grey.
TEST_F(document_picture_interop, LowBitSamplesSpanTheWholeRangeAsOtherDecodersReadThem) {
    // The levels of 4-bit and 6-bit grey and of 5-bit Targa channels, against Pillow's decode,
    // or ImageMagick's where Pillow reads no such file.
    auto grey_levels = [&](int bits, int repeats) {
        const int levels = 1 << bits;
        // For 4 bits and two rows the header says 16 wide, 2 high, maximum 15, so a data byte is
        // the level itself.
        std::string pgm = "P5\n" + std::to_string(levels) + " " + std::to_string(repeats) + "\n" +
                          std::to_string(levels - 1) + "\n";
        bytes b(pgm.begin(), pgm.end());
        // Odd rows run downwards. With 4 bits, row 0 is 0 to 15 and row 1 is 15 to 0, so pixel 15
        // is the top level, as the table below relies on.
        for (int r = 0; r < repeats; ++r)
            for (int v = 0; v < levels; ++v) b.push_back(uint8_t(r % 2 ? levels - 1 - v : v));
        write_bytes(dir.file("g" + std::to_string(bits) + ".pgm"), b);
    };
    grey_levels(4, 2);
    grey_levels(6, 1);
    // Row 1 has equal channels and the top bit set, so its last pixel, number 63, is 0xFFFF and
    // must read as white. In the other rows the three channels follow different ramps, which shows
    // up channels read in the wrong order.
    std::vector<uint16_t> rgb555, mapped;
    // Targa sides are at least 5: 32 x 5, each row a ramp of the 32 levels.
    for (uint16_t y = 0; y < 5; ++y)
        for (uint16_t v = 0; v < 32; ++v)
            rgb555.push_back(y == 1 ? uint16_t(0x8000 | v << 10 | v << 5 | v)
                                    : uint16_t(v << 10 | ((v + y * 7) % 32) << 5 | (v * 7 % 32)));
    // Blue runs against red and green, so entry 31 is full red and green with no blue: 0xFFFF00.
    for (uint16_t v = 0; v < 32; ++v) mapped.push_back(uint16_t(v << 10 | v << 5 | (31 - v)));
    // A row starts one index later than the row above: row 0 ends at index 31, while row 1 starts
    // at 1 and ends at 0.
    for (uint16_t i = 0; i < 160; ++i) mapped.push_back(uint16_t((i + i / 32) % 32));
    write_bytes(dir.file("t16.tga"), targa_file(false, 32, 5, rgb555));
    write_bytes(dir.file("t15.tga"), targa_file(true, 32, 5, mapped, 32));
    // The text ends in a space because the file name is appended as the script's argument.
    // Converting to RGB gives grey and mapped pictures three channels, like the reader's.
    const std::string pillow = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "Image.open(sys.argv[1]).convert('RGB').save('ref.ppm')\" ";
    // A make command of "true" does nothing, for the Targa files already written above.
    struct low_bit_case {
        const char* label;
        const char* make;
        const char* file;
        std::string reference;  // writes ref.ppm
        int top_level;          // a pixel of the file's top level, and what it reads
        uint32_t top_reads;
    };
    const low_bit_case low[] = {
        {"tiff grey 4 bits", "pnmtotiff g4.pgm > x.tif", "x.tif", pillow + "x.tif", 15, 0xFFFFFF},
        // Pillow reads no 6-bit TIFF; ImageMagick writes them through libtiff and reads them.
        {"tiff grey 6 bits", "convert g6.pgm -depth 6 -compress none x.tif", "x.tif", "convert x.tif -depth 8 ppm:ref.ppm",
         63, 0xFFFFFF},
        {"targa 16-bit pixels", "true", "t16.tga", pillow + "t16.tga", 63, 0xFFFFFF},
        // Pillow misreads a map of 15-bit entries; ImageMagick reads them as Pillow reads pixels.
        {"targa 15-bit colour map", "true", "t15.tga", "convert t15.tga -depth 8 ppm:ref.ppm", 31, 0xFFFF00},
    };
    for (const low_bit_case& c : low) {
        SCOPED_TRACE(c.label);
        std::remove(dir.file("ref.ppm").c_str());
        ASSERT_TRUE(run_in(folder, c.make)) << log();
        tessaro_read_result r = tessaro_read(folder, c.file);
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_TRUE(r.picture.ok);
        ASSERT_TRUE(run_in(folder, c.reference)) << log();
        image ref = read_pnm(dir.file("ref.ppm"));
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(r.picture.width, ref.width);
        ASSERT_EQ(r.picture.height, ref.height);
        for (int i = 0; i < ref.width * ref.height; ++i)
            ASSERT_EQ(r.picture.rgb(i), ref.rgb(i)) << "pixel " << i << std::hex << " got " << r.picture.rgb(i);
        // A fixed value that does not depend on the other decoder, so an error shared by both
        // would still be caught.
        EXPECT_EQ(r.picture.rgb(c.top_level), c.top_reads);
    }
}

// Both copies go through tessaro-read, so this leans on its reading of uncompressed TIFF, which
// the table test compares with tifftopnm.
TEST_F(document_picture_interop, FaxAndThunderScanStripsReadAsLibtiffDecodesThem) {
    // A CCITT modified Huffman file written by the imaging library, and a ThunderScan file
    // written here byte by byte; libtiff's uncompressed copy of each is the reference.
    ASSERT_TRUE(run_in(folder, "/usr/bin/python3 -c \"from PIL import Image; "
                               "Image.open('bits.pbm').save('fax.tif', compression='tiff_ccitt')\""))
        << log();
    // ThunderScan: 8 x 5 pixels of 4 bits, each row a set value then deltas and a repeat.
    bytes strip;
    // Row 1 decodes to 3, 3, 3, 4, 3, 4, 6, 4: eight pixels from four bytes. The values run from 0
    // in row 0 to 15 in row 4, so no delta leaves the 4-bit range.
    for (int y = 0; y < 5; ++y) {
        strip.push_back(uint8_t(0xC0 | (y * 3)));              // value y * 3
        strip.push_back(uint8_t(0x02));                        // repeated twice
        strip.push_back(uint8_t(0x40 | 1 << 4 | 3 << 2 | 1));  // +1, -1, +1
        strip.push_back(uint8_t(0x80 | 2 << 3 | 6));           // +2, -2
    }
    // The strip follows the directory, so its offset depends on the number of entries. The 9 has
    // to match the list below, or tag 273 would point to the wrong place.
    const uint32_t data_at = tiff_data_at(9);
    bytes t = directory_first_tiff({{256, 3, 1, 8}, {257, 3, 1, 5}, {258, 3, 1, 4}, {259, 3, 1, 32809}, {262, 3, 1, 1},
                                    {273, 4, 1, data_at}, {277, 3, 1, 1}, {278, 3, 1, 5},
                                    {279, 4, 1, uint32_t(strip.size())}},
                                   strip);
    write_bytes(dir.file("thunder.tif"), t);
    for (const char* name : {"fax", "thunder"}) {
        SCOPED_TRACE(name);
        std::string file = std::string(name) + ".tif", plain = std::string(name) + "-plain.tif";
        ASSERT_TRUE(run_in(folder, "tiffcp -c none " + file + " " + plain)) << log();
        tessaro_read_result a = tessaro_read(folder, file);
        ASSERT_EQ(a.status, 0) << a.errors;
        tessaro_read_result b = tessaro_read(folder, plain);
        ASSERT_EQ(b.status, 0) << b.errors;
        // The whole pixel data is compared at once; the width check after it keeps two empty
        // pictures from passing as equal.
        EXPECT_EQ(a.picture.data, b.picture.data);
        EXPECT_GT(a.picture.width, 0);
    }
}

TEST_F(document_picture_interop, ARefusedFileWritesNothingAndTellsWhy) {
    // The 13-byte header is complete and begins with GIF, so the version is what gets refused, not
    // a short file or a foreign signature.
    write_bytes(dir.file("x.gif"), bytes{'G', 'I', 'F', '8', '8', 'a', 5, 0, 5, 0, 0, 0, 0});
    tessaro_read_result r = tessaro_read(folder, "x.gif");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.picture.ok);
    EXPECT_NE(r.errors.find("GIF version"), std::string::npos) << r.errors;
}

}  // namespace
