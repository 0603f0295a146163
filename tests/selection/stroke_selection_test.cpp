// Stroke selection (menu 26 item 5) and convert to shape (menu 26 item 3, the played record):
// the strokes the brush is given, their replay and undo, and the shapes made from friskets.
#include "selection/stroke_selection.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "brush/pen_fixture.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "selection/selection_document_fixture.h"
#include "shape/shape_node.h"
#include "shell/commands/tool_selection.h"

namespace {

using namespace selection_test;

// Gives each test one 60 by 60 picture, a reset brush and menu 26, which has to be in the menu bar
// before its items can be adjusted and chosen.
class stroke_selection_test : public selection_document_fixture {
protected:
    void SetUp() override {
        selection_document_fixture::SetUp();
        brush_test::reset_brush();
        brush_test::pixel_pen();
        reset_tool_selection();
        InsertMenu(GetMenu(26), 0);
        p = open(60, 60);
    }
    // The stroke is ended and the undo records freed while the picture's nodes still exist. Each
    // child leaves the list before it is disposed, so the list does not hold a dead node.
    void TearDown() override {
        end_stroke();
        if (p) free_picture_undo_records(p);
        while (p && p->node.children.next && !list_is_empty(&p->node.children)) {
            list_node* n = p->node.children.next;
            list_remove(n);
            dispose_cruiser(reinterpret_cast<cruiser*>(n));
        }
        selection_document_fixture::TearDown();
        brush_test::reset_brush();
        reset_tool_selection();
    }
    // A menu choice is one number, the menu in the high 16 bits and the item in the low.
    static void menu(int16_t m, int16_t item) { do_menu_command(int32_t(m) << 16 | item, 0); }
    // A square frisket (left, top, side) in the mask and selected.
    frisket* square(double left, double top, double side, uint16_t flags = frisket_in_mask | frisket_selected) {
        // Coordinates are turned into 16.16 fixed point; the corners run from the top left through
        // the top right, the order in which the stroke test expects its points.
        const Fixed l = Fixed(left * 65536), t = Fixed(top * 65536), s = Fixed(side * 65536);
        const FixedPoint pts[4] = {{l, t}, {l + s, t}, {l + s, t + s}, {l, t + s}};
        return new_polygon_frisket(pts, 4, flags);
    }
    void add(frisket* f) { list_insert(p->frisket_list.prev, &f->links); }
    // The "pnt" lines of the recorded text, grouped by stroke.
    static std::vector<std::vector<std::string>> strokes_of(const std::string& text) {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(text);
        std::string line;
        // A stroke_start opens a new group and each point joins the latest one, cut before its
        // time so that positions alone are compared; points before the first stroke are dropped.
        while (std::getline(in, line)) {
            if (line == "stroke_start") out.emplace_back();
            else if (line.rfind("pnt x", 0) == 0 && !out.empty()) out.back().push_back(line.substr(0, line.find(" time")));
        }
        return out;
    }

    picture* p = nullptr;
};

TEST_F(stroke_selection_test, AOnePixelRectangleIsOneStrokeOfFivePointsThatReplaysAndUndoes) {
    const pixels before = canvas_of(p);
    test_support::select_rect(p, Rect{20, 10, 21, 11});
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(26, 5));
    start_recording();
    menu(26, 5);
    const bytes recorded = recorded_bytes();
    const auto strokes = strokes_of(test_support::print_script_records(recorded));
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_EQ(strokes[0].size(), 5u);
    // The selected pixel is column 10, row 20. Its first and last pixels are the same one, so the
    // four corners and the return to the start all fall on 10, 20.
    for (const std::string& point : strokes[0]) EXPECT_EQ(point, "pnt x   10.00 y   20.00");
    const pixels painted = canvas_of(p);
    EXPECT_NE(painted, before);
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
    // Played on the canvas that undo restored, the record has to paint the very same pixels.
    play_bytes(recorded);
    EXPECT_EQ(canvas_of(p), painted);
}

TEST_F(stroke_selection_test, OutlinesInTheMaskAreStrokedHalfAPixelUpAndLeftEachHoleOnItsOwn) {
    frisket* outer = square(10, 10, 30);
    // The holes are children of the outer frisket and are in the mask without being selected; each
    // gives a stroke of its own, hence three in all.
    list_insert(outer->children.prev, &square(15, 15, 4, frisket_in_mask)->links);
    list_insert(outer->children.prev, &square(25, 25, 4, frisket_in_mask)->links);
    add(outer);
    add(square(45, 45, 5, frisket_selected));  // not in the mask: not stroked
    p->frisket_display_mode = 2;
    start_recording();
    menu(26, 5);
    const auto strokes = strokes_of(recorded_text());
    ASSERT_EQ(strokes.size(), 3u);
    ASSERT_EQ(strokes[0].size(), 5u);
    // The outer edges 10 and 40 less half a pixel give 9.5 and 39.5. The fifth point repeats the
    // first and closes the outline.
    EXPECT_EQ(strokes[0][0], "pnt x    9.50 y    9.50");
    EXPECT_EQ(strokes[0][1], "pnt x   39.50 y    9.50");
    EXPECT_EQ(strokes[0][4], strokes[0][0]);
    EXPECT_EQ(strokes[1][0], "pnt x   14.50 y   14.50");

    // Without any outline in the mask there is nothing to stroke.
    dispose_frisket_list(&p->frisket_list);
    list_init(&p->frisket_list);
    add(square(5, 5, 5, frisket_selected));
    start_recording();
    menu(26, 5);
    EXPECT_TRUE(strokes_of(recorded_text()).empty());
}

TEST_F(stroke_selection_test, ConvertKeepsACurveWordForWordAndFitsOneWhereThereIsNone) {
    frisket* curved = square(10, 10, 20);
    fit_curve_to_polygon(curved);
    ASSERT_GT(curved->curve_count, 0);
    const int16_t m = curved->curve_count;
    std::vector<frisket_curve_point> curve(static_cast<size_t>(m));
    // The curve is copied out now, since converting takes the friskets out of the picture. It is
    // held by a handle, so it is followed twice.
    std::memcpy(curve.data(), *curved->curve, size_t(m) * sizeof(frisket_curve_point));
    add(curved);
    frisket* plain = square(40, 40, 10);
    ASSERT_EQ(plain->curve, nullptr);
    add(plain);
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(26, 3));
    start_recording();
    menu(26, 3);
    const bytes recorded = recorded_bytes();
    const auto records = test_support::records_with_id(recorded, id_convert_to_shape);
    ASSERT_EQ(records.size(), 1u);
    // The command takes no arguments, so its record is the 8-byte header alone.
    EXPECT_EQ(records[0].size(), 8u);
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
    EXPECT_EQ(current_tool(), 7);
    std::vector<shape_node*> shapes;
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        shapes.push_back(reinterpret_cast<shape_node*>(n));
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->shape_type, shape_type_path);
    ASSERT_EQ(shapes[0]->point_count, m);
    const control_point* pts = shape_points(shapes[0]);
    // A shape of m points stores one more, a copy of the first that closes the path, so index m is
    // compared with curve point 0.
    for (int16_t i = 0; i <= m; ++i) {
        const frisket_curve_point& c = curve[size_t(i < m ? i : 0)];
        EXPECT_EQ(pts[i].flags, uint32_t(c.flags)) << i;
        EXPECT_EQ(pts[i].x, c.anchor.x) << i;
        EXPECT_EQ(pts[i].y, c.anchor.y) << i;
        EXPECT_EQ(pts[i].c1x, c.first.x) << i;
        EXPECT_EQ(pts[i].c2y, c.second.y) << i;
    }
    EXPECT_GT(shapes[1]->point_count, 0);
    // Of the two shapes, the last one made becomes the current one.
    EXPECT_EQ(p->current_cruiser, &shapes[1]->node);
    // Undo brings the friskets back and takes the shapes out.
    apply_undo(false);
    EXPECT_FALSE(list_is_empty(&p->frisket_list));
    EXPECT_TRUE(list_is_empty(&p->node.children));
}

}  // namespace
