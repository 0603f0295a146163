// Moving about a document with the mouse wheel and the zoom keys, as the program runs them:
// input through Qt, the event loop, the view.
#include "shell/startup_fixture.h"

#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/draw/ports.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"

namespace {

using namespace startup_test;

class shell_view_input : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        ASSERT_TRUE(create_new_picture(3000, 2400, 72.0, 1, 1, 1, 0xFFFFFF));
        p = current_picture;
        w = p->port;
        run();
    }
    static void run() {
        for (int i = 0; i < 5; ++i) event_loop_pass();
    }
    // The middle of the window's view, as a global point.
    Point view_middle() const {
        SetPort(w);
        const Rect& v = p->view.view_rect;
        Point at{int16_t((v.top + v.bottom) / 2), int16_t((v.left + v.right) / 2)};
        LocalToGlobal(&at);
        return at;
    }
    // The picture point shown at the view's middle, in whole pixels (h, v).
    Point origin() const { return Point{int16_t(p->view.scroll_y >> 16), int16_t(p->view.scroll_x >> 16)}; }
    // The picture point under a global point.
    Point image_under(Point global) const {
        SetPort(w);
        GlobalToLocal(&global);
        FixedPoint f{};
        window_pt_to_image_fixed(p, global, &f);
        return Point{int16_t(f.y >> 16), int16_t(f.x >> 16)};
    }
    int16_t bar_value(bool vertical) const {
        document_window_record* r = document_record(w);
        return GetCtlValue(vertical ? r->v_bar : r->h_bar);
    }

    picture* p = nullptr;
    WindowPtr w = nullptr;
};

// A notch scrolls 48 window pixels; turning towards the user shows what lies below, shift or a
// sideways turn moves across (a turn to the left shows what lies left), and a trackpad's small
// turns add up to notches.
TEST_F(shell_view_input, the_wheel_scrolls_a_large_picture) {
    struct Case {
        int vertical, horizontal;
        uint16_t modifiers;
        int16_t dv, dh;  // the move of the picture point at the middle
    } cases[] = {
        {-120, 0, 0, 48, 0},   {120, 0, 0, -48, 0},     {-240, 0, 0, 96, 0},
        {-120, 0, shiftKey, 0, 48}, {120, 0, shiftKey, 0, -48},
        {0, 120, 0, 0, -48},   {0, -120, 0, 0, 48},
    };
    const Point at = view_middle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.horizontal << " " << c.modifiers);
        const Point before = origin();
        const int16_t bar_v = bar_value(true), bar_h = bar_value(false);
        ui_test::wheel(at, c.vertical, c.horizontal, c.modifiers);
        run();
        EXPECT_EQ(origin().v - before.v, c.dv);
        EXPECT_EQ(origin().h - before.h, c.dh);
        // The scroll bars follow the view.
        EXPECT_EQ(bar_value(true) != bar_v, c.dv != 0);
        EXPECT_EQ(bar_value(false) != bar_h, c.dh != 0);
        EXPECT_EQ(p->zoom, 0);
    }
    const Point before = origin();
    for (int i = 0; i < 3; ++i) ui_test::wheel(at, -40);
    run();
    EXPECT_EQ(origin().v - before.v, 48);
    // Over a palette the document stays.
    WindowPtr tools = palette_table_entry(1)->window;
    SetPort(tools);
    Point over{10, 10};
    LocalToGlobal(&over);
    ui_test::wheel(over, -120);
    run();
    EXPECT_EQ(origin().v - before.v, 48);
}

// Command with the wheel zooms a level a notch, keeping the picture point under the mouse.
TEST_F(shell_view_input, command_and_the_wheel_zoom_about_the_mouse) {
    Point at = view_middle();
    at.v = int16_t(at.v - 60);
    at.h = int16_t(at.h + 80);
    const Point under = image_under(at);
    ui_test::wheel(at, 120, 0, cmdKey);
    run();
    EXPECT_EQ(p->zoom, 1);
    const Point after = image_under(at);
    EXPECT_LE(std::abs(after.v - under.v), 1);
    EXPECT_LE(std::abs(after.h - under.h), 1);
    ui_test::wheel(at, -240, 0, cmdKey);
    run();
    EXPECT_EQ(p->zoom, -1);
}

// Command-plus zooms in however the layout gives "+" (alone, or shift and "="), command-minus
// zooms out, and the Window menu shows both keys.
TEST_F(shell_view_input, command_plus_zooms_in_and_command_minus_zooms_out) {
    struct Case {
        char key;
        uint16_t modifiers;
        int16_t zoom;
    } cases[] = {{'+', cmdKey, 1}, {'+', uint16_t(cmdKey | shiftKey), 2}, {'-', cmdKey, 1}, {'-', cmdKey, 0},
                 {'-', cmdKey, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers);
        ui_test::key(c.key, c.modifiers);
        run();
        EXPECT_EQ(p->zoom, c.zoom);
    }
    int16_t in = 0, out = 0;
    GetItemCmd(GetMHandle(185), 4, &in);
    GetItemCmd(GetMHandle(185), 5, &out);
    EXPECT_EQ(in, '+');
    EXPECT_EQ(out, '-');
}

}  // namespace
