// The frisket tool in a running document window: presses through the platform's test
// interface select, move, copy and rubber-band friskets, the handles scale and turn them, and
// the icon strip's pop-ups choose the modes.
#include <cmath>
#include <memory>
#include <vector>

#include "picture/tiles/undo_records.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "script/registry.h"
#include "script/session.h"
#include "selection/frisket_mode_popup.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/frisket_tool.h"
#include "selection/selection_fixture.h"
#include "selection/selection_state.h"
#include "selection/window_presses.h"
#include "shape/shape_buffers.h"
#include "shell/commands/tool_selection.h"
#include "shell/document_window_fixture.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"
#include "picture/display/document_pictures.h"
#include "platform/core/memory.h"
#include "shell/windows/rulers.h"
#include "shell/windows/window_objects.h"
#include "support/script_text.h"

namespace {

using bytes = std::vector<uint8_t>;
using selection_test::at_pixel;

// Each test starts from a grey picture 120 wide and 100 high in an open window. It sets up its
// objects, chooses the tool, works the mouse, and then reads the resulting state, the newest undo
// record or the recorded script.
class frisket_tool : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_tool_selection();
        reset_frisket_tool();
        ASSERT_TRUE(alloc_flatten_buffers());
        register_script_commands();
        p = new_picture(100, 120);
        ASSERT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, 100, 120};
        selection_test::fill_canvas(p, 0xFF808080u);
        ASSERT_TRUE(open_document_window(p));
        w = p->port;
        run_updates();
        set_tool7_variant(1);
    }
    void TearDown() override {
        recorder.reset();
        reset_session_list();
        reset_tool_selection();
        reset_frisket_tool();
        document_fixture::TearDown();
        reset_shape_buffers();
    }
    // The picture's list holds the frisket from here on; the pointer returned is for checking it,
    // and no test disposes of it.
    frisket* add(double l, double t, double r, double b, uint16_t flags = frisket_in_mask) {
        frisket* f = selection_test::rectangle(l, t, r, b, flags);
        selection_test::append(&p->frisket_list, f);
        return f;
    }
    void choose_tool() {
        set_current_tool(tool_layer);
        run_updates();
    }
    // The last point of through is where the button is released; with through empty it is a press
    // and release in place. The modifiers go to the idle and mouse-up calls too, so shift or
    // command holds to the end.
    void drag(Point from, std::vector<Point> through, uint16_t modifiers = 0) {
        selection_test::drag_in(w, from, through, modifiers);
        // A scale drag goes on through idle and mouse-up: give them their turns.
        window_object* o = get_window_object(w);
        ASSERT_NE(o, nullptr);
        // Still set when the drag goes on after drag_in returns. The idle call comes first, with
        // e.what still 0, and the mouse-up then ends the drag.
        if (o->wants_idle) {
            EventRecord e{};
            e.modifiers = modifiers;
            o->methods.idle(o, &e);
            e.what = mouseUp;
            o->methods.mouse_up(o, &e);
        }
    }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    bytes recorded() { return recorder ? recorder->take() : bytes{}; }
    // Fixed values are 16.16, so a counts as b when it lies within 256 units of it: 30 accepts
    // 1965824 to 1966336.
    static bool near(Fixed a, double b) { return std::abs(a / 65536.0 - b) <= 1.0 / 256; }

    picture* p = nullptr;
    WindowPtr w = nullptr;
    std::unique_ptr<test_support::recorded_script> recorder;
};

TEST_F(frisket_tool, ChoosingTheToolShowsOutlinesAndHandles) {
    frisket* f = add(20, 20, 40, 40, frisket_in_mask | frisket_selected);
    (void)f;
    choose_tool();
    EXPECT_EQ(p->frisket_draw_mode, 2);
    EXPECT_EQ(p->frisket_display_mode, 2);
    EXPECT_TRUE(frisket_handles_shown());
    set_current_tool(tool_brush);
    EXPECT_FALSE(frisket_handles_shown());
}

// The mouse moves by (10, 6), so the box goes from (20,20)-(40,40) to (30,26)-(50,46). The frisket
// is not selected beforehand: one press both selects and moves it.
TEST_F(frisket_tool, APressSelectsADragMovesAsOneUndoStep) {
    frisket* f = add(20, 20, 40, 40);
    choose_tool();
    start_recording();
    drag(at_pixel(30, 30), {at_pixel(35, 33), at_pixel(40, 36)});
    EXPECT_TRUE(f->flags & frisket_selected);
    run_updates();  // the moved area redrawn, its handles with it
    EXPECT_TRUE(frisket_handles_shown());
    Point corner = at_pixel(30, 26);
    // Compares the box's new top-left corner with a pixel 10 down and 10 right of it; they differ
    // because a handle is drawn on the corner.
    EXPECT_NE(ui_test::window_pixel(w, corner) & 0xFFFFFF, ui_test::window_pixel(w, Point{int16_t(corner.v + 10), int16_t(corner.h + 10)}) & 0xFFFFFF);
    EXPECT_TRUE(near(f->bounds.left, 30) && near(f->bounds.top, 26));
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->command_id, 240);
    EXPECT_EQ(test_support::records_with_id(recorded(), 26).size(), 1u);
    // (45, 40) lies in the new box but right of the old one, (22, 22) only in the old one.
    EXPECT_EQ(selection_test::mask_at(p, 45, 40), 0);  // rendered where it went
    EXPECT_EQ(selection_test::mask_at(p, 22, 22), 255);

    // Released where it started: no record and no undo step.
    start_recording();
    drag(at_pixel(35, 35), {at_pixel(37, 37), at_pixel(35, 35)});
    EXPECT_EQ(newest_undo_record(p), r);
    EXPECT_TRUE(test_support::records_with_id(recorded(), 26).empty());
    EXPECT_TRUE(near(f->bounds.left, 30));
}

// With guides shown and snapping, a moved frisket snaps by the edge of its box, not by the
// point under the mouse.
TEST_F(frisket_tool, AMoveSnapsTheFrisketsEdgesToTheGuides) {
    frisket* f = add(20, 20, 40, 40);
    // The guides live on the stack, so p->guides must be null again before the test returns and
    // TearDown runs.
    guides_record guides{};
    list_init(&guides.horizontal_guides);
    list_init(&guides.vertical_guides);
    guides.guides_shown = guides.snap_to_guides = 1;
    p->guides = &guides;
    guide* g = add_guide(p, Fixed(60 << 16), true);
    ASSERT_NE(g, nullptr);
    choose_tool();
    // The right edge would land at 58: it goes to the guide at 60.
    drag(at_pixel(30, 30), {at_pixel(40, 30), at_pixel(48, 30)});
    // The move of 18 becomes 20 for the whole frisket, so the left edge goes to 40 and the width
    // stays 20.
    EXPECT_TRUE(near(f->bounds.right, 60)) << f->bounds.right / 65536.0 << " " << f->bounds.left / 65536.0;
    EXPECT_TRUE(near(f->bounds.left, 40));
    EXPECT_TRUE(near(f->bounds.top, 20));
    list_remove(&g->links);
    DisposePtr(reinterpret_cast<Ptr>(g));
    p->guides = nullptr;
}

TEST_F(frisket_tool, ShiftOnASelectedFrisketDeselectsOnlyIt) {
    frisket* a = add(10, 10, 30, 30, frisket_in_mask | frisket_selected);
    frisket* b = add(60, 10, 80, 30, frisket_in_mask | frisket_selected);
    choose_tool();
    // With no points to go through, this is a plain shift-press inside a, which must not move it.
    drag(at_pixel(20, 20), {}, shiftKey);
    EXPECT_FALSE(a->flags & frisket_selected);
    EXPECT_TRUE(b->flags & frisket_selected);
    EXPECT_TRUE(near(a->bounds.left, 10));
}

TEST_F(frisket_tool, ARubberBandOfThreePixelsSelectsOneOfTwoDoesNot) {
    frisket* a = add(10, 10, 30, 30);
    choose_tool();
    drag(at_pixel(50, 50), {at_pixel(52, 52)});
    EXPECT_FALSE(a->flags & frisket_selected);
    drag(at_pixel(50, 50), {at_pixel(53, 51)});  // 3 by 1, touching nothing
    EXPECT_FALSE(a->flags & frisket_selected);
    // The press is 3 pixels right of the box, so it starts a band and not a move; 3 pixels in one
    // direction are enough.
    drag(at_pixel(33, 29), {at_pixel(30, 30)});  // 3 by 1, over its right edge
    EXPECT_TRUE(a->flags & frisket_selected);
}

TEST_F(frisket_tool, OptionDragLeavesUnselectedCopiesAndMovesSelectedOnes) {
    frisket* a = add(10, 10, 30, 30);
    choose_tool();
    drag(at_pixel(20, 20), {at_pixel(25, 20), at_pixel(30, 20)}, optionKey);
    ASSERT_EQ(list_count(&p->frisket_list), 2);
    EXPECT_FALSE(a->flags & frisket_selected);
    EXPECT_TRUE(near(a->bounds.left, 10));
    // The copy may be linked on either side of a: if a is first in the list the copy follows it,
    // otherwise it is the one before.
    frisket* copy = as_frisket(a->links.prev == &p->frisket_list ? a->links.next : a->links.prev);
    EXPECT_TRUE(copy->flags & frisket_selected);
    EXPECT_TRUE(near(copy->bounds.left, 20));
}

TEST_F(frisket_tool, HandleFourDoublesTheSquareAboutItsTopLeft) {
    frisket* f = add(20, 20, 40, 40, frisket_in_mask | frisket_selected);
    choose_tool();
    drag(at_pixel(40, 40), {at_pixel(50, 50), at_pixel(60, 60)});
    EXPECT_TRUE(near(f->bounds.left, 20) && near(f->bounds.top, 20));
    EXPECT_TRUE(near(f->bounds.right, 60) && near(f->bounds.bottom, 60));
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->command_id, 249);
}

TEST_F(frisket_tool, ShiftKeepsProportionsOnACornerOnly) {
    frisket* f = add(20, 20, 40, 40, frisket_in_mask | frisket_selected);
    choose_tool();
    // The mouse asks for 40/20 = 2 across and 30/20 = 1.5 down. With shift both axes take 1.5, so
    // the box ends at (50, 50).
    drag(at_pixel(40, 40), {at_pixel(60, 50)}, shiftKey);
    EXPECT_TRUE(near(f->bounds.right - f->bounds.left, (f->bounds.bottom - f->bounds.top) / 65536.0));
    EXPECT_TRUE(near(f->bounds.bottom, 50)) << f->bounds.bottom / 65536.0;
    // Handle 5 (right middle): shift changes nothing, only x scales.
    drag(at_pixel(int16_t(f->bounds.right >> 16), int16_t(((f->bounds.top + f->bounds.bottom) / 2) >> 16)),
         {at_pixel(80, 10)}, shiftKey);
    // The mouse ended at v 10, above the box, yet top and bottom stay: this handle passes on only
    // the movement across.
    EXPECT_TRUE(near(f->bounds.top, 20) && near(f->bounds.bottom, 50));
    EXPECT_TRUE(near(f->bounds.right, 80)) << f->bounds.right / 65536.0;
}

TEST_F(frisket_tool, CommandDraggingCornerZeroToCornerSixTurnsAQuarter) {
    frisket* f = add(20, 20, 40, 40, frisket_in_mask | frisket_selected);
    choose_tool();
    drag(at_pixel(20, 20), {at_pixel(30, 15), at_pixel(40, 20)}, cmdKey);
    const FixedPoint* pts = frisket_points(f);
    ASSERT_NE(pts, nullptr);
    // A quarter turn about the centre (30,30) puts a square back on itself, so every point must be
    // on 20 or 40 again. Only the order of the points tells that it turned, which the check of
    // point 0 below shows.
    for (int i = 0; i < f->point_count; ++i) {
        EXPECT_TRUE(near(pts[i].x, 20) || near(pts[i].x, 40)) << pts[i].x / 65536.0;
        EXPECT_TRUE(near(pts[i].y, 20) || near(pts[i].y, 40)) << pts[i].y / 65536.0;
    }
    // The first corner went from the top left to the top right.
    EXPECT_TRUE(near(pts[0].x, 40) && near(pts[0].y, 20)) << pts[0].x / 65536.0 << " " << pts[0].y / 65536.0;
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->command_id, 248);
}

TEST_F(frisket_tool, ASkewFromTheAnchorsLineChangesNothingAndOneElsewhereLeans) {
    frisket* f = add(20, 20, 40, 40, frisket_in_mask | frisket_selected);
    choose_tool();
    // Handle 7 (top middle) skews about the bottom middle: a drag across leans the top.
    drag(at_pixel(30, 20), {at_pixel(35, 20), at_pixel(40, 20)}, cmdKey);
    // The top edge shifts by 10 to 30..50 while the bottom stays at 20..40, so the box spans 20 to
    // 50 and the height is unchanged.
    EXPECT_TRUE(near(f->bounds.left, 20) && near(f->bounds.right, 50)) << f->bounds.right / 65536.0;
    EXPECT_TRUE(near(f->bounds.top, 20) && near(f->bounds.bottom, 40));
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->command_id, 250);
    EXPECT_EQ(frisket_orientation(f), 0);
}

TEST_F(frisket_tool, AFlatFrisketKeepsItsFlatAxisWhenScaled) {
    // No height: scaling by the bottom-right corner keeps y at 1.0 instead of dividing by 0.
    frisket* f = add(20, 30, 40, 30, frisket_in_mask | frisket_selected);
    choose_tool();
    // Across, 40/20 gives 2 and the right edge reaches 60; down, the height is 0, so the 20 pixels
    // of mouse movement have no effect.
    drag(at_pixel(40, 30), {at_pixel(60, 50)});
    EXPECT_TRUE(near(f->bounds.top, 30) && near(f->bounds.bottom, 30));
    EXPECT_TRUE(near(f->bounds.right, 60));
}

TEST_F(frisket_tool, ChoosingTheToolDropsARectangleSelection) {
    add(20, 20, 40, 40);
    p->node.selected = 1;
    p->node.bounds = Rect{5, 5, 15, 15};
    choose_tool();
    bool is_rect = false, is_floating = false;
    // Passes when nothing is selected at all or when what is selected is not a rectangle.
    EXPECT_FALSE(get_selection_kind(p, &is_rect, &is_floating) && is_rect);
}

TEST_F(frisket_tool, TheStripsFirstIconPopsUpTheDrawModes) {
    choose_tool();
    // choose_tool() has already set mode 2, the value expected at the end; starting from 0 makes
    // the pop-up's choice visible.
    set_frisket_draw_mode(0);
    // LocalToGlobal converts from the current port, so the window must be made current first.
    SetPort(w);
    Point corner{w->portRect.bottom, w->portRect.left};
    LocalToGlobal(&corner);
    // The pop-up lies over the window's bottom-left corner; the third cell's middle.
    const Point third{int16_t(corner.v - frisket_popup_height / 2), int16_t(corner.h + 2 * frisket_popup_cell + 26)};
    start_recording();
    ui_test::move(third);
    ui_test::release(third);
    ui_test::press(third);  // keeps the button down while the pop-up opens
    ui_test::release(third);
    // The mouse events are all given beforehand, since the choice must have been made by the time
    // this returns.
    frisket_mode_popup(0);
    EXPECT_EQ(p->frisket_draw_mode, 2);
    const std::vector<bytes> records = test_support::records_with_id(recorded(), 28);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].back(), 2);
}

}  // namespace
