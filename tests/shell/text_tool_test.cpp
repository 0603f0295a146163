// The text tool through the document window: a press sets the insertion point, typed keys
// make glyph shapes, Backspace and Return, the caret on the virtual clock, and the records
// typing leaves played into another picture.
#include "document_window_fixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "platform/events/events.h"
#include "platform/qt/qt_host.h"
#include "platform/time/ticks.h"
#include "script/recording.h"
#include "shape/shape_buffers.h"
#include "shape/shape_defaults.h"
#include "shape/point_selection.h"
#include "shape/curve_fit.h"
#include "shape/quick_curve.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shape/text_typing.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/tool_selection.h"
#include "shell/services/alerts.h"
#include "shell/services/geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"
#include "support/script_text.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int16_t kDejaVuSans = 3;
constexpr Fixed px(double v) { return Fixed(std::lround(v * 65536.0)); }

class shell_text_tool : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_tool_selection();
        reset_shape_defaults();
        reset_text_typing();
        init_undo_pool();
        ASSERT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
        register_script_commands();
        alert_log_clear();
    }
    void TearDown() override {
        recorder_done();
        reset_playback();
        reset_session_list();
        reset_text_typing();
        document_fixture::TearDown();
        reset_undo_pool();
        reset_shape_buffers();
        reset_tool_selection();
    }
    picture* open() {
        EXPECT_TRUE(create_new_picture(200, 120, 72.0, 1, 1, 1, kWhite));
        picture* p = current_picture;
        w = p ? p->port : nullptr;
        run_updates();
        return p;
    }
    std::vector<uint8_t> recorder_done() {
        std::vector<uint8_t> b;
        if (!recorder) return b;
        session_finish(recorder);
        b = test_support::session_bytes(recorder);
        dispose_script_session(recorder);
        recorder = nullptr;
        return b;
    }
    Point global_of(picture* p, double x, double y) const {
        FixedPoint window{};
        image_to_window_fixed(p, FixedPoint{px(x), px(y)}, &window);
        Point local{int16_t(window.y >> 16), int16_t(window.x >> 16)};
        SetPort(w);
        LocalToGlobal(&local);
        return local;
    }
    void click(picture* p, double x, double y, uint16_t mods = 0) {
        ui_test::press(global_of(p, x, y), mods);
        ui_test::release(global_of(p, x, y), mods);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        while (GetNextEvent(mUpMask, &e)) {
        }
    }
    void type(char c) {
        ui_test::key(c);
        take_key();
    }
    void special(int qt_key) {
        ui_test::special_key(qt_key);
        take_key();
    }
    void take_key() {
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
        handle_key_down(&e);
        while (GetNextEvent(keyUpMask, &e)) {
        }
    }
    static int nodes(picture* p) { return list_count(&p->node.children); }
    static shape_node* nth(picture* p, int i) {
        list_node* n = p->node.children.next;
        while (i--) n = n->next;
        return as_shape(reinterpret_cast<cruiser*>(n));
    }
    static uint16_t newest_undo_code(picture* p) {
        undo_record* r = newest_undo_record(p);
        return r ? r->command_id : 0;
    }
    // Text tool, DejaVu Sans at 12 points, an insertion at (20, 60).
    picture* ready() {
        picture* p = open();
        if (!p) return nullptr;
        set_current_tool(tool_text);
        choose_text_font(kDejaVuSans);
        set_text_size(12 << 16);
        click(p, 20, 60);
        return p;
    }

    uint32_t shown_at(picture* p, double x, double y) const {
        FixedPoint window{};
        image_to_window_fixed(p, FixedPoint{px(x), px(y)}, &window);
        return ui_test::window_pixel(w, Point{int16_t(window.y >> 16), int16_t(window.x >> 16)}) & 0xFFFFFF;
    }

    WindowPtr w = nullptr;
    script_session* recorder = nullptr;
};

TEST_F(shell_text_tool, a_press_without_a_font_beeps_and_the_height_is_points_in_pixels) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    set_current_tool(tool_text);
    const uint32_t beeps = SysBeepCount();
    click(p, 20, 60);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_FALSE(text_tool_editing(p));
    set_text_size(12 << 16);
    EXPECT_EQ(text_typing().height, Fixed(12.0 * 72.0 / 72.27 * 65536.0 + 0.5));
    choose_text_font(kDejaVuSans);
    click(p, 20, 60);
    EXPECT_TRUE(text_tool_editing(p));
    EXPECT_EQ(text_typing().at.x, px(20));
    EXPECT_EQ(text_typing().at.y, px(60));
}

TEST_F(shell_text_tool, typed_glyphs_become_nested_shapes_and_backspace_takes_them_back) {
    picture* p = ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(text_tool_editing(p));
    recorder = test_support::start_recording_session();
    type('o');
    ASSERT_EQ(nodes(p), 1);
    shape_node* o = nth(p, 0);
    EXPECT_EQ(list_count(&o->node.children), 1);  // the counter
    EXPECT_EQ(newest_undo_code(p), id_type_text_character);
    const Fixed after_o = text_typing().at.x;
    EXPECT_GT(after_o, px(20));
    type(' ');
    EXPECT_EQ(nodes(p), 1);
    EXPECT_GT(text_typing().at.x, after_o);
    const Fixed before_i = text_typing().at.x;
    type('i');
    EXPECT_EQ(nodes(p), 3);
    special(host::kQtKeyBackspace);
    EXPECT_EQ(nodes(p), 1);
    EXPECT_EQ(text_typing().at.x, before_i);
    EXPECT_EQ(newest_undo_code(p), id_delete_text_character);
    const auto bytes = recorder_done();
    const auto deletes = test_support::records_with_id(bytes, id_delete_text_character);
    ASSERT_EQ(deletes.size(), 1u);
    ASSERT_EQ(deletes[0].size(), 10u);
    EXPECT_EQ(int16_t(be::get16(&deletes[0][8])), 2);
    const auto typed = test_support::records_with_id(bytes, id_type_text_character);
    ASSERT_EQ(typed.size(), 3u);
    for (const auto& r : typed) EXPECT_EQ(r.size(), be::get32(&r[8]) + 12);
}

TEST_F(shell_text_tool, return_starts_the_next_line_and_earlier_lines_stay) {
    picture* p = ready();
    ASSERT_NE(p, nullptr);
    type('l');
    ASSERT_EQ(nodes(p), 1);
    special(host::kQtKeyReturn);
    EXPECT_EQ(text_typing().at.x, px(20));
    EXPECT_EQ(text_typing().at.y, px(60) + text_typing().height);
    special(host::kQtKeyBackspace);  // at a line start: nothing
    EXPECT_EQ(nodes(p), 1);
    // The 81st character of an insertion beeps and adds nothing.
    click(p, 20, 100);
    for (int i = 0; i < 80; ++i) type_character(p, '.', 0);
    const int made = nodes(p);
    const uint32_t beeps = SysBeepCount();
    type('.');
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(nodes(p), made);
}

TEST_F(shell_text_tool, typing_records_play_into_a_fresh_picture_as_the_same_shapes) {
    picture* p = ready();
    ASSERT_NE(p, nullptr);
    recorder = test_support::start_recording_session();
    type('g');
    type('&');
    const auto bytes = recorder_done();
    const int made = nodes(p);
    ASSERT_GT(made, 0);
    // Printed, the blob is a size line and hex_data lines of 64 bytes, and compiles back.
    const auto typed = test_support::records_with_id(bytes, id_type_text_character);
    ASSERT_EQ(typed.size(), 2u);
    const std::string text = test_support::print_script_records(typed[0]);
    EXPECT_EQ(text.rfind("type_text_character size ", 0), 0u) << text;
    EXPECT_NE(text.find("\n  hex_data  "), std::string::npos);
    bool ok = false;
    EXPECT_EQ(test_support::compile_script_text(text, &ok), typed[0]);
    EXPECT_TRUE(ok);
    picture* q = open();
    ASSERT_NE(q, p);
    test_support::play_script_bytes(bytes);
    ASSERT_EQ(nodes(q), made);
    for (int i = 0; i < made; ++i) {
        shape_node* a = nth(p, i);
        shape_node* b = nth(q, i);
        ASSERT_EQ(a->point_count, b->point_count);
        EXPECT_EQ(list_count(&a->node.children), list_count(&b->node.children));
        for (int16_t k = 0; k < a->point_count; ++k) {
            EXPECT_EQ(shape_points(a)[k].x, shape_points(b)[k].x);
            EXPECT_EQ(shape_points(a)[k].y, shape_points(b)[k].y);
        }
    }
    // Damaged or negative deletes are refused, nothing else goes.
    ok = false;
    const auto bad = test_support::compile_script_text("delete_text_character n_shapes -1\n", &ok);
    ASSERT_TRUE(ok);
    test_support::play_script_bytes(bad);
    EXPECT_EQ(nodes(q), made);
}

TEST_F(shell_text_tool, the_caret_blinks_on_the_clock_and_another_tool_ends_the_entry) {
    picture* p = ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(text_typing().caret_shown);
    // A point on the caret's line, a pixel above the baseline.
    const uint32_t on = shown_at(p, 20, 59);
    AdvanceTicks(uint32_t(text_typing().blink) + 1);
    text_idle(p);
    EXPECT_FALSE(text_typing().caret_shown);
    const uint32_t off = shown_at(p, 20, 59);
    EXPECT_NE(on, off);
    EXPECT_EQ(off, kWhite);
    AdvanceTicks(uint32_t(text_typing().blink) + 1);
    text_idle(p);
    EXPECT_TRUE(text_typing().caret_shown);
    EXPECT_EQ(shown_at(p, 20, 59), on);
    set_current_tool(9);
    text_idle(p);
    EXPECT_FALSE(text_typing().caret_shown);
    EXPECT_FALSE(text_tool_editing(p));
    EXPECT_EQ(shown_at(p, 20, 59), kWhite);
}

// Enter with tool 13 closes the current path with a straight segment back to its start and
// records the 8-byte quick_curve_close; undo takes it back.
TEST_F(shell_text_tool, enter_with_tool_13_closes_the_current_path) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    shape_node* s = shape_node_new(cruiser_shape);
    s->shape_type = shape_type_path;
    begin_path(s);
    add_moveto({px(10), px(10)});
    add_lineto({px(60), px(10)});
    add_lineto({px(60), px(50)});
    begin_path(nullptr);
    s->node.visible = 1;
    for (int16_t i = 0; i <= s->point_count; ++i) shape_points(s)[i].flags &= ~uint32_t(0xF00000);
    compute_shape_bounds(s);
    list_insert(p->node.children.prev, &s->node.links);
    ASSERT_TRUE(s->shape_flags & shape_open);
    set_current_tool(13);
    special(host::kQtKeyReturn);  // nothing selected: nothing closes
    EXPECT_TRUE(s->shape_flags & shape_open);
    select_point(&shape_points(s)[s->point_count - 1]);
    recorder = test_support::start_recording_session();
    special(host::kQtKeyEnter);
    EXPECT_FALSE(s->shape_flags & shape_open);
    const control_point& last = shape_points(s)[s->point_count - 1];
    EXPECT_TRUE(last.flags & point_segment);
    EXPECT_EQ(last.c2x, px(10));
    EXPECT_EQ(last.c2y, px(10));
    EXPECT_EQ(newest_undo_code(p), id_quick_curve_close);
    const auto closes = test_support::records_with_id(recorder_done(), id_quick_curve_close);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].size(), 8u);
}

// A fitted path recorded as quick_curve_data plays into a fresh picture to the same points
// without refitting; a damaged block fails and leaves no shape.
TEST_F(shell_text_tool, quick_curve_data_plays_back_the_fitted_points) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    std::vector<FixedPoint> pts;
    for (int i = 0; i <= 40; ++i) pts.push_back({px(10 + 2 * i), px(50 + 20 * std::sin(i / 40.0 * 6.2832))});
    std::vector<int32_t> values(pts.size(), 65536);
    shape_node* s = fit_freehand_points(pts.data(), values.data(), int(pts.size()), px(4), &p->node.children);
    ASSERT_NE(s, nullptr);
    recorder = test_support::start_recording_session();
    ASSERT_TRUE(record_quick_curve_data(s));
    const auto bytes = recorder_done();
    const auto data = test_support::records_with_id(bytes, id_quick_curve_data);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].size(), be::get32(&data[0][8]) + 12);
    picture* q = open();
    test_support::play_script_bytes(bytes);
    ASSERT_EQ(nodes(q), 1);
    shape_node* t = nth(q, 0);
    ASSERT_EQ(t->point_count, s->point_count);
    for (int16_t k = 0; k < s->point_count; ++k) {
        EXPECT_EQ(shape_points(t)[k].c1x, shape_points(s)[k].c1x);
        EXPECT_EQ(shape_points(t)[k].c2y, shape_points(s)[k].c2y);
    }
    EXPECT_EQ(newest_undo_code(q), id_quick_curve_data);
    // The block's shape count made impossible; and a size that is not the length less 12.
    auto damaged = data[0];
    damaged[12] = 0x7F;
    picture* r = open();
    test_support::play_script_bytes(damaged);
    EXPECT_EQ(nodes(r), 0);
    auto wrong = data[0];
    wrong[11] = uint8_t(wrong[11] - 2);
    test_support::play_script_bytes(wrong);
    EXPECT_EQ(nodes(r), 0);
}

// Tool 9 variant 1: a straight drag becomes one segment with handles a third of the chord,
// recorded as quick_curve_data; a click makes nothing.
TEST_F(shell_text_tool, a_quick_curve_drag_fits_a_path_and_a_click_makes_none) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    set_current_tool(9);
    set_tool9_variant(1);
    recorder = test_support::start_recording_session();
    ui_test::press(global_of(p, 10, 40));
    for (int i = 1; i <= 12; ++i) ui_test::move(global_of(p, 10 + 5 * i, 40));
    ui_test::release(global_of(p, 70, 40));
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    handle_mouse_down(&e, true);
    while (GetNextEvent(mUpMask, &e)) {
    }
    ASSERT_EQ(nodes(p), 1);
    shape_node* s = nth(p, 0);
    ASSERT_EQ(s->point_count, 2);
    EXPECT_TRUE(s->shape_flags & shape_open);
    const control_point* q = shape_points(s);
    EXPECT_EQ(q[0].x, px(10));
    EXPECT_EQ(q[1].x, px(70));
    EXPECT_EQ(q[0].c1x, px(30));
    EXPECT_EQ(q[0].c2x, px(50));
    EXPECT_EQ(test_support::records_with_id(recorder_done(), id_quick_curve_data).size(), 1u);
    EXPECT_EQ(newest_undo_code(p), id_quick_curve_data);
    click(p, 100, 100);
    EXPECT_EQ(nodes(p), 1);
    EXPECT_FALSE(shape_points(s)[1].flags & point_selected);
}

}  // namespace
