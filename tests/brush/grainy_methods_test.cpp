// The grainy methods: a stroke of each over a paper of known grain follows the grain, and the
// method pop-ups call "Grainy" exactly the methods that read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/resource_byte_order.h"
#include "brush/commands/method_popups.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "commands_fixture.h"
#include "materials/paper_texture.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/windows/current_document.h"
#include "support/shipped_libraries.h"

namespace {

constexpr Fixed kOne = 0x10000;
// The paper: 3 x 3 checks of 40 and 220, a contrast of 180.
constexpr uint8_t kLow = 40, kHigh = 220;
constexpr int kContrast = kHigh - kLow;

class brush_grainy_methods : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        ASSERT_TRUE(play_text("new width 100 height 60 resolution   72.00000 width_unit 2 height_unit 2 "
                              "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
        adopt_current_picture();
        std::vector<uint8_t> grain(48 * 48);
        for (int r = 0; r < 48; ++r)
            for (int c = 0; c < 48; ++c) grain[size_t(r) * 48 + size_t(c)] = ((r / 3 + c / 3) % 2) ? kHigh : kLow;
        ASSERT_TRUE(set_paper_grain(grain.data(), 48, 48));
        // The application's resources: the method menus and the density tables.
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        const std::string folder = env ? env : TESSARO_BUILD_DIR;
        install_resource_byte_order_hook();
        app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        UseResFile(app);
        ASSERT_TRUE(load_blend_tables());
    }
    void TearDown() override {
        reset_blend_tables();
        if (app > 0) CloseResFile(app);
        reset_current_paper();
        reset_method_popups();
        brush_script_fixture::TearDown();
    }
    // The default brush with the method, grain and opacity, stroked along row 30.
    void stroke(int16_t method, Fixed grain, Fixed opacity, uint32_t colour) {
        pen_block pen;
        method_block m;
        test_support::soft_round_variant(&pen, &m);
        m.method = method;
        m.penetration = grain;
        m.concentration = opacity;
        current_pen() = pen;
        current_method() = m;
        current_colors().current_color = colour;
        select_brush_kernels();
        build_brush_dabs(current_pen());
        uint32_t t = 1;
        stroke_point p{10 * kOne, 30 * kOne, t, kOne, 0, 0};
        stroke_first_point(p);
        for (int x = 20; x <= 90; x += 10) {
            stroke_point q{x * kOne, 30 * kOne, ++t, kOne, 0, 0};
            stroke_next_point(q);
        }
        end_stroke();
    }
    int16_t app = 0;
};

}  // namespace

TEST_F(brush_grainy_methods, AStrokeOfEachGrainyMethodFollowsTheGrain) {
    struct row {
        int16_t method;
        Fixed grain, opacity;
        bool mask;  // the mask byte is what it paints (from 255 toward the colour's 0)
        uint32_t colour = 0x000000;  // the density methods darken by the colour's density
    };
    // The threshold and cut methods show the grain where the grain strength is low: at full
    // strength and full coverage they paint every grain value.
    const row rows[] = {
        {4, kOne, kOne / 2, false},      {5, kOne, kOne / 2, false},      {6, kOne, kOne / 4, false, 0x808080},
        {7, kOne / 16, kOne, false},     {8, kOne / 16, kOne / 2, false}, {9, kOne / 16, kOne / 2, false},
        {21, kOne / 16, kOne, false},    {30, kOne / 16, kOne / 2, true}, {31, kOne / 16, kOne, true},
        {32, kOne, kOne / 2, true},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(play_text("new width 100 height 60 resolution   72.00000 width_unit 2 height_unit 2 "
                              "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
        adopt_current_picture();
        stroke(r.method, r.grain, r.opacity, r.colour);
        int lo = 255, hi = 0;
        for (int16_t x = 30; x <= 70; ++x) {
            const uint32_t px = pixel(x, 30);
            const int v = r.mask ? int(px >> 24) : int((px >> 16) & 0xFF);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(hi - lo, kContrast / 4) << "method " << r.method << ": " << lo << " to " << hi;
    }
}

// In the categories of cover, buildup, eraser, drip, mask and cloning, an entry's name says
// "Grainy" exactly when its method reads the paper grain.
TEST_F(brush_grainy_methods, ThePopUpsNameTheGrainyMethodsAsGrainy) {
    const std::set<int16_t> grainy = {4, 5, 6, 7, 8, 9, 12, 14, 21, 25, 27, 30, 31, 32, 34};
    for (int16_t category = 1; category <= 6; ++category) {
        MenuHandle menu = GetMenu(int16_t(150 + category));
        ASSERT_NE(menu, nullptr) << category;
        for (int16_t item = 1; item <= CountMItems(menu); ++item) {
            Str255 text;
            GetItem(menu, item, text);
            const std::string name = pstring_to_std(text);
            method_category_chosen(category);
            method_entry_chosen(item);
            const int16_t method = current_method().method;
            EXPECT_EQ(name.find("Grainy") != std::string::npos, grainy.count(method) == 1)
                << name << " is method " << method;
        }
        DisposeMenu(menu);
    }
}
