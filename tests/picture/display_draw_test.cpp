// Drawing pictures into a 32-bit port: zoom steps, wet paint, layers, the mask overlay,
// interruption and the destination bounds.
#include "display_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture/display/blitters.h"
#include "picture/display/draw_picture.h"
#include "picture/display/tile_pixmaps.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/composite_kernels.h"
#include "picture/tiles/density_row.h"
#include "platform/draw/quickdraw.h"
#include "platform/events/events.h"
#include "shell/prefs/preferences.h"

namespace {

class picture_display : public DisplayTest {
protected:
    // A picture filled with pattern(x, y) (mask byte kept as the pattern gives it), viewed
    // at `zoom` from window (0, 0) through a view rectangle of the port's size.
    picture* make_shown(int16_t height, int16_t width, Port& port, int16_t zoom = 0) {
        picture* p = make_picture(height, width);
        for (int16_t y = 0; y < height; ++y) {
            std::vector<uint32_t> row(static_cast<size_t>(width));
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        return show(p, port, zoom);
    }
};

// Window pixel (h, v) shows picture pixel (h x num / den, v x num / den) at each zoom.
TEST_F(picture_display, ZoomLevelsShowTheExpectedPixels) {
    // A case gives picture pixels per window pixel as num / den. At zoom -3 window column 61 shows
    // picture column 244, while at zoom 1 columns 58 and 59 both show column 29.
    struct Case {
        int16_t zoom;
        int16_t pic, port;  // picture and port sides
        int num, den;
    } cases[] = {
        {0, 130, 130, 1, 1}, {-1, 250, 125, 2, 1}, {-3, 250, 62, 4, 1}, {1, 30, 60, 1, 2},
    };
    // The 250-pixel pictures span three tiles each way, so the joins at 120 and 240 are checked at
    // reduced sizes as well.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zoom);
        Port port(k.port, k.port);
        picture* p = make_shown(k.pic, k.pic, port, k.zoom);
        EXPECT_FALSE(draw_picture(p, nullptr, nullptr));
        int bad = 0;
        for (int v = 0; v < k.port; ++v)
            for (int h = 0; h < k.port; ++h)
                if (port.at(h, v) != (pattern(h * k.num / k.den, v * k.num / k.den) & 0xFFFFFF)) ++bad;
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(picture_display, ZoomMinusEightShowsEveryTwelfthPixelFromAWidenedRect) {
    Port port(20, 20);
    picture* p = make_shown(240, 240, port, -8);
    Rect r{0, 7, 12, 20};  // widened to (0, 0, 12, 24): window columns 0 and 1 of row 0
    draw_picture(p, &r, nullptr);
    // Each window pixel covers 12 picture pixels, so window column 2 starts at picture column 24,
    // just outside the widened rectangle, and window row 1 starts at row 12, also outside. Both
    // must keep the sentinel.
    EXPECT_EQ(port.at(0, 0), pattern(0, 0) & 0xFFFFFF);
    EXPECT_EQ(port.at(1, 0), pattern(12, 0) & 0xFFFFFF);
    EXPECT_EQ(port.at(2, 0), kSentinel);
    EXPECT_EQ(port.at(0, 1), kSentinel);
}

TEST_F(picture_display, NeverWritesOutsideTheDestination) {
    Port port(100, 100);
    picture* p = make_shown(200, 200, port);
    // Only the overlap of the two rectangles may be drawn: rows 10 to 39 and columns 20 to 69. The
    // view rectangle clips without shifting the picture, so window (h, v) still shows pattern(h,
    // v).
    p->view.view_rect = Rect{10, 20, 60, 90};  // clip; the picture starts at window (0, 0)
    Rect r{5, 5, 40, 70};
    draw_picture(p, &r, nullptr);
    for (int v = 0; v < 100; ++v)
        for (int h = 0; h < 100; ++h) {
            bool inside = v >= 10 && v < 40 && h >= 20 && h < 70;
            ASSERT_EQ(port.at(h, v), inside ? pattern(h, v) & 0xFFFFFF : kSentinel) << h << "," << v;
        }
}

TEST_F(picture_display, WetPaintIsCompositedOverTheCanvas) {
    Port port(130, 130);
    picture* p = make_shown(130, 130, port);
    fill(p, 0xFF808080);
    ASSERT_TRUE(init_tile_map(&p->wet_layer, p, 130, 130, 1));
    p->wet_paint_on = 1;
    p->wet_holds_paint = 1;
    p->view.dirty_rect = Rect{0, 0, 130, 130};
    const uint32_t paint = 0xFF2040C0;
    std::vector<uint32_t> row(10, paint);
    write_tile_row(&p->wet_layer, 125, 120, 10, row.data());  // lower right tile only
    write_tile_row(&p->wet_layer, 5, 5, 10, row.data());      // upper left tile, 10 pixels

    // The expected colour comes from running composite_density_row on a single pixel. The check
    // that it differs from the canvas grey keeps the test from passing when no paint is laid down.
    uint32_t expect = 0xFF808080;
    composite_density_row(&expect, &paint, 1, 1);
    ASSERT_NE(expect & 0xFFFFFF, 0x808080u);
    // Puts the noise back to its starting point, so that nothing the expected value's computation
    // did to it can reach the draw.
    reset_blend_noise();
    EXPECT_FALSE(draw_picture(p, nullptr, nullptr));
    EXPECT_EQ(port.at(125, 125), expect & 0xFFFFFF);
    EXPECT_EQ(port.at(5, 5), expect & 0xFFFFFF);
    EXPECT_EQ(port.at(14, 5), expect & 0xFFFFFF);
    // Column 15 is the first past the upper run of columns 5 to 14. Column 119, checked next, is
    // the last of the tile to the left of the lower run, which starts at 120.
    EXPECT_EQ(port.at(15, 5), 0x808080u);
    EXPECT_EQ(port.at(119, 125), 0x808080u);
    // The canvas itself keeps its pixels.
    EXPECT_EQ(pixel(&p->canvas, 125, 125), 0xFF808080u);
    dispose_tile_map(&p->wet_layer);
}

TEST_F(picture_display, FloatersAreCompositedThroughTheirKernels) {
    Port port(130, 130);
    picture* p = make_shown(130, 130, port);
    fill(p, 0xFF101010);
    struct Case {
        uint16_t opacity;
        uint8_t flags;
        uint32_t expect;  // inside the layer
    } cases[] = {
        {65535, 0, 0x00C0FFEE},     // a plain opaque copy replaces the canvas
        {0, 0, 0x00101010},         // the kernel of opacity 0 leaves it
        {65535, 0x40, 0x00101010},  // hidden
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.opacity);
        picture* layer = make_picture(10, 20);
        std::vector<uint32_t> row(20, 0xFFC0FFEE);
        for (int16_t y = 0; y < 10; ++y) write_tile_row(&layer->canvas, y, 0, 20, row.data());
        layer->opacity = k.opacity;
        layer->node.flags = k.flags;
        // The bounds cross 120 in both directions, so each of the four tiles composites its own
        // part of the layer. Their size, 10 rows by 20 columns, matches the layer's canvas.
        add_node(p, &layer->node, Rect{115, 110, 125, 130});  // across four tiles
        // Wipes the previous case's pixels, so a draw that wrote nothing could not pass on old
        // results.
        std::fill(port.pixels.begin(), port.pixels.end(), kSentinel);
        draw_picture(p, nullptr, nullptr);
        EXPECT_EQ(port.at(110, 115), k.expect);
        EXPECT_EQ(port.at(129, 124), k.expect);
        EXPECT_EQ(port.at(109, 115), 0x101010u);
        EXPECT_EQ(port.at(110, 125), 0x101010u);
        // The layer must leave the picture before the next case adds its own. Its entry in nodes_
        // goes too, because TearDown would otherwise unlink the same node a second time.
        list_remove(&layer->node.links);
        nodes_.pop_back();
    }
}

TEST_F(picture_display, MaskOverlayTintsUnmaskedPixels) {
    Port port(4, 1);
    picture* p = make_shown(1, 4, port);
    // The top byte is the mask. Pixels 0 and 2 have 0xFF and show their own colour; pixels 1 and 3
    // have 0 and turn red, whatever colour lies beneath.
    uint32_t row[4] = {0xFF123456, 0x00123456, 0xFF00FF00, 0x00000000};
    write_tile_row(&p->canvas, 0, 0, 4, row);
    p->frisket_display_mode = 1;  // colour overlay, low sense: mask 0 shows the overlay colour
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.at(0, 0), 0x123456u);
    EXPECT_EQ(port.at(1, 0), 0xFF0000u);
    EXPECT_EQ(port.at(2, 0), 0x00FF00u);
    EXPECT_EQ(port.at(3, 0), 0xFF0000u);
    p->frisket_display_mode = 0;
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.at(1, 0), 0x123456u);
}

TEST_F(picture_display, TracingMixesInACloneSourceOfTheSameSize) {
    Port port(2, 1);
    picture* p = make_shown(1, 2, port);
    fill(p, 0x00804020);
    picture* source = make_picture(1, 2);
    fill(source, 0x00204080);
    display().clone_source = source;
    display().clone_source_active = true;
    display().tracing_view_on = true;
    draw_picture(p, nullptr, nullptr);
    // From the top byte down: 0x40 + 0x10 = 0x50, 0x20 + 0x20 = 0x40, 0x10 + 0x40 = 0x50.
    EXPECT_EQ(port.at(0, 0), 0x504050u);  // each byte halved, then added
    // One column wider than the picture, so it is not mixed in and the canvas shows unchanged.
    picture* other = make_picture(1, 3);
    fill(other, 0x00204080);
    display().clone_source = other;
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.at(1, 0), 0x804020u);
}

TEST_F(picture_display, RotatedViewMapsPixelCentres) {
    Port port(5, 5);
    picture* p = make_shown(3, 4, port);
    // A quarter turn: window x = 3 - image y, window y = image x.
    p->view_rotated = 1;
    // Offsets and matrix entries are 16.16 fixed point, so 65536 stands for 1. The inverse must
    // match the forward matrix.
    p->view.offset_x = 3 << 16;
    p->view.forward = Fixed2x2{0, -65536, 65536, 0};
    p->view.inverse = Fixed2x2{0, 65536, -65536, 0};
    EXPECT_FALSE(draw_picture(p, nullptr, nullptr));
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 5; ++h) {
            // Sampling at the pixel centre makes image y equal 3 - (h + 0.5), which rounds down to
            // 2 - h: window column 0 shows image row 2. The turned picture covers 3 columns and 4
            // rows; the rest of the port gets the grey surround.
            uint32_t want = v < 4 && h < 3 ? pattern(v, 2 - h) & 0xFFFFFF : 0x606060u;
            EXPECT_EQ(port.at(h, v), want) << h << "," << v;
        }
    // A node of another type is refused with an alert, and the result is false, as for a draw that
    // was not interrupted.
    p->node.type = cruiser_group;
    EXPECT_FALSE(draw_rotated_picture(p, nullptr, nullptr));
    EXPECT_TRUE(alerted("draw_rotated_picture doesn't yet handle anything but real pictures"));
    p->node.type = cruiser_picture;
}

TEST_F(picture_display, QueuedPressInterruptsAndLeavesTheRestPending) {
    Port port(200, 200);
    picture* p = make_shown(250, 250, port);
    RgnHandle pending = NewRgn();
    // The press is queued before the draw begins, so the draw stops without painting a tile and
    // returns true. The whole visible area then ends up in the pending region.
    ASSERT_EQ(PostEvent(mouseDown, 0), noErr);
    EXPECT_TRUE(draw_picture(p, nullptr, pending));
    RgnHandle want = NewRgn();
    SetRectRgn(want, 0, 0, 200, 200);  // four tiles, clipped to the visible region
    EXPECT_TRUE(EqualRgn(pending, want));
    EXPECT_EQ(port.at(0, 0), kSentinel);
    EXPECT_EQ(port.at(199, 199), kSentinel);
    // Without a pending region the draw completes.
    EXPECT_FALSE(draw_picture(p, nullptr, nullptr));
    EXPECT_EQ(port.at(199, 199), pattern(199, 199) & 0xFFFFFF);
    DisposeRgn(want);
    DisposeRgn(pending);
}

TEST_F(picture_display, QueuedSpaceIsTakenOutUnlessTextIsEdited) {
    Port port(130, 130);
    picture* p = make_shown(130, 130, port);
    RgnHandle pending = NewRgn();
    // A space does not interrupt: the draw removes it from the queue and finishes, leaving the
    // pending region empty.
    PostEvent(keyDown, ' ');
    EXPECT_FALSE(draw_picture(p, nullptr, pending));
    EXPECT_TRUE(EmptyRgn(pending));
    EXPECT_EQ(port.at(129, 129), pattern(129, 129) & 0xFFFFFF);
    EventRecord e;
    EXPECT_FALSE(EventAvail(keyDownMask, &e));

    // While text is being edited a space is typing, so it interrupts like other keys.
    display().text_tool_editing = true;
    PostEvent(keyDown, ' ');
    EXPECT_TRUE(drawing_interrupted());
    display().text_tool_editing = false;
    // Empties the queue, so the next result depends on the 'a' alone, which interrupts even with
    // no text being edited.
    events::reset();
    PostEvent(keyDown, 'a');
    EXPECT_TRUE(drawing_interrupted());
    DisposeRgn(pending);
}

TEST_F(picture_display, SubsampleAndBlendRuns) {
    std::vector<uint32_t> tile(14400);
    // Each pixel of the 120 by 120 tile holds its own index, so an output value tells which pixel
    // was sampled.
    for (int i = 0; i < 14400; ++i) tile[size_t(i)] = uint32_t(i);
    std::vector<uint32_t> out(100, 0);
    // Step 12 reduces the tile to 10 by 10. Output 10 begins the second row, taken from tile row
    // 12, hence 12 * 120 = 1440; output 99 is row 108, column 108.
    subsample_tile(tile.data(), out.data(), 12);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 12u);
    EXPECT_EQ(out[10], 12u * 120);
    EXPECT_EQ(out[99], 108u * 120 + 108);

    reset_blend_noise();
    uint32_t d[2] = {0x000000, 0x00FFFFFF}, s[2] = {0x00FFFFFF, 0x00FFFFFF};
    // A run of length 0 touches nothing even at half weight, and a run of two at weight 0 leaves
    // the destination as it was.
    blend_pixel_run(d, s, 0, 32768);
    EXPECT_EQ(d[0], 0u);
    blend_pixel_run(d, s, 2, 0);
    EXPECT_EQ(d[0], 0u);
    EXPECT_EQ(d[1], 0xFFFFFFu);
}

}  // namespace
