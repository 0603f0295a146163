// Edit > Preferences > Interface: the look's numbers, its patterns and interface files, kept
// in the preferences file (the application's resource file is read-only).
#include <gtest/gtest.h>

#include <cstring>

#include "brush/kernels/paper_grain.h"
#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "palette/model/interface_dialog.h"
#include "palette/model/interface_resources.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/document_window_fixture.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/text/strings.h"

namespace {

class palette_interface_dialog : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_interface_resources();
        alert_log_clear();
        current_paper_grain() = paper_grain{4, 4, 4, grain, 0, 0};
        current_colors().current_color = 0x102030;
        current_colors().current_background_color = 0xF0E0D0;
    }
    void TearDown() override {
        current_colors() = current_colors_state{};
        reset_paper_grain();
        reset_clone_source();
        reset_interface_resources();
        document_fixture::TearDown();
    }
    static void open_dialog() { do_menu_command(pack_menu_choice(189, 3), 0); }
    static void type_into(int16_t item, const std::string& text) {
        dialogs::queue_modal_idle_action([item] { SelIText(FrontWindow(), item, 0, 32767); });
        dialogs::queue_modal_idle_action([text] { ui_test::type(text); });
    }
    static void then(std::function<void()> f) { dialogs::queue_modal_idle_action(std::move(f)); }
    static int alerts_numbered(int16_t n) {
        int k = 0;
        for (const alert_record& a : alert_log()) k += a.kind == alert_kind::message && a.number == n;
        return k;
    }
    // A resource of the preferences file as stored, null when absent.
    static std::vector<uint8_t> prefs_resource(const char (&type)[5], int16_t id) {
        prefs_file_scope scope;
        Handle h = Get1Resource(four_cc(type), id);
        if (!h) return {};
        std::vector<uint8_t> out(*h, *h + GetHandleSize(h));
        ReleaseResource(h);
        return out;
    }
    // An interface file in the home folder with 'T3BP' 0 (a 2 x 2 grey) and, when asked, the
    // current settings; its path, empty when it could not be made.
    std::string interface_file(const char* file, bool with_settings) {
        const std::string path = dir.file("home") + "/" + file;
        if (CreateResFileAtPath(path) != noErr) return {};
        const int16_t previous = CurResFile();
        const int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
        if (ref <= 0) return {};
        UseResFile(ref);
        if (with_settings) save_interface_settings();
        Handle p0 = NewHandleClear(14 + 4);
        (*p0)[0] = 1;
        const int16_t two = 2;  // rows and columns, host order: the resource layer stores them
        std::memcpy(*p0 + 10, &two, 2);
        std::memcpy(*p0 + 12, &two, 2);
        unsigned char empty[1] = {0};
        AddResource(p0, four_cc("T3BP"), 0, empty);
        WriteResource(p0);
        CloseResFile(ref);
        UseResFile(previous);
        FInfo info{};
        Str255 name;
        std_to_pstring(file, name);
        GetFInfo(name, kHomeVRefNum, &info);
        info.fdType = four_cc("QVIZ");
        SetFInfo(name, kHomeVRefNum, &info);
        return path;
    }
    uint8_t grain[16] = {0, 40, 80, 120, 160, 200, 240, 255, 10, 20, 30, 40, 50, 60, 70, 80};
};

TEST_F(palette_interface_dialog, a_width_of_0_is_stored_as_1_and_11_is_refused) {
    type_into(9, "0");
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    EXPECT_EQ(interface_resources().settings.shadow_width, 1);
    EXPECT_EQ(alerts_numbered(13), 0);
    // Saved with the preferences: it comes back after a restart.
    reset_interface_resources();
    load_interface_settings();
    EXPECT_EQ(interface_resources().settings.shadow_width, 1);

    type_into(18, "11");
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    then([] { EXPECT_NE(FrontWindow(), nullptr); });  // still open
    type_into(18, "3");
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    EXPECT_EQ(alerts_numbered(13), 1);
    EXPECT_EQ(interface_resources().settings.emphasis_width, 3);
}

TEST_F(palette_interface_dialog, escape_confirms_like_ok) {
    type_into(3, "-7");
    then([] { ui_test::special_key(host::kQtKeyEscape); });
    open_dialog();
    EXPECT_EQ(interface_resources().settings.shadow_dh, -7);
    const std::vector<uint8_t> stored = prefs_resource("T3IN", 0);
    ASSERT_GE(stored.size(), 2u);
    int16_t dh = 0;
    std::memcpy(&dh, stored.data(), 2);  // host order once loaded
    EXPECT_EQ(dh, -7);
}

TEST_F(palette_interface_dialog, the_clone_source_button_needs_a_pattern_clone_source) {
    bool dimmed = false;
    then([&] {
        Handle h = nullptr;
        int16_t type = 0;
        Rect box{};
        GetDItem(FrontWindow(), 23, &type, &h, &box);
        dimmed = h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite == 255;
    });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    EXPECT_TRUE(dimmed);
}

TEST_F(palette_interface_dialog, patterns_from_the_paper_are_kept_in_the_preferences) {
    // Pattern 7 coloured from the paper, pattern 0 grey.
    then([] { click_item(26); });
    then([] { click_item(24); });
    then([] { click_item(20); });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    const std::vector<uint8_t> p7 = prefs_resource("T3BP", 7), p0 = prefs_resource("T3BP", 0);
    ASSERT_EQ(p7.size(), 14u + 16 * 4);
    EXPECT_EQ(p7[0], 0);  // 32-bit
    EXPECT_EQ(p7[1], 0);  // pattern 7's second byte is always 0
    ASSERT_EQ(p0.size(), 14u + 16);
    EXPECT_EQ(p0[0], 1);  // grey
    EXPECT_EQ(p0[1], 0);
    EXPECT_EQ(p0[14 + 7], 255);  // the grain itself
    // After a restart both come back from the preferences file.
    reset_interface_resources();
    load_backdrop_pattern_0();
    load_backdrop_pattern_7();
    ASSERT_NE(backdrop(0).picture, nullptr);
    ASSERT_NE(backdrop(7).picture, nullptr);
    EXPECT_EQ(backdrop(7).eight_bit, 0);
    EXPECT_EQ(backdrop(7).first_colour, 0x102030u);
    EXPECT_EQ(backdrop(0).eight_bit, 1);
}

TEST_F(palette_interface_dialog, an_interface_file_without_pattern_7_shows_its_settings_and_keeps_the_patterns) {
    load_backdrop_pattern_0();
    const Handle before = backdrop(0).picture;
    // An interface file with the settings and 'T3BP' 0 only.
    interface_resources().settings.shadow_dh = 5;
    interface_resources().settings.emphasis_width = 8;
    const std::string path = interface_file("Look.IFC", true);
    ASSERT_FALSE(path.empty());
    Str255 name;
    reset_interface_resources();
    load_backdrop_pattern_0();
    const std::vector<uint8_t> kept = prefs_resource("T3BP", 0);

    std::string shown;
    ui_test::answer_file_dialog(path);
    then([] { click_item(29); });
    then([&] {
        Str255 t;
        get_item_text(FrontWindow(), 3, t);
        shown.assign(reinterpret_cast<const char*>(t + 1), t[0]);
    });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    EXPECT_EQ(shown, "5");
    EXPECT_EQ(interface_resources().settings.emphasis_width, 8);
    EXPECT_EQ(prefs_resource("T3BP", 0), kept);
    (void)before;

    // A file that cannot be opened is said to be so.
    alert_log_clear();
    FSSpec missing{};
    std_to_pstring("Missing.IFC", name);
    FSMakeFSSpec(kHomeVRefNum, 0, name, &missing);
    EXPECT_FALSE(load_interface_file(missing));
    EXPECT_FALSE(alert_log().empty());
}

TEST_F(palette_interface_dialog, a_saved_interface_file_holds_the_look_and_both_patterns) {
    // Both patterns exist in the preferences first (from the paper).
    then([] { click_item(20); });
    then([] { click_item(24); });
    type_into(6, "9");
    then([] { click_item(30); });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    ui_test::answer_file_dialog(dir.file("home") + "/Saved.IFC");
    open_dialog();
    FInfo info{};
    Str255 name;
    std_to_pstring("Saved.IFC", name);
    ASSERT_EQ(GetFInfo(name, kHomeVRefNum, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("QVIZ"));
    EXPECT_EQ(info.fdCreator, four_cc("QVX3"));
    const int16_t previous = CurResFile();
    const int16_t ref = OpenResFileAtPath(dir.file("home") + "/Saved.IFC", fsRdPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    EXPECT_NE(Get1Resource(four_cc("T3BP"), 0), nullptr);
    EXPECT_NE(Get1Resource(four_cc("T3BP"), 7), nullptr);
    Handle in = Get1Resource(four_cc("T3IN"), 0);
    ASSERT_NE(in, nullptr);
    int16_t dv = 0;
    std::memcpy(&dv, *in + 2, 2);  // host order once loaded
    EXPECT_EQ(dv, 9);
    CloseResFile(ref);
    UseResFile(previous);
}

}  // namespace

namespace {

// A colour chosen in the dialog stays when an interface file without settings of its own is
// loaded: only the file's own record counts, not the preferences' or the application's.
TEST_F(palette_interface_dialog, a_file_without_settings_keeps_the_colours_chosen_in_the_dialog) {
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();  // the preferences now hold a settings record
    ASSERT_FALSE(prefs_resource("T3IN", 0).empty());
    const std::string path = interface_file("Bare.IFC", false);
    ASSERT_FALSE(path.empty());

    ASSERT_NE(interface_resources().settings.highlight_colour, 0x102030u);
    then([] { click_item(27); });  // the highlight takes the current colour
    ui_test::answer_file_dialog(path);
    then([] { click_item(29); });
    then([] { ui_test::special_key(host::kQtKeyReturn); });
    open_dialog();
    EXPECT_EQ(interface_resources().settings.highlight_colour, 0x102030u);
}

}  // namespace
