// Brush looks in the running program: saving one from the sample window, applying it after a
// brush change, the looks list with and without an arrangement, and a look file that fails.
#include "script_road_fixture.h"

#include <fstream>

#include "brush/brush_sample.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "picture/pixelops/quick_pic.h"
#include "brush/variant/brush_variant.h"
#include "script/brush_looks.h"
#include "script/chunks.h"
#include "ui/dialog_drawing.h"
#include "support/script_text.h"
#include "palette/palette_presses.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "script/script_drawers.h"

using namespace startup_test;

namespace {

// Clicks the centre of the item's box: a box with top 10, left 20, bottom 30 and right 60 is hit
// at 20 down and 40 across, then converted to screen coordinates through the dialog's own port.
void click_dialog_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    Point at{int16_t((box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)};
    SetPort(d);
    LocalToGlobal(&at);
    ui_test::click(at);
}

// Runs the program with a look list owned by the test in place of the drawer's, so that slots,
// marks and the current look can be inspected directly.
class shell_brush_looks : public shell_script_road {
protected:
    void SetUp() override {
        shell_script_road::SetUp();
        // A settings file without the shipped looks.
        trim_default_file("Tessaro Settings", [](ResType type, int16_t) {
            return type != four_cc("BLKS") && type != four_cc("BLKC") && type != four_cc("PICT");
        });
        // The settings file is trimmed before this point because the program opens it on starting
        // and uses it as the look file, which the next two checks confirm.
        ASSERT_TRUE(start_program());
        ASSERT_GT(script_library().brush_look_file, 0);
        ASSERT_EQ(script_library().brush_look_file, settings_res_file());
        list.palette = 6;
        list.slot_count = 4;
        list.icons.resize(4);
        // The program now holds a plain pointer to a member of this fixture, so TearDown has to
        // clear it before the fixture goes away.
        brush_looks().looks = &list;
    }
    void TearDown() override {
        free_look_list(&list);
        brush_looks().looks = nullptr;
        shell_script_road::TearDown();
    }
    // The sample window's save item, the look named in dialog 94.
    void save_look_from_sample_window(const char* name) {
        // Three actions are queued before the window opens: press save, type the name and confirm
        // it, then leave the window. The name is kept as a bare pointer and must live until
        // brush_sample_dialog returns; the tests pass literals.
        dialogs::queue_modal_idle_action([] { click_dialog_item(brush_sample().window, 4); });
        dialogs::queue_modal_idle_action([name] {
            ui_test::type(name);
            ui_test::special_key(host::kQtKeyReturn);
        });
        dialogs::queue_modal_idle_action([] { click_dialog_item(brush_sample().window, 5); });
        brush_sample_dialog();
    }
    Handle look_resource(const char (&type)[5], const char* name) {
        Str255 p;
        c_to_pstring(name, p);
        // Get1NamedResource searches only the current resource file, so the look file is made
        // current for the length of this lookup. The result is null if the name is absent, and a
        // handle that is found is the caller's to release.
        res_file_scope use(script_library().brush_look_file, true);
        return Get1NamedResource(four_cc(type), p);
    }
    look_list list;
};

}  // namespace

TEST_F(shell_brush_looks, the_sample_window_saves_the_brush_its_thumbnail_and_its_sample) {
    save_look_from_sample_window("Soft");
    Handle blks = look_resource("BLKS", "Soft");
    Handle pict = look_resource("PICT", "Soft");
    Handle bsdp = look_resource("BSDP", "Soft");
    ASSERT_NE(blks, nullptr);
    ASSERT_NE(pict, nullptr);
    EXPECT_NE(bsdp, nullptr);
    // A PICT starts with a 16-bit size, followed by its frame as big-endian top, left, bottom and
    // right at offsets 2, 4, 6 and 8.
    const auto* b = reinterpret_cast<const uint8_t*>(*pict);
    EXPECT_EQ(be::get16(b + 6) - be::get16(b + 2), 64);  // frame height
    EXPECT_EQ(be::get16(b + 8) - be::get16(b + 4), 65);  // and width
    for (Handle h : {blks, pict, bsdp})
        if (h) ReleaseResource(h);

    // The same name again, replaced through alert 95: one look of the name, a new thumbnail.
    ui_test::answer_alert(1);
    save_look_from_sample_window("Soft");
    // Count1Resources and Get1IndResource work on the current file alone, so the look file stays
    // current for both counts. Their indexes start at 1.
    res_file_scope use(script_library().brush_look_file, false);
    int named = 0, looks = 0;
    for (int16_t i = 1; i <= Count1Resources(four_cc("PICT")); ++i) {
        Str255 n;
        int16_t id = 0;
        OSType type = 0;
        GetResInfo(Get1IndResource(four_cc("PICT"), i), &id, &type, n);
        // The name is a Pascal string: its first byte is the length, 4 for "Soft", and there is no
        // terminator to rely on, so the length is compared before the characters.
        named += n[0] == 4 && std::memcmp(n + 1, "Soft", 4) == 0;
    }
    for (int16_t i = 1; i <= Count1Resources(four_cc("BLKS")); ++i) {
        Str255 n;
        int16_t id = 0;
        OSType type = 0;
        GetResInfo(Get1IndResource(four_cc("BLKS"), i), &id, &type, n);
        looks += n[0] == 4 && std::memcmp(n + 1, "Soft", 4) == 0;
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(looks, 1);
}

TEST_F(shell_brush_looks, applying_a_look_restores_the_brush_loads_its_sample_and_records_the_brush) {
    const pen_block saved = current_pen();
    save_look_from_sample_window("Soft");
    // Both values are moved away from what the look saved, the thinness by a quarter in 16.16, so
    // that equality after applying the look shows they were really restored.
    current_pen().max_size = Fixed(saved.max_size) * 3;
    current_pen().thinness = Fixed(saved.thinness) + 0x4000;
    build_look_list(&list, nullptr, 13);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_TRUE(list.icons[0].shown);
    EXPECT_EQ(list.icons[0].icon, list.items[0]->icon);
    ASSERT_NE(list.items[0]->icon, nullptr);
    // The list holds a reduced icon of 30 rows, not the saved thumbnail, whose frame is 64 high.
    EXPECT_EQ(quick_pic_rows(list.items[0]->icon), 30);

    script_session* recorder = new_script_session(session_kind_memory, 1);
    ASSERT_NE(recorder, nullptr);
    // The session collects commands only once this flag is set, so it is set before the look is
    // applied.
    recorder->flags |= session_recording;
    apply_brush_look(&list, list.items[0]);
    EXPECT_EQ(Fixed(current_pen().max_size), Fixed(saved.max_size));
    EXPECT_EQ(Fixed(current_pen().thinness), Fixed(saved.thinness));
    // The size comes back with the look's sample. It is three times the thumbnail's 64 by 65 in
    // each direction.
    EXPECT_EQ(brush_sample().height, 192);
    EXPECT_EQ(brush_sample().width, 195);
    EXPECT_EQ(list.current, 0);
    std::vector<uint8_t> recorded = test_support::session_bytes(recorder);
    session_finish(recorder);
    dispose_script_session(recorder);
    std::vector<uint16_t> ids;
    // Each record has its id in bytes 0 and 1 and its full length, header included, in bytes 4 to
    // 7, so a record of length 16 at offset 0 puts the next at 16. A length under 8 ends the walk;
    // a zero length would otherwise loop forever.
    for (size_t at = 0; at + 8 <= recorded.size() && be::get32(&recorded[at + 4]) >= 8; at += be::get32(&recorded[at + 4]))
        ids.push_back(be::get16(&recorded[at]));
    // The played look is noted, then the brush state follows from its variant on.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], 47);
    EXPECT_EQ(ids[1], 4);

    // A brush change drops the current look.
    redraw_brush_sample();
    clear_current_look();
    EXPECT_EQ(list.current, -1);
}

TEST_F(shell_brush_looks, an_arrangement_holds_only_when_it_names_each_item_once) {
    for (const char* name : {"One", "Two", "Three"}) {
        Handle pic = make_look_thumbnail();
        ASSERT_NE(pic, nullptr);
        Str255 p;
        c_to_pstring(name, p);
        res_file_scope use(script_library().brush_look_file, true);
        AddResource(pic, four_cc("PICT"), Unique1ID(four_cc("PICT")), p);
        // WriteResource puts the picture into the file before ReleaseResource frees its memory.
        WriteResource(pic);
        ReleaseResource(pic);
    }
    // An entry is an item number counted from 1 and a mark, and its position is the slot. {3,1},
    // {1,0}, {2,0} puts item 3, marked, in slot 0 and items 1 and 2 after it. An arrangement that
    // fails is dropped whole: items keep the order 1, 2, 3 and no slot is marked.
    struct { const char* what; std::vector<look_arrangement_entry> entries; std::vector<uint16_t> slots; int marked; } cases[] = {
        {"item 0", {{0, 0}, {1, 0}, {2, 0}}, {1, 2, 3}, -1},
        {"above n", {{4, 0}, {1, 0}, {2, 0}}, {1, 2, 3}, -1},
        {"twice", {{1, 0}, {1, 0}, {2, 0}}, {1, 2, 3}, -1},
        {"a good one", {{3, 1}, {1, 0}, {2, 0}}, {3, 1, 2}, 0},
    };
    for (const auto& c : cases) {
        build_look_list(&list, &c.entries, 13);
        ASSERT_EQ(list.items.size(), 3u) << c.what;
        for (size_t slot = 0; slot < 3; ++slot) {
            const look_item* in = nullptr;
            // The item is found by its slot field, since its position in the list need not be its
            // place on the palette.
            for (const look_item* i : list.items)
                if (i->slot == int16_t(slot)) in = i;
            ASSERT_NE(in, nullptr) << c.what << slot;
            EXPECT_EQ(in->item, c.slots[slot]) << c.what << slot;
            EXPECT_EQ(list.icons[slot].marked, int(slot) == c.marked) << c.what << slot;
        }
        // There are four slots but three items, so the last slot must stay hidden under each
        // arrangement.
        EXPECT_FALSE(list.icons[3].shown) << c.what;
    }
}

TEST_F(shell_brush_looks, a_file_without_pictures_is_empty_and_an_unreadable_choice_keeps_the_settings_file) {
    ASSERT_EQ(CreateResFileAtPath(dir.file("home") + "/Empty.blk"), noErr);
    Str255 empty;
    c_to_pstring("Empty.blk", empty);
    ASSERT_TRUE(open_brush_look_file(empty, -1));
    build_look_list(&list, nullptr, 13);
    EXPECT_TRUE(list.items.empty());

    // Back to the settings file, then a file that is no resource file at all.
    script_library().brush_look_file = settings_res_file();
    brush_looks().file_name[0] = 0;
    const std::string bad = dir.file("home") + "/Bad.blk";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the dialog hands the file over.
    std::ofstream(bad) << "not a resource file";
    ui_test::answer_file_dialog(bad);
    // The log is emptied so that an alert 117 found below can only come from this attempt.
    alert_log_clear();
    do_choose_look_library();
    EXPECT_EQ(script_library().brush_look_file, settings_res_file());
    EXPECT_EQ(brush_looks().file_name[0], 0);
    bool told = false;
    for (const alert_record& a : alert_log()) told |= a.number == 117;
    EXPECT_TRUE(told);
    ASSERT_FALSE(palette_calls().drawers_opened.empty());
    // The looks drawer is opened again even though the chosen file was refused.
    EXPECT_EQ(palette_calls().drawers_opened.back(), 13);

    // The next look-file dialog starts in that file's folder, whatever folder is current.
    ASSERT_EQ(SetVol(nullptr, kCacheVRefNum), noErr);
    ui_test::answer_file_dialog("");
    do_choose_look_library();
    // Both paths are resolved before comparing, so a symbolic link in the temporary folder's path
    // does not make equal folders look different.
    EXPECT_EQ(resolved_real_path(ui_test::last_file_request().start_folder), resolved_real_path(dir.file("home")));
}

// The looks drawer of the objects palette's scripts state: a saved look shows on its front,
// and a press there applies it and highlights it, again when pressed again; a brush change
// drops the highlight; the front works with the drawer open too.
TEST_F(shell_brush_looks, the_looks_drawer_applies_the_look_pressed) {
    const pen_block saved = current_pen();
    save_look_from_sample_window("Soft");
    drawer_record* d = palette_test::show_state_drawer(6, 5, looks_drawer);
    ASSERT_NE(d, nullptr);
    palette_record* objects = palette_table_entry(6);
    ASSERT_EQ(d->items.size(), 1u);  // saving the look filled it
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->items[0]->text + 1), d->items[0]->text[0]), "Soft");
    palette_object* slot = d->items[0]->bound_button;
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->pictures[0], nullptr);
    EXPECT_EQ(quick_pic_rows(slot->pictures[0]), 30);

    brush_looks().looks = looks_drawer_list();  // the palette's list, as in the program
    // The order of the presses matters: the second relies on the look being highlighted by the
    // first, and the one that opens the drawer comes last because the state check after the loop
    // expects it still open.
    struct {
        const char* what;
        bool dropped;  // a brush change dropped the look first
        bool open;
    } presses[] = {{"the front slot", false, false},
                   {"the same slot again", false, false},
                   {"the slot after the look was dropped", true, false},
                   {"the slot of the open drawer", false, true}};
    for (const auto& c : presses) {
        // The pen size and the sample height are spoiled before each press, so every press has to
        // load the look anew, even when the slot is already highlighted.
        current_pen().max_size = Fixed(saved.max_size) * 3;
        brush_sample().height = 10;
        if (c.dropped) {
            clear_current_look();
            EXPECT_EQ(slot->highlighted, 0) << c.what;
            EXPECT_EQ(looks_drawer_list()->current, -1) << c.what;
        }
        if (c.open) palette_test::press(registries().two_state[looks_drawer_button]);
        palette_test::press(slot);
        EXPECT_EQ(Fixed(current_pen().max_size), Fixed(saved.max_size)) << c.what;
        EXPECT_EQ(brush_sample().height, 192) << c.what;
        EXPECT_EQ(slot->highlighted, 1) << c.what;
        EXPECT_EQ(looks_drawer_list()->current, 0) << c.what;
    }
    EXPECT_EQ(objects->current_state, 5 + drawer_open_state);
    // The open drawer's library button asks for another look file.
    palette_object* library = registries().push_buttons[look_library_button];
    ASSERT_NE(library, nullptr);
    Str255 prompt;
    GetIndString(prompt, 1, 202);
    // The last file request must not carry this prompt yet; otherwise the comparison after the
    // press would pass without the button having asked for anything.
    ASSERT_NE(ui_test::last_file_request().prompt, pstring_to_std(prompt));
    ui_test::answer_file_dialog("");
    palette_test::press(library);
    EXPECT_EQ(ui_test::last_file_request().prompt, pstring_to_std(prompt));
}
