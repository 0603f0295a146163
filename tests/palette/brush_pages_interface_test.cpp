// The pages of the brush controls (palette 4) and the advanced controls (palette 7) as the
// program builds them from its own resources: every page is reached by its tab and the drawer
// menu items tear off the page they name; the shape page's groups, the method check boxes and
// the expression and rank sliders change the brush and record through their controls.
#include <gtest/gtest.h>

#include <string>

#include "brush/commands/brush_commands.h"
#include "brush/commands/method_controls.h"
#include "brush/commands/shape_controls.h"
#include "brush/variant/brush_variant.h"
#include "colour/colour_editing.h"
#include "materials/image_hose.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_kinds.h"
#include "palette/runtime/palette_refresh.h"
#include "platform/menus/menus.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "support/script_text.h"
#include "palette_presses.h"

namespace {

std::string p2s(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

palette_object* numbered(const std::vector<palette_object*>& list, int16_t n) {
    for (palette_object* o : list)
        if (o->number == n) return o;
    return nullptr;
}

palette_record* torn_off(int16_t parent, int16_t state) {
    for (palette_record* p : palette_list())
        if (p->torn_off && p->id == -parent && p->current && p->current->number == state) return p;
    return nullptr;
}

std::string menu_text(int16_t menu, int16_t item) {
    Str255 text{};
    GetItem(GetMHandle(menu), item, text);
    return p2s(text);
}

class brush_pages : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
    }
    // The palette shown and in front, in the state asked.
    palette_record* page(int16_t palette, int16_t state) { return palette_test::show_palette_page(palette, state, 500); }
    // Drags a narrow slider's thumb by whole steps.
    static void drag_steps(palette_object* slider, int steps) {
        const int16_t top = int16_t(slider->rect.top + slider->run_words[0] * narrow_slider_pitch(slider));
        palette_object thumb = *slider;
        thumb.rect = Rect{top, slider->rect.left, int16_t(top + 12), int16_t(slider->rect.left + 12)};
        const Point from = palette_test::global_centre(&thumb);
        const Point to{int16_t(from.v + steps * narrow_slider_pitch(slider)), from.h};
        ui_test::press(from);
        ui_test::move(to);
        ui_test::release_after_polls(to, 3);
        for (int i = 0; i < 8; ++i) event_loop_pass();
    }
};

// Every page of both palettes answers its tab, and a drawer menu item tears off the page its
// text names, 16 pixels right of and below the brushes palette.
TEST_F(brush_pages, EveryPageHasItsTabAndTheDrawerItemsTearOffThePagesTheyName) {
    const struct {
        int16_t palette;
        std::vector<std::string> pages;
    } palettes[] = {
        {4, {"Size", "Spacing", "Angle", "Bristle", "Nozzles", "Patterns", "Random"}},
        {7, {"Shape", "Method", "Well", "Expression", "Rake"}},
    };
    for (const auto& c : palettes) {
        palette_record* p = page(c.palette, 1);
        ASSERT_NE(p, nullptr) << c.palette;
        ASSERT_EQ(p->states.size(), c.pages.size()) << c.palette;
        for (int16_t tab = int16_t(c.pages.size()); tab >= 1; --tab) {
            palette_object* o = numbered(p->objects, tab);
            ASSERT_NE(o, nullptr) << c.palette << " tab " << tab;
            palette_test::press(o);
            EXPECT_EQ(p->current_state, tab) << c.palette << " tab " << tab;
            ASSERT_NE(p->current, nullptr);
            EXPECT_EQ(p2s(p->current->name), c.pages[tab - 1]) << c.palette << " tab " << tab;
        }
    }
    const struct {
        int16_t menu, item, palette, state;
        const char* text;
        const char* page;
    } items[] = {
        {24, 1, 4, 1, "Size", "Size"},           {24, 2, 4, 2, "Spacing", "Spacing"},
        {24, 5, 4, 3, "Angle", "Angle"},          {23, 5, 4, 4, "Bristle Controls", "Bristle"},
        {178, 1, 4, 5, "Nozzle Controls", "Nozzles"}, {24, 6, 7, 1, "Shape", "Shape"},
        {24, 7, 7, 2, "Method", "Method"},        {24, 3, 7, 3, "Well", "Well"},
        {24, 10, 7, 4, "Expression", "Expression"}, {24, 8, 7, 5, "Rake", "Rake"},
    };
    page(4, 1);
    page(7, 1);
    const palette_record* brushes = palette_table_entry(2);
    ASSERT_NE(brushes, nullptr);
    for (const auto& c : items) {
        EXPECT_EQ(menu_text(c.menu, c.item), c.text) << c.menu << "/" << c.item;
        ASSERT_TRUE(ui_test::choose_menu(c.menu, c.item)) << c.menu << "/" << c.item;
        for (int i = 0; i < 5; ++i) event_loop_pass();
        palette_record* t = torn_off(c.palette, c.state);
        ASSERT_NE(t, nullptr) << c.menu << "/" << c.item;
        EXPECT_EQ(p2s(t->current->name), c.page);
        // Chosen again, the torn-off page comes forward; no second one is made.
        ASSERT_TRUE(ui_test::choose_menu(c.menu, c.item));
        for (int i = 0; i < 5; ++i) event_loop_pass();
        EXPECT_EQ(torn_off(c.palette, c.state), t);
        EXPECT_EQ(FrontWindow(), t->window) << c.menu << "/" << c.item;
    }
}

// The shape page's text radio groups set the dab type, the stroke type and the tip; the
// preview's toggle switches it between the size schematic and the dab.
TEST_F(brush_pages, TheShapePageChoosesDabStrokeAndTip) {
    palette_record* p = page(7, 1);
    ASSERT_NE(p, nullptr);
    const auto& list = p->current->objects;
    // At start-up each group shows the brush's choice: dab types from object 2, stroke types
    // from 7, tips from 12.
    EXPECT_TRUE(numbered(list, int16_t(2 + dab_type()))->chosen);
    EXPECT_TRUE(numbered(list, int16_t(7 + stroke_type()))->chosen);
    EXPECT_TRUE(numbered(list, int16_t(11 + current_pen().brush_tip))->chosen);
    const struct {
        int16_t object;
        int16_t (*read)();
        int16_t want;
        const char* line;
    } presses[] = {
        {3, dab_type, 1, "dab_type 1"},
        {4, dab_type, 2, "dab_type 2"},
        {8, stroke_type, 1, "stroke_type 1"},
        {9, stroke_type, 2, "stroke_type 2"},
        // The tip records nothing of its own: the shape change builds or offers Build.
        {16, [] { return int16_t(current_pen().brush_tip); }, 5, nullptr},
    };
    for (const auto& c : presses) {
        palette_object* o = numbered(list, c.object);
        ASSERT_NE(o, nullptr) << c.object;
        EXPECT_EQ(o->kind, 24) << c.object;
        test_support::recorded_script script;
        palette_test::press(o);
        EXPECT_EQ(c.read(), c.want) << c.object;
        EXPECT_TRUE(o->chosen) << c.object;
        const std::string text = test_support::print_script_records(script.take());
        if (c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << c.object;
        }
    }
    // The preview's toggle stands on the Size page of the brush controls, beside the preview.
    ASSERT_NE(page(4, 1), nullptr);
    const uint8_t shows_dab = shape_preview_shows_dab();
    palette_object* toggle = registries().two_state[9];
    ASSERT_NE(toggle, nullptr);
    palette_test::press(toggle);
    EXPECT_NE(shape_preview_shows_dab(), shows_dab);
}

// Each method and image hose check box sets its option, records it and shows it on every box
// of the option.
TEST_F(brush_pages, TheMethodCheckBoxesSetAndRecordTheirOptions) {
    const struct {
        int16_t palette, state, box;
        int16_t (*value)();
        std::vector<int16_t> shown;
        const char* line;
    } boxes[] = {
        {7, 2, 6, [] { return method_check_value(check_random_grain); }, {6}, "random_grain checked"},
        {7, 2, 11, [] { return method_check_value(check_edge_soften); }, {11}, "edge_soften checked"},
        {7, 2, 1, [] { return method_check_value(check_use_clone_color); }, {1, 16, 18}, "use_clone_color checked"},
        {3, 6, 16, [] { return method_check_value(check_use_clone_color); }, {1, 16, 18}, "use_clone_color unchecked"},
        {3, 7, 18, [] { return method_check_value(check_use_clone_color); }, {1, 16, 18}, "use_clone_color checked"},
        {7, 5, 10, [] { return method_check_value(check_spread_bristles); }, {10}, "spread_bristles checked"},
        {4, 7, 7, [] { return method_check_value(check_random_cloning); }, {7}, "random_cloning checked"},
        {7, 2, 2, [] { return method_check_value(check_printable_colors_only); }, {2, 17, 19},
         "printable_colors_only checked"},
        {3, 6, 17, [] { return method_check_value(check_printable_colors_only); }, {2, 17, 19},
         "printable_colors_only unchecked"},
        {4, 5, 8, [] { return int16_t(image_hose().use_brush_grid); }, {8}, "use_brush_grid checked"},
        {4, 5, 9, [] { return int16_t(image_hose().add_to_mask); }, {9}, "add_to_mask checked"},
    };
    for (const auto& c : boxes) {
        ASSERT_NE(page(c.palette, c.state), nullptr) << c.box;
        palette_object* box = registries().check_boxes[c.box];
        ASSERT_NE(box, nullptr) << c.box;
        ASSERT_EQ(box->state, palette_table_entry(c.palette)->current) << c.box;
        const int16_t before = c.value();
        test_support::recorded_script script;
        palette_test::press(box);
        EXPECT_EQ(c.value(), before ? 0 : 1) << c.box;
        for (int16_t n : c.shown) EXPECT_EQ(registries().check_boxes[n]->checked, before ? 0 : 1) << c.box << " " << n;
        const std::string text = test_support::print_script_records(script.take());
        EXPECT_NE(text.find(c.line), std::string::npos) << c.box << " " << text;
    }
}

// The expression page: a slider dragged to its top row stores random (8), to its bottom row
// none (1), each recorded; a played setting moves the slider. The ranks on the nozzle page
// take 9 at the top.
TEST_F(brush_pages, TheExpressionAndRankSlidersStoreTheSourceOfTheirRow) {
    ASSERT_NE(page(7, 4), nullptr);
    method_block& m = current_method();
    m.expression_radius = 1;
    m.expression_bleed = 8;
    m.expression_concentration = 1;
    m.expression_penetration = 1;
    refresh_expression_controls();
    palette_object* radius = registries().narrow_sliders[1];
    palette_object* bleed = registries().narrow_sliders[8];
    ASSERT_NE(radius, nullptr);
    ASSERT_NE(bleed, nullptr);
    EXPECT_EQ(radius->state_count, 8);
    EXPECT_EQ(radius->run_words[0], 7);  // none: the last row
    {
        test_support::recorded_script script;
        drag_steps(radius, -7);
        EXPECT_EQ(m.expression_radius, 8);
        EXPECT_EQ(radius->run_words[0], 0);
        EXPECT_NE(test_support::print_script_records(script.take()).find("expression_palette_radius 8"),
                  std::string::npos);
    }
    drag_steps(bleed, 7);
    EXPECT_EQ(m.expression_bleed, 1);
    // Narrow slider 3 is concentration, 4 penetration.
    drag_steps(registries().narrow_sliders[3], -1);
    EXPECT_EQ(m.expression_concentration, 2);
    EXPECT_EQ(m.expression_penetration, 1);
    // A played source shows on its slider; one outside the rows shows the nearest.
    test_support::play_script_text("expression_palette_angle 7\n");
    EXPECT_EQ(m.expression_angle, 7);
    EXPECT_EQ(registries().narrow_sliders[6]->run_words[0], 1);
    test_support::play_script_text("expression_palette_color 40\n");
    EXPECT_EQ(m.expression_color, 40);
    EXPECT_EQ(registries().narrow_sliders[5]->run_words[0], 0);

    ASSERT_NE(page(4, 5), nullptr);
    palette_object* rank = registries().narrow_sliders[10];
    ASSERT_NE(rank, nullptr);
    EXPECT_EQ(rank->state_count, 9);
    m.rank_2 = 1;
    refresh_expression_controls();
    EXPECT_EQ(rank->run_words[0], 8);
    test_support::recorded_script script;
    drag_steps(rank, -8);
    EXPECT_EQ(m.rank_2, 9);
    EXPECT_NE(test_support::print_script_records(script.take()).find("rank_2 9"), std::string::npos);
}

}  // namespace
