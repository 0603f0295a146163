/*
 * Copies small pixel maps with CopyBits, CopyMask and ScrollRect and compares the results with
 * values worked out by hand. Source encodes each pixel's row and column in its value, so an
 * expected number names the source pixel that should land there: 0x100201 is row 2, column 1. Port
 * state set before a call, such as the clip and the two colours, takes part in the result.
 * Rectangles from R are top, left, bottom, right, while Canvas::at takes the column first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/draw_canvas.h"

using namespace draw_test;

namespace {

// A 32-bit map over the test's own pixels, pixel (h, v) = 0x00vvhh + base.
struct Source {
    // pm points into this vector, so the vector must not be resized while the map is in use, and a
    // copied Source would still point at the first one's pixels.
    std::vector<uint32_t> px;
    PixMap pm{};
    Source(int w, int h, uint32_t base = 0x100000) : px(size_t(w * h)) {
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) px[size_t(v * w + x)] = base + uint32_t(v << 8 | x);
        pm.baseAddr = reinterpret_cast<Ptr>(px.data());
        // Four bytes per pixel, with the high bit marking a PixMap rather than a BitMap: a width
        // of 4 gives 0x8010.
        pm.rowBytes = int16_t(w * 4 | 0x8000);
        pm.bounds = R(0, 0, h, w);
        pm.pixelType = kDirectPixels;
        pm.pixelSize = 32;
    }
};

TEST(platform_draw_copybits, CopyAndScaledCopy) {
    Source s(4, 4);
    Canvas c(8, 8, 0);
    // Rows 1-2 and columns 1-2 go to rows 4-5 and columns 5-6, so (5, 4) receives row 1, column 1.
    Rect sr = R(1, 1, 3, 3), dr = R(4, 5, 6, 7);
    CopyBits(&s.pm, c.bits(), &sr, &dr, srcCopy, nullptr);
    EXPECT_EQ(c.at(5, 4), 0x100101u);
    EXPECT_EQ(c.at(6, 4), 0x100102u);
    EXPECT_EQ(c.at(5, 5), 0x100201u);
    EXPECT_EQ(c.at(6, 5), 0x100202u);
    EXPECT_EQ(c.at(4, 4), 0u);
    EXPECT_EQ(c.at(7, 5), 0u);

    // 2:1 takes the first pixel of every pair.
    Canvas half(2, 2, 0, false);
    Rect all = R(0, 0, 4, 4), small = R(0, 0, 2, 2);
    CopyBits(&s.pm, half.bits(), &all, &small, ditherCopy, nullptr);
    EXPECT_EQ(half.pixels, (std::vector<uint32_t>{0x100000, 0x100002, 0x100200, 0x100202}));

    // 1:3 repeats every pixel three times each way.
    Canvas big(6, 3, 0, false);
    // One row of two pixels, row 2 and columns 1-2, is stretched to three rows of six.
    Rect two = R(2, 1, 3, 3), wide = R(0, 0, 3, 6);
    CopyBits(&s.pm, big.bits(), &two, &wide, srcCopy, nullptr);
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 6; ++h) EXPECT_EQ(big.at(h, v), h < 3 ? 0x100201u : 0x100202u) << h << "," << v;
}

TEST(platform_draw_copybits, ClippedToMaskRegionPortClipAndBounds) {
    Source s(4, 4);
    Canvas c(4, 4, 0);
    RgnHandle mask = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike R, so the same four numbers mean another
    // half here than in the next line.
    SetRectRgn(mask, 0, 0, 2, 4);  // left half
    Rect clip = R(0, 0, 2, 4);     // top half
    ClipRect(&clip);
    Rect all = R(0, 0, 4, 4);
    // Mask region and port clip both apply, leaving their overlap: the top left 2 by 2 pixels.
    CopyBits(&s.pm, c.bits(), &all, &all, srcCopy, mask);
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 4; ++h)
            EXPECT_EQ(c.at(h, v), h < 2 && v < 2 ? s.px[size_t(v * 4 + h)] : 0u) << h << "," << v;
    DisposeRgn(mask);

    // Source and destination rectangles reaching past the maps copy only what both hold.
    Canvas d(4, 4, 0);
    // Destination (h, v) reads source column h + 2 and row v - 2, so (1, 3) gets row 1, column 3,
    // or 0x100103.
    Rect sr = R(-2, 2, 2, 6), dr = R(0, 0, 4, 4);
    CopyBits(&s.pm, d.bits(), &sr, &dr, srcCopy, nullptr);
    EXPECT_EQ(d.at(0, 2), 0x100002u);
    EXPECT_EQ(d.at(1, 3), 0x100103u);
    EXPECT_EQ(d.at(0, 0), 0u);  // from row -2
    EXPECT_EQ(d.at(2, 2), 0u);  // from column 4
}

TEST(platform_draw_copybits, OverlappingCopyWithinOneMap) {
    Canvas c(5, 1, 0);
    for (int h = 0; h < 5; ++h) c.at(h, 0) = uint32_t(h + 1);
    Rect sr = R(0, 0, 1, 4), dr = R(0, 1, 1, 5);
    // Moving right within one row needs the last pixel copied first, or the rest kept aside; plain
    // left-to-right copying would spread the 1 over the whole row. The move back left has the
    // opposite need.
    CopyBits(c.bits(), c.bits(), &sr, &dr, srcCopy, nullptr);
    EXPECT_EQ(c.pixels, (std::vector<uint32_t>{1, 1, 2, 3, 4}));
    CopyBits(c.bits(), c.bits(), &dr, &sr, srcCopy, nullptr);
    EXPECT_EQ(c.pixels, (std::vector<uint32_t>{1, 2, 3, 4, 4}));
}

TEST(platform_draw_copybits, IndexedAndBitMapSources) {
    Canvas c(4, 2, 0);
    // An 8-bit grey map through its table.
    uint8_t grey[4] = {0, 0x80, 0xFF, 0x10};
    PixMapHandle g = NewPixMap();
    // NewPixMap supplies a colour table of its own, which has to be freed before the field is
    // overwritten.
    DisposeCTable((*g)->pmTable);
    (*g)->pmTable = GetCTable(40);
    (*g)->baseAddr = reinterpret_cast<Ptr>(grey);
    (*g)->rowBytes = int16_t(4 | 0x8000);
    (*g)->bounds = R(0, 0, 1, 4);
    (*g)->pixelType = kIndexedPixels;
    (*g)->pixelSize = 8;
    Rect row = R(0, 0, 1, 4);
    CopyBits(*g, c.bits(), &row, &row, ditherCopy, nullptr);
    EXPECT_EQ(c.at(0, 0), 0x000000u);
    EXPECT_EQ(c.at(1, 0), 0x808080u);
    EXPECT_EQ(c.at(2, 0), 0xFFFFFFu);
    EXPECT_EQ(c.at(3, 0), 0x101010u);

    // A 1-bit map draws its 1 bits in the foreground colour and its 0 bits in the background.
    uint8_t bits[2] = {0xA0, 0x50};  // 1010 / 0101
    // The high bit of the row bytes is clear, which marks a BitMap. Only the upper four bits of
    // each byte lie within the bounds.
    BitMap bm{reinterpret_cast<Ptr>(bits), 1, R(0, 0, 2, 4)};
    RGBColor blue{0, 0, 0xFFFF}, yellow{0xFFFF, 0xFFFF, 0};
    RGBForeColor(&blue);
    RGBBackColor(&yellow);
    Rect r = R(0, 0, 2, 4);
    CopyBits(&bm, c.bits(), &r, &r, srcCopy, nullptr);
    EXPECT_EQ(c.pixels, (std::vector<uint32_t>{0xFF, 0xFFFF00, 0xFF, 0xFFFF00, 0xFFFF00, 0xFF, 0xFFFF00, 0xFF}));
    // srcOr draws only the 1 bits; srcXor inverts under them.
    std::fill(c.pixels.begin(), c.pixels.end(), 0x123456u);
    CopyBits(&bm, c.bits(), &r, &r, srcOr, nullptr);
    EXPECT_EQ(c.at(0, 0), 0xFFu);
    EXPECT_EQ(c.at(1, 0), 0x123456u);
    // The pixel still holds 0x0000FF from the srcOr copy, and inverting it gives 0xFFFF00.
    CopyBits(&bm, c.bits(), &r, &r, srcXor, nullptr);
    EXPECT_EQ(c.at(0, 0), 0xFFFF00u);
    EXPECT_EQ(c.at(1, 0), 0x123456u);

    // CopyMask copies where the mask's bits are set.
    Source s(4, 2);
    std::fill(c.pixels.begin(), c.pixels.end(), 0u);
    // The mask rows 1010 and 0101 let through columns 0 and 2 of the first row and 1 and 3 of the
    // second.
    CopyMask(&s.pm, &bm, c.bits(), &r, &r, &r);
    EXPECT_EQ(c.pixels, (std::vector<uint32_t>{0x100000, 0, 0x100002, 0, 0, 0x100101, 0, 0x100103}));
    DisposePixMap(g);
}

TEST(platform_draw_copybits, DitheredCopyIntoAnIndexedMapMixesNeighbours) {
    InitGraf();
    Source grey(8, 8, 0);
    std::fill(grey.px.begin(), grey.px.end(), 0x808080u);
    std::vector<uint8_t> out(64, 0);
    PixMapHandle pm = NewPixMap();
    DisposeCTable((*pm)->pmTable);
    (*pm)->pmTable = GetCTable(8);
    (*pm)->baseAddr = reinterpret_cast<Ptr>(out.data());
    (*pm)->rowBytes = int16_t(0x8000 | 8);
    (*pm)->bounds = R(0, 0, 8, 8);
    (*pm)->pixelType = kIndexedPixels;
    (*pm)->pixelSize = 8;
    Rect r = R(0, 0, 8, 8);
    // 0x80 is 8 away from 0x88 and 9 away from 0x77, so without dithering the lighter entry wins
    // everywhere.
    CopyBits(&grey.pm, *pm, &r, &r, srcCopy, nullptr);
    // The nearest entry alone: the grey ramp's 0x88.
    EXPECT_EQ(ctab_colour((*pm)->pmTable, out[0]), 0x888888u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](uint8_t v) { return v == out[0]; }));
    CopyBits(&grey.pm, *pm, &r, &r, ditherCopy, nullptr);
    // Dithered: the ramp's 0x77 and 0x88 mixed, averaging near 0x80.
    int sum = 0, lighter = 0;
    for (uint8_t v : out) {
        uint32_t c = ctab_colour((*pm)->pmTable, v);
        ASSERT_TRUE(c == 0x777777u || c == 0x888888u) << std::hex << c;
        sum += int(c & 255);
        lighter += c == 0x888888u;
    }
    EXPECT_GT(lighter, 0);
    EXPECT_LT(lighter, 64);
    // A mean of 128 needs 0x88 in about 9 of 17 pixels, or 34 of 64. The tolerance of 4 accepts 19
    // to 48, so the exact pattern is left open.
    EXPECT_NEAR(sum / 64.0, 128.0, 4.0);
    DisposePixMap(pm);
}

TEST(platform_draw_copybits, ScrollRectLeavesTheUncoveredStripAsUpdate) {
    Canvas c(5, 4, 0);
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 5; ++h) c.at(h, v) = uint32_t(0x10 * v + h + 1);
    RgnHandle update = NewRgn();
    Rect r = R(0, 1, 4, 5);  // columns 1-4
    // Moves the content one column left and two rows down: (1, 2) receives what was at (2, 0),
    // which is 0x03. Column 0 lies outside the rectangle and keeps its values, and the uncovered
    // pixels turn white.
    ScrollRect(&r, -1, 2, update);
    // The strip uncovered: the top two rows and the right column of the rectangle.
    RgnHandle want = NewRgn(), col = NewRgn();
    SetRectRgn(want, 1, 0, 5, 2);
    SetRectRgn(col, 4, 0, 5, 4);
    UnionRgn(want, col, want);
    EXPECT_TRUE(EqualRgn(update, want));
    const std::vector<uint32_t> expect = {
        0x01, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
        0x11, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
        0x21, 0x03, 0x04, 0x05, 0xFFFFFF,
        0x31, 0x13, 0x14, 0x15, 0xFFFFFF,
    };
    EXPECT_EQ(c.pixels, expect);
    DisposeRgn(update);
    DisposeRgn(want);
    DisposeRgn(col);
}

}  // namespace
