#pragma once
// Shared builders of the mosaic tests: outlines from corner lists, the alert texts shown,
// lay_tiles texts and a drag the clock drives.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mosaic/mosaic_pool.h"
#include "mosaic/tile_outlines.h"
#include "platform/events/events.h"
#include "platform/testing/test_interface.h"
#include "ui/alerts.h"

namespace mosaic_test {

constexpr Fixed px(double v) { return Fixed(v * 65536.0); }

// A closed outline through the corners given in pixels, bounds computed.
inline tile_outline* make_outline(std::initializer_list<std::pair<double, double>> corners) {
    tile_outline* o = alloc_tile_outline(int16_t(corners.size()));
    EXPECT_NE(o, nullptr);
    int i = 0;
    for (auto [x, y] : corners) o->points[i++] = {px(x), px(y)};
    o->points[i] = o->points[0];
    outline_bounds(o);
    return o;
}

// The axis-aligned square from (x, y) to (x + side, y + side), clockwise on the screen.
inline tile_outline* square(double x, double y, double side) {
    return make_outline({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

inline std::vector<std::string> alert_texts() {
    std::vector<std::string> out;
    for (const alert_record& a : alert_log()) out.push_back(a.text);
    return out;
}

inline bool alerted(const std::string& text) {
    for (const alert_record& a : alert_log())
        if (a.text.find(text) != std::string::npos) return true;
    return false;
}

// One tile of an outline square (x, y, side) with its grout square 2 pixels around it.
inline std::string tile_text(int x, int y, int side, int red) {
    char line[400];
    std::string t;
    std::snprintf(line, sizeof line,
                  "  mosaic_tile color red %d green 0 blue 0 width 10.00 length  8.00 pressure  0.50 grout  2.00 "
                  "random_cut  0.25 random_width  0.06 random_length  0.06 random_grout  0.31 n_pts 4 n_out_pts 4\n",
                  red);
    t += line;
    auto pt = [&](int px_, int py) {
        std::snprintf(line, sizeof line, "    mosaic_tile_boundary_point x %5.2f y %5.2f\n", double(px_), double(py));
        t += line;
    };
    pt(x, y), pt(x, y + side), pt(x + side, y + side), pt(x + side, y);
    pt(x - 2, y - 2), pt(x - 2, y + side + 2), pt(x + side + 2, y + side + 2), pt(x + side + 2, y - 2);
    return t;
}

inline std::string lay_text(std::initializer_list<std::string> tiles) {
    std::string body;
    for (const std::string& t : tiles) body += t;
    char head[64];
    std::snprintf(head, sizeof head, "lay_tiles tiles %d length %d\n", int(tiles.size()), 12 + 104 * int(tiles.size()));
    return head + body + "end_lay_tiles\n";
}

// A drag the clock drives: each tick the mouse moves by (dh, dv) until the steps are used up,
// then the button comes up.
struct hand_drag {
    static inline int steps = 0, dh = 0, dv = 0;
    static inline Point at{};
    static inline bool down = false;
    static void tick(VBLTask* task) {
        task->vblCount = 1;
        if (!down) return;
        if (steps-- > 0) {
            at.h = int16_t(at.h + dh);
            at.v = int16_t(at.v + dv);
            ui_test::move(at);
        } else {
            ui_test::release(at);
            down = false;
        }
    }
};

}  // namespace mosaic_test
