// The brush menu's variant commands (the brush palette's menus 134 and 23, chosen as the
// palette hands them to the dispatcher) on the default brush library the program opens at
// start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "startup_fixture.h"
#include "brush/brush_setup.h"
#include "brush/commands/brush_commands.h"
#include "brush/dabs/captured_brush.h"
#include "brush/dabs/dab_set.h"
#include "brush/library/variant_menu.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/library/brush_icons.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "platform/core/memory.h"
#include "platform/events/tablet.h"
#include "platform/qt/qt_host.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "platform/menus/menus.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/draw/pict.h"
#include "picture/pixelops/quick_pic.h"
#include "shell/startup/window_procs.h"
#include "ui/current_document.h"
#include "support/draw_canvas.h"

namespace {

using namespace startup_test;
// 1.0 in 16.16 fixed point. kOne / 3 is 21845, or 0x5555, a value the tests use because it is easy
// to recognise when it is read back.
constexpr Fixed kOne = 0x10000;

// Runs the program on a default library cut down to one variant, then works through the same menu
// commands a user would choose. SetUp trims the file, starts the program and lets the event loop
// settle. The tests then queue their keys, choose an item and run a few more passes before
// checking three places: the variant library's live state, the resources stored in its file and
// the alert log. The brush settings are global, so they are reset both before and after each test.
class shell_variant_menu : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        reset_brush();
        // The start-up brush with its first variant alone.
        trim_default_file("Tessaro Brushes", [](ResType type, int16_t id) {
            return (type == four_cc("QVVG") || type == four_cc("PICT")) && id == 1;
        });
        ASSERT_TRUE(start_program());
        ASSERT_GT(brush_setup().variant_library, 0);
        ASSERT_EQ(variant_library().variant_ids.size(), 1u);
        passes(3);
        // Forgets what start-up logged, so saw() answers for the test's own commands.
        alert_log_clear();
    }
    void TearDown() override {
        reset_brush();
        startup_fixture::TearDown();
    }
    // These modules keep their state in globals that outlive a test, so without this one test's
    // dabs, kernel or variant would show up in the next.
    static void reset_brush() {
        reset_dab_sets();
        reset_kernel_selection();
        reset_brush_commands();
        reset_brush_variant();
    }
    static void passes(int n) {
        for (int i = 0; i < n; ++i) event_loop_pass();
    }
    // Looks through the alerts logged since the last clear. The number identifies the alert,
    // whatever its text.
    static bool saw(int16_t n) {
        const auto& log = alert_log();
        return std::any_of(log.begin(), log.end(), [n](const alert_record& a) { return a.number == n; });
    }
    // The item, when enabled, as the palette's menu gives it to the dispatcher.
    static bool choose(int16_t menu, int16_t item) {
        // Brings the enabled states up to date first. A disabled item returns false without being
        // dispatched, so the callers' assertions catch it.
        adjust_menus();
        if (!menus::item_enabled(menu, item)) return false;
        do_menu_command(pack_menu_choice(menu, item), 0);
        return true;
    }
    static std::string current_name() { return pstring_to_std(variant_library().current_variant_name); }
    // Menu 134 item 5 with the name typed into its dialog.
    static void save_as(const char* name) {
        ui_test::special_key(host::kQtKeyEnd);
        for (int i = 0; i < 40; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(name);
        ui_test::special_key(host::kQtKeyReturn);
        ASSERT_TRUE(choose(134, 5));
        passes(5);
    }
    // The stored 'PBDF' of the current item: its penetration, or -1 when there is none.
    static Fixed stored_penetration() {
        const variant_library_state& v = variant_library();
        // Variant items count from 1 and the ids from 0, hence the minus one.
        const int16_t id = v.variant_ids[size_t(v.current_variant_item) - 1];
        // Get1Resource searches the current resource file alone, so the library is made current
        // for the lookup and the earlier file is put back at the end.
        const int16_t saved = CurResFile();
        UseResFile(brush_setup().variant_library);
        Handle h = Get1Resource(four_cc("PBDF"), id);
        Fixed value = -1;
        // The size is checked before the field is read, so a missing or short resource gives -1.
        if (h && GetHandleSize(h) >= kStoredVariantSize)
            std::memcpy(&value, *h + kStoredMethodBlock + offsetof(method_block, penetration), 4);
        // Releasing the handle means that a later call reads the resource again instead of finding
        // this copy in memory.
        if (h) ReleaseResource(h);
        UseResFile(saved);
        return value;
    }
};

TEST_F(shell_variant_menu, DeletingTheOnlyVariantIsRefused) {
    ASSERT_TRUE(choose(134, 1));
    passes(3);
    // Alert 559 is the refusal, and the variant is still there.
    EXPECT_TRUE(saw(559));
    EXPECT_EQ(variant_library().variant_ids.size(), 1u);
}

TEST_F(shell_variant_menu, SaveThenDeleteLeavesTheFirstVariantCurrent) {
    const std::string first = current_name();
    save_as("Wide");
    // A reference to the live state, so the checks after the deletion see the new list without
    // fetching it again.
    const variant_library_state& v = variant_library();
    ASSERT_EQ(v.variant_ids.size(), 2u);
    // The saved variant gets an id from 1024 up, clear of the library's own variant, which has id
    // 1.
    EXPECT_GE(v.variant_ids.back(), 1024);
    EXPECT_EQ(current_name(), "Wide");
    EXPECT_EQ(v.current_variant_item, 2);

    // Queued before the delete command, which waits for an answer to its question.
    ui_test::special_key(host::kQtKeyReturn);  // confirms alert 31
    ASSERT_TRUE(choose(134, 1));
    passes(5);
    ASSERT_EQ(v.variant_ids.size(), 1u);
    EXPECT_EQ(v.current_variant_item, 1);
    EXPECT_EQ(current_name(), first);
    EXPECT_TRUE(saw(31));
}

TEST_F(shell_variant_menu, RestoreBringsBackTheStoredValuesAndStoresThem) {
    const Fixed stored = current_method().penetration;
    // Moves the setting away from the stored one: a stored 0x10000 would become 0x8001. Without a
    // difference, the restore would have nothing to prove.
    current_method().penetration = stored / 2 + 1;
    ASSERT_TRUE(choose(134, 2));
    passes(3);
    EXPECT_EQ(Fixed(current_method().penetration), stored);
    // Restoring also writes the built form, so the stored copy has to agree with the current
    // setting.
    EXPECT_EQ(stored_penetration(), stored);

    current_method().penetration = kOne / 3;
    ASSERT_TRUE(choose(134, 4));  // keep the settings as the built form
    passes(3);
    EXPECT_EQ(stored_penetration(), kOne / 3);
}

TEST_F(shell_variant_menu, AtThirtyTwoVariantsSavingIsRefusedEvenWhenReplacing) {
    // Starts at 2 because the library already holds one variant; 31 saves bring it to 32. They go
    // straight to save_variant, without the dialog.
    for (int i = 2; i <= 32; ++i) {
        Str255 name;
        c_to_pstring(("Kept " + std::to_string(i)).c_str(), name);
        ASSERT_TRUE(save_variant(name));
    }
    ASSERT_EQ(variant_library().variant_ids.size(), 32u);
    alert_log_clear();
    // This name is already in the list, so the save would not have added a variant. The limit is
    // still checked first: alert 85 appears, and alert 28, the question about replacing, is not
    // asked.
    save_as("Kept 5");
    EXPECT_TRUE(saw(85));
    EXPECT_FALSE(saw(28));
    EXPECT_EQ(variant_library().variant_ids.size(), 32u);
}

TEST_F(shell_variant_menu, ACapturedDabIsSavedBesideItsVariantAndComesBackWithIt) {
    // A 2 x 3 captured image on a captured-dab pen, saved as a new variant from menu 134.
    const uint8_t image[6] = {255, 200, 0, 10, 128, 64};
    clear_captured_brush();
    captured_brush().captured_brush = NewHandle(6);
    ASSERT_NE(captured_brush().captured_brush, nullptr);
    std::memcpy(*captured_brush().captured_brush, image, 6);
    captured_brush().captured_brush_height = 2;
    captured_brush().captured_brush_width = 3;
    // Clears the single-pixel and bristle bits while setting the captured one, so that the pen has
    // one kind of dab, and leaves its other flags alone.
    current_pen().pen_flags = uint16_t((current_pen().pen_flags & ~(pen_single_pixel | pen_bristle_dab)) | pen_captured_dab);
    save_as("Captured");
    const variant_library_state& v = variant_library();
    ASSERT_EQ(v.variant_ids.size(), 2u);
    const int16_t id = v.variant_ids.back();
    {
        const int16_t saved = CurResFile();
        UseResFile(brush_setup().variant_library);
        Handle h = Get1Resource(four_cc("PPIC"), id);
        // The earlier resource file is put back before the assertions, since a failed ASSERT
        // leaves the test at once.
        UseResFile(saved);
        ASSERT_NE(h, nullptr);
        // 20 bytes come before the image, and the 2 x 3 image takes one byte for each pixel: 20 +
        // 6 = 26.
        ASSERT_EQ(GetHandleSize(h), 26);
        EXPECT_EQ(std::memcmp(*h + 20, image, 6), 0);
        ReleaseResource(h);
    }
    // Taken from its record first, then from its built form: each time the image returns; a
    // variant without one leaves none.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Item 1 has no image, so choosing it has to drop the current one. That also proves that
        // the image found after choosing item 2 was loaded and not just left over.
        choose_variant_item(1);
        EXPECT_EQ(captured_brush().captured_brush, nullptr);
        choose_variant_item(2);
        const captured_brush_state& c = captured_brush();
        ASSERT_NE(c.captured_brush, nullptr);
        EXPECT_EQ(c.captured_brush_height, 2);
        EXPECT_EQ(c.captured_brush_width, 3);
        EXPECT_EQ(std::memcmp(*c.captured_brush, image, 6), 0);
    }
    EXPECT_FALSE(saw(292));
    // Deleting the variant takes its image with it.
    ui_test::special_key(host::kQtKeyReturn);  // confirms alert 31
    ASSERT_TRUE(choose(134, 1));
    passes(5);
    ASSERT_EQ(v.variant_ids.size(), 1u);
    const int16_t saved = CurResFile();
    UseResFile(brush_setup().variant_library);
    // With loading off, Get1Resource still finds an entry but does not read its data. A null
    // result therefore means that the entry is gone and not that reading it failed. The setting is
    // global, so it is switched back on right after.
    SetResLoad(false);
    EXPECT_EQ(Get1Resource(four_cc("PPIC"), id), nullptr);
    SetResLoad(true);
    UseResFile(saved);
    clear_captured_brush();
}

TEST_F(shell_variant_menu, SavingWithAnIconMakesANewBrushShownByThePicture) {
    install_window_procs();
    // Opens a new document, with Return answering its dialog. The icon will be made from this
    // document's picture.
    ASSERT_TRUE(ui_test::choose_menu(186, 1));
    ui_test::special_key(host::kQtKeyReturn);
    passes(10);
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    // Fills the whole picture with one colour, so that the middle of an icon made from it can be
    // checked by a single pixel at either size.
    std::vector<uint32_t> red(size_t(p->width), 0xE01010);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, red.data());
    alert_log_clear();

    // The first Return confirms the name; each further one answers a question that follows. A new
    // name needs 1 and a repeated one needs 3.
    auto save_with_icon = [&](const char* name, int answers) {
        ui_test::special_key(host::kQtKeyEnd);
        for (int i = 0; i < 40; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(name);
        for (int i = 0; i < answers; ++i) ui_test::special_key(host::kQtKeyReturn);
        ASSERT_TRUE(choose(134, 3));
        passes(5);
    };
    // A setting that was not saved before. It has to survive the change to the new brush, which
    // starts with the settings in use.
    current_method().penetration = kOne / 3;
    save_with_icon("Chalky", 1);
    EXPECT_EQ(pstring_to_std(variant_library().current_brush_name), "Chalky");
    EXPECT_EQ(Fixed(current_method().penetration), kOne / 3);
    // The brush drawer shows the new brush by the drawer icon made from its picture.
    palette_record* brushes = palette_table_entry(2);
    ASSERT_NE(brushes, nullptr);
    ASSERT_NE(brushes->drawer, nullptr);
    const drawer_item* shown = nullptr;
    // Finds the drawer item by its text, since its position in the drawer is not fixed by this
    // test.
    for (const drawer_item* item : brushes->drawer->items)
        if (pstring_to_std(item->text) == "Chalky") shown = item;
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->picture, nullptr);
    EXPECT_EQ(quick_pic_columns(shown->picture), 30);
    EXPECT_TRUE(shown->bound());
    EXPECT_FALSE(saw(350));
    ASSERT_EQ(variant_library().variant_ids.size(), 1u);
    EXPECT_GE(variant_library().variant_ids[0], 1024);
    EXPECT_EQ(current_name(), "Chalky");
    MenuHandle menu = GetMHandle(110);
    ASSERT_NE(menu, nullptr);
    // Menu 110 lists one item, matching the single variant of the new brush.
    EXPECT_EQ(CountMItems(menu), 1);

    // Looks up the brush's picture by name and gives its id, or 0 when there is none. On the way
    // it draws the picture and also builds the drawer icon, checking the middle pixel of both.
    auto icon_id = [] {
        Str255 name;
        c_to_pstring("Chalky", name);
        const int16_t saved = CurResFile();
        UseResFile(brush_setup().variant_library);
        int16_t id = 0;
        if (Handle h = Get1NamedResource(four_cc("PICT"), name)) {
            GetResInfo(h, &id, nullptr, nullptr);
            // The icon shows the document: drawn, its middle is the picture's red.
            draw_test::Canvas c(kBrushIconWidth, kBrushIconHeight, 0, false);
            c.use();
            const Rect frame{0, 0, kBrushIconHeight, kBrushIconWidth};
            DrawPicture(h, &frame);
            EXPECT_EQ(c.at(32, 32) & 0xFFFFFF, 0xE01010u);
            // The drawer's icon of it.
            Handle look = make_look_icon(h);
            EXPECT_NE(look, nullptr);
            if (look) {
                EXPECT_EQ(quick_pic_rows(look), 30);
                EXPECT_EQ(quick_pic_columns(look), 30);
                // Row 15, column 15 of a 30 x 30 image stored row by row, which is its middle.
                EXPECT_EQ(quick_pic_pixels(look)[15 * 30 + 15] & 0xFFFFFF, 0xE01010u);
                DisposeHandle(look);
            }
            ReleaseResource(h);
        }
        UseResFile(saved);
        return id;
    };
    const int16_t first = icon_id();
    EXPECT_GE(first, 32);
    // A frame of no size, or one too large, makes no icon.
    for (int16_t bottom : {int16_t(0), int16_t(5000)}) {
        // Ten bytes of a picture: a two-byte size, then the frame as top, left, bottom and right,
        // high byte first. Top and left are 0 and right is 40, so bottom alone sets the height;
        // 5000 is written as 0x13, 0x88.
        std::vector<uint8_t> bare = {0, 10, 0, 0, 0, 0, uint8_t(bottom >> 8), uint8_t(bottom), 0, 40};
        Handle h = nullptr;
        ASSERT_EQ(PtrToHand(bare.data(), &h, Size(bare.size())), noErr);
        EXPECT_EQ(make_look_icon(h), nullptr) << bottom;
        DisposeHandle(h);
    }

    // The same name again: both questions asked, the icon keeps its id, the variant replaced.
    save_with_icon("Chalky", 3);
    EXPECT_TRUE(saw(8));
    EXPECT_TRUE(saw(28));
    // The icon was replaced under its old id and not added a second time, and the brush still has
    // one variant.
    EXPECT_EQ(icon_id(), first);
    EXPECT_EQ(variant_library().variant_ids.size(), 1u);
}

// With a tablet each pen end keeps its own variant: the pen paints with the one it had, the
// eraser end with the one chosen while it was in use.
TEST_F(shell_variant_menu, EachPenEndKeepsItsOwnVariant) {
    // Sets or clears the bits 0x30 in byte 40 of the tablet state and leaves the others alone.
    // switch_pen_end has to follow, since it acts on the change.
    auto turn_to = [](bool eraser) {
        uint8_t* b = tablet::info();
        b[40] = uint8_t(eraser ? (b[40] | 0x30) : (b[40] & ~0x30));
        switch_pen_end();
    };
    set_current_tool(4);
    turn_to(false);
    const std::string first = current_name();
    Str255 wide;
    c_to_pstring("Wide", wide);
    // Saving makes the new variant current, so the pen end now has Wide while the eraser end has
    // yet to choose one.
    ASSERT_TRUE(save_variant(wide));
    ASSERT_EQ(current_name(), "Wide");
    turn_to(true);
    choose_variant_item(1);
    ASSERT_EQ(current_name(), first);
    // Goes back and forth twice, so that both ends are seen to recall their own variant and
    // neither overwrites the other's.
    turn_to(false);
    EXPECT_EQ(current_name(), "Wide");
    turn_to(true);
    EXPECT_EQ(current_name(), first);
    turn_to(false);
    EXPECT_EQ(current_name(), "Wide");
    dispose_tool_choices();
}

TEST_F(shell_variant_menu, BuildRebuildsTheDabs) {
    // Raises the largest size by 1.0, so the pen no longer matches the one the dabs were built
    // from. After the build command, the built pen must hold the new size.
    current_pen().max_size = current_pen().max_size + kOne;
    ASSERT_TRUE(choose(23, 1));
    passes(2);
    EXPECT_EQ(Fixed(built_pen_block().max_size), Fixed(current_pen().max_size));
}

}  // namespace
