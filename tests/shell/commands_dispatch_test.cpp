// Menu dispatch and menu enabling over the application's own menus.
#include "colour/current_colors.h"
#include <gtest/gtest.h>

#include "plugin/plugin_host.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/files/file_manager.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "script/playback.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "ui/current_document.h"
#include "shell/windows/window_objects.h"
#include "support/temp_dir.h"

namespace {

const std::vector<int16_t> bar = {1, 186, 187, 167, 174, 15, 184, 185};
const std::vector<int16_t> hierarchical = {192, 163, 164, 189, 168, 169, 170, 171, 172, 173, 139, 138,
                                140, 137, 133, 23,  24,  178, 17,  18,  19,  181, 20,  22,
                                25,  26,  27,  28,  29,  30,  31,  32,  134, 135};

int quits = 0;
bool count_quit() {
    ++quits;
    return true;
}

class menu_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        std::string folder = env ? env : TESSARO_BUILD_DIR;
        SetProgramFolders(dir.file("home"), folder, dir.file("cache"));
        InitMenus();
        int16_t app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        UseResFile(app);
        for (int16_t id : bar) InsertMenu(GetMenu(id), 0);
        for (int16_t id : hierarchical) InsertMenu(GetMenu(id), hierMenu);
        reset_menu_dispatch();
        reset_menu_enabling();
        reset_playback();
        reset_window_objects();
        current_picture = nullptr;
        quits = 0;
    }
    void TearDown() override {
        set_quit_handler(nullptr);
        current_picture = nullptr;
        reset_menu_dispatch();
        reset_menu_enabling();
        InitMenus();
        ResetResourceManager();
        ForgetProgramFolders();
    }
    static std::string text(int16_t menu, int16_t item) {
        menus::MenuView v;
        if (!menus::view(menu, &v) || item < 1 || size_t(item) > v.items.size()) return "?";
        return v.items[size_t(item - 1)].text;
    }
    static bool checked(int16_t menu, int16_t item) {
        int16_t mark = 0;
        GetItemMark(GetMHandle(menu), item, &mark);
        return mark == checkMark;
    }
    // Every menu's title state and items, to see that a choice changed nothing.
    static std::string snapshot() {
        std::string out;
        for (const auto* list : {&bar, &hierarchical}) {
            for (int16_t id : *list) {
                menus::MenuView v;
                if (!menus::view(id, &v)) continue;
                out += std::to_string(id) + (v.enabled ? "+" : "-");
                for (const auto& it : v.items)
                    out += it.text + (it.enabled ? "+" : "-") + std::to_string(it.mark) + ";";
            }
        }
        return out;
    }
    test_support::TempDir dir;
};

using shell_commands = menu_fixture;

TEST_F(shell_commands, effects_repeat_the_two_newest_commands) {
    // Both pairs empty: the repeat items do nothing and keep their texts.
    std::string first = text(167, 1), second = text(167, 2);
    do_menu_command(pack_menu_choice(167, 1), 0);
    do_menu_command(pack_menu_choice(167, 2), 0);
    EXPECT_EQ(text(167, 1), first);
    EXPECT_EQ(text(167, 2), second);
    EXPECT_EQ(last_commands[0].menu, -1);

    do_menu_command(pack_menu_choice(168, 1), 0);  // A: Rotate...
    do_menu_command(pack_menu_choice(169, 6), 0);  // B: Negative
    EXPECT_EQ(text(167, 1), "Negative");
    EXPECT_EQ(text(167, 2), "Rotate...");

    // Repeating the older entry runs it and swaps the two.
    do_menu_command(pack_menu_choice(167, 2), 0);
    EXPECT_EQ(text(167, 1), "Rotate...");
    EXPECT_EQ(text(167, 2), "Negative");
    EXPECT_EQ(last_commands[0].menu, 168);
    EXPECT_EQ(last_commands[0].item, 1);
    EXPECT_EQ(last_commands[1].menu, 169);
    EXPECT_EQ(last_commands[1].item, 6);

    // The same command twice in a row changes nothing.
    do_menu_command(pack_menu_choice(168, 1), 0);
    EXPECT_EQ(last_commands[1].menu, 169);
    EXPECT_EQ(text(167, 2), "Negative");

    // Fill is remembered too; a third command pushes the oldest out.
    do_menu_command(pack_menu_choice(167, 6), 0);
    EXPECT_EQ(text(167, 1), "Fill...");
    EXPECT_EQ(text(167, 2), "Rotate...");
}

TEST_F(shell_commands, choices_outside_the_menus_only_unhighlight) {
    do_menu_command(pack_menu_choice(168, 4), 0);
    adjust_menus();
    const int32_t choices[] = {0,
                               pack_menu_choice(193, 1),
                               pack_menu_choice(0, 1),
                               pack_menu_choice(-1, 1),
                               pack_menu_choice(1000, 2),
                               pack_menu_choice(186, 0)};
    for (int32_t choice : choices) {
        HiliteMenu(186);
        std::string before = snapshot();
        last_command a = last_commands[0], b = last_commands[1];
        do_menu_command(choice, 0);
        EXPECT_EQ(HilitedMenu(), 0) << std::hex << choice;
        EXPECT_EQ(snapshot(), before) << std::hex << choice;
        EXPECT_EQ(last_commands[0].menu, a.menu);
        EXPECT_EQ(last_commands[0].item, a.item);
        EXPECT_EQ(last_commands[1].menu, b.menu);
    }
    // A real command unhighlights as well.
    HiliteMenu(167);
    do_menu_command(pack_menu_choice(168, 4), 0);
    EXPECT_EQ(HilitedMenu(), 0);
}

TEST_F(shell_commands, quit_goes_to_the_quit_handler) {
    do_menu_command(pack_menu_choice(186, 24), 0);  // no handler: nothing
    set_quit_handler(count_quit);
    do_menu_command(pack_menu_choice(186, 24), 0);
    EXPECT_EQ(quits, 1);
    do_menu_command(pack_menu_choice(186, 23), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(shell_commands, grid_snap_toggles_and_the_menus_show_it) {
    EXPECT_EQ(display_flags().grid_snap, 1);  // snapping starts on; it acts while the grid shows
    do_menu_command(pack_menu_choice(137, 2), 0);
    EXPECT_EQ(display_flags().grid_snap, 0);
    EXPECT_FALSE(checked(137, 2));
    do_menu_command(pack_menu_choice(137, 2), 0);
    EXPECT_EQ(display_flags().grid_snap, 1);
    EXPECT_TRUE(checked(137, 2));
}

TEST_F(shell_commands, paper_colour_needs_a_picture) {
    do_menu_command(pack_menu_choice(174, 11), 0);  // none: nothing happens
    picture* p = new_picture(20, 30);
    ASSERT_NE(p, nullptr);
    p->paper_colour = 0x123456;
    current_picture = p;
    current_colors().current_color = 0x000000;  // other tests leave their colour behind
    do_menu_command(pack_menu_choice(174, 11), 0);
    EXPECT_EQ(p->paper_colour, 0x000000u);
    current_picture = nullptr;
    release_picture(p);
}


TEST_F(shell_commands, with_no_document_the_picture_commands_are_disabled) {
    adjust_menus();
    struct Case {
        int16_t menu, item;
        bool enabled;
    } cases[] = {
        // picture commands
        {186, 3, false},  {186, 4, false},  {186, 6, false},  {186, 11, false}, {186, 12, false},
        {187, 1, false},  {187, 2, false},  {187, 5, false},  {187, 6, false},  {187, 7, false},
        {187, 8, false},  {187, 10, false}, {187, 11, false}, {187, 13, false}, {187, 14, false},
        {163, 1, false},  {163, 2, false},  {174, 1, false},  {174, 2, false},  {174, 11, false},
        {174, 18, false}, {185, 4, false},  {185, 5, false},  {185, 6, false},  {185, 17, false},
        {137, 1, false},  {137, 2, false},  {15, 1, false},   {15, 17, false},  {140, 1, false},
        {135, 1, false},  {26, 5, false},
        // what stays available
        {186, 24, true},  {185, 1, true},   {187, 19, true},  {1, 1, true},     {174, 15, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menus::item_enabled(c.menu, c.item), c.enabled) << c.menu << "/" << c.item;
    menus::MenuView effects;
    ASSERT_TRUE(menus::view(167, &effects));
    EXPECT_FALSE(effects.enabled);
    EXPECT_EQ(text(187, 1), "Can't Undo");
    EXPECT_EQ(text(187, 2), "Can't Redo");
}

TEST_F(shell_commands, with_a_document_its_commands_come_back) {
    picture* p = new_picture(20, 30);
    ASSERT_NE(p, nullptr);
    current_picture = p;
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(174, 11));
    EXPECT_TRUE(menus::item_enabled(137, 2));
    menus::MenuView effects;
    ASSERT_TRUE(menus::view(167, &effects));
    EXPECT_TRUE(effects.enabled);
    EXPECT_FALSE(menus::item_enabled(187, 1));  // nothing to undo
    EXPECT_FALSE(menus::item_enabled(187, 2));
    // No TWAIN source manager here: Acquire and Select Scanner stay dimmed.
    init_twain();
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(186, 17));
    EXPECT_FALSE(menus::item_enabled(186, 18));
    current_picture = nullptr;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(174, 11));
    release_picture(p);
}

TEST_F(shell_commands, adjusting_does_nothing_while_a_script_plays_or_menus_are_frozen) {
    adjust_menus();
    for (int round = 0; round < 2; ++round) {
        EnableItem(GetMHandle(186), 4);
        uint32_t generation = menus::bar_generation();
        if (round == 0) playback().active = 1;
        else menu_enabling().menus_frozen = 1;
        adjust_menus();
        EXPECT_TRUE(menus::item_enabled(186, 4));
        EXPECT_EQ(menus::bar_generation(), generation);
        playback().active = 0;
        menu_enabling().menus_frozen = 0;
    }
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(186, 4));
}

TEST_F(shell_commands, a_repeat_item_follows_its_remembered_item) {
    picture* p = new_picture(20, 30);
    current_picture = p;
    do_menu_command(pack_menu_choice(168, 6), 0);  // remembered only: no command runs it
    adjust_menus();
    EXPECT_EQ(last_commands[0].menu, 168);
    EXPECT_FALSE(menus::item_enabled(167, 1));
    do_menu_command(pack_menu_choice(137, 2), 0);
    EXPECT_FALSE(menus::item_enabled(167, 2));  // an empty pair
    current_picture = nullptr;
    release_picture(p);
}

TEST_F(shell_commands, the_window_menu_keeps_its_items_without_documents) {
    build_clone_source_menu();
    EXPECT_EQ(CountMItems(GetMHandle(185)), 17);
    EXPECT_EQ(CountMItems(GetMHandle(192)), 0);
}

TEST_F(shell_commands, disable_all_menus_disables_whole_menus) {
    adjust_menus();
    disable_all_menus();
    for (int16_t id : {1, 186, 187, 167, 174, 15, 184, 185, 17, 18, 19, 20, 22, 23, 24, 25, 26,
                       27, 28, 30, 31, 135, 178, 181}) {
        menus::MenuView v;
        ASSERT_TRUE(menus::view(id, &v));
        EXPECT_FALSE(v.enabled) << id;
    }
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(186, 24));
}

TEST_F(shell_commands, hiding_the_palettes_retitles_the_item) {
    do_menu_command(pack_menu_choice(185, 1), 0);
    EXPECT_EQ(display_flags().palettes_hidden, 1);
    EXPECT_EQ(text(185, 1), "Show Palettes");
    do_menu_command(pack_menu_choice(185, 1), 0);
    EXPECT_EQ(display_flags().palettes_hidden, 0);
    EXPECT_EQ(text(185, 1), "Hide Palettes");
}

class shell_commands_windows : public menu_fixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        menu_fixture::SetUp();
        reset_window_objects();
        init_window_list();
        dialogs::set_modal_idle_limit(200);
    }
    void TearDown() override {
        for (auto& d : docs) {
            d.object.methods.close(&d.object);
            DisposeWindow(d.object.window);
            release_picture(d.object.picture);
        }
        docs.clear();
        reset_window_objects();
        dialogs::set_modal_idle_limit(0);
        set_undo_levels(5);
        menu_fixture::TearDown();
        ui_test::stop();
    }
    struct document {
        window_object object;
    };
    window_object* open_document(const char* title) {
        unsigned char t[32];
        t[0] = uint8_t(std::strlen(title));
        std::memcpy(t + 1, title, t[0]);
        Rect bounds{60, 40, 200, 300};
        WindowPtr w = NewCWindow(nullptr, &bounds, t, true, documentProc, kFirstWindowOfClass,
                                 true, 0);
        docs.emplace_back();
        window_object* o = &docs.back().object;
        init_window_object(o, kind_document);
        o->picture = new_picture(10, 10);
        o->methods.attach(o, w);
        return o;
    }
    std::deque<document> docs;
};

TEST_F(shell_commands_windows, the_window_menu_lists_documents_and_brings_one_forward) {
    window_object* older = open_document("First");
    window_object* newer = open_document("Second");
    current_picture = older->picture;
    build_clone_source_menu();
    // The separator, then the documents newest first, the current one checked.
    ASSERT_EQ(CountMItems(GetMHandle(185)), 20);
    EXPECT_EQ(text(185, 18), "-");
    EXPECT_EQ(text(185, 19), "Second");
    EXPECT_EQ(text(185, 20), "First");
    EXPECT_FALSE(checked(185, 19));
    EXPECT_TRUE(checked(185, 20));
    ASSERT_EQ(CountMItems(GetMHandle(192)), 2);
    EXPECT_EQ(text(192, 1), "Second");

    // Rebuilding replaces the entries rather than adding to them.
    build_clone_source_menu();
    EXPECT_EQ(CountMItems(GetMHandle(185)), 20);
    EXPECT_EQ(CountMItems(GetMHandle(192)), 2);

    do_menu_command(pack_menu_choice(185, 3), 0);  // a separator above the documents
    EXPECT_EQ(current_picture, older->picture);
    do_menu_command(pack_menu_choice(185, 19), 0);
    EXPECT_EQ(current_picture, newer->picture);
    do_menu_command(pack_menu_choice(185, 21), 0);  // past the documents
    EXPECT_EQ(current_picture, newer->picture);
    current_picture = nullptr;
}

TEST_F(shell_commands_windows, undo_levels_dialog_refuses_numbers_out_of_range) {
    set_undo_levels(5);
    uint32_t beeps = SysBeepCount();
    // 0, then 33 (above the pool), then 65537 (which narrowed to 16 bits would read 1),
    // each refused with a beep while the dialog stays; then 12 is taken.
    ui_test::type("0");
    ui_test::special_key(host::kQtKeyReturn);
    ui_test::special_key(host::kQtKeyBackspace);
    ui_test::type("33");
    ui_test::special_key(host::kQtKeyReturn);
    for (int i = 0; i < 2; ++i) ui_test::special_key(host::kQtKeyBackspace);
    ui_test::type("65537");
    ui_test::special_key(host::kQtKeyReturn);
    for (int i = 0; i < 5; ++i) ui_test::special_key(host::kQtKeyBackspace);
    ui_test::type("12");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(189, 5), 0);
    EXPECT_EQ(SysBeepCount() - beeps, 3u);
    EXPECT_EQ(undo_levels(), 12);
    EXPECT_EQ(display_flags().modal_dialog_up, 0);

    // Cancel leaves the number as it was.
    ui_test::type("7");
    ui_test::special_key(host::kQtKeyEscape);
    do_menu_command(pack_menu_choice(189, 5), 0);
    EXPECT_EQ(undo_levels(), 12);
    EXPECT_EQ(FrontWindow(), nullptr);
}

class shell_commands_undo : public menu_fixture {
protected:
    void SetUp() override {
        menu_fixture::SetUp();
        reset_undo_pool();
        ASSERT_TRUE(init_tile_manager());
    }
    void TearDown() override {
        if (p) {
            current_picture = nullptr;
            free_picture_undo_records(p);
            p->ref_count = 0;
            release_picture(p);
        }
        reset_undo_pool();
        shutdown_tile_manager();
        ResetFileManager();
        menu_fixture::TearDown();
    }
    uint32_t pixel() {
        uint32_t v = 0xDEADBEEF;
        read_tile_row(&p->canvas, 5, 5, 1, &v);
        return v;
    }
    picture* p = nullptr;
};

TEST_F(shell_commands_undo, edit_undo_and_redo_follow_the_undo_lists) {
    p = new_picture(120, 120);
    ASSERT_NE(p, nullptr);
    current_picture = p;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(187, 1));
    EXPECT_EQ(text(187, 1), "Can't Undo");

    ASSERT_TRUE(begin_canvas_undo(p, 0, 7));
    undo_save_tile(p, 0, 0, true);
    uint32_t red = 0x00FF0000;
    write_tile_row_rgb(&p->canvas, 5, 5, 1, &red);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(187, 1));
    EXPECT_EQ(text(187, 1).substr(0, 4), "Undo");
    EXPECT_FALSE(menus::item_enabled(187, 2));

    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(pixel() & 0xFFFFFF, 0u);
    EXPECT_FALSE(menus::item_enabled(187, 1));
    EXPECT_TRUE(menus::item_enabled(187, 2));
    EXPECT_EQ(text(187, 2).substr(0, 4), "Redo");

    do_menu_command(pack_menu_choice(187, 2), 0);
    EXPECT_EQ(pixel() & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(menus::item_enabled(187, 1));
    EXPECT_EQ(text(187, 2), "Can't Redo");
}

TEST_F(shell_commands_windows, about_closes_on_return_escape_or_a_click) {
    // Each way of closing runs inside the box; a second step then looks whether the box is
    // still up. Once it has closed, that step runs only when drained afterwards.
    struct way {
        const char* what;
        std::function<void()> close;
    };
    const way ways[] = {
        {"Return", [] { ui_test::special_key(host::kQtKeyReturn); }},
        {"Escape", [] { ui_test::special_key(host::kQtKeyEscape); }},
        {"a click", [] {
             Rect r = FrontWindow()->portRect;
             SetPort(FrontWindow());
             Point at{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
             LocalToGlobal(&at);
             ui_test::click(at);
         }},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        bool open_after = false;
        dialogs::queue_modal_idle_action(w.close);
        dialogs::queue_modal_idle_action([&] { open_after = FrontWindow() != nullptr; });
        do_menu_command(pack_menu_choice(1, 1), 0);
        int idle = 0;
        dialogs::modal_idle_pass(&idle);  // the second step, when the box did not run it
        EXPECT_FALSE(open_after);
        EXPECT_EQ(FrontWindow(), nullptr);
        EXPECT_EQ(display_flags().modal_dialog_up, 0);
    }
}

}  // namespace
