// The brush sample window: Brush > Brush Sample opens it, a stroke drawn in it becomes the
// sample (not the document's, and no script hears of it), the backgrounds and the chooser, the
// 'BSDP' resource in the preferences file, and the previews of the preferences dialog.
#include "brush/brush_sample.h"

#include <vector>

#include "brush/brush_setup.h"
#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/kernels/two_color_ramp.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "document_window_fixture.h"
#include "brush/pen_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "script/recording.h"
#include "script/session.h"
#include "script/stroke_playback.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

std::vector<Point> path;
size_t path_at = 0;

// Moves the pen along `path` a point a tick, then lets go.
void follow_path() {
    if (path_at < path.size()) {
        ui_test::move(path[path_at++]);
    } else {
        ui_test::release(path.back());
    }
}

class shell_brush_sample : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        InsertMenu(GetMenu(23), 0);
        brush_test::reset_brush();
        reset_stroke_playback();
        reset_collected_stroke();
        reset_brush_sample();
        init_undo_pool();
        brush_test::pixel_pen();
        init_brush_sample();
        ASSERT_NE(brush_sample_picture(), nullptr);
        ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, kWhite));
        document = current_picture;
        run_updates();
        path.clear();
        path_at = 0;
    }
    void TearDown() override {
        reset_brush_sample();
        reset_stroke_playback();
        reset_collected_stroke();
        document_fixture::TearDown();
        reset_undo_pool();
        reset_two_color_ramp();
    }
    // A sample from (20, 20) to (80, 20).
    static void add_sample_line() {
        stroke_point p;
        p.x = 20 * kOne;
        p.y = 20 * kOne;
        p.pressure = kOne;
        brush_sample_add_point(p);
        p.x = 80 * kOne;
        brush_sample_add_point(p);
    }
    static uint32_t sample_pixel(int x, int y) {
        uint32_t v = 0;
        read_tile_row(&brush_sample_picture()->canvas, int16_t(y), int16_t(x), 1, &v);
        return v & 0xFFFFFF;
    }
    std::vector<uint32_t> document_canvas() const {
        std::vector<uint32_t> out(size_t(document->width) * size_t(document->height));
        for (int16_t y = 0; y < document->height; ++y)
            read_tile_row(&document->canvas, y, 0, document->width, out.data() + size_t(y) * size_t(document->width));
        return out;
    }
    // Runs the window from the menu; `inside` runs once it is up, then Return closes it.
    static void run_window(std::function<void()> inside) {
        dialogs::queue_modal_idle_action([inside] {
            inside();
        });
        dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
        adjust_menus();
        ASSERT_TRUE(menus::item_enabled(23, 4));
        do_menu_command(pack_menu_choice(23, 4), 0);
    }
    // The global point of sample pixel (x, y) in the open window.
    static Point sample_global(int x, int y) {
        DialogPtr d = brush_sample().window;
        SetPort(d);
        Rect area = dialog_item_box(d, 1);
        Point g{int16_t(area.top + y), int16_t(area.left + x)};
        LocalToGlobal(&g);
        return g;
    }
    picture* document = nullptr;
};

TEST_F(shell_brush_sample, backgrounds_and_the_chooser) {
    brush_sample_state& s = brush_sample();
    s.colour_a = kWhite;
    s.colour_b = kBlue;
    struct Case {
        int16_t style;
        int x, y;
        uint32_t want;
    } cases[] = {
        {0, 5, 5, kWhite}, {1, 5, 5, kWhite}, {2, 5, 5, kBlue},   {3, 5, 5, 0},      {4, 11, 5, kWhite},
        {4, 12, 5, kBlue}, {4, 24, 5, kWhite}, {5, 5, 11, kWhite}, {5, 5, 12, kBlue}, {5, 5, 23, kBlue},
        {5, 5, 24, kWhite}, {9, 5, 5, kWhite},
    };
    for (const Case& c : cases) {
        s.style = c.style;
        clear_brush_sample();
        EXPECT_EQ(sample_pixel(c.x, c.y), c.want) << c.style << " " << c.x << "," << c.y;
    }
    // The chooser's cells are its height less 2 wide, after a 2-pixel edge.
    const Rect chooser{140, 3, 162, 107};
    struct Cell {
        int16_t h, cell;
    } cells[] = {{3, 0}, {24, 0}, {25, 1}, {64, 2}, {65, 3}, {105, 4}, {200, 4}, {-50, 0}};
    for (const Cell& c : cells) EXPECT_EQ(sample_style_cell(chooser, c.h), c.cell) << c.h;
}

TEST_F(shell_brush_sample, the_sample_is_kept_in_the_preferences) {
    brush_sample_state& s = brush_sample();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.colour_a, kWhite);
    EXPECT_EQ(s.style, 0);
    for (int i = 0; i < 3; ++i) {
        stroke_point p;
        p.x = (10 + 20 * i) * kOne;
        p.y = 40 * kOne;
        p.time = uint32_t(100 + i);
        p.pressure = kOne / (i + 1);
        brush_sample_add_point(p);
    }
    s.style = 4;
    s.colour_b = kBlue;
    save_brush_sample(0, nullptr);
    {
        prefs_file_scope scope;
        Handle h = Get1Resource(four_cc("BSDP"), 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetHandleSize(h), 52 + 24 * 3);
        ReleaseResource(h);
    }
    reset_brush_sample();
    init_brush_sample();
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.style, 4);
    EXPECT_EQ(s.colour_b, kBlue);
    std::vector<uint8_t> bytes = brush_sample_bytes();
    ASSERT_EQ(bytes.size(), 52u + 72u);

    // A count past 180, or past what the resource holds, is cut to what it holds.
    for (int16_t claimed : {int16_t(400), int16_t(3)}) {
        Handle h = NewHandleClear(52 + 24 * 2);
        int16_t n = claimed;
        std::memcpy(*h + 4, &n, 2);
        EXPECT_TRUE(load_brush_sample_resource(h));
        EXPECT_EQ(s.count, 2) << claimed;
        DisposeHandle(h);
    }
    Handle tiny = NewHandleClear(20);
    EXPECT_FALSE(load_brush_sample_resource(tiny));
    DisposeHandle(tiny);
}

TEST_F(shell_brush_sample, a_stroke_in_the_window_becomes_the_sample) {
    std::vector<uint32_t> before = document_canvas();
    recording().recording_suppressed = 0;
    script_session* recorder = new_script_session(session_kind_memory, 1);
    ASSERT_NE(recorder, nullptr);
    recorder->flags |= session_recording;
    brush_sample().tracking_step = follow_path;
    run_window([] {
        for (int x = 20; x <= 100; x += 4) path.push_back(sample_global(x, 60));
        ui_test::press(sample_global(10, 60));
    });
    EXPECT_EQ(brush_sample().window, nullptr);
    EXPECT_GT(brush_sample().count, 10);
    EXPECT_EQ(brush_sample().points ? reinterpret_cast<stroke_point*>(*brush_sample().points)[0].x : 0, 10 * kOne);
    EXPECT_EQ(sample_pixel(50, 60), kRed);
    EXPECT_EQ(sample_pixel(50, 70), kWhite);
    EXPECT_EQ(document_canvas(), before);  // the document is untouched
    EXPECT_EQ(session_used_bytes(recorder), 0u);  // and no script heard of it
    EXPECT_TRUE(list_is_empty(&brush_sample_picture()->undo_list) || !brush_sample_picture()->undo_list.next);
    session_finish(recorder);
    dispose_script_session(recorder);
    reset_session_list();

    // A longer stroke keeps its first 180 points.
    path.clear();
    path_at = 0;
    run_window([] {
        for (int i = 0; i < 250; ++i) path.push_back(sample_global(10 + (i % 2) * 100, 20 + (i % 3) * 30));
        ui_test::press(sample_global(10, 20));
    });
    EXPECT_EQ(brush_sample().count, 180);
}

TEST_F(shell_brush_sample, a_chooser_press_picks_its_cell) {
    run_window([] {
        EXPECT_FALSE(menus::item_enabled(23, 4));  // the menus wait while the window is up
        DialogPtr d = brush_sample().window;
        Rect chooser = dialog_item_box(d, 2);
        SetPort(d);
        Point g{int16_t(chooser.top + 5), int16_t(chooser.left + 2 + 3 * (chooser.bottom - chooser.top - 2) + 4)};
        LocalToGlobal(&g);
        ui_test::click(g);  // the fourth cell: vertical stripes
    });
    EXPECT_EQ(brush_sample().style, 4);
    EXPECT_TRUE(menus::item_enabled(23, 4));
}

TEST_F(shell_brush_sample, stale_dabs_are_not_previewed) {
    add_sample_line();
    int32_t redraws = 0;
    run_window([&redraws] {
        // The window shows the replayed sample.
        DialogPtr d = brush_sample().window;
        Rect area = dialog_item_box(d, 1);
        EXPECT_EQ(ui_test::window_pixel(d, Point{int16_t(area.top + 20), int16_t(area.left + 50)}), kRed);
        EXPECT_EQ(ui_test::window_pixel(d, Point{int16_t(area.top + 30), int16_t(area.left + 50)}), kWhite);
        redraws = brush_sample().redraws;
        current_pen().max_size = 9 * kOne;  // the dabs no longer match the pen
        redraw_brush_sample();
        EXPECT_EQ(brush_sample().redraws, redraws);
        // A press in the sample area asks to rebuild instead of drawing.
        alert_log_clear();
        ui_test::answer_alert(2);
        ui_test::click(sample_global(30, 30));
    });
    EXPECT_GT(redraws, 0);  // the window's own first redraw replayed it
    EXPECT_EQ(brush_sample().count, 2);
    bool asked = false;
    for (const auto& a : ui_test::alerts_shown()) asked |= a.id == 3;
    for (const auto& a : alert_log()) asked |= a.number == 3;
    EXPECT_TRUE(asked);
}

TEST_F(shell_brush_sample, a_wet_brush_is_previewed_diffused_and_dried) {
    brush_test::pixel_pen(22);
    current_method().post_diffuse = 1;
    add_sample_line();
    int32_t redraws = 0;
    run_window([&redraws] { redraws = brush_sample().redraws; });
    EXPECT_GT(redraws, 0);
    picture* sample = brush_sample_picture();
    EXPECT_NE(sample_pixel(50, 20), kWhite);  // dried into the sample's canvas
    EXPECT_EQ(sample->wet_paint_on, 0);
    EXPECT_EQ(sample->wet_layer.entries, nullptr);
}

// A wet brush draws a new sample too: into a wet layer of the sample's own, dried after.
TEST_F(shell_brush_sample, a_wet_brush_draws_a_new_sample) {
    brush_test::pixel_pen(22);
    brush_sample().tracking_step = follow_path;
    run_window([] {
        for (int x = 20; x <= 100; x += 4) path.push_back(sample_global(x, 60));
        ui_test::press(sample_global(10, 60));
    });
    EXPECT_GT(brush_sample().count, 10);
    picture* sample = brush_sample_picture();
    EXPECT_NE(sample_pixel(50, 60), kWhite);
    EXPECT_EQ(sample->wet_paint_on, 0);
    EXPECT_EQ(sample->wet_layer.entries, nullptr);
}

TEST_F(shell_brush_sample, cursor_previews_and_bevel_frames) {
    {
        uint16_t data[16] = {}, mask[16] = {};
        data[3] = 0x8000;           // row 3, column 0
        mask[3] = 0x8000 | 0x4000;  // column 1 masked in, column 2 masked out
        struct Case {
            int16_t row, column, item;
            uint32_t want;
        } cases[] = {{3, 0, 22, 0}, {3, 1, 22, 0xFFFFFF}, {3, 2, 22, 0xB0B0B0}, {3, 2, 21, 0xFFFFFF},
                     {3, 0, 21, 0}, {0, 0, 37, 0xB0B0B0}};
        for (const Case& c : cases)
            EXPECT_EQ(cursor_preview_colour(data, mask, c.row, c.column, c.item), c.want)
                << c.row << "," << c.column << " item " << c.item;
    }
    DialogPtr d = GetNewDialog(kBrushSampleDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    ASSERT_NE(d, nullptr);
    // Items past the window's own are not drawn: nothing changes.
    ShowWindow(d);
    SetPort(d);
    uint16_t data[16] = {}, mask[16] = {};
    data[0] = 0x8000;  // (0, 0) black
    mask[0] = 0x8000 | 0x4000;  // (1, 0) masked in: the face colour; (2, 0) masked out: grey
    draw_cursor_preview(d, 4, data, mask, false);  // not a preview item: nothing
    draw_bevel_frame(d, Rect{50, 50, 60, 60});
    EXPECT_EQ(ui_test::window_pixel(d, Point{48, 55}), 0x606060u);
    EXPECT_EQ(ui_test::window_pixel(d, Point{49, 55}), 0x606060u);
    DisposeDialog(d);
}

}  // namespace
