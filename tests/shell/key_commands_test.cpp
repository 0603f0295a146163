// The key dispatcher: escape and the maintenance keys, arrow nudges, digits, tool letters and
// the command+shift keys.
#include <gtest/gtest.h>

#include "support/script_text.h"
#include "shell/windows/document_list.h"

#include "document_window_fixture.h"

#include <string>
#include <vector>

#include "brush/kernels/kernel_selection.h"
#include "brush/pen_fixture.h"
#include "brush/variant/brush_variant.h"
#include "document/movie/frame_stack.h"
#include "document/movie/frame_stack_player.h"
#include "floater/floater_commands.h"
#include "network/ring_typing.h"
#include "script/stroke_playback.h"
#include "selection/selection_state.h"
#include "support/selection_builders.h"
#include "shape/text_typing.h"
#include "ui/stand_in_log.h"
#include "shell/windows/clipboard.h"
#include "palette/palette_table.h"
#include "support/palette_builders.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/session.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/painting_modes.h"
#include "shell/commands/tool_selection.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/window_procs.h"
#include "ui/current_document.h"
#include "startup_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

EventRecord key_event(uint8_t ch, uint16_t modifiers = 0, uint8_t code = 0) {
    EventRecord e{};
    e.what = keyDown;
    e.message = uint32_t(ch) | (uint32_t(code) << 8);
    e.modifiers = modifiers;
    return e;
}

// The method block is a packed byte image: read its field by value.
Fixed concentration() { return current_method().concentration; }

void press(uint8_t ch, uint16_t modifiers = 0) {
    EventRecord e = key_event(ch, modifiers);
    handle_key_down(&e);
}

class shell_keys : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceManager();
        alerts_reset();
        reset_playback();
        reset_session_list();
        recording().recording_suppressed = 0;
        reset_key_commands();
        reset_tool_selection();
        reset_palette_table();
        test_support::give_states(tool_palette, 1, 40);
        set_palette_entry(tool_palette_entry, &tool_palette);
        current_picture = nullptr;
        continuous_stroke_mode = false;
        stroke_pressure_store = false;
        saved_concentration = concentration();
        reset_neighbours();
    }

    void TearDown() override {
        if (recorder) dispose_script_session(recorder);
        reset_session_list();
        reset_palette_table();
        reset_tool_selection();
        current_picture = nullptr;
        continuous_stroke_mode = false;
        stroke_pressure_store = false;
        current_method().concentration = saved_concentration;
        reset_neighbours();
    }

    static void reset_neighbours() {
        reset_stand_in_calls();
        reset_floater_commands();
        reset_stroke_playback();
        reset_text_typing();
        reset_ring_typing();
        reset_frame_stack_player();
        reset_clipboard();
        reset_kernel_selection();
        events::reset();
    }

    void start_recording() {
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
    }

    bytes recorded() {
        session_finish(recorder);
        return test_support::session_bytes(recorder);
    }

    palette_record tool_palette;
    script_session* recorder = nullptr;
    Fixed saved_concentration = 0;
};

TEST_F(shell_keys, EscapeTogglesTheMaintenanceKeys) {
    press(27);
    EXPECT_EQ(key_commands().maintenance_keys, 1);
    press(27);
    EXPECT_EQ(key_commands().maintenance_keys, 0);
}

TEST_F(shell_keys, LettersChooseTools) {
    struct {
        char letter;
        int16_t tool;
    } cases[] = {{'a', 10}, {'b', 4}, {'c', 8}, {'d', 5}, {'f', 7}, {'l', 13},
                 {'m', 1},  {'o', 11}, {'p', 9}, {'r', 6}, {'t', 12}, {'v', 4}};
    for (const auto& c : cases) {
        set_current_tool(2);
        press(uint8_t(c.letter));
        EXPECT_EQ(current_tool(), c.tool) << c.letter;
        EXPECT_EQ(tool_palette.current_state, c.tool) << c.letter;
    }
    // Letters without a tool change nothing.
    set_current_tool(2);
    for (char ch : {'e', 'g', 'z', 'B', 'q'}) press(uint8_t(ch));
    EXPECT_EQ(current_tool(), 2);
}

TEST_F(shell_keys, TheLetterOfTheCurrentToolRecordsNothing) {
    set_current_tool(9);
    start_recording();
    press('p');
    press('m');
    EXPECT_EQ(recorded(), (bytes{0, 42, 0, 0, 0, 0, 0, 10, 0, 1}));
}

TEST_F(shell_keys, DigitsSetTheBrushConcentration) {
    set_current_tool(tool_brush);
    struct {
        char digit;
        Fixed want;
    } cases[] = {  // n / 10 rounded to the nearest 1/65536; 0 is 1.0
        {'0', 0x10000}, {'5', 0x8000}, {'1', 0x199A}, {'9', 0xE666}};
    for (const auto& c : cases) {
        press(uint8_t(c.digit));
        EXPECT_EQ(concentration(), c.want) << c.digit;
    }
    // Recorded as setting 2, a 32-bit value.
    start_recording();
    press('5');
    EXPECT_EQ(recorded(), (bytes{0, 5, 0, 2, 0, 0, 0, 12, 0, 0, 0x80, 0}));
}

TEST_F(shell_keys, DigitsLeaveTheConcentrationAloneForOtherTools) {
    set_current_tool(1);
    current_method().concentration = 0x4000;
    press('7');
    EXPECT_EQ(concentration(), 0x4000);
}

TEST_F(shell_keys, ArrowsNudgeByOneWindowPixel) {
    picture p;
    current_picture = &p;
    struct {
        int16_t zoom;
        uint8_t key;
        Fixed h, v;
    } cases[] = {
        {0, 28, -0x10000, 0}, {0, 29, 0x10000, 0}, {0, 30, 0, -0x10000}, {0, 31, 0, 0x10000},
        {1, 29, 0x8000, 0},   {-2, 31, 0, 0x30000}, {-1, 28, -0x20000, 0},
    };
    for (const auto& c : cases) {
        p.zoom = c.zoom;
        press(c.key);
        EXPECT_EQ(key_commands().nudge_h, c.h) << int(c.zoom) << " " << int(c.key);
        EXPECT_EQ(key_commands().nudge_v, c.v) << int(c.zoom) << " " << int(c.key);
    }
    current_picture = nullptr;
    press(29);
    EXPECT_EQ(key_commands().nudge_h, -0x20000);  // without a picture nothing changes
}

TEST_F(shell_keys, CommandShiftKeysHaveTheirOwnMeaning) {
    set_current_tool(2);
    press('J', cmdKey | shiftKey);
    EXPECT_TRUE(continuous_stroke_mode);
    press('j', cmdKey | shiftKey);
    EXPECT_FALSE(continuous_stroke_mode);
    // A tool letter or a digit with command+shift is not the plain key.
    press('b', cmdKey | shiftKey);
    press('5', cmdKey | shiftKey);
    press(27, cmdKey | shiftKey);
    EXPECT_EQ(current_tool(), 2);
    EXPECT_EQ(key_commands().maintenance_keys, 0);
}

using calls = std::vector<std::string>;

TEST_F(shell_keys, CommandShiftLettersCallTheirCommands) {
    picture p;
    current_picture = &p;
    struct {
        char key;
        calls want;
    } cases[] = {
        // A opens the adjust colours dialog (driven in the colour effect tests).
        {'b', {}},  // no gradation editor; K is in the colour tests
        // F opens the quick warp dialog (driven in the quick warp tests).
        // R (resize) is driven in resize_image_test; M and S (super soften) in the selection tests.
        // L opens the lighting library's mover (driven in the library mover tests).
        {'T', {}},  // untangling is driven in the frisket key tests
        {'u', {}},    {'V', {}},  // nothing to ungroup; an empty clipboard pastes nothing
        // C and I clear and invert the mask (the selection tests drive them on pixels).
        // G only with a group among the selected items; Y only with the maintenance keys on;
        // D and E only with a selection; P only with a frame stack.
        {'G', {}}, {'y', {}}, {'D', {}}, {'E', {}}, {'P', {}},
        // Characters outside '=' to 'z', and those in it without a command.
        {'<', {}}, {'{', {}}, {'1', {}}, {'>', {}}, {'?', {}}, {'N', {}}, {'o', {}}, {'Q', {}},
        {'[', {}}, {'\\', {}}, {']', {}}, {'^', {}}, {'_', {}}, {'`', {}}, {'@', {}},
    };
    for (const auto& c : cases) {
        reset_stand_in_calls();
        press(uint8_t(c.key), cmdKey | shiftKey);
        EXPECT_EQ(stand_in_calls(), c.want) << c.key;
    }
    EXPECT_EQ(clipboard().paste_in_place, 0);  // set only around the paste
    // Without a picture T does nothing either.
    current_picture = nullptr;
    reset_stand_in_calls();
    press('T', cmdKey | shiftKey);
    EXPECT_TRUE(stand_in_calls().empty());
}

TEST_F(shell_keys, CommandShiftKeysThatNeedTheirState) {
    picture p;
    current_picture = &p;
    // Y with the maintenance keys on paints the frisket points (driven in the frisket key tests).
    press(27);
    press('Y', cmdKey | shiftKey);
    EXPECT_TRUE(stand_in_calls().empty());
    // D drops a floating selection (here without floaters: nothing to drop); E asks for a
    // rectangle selection's new corners, and not for a floating one.
    reset_stand_in_calls();
    test_support::float_rect(&p, Rect{0, 0, 10, 10});
    press('D', cmdKey | shiftKey);
    press('E', cmdKey | shiftKey);
    EXPECT_TRUE(stand_in_calls().empty());
    reset_stand_in_calls();
    test_support::select_rect(&p, Rect{0, 0, 10, 10});
    press('d', cmdKey | shiftKey);
    press('e', cmdKey | shiftKey);
    EXPECT_EQ(stand_in_calls(), calls{});  // the rectangle dialog; driven in document_actions_test
    // P plays a movie: driven on a real one in the documents' movie tests.
}

TEST_F(shell_keys, CommandShiftWXZInstallTheAlternativeDabStores) {
    struct {
        char key;
        dab_store store;
    } cases[] = {{'W', dab_store::pen_store_alt_3}, {'x', dab_store::pen_store_alt_2}, {'Z', dab_store::pen_store_alt_1}};
    for (const auto& c : cases) {
        reset_kernel_selection();
        press(uint8_t(c.key), cmdKey | shiftKey);
        EXPECT_EQ(kernel_selection().current_dab_store, c.store) << c.key;
    }
}

TEST_F(shell_keys, CommandShiftHTogglesTheSelectionMarqueeAndRecordsIt) {
    // Check box 14 of the interface shows the setting.
    palette_object box;
    box.kind = 23;
    box.instance = 14;
    box.checked = 1;
    registries().check_boxes[14] = &box;
    start_recording();
    press('H', cmdKey | shiftKey);
    EXPECT_EQ(floater_commands().show_selection_marquee, 0);
    EXPECT_EQ(box.checked, 0);
    press('h', cmdKey | shiftKey);
    EXPECT_EQ(floater_commands().show_selection_marquee, 1);
    EXPECT_EQ(box.checked, 1);
    registries().check_boxes[14] = nullptr;
    // Setting 65 with the new value, each time.
    EXPECT_EQ(recorded(), (bytes{0, 6, 0, 65, 0, 0, 0, 10, 0, 0, 0, 6, 0, 65, 0, 0, 0, 10, 0, 1}));
}

TEST_F(shell_keys, FrisketModesDelayAndSingleKeys) {
    picture p;
    current_picture = &p;
    struct {
        char key;
        uint8_t draw, display;
    } modes[] = {{'@', 1, 0}, {'#', 2, 0}, {'%', 2, 1}, {'^', 2, 2}, {'!', 0, 2}, {'$', 0, 0}};
    for (const auto& m : modes) {
        press(uint8_t(m.key));
        EXPECT_EQ(p.frisket_draw_mode, m.draw) << m.key;
        EXPECT_EQ(p.frisket_display_mode, m.display) << m.key;
    }
    press('X');
    press('k');
    press('D');
    EXPECT_EQ(stand_in_calls(), calls{});  // X: no transformed floater; k: no dialog 185 here, nothing done
    // The underscore records a delay of five seconds (setting 51).
    start_recording();
    press('_');
    EXPECT_EQ(recorded(), (bytes{0, 6, 0, 51, 0, 0, 0, 10, 0, 5}));
}

TEST_F(shell_keys, DigitsSetTheFloaterOpacityForTheLayerTool) {
    set_current_tool(tool_layer);
    press('5');
    EXPECT_EQ(floater_commands().floater_opacity, 0x8000);
    press('0');
    EXPECT_EQ(floater_commands().floater_opacity, 0x10000);
    EXPECT_EQ(stand_in_calls(), calls{});
}

TEST_F(shell_keys, BAndVSwitchTheStrokePlaybackOption) {
    press('v');
    EXPECT_TRUE(straight_line_strokes());
    EXPECT_EQ(stand_in_calls(), calls{});
    press('b');
    EXPECT_FALSE(straight_line_strokes());
    EXPECT_EQ(current_tool(), tool_brush);
}

TEST_F(shell_keys, EnterFinishesTheToolThenOpensTheSelectedItemsOptions) {
    picture p;
    current_picture = &p;
    set_current_tool(13);
    press(13);  // no current path: nothing to close
    EXPECT_TRUE(stand_in_calls().empty());
    // The brush closes its straight-line figure only with the option on and a start placed.
    set_current_tool(tool_brush);
    reset_stand_in_calls();
    press(3);
    stroke_playback().straight_line_strokes = 1;
    press(3);
    stroke_playback().start_placed = 1;
    press(3);
    EXPECT_EQ(stroke_playback().start_placed, 0);
    EXPECT_EQ(stand_in_calls(), calls{});
    // A floating selection: an image or group item gets the options dialog, a shape its
    // attributes dialog (which needs the picture's tree: none here, so it does not open).
    stroke_playback() = {};
    test_support::float_rect(&p, Rect{0, 0, 5, 5});
    picture holder{};  // the item is read as a picture while it says it is one
    list_init(&holder.frisket_list);
    cruiser& item = holder.node;
    p.current_cruiser = &item;
    reset_stand_in_calls();
    alert_log_clear();
    for (uint16_t type : {cruiser_picture, cruiser_group, cruiser_shape}) {
        item.type = type;
        press(13);
    }
    // Without the resources the options dialog cannot be made: message 11 for each.
    EXPECT_EQ(stand_in_calls(), calls{});
    int made = 0;
    for (const auto& a : alert_log()) made += a.number == 11;
    EXPECT_EQ(made, 2);
    p.current_cruiser = nullptr;
}

TEST_F(shell_keys, DeleteGoesToTheShapeToolsOrDeletesTheSelection) {
    picture p;
    list_init(&p.node.children);
    list_init(&p.undo_list);
    list_init(&p.redo_list);
    current_picture = &p;
    list_init(&picture_list);
    list_insert(&picture_list, &p.node.links);
    set_current_tool(9);
    // No end point to delete back: the selected points are deleted, severing.
    start_recording();
    press(8);
    bytes sever = test_support::script_bytes{0, 197, 0, 0, 0, 0, 0, 10, 0, 1};
    EXPECT_EQ(recorded(), sever);
    dispose_script_session(recorder);
    recorder = nullptr;
    list_init(&picture_list);
    // The frisket tool deletes its selected friskets first; without a selection that is all.
    set_current_tool(tool_layer);
    set_tool7_variant(1);
    reset_stand_in_calls();
    start_recording();
    press(127);
    EXPECT_TRUE(stand_in_calls().empty());
    EXPECT_EQ(recorded(), bytes{});
}

TEST_F(shell_keys, ArrowsNudgeShapesOrTheSelectedFloaters) {
    picture p;
    current_picture = &p;
    set_current_tool(14);
    list_init(&p.node.children);
    list_init(&p.undo_list);
    list_init(&p.redo_list);
    start_recording();
    press(28);
    // The selected points move by one window pixel, recorded as control_point_move.
    EXPECT_EQ(recorded(), (test_support::script_bytes{0, 196, 0, 0, 0, 0, 0, 16, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    // A floating selection: each selected item moves by the rounded offset.
    set_current_tool(tool_layer);
    list_init(&p.node.children);
    cruiser a, b;
    a.type = b.type = cruiser_group;
    list_init(&a.children);
    list_init(&b.children);
    a.bounds = b.bounds = Rect{10, 10, 20, 20};
    a.selected = 1;
    list_insert(&p.node.children, &a.links);
    list_insert(&p.node.children, &b.links);
    test_support::float_rect(&p, Rect{10, 10, 20, 20});
    p.zoom = -1;  // two image pixels a window pixel
    press(31);
    press(29);
    EXPECT_EQ(a.bounds.top, 12);
    EXPECT_EQ(a.bounds.left, 12);
    EXPECT_EQ(b.bounds.top, 10);
    EXPECT_EQ(b.bounds.left, 10);
}

TEST_F(shell_keys, MaintenanceKeysWorkOnlyWhileSwitchedOn) {
    for (char ch : {';', 'C', 'K', 'L', 'I'}) press(uint8_t(ch));
    EXPECT_TRUE(stand_in_calls().empty());
    EXPECT_FALSE(stroke_pressure_store);
    press(27);
    for (char ch : {';', 'C', 'K', 'L', 'I', 's', 'W'}) press(uint8_t(ch));
    EXPECT_TRUE(stroke_pressure_store);
    EXPECT_TRUE(stand_in_calls().empty());
    // The palette compiler's keys need a writable resource file: without one each says so.
    int refused = 0;
    for (const alert_record& a : alert_log())
        refused += a.text == "The application's resource file cannot be written: nothing was changed.";
    EXPECT_EQ(refused, 3);
    // Tool letters still choose their tools.
    press('p');
    EXPECT_EQ(current_tool(), 9);
}

// Queues key-down events of the characters behind the one being handled.
void queue_keys(const std::string& text) {
    for (char c : text) {
        EventRecord e{};
        e.what = keyDown;
        e.message = uint8_t(c);
        events::post(e);
    }
}

TEST_F(shell_keys, TheTextToolTakesTypedTextTwoHundredAtATime) {
    picture p;
    current_picture = &p;
    set_current_tool(tool_text);
    text_typing().editing = &p;
    text_typing().height = 10 << 16;
    // With no font chosen every typed character beeps.
    queue_keys(std::string(249, 'x'));
    uint32_t beeps = SysBeepCount();
    press('x');
    EXPECT_EQ(SysBeepCount() - beeps, uint32_t(typed_text_limit));
    EXPECT_EQ(events::queue_length(), size_t(50));
    // Delete and backspace delete (nothing typed: nothing), return starts a line, arrows are
    // skipped.
    events::reset();
    queue_keys(std::string("\x7f\x0d\x1c") + "a");
    beeps = SysBeepCount();
    press(8);
    EXPECT_EQ(text_typing().at.y, 10 << 16);
    EXPECT_EQ(SysBeepCount() - beeps, 1u);
    // Enter is not typed: it goes to the plain key (nothing floats, so nothing happens), and
    // tool letters are typed, not chosen.
    press(3);
    EXPECT_EQ(text_typing().at.y, 10 << 16);
    beeps = SysBeepCount();
    press('p');
    EXPECT_EQ(current_tool(), tool_text);
    EXPECT_EQ(SysBeepCount() - beeps, 1u);
}

TEST_F(shell_keys, TheRingMessageWindowTakesTypingBeforeTheTools) {
    ring_typing().takes_typing = 1;
    set_current_tool(2);
    press('p');
    press(3);
    EXPECT_EQ(current_tool(), 2);
    // The line went to the message window, not to the tools.
    ASSERT_FALSE(ring_message_lines().empty());
    EXPECT_TRUE(ring_message_lines().back().ends_with(": p"));
    EXPECT_EQ(ring_typed_line(), "");
}

// Through the running program: plain keys reach the dispatcher, command keys the menus.
class shell_keys_event_loop : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        install_window_procs();
        reset_tool_selection();
        test_support::give_states(tool_palette, 1, 40);
        set_palette_entry(tool_palette_entry, &tool_palette);
        set_current_tool(2);
    }
    void TearDown() override {
        set_palette_entry(tool_palette_entry, nullptr);  // the built palettes go with the program
        reset_tool_selection();
        startup_fixture::TearDown();
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) event_loop_pass();
    }
    palette_record tool_palette;
};

TEST_F(shell_keys_event_loop, APlainLetterChoosesItsTool) {
    ui_test::key('p');
    passes(10);
    EXPECT_EQ(current_tool(), 9);
    // With command alone the letter is a menu key, not a tool.
    ui_test::key('m', cmdKey);
    passes(10);
    EXPECT_EQ(current_tool(), 9);
}

}  // namespace

namespace {

TEST_F(shell_keys_event_loop, CommandShiftKeysReachTheDispatcher) {
    reset_floater_commands();
    reset_stand_in_calls();
    ui_test::key('h', cmdKey | shiftKey);
    passes(10);
    EXPECT_EQ(floater_commands().show_selection_marquee, 0);
    // Adjust colours has nothing to work on without a picture: no dialog, nothing noted.
    ui_test::key('A', cmdKey | shiftKey);
    passes(10);
    EXPECT_TRUE(stand_in_calls().empty());
    reset_floater_commands();
    reset_stand_in_calls();
}

// Keys over a document window: zooming in, and deleting the selection.
class shell_keys_document : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_tool_selection();
        reset_undo_pool();
        set_current_tool(6);
    }
    void TearDown() override {
        while (close_document_window()) {
        }
        reset_tool_selection();
        reset_undo_pool();
        document_fixture::TearDown();
    }
    uint32_t canvas_at(int16_t y, int16_t x) {
        uint32_t v = 0;
        read_tile_row(&current_picture->canvas, y, x, 1, &v);
        return v & 0xFFFFFF;
    }
    uint32_t shown_at(int16_t y, int16_t x) {
        Point w{};
        image_to_window_pt(current_picture, Point{y, x}, &w);
        return ui_test::window_pixel(current_picture->port, w);
    }
};

TEST_F(shell_keys_document, CommandShiftEqualsZoomsInUpToEight) {
    ASSERT_TRUE(create_new_picture(40, 30, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* p = current_picture;
    press('=', cmdKey | shiftKey);
    EXPECT_EQ(p->zoom, 1);
    p->zoom = 7;
    press('=', cmdKey | shiftKey);
    EXPECT_EQ(p->zoom, 8);
    press('=', cmdKey | shiftKey);
    EXPECT_EQ(p->zoom, 8);
}

TEST_F(shell_keys_document, DeleteFillsTheSelectionWithPaperAndUndoShowsItAgain) {
    ASSERT_TRUE(create_new_picture(60, 40, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* p = current_picture;
    std::vector<uint32_t> blue(60, 0x000000FF);
    for (int16_t y = 0; y < 40; ++y) write_tile_row_rgb(&p->canvas, y, 0, 60, blue.data());
    test_support::select_rect(p, Rect{10, 20, 20, 35});
    run_updates();
    ASSERT_EQ(shown_at(15, 25), 0x0000FFu);
    press(127);
    run_updates();
    // Inside the rectangle the paper, outside the picture as it was; the selection is gone.
    EXPECT_EQ(canvas_at(10, 20), 0xFFFFFFu);
    EXPECT_EQ(canvas_at(19, 34), 0xFFFFFFu);
    EXPECT_EQ(canvas_at(9, 20), 0x0000FFu);
    EXPECT_EQ(canvas_at(10, 35), 0x0000FFu);
    EXPECT_EQ(shown_at(15, 25), 0xFFFFFFu);
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));
    EXPECT_EQ(p->modified, 1);
    // Edit > Undo puts the pixels back and the window shows them; Redo deletes again.
    do_menu_command(pack_menu_choice(187, 1), 0);
    run_updates();
    EXPECT_EQ(canvas_at(15, 25), 0x0000FFu);
    EXPECT_EQ(shown_at(15, 25), 0x0000FFu);
    do_menu_command(pack_menu_choice(187, 2), 0);
    run_updates();
    EXPECT_EQ(shown_at(15, 25), 0xFFFFFFu);
    // Without a selection delete does nothing.
    write_tile_row_rgb(&p->canvas, 15, 25, 1, blue.data());
    press(8);
    EXPECT_EQ(canvas_at(15, 25), 0x0000FFu);
}

// The maintenance key C switches the pressure store: while it is on, every stroke segment
// hands the dab store its point's pressure times 10.0; off, the store is left alone.
TEST_F(shell_keys_document, MaintenanceKeyCHandsTheDabStoreTenTimesThePressure) {
    ASSERT_TRUE(create_new_picture(60, 40, 72.0, 1, 1, 1, 0xFFFFFF));
    brush_test::reset_brush();
    brush_test::pixel_pen();
    reset_key_commands();
    press(27);  // the maintenance keys on
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        press('C');
        EXPECT_EQ(stroke_pressure_store, on);
        dab_stores().store_pressure = 0;
        stroke_point a{10 << 16, 5 << 16, 1, 0x10000 / 4, 0, 0}, b{30 << 16, 5 << 16, 2, 0x10000 * 3 / 4, 0, 0};
        stroke_first_point(a);
        stroke_next_point(b);
        end_stroke();
        EXPECT_EQ(dab_stores().store_pressure, on ? Fixed(7.5 * 65536) : 0);
    }
    reset_key_commands();
}

TEST_F(shell_keys_document, WithTheMaskActiveDeleteMasksTheSelectionFully) {
    ASSERT_TRUE(create_new_picture(30, 30, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* p = current_picture;
    std::vector<uint32_t> row(30, 0x000000FFu);  // blue, mask byte 0
    for (int16_t y = 0; y < 30; ++y) write_tile_row(&p->canvas, y, 0, 30, row.data());
    p->mask_view = 1;
    test_support::select_rect(p, Rect{5, 5, 10, 10});
    press(8);
    uint32_t inside = 0, outside = 0;
    read_tile_row(&p->canvas, 7, 7, 1, &inside);
    read_tile_row(&p->canvas, 7, 10, 1, &outside);
    EXPECT_EQ(inside, 0xFF0000FFu);  // the colour kept, the mask byte set
    EXPECT_EQ(outside, 0x000000FFu);
    // Undo brings the mask byte back.
    do_menu_command(pack_menu_choice(187, 1), 0);
    read_tile_row(&p->canvas, 7, 7, 1, &inside);
    EXPECT_EQ(inside, 0x000000FFu);
}

}  // namespace
