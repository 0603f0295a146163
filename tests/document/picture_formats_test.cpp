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

enum class check : uint8_t {
    rgb,             // red, green, blue equal the reference's; no mask
    grey4,           // 4-bit grey: v reads v x 16 where the reference has v x 17
    alpha_inverted,  // the fourth byte is 255 - the source's alpha; mask on
    alpha_same,      // the fourth byte is the source's alpha; mask on
    transparent,     // mask on: the first pixel's colour 255, every other 0
    rgb_masked,      // red, green, blue as the reference's; the mask on (what a drawing leaves)
};

struct interop_case {
    const char* label;
    const char* make;       // writes `file` from the sources
    const char* file;
    const char* reference;  // writes ref.pnm, or ref.rgb (raw), from `file`
    check how = check::rgb;
};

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
    {"tiff grey 4 bits", "convert grey.pgm -depth 4 x.tif", "x.tif", "convert x.tif -depth 8 ref.pnm", check::grey4},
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
    void SetUp() override {
        folder = dir.path().string();
        ASSERT_TRUE(write_sources(folder));
    }
    std::string log() const {
        bytes b = read_bytes(dir.file("tools.log"));
        return std::string(b.begin(), b.end());
    }
    // The first pixel of a.ppm as a colour the tools take.
    static std::string first_colour() {
        bytes a = pattern_rgb(9, 6, 40, 1);
        char text[32];
        std::snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", a[0], a[1], a[2]);
        return text;
    }
    test_support::TempDir dir;
    std::string folder;
};

TEST_F(document_picture_interop, EveryFormatReadsAsTheToolsDecodeIt) {
    for (const interop_case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove(dir.file("ref.pnm").c_str());
        std::remove(dir.file("ref.rgb").c_str());
        std::remove(dir.file("tools.log").c_str());
        std::string make = c.make;
        if (size_t at = make.find("{first}"); at != std::string::npos) make.replace(at, 7, first_colour());
        ASSERT_TRUE(run_in(folder, make)) << log();
        ASSERT_TRUE(run_in(folder, c.reference)) << log();
        tessaro_read_result r = tessaro_read(folder, c.file);
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_TRUE(r.picture.ok);
        image ref = std::string(c.reference).find("ref.rgb") != std::string::npos
                        ? read_raw_rgb(dir.file("ref.rgb"), r.picture.width, r.picture.height)
                        : read_pnm(dir.file("ref.pnm"));
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(r.picture.width, ref.width);
        ASSERT_EQ(r.picture.height, ref.height);
        const bool masked = c.how == check::rgb_masked || c.how == check::alpha_inverted || c.how == check::alpha_same || c.how == check::transparent;
        EXPECT_EQ(r.picture.tuple, masked ? "RGB_ALPHA" : "RGB");
        int wrong = 0;
        for (int i = 0; i < ref.width * ref.height; ++i) {
            uint32_t got = r.picture.rgba(i), want = ref.rgba(i);
            switch (c.how) {
            case check::grey4: {
                uint32_t v = (want >> 24) / 17 * 16;
                want = v << 24 | v << 16 | v << 8 | 255;
                break;
            }
            case check::alpha_inverted: want = (want & 0xFFFFFF00u) | (255 - (want & 255)); break;
            case check::alpha_same: break;
            case check::transparent: want = (want & 0xFFFFFF00u) | (ref.rgb(i) == ref.rgb(0) ? 255 : 0); break;
            case check::rgb:
            case check::rgb_masked: want |= 255; got |= 255; break;
            }
            if (got != want && wrong++ < 3) ADD_FAILURE() << "pixel " << i << " " << std::hex << got << " want " << want;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(document_picture_interop, FaxAndThunderScanStripsReadAsLibtiffDecodesThem) {
    // A CCITT modified Huffman file written by the imaging library, and a ThunderScan file
    // written here byte by byte; libtiff's uncompressed copy of each is the reference.
    ASSERT_TRUE(run_in(folder, "/usr/bin/python3 -c \"from PIL import Image; "
                               "Image.open('bits.pbm').save('fax.tif', compression='tiff_ccitt')\""))
        << log();
    // ThunderScan: 8 x 5 pixels of 4 bits, each row a set value then deltas and a repeat.
    bytes strip;
    for (int y = 0; y < 5; ++y) {
        strip.push_back(uint8_t(0xC0 | (y * 3)));              // value y * 3
        strip.push_back(uint8_t(0x02));                        // repeated twice
        strip.push_back(uint8_t(0x40 | 1 << 4 | 3 << 2 | 1));  // +1, -1, +1
        strip.push_back(uint8_t(0x80 | 2 << 3 | 6));           // +2, -2
    }
    bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t data_at = 8 + 2 + 9 * 12 + 4;
    const entry entries[] = {{256, 3, 1, 8},   {257, 3, 1, 5},   {258, 3, 1, 4},
                             {259, 3, 1, 32809}, {262, 3, 1, 1}, {273, 4, 1, data_at},
                             {277, 3, 1, 1},   {278, 3, 1, 5},   {279, 4, 1, uint32_t(strip.size())}};
    t.push_back(9);
    t.push_back(0);
    for (const entry& e : entries) {
        for (uint32_t v : {uint32_t(e.tag), uint32_t(e.type)}) {
            t.push_back(uint8_t(v));
            t.push_back(uint8_t(v >> 8));
        }
        for (uint32_t v : {e.count, e.value})
            for (int k = 0; k < 4; ++k) t.push_back(uint8_t(v >> (8 * k)));
    }
    t.insert(t.end(), 4, 0);
    t.insert(t.end(), strip.begin(), strip.end());
    write_bytes(dir.file("thunder.tif"), t);
    for (const char* name : {"fax", "thunder"}) {
        SCOPED_TRACE(name);
        std::string file = std::string(name) + ".tif", plain = std::string(name) + "-plain.tif";
        ASSERT_TRUE(run_in(folder, "tiffcp -c none " + file + " " + plain)) << log();
        tessaro_read_result a = tessaro_read(folder, file);
        ASSERT_EQ(a.status, 0) << a.errors;
        tessaro_read_result b = tessaro_read(folder, plain);
        ASSERT_EQ(b.status, 0) << b.errors;
        EXPECT_EQ(a.picture.data, b.picture.data);
        EXPECT_GT(a.picture.width, 0);
    }
}

TEST_F(document_picture_interop, ARefusedFileWritesNothingAndTellsWhy) {
    write_bytes(dir.file("x.gif"), bytes{'G', 'I', 'F', '8', '8', 'a', 5, 0, 5, 0, 0, 0, 0});
    tessaro_read_result r = tessaro_read(folder, "x.gif");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.picture.ok);
    EXPECT_NE(r.errors.find("GIF version"), std::string::npos) << r.errors;
}

}  // namespace
