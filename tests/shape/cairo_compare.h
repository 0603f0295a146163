/*
 * Draws one shape twice as arrays of 0 to 255 coverage and checks them against each other.
 * compare_with takes ours from our_coverage, which runs render_shape over 120-pixel tiles, and the
 * other from cairo_coverage, which replays the control points through add_path onto an alpha
 * surface. Both arrays run row by row at y * w + x, so they can be compared index by index.
 * Without TESSARO_HAVE_CAIRO nothing is declared, so callers need the same guard.
 */
#pragma once
// Our rasteriser beside cairo on the same control points: each pixel's coverage within a
// quarter of cairo's and the totals within 1%. Cairo may draw the points under a matrix.
#ifdef TESSARO_HAVE_CAIRO
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "shape/shape_node.h"
#include "shape/shape_services.h"

namespace cairo_compare {

inline double f(Fixed v) { return v / 65536.0; }

// Children go into the same cairo path as their parent, so one fill covers them together and the
// fill rule can turn inner contours into holes.
inline void add_path(cairo_t* cr, shape_node* s, bool for_fill) {
    const control_point* p = shape_points(s);
    if (p && s->point_count > 0) {
        const int n = s->point_count;
        const bool closed = shape_is_closed(s);
        cairo_move_to(cr, f(p[0].x), f(p[0].y));
        // A closed path has as many segments as points, and its last one reads p[n], so the array
        // must hold a copy of the first point there. With 4 points, i = 3 ends at p[4].
        for (int i = 0; i < (closed ? n : n - 1); ++i)
            cairo_curve_to(cr, f(p[i].c1x), f(p[i].c1y), f(p[i].c2x), f(p[i].c2y), f(p[i + 1].x), f(p[i + 1].y));
        if (closed || for_fill) cairo_close_path(cr);
    }
    list_node* head = &s->node.children;
    for (list_node* l = head->next; l != head; l = l->next) add_path(cr, shape_of_link(l), for_fill);
}

// Cairo's coverage of the shape's fill or stroke over w x h pixels.
inline std::vector<int> cairo_coverage(shape_node* s, bool stroke, int w, int h,
                                       const cairo_matrix_t* matrix = nullptr) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    // Set before the path is added, since cairo maps points as they arrive; a stroke's width is
    // mapped too.
    if (matrix) cairo_transform(cr, matrix);
    add_path(cr, s, !stroke);
    if (stroke) {
        cairo_set_line_width(cr, f(s->stroke_width));
        const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
        const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
        // The low four bits pick the cap and the high ones the join, each 0 to 2: 0x21 is a round
        // cap with bevel joins.
        cairo_set_line_cap(cr, caps[s->cap_join & 0xF]);
        cairo_set_line_join(cr, joins[s->cap_join >> 4]);
        cairo_set_miter_limit(cr, f(s->miter_limit));
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, (s->shape_flags & shape_compound) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    // Pending drawing must reach memory before the bytes are read directly.
    cairo_surface_flush(surface);
    std::vector<int> out(size_t(w * h));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so they step by stride and not by w: 150 pixels take 152 bytes.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(y * w + x)] = data[y * stride + x];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

// Ours, tile by tile.
inline std::vector<int> our_coverage(shape_node* s, bool stroke, int w, int h) {
    std::vector<int> out(size_t(w * h), 0);
    std::vector<uint32_t> tile(120 * 120);
    for (int ty = 0; ty < h; ty += 120)
        for (int tx = 0; tx < w; tx += 120) {
            const int rows = std::min(120, h - ty), cols = std::min(120, w - tx);
            // The buffer is reused, so each tile starts again at alpha 255, which reads back as
            // coverage 0.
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
inline void compare_with(shape_node* s, shape_node* reference, bool stroke, int w, int h,
                         const cairo_matrix_t* matrix = nullptr) {
    const std::vector<int> ours = our_coverage(s, stroke, w, h), theirs = cairo_coverage(reference, stroke, w, h, matrix);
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
    // Two blank renders would agree perfectly, so an empty cairo result has to fail here.
    ASSERT_GT(b, 0);
    EXPECT_NEAR(double(a), double(b), 0.01 * double(b));
}

inline void compare(shape_node* s, bool stroke, int w, int h) { compare_with(s, s, stroke, w, h); }


}  // namespace cairo_compare
#endif
