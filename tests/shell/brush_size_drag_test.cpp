// The brush tool's size drag: Command and Option with the brush tool in a document window.
#include "document_window_fixture.h"

#include <cmath>

#include "brush/commands/brush_commands.h"
#include "brush/commands/size_drag.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "support/script_text.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"

namespace {

// Plays a whole mouse gesture through the event loop's mouse-down path and reads the result from
// the global brush state. Each test opens a picture, queues press, move and release with drag(),
// then compares mean_radius() or the brush sizes with the distance dragged. Because pen, tool, dab
// sets and click state are shared globals, SetUp resets them after the base fixture is up, and
// TearDown resets part of them before the base goes down.
class shell_brush_size_drag : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_tool_selection();
        reset_dab_sets();
        reset_brush_variant();
        reset_brush_commands();
    }
    void TearDown() override {
        reset_dab_sets();
        reset_tool_selection();
        reset_brush_commands();
        document_fixture::TearDown();
    }
    picture* open(int16_t zoom) {
        picture* p = new_picture(200, 300);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->whole_rect = Rect{0, 0, 200, 300};
        p->zoom = zoom;
        EXPECT_TRUE(open_document_window(p));
        w = p->port;
        run_updates();
        return p;
    }
    // LocalToGlobal works on the current port, so the document's window has to be made the port
    // first.
    Point global(Point local) const {
        SetPort(w);
        LocalToGlobal(&local);
        return local;
    }
    // The press, the drag and the release queued, then the press dispatched as the event loop
    // does: the drag tracks the mouse itself.
    void drag(Point from, Point to, uint16_t modifiers) {
        ui_test::press(global(from), modifiers);
        ui_test::move(global(to), modifiers);
        ui_test::release(global(to), modifiers);
        EventRecord e{};
        // The mask takes only the press off the queue; the move and release stay there for the
        // tracking loop inside handle_mouse_down to consume.
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        e.modifiers = uint16_t(e.modifiers | modifiers);
        handle_mouse_down(&e, true);
        FlushEvents(everyEvent, 0);
    }
    // The geometric mean of the two 16.16 sizes, in pixels: a minimum of 5 and a maximum of 20
    // give 10.
    static double mean_radius() {
        return std::sqrt(double(current_pen().min_size) * double(current_pen().max_size)) / 65536.0;
    }
    WindowPtr w = nullptr;
};

TEST_F(shell_brush_size_drag, TheDraggedDistanceIsTheMeanRadius) {
    ASSERT_EQ(current_tool(), tool_brush);
    open(0);
    set_plus_or_minus_value(0x8000);
    test_support::recorded_script script;
    // Points are (v, h), so the move is 6 down and 8 across: sqrt(36 + 64) = 10.
    drag(Point{60, 100}, Point{66, 108}, cmdKey | optionKey);  // 10 window pixels
    EXPECT_NEAR(mean_radius(), 10.0, 0.01);
    EXPECT_EQ(brush_sizes().plus_or_minus_value, 0x8000);  // the spread stays
    const test_support::script_bytes b = script.take();
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(be::get16(&b[0]), 5);
    EXPECT_EQ(be::get16(&b[2]), 25);
    EXPECT_EQ(Fixed(be::get32(&b[8])), brush_sizes().size_value);

    // Command alone, or a press in place, leaves the size.
    const Fixed before = brush_sizes().size_value;
    drag(Point{60, 100}, Point{60, 100}, cmdKey | optionKey);
    EXPECT_EQ(brush_sizes().size_value, before);
}

TEST_F(shell_brush_size_drag, TheRadiusStopsAt750ImagePixels) {
    open(-8);  // 12 image pixels per window pixel
    // 100 window pixels at 12 image pixels each would be 1200, so the limit decides.
    drag(Point{20, 20}, Point{20, 120}, cmdKey | optionKey);
    EXPECT_NEAR(mean_radius(), 750.0, 0.5);
    size_from_drag(0x10000, 10);
    EXPECT_NEAR(mean_radius(), 10.0, 0.01);
    size_from_drag(100 << 16, 10);
    EXPECT_NEAR(mean_radius(), 750.0, 0.5);
}

}  // namespace
