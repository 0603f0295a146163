// Scanners and cameras through SANE's test backend, driven through File > Acquire (item 17)
// and File > Select Source (item 18) as a user does: the new picture against the frame that
// scanimage writes for the same settings, the source chosen and kept, the items disabled
// without a device, and failed and cancelled scans leaving no picture.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "palette/model/palette_records.h"
#include "palette/runtime/palette_popups.h"
#include "platform/menus/menus.h"
#include "picture/tiles/tile_manager.h"
#include "platform/scanner/scanner.h"
#include "platform/testing/test_interface.h"
#include "plugin/scanner_acquire.h"
#include "plugin/scanner_source.h"
#include "plugin_fixture.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/dialog_popups.h"
#include "support/picture_pixels.h"
#include "support/sane_backend.h"

// The virtual scanner leaks its reader's buffer when a scan is cancelled midway, and fontconfig
// keeps its caches, once the menu bar has drawn its text, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\nleak:libfontconfig.so\n"; }

namespace {

using test_support::sane_colour_pattern;

constexpr int16_t file_menu = 186, acquire_item = 17, select_item = 18;

struct acquire_fields {
    bool colour = true;
    const char* resolution = "50";
    const char* left = "0";
    const char* top = "0";
    const char* width = "20";
    const char* height = "15";
};
// The same settings on scanimage's command line.
constexpr const char* scanimage_area = "--resolution 50 -l 0 -t 0 -x 20 -y 15";

class plugin_scanner : public plugin_fixture {
protected:
    void TearDown() override {
        reset_plugin_host();
        reset_scan_choices();
        sane.reset();
        plugin_fixture::TearDown();
    }
    // A fresh search in a SANE folder of these files, waited for, and the menus adjusted.
    void start(const std::string& test_conf = sane_colour_pattern, bool backend = true) {
        while (close_document_window(false)) {
        }
        shutdown_twain();
        sane.reset();
        sane.emplace(test_conf, backend);
        init_twain();
        scanner::available();
        adjust_menus();
        alert_log_clear();
    }
    // File > Acquire with the dialog's fields typed in and Scan pressed; `seen` gets the
    // dialog's source and limits lines.
    static void acquire(const acquire_fields& f, std::vector<std::string>* seen = nullptr) {
        dialogs::queue_modal_idle_action([seen] {
            if (seen) *seen = {dialogs::item_text(FrontWindow(), 10), dialogs::item_text(FrontWindow(), 16)};
        });
        const std::pair<int16_t, const char*> fields[] = {
            {3, f.resolution}, {4, f.left}, {5, f.top}, {6, f.width}, {7, f.height}};
        for (const auto& [item, text] : fields) type_into(item, text);
        dialogs::queue_modal_idle_action([colour = f.colour] { click_item(colour ? 8 : 9); });
        dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
        do_menu_command(pack_menu_choice(file_menu, acquire_item), 0);
    }
    // At the dialog's next idle pass: the field's text selected and `text` typed over it.
    static void type_into(int16_t item, std::string text) {
        dialogs::queue_modal_idle_action([item, text] {
            SelIText(FrontWindow(), item, 0, 32767);
            ui_test::type(text);
        });
    }
    static void press_return() {
        dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    }
    static std::vector<std::string> text_alerts() {
        std::vector<std::string> out;
        for (const alert_record& a : alert_log()) out.push_back(a.text);
        return out;
    }
    std::optional<test_support::sane_folder> sane;
};

TEST_F(plugin_scanner, AcquireMakesThePictureScanimageWritesForTheSameSettings) {
    if (!test_support::have_scanimage()) GTEST_SKIP() << test_support::no_scanimage;
    struct {
        const char* test_conf;
        bool colour;
        const char* scanimage_mode;
    } cases[] = {
        {"", true, "--mode Color"},
        {"", false, "--mode Gray"},
        {"depth 1\n", false, "--mode Gray --depth 1"},  // line art
        {"depth 16\n", true, "--mode Color --depth 16"},
        {"three-pass true\n", true, "--mode Color"},
        {"hand-scanner true\n", true, "--mode Color"},  // its height known only at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.test_conf) + c.scanimage_mode);
        start(std::string(sane_colour_pattern) + c.test_conf);
        ASSERT_TRUE(menus::item_enabled(file_menu, acquire_item));
        acquire_fields fields;
        fields.colour = c.colour;
        std::vector<std::string> seen;
        acquire(fields, &seen);
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "Source: Noname frontend-tester virtual device (test:0)",
                            "Resolution from 1 to 1200 dpi. The area lies within 200 by 200 mm."}));
        EXPECT_TRUE(text_alerts().empty()) << text_alerts().front();
        picture* p = current_picture;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(document_windows().open_documents.size(), 1u);
        EXPECT_FLOAT_EQ(p->resolution, 50.0f);
        test_support::scanned_image want;
        ASSERT_TRUE(test_support::scanimage("test:0", std::string(c.scanimage_mode) + " " + scanimage_area, &want));
        ASSERT_EQ(p->width, want.width);
        ASSERT_EQ(p->height, want.height);
        std::vector<uint32_t> got = test_support::canvas_pixels(p);
        int differ = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += (got[i] & 0xFFFFFF) != want.pixels[i];
        EXPECT_EQ(differ, 0);
    }
    // The colour frame is the size the settings ask for: 20 by 15 mm at 50 dpi.
    start();
    acquire({});
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->width, 39);
    EXPECT_EQ(current_picture->height, 29);
}

TEST_F(plugin_scanner, SettingsOutsideTheSourceAreRefusedAndTheDialogStays) {
    start();
    // 5000 dpi is past the source's 1200; then a width past the glass; then a good set.
    type_into(3, "5000");
    press_return();
    type_into(3, "50");
    type_into(6, "250");
    press_return();
    type_into(6, "10");
    press_return();
    do_menu_command(pack_menu_choice(file_menu, acquire_item), 0);
    ASSERT_EQ(alert_log().size(), 2u);
    EXPECT_EQ(alert_log()[0].number, 13);
    EXPECT_EQ(alert_log()[1].number, 13);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->width, 19);  // 10 mm at 50 dpi
    // The next Acquire offers the settings confirmed last.
    std::vector<std::string> seen;
    dialogs::queue_modal_idle_action([&seen] {
        for (int16_t item : {3, 6}) seen.push_back(dialogs::item_text(FrontWindow(), item));
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(file_menu, acquire_item), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"50", "10"}));
    EXPECT_EQ(document_windows().open_documents.size(), 1u);
}

TEST_F(plugin_scanner, SelectSourceListsTheDevicesAndTheChoiceIsKeptAndShown) {
    start(std::string(sane_colour_pattern) + "number_of_devices 2\n");
    ASSERT_TRUE(menus::item_enabled(file_menu, select_item));
    // A palette's pop-up 21 follows the source.
    palette_object popup;
    popup.kind = 9;
    popup.instance = scanner_source_popup;
    install_palette_popup(&popup);
    registries().popups[scanner_source_popup] = &popup;

    // The second row of the list, then OK.
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        Rect box{};
        int16_t type = 0;
        Handle h = nullptr;
        GetDItem(d, 3, &type, &h, &box);
        SetPort(d);
        Point at{int16_t(box.top + 16 + 8), int16_t(box.left + 20)};
        LocalToGlobal(&at);
        ui_test::click(at);
    });
    press_return();
    do_menu_command(pack_menu_choice(file_menu, select_item), 0);
    EXPECT_EQ(chosen_scanner_name(), "test:1");
    EXPECT_EQ(current_scanner_source(), "test:1");
    {
        prefs_file_scope scope;
        Handle kept = Get1Resource(four_cc("SCNR"), 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(std::string(*kept, size_t(GetHandleSize(kept))), "test:1");
        ReleaseResource(kept);
    }
    // The pop-up lists both devices; choosing its first item makes test:0 the source.
    dialog_popup* shown = palette_popup(scanner_source_popup);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->menu, GetMHandle(scanner_source_menu_id));
    ASSERT_EQ(CountMItems(shown->menu), 2);
    EXPECT_EQ(plugin_test::item_text(scanner_source_menu_id, 2), "Noname frontend-tester virtual device (test:1)");
    popup.popup_value = 1;
    scanner_source_changed();
    EXPECT_EQ(chosen_scanner_name(), "test:0");

    // Acquire scans from the chosen source.
    popup.popup_value = 2;
    scanner_source_changed();
    std::vector<std::string> seen;
    acquire({}, &seen);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "Source: Noname frontend-tester virtual device (test:1)");
    EXPECT_NE(current_picture, nullptr);

    registries().popups[scanner_source_popup] = nullptr;
    delete popup.menu_popup;
}

TEST_F(plugin_scanner, WithoutADeviceOrSaneAcquireAndSelectSourceStayDisabled) {
    // With a device first, to see that nothing else of the File menu moves.
    start();
    std::vector<bool> with_device;
    for (int16_t item = 1; item <= CountMItems(GetMHandle(file_menu)); ++item)
        if (item != acquire_item && item != select_item) with_device.push_back(menus::item_enabled(file_menu, item));
    for (const char* library : {"libsane.so.1", "libsane-not-installed.so.1"}) {
        SCOPED_TRACE(library);
        scanner::set_library_name(library);
        start("", false);  // an empty dll.conf: no backend, no device
        scanner::set_library_name("libsane.so.1");
        EXPECT_FALSE(menus::item_enabled(file_menu, acquire_item));
        EXPECT_FALSE(menus::item_enabled(file_menu, select_item));
        std::vector<bool> without;
        for (int16_t item = 1; item <= CountMItems(GetMHandle(file_menu)); ++item)
            if (item != acquire_item && item != select_item) without.push_back(menus::item_enabled(file_menu, item));
        EXPECT_EQ(without, with_device);
        EXPECT_EQ(GetMHandle(scanner_source_menu_id), nullptr);
        // Neither can be chosen.
        EXPECT_FALSE(ui_test::choose_menu(file_menu, acquire_item));
        EXPECT_FALSE(ui_test::choose_menu(file_menu, select_item));
        EXPECT_EQ(current_picture, nullptr);
        EXPECT_TRUE(alert_log().empty());
    }
}

TEST_F(plugin_scanner, AFailingDeviceGivesAnAlertWithItsStatusAndNoPicture) {
    struct {
        const char* status;
        const char* words;
    } cases[] = {
        {"SANE_STATUS_IO_ERROR", "error during device I/O"},
        {"SANE_STATUS_NO_DOCS", "document feeder out of documents"},
        {"SANE_STATUS_CANCELLED", "operation was canceled"},  // by the device, not the user
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        start(std::string(sane_colour_pattern) + "read-status-code \"" + c.status + "\"\n");
        acquire({});
        EXPECT_EQ(current_picture, nullptr);
        EXPECT_TRUE(document_windows().open_documents.empty());
        EXPECT_EQ(text_alerts(), std::vector<std::string>{std::string("The scan failed: ") + c.words +
                                                           ". No picture was made."});
    }
}

TEST_F(plugin_scanner, AScanReleasesHalfTheTileMemoryFirstUnlessThePoolIsHalvedAlready) {
    start();
    // Fill the pool a little, so that there is something to release.
    open(600, 400);
    ASSERT_TRUE(close_document_window(false));
    const int32_t grown = tile_pool_state().pool_count;
    prefs().pref_flags |= 1;
    acquire({});
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(tile_pool_state().pool_count, grown);
    ASSERT_TRUE(close_document_window(false));
    prefs().pref_flags &= ~1u;
    acquire({});
    ASSERT_NE(current_picture, nullptr);
    EXPECT_LT(tile_pool_state().pool_count, grown);
}

TEST_F(plugin_scanner, CancellingMidwayLeavesNoPictureAndTheNextScanWorks) {
    // One 39-pixel line (117 bytes) a read, 5 ms after each: the cancel lands well inside the
    // 29 lines.
    start(std::string(sane_colour_pattern) +
          "read-limit true\nread-limit-size 117\nread-delay true\nread-delay-duration 5000\n");
    // Command-period typed while the fifth row is read.
    static int asked;
    asked = 0;
    set_command_period_probe([] {
        if (++asked == 5) ui_test::key('.', cmdKey);
        return event_queue_command_period();
    });
    acquire({});
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_TRUE(document_windows().open_documents.empty());
    EXPECT_TRUE(alert_log().empty());
    set_command_period_probe(nullptr);
    acquire({});
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->height, 29);
    EXPECT_TRUE(alert_log().empty());
}

}  // namespace
