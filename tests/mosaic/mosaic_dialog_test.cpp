// Canvas > Make Mosaic driven as a user would: the mosaic it starts and its undo, laying by
// hand with the modifier presses, the keys, the command pop-up, the grout swatch, selecting
// connected tiles, the space bar and File > Quit refused while the dialog is up, and the
// outlines a scroll draws at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/random.h"
#include "brush/stroke/tablet_sampling.h"
#include "brush/variant/brush_variant.h"
#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "mosaic/mosaic_dialog.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_records.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_render.h"
#include "mosaic_document_fixture.h"
#include "mosaic_fixture.h"
#include "picture/display/document_pictures.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "palette/dialog_slider.h"
#include "platform/core/rects.h"
#include "platform/dialogs/standard_file.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/testing/test_interface.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/selection_setup.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/quit.h"
#include "shell/script_document_fixture.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"

using mosaic_test::hand_drag;
using mosaic_test::lay_text;
using mosaic_test::tile_text;

namespace {

constexpr uint8_t space_code = 0x31;

class mosaic_dialog_test : public mosaic_document_fixture {
protected:
    void SetUp() override {
        mosaic_document_fixture::SetUp();
        reset_mosaic_dialog();
        init_color_range_tables();
        random_set_state(777);
        tile_settings& s = mosaic().settings;
        s.random_cut = s.random_width = s.random_length = s.random_grout = 0;
        method_block& m = current_method();  // colours laid and recoloured exactly
        saved_method = m;
        m.hue_variability = m.saturation_variability = m.value_variability = 0;
    }
    void TearDown() override {
        menus::set_popup_handler(nullptr);
        set_alert_dialogs(false);
        events::set_key_state(space_code, false);
        reset_mosaic_dialog();
        reset_current_colors();
        current_method() = saved_method;
        mosaic_document_fixture::TearDown();
    }
    static std::vector<mosaic_tile*> tiles_of(picture* p) {
        std::vector<mosaic_tile*> out;
        for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) out.push_back(as_tile(n));
        return out;
    }
    static size_t undo_depth(picture* p) {
        size_t n = 0;
        for (list_node* r = p->undo_list.next; r && r != &p->undo_list; r = r->next) ++n;
        return n;
    }
    // The screen point of picture pixel (x, y).
    static Point global_of(picture* p, int16_t x, int16_t y) {
        Point local{};
        image_to_window_pt(p, Point{y, x}, &local);
        SetPort(p->port);
        LocalToGlobal(&local);
        return local;
    }
    method_block saved_method{};
    static void then(std::function<void()> step) { dialogs::queue_modal_idle_action(std::move(step)); }
    // Canvas > Make Mosaic; the steps queued before run inside it, then Return closes it.
    static void make_mosaic() {
        then([] { ui_test::special_key(host::kQtKeyReturn); });
        do_menu_command(pack_menu_choice(174, 4), 0);
    }
    static std::string count_text() {
        Str255 t{};
        get_item_text(FrontWindow(), 14, t);
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    }
    // A tile list laid by a played record, over black grout.
    void lay_squares(std::initializer_list<std::string> tiles) {
        play("init_mosaic grout_color red 0 green 0 blue 0\n");
        play(lay_text(tiles));
    }
    static void choose_command(int16_t item) {
        menus::set_popup_handler([item](int16_t id, Point, int16_t) { return (int32_t(id) << 16) | item; });
        click_item(11);
    }
};

TEST_F(mosaic_dialog_test, make_mosaic_starts_a_light_grey_mosaic_that_undo_takes_back) {
    picture* p = open(60, 40);
    const Rect half{0, 0, 40, 30};
    fill_picture_rect(p, &half, 0xC81E0A, false, false);
    const std::vector<uint32_t> before = test_support::canvas_pixels(p);
    const size_t depth = undo_depth(p);
    adjust_menus();
    EXPECT_TRUE(menu_item_has_command(174, 4));
    EXPECT_TRUE((**GetMHandle(174)).enableFlags & (1 << 4));
    bool up = false;
    then([&] { up = mosaic_dialog_up(); });
    make_mosaic();
    EXPECT_TRUE(up);
    EXPECT_FALSE(mosaic_dialog_up());
    for (uint32_t px : test_support::canvas_pixels(p)) ASSERT_EQ(px, 0xFFC0C0C0u);
    EXPECT_EQ(undo_depth(p), depth + 1);
    EXPECT_EQ(newest_undo_record(p)->kind, 30);
    EXPECT_EQ(recorded(id_init_mosaic).size(), 1u);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(test_support::canvas_pixels(p), before);
}

// A palette where the dialog would open (over its Done button): the dialog opens clear of it.
TEST_F(mosaic_dialog_test, the_dialog_opens_clear_of_a_palette_over_its_place) {
    open(60, 40);
    const Rect over_done{330, 360, 390, 470};  // over Done (bottom right) of the dialog centred
    const unsigned char title[] = {0};
    WindowPtr palette = NewCWindow(nullptr, &over_done, title, true, floatProc, reinterpret_cast<WindowPtr>(-1),
                                   false, 0);
    ASSERT_NE(palette, nullptr);
    Rect dialog{}, covered{};
    bool meets = true;
    then([&] {
        WindowPeek d = peek(FrontNonFloatingWindow());
        dialog = (*d->strucRgn)->rgnBBox;
        covered = (*peek(palette)->strucRgn)->rgnBBox;
        Rect meet;
        meets = SectRect(&dialog, &covered, &meet);
    });
    make_mosaic();
    DisposeWindow(palette);
    EXPECT_FALSE(meets) << dialog.top << " " << dialog.left << " " << dialog.bottom << " " << dialog.right;
}

TEST_F(mosaic_dialog_test, a_cancelled_start_leaves_the_picture_as_it_was) {
    picture* p = open(60, 40);
    const std::vector<uint32_t> before = test_support::canvas_pixels(p);
    const size_t depth = undo_depth(p);
    set_command_period_probe([] { return true; });  // Command-period while the canvas is saved
    bool ran = false;
    then([&] { ran = true; });
    do_menu_command(pack_menu_choice(174, 4), 0);
    set_command_period_probe(nullptr);
    set_user_abort(0);
    EXPECT_FALSE(ran);  // the dialog closed at once
    EXPECT_FALSE(mosaic_dialog_up());
    EXPECT_EQ(test_support::canvas_pixels(p), before);
    EXPECT_EQ(undo_depth(p), depth);
    EXPECT_TRUE(recorded(id_init_mosaic).empty());
    EXPECT_TRUE(list_is_empty(&p->tile_list));
}

TEST_F(mosaic_dialog_test, a_drag_lays_tiles_and_the_modifiers_erase_pick_and_copy) {
    picture* p = open(160, 80);
    current_colors().current_color = 0x3080C0;  // tiles that show on the grout
    init_tablet_sampling(false, 0);
    VBLTask task{};
    task.vblAddr = hand_drag::tick;
    ASSERT_EQ(VInstall(&task), noErr);
    auto drag = [&](int16_t x, int16_t y) {
        then([=] {
            hand_drag::at = global_of(p, x, y);
            hand_drag::steps = 25;
            hand_drag::dh = 4;
            hand_drag::dv = 0;
            ui_test::press(hand_drag::at);
            hand_drag::down = true;
        });
    };
    const std::vector<uint32_t> start = test_support::canvas_pixels(p);
    const size_t records_before = recorded().size();
    drag(20, 40);
    size_t laid = 0, depth = 0;
    std::string shown;
    std::vector<std::string> counts;
    then([&] {
        laid = tile_count(p);
        shown = count_text();
        depth = undo_depth(p);
        ui_test::key('z', cmdKey);
    });
    then([&] {
        counts.push_back(count_text());
        ui_test::key('y', cmdKey);
    });
    then([&] { counts.push_back(count_text()); });
    make_mosaic();
    VRemove(&task);
    reset_tablet_sampling();
    ASSERT_GT(laid, 5u);
    EXPECT_EQ(shown, std::to_string(laid));
    EXPECT_EQ(counts, (std::vector<std::string>{"0", std::to_string(laid)}));  // undone, redone
    EXPECT_EQ(recorded(id_lay_tiles).size(), 1u);
    EXPECT_EQ(newest_undo_record(p)->kind, 27);
    EXPECT_EQ(depth, 2u);  // the start and the stroke

    // The recording played into a copy of the starting picture.
    const bytes all = recorded();
    const bytes made(all.begin() + long(records_before), all.end());
    const std::vector<uint32_t> canvas = test_support::canvas_pixels(p);
    picture* copy = open(160, 80);
    ASSERT_EQ(test_support::canvas_pixels(copy), start);
    test_support::play_script_bytes(made);
    EXPECT_EQ(tile_count(copy), laid);
    EXPECT_EQ(test_support::canvas_pixels(copy), canvas);
}

// On a white picture with the start-up colour (black), the first tiles laid show on the grout;
// a grout chosen with the swatch is the one the next mosaic starts with.
TEST_F(mosaic_dialog_test, the_first_tiles_show_and_a_chosen_grout_starts_the_next_mosaic) {
    picture* p = open(160, 80);
    ASSERT_EQ(current_colors().current_color & 0xFFFFFF, 0u);
    init_tablet_sampling(false, 0);
    VBLTask task{};
    task.vblAddr = hand_drag::tick;
    ASSERT_EQ(VInstall(&task), noErr);
    then([&] {
        hand_drag::at = global_of(p, 20, 40);
        hand_drag::steps = 25;
        hand_drag::dh = 4;
        hand_drag::dv = 0;
        ui_test::press(hand_drag::at);
        hand_drag::down = true;
    });
    std::vector<uint32_t> laid;
    then([&] {
        laid = test_support::canvas_pixels(p);
        ui_test::answer_colour_picker(true, RGBColor{0x1200, 0x3400, 0x5600});
        click_item(10);
    });
    make_mosaic();
    VRemove(&task);
    reset_tablet_sampling();
    ASSERT_GT(tile_count(p), 5u);
    size_t tile_pixels = 0, grout_pixels = 0;
    for (uint32_t px : laid) {
        tile_pixels += (px & 0xFFFFFF) == 0;
        grout_pixels += (px & 0xFFFFFF) == 0xC0C0C0;
    }
    EXPECT_GT(tile_pixels, 100u);
    EXPECT_GT(grout_pixels, 100u);

    picture* next = open(40, 30);
    make_mosaic();
    for (uint32_t px : test_support::canvas_pixels(next)) ASSERT_EQ(px & 0xFFFFFF, 0x123456u);
}

TEST_F(mosaic_dialog_test, presses_with_shift_command_and_option_and_a_zero_width) {
    picture* p = open(100, 40);
    lay_squares({tile_text(10, 10, 10, 255), tile_text(40, 10, 10, 90)});
    ASSERT_EQ(tile_count(p), 2u);
    // The second tile's style: other settings than the sliders show.
    tile_style* style = find_style_in(p, as_tile(p->tile_list.prev)->style);
    ASSERT_NE(style, nullptr);
    style->width = 7 << 16;
    style->grout = 5 << 16;
    mosaic().settings.width = 0;  // a plain drag lays nothing
    current_colors().current_color = 0x00FF00;
    const size_t lays = recorded(id_lay_tiles).size();
    init_tablet_sampling(false, 0);
    then([&] { ui_test::click(global_of(p, 60, 15)); });                // plain, width 0
    then([&] { ui_test::click(global_of(p, 45, 15), cmdKey); });        // picks the second tile's colour
    then([&] { ui_test::click(global_of(p, 45, 15), optionKey); });     // its settings
    then([&] { ui_test::click(global_of(p, 15, 15), shiftKey); });      // erases the first
    make_mosaic();
    reset_tablet_sampling();
    EXPECT_EQ(recorded(id_lay_tiles).size(), lays);
    EXPECT_EQ(current_colors().current_color, 0x5A0000u);
    EXPECT_EQ(mosaic().settings.width, 7 << 16);
    EXPECT_EQ(mosaic().settings.grout, 5 << 16);
    ASSERT_EQ(tile_count(p), 1u);
    EXPECT_EQ(as_tile(p->tile_list.next)->color, 0x5A0000u);
    EXPECT_EQ(recorded(id_erase_tiles).size(), 1u);
}

TEST_F(mosaic_dialog_test, keys_recolour_undo_redo_and_a_held_press_darkens_step_by_step) {
    picture* p = open(100, 40);
    lay_squares({tile_text(10, 10, 10, 200), tile_text(40, 10, 10, 200), tile_text(70, 10, 10, 200)});
    current_colors().current_color = 0x0000FF;
    const size_t depth = undo_depth(p);
    then([] { ui_test::type("ac"); });
    then([] { ui_test::key('z', cmdKey); });  // the recolouring undone
    then([&] {
        for (mosaic_tile* t : tiles_of(p)) EXPECT_EQ(t->color, 0xC80000u);
        ui_test::key('y', cmdKey);
    });
    make_mosaic();
    for (mosaic_tile* t : tiles_of(p)) {
        // The current colour through the colour variation's conversions, spreads 0.
        EXPECT_LE(t->color >> 16, 2u);
        EXPECT_LE((t->color >> 8) & 0xFF, 2u);
        EXPECT_GE(t->color & 0xFF, 253u);
    }
    EXPECT_EQ(undo_depth(p), depth + 1);
    EXPECT_EQ(newest_undo_record(p)->kind, 29);
    EXPECT_EQ(recorded(id_color_tiles).size(), 1u);

    // Recolour mode, method 2 (darken), the button held still on the middle tile.
    mosaic_dialog_settings().recolor_method = 2;
    const uint32_t was = as_tile(p->tile_list.next->next)->color;
    then([] { click_item(8); });
    then([&] {
        const Point at = global_of(p, 45, 15);
        ui_test::press(at);
        ui_test::release_after_polls(at, 6);
    });
    make_mosaic();
    undo_record* r = newest_undo_record(p);
    ASSERT_EQ(r->kind, 29);
    size_t entries = 0;
    for (list_node* e = r->recolor_entries.next; e != &r->recolor_entries; e = e->next) ++entries;
    EXPECT_GE(entries, 3u);
    const uint32_t now = as_tile(p->tile_list.next->next)->color;
    EXPECT_LT(now >> 16, (was >> 16) * 9 / 10 - 2);  // darker than one tenth
    EXPECT_EQ(recorded(id_color_tiles).size(), 2u);
}

TEST_F(mosaic_dialog_test, reset_respect_edge_and_the_edge_tiles_around_closing) {
    picture* p = open(80, 40);
    // Reset: confirmed, the tiles move into one record; Undo brings them back.
    lay_squares({tile_text(10, 10, 10, 200), tile_text(40, 10, 10, 200)});
    mosaic().respect_edge = false;
    set_alert_dialogs(true);
    then([] {
        ui_test::answer_alert(2);
        choose_command(1);
    });
    make_mosaic();
    EXPECT_EQ(tile_count(p), 0u);
    EXPECT_EQ(newest_undo_record(p)->kind, 28);
    EXPECT_EQ(recorded(id_reset_mosaic).size(), 1u);
    for (uint32_t px : test_support::canvas_pixels(p)) ASSERT_EQ(px & 0xFFFFFF, 0u);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(tile_count(p), 2u);

    // Respect edge over a fresh picture: four edge tiles while the dialog is up, which an erase
    // press on the picture's edge leaves alone; closing takes them off again.
    picture* q = open(80, 40);
    size_t while_up = 0;
    then([] { choose_command(6); });
    then([] { click_item(7); });  // erase mode
    then([&] { ui_test::click(global_of(q, 30, 0)); });
    then([&] { while_up = tile_count(q); });
    make_mosaic();
    EXPECT_TRUE(mosaic().respect_edge);
    EXPECT_EQ(while_up, 4u);
    EXPECT_TRUE(recorded(id_erase_tiles).empty());
    EXPECT_EQ(tile_count(q), 0u);
    EXPECT_EQ(recorded(id_respect_edge).size(), 1u);
    // Reopened over the picture without tiles: laid again and recorded.
    then([&] { while_up = tile_count(q); });
    make_mosaic();
    EXPECT_EQ(while_up, 4u);
    EXPECT_EQ(recorded(id_respect_edge).size(), 2u);
    // Over a picture with tiles: a beep and none, recorded all the same.
    play(lay_text({tile_text(10, 10, 10, 200), tile_text(40, 10, 10, 200)}));
    ASSERT_EQ(tile_count(q), 2u);
    const uint32_t beeps = SysBeepCount();
    then([&] { while_up = tile_count(q); });
    make_mosaic();
    EXPECT_EQ(while_up, 2u);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(recorded(id_respect_edge).size(), 3u);
    EXPECT_EQ(tile_count(q), 2u);
}

TEST_F(mosaic_dialog_test, the_grout_swatch_recolours_every_grout_pixel) {
    picture* p = open(60, 30);
    lay_squares({tile_text(10, 10, 10, 200)});
    then([] {
        ui_test::answer_colour_picker(true, RGBColor{0x1200, 0x3400, 0x5600});
        click_item(10);
    });
    make_mosaic();
    EXPECT_EQ(newest_undo_record(p)->kind, 31);
    EXPECT_EQ(p->grout_color & 0xFFFFFF, 0x123456u);
    const std::vector<uint32_t> px = test_support::canvas_pixels(p);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (x < 9 || x > 21 || y < 9 || y > 21) {
                ASSERT_EQ(px[size_t(y * 60 + x)] & 0xFFFFFF, 0x123456u) << x << "," << y;
            }
    EXPECT_EQ(recorded(id_grout_color_change).size(), 1u);
}

TEST_F(mosaic_dialog_test, command_select_takes_the_touching_tiles_of_the_colour_range) {
    picture* p = open(100, 50);
    // A, B and E in a row, their grout squares touching; C of the same red far off; D black
    // touching A.
    lay_squares({tile_text(10, 10, 10, 200), tile_text(24, 10, 10, 200), tile_text(38, 10, 10, 200),
                 tile_text(70, 10, 10, 200), tile_text(10, 24, 10, 0)});
    std::vector<mosaic_tile*> t = tiles_of(p);
    ASSERT_EQ(t.size(), 5u);
    uint32_t a_side = 0, c_side = 0;
    auto shown = [&](int16_t x, int16_t y) {
        SetPort(p->port);
        Point local{};
        image_to_window_pt(p, Point{y, x}, &local);
        return ui_test::window_pixel(p->port, local) & 0xFFFFFF;
    };
    then([] { click_item(9); });
    then([&] { ui_test::click(global_of(p, 15, 15), cmdKey); });
    then([&] {
        a_side = shown(10, 15);
        c_side = shown(70, 15);
    });
    make_mosaic();
    const bool want[5] = {true, true, true, false, false};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ((t[i]->flags & tile_selected) != 0, want[i]) << i;
    EXPECT_EQ(a_side, 0xFF0000u);
    EXPECT_NE(c_side, 0xFF0000u);
}

TEST_F(mosaic_dialog_test, quit_is_refused_and_the_space_bar_scrolls_and_zooms) {
    picture* p = open(300, 200);
    static bool quit_answer = true;
    set_quit_handler([] { return quit_answer = do_quit(); });
    document_window_record* r = document_record(p->port);
    ASSERT_NE(r, nullptr);
    const int32_t h_before = r->view.h_pos, v_before = r->view.v_pos;
    const int16_t zoom_before = p->zoom;
    int32_t h_after = 0;
    then([] { ui_test::choose_menu(186, 24); });
    then([&] {
        events::set_key_state(space_code, true);
        const Point a = global_of(p, 50, 50);
        ui_test::press(a);
        ui_test::move(Point{a.v, int16_t(a.h - 30)});
        ui_test::release(Point{a.v, int16_t(a.h - 30)});
    });
    then([&] {
        h_after = r->view.h_pos;
        ui_test::click(global_of(p, 50, 50), cmdKey);
    });
    then([] { events::set_key_state(space_code, false); });
    make_mosaic();
    set_quit_handler(nullptr);
    EXPECT_FALSE(quit_answer);
    EXPECT_EQ(r->view.v_pos, v_before);
    EXPECT_EQ(h_after, h_before + 30);
    EXPECT_EQ(p->zoom, zoom_before + 1);
}

TEST_F(mosaic_dialog_test, the_command_items_pop_ups_and_what_the_dialog_remembers) {
    picture* p = open(80, 40);
    lay_squares({tile_text(10, 10, 10, 200), tile_text(40, 10, 10, 100)});
    const size_t rerenders = recorded(id_rerender_mosaic).size();
    struct row {
        int16_t item;
        uint16_t id;  // the record it writes, 0 none
    } rows[] = {{2, id_rerender_mosaic}, {3, id_render_tiles_into_mask}, {5, 0}};
    for (const row& r : rows) then([=] { choose_command(r.item); });
    make_mosaic();
    EXPECT_EQ(recorded(id_rerender_mosaic).size(), rerenders + 1);
    EXPECT_EQ(recorded(id_render_tiles_into_mask).size(), 1u);
    EXPECT_TRUE(p->mask_changed);
    EXPECT_TRUE(mosaic().pointed_start);

    // Lay mode stays; the set pop-up shows the randomness on the sliders, whose tracks set
    // the settings; the method pop-up is for recolour mode only; the dialog comes back where
    // it was moved; the tracing paper needs a clone source.
    Fixed* first_bound = nullptr;
    int16_t method_enabled_in_lay = -1, method_enabled_in_recolour = -1;
    then([&] {
        menus::set_popup_handler([](int16_t id, Point, int16_t) { return (int32_t(id) << 16) | 2; });
        click_item(13);
    });
    then([&] {
        first_bound = dialog_slider_list() ? dialog_slider_list()->bound : nullptr;
        method_enabled_in_lay = find_dialog_popup(FrontWindow(), 16)->enabled;
        click_item(8);
    });
    then([&] {
        method_enabled_in_recolour = find_dialog_popup(FrontWindow(), 16)->enabled;
        menus::set_popup_handler([](int16_t id, Point, int16_t) { return (int32_t(id) << 16) | 3; });
        click_item(16);
    });
    then([] { click_item(15); });
    then([] { MoveWindow(FrontWindow(), 20, 240, false); });
    make_mosaic();
    EXPECT_EQ(first_bound, &mosaic().settings.random_length);
    EXPECT_EQ(method_enabled_in_lay, 0);
    EXPECT_EQ(method_enabled_in_recolour, 1);
    EXPECT_EQ(mosaic_dialog_settings().recolor_method, 3);
    EXPECT_EQ(mosaic_dialog_settings().mode, 3);
    EXPECT_EQ(mosaic_dialog_settings().slider_set, 2);
    EXPECT_FALSE(display_flags().tracing_view);

    Point corner{};
    Fixed random_grout = -1;
    then([&] {
        SetPort(FrontWindow());
        LocalToGlobal(&corner);
        // A press at the left end of the fourth slider's track: its setting goes to 0.
        const Rect box = dialog_item_box(FrontWindow(), 5);
        Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 1)};
        for (dialog_slider* s = dialog_slider_list(); s; s = s->next)
            if (s->bound == &mosaic().settings.random_grout) at.h = int16_t(s->track.left + 1);
        LocalToGlobal(&at);
        ui_test::click(at);
    });
    then([&] { random_grout = mosaic().settings.random_grout; });
    make_mosaic();
    EXPECT_EQ(corner.h, 20);
    EXPECT_EQ(corner.v, 240);
    EXPECT_LT(random_grout, 0x5000);
}

TEST_F(mosaic_dialog_test, keys_show_outlines_deselect_tint_and_vary) {
    picture* p = open(80, 40);
    lay_squares({tile_text(10, 10, 10, 200), tile_text(40, 10, 10, 100)});
    current_colors().current_color = 0x0000FF;
    current_method().hue_variability = 0x2000;
    uint32_t plain = 0, outlined = 0, again = 0;
    auto at_edge = [&] {
        SetPort(p->port);
        Point local{};
        image_to_window_pt(p, Point{15, 10}, &local);
        return ui_test::window_pixel(p->port, local);
    };
    then([&] {
        plain = at_edge();
        ui_test::key('#');
    });
    then([&] {
        outlined = at_edge();
        ui_test::key('#');
    });
    then([&] {
        again = at_edge();
        ui_test::type("at");  // one tenth toward blue
    });
    then([] { ui_test::type("v"); });
    then([] { ui_test::key('d'); });
    make_mosaic();
    EXPECT_NE(outlined, plain);
    EXPECT_EQ(again, plain);
    EXPECT_EQ(recorded(id_color_tiles).size(), 2u);
    for (mosaic_tile* t : tiles_of(p)) EXPECT_EQ(t->flags & tile_selected, 0);
    // Tinted toward blue, then varied: blue came in.
    const std::vector<mosaic_tile*> t = tiles_of(p);
    EXPECT_GT(t[0]->color & 0xFF, 0u);
    EXPECT_GT(t[1]->color & 0xFF, 0u);
}

// A press on the scroll bar's arrow draws what it uncovers at once, before any update event:
// the selected tiles' red outlines come with it.
TEST_F(mosaic_dialog_test, a_scroll_draws_the_selected_outlines_it_uncovers) {
    picture* p = open(900, 60);
    std::string body;
    int n = 0;
    for (int x = 10; x < 890; x += 20, ++n) body += tile_text(x, 20, 10, 200);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    play("lay_tiles tiles " + std::to_string(n) + " length " + std::to_string(12 + 104 * n) + "\n" + body +
         "end_lay_tiles\n");
    for (mosaic_tile* t : tiles_of(p)) t->flags |= tile_selected;
    WindowPtr w = p->port;
    SetPort(w);
    InvalRect(&w->portRect);
    run_updates();
    document_window_record* r = document_record(w);
    const int32_t h_before = r->view.h_pos;
    const Rect c = w->portRect;
    for (int i = 0; i < 6; ++i) {
        Point arrow{int16_t(c.bottom - 8), int16_t(c.right - 20)};
        SetPort(w);
        LocalToGlobal(&arrow);
        ui_test::press(arrow);
        ui_test::release(arrow);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        GetNextEvent(mUpMask, &e);
    }
    const int32_t strip = r->view.h_pos - h_before;
    ASSERT_GT(strip, 20);
    const int32_t right = c.right - 15;
    int looked = 0, reds = 0;
    for (int x = 10; x < 890; x += 20) {
        Point local{};
        image_to_window_pt(p, Point{25, int16_t(x)}, &local);
        if (local.h < right - strip || local.h >= right - 1) continue;
        ++looked;
        reds += (ui_test::window_pixel(w, local) & 0xFFFFFF) == 0xFF0000u;
    }
    EXPECT_GT(looked, 0);
    EXPECT_EQ(reds, looked);
}

// Pop-up items 8 and 9 over a frisket selection: tiles along its outline, or rings inside
// it; the count follows. "$" shows the grout outlines and takes them off again.
TEST_F(mosaic_dialog_test, the_selection_commands_and_the_grout_outlines_key) {
    auto selected_picture = [&] {
        picture* p = open(80, 60);
        const FixedPoint pts[4] = {{10 << 16, 10 << 16}, {70 << 16, 10 << 16}, {70 << 16, 50 << 16}, {10 << 16, 50 << 16}};
        frisket* f = new_polygon_frisket(pts, 4, frisket_selected | frisket_in_mask);
        EXPECT_NE(f, nullptr);
        if (f) list_insert(p->frisket_list.prev, &f->links);
        p->frisket_display_mode = 2;  // shown as outlines: the friskets are the selection
        return p;
    };
    picture* p = selected_picture();
    size_t along = 0;
    std::string along_shown;
    uint64_t plain = 0, outlined = 0, again = 0;
    auto window_sum = [&] {
        uint64_t sum = 0;
        for (int16_t y = 0; y < 60; ++y)
            for (int16_t x = 0; x < 80; ++x) {
                Point local{};
                image_to_window_pt(p, Point{y, x}, &local);
                sum = sum * 31 + ui_test::window_pixel(p->port, local);
            }
        return sum;
    };
    then([] { choose_command(8); });
    then([&] {
        along = tile_count(p);
        along_shown = count_text();
        plain = window_sum();
        ui_test::key('$');
    });
    then([&] {
        outlined = window_sum();
        ui_test::key('$');
    });
    then([&] { again = window_sum(); });
    make_mosaic();
    EXPECT_GT(along, 10u);
    EXPECT_EQ(along_shown, std::to_string(along));
    EXPECT_EQ(recorded(id_lay_tiles).size(), 1u);
    EXPECT_NE(outlined, plain);
    EXPECT_EQ(again, plain);

    picture* q = selected_picture();
    std::string filled_shown;
    then([] { choose_command(9); });
    then([&] { filled_shown = count_text(); });
    make_mosaic();
    EXPECT_GT(tile_count(q), 15u);
    EXPECT_EQ(filled_shown, std::to_string(tile_count(q)));
    EXPECT_GT(recorded(id_lay_tiles).size(), 1u);  // a record for each ring that laid tiles
}

// "%" rebuilds the grout outlines that no longer fit the grout width (narrower than the tile,
// or wider than it plus three grout widths) and leaves the canvas, the recording and the undo
// list alone. The squares' grout outlines stand 2 pixels out.
TEST_F(mosaic_dialog_test, the_regrout_key_rebuilds_the_grout_outlines_that_no_longer_fit) {
    struct row {
        Fixed grout;
        bool rebuilt;
    } rows[] = {{2 << 16, false}, {0x8000, true}};
    for (const row& r : rows) {
        picture* p = open(60, 30);
        lay_squares({tile_text(10, 10, 10, 200), tile_text(35, 10, 10, 90)});
        mosaic().settings.grout = r.grout;
        std::vector<tile_outline*> before, after;
        std::vector<uint32_t> canvas;
        size_t records = 0, depth = 0;
        then([&] {
            for (mosaic_tile* t : tiles_of(p)) before.push_back(t->grout);
            canvas = test_support::canvas_pixels(p);
            records = recorded().size();
            depth = undo_depth(p);
            ui_test::key('%');
        });
        then([&] {
            for (mosaic_tile* t : tiles_of(p)) after.push_back(t->grout);
            EXPECT_EQ(test_support::canvas_pixels(p), canvas);
            EXPECT_EQ(recorded().size(), records);
            EXPECT_EQ(undo_depth(p), depth);
        });
        make_mosaic();
        ASSERT_EQ(before.size(), 2u);
        ASSERT_EQ(after.size(), 2u);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(after[i] != before[i], r.rebuilt) << r.grout << " " << i;
        for (mosaic_tile* t : tiles_of(p)) {
            const int64_t ow = int64_t(t->outline->max_x) - t->outline->min_x;
            const int64_t gw = int64_t(t->grout->max_x) - t->grout->min_x;
            EXPECT_GE(gw, ow);
            EXPECT_LE(gw, ow + 3 * int64_t(r.grout));
        }
    }
}

// Item 15 with a clone source of the picture's size: the tracing view comes on with the box
// and the View menu's item 10 checked and the grid paper off; a second press turns it off
// again.
TEST_F(mosaic_dialog_test, the_tracing_paper_box_turns_the_tracing_view_on_and_off) {
    picture* p = open(80, 40);
    picture* source = new_picture(p->height, p->width);  // the same size
    ASSERT_NE(source, nullptr);
    choose_clone_source(source, true);
    display_flags().grid_shown = 1;
    struct shown {
        uint8_t flag = 9;
        bool view_on = false;
        int16_t box = -1, mark = -1;
    };
    auto look = [&] {
        shown s;
        s.flag = display_flags().tracing_view;
        s.view_on = display().tracing_view_on;
        s.box = GetCtlValue(reinterpret_cast<ControlHandle>(dialog_item_handle(FrontWindow(), 15)));
        GetItemMark(GetMHandle(174), 10, &s.mark);
        return s;
    };
    shown on, off;
    then([] { click_item(15); });
    then([&] {
        on = look();
        click_item(15);
    });
    then([&] { off = look(); });
    make_mosaic();
    forget_clone_source(source);
    release_picture(source);
    EXPECT_EQ(on.flag, 1);
    EXPECT_TRUE(on.view_on);
    EXPECT_EQ(on.box, 1);
    EXPECT_EQ(on.mark, checkMark);
    EXPECT_EQ(display_flags().grid_shown, 0);
    EXPECT_EQ(off.flag, 0);
    EXPECT_FALSE(off.view_on);
    EXPECT_EQ(off.box, 0);
    EXPECT_EQ(off.mark, 0);
}

}  // namespace
