// The brush the program starts with paints: start-up opens the default brush library and
// takes its variant over, and a drag with the brush tool in a new picture, through the event
// loop, lays paint along the path and nowhere far from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "startup_fixture.h"

#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/library/variant_library.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "materials/library_files.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/ports.h"
#include "platform/qt/qt_host.h"
#include "shell/commands/tool_selection.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "script/stroke_playback.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_window.h"

namespace {

using namespace startup_test;

constexpr uint32_t kWhite = 0xFFFFFF;

class shell_startup_brush : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        reset_brush();
        reset_tool_selection();
        reset_document_clicks();
    }
    void TearDown() override {
        end_stroke();
        while (close_document_window()) {
        }
        reset_document_windows();
        reset_document_clicks();
        reset_tool_selection();
        reset_undo_pool();
        reset_brush();
        current_picture = nullptr;
        startup_fixture::TearDown();
    }
    static void reset_brush() {
        reset_dab_sets();
        reset_kernel_selection();
        reset_stroke_engine();
        reset_brush_commands();
        reset_brush_variant();
    }
    static void passes(int n) {
        for (int i = 0; i < n; ++i) event_loop_pass();
    }
    // Where picture point (x, y) shows: the window opens beside the palettes, so it may show
    // only part of the picture.
    Point global_of(int x, int y) const {
        Point g = local_of(x, y);
        SetPort(w);
        LocalToGlobal(&g);
        return g;
    }
    Point local_of(int x, int y) const {
        Point at{};
        image_to_window_pt(p, Point{int16_t(y), int16_t(x)}, &at);
        return at;
    }
    std::vector<uint32_t> canvas() const {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        for (uint32_t& v : out) v &= 0xFFFFFF;
        return out;
    }

    // Starts the program; then File > New, its dialog taken with Return, gives the picture.
    void start_and_make_picture() {
        ASSERT_TRUE(start_program());
        install_window_procs();
        ASSERT_TRUE(ui_test::choose_menu(186, 1));
        ui_test::special_key(host::kQtKeyReturn);
        passes(10);
        p = current_picture;
        ASSERT_NE(p, nullptr);
        w = p->port;
        ASSERT_NE(w, nullptr);
        ASSERT_GE(p->width, 120);
        ASSERT_GE(p->height, 100);
        scroll_view_by(w, p, -p->width, -p->height);  // its top-left corner in view
        update_window_scroll_bars(w);
        passes(5);
        ASSERT_EQ(current_tool(), tool_brush);
    }
    // The L-shaped drag (30, 40) to (90, 40) to (90, 80) through the event loop.
    void drag_the_path() {
        ASSERT_EQ(FindWindow(global_of(30, 40), nullptr), inContent);
        ui_test::press(global_of(30, 40));
        passes(3);
        EXPECT_TRUE(stroke_playback().brush_press_active);
        for (int x = 40; x <= 90; x += 10) {
            ui_test::move(global_of(x, 40));
            ui_test::advance_clock(1);  // the pen is sampled once a tick
            passes(3);
        }
        for (int y = 50; y <= 80; y += 10) {
            ui_test::move(global_of(90, y));
            ui_test::advance_clock(1);
            passes(3);
        }
        ui_test::release(global_of(90, 80));
        passes(5);
        EXPECT_FALSE(stroke_playback().brush_press_active);
        EXPECT_FALSE(stroke_engine().started);
    }

    picture* p = nullptr;
    WindowPtr w = nullptr;
};

// Distance from (x, y) to the segment (ax, ay) - (bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Each channel within `slack` of the other colour's.
bool near_colour(uint32_t a, uint32_t b, int slack) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > slack) return false;
    return true;
}

TEST_F(shell_startup_brush, ADragInANewPictureWithTheStartUpBrushPaintsThePath) {
    ASSERT_NO_FATAL_FAILURE(start_and_make_picture());
    // Start-up took the library's variant over and did not clear it afterwards.
    EXPECT_TRUE(variant_library().variant_taken);
    EXPECT_EQ(current_method().method, 2);
    EXPECT_NE(dab_sets().dab_set, nullptr);
    EXPECT_TRUE(alert_log().empty());

    const std::vector<uint32_t> before = canvas();
    ASSERT_TRUE(std::all_of(before.begin(), before.end(), [](uint32_t v) { return v == kWhite; }));
    const uint32_t colour = current_colors().current_color & 0xFFFFFF;
    ASSERT_NO_FATAL_FAILURE(drag_the_path());

    // The dabs have a radius of 8 at full pressure: every pixel on the path takes the colour,
    // every pixel 10 or more away from it stays white.
    const std::vector<uint32_t> after = canvas();
    auto at = [&](int x, int y) { return after[size_t(y) * size_t(p->width) + size_t(x)]; };
    int on_path_wrong = 0, far_changed = 0, changed = 0;
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
            const double d = std::min(segment_distance(x, y, 30, 40, 90, 40),
                                      segment_distance(x, y, 90, 40, 90, 80));
            if (at(x, y) != kWhite) ++changed;
            if (d < 0.5 && !near_colour(at(x, y), colour, 8)) ++on_path_wrong;
            if (d >= 10 && at(x, y) != kWhite) ++far_changed;
        }
    EXPECT_EQ(on_path_wrong, 0);
    EXPECT_EQ(far_changed, 0);
    // The painted band is about 16 pixels wide along the 100 pixels of the path.
    EXPECT_GT(changed, 1000);
    // Across the stroke the soft tip fades out toward the dab radius: full colour near the
    // path, paint up to 6 pixels out, lighter at every step.
    EXPECT_TRUE(near_colour(at(60, 42), colour, 8));
    EXPECT_NE(at(60, 46), kWhite);
    for (int d = 1; d <= 10; ++d) EXPECT_GE(at(60, 40 + d) & 0xFF, at(60, 39 + d) & 0xFF) << d;
    EXPECT_EQ(at(60, 60), kWhite);                     // inside the bend, far from both arms
    EXPECT_EQ(at(10, 40), kWhite);                     // before the start

    // The window shows it.
    passes(5);
    EXPECT_TRUE(near_colour(ui_test::window_pixel(w, local_of(60, 40)), colour, 8));
    EXPECT_TRUE(near_colour(ui_test::window_pixel(w, local_of(90, 70)), colour, 8));
    EXPECT_EQ(ui_test::window_pixel(w, local_of(60, 60)), kWhite);
}

TEST_F(shell_startup_brush, ADamagedDefaultVariantLeavesTheStartUpBrushAndTheProgramRunsOn) {
    // The home folder's brush library holds only a record cut short.
    ASSERT_TRUE(open_application_resources());
    ASSERT_GT(seed_program_folder(), 0);
    Str255 name;
    c_to_pstring("Tessaro Brushes", name);
    ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVPB")));
    int16_t ref = OpenRFPerm(name, kHomeVRefNum, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    Handle h = NewHandleClear(200);
    Str255 brush;
    c_to_pstring("Basic", brush);
    AddResource(h, four_cc("QVVG"), 1, brush);
    WriteResource(h);
    CloseResFile(ref);
    ResetResourceManager();

    ASSERT_NO_FATAL_FAILURE(start_and_make_picture());
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_NE(alert_log()[0].text.find("Basic"), std::string::npos);
    EXPECT_FALSE(variant_library().variant_taken);
    EXPECT_EQ(current_method().method, 0);
    EXPECT_EQ(Fixed(current_pen().min_size), 0x10000);
    EXPECT_EQ(Fixed(current_pen().max_size), 0x40000);
    // Its dabs were never built: the first press asks to build them and ends there.
    const std::vector<uint32_t> before = canvas();
    alert_log_clear();
    ui_test::click(global_of(30, 40));
    passes(5);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 3);
    EXPECT_FALSE(stroke_engine().started);
    // The start-up brush then paints nothing, and the drag ends.
    ASSERT_NO_FATAL_FAILURE(drag_the_path());
    EXPECT_EQ(canvas(), before);
}

TEST_F(shell_startup_brush, ALetterChoosesTheMagnifierWhoseClickZoomsIn) {
    ASSERT_NO_FATAL_FAILURE(start_and_make_picture());
    ui_test::key('m');
    passes(5);
    EXPECT_EQ(current_tool(), 1);
    const std::vector<uint32_t> before = canvas();
    const int16_t zoom = p->zoom;
    ui_test::click(global_of(60, 60));
    passes(5);
    EXPECT_EQ(p->zoom, zoom + 1);
    EXPECT_EQ(canvas(), before);  // the click painted nothing
}

}  // namespace
