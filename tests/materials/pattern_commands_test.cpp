// Patterns from documents: define pattern through the patterns menu and from scripts.
#include <gtest/gtest.h>

#include "brush/stores/clone_source.h"
#include "floater/layer_tree_fixture.h"
#include "materials/library_items.h"
#include "materials/library_openers.h"
#include "materials/library_store.h"
#include "materials/material_libraries.h"
#include "materials/pattern_commands.h"
#include "palette/dialog_slider.h"
#include "palette/model/palette_records.h"
#include "palette/runtime/palette_tables.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/tile_access.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/file_paths.h"
#include "platform/qt/qt_host.h"
#include "platform/text/strings.h"
#include "selection/selection_document_fixture.h"
#include "ui/alerts.h"
#include "support/script_text.h"

namespace {

using namespace selection_test;

// The tests need an open document to capture from and, for most captures, a pattern library to
// store into. The capture settings outlive a dialog, so they are reset both before and after a
// test.
class pattern_commands : public selection_document_fixture {
protected:
    void SetUp() override {
        selection_document_fixture::SetUp();
        reset_pattern_capture();
    }
    void TearDown() override {
        // The openers hold the store a test opened, and the material libraries may point at a
        // picture a test made. Both are reset before the document fixture is torn down.
        reset_library_openers();
        reset_material_libraries();
        reset_pattern_capture();
        selection_document_fixture::TearDown();
    }
    // The new store becomes the current pattern library, which is where captures go. A failure is
    // reported here and also returned as null, so callers check the result before using it.
    library_store* open_pattern_store() {
        Str255 name;
        c_to_pstring("Patterns.PAT", name);
        EXPECT_TRUE(create_library_store(name, kHomeVRefNum, four_cc("PATL")));
        library_openers().patterns = open_library_store(name, kHomeVRefNum);
        EXPECT_NE(library_openers().patterns, nullptr);
        return library_openers().patterns;
    }
    // The stored item of the name, read back as a floater (null when there is none).
    static picture* stored(library_store* store, const char* text) {
        Str255 name;
        c_to_pstring(text, name);
        attr_address at = find_library_item_address(store, name);
        // A block of -1 means that no item has the name.
        if (at.block == -1) return nullptr;
        cruiser* c = read_library_item(store, false, at, 0, true);
        // The caller frees the picture with free_picture_record. An item that is not a picture
        // comes back as null, like a missing one.
        return c && c->type == cruiser_picture ? as_picture(c) : nullptr;
    }
    static int count_items(library_store* store) {
        // Reading goes on from where the store last stood, so the count has to start with a
        // rewind. Each record comes as a handle of its own, which is disposed of here, and a null
        // handle ends the walk.
        rewind_library_store(store);
        int n = 0;
        OSType type = 0;
        attr_address at{};
        while (Handle h = next_item_record(store, &type, &at)) {
            ++n;
            DisposeHandle(h);
        }
        return n;
    }
};

TEST_F(pattern_commands, CaptureThroughTheMenuPreviewsStoresTheRepeatAndAsksBeforeReplacing) {
    picture* p = open(120, 60);
    library_store* store = open_pattern_store();
    ASSERT_NE(store, nullptr);

    // A 96 x 24 selection previews at 48 x 12; Cancel stores nothing.
    test_support::select_rect(p, Rect{0, 0, 24, 96});
    // A Rect lists top, left, bottom, right, so the selection above is 24 high and 96 wide, and
    // the preview shows it at half size.
    pattern_preview_size seen{};
    // The menu command returns only after its dialog has closed, so the action is queued
    // beforehand and runs while the dialog is open. The preview size has to be read there, before
    // Escape ends it.
    dialogs::queue_modal_idle_action([&] {
        seen = capture_preview_size();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(181, 1), 0);
    EXPECT_EQ(seen.width, 48);
    EXPECT_EQ(seen.height, 12);
    EXPECT_EQ(count_items(store), 0);

    // Type 2 (horizontal shift) at a fraction of 0.25 on a capture 100 wide: offset 25.
    test_support::select_rect(p, Rect{5, 10, 30, 110});
    // The fraction is a remembered setting that the dialog takes up when it opens, so it is set
    // before the command. The selection above covers rows 5 to 29 and columns 10 to 109, hence the
    // stored 100 x 25.
    pattern_capture().fraction = 0.25;
    start_recording();
    dialogs::queue_modal_idle_action([] {
        // Item 5 picks type 2 and Return accepts. No name is typed, so the item is stored as
        // Untitled.
        click_dialog_item(5);
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(181, 1), 0);
    EXPECT_EQ(pattern_capture().type, 2);
    picture* item = stored(store, "Untitled");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->width, 100);
    EXPECT_EQ(item->height, 25);
    EXPECT_EQ(item->wrap_mode, 2);
    EXPECT_EQ(item->wrap_offset, 25);
    uint32_t v = 0;
    read_tile_row(&item->canvas, 3, 4, 1, &v);
    // Row 3, column 4 of the pattern is x 10 + 4 = 14 and y 5 + 3 = 8 in the document; this
    // pattern function takes x first.
    EXPECT_EQ(v, pattern(14, 8));
    free_picture_record(item);
    // The record is 8 bytes long and carries neither the type nor the fraction, which is why
    // playing it depends on the remembered settings.
    const bytes record = recorded_bytes();
    EXPECT_EQ(record.size(), 8u);
    EXPECT_EQ(test_support::print_script_records(record), "capture_pattern\n");

    // The same name again: alert 131, answered 2, stores nothing.
    set_alert_dialogs(true);
    // The alert comes up as a dialog only while alert dialogs are on, and its answer has to be
    // waiting before the command runs.
    ui_test::answer_alert(2);
    dialogs::queue_modal_idle_action([] {
        // Type 1 differs from the stored type 2, so the wrap mode read back below tells whether
        // the item was replaced.
        click_dialog_item(4);  // type 1: no offset
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(181, 1), 0);
    set_alert_dialogs(false);
    ASSERT_FALSE(ui_test::alerts_shown().empty());
    EXPECT_EQ(ui_test::alerts_shown().back().id, 131);
    item = stored(store, "Untitled");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->wrap_mode, 2);
    free_picture_record(item);

    // Played, the capture takes the default name and the remembered settings, no question.
    pattern_capture().type = 1;
    // The stored item changes from mode 2 to mode 1, so playing does replace an item of the same
    // name where the dialog would have asked.
    play("capture_pattern\n");
    item = stored(store, "Untitled");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->wrap_mode, 1);
    EXPECT_EQ(item->wrap_offset, 0);
    free_picture_record(item);
}

TEST_F(pattern_commands, AFloaterIsCapturedWhole) {
    picture* p = open(60, 40);
    layer_test::tree_owner owner{p};
    library_store* store = open_pattern_store();
    ASSERT_NE(store, nullptr);
    // The floater is 30 wide and 12 high, while the selection rectangle set below covers just 2 x
    // 2, so the size of the stored item shows which of the two was taken.
    picture* f = layer_test::floater(5, 6, 30, 12, 0x00336699);
    layer_test::add(&p->node, &f->node);
    set_current_cruiser(p, &f->node);
    test_support::float_rect(p, Rect{8, 8, 10, 10});  // the selection rectangle is not what counts
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(181, 1), 0);
    picture* item = stored(store, "Untitled");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->width, 30);
    EXPECT_EQ(item->height, 12);
    uint32_t v = 0;
    // Row 11, column 29 is the last pixel of a 30 x 12 picture, so the whole floater has arrived.
    read_tile_row(&item->canvas, 11, 29, 1, &v);
    EXPECT_EQ(v & 0xFFFFFF, 0x336699u);
    free_picture_record(item);
}

TEST_F(pattern_commands, ThePreviewRepeatsByTheRule) {
    // Without a dialog the preview is empty: white.
    uint32_t row[3] = {1, 2, 3};
    // The row is filled with 1, 2, 3 beforehand, so white can only have been written by this call.
    read_pattern_preview_row(0, 0, 3, row);
    EXPECT_EQ(row[0], 0xFFFFFFu);
    EXPECT_EQ(row[2], 0xFFFFFFu);
}

TEST_F(pattern_commands, DefinePatternMakesTheDocumentARepeatingAlignedCloneSource) {
    picture* p = open(30, 20);
    // These are left over from an earlier clone source. Defining a pattern has to clear them, or
    // the first dab would start from a shifted place.
    clone_state().clone_offset_h = 7;
    clone_state().clone_offset_v = -3;
    clone_state().further_flags[0] = 1;
    // The pixels are compared afterwards because the command changes just the wrap settings of the
    // document, not its canvas.
    const pixels before = canvas_of(p);
    start_recording();
    do_menu_command(pack_menu_choice(181, 2), 0);
    EXPECT_EQ(clone_state().clone_source, p);
    EXPECT_EQ(clone_state().clone_offset_h, 0);
    EXPECT_EQ(clone_state().clone_offset_v, 0);
    EXPECT_EQ(clone_state().clone_first_dab, 1);
    EXPECT_EQ(clone_state().clone_aligned, 1);
    EXPECT_EQ(clone_state().further_flags[0], 0);
    EXPECT_EQ(p->wrap, 1);
    EXPECT_EQ(p->wrap_mode, 1);
    EXPECT_EQ(canvas_of(p), before);
    const bytes record = recorded_bytes();
    EXPECT_EQ(record.size(), 8u);
    EXPECT_EQ(test_support::print_script_records(record), "define_pattern\n");

    // Played, the same on another document.
    reset_clone_source();
    // The newly opened document becomes the one the command works on, and the first one stays open
    // beside it.
    picture* q = open(10, 10);
    play("define_pattern\n");
    EXPECT_EQ(clone_state().clone_source, q);
    EXPECT_EQ(q->wrap_mode, 1);
}

TEST_F(pattern_commands, PatternOptionsSetTheCurrentPatternsRepeatAndPrintBack) {
    // Without a current pattern nothing is recorded.
    start_recording();
    record_pattern_options();
    EXPECT_TRUE(recorded_bytes().empty());

    // new_picture takes the height first. The two sides differ so that an offset taken from the
    // wrong side shows: a quarter is 25 of the width but 10 of the height.
    picture* pattern = new_picture(40, 100);  // 100 wide, 40 high
    pattern->wrap = 1;
    pattern->wrap_mode = 1;
    material_libraries().library_pattern = pattern;

    const std::string line = "pattern_options pattern_type 1 offset 0.250\n";
    bool ok = false;
    const bytes compiled = test_support::compile_script_text(line, &ok);
    ASSERT_TRUE(ok);
    // This is 6 bytes more than the 8 of a command without settings.
    EXPECT_EQ(compiled.size(), 14u);
    EXPECT_EQ(test_support::print_script_records(compiled), line);
    // The type in the script is one less than the wrap mode, so type 1 gives mode 2. The fraction
    // is kept in 16.16 fixed point, where 0.25 is 0x4000, and the offset is that part of the
    // width: 25 of 100.
    play(line);
    EXPECT_EQ(pattern->wrap_mode, 2);
    EXPECT_EQ(pattern->wrap_offset, 25);
    EXPECT_EQ(material_libraries().pattern_offset_fraction, 0x4000);

    // Recorded back, the same record; mode 3 takes its offset from the height.
    start_recording();
    record_pattern_options();
    EXPECT_EQ(recorded_bytes(), compiled);
    // Type 2 gives mode 3, and half of the height of 40 is 20.
    play("pattern_options pattern_type 2 offset 0.500\n");
    EXPECT_EQ(pattern->wrap_mode, 3);
    EXPECT_EQ(pattern->wrap_offset, 20);

    // Type 0 repeats plainly and clears the fraction.
    play("pattern_options pattern_type 0 offset 0.750\n");
    EXPECT_EQ(pattern->wrap_mode, 1);
    EXPECT_EQ(pattern->wrap_offset, 0);
    EXPECT_EQ(material_libraries().pattern_offset_fraction, 0);

    // The type has to lie between 0 and 2, the offset can't reach 1.5, and nothing may follow it
    // on the line. The three lines break one rule each.
    for (const char* bad : {"pattern_options pattern_type 3 offset 0.250\n",
                            "pattern_options pattern_type 1 offset 1.500\n",
                            "pattern_options pattern_type 1 offset 0.250 more\n"}) {
        test_support::compile_script_text(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
}

// The pattern palette's wrap-mode radio (group 33) sets the repeat, keeps the offset slider (55)
// on the fraction and records the pattern options; a click on its button gets there.
TEST_F(pattern_commands, TheWrapModeRadioSetsTheRepeatAndRecordsIt) {
    // The handlers are looked up in these tables, so they are built before anything is clicked and
    // reset at the end.
    build_palette_tables();
    palette_binding_tables& t = binding_tables();
    ASSERT_NE(t.kind_click[24], nullptr);
    EXPECT_EQ(t.group_value[33](), 1);  // no pattern

    picture* pattern = new_picture(40, 100);  // 100 wide, 40 high
    pattern->wrap = 1;
    pattern->wrap_mode = 1;
    material_libraries().library_pattern = pattern;
    material_libraries().pattern_offset_fraction = 0x4000;
    // The value of the group is the wrap mode less one, so mode 1 selects the first button.
    // Without a pattern it was 1 above.
    EXPECT_EQ(t.group_value[33](), 0);

    palette_record palette;
    radio_group group;
    group.instance = 33;
    palette_object buttons[3];
    for (int16_t i = 0; i < 3; ++i) {
        buttons[i].kind = 24;
        buttons[i].choice = i;
        buttons[i].group = &group;
        buttons[i].palette = &palette;
        // The rectangle is wide enough to hold any point a click is likely to have, so the event
        // below can leave its position at zero.
        buttons[i].rect = buttons[i].extent = Rect{-32000, -32000, 32000, 32000};
    }
    // The group starts on the button that matches mode 1, so the first click on button 1 is a real
    // change.
    group.chosen_button = &buttons[0];
    group.chosen_index = 0;
    // The click goes through the table entry for kind 24, the same path a palette's own button
    // takes.
    auto click = [&](int i) {
        EventRecord e{};
        e.what = mouseDown;
        return t.kind_click[24](&buttons[i], &e);
    };

    // Brick rows: the offset from the fraction of the width, recorded as type 1.
    start_recording();
    ASSERT_TRUE(click(1));
    EXPECT_EQ(pattern->wrap_mode, 2);
    EXPECT_EQ(pattern->wrap_offset, 25);
    // The pattern is marked as modified because its repeat has changed.
    EXPECT_EQ(pattern->modified, 1);
    EXPECT_EQ(t.group_value[33](), 1);
    EXPECT_EQ(test_support::print_script_records(recorded_bytes()),
              "pattern_options pattern_type 1 offset 0.250\n");

    // The offset slider moved to a half: half the width.
    dialog_slider slider{};
    t.slider_bind[55](&slider);
    // The slider is bound to the address of the fraction itself. Moving it writes there directly,
    // and the change handler then works out the offset again.
    ASSERT_EQ(slider.bound, &material_libraries().pattern_offset_fraction);
    *slider.bound = 0x8000;
    // 0x8000 is a half in fixed point, so the offset becomes 50 of the width of 100.
    t.slider_change[55]();
    EXPECT_EQ(pattern->wrap_offset, 50);

    // Brick columns take the height; the plain repeat clears the fraction.
    start_recording();
    ASSERT_TRUE(click(2));
    EXPECT_EQ(pattern->wrap_mode, 3);
    EXPECT_EQ(pattern->wrap_offset, 20);
    ASSERT_TRUE(click(0));
    EXPECT_EQ(pattern->wrap_mode, 1);
    EXPECT_EQ(pattern->wrap_offset, 0);
    EXPECT_EQ(material_libraries().pattern_offset_fraction, 0);
    // Both clicks fall into one recording, in their order. The slider moved before it started, yet
    // its half appears in the first record because the click reads the current fraction.
    EXPECT_EQ(test_support::print_script_records(recorded_bytes()),
              "pattern_options pattern_type 2 offset 0.500\npattern_options pattern_type 0 offset 0.000\n");
    reset_palette_tables();
}

}  // namespace
