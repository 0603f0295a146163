// View transforms.
#include <gtest/gtest.h>

#include "picture/tiles/picture.h"
#include "picture/display/view_geometry.h"

namespace {

// Checks the conversions between picture and window coordinates against values worked out by hand,
// with no window open. The zoom level picks a whole factor: 0 is 1:1, positive levels enlarge and
// negative ones reduce, by 2 at level 1, 3 at level 2 and 12 at level 8. The tests start from a
// picture 200 wide and 100 high whose view rectangle is wide enough not to cut results, then set
// the offset, scroll or view size they need. Point and Rect put the vertical value first, while
// FixedPoint puts x first.
picture view_at(int16_t zoom) {
    picture p{};
    p.zoom = zoom;
    p.height = 100;
    p.width = 200;
    p.view.view_rect = Rect{-1000, -1000, 1000, 1000};
    return p;
}

TEST(shell_geometry, ExtentsFollowTheZoomLevel) {
    // Division rounds away from zero, so a partly covered pixel counts: at level 8, 13 window
    // pixels give (13 + 11) / 12 = 2, and at level -2, -4 gives (-4 - 2) / 3 = -2.
    struct Case {
        int16_t zoom;
        int16_t window_in, image_out;  // window_to_image_extent
        int16_t image_in, window_out;  // image_to_window_extent
    } cases[] = {
        {-2, 1, 3, 4, 2},    // factor 3: (4 + 2) / 3
        {-2, -1, -3, -4, -2},
        {1, 5, 3, 1, 2},     // factor 2: (5 + 1) / 2 picture pixels; 1 picture pixel is 2
        {0, 7, 7, 7, 7},
        {8, 13, 2, 3, 36},   // factor 12
        {-8, 2, 24, 13, 2},
    };
    for (const Case& c : cases) {
        picture p = view_at(c.zoom);
        // The extents are converted in place, so both are loaded again before the opposite
        // direction is tried.
        int16_t dv = c.window_in, dh = c.window_in;
        window_to_image_extent(&p, &dv, &dh);
        EXPECT_EQ(dv, c.image_out) << c.zoom;
        EXPECT_EQ(dh, c.image_out) << c.zoom;
        dv = dh = c.image_in;
        image_to_window_extent(&p, &dv, &dh);
        EXPECT_EQ(dv, c.window_out) << c.zoom;
    }
}

TEST(shell_geometry, PointTransformsRoundToTheNearest) {
    picture p = view_at(0);
    p.view.offset_x = 10 << 16;
    p.view.offset_y = 20 << 16;
    p.view.scroll_x = 3 << 16;
    p.view.scroll_y = 4 << 16;
    Point w;
    image_to_window_pt(&p, Point{50, 60}, &w);  // (v, h)
    // Scroll is taken off before the factor and the offset added after it: 50 - 4 + 20 = 66 down,
    // 60 - 3 + 10 = 67 across.
    EXPECT_EQ(w, (Point{66, 67}));

    p.zoom = 1;  // factor 2
    image_to_window_pt(&p, Point{50, 60}, &w);
    EXPECT_EQ(w, (Point{20 + 92, 10 + 114}));
    Point back;
    window_to_image_pt(&p, w, &back);
    EXPECT_EQ(back, (Point{50, 60}));

    p.zoom = -2;  // factor 3, half 2 (raw units): (d + 2) / 3
    FixedPoint out;
    // After the scroll, x is 3.0 and a third of it is 1.0. y is -7 raw units, and the half is
    // subtracted for a negative value: (-7 - 2) / 3 = -3.
    image_to_window_fixed(&p, FixedPoint{(3 << 16) + 65536 * 3, (4 << 16) - 7}, &out);
    EXPECT_EQ(out.x, (10 << 16) + 65536);
    EXPECT_EQ(out.y, (20 << 16) + (-7 - 2) / 3);
    Point floor_pt;
    image_fixed_to_window_pt(&p, FixedPoint{3 << 16, (4 << 16) - 7}, &floor_pt);
    // y is 3 raw units below 20.0, and the shift rounds down.
    EXPECT_EQ(floor_pt.v, 19);  // floored by the shift
}

TEST(shell_geometry, ViewScales) {
    picture p = view_at(-3);
    EXPECT_EQ(view_image_scale(&p), 4 << 16);
    // The reduction is 4.0 here too but stays at 1.0 for an enlarged view, where the image scale
    // drops to 65536 / 3 = 0x5555.
    EXPECT_EQ(view_reduction_fixed(&p), 4 << 16);
    p.zoom = 2;
    EXPECT_EQ(view_image_scale(&p), 0x5555);  // 1/3
    EXPECT_EQ(view_reduction_fixed(&p), 1 << 16);
}

TEST(shell_geometry, WholePictureToTheWindow) {
    picture p = view_at(-1);  // factor 2
    p.view.view_rect = Rect{0, 0, 40, 80};
    Rect w;
    image_rect_to_window(&p, nullptr, &w);  // 100 x 200 picture: 50 x 100 window pixels
    EXPECT_EQ(w, (Rect{0, 0, 40, 80}));     // cut to the view
    Rect part{10, 10, 20, 30};
    image_rect_to_window(&p, &part, &w);
    EXPECT_EQ(w, (Rect{5, 5, 10, 15}));

    FixedPoint q[4] = {{5 << 16, 1 << 16}, {-(3 << 16), 2 << 16}, {0, -(1 << 16) - 1}, {7, 0}};
    Rect bounds;
    quad_bounds_to_rect(q, &bounds);
    // Low edges round down and high edges round down plus one, so the rectangle encloses the quad:
    // y from just under -1 to 2 becomes -2 to 3, x from -3 to 5 becomes -3 to 6.
    EXPECT_EQ(bounds, (Rect{-2, -3, 3, 6}));
    LongXY in[4] = {{5, 2}, {1, 1}, {0, 2}, {9, 0}}, sorted[4];
    sort_quad_corners(in, sorted);
    // The corners come out by rising y; of the two at y = 2, the one with the smaller x comes
    // first.
    EXPECT_EQ(sorted[0].x, 9);
    EXPECT_EQ(sorted[1].x, 1);
    EXPECT_EQ(sorted[2].x, 0);
    EXPECT_EQ(sorted[3].x, 5);
}

TEST(shell_geometry, CentredTransforms) {
    picture p = view_at(0);
    p.view.view_width = 400;
    p.view.view_height = 300;
    LongPoint w;
    // The middle of the 200 x 100 picture falls on the middle of the 400 x 300 view.
    image_fixed_to_window_rounded(&p, FixedPoint{100 << 16, 50 << 16}, &w);  // the centre
    EXPECT_EQ(w.v, 150);
    EXPECT_EQ(w.h, 200);
    FixedPoint back;
    window_to_image_centered(&p, LongPoint{150, 201}, &back);
    EXPECT_EQ(back.x, 101 << 16);
    EXPECT_EQ(back.y, 50 << 16);
    p.zoom = 1;  // factor 2: one window pixel is half a picture pixel
    window_to_image_centered(&p, LongPoint{151, 200}, &back);
    EXPECT_EQ(back.y, (50 << 16) + 32768);
    p.zoom = -1;
    window_to_image_centered(&p, LongPoint{151, 200}, &back);
    // Reduced by 2, one window pixel below the centre is two picture pixels: 50 + 2.
    EXPECT_EQ(back.y, 52 << 16);
}

}  // namespace
