// Acquire and export modules from menu 50: the new document of an acquire and the sides it
// may ask for, the composite an export reads, the clipboard's shape data, and the tile memory
// made room for an acquisition.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "plugin_fixture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "shell/prefs/preferences.h"
#include "ui/alerts.h"
#include "shell/windows/clipboard.h"

namespace {

using namespace plugin_test;

// Runs the test acquire and export modules through menu 50, items 1 and 2, and judges them by the
// document, alerts, output file and tile pool they leave behind. Each case scans the modules
// first, because the menu must list them before a choice can reach one. The modules read their
// orders from environment variables, which are set before the command. An export is checked by
// computing its expected line independently from the canvas.
class plugin_acquire_export : public plugin_fixture {
protected:
    std::string export_file() const { return dir.file("export.txt"); }
    static std::string read_text(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The export module's line for a picture of these composite pixels.
    static std::string expected_line(int w, int h, const std::vector<uint32_t>& pixels, unsigned shapes) {
        // The hash must follow the module's step for step. The top byte is masked off first, so
        // the fourth byte of each pixel enters as 0 whatever the canvas holds there.
        uint32_t hash = 2166136261u;
        for (uint32_t v : pixels)
            for (int b = 0; b < 4; ++b) hash = (hash ^ (((v & 0xFFFFFFu) >> (8 * b)) & 0xFF)) * 16777619u;
        char line[64];
        std::snprintf(line, sizeof line, "%d %d %08x %u\n", w, h, unsigned(hash), shapes);
        return line;
    }
};

TEST_F(plugin_acquire_export, AcquireOpensADocumentOfTheModulesPixels) {
    scan_good();
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(186, 14));
    ASSERT_TRUE(menus::item_enabled(50, 1));
    do_menu_command(pack_menu_choice(50, 1), 0);
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->width, 3);
    ASSERT_EQ(p->height, 2);
    // Rows follow one another, three pixels each. The last, (2, 1), should be 0x805044: 0x40 * 2,
    // 0x50 * 1 and 0x11 * 4.
    const std::vector<uint32_t> pixels = canvas_of(p);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[size_t(y * 3 + x)] & 0xFFFFFFu,
                      (uint32_t(0x40 * x) << 16) | (uint32_t(0x50 * y) << 8) | uint32_t(0x11 * (x + y + 1)))
                << x << "," << y;
    EXPECT_EQ(document_windows().open_documents.size(), 1u);
    EXPECT_TRUE(coded_alerts().empty());
}

TEST_F(plugin_acquire_export, SidesOutOfRangeAreRefusedWithAnAlertAndNoDocument) {
    scan_good();
    // Covers zero, a negative side, one side too large, and both sides just one past 32767.
    for (const char* size : {"0 5", "40000 1", "5 -1", "32768 32768"}) {
        SCOPED_TRACE(size);
        // Cleared for each size, so that the single alert counted below belongs to this one.
        alert_log_clear();
        setenv("TESSARO_TEST_ACQUIRE_SIZE", size, 1);
        do_menu_command(pack_menu_choice(50, 1), 0);
        EXPECT_EQ(current_picture, nullptr);
        EXPECT_TRUE(document_windows().open_documents.empty());
        const auto alerts = coded_alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].code, four_cc("PARM"));
        EXPECT_NE(alerts[0].text.find("sides run from 1 to 32767"), std::string::npos) << alerts[0].text;
    }
}

TEST_F(plugin_acquire_export, ExportWritesTheCompositesChecksumAndChangesNothing) {
    scan_good();
    setenv("TESSARO_TEST_EXPORT_FILE", export_file().c_str(), 1);
    picture* p = open(23, 7);
    // Cleared by hand so that a 0 after the export shows that the export did not mark the picture.
    p->modified = 0;
    const std::vector<uint32_t> before = canvas_of(p);
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(50, 2));
    do_menu_command(pack_menu_choice(50, 2), 0);
    EXPECT_EQ(read_text(export_file()), expected_line(23, 7, before, 0));
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    EXPECT_EQ(p->modified, 0);
    EXPECT_TRUE(coded_alerts().empty());

    // Shape data on the clipboard reaches the module whole.
    Handle shapes = NewHandle(10);
    // Ten bytes with no contents set: the module reports only the length.
    ASSERT_NE(shapes, nullptr);
    clipboard().clipboard_shapes = shapes;
    do_menu_command(pack_menu_choice(50, 2), 0);
    // The clipboard must let go of the handle before it is disposed of, or it would keep pointing
    // at freed memory.
    clipboard().clipboard_shapes = nullptr;
    DisposeHandle(shapes);
    EXPECT_EQ(read_text(export_file()), expected_line(23, 7, before, 10));
}

TEST_F(plugin_acquire_export, ExportIsDisabledWithoutAPicture) {
    scan_good();
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(50, 1));
    EXPECT_FALSE(menus::item_enabled(50, 2));
}

TEST_F(plugin_acquire_export, AcquisitionReleasesHalfTheTileMemoryUnlessThePoolIsHalvedAlready) {
    scan_good();
    // Fill the pool a little, so that there is something to release.
    picture* p = open(600, 400);
    // Closing the picture leaves its tiles in the pool, and that count is the measure for both
    // runs.
    ASSERT_TRUE(close_document_window(false));
    (void)p;
    const int32_t grown = tile_pool_state().pool_count;
    // The run that must not release goes first, as it leaves the count untouched for the second.
    // With the bit cleared, the same command has to shrink the pool.
    prefs().pref_flags |= 1;
    do_menu_command(pack_menu_choice(50, 1), 0);
    EXPECT_EQ(tile_pool_state().pool_count, grown);
    ASSERT_TRUE(close_document_window(false));
    prefs().pref_flags &= ~1u;
    do_menu_command(pack_menu_choice(50, 1), 0);
    EXPECT_LT(tile_pool_state().pool_count, grown);
}

}  // namespace
