// The free-transform handles through presses of the floater tool: the hit squares, the scale,
// turn and skew drags, what they record and what undo brings back, and the frame in the
// window.
#include <cmath>
#include <cstring>

#include "floater/floater_handles.h"
#include "floater/floater_transform.h"
#include "floater/transform_fixture.h"
#include "platform/core/fixmath.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/commands/tool_selection.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/document_clicks.h"
#include "shell/startup/event_loop.h"

namespace {

using transform_test::bytes;

class transform_handles_test : public transform_test::fixture {
protected:
    void SetUp() override {
        fixture::SetUp();
        select_tool(7);
    }
    picture* transformed(int16_t width = 100, int16_t height = 50) {
        floated(40, 30, width, height);
        menu(168, 7);
        return current();
    }
    Point window_of(FixedPoint doc_point) const {
        Point w{};
        image_fixed_to_window_pt(doc, doc_point, &w);
        return w;
    }
    Point global(Point local) const {
        SetPort(doc->port);
        LocalToGlobal(&local);
        return local;
    }
    // A press at `from`, a move to `to` and the release, queued; then the press dispatched as
    // the event loop does.
    void drag(Point from, Point to, uint16_t modifiers = 0) {
        ui_test::press(global(from), modifiers);
        ui_test::move(global(to), modifiers);
        ui_test::release(global(to), modifiers);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        e.modifiers = uint16_t(e.modifiers | modifiers);
        handle_mouse_down(&e, true);
        FlushEvents(everyEvent, 0);
    }
    Point handle_at(int16_t h) { return window_of(transform_handle_point(current(), h)); }
    static Point plus(Point p, int16_t dh, int16_t dv) { return Point{int16_t(p.v + dv), int16_t(p.h + dh)}; }
};

TEST_F(transform_handles_test, TheSquareReachesFourRightAndThreeLeft) {
    transformed();
    const Point c = handle_at(6);
    int16_t h = -1;
    const struct {
        int16_t dh, dv;
        bool hit;
    } cases[] = {{4, 4, true}, {5, 5, false}, {5, 0, false}, {-3, -3, true}, {-4, 0, false}, {0, -4, false}};
    for (const auto& k : cases) {
        EXPECT_EQ(find_transform_handle(plus(c, k.dh, k.dv), &h), k.hit) << k.dh << "," << k.dv;
        if (k.hit) {
            EXPECT_EQ(h, 6);
        }
    }
    // Without a transformed floater there are none.
    apply_undo(false);
    EXPECT_FALSE(find_transform_handle(c, &h));
}

TEST_F(transform_handles_test, DraggingTheBottomRightCornerDoublesBothScales) {
    picture* t = transformed();
    const floater_transform before = t->transform;
    const auto pixels = test_support::canvas_pixels(t);
    const Point top_left = handle_at(2);
    start_recording();
    drag(handle_at(6), plus(handle_at(6), 100, 50));
    const bytes rec = recorded_bytes();
    ASSERT_EQ(rec.size(), 60u);
    EXPECT_EQ(be::get16(&rec[0]), 183);
    EXPECT_EQ(t->transform.forwards_xx, 2 << 16);
    EXPECT_EQ(t->transform.forwards_yy, 2 << 16);
    EXPECT_EQ(t->transform.backwards_xx, 1 << 15);
    EXPECT_EQ(handle_at(2), top_left);
    EXPECT_EQ(t->node.bounds, (Rect{30, 40, 130, 240}));
    EXPECT_EQ(doc->node.bounds, t->node.bounds);
    EXPECT_EQ(t->width, 200);
    ASSERT_FALSE(list_is_empty(&t->frisket_list));

    apply_undo(false);
    EXPECT_EQ(std::memcmp(&t->transform, &before, sizeof before), 0);
    EXPECT_EQ(t->width, 100);
    EXPECT_EQ(test_support::canvas_pixels(t), pixels);
    EXPECT_EQ(current(), t);
}

TEST_F(transform_handles_test, ShiftMakesTheXScaleFollowTheYScaleOfATallFloater) {
    picture* t = transformed(40, 80);  // taller than wide
    drag(handle_at(6), plus(handle_at(6), 10, 40), shiftKey);
    EXPECT_EQ(t->transform.forwards_yy, X2Fix(1.5));
    EXPECT_EQ(t->transform.forwards_xx, X2Fix(1.5));
}

TEST_F(transform_handles_test, AScaleDragOntoTheAnchorFinishesAsOnRelease) {
    picture* t = transformed();
    start_recording();
    drag(handle_at(6), handle_at(2));  // exactly onto the anchor
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(t->transform.forwards_xx, 1 << 16);
}

TEST_F(transform_handles_test, ASingularSkewStepKeepsThePreviousWords) {
    picture* t = transformed();
    const floater_transform before = t->transform;
    start_recording();
    // The right side dragged onto the left one: the x axis collapses.
    drag(handle_at(5), plus(handle_at(5), -100, 0), cmdKey);
    EXPECT_EQ(std::memcmp(&t->transform, &before, sizeof before), 0);
    EXPECT_EQ(recorded_text(), "");
    // A skew that stays invertible changes the words and sets the masking flag.
    drag(handle_at(7), plus(handle_at(7), 25, 0), cmdKey);
    EXPECT_EQ(t->transform.forwards_xy, X2Fix(0.5));
    EXPECT_EQ(t->transform.dest_x, before.dest_x);
}

TEST_F(transform_handles_test, FourQuarterTurnsComeBackToTheStart) {
    picture* t = transformed();
    const floater_transform before = t->transform;
    for (int i = 0; i < 4; ++i) {
        const FixedPoint c{Fixed(int32_t(t->node.bounds.left) + t->node.bounds.right) << 15,
                           Fixed(int32_t(t->node.bounds.top) + t->node.bounds.bottom) << 15};
        const Point corner = handle_at(4);
        const Point centre = window_of(c);
        // The corner carried a quarter turn round the centre (counter-clockwise on screen).
        const Point to{int16_t(centre.v - (corner.h - centre.h)), int16_t(centre.h + (corner.v - centre.v))};
        drag(corner, to, cmdKey);
    }
    EXPECT_NEAR(Fix2X(t->transform.forwards_xx), 1, 0.02);
    EXPECT_NEAR(Fix2X(t->transform.forwards_yx), 0, 0.02);
    EXPECT_NEAR(Fix2X(t->transform.forwards_xy), 0, 0.02);
    EXPECT_NEAR(Fix2X(t->transform.forwards_yy), 1, 0.02);
    EXPECT_NEAR(Fix2X(t->transform.dest_x), Fix2X(before.dest_x), 1.5);
}

TEST_F(transform_handles_test, TheWindowShowsTheFrameSquares) {
    transformed();
    const Point square = global(plus(handle_at(6), 2, 2)), middle = global(plus(handle_at(2), 30, 20));
    run_updates();
    const uint32_t framed_square = ui_test::screen_pixel(square), framed_middle = ui_test::screen_pixel(middle);
    // Committed at the identity the pixels stay, and there is no frame.
    menu(168, 9);
    InvalRect(&doc->view.view_rect);
    run_updates();
    EXPECT_EQ(framed_square & 0xFFFFFF, ~ui_test::screen_pixel(square) & 0xFFFFFF);
    EXPECT_EQ(framed_middle & 0xFFFFFF, ui_test::screen_pixel(middle) & 0xFFFFFF);
}

}  // namespace
