// Painting in a document window: a press, drag and release with the brush tool lays a stroke
// along the drag, the window shows it and Edit > Undo takes it back.
#include "document_brush_fixture.h"

#include <vector>

#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "script/recording.h"
#include "script/session.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

class shell_document_paint : public document_brush_fixture {
protected:
    void SetUp() override {
        document_brush_fixture::SetUp();
        // A single-pixel red pen of method 1 at full strength, a dab at every pixel.
        brush_test::pixel_pen();
        ASSERT_NE(open(200, 100, kWhite), nullptr);
    }
    void TearDown() override {
        end_stroke();
        if (recorder) {
            session_finish(recorder);
            dispose_script_session(recorder);
        }
        reset_session_list();
        document_brush_fixture::TearDown();
    }
    Point global_of(int x, int y) const {
        Point g = local_of(x, y);
        SetPort(w);
        LocalToGlobal(&g);
        return g;
    }
    // The press as the event loop hands it on.
    void press_at(int x, int y) {
        ui_test::press(global_of(x, y));
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
    }
    // A drag step: the mouse moves, then the window object's idle runs.
    void drag_to(int x, int y) {
        ui_test::move(global_of(x, y));
        window_object* o = get_window_object(w);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->methods.idle, nullptr);
        EventRecord e{};
        o->methods.idle(o, &e);
    }
    void release_at(int x, int y) {
        ui_test::release(global_of(x, y));
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mUpMask, &e));
        ASSERT_NE(tracking_object, nullptr);
        if (tracking_object->methods.mouse_up) tracking_object->methods.mouse_up(tracking_object, &e);
    }
    uint32_t at(const std::vector<uint32_t>& c, int x, int y) const { return c[size_t(y) * size_t(p->width) + size_t(x)] & 0xFFFFFF; }

    // Starts a memory session that collects what is recorded.
    void start_recording() {
        recording().recording_suppressed = 0;
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
    }
    // The recorded records as (id, points) pairs; the points of `pnt` and point runs are kept.
    void recorded(std::vector<uint16_t>* ids, std::vector<stroke_point>* points) const {
        Handle h = session_block(recorder);
        uint32_t n = session_used_bytes(recorder);
        ASSERT_NE(h, nullptr);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
        for (uint32_t at = 0; at + 8 <= n;) {
            uint16_t id = be::get16(b + at);
            uint32_t len = be::get32(b + at + 4);
            ASSERT_GE(len, 8u);
            ASSERT_LE(at + len, n);
            ids->push_back(id);
            if (id == id_pnt) {
                ASSERT_EQ(len, 32u);
                points->push_back(get_stroke_point(b + at + 8));
            } else if (id == id_point_run) {
                ASSERT_TRUE(decode_point_run(b + at + 8, len - 8, be::get16(b + at + 2), points));
            }
            at += len;
        }
    }

    script_session* recorder = nullptr;
};

// On the L-shaped path (20,50) -> (60,50) -> (60,70).
bool on_path(int x, int y) { return (y == 50 && x >= 20 && x <= 60) || (x == 60 && y >= 50 && y <= 70); }

TEST_F(shell_document_paint, closing_the_document_mid_stroke_ends_the_stroke) {
    press_at(20, 50);
    drag_to(40, 50);
    ASSERT_TRUE(stroke_engine().started);
    ASSERT_TRUE(close_document_window());
    EXPECT_FALSE(stroke_engine().started);
    EXPECT_FALSE(document_clicks().brush_press_active);
    EXPECT_EQ(document_clicks().window, nullptr);

    // The next document paints a stroke of its own.
    ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, kWhite));
    p = current_picture;
    w = p->port;
    run_updates();
    press_at(10, 30);
    drag_to(30, 30);
    release_at(30, 30);
    std::vector<uint32_t> after = canvas();
    EXPECT_EQ(at(after, 20, 30), kRed);
    EXPECT_EQ(at(after, 20, 50), kWhite);
}

TEST_F(shell_document_paint, a_brush_drag_paints_along_the_path_shows_it_and_undoes) {
    ASSERT_EQ(current_tool(), tool_brush);
    std::vector<uint32_t> before = canvas();
    start_recording();
    press_at(20, 50);
    EXPECT_TRUE(document_clicks().brush_press_active);
    drag_to(60, 50);
    drag_to(60, 70);
    release_at(60, 70);
    EXPECT_FALSE(document_clicks().brush_press_active);
    EXPECT_FALSE(stroke_engine().started);

    // Red exactly on the path (the bend proves the drag's middle point was taken), white elsewhere.
    std::vector<uint32_t> after = canvas();
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (at(after, x, y) != (on_path(x, y) ? kRed : kWhite)) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(at(after, 40, 50), kRed);
    EXPECT_EQ(at(after, 60, 62), kRed);
    EXPECT_EQ(at(after, 40, 60), kWhite);  // the straight chord from start to end is not painted

    // The stroke is recorded: its start, the three mouse points at full pressure, its end.
    std::vector<uint16_t> ids;
    std::vector<stroke_point> points;
    recorded(&ids, &points);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), id_stroke_start);
    EXPECT_EQ(ids.back(), id_stroke_end);
    ASSERT_EQ(points.size(), 3u);
    const int want[3][2] = {{20, 50}, {60, 50}, {60, 70}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[size_t(i)].x, want[i][0] * kOne);
        EXPECT_EQ(points[size_t(i)].y, want[i][1] * kOne);
        EXPECT_EQ(points[size_t(i)].pressure, kOne);
    }

    // The window shows the stroke.
    run_updates();
    EXPECT_EQ(ui_test::window_pixel(w, local_of(20, 50)), kRed);
    EXPECT_EQ(ui_test::window_pixel(w, local_of(45, 50)), kRed);
    EXPECT_EQ(ui_test::window_pixel(w, local_of(60, 70)), kRed);
    EXPECT_EQ(ui_test::window_pixel(w, local_of(45, 51)), kWhite);
    EXPECT_EQ(ui_test::window_pixel(w, local_of(19, 50)), kWhite);

    // Edit > Undo puts the canvas back byte for byte.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas(), before);
}

TEST_F(shell_document_paint, presses_that_do_not_paint) {
    // Another tool: nothing starts.
    set_current_tool(tool_text);
    std::vector<uint32_t> before = canvas();
    press_at(30, 30);
    EXPECT_FALSE(document_clicks().brush_press_active);
    release_at(30, 30);
    EXPECT_EQ(canvas(), before);
    EXPECT_FALSE(stroke_engine().started);

    // A click with the brush lays a single dab where it was pressed.
    set_current_tool(tool_brush);
    press_at(30, 30);
    release_at(30, 30);
    std::vector<uint32_t> after = canvas();
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) ++changed;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(at(after, 30, 30), kRed);
}

}  // namespace
