/*
 * Exercises what the drawing calls rest on: ports, pixel maps, colour tables, the device list and
 * pattern lists. InitGraf leaves no current port and OpenCPort makes the new one current, so
 * SetPortBits, SetPortPix and the paint calls that follow act on it without naming it. Handles the
 * tests create are theirs to dispose of, which fixes the order of the clean-up around CloseCPort.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/memory.h"
#include "support/draw_canvas.h"

using namespace draw_test;

namespace {

TEST(platform_draw_ports, NewPortsAndMaps) {
    InitGraf();
    // Starts as a junk non-null value, so the check fails unless GetPort really stores null.
    GrafPtr none = reinterpret_cast<GrafPtr>(1);
    GetPort(&none);
    EXPECT_EQ(none, nullptr);
    CGrafPort port{};
    OpenCPort(&port);
    EXPECT_EQ(QDError(), noErr);
    GrafPtr cur = nullptr;
    GetPort(&cur);
    EXPECT_EQ(cur, &port);
    EXPECT_EQ(port.portVersion, int16_t(0xC000));
    EXPECT_EQ(port.pnSize, (Point{1, 1}));
    EXPECT_EQ(port.pnMode, patCopy);
    EXPECT_EQ(port.txMode, srcOr);
    EXPECT_EQ(port.rgbFgColor.red, 0);
    EXPECT_EQ(port.rgbBkColor.green, 0xFFFF);
    EXPECT_EQ((*port.clipRgn)->rgnBBox, R(-32767, -32767, 32767, 32767));
    EXPECT_EQ((*port.visRgn)->rgnBBox, R(-32767, -32767, 32767, 32767));

    PixMapHandle pm = NewPixMap();
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ((*pm)->pixelSize, 32);
    EXPECT_EQ((*pm)->pixelType, kDirectPixels);
    // The high bit marks a PixMap rather than a plain BitMap; the row length in the other bits is
    // still zero.
    EXPECT_EQ(uint16_t((*pm)->rowBytes), 0x8000);
    EXPECT_EQ((*pm)->baseAddr, nullptr);
    ASSERT_NE((*pm)->pmTable, nullptr);
    // A grey table made by resizing the map's own one.
    SetHandleSize(reinterpret_cast<Handle>((*pm)->pmTable), Size(sizeof(ColorTable)));
    ASSERT_EQ(MemError(), noErr);
    EXPECT_EQ(ctab_count((*pm)->pmTable), 1);  // ctSize still says one entry
    (*(*pm)->pmTable)->ctSize = 255;
    EXPECT_EQ(ctab_count((*pm)->pmTable), 256);
    DisposePixMap(pm);

    // A table whose ctSize claims more than its handle holds is read only as far as it goes.
    CTabHandle t = NewColorTable(4);
    (*t)->ctSize = 200;
    // ctSize 200 would mean 201 entries, but the handle has room for four.
    EXPECT_EQ(ctab_count(t), 4);
    DisposeCTable(t);
    CloseCPort(&port);
    GetPort(&cur);
    EXPECT_EQ(cur, nullptr);
}

TEST(platform_draw_ports, PortsOverMapsTheCallerOwns) {
    InitGraf();
    std::vector<uint32_t> band(4 * 2, 0);
    PixMapHandle map = NewPixMap();
    (*map)->baseAddr = reinterpret_cast<Ptr>(band.data());
    (*map)->rowBytes = int16_t(0x8000 | 16);
    (*map)->bounds = R(0, 0, 2, 4);
    CGrafPort port{};
    OpenCPort(&port);
    // Its own map released, then its bits pointed at the band.
    DisposePixMap(port.portPixMap);
    // The handle is dead after the dispose; clearing it also lets the next check show that
    // SetPortBits supplied a map.
    port.portPixMap = nullptr;
    SetPortBits(*map);
    ASSERT_NE(port.portPixMap, nullptr);
    Rect r = R(1, 1, 2, 3);
    PaintRect(&r);
    // Row 1, columns 1 and 2, of a map four pixels wide: elements 5 and 6.
    EXPECT_EQ(band, (std::vector<uint32_t>{0, 0, 0, 0, 0, kBlack, kBlack, 0}));
    // Or drawing into the caller's map itself.
    DisposePixMap(port.portPixMap);
    // SetPortPix installs the handle itself, so the bounds changed next through map take effect in
    // the port.
    SetPortPix(map);
    (*map)->bounds = R(1, 0, 3, 4);  // moved down: local row 1 is the map's first
    std::fill(band.begin(), band.end(), 0u);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    PaintRect(&r);
    EXPECT_EQ(band, (std::vector<uint32_t>{0, kWhite, kWhite, 0, 0, 0, 0, 0}));
    // The map is the test's own: it is detached so that CloseCPort can't release what
    // DisposePixMap releases next.
    port.portPixMap = nullptr;
    CloseCPort(&port);
    DisposePixMap(map);
}

TEST(platform_draw_ports, StandardTables) {
    CTabHandle sys = GetCTable(8), grey = GetCTable(40);
    ASSERT_NE(sys, nullptr);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(ctab_colour(sys, 0), 0xFFFFFFu);
    // Six levels a side give 216 colours, but black sits at 255, so the cube ends at 214 and the
    // ramps start here, ten entries each.
    EXPECT_EQ(ctab_colour(sys, 215), 0xEE0000u);  // the red ramp follows the cube
    EXPECT_EQ(ctab_colour(sys, 245), 0xEEEEEEu);  // the grey ramp
    EXPECT_EQ(ctab_colour(sys, 255), 0u);
    EXPECT_EQ(ctab_colour(grey, 0x80), 0x808080u);
    EXPECT_EQ(ctab_nearest(grey, 0x7F8081), 0x80);
    // 0x33FF66 is cube level (1, 5, 2): entry (5 - 1) * 36 + (5 - 5) * 6 + (5 - 2).
    EXPECT_EQ(ctab_nearest(sys, 0x33FF66), 147);
    EXPECT_EQ(GetCTable(9), nullptr);
    DisposeCTable(sys);
    DisposeCTable(grey);
}

TEST(platform_draw_ports, DeviceList) {
    InitGraf();
    GDHandle main = GetMainDevice();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(GetGDevice(), main);
    EXPECT_EQ(GetDeviceList(), main);
    EXPECT_EQ((*(*main)->gdPMap)->pixelSize, 32);
    GDHandle second = NewGDevice(0, 0);
    AddGDevice(second);
    EXPECT_EQ(GetNextDevice(main), second);
    SetGDevice(second);
    CGrafPtr port = nullptr;
    GDHandle dev = nullptr;
    GetGWorld(&port, &dev);
    EXPECT_EQ(dev, second);
    // The disposed device is the current one, so it has to leave the list and hand the current
    // role back to the main device.
    DisposeGDevice(second);
    EXPECT_EQ(GetNextDevice(main), nullptr);
    EXPECT_EQ(GetGDevice(), main);
}

TEST(platform_draw_ports, PatternLists) {
    // 'PAT#': a count, then 8 bytes a pattern.
    const uint8_t list[] = {0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    Pattern p{};
    // Patterns count from 1 and number n starts at byte 2 + (n - 1) * 8: the second fills bytes 10
    // to 17, the end of the list.
    EXPECT_TRUE(pattern_from_list(list, sizeof list, 2, &p));
    EXPECT_EQ(std::memcmp(p.pat, qd.gray.pat, 8), 0);
    EXPECT_TRUE(pattern_from_list(list, sizeof list, 1, &p));
    EXPECT_EQ(p.pat[7], 8);
    EXPECT_FALSE(pattern_from_list(list, sizeof list, 3, &p));      // past the count
    EXPECT_FALSE(pattern_from_list(list, sizeof list - 1, 2, &p));  // past the data
    EXPECT_FALSE(pattern_from_list(list, sizeof list, 0, &p));
}

TEST(platform_draw_ports, DrawingWithoutAPortOrIntoAMapWithoutPixelsIsHarmless) {
    InitGraf();
    Rect r = R(0, 0, 10, 10);
    PaintRect(&r);
    FrameOval(&r);
    LineTo(5, 5);
    DrawString(reinterpret_cast<ConstStr255Param>("\3abc"));
    CGrafPort port{};
    OpenCPort(&port);  // the main device's map: no pixels yet
    PaintRect(&r);
    // Its sides are 60000 long, more than an int16_t can hold, so widths taken in 16 bits would
    // wrap.
    Rect big = R(-30000, -30000, 30000, 30000);
    PaintOval(&big);
    InvertArc(&big, 10, 300);
    CopyBits(GetPortBitMapForCopyBits(&port), GetPortBitMapForCopyBits(&port), &r, &r, srcCopy, nullptr);
    CloseCPort(&port);
}

}  // namespace
