// The paper the program starts with: start-up makes the default library's first paper
// current, and a played stroke with a grain method lays that paper's grain into the canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "startup_fixture.h"

#include "materials/default_libraries.h"
#include "materials/paper_texture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/text/strings.h"
#include "shell/windows/current_document.h"
#include "support/script_text.h"

namespace {

using namespace startup_test;

class shell_startup_paper : public startup_fixture {};

TEST_F(shell_startup_paper, TheFirstPaperIsCurrentAndAPlayedStrokeShowsItsGrain) {
    ASSERT_TRUE(start_program());
    const current_paper_state& paper = current_paper();
    EXPECT_EQ(pstring_to_std(paper.paper_name), kDefaultPaperName);
    ASSERT_NE(paper.grain, nullptr);
    EXPECT_EQ(paper.width, kDefaultPaperSize);
    EXPECT_EQ(paper.height, kDefaultPaperSize);
    uint8_t g;
    read_grain_row(5, 9, 1, &g);
    EXPECT_EQ(g, default_paper_grain(5, 9));

    // Method 5 lays paint in proportion to the grain under each pixel.
    test_support::play_script_text(
        "new width 160 height 80 resolution   72.00000 width_unit 1 height_unit 1 resolution_unit 1 paper_color red 255 green 255 blue 255\n"
        "color red 0 green 0 blue 0\n"
        "method 5\n"
        "stroke_start\n"
        "pnt x   10.00 y   40.00 time 100\n"
        "pnt x   40.00 y   40.00 time 104\n"
        "pnt x   80.00 y   40.00 time 108\n"
        "pnt x  150.00 y   40.00 time 112\n"
        "stroke_end\n");
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->width, 160);
    std::vector<double> paint, grain;
    std::vector<uint32_t> row(160);
    for (int16_t y = 38; y <= 42; ++y) {
        read_tile_row(&p->canvas, y, 0, 160, row.data());
        for (int x = 30; x < 130; ++x) {
            paint.push_back(255.0 - double(row[size_t(x)] & 0xFF));
            grain.push_back(double(default_paper_grain(y % kDefaultPaperSize, x % kDefaultPaperSize)));
        }
    }
    // The painted amount follows the paper's grain closely (a flat grain would give one value).
    double mp = 0, mg = 0;
    for (size_t i = 0; i < paint.size(); ++i) mp += paint[i], mg += grain[i];
    mp /= double(paint.size());
    mg /= double(grain.size());
    double cov = 0, vp = 0, vg = 0;
    for (size_t i = 0; i < paint.size(); ++i) {
        cov += (paint[i] - mp) * (grain[i] - mg);
        vp += (paint[i] - mp) * (paint[i] - mp);
        vg += (grain[i] - mg) * (grain[i] - mg);
    }
    ASSERT_GT(vp, 0.0);
    EXPECT_GT(cov / std::sqrt(vp * vg), 0.9);
}

}  // namespace
