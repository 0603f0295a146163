// The text tool through the document window: a press sets the insertion point, typed keys
// make glyph shapes, Backspace and Return, the caret on the virtual clock, and the records
// typing leaves played into another picture.
#include "document_window_fixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "platform/events/events.h"
#include "platform/dialogs/dialogs.h"
#include "picture/tiles/tile_access.h"
#include "platform/qt/qt_host.h"
#include "platform/time/ticks.h"
#include "script/playback.h"
#include "script/recording.h"
#include "shape/shape_buffers.h"
#include "shape/shape_defaults.h"
#include "shape/point_selection.h"
#include "shape/curve_fit.h"
#include "brush/stroke/tablet_sampling.h"
#include "selection/selection_setup.h"
#include "selection/frisket.h"
#include "selection/frisket_palette.h"
#include "shape/quick_curve.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shape/text_fonts.h"
#include "shape/shape_glyphs.h"
#include "platform/core/memory.h"
#include "shape/text_typing.h"
#include "shape/annotations.h"
#include "ui/display_flags.h"
#include "platform/text/strings.h"
#include "picture/pixelops/layer_neighbours.h"
#include "platform/draw/text.h"
#include "platform/menus/menus.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/tool_selection.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "platform/windows/windows.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"
#include "support/script_text.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr Fixed px(double v) { return Fixed(std::lround(v * 65536.0)); }

class shell_text_tool : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_tool_selection();
        reset_shape_defaults();
        reset_text_typing();
        reset_text_fonts();
        init_undo_pool();
        ASSERT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
        register_script_commands();
        alert_log_clear();
        init_frisket_tool();
        init_tablet_sampling(false, 0);
        quick_curve_settings() = quick_curve_state{};
    }
    void TearDown() override {
        recorder_done();
        reset_playback();
        reset_session_list();
        reset_text_typing();
        reset_text_fonts();
        menus::set_popup_handler(nullptr);
        if (tick_task.vblAddr) VRemove(&tick_task);
        tick_task = VBLTask{};
        reset_tablet_sampling();
        reset_selection_setup();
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
    // The picture's one annotation, its points checked (source, then destination, h before v).
    static annotation_record* one_annotation(picture* p, int16_t sh, int16_t sv, int16_t dh, int16_t dv) {
        EXPECT_EQ(list_count(&p->annotation_list), 1);
        if (list_is_empty(&p->annotation_list)) return nullptr;
        auto* a = reinterpret_cast<annotation_record*>(p->annotation_list.next);
        EXPECT_EQ(a->source.h, sh);
        EXPECT_EQ(a->source.v, sv);
        EXPECT_EQ(a->destination.h, dh);
        EXPECT_EQ(a->destination.v, dv);
        return a;
    }
    // The one annotation record the recording holds.
    std::vector<uint8_t> one_annotation_record() {
        const auto found = test_support::records_with_id(recorder_done(), id_annotation);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? std::vector<uint8_t>{} : found[0];
    }
    static uint16_t newest_undo_code(picture* p) {
        undo_record* r = newest_undo_record(p);
        return r ? r->command_id : 0;
    }
    // The font-menu item of a name, 0 when it is not there.
    static int16_t font_item(const char* text) {
        menus::MenuView v;
        if (!menus::view(font_menu_id, &v)) return 0;
        for (size_t i = 0; i < v.items.size(); ++i)
            if (v.items[i].text == text) return int16_t(i + 1);
        return 0;
    }
    // DejaVu Sans through the pop-up's action: its item of the whole menu, or in the recent
    // form the first recent font.
    static void choose_dejavu_sans() {
        build_font_menu();
        const int16_t item = font_item("DejaVu Sans*");
        ASSERT_GT(item, 0);
        if (font_popup_recent_form()) {
            text_fonts().recent[0] = uint16_t(item);
            text_fonts().popup_item = 1;
        } else {
            text_fonts().popup_item = item;
        }
        choose_text_font();
        ASSERT_TRUE(text_typing().font_ready);
        ASSERT_TRUE(windows_glyph_mode());
    }
    // Text tool, DejaVu Sans at 12 points, an insertion at (20, 60).
    picture* ready() {
        picture* p = open();
        if (!p) return nullptr;
        set_current_tool(tool_text);
        choose_dejavu_sans();
        set_text_size(12 << 16);
        click(p, 20, 60);
        return p;
    }

    uint32_t shown_at(picture* p, double x, double y) const {
        FixedPoint window{};
        image_to_window_fixed(p, FixedPoint{px(x), px(y)}, &window);
        return ui_test::window_pixel(w, Point{int16_t(window.y >> 16), int16_t(window.x >> 16)}) & 0xFFFFFF;
    }

    // A drag the clock drives: the press at the first point, each tick the mouse at the next,
    // then the release; the press goes to the document window.
    struct tick_drag {
        static inline std::vector<Point> path;
        static inline size_t next = 0;
        static inline bool down = false;
        static void tick(VBLTask* task) {
            task->vblCount = 1;
            if (!down) return;
            if (next < path.size()) {
                ui_test::move(path[next++]);
            } else {
                ui_test::release(path.back());
                down = false;
            }
        }
    };
    void drag(picture* p, const std::vector<std::pair<double, double>>& image_points, uint16_t mods = 0) {
        tick_drag::path.clear();
        for (const auto& [x, y] : image_points) tick_drag::path.push_back(global_of(p, x, y));
        // The pen rests a tick where it was pressed, as a hand does before it moves.
        tick_drag::path.insert(tick_drag::path.begin(), tick_drag::path.front());
        tick_drag::next = 1;
        tick_drag::down = true;
        if (!tick_task.vblAddr) {
            tick_task.vblAddr = tick_drag::tick;
            ASSERT_EQ(VInstall(&tick_task), noErr);
        }
        ui_test::press(tick_drag::path[0], mods);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        FlushEvents(everyEvent, 0);
        EXPECT_FALSE(tick_drag::down);
    }
    static std::vector<std::pair<double, double>> line(double x0, double y0, double x1, double y1, int steps) {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i <= steps; ++i) out.push_back({x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps});
        return out;
    }
    static std::vector<std::pair<double, double>> circle(double cx, double cy, double r, int steps) {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i <= steps; ++i)
            out.push_back({cx + r * std::cos(i * 2 * M_PI / steps), cy + r * std::sin(i * 2 * M_PI / steps)});
        return out;
    }

    WindowPtr w = nullptr;
    script_session* recorder = nullptr;
    VBLTask tick_task{};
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
    choose_dejavu_sans();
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

// Typing over other items nests a character's contours among themselves only, and logs the
// character for undo; Backspace takes away this insertion's shapes, not whatever is last.
TEST_F(shell_text_tool, typing_over_items_nests_only_its_own_contours_and_backspace_takes_only_them) {
    picture* p = ready();
    ASSERT_NE(p, nullptr);
    picture* image = new_picture(30, 30);
    ASSERT_NE(image, nullptr);
    image->node.bounds = Rect{45, 10, 75, 40};
    image->opacity = 65535;
    list_insert(p->node.children.prev, &image->node.links);
    const Rect r{40, 10, 70, 60};
    shape_node* under = make_shape_node(&r, shape_type_rectangle, 4, shape_filled);
    ASSERT_NE(under, nullptr);
    compute_shape_bounds(under);
    list_insert(p->node.children.prev, &under->node.links);
    type('o');
    ASSERT_EQ(nodes(p), 3);
    EXPECT_TRUE(list_is_empty(&under->node.children));
    shape_node* o = nth(p, 2);
    EXPECT_EQ(list_count(&o->node.children), 1);  // its own counter
    EXPECT_EQ(newest_undo_code(p), id_type_text_character);
    apply_undo(false);
    EXPECT_EQ(nodes(p), 2);
    apply_redo();
    EXPECT_EQ(nodes(p), 3);

    type('i');
    ASSERT_EQ(nodes(p), 5);
    const Rect later_rect{80, 80, 90, 90};
    shape_node* later = make_shape_node(&later_rect, shape_type_rectangle, 4, shape_filled);
    ASSERT_NE(later, nullptr);
    list_insert(p->node.children.prev, &later->node.links);
    special(host::kQtKeyBackspace);
    ASSERT_EQ(nodes(p), 4);
    EXPECT_EQ(nth(p, 3), later);
    EXPECT_EQ(nth(p, 2), o);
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
    for (int i = 0; i < 80; ++i) type('.');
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
    // A redraw of the window leaves the caret as it was.
    SetPort(w);
    InvalRect(&w->portRect);
    run_updates();
    EXPECT_TRUE(text_typing().caret_shown);
    EXPECT_EQ(shown_at(p, 20, 59), on);
    set_current_tool(9);
    text_idle(p);
    EXPECT_FALSE(text_typing().caret_shown);
    EXPECT_FALSE(text_tool_editing(p));
    EXPECT_EQ(shown_at(p, 20, 59), kWhite);
}

// Enter with tool 13 closes the current path with a straight segment back to its start,
// records the 8-byte quick_curve_close and turns the path into a frisket.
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
    set_frisket_display_mode(0);
    set_frisket_draw_mode(0);
    special(host::kQtKeyEnter);
    EXPECT_FALSE(s->shape_flags & shape_open);
    const control_point& last = shape_points(s)[s->point_count - 1];
    EXPECT_TRUE(last.flags & point_segment);
    EXPECT_EQ(last.c2x, px(10));
    EXPECT_EQ(last.c2y, px(10));
    const auto closes = test_support::records_with_id(recorder_done(), id_quick_curve_close);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].size(), 8u);
    // With tool 13 the closed path becomes a frisket, shown with display and draw modes 2.
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(get_frisket_display_mode(), 2);
    EXPECT_EQ(get_frisket_draw_mode(), 2);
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
    drag(p, line(10, 40, 70, 40, 12));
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

// The font menu: the installed TrueType families in alphabetical order, each marked "*"; a
// Type 1 family in its four styles with the suffixes of string list 11.
TEST_F(shell_text_tool, the_font_menu_lists_the_installed_families) {
    build_font_menu();
    menus::MenuView v;
    ASSERT_TRUE(menus::view(font_menu_id, &v));
    ASSERT_EQ(int(v.items.size()), text_fonts().count);
    std::vector<std::string> dejavu;
    for (const auto& i : v.items)
        if (i.text.rfind("DejaVu", 0) == 0) dejavu.push_back(i.text);
    const int sans = font_item("DejaVu Sans*"), mono = font_item("DejaVu Sans Mono*"), serif = font_item("DejaVu Serif*");
    ASSERT_GT(sans, 0);
    ASSERT_GT(mono, sans);
    ASSERT_GT(serif, mono);
    for (const auto& name : dejavu) EXPECT_EQ(name.back(), '*') << name;
    const font_table_entry& e = text_fonts().table[sans - 1];
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.outline_size, 0);
    int16_t number = 0;
    GetFNum(reinterpret_cast<const unsigned char*>("\x0B" "DejaVu Sans"), &number);
    EXPECT_EQ(e.font_reference, uint16_t(number));
    if (count_font_families(font_list_type1) == 0 || !font_item("Nimbus Sans")) {
        GTEST_SKIP() << "no Type 1 family (fonts-urw-base35) installed";
    }
    const int16_t regular = font_item("Nimbus Sans");
    EXPECT_EQ(font_item("Nimbus Sans Bold"), regular + 1);
    EXPECT_EQ(font_item("Nimbus Sans Bold Italic"), regular + 2);
    EXPECT_EQ(font_item("Nimbus Sans Italic"), regular + 3);
    for (int16_t k = 0; k < 4; ++k) {
        EXPECT_EQ(text_fonts().table[regular - 1 + k].kind, 1);
        EXPECT_EQ(text_fonts().table[regular - 1 + k].outline_size, 100);
    }
    EXPECT_EQ(text_fonts().table[regular].style, 1);
    // A Type 1 font types through the outline-font service.
    picture* p = open();
    ASSERT_NE(p, nullptr);
    set_current_tool(tool_text);
    choose_font_item(regular);
    EXPECT_FALSE(windows_glyph_mode());
    set_text_size(48 << 16);
    click(p, 20, 80);
    type('o');
    ASSERT_EQ(nodes(p), 1);
    EXPECT_EQ(list_count(&nth(p, 0)->node.children), 1);
}

// The text box of an annotation: above or below the label point for steep lines, left or right
// of it for flat ones, w + 4 wide and 12 high.
TEST_F(shell_text_tool, annotation_text_boxes_sit_away_from_the_source) {
    struct row {
        Point source, dest;
        Rect want;
    };
    const int16_t w = 20;
    const row rows[] = {
        {{100, 50}, {60, 52}, {46, int16_t(52 - 10 - 2), 58, int16_t(52 - 10 - 2 + 24)}},   // upward
        {{60, 50}, {100, 52}, {102, int16_t(52 - 10 - 2), 114, int16_t(52 - 10 - 2 + 24)}},  // downward
        {{60, 100}, {62, 40}, {53, int16_t(40 - w - 4), 65, int16_t(40)}},                  // leftward
        {{60, 40}, {62, 100}, {53, 100, 65, 124}},                                          // rightward
    };
    for (const row& r : rows) EXPECT_EQ(annotation_text_box(r.source, r.dest, w), r.want);
}

// 'ANNO' records: h before v in each big-endian word, the text's last byte made a zero, bytes
// past the last whole record ignored; scaling rounds, offsets move both points.
TEST_F(shell_text_tool, anno_sections_give_their_records_and_follow_resizing) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> b(85, 0);
    auto put = [&](size_t at, int16_t h, int16_t v) {
        b[at] = uint8_t(h >> 8), b[at + 1] = uint8_t(h), b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
    };
    put(0, 3, 7);
    put(4, 30, 70);
    std::memset(&b[8], 'A', 32);  // no zero in the text
    put(40, 1, 2);
    put(44, 11, 12);
    std::memcpy(&b[48], "Red\0", 4);
    Handle h = NewHandle(Size(b.size()));
    std::memcpy(*h, b.data(), b.size());
    read_annotations(p, h);
    DisposeHandle(h);
    ASSERT_EQ(list_count(&p->annotation_list), 2);
    auto* first = reinterpret_cast<annotation_record*>(p->annotation_list.next);
    auto* second = reinterpret_cast<annotation_record*>(first->links.next);
    EXPECT_EQ(first->source.h, 3);
    EXPECT_EQ(first->source.v, 7);
    EXPECT_EQ(first->destination.v, 70);
    EXPECT_EQ(std::string(first->text), std::string(31, 'A'));
    EXPECT_STREQ(second->text, "Red");
    scale_annotations(p, 100, 4, 100, 6);
    EXPECT_EQ(first->source.h, 5);  // (3 x 6 + 2) / 4
    offset_annotations(p, 10, -2);
    EXPECT_EQ(first->source.h, 15);
    EXPECT_EQ(first->source.v, 5);
    // A duplicated floater carries copies.
    picture copy{};
    list_init(&copy.annotation_list);
    ASSERT_TRUE(copy_annotations(&copy, p));
    EXPECT_EQ(list_count(&copy.annotation_list), 2);
    dispose_annotation_list(&copy);
}

// Menu 140: item 1 shows and hides the annotations and retitles itself; the annotation record
// plays into the picture, labelled by the current colour set ("*" alone for an empty set).
TEST_F(shell_text_tool, annotations_show_hide_and_play_back) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    InsertMenu(GetMenu(annotations_menu_id), hierMenu);
    adjust_menus();
    Str255 text;
    GetItem(GetMHandle(annotations_menu_id), 1, text);
    EXPECT_EQ(pstring_to_std(text), "Show Annotations");
    do_menu_command(pack_menu_choice(annotations_menu_id, 1), 0);
    EXPECT_TRUE(display_flags().annotations_shown);
    GetItem(GetMHandle(annotations_menu_id), 1, text);
    EXPECT_EQ(pstring_to_std(text), "Hide Annotations");
    bool ok = false;
    recorder = test_support::start_recording_session();
    const auto bytes = test_support::compile_script_text("annotation source x 30 y 40 dest x 60 y 20\n", &ok);
    ASSERT_TRUE(ok);
    test_support::play_script_bytes(bytes);
    annotation_record* a = one_annotation(p, 30, 40, 60, 20);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->text, "*");
    EXPECT_EQ(one_annotation_record().size(), 16u);
    // Played under a point mapping, both points are mapped: x by 2 from 50, y from 10.
    script_session* mapped = open_memory_session(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(start_playback_session(mapped, playback_from_library, nullptr));
    ASSERT_NE(playback().list, nullptr);
    set_point_mapping(playback().list, Rect{0, 0, 100, 100}, Rect{10, 50, 110, 250});
    for (int i = 0; i < 100 && playback().active; ++i) playback_idle_step();
    ASSERT_EQ(list_count(&p->annotation_list), 2);
    auto* m = reinterpret_cast<annotation_record*>(p->annotation_list.prev);
    EXPECT_EQ(m->source.h, 110);
    EXPECT_EQ(m->source.v, 50);
    EXPECT_EQ(m->destination.h, 170);
    EXPECT_EQ(m->destination.v, 30);
    run_updates();
    do_menu_command(pack_menu_choice(annotations_menu_id, 1), 0);
    EXPECT_FALSE(display_flags().annotations_shown);
}

// Sampling and cleaning, by table: a sample near in time and space is skipped, one under 2
// squared pixels never taken; points within 1/16 pixel of the next and exact collinear
// middles go.
TEST_F(shell_text_tool, samples_are_taken_and_points_cleaned_by_the_rules) {
    struct sample_row {
        int32_t d2;
        uint32_t ticks;
        bool taken;
    };
    const sample_row samples[] = {{9, 2, false}, {10, 2, true}, {9, 3, true}, {1, 30, false}, {2, 30, true}, {0, 0, false}};
    for (const auto& r : samples) EXPECT_EQ(freehand_sample_taken(r.d2, r.ticks), r.taken) << r.d2 << " " << r.ticks;
    struct clean_row {
        std::vector<FixedPoint> in;
        size_t kept;
    };
    const clean_row rows[] = {
        {{{0, 0}, {4096, 4096}, {px(5), px(3)}}, 2},                       // the first two within 4096
        {{{0, 0}, {4097, 0}, {px(5), px(3)}}, 3},                          // just apart
        {{{0, 0}, {px(1), px(1)}, {px(2), px(2)}, {px(3), px(3)}}, 2},     // a straight run: its ends
        {{{0, 0}, {px(1), px(1)}, {px(2), px(2) + 1}}, 3},                 // off by one unit
    };
    for (const auto& r : rows) {
        std::vector<FixedPoint> pts = r.in;
        std::vector<int32_t> values(pts.size(), 7);
        EXPECT_EQ(size_t(prefilter_freehand_points(pts.data(), values.data(), int(pts.size()))), r.kept);
    }
}

// Drags with tool 9 variant 1: one ending near its start closes; one from the selected last
// point of a path extends it and from its selected first point reverses it first; an S splits.
TEST_F(shell_text_tool, quick_curve_drags_close_extend_and_split) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    set_current_tool(9);
    set_tool9_variant(1);
    drag(p, circle(60, 60, 30, 40));
    ASSERT_EQ(nodes(p), 1);
    EXPECT_FALSE(nth(p, 0)->shape_flags & shape_open);
    // A straight stroke, then one from its selected end: one path of more points.
    drag(p, line(120, 20, 170, 20, 10));
    ASSERT_EQ(nodes(p), 2);
    shape_node* open_path = nth(p, 1);
    const int16_t before = open_path->point_count;
    drag(p, line(170, 20, 170, 80, 12));
    ASSERT_EQ(nodes(p), 2);
    EXPECT_GT(open_path->point_count, before);
    EXPECT_EQ(shape_points(open_path)[open_path->point_count - 1].y, px(80));
    EXPECT_EQ(newest_undo_code(p), id_quick_curve_extend);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(open_path->point_count, before);
    // The first point selected: the path is reversed, then continued from it.
    deselect_list_points(&p->node);
    select_point(&shape_points(open_path)[0]);
    drag(p, line(120, 20, 120, 70, 10));
    ASSERT_EQ(nodes(p), 2);
    EXPECT_EQ(shape_points(open_path)[0].x, px(170));
    EXPECT_EQ(shape_points(open_path)[open_path->point_count - 1].y, px(70));
    // An S: split at its inflection into more than one segment.
    picture* q = open();
    std::vector<std::pair<double, double>> s_curve;
    for (int i = 0; i <= 40; ++i) s_curve.push_back({10 + 4.5 * i, 60 + 35 * std::sin(i / 40.0 * 2 * M_PI)});
    drag(q, s_curve);
    ASSERT_EQ(nodes(q), 1);
    shape_node* s = nth(q, 0);
    EXPECT_GE(s->point_count, 3);
    bool near_inflection = false;
    for (int16_t k = 1; k + 1 < s->point_count; ++k)
        near_inflection |= std::abs(shape_points(s)[k].x - px(100)) < px(12);
    EXPECT_TRUE(near_inflection);
}

// Tool 13: with option 0 an open stroke stays a shape and a closed one becomes a selected
// frisket (undo code 234, modes 2); with option 2 it carries flag 0x4; undo brings the shape.
TEST_F(shell_text_tool, freehand_frisket_strokes) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    set_current_tool(13);
    drag(p, line(10, 20, 60, 30, 10));
    ASSERT_EQ(nodes(p), 1);
    EXPECT_TRUE(nth(p, 0)->shape_flags & shape_open);
    drag(p, circle(100, 60, 25, 40));
    EXPECT_EQ(nodes(p), 1);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    auto* f = reinterpret_cast<frisket*>(p->frisket_list.next);
    EXPECT_TRUE(f->flags & 0x2);
    EXPECT_FALSE(f->flags & 0x4);
    EXPECT_EQ(newest_undo_code(p), id_freehand_frisket);
    EXPECT_EQ(get_frisket_display_mode(), 2);
    EXPECT_EQ(get_frisket_draw_mode(), 2);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(nodes(p), 2);
    quick_curve_settings().frisket_option = 2;
    drag(p, line(20, 100, 80, 110, 10));  // closed by the option
    bool marked = false;
    for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next)
        marked |= (reinterpret_cast<frisket*>(n)->flags & 0x6) == 0x6;
    EXPECT_TRUE(marked);
}

// The annotate dialog of menu 140: a drag in the document makes a labelled annotation and its
// record, a click where it began makes none; a click on a text box selects it, Backspace deletes
// it and Return leaves. Released over an image floater's covered pixels it belongs to the
// floater, relative to its top-left; over its masked-out pixels, to the document.
TEST_F(shell_text_tool, the_annotate_dialog_drags_selects_and_deletes) {
    picture* p = open();
    ASSERT_NE(p, nullptr);
    display_flags().annotations_shown = true;
    dialogs::set_modal_idle_limit(200);
    const auto drag_to = [this, p](double x0, double y0, double x1, double y1) {
        const Point a = global_of(p, x0, y0), b = global_of(p, x1, y1);
        dialogs::queue_modal_idle_action([a, b] {
            ui_test::press(a);
            ui_test::move(b);
            ui_test::release(b);
        });
    };
    const auto leave = [] { dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); }); };
    recorder = test_support::start_recording_session();
    drag_to(30, 40, 60, 80);
    drag_to(100, 50, 100, 50);  // ends where it began: nothing
    leave();
    do_menu_command(pack_menu_choice(annotations_menu_id, 2), 0);
    annotation_record* a = one_annotation(p, 30, 40, 60, 80);
    ASSERT_NE(a, nullptr);
    EXPECT_STRNE(a->text, "");
    const auto made = one_annotation_record();
    ASSERT_EQ(made.size(), 16u);
    EXPECT_EQ(int16_t(be::get16(&made[8])), 30);
    EXPECT_EQ(int16_t(be::get16(&made[14])), 80);

    // A click on its text box selects it; Backspace deletes it.
    // Drawn downward, its text box lies centred under the label point, 2 to 14 pixels below.
    Point inside = global_of(p, 60, 80);
    inside.v = int16_t(inside.v + 8);
    bool selected = false;
    dialogs::queue_modal_idle_action([inside] {
        ui_test::press(inside);
        ui_test::release(inside);
    });
    dialogs::queue_modal_idle_action([&selected] {
        selected = annotations().selected != nullptr;
        ui_test::special_key(host::kQtKeyBackspace);
    });
    leave();
    do_menu_command(pack_menu_choice(annotations_menu_id, 2), 0);
    EXPECT_TRUE(selected);
    EXPECT_EQ(list_count(&p->annotation_list), 0);

    // An image floater at (120, 20), 40 by 40: covered but for its right half.
    picture* f = new_picture(40, 40);
    ASSERT_NE(f, nullptr);
    std::vector<uint32_t> row(40, 0x00FF0000);
    for (int i = 20; i < 40; ++i) row[size_t(i)] = 0xFF00FF00;
    for (int16_t r = 0; r < 40; ++r) write_tile_row(&f->canvas, r, 0, 40, row.data());
    f->node.bounds = Rect{20, 120, 60, 160};
    f->opacity = 0xFFFF;
    f->item_masking_on = 1;
    list_insert(p->node.children.prev, &f->node.links);
    drag_to(90, 90, 125, 30);  // over the covered half
    drag_to(90, 100, 150, 30);  // over the masked-out half
    leave();
    do_menu_command(pack_menu_choice(annotations_menu_id, 2), 0);
    ASSERT_EQ(list_count(&f->annotation_list), 1);
    auto* on_floater = reinterpret_cast<annotation_record*>(f->annotation_list.next);
    EXPECT_EQ(on_floater->destination.h, 5);
    EXPECT_EQ(on_floater->destination.v, 10);
    EXPECT_EQ(on_floater->source.h, 90 - 120);
    ASSERT_EQ(list_count(&p->annotation_list), 1);
    EXPECT_EQ(reinterpret_cast<annotation_record*>(p->annotation_list.next)->destination.h, 150);
    list_remove(&f->node.links);
    dispose_cruiser(&f->node);
    dialogs::set_modal_idle_limit(0);
}

// The font list dialog: a press on a row selects its font and OK takes it; a double press on a
// row takes it at once; Escape leaves with none.
TEST_F(shell_text_tool, a_row_of_the_font_list_dialog_chooses_its_font) {
    build_font_menu();
    ASSERT_GE(text_fonts().count, 3);
    dialogs::set_modal_idle_limit(200);
    // Row `row` of the list, 16 pixels a row, in the front dialog.
    static const auto row_at = [](int16_t row) {
        DialogPtr d = FrontWindow();
        const Rect box = dialog_item_box(d, 20);
        Point at{int16_t(box.top + row * 16 + 8), int16_t(box.left + 20)};
        SetPort(d);
        LocalToGlobal(&at);
        return at;
    };
    dialogs::queue_modal_idle_action([] { ui_test::click(row_at(2)); });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    EXPECT_EQ(font_list_dialog(), 3);
    dialogs::queue_modal_idle_action([] {
        ui_test::click(row_at(1));
        ui_test::click(row_at(1));
    });
    EXPECT_EQ(font_list_dialog(), 2);
    dialogs::queue_modal_idle_action([] { ui_test::click(row_at(0)); });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    EXPECT_EQ(font_list_dialog(), 0);
    dialogs::set_modal_idle_limit(0);
}

}  // namespace
