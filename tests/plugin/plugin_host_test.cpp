// The plug-in host: the checks of a module's table, the scan of the plug-in folder (what is
// loaded, what is refused and said once), the menus and counts it builds, and the folder
// command of the Preferences menu.

#include <unistd.h>

#include <cstring>

#include "plugin_fixture.h"
#include "palette/runtime/palette_tables.h"
#include "platform/modules/module_files.h"
#include "plugin/plugin_folder.h"
#include "ui/alerts.h"

namespace {

using namespace plugin_test;

uint32_t run_nothing(uint32_t, tessaro_host*) { return 0; }

TEST(plugin_table, TheChecksRefuseEveryMalformedTable) {
    // Static, so that the captureless lambdas below can reach it and still convert to the plain
    // function pointers in `spoil`. It has 65 entries, one more than a table may hold, so the "65
    // commands" row has real entries behind its count and is refused for the count alone.
    static tessaro_plugin_command commands[65];
    // Rebuilds all 65 entries before each row, because the array outlives a row: without it the
    // 64-byte name written for one row would still be there for the next. Clearing an entry first
    // also leaves the zero byte that ends a 63-byte name.
    auto fresh = [] {
        for (auto& c : commands) {
            c = tessaro_plugin_command{};
            c.kind = TESSARO_PLUGIN_FILTER;
            std::strcpy(c.category, "Cat");
            std::strcpy(c.name, "Name");
        }
    };
    // A row spoils a sound table and gives the exact reason expected. The limits are tested from
    // both sides: 64 commands and a 63-byte name pass, 65 commands and a 64-byte name do not. An
    // empty category passes with kind 0 but is refused for a filter.
    struct table_case {
        const char* what;
        void (*spoil)(tessaro_plugin_table* t);
        const char* why;  // null: accepted
    } cases[] = {
        {"sound", [](tessaro_plugin_table*) {}, nullptr},
        {"64 commands", [](tessaro_plugin_table* t) { t->count = 64; }, nullptr},
        {"63-byte name", [](tessaro_plugin_table*) { std::memset(commands[0].name, 'n', 63); }, nullptr},
        {"acquire without category", [](tessaro_plugin_table*) { commands[0].kind = 0; commands[0].category[0] = 0; }, nullptr},
        {"version 2", [](tessaro_plugin_table* t) { t->version = 2; }, "interface version 2"},
        {"version 0", [](tessaro_plugin_table* t) { t->version = 0; }, "interface version 0"},
        {"65 commands", [](tessaro_plugin_table* t) { t->count = 65; }, "65 commands"},
        {"no commands", [](tessaro_plugin_table* t) { t->count = 0; }, "0 commands"},
        {"null list", [](tessaro_plugin_table* t) { t->commands = nullptr; }, "an incomplete table"},
        {"null run", [](tessaro_plugin_table* t) { t->run = nullptr; }, "an incomplete table"},
        {"kind 3", [](tessaro_plugin_table*) { commands[1].kind = 3; }, "a command of kind 3"},
        {"kind -1", [](tessaro_plugin_table*) { commands[2].kind = -1; }, "a command of kind -1"},
        {"64-byte name", [](tessaro_plugin_table*) { std::memset(commands[1].name, 'n', 64); }, "a name over 63 bytes"},
        {"64-byte category", [](tessaro_plugin_table*) { std::memset(commands[2].category, 'c', 64); }, "a name over 63 bytes"},
        {"empty name", [](tessaro_plugin_table*) { commands[0].name[0] = 0; }, "an empty name"},
        {"filter without category", [](tessaro_plugin_table*) { commands[0].category[0] = 0; }, "an empty name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // Three entries are in use, so the rows that spoil entry 1 or 2 also show that the check
        // goes on past the first command.
        tessaro_plugin_table t{TESSARO_PLUGIN_INTERFACE_VERSION, 3, commands, run_nothing};
        c.spoil(&t);
        std::string why;
        EXPECT_EQ(check_plugin_table(&t, &why), c.why == nullptr);
        if (c.why) {
            EXPECT_EQ(why, c.why);
        }
    }
    std::string why;
    EXPECT_FALSE(check_plugin_table(nullptr, &why));
    EXPECT_EQ(why, "no table");
}

TEST(plugin_twain, TheScannerSourcePopUpIsBound) {
    build_palette_tables();
    EXPECT_EQ(binding_tables().popup_change[21], &scanner_source_changed);
    reset_palette_tables();
}

class plugin_host_scan : public plugin_fixture {};

TEST_F(plugin_host_scan, TheFolderGivesCountsMenusAndOneAlertNamingTheBadModules) {
    install_good_modules(folder);
    install_bad_modules(folder);
    scan_plugin_folder(folder);
    const plugin_host_state& h = plugin_host();
    // Three modules give five commands: test_filters brings three, the other two one each.
    EXPECT_EQ(h.acquire_count, 1);
    EXPECT_EQ(h.export_count, 1);
    EXPECT_EQ(h.filter_count, 3);
    EXPECT_EQ(h.modules.size(), 3u);
    const auto alerts = coded_alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].code, four_cc("INIT"));
    EXPECT_NE(alerts[0].text.find("'INIT'"), std::string::npos) << alerts[0].text;
    for (const char* named : {"bad_no_entry.so (no entry)", "bad_version.so (interface version 2)",
                              "bad_count.so (65 commands)", "bad_name.so (a name over 63 bytes)"})
        EXPECT_NE(alerts[0].text.find(named), std::string::npos) << named << " in " << alerts[0].text;
    for (const char* good : {"test_filters", "test_acquire", "test_export"})
        EXPECT_EQ(alerts[0].text.find(good), std::string::npos) << good;

    // Menu 50: the acquire module, then the export module, under File item 14.
    ASSERT_EQ(CountMItems(GetMHandle(plugin_menu_id)), 2);
    EXPECT_EQ(item_text(50, 1), "Test Acquire");
    EXPECT_EQ(item_text(50, 2), "Test Export");
    EXPECT_EQ(item_submenu(186, 14), 50);
    // Menu 60 holds the filters of "Test", headed by Effects item 13.
    ASSERT_EQ(CountMItems(GetMHandle(60)), 3);
    EXPECT_EQ(item_text(60, 1), "Invert");
    EXPECT_EQ(item_text(60, 2), "Progress");
    EXPECT_EQ(item_text(60, 3), "No Memory");
    // All three filters share the category "Test", so one menu is enough and the next number, 61,
    // stays free.
    EXPECT_EQ(GetMHandle(61), nullptr);
    // The count stays 13 because the first category takes over the "Plug-in Filters" item rather
    // than being added after it.
    EXPECT_EQ(CountMItems(GetMHandle(167)), 13);
    EXPECT_EQ(item_text(167, 13), "Test");
    EXPECT_EQ(item_submenu(167, 13), 60);
    EXPECT_EQ(last_plugin_menu(), 60);

    // With a picture the items are there to choose; File item 15 stays disabled.
    open(20, 10);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(186, 14));
    EXPECT_FALSE(menus::item_enabled(186, 15));
    EXPECT_TRUE(menus::item_enabled(167, 13));
    EXPECT_TRUE(menus::item_enabled(60, 1));
    EXPECT_TRUE(menus::item_enabled(50, 2));
}

TEST_F(plugin_host_scan, AnEmptyFolderLeavesThePlugInItemsDisabled) {
    scan_plugin_folder(folder);
    EXPECT_EQ(plugin_host().acquire_count + plugin_host().export_count + plugin_host().filter_count, 0);
    EXPECT_TRUE(coded_alerts().empty());
    open(20, 10);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(186, 14));
    EXPECT_EQ(item_submenu(186, 14), 0);
    EXPECT_EQ(item_text(167, 13), "Plug-in Filters");
    EXPECT_FALSE(menus::item_enabled(167, 13));
    EXPECT_EQ(GetMHandle(50), nullptr);
    // With no filter menus the last number is one below the first: 60 - 1 = 59. One menu gives 60,
    // twenty give 79.
    EXPECT_EQ(last_plugin_menu(), 59);
    // A folder that is not there is an empty one.
    scan_plugin_folder(folder + "/missing");
    EXPECT_EQ(plugin_host().filter_count, 0);
    EXPECT_TRUE(coded_alerts().empty());
}

TEST_F(plugin_host_scan, OnlyOwnUnsharedSoFilesDirectlyInTheFolderAreLoaded) {
    // Elsewhere: a sub-folder's module, a module outside the folder reached by a link.
    fs::create_directories(folder + "/sub");
    // Passed over in silence: the scan does not go down into sub-folders, and "sub" must not turn
    // up in the alert.
    install_module(folder + "/sub", "test_filters");
    const std::string outside = dir.file("outside");
    fs::create_directories(outside);
    install_module(outside, "test_filters");
    // The target is a sound module with mode 0755, so the place it lies in is the one thing
    // against it.
    fs::create_symlink(outside + "/test_filters.so", folder + "/linked.so");
    fs::create_symlink(folder + "/nowhere.so.gone", folder + "/dangling.so");
    // In the folder: writable by others, by the group, not named "*.so".
    install_module(folder, "test_filters", "shared.so");
    // 0757 gives write to others but not to the group; 0775 below gives it to the group but not to
    // others. Each bit is thus tested alone, and both are reported as "writable by others".
    chmod((folder + "/shared.so").c_str(), 0757);
    install_module(folder, "test_filters", "group.so");
    chmod((folder + "/group.so").c_str(), 0775);
    install_module(folder, "test_filters", "filters.dll");
    install_module(folder, "test_filters", "filters.so.1");
    // A directory with a matching name is reported, unlike the files whose names do not end in
    // ".so", which are skipped without a word.
    fs::create_directories(folder + "/folder.so");
    // A link inside the folder to a module of the folder is followed.
    install_module(folder, "test_export", "export.so");
    fs::create_symlink("export.so", folder + "/alias.so");

    scan_plugin_folder(folder);
    EXPECT_EQ(plugin_host().filter_count, 0);
    // export.so and alias.so are the same file, yet each name counts as a module of its own, which
    // makes 2.
    EXPECT_EQ(plugin_host().export_count, 2);
    const auto alerts = coded_alerts();
    ASSERT_EQ(alerts.size(), 1u);
    const std::string& text = alerts[0].text;
    for (const char* named : {"linked.so (a link out of the folder)", "dangling.so (a link out of the folder)",
                              "shared.so (writable by others)", "group.so (writable by others)",
                              "folder.so (not a file)"})
        EXPECT_NE(text.find(named), std::string::npos) << named << " in " << text;
    for (const char* passed : {"sub", "filters.dll", "filters.so.1", "export.so (", "alias.so ("})
        EXPECT_EQ(text.find(passed), std::string::npos) << passed << " in " << text;
}

// A folder that others may write, or that is not the user's, loads nothing and says why once.
TEST_F(plugin_host_scan, AFolderOthersMayWriteOrNotTheUsersLoadsNothingAndSaysSo) {
    install_good_modules(folder);
    struct row {
        const char* what;
        mode_t mode;
        bool other_owner;
        const char* said;
    };
    const row rows[] = {
        {"writable by all", 0777, false, "writable by others"},
        {"writable by the group", 0775, false, "writable by others"},
        {"another user's", 0755, true, "owned by another user"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Giving the folder away needs root, so this row is skipped for an ordinary user. chown
        // comes last in the condition, so it is not tried for the other rows.
        if (r.other_owner && (geteuid() != 0 || chown(folder.c_str(), 65534, 65534) != 0)) continue;  // needs root
        chmod(folder.c_str(), r.mode);
        alert_log_clear();
        scan_plugin_folder(folder);
        EXPECT_TRUE(plugin_host().modules.empty());
        EXPECT_EQ(plugin_host().filter_count, 0);
        const auto alerts = coded_alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].text.find(r.said), std::string::npos) << alerts[0].text;
        EXPECT_NE(alerts[0].text.find(folder), std::string::npos) << alerts[0].text;
        if (r.other_owner) ASSERT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
    }
    // The folder the user's alone again: everything loads.
    chmod(folder.c_str(), 0755);
    scan_plugin_folder(folder);
    EXPECT_EQ(plugin_host().modules.size(), 3u);
}

// The file loaded is the file checked: one put in its place between the check and the load is
// never run.
TEST_F(plugin_host_scan, AModuleSwappedAfterItsCheckIsNotTheOneLoaded) {
    install_module(folder, "test_filters");
    // Kept in the home folder, beside the plug-in folder rather than inside it: the scan does not
    // see it, and a rename within one file system replaces the checked file in a single step.
    install_module(dir.file("home"), "test_acquire", "swap.so");
    bool swapped = false;
    // The hook holds references to this test's locals, so it must be taken out again before they
    // go. `swapped` keeps it to one rename; a second would throw, as swap.so has moved by then.
    modules::set_checked_hook([&](const modules::module_file& f) {
        if (swapped || f.name != "test_filters.so") return;
        swapped = true;
        fs::rename(dir.file("home") + "/swap.so", f.path);
    });
    scan_plugin_folder(folder);
    modules::set_checked_hook(nullptr);
    // Without this the counts below would also hold if the hook had never run and nothing had been
    // swapped.
    ASSERT_TRUE(swapped);
    // Had the path been opened afresh for the load, the module there would be test_acquire, giving
    // no filters and one acquire command.
    EXPECT_EQ(plugin_host().filter_count, 3);  // the filters that were checked
    EXPECT_EQ(plugin_host().acquire_count, 0);
    EXPECT_TRUE(coded_alerts().empty());
}

TEST_F(plugin_host_scan, TwentyFilterMenusAtMostTheRestNamedInTheAlert) {
    install_module(folder, "many_categories");
    install_module(folder, "test_filters");
    scan_plugin_folder(folder);
    // many_categories fills the menus first. The 20 menus take the numbers 60 to 79, and their
    // headings the Effects items 13 to 32, since the first heading reuses item 13.
    ASSERT_EQ(plugin_host().filter_menus.size(), 20u);
    EXPECT_EQ(plugin_host().filter_count, 20);  // "Cat 20" took the last menu
    EXPECT_EQ(last_plugin_menu(), 79);
    EXPECT_EQ(CountMItems(GetMHandle(167)), 32);
    EXPECT_EQ(item_text(167, 32), "Cat 20");
    EXPECT_EQ(item_submenu(167, 32), 79);
    EXPECT_EQ(item_text(79, 1), "Filter 20");
    // A filter whose category got no menu cannot be looked up by name either.
    EXPECT_EQ(find_plugin_filter("Test", "Invert"), nullptr);
    const auto alerts = coded_alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("not listed: Cat 21, Test."), std::string::npos) << alerts[0].text;
    // The last menu is chosen through the dispatcher like the first.
    open(10, 10);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(167, 32));
    EXPECT_TRUE(menus::item_enabled(79, 1));
}

TEST_F(plugin_host_scan, ARescanReplacesTheMenusAndClosesTheOldModules) {
    install_good_modules(folder);
    scan_plugin_folder(folder);
    ASSERT_NE(GetMHandle(60), nullptr);
    const std::string other = dir.file("other");
    fs::create_directories(other);
    install_module(other, "test_export");
    scan_plugin_folder(other);
    EXPECT_EQ(plugin_host().filter_count, 0);
    EXPECT_EQ(plugin_host().export_count, 1);
    EXPECT_EQ(plugin_host().modules.size(), 1u);
    EXPECT_EQ(GetMHandle(60), nullptr);
    EXPECT_EQ(CountMItems(GetMHandle(50)), 1);
    EXPECT_EQ(item_text(50, 1), "Test Export");
    // The heading "Test" is gone and the placeholder is back in item 13, so the count is the same
    // before and after.
    EXPECT_EQ(CountMItems(GetMHandle(167)), 13);
    EXPECT_EQ(item_text(167, 13), "Plug-in Filters");
}

TEST_F(plugin_host_scan, ThePlugInsItemAsksForAFolderStoresItAndScansAtOnce) {
    const std::string other = dir.file("chosen");
    fs::create_directories(other);
    install_good_modules(other);
    EXPECT_EQ(chosen_plugin_folder(), folder);  // the default before a choice
    open(20, 10);
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(189, 4));
    // The answer is laid ready first, because the chooser opens and closes inside the menu
    // command.
    ui_test::answer_file_dialog(other);
    do_menu_command(pack_menu_choice(189, 4), 0);
    EXPECT_TRUE(ui_test::last_file_request().folder);
    EXPECT_EQ(ui_test::last_file_request().start_folder, folder);  // opened where they were
    // The test calls neither scan_plugin_folder nor adjust_menus after the choice: the command
    // itself does the scan and leaves the Effects item enabled.
    EXPECT_EQ(plugin_host().filter_count, 3);
    EXPECT_TRUE(menus::item_enabled(167, 13));
    EXPECT_EQ(chosen_plugin_folder(), other);
    // Cancelled, nothing changes; the chooser opened in the folder chosen now.
    do_menu_command(pack_menu_choice(189, 4), 0);
    EXPECT_EQ(ui_test::last_file_request().start_folder, other);
    EXPECT_EQ(chosen_plugin_folder(), other);
    EXPECT_EQ(plugin_host().filter_count, 3);
}

TEST_F(plugin_host_scan, AStoredFolderThatIsNoFullPathFallsBackToTheDefault) {
    for (const char* stored : {"relative/plugins", ""}) {
        const std::string path = stored;
        // Written straight into the preferences, past store_plugin_folder, which would refuse a
        // relative path. This tests the reading side by itself.
        ASSERT_TRUE(replace_prefs_resource(four_cc("PGIN"), 0, nullptr, path.data(), Size(path.size())));
        EXPECT_EQ(chosen_plugin_folder(), folder) << stored;
    }
    EXPECT_FALSE(store_plugin_folder("relative"));
    // The test does not create this folder: a full path is enough for it to be stored and given
    // back.
    EXPECT_TRUE(store_plugin_folder("/somewhere/else"));
    EXPECT_EQ(chosen_plugin_folder(), "/somewhere/else");
}

}  // namespace
