// The selection tool, the marquee and the edit menu's selection items, driven headless
// through injected presses, keys and menu choices in a document window.
#include <memory>
#include <vector>

#include "floater/floater_commands.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "platform/core/rects.h"
#include "platform/draw/regions.h"
#include "script/session.h"
#include "selection/frisket_services.h"
#include "selection/selection_fixture.h"
#include "selection/selection_marquee.h"
#include "selection/frisket.h"
#include "selection/selection_state.h"
#include "selection/window_presses.h"
#include "shape/shape_buffers.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/tool_selection.h"
#include "shell/document_window_fixture.h"
#include "picture/display/view_geometry.h"
#include "ui/stand_in_log.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"
#include "support/script_text.h"

namespace {

using bytes = std::vector<uint8_t>;

// Tool and marquee state live outside the fixture, so they are reset both before and after each
// test. The helpers then give a test its window, the pointer and the bytes of its script.
class selection_tool : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_tool_selection();
        reset_marquee();
        reset_floater_commands();
        ASSERT_TRUE(alloc_flatten_buffers());
        set_current_tool(6);
    }
    void TearDown() override {
        recorder.reset();
        reset_session_list();
        reset_tool_selection();
        reset_marquee();
        document_fixture::TearDown();
        reset_shape_buffers();
    }

    // Width comes first here, but new_picture and Rect take the height first. The canvas is grey
    // with mask byte 255, so nothing is selected through the mask, and the pending updates are run
    // so that later pixel comparisons start from a finished window.
    picture* open(int16_t width, int16_t height, int16_t zoom) {
        picture* p = new_picture(height, width);
        EXPECT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, height, width};
        p->zoom = zoom;
        selection_test::fill_canvas(p, 0xFF808080u);
        EXPECT_TRUE(open_document_window(p));
        w = p->port;
        run_updates();
        return p;
    }
    static Point at_pixel(int16_t x, int16_t y) { return selection_test::at_pixel(x, y); }
    // Points are window points, v before h; an empty list of further points makes a click.
    void drag(Point from, std::vector<Point> through, uint16_t modifiers = 0) {
        selection_test::drag_in(w, from, through, modifiers);
    }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    bytes recorded() { return recorder ? recorder->take() : bytes{}; }
    // The 16 bytes of a rectangle record: a big-endian id of 25, a zero word, a four-byte length
    // that counts the 8 header bytes too, then top, left, bottom and right as big-endian 16-bit
    // numbers. A bottom of 41 is written 0, 41.
    static bytes rectangle_record(Rect r) {
        auto be = [](int16_t v) { return bytes{uint8_t(uint16_t(v) >> 8), uint8_t(v)}; };
        bytes b{0, 25, 0, 0, 0, 0, 0, 16};
        for (int16_t v : {r.top, r.left, r.bottom, r.right}) {
            bytes x = be(v);
            b.insert(b.end(), x.begin(), x.end());
        }
        return b;
    }
    static bool ends_with(const bytes& all, const bytes& tail) {
        return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - long(tail.size()));
    }
    uint32_t window_pixel(int16_t v, int16_t h) const { return ui_test::window_pixel(w, Point{v, h}); }
    // Pixels go row by row, so index i is i / width down and i % width across from the port's top
    // left; the marquee tests turn an index back into a point this way.
    std::vector<uint32_t> window_pixels() const {
        std::vector<uint32_t> out;
        Rect r = w->portRect;
        for (int16_t v = r.top; v < r.bottom; ++v)
            for (int16_t h = r.left; h < r.right; ++h) out.push_back(window_pixel(v, h));
        return out;
    }

    WindowPtr w = nullptr;
    std::unique_ptr<test_support::recorded_script> recorder;
};

// Both end pixels belong to the selection, so a drag from 10, 12 to 30, 40 gives right 31 and
// bottom 41, whichever end it begins at.
TEST_F(selection_tool, ADragSelectsThePixelsUnderThePointerAtEveryZoom) {
    struct row {
        int16_t zoom;
        int16_t x0, y0, x1, y1;
        Rect want;
    } rows[] = {
        {0, 10, 12, 30, 40, Rect{12, 10, 41, 31}},
        {2, 3, 4, 20, 15, Rect{4, 3, 16, 21}},
        {0, 30, 40, 10, 12, Rect{12, 10, 41, 31}},  // up and to the left
    };
    for (const row& c : rows) {
        picture* p = open(200, 150, c.zoom);
        // A window point in the middle of the pixel's block.
        const int16_t k = zoom_magnification(p) / 2;
        Point a = at_pixel(c.x0, c.y0), b = at_pixel(c.x1, c.y1);
        a = Point{int16_t(a.v + k), int16_t(a.h + k)};
        b = Point{int16_t(b.v + k), int16_t(b.h + k)};
        start_recording();
        drag(a, {b});
        EXPECT_EQ(p->node.bounds, c.want) << c.zoom;
        EXPECT_EQ(p->node.selected, 1) << c.zoom;
        EXPECT_EQ(recorded(), rectangle_record(c.want)) << c.zoom;
        close_document_window();
    }
}

TEST_F(selection_tool, AtTheSmallestZoomADragToTheFarCornerReachesTheEdge) {
    picture* p = open(300, 240, -8);  // 25 by 20 window pixels
    Rect view{};
    image_rect_to_window(p, nullptr, &view);
    // At this zoom one window pixel stands for 12 picture pixels, so a press 2 in from the corner
    // is 24 in the picture. The release lies 40 outside the view and has to stop at 240 and 300.
    drag(Point{int16_t(view.top + 2), int16_t(view.left + 2)},
         {Point{int16_t(view.bottom + 40), int16_t(view.right + 40)}});
    EXPECT_EQ(p->node.bounds.bottom, 240);
    EXPECT_EQ(p->node.bounds.right, 300);
    EXPECT_EQ(p->node.bounds.top, 24);
    EXPECT_EQ(p->node.bounds.left, 24);
}

TEST_F(selection_tool, TheDraggedCornerSnapsToShownGuidesWithinSixPixels) {
    picture* p = open(200, 150, 0);
    selection_test::shown_guides guides(p, {50}, {33});
    // The pointer's pixel 47, 30 is three short of both guides, so the corner pixel moves to 50,
    // 33, and the bounds, which include it, end at 51 and 34.
    drag(at_pixel(10, 10), {at_pixel(47, 30)});
    EXPECT_EQ(p->node.bounds, (Rect{10, 10, 34, 51}));
    // Six pixels off is too far (a press outside the selection: a new rectangle).
    drag(at_pixel(150, 120), {at_pixel(44, 27)});
    EXPECT_EQ(p->node.bounds, (Rect{27, 44, 121, 151}));
}

TEST_F(selection_tool, ShiftGivesASquareAndCommandReshapesFromTheNearestCorner) {
    picture* p = open(200, 150, 0);
    // The drag is 41 pixels across and 21 down; shift takes the smaller side, so the square ends
    // at 10 + 21 = 31 both ways.
    drag(at_pixel(10, 10), {at_pixel(50, 30)}, shiftKey);
    EXPECT_EQ(p->node.bounds, (Rect{10, 10, 31, 31}));
    // Command alone picks a colour; command with shift reaches the tool, and the command key
    // reshapes from the corner nearest the press (shift squaring it): top-left stays.
    drag(at_pixel(28, 27), {at_pixel(60, 45)}, cmdKey | shiftKey);
    EXPECT_EQ(p->node.bounds, (Rect{10, 10, 46, 46}));  // 36 down, 51 across: the square of 36
    // Near the top-left corner: bottom-right (45, 45) stays; 40 up, 41 across: the square of 40.
    drag(at_pixel(12, 11), {at_pixel(5, 6)}, cmdKey | shiftKey);
    EXPECT_EQ(p->node.bounds, (Rect{6, 6, 46, 46}));
}

TEST_F(selection_tool, AClickDeselectsAndRecordsNoRectangle) {
    picture* p = open(200, 150, 0);
    drag(at_pixel(10, 10), {at_pixel(40, 40)});
    ASSERT_EQ(p->node.selected, 1);
    start_recording();
    drag(at_pixel(100, 100), {});
    EXPECT_EQ(p->node.selected, 0);
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));
    EXPECT_EQ(recorded(), (bytes{0, 30, 0, 0, 0, 0, 0, 8}));  // deselect only
    // A press inside the selection floats it and drags it by the whole distance.
    drag(at_pixel(10, 10), {at_pixel(40, 40)});
    const Rect before = p->node.bounds;
    // The press at 20, 20 lies in the selection. The move is measured from the press to the last
    // point, 40 - 20 = 20 across and 30 - 20 = 10 down; the point between must not add to it.
    drag(at_pixel(20, 20), {at_pixel(30, 25), at_pixel(40, 30)});
    bool is_floating = false;
    EXPECT_TRUE(get_selection_kind(p, nullptr, &is_floating));
    EXPECT_TRUE(is_floating);
    Rect after = before;
    OffsetRect(&after, 20, 10);
    EXPECT_EQ(p->node.bounds, after);
    ASSERT_NE(p->current_cruiser, nullptr);
    // The working rectangle and the floating node carry the same bounds and have to move together.
    EXPECT_EQ(p->current_cruiser->bounds, after);
}

TEST_F(selection_tool, AnEllipseDragLeavesOneSelectedFrisketInTheMask) {
    picture* p = open(200, 150, 0);
    // An old frisket in the mask leaves it; the new one is the only one there.
    frisket* old = selection_test::rectangle(100, 100, 140, 130, frisket_in_mask | frisket_selected);
    selection_test::append(&p->frisket_list, old);
    set_tool6_variant(1);
    // The tool makes an oval on the way to the frisket; the count taken here shows later that it
    // did not stay among the layers.
    const int16_t shapes_before = int16_t(list_count(&p->node.children));
    drag(at_pixel(10, 10), {at_pixel(60, 50)});
    ASSERT_EQ(list_count(&p->frisket_list), 2);
    frisket* f = as_frisket(p->frisket_list.prev);
    EXPECT_EQ(f->flags & (frisket_selected | frisket_in_mask), frisket_selected | frisket_in_mask);
    EXPECT_EQ(old->flags & (frisket_selected | frisket_in_mask), 0);
    EXPECT_EQ(f->tag, 0xFFFF);
    EXPECT_EQ(f->curve_count, 4);
    // Inscribed in the dragged pixels 10..60 by 10..50 (the pointer's pixel included).
    EXPECT_NEAR(f->bounds.left / 65536.0, 10, 0.01);
    EXPECT_NEAR(f->bounds.right / 65536.0, 61, 0.01);
    EXPECT_NEAR(f->bounds.top / 65536.0, 10, 0.01);
    EXPECT_NEAR(f->bounds.bottom / 65536.0, 51, 0.01);
    EXPECT_EQ(p->frisket_display_mode, 2);
    EXPECT_EQ(p->frisket_draw_mode, 2);
    EXPECT_EQ(p->mask_rendered, 1);
    // The mask selects the ellipse: its middle, not the corner of its box nor the old frisket.
    EXPECT_EQ(selection_test::mask_at(p, 35, 30), 0);
    EXPECT_EQ(selection_test::mask_at(p, 11, 11), 255);
    EXPECT_EQ(selection_test::mask_at(p, 120, 115), 255);
    EXPECT_EQ(get_selection_kind(p, nullptr, nullptr), picture_has_frisket_selection(p));
    // The oval made for it is in no layer.
    EXPECT_EQ(list_count(&p->node.children), shapes_before);
    // Undo brings back the friskets as they were.
    apply_undo(false);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    // The frisket is read through the list, since after an undo the old pointer need not be the
    // one that is there.
    EXPECT_EQ(as_frisket(p->frisket_list.next)->flags & frisket_in_mask, frisket_in_mask);
}

TEST_F(selection_tool, AnEllipseClickSelectsNothing) {
    picture* p = open(200, 150, 0);
    set_tool6_variant(1);
    drag(at_pixel(10, 10), {at_pixel(11, 11)});
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));
}

TEST_F(selection_tool, TheEditMenuSelectsAllDeselectsAndReselectsFriskets) {
    picture* p = open(120, 90, 0);
    start_recording();
    do_menu_command(pack_menu_choice(187, 10), 0);
    EXPECT_EQ(p->node.bounds, (Rect{0, 0, 90, 120}));
    EXPECT_EQ(p->node.selected, 1);
    EXPECT_TRUE(ends_with(recorded(), rectangle_record(Rect{0, 0, 90, 120})));
    start_recording();
    do_menu_command(pack_menu_choice(187, 11), 0);
    EXPECT_EQ(p->node.selected, 0);
    EXPECT_EQ(recorded(), (bytes{0, 30, 0, 0, 0, 0, 0, 8}));
    // Reselect: every frisket selected, shown as outlines, drawing restricted.
    selection_test::append(&p->frisket_list, selection_test::rectangle(2, 2, 10, 10, 0));
    selection_test::append(&p->frisket_list, selection_test::rectangle(20, 20, 30, 30, 0));
    // The enabled state of an item is settled by adjust_menus, so it has to run after the friskets
    // are added and before the item is asked about.
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(187, 12));
    do_menu_command(pack_menu_choice(187, 12), 0);
    // The list is a ring closed by its head, which holds no frisket, so the walk ends on coming
    // back to it.
    for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next)
        EXPECT_NE(as_frisket(n)->flags & frisket_selected, 0);
    EXPECT_EQ(p->frisket_display_mode, 2);
    EXPECT_EQ(p->frisket_draw_mode, 2);
}

TEST_F(selection_tool, TheMarqueeFramesTheOutermostSelectedPixels) {
    picture* p = open(200, 150, 0);
    drag(at_pixel(10, 12), {at_pixel(29, 31)});
    ASSERT_EQ(p->node.bounds, (Rect{12, 10, 32, 30}));
    run_updates();
    const std::vector<uint32_t> before = window_pixels();
    // animate_marquee waits for ticks to pass between drawings, so the clock is first moved on by
    // more than the 4 it needs.
    ui_test::advance_clock(10);
    animate_marquee(true);
    ASSERT_TRUE(marquee().drawn);
    const std::vector<uint32_t> after = window_pixels();
    // The frame runs on the outermost selected pixels themselves, 10 to 29 across and 12 to 31
    // down, not around them.
    Point tl = at_pixel(10, 12), br = at_pixel(29, 31);
    int changed = 0;
    const Rect r = w->portRect;
    const int16_t width = int16_t(r.right - r.left);
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        ++changed;
        int16_t v = int16_t(r.top + int16_t(i / size_t(width))), h = int16_t(r.left + int16_t(i % size_t(width)));
        bool on_frame = ((v == tl.v || v == br.v) && h >= tl.h && h <= br.h) ||
                        ((h == tl.h || h == br.h) && v >= tl.v && v <= br.v);
        ASSERT_TRUE(on_frame) << v << "," << h;
    }
    EXPECT_GT(changed, 20);
    // Within 4 ticks nothing more is drawn.
    animate_marquee(true);
    EXPECT_EQ(window_pixels(), after);
    draw_marquee(true);
    EXPECT_EQ(window_pixels(), before);
    // A full repaint leaves it undrawn.
    ui_test::advance_clock(10);
    animate_marquee(true);
    ASSERT_TRUE(marquee().drawn);
    // Repainting covers the marquee, so its drawn flag has to clear as well; left set, the next
    // erase would work on a frame that is gone.
    InvalRect(&w->portRect);
    run_updates();
    run_updates();
    EXPECT_FALSE(marquee().drawn);
    EXPECT_EQ(window_pixels(), before);
}

TEST_F(selection_tool, AFloatersDragOutlineFollowsItsFrisketsOrItsSlowRectangle) {
    picture* p = open(120, 100, 0);
    picture* f = new_picture(20, 20);
    ASSERT_NE(f, nullptr);
    f->node.bounds = Rect{30, 40, 50, 60};
    f->item_masking_on = 1;
    frisket* outline = selection_test::rectangle(2, 2, 12, 12);
    ASSERT_NE(outline, nullptr);
    selection_test::append(&f->frisket_list, outline);
    list_insert(p->node.children.prev, &f->node.links);
    run_updates();
    const Rect r = w->portRect;
    const int16_t width = int16_t(r.right - r.left);
    // Every changed window pixel on the frame from tl to br, at least `least` of them.
    auto only_on_frame = [&](const std::vector<uint32_t>& was, Point tl, Point br, int least) {
        const std::vector<uint32_t> now = window_pixels();
        int changed = 0;
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i] == was[i]) continue;
            ++changed;
            int16_t v = int16_t(r.top + int16_t(i / size_t(width))), h = int16_t(r.left + int16_t(i % size_t(width)));
            const bool on = ((v == tl.v || v == br.v) && h >= tl.h && h <= br.h) ||
                            ((h == tl.h || h == br.h) && v >= tl.v && v <= br.v);
            EXPECT_TRUE(on) << v << "," << h;
            if (!on) return;
        }
        EXPECT_GE(changed, least);
    };
    const std::vector<uint32_t> before = window_pixels();
    // The outline at the floater's place: its corners at pixels (42, 32) and (52, 42).
    draw_floater_marquee(&f->node, false);
    // The frisket's corners 2 and 12 are moved by the floater's left 40 and top 30. The frame is
    // 11 by 11, 40 pixels round, of which 30 must change.
    only_on_frame(before, at_pixel(42, 32), at_pixel(52, 42), 30);
    draw_floater_marquee(&f->node, true);
    EXPECT_EQ(window_pixels(), before);
    // Slow outlines: the rectangle of its mask bounds, displaced the same way.
    f->outline_slow = 1;
    // Here the far edge is exclusive: 8 wide and 5 high from 40, 30 ends at pixel 47, 34, a frame
    // of 22 pixels.
    f->mask_bounds = Rect{0, 0, 5, 8};
    draw_floater_marquee(&f->node, false);
    only_on_frame(before, at_pixel(40, 30), at_pixel(47, 34), 20);
    draw_floater_marquee(&f->node, true);
    EXPECT_EQ(window_pixels(), before);
}

TEST_F(selection_tool, CommandShiftHRecordsTheMarqueeSettingAndRedrawsTheSelectedItems) {
    picture* p = open(100, 100, 0);
    picture* f = new_picture(10, 10);
    ASSERT_NE(f, nullptr);
    f->node.bounds = Rect{40, 50, 50, 60};
    f->node.selected = 1;
    list_insert(p->node.children.prev, &f->node.links);
    p->current_cruiser = &f->node;
    run_updates();
    Point inside = at_pixel(55, 45);
    SetPort(w);
    // The update region is in global coordinates, and the conversion works on the current port, so
    // the port is set first.
    LocalToGlobal(&inside);
    // The pixel must not be waiting for an update already, or the check after the key would prove
    // nothing.
    ASSERT_FALSE(PtInRgn(inside, peek(w)->updateRgn));
    start_recording();
    EventRecord e{};
    e.what = keyDown;
    e.message = 'H';
    e.modifiers = cmdKey | shiftKey;
    handle_key_down(&e);
    EXPECT_EQ(floater_commands().show_selection_marquee, 0);
    // The header gives a length of 10: 8 bytes of its own and a two-byte 0, the new setting.
    EXPECT_EQ(recorded(), (bytes{0, 6, 0, 65, 0, 0, 0, 10, 0, 0}));
    EXPECT_TRUE(PtInRgn(inside, peek(w)->updateRgn));
    p->current_cruiser = nullptr;
}

TEST_F(selection_tool, AnArrowNudgeMovesASelectedFrisketAndItsMaskWithUndo) {
    picture* p = open(100, 80, 0);
    selection_test::fill_canvas(p, 0xFF808080u);
    frisket* f = selection_test::rectangle(10, 10, 20, 20, frisket_in_mask | frisket_selected);
    selection_test::append(&p->frisket_list, f);
    rerender_frisket_mask();
    ASSERT_EQ(selection_test::mask_at(p, 10, 15), 0);
    // With the brush current the arrow key still has to move the frisket.
    set_current_tool(tool_brush);
    EventRecord e{};
    e.what = keyDown;
    e.message = 29;  // right arrow
    handle_key_down(&e);
    // One pixel to the right the square covers columns 11 to 20, so column 10 drops out of the
    // selection and column 20 comes in.
    EXPECT_EQ(selection_test::mask_at(p, 10, 15), 255);
    EXPECT_EQ(selection_test::mask_at(p, 20, 15), 0);
    EXPECT_EQ(p->mask_rendered, 1);
    EXPECT_EQ(p->mask_changed, 0);
    EXPECT_EQ(frisket_points(as_frisket(p->frisket_list.next))[0].x, selection_test::fx(11));
    do_menu_command(pack_menu_choice(187, 1), 0);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(frisket_points(as_frisket(p->frisket_list.next))[0].x, selection_test::fx(10));
    EXPECT_EQ(selection_test::mask_at(p, 10, 15), 0);
    EXPECT_EQ(selection_test::mask_at(p, 20, 15), 255);
}

TEST_F(selection_tool, CommittingTheMarqueeSelectsTheVisiblePartOfThePicture) {
    picture* p = open(1000, 800, 0);  // larger than the window
    Rect area{};
    image_rect_to_window(p, nullptr, &area);
    Point a, b;
    window_to_image_pt(p, Point{area.top, area.left}, &a);
    // The bottom and right of the area lie one past its last pixel, and so do those of the bounds,
    // so the corners convert directly with nothing added.
    window_to_image_pt(p, Point{area.bottom, area.right}, &b);
    commit_marquee_selection();
    EXPECT_EQ(p->node.selected, 1);
    EXPECT_EQ(p->node.bounds, (Rect{a.v, a.h, b.v, b.h}));
    EXPECT_LT(p->node.bounds.right, 1000);
    // A rotated view takes the whole picture.
    p->view_rotated = 1;
    commit_marquee_selection();
    EXPECT_EQ(p->node.bounds, (Rect{0, 0, 800, 1000}));
    p->view_rotated = 0;
}

}  // namespace
