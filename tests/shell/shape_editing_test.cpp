// Editing shapes by hand through the document window: the pen, the control-point tool, the
// corner and point tools pressed with the headless interface, the keys and menu items, the
// records they leave and those records played into another document.
#include "shape_editing_fixture.h"

#include "materials/grid_paper.h"
#include "ui/display_flags.h"

namespace {

using namespace shape_editing;
using shape_editing::shell_shape_editing;

// Pen, zoom 0: click, click, drag, close; each click one 24-byte pen_point, the recording
// played into a fresh picture gives the same points word for word.
TEST_F(shell_shape_editing, the_pen_builds_a_path_and_its_recording_builds_it_again) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    set_current_tool(9);
    start_recording();
    click(p, 10, 10);
    ASSERT_EQ(shapes_in(&p->node.children), 1);
    shape_node* s = nth(p, 0);
    ASSERT_EQ(s->point_count, 1);
    control_point* pts = shape_points(s);
    EXPECT_EQ(pts[0].x, px(10));
    EXPECT_EQ(pts[0].c1x, px(10));
    EXPECT_EQ(pts[0].c2y, px(10));
    EXPECT_EQ(newest_undo_code(p), 189);
    // Fresh settings (flags 6): an open path is stroked, not filled.
    EXPECT_TRUE(s->shape_flags & shape_open);
    EXPECT_TRUE(s->shape_flags & shape_stroked);
    EXPECT_FALSE(s->shape_flags & shape_filled);
    click(p, 40, 10);
    pts = shape_points(s);
    ASSERT_EQ(s->point_count, 2);
    EXPECT_EQ(newest_undo_code(p), 190);
    EXPECT_EQ(pts[0].c1x, pts[0].x);  // a straight segment
    EXPECT_EQ(pts[0].c2x, pts[1].x);
    drag(p, 40, 40, 50, 46);
    pts = shape_points(s);
    ASSERT_EQ(s->point_count, 3);
    EXPECT_EQ(pts[2].c1x, px(50));  // outgoing at the mouse
    EXPECT_EQ(pts[2].c1y, px(46));
    EXPECT_EQ(pts[1].c2x, px(30));  // incoming at its mirror
    EXPECT_EQ(pts[1].c2y, px(34));
    click(p, 10, 10);  // the first point closes it
    pts = shape_points(s);
    ASSERT_EQ(s->point_count, 3);
    EXPECT_FALSE(s->shape_flags & shape_open);
    EXPECT_TRUE(pts[2].flags & point_segment);
    EXPECT_NE(pts[2].c1x, pts[2].x);  // the closing segment is curved
    EXPECT_TRUE(s->shape_flags & shape_filled);
    EXPECT_FALSE(s->shape_flags & shape_stroked);
    EXPECT_EQ(s->fill_colour, kGreen);
    const points built = copy_of(s);
    const std::vector<uint8_t> recorded = recorder_done();
    const auto pens = test_support::records_with_id(recorded, 189);
    ASSERT_EQ(pens.size(), 4u);
    for (const auto& r : pens) EXPECT_EQ(r.size(), 24u);
    // Played into a fresh picture.
    picture* q = open();
    ASSERT_NE(q, p);
    test_support::play_script_bytes(recorded);
    ASSERT_EQ(shapes_in(&q->node.children), 1);
    EXPECT_TRUE(same_points(built, nth(q, 0)));
}

// A click on the last point and a drag set only its outgoing handle; a click on the first
// point of an unselected open path continues it from there.
TEST_F(shell_shape_editing, the_pen_makes_corners_and_continues_unselected_paths) {
    picture* p = open();
    set_current_tool(9);
    click(p, 10, 10);
    click(p, 40, 10);
    shape_node* s = nth(p, 0);
    // The cursor tells what a click does: corner the current end, close at the other.
    auto cursor_at = [&](double x, double y) {
        FixedPoint window{};
        image_to_window_fixed(p, {px(x), px(y)}, &window);
        return choose_pen_cursor(p, Point{int16_t(window.y >> 16), int16_t(window.x >> 16)});
    };
    EXPECT_EQ(cursor_at(40, 10), pen_corner_cursor);
    EXPECT_EQ(cursor_at(10, 10), pen_connect_cursor);
    EXPECT_EQ(cursor_at(70, 70), pen_plain_cursor);
    const points before = copy_of(s);
    drag(p, 40, 10, 50, 30);
    control_point* pts = shape_points(s);
    ASSERT_EQ(s->point_count, 2);
    EXPECT_EQ(pts[1].c1x, px(50));
    EXPECT_EQ(pts[1].c1y, px(30));
    EXPECT_EQ(pts[0].c2x, before[0].c2x);  // the incoming handle stays
    EXPECT_TRUE(pts[1].flags & point_corner);
    // Deselect, then continue from the first point.
    choose(187, 11);
    EXPECT_FALSE(selected(s, 0) || selected(s, 1));
    click(p, 10, 10);
    click(p, 10, 60);
    pts = shape_points(s);
    ASSERT_EQ(s->point_count, 3);
    EXPECT_EQ(pts[0].x, px(40));  // reversed: the clicked end is last but one
    EXPECT_EQ(pts[1].x, px(10));
    EXPECT_EQ(pts[2].y, px(60));
}

TEST_F(shell_shape_editing, the_control_point_tool_selects_and_deselects) {
    picture* p = open();
    shape_node* s = add_path(p, line_of(3, 20, 30, 20), false);
    set_current_tool(10);
    choose(187, 10);  // Select All
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(selected(s, i));
    EXPECT_EQ(s->node.selected, 1);
    // A click without movement on a selected point leaves no undo record.
    const int undos = undo_count(p);
    const points before = copy_of(s);
    click(p, 40, 30);
    EXPECT_EQ(undo_count(p), undos);
    EXPECT_EQ(shape_points(s)[1].x, before[1].x);
    // Shift-click on a selected anchor deselects it.
    click(p, 40, 30, shiftKey);
    EXPECT_FALSE(selected(s, 1));
    EXPECT_TRUE(selected(s, 0));
    // A plain click on empty canvas deselects all; a marquee under 3 view units both ways
    // selects nothing, even across a segment.
    click(p, 80, 90);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(selected(s, i));
    EXPECT_EQ(s->node.selected, 0);
    drag(p, 25, 32, 26, 30);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(shape_points(s)[i].flags & (point_selected | point_segment_selected));
    // A marquee over the first two anchors selects them and their segment.
    drag(p, 10, 20, 50, 40);
    EXPECT_TRUE(selected(s, 0));
    EXPECT_TRUE(selected(s, 1));
    EXPECT_FALSE(selected(s, 2));
    choose(187, 11);  // Deselect
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(selected(s, i));
    // Variant 1 works on whole shapes: a click on a segment selects every point of its shape.
    set_tool10_variant(1);
    click(p, 30, 30);
    EXPECT_TRUE(shape_fully_selected(s));
    click(p, 80, 90);
    EXPECT_FALSE(shape_has_selected_point(s));
    set_tool10_variant(0);
    // A command-press with the shape tool or a point tool is the control-point tool's.
    for (int16_t tool : {11, 14}) {
        set_current_tool(tool);
        click(p, 40, 30, cmdKey);
        EXPECT_TRUE(selected(s, 1)) << tool;
        EXPECT_EQ(shapes_in(&p->node.children), 1) << tool;
        click(p, 80, 90, cmdKey);
        EXPECT_FALSE(selected(s, 1)) << tool;
    }
}

// Handle drags: the opposite handle keeps its length, with shift mirrors, with control stays;
// the wing change replays into a copy of the document to the same handle.
TEST_F(shell_shape_editing, handle_drags_keep_mirror_or_break_the_opposite_handle) {
    struct row {
        uint16_t mods;
        bool mirrored, corner;
    };
    for (const row& r : {row{0, false, false}, row{shiftKey, true, false}, row{controlKey, false, true}}) {
        SCOPED_TRACE(r.mods);
        picture* p = open();
        shape_node* s = add_path(p, line_of(3, 20, 50, 30), false);
        control_point* pts = shape_points(s);
        // A smooth middle point: handles 10 to the left and 10 to the right.
        pts[0].c2x = px(40);
        pts[0].c2y = px(50);
        pts[1].c1x = px(60);
        pts[1].c1y = px(50);
        pts[1].flags |= point_segment_selected | point_selected;
        pts[0].flags |= point_segment_selected;
        copy_closing_record(s);
        s->node.selected = 1;
        set_current_tool(10);
        start_recording();
        drag(p, 60, 50, 50, 70, r.mods);  // the first control of point 1
        pts = shape_points(s);
        EXPECT_EQ(pts[1].c1x, px(50));
        EXPECT_EQ(pts[1].c1y, px(70));
        EXPECT_EQ((pts[1].flags & point_corner) != 0, r.corner);
        const double ox = pts[0].c2x / 65536.0 - 50, oy = pts[0].c2y / 65536.0 - 50;
        if (r.corner) {
            EXPECT_EQ(pts[0].c2x, px(40));
            EXPECT_EQ(pts[0].c2y, px(50));
        } else if (r.mirrored) {
            EXPECT_EQ(pts[0].c2x, px(50));
            EXPECT_EQ(pts[0].c2y, px(30));
        } else {
            EXPECT_NEAR(std::hypot(ox, oy), 10.0, 1e-3);  // its length
            EXPECT_NEAR(ox, 0.0, 1e-3);                    // pointing away from the mouse
            EXPECT_LT(oy, 0.0);
        }
        const auto wings = test_support::records_with_id(recorder_done(), 191);
        ASSERT_EQ(wings.size(), 1u);
        const points edited = copy_of(s);
        // A copy of the document before the drag takes the same change.
        picture* q = open();
        shape_node* t = add_path(q, line_of(3, 20, 50, 30), false);
        control_point* tp = shape_points(t);
        tp[0].c2x = px(40);
        tp[0].c2y = px(50);
        tp[1].c1x = px(60);
        tp[1].c1y = px(50);
        copy_closing_record(t);
        test_support::play_script_bytes(wings[0]);
        tp = shape_points(t);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tp[i].c1x, edited[size_t(i)].c1x) << i;
            EXPECT_EQ(tp[i].c1y, edited[size_t(i)].c1y) << i;
            EXPECT_EQ(tp[i].c2x, edited[size_t(i)].c2x) << i;
            EXPECT_EQ(tp[i].c2y, edited[size_t(i)].c2y) << i;
        }
        while (close_document_window()) {
        }
    }
}

// An unselected anchor dragged takes both adjacent handles; every action records the scan.
TEST_F(shell_shape_editing, an_anchor_drag_moves_its_handles_and_records_the_move) {
    picture* p = open();
    shape_node* s = add_path(p, line_of(3, 20, 50, 30), false);
    const points before = copy_of(s);
    set_current_tool(10);
    start_recording();
    drag(p, 50, 50, 55, 60);
    const control_point* pts = shape_points(s);
    EXPECT_EQ(pts[1].x, px(55));
    EXPECT_EQ(pts[1].c1x, before[1].c1x + px(5));
    EXPECT_EQ(pts[0].c2y, before[0].c2y + px(10));
    EXPECT_EQ(newest_undo_code(p), 191);
    const std::vector<uint8_t> b = recorder_done();
    const auto moves = test_support::records_with_id(b, 196);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(int32_t(be::get32(&moves[0][8])), px(5));
    EXPECT_EQ(int32_t(be::get32(&moves[0][12])), px(10));
    const auto scans = test_support::records_with_id(b, 255);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].size(), 8u);
    // Undo gives the points back byte for byte.
    apply_undo(false);
    EXPECT_TRUE(same_points(before, s));
}

// Drags show their positions in their tools' read-outs; with the grid shown and snapping on,
// the pen's clicks and the anchor drags land on the grid.
TEST_F(shell_shape_editing, drags_show_their_positions_and_snap_to_the_grid) {
    picture* p = open();
    shape_node* s = add_path(p, line_of(3, 20, 50, 30), false);
    set_current_tool(10);
    drag(p, 50, 50, 55, 61);
    auto readout = [](int16_t n) {
        Str255 t;
        format_tool_readout(n, t);
        return std::string(reinterpret_cast<char*>(t + 1), t[0]);
    };
    EXPECT_EQ(readout(26), "x: 55.0");
    EXPECT_EQ(readout(27), "y: 61.0");
    display_flags().grid_shown = display_flags().grid_snap = 1;
    view_grid().offset_x = view_grid().offset_y = 0;
    view_grid().spacing_x = view_grid().spacing_y = 12;
    view_grid().kind = grid_kind_lines;
    drag(p, 80, 50, 83, 59);
    EXPECT_EQ(shape_points(s)[2].x, px(84));
    EXPECT_EQ(shape_points(s)[2].y, px(60));
    EXPECT_EQ(readout(26), "x: 84.0");
    // The pen goes on from the dragged end, to the grid point nearest its click.
    set_current_tool(9);
    click(p, 13, 22);
    ASSERT_EQ(s->point_count, 4);
    EXPECT_EQ(shape_points(s)[3].x, px(12));
    EXPECT_EQ(shape_points(s)[3].y, px(24));
    EXPECT_EQ(readout(43), "x: 12.0");
    EXPECT_EQ(readout(44), "y: 24.0");
    display_flags().grid_shown = display_flags().grid_snap = 0;
    reset_grid_settings();
}

// A straight segment dragged moves rigidly; a click inside a segment records from == to; the
// corner tool collapses handles and pulls out mirror images.
TEST_F(shell_shape_editing, segments_drag_and_corners_collapse) {
    picture* p = open();
    shape_node* s = add_path(p, line_of(4, 10, 50, 20), false);
    const points before = copy_of(s);
    set_current_tool(10);
    start_recording();
    drag(p, 40, 50, 44, 57);  // inside segment 1 (30 .. 50)
    const control_point* pts = shape_points(s);
    EXPECT_EQ(pts[1].x, before[1].x + px(4));
    EXPECT_EQ(pts[2].y, before[2].y + px(7));
    EXPECT_EQ(pts[1].c1x, pts[1].x);  // still straight
    EXPECT_EQ(pts[1].c2x, pts[2].x);
    EXPECT_EQ(pts[0].c2x, before[0].c2x + px(4));  // the neighbours' handles follow
    EXPECT_EQ(pts[2].c1y, before[2].c1y + px(7));
    click(p, 22, 53.5);  // inside segment 0, now running from (10, 50) to (34, 57), without moving
    const auto curves = test_support::records_with_id(recorder_done(), 193);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(curves[1].begin() + 8, curves[1].begin() + 16),
              std::vector<uint8_t>(curves[1].begin() + 16, curves[1].begin() + 24));
    // The corner tool: a click on an anchor collapses both handles, a drag pulls mirrors.
    shape_node* c = add_path(p, line_of(3, 20, 90, 30), false);
    control_point* cp = shape_points(c);
    cp[0].c2x = px(40);
    cp[1].c1x = px(60);
    copy_closing_record(c);
    set_current_tool(14);
    set_tool14_variant(3);
    click(p, 50, 90);
    cp = shape_points(c);
    EXPECT_EQ(cp[1].c1x, px(50));
    EXPECT_EQ(cp[0].c2x, px(50));
    drag(p, 50, 90, 60, 100);
    cp = shape_points(c);
    EXPECT_EQ(cp[1].c1x, px(60));
    EXPECT_EQ(cp[1].c1y, px(100));
    EXPECT_EQ(cp[0].c2x, px(40));
    EXPECT_EQ(cp[0].c2y, px(80));
    // A curve_move line without "toy" writes nothing.
    bool ok = true;
    test_support::compile_script_text("curve_move fromx 1 fromy 2 tox 3\n", &ok);
    EXPECT_FALSE(ok);
}

// The fit that moves the grabbed point of a curve by v.
TEST(shape_curve_fit, the_grabbed_point_follows_and_parallel_handles_trade_length) {
    auto at = [](FixedPoint p0, FixedPoint h1, FixedPoint h2, FixedPoint p3, double t) {
        const double u = 1 - t;
        auto c = [&](Fixed a, Fixed b, Fixed cc, Fixed d) {
            return (u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * cc + t * t * t * d) / 65536.0;
        };
        return std::pair<double, double>{c(p0.x, h1.x, h2.x, p3.x), c(p0.y, h1.y, h2.y, p3.y)};
    };
    const FixedPoint p0{px(0), px(0)}, h1{px(10), px(30)}, h2{px(50), px(25)}, p3{px(60), px(0)};
    const FixedPoint v{px(3), px(-7)};
    FixedPoint n1{}, n2{};
    ASSERT_TRUE(fit_handles_to_drag(p0, h1, h2, p3, 0x8000, v, &n1, &n2));
    const auto was = at(p0, h1, h2, p3, 0.5), now = at(p0, n1, n2, p3, 0.5);
    EXPECT_NEAR(now.first - was.first, 3.0, 1.0 / 256);
    EXPECT_NEAR(now.second - was.second, -7.0, 1.0 / 256);
    // Parallel handles pointing the same way: one lengthens, the other shortens by |v|.
    const FixedPoint q1{px(10), px(0)}, q2{px(40), px(0)}, q3{px(60), px(0)};
    ASSERT_TRUE(fit_handles_to_drag(p0, q1, q2, q3, 0x8000, {px(3), px(4)}, &n1, &n2));
    EXPECT_NEAR(n1.x / 65536.0, 15.0, 1e-3);
    EXPECT_NEAR((q3.x - n2.x) / 65536.0, 15.0, 1e-3);
    // A collapsed handle: the single-handle fit still moves the grabbed point.
    ASSERT_TRUE(fit_handles_to_drag(p0, p0, h2, p3, 0x8000, v, &n1, &n2));
    EXPECT_EQ(n1.x, p0.x);
    const auto single = at(p0, n1, n2, p3, 0.5);
    EXPECT_GT(std::hypot(single.first - was.first, single.second - was.second), 0.0);
}

TEST_F(shell_shape_editing, the_point_tools_add_remove_and_cut) {
    picture* p = open();
    set_current_tool(14);
    // Add at t = 0.5 of a straight segment: the outline stays, the new point is selected.
    shape_node* s = add_path(p, line_of(2, 20, 20, 40), false);
    set_tool14_variant(1);
    click(p, 40, 20);
    ASSERT_EQ(s->point_count, 3);
    control_point* pts = shape_points(s);
    EXPECT_EQ(pts[1].x, px(40));
    EXPECT_EQ(pts[1].y, px(20));
    EXPECT_TRUE(selected(s, 1));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pts[i].c1y, px(20));
        EXPECT_EQ(pts[i].c2y, px(20));
    }
    // On an anchor it only beeps.
    const uint32_t beeps = SysBeepCount();
    click(p, 20, 20);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(s->point_count, 3);
    // Subtracting the only point of a path removes it.
    add_path(p, {{px(80), px(80)}}, false);
    set_tool14_variant(2);
    click(p, 80, 80);
    EXPECT_EQ(shapes_in(&p->node.children), 1);
    // The scissors: an open five-point path cut at its middle anchor.
    shape_node* five = add_path(p, line_of(5, 10, 60, 15), false);
    set_tool14_variant(0);
    click(p, 40, 60);
    ASSERT_EQ(shapes_in(&p->node.children), 3);
    shape_node* rest = nth(p, 2);
    EXPECT_EQ(five->point_count, 3);
    EXPECT_EQ(rest->point_count, 3);
    EXPECT_EQ(shape_points(five)[2].x, shape_points(rest)[0].x);
    // A closed four-point path cut at a point: open, unfilled, five points, ends coinciding.
    shape_node* box = add_path(p, {{px(60), px(70)}, {px(60), px(90)}, {px(90), px(90)}, {px(90), px(70)}}, true,
                               shape_filled);
    click(p, 60, 90);
    EXPECT_EQ(box->point_count, 5);
    EXPECT_TRUE(box->shape_flags & shape_open);
    EXPECT_FALSE(box->shape_flags & shape_filled);
    EXPECT_EQ(shape_points(box)[0].x, shape_points(box)[4].x);
    EXPECT_EQ(shape_points(box)[0].y, shape_points(box)[4].y);
    // Undo gives the closed path back.
    apply_undo(false);
    EXPECT_EQ(box->point_count, 4);
    EXPECT_FALSE(box->shape_flags & shape_open);
}

// Join Endpoints, enabled only when two ends are selected: coinciding ends merge, others get a
// straight segment; one path with coinciding ends closes with n - 1 points.
TEST_F(shell_shape_editing, join_endpoints_joins_and_closes) {
    picture* p = open();
    shape_node* a = add_path(p, line_of(3, 10, 20, 10), false);
    shape_node* b = add_path(p, line_of(3, 30, 20, 10), false);  // starts where a ends
    set_current_tool(10);
    adjust_menus();
    EXPECT_FALSE(can_join_paths());
    shape_points(a)[2].flags |= point_selected;
    shape_points(b)[0].flags |= point_selected;
    adjust_menus();
    EXPECT_TRUE(can_join_paths());
    choose(15, 1);
    ASSERT_EQ(shapes_in(&p->node.children), 1);
    EXPECT_EQ(a->point_count, 5);
    shape_node* c = add_path(p, line_of(2, 10, 60, 10), false);
    shape_node* d = add_path(p, line_of(2, 40, 60, 10), false);
    deselect_list_points(&p->node);
    shape_points(c)[1].flags |= point_selected;
    shape_points(d)[1].flags |= point_selected;
    join_paths();
    EXPECT_EQ(c->point_count, 4);
    EXPECT_EQ(shape_points(c)[1].c2x, px(50));  // the joining segment runs to d's (reversed) start
    // One path whose ends coincide closes with n - 1 points.
    shape_node* ring = add_path(p, {{px(60), px(80)}, {px(80), px(80)}, {px(80), px(100)}, {px(60), px(80)}}, false);
    deselect_list_points(&p->node);
    shape_points(ring)[0].flags |= point_selected;
    shape_points(ring)[3].flags |= point_selected;
    adjust_menus();
    choose(15, 1);
    EXPECT_EQ(ring->point_count, 3);
    EXPECT_FALSE(ring->shape_flags & shape_open);
}

// Home, End, Page Up and Page Down move the one selected point; Delete with tool 10 severs.
TEST_F(shell_shape_editing, keys_move_the_selected_point_and_delete_severs) {
    picture* p = open();
    shape_node* s = add_path(p, line_of(5, 10, 30, 15), false);
    set_current_tool(10);
    shape_points(s)[2].flags |= point_selected;
    auto only = [&](int i) {
        for (int k = 0; k < 5; ++k)
            if (selected(s, k) != (k == i)) return false;
        return true;
    };
    key(host::kQtKeyHome);
    EXPECT_TRUE(only(0));
    key(host::kQtKeyPageUp);
    EXPECT_TRUE(only(0));
    key(host::kQtKeyPageDown);
    EXPECT_TRUE(only(1));
    key(host::kQtKeyEnd);
    EXPECT_TRUE(only(4));
    key(host::kQtKeyPageDown);
    EXPECT_TRUE(only(4));
    struct row {
        std::vector<int> picked;
        bool closed;
        std::vector<int> counts;
    };
    const row rows[] = {
        {{2}, false, {2, 2}},
        {{0, 4}, false, {3}},
        {{1}, true, {3}},
    };
    for (const row& r : rows) {
        picture* q = open();
        const int n = r.closed ? 4 : 5;
        std::vector<FixedPoint> at = r.closed ? std::vector<FixedPoint>{{px(10), px(10)}, {px(10), px(40)},
                                                                        {px(40), px(40)}, {px(40), px(10)}}
                                              : line_of(5, 10, 30, 15);
        shape_node* t = add_path(q, at, r.closed);
        for (int i : r.picked) shape_points(t)[i].flags |= point_selected;
        const points before = copy_of(t);
        key(host::kQtKeyDelete);
        ASSERT_EQ(shapes_in(&q->node.children), int(r.counts.size()));
        for (size_t i = 0; i < r.counts.size(); ++i) {
            EXPECT_EQ(nth(q, int(i))->point_count, r.counts[i]);
            EXPECT_TRUE(nth(q, int(i))->shape_flags & shape_open);
        }
        if (r.closed) {
            EXPECT_EQ(shape_points(t)[0].y, px(40));  // starts after the deleted point
        }
        EXPECT_EQ(newest_undo_code(q), 197);
        apply_undo(false);
        ASSERT_EQ(shapes_in(&q->node.children), 1);
        EXPECT_TRUE(same_points(before, nth(q, 0))) << n;
    }
}

// Subtract keeps a closed path closed with the control entering the next point; the last
// point gone removes the shape and its emptied group; Clear with tool 10 deletes as Delete;
// Backspace with the pen removes a one-point path; the right arrow nudges under undo 196.
TEST_F(shell_shape_editing, deleting_points_keeps_shapes_sound) {
    picture* p = open();
    shape_node* closed = add_path(p, {{px(10), px(10)}, {px(10), px(40)}, {px(40), px(40)}, {px(40), px(10)}}, true);
    const Fixed entering = shape_points(closed)[1].c2x;  // the control entering point 2
    set_current_tool(14);
    set_tool14_variant(2);
    click(p, 10, 40);
    EXPECT_EQ(closed->point_count, 3);
    EXPECT_FALSE(closed->shape_flags & shape_open);
    EXPECT_EQ(shape_points(closed)[0].c2x, entering);
    // A group whose only shape loses its last point goes.
    cruiser* group = new_group_cruiser();
    list_insert(p->node.children.prev, &group->links);
    shape_node* lone = add_path(p, {{px(70), px(70)}}, false, 0, &group->children);
    shape_points(lone)[0].flags |= point_selected;
    set_current_tool(10);
    sync_shape_selection();
    do_clear();
    EXPECT_EQ(shapes_in(&p->node.children), 1);
    // Backspace with the pen removes a one-point path.
    shape_node* dot = add_path(p, {{px(90), px(90)}}, false);
    shape_points(dot)[0].flags |= point_selected;
    set_current_tool(9);
    key(host::kQtKeyBackspace);
    EXPECT_EQ(shapes_in(&p->node.children), 1);
    EXPECT_EQ(newest_undo_code(p), 192);
    // The right arrow: control_point_move by the view scale.
    set_current_tool(10);
    shape_points(closed)[0].flags |= point_selected;
    copy_closing_record(closed);
    const points before = copy_of(closed);
    start_recording();
    key(host::kQtKeyRight);
    EXPECT_EQ(shape_points(closed)[0].x, before[0].x + view_image_scale(p));
    EXPECT_EQ(newest_undo_code(p), 196);
    const auto moves = test_support::records_with_id(recorder_done(), 196);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(int32_t(be::get32(&moves[0][8])), view_image_scale(p));
    EXPECT_EQ(be::get32(&moves[0][12]), 0u);
    apply_undo(false);
    EXPECT_TRUE(same_points(before, closed));
}

TEST_F(shell_shape_editing, selection_strings_name_by_position) {
    picture* p = open();
    EXPECT_EQ(make_selection_path(), "~~");
    start_recording();
    record_full_selection_path();
    const auto empty = recorder_done();
    EXPECT_EQ(empty.size(), 14u);
    // A selected shape at index 0 of a group at top-level index 2.
    add_path(p, line_of(2, 10, 10, 10), false);
    shape_node* three = add_path(p, line_of(3, 10, 30, 10), false);
    cruiser* group = new_group_cruiser();
    list_insert(p->node.children.prev, &group->links);
    shape_node* inner = add_path(p, line_of(2, 60, 60, 10), false, 0, &group->children);
    inner->node.selected = 1;
    EXPECT_EQ(make_selection_path(), "(2*(0))~");
    EXPECT_EQ(make_item_path(&inner->node), "(2*(0))~");
    EXPECT_EQ(lookup_item_path("(2*(0))~"), &inner->node);
    inner->node.selected = 0;
    shape_points(three)[0].flags |= point_selected;
    shape_points(three)[2].flags |= point_selected;
    copy_closing_record(three);
    three->node.selected = 1;
    const std::string text = make_selection_path();
    EXPECT_EQ(text, "(1{101})~~");
    // Make, then apply: every bit comes back.
    const points before = copy_of(three);
    deselect_list_points(&p->node);
    three->node.selected = 0;
    ASSERT_TRUE(apply_selection_path(text.c_str()));
    EXPECT_TRUE(same_points(before, three));
    EXPECT_EQ(three->node.selected, 1);
    // Child paths are named inside the shape's part, and come back too.
    shape_node* child = shape_node_new(cruiser_shape);
    alloc_control_points(child, 2);
    list_insert(&three->node.children, &child->node.links);
    shape_points(child)[1].flags |= point_selected | point_segment_selected;
    const std::string nested = make_selection_path();
    EXPECT_EQ(nested, "(1{101}[0*{03}])~~");
    const points child_before = copy_of(child);
    deselect_list_points(&p->node);
    ASSERT_TRUE(apply_selection_path(nested.c_str()));
    EXPECT_TRUE(same_points(before, three));
    EXPECT_TRUE(same_points(child_before, child));
    // "all" selects anchors only, "all+" segments too.
    ASSERT_TRUE(apply_selection_path("(1{all})~~"));
    EXPECT_EQ(shape_points(three)[1].flags & (point_selected | point_segment_selected), point_selected);
    ASSERT_TRUE(apply_selection_path("(1{all+})~"));
    EXPECT_EQ(shape_points(three)[1].flags & (point_selected | point_segment_selected),
              point_selected | point_segment_selected);
    // Bad syntax: 551; an index past the list, a digit past the points or a level under a
    // shape: 552.
    struct bad {
        const char* text;
        int16_t alert;
    };
    for (const bad& b : {bad{"(1{10", 551}, bad{"(1,)~", 551}, bad{"(7)~~", 552}, bad{"(1{1111})~", 552},
                         bad{"(1(0))~~", 552}, bad{"(2*(0*(0)))~", 552}}) {
        alert_log_clear();
        EXPECT_FALSE(apply_selection_path(b.text)) << b.text;
        ASSERT_FALSE(alert_log().empty()) << b.text;
        EXPECT_EQ(alert_log().back().number, b.alert) << b.text;
    }
    alert_log_clear();
    EXPECT_EQ(lookup_item_path("~"), nullptr);
    EXPECT_EQ(alert_log().back().number, 552);
    // A full_selection_path record whose length word is not its length less 12 is refused.
    std::vector<uint8_t> rec = {0, 217, 0, 0, 0, 0, 0, 16, 0, 0, 0, 6, '(', '1', ')', '~'};
    deselect_list_points(&p->node);
    test_support::play_script_bytes(rec);
    EXPECT_FALSE(shape_points(three)[0].flags & point_selected);
    // delete_control_points sever 2 is refused.
    bool ok = true;
    test_support::compile_script_text("delete_control_points sever 2\n", &ok);
    EXPECT_FALSE(ok);
}

// Hit tests: 3 view units is no hit; the anchor-or-handle test takes the top-most shape and
// find_anchor_at the bottom-most; an unselected segment's handle is never hit.
TEST_F(shell_shape_editing, hit_tests_and_what_the_window_shows) {
    picture* p = open();
    shape_node* low = add_path(p, line_of(2, 20, 20, 30), false);
    shape_node* high = add_path(p, line_of(2, 20, 20, 40), false);
    const Fixed s = view_image_scale(p);
    EXPECT_TRUE(point_hit(p, {px(20) + 3 * s - 1, px(20)}, {px(20), px(20)}));
    EXPECT_FALSE(point_hit(p, {px(20) + 3 * s, px(20)}, {px(20), px(20)}));
    ASSERT_TRUE(hit_point_or_handle(p, {px(20), px(20)}));
    EXPECT_EQ(last_point_hit().shape, high);
    shape_node* found = nullptr;
    ASSERT_TRUE(find_anchor_at(p, {px(20), px(20)}, &found, nullptr));
    EXPECT_EQ(found, low);
    shape_points(high)[0].c1x = px(30);
    shape_points(high)[0].c1y = px(60);
    EXPECT_FALSE(hit_point_or_handle(p, {px(30), px(60)}));
    shape_points(high)[0].flags |= point_segment_selected;
    ASSERT_TRUE(hit_point_or_handle(p, {px(30), px(60)}));
    EXPECT_EQ(last_point_hit().kind, hit_first_control);
    // Pixels: a bare unselected shape shows its outline in marker colour A; a selected anchor
    // is a filled square in colour B; a handle on its anchor shows no marker.
    shape_points(high)[0].flags &= ~uint32_t(point_segment_selected);
    shape_points(high)[0].c1x = px(20);
    shape_points(high)[0].c1y = px(20);
    set_current_tool(10);
    InvalRect(&w->portRect);
    run_updates();
    EXPECT_EQ(shown(p, 40, 20), current_shape_settings().marker_a);
    shape_points(low)[1].flags |= point_selected;
    low->node.selected = 1;
    shape_points(low)[0].flags |= point_segment_selected;
    InvalRect(&w->portRect);
    run_updates();
    EXPECT_EQ(shown(p, 49, 19), 0xFF0000u);
    EXPECT_EQ(shown(p, 20, 25), kWhite);  // nothing below the anchor: its handle is on it
    // A drag's XOR feedback leaves no pixel changed.
    std::vector<uint32_t> before;
    for (int y = 0; y < 100; y += 2)
        for (int x = 0; x < 100; x += 2) before.push_back(shown(p, x, y));
    draw_shape_outlines(p);  // drawn again over itself: the same
    const points kept = copy_of(low);
    drag(p, 50, 20, 50, 20);
    size_t k = 0;
    int changed = 0;
    for (int y = 0; y < 100; y += 2)
        for (int x = 0; x < 100; x += 2) changed += shown(p, x, y) != before[k++];
    EXPECT_EQ(changed, 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(shape_points(low)[i].x, kept[size_t(i)].x);
    // The pen read-out shows the position with strings 471 and 472.
    set_current_tool(9);
    tool_position_readout(9, {px(12), px(7)});
    Str255 t;
    format_tool_readout(43, t);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t + 1), t[0]), "x: 12.0");
    format_tool_readout(44, t);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t + 1), t[0]), "y: 7.0");
}

// Both segment walks reach into child paths: a press on a counter's edge names the counter and
// the shape it belongs to, one on the outer edge the shape itself.
TEST_F(shell_shape_editing, segment_hits_reach_child_paths) {
    picture* p = open();
    shape_node* outer = add_path(p, {{px(10), px(10)}, {px(90), px(10)}, {px(90), px(90)}, {px(10), px(90)}}, true,
                                 shape_filled);
    shape_node* inner = shape_node_new(cruiser_shape);
    inner->shape_type = shape_type_path;
    begin_path(inner);
    add_moveto({px(40), px(40)});
    add_lineto({px(60), px(40)});
    add_lineto({px(60), px(60)});
    add_lineto({px(40), px(60)});
    closepath(inner);
    begin_path(nullptr);
    compute_shape_bounds(inner);
    list_insert(outer->node.children.prev, &inner->node.links);
    compute_shape_bounds(outer);
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        ASSERT_TRUE(find_segment_at(p, {px(50), px(40)}, px(2), nested));
        EXPECT_EQ(last_segment_hit().shape, outer);
        EXPECT_EQ(last_segment_hit().node, inner);
        EXPECT_EQ(last_segment_hit().index, 0);
        EXPECT_NEAR(last_segment_hit().t / 65536.0, 0.5, 0.02);
        ASSERT_TRUE(find_segment_at(p, {px(10), px(50)}, px(2), nested));
        EXPECT_EQ(last_segment_hit().node, outer);
        EXPECT_EQ(last_segment_hit().index, 3);
        EXPECT_FALSE(find_segment_at(p, {px(25), px(25)}, px(2), nested));
    }
}

// Played records are input: a wing change naming a point past the count or a handle other than
// 2 or 3 does nothing; a 191 whose size is not its length less 22, or a 218 whose length word
// is not its length less 12, is refused.
TEST_F(shell_shape_editing, damaged_point_records_change_nothing) {
    picture* p = open();
    shape_node* s = add_path(p, line_of(3, 20, 50, 30), false);
    const points before = copy_of(s);
    auto wing = [](const std::string& path, int32_t size_delta) {
        std::vector<uint8_t> r(22 + path.size());
        be::put16(&r[0], 191);
        be::put32(&r[4], uint32_t(r.size()));
        be::put32(&r[8], uint32_t(px(5)));
        be::put32(&r[12], uint32_t(px(5)));
        be::put32(&r[18], uint32_t(int32_t(path.size()) + size_delta));
        std::memcpy(&r[22], path.data(), path.size());
        return r;
    };
    for (const auto& r : {wing("/0;7.2~~", 0), wing("/0;1.4~~", 0), wing("/0;1.1~~", 0), wing("/0;1.2~~", 2),
                          wing("/9;1.2~~", 0)}) {
        test_support::play_script_bytes(r);
        EXPECT_TRUE(same_points(before, s));
    }
    test_support::play_script_bytes(wing("/0;1.2~~", 0));  // the sound one moves the handle
    EXPECT_EQ(shape_points(s)[1].c1x, before[1].c1x + px(5));
    std::vector<uint8_t> item = {0, 218, 0, 1, 0, 0, 0, 16, 0, 0, 0, 2, '(', '0', ')', '~'};
    s->node.selected = 0;
    test_support::play_script_bytes(item);
    EXPECT_EQ(s->node.selected, 0);
    be::put32(&item[8], 4);
    test_support::play_script_bytes(item);
    EXPECT_EQ(s->node.selected, 1);
    EXPECT_TRUE(shape_fully_selected(s));  // all_cpts
}

}  // namespace
