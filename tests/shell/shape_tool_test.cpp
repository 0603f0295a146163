// The shape tool through the document window: a drag makes a named oval or rectangle, shown,
// recorded as make_shape and undone; a played make_shape makes the same shape.
#include "document_window_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/current_colors.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "platform/menus/menus.h"
#include "shape/text_typing.h"
#include "shape/shape_attributes.h"
#include "shape/shape_buffers.h"
#include "shape/shape_conversion.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/default_shape_attributes.h"
#include "support/slider_layout.h"
#include "shell/prefs/preferences.h"
#include "shape/shape_defaults.h"
#include "shape/shape_node.h"
#include "shell/commands/tool_selection.h"
#include "selection/frisket.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "picture/display/document_pictures.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/rulers.h"
#include "shell/windows/document_clicks.h"
#include "support/script_text.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kGreen = 0x00FF00;

class shell_shape_tool : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_tool_selection();
        reset_shape_defaults();
        init_undo_pool();
        ASSERT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
        register_script_commands();
        current_colors().current_color = kGreen;
        set_current_tool(11);
        set_tool11_variant(1);
    }
    void TearDown() override {
        reset_playback();
        if (recorder) {
            session_finish(recorder);
            dispose_script_session(recorder);
        }
        reset_session_list();
        document_fixture::TearDown();
        reset_undo_pool();
        reset_shape_buffers();
        reset_tool_selection();
    }
    picture* open(int16_t zoom) {
        EXPECT_TRUE(create_new_picture(120, 100, 72.0, 1, 1, 1, kWhite));
        picture* p = current_picture;
        if (p && zoom) {
            p->zoom = zoom;
            InvalRect(&p->port->portRect);
        }
        w = p ? p->port : nullptr;
        run_updates();
        return p;
    }
    void start_recording() { recorder = test_support::start_recording_session(); }
    Point global_of(picture* p, int x, int y) const {
        Point image{int16_t(y), int16_t(x)}, local{};
        image_to_window_pt(p, image, &local);
        SetPort(w);
        LocalToGlobal(&local);
        return local;
    }
    // A press, a drag and a release queued together, then dispatched: the tool tracks them.
    void drag(picture* p, int x0, int y0, int x1, int y1, uint16_t mods = 0) {
        ui_test::press(global_of(p, x0, y0), mods);
        ui_test::move(global_of(p, (x0 + x1) / 2, (y0 + y1) / 2), mods);
        ui_test::move(global_of(p, x1, y1), mods);
        ui_test::release(global_of(p, x1, y1), mods);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        if (GetNextEvent(mUpMask, &e) && tracking_object && tracking_object->methods.mouse_up)
            tracking_object->methods.mouse_up(tracking_object, &e);
    }
    uint32_t shown(picture* p, int x, int y) const {
        Point image{int16_t(y), int16_t(x)}, local{};
        image_to_window_pt(p, image, &local);
        return ui_test::window_pixel(w, local);
    }
    static void play(const std::vector<uint8_t>& bytes) { test_support::play_script_bytes(bytes); }
    static int shapes_in(picture* p) { return list_count(&p->node.children); }

    WindowPtr w = nullptr;
    script_session* recorder = nullptr;
};

TEST_F(shell_shape_tool, a_drag_makes_a_named_oval_shown_recorded_and_undone) {
    for (int16_t zoom : {0, -1}) {
        SCOPED_TRACE(zoom);
        picture* p = open(zoom);
        ASSERT_NE(p, nullptr);
        start_recording();
        drag(p, 10, 20, 70, 100);
        ASSERT_EQ(shapes_in(p), 1);
        shape_node* s = as_shape(reinterpret_cast<cruiser*>(p->node.children.next));
        EXPECT_EQ(s->shape_type, shape_type_oval);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s->node.name + 1), s->node.name[0]), "Oval 1");
        EXPECT_EQ(s->fill_colour, kGreen);  // settings flag 0x4: the current colour
        EXPECT_TRUE(s->shape_flags & shape_filled);
        EXPECT_EQ(p->current_cruiser, &s->node);
        EXPECT_EQ(s->node.selected, 1);
        std::vector<control_point> points(5);
        std::memcpy(points.data(), *s->points, 5 * sizeof(control_point));
        run_updates();
        EXPECT_EQ(shown(p, 40, 60) & 0xFFFFFF, kGreen);
        EXPECT_EQ(shown(p, 12, 22) & 0xFFFFFF, kWhite);  // outside the oval, inside its box
        // Recorded: 20 bytes.
        const std::vector<uint8_t> bytes = test_support::session_bytes(recorder);
        ASSERT_EQ(bytes.size(), 20u);
        EXPECT_EQ(be::get16(&bytes[0]), 176);
        EXPECT_EQ(be::get32(&bytes[4]), 20u);
        const int16_t step = zoom < 0 ? 2 : 1;
        EXPECT_EQ(test_support::print_script_records(bytes),
                  "make_shape type 102 top 20 left 10 bottom " + std::to_string(100 + step) + " right " +
                      std::to_string(70 + step) + " flags 2\n");
        // Undo takes it away and redraws.
        apply_undo(false);
        EXPECT_EQ(shapes_in(p), 0);
        run_updates();
        EXPECT_EQ(shown(p, 40, 60) & 0xFFFFFF, kWhite);
        // The played record makes the same shape.
        play(bytes);
        ASSERT_EQ(shapes_in(p), 1);
        shape_node* again = as_shape(reinterpret_cast<cruiser*>(p->node.children.next));
        EXPECT_EQ(again->shape_type, shape_type_oval);
        EXPECT_EQ(std::memcmp(*again->points, points.data(), 5 * sizeof(control_point)), 0);
        session_finish(recorder);
        dispose_script_session(recorder);
        recorder = nullptr;
        while (close_document_window()) {
        }
    }
}

// Shift makes the shape the square its marquee showed; shown guides pull the dragged corner.
TEST_F(shell_shape_tool, shift_squares_the_shape_and_guides_pull_its_corner) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    auto box = [p] {
        shape_node* s = as_shape(reinterpret_cast<cruiser*>(p->node.children.prev));
        return Rect{int16_t(s->fixed_bounds[1] >> 16), int16_t(s->fixed_bounds[0] >> 16),
                    int16_t(s->fixed_bounds[3] >> 16), int16_t(s->fixed_bounds[2] >> 16)};
    };
    drag(p, 10, 20, 70, 40, shiftKey);
    ASSERT_EQ(shapes_in(p), 1);
    EXPECT_EQ(box(), (Rect{20, 10, 81, 71}));

    ASSERT_NE(p->guides, nullptr);
    auto* g = static_cast<guides_record*>(p->guides);
    g->guides_shown = g->snap_to_guides = 1;
    ASSERT_NE(add_guide(p, 50 << 16, true), nullptr);
    drag(p, 10, 20, 47, 60);
    ASSERT_EQ(shapes_in(p), 2);
    EXPECT_EQ(box(), (Rect{20, 10, 61, 51}));
}

// Clear on a selected shape runs the current tool's own deletion; with a tool that has none,
// the delete action takes the shape, recorded as delete then clear, and Undo brings it back.
TEST_F(shell_shape_tool, clearing_a_shape_deletes_it_by_the_tool) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    drag(p, 10, 20, 70, 100);
    ASSERT_EQ(shapes_in(p), 1);
    set_current_tool(10);  // the control-point tool deletes selected points, none here
    do_clear();
    EXPECT_EQ(shapes_in(p), 1);
    set_current_tool(tool_brush);
    // Moving to the shape tools dropped the item selection: the shape is selected again.
    cruiser* shape = reinterpret_cast<cruiser*>(p->node.children.next);
    shape->selected = 1;
    p->selection_floating = 1;
    set_current_cruiser(p, shape);
    start_recording();
    do_clear();
    EXPECT_EQ(shapes_in(p), 0);
    EXPECT_EQ(test_support::print_script_records(test_support::session_bytes(recorder)), "delete\nclear\n");
    apply_undo(false);
    EXPECT_EQ(shapes_in(p), 1);
}

TEST_F(shell_shape_tool, small_drags_and_other_types_make_nothing) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    drag(p, 30, 30, 31, 31);
    EXPECT_EQ(shapes_in(p), 0);
    // A rectangle from sub-tool 0 takes exactly its pixels.
    drag(p, 10, 10, 20, 30);
    ASSERT_EQ(shapes_in(p), 1);
    shape_node* r = as_shape(reinterpret_cast<cruiser*>(p->node.children.next));
    EXPECT_EQ(r->shape_type, shape_type_rectangle);
    EXPECT_EQ(r->node.bounds, (Rect{10, 10, 31, 21}));
    // The parser refuses type 103; a played record of another type makes nothing.
    bool ok = true;
    test_support::compile_script_text("make_shape type 103 top 0 left 0 bottom 5 right 5 flags 2\n", &ok);
    EXPECT_FALSE(ok);
    std::vector<uint8_t> bad = test_support::compile_script_text("make_shape type 101 top 0 left 0 bottom 5 right 5 flags 2\n");
    ASSERT_EQ(bad.size(), 20u);
    be::put16(&bad[8], 105);
    play(bad);
    EXPECT_EQ(shapes_in(p), 1);
}

}  // namespace

namespace {

class shell_shape_conversion : public shell_shape_tool {};

TEST_F(shell_shape_conversion, item_13_turns_a_filled_stroked_shape_into_two_floaters_and_undo_restores_it) {
    prefs().floater_margin = 16 << 16;
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    drag(p, 20, 30, 50, 70);
    ASSERT_EQ(shapes_in(p), 1);
    cruiser* node = reinterpret_cast<cruiser*>(p->node.children.next);
    shape_node* s = as_shape(node);
    s->shape_flags |= shape_stroked;
    s->stroke_width = 4 << 16;
    s->stroke_colour = 0x0000FF;
    compute_shape_bounds(s);
    const Rect b = s->node.bounds;  // 28..72 by 18..52 with the stroke
    start_recording();
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(15, 13));
    do_menu_command(int32_t(15) << 16 | 13, 0);
    ASSERT_EQ(shapes_in(p), 2);
    picture* fill = as_picture(reinterpret_cast<cruiser*>(p->node.children.next));
    picture* stroke = as_picture(reinterpret_cast<cruiser*>(p->node.children.next->next));
    for (picture* f : {fill, stroke}) {
        EXPECT_EQ(f->node.type, cruiser_picture);
        EXPECT_EQ(f->node.bounds, (Rect{int16_t(b.top - 16), int16_t(b.left - 16), int16_t(b.bottom + 16),
                                        int16_t(b.right + 16)}));
        EXPECT_EQ(f->width, b.right - b.left + 32);
        // Nothing covered in the margin: the fourth byte is 255.
        uint32_t corner = 0;
        read_tile_row(&f->canvas, 0, 0, 1, &corner);
        EXPECT_EQ(corner >> 24, 255u);
    }
    // The fill inside, opaque; the stroke on the edge.
    uint32_t px = 0;
    read_tile_row(&fill->canvas, int16_t(50 - fill->node.bounds.top), int16_t(35 - fill->node.bounds.left), 1, &px);
    EXPECT_EQ(px, kGreen);
    read_tile_row(&stroke->canvas, int16_t(50 - stroke->node.bounds.top), int16_t(20 - stroke->node.bounds.left), 1, &px);
    EXPECT_EQ(px, 0x0000FFu);
    EXPECT_EQ(p->current_cruiser, &stroke->node);  // re-read: the front-most selected floater
    // Each floater keeps its outline in its own coordinates: the fill the shape's, the stroke
    // the frame around it.
    ASSERT_EQ(list_count(&fill->frisket_list), 1);
    EXPECT_EQ(as_frisket(fill->frisket_list.next)->bounds.left, (20 - fill->node.bounds.left) << 16);
    EXPECT_EQ(as_frisket(fill->frisket_list.next)->bounds.top, (30 - fill->node.bounds.top) << 16);
    ASSERT_EQ(list_count(&stroke->frisket_list), 1);
    EXPECT_EQ(as_frisket(stroke->frisket_list.next)->bounds.left, 16 << 16);
    EXPECT_EQ(list_count(&as_frisket(stroke->frisket_list.next)->children), 1);
    EXPECT_EQ(test_support::print_script_records(test_support::session_bytes(recorder)), "convert_to_floater\n");
    // The window shows the same as before: the fill, and the stroke over it.
    run_updates();
    // (Blending at full coverage may stop one short of the colour.)
    auto near = [](uint32_t a, uint32_t b) {
        for (int sh : {0, 8, 16})
            if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > 2) return false;
        return true;
    };
    EXPECT_TRUE(near(shown(p, 35, 50), kGreen));
    EXPECT_TRUE(near(shown(p, 20, 50), 0x0000FFu));
    // Undo puts the shape back.
    apply_undo(false);
    ASSERT_EQ(shapes_in(p), 1);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next), node);
}

// Without undo the floaters take the shape's place all the same: it does not stay under them.
TEST_F(shell_shape_conversion, item_13_without_undo_leaves_the_floater_alone) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    drag(p, 20, 30, 50, 70);
    ASSERT_EQ(shapes_in(p), 1);
    free_picture_undo_records(p);
    p->no_undo = 1;
    do_menu_command(int32_t(15) << 16 | 13, 0);
    ASSERT_EQ(shapes_in(p), 1);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next)->type, cruiser_picture);
    p->no_undo = 0;
}

TEST_F(shell_shape_conversion, item_14_makes_closed_shapes_the_selection_and_leaves_open_paths) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    drag(p, 10, 20, 40, 60);
    drag(p, 70, 20, 100, 60);
    ASSERT_EQ(shapes_in(p), 2);
    cruiser* closed = reinterpret_cast<cruiser*>(p->node.children.next);
    cruiser* open_path = reinterpret_cast<cruiser*>(p->node.children.next->next);
    as_shape(open_path)->shape_flags |= shape_open;
    // Only an open path selected: nothing to convert.
    closed->selected = 0;
    open_path->selected = 1;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(15, 14));
    closed->selected = 1;
    adjust_menus();
    ASSERT_TRUE(menus::item_enabled(15, 14));
    start_recording();
    alert_log_clear();
    // A caret shown in the picture is hidden.
    text_typing().editing = p;
    toggle_text_caret(p);
    ASSERT_EQ(text_typing().caret_shown, 1);
    do_menu_command(int32_t(15) << 16 | 14, 0);
    EXPECT_EQ(text_typing().caret_shown, 0);
    reset_text_typing();
    // The closed shape is now the selected frisket in the mask; the open one stays and is named.
    ASSERT_EQ(shapes_in(p), 1);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next), open_path);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    const frisket* f = as_frisket(p->frisket_list.next);
    EXPECT_EQ(f->flags & 0xA802, 0xA802);
    EXPECT_EQ(f->bounds.left, 10 << 16);
    EXPECT_EQ(f->bounds.top, 20 << 16);
    EXPECT_EQ(f->bounds.right, 41 << 16);
    EXPECT_EQ(f->bounds.bottom, 61 << 16);
    EXPECT_EQ(p->frisket_display_mode, 2);
    EXPECT_EQ(p->frisket_draw_mode, 2);
    EXPECT_EQ(p->current_cruiser, nullptr);
    uint32_t inside = 0, outside = 0;
    read_tile_row(&p->canvas, 40, 25, 1, &inside);
    read_tile_row(&p->canvas, 40, 55, 1, &outside);
    EXPECT_EQ(inside >> 24, 0u);
    EXPECT_EQ(outside >> 24, 255u);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 541);
    const std::vector<uint8_t> bytes = test_support::session_bytes(recorder);
    EXPECT_EQ(test_support::print_script_records(bytes), "convert_to_selection\n");
    // Undo puts the shape back and takes the frisket away.
    apply_undo(false);
    ASSERT_EQ(shapes_in(p), 2);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next), closed);
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
    // The played record does the same.
    closed->selected = 1;
    play(bytes);
    EXPECT_EQ(shapes_in(p), 1);
    EXPECT_EQ(list_count(&p->frisket_list), 1);
}

TEST_F(shell_shape_conversion, a_shape_neither_filled_nor_stroked_stays) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(1);
    drag(p, 20, 30, 50, 70);
    ASSERT_EQ(shapes_in(p), 1);
    shape_node* s = as_shape(reinterpret_cast<cruiser*>(p->node.children.next));
    s->shape_flags &= ~uint32_t(shape_filled);
    EXPECT_FALSE(convert_shape_to_floater(&s->node));
    do_menu_command(int32_t(15) << 16 | 13, 0);
    ASSERT_EQ(shapes_in(p), 1);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next), &s->node);
}

}  // namespace

namespace {

class shell_shape_attributes : public shell_shape_tool {};

TEST_F(shell_shape_attributes, played_attribute_records_set_the_selected_shapes_and_the_defaults) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    drag(p, 10, 10, 30, 30);
    drag(p, 50, 50, 70, 90);
    ASSERT_EQ(shapes_in(p), 2);
    shape_node* a = as_shape(reinterpret_cast<cruiser*>(p->node.children.next));
    shape_node* b = as_shape(reinterpret_cast<cruiser*>(p->node.children.next->next));
    a->node.selected = b->node.selected = 1;
    a->stroke_colour = 0x111111;
    // Only the fill colour present: 34 + 4 bytes, both shapes take it, nothing else changes.
    bool ok = false;
    const std::vector<uint8_t> fill_only = test_support::compile_script_text(
        "set_shape_attr recordlist 0 0 0 0 0 0 0 0 1 0 0 0 0\nfill_color red 1 green 2 blue 3\nend_shape_attributes\n", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fill_only.size(), 38u);
    EXPECT_EQ(test_support::compile_script_text("set_shape_attr recordlist 0 0 0 0 0 0 0 0 0 0 0 0 0\nend_shape_attributes\n").size(),
              34u);
    start_recording();
    play(fill_only);
    EXPECT_EQ(a->fill_colour, 0x010203u);
    EXPECT_EQ(b->fill_colour, 0x010203u);
    EXPECT_EQ(a->stroke_colour, 0x111111u);
    EXPECT_EQ(test_support::session_bytes(recorder), fill_only);  // recorded again
    // A flatness of 2.5 is stored as 3; a stroke width rebounds the shapes.
    play(test_support::compile_script_text(
        "set_shape_attr recordlist 1 0 1 0 0 0 0 0 0 0 0 1 0\nstroke 1\nstroke_width  6.0\nflatness  2.5\nend_shape_attributes\n"));
    EXPECT_EQ(a->flatness, 3);
    EXPECT_EQ(b->stroke_width, 6 << 16);
    EXPECT_TRUE(b->shape_flags & shape_stroked);
    EXPECT_EQ(b->node.bounds.left, 50 - 3);  // half the width (round joins: no miter tips)

    // The defaults: 46 bytes; played, they go to the prototype and the preferences file, and
    // the next rectangle takes them.
    const std::vector<uint8_t> defaults = test_support::compile_script_text(
        "set_def_shape_attr stroke 1 s_color red 0 green 0 blue 255\n"
        "set_def_shape_attr2 s_width  5.0 s_opacity 1.000 cap 1 join 2 m_limit  9.0 fill 1\n"
        "set_def_shape_attr3 f_color red 10 green 20 blue 30\n"
        "set_def_shape_attr4 f_opacity 0.500 eo_fill 0 flatness   2\n"
        "end_def_shape_attr\n",
        &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(defaults.size(), 46u);
    play(defaults);
    EXPECT_EQ(prototype_shape().stroke_width, 5 << 16);
    EXPECT_EQ(prototype_shape().cap_join, 0x21);
    EXPECT_EQ(prototype_shape().fill_opacity, 0x8000);
    EXPECT_EQ(current_shape_settings().join, 2);
    Handle stored = nullptr;
    {
        prefs_file_scope scope;
        stored = Get1Resource(four_cc("SHPF"), 1);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(GetHandleSize(stored), 56);
        shape_settings back{};
        std::memcpy(&back, *stored, 56);
        EXPECT_EQ(back.stroke_width, 5 << 16);
        EXPECT_EQ(back.flatness, 2);
        ReleaseResource(stored);
    }
    drag(p, 80, 10, 95, 40);
    shape_node* c = as_shape(reinterpret_cast<cruiser*>(p->node.children.prev));
    EXPECT_EQ(c->stroke_width, 5 << 16);
    EXPECT_TRUE(c->shape_flags & shape_stroked);
    EXPECT_EQ(c->fill_colour, kGreen);  // settings flag 0x4: the current colour
}

}  // namespace

namespace {

class shell_shape_settings : public shell_shape_tool {
protected:
    void SetUp() override {
        shell_shape_tool::SetUp();
        InsertMenu(GetMenu(189), hierMenu);
    }
    static void click_in_dialog(Point local) {
        dialogs::queue_modal_idle_action([local] {
            WindowPtr d = FrontWindow();
            SetPort(d);
            Point g = local;
            LocalToGlobal(&g);
            ui_test::click(g);
        });
    }
    static void then_key(int qt_key) {
        dialogs::queue_modal_idle_action([qt_key] { ui_test::special_key(qt_key); });
    }
    static void run_from_menu() {
        adjust_menus();
        ASSERT_TRUE(menus::item_enabled(189, 6));
        do_menu_command(int32_t(189) << 16 | 6, 0);
    }
    static constexpr Point kClosedFill{76, 30};  // check box 5: fill new closed paths
    static constexpr Point kLarge{150, 220};     // check box 10: large markers
};

TEST_F(shell_shape_settings, flags_set_in_the_dialog_rule_new_shapes_and_survive_a_restart) {
    picture* p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    // Cancel after changes leaves the record as it was.
    click_in_dialog(kClosedFill);
    click_in_dialog(kLarge);
    then_key(host::kQtKeyEscape);
    run_from_menu();
    EXPECT_EQ(current_shape_settings().flags, 6u);
    // OK with the closed-path fill turned off and large markers on.
    click_in_dialog(kClosedFill);
    click_in_dialog(kLarge);
    then_key(host::kQtKeyReturn);
    run_from_menu();
    EXPECT_EQ(current_shape_settings().flags, 0x12u);
    drag(p, 10, 10, 30, 30);
    ASSERT_EQ(shapes_in(p), 1);
    EXPECT_EQ(as_shape(reinterpret_cast<cruiser*>(p->node.children.prev))->fill_colour, 0u);
    // The next start reads them back.
    current_shape_settings() = fresh_shape_settings();
    load_default_shape_attributes();
    EXPECT_EQ(current_shape_settings().flags, 0x12u);
    EXPECT_EQ(current_shape_settings().marker_b, 0xFF0000u);
    // Checked again, the next rectangle takes the current colour as its fill.
    click_in_dialog(kClosedFill);
    then_key(host::kQtKeyReturn);
    run_from_menu();
    drag(p, 40, 40, 60, 60);
    EXPECT_EQ(as_shape(reinterpret_cast<cruiser*>(p->node.children.prev))->fill_colour, kGreen);
}

// A colour the palette takes while the dialog is open goes to the current marker swatch (A
// as the dialog opens); Cancel puts it back.
TEST_F(shell_shape_settings, the_palettes_colour_goes_to_the_current_marker_swatch) {
    open(0);
    const uint32_t a = current_shape_settings().marker_a, b = current_shape_settings().marker_b;
    dialogs::queue_modal_idle_action([] { current_colors().current_color = 0x336699; });
    dialogs::queue_modal_idle_action([] {});
    then_key(host::kQtKeyEscape);
    run_from_menu();
    EXPECT_EQ(current_shape_settings().marker_a, a);
    dialogs::queue_modal_idle_action([] { current_colors().current_color = 0x993366; });
    dialogs::queue_modal_idle_action([] {});
    then_key(host::kQtKeyReturn);
    run_from_menu();
    EXPECT_EQ(current_shape_settings().marker_a, 0x993366u);
    EXPECT_EQ(current_shape_settings().marker_b, b);
}

}  // namespace

namespace {

class shell_shape_attributes_dialog : public shell_shape_settings {
protected:
    // Two selected rectangles with different stroke colours, the first current.
    void two_shapes() {
        p = open(0);
        ASSERT_NE(p, nullptr);
        set_tool11_variant(0);
        drag(p, 10, 10, 30, 30);
        drag(p, 50, 50, 70, 90);
        ASSERT_EQ(shapes_in(p), 2);
        a = as_shape(reinterpret_cast<cruiser*>(p->node.children.next));
        b = as_shape(reinterpret_cast<cruiser*>(p->node.children.next->next));
        a->node.selected = b->node.selected = 1;
        a->stroke_colour = 0x111111;
        b->stroke_colour = 0x222222;
        p->current_cruiser = &a->node;
    }
    void run_attributes() {
        adjust_menus();
        ASSERT_TRUE(menus::item_enabled(15, 16));
        Str255 title;
        GetItem(GetMHandle(15), 16, title);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]),
                  only_shapes_selected(p) ? "Shape Attributes..." : "Set Shape Attributes...");
        do_menu_command(int32_t(15) << 16 | 16, 0);
    }
    static void double_click_in_dialog(Point local) {
        click_in_dialog(local);
        click_in_dialog(local);
    }
    static constexpr Point kStrokeSwatch{42, 40}, kFillSwatch{182, 40}, kStrokeBox{42, 80}, kRoundCap{76, 70};
    picture* p = nullptr;
    shape_node *a = nullptr, *b = nullptr;
};

TEST_F(shell_shape_attributes_dialog, mixed_colours_show_crossed_a_chosen_colour_goes_to_both_and_cancel_undoes_all) {
    two_shapes();
    // Cancel after several changes: every target as before.
    const shape_node a_before = *a, b_before = *b;
    click_in_dialog(kStrokeBox);
    click_in_dialog(kRoundCap);
    ui_test::answer_colour_picker(true, RGBColor{0, 0, 0xFFFF});
    double_click_in_dialog(kFillSwatch);
    then_key(host::kQtKeyEscape);
    run_attributes();
    for (auto [now, was] : {std::pair{a, &a_before}, std::pair{b, &b_before}}) {
        EXPECT_EQ(now->shape_flags, was->shape_flags);
        EXPECT_EQ(now->cap_join, was->cap_join);
        EXPECT_EQ(now->fill_colour, was->fill_colour);
        EXPECT_EQ(now->stroke_colour, was->stroke_colour);
    }
    // The stroke swatch is crossed out (its middle neither colour), and a chosen colour goes
    // to both.
    uint32_t middle = 1;
    bool mixed = false;
    dialogs::queue_modal_idle_action([&] {
        WindowPtr d = FrontWindow();
        middle = ui_test::window_pixel(d, Point{36, 40});  // inside, off both diagonals
        mixed = !working_attributes().uniform[attr_stroke_colour];
    });
    ui_test::answer_colour_picker(true, RGBColor{0xFFFF, 0, 0});
    double_click_in_dialog(kStrokeSwatch);
    start_recording();
    then_key(host::kQtKeyReturn);
    run_attributes();
    EXPECT_TRUE(mixed);
    EXPECT_EQ(middle & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(a->stroke_colour, 0xFF0000u);
    EXPECT_EQ(b->stroke_colour, 0xFF0000u);
    // Recorded with only the stroke colour present.
    const std::vector<uint8_t> bytes = test_support::session_bytes(recorder);
    ASSERT_EQ(bytes.size(), 38u);
    EXPECT_EQ(test_support::print_script_records(bytes),
              "set_shape_attr recordlist 0 1 0 0 0 0 0 0 0 0 0 0 0\nstroke_color red 255 green 0 blue 0\n"
              "end_shape_attributes\n");
    // One undo step gives both their own colours back, redo the chosen one; the played record
    // is one undo step too.
    apply_undo(false);
    EXPECT_EQ(a->stroke_colour, 0x111111u);
    EXPECT_EQ(b->stroke_colour, 0x222222u);
    apply_redo();
    EXPECT_EQ(a->stroke_colour, 0xFF0000u);
    EXPECT_EQ(b->stroke_colour, 0xFF0000u);
    test_support::play_script_bytes(bytes);  // red again over red: still one step to undo
    a->stroke_colour = 0x333333;             // as if changed since
    test_support::play_script_bytes(bytes);
    EXPECT_EQ(a->stroke_colour, 0xFF0000u);
    apply_undo(false);
    EXPECT_EQ(a->stroke_colour, 0x333333u);
    EXPECT_EQ(b->stroke_colour, 0xFF0000u);
}

// Each slider's label and read-out stay in its own item: the check boxes beside them cut
// no label short.
TEST_F(shell_shape_attributes_dialog, the_sliders_draw_inside_their_items) {
    two_shapes();
    std::vector<std::string> faults{"not opened"};
    dialogs::queue_modal_idle_action([&] { faults = slider_layout::slider_faults(); });
    then_key(host::kQtKeyEscape);
    run_attributes();
    EXPECT_TRUE(faults.empty()) << slider_layout::joined(faults);
}

// A click on a swatch makes it current and gives the palette its colour; a colour the palette
// then takes goes to that swatch and to every target at once.
TEST_F(shell_shape_attributes_dialog, the_palettes_colour_goes_to_the_current_swatch) {
    two_shapes();
    uint32_t palette_after_click = 0;
    click_in_dialog(kStrokeSwatch);
    dialogs::queue_modal_idle_action([&] {
        palette_after_click = current_colors().primary_color_rgb;
        current_colors().current_color = 0x00AA55;  // as the colour palette sets it
    });
    dialogs::queue_modal_idle_action([] {});
    start_recording();
    then_key(host::kQtKeyReturn);
    run_attributes();
    EXPECT_EQ(palette_after_click, 0x111111u);  // the stroke swatch's, of the current shape
    EXPECT_EQ(a->stroke_colour, 0x00AA55u);
    EXPECT_EQ(b->stroke_colour, 0x00AA55u);
    EXPECT_EQ(test_support::print_script_records(test_support::session_bytes(recorder)),
              "set_shape_attr recordlist 0 1 0 0 0 0 0 0 0 0 0 0 0\nstroke_color red 0 green 170 blue 85\n"
              "end_shape_attributes\n");
}

TEST_F(shell_shape_attributes_dialog, ok_after_only_the_fill_colour_records_attribute_8) {
    two_shapes();
    ui_test::answer_colour_picker(true, RGBColor{0, 0xFFFF, 0xFFFF});
    double_click_in_dialog(kFillSwatch);
    start_recording();
    then_key(host::kQtKeyReturn);
    run_attributes();
    EXPECT_EQ(a->fill_colour, 0x00FFFFu);
    EXPECT_EQ(b->fill_colour, 0x00FFFFu);
    EXPECT_EQ(test_support::print_script_records(test_support::session_bytes(recorder)),
              "set_shape_attr recordlist 0 0 0 0 0 0 0 0 1 0 0 0 0\nfill_color red 0 green 255 blue 255\n"
              "end_shape_attributes\n");
    // With no shape selected the defaults are edited, and OK records set_def_shape_attr.
    p->current_cruiser = nullptr;
    a->node.selected = b->node.selected = 0;
    session_finish(recorder);
    dispose_script_session(recorder);
    recorder = nullptr;
    start_recording();
    then_key(host::kQtKeyReturn);
    run_attributes();
    const std::string text = test_support::print_script_records(test_support::session_bytes(recorder));
    EXPECT_EQ(text.rfind("set_def_shape_attr stroke ", 0), 0u) << text;
    EXPECT_EQ(test_support::session_bytes(recorder).size(), 46u);
}

}  // namespace

namespace {

// A shape selected with the control-point tool (Select All, or a click on its anchor) is the
// dialog's target, as when the floater tool selected it; the attributes of new shapes stay.
TEST_F(shell_shape_attributes_dialog, a_shape_selected_by_its_points_is_the_one_edited) {
    p = open(0);
    ASSERT_NE(p, nullptr);
    set_tool11_variant(0);
    drag(p, 10, 10, 30, 30);
    a = as_shape(reinterpret_cast<cruiser*>(p->node.children.next));
    a->fill_colour = 0x00FF00;
    const uint32_t new_shapes_flags = prototype_shape().shape_flags;
    set_current_tool(10);
    for (const char* how : {"a click on an anchor", "Select All"}) {
        SCOPED_TRACE(how);
        drag(p, 80, 80, 80, 80);  // nothing selected
        if (std::strcmp(how, "Select All") == 0)
            do_menu_command(int32_t(187) << 16 | 10, 0);
        else
            drag(p, 10, 31, 10, 31);
        std::string name;
        dialogs::queue_modal_idle_action([&] {
            Str255 t;
            GetIText(dialog_item_handle(reinterpret_cast<DialogPtr>(FrontWindow()), 20), t);
            name.assign(reinterpret_cast<const char*>(t + 1), t[0]);
        });
        const uint32_t before = a->shape_flags;
        click_in_dialog(kStrokeBox);
        then_key(host::kQtKeyReturn);
        run_attributes();
        EXPECT_EQ(name, "Rectangle 1");
        EXPECT_NE(a->shape_flags & shape_stroked, before & shape_stroked);
        EXPECT_EQ(prototype_shape().shape_flags, new_shapes_flags);
    }
}

}  // namespace
