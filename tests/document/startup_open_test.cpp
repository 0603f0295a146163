// A native file named at start-up or dropped on the window opens as a document: the file-type
// table is filled before the files are looked at.
#include "shell/startup_fixture.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "support/riff_encoder.h"

// fontconfig keeps its configuration for the life of the process once Qt has painted text
// (the main window's menu bar): not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace startup_test;

class document_startup_open : public startup_fixture {
protected:
    std::string fixture(const char* name, uint32_t colour) {
        riff_test::item d;
        d.rows = 6;
        d.row_length = 5;
        d.pixels.assign(30, colour);
        std::string path = home_file(name);
        fs::create_directories(dir.file("home"));
        EXPECT_TRUE(riff_test::write_file(path, riff_test::encode({d})));
        return path;
    }
    static void no_alert_44() {
        for (const auto& a : alert_log()) EXPECT_NE(a.number, 44) << a.text;
    }
};

TEST_F(document_startup_open, a_file_named_at_start_up_and_one_dropped_open) {
    std::string first = fixture("First.RIF", 0xFF204060);
    std::string dropped = fixture("Dropped.RIF", 0xFF806040);
    alert_log_clear();
    set_startup_files({first});
    ASSERT_TRUE(start_program());
    ASSERT_NE(current_picture, nullptr);
    uint32_t pixel = 0;
    read_tile_row(&current_picture->canvas, 2, 2, 1, &pixel);
    EXPECT_EQ(pixel, 0xFF204060u);
    install_window_procs();
    ui_test::drop_files({dropped}, Point{200, 300});
    for (int i = 0; i < 20 && document_windows().open_documents.size() < 2; ++i) event_loop_pass();
    EXPECT_EQ(document_windows().open_documents.size(), 2u);
    no_alert_44();
}

}  // namespace
