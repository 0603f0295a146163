// The rasteriser against cairo on the same control points: every pixel's coverage within a
// quarter of cairo's, the totals within 1%.
#include "shape_fixture.h"

#include <cmath>

#include "shape/curve_drag.h"
#include "shape/point_tools.h"
#include "shape/shape_glyphs.h"

#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

class shape_cairo : public ShapeTest {};

#ifdef TESSARO_HAVE_CAIRO

double f(Fixed v) { return v / 65536.0; }

void add_path(cairo_t* cr, shape_node* s, bool for_fill) {
    const control_point* p = shape_points(s);
    if (p && s->point_count > 0) {
        const int n = s->point_count;
        const bool closed = shape_is_closed(s);
        cairo_move_to(cr, f(p[0].x), f(p[0].y));
        for (int i = 0; i < (closed ? n : n - 1); ++i)
            cairo_curve_to(cr, f(p[i].c1x), f(p[i].c1y), f(p[i].c2x), f(p[i].c2y), f(p[i + 1].x), f(p[i + 1].y));
        if (closed || for_fill) cairo_close_path(cr);
    }
    list_node* head = &s->node.children;
    for (list_node* l = head->next; l != head; l = l->next) add_path(cr, shape_of_link(l), for_fill);
}

// Cairo's coverage of the shape's fill or stroke over w x h pixels.
std::vector<int> cairo_coverage(shape_node* s, bool stroke, int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    add_path(cr, s, !stroke);
    if (stroke) {
        cairo_set_line_width(cr, f(s->stroke_width));
        const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
        const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
        cairo_set_line_cap(cr, caps[s->cap_join & 0xF]);
        cairo_set_line_join(cr, joins[s->cap_join >> 4]);
        cairo_set_miter_limit(cr, f(s->miter_limit));
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, (s->shape_flags & shape_compound) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_surface_flush(surface);
    std::vector<int> out(size_t(w * h));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(y * w + x)] = data[y * stride + x];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

// Ours, tile by tile.
std::vector<int> our_coverage(shape_node* s, bool stroke, int w, int h) {
    std::vector<int> out(size_t(w * h), 0);
    std::vector<uint32_t> tile(120 * 120);
    for (int ty = 0; ty < h; ty += 120)
        for (int tx = 0; tx < w; tx += 120) {
            const int rows = std::min(120, h - ty), cols = std::min(120, w - tx);
            std::fill(tile.begin(), tile.end(), 0xFF000000u);
            render_shape(&s->node, Rect{int16_t(ty), int16_t(tx), int16_t(ty + rows), int16_t(tx + cols)}, 1,
                         tile.data(), 120, 120, Rect{0, 0, int16_t(rows), int16_t(cols)}, stroke, 1);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x)
                    out[size_t((ty + y) * w + tx + x)] = 255 - int(tile[size_t(y * 120 + x)] >> 24);
        }
    return out;
}

// Our render of `s` against cairo's of `reference` (the same shape, or the path it was edited
// from when the edit keeps the outline).
void compare_with(shape_node* s, shape_node* reference, bool stroke, int w, int h) {
    const std::vector<int> ours = our_coverage(s, stroke, w, h), theirs = cairo_coverage(reference, stroke, w, h);
    long a = 0, b = 0;
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int o = ours[size_t(y * w + x)], t = theirs[size_t(y * w + x)];
            a += o;
            b += t;
            if (std::abs(o - t) > worst) worst = std::abs(o - t), wx = x, wy = y;
        }
    EXPECT_LE(worst, 64) << "at " << wx << "," << wy;
    ASSERT_GT(b, 0);
    EXPECT_NEAR(double(a), double(b), 0.01 * double(b));
}

void compare(shape_node* s, bool stroke, int w, int h) { compare_with(s, s, stroke, w, h); }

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
    std::vector<FixedPoint> star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5, r = (i & 1) ? 25 : 60;
        star.push_back({px(75 + r * std::cos(a)), px(75 + r * std::sin(a))});
    }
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

#else

TEST_F(shape_cairo, FillsAndStrokesMatchCairo) { GTEST_SKIP() << "cairo (libcairo2-dev) is not installed"; }

#endif

}  // namespace
