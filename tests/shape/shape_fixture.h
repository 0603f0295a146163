/*
 * Gives each test fresh flattening and raster buffers, reset shape defaults, no current picture
 * and an empty alert log, and undoes them afterwards. Shapes built by polygon and rect go through
 * keep into one list, which teardown disposes. Disposing a shape also frees its children, so a
 * test that puts a kept shape under another must first take it off that list, or it is freed
 * twice. Tests render straight into a block of pixels, or search the alert log for a message.
 */
#pragma once
// Shape tests: the flattening and raster buffers made, alerts logged, and small builders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_defaults.h"
#include "shape/shape_node.h"
#include "shape/shape_services.h"
#include "shape/stroke_outline.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

class ShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        current_picture = nullptr;
        reset_shape_buffers();
        reset_shape_defaults();
        // A failed allocation is fatal here: googletest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
        alert_log_clear();
    }
    void TearDown() override {
        for (shape_node* s : owned_) shape_node_dispose(s);
        forget_stroke_outlines();
        reset_shape_buffers();
        reset_shape_defaults();
    }

    // Converts to 16.16 fixed point, cutting toward zero: px(2.5) is exactly 163840, while px(0.4)
    // is 26214.4 cut to 26214.
    static constexpr Fixed px(double v) { return Fixed(v * 65536.0); }

    // Hands its argument back so it can wrap a call that makes a shape. A null passes through
    // unlisted, for the test to assert on.
    shape_node* keep(shape_node* s) {
        if (s) owned_.push_back(s);
        return s;
    }
    // A path through the points, closed or open, of the given flags.
    shape_node* polygon(const std::vector<FixedPoint>& pts, bool closed, uint32_t flags = shape_filled) {
        shape_node* s = shape_node_new(cruiser_shape);
        s->shape_type = shape_type_path;
        begin_path(s);
        add_moveto(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i) add_lineto(pts[i]);
        if (closed) closepath(s);
        // Of the flags left by path building only the open bit survives; the rest come from the
        // caller, not from a new node's defaults.
        s->shape_flags = (s->shape_flags & shape_open) | flags;
        s->fill_colour = 0x123456;
        s->stroke_colour = 0x654321;
        s->stroke_width = px(3);
        s->miter_limit = px(7);
        begin_path(nullptr);  // done building
        return keep(s);
    }
    shape_node* rect(double l, double t, double r, double b, uint32_t flags = shape_filled) {
        return polygon({{px(l), px(t)}, {px(l), px(b)}, {px(r), px(b)}, {px(r), px(t)}}, true, flags);
    }

    bool alerted(const std::string& text) const {
        for (const alert_record& a : alert_log())
            if (a.text.find(text) != std::string::npos) return true;
        return false;
    }

    // A block of pixels filled with a sentinel, rendered directly.
    struct block {
        int rows, cols;
        std::vector<uint32_t> px;
        block(int r, int c) : rows(r), cols(c), px(size_t(r * c), 0xDEADBEEF) {}
        uint32_t at(int x, int y) const { return px[size_t(y * cols + x)]; }
        // Coverage 0..255 of a direct render (the sentinel counts as none).
        int coverage(int x, int y) const {
            const uint32_t v = at(x, y);
            // The high byte is inverted coverage, 0 giving 255. Without the sentinel check an
            // untouched pixel, high byte 0xDE or 222, would read as 33.
            return v == 0xDEADBEEF ? 0 : 255 - int(v >> 24);
        }
        long total() const {
            long t = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) t += coverage(x, y);
            return t;
        }
    };
    void render(shape_node* s, block& b, int16_t stroke, int16_t top = 0, int16_t left = 0) {
        const Rect r{top, left, int16_t(top + b.rows), int16_t(left + b.cols)};
        const Rect d{0, 0, int16_t(b.rows), int16_t(b.cols)};
        render_shape(&s->node, r, 1, b.px.data(), int16_t(b.rows), int16_t(b.cols), d, stroke, 1);
    }

    std::vector<shape_node*> owned_;
};
