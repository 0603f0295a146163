#include <gtest/gtest.h>

#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/draw/packbits.h"
#include "platform/draw/pict.h"
#include "support/draw_canvas.h"

using namespace draw_test;

namespace {

using Bytes = std::vector<uint8_t>;

void rect(be::Appender& a, int top, int left, int bottom, int right) {
    a.i16(int16_t(top));
    a.i16(int16_t(left));
    a.i16(int16_t(bottom));
    a.i16(int16_t(right));
}

// A version 2 picture: size, frame, version, header; the body; the end.
struct Pict2 {
    Bytes b;
    be::Appender a{b};
    explicit Pict2(Rect frame) {
        a.u16(0);
        rect(a, frame.top, frame.left, frame.bottom, frame.right);
        a.u16(0x0011);
        a.u16(0x02FF);
        a.u16(0x0C00);
        a.i16(-1);
        a.zeros(22);
    }
    void clip(int top, int left, int bottom, int right) {
        a.u16(0x0001);
        a.u16(10);
        rect(a, top, left, bottom, right);
    }
    void pad() {
        if (b.size() & 1) a.u8(0);
    }
    Bytes end() {
        pad();
        a.u16(0x00FF);
        return b;
    }
};

// PackBits by hand: a literal run of n bytes is n - 1 then the bytes; a repeat of n is 257 - n.
void literal(Bytes& out, std::initializer_list<uint8_t> bytes) {
    out.push_back(uint8_t(bytes.size() - 1));
    out.insert(out.end(), bytes);
}
void repeat(Bytes& out, int n, uint8_t v) {
    out.push_back(uint8_t(257 - n));
    out.push_back(v);
}

// A DirectBitsRect of a 4 x 2 image, packed by planes: row 0 red 0x11 0x22 0x33 0x44, green 0,
// blue 0xFF; row 1 all 0x808080.
void direct_bits(be::Appender& a, Rect dst, int16_t mode = srcCopy) {
    a.u16(0x009A);
    a.u32(0xFF);
    a.u16(0x8000 | 16);
    rect(a, 0, 0, 2, 4);
    a.u16(0);      // pmVersion
    a.u16(4);      // packType
    a.u32(0);      // packSize
    a.u32(72 << 16);
    a.u32(72 << 16);
    a.u16(16);     // pixelType
    a.u16(32);     // pixelSize
    a.u16(3);      // cmpCount
    a.u16(8);      // cmpSize
    a.u32(0);
    a.u32(0);
    a.u32(0);
    rect(a, 0, 0, 2, 4);
    rect(a, dst.top, dst.left, dst.bottom, dst.right);
    a.i16(mode);
    Bytes row0, row1;
    literal(row0, {0x11, 0x22, 0x33, 0x44});
    repeat(row0, 4, 0x00);
    repeat(row0, 4, 0xFF);
    repeat(row1, 12, 0x80);
    for (const Bytes* r : {&row0, &row1}) {
        a.u8(uint8_t(r->size()));
        a.bytes(r->data(), r->size());
    }
}

const std::vector<uint32_t> kImage = {0x1100FF, 0x2200FF, 0x3300FF, 0x4400FF,
                                      0x808080, 0x808080, 0x808080, 0x808080};

TEST(platform_draw_pict, UnpackBitsIsBoundedBothWays) {
    Bytes src;
    literal(src, {1, 2, 3});
    repeat(src, 3, 9);
    src.push_back(128);  // skipped
    literal(src, {7});
    uint8_t out[7] = {};
    EXPECT_EQ(unpack_bits(src.data(), src.size(), out, 7), long(src.size()));
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{1, 2, 3, 9, 9, 9, 7}));
    // A run past the destination, or a source that ends first, fails.
    uint8_t small[5] = {};
    EXPECT_EQ(unpack_bits(src.data(), src.size(), small, 5), -1);
    EXPECT_EQ(unpack_bits(src.data(), 3, out, 7), -1);
    // Word runs for 16-bit pixels.
    Bytes words = {0xFE, 0x12, 0x34};  // three words 0x1234
    uint8_t w[6] = {};
    EXPECT_EQ(unpack_bits(words.data(), words.size(), w, 6, 2), 3);
    EXPECT_EQ(Bytes(w, w + 6), (Bytes{0x12, 0x34, 0x12, 0x34, 0x12, 0x34}));
    // The Toolbox form moves both pointers.
    Ptr s = reinterpret_cast<Ptr>(src.data()), d = reinterpret_cast<Ptr>(out);
    EXPECT_TRUE(UnpackBits(&s, &d, 7, int32_t(src.size())));
    EXPECT_EQ(s, reinterpret_cast<Ptr>(src.data() + src.size()));
    EXPECT_EQ(d, reinterpret_cast<Ptr>(out + 7));
}

TEST(platform_draw_pict, DirectBitsDrawExactlyAndScale) {
    Pict2 p(R(0, 0, 2, 4));
    p.clip(0, 0, 2, 4);
    direct_bits(p.a, R(0, 0, 2, 4));
    Bytes pic = p.end();
    Canvas c(4, 2);
    Rect dst = R(0, 0, 2, 4);
    EXPECT_TRUE(draw_picture_data(pic.data(), pic.size(), &dst));
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(c.pixels, kImage);

    // The frame scaled onto a destination twice the size, placed at (1, 2).
    Canvas big(10, 5, 0);
    Rect twice = R(1, 2, 5, 10);
    EXPECT_TRUE(draw_picture_data(pic.data(), pic.size(), &twice));
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 10; ++h) {
            uint32_t want = v >= 1 && h >= 2 ? kImage[size_t(((v - 1) / 2) * 4 + (h - 2) / 2)] : 0u;
            EXPECT_EQ(big.at(h, v), want) << h << "," << v;
        }
}

TEST(platform_draw_pict, ClipAndIndexedBits) {
    Pict2 p(R(0, 0, 2, 4));
    p.clip(0, 1, 2, 3);  // columns 1 and 2
    // PackBitsRect, 8 bits, rows of 4 bytes (under 8: stored unpacked), a two-entry table.
    p.a.u16(0x0098);
    p.a.u16(0x8000 | 4);
    rect(p.a, 0, 0, 2, 4);
    p.a.u16(0);
    p.a.u16(0);
    p.a.u32(0);
    p.a.u32(72 << 16);
    p.a.u32(72 << 16);
    p.a.u16(0);
    p.a.u16(8);
    p.a.u16(1);
    p.a.u16(8);
    p.a.zeros(12);
    p.a.u32(0);       // seed
    p.a.u16(0);       // flags
    p.a.u16(1);       // two entries
    p.a.u16(0); p.a.u16(0xFFFF); p.a.u16(0); p.a.u16(0);      // 0 red
    p.a.u16(1); p.a.u16(0); p.a.u16(0); p.a.u16(0xFFFF);      // 1 blue
    rect(p.a, 0, 0, 2, 4);
    rect(p.a, 0, 0, 2, 4);
    p.a.i16(srcCopy);
    for (uint8_t v : {0, 1, 0, 1, 1, 1, 0, 0}) p.a.u8(v);
    Bytes pic = p.end();
    Canvas c(4, 2, 0);
    Rect dst = R(0, 0, 2, 4);
    EXPECT_TRUE(draw_picture_data(pic.data(), pic.size(), &dst));
    EXPECT_EQ(c.pixels, (std::vector<uint32_t>{0, 0x0000FF, 0xFF0000, 0, 0, 0x0000FF, 0xFF0000, 0}));
    // The port's clip is back as it was.
    RgnHandle clip = NewRgn();
    GetClip(clip);
    EXPECT_EQ((*clip)->rgnBBox, R(-32767, -32767, 32767, 32767));
    DisposeRgn(clip);
}

TEST(platform_draw_pict, VersionOneBitMapAndShapes) {
    Bytes b;
    be::Appender a(b);
    a.u16(0);
    rect(a, 0, 0, 2, 8);
    a.u8(0x11);
    a.u8(0x01);
    a.u8(0x90);  // BitsRect
    a.u16(1);
    rect(a, 0, 0, 2, 8);
    rect(a, 0, 0, 2, 8);
    rect(a, 0, 0, 2, 8);
    a.i16(srcCopy);
    a.u8(0xF0);
    a.u8(0x0F);
    a.u8(0x33);  // invertRect
    rect(a, 1, 0, 2, 2);
    a.u8(0xFF);
    Canvas c(8, 2);
    Rect dst = R(0, 0, 2, 8);
    EXPECT_TRUE(draw_picture_data(b.data(), b.size(), &dst));
    EXPECT_EQ(c.art(), rows({"####....", "##..####"}));
}

TEST(platform_draw_pict, DamagedPicturesDrawNothingPastTheirData) {
    Pict2 p(R(0, 0, 2, 4));
    p.clip(0, 0, 2, 4);
    direct_bits(p.a, R(0, 0, 2, 4));
    const Bytes pic = p.end();
    Rect dst = R(0, 0, 2, 4);
    // Every truncation fails; the image is only shown when all its data is there.
    const size_t image_end = pic.size() - 2;  // before the end opcode (the image ends even)
    for (size_t n = 0; n < pic.size(); ++n) {
        Canvas c(4, 2);
        EXPECT_FALSE(draw_picture_data(pic.data(), n, &dst)) << n;
        EXPECT_EQ(QDError(), paramErr);
        EXPECT_EQ(c.pixels, n < image_end ? std::vector<uint32_t>(8, kWhite) : kImage) << n;
    }

    struct Case {
        const char* what;
        size_t at;  // offset of a 16-bit field to overwrite
        uint16_t value;
    };
    const size_t clip_size = 40 + 2, bits = clip_size + 10;
    const Case cases[] = {
        {"clip region longer than the picture", clip_size, 0x7FF0},
        {"odd clip region size", clip_size, 11},
        {"row bytes below the width", bits + 6, 0x8000 | 8},
        {"no pixel depth", bits + 6 + 2 + 8 + 2 + 2 + 4 + 4 + 4 + 2, 0},
        {"a row count past the data", bits + 70, 0xF011},
        {"unknown opcode", bits, 0x0012},
    };
    for (const Case& k : cases) {
        Bytes bad = pic;
        ASSERT_LT(k.at + 1, bad.size()) << k.what;
        be::put16(bad.data() + k.at, k.value);
        Canvas c(4, 2);
        EXPECT_FALSE(draw_picture_data(bad.data(), bad.size(), &dst)) << k.what;
        EXPECT_EQ(c.pixels, std::vector<uint32_t>(8, kWhite)) << k.what;
    }
    // Opcodes running on past the data with no end.
    Bytes open = pic;
    open.resize(open.size() - 2);
    open.push_back(0x00);
    open.push_back(0x00);  // a NOP, then nothing
    Canvas c(4, 2);
    EXPECT_FALSE(draw_picture_data(open.data(), open.size(), &dst));
}

std::vector<uint8_t> proc_bytes;
size_t proc_at = 0;
void feed(void* out, int16_t n) {
    auto* o = static_cast<uint8_t*>(out);
    if (proc_at + size_t(n) > proc_bytes.size()) {
        o[0] = 0x00;
        o[1] = 0xFF;
        return;
    }
    std::memcpy(o, proc_bytes.data() + proc_at, size_t(n));
    proc_at += size_t(n);
}

TEST(platform_draw_pict, PicturesFromHandlesAndByteSources) {
    Pict2 p(R(0, 0, 2, 4));
    direct_bits(p.a, R(0, 0, 2, 4));
    const Bytes pic = p.end();
    Canvas c(4, 2);
    Rect dst = R(0, 0, 2, 4);
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(pic.data(), &h, Size(pic.size())), noErr);
    DrawPicture(h, &dst);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(c.pixels, kImage);

    // Only the 10-byte header in the handle; the port's routine gives the rest.
    std::fill(c.pixels.begin(), c.pixels.end(), kWhite);
    SetHandleSize(h, 10);
    proc_bytes.assign(pic.begin() + 10, pic.end());
    proc_at = 0;
    QDProcs procs{feed};
    c.port.grafProcs = &procs;
    DrawPicture(h, &dst);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(c.pixels, kImage);
    // A source that runs dry hands over the end opcode: the drawing ends, nothing more drawn.
    std::fill(c.pixels.begin(), c.pixels.end(), kWhite);
    proc_bytes.resize(proc_bytes.size() / 2);
    proc_at = 0;
    DrawPicture(h, &dst);
    EXPECT_EQ(c.pixels, std::vector<uint32_t>(8, kWhite));
    c.port.grafProcs = nullptr;
    KillPicture(h);
}

}  // namespace

namespace {

TEST(platform_draw_pict, RecordedPicturesDrawWhatWasRecorded) {
    // A source image, a masked copy of it, a clip and a painted oval, recorded and drawn.
    std::vector<uint32_t> src(6 * 5);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(0x102030 + i * 0x010203);
    PixMap pm{};
    pm.baseAddr = reinterpret_cast<Ptr>(src.data());
    pm.rowBytes = int16_t(0x8000 | 24);
    pm.bounds = R(0, 0, 5, 6);
    pm.pixelType = kDirectPixels;
    pm.pixelSize = 32;
    auto draw_scene = [&](const BitMap* dst) {
        Rect all = R(0, 0, 5, 6), shifted = R(2, 3, 7, 9);
        RgnHandle mask = NewRgn(), hole = NewRgn();
        SetRectRgn(mask, 0, 0, 8, 8);
        SetRectRgn(hole, 0, 1, 2, 3);  // columns 0-1 of rows 1-2
        DiffRgn(mask, hole, mask);
        CopyBits(&pm, dst, &all, &all, srcCopy, mask);
        RGBColor green{0, 0xFFFF, 0};
        RGBForeColor(&green);
        Rect clip = R(0, 0, 8, 6);
        ClipRect(&clip);
        CopyBits(&pm, dst, &all, &shifted, ditherCopy, nullptr);
        Rect o = R(4, 0, 8, 4);
        PaintOval(&o);
        DisposeRgn(mask);
        DisposeRgn(hole);
    };
    Canvas want(10, 8, 0);
    draw_scene(want.bits());
    ASSERT_EQ(want.at(1, 2), 0u);  // the mask's hole
    ASSERT_EQ(want.at(1, 0), src[1]);

    Canvas rec(10, 8, 0);
    Rect frame = R(0, 0, 8, 10);
    PicHandle pic = OpenPicture(&frame);
    ASSERT_NE(pic, nullptr);
    draw_scene(rec.bits());
    ClosePicture();
    EXPECT_EQ(rec.pixels, want.pixels);  // drawn as well as recorded
    EXPECT_EQ(be::get16(*pic), uint16_t(GetHandleSize(pic)));

    Canvas got(10, 8, 0);
    DrawPicture(pic, &frame);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(got.pixels, want.pixels);
    // The port's own state is left as it was.
    EXPECT_EQ(got.port.rgbFgColor.green, 0);
    KillPicture(pic);
}

}  // namespace

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The fuzzer's seeds are whole pictures of every kind the interpreter draws.
TEST(platform_draw_pict, SeedPicturesDrawWhole) {
    const std::filesystem::path dir = std::filesystem::path(TESSARO_FIXTURES) / ".." / "fuzz" / "corpus" / "pict";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(data.size(), 10u);
        Rect frame{int16_t(be::get16(&data[2])), int16_t(be::get16(&data[4])), int16_t(be::get16(&data[6])),
                   int16_t(be::get16(&data[8]))};
        Canvas c(16, 16);
        EXPECT_TRUE(draw_picture_data(data.data(), data.size(), &frame)) << entry.path();
        EXPECT_NE(c.pixels, std::vector<uint32_t>(256, kWhite)) << entry.path();
        ++seen;
    }
    EXPECT_GE(seen, 6);
}

}  // namespace
