// Changing what a document window shows: zoom levels (menu commands and the magnifier), the
// grabber, the scroll bars, the grow and zoom boxes and the view rotation, driven through
// injected presses and checked on the window's pixels.
#include "document_window_fixture.h"

#include <cstdlib>
#include <vector>

#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "shell/commands/tool_selection.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "script/stroke_playback.h"
#include "shape/annotations.h"
#include "ui/display_flags.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/view_tools.h"

namespace {

constexpr uint32_t kMargin = 0x606060;

class shell_document_view : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_view_tools();
        reset_scroll_tracking();
        reset_zoom_readout();
        reset_tool_selection();
        reset_dab_sets();
        reset_brush_variant();
    }
    void TearDown() override {
        reset_dab_sets();
        reset_view_tools();
        reset_tool_selection();
        document_fixture::TearDown();
    }

    // A picture whose pixel (x, y) is a pattern of its position, opened at `zoom`.
    picture* open_pattern(int16_t width, int16_t height, int16_t zoom = 0) {
        picture* p = new_picture(height, width);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->whole_rect = Rect{0, 0, height, width};
        p->zoom = zoom;
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        EXPECT_TRUE(open_document_window(p));
        w = p->port;
        run_updates();
        return p;
    }
    static uint32_t pattern(int x, int y) {
        return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 13) & 0xFF) << 8 | uint32_t((x + y) & 0x3F);
    }

    document_window_record* rec() const { return document_record(w); }
    uint32_t at(int v, int h) const { return ui_test::window_pixel(w, Point{int16_t(v), int16_t(h)}); }

    Point global(Point local) const {
        SetPort(w);
        LocalToGlobal(&local);
        return local;
    }
    // A press as the event loop hands it on (the point is window-local).
    void press(Point local, uint16_t modifiers = 0) {
        ui_test::press(global(local), modifiers);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        e.modifiers = uint16_t(e.modifiers | modifiers);
        handle_mouse_down(&e, true);
    }
    // A drag step: the mouse moves, then the window object's idle runs.
    void drag_to(Point local, uint16_t modifiers = 0) {
        ui_test::move(global(local), modifiers);
        window_object* o = get_window_object(w);
        ASSERT_NE(o, nullptr);
        EventRecord e{};
        o->methods.idle(o, &e);
    }
    void release(Point local, uint16_t modifiers = 0) {
        ui_test::release(global(local), modifiers);
        EventRecord e{};
        if (!GetNextEvent(mUpMask, &e)) return;  // a tracking loop took it
        if (tracking_object && tracking_object->methods.mouse_up)
            tracking_object->methods.mouse_up(tracking_object, &e);
    }
    // A press and release queued together, then dispatched: tools that track the mouse
    // themselves see the release point.
    void press_and_release(Point from, Point to, uint16_t modifiers = 0) {
        ui_test::press(global(from), modifiers);
        if (!(from == to)) ui_test::move(global(to), modifiers);
        ui_test::release(global(to), modifiers);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        e.modifiers = uint16_t(e.modifiers | modifiers);
        handle_mouse_down(&e, true);
        if (GetNextEvent(mUpMask, &e) && tracking_object && tracking_object->methods.mouse_up)
            tracking_object->methods.mouse_up(tracking_object, &e);
    }

    // The scroll origin in whole picture pixels (h, v).
    Point origin() const {
        return Point{int16_t(current_picture->view.scroll_y >> 16), int16_t(current_picture->view.scroll_x >> 16)};
    }

    WindowPtr w = nullptr;
};

TEST_F(shell_document_view, zoom_commands_stop_at_eight_and_minus_eight) {
    struct Case {
        int16_t from;
        int16_t item;  // Window menu: 4 in, 5 out
        int16_t to;
    } cases[] = {{0, 4, 1}, {0, 5, -1}, {7, 4, 8}, {8, 4, 8}, {-7, 5, -8}, {-8, 5, -8}};
    picture* p = open_pattern(60, 40);
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " item " << c.item);
        set_document_zoom(c.from, nullptr);
        ASSERT_EQ(p->zoom, c.from);
        Fixed sx = p->view.scroll_x, sy = p->view.scroll_y;
        do_menu_command(pack_menu_choice(185, c.item), 0);
        EXPECT_EQ(p->zoom, c.to);
        EXPECT_EQ(zoom_readout_value(), c.to + 9);
        if (c.from == c.to) {  // nothing moved either
            EXPECT_EQ(p->view.scroll_x, sx);
            EXPECT_EQ(p->view.scroll_y, sy);
        }
    }
    // The key menu's zoom item zooms in as well.
    set_document_zoom(2, nullptr);
    do_menu_command(pack_menu_choice(133, 2), 0);
    EXPECT_EQ(p->zoom, 3);
    // Without a document the commands do nothing.
    ASSERT_TRUE(close_document_window());
    do_menu_command(pack_menu_choice(185, 4), 0);
    EXPECT_EQ(zoom_readout_value(), 9);
}

TEST_F(shell_document_view, a_magnifier_click_zooms_about_the_clicked_point) {
    picture* p = open_pattern(400, 300);  // the view is 400 by 300, the picture at 0, 0
    ASSERT_NE(p, nullptr);
    tool_selection().current_tool = 1;
    press_and_release(Point{60, 100}, Point{60, 100});
    ASSERT_EQ(p->zoom, 1);
    // Picture point (100, 60) is now at the view's centre (200, 150), each pixel 2 by 2.
    run_updates();
    for (int dv = 0; dv < 2; ++dv)
        for (int dh = 0; dh < 2; ++dh) {
            EXPECT_EQ(at(150 + dv, 200 + dh), pattern(100, 60));
            EXPECT_EQ(at(148 + dv, 198 + dh), pattern(99, 59));
        }
    // Window (0, 0) shows picture (0, -15): above the picture; its top row starts at row 30.
    EXPECT_EQ(at(0, 0), kMargin);
    EXPECT_EQ(at(29, 0), kMargin);
    EXPECT_EQ(at(30, 0), pattern(0, 0));
    EXPECT_EQ(at(31, 1), pattern(0, 0));
}

TEST_F(shell_document_view, a_magnifier_click_at_the_end_of_the_range_does_nothing) {
    struct Case {
        int16_t zoom;
        uint16_t modifiers;
        int16_t expect;
    } cases[] = {{8, 0, 8}, {-8, optionKey, -8}, {-8, 0, -7}, {8, optionKey, 7}};
    picture* p = open_pattern(120, 90);
    ASSERT_NE(p, nullptr);
    tool_selection().current_tool = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        set_document_zoom(c.zoom, nullptr);
        Fixed sx = p->view.scroll_x, sy = p->view.scroll_y;
        press_and_release(Point{10, 12}, Point{12, 14}, c.modifiers);  // under 10 pixels: a click
        EXPECT_EQ(p->zoom, c.expect);
        if (c.zoom == c.expect) {
            EXPECT_EQ(p->view.scroll_x, sx);
            EXPECT_EQ(p->view.scroll_y, sy);
        }
    }
}

TEST_F(shell_document_view, a_magnifier_drag_zooms_to_fit_the_rectangle) {
    picture* p = open_pattern(400, 300);
    ASSERT_NE(p, nullptr);
    tool_selection().current_tool = 1;
    // 100 by 75 picture pixels: factor 4 (level 3) fits the 400 by 300 view exactly, 5 does not.
    press_and_release(Point{20, 40}, Point{95, 140});
    EXPECT_EQ(p->zoom, 3);
    // About the rectangle's centre: window (57, 90) was picture (90, 57).
    EXPECT_EQ(origin().h, 90);
    EXPECT_EQ(origin().v, 57);
}

TEST_F(shell_document_view, reduced_levels_show_every_nth_picture_pixel) {
    struct Case {
        int16_t zoom;
        int step;
    } cases[] = {{-1, 2}, {-3, 4}, {-8, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        picture* p = open_pattern(240, 120, c.zoom);
        ASSERT_NE(p, nullptr);
        const Rect vis = rec()->view.visible_rect;
        ASSERT_EQ(vis.right - vis.left, 240 / c.step);
        ASSERT_EQ(vis.bottom - vis.top, 120 / c.step);
        int bad = 0;
        for (int y = 0; y < 120 / c.step; ++y)
            for (int x = 0; x < 240 / c.step; ++x)
                if (at(vis.top + y, vis.left + x) != pattern(x * c.step, y * c.step)) ++bad;
        EXPECT_EQ(bad, 0);
        if (vis.top > 0) {
            EXPECT_EQ(at(vis.top - 1, vis.left), kMargin);
        }
        if (vis.right < p->view.view_rect.right) {
            EXPECT_EQ(at(vis.top, vis.right), kMargin);
        }
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_document_view, the_picture_follows_the_grabber_and_is_drawn_at_once) {
    picture* p = open_pattern(400, 300);
    ASSERT_NE(p, nullptr);
    tool_selection().current_tool = 2;
    const int32_t h0 = rec()->view.h_pos, v0 = rec()->view.v_pos;
    press(Point{100, 100});
    EXPECT_TRUE(drag_in_progress());
    drag_to(Point{90, 80});  // the hand moves 20 left and 10 up
    EXPECT_EQ(rec()->view.h_pos, h0 + 20);
    EXPECT_EQ(rec()->view.v_pos, v0 + 10);
    // Without an update: the moved pixels and the uncovered strips are already right.
    EXPECT_EQ(at(0, 0), pattern(20, 10));
    EXPECT_EQ(at(150, 200), pattern(220, 160));
    EXPECT_EQ(at(289, 379), pattern(399, 299));
    EXPECT_EQ(at(299, 399), kMargin);
    EXPECT_EQ(at(150, 385), kMargin);
    release(Point{90, 80});
    EXPECT_FALSE(drag_in_progress());
    EXPECT_EQ(rec()->view.h_pos, h0 + 20);  // a drag is no click: no centring
    EXPECT_EQ(GetCtlValue(rec()->h_bar), h0 + 20);
    EXPECT_EQ(GetCtlValue(rec()->v_bar), v0 + 10);
}

TEST_F(shell_document_view, a_grabber_click_centres_the_picture_but_a_long_press_does_not) {
    struct Case {
        uint32_t held;
        bool centres;
    } cases[] = {{0, true}, {29, true}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        picture* p = open_pattern(1000, 800);
        ASSERT_NE(p, nullptr);
        tool_selection().current_tool = 2;
        EXPECT_EQ(origin(), (Point{400, 500}));  // a new window shows the centre
        press(Point{200, 200});
        drag_to(Point{150, 100});
        release(Point{150, 100});
        EXPECT_EQ(origin(), (Point{450, 600}));
        press(Point{50, 50});
        ui_test::advance_clock(c.held);
        drag_to(Point{51, 52});  // under 3 pixels
        release(Point{51, 52});
        Point want = c.centres ? Point{400, 500} : Point{449, 598};
        EXPECT_EQ(origin(), want);
        run_updates();
        Point shown;
        image_to_window_pt(p, Point{400, 500}, &shown);
        if (c.centres) {
            EXPECT_EQ(at(shown.v, shown.h), pattern(500, 400));
            EXPECT_EQ(at(shown.v - 100, shown.h + 200), pattern(700, 300));
        }
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_document_view, scroll_bar_arrows_and_pages_step_and_stop_at_the_edge) {
    picture* p = open_pattern(1000, 800);
    ASSERT_NE(p, nullptr);
    const Rect c = w->portRect;
    const int16_t bar_h = int16_t(c.right - 8);
    const int16_t vh = int16_t(p->view.view_rect.bottom - p->view.view_rect.top);
    ASSERT_GE(vh / 2, 16);
    struct Case {
        Point where;
        int32_t step;
    } cases[] = {
        {{int16_t(c.bottom - 20), bar_h}, 8},        // down arrow
        {{50, bar_h}, -8},                           // up arrow
        {{int16_t(c.bottom - 40), bar_h}, vh / 2},   // page down
        {{70, bar_h}, -(vh / 2)},                    // page up
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        const int32_t before = rec()->view.v_pos;
        press_and_release(k.where, k.where);
        EXPECT_EQ(rec()->view.v_pos, before + k.step);
        EXPECT_EQ(GetCtlValue(rec()->v_bar), before + k.step);
        // Drawn at once: window row 0 shows picture row v_pos - margin.
        const int32_t row = rec()->view.v_pos - rec()->view.v_margin;
        const int32_t col = rec()->view.h_pos - rec()->view.h_margin;
        EXPECT_EQ(at(0, 0), pattern(col, row));
        const uint32_t last = row + vh - 1 < 800 ? pattern(col + 10, row + vh - 1) : kMargin;
        EXPECT_EQ(at(vh - 1, 10), last);
    }
    // The thumb dragged down 40 pixels: the view follows the value it was dropped at.
    const Rect thumb = controls::thumb_rect(rec()->v_bar);
    const Point grip{int16_t((thumb.top + thumb.bottom) / 2), bar_h};
    const int16_t value = GetCtlValue(rec()->v_bar);
    const int32_t pos = rec()->view.v_pos;
    press_and_release(grip, Point{int16_t(grip.v + 40), bar_h});
    EXPECT_GT(GetCtlValue(rec()->v_bar), value + 40);
    EXPECT_EQ(rec()->view.v_pos, pos + (GetCtlValue(rec()->v_bar) - value));
    run_updates();
    EXPECT_EQ(at(0, 0), pattern(rec()->view.h_pos - rec()->view.h_margin, rec()->view.v_pos - rec()->view.v_margin));
    // Paging down again and again stops at the end of the scroll space.
    for (int i = 0; i < 8; ++i) press_and_release(cases[2].where, cases[2].where);
    EXPECT_EQ(rec()->view.v_end, rec()->view.v_extent);
    EXPECT_EQ(rec()->view.v_pos, rec()->view.v_extent - vh);
    EXPECT_EQ(GetCtlValue(rec()->v_bar), GetCtlMax(rec()->v_bar));
}

// A scroll draws the annotations over the strip it uncovers at once, before any update event.
TEST_F(shell_document_view, a_scroll_draws_the_annotations_it_uncovers) {
    picture* p = open_pattern(1000, 800);
    ASSERT_NE(p, nullptr);
    const int16_t vh = int16_t(p->view.view_rect.bottom - p->view.view_rect.top);
    const int16_t row = int16_t(rec()->view.v_pos - rec()->view.v_margin + vh + 3);  // just below the view
    const int16_t col = int16_t(rec()->view.h_pos - rec()->view.h_margin + 20);
    display_flags().annotations_shown = 1;
    new_annotation(p, p, Point{row, col}, Point{row, int16_t(col + 100)});
    annotations() = annotation_state{};  // not selected: no inverted label
    run_updates();
    const Rect c = w->portRect;
    const Point arrow{int16_t(c.bottom - 20), int16_t(c.right - 8)};
    const int32_t before = rec()->view.v_pos;
    press_and_release(arrow, arrow);
    display_flags().annotations_shown = 0;
    ASSERT_EQ(rec()->view.v_pos, before + 8);
    int black = 0;
    for (int16_t x = int16_t(col + 30); x < col + 40; ++x) {
        Point shown;
        image_to_window_pt(p, Point{row, x}, &shown);
        ASSERT_LT(shown.v, vh);  // in the uncovered strip
        ASSERT_GE(shown.v, vh - 8);
        black += (at(shown.v, shown.h) & 0xFFFFFF) == 0;
    }
    EXPECT_EQ(black, 10);
}

TEST_F(shell_document_view, scroll_bar_units_are_divided_beyond_16_bits) {
    picture* p = open_pattern(20000, 20, 1);  // 40,000 window pixels across
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(rec()->view.scroll_divisor, 2);
    const Rect c = w->portRect;
    const int32_t before = rec()->view.h_pos;
    const int16_t value = GetCtlValue(rec()->h_bar);
    EXPECT_EQ(value, before / 2);
    press_and_release(Point{int16_t(c.bottom - 8), int16_t(c.right - 20)}, Point{int16_t(c.bottom - 8), int16_t(c.right - 20)});
    EXPECT_EQ(GetCtlValue(rec()->h_bar), value + 8);
    EXPECT_EQ(rec()->view.h_pos, before + 16);  // 8 units of 2 pixels
}

TEST_F(shell_document_view, the_grow_box_stops_at_the_picture_and_the_zoom_box_fits_it) {
    picture* p = open_pattern(200, 120);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(w->portRect.right - w->portRect.left, 215);
    ASSERT_EQ(w->portRect.bottom - w->portRect.top, 135);
    const Point grow{int16_t(w->portRect.bottom - 4), int16_t(w->portRect.right - 4)};
    press_and_release(grow, Point{int16_t(grow.v - 50), int16_t(grow.h - 60)});
    EXPECT_EQ(w->portRect.right - w->portRect.left, 155);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 85);
    EXPECT_EQ(p->view.view_rect, (Rect{0, 0, 70, 140}));
    EXPECT_EQ(rec()->v_bar[0]->contrlRect.bottom - rec()->v_bar[0]->contrlRect.top, 85 - 58);
    // Growing far beyond the picture stops at its size plus the scroll bars.
    const Point grow2{int16_t(w->portRect.bottom - 4), int16_t(w->portRect.right - 4)};
    press_and_release(grow2, Point{int16_t(grow2.v + 200), int16_t(grow2.h + 300)});
    EXPECT_EQ(w->portRect.right - w->portRect.left, 215);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 135);

    // Shrink, scroll away, then the zoom box: the picture's size, centred.
    SizeWindow(w, 120, 90, true);
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    scroll_view_by(w, p, 30, 20);
    window_object* o = get_window_object(w);
    o->methods.zoom(o, true);
    EXPECT_EQ(w->portRect.right - w->portRect.left, 215);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 135);
    EXPECT_EQ(origin(), (Point{60, 100}));
    run_updates();
    EXPECT_EQ(at(0, 0), pattern(0, 0));
    EXPECT_EQ(at(119, 199), pattern(199, 119));
    o->methods.zoom(o, false);  // back to where it was
    EXPECT_EQ(w->portRect.right - w->portRect.left, 120);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 90);
}

TEST_F(shell_document_view, a_shift_rotation_turns_the_view_a_quarter_and_a_click_resets_it) {
    picture* p = open_pattern(40, 30);
    ASSERT_NE(p, nullptr);
    tool_selection().current_tool = 3;
    const Point centre{int16_t(p->view.offset_y >> 16), int16_t(p->view.offset_x >> 16)};
    // From right of the centre to below it, a little short of a quarter turn, with shift.
    press_and_release(Point{int16_t(centre.v - 3), int16_t(centre.h + 30)}, Point{int16_t(centre.v + 30), int16_t(centre.h + 4)},
                      shiftKey);
    ASSERT_EQ(p->view_rotated, 1);
    EXPECT_EQ(rotation_readout_degrees(), 270);
    EXPECT_EQ(rec()->view.base.a, 0);
    EXPECT_EQ(rec()->view.base.b, -65536);
    EXPECT_EQ(rec()->view.base.c, 65536);
    EXPECT_EQ(rec()->view.base.d, 0);
    // The scroll space turns with it: margins 68 round 30 across and 40 down.
    EXPECT_EQ(rec()->view.h_extent, 2 * 68 + 30);
    EXPECT_EQ(rec()->view.v_extent, 2 * 68 + 40);
    run_updates();
    // Turned clockwise: 30 wide and 40 high; picture (x, y) at row x, column 29 - y.
    const Rect vis = rec()->view.visible_rect;
    ASSERT_EQ(vis.right - vis.left, 30);
    ASSERT_EQ(vis.bottom - vis.top, 40);
    int bad = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (at(vis.top + x, vis.left + 29 - y) != pattern(x, y)) ++bad;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(at(vis.top - 1, vis.left), kMargin);
    // A click on a rotated view puts it straight again.
    press_and_release(centre, centre);
    EXPECT_EQ(p->view_rotated, 0);
    EXPECT_EQ(rotation_readout_degrees(), 0);
    run_updates();
    const Rect straight = rec()->view.visible_rect;
    EXPECT_EQ(straight.right - straight.left, 40);
    EXPECT_EQ(at(straight.top + 29, straight.left + 39), pattern(39, 29));
}

TEST_F(shell_document_view, snapping_and_normalising_angles) {
    const Fixed q = kFixedTwoPi / 8;  // pi / 4
    struct Case {
        Fixed in;
        Fixed out;
    } cases[] = {{0, 0},          {q - 2, 0},          {q + 2, 102944},    {3 * q - 2, 102944}, {3 * q + 4, kFixedPi},
                 {5 * q - 2, kFixedPi}, {5 * q + 6, 308831}, {7 * q - 2, 308831}, {7 * q + 8, 0},     {-q + 2, 0},
                 {-2 * q, 308831}};
    for (const Case& c : cases) EXPECT_EQ(snap_to_quarter_turn(c.in), c.out) << c.in;
    EXPECT_EQ(normalise_angle(-102944), 308831);
    EXPECT_EQ(normalise_angle(411775 + 5), 5);  // a whole turn is 411,774.8
}

TEST_F(shell_document_view, screen_fit_takes_the_largest_level_that_fits) {
    picture* p = open_pattern(200, 120);
    ASSERT_NE(p, nullptr);
    scroll_view_by(w, p, 40, 30);
    // On the 640 by 480 screen (460 below the menu bar): factor 3 gives 615 by 415, 4 is too wide.
    do_menu_command(pack_menu_choice(185, 6), 0);
    EXPECT_EQ(p->zoom, 2);
    EXPECT_EQ(w->portRect.right - w->portRect.left, 615);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 375);
    EXPECT_EQ(origin(), (Point{60, 100}));
    run_updates();
    const Rect vis = rec()->view.visible_rect;
    EXPECT_EQ(vis, (Rect{0, 0, 360, 600}));
    EXPECT_EQ(at(359, 599), pattern(199, 119));
    EXPECT_EQ(at(3, 5), pattern(1, 1));
    ASSERT_TRUE(close_document_window());

    // Too wide even at -8 (667 pixels): nothing changes.
    picture* wide = new_picture(50, 8000);
    ASSERT_NE(wide, nullptr);
    wide->whole_rect = Rect{0, 0, 50, 8000};
    wide->zoom = -2;
    ASSERT_TRUE(open_document_window(wide));
    w = wide->port;
    const Rect before = w->portRect;
    do_menu_command(pack_menu_choice(185, 6), 0);
    EXPECT_EQ(wide->zoom, -2);
    EXPECT_EQ(w->portRect, before);
}

TEST_F(shell_document_view, a_press_in_a_document_behind_makes_it_current_and_paints_nothing) {
    picture* back = open_pattern(400, 300);
    ASSERT_NE(back, nullptr);
    WindowPtr back_window = w;
    picture* front = open_pattern(50, 50);
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(current_picture, front);
    tool_selection().current_tool = tool_brush;
    w = back_window;
    const int32_t h0 = rec()->view.h_pos;
    // A command-press with the brush picks a colour there and leaves the front one current.
    press(Point{250, 350}, cmdKey);
    release(Point{250, 350}, cmdKey);
    EXPECT_EQ(current_picture, front);
    press(Point{250, 350});
    EXPECT_EQ(current_picture, back);
    EXPECT_EQ(document_windows().current_document_window, back_window);
    EXPECT_FALSE(stroke_playback().brush_press_active);
    release(Point{250, 350});
    run_updates();
    EXPECT_EQ(at(250, 350), pattern(350, 250));
    EXPECT_EQ(rec()->view.h_pos, h0);
}

TEST_F(shell_document_view, the_title_bar_moves_the_window) {
    picture* p = open_pattern(120, 90);
    ASSERT_NE(p, nullptr);
    Point before{0, 0};
    SetPort(w);
    LocalToGlobal(&before);
    const Point title{int16_t(before.v - 8), int16_t(before.h + 40)};
    ui_test::press(title);
    ui_test::move(Point{int16_t(title.v + 20), int16_t(title.h + 30)});
    ui_test::release(Point{int16_t(title.v + 20), int16_t(title.h + 30)});
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    handle_mouse_down(&e, true);
    Point after{0, 0};
    SetPort(w);
    LocalToGlobal(&after);
    EXPECT_EQ(after, (Point{int16_t(before.v + 20), int16_t(before.h + 30)}));
    run_updates();
    EXPECT_EQ(at(0, 0), pattern(0, 0));
}

TEST_F(shell_document_view, the_space_bar_gives_the_view_tools_to_any_tool_but_text) {
    picture* p = open_pattern(400, 300);
    ASSERT_NE(p, nullptr);
    tool_selection().current_tool = tool_brush;
    events::set_key_state(0x31, true);  // space held
    // Space: the grabber.
    const int32_t h0 = rec()->view.h_pos;
    press(Point{100, 100});
    EXPECT_TRUE(drag_in_progress());
    EXPECT_FALSE(stroke_playback().brush_press_active);
    drag_to(Point{100, 90});
    release(Point{100, 90});
    EXPECT_EQ(rec()->view.h_pos, h0 + 10);
    // Space and command: the magnifier.
    press_and_release(Point{150, 200}, Point{150, 200}, cmdKey);
    EXPECT_EQ(p->zoom, 1);
    // With the text tool the space bar is the text's: nothing happens to the view.
    tool_selection().current_tool = tool_text;
    press_and_release(Point{150, 200}, Point{150, 200}, cmdKey);
    EXPECT_EQ(p->zoom, 1);
    events::set_key_state(0x31, false);
    // Without space the brush paints as before (its dabs built, so no rebuild question).
    tool_selection().current_tool = tool_brush;
    build_brush_dabs(current_pen());
    press(Point{150, 200});
    EXPECT_TRUE(stroke_playback().brush_press_active);
    release(Point{150, 200});
}

}  // namespace
