// The colour effects headless through their menus, keys and scripts: each dialog opens, OK
// applies, records and is one undo step, the played record gives the same pixels; the `using`
// choices without a clone source; picking colours in the document; the menus' enabling; the
// records' text forms.
#include <string>
#include <vector>

#include "brush/dabs/bristle_dabs.h"
#include "colour_effects_fixture.h"
#include "picture/pixelops/colour_math.h"
#include "platform/menus/menus.h"
#include "script/text_args.h"
#include "selection/mask_color.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"

namespace {

class shell_colour_effects : public colour_effects_fixture {
protected:
    struct item_case {
        int16_t menu, item;
        const char* title;
        uint16_t command_id;
    };
    static constexpr item_case items[] = {
        {164, 2, "Colour Mask", color_mask_command_id},
        {169, 2, "Adjust Colours", adjust_colors_command_id},
        {169, 3, "Adjust Selected Colours", adjust_selected_colors_command_id},
        {169, 10, "Video Legal Colours", enforce_video_legal_command_id},
        {170, 2, "Apply Screen", apply_screen_command_id},
        {170, 4, "Colour Overlay", color_overlay_command_id},
        {170, 5, "Adjust Dye Concentration", dye_concentration_command_id},
    };
    static std::string text_of(const std::vector<uint8_t>& record) {
        return test_support::print_script_records(record);
    }
};

TEST_F(shell_colour_effects, EachItemOpensItsDialogOkAppliesRecordsAndUndoesAndTheRecordReplays) {
    for (const auto& c : items) {
        SCOPED_TRACE(c.title);
        picture* p = open(40, 20);
        p->mask_changed = 1;  // a mask to modulate by
        const std::vector<uint32_t> before = canvas_of(p);
        // Cancel: nothing changes, nothing is recorded.
        std::string seen;
        answer_next_dialog(&seen, false);
        do_menu_command(pack_menu_choice(c.menu, c.item), 0);
        EXPECT_EQ(seen, c.title);
        EXPECT_EQ(canvas_of(p), before);
        EXPECT_TRUE(undo_empty(p));
        EXPECT_TRUE(recorded(c.command_id).empty());
        // OK.
        seen.clear();
        answer_next_dialog(&seen, true);
        do_menu_command(pack_menu_choice(c.menu, c.item), 0);
        EXPECT_EQ(seen, c.title);
        const std::vector<uint32_t> after = canvas_of(p);
        const auto records = recorded(c.command_id);
        ASSERT_EQ(records.size(), 1u);  // each command once in this test
        ASSERT_NE(newest_undo_record(p), nullptr);
        EXPECT_EQ(newest_undo_record(p)->command_id, c.command_id);
        EXPECT_EQ(newest_undo_record(p)->option, c.command_id == color_mask_command_id ? 1 : 0);
        for (size_t i = 0; i < after.size(); ++i) {
            // Colour effects keep the top byte, the colour mask the colours.
            if (c.command_id == color_mask_command_id)
                ASSERT_EQ(after[i] & 0xFFFFFF, before[i] & 0xFFFFFF) << i;
            else
                ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
        }
        do_menu_command(pack_menu_choice(187, 1), 0);
        EXPECT_EQ(canvas_of(p), before);
        // The record played back gives the pixels of the dialog's run.
        const std::string line = text_of(records[0]);
        reset_colour_effects();
        play(line);
        EXPECT_EQ(canvas_of(p), after) << line;
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_colour_effects, CommandShiftAOpensAdjustColoursAndTheRepeatItemsRunTheEffectsAgain) {
    picture* p = open(30, 12);
    std::string seen;
    answer_next_dialog(&seen, true);
    EventRecord key{};
    key.what = keyDown;
    key.message = 'A';
    key.modifiers = cmdKey | shiftKey;
    handle_key_down(&key);
    EXPECT_EQ(seen, "Adjust Colours");
    EXPECT_EQ(recorded(adjust_colors_command_id).size(), 1u);
    // The colour overlay is remembered; the colour mask is not.
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(170, 4), 0);
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(164, 2), 0);
    auto text = [](int16_t menu, int16_t item) {
        Str255 s;
        GetItem(GetMHandle(menu), item, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    };
    EXPECT_EQ(text(167, 1), text(170, 4));
    seen.clear();
    answer_next_dialog(&seen, true);
    do_menu_command(pack_menu_choice(167, 1), 0);
    EXPECT_EQ(seen, "Colour Overlay");
    EXPECT_EQ(recorded(color_overlay_command_id).size(), 2u);
    (void)p;
}

TEST_F(shell_colour_effects, WithoutACloneSourceTheCloneChoicesAreOffAndAStoredOneIsReplaced) {
    picture* p = open(24, 10);
    p->mask_changed = 1;
    struct clone_case {
        int16_t menu, item, popup_menu, popup_item;
        int16_t* stored;
        int16_t becomes;
    } cases[] = {
        {170, 4, 121, 5, &color_overlay_state().using_source, 2},
        {170, 5, 122, 5, &dye_concentration_state().using_source, 2},
        {170, 2, 123, 4, &screen_state().using_source, 1},
        {169, 2, 121, 5, &adjust_colors_state().using_source, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu * 100 + c.item);
        *c.stored = c.popup_item;
        bool clone_on = true, other_on = false;
        then([&] {
            clone_on = menus::item_enabled(c.popup_menu, c.popup_item);
            other_on = menus::item_enabled(c.popup_menu, 1);
            ui_test::special_key(host::kQtKeyEscape);
        });
        do_menu_command(pack_menu_choice(c.menu, c.item), 0);
        EXPECT_FALSE(clone_on);
        EXPECT_TRUE(other_on);
        EXPECT_EQ(*c.stored, c.becomes);
    }
    // In play back too: the record carries the replacement.
    play("color_overlay opacity 0.5 using 5 model 1\napply_screen using 4 threshold1 1.1 threshold2 0.8 red1 255 "
         "green1 255 blue1 255 red2 0 green2 128 blue2 0 red3 0 green3 0 blue3 0\n");
    play("adjust_dye_concentration maximum 1 minimum 0.5 using 5\nadjust_colors using 5 h 0.1 s 0 v 0\n");
    EXPECT_EQ(color_overlay_state().using_source, 2);
    EXPECT_EQ(screen_state().using_source, 1);
    EXPECT_EQ(dye_concentration_state().using_source, 2);
    EXPECT_EQ(adjust_colors_state().using_source, 1);
    // The records carry what was applied.
    const auto dye = recorded(dye_concentration_command_id);
    ASSERT_FALSE(dye.empty());
    EXPECT_EQ(dye.back()[33], 2);
    const auto adjust = recorded(adjust_colors_command_id);
    ASSERT_FALSE(adjust.empty());
    EXPECT_EQ(adjust.back()[21], 1);
    const auto overlay = recorded(color_overlay_command_id);
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0][21], 2);
}

TEST_F(shell_colour_effects, APressInTheDocumentPicksTheColourBeingEdited) {
    picture* p = open(40, 20);
    const uint32_t there = canvas_of(p)[size_t(3) * 40 + 5] & 0xFFFFFF;
    for (int16_t item : {2, 3}) {
        const int16_t menu = item == 2 ? 164 : 169;
        SCOPED_TRACE(menu);
        current_colors().current_color = 0x123456;
        then([p] { ui_test::click(global_of(p, 5, 3)); });
        then([] { ui_test::special_key(host::kQtKeyReturn); });
        do_menu_command(pack_menu_choice(menu, item), 0);
        EXPECT_EQ(current_colors().current_color, there);
        if (menu == 164) {
            EXPECT_EQ(color_mask_state().color, there);
            // The mask colour's own pixel is fully selected.
            EXPECT_EQ(canvas_of(p)[size_t(3) * 40 + 5] >> 24, 0u);
        } else {
            EXPECT_EQ(adjust_selected_state().color, there);
        }
    }
}

TEST_F(shell_colour_effects, SurfaceAndEsotericItemsFollowTheSelection) {
    picture* p = open(40, 20);
    adjust_menus();
    for (auto [m, i] : {std::pair<int16_t, int16_t>{170, 1}, {170, 2}, {170, 3}, {170, 4}, {170, 5}, {170, 8}, {172, 1}})
        EXPECT_TRUE(menus::item_enabled(m, i)) << m << " " << i;
    // Blobs need a floating-point unit.
    EXPECT_TRUE(menus::item_enabled(172, 4));
    bristle_dabs().fpu_present = 0;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(172, 4));
    EXPECT_TRUE(menus::item_enabled(172, 6));
    bristle_dabs().fpu_present = 1;
    shape_node* filled = select_filled_shape(p);
    ASSERT_NE(filled, nullptr);
    adjust_menus();
    for (auto [m, i] : {std::pair<int16_t, int16_t>{170, 2}, {170, 4}, {170, 5}, {172, 4}, {172, 6}})
        EXPECT_TRUE(menus::item_enabled(m, i)) << "shape " << m << " " << i;
    for (auto [m, i] : {std::pair<int16_t, int16_t>{170, 8}, {172, 7}})
        EXPECT_FALSE(menus::item_enabled(m, i)) << "shape " << m << " " << i;
    set_current_cruiser(p, nullptr);
    filled->node.selected = 0;
    p->node.selected = 0;
    p->selection_floating = 0;
    p->mask_view = 1;
    adjust_menus();
    for (auto [m, i] : {std::pair<int16_t, int16_t>{170, 2}, {170, 4}, {170, 5}, {172, 4}, {172, 6}})
        EXPECT_FALSE(menus::item_enabled(m, i)) << "mask view " << m << " " << i;
    p->mask_view = 0;
    group_cruiser* g = new_group_cruiser();
    list_insert(p->node.children.prev, &g->links);
    g->selected = 1;
    set_current_cruiser(p, g);
    test_support::float_rect(p, Rect{0, 0, 10, 10});
    adjust_menus();
    for (auto [m, i] : {std::pair<int16_t, int16_t>{170, 2}, {170, 4}, {170, 5}, {172, 4}, {172, 6}})
        EXPECT_FALSE(menus::item_enabled(m, i)) << "group " << m << " " << i;
    reset_shape_buffers();
}

TEST_F(shell_colour_effects, TheColourMaskWithAFrisketOnlyShrinksTheMask) {
    picture* p = open_half_masked();
    const std::vector<uint32_t> before = canvas_of(p);
    play("color_mask hf 0.2 he 1.0 sf 1.0 se 1.0 vf 1.0 ve 1.0 red 0 green 0 blue 255 inv 0\n");
    const std::vector<uint32_t> after = canvas_of(p);
    bool some_shrunk = false;
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_LE(after[i] >> 24, before[i] >> 24) << i;
        ASSERT_EQ(after[i] & 0xFFFFFF, before[i] & 0xFFFFFF) << i;
        some_shrunk |= (after[i] >> 24) < (before[i] >> 24);
    }
    EXPECT_TRUE(some_shrunk);
    EXPECT_TRUE(p->mask_changed);
    // The new mask is traced; Undo puts back the frisket list it replaced, pixels and all.
    EXPECT_GT(list_count(&p->frisket_list), 1);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(canvas_of(p), before);
    // Without a frisket, the mask colour gets 0, a far hue 255, and inv the complement.
    picture* q = open(4, 1);
    fill(q, [](int x, int) { return x == 0 ? 0x770000FFu : x == 1 ? 0x00FFFF00u : 0x12345678u; });
    play("color_mask hf 0.2 he 1.0 sf 1.0 se 1.0 vf 1.0 ve 1.0 red 0 green 0 blue 255 inv 0\n");
    EXPECT_EQ(canvas_of(q)[0], 0x000000FFu);
    EXPECT_EQ(canvas_of(q)[1], 0xFFFFFF00u);
    play("color_mask hf 0.2 he 1.0 sf 1.0 se 1.0 vf 1.0 ve 1.0 red 0 green 0 blue 255 inv 1\n");
    EXPECT_EQ(canvas_of(q)[0], 0xFF0000FFu);
    EXPECT_EQ(canvas_of(q)[1], 0x00FFFF00u);
}

TEST_F(shell_colour_effects, PlayedAdjustColoursKeepsGreysShiftsByHalfTurnsAndHoldsUnmaskedHues) {
    picture* p = open(48, 16);
    const std::vector<uint32_t> before = canvas_of(p);
    play("adjust_colors using 1 h 0 s 0 v 0\n");
    std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < after.size(); ++i) {
        const uint32_t b = before[i];
        const bool grey = ((b >> 16) & 0xFF) == (b & 0xFF) && ((b >> 8) & 0xFF) == (b & 0xFF);
        if (grey) {
            ASSERT_EQ(after[i], b) << i;
        }
        for (int s : {0, 8, 16}) ASSERT_LE(std::abs(int((after[i] >> s) & 0xFF) - int((b >> s) & 0xFF)), 1) << i;
    }
    play("adjust_colors using 1 h 0 s -1.386 v 0\n");
    for (uint32_t v : canvas_of(p))
        ASSERT_TRUE(((v >> 16) & 0xFF) == (v & 0xFF) && ((v >> 8) & 0xFF) == (v & 0xFF)) << std::hex << v;
    // Half a turn either way.
    fill(p, pattern);
    play("adjust_colors using 1 h 0.5 s 0 v 0\n");
    const std::vector<uint32_t> plus = canvas_of(p);
    fill(p, pattern);
    play("adjust_colors using 1 h -0.5 s 0 v 0\n");
    EXPECT_EQ(canvas_of(p), plus);
    // With the mask as the source, unmasked pixels (byte 0) keep the hue of no shift at all.
    p->mask_changed = 1;
    fill(p, [](int x, int y) { return (x % 2 ? 0xFF000000u : 0u) | uint32_t((x * 5 + 40) & 0xFF) << 16 | uint32_t(y * 9) << 8 | 0x30u; });
    play("adjust_colors using 3 h 0 s 0 v 0\n");
    const std::vector<uint32_t> unshifted = canvas_of(p);
    fill(p, [](int x, int y) { return (x % 2 ? 0xFF000000u : 0u) | uint32_t((x * 5 + 40) & 0xFF) << 16 | uint32_t(y * 9) << 8 | 0x30u; });
    play("adjust_colors using 3 h 0.25 s 0 v 0\n");
    const std::vector<uint32_t> shifted = canvas_of(p);
    for (size_t i = 0; i < shifted.size(); ++i)
        if ((shifted[i] >> 24) == 0) {
            ASSERT_EQ(shifted[i], unshifted[i]) << i;
        } else {
            ASSERT_NE(shifted[i], unshifted[i]) << i;
        }
}

TEST_F(shell_colour_effects, SelectedColoursLeaveFarHuesAlone) {
    picture* p = open(64, 4);
    // Hues all round the circle at full saturation; the selected colour pure blue (hue 0).
    fill(p, [](int x, int) {
        hsl12_triple t{uint16_t(x * 64), 4095, 2048};
        return hsl12_to_rgb(t);
    });
    const std::vector<uint32_t> before = canvas_of(p);
    play("adjust_selected_colors using 1 h 0.25 s 0 v 0 hf 0.2 he 0.1 sf 1 se 0.5 vf 1 ve 0.5 red 0 green 0 "
         "blue 255\n");
    const std::vector<uint32_t> after = canvas_of(p);
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        hsl12_triple t{};
        rgb_to_hsl12(before[i], &t);
        const int d = std::min<int>(t.hue, 4096 - t.hue);
        if (d > 900) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
        changed += after[i] != before[i];
    }
    EXPECT_GT(changed, 0);
}

TEST_F(shell_colour_effects, OverlayDyeScreenAndVideoLegalPlayedOverAPicture) {
    picture* p = open(32, 8);
    // Overlay at opacity 0 in cover changes nothing; uniform at 1.0 gives the colour.
    const std::vector<uint32_t> before = canvas_of(p);
    play("color_overlay opacity 0 using 1 model 1\n");
    EXPECT_EQ(canvas_of(p), before);
    play("color_overlay opacity 1 using 1 model 1\n");
    for (uint32_t v : canvas_of(p)) {
        ASSERT_LE(std::abs(int((v >> 16) & 0xFF) - 0x20), 1);
        ASSERT_LE(std::abs(int(v & 0xFF) - 0xC0), 1);
    }
    // The luminance as source leaves black black.
    fill(p, [](int x, int) { return x < 16 ? 0x55000000u : 0x00808080u; });
    play("color_overlay opacity 1 using 4 model 1\n");
    EXPECT_EQ(canvas_of(p)[0], 0x55000000u);
    EXPECT_NE(canvas_of(p)[20], 0x00808080u);
    // A negative opacity from a binary record acts as its magnitude in the density model.
    fill(p, pattern);
    play("color_overlay opacity 0.5 using 1 model 0\n");
    const std::vector<uint32_t> positive = canvas_of(p);
    fill(p, pattern);
    color_overlay_state() = color_overlay_settings{-0.5, 1, 0};
    color_overlay_dialog(1);
    EXPECT_EQ(canvas_of(p), positive);
    // Dye concentration 0 gives white, the top byte kept.
    fill(p, pattern);
    play("adjust_dye_concentration maximum 0 minimum 0 using 1\n");
    const std::vector<uint32_t> dyed = canvas_of(p);
    for (size_t i = 0; i < dyed.size(); ++i) ASSERT_EQ(dyed[i], (before[i] & 0xFF000000u) | 0xFFFFFFu);
    // The screen by luminance alone (mask source, empty mask): bright white, dark black.
    fill(p, [](int x, int) { return x < 16 ? 0x00F0F0F0u : 0x00101010u; });
    play("apply_screen using 2 threshold1 0.5 threshold2 0.25 red1 255 green1 255 blue1 255 red2 0 green2 128 "
         "blue2 0 red3 0 green3 0 blue3 0\n");
    EXPECT_EQ(canvas_of(p)[0], 0x00FFFFFFu);
    EXPECT_EQ(canvas_of(p)[20], 0x00000000u);
    // Video legal: greys stay, saturated red darkens.
    fill(p, [](int x, int) { return x < 16 ? 0x11FF0000u : 0x22777777u; });
    play("enforce_video_legal system 1\n");
    EXPECT_LT((canvas_of(p)[0] >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ(canvas_of(p)[0] >> 24, 0x11u);
    EXPECT_EQ(canvas_of(p)[20], 0x22777777u);
}

TEST_F(shell_colour_effects, RecordsSurviveCompilePrintCompileAndBadLinesAreRefused) {
    const std::string text =
        "color_mask hf 0.2 he 1.0 sf 1.0 se 0.5 vf 1.0 ve 0.5 red 10 green 20 blue 30 inv 1\n"
        "adjust_colors using 2 h 0.25 s -0.5 v 0.75\n"
        "adjust_selected_colors using 1 h 0.1 s 0.2 v -0.3 hf 0.2 he 0.1 sf 1 se 0.5 vf 1 ve 0.5 red 1 green 2 "
        "blue 3\n"
        "color_overlay opacity 0.75 using 3 model 1\n"
        "adjust_dye_concentration maximum 2.5 minimum 0.25 using 4\n"
        "apply_screen using 3 threshold1 1.5 threshold2 0.8 red1 255 green1 255 blue1 255 red2 0 green2 128 blue2 0 "
        "red3 0 green3 0 blue3 0\n"
        "enforce_video_legal system 2\n";
    bool ok = false;
    const auto bytes = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    struct {
        uint16_t id;
        size_t length;
    } lengths[] = {{109, 38}, {110, 22}, {111, 50}, {18, 24}, {17, 34}, {15, 46}, {66, 10}};
    for (const auto& l : lengths) {
        const auto r = test_support::records_with_id(bytes, l.id);
        ASSERT_EQ(r.size(), 1u) << l.id;
        EXPECT_EQ(r[0].size(), l.length) << l.id;
    }
    const std::string printed = test_support::print_script_records(bytes);
    EXPECT_EQ(test_support::compile_script_text(printed, &ok), bytes) << printed;
    expect_refused({{"color_overlay opacity -0.5 using 1 model 0", 15},
                    {"enforce_video_legal system 3", 16},
                    {"color_mask hf 1.5 he 1 sf 1 se 1 vf 1 ve 1 red 0 green 0 blue 0 inv 0", 16}});
}

TEST_F(shell_colour_effects, CommandPeriodDuringThePassOrTheUndoSavingLeavesNoTrace) {
    cancelled_play_leaves_no_trace(
        "adjust_colors using 1 h 0.25 s 0 v 0\ncolor_overlay opacity 0.5 using 1 model 1\n"
        "adjust_dye_concentration maximum 2 minimum 0.5 using 1\nenforce_video_legal system 1\n");
    EXPECT_TRUE(recorded(adjust_colors_command_id).empty());
    EXPECT_TRUE(recorded(color_overlay_command_id).empty());
}

}  // namespace

namespace {

class shell_colour_previews : public colour_effects_fixture {};

// The preview frame shows the pass: the colour mask's result tinted by the mask colour where
// it selects, the overlay's result as it is.
TEST_F(shell_colour_previews, ThePreviewShowsThePassAndTheColourMaskTinted) {
    for (int16_t menu : {164, 170}) {
        SCOPED_TRACE(menu);
        picture* p = open(30, 20);
        color_overlay_state() = color_overlay_settings{1.0, 1, 1};
        std::vector<uint32_t> shown;
        then([&] {
            const preview_state& s = preview();
            ASSERT_NE(s.display, nullptr);
            for (int16_t y = 0; y < 20; ++y)
                for (int16_t x = 0; x < 30; ++x)
                    shown.push_back(reinterpret_cast<const uint32_t*>(
                        (*s.display)->baseAddr + y * ((*s.display)->rowBytes & 0x3FFF))[x]);
            ui_test::special_key(host::kQtKeyReturn);
        });
        do_menu_command(pack_menu_choice(menu, menu == 164 ? 2 : 4), 0);
        ASSERT_EQ(shown.size(), 600u);
        const std::vector<uint32_t> applied = canvas_of(p);
        for (size_t i = 0; i < applied.size(); ++i) {
            const uint32_t a = applied[i];
            const uint32_t want =
                menu == 164 ? blend_rgb_dithered(a, mask_color(), uint16_t((255 - (a >> 24)) * 257)) : a;
            ASSERT_EQ(shown[i] & 0xFFFFFF, want & 0xFFFFFF) << i;
        }
        ASSERT_TRUE(close_document_window());
    }
}

}  // namespace

namespace {

class shell_screen_swatches : public colour_effects_fixture {};

// A click on a swatch asks the colour picker; its answer is the colour, Cancel puts it back.
TEST_F(shell_screen_swatches, ASwatchTakesThePickersColourAndCancelPutsItBack) {
    picture* p = open(20, 10);
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        ui_test::answer_colour_picker(true, RGBColor{0xFFFF, 0, 0x8080});
        then([] {
            SetPort(FrontWindow());
            Point g{28, 260};  // inside the second swatch (item 5)
            LocalToGlobal(&g);
            ui_test::click(g);
        });
        then([ok] { ui_test::special_key(ok ? host::kQtKeyReturn : host::kQtKeyEscape); });
        do_menu_command(pack_menu_choice(170, 2), 0);
        EXPECT_EQ(screen_state().colors[1], ok ? 0xFF0080u : 0x008000u);
    }
    const auto r = recorded(apply_screen_command_id);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ((std::vector<uint8_t>(r[0].begin() + 12, r[0].begin() + 16)), (std::vector<uint8_t>{0, 0xFF, 0, 0x80}));
    (void)p;
}

}  // namespace
