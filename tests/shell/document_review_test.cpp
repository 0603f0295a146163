// Document windows at the edges: closing a document while a drag runs in it, views wider
// than 8191 pixels, and a magnified picture wider than 16 bits of window pixels.
#include "document_window_fixture.h"

#include <vector>

#include "document/document_setup.h"
#include "picture/tiles/picture.h"
#include "platform/draw/regions.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/view_tools.h"

namespace {

class shell_document_review : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_view_tools();
        reset_tool_selection();
        reset_document_setup();
    }
    void TearDown() override {
        reset_view_tools();
        reset_document_clicks();
        reset_tool_selection();
        document_fixture::TearDown();
    }
    picture* open_blank(int16_t width, int16_t height, int16_t zoom = 0) {
        picture* p = new_picture(height, width);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->whole_rect = Rect{0, 0, height, width};
        p->zoom = zoom;
        EXPECT_TRUE(open_document_window(p));
        run_updates();
        return p;
    }
    // A press as the event loop hands it on.
    static void press(WindowPtr w, Point local) {
        SetPort(w);
        LocalToGlobal(&local);
        ui_test::press(local);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
    }
};

TEST_F(shell_document_review, closing_a_document_during_a_grabber_drag_ends_the_drag) {
    picture* first = open_blank(300, 200);
    picture* second = open_blank(300, 200);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(current_picture, second);
    tool_selection().current_tool = 2;
    press(second->port, Point{50, 50});
    ASSERT_TRUE(drag_in_progress());
    ASSERT_TRUE(close_document_window());
    // Nothing is left pointing at the closed window, and updates are no longer held back.
    EXPECT_FALSE(drag_in_progress());
    EXPECT_EQ(view_tools().grabber.object, nullptr);
    ASSERT_EQ(current_picture, first);
    window_object* o = get_window_object(first->port);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->wants_idle, 0);
    EventRecord e{};
    EXPECT_EQ(o->methods.idle(o, &e), 100);  // no drag to follow

    // The remaining document takes a new grabber drag.
    press(first->port, Point{60, 60});
    EXPECT_TRUE(drag_in_progress());
    EXPECT_EQ(view_tools().grabber.object, o);
}

TEST_F(shell_document_review, a_view_wider_than_8191_pixels_keeps_its_margins) {
    picture* p = open_blank(100, 80);
    ASSERT_NE(p, nullptr);
    WindowPtr w = p->port;
    SizeWindow(w, 9015, 10015, false);
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    const document_view& v = document_record(w)->view;
    ASSERT_EQ(p->view.view_rect.right, 9000);
    ASSERT_EQ(p->view.view_rect.bottom, 10000);
    EXPECT_EQ(v.h_margin, 7200);  // 9000 * 4 / 5
    EXPECT_EQ(v.v_margin, 8000);
    EXPECT_EQ(v.h_extent, 2 * 7200 + 100);
    EXPECT_EQ(v.v_extent, 2 * 8000 + 80);
    // The picture sits in the middle of the view.
    EXPECT_EQ(v.visible_rect.left, 4450);
    EXPECT_EQ(v.visible_rect.right, 4550);
    EXPECT_EQ(v.visible_rect.top, 4960);
    EXPECT_EQ(v.visible_rect.bottom, 5040);
}

TEST_F(shell_document_review, a_magnified_picture_past_16_bits_opens_a_window_filling_the_width) {
    // 2800 pixels at level 8 (factor 12) are 33,600 window pixels; 20 rows are 240.
    picture* p = open_blank(2800, 20, 8);
    ASSERT_NE(p, nullptr);
    const Rect desk = (*GetGrayRgn())->rgnBBox;
    const Rect c = p->port->portRect;
    EXPECT_EQ(c.right - c.left, (desk.right - 2) - (desk.left + 1));
    EXPECT_EQ(c.bottom - c.top, 240 + 15);
}

TEST_F(shell_document_review, the_close_box_closes_the_current_document_and_records_it) {
    picture* first = open_blank(100, 80);
    picture* second = open_blank(100, 80);
    ASSERT_TRUE(first && second);
    window_object* behind = get_window_object(first->port);
    window_object* front = get_window_object(second->port);
    ASSERT_TRUE(behind && front && behind->methods.go_away);
    behind->methods.go_away(behind);  // not the current document: nothing closes
    EXPECT_EQ(document_windows().open_documents.size(), 2u);
    EXPECT_EQ(document_setup().closes_recorded, 0);
    front->methods.go_away(front);
    EXPECT_EQ(current_picture, first);
    EXPECT_EQ(document_windows().open_documents.size(), 1u);
    EXPECT_EQ(document_setup().closes_recorded, 1);
}

}  // namespace
