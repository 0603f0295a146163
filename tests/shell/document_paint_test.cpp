// Painting in a document window: a press, drag and release with the brush tool lays a stroke
// along the drag, the window shows it and Edit > Undo takes it back.
#include "document_brush_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/dab_stores.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/stroke/tablet_sampling.h"
#include "base/lists.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "script/recording.h"
#include "selection/frisket.h"
#include "selection/frisket_palette.h"
#include "shape/shape_buffers.h"
#include "selection/selection_state.h"
#include "script/script_setup.h"
#include "ui/alerts.h"
#include "shell/windows/brush_press_checks.h"
#include "script/playback.h"
#include "script/registry.h"
#include "script/session.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "platform/menus/menus.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "script/stroke_playback.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_record.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_redraw.h"
#include "shell/windows/rulers.h"
#include "support/selection_builders.h"
#include "support/shipped_libraries.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

class shell_document_paint : public document_brush_fixture {
protected:
    void SetUp() override {
        document_brush_fixture::SetUp();
        reset_stroke_playback();
        reset_collected_stroke();
        ASSERT_TRUE(alloc_script_work_buffer());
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
        reset_stroke_playback();
        reset_collected_stroke();
        reset_tablet_sampling();
        if (floater) release_picture(floater);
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
    // A drag step: the mouse moves, a tick passes (the pen is sampled once a tick), then the
    // window object's idle runs.
    void drag_to(int x, int y) {
        ui_test::move(global_of(x, y));
        ui_test::advance_clock(1);
        window_object* o = get_window_object(w);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->methods.idle, nullptr);
        EventRecord e{};
        o->methods.idle(o, &e);
    }
    // Ends the recording and plays what it holds into a new picture of the same size, which
    // becomes p; no alert may be shown.
    void replay_recording_into_new_picture() {
        Handle h = session_block(recorder);
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + session_used_bytes(recorder));
        session_finish(recorder);
        dispose_script_session(recorder);
        recorder = nullptr;
        ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, kWhite));
        p = current_picture;
        w = p->port;
        script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
        alert_log_clear();
        EXPECT_TRUE(play_open_session_to_end(s, playback_from_library));
        EXPECT_TRUE(alert_log().empty());
    }
    // A shift press and its release, as the event loop hands them on.
    void shift_click_at(int x, int y) {
        ui_test::press(global_of(x, y), shiftKey);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        ui_test::release(global_of(x, y), shiftKey);
        GetNextEvent(mUpMask, &e);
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
                std::vector<stroke_point> run;
                ASSERT_TRUE(decode_point_run(b + at + 8, len - 8, be::get16(b + at + 2), &run));
                points->insert(points->end(), run.begin(), run.end());
            }
            at += len;
        }
    }

    // A window-coordinate sample at picture pixel (x, y), dt ticks after the last accepted one.
    stroke_point sample_at(int x, int y, uint32_t dt, Fixed pressure = kOne) const {
        Point l = local_of(x, y);
        stroke_point s;
        s.x = Fixed(l.h) * kOne;
        s.y = Fixed(l.v) * kOne;
        s.time = stroke_playback().last_time + dt;
        s.pressure = pressure;
        return s;
    }
    std::vector<stroke_point> recorded_points() const {
        std::vector<uint16_t> ids;
        std::vector<stroke_point> points;
        recorded(&ids, &points);
        return points;
    }
    int changed_pixels(const std::vector<uint32_t>& before) const {
        std::vector<uint32_t> after = canvas();
        int n = 0;
        for (size_t i = 0; i < after.size(); ++i) n += after[i] != before[i];
        return n;
    }
    // A key as the key dispatcher takes it.
    static void key(uint8_t ch) {
        EventRecord e{};
        e.what = keyDown;
        e.message = ch;
        handle_key_down(&e);
    }
    void click_at(int x, int y, uint16_t modifiers = 0) {
        ui_test::press(global_of(x, y), modifiers);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        if (stroke_playback().brush_press_active) {
            release_at(x, y);
        } else {
            ui_test::release(global_of(x, y));
            GetNextEvent(mUpMask, &e);
        }
    }

    script_session* recorder = nullptr;
    picture* floater = nullptr;
};

// On the L-shaped path (20,50) -> (60,50) -> (60,70).
bool on_path(int x, int y) { return (y == 50 && x >= 20 && x <= 60) || (x == 60 && y >= 50 && y <= 70); }

TEST_F(shell_document_paint, closing_the_document_mid_stroke_ends_the_stroke) {
    press_at(20, 50);
    drag_to(40, 50);
    ASSERT_TRUE(stroke_engine().started);
    ASSERT_TRUE(close_document_window());
    EXPECT_FALSE(stroke_engine().started);
    EXPECT_FALSE(stroke_playback().brush_press_active);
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
    EXPECT_TRUE(stroke_playback().brush_press_active);
    drag_to(60, 50);
    drag_to(60, 70);
    release_at(60, 70);
    EXPECT_FALSE(stroke_playback().brush_press_active);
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

// A rectangle selection taken into the mask (the key beside the mask mode keys, or the Mask
// menu) becomes the one selected frisket in the mask, and a stroke across it paints inside it
// only; Undo takes the stroke, then the frisket, away.
TEST_F(shell_document_paint, a_rectangle_into_the_mask_limits_the_paint) {
    InsertMenu(GetMenu(164), hierMenu);
    ASSERT_TRUE(alloc_flatten_buffers());
    const std::vector<std::pair<const char*, void (*)()>> entries = {
        {"the & key",
         [] {
             EventRecord e{};
             e.what = keyDown;
             e.message = '&';
             e.modifiers = shiftKey;
             handle_key_down(&e);
         }},
        {"Mask > Selection into Mask", [] { do_menu_command(pack_menu_choice(164, 9), 0); }},
    };
    const std::vector<uint32_t> blank = canvas();
    auto mask = [this](const std::vector<uint32_t>& c, int x, int y) { return c[size_t(y) * size_t(p->width) + size_t(x)] >> 24; };
    for (const auto& [name, into_mask] : entries) {
        SCOPED_TRACE(name);
        adjust_menus();
        EXPECT_FALSE(menus::item_enabled(164, 9));  // nothing selected
        p->node.bounds = Rect{40, 40, 60, 80};
        mark_selection_present();
        adjust_menus();
        EXPECT_TRUE(menus::item_enabled(164, 9));
        into_mask();
        ASSERT_EQ(list_count(&p->frisket_list), 1);
        const frisket* f = as_frisket(p->frisket_list.next);
        EXPECT_EQ(f->flags & (frisket_in_mask | frisket_selected), frisket_in_mask | frisket_selected);
        EXPECT_EQ(p->node.selected, 0);
        EXPECT_EQ(p->frisket_draw_mode, 2);
        const std::vector<uint32_t> masked = canvas();
        EXPECT_EQ(mask(masked, 50, 50), 0u);
        EXPECT_EQ(mask(masked, 30, 50), 255u);
        press_at(20, 50);
        drag_to(100, 50);
        release_at(100, 50);
        const std::vector<uint32_t> painted = canvas();
        for (int x = 20; x <= 100; ++x) EXPECT_EQ(at(painted, x, 50), x >= 40 && x < 80 ? kRed : kWhite) << x;
        apply_undo(false);  // the stroke
        apply_undo(false);  // the frisket
        EXPECT_TRUE(list_is_empty(&p->frisket_list));
        EXPECT_EQ(canvas(), blank);
        select_frisket_draw_mode(0);
        select_frisket_display_mode(0);
    }
    reset_shape_buffers();
}

TEST_F(shell_document_paint, presses_that_do_not_paint) {
    // Another tool: nothing starts.
    set_current_tool(tool_text);
    std::vector<uint32_t> before = canvas();
    press_at(30, 30);
    EXPECT_FALSE(stroke_playback().brush_press_active);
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

TEST_F(shell_document_paint, samples_are_thinned_and_smoothed) {
    start_recording();
    press_at(20, 50);
    ASSERT_EQ(stroke_playback().count, 1);
    accept_brush_sample(sample_at(21, 50, 1));  // 1 pixel, 1 tick: dropped
    EXPECT_EQ(stroke_playback().count, 1);
    accept_brush_sample(sample_at(24, 50, 1));  // 4 pixels: kept
    EXPECT_EQ(stroke_playback().count, 2);
    accept_brush_sample(sample_at(26, 50, 3, kOne / 2));  // emits the smoothed 24
    accept_brush_sample(sample_at(40, 50, 3));             // emits the smoothed 26
    release_at(40, 50);
    std::vector<stroke_point> pts = recorded_points();
    ASSERT_EQ(pts.size(), 4u);  // the press, one point a sample from the third on, the newest
    EXPECT_EQ(pts[1].x, Fixed((20 + 2 * 24 + 26) * kOne / 4));  // 23.5
    EXPECT_EQ(pts[1].y, 50 * kOne);
    EXPECT_EQ(pts[1].pressure, (kOne + 2 * kOne + kOne / 2) / 4);
    EXPECT_EQ(pts[2].x, Fixed((24 + 2 * 26 + 40) * kOne / 4));  // 29
    EXPECT_EQ(pts[2].pressure, (kOne + 2 * (kOne / 2) + kOne) / 4);
    EXPECT_EQ(pts[3].x, 40 * kOne);
}

TEST_F(shell_document_paint, corners_keep_their_place_and_a_closed_chord_does_not_fault) {
    start_recording();
    press_at(20, 50);
    accept_brush_sample(sample_at(30, 56, 5, kOne / 2));
    accept_brush_sample(sample_at(40, 50, 5));  // P1 lies 6 pixels off the chord: kept
    accept_brush_sample(sample_at(40, 60, 5));
    accept_brush_sample(sample_at(40, 50, 5));  // P0 = P2 = (40, 50), P1 10 away: kept
    release_at(40, 50);
    std::vector<stroke_point> pts = recorded_points();
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts[1].x, 30 * kOne);
    EXPECT_EQ(pts[1].y, 56 * kOne);
    EXPECT_EQ(pts[1].pressure, (kOne + 2 * (kOne / 2) + kOne) / 4);  // the pressure is still averaged
    EXPECT_EQ(pts[2].x, 40 * kOne);
    EXPECT_EQ(pts[2].y, 50 * kOne);
    EXPECT_EQ(pts[3].x, 40 * kOne);  // beside a chord of no length: kept
    EXPECT_EQ(pts[3].y, 60 * kOne);
}

TEST_F(shell_document_paint, a_click_gives_a_first_and_a_next_point_at_the_press) {
    start_recording();
    press_at(30, 30);
    release_at(30, 30);
    std::vector<uint16_t> ids;
    std::vector<stroke_point> pts;
    recorded(&ids, &pts);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].x, pts[1].x);
    EXPECT_EQ(pts[0].y, pts[1].y);
    EXPECT_EQ(ids.back(), id_stroke_end);
}

TEST_F(shell_document_paint, straight_lines_join_clicks_and_return_closes_the_figure) {
    start_recording();
    std::vector<uint32_t> before = canvas();
    key('v');
    EXPECT_TRUE(straight_line_strokes());
    click_at(20, 50);
    EXPECT_EQ(canvas(), before);  // the first click only places the start
    EXPECT_EQ(ui_test::window_pixel(w, Point{local_of(20, 50).v, int16_t(local_of(20, 50).h + 6)}), 0u);
    click_at(20, 50);  // on the start point: nothing
    EXPECT_EQ(canvas(), before);
    click_at(120, 50);
    click_at(120, 90);
    key(13);  // Return closes the figure
    std::vector<uint32_t> after = canvas();
    EXPECT_EQ(at(after, 70, 50), kRed);   // P to Q
    EXPECT_EQ(at(after, 120, 70), kRed);  // Q to R
    EXPECT_EQ(at(after, 70, 70), kRed);   // R back to P
    EXPECT_EQ(at(after, 70, 60), kWhite);
    EXPECT_EQ(list_count(&p->undo_list), 3);
    // The 100-pixel stroke is timed 1000 and 1101.
    std::vector<uint16_t> ids;
    std::vector<stroke_point> pts;
    recorded(&ids, &pts);
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 53, 3, 1, 53, 3, 1, 53, 3}));
    ASSERT_EQ(pts.size(), 6u);
    EXPECT_EQ(pts[0].time, 1000u);
    EXPECT_EQ(pts[1].time, 1101u);
    EXPECT_EQ(pts[1].x, 120 * kOne);
    for (int i = 0; i < 3; ++i) do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas(), before);

    // The marker goes with key b, and when another tool is chosen.
    Point arm{local_of(50, 20).v, int16_t(local_of(50, 20).h + 6)};
    click_at(50, 20);
    EXPECT_EQ(ui_test::window_pixel(w, arm), 0u);
    key('b');
    run_updates();
    EXPECT_EQ(ui_test::window_pixel(w, arm), kWhite);
    EXPECT_FALSE(stroke_playback().start_placed);
    key('v');
    click_at(50, 20);
    EXPECT_EQ(ui_test::window_pixel(w, arm), 0u);
    set_current_tool(tool_text);
    run_updates();
    EXPECT_EQ(ui_test::window_pixel(w, arm), kWhite);
    EXPECT_FALSE(stroke_playback().start_placed);
}

TEST_F(shell_document_paint, shift_snaps_a_line_to_the_eight_directions) {
    const Point o{100, 100};
    struct Case {
        Point in, out;
    } cases[] = {
        {{int16_t(100 - 58), 200}, {int16_t(100 - 79), 179}},  // 30 degrees up: the diagonal
        {{int16_t(100 - 36), 200}, {100, 200}},                // 20 degrees: horizontal
        {{0, 110}, {0, 100}},                                  // nearly straight up: vertical
        {{150, 40}, {155, 45}},                                // down and left: the other diagonal
        {{100, 150}, {100, 150}},                              // already horizontal
        {{150, 150}, {150, 150}},                              // already diagonal
    };
    for (const Case& c : cases) {
        Point got = constrain_line_45(o, c.in);
        EXPECT_EQ(got.v, c.out.v) << c.in.v << "," << c.in.h;
        EXPECT_EQ(got.h, c.out.h) << c.in.v << "," << c.in.h;
    }
}

TEST_F(shell_document_paint, a_shift_drag_paints_the_snapped_line) {
    set_straight_line_strokes(true);
    click_at(20, 80);
    press_at(120, 22);  // 30 degrees above the start's horizontal
    ui_test::move(global_of(120, 22));
    window_object* o = get_window_object(w);
    EventRecord e{};
    e.modifiers = shiftKey;
    o->methods.idle(o, &e);
    EXPECT_TRUE(stroke_playback().band_drawn);
    release_at(120, 22);
    std::vector<uint32_t> after = canvas();
    // Every painted pixel lies on the diagonal to (99, 1), none towards (120, 22).
    int painted = 0, off = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (at(after, x, y) != kWhite) {
                ++painted;
                off += std::abs((80 - (x - 20)) - y) > 1;
            }
    EXPECT_GT(painted, 75);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(stroke_playback().start_point.x, 99 * kOne);
}

// With guides shown and snapping, both ends of a straight line snap to a guide 3 pixels away.
TEST_F(shell_document_paint, straight_line_ends_snap_to_the_guides) {
    picture* p = current_picture;
    ASSERT_NE(add_guide(p, Fixed(50 << 16), false), nullptr);
    auto* g = static_cast<guides_record*>(p->guides);
    g->guides_shown = g->snap_to_guides = 1;
    set_straight_line_strokes(true);
    click_at(20, 47);
    EXPECT_EQ(stroke_playback().start_point.y, 50 * kOne);
    press_at(120, 53);
    release_at(120, 53);
    EXPECT_EQ(stroke_playback().start_point.x, 120 * kOne);  // the end point
    EXPECT_EQ(stroke_playback().start_point.y, 50 * kOne);
    // Snapping off: the click stays where it is.
    g->snap_to_guides = 0;
    set_straight_line_strokes(false);
    set_straight_line_strokes(true);
    click_at(20, 47);
    EXPECT_EQ(stroke_playback().start_point.y, 47 * kOne);
}

TEST_F(shell_document_paint, a_kept_stroke_plays_at_a_click) {
    collected_stroke().stroke_record_armed = 1;
    press_at(20, 50);
    drag_to(40, 50);
    release_at(40, 50);
    EXPECT_EQ(collected_stroke().stroke_record_armed, 0);
    ASSERT_GT(collected_stroke().count, 1);
    EXPECT_EQ(collected_stroke().centre_x, 30 * kOne);

    std::vector<uint32_t> before = canvas();
    start_recording();
    collected_stroke().stroke_playback_mode = 1;
    click_at(100, 20);  // centred: 90 .. 110
    std::vector<uint32_t> after = canvas();
    EXPECT_EQ(at(after, 90, 20), kRed);
    EXPECT_EQ(at(after, 110, 20), kRed);
    EXPECT_EQ(at(after, 89, 20), kWhite);
    EXPECT_EQ(at(after, 111, 20), kWhite);
    click_at(100, 80, cmdKey | shiftKey);  // the first point on the click: 100 .. 120
    after = canvas();
    EXPECT_EQ(at(after, 100, 80), kRed);
    EXPECT_EQ(at(after, 120, 80), kRed);
    EXPECT_EQ(at(after, 99, 80), kWhite);
    // Each play is recorded as the positioned command.
    std::vector<uint16_t> ids;
    std::vector<stroke_point> pts;
    recorded(&ids, &pts);
    EXPECT_EQ(ids, (std::vector<uint16_t>{id_stroke_playback_at, id_stroke_playback_at}));

    // The buffer keeps 1,200 points; one point plays as one dab.
    clear_stroke_buffer();
    for (int i = 0; i < 1300; ++i) append_stroke_buffer(stroke_point{});
    EXPECT_EQ(collected_stroke().count, 1200);
    clear_stroke_buffer();
    stroke_point one{};
    one.x = 5 * kOne;
    one.y = 5 * kOne;
    one.pressure = kOne;
    append_stroke_buffer(one);
    center_stroke_buffer();
    before = canvas();
    stroke_dab_at(FixedPoint{150 * kOne, 60 * kOne}, true);
    EXPECT_EQ(changed_pixels(before), 1);
    EXPECT_EQ(at(canvas(), 150, 60), kRed);
}

TEST_F(shell_document_paint, multiple_bristles_paint_at_the_end) {
    method_block& m = current_method();
    m.multiple_bristles = 1;
    m.n_multi = 0;
    std::vector<uint32_t> before = canvas();
    press_at(20, 50);
    drag_to(60, 50);
    release_at(60, 50);
    EXPECT_EQ(canvas(), before);  // no bristles: nothing
    run_updates();
    EXPECT_EQ(ui_test::window_pixel(w, local_of(40, 50)), kWhite);  // the outline went
    // Jitter 0: every bristle on the one track.
    m.n_multi = 3;
    m.jitter = 0;
    press_at(20, 50);
    drag_to(60, 50);
    release_at(60, 50);
    std::vector<uint32_t> after = canvas();
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) wrong += at(after, x, y) != ((y == 50 && x >= 20 && x <= 60) ? kRed : kWhite);
    EXPECT_EQ(wrong, 0);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas(), before);
}

TEST_F(shell_document_paint, a_bristle_stroke_of_a_mask_method_marks_the_mask_it_painted) {
    brush_test::pixel_pen(28);
    method_block& m = current_method();
    m.multiple_bristles = 1;
    m.n_multi = 3;
    m.jitter = 0;
    p->frisket_display_mode = 2;  // the mask shown as outlines: a mask method may paint
    p->mask_changed = 0;
    p->mask_bounds = Rect{};
    press_at(20, 50);
    drag_to(60, 50);
    release_at(60, 50);
    EXPECT_EQ(p->mask_changed, 1);
    const Rect r = p->mask_bounds;
    EXPECT_TRUE(r.left <= 20 && r.right >= 61 && r.top <= 50 && r.bottom >= 51 && r.bottom - r.top <= 4)
        << r.top << "," << r.left << "," << r.bottom << "," << r.right;
}

TEST_F(shell_document_paint, a_stroke_over_a_floater_paints_the_floater) {
    // A white 60 by 40 floater hung over (30, 20) .. (90, 60) of the document, current.
    auto hang_floater = [&]() {
        picture* f = new_picture(40, 60);
        Rect all{0, 0, 40, 60};
        fill_picture_rect(f, &all, kWhite, true, false);
        p->current_cruiser = &f->node;
        test_support::float_rect(p, Rect{20, 30, 60, 90});
        return f;
    };
    auto floater_pixels = [](picture* f) {
        std::vector<uint32_t> out(60 * 40);
        for (int16_t y = 0; y < 40; ++y) read_tile_row(&f->canvas, y, 0, 60, out.data() + y * 60);
        return out;
    };
    auto floater_at = [](picture* f, int x, int y) {
        uint32_t v = 0;
        read_tile_row(&f->canvas, int16_t(y), int16_t(x), 1, &v);
        return v & 0xFFFFFF;
    };
    register_script_commands();
    floater = hang_floater();
    std::vector<uint32_t> before = canvas();
    std::vector<uint32_t> clean = floater_pixels(floater);
    start_recording();
    press_at(40, 30);
    drag_to(70, 30);
    release_at(70, 30);
    EXPECT_EQ(canvas(), before);  // not one canvas byte
    EXPECT_EQ(floater_at(floater, 10, 10), kRed);  // (40, 30) less the selection's (30, 20)
    EXPECT_EQ(floater_at(floater, 40, 10), kRed);
    EXPECT_EQ(floater_at(floater, 10, 11), kWhite);
    std::vector<uint32_t> painted = floater_pixels(floater);
    Handle h = session_block(recorder);
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + session_used_bytes(recorder));
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(floater_pixels(floater), clean);

    // The recording replayed into a copy of the document paints the copy's floater alike.
    p->current_cruiser = nullptr;
    ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, kWhite));
    p = current_picture;
    w = p->port;
    picture* copy = hang_floater();
    std::vector<uint32_t> copy_canvas = canvas();
    EXPECT_TRUE(play_open_session_to_end(open_memory_session(bytes.data(), uint32_t(bytes.size())), playback_from_library));
    EXPECT_EQ(floater_pixels(copy), painted);
    EXPECT_EQ(canvas(), copy_canvas);

    // A kept stroke plays into the floater too: a one-point stroke at document (50, 50).
    clear_stroke_buffer();
    stroke_point one{};
    one.pressure = kOne;
    append_stroke_buffer(one);
    center_stroke_buffer();
    stroke_dab_at(FixedPoint{50 * kOne, 50 * kOne}, true);
    EXPECT_EQ(floater_at(copy, 20, 30), kRed);
    EXPECT_EQ(canvas(), copy_canvas);
    p->current_cruiser = nullptr;
    release_picture(copy);
    reset_script_registry();
}

TEST_F(shell_document_paint, a_bristle_method_drag_paints_its_tracks_in_one_undo_step) {
    method_block& m = current_method();
    m.method_flags |= method_new_brush_model;
    m.n_multi = 4;
    m.contact = 205888;       // pi: every track of the ring touches
    m.bristle_scale = kOne;   // the ring spreads one dab radius about the path
    m.penetration = kOne;
    std::vector<uint32_t> before = canvas();
    alert_log_clear();
    press_at(30, 30);
    drag_to(60, 30);
    release_at(60, 30);
    EXPECT_TRUE(alert_log().empty());
    EXPECT_NE(canvas(), before);
    EXPECT_EQ(list_count(&p->undo_list), 1);
}

TEST_F(shell_document_paint, auto_clone_from_its_menu_stops_at_a_click_of_the_mouse) {
    // A click made through the window layer ends the run after its first dab.
    ui_test::click(global_of(30, 30));
    do_menu_command(pack_menu_choice(172, 2), 0);
    ASSERT_EQ(list_count(&p->undo_list), 1);
    EXPECT_EQ(newest_undo_record(p)->command_id, 73);
    int painted = 0;
    for (uint32_t px : canvas())
        if ((px & 0xFFFFFF) != kWhite) ++painted;
    EXPECT_EQ(painted, 1);  // the run ended after its first dab
}

TEST_F(shell_document_paint, mouse_and_tablet_drags_replay_byte_for_byte) {
    // Speed (for the mouse) and pressure (for the pen) set the dab's strength, so the replay
    // must keep what the live stroke used; one pause is longer than a record's 255 ticks.
    current_method().penetration = kOne;
    register_script_commands();
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "mouse");
        current_method().expression_penetration = tablet ? expression_pressure : expression_velocity;
        current_method().expression_concentration = current_method().expression_penetration;
        select_brush_kernels();
        init_tablet_sampling(tablet, 1023);
        start_recording();
        auto pen = [&](int x, int y, double pressure, int kind) {
            Point g = global_of(x, y);
            host::TabletInput in;
            in.x = g.h;
            in.y = g.v;
            in.pressure = pressure;
            in.x_tilt = 10 * pressure;
            in.kind = kind;
            ui_test::tablet(in);
        };
        if (tablet) {
            pen(20, 30, 0.3, 1);
            EventRecord e{};
            ASSERT_TRUE(GetNextEvent(mDownMask, &e));
            handle_mouse_down(&e, true);
        } else {
            press_at(20, 30);
        }
        ASSERT_TRUE(stroke_playback().brush_press_active);
        const int path[][2] = {{31, 33}, {47, 38}, {60, 52}, {61, 52}, {90, 70}, {120, 71}};
        uint32_t gap = 1;
        for (const auto& q : path) {
            if (tablet) pen(q[0], q[1], 0.2 + 0.1 * gap, 0);
            else ui_test::move(global_of(q[0], q[1]));
            ui_test::advance_clock(q[0] == 90 ? 300 : gap);
            gap = gap % 4 + 1;
            window_object* o = get_window_object(w);
            EventRecord e{};
            o->methods.idle(o, &e);
        }
        if (tablet) pen(120, 71, 0.5, 2);
        else ui_test::release(global_of(120, 71));
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mUpMask, &e));
        tracking_object->methods.mouse_up(tracking_object, &e);
        std::vector<uint32_t> live = canvas();
        replay_recording_into_new_picture();
        std::vector<uint32_t> replayed = canvas();
        EXPECT_EQ(replayed, live);
        int painted = 0;
        for (uint32_t v : live) painted += (v & 0xFFFFFF) != kWhite;
        EXPECT_GT(painted, 50);
        int partial = 0;
        for (uint32_t v : live) partial += (v & 0xFFFFFF) != kWhite && (v & 0xFFFFFF) != kRed;
        EXPECT_GT(partial, 10);
        ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, kWhite));
        p = current_picture;
        w = p->port;
        run_updates();
    }
    reset_script_registry();
}

}  // namespace

namespace {

// Key D as the event loop hands it on.
void press_key_d() {
    EventRecord e{};
    e.what = keyDown;
    e.message = 'D';
    handle_key_down(&e);
}

TEST_F(shell_document_paint, wet_paint_from_the_canvas_menu_paints_dries_and_undoes) {
    brush_test::pixel_pen(22);
    ASSERT_TRUE(current_method().wet_method);
    current_method().post_diffuse = 1;
    const std::vector<uint32_t> before = canvas();
    // Without wet paint the press stops at alert 51.
    alert_log_clear();
    ui_test::answer_alert(1);
    press_at(30, 30);
    release_at(30, 30);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 51);
    EXPECT_EQ(canvas(), before);

    start_recording();
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(174, 7));
    do_menu_command(pack_menu_choice(174, 7), 0);
    ASSERT_EQ(p->wet_paint_on, 1);
    EXPECT_FALSE(menus::item_enabled(174, 8));
    alert_log_clear();
    press_at(20, 50);
    drag_to(60, 50);
    release_at(60, 50);
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(p->wet_holds_paint, 1);
    EXPECT_EQ(canvas(), before);  // the paint lies in the wet layer
    uint32_t wet = 0;
    read_tile_row(&p->wet_layer, 50, 40, 1, &wet);
    EXPECT_NE(wet, 0u);
    EXPECT_TRUE(wet & 0x02000000);  // diffused once, then frozen
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(174, 8));

    // Key D: one more pass, its own undo step.
    const int undo_before = list_count(&p->undo_list);
    press_key_d();
    EXPECT_EQ(list_count(&p->undo_list), undo_before + 1);
    EXPECT_EQ(newest_undo_record(p)->command_id, 153);

    do_menu_command(pack_menu_choice(174, 8), 0);
    EXPECT_EQ(list_count(&p->undo_list), undo_before + 2);
    EXPECT_EQ(p->wet_holds_paint, 0);
    EXPECT_EQ(p->modified, 1);
    const std::vector<uint32_t> dried = canvas();
    EXPECT_NE(at(dried, 40, 50), kWhite);
    EXPECT_FALSE(menus::item_enabled(174, 8));

    std::vector<uint16_t> ids;
    std::vector<stroke_point> points;
    recorded(&ids, &points);
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids.front(), 64);
    EXPECT_EQ(ids[1], id_stroke_start);
    EXPECT_EQ(ids.back(), 65);

    // Undo gives the paint back to the wet layer.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas(), before);
    EXPECT_EQ(p->wet_holds_paint, 1);
}

TEST_F(shell_document_paint, wet_paint_on_without_memory_stays_off) {
    alert_log_clear();
    const size_t budget = GetMemoryBudget();
    SetMemoryBudget(MemoryInUse());
    do_menu_command(pack_menu_choice(174, 7), 0);
    SetMemoryBudget(budget);
    EXPECT_EQ(p->wet_paint_on, 0);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 73);
}

}  // namespace

namespace {

TEST_F(shell_document_paint, a_shift_press_and_the_clone_menu_set_the_clone_source) {
    InsertMenu(GetMenu(192), -1);
    reset_clone_source();
    start_recording();
    shift_click_at(20, 30);
    EXPECT_FALSE(stroke_engine().started);
    EXPECT_EQ(clone_state().clone_source, p);
    EXPECT_EQ(clone_state().source_h, 20);
    EXPECT_EQ(clone_state().source_v, 30);
    EXPECT_EQ(clone_state().clone_first_dab, 1);
    EXPECT_EQ(clone_state().clone_aligned, 0);

    // Menu 192 lists the documents; choosing one makes it the aligned source, checked.
    build_clone_source_menu();
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(192, 1));
    do_menu_command(pack_menu_choice(192, 1), 0);
    EXPECT_EQ(clone_state().clone_source, p);
    EXPECT_EQ(clone_state().clone_aligned, 1);
    EXPECT_EQ(clone_state().clone_offset_h, 0);
    int16_t mark = 0;
    GetItemMark(GetMHandle(192), 1, &mark);
    EXPECT_NE(mark, 0);

    std::vector<uint16_t> ids;
    std::vector<stroke_point> points;
    recorded(&ids, &points);
    EXPECT_EQ(ids, (std::vector<uint16_t>{254, 76}));
    reset_clone_source();
}

}  // namespace

namespace {

TEST_F(shell_document_paint, the_stroke_menu_keeps_a_stroke_and_plays_it_at_clicks) {
    InsertMenu(GetMenu(135), -1);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(135, 1));
    EXPECT_FALSE(menus::item_enabled(135, 2));  // nothing kept yet
    EXPECT_FALSE(menus::item_enabled(135, 3));
    start_recording();
    do_menu_command(pack_menu_choice(135, 1), 0);
    EXPECT_EQ(collected_stroke().stroke_record_armed, 1);
    EXPECT_FALSE(menus::item_enabled(135, 2));  // armed
    press_at(20, 50);
    drag_to(40, 50);
    release_at(40, 50);
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(135, 2));
    EXPECT_TRUE(menus::item_enabled(135, 3));  // auto playback has a stroke to scatter
    do_menu_command(pack_menu_choice(135, 2), 0);
    EXPECT_EQ(collected_stroke().stroke_playback_mode, 1);
    int16_t mark = 0;
    GetItemMark(GetMHandle(135), 2, &mark);
    EXPECT_NE(mark, 0);
    click_at(100, 20);  // the kept stroke, centred on the click: 90 .. 110
    EXPECT_EQ(at(canvas(), 90, 20), kRed);
    EXPECT_EQ(at(canvas(), 110, 20), kRed);
    do_menu_command(pack_menu_choice(135, 2), 0);
    EXPECT_EQ(collected_stroke().stroke_playback_mode, 0);
    click_at(100, 80);  // a plain one-dab stroke now
    EXPECT_EQ(at(canvas(), 100, 80), kRed);
    EXPECT_EQ(at(canvas(), 90, 80), kWhite);

    std::vector<uint16_t> ids;
    std::vector<stroke_point> points;
    recorded(&ids, &points);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 68);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 69), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 71), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 70), ids.end());
}

}  // namespace

namespace {

TEST_F(shell_document_paint, an_image_rectangle_is_invalidated_three_pixels_wider) {
    run_updates();
    inval_picture_rect_outset3(p, Rect{10, 20, 30, 40});
    WindowRecord* record = reinterpret_cast<WindowRecord*>(w);
    const Rect box = (**record->updateRgn).rgnBBox;  // global
    const Point top_left = global_of(20, 10), bottom_right = global_of(40, 30);
    EXPECT_EQ(box.top, top_left.v - 3);
    EXPECT_EQ(box.left, top_left.h - 3);
    EXPECT_EQ(box.bottom, bottom_right.v + 3);
    EXPECT_EQ(box.right, bottom_right.h + 3);
}

}  // namespace

namespace {

TEST_F(shell_document_paint, a_shift_press_in_one_document_clones_it_into_another) {
    reset_clone_source();
    picture* a = p;
    std::vector<uint32_t> row(200);
    for (int16_t y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) row[size_t(x)] = uint32_t(x * 0x010203 + y * 0x030100) & 0xFFFFFF;
        write_tile_row(&a->canvas, y, 0, 200, row.data());
    }
    start_recording();
    shift_click_at(20, 30);
    ASSERT_EQ(clone_state().clone_source, a);

    brush_test::pixel_pen(13);  // a flat clone: the source pixel copied whole
    ASSERT_NE(open(200, 100, kWhite), nullptr);
    press_at(50, 50);
    drag_to(60, 50);
    release_at(60, 50);
    const std::vector<uint32_t> b = canvas();
    uint32_t source = 0;
    read_tile_row(&a->canvas, 30, 20, 1, &source);
    EXPECT_EQ(at(b, 50, 50), source & 0xFFFFFF);
    read_tile_row(&a->canvas, 30, 30, 1, &source);
    EXPECT_EQ(at(b, 60, 50), source & 0xFFFFFF);

    std::vector<uint16_t> ids;
    std::vector<stroke_point> points;
    recorded(&ids, &points);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 254);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id_stroke_start), ids.end());
    Handle h = session_block(recorder);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(*h);
    EXPECT_EQ(std::vector<uint8_t>(r, r + 12), (std::vector<uint8_t>{0, 254, 0, 0, 0, 0, 0, 12, 0, 20, 0, 30}));
    reset_clone_source();
}

}  // namespace

namespace {

// Choosing A in the clone menu, a drag in B of A's size clones aligned (the same place), the
// cross-hair following in A's window while the stroke runs and gone after it.
TEST_F(shell_document_paint, the_clone_menu_source_clones_aligned_with_its_cross_hair) {
    InsertMenu(GetMenu(192), -1);
    reset_clone_source();
    picture* a = p;
    WindowPtr a_window = w;
    std::vector<uint32_t> row(200);
    for (int16_t y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) row[size_t(x)] = uint32_t(x * 0x010203 + y * 0x030100) & 0xFFFFFF;
        write_tile_row(&a->canvas, y, 0, 200, row.data());
    }
    InvalRect(&a_window->portRect);
    run_updates();
    build_clone_source_menu();
    adjust_menus();
    start_recording();
    do_menu_command(pack_menu_choice(192, 1), 0);
    ASSERT_EQ(clone_state().clone_source, a);

    brush_test::pixel_pen(13);  // a flat clone
    const uint16_t flags_were = prefs().prefs_flags;
    prefs().prefs_flags |= prefs_clone_crosshair;
    ASSERT_NE(open(200, 100, kWhite), nullptr);
    MoveWindow(w, 330, 260, true);  // B beside A, so A's window shows
    run_updates();
    auto shown_a = [&] {
        std::vector<uint32_t> out;
        const Rect r = a_window->portRect;
        for (int16_t y = r.top; y < r.bottom - 15; ++y)
            for (int16_t x = r.left; x < r.right - 15; ++x) out.push_back(ui_test::window_pixel(a_window, Point{y, x}));
        return out;
    };
    const std::vector<uint32_t> a_before = shown_a();
    press_at(50, 50);
    drag_to(60, 50);
    EXPECT_NE(shown_a(), a_before);  // the cross-hair over the source point
    release_at(60, 50);
    EXPECT_EQ(shown_a(), a_before);
    prefs().prefs_flags = flags_were;

    const std::vector<uint32_t> b = canvas();
    uint32_t source = 0;
    read_tile_row(&a->canvas, 50, 55, 1, &source);
    EXPECT_EQ(at(b, 55, 50), source & 0xFFFFFF);
    std::vector<uint16_t> ids;
    std::vector<stroke_point> points;
    recorded(&ids, &points);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 76);  // set_clone_source
    reset_clone_source();
}

TEST_F(shell_document_paint, a_diffused_wet_stroke_dried_replays_to_the_same_canvas) {
    register_script_commands();
    brush_test::pixel_pen(22);
    current_method().post_diffuse = 2;
    start_recording();
    do_menu_command(pack_menu_choice(174, 7), 0);
    press_at(20, 50);
    drag_to(60, 50);
    drag_to(60, 70);
    release_at(60, 70);
    do_menu_command(pack_menu_choice(174, 8), 0);
    const std::vector<uint32_t> live = canvas();
    replay_recording_into_new_picture();
    EXPECT_EQ(p->wet_paint_on, 1);
    EXPECT_EQ(p->wet_holds_paint, 0);
    EXPECT_EQ(canvas(), live);
    int painted = 0;
    for (uint32_t v : live) painted += (v & 0xFFFFFF) != kWhite;
    EXPECT_GT(painted, 40);
    reset_script_registry();
}

// The distance from (x, y) to a polyline, with x counted in units of sx pixels and y in units
// of sy pixels.
double distance_to_path(const std::vector<stroke_point>& line, double x, double y, double sx,
                        double sy) {
    double best = 1e9;
    x /= sx;
    y /= sy;
    for (size_t i = 1; i < line.size(); ++i) {
        const double ax = line[i - 1].x / 65536.0 / sx, ay = line[i - 1].y / 65536.0 / sy;
        const double dx = line[i].x / 65536.0 / sx - ax, dy = line[i].y / 65536.0 / sy - ay;
        const double length = dx * dx + dy * dy;
        const double t =
            length > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
}

// The polyline less its last `pixels` of length.
std::vector<stroke_point> shortened(std::vector<stroke_point> line, double pixels) {
    while (pixels > 0 && line.size() > 1) {
        stroke_point& end = line.back();
        const stroke_point& before = line[line.size() - 2];
        const double length = std::hypot(double(end.x - before.x), double(end.y - before.y)) / kOne;
        if (length > pixels) {
            end.x -= Fixed((end.x - before.x) * (pixels / length));
            end.y -= Fixed((end.y - before.y) * (pixels / length));
            break;
        }
        pixels -= length;
        line.pop_back();
    }
    return line;
}

// The default brush on Flat Cover (hard: each dab paints its whole footprint), round and
// squeezed flat, dragged along sharp turns and long segments at several speeds, from one quick
// move of the mouse a segment to a slow drag. Every pixel well inside the dab of some point of
// the path is painted, and nothing beyond the dab's reach. (The squeezed brush steps 2 pixels
// along its length and 1 across it; a turn onto its narrow side must not carry the longer step.)
TEST_F(shell_document_paint, a_hard_stroke_leaves_no_gap_where_its_segments_turn) {
    struct brush_case {
        const char* name;
        Fixed thinness;
        double inside;  // the share of the dab's radius, across and along, that must be painted
    };
    const brush_case brushes[] = {{"round", kOne, 0.75}, {"squeezed to a tenth", kOne / 10, 0.5}};
    // Stairs of odd lengths, then a zigzag of long legs and tight turns, in picture pixels.
    std::vector<std::pair<int, int>> path = {{20, 20}};
    const int stair_across[] = {30, 21, 39, 37, 33, 37, 25};
    const int stair_down[] = {13, 13, 13, 14, 15, 16, 13};
    for (int i = 0; i < 7; ++i) {
        path.push_back({path.back().first + stair_across[i], path.back().second});
        path.push_back({path.back().first, path.back().second + stair_down[i]});
    }
    for (const auto& turn : {std::pair{20, 135}, {270, 150}, {20, 168}, {270, 184}})
        path.push_back(turn);
    constexpr double kRadius = 8.0;  // the default brush's largest dab, which full pressure takes
    for (const brush_case& b : brushes) {
        for (int samples : {1, 3, 6, 12}) {
            pen_block pen;
            method_block method;
            test_support::soft_round_variant(&pen, &method);
            method.method = 1;
            pen.thinness = b.thinness;
            current_pen() = pen;
            current_method() = method;
            apply_derived_angle_fields();
            current_colors().current_color = 0;
            build_brush_dabs(current_pen());
            ASSERT_NE(open(300, 200, kWhite), nullptr);
            start_recording();
            press_at(path[0].first, path[0].second);
            for (size_t i = 1; i < path.size(); ++i) {
                const auto [ax, ay] = path[i - 1];
                const auto [bx, by] = path[i];
                for (int k = 1; k <= samples; ++k)
                    drag_to(ax + (bx - ax) * k / samples, ay + (by - ay) * k / samples);
            }
            release_at(path.back().first, path.back().second);
            // The path as the stroke engine walked it (the slow drag has its corners smoothed);
            // its last dab falls up to a step short of the release.
            const std::vector<stroke_point> walked = recorded_points();
            session_finish(recorder);
            dispose_script_session(recorder);
            recorder = nullptr;
            ASSERT_GE(walked.size(), path.size());
            const std::vector<stroke_point> dabbed = shortened(walked, 2.0);

            const double across = kRadius * b.thinness / kOne;
            const std::vector<uint32_t> after = canvas();
            int gaps = 0, strays = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x) {
                    const bool painted = at(after, x, y) == 0;
                    // Inside: measured in the dab's own radius along its length and across it.
                    if (!painted && distance_to_path(dabbed, x, y, kRadius, across) <= b.inside) {
                        if (++gaps <= 3)
                            ADD_FAILURE() << b.name << ", " << samples << " samples a leg: gap at "
                                          << x << ", " << y;
                    } else if (painted && distance_to_path(walked, x, y, 1, 1) > kRadius + 1) {
                        ++strays;
                    }
                }
            EXPECT_EQ(gaps, 0) << b.name << ", " << samples << " samples a leg";
            EXPECT_EQ(strays, 0) << b.name << ", " << samples << " samples a leg";
        }
    }
}

}  // namespace
