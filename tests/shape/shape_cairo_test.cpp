// The rasteriser against cairo on the same control points: every pixel's coverage within a
// quarter of cairo's, the totals within 1%.
#include "shape_fixture.h"
#include "cairo_compare.h"

#include <cmath>

#include "picture/tiles/undo_records.h"
#include "shape/curve_drag.h"
#include "shape/curve_fit.h"
#include "shape/point_tools.h"
#include "shape/shape_glyphs.h"
#include "shape/point_selection.h"
#include "shell/windows/document_list.h"

namespace {

class shape_cairo : public ShapeTest {
protected:
    // A five-pointed star round (75, 75), radii 60 and 25.
    static std::vector<FixedPoint> star_points() {
        std::vector<FixedPoint> star;
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5, r = (i & 1) ? 25 : 60;
            star.push_back({px(75 + r * std::cos(a)), px(75 + r * std::sin(a))});
        }
        return star;
    }
};

#ifdef TESSARO_HAVE_CAIRO

using namespace cairo_compare;

TEST_F(shape_cairo, FillsAndStrokesMatchCairo) {
    // Ovals.
    for (Rect r : {Rect{10, 10, 70, 90}, Rect{5, 20, 135, 50}}) {
        shape_node* oval = keep(make_shape_node(&r, shape_type_oval, 4, shape_filled));
        SCOPED_TRACE("oval");
        compare(oval, false, 150, 150);
    }
    // A self-intersecting star under both rules.
    std::vector<FixedPoint> star;
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({px(75 + 60 * std::cos(a)), px(75 + 60 * std::sin(a))});
    }
    for (bool even_odd : {false, true}) {
        SCOPED_TRACE(even_odd ? "star, even-odd" : "star, non-zero");
        shape_node* s = polygon(star, true);
        if (even_odd) s->shape_flags |= shape_compound;
        compare(s, false, 150, 150);
    }
    // Glyphs, counters and all.
    for (uint8_t ch : {'g', '&', 'B'}) {
        SCOPED_TRACE(ch);
        list_node list;
        list_init(&list);
        set_text_style(2, 0, 120);
        set_glyph_scale(px(20.3), px(120.6), 65536);
        ASSERT_TRUE(text_glyph_outline(ch, &list, nullptr));
        while (!list_is_empty(&list)) {
            list_node* n = list.next;
            list_remove(n);
            shape_node* contour = keep(shape_of_link(n));
            compare(contour, false, 150, 160);
        }
    }
    // Strokes with each cap on a curve, and each join on a zig-zag.
    for (uint8_t cap : {0, 1, 2}) {
        SCOPED_TRACE(int(cap));
        shape_node* s = keep(shape_node_new(cruiser_shape));
        begin_path(s);
        add_moveto({px(20), px(100)});
        add_curveto({px(40), px(10)}, {px(90), px(10)}, {px(120), px(90)});
        begin_path(nullptr);
        s->shape_flags |= shape_stroked;
        s->stroke_width = px(9);
        s->miter_limit = px(7);
        s->cap_join = cap;
        compare(s, true, 150, 130);
    }
    for (uint8_t join : {0, 1, 2}) {
        SCOPED_TRACE(int(join) + 10);
        shape_node* s = polygon({{px(15), px(20)}, {px(45), px(100)}, {px(75), px(30)}, {px(110), px(110)}, {px(135), px(60)}},
                                false, shape_stroked);
        s->stroke_width = px(7);
        s->cap_join = uint8_t(join << 4);
        compare(s, true, 150, 130);
        // The same path closed, stroked.
        s->shape_flags &= ~uint32_t(shape_open);
        shape_points(s)[4].c2x = shape_points(s)[0].x;
        shape_points(s)[4].c2y = shape_points(s)[0].y;
        shape_points(s)[4].flags = point_segment;
        shape_points(s)[5] = shape_points(s)[0];
        compare(s, true, 150, 130);
    }
}

// Edited by hand: a point added (which keeps the outline), a curve dragged, a corner clicked.
TEST_F(shape_cairo, EditedPathsMatchCairo) {
    const std::vector<FixedPoint> star = star_points();
    const Rect box{20, 15, 130, 140};
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "oval" : "star");
        shape_node* s = which ? keep(make_shape_node(&box, shape_type_oval, 4, shape_filled)) : polygon(star, true);
        shape_node* original = keep(duplicate_shape(s));
        ASSERT_NE(original, nullptr);
        ASSERT_TRUE(split_segment(s, 1, 0x8000));
        compare(s, false, 150, 150);
        compare_with(s, original, false, 150, 150);
        // The curve of segment 0 grabbed at its middle and pulled by (6, -4).
        control_point* p = shape_points(s);
        FixedPoint h1{}, h2{};
        if (fit_handles_to_drag({p[0].x, p[0].y}, {p[0].c1x, p[0].c1y}, {p[0].c2x, p[0].c2y}, {p[1].x, p[1].y},
                                0x8000, {px(6), px(-4)}, &h1, &h2)) {
            p[0].c1x = h1.x;
            p[0].c1y = h1.y;
            p[0].c2x = h2.x;
            p[0].c2y = h2.y;
        }
        compute_shape_bounds(s);
        compare(s, false, 150, 150);
        // A corner click on point 2 collapses both of its handles.
        p[2].c1x = p[2].x;
        p[2].c1y = p[2].y;
        p[1].c2x = p[2].x;
        p[1].c2y = p[2].y;
        p[s->point_count] = p[0];
        compute_shape_bounds(s);
        compare(s, false, 150, 150);
    }
}

// Subtract, cut and join worked through their cores in a picture: a point taken out renders
// as cairo draws what is left; a closed path cut at an anchor and joined again renders as the
// original path.
TEST_F(shape_cairo, SubtractedCutAndRejoinedPathsMatchCairo) {
    init_undo_pool();
    picture* doc = new_picture(150, 150);
    ASSERT_NE(doc, nullptr);
    if (!picture_list.next) list_init(&picture_list);
    list_insert(&picture_list, &doc->node.links);
    current_picture = doc;
    const std::vector<FixedPoint> star = star_points();
    const Rect box{20, 15, 130, 140};
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "oval" : "star");
        shape_node* s = which ? make_shape_node(&box, shape_type_oval, 4, shape_filled) : shape_node_new(cruiser_shape);
        if (!which) {
            s->shape_type = shape_type_path;
            begin_path(s);
            add_moveto(star[0]);
            for (size_t i = 1; i < star.size(); ++i) add_lineto(star[i]);
            closepath(s);
            begin_path(nullptr);
            s->shape_flags = (s->shape_flags & shape_open) | shape_filled;
        }
        compute_shape_bounds(s);
        s->node.selected = 1;
        list_insert(doc->node.children.prev, &s->node.links);
        shape_node* original = keep(duplicate_shape(s));
        ASSERT_NE(original, nullptr);
        const int16_t n = s->point_count;

        // Cut at anchor 1 (an open path of n + 1 points whose ends meet), its two ends joined.
        const FixedPoint at1{shape_points(s)[1].x, shape_points(s)[1].y};
        scissors_cut(at1);
        ASSERT_FALSE(shape_is_closed(s));
        ASSERT_EQ(s->point_count, n + 1);
        for (int16_t i = 0; i <= s->point_count; ++i) shape_points(s)[i].flags &= ~uint32_t(point_selected);
        shape_points(s)[0].flags |= point_selected;
        shape_points(s)[s->point_count - 1].flags |= point_selected;
        ASSERT_TRUE(can_join_paths());
        join_paths();
        ASSERT_TRUE(shape_is_closed(s));
        ASSERT_EQ(s->point_count, n);
        s->shape_flags |= shape_filled;
        compare_with(s, original, false, 150, 150);

        // A point subtracted: the path without it.
        const FixedPoint at2{shape_points(s)[2].x, shape_points(s)[2].y};
        subtract_control_point(at2);
        ASSERT_EQ(s->point_count, n - 1);
        compare(s, false, 150, 150);
    }
    current_picture = nullptr;
    list_remove(&doc->node.links);
    free_picture_undo_records(doc);
    while (!list_is_empty(&doc->node.children)) {
        list_node* l = doc->node.children.next;
        list_remove(l);
        dispose_cruiser(reinterpret_cast<cruiser*>(l));
    }
    release_picture(doc);
    reset_undo_pool();
}

// A freehand stroke fitted into a closed path fills as cairo fills its control points.
TEST_F(shape_cairo, FittedFreehandPathsMatchCairo) {
    std::vector<FixedPoint> pts;
    for (int i = 0; i <= 60; ++i) {
        const double a = i * 2 * M_PI / 60;
        pts.push_back({px(75 + 55 * std::cos(a) + 8 * std::cos(3 * a)), px(75 + 40 * std::sin(a))});
    }
    std::vector<int32_t> values(pts.size(), 65536);
    list_node list;
    list_init(&list);
    shape_node* s = fit_freehand_points(pts.data(), values.data(), int(pts.size()), px(4), &list);
    ASSERT_NE(s, nullptr);
    list_remove(&s->node.links);
    keep(s);
    ASSERT_FALSE(s->shape_flags & shape_open);
    ASSERT_GE(s->point_count, 3);
    s->shape_flags |= shape_filled;
    compare(s, false, 150, 150);
}

#else

TEST_F(shape_cairo, FillsAndStrokesMatchCairo) { GTEST_SKIP() << "cairo (libcairo2-dev) is not installed"; }

#endif

}  // namespace
