// The grainy methods: a stroke of each over a paper of known grain follows the grain, and the
// method pop-ups call "Grainy" exactly the methods that read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/resource_byte_order.h"
#include "brush/commands/method_popups.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "commands_fixture.h"
#include "materials/paper_texture.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/current_document.h"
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
    // The default brush with the method of the pop-ups' entry, chosen as a user does, and the
    // grain and opacity, stroked along row 30.
    void stroke(int16_t category, int16_t entry, Fixed grain, Fixed opacity, uint32_t colour) {
        pen_block pen;
        method_block m;
        test_support::soft_round_variant(&pen, &m);
        current_pen() = pen;
        current_method() = m;
        method_of(category, entry);
        current_method().penetration = grain;
        current_method().concentration = opacity;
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
    // The method an entry of a category's pop-up chooses.
    static int16_t method_of(int16_t category, int16_t entry) {
        method_category_chosen(category);
        method_entry_chosen(entry);
        return current_method().method;
    }
    // Each entry of the method pop-ups of categories 1 to `last`, chosen as a user does: f gets
    // its category, its place, its name and the method it chose.
    template <typename F>
    static void for_each_entry(int16_t last, F f) {
        for (int16_t category = 1; category <= last; ++category) {
            MenuHandle menu = GetMenu(int16_t(150 + category));
            ASSERT_NE(menu, nullptr) << category;
            for (int16_t entry = 1; entry <= CountMItems(menu); ++entry) {
                Str255 text;
                GetItem(menu, entry, text);
                f(category, entry, pstring_to_std(text), method_of(category, entry));
            }
            DisposeMenu(menu);
        }
    }
    int16_t app = 0;
};

}  // namespace

// Every entry of the method pop-ups whose method reads the paper grain, chosen as a user does,
// strokes over a paper of known grain a row whose values follow the grain: they spread over at
// least a quarter of the paper's contrast. An entry called "Grainy" must be one of them.
TEST_F(brush_grainy_methods, AStrokeOfEachGrainyMethodFollowsTheGrain) {
    // What a method needs beyond the canvas: a clone source to take its colour from, the wet
    // layer (dried into the canvas before it is read), or the two-colour ramp.
    enum class needs { nothing, clone_source, wet_layer, ramp };
    struct row {
        int16_t method;
        Fixed grain, opacity;
        bool mask = false;  // the mask byte is what it paints (from 255 toward the colour's 0)
        uint32_t colour = 0x000000;  // the density methods darken by the colour's density
        needs with = needs::nothing;
    };
    // The threshold and cut methods show the grain where the grain strength is low: at full
    // strength and full coverage they paint every grain value.
    const row rows[] = {
        {4, kOne, kOne / 2},
        {5, kOne, kOne / 2},
        {6, kOne, kOne / 4, false, 0x808080},
        {7, kOne / 16, kOne},
        {8, kOne / 16, kOne / 2},
        {9, kOne / 16, kOne / 2},
        {12, kOne, kOne / 2, false, 0x000000, needs::clone_source},
        {14, kOne / 16, kOne / 2, false, 0x000000, needs::clone_source},
        {21, kOne / 16, kOne},
        {22, kOne, kOne / 2, false, 0x808080, needs::wet_layer},
        {24, kOne, kOne / 4, false, 0x808080, needs::wet_layer},
        // The smears paint too, the colour weighed by the grain; a short reach keeps them from
        // dragging the paint already laid over the grain.
        {25, kOne / 16, kOne / 4},
        {27, kOne / 16, kOne / 4},
        {30, kOne / 16, kOne / 2, true},
        {31, kOne / 16, kOne, true},
        {32, kOne, kOne / 2, true},
        // The ramp from white to black, indexed by the grain.
        {34, kOne, kOne, false, 0x000000, needs::ramp},
    };
    std::set<int16_t> stroked;
    for_each_entry(
        7, [&](int16_t category, int16_t entry, const std::string& name, int16_t method) {
            const row* r = std::find_if(std::begin(rows), std::end(rows),
                                        [&](const row& x) { return x.method == method; });
            if (r == std::end(rows)) {
                EXPECT_EQ(name.find("Grainy"), std::string::npos)
                    << name << " is method " << method << ", which reads no grain";
                return;
            }
            ASSERT_TRUE(play_text(
                "new width 100 height 60 resolution   72.00000 width_unit 2 height_unit 2 "
                "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
            adopt_current_picture();
            // The clone source is black throughout, so whatever the offsets the source is black.
            picture* source = nullptr;
            if (r->with == needs::clone_source) {
                source = new_picture(60, 100);
                ASSERT_NE(source, nullptr);
                std::vector<uint32_t> black(100, 0);
                for (int16_t y = 0; y < 60; ++y)
                    write_tile_row(&source->canvas, y, 0, 100, black.data());
                set_clone_source_point(source, 10, 30);
            }
            if (r->with == needs::ramp) current_colors().current_background_color = 0xFFFFFF;
            // A wet method turns wet paint on as it is chosen.
            stroke(category, entry, r->grain, r->opacity, r->colour);
            if (r->with == needs::wet_layer) {
                EXPECT_TRUE(current_picture->wet_paint_on) << name;
                ASSERT_TRUE(play_text("dry\n"));
            }
            int lo = 255, hi = 0;
            for (int16_t x = 30; x <= 70; ++x) {
                const uint32_t px = pixel(x, 30);
                const int v = r->mask ? int(px >> 24) : int((px >> 16) & 0xFF);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            EXPECT_GE(hi - lo, kContrast / 4)
                << name << " (method " << method << "): " << lo << " to " << hi;
            stroked.insert(method);
            if (source) {
                reset_clone_source();
                free_picture_record(source);
            }
        });
    for (const row& r : rows)
        EXPECT_EQ(stroked.count(r.method), 1u) << "no entry chooses method " << r.method;
}

// In the categories of cover, buildup, eraser, drip, mask and cloning, an entry's name says
// "Grainy" exactly when its method reads the paper grain.
TEST_F(brush_grainy_methods, ThePopUpsNameTheGrainyMethodsAsGrainy) {
    const std::set<int16_t> grainy = {4, 5, 6, 7, 8, 9, 12, 14, 21, 25, 27, 30, 31, 32, 34};
    for_each_entry(6, [&](int16_t, int16_t, const std::string& name, int16_t method) {
        EXPECT_EQ(name.find("Grainy") != std::string::npos, grainy.count(method) == 1)
            << name << " is method " << method;
    });
}
