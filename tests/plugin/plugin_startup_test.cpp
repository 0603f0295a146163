// Start-up with plug-ins: the folder scanned, the counts, the one alert, the menus and the
// File and Effects items; the chosen folder kept over a restart.
#include <sys/stat.h>

#include <filesystem>

#include "plugin_fixture.h"
#include "shell/startup_fixture.h"

namespace {

using namespace plugin_test;

class plugin_startup : public startup_test::startup_fixture {
protected:
    // The host is reset first, so that its modules and menus go before the base class takes its
    // own state down.
    void TearDown() override {
        reset_plugin_host();
        startup_fixture::TearDown();
    }
    std::string plugin_folder() {
        const std::string f = home_file("plugins");
        // Creating a folder that exists is no error, so a test may call this twice, as the first
        // one does.
        std::filesystem::create_directories(f);
        return f;
    }
};

TEST_F(plugin_startup, StartUpScansThePlugInFolder) {
    install_good_modules(plugin_folder());
    install_bad_modules(plugin_folder());
    // The modules must be in place by now: start_program does the scan, and the test has no scan
    // call of its own.
    ASSERT_TRUE(start_program());
    EXPECT_EQ(plugin_host().acquire_count, 1);
    EXPECT_EQ(plugin_host().export_count, 1);
    EXPECT_EQ(plugin_host().filter_count, 3);
    const auto alerts = coded_alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].code, four_cc("INIT"));
    for (const char* named : {"bad_no_entry.so", "bad_version.so", "bad_count.so", "bad_name.so"})
        EXPECT_NE(alerts[0].text.find(named), std::string::npos) << named;
    EXPECT_EQ(CountMItems(GetMHandle(50)), 2);
    EXPECT_EQ(CountMItems(GetMHandle(60)), 3);
    EXPECT_EQ(item_submenu(167, 13), 60);
    EXPECT_EQ(item_submenu(186, 14), 50);
    EXPECT_TRUE(menus::item_enabled(186, 14));
    EXPECT_FALSE(menus::item_enabled(186, 15));
}

TEST_F(plugin_startup, AnEmptyFolderLeavesFileItem14AndEffectsItem13Disabled) {
    // Called for the folder it makes; the path returned is not needed.
    plugin_folder();
    ASSERT_TRUE(start_program());
    EXPECT_FALSE(menus::item_enabled(186, 14));
    EXPECT_FALSE(menus::item_enabled(186, 15));
    MenuHandle effects = GetMHandle(167);
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(item_text(167, 13), "Plug-in Filters");
    EXPECT_FALSE(menus::item_enabled(167, 13));
    EXPECT_TRUE(coded_alerts().empty());
}

TEST_F(plugin_startup, ARestartUsesTheChosenFolder) {
    const std::string chosen = dir.file("chosen");
    std::filesystem::create_directories(chosen);
    install_module(chosen, "test_filters");
    // The resource holds the bare bytes of the path, with no length byte or closing zero, and the
    // start-up reads the folder back from that form.
    add_pref_resource(four_cc("PGIN"), 0, std::vector<uint8_t>(chosen.begin(), chosen.end()));
    ASSERT_TRUE(start_program());
    EXPECT_EQ(plugin_host().folder, chosen);
    // The default folder is never filled here, so the three filters can have come from the chosen
    // one alone.
    EXPECT_EQ(plugin_host().filter_count, 3);
    EXPECT_EQ(plugin_host().acquire_count, 0);
}

}  // namespace
