/*
 * Draws shapes into tiny canvases and compares them with text pictures, where '#' is black, '.'
 * white and '?' another colour. A new Canvas becomes the current port, so drawing calls go to the
 * one made last. Argument order differs: R takes top, left, bottom, right and Point puts the
 * vertical first, while Canvas, at, MoveTo and LineTo put the horizontal first.
 */
#include <gtest/gtest.h>

#include "support/draw_canvas.h"

using namespace draw_test;

namespace {

TEST(platform_draw_shapes, FrameRectWithOneAndThreePixelPens) {
    Canvas c(7, 5);
    Rect r = R(1, 1, 4, 6);
    FrameRect(&r);
    EXPECT_EQ(c.art(), rows({".......",
                             ".#####.",
                             ".#...#.",
                             ".#####.",
                             "......."}));

    Canvas t(9, 9);
    PenSize(3, 2);  // 3 wide, 2 high
    Rect big = R(0, 0, 9, 9);
    FrameRect(&big);
    EXPECT_EQ(t.art(), rows({"#########",
                             "#########",
                             "###...###",
                             "###...###",
                             "###...###",
                             "###...###",
                             "###...###",
                             "#########",
                             "#########"}));
    // A pen wider than half the rectangle fills it.
    Canvas s(6, 3);
    PenSize(3, 3);
    // Two sides of 3 need six columns and there are four, so no hollow is left, and the pen must
    // still stop at the rectangle's edges.
    Rect small = R(0, 1, 3, 5);
    FrameRect(&small);
    EXPECT_EQ(s.art(), rows({".####.", ".####.", ".####."}));
}

TEST(platform_draw_shapes, PaintOvalTakesPixelsWhoseCentresAreInside) {
    Canvas c(8, 7);
    Rect r = R(0, 0, 7, 7);
    PaintOval(&r);
    // The centre is (3.5, 3.5) and the radius 3.5. Pixel centres in the top row lie 3 above it,
    // where the oval reaches about 1.8 each way, so offsets -1, 0 and 1 are in and 2 is out.
    EXPECT_EQ(c.art(), rows({"..###...",
                             ".#####..",
                             "#######.",
                             "#######.",
                             "#######.",
                             ".#####..",
                             "..###..."}));
    Canvas w(6, 4);
    Rect wide = R(0, 0, 4, 6);
    PaintOval(&wide);
    EXPECT_EQ(w.art(), rows({".####.", "######", "######", ".####."}));
}

TEST(platform_draw_shapes, FrameOvalIsTheOvalLessTheInsetOval) {
    Canvas c(7, 7);
    Rect r = R(0, 0, 7, 7);
    FrameOval(&r);
    // In row 1 the oval has columns 1 to 5 and the 5 x 5 inset oval columns 2 to 4, which leaves
    // columns 1 and 5.
    EXPECT_EQ(c.art(), rows({"..###..",
                             ".#...#.",
                             "#.....#",
                             "#.....#",
                             "#.....#",
                             ".#...#.",
                             "..###.."}));
}

TEST(platform_draw_shapes, ArcPolygonAndPatterns) {
    Canvas a(4, 4);
    Rect r = R(0, 0, 4, 4);
    // Angles run clockwise from the top, so 0 to 90 is the upper right quarter.
    PaintArc(&r, 0, 90);
    EXPECT_EQ(a.art(), rows({"..#.", "..##", "....", "...."}));

    Canvas p(4, 4);
    PolyHandle tri = OpenPoly();
    MoveTo(0, 0);
    LineTo(4, 0);
    LineTo(0, 4);
    LineTo(0, 0);
    ClosePoly();
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ((*tri)->count, 4);
    EXPECT_EQ((*tri)->polyBBox, R(0, 0, 4, 4));
    EXPECT_EQ(p.art(), rows({"....", "....", "....", "...."}));  // recording draws nothing
    PaintPoly(tri);
    // Column 3 of row 0 has its centre at 3.5, exactly on the slanted edge, and is left out; for
    // the same reason row 3 has no pixel.
    EXPECT_EQ(p.art(), rows({"###.", "##..", "#...", "...."}));
    KillPoly(tri);

    Canvas g(4, 2);
    Rect all = R(0, 0, 2, 4);
    FillRect(&all, &qd.gray);
    EXPECT_EQ(g.art(), rows({"#.#.", ".#.#"}));
    InvertRect(&all);
    EXPECT_EQ(g.art(), rows({".#.#", "#.#."}));
}

TEST(platform_draw_shapes, LinesHangBelowRightOfThePen) {
    Canvas c(6, 5);
    PenSize(2, 2);
    MoveTo(1, 1);
    LineTo(3, 1);
    EXPECT_EQ(c.art(), rows({"......", ".####.", ".####.", "......", "......"}));
    Point at;
    GetPen(&at);
    EXPECT_EQ(at, (Point{1, 3}));
    HidePen();
    // A hidden pen draws nothing but still moves, here down to (3, 3), where the last line starts.
    Line(0, 2);
    EXPECT_EQ(c.art(), rows({"......", ".####.", ".####.", "......", "......"}));
    ShowPen();
    PenNormal();
    Line(-3, 0);  // from (3, 3) to (0, 3), both ends drawn
    EXPECT_EQ(c.art(), rows({"......", ".####.", ".####.", "####..", "......"}));
}

TEST(platform_draw_shapes, DiagonalLinesAreTheSameBothWays) {
    for (bool reverse : {false, true}) {
        Canvas c(5, 3);
        MoveTo(reverse ? 4 : 0, reverse ? 2 : 0);
        LineTo(reverse ? 0 : 4, reverse ? 0 : 2);
        // Columns 1 and 3 fall halfway between two rows. Both go to the lower row whichever end
        // comes first, so the rounding can't depend on the drawing direction.
        EXPECT_EQ(c.art(), rows({"#....", ".##..", "...##"})) << reverse;
    }
    Canvas t(4, 4);
    PenSize(2, 2);
    MoveTo(2, 2);
    LineTo(0, 0);
    EXPECT_EQ(t.art(), rows({"##..", "###.", ".###", "..##"}));
}

TEST(platform_draw_shapes, XorDrawingTwiceLeavesThePortUnchanged) {
    Canvas c(20, 16);
    for (size_t i = 0; i < c.pixels.size(); ++i) c.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    const auto before = c.pixels;
    auto draw_all = [] {
        // Each run ends with a 3 by 2 pen; without the reset the second run would cover other
        // pixels and not cancel the first.
        PenNormal();
        PenMode(patXor);
        PenPat(&qd.gray);
        Rect r = R(2, 3, 13, 17);
        FrameRect(&r);
        FrameOval(&r);
        PaintRect(&r);
        MoveTo(0, 0);
        LineTo(19, 15);
        PenPat(&qd.black);
        PenSize(3, 2);
        LineTo(4, 9);
    };
    draw_all();
    EXPECT_NE(c.pixels, before);
    draw_all();
    EXPECT_EQ(c.pixels, before);
}

TEST(platform_draw_shapes, RoundRectCornersAreOvalQuarters) {
    Canvas c(6, 6);
    Rect r = R(0, 0, 6, 6);
    PaintRoundRect(&r, 4, 4);
    // The top row of a 4 x 4 oval lacks only its end pixels, so each corner loses one.
    EXPECT_EQ(c.art(), rows({".####.", "######", "######", "######", "######", ".####."}));
}

TEST(platform_draw_shapes, ColoursAndClipRegions) {
    Canvas c(5, 4);
    RGBColor red{0xFFFF, 0, 0};
    RGBBackColor(&red);
    Rect r = R(0, 0, 1, 5);
    EraseRect(&r);
    EXPECT_EQ(c.at(0, 0), 0xFF0000u);
    EXPECT_EQ(c.at(4, 0), 0xFF0000u);
    EXPECT_EQ(c.at(0, 1), kWhite);

    // An L-shaped clip: rows 1-3 of column 0, and row 3.
    RgnHandle clip = NewRgn(), bar = NewRgn();
    SetRectRgn(clip, 0, 1, 1, 4);
    SetRectRgn(bar, 0, 3, 5, 4);
    UnionRgn(clip, bar, clip);
    SetClip(clip);
    Rect all = R(0, 0, 4, 5);
    PaintRect(&all);
    // Row 0 is outside the clip and keeps the red of the earlier erase, which shows as '?'.
    EXPECT_EQ(c.art(), rows({"?????", "#....", "#....", "#####"}));
    ClipRect(&all);
    RgnHandle got = NewRgn();
    GetClip(got);
    // ClipRect replaces the L instead of cutting it down: an intersection would have its top at
    // row 1.
    EXPECT_EQ((*got)->rgnBBox, all);
    DisposeRgn(clip);
    DisposeRgn(bar);
    DisposeRgn(got);
}

TEST(platform_draw_shapes, SetOriginMovesLocalCoordinates) {
    Canvas c(4, 3);
    SetOrigin(10, 20);
    EXPECT_EQ(c.port.portRect, R(20, 10, 23, 14));
    Rect all = R(-100, -100, 100, 100);
    ClipRect(&all);
    Rect r = R(21, 11, 22, 13);  // local
    // With the origin at (10, 20) this is row 21 - 20 = 1 and columns 11 - 10 = 1 to 2 of the
    // pixels.
    PaintRect(&r);
    EXPECT_EQ(c.art(), rows({"....", ".##.", "...."}));
    Point p{21, 11};
    LocalToGlobal(&p);
    EXPECT_EQ(p, (Point{1, 1}));
    GlobalToLocal(&p);
    EXPECT_EQ(p, (Point{21, 11}));
}

TEST(platform_draw_shapes, EightBitPortsTakeTheNearestTableEntry) {
    InitGraf();
    std::vector<uint8_t> pixels(4 * 2, 0);
    CGrafPort port{};
    OpenCPort(&port);
    PixMapHandle pm = NewPixMap();
    // The table that came with the map is released first, because the next line overwrites the
    // only handle to it.
    DisposeCTable((*pm)->pmTable);
    (*pm)->pmTable = GetCTable(8);
    (*pm)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
    (*pm)->rowBytes = int16_t(4 | 0x8000);
    (*pm)->bounds = R(0, 0, 2, 4);
    (*pm)->pixelType = kIndexedPixels;
    (*pm)->pixelSize = 8;
    SetPortBits(*pm);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect r = R(0, 0, 1, 2);
    PaintRect(&r);
    // The cube runs from white down: red (5, 0, 0) is entry 0 * 36 + 5 * 6 + 5.
    EXPECT_EQ(pixels[0], 35);
    EXPECT_EQ(pixels[1], 35);
    ForeColor(blackColor);
    Rect r2 = R(1, 0, 2, 1);
    PaintRect(&r2);
    EXPECT_EQ(pixels[4], 255);  // black is the last entry
    EXPECT_EQ(pixels[2], 0);
    CloseCPort(&port);
    DisposePixMap(pm);
}

}  // namespace
