#pragma once
// Shared builders of the mosaic tests: outlines from corner lists, the alert texts shown.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mosaic/mosaic_pool.h"
#include "mosaic/tile_outlines.h"
#include "shell/services/alerts.h"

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

}  // namespace mosaic_test
