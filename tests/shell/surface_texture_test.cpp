// Apply surface texture headless: the environment map, the relief from its sources on real
// pictures, menu 170 item 3 with dialog 33 (presets, the light indicator, Backspace, the source
// pop-up, Cancel), both records compiled, printed and played, and a cancel in every pass.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/texture/emap_lighting.h"
#include "effects/texture/relief_surface.h"
#include "effects/texture/surface_texture_command.h"
#include "materials/paper_texture.h"
#include "platform/core/memory.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/dialog_drawing.h"

namespace {

class shell_surface_texture : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        reset_surface_texture();
    }
    void TearDown() override {
        reset_surface_texture();
        reset_current_paper();
        colour_effects_fixture::TearDown();
    }
    static void default_map() {
        init_surface_lights();
        ASSERT_TRUE(build_emap());
    }
    // A press at the dialog's local point (v, h) on the next idle pass.
    static void click_local(int16_t v, int16_t h) {
        then([v, h] {
            SetPort(FrontWindow());
            Point g{v, h};
            LocalToGlobal(&g);
            ui_test::click(g);
        });
    }
    static void key(host::QtKey qt_key) {
        then([qt_key] { ui_test::special_key(qt_key); });
    }
    static void grain_of(bool inverted) {
        std::vector<uint8_t> g(64 * 64);
        for (size_t i = 0; i < g.size(); ++i) {
            const uint8_t v = uint8_t((i * 37 + (i / 64) * 11) & 0xFF);
            g[i] = inverted ? uint8_t(255 - v) : v;
        }
        ASSERT_TRUE(set_paper_grain(g.data(), 64, 64));
    }
};

TEST_F(shell_surface_texture, TheEnvironmentMapOfTheDefaultLight) {
    default_map();
    const emap_entry centre = emap_lookup(current_emap(), 0, 0);
    EXPECT_EQ(centre.red, 3845);
    EXPECT_EQ(centre.green, 3845);
    EXPECT_EQ(centre.blue, 3845);
    // The rim is looked up inside the map (ASan watches), like the grid's own rim.
    for (auto [nx, ny] : {std::pair<int16_t, int16_t>{4096, 0}, {0, 4096}, {-4096, 0}, {0, -4096}}) {
        const emap_entry e = emap_lookup(current_emap(), nx, ny);
        EXPECT_GE(e.red, 0) << nx << "," << ny;
    }
    // The sphere's highlight lies up and to the left of its centre.
    std::vector<uint32_t> sphere(41 * 41);
    draw_emap_sphere(sphere.data(), 41, 41, 41, current_emap(), emap_size, emap_gain(current_emap()));
    size_t brightest = 0;
    for (size_t i = 0; i < sphere.size(); ++i)
        if ((sphere[i] & 0xFF) > (sphere[brightest] & 0xFF)) brightest = i;
    EXPECT_LT(brightest % 41, 20u);
    EXPECT_LT(brightest / 41, 20u);
    EXPECT_EQ(sphere[0], 0u);  // outside the circle
    for (auto [v, want] : {std::pair{2.5, 2}, {2.6, 3}, {-2.5, -2}, {-2.6, -3}, {0.4, 0}})
        EXPECT_EQ(round_to_int(v), want) << v;
}

TEST_F(shell_surface_texture, GainReflectionAndAFailedBuild) {
    // No light above 0: the gain stays at one instead of dividing by zero.
    surface_lights().count = 0;
    const float none[3] = {0, 0, 1}, white[3] = {1, 1, 1};
    add_surface_light(0.0f, none, white, 4);
    ASSERT_TRUE(build_emap());
    EXPECT_EQ(emap_gain(current_emap()), 4096);
    reset_surface_texture();
    default_map();
    const int16_t colour[3] = {1600, 800, 2400};
    surface_material m{1638, 4096, 0};
    const uint32_t alone = shade_emap_pixel(300, -200, m, colour);
    picture* source = open(16, 16);
    clone_state().clone_source = source;
    EXPECT_EQ(shade_emap_pixel(300, -200, m, colour), alone);
    m.reflection = 4096;
    EXPECT_NE(shade_emap_pixel(300, -200, m, colour), alone);
    clone_state().clone_source = nullptr;
    // A map that cannot be had: the message, no map, nothing shaded.
    reset_surface_texture();
    const std::vector<uint32_t> before = canvas_of(source);
    alert_log_clear();
    memory_test::fail_allocation_at(1);
    do_apply_surface_texture(1);
    memory_test::fail_allocation_at(0);
    EXPECT_EQ(current_emap(), nullptr);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log()[0].text, "Not enough memory for emap");
    EXPECT_EQ(canvas_of(source), before);
    EXPECT_TRUE(undo_empty(source));
}

TEST_F(shell_surface_texture, ReliefOfTheSourcesOnPictures) {
    // One colour, luminance: every pixel shaded as facing the viewer.
    picture* p = open(24, 16);
    fill(p, [](int, int) { return 0x40806040u; });
    play("apply_surface_texture amount 100 light_direction 2 using 4\n");
    const std::vector<uint32_t> flat = canvas_of(p);
    const int16_t colour[3] = {0x80 * 16, 0x60 * 16, 0x40 * 16};
    surface_material m{1, 4096, 0};
    const uint32_t facing = shade_emap_pixel(0, 0, m, colour);
    for (uint32_t v : flat) ASSERT_EQ(v, 0x40000000u | facing);
    // Inverted grain and plain grain on the inverted paper give the same pixels.
    std::vector<uint32_t> results[2];
    for (int k = 0; k < 2; ++k) {
        picture* q = open(40, 30);
        grain_of(k == 1);
        surface_texture_state() = surface_texture_settings{};
        play(std::string("new_apply_surface_texture using 1 amount 150 picture 1638 shine 4096 zscale 0 exposure 1.4 "
                         "nlights 1 refl 0 soften 0 inv ") + (k == 0 ? "1" : "0") +
             "\nlight brightness 1.15 conc 4 dir_x -0.577 dir_y 0.577 dir_z 0.577 red 1 green 1 blue 1\n"
             "end_apply_surface_texture\n");
        results[k] = canvas_of(q);
    }
    EXPECT_EQ(results[0], results[1]);
    int16_t radii[2] = {};
    EXPECT_EQ(relief_rounds(10 << 16, radii), 2);
    EXPECT_EQ(radii[0], 7);
    EXPECT_EQ(radii[1], 7);
    EXPECT_EQ(relief_rounds(2 << 16, radii), 1);
    EXPECT_EQ(radii[0], 2);
}

// Soften in pixels: the heights of a one-column line of mask 255 spread 14 columns to each
// side after two rounds of radius 7 (soften 10), two after one round of radius 2 (soften 2),
// none without; a pixel is shaded off the flat where its right neighbour's height differs.
TEST_F(shell_surface_texture, SoftenSpreadsTheHeightsOverItsRadiiInPixels) {
    for (auto [soften, reach] : {std::pair{10, 14}, {2, 2}, {0, 0}}) {
        SCOPED_TRACE(soften);
        picture* p = open(120, 10);
        fill(p, [](int x, int) { return (x == 50 ? 0xFF000000u : 0u) | 0x808080u; });
        play("new_apply_surface_texture using 3 amount 200 picture 1638 shine 4096 zscale 0.001 exposure 1.4 "
             "nlights 1 refl 0 soften " + std::to_string(soften) + " inv 0\n"
             "light brightness 1.15 conc 4 dir_x -0.577 dir_y 0.577 dir_z 0.577 red 1 green 1 blue 1\n"
             "end_apply_surface_texture\n");
        const std::vector<uint32_t> after = canvas_of(p);
        const uint32_t flat = after[5 * 120 + 100];
        for (int x = 0; x < 100; ++x) {
            const bool rim = x == 50 - reach - 1 || x == 50 + reach;
            const bool outside = x < 50 - reach - 1 || x > 50 + reach;
            if (rim) {
                EXPECT_NE(after[size_t(5 * 120 + x)], flat) << x;
            }
            if (outside) {
                EXPECT_EQ(after[size_t(5 * 120 + x)], flat) << x;
            }
        }
        ASSERT_TRUE(close_document_window());
        reset_surface_texture();
    }
}

TEST_F(shell_surface_texture, TheScriptListDescribesEachFieldUnderItsLabel) {
    bool ok = false;
    const auto bytes = test_support::compile_script_text(
        "new_apply_surface_texture using 4 amount 100 picture 1638 shine 4096 zscale 0.5 exposure 1.4 nlights 1 "
        "refl 10 soften 2 inv 1\n"
        "light brightness 1.15 conc 4 dir_x -0.577 dir_y 0.577 dir_z 0.577 red 1 green 1 blue 1\n"
        "end_apply_surface_texture\n",
        &ok);
    ASSERT_TRUE(ok);
    auto fields = test_support::describe_script_records(bytes, &ok);
    ASSERT_TRUE(ok);
    // The source as a menu item, then every value but zscale (offset 16) under its label.
    const std::vector<std::pair<uint32_t, std::string>> want = {
        {8, ""},           {10, "Amount"},      {12, "Picture"},     {14, "Shine"},       {20, "Exposure"},
        {24, "Lights"},    {26, "Reflection"},  {28, "Soften"},      {32, "Invert"},      {34, "Brightness"},
        {38, "Concentration"}, {40, "Direction x"}, {44, "Direction y"}, {48, "Direction z"}, {52, "Red"},
        {56, "Green"},     {60, "Blue"}};
    ASSERT_EQ(fields.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fields[i].address, want[i].first) << i;
        if (!want[i].second.empty()) {
            EXPECT_EQ(fields[i].label, want[i].second) << i;
        }
    }
    EXPECT_EQ(fields[7].upper, uint32_t(50 * 65536));
    // The older record: amount, direction, source and the shiny check box.
    const auto old = test_support::compile_script_text("apply_surface_texture amount 100 light_direction 2 using 1 shiny\n", &ok);
    ASSERT_TRUE(ok);
    fields = test_support::describe_script_records(old, &ok);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].label, "Amount");
    EXPECT_EQ(fields[1].label, "Light direction");
    EXPECT_EQ(fields[3].label, "Shiny");
    EXPECT_EQ(fields[3].address, 14u);
}

TEST_F(shell_surface_texture, TheSwatchPicksTheLightsColourAndASliderDragSetsTheAmount) {
    picture* p = open(40, 30);
    // The swatch opens the colour picker with the light's colour; OK takes the picked one.
    ui_test::answer_colour_picker(true, RGBColor{0xFFFF, 0x8000, 0});
    float picked[3] = {};
    uint16_t preset = 0;
    then([] { ui_test::click(item_global(17)); });
    then([&] {
        for (int c = 0; c < 3; ++c) picked[c] = surface_lights().lights[0].colour[c];
        preset = uint16_t(surface_texture_state().light_preset);
    });
    // The amount's thumb dragged past the track's right end: 2.0, so 200 percent.
    then([] {
        dialog_slider* s = effect_slider_of(open_effect_dialog(), 8);
        ASSERT_NE(s, nullptr);
        SetPort(FrontWindow());
        Point from{int16_t((s->thumb.top + s->thumb.bottom) / 2), int16_t((s->thumb.left + s->thumb.right) / 2)};
        Point mid{from.v, int16_t(s->track.right - 10)}, to{from.v, int16_t(s->track.right + 30)};
        LocalToGlobal(&from);
        LocalToGlobal(&mid);
        LocalToGlobal(&to);
        ui_test::press(from);
        ui_test::move(mid);
        ui_test::move(to);
        ui_test::release(to);
    });
    key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(170, 3), 0);
    EXPECT_FLOAT_EQ(picked[0], 1.0f);
    EXPECT_FLOAT_EQ(picked[1], 0x8000 / 65535.0f);
    EXPECT_FLOAT_EQ(picked[2], 0.0f);
    EXPECT_EQ(preset, 0xFFFFu);  // an edited light is no preset
    EXPECT_EQ(surface_texture_state().amount, 200);
    const auto records = recorded(new_surface_texture_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(be::get16(&records[0][10]), 200);
    // The light's colour went into the record: red 1, green 0.5, blue 0.
    float green = 0;
    const uint32_t g = be::get32(&records[0][56]);
    std::memcpy(&green, &g, 4);
    EXPECT_NEAR(green, 0.5f, 1e-4f);
    (void)p;
}

TEST_F(shell_surface_texture, TheMenuItemOpensDialog33AndOkEmbossesRecordsAndReplays) {
    picture* p = open(40, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    std::string seen;
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(170, 3), 0);
    EXPECT_EQ(seen, "Apply Surface Texture");
    const std::vector<uint32_t> after = canvas_of(p);
    EXPECT_NE(after, before);
    const auto records = recorded(new_surface_texture_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 34u + 30u);
    EXPECT_EQ(records[0][0], 0);
    EXPECT_EQ(records[0][1], 156);
    // The record after a preview carries the mean it measured; the replay gives the pixels.
    EXPECT_NE(surface_texture_state().zscale, 0.0f);
    const std::string text = test_support::print_script_records(records[0]);
    bool ok = false;
    const auto compiled = test_support::compile_script_text(text, &ok);
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(compiled.size(), records[0].size());
    EXPECT_EQ(test_support::print_script_records(compiled), text);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
    reset_surface_texture();
    test_support::play_script_bytes(records[0]);
    EXPECT_EQ(canvas_of(p), after);
    // In mask view the item is off, glass distortion's on.
    p->mask_view = 1;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(170, 3));
    EXPECT_TRUE(menus::item_enabled(171, 1));
    p->mask_view = 0;
}

TEST_F(shell_surface_texture, TheDialogsPresetsIndicatorAndBackspace) {
    picture* p = open(30, 20);
    DialogPtr shown = nullptr;
    // Preset 2 (item 21): one light from the right; a press away from it adds a second; Backspace
    // takes it away again and then refuses to take the last.
    then([&shown] { shown = FrontWindow(); });
    then([] {
        const Rect r = dialog_item_box(FrontWindow(), 21);
        SetPort(FrontWindow());
        Point g{int16_t(r.top + 5), int16_t(r.left + 5)};
        LocalToGlobal(&g);
        ui_test::click(g);
    });
    int16_t after_preset = 0, after_press = 0, after_delete = 0, after_second_delete = 0;
    float preset_x = 0, press_z = 0;
    then([&] {
        after_preset = surface_lights().count;
        preset_x = surface_lights().lights[0].dir[0];
    });
    then([] {
        const Rect r = dialog_item_box(FrontWindow(), 12);
        SetPort(FrontWindow());
        Point g{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
        LocalToGlobal(&g);
        ui_test::click(g);
    });
    then([&] {
        after_press = surface_lights().count;
        press_z = surface_lights().lights[after_press - 1].dir[2];
    });
    key(host::kQtKeyBackspace);
    then([&] { after_delete = surface_lights().count; });
    key(host::kQtKeyBackspace);
    then([&] { after_second_delete = surface_lights().count; });
    key(host::kQtKeyEscape);
    do_menu_command(pack_menu_choice(170, 3), 0);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(after_preset, 1);
    EXPECT_NEAR(preset_x, 0.7071f, 1e-3f);
    EXPECT_EQ(after_press, 2);
    EXPECT_NEAR(press_z, 1.0f, 1e-3f);  // the centre lights from the front
    EXPECT_EQ(after_delete, 1);
    EXPECT_EQ(after_second_delete, 1);
    // Cancel put the default light back.
    ASSERT_EQ(surface_lights().count, 1);
    EXPECT_NEAR(surface_lights().lights[0].dir[0], -0.57735f, 1e-4f);
    EXPECT_EQ(surface_texture_state().light_preset, 7);
    (void)p;
}

TEST_F(shell_surface_texture, AColourPickedOutsideTheDialogLightsTheCurrentLight) {
    // A press the shell's filter takes (here in the document) while the current colour changed,
    // as a press in the colour palette changes it.
    picture* p = open(300, 200);
    float red = 0, green = 0, blue = 0;
    then([p] {
        current_colors().current_color = 0xFF8000;
        ui_test::click(global_of(p, 250, 20));
    });
    then([&] {
        const surface_light& l = surface_lights().lights[0];
        red = l.colour[0];
        green = l.colour[1];
        blue = l.colour[2];
    });
    key(host::kQtKeyEscape);
    do_menu_command(pack_menu_choice(170, 3), 0);
    EXPECT_FLOAT_EQ(red, 1.0f);
    EXPECT_NEAR(green, 128 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(blue, 0.0f);
    EXPECT_FLOAT_EQ(surface_lights().lights[0].colour[1], 1.0f);  // Cancel put white back
}

TEST_F(shell_surface_texture, TenLightsTakeNoMoreAndCancelRestoresTheSettings) {
    open(30, 20);
    init_surface_lights();
    const float dir[3] = {0, 0, 1}, white[3] = {1, 1, 1};
    while (surface_lights().count < 10) add_surface_light(1.0f, dir, white, 4);
    surface_texture_state().using_value = 5;  // no clone source: shown as 1
    int16_t count = 0;
    uint16_t popup = 0;
    Fixed exposure = 0;
    then([] {
        const Rect r = dialog_item_box(FrontWindow(), 12);
        SetPort(FrontWindow());
        Point g{int16_t(r.top + 3), int16_t(r.left + 3)};
        LocalToGlobal(&g);
        ui_test::click(g);
    });
    then([] {
        SetPort(FrontWindow());
        Point g{222, 20};  // the invert check box
        LocalToGlobal(&g);
        ui_test::click(g);
    });
    then([&] {
        count = surface_lights().count;
        popup = open_effect_dialog() ? open_effect_dialog()->popup_value : 0;
        if (dialog_slider* s = effect_slider_of(open_effect_dialog(), 15)) exposure = s->bound ? *s->bound : 0;
    });
    key(host::kQtKeyEscape);
    do_menu_command(pack_menu_choice(170, 3), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(popup, 1);
    EXPECT_EQ(exposure, 92682);
    EXPECT_EQ(surface_texture_state().inv, 0);
    EXPECT_EQ(surface_texture_state().using_value, 5);
    EXPECT_EQ(surface_lights().count, 10);
}

TEST_F(shell_surface_texture, RecordsCompilePrintAndPlayAndBadOnesAreRefused) {
    picture* p = open(24, 16);
    const std::string line = "new_apply_surface_texture using 4 amount 100 picture 1638 shine 4096 zscale 0 "
                             "exposure 1.4 nlights 1\n"
                             "light brightness 1.15 conc 4 dir_x -0.577 dir_y 0.577 dir_z 0.577 red 1 green 1 blue 1\n"
                             "end_apply_surface_texture\n";
    bool ok = false;
    const auto bytes = test_support::compile_script_text(line, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(bytes.size(), 34u + 30u);
    EXPECT_EQ(test_support::compile_script_text(test_support::print_script_records(bytes), &ok), bytes);
    expect_refused({{"new_apply_surface_texture using 1 amount 100 picture 1 shine 1 zscale 0 exposure 1 nlights 0", 15},
                    {"new_apply_surface_texture using 6 amount 100 picture 1 shine 1 zscale 0 exposure 1 nlights 1", 16},
                    {"apply_surface_texture amount 100 light_direction 2 using 9", 16}});
    // The older form: one light from the right at 45 degrees; shiny clears picture and shine.
    play("apply_surface_texture amount 100 light_direction 2 using 1 shiny\n");
    ASSERT_EQ(surface_lights().count, 1);
    EXPECT_NEAR(surface_lights().lights[0].dir[0], 0.7071067f, 1e-6f);
    EXPECT_NEAR(surface_lights().lights[0].dir[1], 0.0f, 1e-6f);
    EXPECT_NEAR(surface_lights().lights[0].dir[2], 0.7071067f, 1e-6f);
    EXPECT_EQ(surface_texture_state().picture, 0);
    EXPECT_EQ(surface_texture_state().shine, 0);
    // A direction outside 0 to 7 is taken modulo 8.
    play("apply_surface_texture amount 100 light_direction 10 using 1\n");
    EXPECT_NEAR(surface_lights().lights[0].dir[0], 0.7071067f, 1e-6f);
    // A record from before refl, soften and inv (26 + 30 n) plays with them 0; a bad length or
    // count, or a light count past the table, is refused.
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + 26);
    old.insert(old.end(), bytes.begin() + 34, bytes.end());
    old[7] = uint8_t(old.size());
    surface_texture_state().refl = 100;
    const std::vector<uint32_t> before = canvas_of(p);
    test_support::play_script_bytes(old);
    EXPECT_EQ(surface_texture_state().refl, 0);
    EXPECT_NE(canvas_of(p), before);
    // A zscale or exposure that is no number (0x7FC00000) is refused too.
    for (auto bad : {std::pair<size_t, uint8_t>{7, uint8_t(bytes.size() - 2)}, {25, 11}, {25, 0}, {16, 0x7F},
                     {20, 0x7F}}) {
        std::vector<uint8_t> b = bytes;
        b[bad.first] = bad.second;
        if (bad.first == 16 || bad.first == 20) b[bad.first + 1] = 0xC0;
        const std::vector<uint32_t> kept = canvas_of(p);
        test_support::play_script_bytes(b);
        EXPECT_EQ(canvas_of(p), kept) << bad.first;
    }
}

TEST_F(shell_surface_texture, CommandPeriodInAnyPassLeavesNoTrace) {
    cancelled_play_leaves_no_trace("apply_surface_texture amount 100 light_direction 2 using 4\n");
    cancelled_play_leaves_no_trace(
        "new_apply_surface_texture using 4 amount 100 picture 1638 shine 4096 zscale 0 exposure 1.4 nlights 1 "
        "refl 0 soften 10 inv 0\n"
        "light brightness 1.15 conc 4 dir_x -0.577 dir_y 0.577 dir_z 0.577 red 1 green 1 blue 1\n"
        "end_apply_surface_texture\n");
    EXPECT_TRUE(recorded(new_surface_texture_command_id).empty());
}

}  // namespace
