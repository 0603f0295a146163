// The cursor over a document window follows the tool, the modifier keys and the space bar,
// as the event loop's cursor adjusting shows it; the shape tools' cursors and the command-key
// item mode.
#include <gtest/gtest.h>

#include "document_window_fixture.h"
#include "startup_fixture.h"

#include "palette/palette_table.h"
#include "shape/shape_node.h"
#include "shell/windows/floating_windows.h"
#include "support/palette_builders.h"
#include "platform/cursors/cursors.h"
#include "platform/core/rects.h"
#include "platform/draw/regions.h"
#include "selection/selection_state.h"
#include "support/selection_builders.h"
#include "shell/commands/tool_selection.h"
#include "shell/prefs/item_mode.h"
#include "shell/prefs/preferences.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/startup.h"
#include "shell/windows/document_cursor.h"
#include "shell/windows/document_maximise.h"

namespace {

constexpr int16_t arrow = 0;
constexpr uint8_t space_code = 0x31;

class shell_document_cursor : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_startup();
        for (int i = 0; i < startup_cursor_count; ++i) {
            CursHandle c = load_cursor(startup_cursor_ids[i]);
            ASSERT_NE(c, nullptr) << startup_cursor_ids[i];
            startup().cursors[i] = c;
            for (int k = 0; k < cursor_table_size; ++k)
                if (cursor_table_ids[k] == startup_cursor_ids[i]) startup().cursor_table[k] = c;
        }
        reset_tool_selection();
        reset_item_mode();
        reset_palette_table();
        test_support::give_states(tools, 1, 40);
        set_palette_entry(tool_palette_entry, &tools);
        controls.current_state = 3;
        test_support::give_states(controls, 1, 40);
        set_palette_entry(5, &controls);
        prefs().brush_cursor = 1;
        ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, 0xFFFFFF));
        p = current_picture;
        w = p->port;
        run_updates();
    }
    void TearDown() override {
        events::set_key_state(space_code, false);
        reset_palette_table();
        reset_item_mode();
        reset_tool_selection();
        document_fixture::TearDown();
        reset_document_maximise();
        reset_startup();
        cursors::reset();
    }

    // The cursor the event loop's cursor adjusting shows for a window-local point.
    const void* cursor_at(Point local, uint16_t modifiers = 0, WindowPtr window = nullptr) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(window ? window : w);
        LocalToGlobal(&local);
        SetPort(saved);
        EventRecord e{};
        e.what = nullEvent;
        e.where = local;
        e.modifiers = modifiers;
        SetCursor(&kWatch);  // so that a handler that sets nothing shows
        idle_cursor_and_readouts(&e);
        return cursors::current().source;
    }
    static const void* cursor(int16_t id) {
        if (id == arrow) return &kArrowCursor;
        for (int i = 0; i < startup_cursor_count; ++i)
            if (startup_cursor_ids[i] == id) return *startup().cursors[i];
        return nullptr;
    }
    // A point inside the picture, in window coordinates.
    Point inside() const {
        Point win{};
        image_to_window_pt(p, Point{50, 100}, &win);
        return win;
    }

    picture* p = nullptr;
    WindowPtr w = nullptr;
    palette_record tools;
    palette_record controls;
    static inline const Cursor kWatch = {};
};

TEST_F(shell_document_cursor, the_cursor_follows_the_tool) {
    const uint16_t cmd = cmdKey, opt = optionKey, sh = shiftKey;
    struct {
        int16_t tool;
        uint16_t modifiers;
        int16_t id;
    } cases[] = {
        {1, 0, 208},          {1, opt, 209},       {2, 0, 205},          {2, cmd, 205},
        {3, 0, 140},          {4, cmd, 204},       {4, uint16_t(cmd | opt), 2},
        {4, sh, 2},           {5, 0, 204},         {5, sh, 204},         {6, 0, 2},
        {6, cmd, 204},        {7, 0, 224},         {7, cmd, 204},        {8, cmd, 204},
        {8, 0, 200},          {8, uint16_t(cmd | sh), 200},
    };
    for (const auto& c : cases) {
        set_current_tool(c.tool);
        EXPECT_EQ(cursor_at(inside(), c.modifiers), cursor(c.id)) << "tool " << c.tool << " modifiers " << c.modifiers;
    }
}

TEST_F(shell_document_cursor, the_brush_shows_the_cursor_the_preferences_choose) {
    set_current_tool(tool_brush);
    // Table entries 1, 3 and 33 are 'CURS' 228, 244 and 133.
    for (auto [choice, id] : {std::pair{1, 228}, {3, 244}, {33, 133}}) {
        prefs().brush_cursor = int16_t(choice);
        EXPECT_EQ(cursor_at(inside()), cursor(int16_t(id))) << choice;
    }
    // Command with shift is neither the pick nor the clone point: the brush cursor.
    EXPECT_EQ(cursor_at(inside(), cmdKey | shiftKey), cursor(133));
    // A value outside the table leaves the cursor as it was.
    prefs().brush_cursor = 34;
    EXPECT_EQ(cursor_at(inside()), &kWatch);
}

TEST_F(shell_document_cursor, the_space_bar_brings_the_view_tools) {
    events::set_key_state(space_code, true);
    struct {
        int16_t tool;
        uint16_t modifiers;
        int16_t id;
    } cases[] = {
        {4, 0, 205}, {4, cmdKey, 208}, {4, cmdKey | optionKey, 209}, {6, optionKey, 140},
        {1, shiftKey, 205},
        // The text tool takes the space bar as a typed space.
        {12, 0, text_tool_cursor},
    };
    for (const auto& c : cases) {
        set_current_tool(c.tool);
        EXPECT_EQ(cursor_at(inside(), c.modifiers), cursor(c.id)) << c.tool << " " << c.modifiers;
    }
}

TEST_F(shell_document_cursor, the_selection_tool_shows_the_arrow_over_its_selection) {
    set_current_tool(6);
    test_support::select_rect(p, Rect{40, 90, 60, 110});
    EXPECT_EQ(cursor_at(inside()), cursor(arrow));
    EXPECT_EQ(cursor_at(inside(), shiftKey), cursor(arrow));
    Point off{};
    image_to_window_pt(p, Point{10, 10}, &off);
    EXPECT_EQ(cursor_at(off), cursor(2));
    // Over a floating selection shift shows the cross hair.
    test_support::float_rect(p, Rect{40, 90, 60, 110});
    EXPECT_EQ(cursor_at(inside()), cursor(arrow));
    EXPECT_EQ(cursor_at(inside(), shiftKey), cursor(2));
}

TEST_F(shell_document_cursor, outside_the_view_and_over_other_documents) {
    set_current_tool(1);
    Rect c = w->portRect;
    // The scroll bars and the grow box are outside the view.
    EXPECT_EQ(cursor_at(Point{int16_t(c.bottom - 8), int16_t(c.left + 20)}), cursor(arrow));
    EXPECT_EQ(cursor_at(Point{int16_t(c.top + 20), int16_t(c.right - 8)}), cursor(arrow));
    EXPECT_EQ(cursor_at(Point{int16_t(c.bottom - 16), int16_t(c.right - 16)}), cursor(208));

    // A second document becomes current; the first is now another document.
    WindowPtr first = w;
    ASSERT_TRUE(create_new_picture(50, 50, 72.0, 1, 1, 1, 0xFFFFFF));
    WindowPtr second = current_picture->port;
    MoveWindow(second, 400, 300, false);
    run_updates();
    Point in_first{10, 10};
    struct {
        int16_t tool;
        uint16_t modifiers;
        int16_t id;
    } cases[] = {
        {1, 0, arrow}, {5, 0, 204}, {4, cmdKey, 204}, {6, cmdKey, 204}, {8, cmdKey, 204},
        {4, cmdKey | shiftKey, arrow}, {4, 0, arrow}, {7, cmdKey, arrow},
    };
    for (const auto& k : cases) {
        set_current_tool(k.tool);
        EXPECT_EQ(cursor_at(in_first, k.modifiers, first), cursor(k.id)) << k.tool << " " << k.modifiers;
    }
}

TEST_F(shell_document_cursor, a_maximised_document_shows_the_tool_where_its_scroll_bars_were) {
    set_current_tool(2);
    maximise_document();
    ASSERT_TRUE(is_maximised_child(w));
    const Rect c = w->portRect;
    // Without scroll bars the view reaches the content's edges, as presses do.
    EXPECT_EQ(cursor_at(Point{int16_t(c.bottom - 8), int16_t(c.left + 100)}), cursor(205));
    EXPECT_EQ(cursor_at(Point{int16_t(c.top + 100), int16_t(c.right - 8)}), cursor(205));
    restore_document();
    const Rect r = w->portRect;
    EXPECT_EQ(cursor_at(Point{int16_t(r.bottom - 8), int16_t(r.left + 100)}), cursor(arrow));
}

TEST_F(shell_document_cursor, the_shape_tools_show_their_cursors_by_variant) {
    struct {
        int16_t tool;
        int16_t variant;
        int16_t id;
    } cases[] = {
        {9, 0, pen_tool_cursor},        {13, 0, pen_tool_cursor},      {10, 0, arrow},
        {10, 1, point_tool_cursor},     {11, 0, shape_make_cursor},    {12, 0, text_tool_cursor},
        {14, 0, shape_edit_cursor_a},   {14, 1, shape_edit_cursor_b},  {14, 2, shape_make_cursor},
        {14, 3, shape_make_cursor},
    };
    for (const auto& c : cases) {
        set_current_tool(c.tool);
        set_sub_tool(c.variant);
        EXPECT_EQ(cursor_at(inside()), cursor(c.id)) << c.tool << "/" << c.variant;
    }
}

TEST_F(shell_document_cursor, command_switches_the_item_tools_to_item_selection) {
    set_current_tool(14);
    set_sub_tool(1);
    EXPECT_EQ(cursor_at(inside()), cursor(shape_edit_cursor_b));
    // Command: the selection cursor (tool 10's: the arrow for its first variant) and the
    // controls palette edits the selection.
    EXPECT_EQ(cursor_at(inside(), cmdKey), cursor(arrow));
    EXPECT_EQ(controls.current_state, item_state_shapes);
    EXPECT_EQ(item_mode().item_mode_on, 1);
    // Released: the tool's cursor and the palette's state come back.
    EXPECT_EQ(cursor_at(inside()), cursor(shape_edit_cursor_b));
    EXPECT_EQ(controls.current_state, 3);
    // With tool 10 in its second variant the selection cursor is the point tool's.
    set_current_tool(10);
    set_sub_tool(1);
    set_current_tool(9);
    EXPECT_EQ(cursor_at(inside(), cmdKey), cursor(point_tool_cursor));
    // Command with shift is not the mode.
    EXPECT_EQ(cursor_at(inside()), cursor(pen_tool_cursor));
    EXPECT_EQ(cursor_at(inside(), cmdKey | shiftKey), cursor(pen_tool_cursor));
    EXPECT_EQ(item_mode().item_mode_on, 0);
}

TEST_F(shell_document_cursor, the_item_mode_state_follows_the_front_most_selected_item) {
    set_current_tool(9);
    ASSERT_NE(p->node.children.next, nullptr);
    picture image_picture{}, inner_picture{};
    cruiser &image = image_picture.node, group;
    // A real shape node: the pen's cursor looks at its points.
    shape_node* shape_block = shape_node_new(cruiser_shape);
    ASSERT_NE(shape_block, nullptr);
    cruiser& shape = shape_block->node;
    image.type = cruiser_picture;
    group.type = cruiser_group;
    list_init(&group.children);
    list_insert(&group.children, &shape.links);
    list_insert(&p->node.children, &image.links);
    list_insert(&p->node.children, &group.links);  // first in the list: behind the image
    struct {
        bool image_selected, group_selected;
        int16_t state;
    } cases[] = {{false, false, item_state_shapes}, {true, false, item_state_layers},
                 {false, true, item_state_shapes}, {true, true, item_state_layers}};
    for (const auto& c : cases) {
        image.selected = c.image_selected;
        group.selected = c.group_selected;
        cursor_at(inside(), cmdKey);
        EXPECT_EQ(controls.current_state, c.state) << c.image_selected << c.group_selected;
        cursor_at(inside());
        EXPECT_EQ(controls.current_state, 3);
    }
    // A group that holds an image is not a group of shapes.
    cruiser& inner = inner_picture.node;
    inner.type = cruiser_picture;
    list_insert(&group.children, &inner.links);
    image.selected = 0;
    group.selected = 1;
    cursor_at(inside(), cmdKey);
    EXPECT_EQ(controls.current_state, item_state_layers);
    list_remove(&group.links);
    list_remove(&image.links);
    list_remove(&shape.links);
    shape_node_dispose(shape_block);
}

TEST_F(shell_document_cursor, the_cursor_region_of_the_current_document_is_its_view) {
    window_object* o = get_window_object(w);
    ASSERT_NE(o, nullptr);
    RgnHandle r = NewRgn();
    Rect c = w->portRect;
    EXPECT_EQ(document_cursor_region(o, inside(), true, r), 2);
    Rect want{c.top, c.left, int16_t(c.bottom - 15), int16_t(c.right - 15)};
    EXPECT_TRUE(EqualRect(&(*r)->rgnBBox, &want));
    EXPECT_EQ(document_cursor_region(o, Point{int16_t(c.bottom - 5), 5}, true, r), 1);
    EXPECT_EQ(document_cursor_region(o, inside(), false, r), 1);
    // Another document adds nothing.
    ASSERT_TRUE(create_new_picture(50, 50, 72.0, 1, 1, 1, 0xFFFFFF));
    EXPECT_EQ(document_cursor_region(o, inside(), true, r), 0);
    DisposeRgn(r);
}

// Through the running program: moving the mouse over a document shows the tool's cursor.
class shell_document_cursor_program : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        reset_tool_selection();
        test_support::give_states(tools, 1, 40);
        set_palette_entry(tool_palette_entry, &tools);
    }
    void TearDown() override {
        while (close_document_window()) {
        }
        set_palette_entry(tool_palette_entry, nullptr);  // the built palettes go with the program
        reset_tool_selection();
        startup_fixture::TearDown();
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) event_loop_pass();
    }
    static const void* cursor(int16_t id) {
        for (int i = 0; i < startup_cursor_count; ++i)
            if (startup_cursor_ids[i] == id) return *startup().cursors[i];
        return nullptr;
    }
    palette_record tools;
};

TEST_F(shell_document_cursor_program, moving_over_the_picture_shows_the_tools_cursor) {
    ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, 0xFFFFFF));
    hide_palettes();  // nothing floats over the picture
    WindowPtr w = current_picture->port;
    Point over{40, 40};
    SetPort(w);
    LocalToGlobal(&over);
    set_current_tool(2);
    ui_test::move(over);
    passes(5);
    EXPECT_EQ(cursors::current().source, cursor(205));
    // The tool letter typed over the window changes the cursor at the next turn.
    ui_test::key('m');
    passes(5);
    EXPECT_EQ(current_tool(), 1);
    EXPECT_EQ(cursors::current().source, cursor(208));
    // Off the windows: the arrow.
    ui_test::move(Point{int16_t(over.v + 300), int16_t(over.h + 400)});
    passes(5);
    EXPECT_EQ(cursors::current().source, static_cast<const void*>(&kArrowCursor));
}

TEST(shell_document_cursor_handles, layer_tool_handles_have_their_cursors) {
    const int16_t transform[8] = {120, 118, 117, 119, 116, 118, 121, 119};
    const int16_t frisket[8] = {117, 118, 120, 119, 121, 118, 116, 119};
    const int16_t command[8] = {217, 123, 217, 122, 217, 123, 217, 122};
    for (int16_t h = 0; h < 8; ++h) {
        EXPECT_EQ(layer_handle_cursor(0, h, false), transform[h]) << h;
        EXPECT_EQ(layer_handle_cursor(1, h, false), frisket[h]) << h;
        EXPECT_EQ(layer_handle_cursor(0, h, true), command[h]) << h;
        EXPECT_EQ(layer_handle_cursor(1, h, true), command[h]) << h;
    }
    EXPECT_EQ(layer_handle_cursor(0, 8, false), 0);
    EXPECT_EQ(layer_handle_cursor(1, -1, true), 0);
}

}  // namespace
