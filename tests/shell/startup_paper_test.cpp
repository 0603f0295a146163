// The paper the program starts with: start-up makes the default library's first paper
// current, and a played stroke with a grain method lays that paper's grain into the canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "startup_fixture.h"

#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/text/strings.h"
#include "ui/current_document.h"
#include "platform/resources/resources.h"
#include "support/script_text.h"
#include "support/shipped_libraries.h"
#include "support/statistics.h"

namespace {

using namespace startup_test;

class shell_startup_paper : public startup_fixture {
protected:
    // The grain of the open paper library's paper of that name, as stored.
    static std::vector<uint8_t> stored_grain(const char* name, paper_record* header) {
        std::vector<uint8_t> values;
        const int16_t saved = CurResFile();
        UseResFile(current_paper().library_file);
        Str255 n;
        c_to_pstring(name, n);
        Handle h = Get1NamedResource(four_cc("QVPG"), n);
        UseResFile(saved);
        if (!h) return values;
        read_paper_grain(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), false, header, &values);
        ReleaseResource(h);
        return values;
    }
};

TEST_F(shell_startup_paper, TheFirstPaperIsCurrentAndAPlayedStrokeShowsItsGrain) {
    ASSERT_TRUE(start_program());
    const current_paper_state& paper = current_paper();
    EXPECT_EQ(pstring_to_std(paper.paper_name), test_support::kFirstPaper);
    ASSERT_NE(paper.grain, nullptr);
    paper_record header{};
    const std::vector<uint8_t> stored = stored_grain(test_support::kFirstPaper, &header);
    ASSERT_FALSE(stored.empty());
    const int w = header.width, h = header.height;
    EXPECT_EQ(paper.width, w);
    EXPECT_EQ(paper.height, h);
    uint8_t g;
    read_grain_row(5, 9, 1, &g);
    EXPECT_EQ(g, stored[size_t(5 * w + 9)]);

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
            grain.push_back(double(stored[size_t((y % h) * w + x % w)]));
        }
    }
    // The painted amount follows the paper's grain closely (a flat grain would give one value).
    EXPECT_GT(test_support::correlation(paint, grain), 0.9);
}

}  // namespace
