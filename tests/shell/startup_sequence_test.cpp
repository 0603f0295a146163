// Start-up through the headless interface: the set-up calls in order, the fatal failures, the
// undo levels and palette locations read from the preferences file, the menu bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "shape/text_fonts.h"

#include "startup_fixture.h"

namespace {

using namespace startup_test;
using shell_startup_sequence = startup_fixture;

TEST_F(shell_startup_sequence, SetUpCallsRunInTheirOrder) {
    ASSERT_TRUE(start_program());
    const std::vector<std::string> expected = {
        "init_toolbox", "alloc_preview_tables", "init_window_list", "check_machine",
        "build_palette_tables", "register_script_commands", "seed_program_folder",
        "open_main_support_file", "open_session_library", "open_light_library",
        "open_gradation_library", "open_weave_library", "read_palette_locations",
        "init_frame_stacks", "show_main_window", "load_saved_folders", "load_undo_levels",
        "show_splash", "init_jpeg", "init_image_file_reader", "init_tile_pixmaps",
        "init_frisket_tool", "init_dab_buffer", "init_blend_noise", "init_parsing",
        "init_color_range_tables", "load_cursors", "load_prefs", "load_default_shape_attributes",
        "open_variant_library", "open_paper_library", "open_path_library",
        "open_portfolio_library", "open_pattern_library", "open_nozzle_library",
        "open_script_library", "build_menu_bar", "build_cubic_weight_table", "detect_tablet",
        "init_tablet_sampling", "alloc_script_work_buffer", "init_lighting",
        "init_twain", "clear_brush_blocks", "load_backdrop_pattern_0", "load_backdrop_pattern_7",
        "load_interface_bitmaps", "load_interface_settings", "load_blend_tables",
        "select_brush_kernels", "set_preview_identity", "init_plugins", "register_builtin_plugins",
        "init_tile_manager", "build_interface_objects", "init_brush_sample",
        "load_color_set_file", "refresh_all_palettes", "start_background_recording",
        "init_mosaic_pool", "alloc_flatten_buffers", "init_shape_raster_buffers", "init_text_buffers",
        "build_font_menu", "restore_memory_reserve", "open_startup_document", "adjust_menus"};
    EXPECT_EQ(startup().trace, expected);

    // What the steps left behind.
    const startup_state& s = startup();
    EXPECT_GT(s.main_data_file, 0);
    EXPECT_EQ(prefs_file().file, s.main_data_file);
    // The settings file is the lighting library; the lights start at their defaults.
    EXPECT_EQ(light_library().file, s.main_data_file);
    EXPECT_FLOAT_EQ(lighting().lighting_exposure, 1.0f);
    for (float a : {lighting().ambient_red, lighting().ambient_green, lighting().ambient_blue}) EXPECT_FLOAT_EQ(a, 0.3f);
    EXPECT_EQ(first_light(), nullptr);
    EXPECT_EQ(s.splash_dialog, nullptr);  // disposed of before the tile manager starts
    for (int i = 0; i < startup_cursor_count; ++i) EXPECT_NE(s.cursors[i], nullptr) << i;
    // Table entry 4 is cursor 213, the 53rd loaded.
    EXPECT_EQ(s.cursor_table[4], s.cursors[52]);
    EXPECT_NE(library_openers().portfolio, nullptr);
    EXPECT_GT(brush_setup().variant_library, 0);
    EXPECT_EQ(script_library().kind, 1);  // a paged script file
    EXPECT_NE(script_library().session_library, nullptr);
    EXPECT_TRUE(fs::exists(home_file("Tessaro Scripts")));  // made on first start
    // The layer's tablet driver answers with 'TBLT' and flag byte 0x22.
    EXPECT_EQ(tablet_detection().tablet_present, 1);
    EXPECT_EQ(tablet_detection().capability_a, 1);
    EXPECT_EQ(tablet_detection().capability_b, 1);
    // A 1024 by 768 screen keeps its palette locations under 1026; none stored yet.
    EXPECT_EQ(s.palette_layout_width, 1024);
    EXPECT_FALSE(s.palette_locations_stored);
    EXPECT_EQ(s.desktop_bounds, (Rect{4, 4, 764, 1020}));
    // Every default library is installed, the path library included: no alerts.
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(shell_startup_sequence, MenuBarHoldsTheEightMenusAndTheHierarchicalOnes) {
    ASSERT_TRUE(start_program());
    EXPECT_EQ(menus::bar_menu_ids(), (std::vector<int16_t>{1, 186, 187, 167, 174, 15, 184, 185}));
    std::vector<int16_t> hier(hierarchical_menu_ids, hierarchical_menu_ids + hierarchical_menu_count);
    std::vector<int16_t> present;
    for (int16_t id : hier)
        if (GetMHandle(id)) present.push_back(id);
    // Besides them, the menus of the palettes' pop-ups (variants, compositing methods, method
    // categories and entries, the gradation and weave libraries); the text tool's font menus
    // pop up from its palette too: no menu holds them.
    std::vector<int16_t> listed;
    for (int16_t id : menus::hierarchical_menu_ids())
        if (id != 110 && id != 132 && id != 191 && (id < 151 || id > 157) && id != 1100 && id != 1101)
            listed.push_back(id);
    for (int16_t font_menu : {font_menu_id, recent_font_menu_id}) {
        EXPECT_NE(GetMHandle(font_menu), nullptr) << font_menu;
        listed.erase(std::remove(listed.begin(), listed.end(), font_menu), listed.end());
    }
    EXPECT_EQ(listed, present);
    // Menu 167 is disabled as a whole, menu 174 item 7 alone.
    menus::MenuView v;
    ASSERT_TRUE(menus::view(167, &v));
    EXPECT_FALSE(v.enabled);
    EXPECT_FALSE(menus::item_enabled(174, 7));
    // No plug-ins: acquire and export are disabled.
    EXPECT_FALSE(menus::item_enabled(186, 14));
    EXPECT_FALSE(menus::item_enabled(186, 15));
    MenuHandle window_menu = GetMHandle(185);
    ASSERT_NE(window_menu, nullptr);
    EXPECT_EQ(startup().window_menu_base, CountMItems(window_menu) + 2);
}

TEST_F(shell_startup_sequence, MissingCursorShowsTheTextAlertAndEndsStartUp) {
    remove_app_resource(four_cc("CURS"), 213);
    EXPECT_FALSE(start_program());
    const auto& log = alert_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().kind, alert_kind::text);
    EXPECT_EQ(log.back().text, "no cursor - application may be in use - exitting");
    ASSERT_FALSE(startup().trace.empty());
    EXPECT_EQ(startup().trace.back(), "load_cursors");  // nothing after the cursors ran
}

TEST_F(shell_startup_sequence, MissingSplashDialogGivesAlert11) {
    remove_app_resource(four_cc("DLOG"), 14);
    EXPECT_FALSE(start_program());
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().kind, alert_kind::message);
    EXPECT_EQ(alert_log().back().number, 11);
    EXPECT_EQ(startup().trace.back(), "show_splash");
}

TEST_F(shell_startup_sequence, MainSupportFileThatCannotBeOpenedGivesAlert251) {
    // A folder where the file should be: it can be neither seeded nor opened.
    fs::create_directories(home_file("Tessaro Settings"));
    EXPECT_FALSE(start_program());
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 251);
    EXPECT_NE(alert_log().back().text.find("Tessaro Settings"), std::string::npos);
    EXPECT_EQ(startup().trace.back(), "open_main_support_file");
}

TEST_F(shell_startup_sequence, RequiredLibraryMissingEndsStartUpAfterEveryAttempt) {
    fs::remove(app() + "/Tessaro Patterns");  // never seeded, so never found
    EXPECT_FALSE(start_program());
    bool alerted = false;
    for (const auto& a : alert_log())
        if (a.number == 251 && a.text.find("Tessaro Patterns") != std::string::npos) alerted = true;
    EXPECT_TRUE(alerted);
    // The nozzle and script libraries were still tried.
    EXPECT_EQ(startup().trace.back(), "open_script_library");
    EXPECT_NE(library_openers().nozzles, nullptr);
}

TEST_F(shell_startup_sequence, UndoLevelsComeFromUNPR) {
    struct Case {
        bool stored;
        uint8_t byte;
        int16_t levels;
    };
    for (Case c : {Case{true, 10, 10}, Case{false, 0, 5}}) {
        SCOPED_TRACE(c.levels);
        reset_all();
        fs::remove_all(dir.file("home"));
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        if (c.stored) add_pref_resource(four_cc("UNPR"), 0, {c.byte});
        ASSERT_TRUE(start_program());
        EXPECT_EQ(startup().undo_levels, c.levels);
    }
}

TEST_F(shell_startup_sequence, SavedFoldersWithoutMarkerAreRemoved) {
    std::vector<uint8_t> record(1796, 0);
    record[0] = 'X';
    add_pref_resource(four_cc("SVSF"), 0, record);
    ASSERT_TRUE(start_program());
    UseResFile(startup().main_data_file);
    EXPECT_EQ(Get1Resource(four_cc("SVSF"), 0), nullptr);
    // References 5 and 6 stay at the program's folder.
    EXPECT_EQ(folder_reference(5).volume, startup().home_folder.volume);
    EXPECT_EQ(folder_reference(6).dir_id, startup().home_folder.dir_id);
}

// A palette-locations record without entries (or claiming `count` of them) in host order (the
// resource layer swaps it on the way out).
std::vector<uint8_t> palette_record(int16_t version, Rect main_window, int16_t count = 0) {
    int16_t v[17] = {version, count, main_window.top, main_window.left, main_window.bottom,
                     main_window.right};
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), v, sizeof v);
    return bytes;
}

TEST_F(shell_startup_sequence, PaletteLocationsAreReadForTheScreenSize) {
    struct Case {
        int width, height;
        int16_t id;
    };
    for (Case c : {Case{1024, 768, 1026}, Case{640, 480, 642}, Case{640, 800, 802}}) {
        SCOPED_TRACE(c.id);
        reset_all();
        ui_test::stop();
        ASSERT_TRUE(ui_test::start(c.width, c.height));
        fs::remove_all(dir.file("home"));
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        add_pref_resource(four_cc("PLOC"), c.id, palette_record(3, Rect{10, 20, 500, 700}));
        ASSERT_TRUE(start_program());
        EXPECT_TRUE(startup().palette_locations_stored);
    }
}

// Version 4 (the in-memory default) and a record shorter than its count are thrown away.
TEST_F(shell_startup_sequence, OutdatedPaletteLocationsAreRemoved) {
    for (const std::vector<uint8_t>& record :
         {palette_record(4, Rect{10, 20, 500, 700}), palette_record(3, Rect{10, 20, 500, 700}, 1)}) {
        reset_all();
        fs::remove_all(dir.file("home"));
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        add_pref_resource(four_cc("PLOC"), 1026, record);
        ASSERT_TRUE(start_program());
        EXPECT_FALSE(startup().palette_locations_stored);
        UseResFile(startup().main_data_file);
        EXPECT_EQ(Get1Resource(four_cc("PLOC"), 1026), nullptr);
    }
}

TEST_F(shell_startup_sequence, SecondStartFindsTheFilesOfTheFirst) {
    ASSERT_TRUE(start_program());
    prefs().session_keep_days = 7;
    ASSERT_TRUE(store_prefs());
    reset_all();
    SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    EXPECT_EQ(prefs().session_keep_days, 7);
}

TEST(shell_startup_display, DisplayCheckAnswers) {
    struct Case {
        int16_t depth;
        bool palette;
        int64_t free;
        int16_t code;
    };
    const Case cases[] = {
        {4, false, 1 << 24, startup_error_colours},  // 16 colours
        {8, false, 1 << 24, startup_error_palette},
        {8, true, 1 << 24, 0},
        {15, false, 1 << 24, 0},
        {16, false, 1 << 24, 0},
        {24, false, 1 << 24, 0},
        {32, false, 2097152, 0},
        {32, false, 2097151, startup_error_memory},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_error(c.depth, c.palette, c.free), c.code) << c.depth << " " << c.free;
}

TEST(shell_startup_display, ErrorTextsAndTitleComeFromTheStringTable) {
    reset_all();
    test_support::TempDir dir;
    SetProgramFolders(dir.file("home"), built_dir(), dir.file("cache"));
    ASSERT_TRUE(open_application_resources());
    EXPECT_EQ(application_title(), "Corvane Tessaro 4.0");
    EXPECT_EQ(startup_error_text(101),
              "Tessaro requires access to the Windows Palette to run properly on 256 color "
              "devices.");
    EXPECT_EQ(startup_error_text(102), "Not enough free memory to run Tessaro.");
    EXPECT_EQ(startup_error_text(7), "Problem during initialization. Tessaro cannot be run.");
    // The file-type table's texts: row 31 is JPEG.
    StringHandle ext = GetString(4096 + 2 * 31);
    StringHandle desc = GetString(4097 + 2 * 31);
    ASSERT_TRUE(ext && desc);
    EXPECT_EQ(pstring_to_std(*ext), "JPG");
    EXPECT_EQ(pstring_to_std(*desc), "JPEG Files (*.JPG)");
    reset_all();
}

TEST(shell_startup_display, CubicWeightsMatchTheTellingRows) {
    ASSERT_TRUE(build_cubic_weight_table());
    const cubic_weight_entry* t = cubic_weight_table();
    struct Row {
        int i;
        int16_t w[4];
    };
    const Row rows[] = {{0, {0, 8192, 0, 0}},
                        {1, {-10, 8175, 32, -5}},
                        {64, {-448, 6720, 2240, -320}},
                        {128, {-512, 4608, 4608, -512}},
                        {255, {-5, 32, 8175, -10}}};
    for (const Row& r : rows)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(t[r.i].w[k], r.w[k]) << r.i << " " << k;
    reset_cubic_weight_table();
}

}  // namespace

namespace {

using namespace startup_test;
using shell_startup_documents = startup_fixture;

TEST_F(shell_startup_documents, DroppedFileOfAnotherTypeGivesAlert44AndTheRestStillOpen) {
    ASSERT_TRUE(start_program());
    alert_log_clear();
    const std::string notes = dir.file("notes.txt");
    const std::string more = dir.file("more.txt");
    std::ofstream(notes) << "not a picture";
    std::ofstream(more) << "nor this";
    open_dropped_files({notes, dir.file("no/such/folder/x.tif"), more});
    // Both files were looked at in order; the unnameable path was skipped.
    ASSERT_EQ(alert_log().size(), 2u);
    EXPECT_EQ(alert_log()[0].number, 44);
    EXPECT_EQ(alert_log()[1].number, 44);
}

}  // namespace
