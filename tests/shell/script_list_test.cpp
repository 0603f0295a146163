// The script list of a stored script: rows of records, opened records and groups, the part a
// running recording had when chosen, scrolling, shift-clicks, copying a broken selection, the
// field editors, and the Script List menu with the palette's push buttons.
#include "script_road_fixture.h"

#include <cstring>

#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/testing/test_interface.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "shell/startup/event_loop.h"
#include "picture/display/pixel_maps.h"
#include "platform/time/ticks.h"
#include "script/paged_session.h"
#include "script/recording.h"
#include "shell/commands/menu_enabling.h"
#include "ui/dialog_drawing.h"
#include "script/script_list.h"
#include "script/script_list_commands.h"
#include "script/script_list_window.h"
#include "support/paged_scripts.h"

using namespace startup_test;

namespace {

using bytes = std::vector<uint8_t>;

// Builds one stored record: id and sub as big-endian 16-bit values, then a 32-bit length that
// counts the 8-byte header too. rec(7, 0, {0, 0x12, 0x34, 0x56}) has a 4-byte body, so its length
// field holds 12.
bytes rec(uint16_t id, uint16_t sub, bytes body = {}) {
    bytes b = {uint8_t(id >> 8), uint8_t(id), uint8_t(sub >> 8), uint8_t(sub), 0, 0, 0, 0};
    be::put32(&b[4], uint32_t(8 + body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Joins records back to back with no padding, so each header's length leads straight to the next
// header.
bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A header with no body: 8 bytes and one row, which lets tests work out script lengths and row
// counts by multiplying.
const bytes plain = rec(132, 0);
const bytes colour = rec(7, 0, {0, 0x12, 0x34, 0x56});
// The body is a Pascal string, a length byte of 3 and three letters, which makes the record 12
// bytes.
const bytes artist = rec(13, 0, {3, 'A', 'b', 'c'});

class shell_script_list : public shell_script_road {
protected:
    // The list state is reset after the program has started, so what start-up left in it is gone.
    // The rectangle, given as top, left, bottom, right, is 166 high: eleven rows of 15 and one
    // pixel over.
    void SetUp() override {
        shell_script_road::SetUp();
        ASSERT_TRUE(start_program());
        reset_script_list();
        reset_script_list_commands();
        reset_script_list_window();
        script_list_window().list_rect = Rect{0, 0, 166, 200};
    }
    void TearDown() override {
        reset_script_list_commands();
        shell_script_road::TearDown();
    }
    // Stores the bytes as a new script and points the list at it without going through the dialog.
    // The stored headers carry the selected bit, so a script stored afresh from rec's bytes also
    // starts with no row selected. This name hides the base class's choose, which takes a menu and
    // an item.
    int16_t choose(const bytes& b) {
        int16_t n = store_script("Listed", b);
        write_script_file_header(paged_script_library());
        script_list().chosen_script = uint16_t(n);
        return n;
    }
    // Reads the script back from the library, so edits are judged by what was stored and not by
    // the list's own state.
    bytes stored() { return test_support::paged_script_bytes(paged_script_library(), int16_t(script_list().chosen_script)); }
    // Collects a copy of each row's descriptor. The callback captures nothing, so the vector
    // reaches it through the void pointer, and it returns true to keep the walk going.
    std::vector<param_descriptor> rows() {
        std::vector<param_descriptor> out;
        walk_script_list(
            int16_t(script_list().chosen_script),
            [](const param_descriptor& d, int, void* c) {
                static_cast<std::vector<param_descriptor>*>(c)->push_back(d);
                return true;
            },
            &out, 1, false);
        return out;
    }
    // A point 7 pixels down a 15-pixel row, vertical coordinate first. With nothing scrolled, row
    // 7 gives 7 * 15 + 7 = 112; a scrolled list shifts the result by first_visible rows.
    Point row_point(int row) const {
        return Point{int16_t((row - script_list_window().first_visible) * list_row_height + 7), 100};
    }
};

}  // namespace

TEST_F(shell_script_list, rows_of_records_open_records_and_groups) {
    const bytes group_body = cat({plain, plain});
    // The 0x8000 bit in sub marks a record or group as open. An open colour record adds a field
    // row of kind 15 one level down; an open group lists its contents and its end record at level
    // 2, so start, two records, end and the plain after it make five rows.
    struct { const char* what; bytes script; std::vector<uint16_t> kinds; std::vector<uint16_t> levels; } cases[] = {
        {"three closed commands", cat({plain, colour, plain}), {0, 0, 0}, {1, 1, 1}},
        {"an open record", cat({plain, rec(7, 0x8000, {0, 1, 2, 3}), plain}), {0, 0, 15, 0}, {1, 1, 2, 1}},
        {"a closed group", cat({rec(1, 0), group_body, rec(3, 0), plain}), {0, 0}, {1, 1}},
        {"an open group", cat({rec(1, 0x8000), group_body, rec(3, 0), plain}), {0, 0, 0, 0, 0}, {1, 2, 2, 2, 1}},
    };
    for (const auto& c : cases) {
        choose(c.script);
        std::vector<param_descriptor> r = rows();
        // Stops the test on a wrong count, since the loop below indexes the expected kinds and
        // levels by row.
        ASSERT_EQ(r.size(), c.kinds.size()) << c.what;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].kind, c.kinds[i]) << c.what << i;
            EXPECT_EQ(r[i].level, c.levels[i]) << c.what << i;
        }
        // The count comes from a separate call and has to agree with the walk.
        EXPECT_EQ(count_script_list_rows(), int32_t(c.kinds.size())) << c.what;
    }
    // Record rows are named by their command, setting rows by their setting.
    choose(cat({plain, colour, rec(6, 4, {0, 1})}));
    std::vector<std::string> labels;
    for (const param_descriptor& d : rows()) labels.push_back(pstring_to_std(d.label));
    EXPECT_EQ(labels, (std::vector<std::string>{"is tessaro 3", "color", "grain inverted"}));
    // The closed group is one row over its start, contents and 8-byte end.
    choose(cat({rec(1, 0), group_body, rec(3, 0), plain}));
    // In numbers: 8 for the start, 16 for two plain records, 8 for the end, 32 in all.
    EXPECT_EQ(rows()[0].size, 8u + group_body.size() + 8u);
    // Opening a row through its triangle adds its rows below it.
    choose(cat({plain, colour, plain}));
    // The new field row takes index 2 and pushes the last plain record to index 3, hence four
    // rows.
    toggle_script_list_row(rows()[1]);
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[2].kind, 15);
    // A record shorter than its header ends the list at once.
    choose(cat({plain, bytes{0, 132, 0, 0, 0, 0, 0, 4}, plain}));
    EXPECT_EQ(count_script_list_rows(), list_walk_stopped);
}

TEST_F(shell_script_list, records_written_after_a_recording_was_chosen_are_not_listed) {
    script_session* bg = sessions().background_session;
    ASSERT_NE(bg, nullptr);
    // Flushing first brings the library's data length up to what has been recorded so far; that
    // length then becomes the limit of the listing.
    script_session_flush_page(bg);
    script_list().chosen_script = uint16_t(bg->script_number);
    script_list().limit = int32_t(get_script_data_length(paged_script_library(), bg->script_number));
    int32_t before = count_script_list_rows();
    ASSERT_GT(before, 0);
    // The stop value is ruled out as well, or two stopped walks could compare equal at the end and
    // prove nothing.
    ASSERT_NE(before, list_walk_stopped);
    for (int i = 0; i < 3; ++i) record_bytes(plain.data(), 8, 0);
    background_write_point();
    // Confirms that the three new records really reached the library beyond the limit; without
    // that the unchanged count would say nothing.
    ASSERT_GT(get_script_data_length(paged_script_library(), bg->script_number), uint32_t(script_list().limit));
    EXPECT_EQ(count_script_list_rows(), before);
}

TEST_F(shell_script_list, page_down_shows_rows_10_to_20_then_19_to_29) {
    bytes thirty;
    for (int i = 0; i < 30; ++i) thirty.insert(thirty.end(), plain.begin(), plain.end());
    choose(thirty);
    update_script_list_scroll_bar();
    // Thirty rows less the eleven that fit leave 19 as the last possible top row.
    EXPECT_EQ(script_list_window().scroll_max, 19);
    EXPECT_FALSE(script_list_window().scroll_dimmed);
    // Part codes 23 and 22 are the Control Manager's page down and page up. A page is ten rows, so
    // one row stays in view: 0 goes to 10, then 20 is held at 19, and paging back gives 9.
    script_list_scroll_click(23);
    EXPECT_EQ(script_list_window().first_visible, 10);
    script_list_scroll_click(23);
    EXPECT_EQ(script_list_window().first_visible, 19);
    script_list_scroll_click(22);
    EXPECT_EQ(script_list_window().first_visible, 9);
    // Five rows: the bar is dimmed.
    choose(cat({plain, plain, plain, plain, plain}));
    update_script_list_scroll_bar();
    EXPECT_TRUE(script_list_window().scroll_dimmed);
    EXPECT_EQ(script_list_window().scroll_max, 0);
}

// The scripts state of the objects palette holds the list pane and its scroll bar control:
// presses on the bar's arrows step a row, beside the thumb a page, and the thumb is read where
// it is let go; the bar is dimmed while every row shows.
TEST_F(shell_script_list, the_palette_pane_shows_the_list_and_its_scroll_bar_scrolls_it) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    set_palette_state(objects, 5, true);
    // The window has to be visible and in front, because the test's clicks go through the event
    // loop as a user's would.
    ShowWindow(objects->window);
    SelectWindow(objects->window);
    palette_registries& r = registries();
    const palette_object* pane = r.quickdraw_rects[3];
    const palette_object* bar = r.scroll_bars[3];
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(bar && bar->control);
    for (int16_t b : {list_cut_button, list_copy_button, list_paste_button, list_clear_button, list_choose_button,
                      list_deselect_button})
        ASSERT_NE(r.push_buttons[b], nullptr) << b;
    // From start-up, with no script chosen, only Choose is there to press.
    EXPECT_FALSE(r.push_buttons[list_choose_button]->dimmed);
    for (int16_t b : {list_cut_button, list_copy_button, list_paste_button, list_clear_button, list_deselect_button})
        EXPECT_TRUE(r.push_buttons[b]->dimmed) << b;
    // LocalToGlobal works in the current port, so the palette's window is made current for the
    // conversion and the earlier port put back.
    auto global = [&](Point local) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(objects->window);
        LocalToGlobal(&local);
        SetPort(saved);
        return local;
    };
    // Posted input has no effect until the event loop runs; several passes leave room for a press,
    // its release and the updates that follow.
    auto pump = [] {
        for (int i = 0; i < 5; ++i) event_loop_pass();
    };
    const Rect b = (*bar->control)->contrlRect;
    const int16_t across = int16_t((b.left + b.right) / 2);
    auto bar_click = [&](int16_t v) {
        ui_test::click(global(Point{v, across}));
        pump();
        return script_list_window().first_visible;
    };

    choose(cat({plain, plain, plain, plain, plain}));
    update_script_controls(true);
    // A highlight of 255 is the Control Manager's inactive state, which is how the dimmed bar
    // shows on the real control.
    EXPECT_EQ((*bar->control)->contrlHilite, 255);
    bytes thirty;
    for (int i = 0; i < 30; ++i) thirty.insert(thirty.end(), plain.begin(), plain.end());
    choose(thirty);
    update_script_controls(true);
    // The list now draws in the palette's window and pane, in place of the rectangle the fixture
    // set.
    EXPECT_EQ(script_list_window().port, reinterpret_cast<GrafPtr>(objects->window));
    EXPECT_EQ(script_list_window().list_rect.top, pane->rect.top);
    EXPECT_EQ(GetCtlMax(bar->control), 19);
    EXPECT_NE((*bar->control)->contrlHilite, 255);
    // The rows are drawn in the pane: the list's grey, the selected row blue.
    select_script_list_rows(1, 1);
    draw_script_list();
    // Row 1 starts 15 pixels below the pane's top, and 7 more reach its middle. The sample lies
    // near the right edge, clear of the label.
    const Point row1{int16_t(pane->rect.top + 15 + 7), int16_t(pane->rect.right - 10)};
    EXPECT_EQ(ui_test::window_pixel(objects->window, row1) & 0xFFFFFF, 0xB0B0FFu);

    // These clicks build on each other: an arrow moves one row and a page ten, so the top row goes
    // 0, 1, 11, 10.
    EXPECT_EQ(bar_click(int16_t(b.bottom - 7)), 1);   // the down arrow
    EXPECT_EQ(bar_click(int16_t(b.bottom - 20)), 11);  // the page below the thumb
    EXPECT_EQ(bar_click(int16_t(b.top + 7)), 10);      // the up arrow
    EXPECT_EQ(GetCtlValue(bar->control), 10);
    // A click on the list pane selects the row under it.
    ui_test::click(global(Point{int16_t(pane->rect.top + 2 * 15 + 7), int16_t(pane->rect.left + 100)}));
    pump();
    int count = 0, first = -1;
    get_script_list_selection(&count, &first, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(first, 12);

    // The thumb, dragged to the bar's bottom, gives the last top row once let go.
    int16_t thumb_at = -1;
    // The thumb's place is found by probing down the bar until TestControl answers 129, the
    // thumb's part code; -1 means it was not met.
    for (int16_t v = b.top; v < b.bottom && thumb_at < 0; ++v)
        if (TestControl(bar->control, Point{v, across}) == 129) thumb_at = v;
    ASSERT_GE(thumb_at, 0);
    ui_test::press(global(Point{thumb_at, across}));
    // The drag ends on the bar's last pixel row, still inside the control, and the value read
    // there is the maximum, 19.
    ui_test::move(global(Point{int16_t(b.bottom - 1), across}));
    ui_test::release(global(Point{int16_t(b.bottom - 1), across}));
    pump();
    EXPECT_EQ(script_list_window().first_visible, 19);
    EXPECT_EQ(GetCtlValue(bar->control), 19);

    // Deselect (50) leaves no chosen script; Choose (43) then asks in the scripts dialog.
    auto press = [&](int16_t button) {
        const Rect& o = r.push_buttons[button]->rect;
        ui_test::click(global(Point{int16_t((o.top + o.bottom) / 2), int16_t((o.left + o.right) / 2)}));
        pump();
    };
    press(list_deselect_button);
    EXPECT_EQ(script_list().chosen_script, no_chosen_script);
    bool asked = false;
    // The action must be queued before the press, because the modal dialog runs inside it. Once
    // the dialog is up, the action notes it and sends Escape to close it.
    dialogs::queue_modal_idle_action([&] {
        asked = scripts_dialog().dialog != nullptr;
        ui_test::special_key(host::kQtKeyEscape);
    });
    press(list_choose_button);
    EXPECT_TRUE(asked);
}

// A long recording lists more rows than 16 bits count, and 65,535 rows are rows, not a stop.
TEST_F(shell_script_list, row_counts_go_past_sixteen_bits) {
    // In 16 bits 65535 has the same pattern as -1, and 65541 would wrap round to 5, so each value
    // catches a different narrowing of the count.
    for (int32_t n : {65535, 65541}) {
        bytes many;
        many.reserve(size_t(n) * 8);
        for (int32_t i = 0; i < n; ++i) many.insert(many.end(), plain.begin(), plain.end());
        choose(many);
        EXPECT_EQ(count_script_list_rows(), n);
    }
}

TEST_F(shell_script_list, shift_clicks_extend_or_add_to_the_selection) {
    bytes ten;
    for (int i = 0; i < 10; ++i) ten.insert(ten.end(), plain.begin(), plain.end());
    // Rows 2 and 3 are selected beforehand. Shift-clicking row 7 gives rows 2 to 7, six in all;
    // row 4 gives rows 2 to 4, three. The first row stays 2 both times.
    struct { int clicked; int count; int first; } cases[] = {{7, 6, 2}, {4, 3, 2}};
    for (const auto& c : cases) {
        choose(ten);
        select_script_list_rows(2, 3);
        script_list_click(row_point(c.clicked), shiftKey, TickCount());
        int count = 0, first = -1;
        get_script_list_selection(&count, &first, nullptr);
        EXPECT_EQ(count, c.count) << c.clicked;
        EXPECT_EQ(first, c.first) << c.clicked;
    }
    // A plain click selects one row alone.
    script_list_click(row_point(5), 0, TickCount() + 100);
    int count = 0, first = -1;
    get_script_list_selection(&count, &first, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(first, 5);
}

// A closed group's row takes the whole group when cleared, as copying does; moves that reach
// past the script are refused and leave it as it was.
TEST_F(shell_script_list, clearing_a_closed_group_takes_it_whole_and_moves_past_the_end_change_nothing) {
    const bytes group = cat({rec(1, 0), plain, colour, rec(3, 0)});
    choose(cat({plain, group, artist}));
    // Row 1 is the whole closed group, so clearing it removes 8 + 8 + 12 + 8 = 36 bytes and the
    // artist record closes up behind the first plain one.
    select_script_list_rows(1, 1);
    do_clear_script_entries();
    EXPECT_EQ(stored(), cat({plain, artist}));

    const bytes before = stored();
    const uint32_t length = uint32_t(before.size());
    script_session* s = open_chosen_script(true);
    ASSERT_NE(s, nullptr);
    // The three edits run while this table is being filled, in the order written. The script is 20
    // bytes long, so they insert at 21, delete 16 to 24, and delete from 28; each reaches past the
    // end.
    struct { const char* what; bool done; } cases[] = {
        {"insert past the end", insert_script_bytes(s, length + 1, plain.data(), 8)},
        {"delete past the end", delete_script_bytes(s, length - 4, 8)},
        {"delete from past the end", delete_script_bytes(s, length + 8, 8)},
    };
    // The session is closed before the script is read back from the library for the comparison.
    close_list_session(s);
    for (const auto& c : cases) EXPECT_FALSE(c.done) << c.what;
    EXPECT_EQ(stored(), before);
}

TEST_F(shell_script_list, copying_rows_1_and_3_says_so_once_and_copies_row_1) {
    choose(cat({plain, colour, plain, artist}));
    select_script_list_rows(1, 1);
    // A second call adds to the selection, which leaves row 2 as a gap between two runs.
    select_script_list_rows(3, 3);
    // Earlier alerts are dropped so that the count below covers this copy alone.
    alert_log_clear();
    copy_script_entries();
    int told = 0;
    for (const alert_record& a : alert_log()) told += a.text.find("...") != std::string::npos;
    EXPECT_EQ(told, 1);
    // Only the first run was copied: 12 bytes for the colour record, none for the artist.
    ASSERT_EQ(script_list_commands().used, colour.size());
    bytes got(*script_list_commands().clipboard, *script_list_commands().clipboard + colour.size());
    bytes want = colour;
    want[2] |= 0x40;  // copied with its selected bit
    EXPECT_EQ(got, want);

    // Cut the colour alone, select the artist and paste: the colour goes back before it.
    deselect_script_list_rows(count_script_list_rows());
    select_script_list_rows(1, 1);
    do_cut_script_entries();
    EXPECT_EQ(stored(), cat({plain, plain, artist}));
    select_script_list_rows(2, 2);
    do_paste_script_entries();
    // The pasted colour arrives with its selected bit set while the artist has lost its own, so
    // the selection has moved to what was pasted.
    bytes pasted = cat({plain, plain, want, artist});
    EXPECT_EQ(stored(), pasted);
}

TEST_F(shell_script_list, a_longer_string_grows_its_field_and_record_and_green_256_beeps) {
    choose(cat({plain, rec(13, 0x8000, {3, 'A', 'b', 'c'}), rec(7, 0x8000, {0, 0x12, 0x34, 0x56})}));
    std::vector<param_descriptor> r = rows();
    // Plain is row 0, the string record 1 with its field at 2, and the colour record 3 with its
    // field at 4.
    ASSERT_EQ(r.size(), 5u);
    ASSERT_EQ(r[2].kind, 16);
    // The field counts its length byte as well as the three letters.
    EXPECT_EQ(r[2].size, 4u);
    dialogs::queue_modal_idle_action([] {
        // The literal is split after the length byte because A, b, c and d are hex digits and
        // would otherwise be read as part of the escape.
        set_item_text(FrontWindow(), 3, reinterpret_cast<const unsigned char*>("\x04" "Abcd"));
        ui_test::special_key(host::kQtKeyReturn);
    });
    EXPECT_TRUE(edit_script_list_row(2, r[2]));
    // The new string takes 5 bytes and a zero pads the body to 6, so the record's length goes from
    // 12 to 14. The record after it keeps its bytes.
    EXPECT_EQ(stored(), cat({plain, rec(13, 0x8000, {4, 'A', 'b', 'c', 'd', 0}), rec(7, 0x8000, {0, 0x12, 0x34, 0x56})}));

    // The edit moved the colour record by two bytes, so descriptors taken before it no longer fit
    // and the rows are read again.
    r = rows();
    ASSERT_EQ(r[4].kind, 15);
    // Beeps are compared with a count taken just before, so earlier ones do not matter.
    uint32_t beeps = SysBeepCount();
    dialogs::queue_modal_idle_action([] {
        set_item_text(FrontWindow(), 4, reinterpret_cast<const unsigned char*>("\x03" "256"));
        ui_test::special_key(host::kQtKeyReturn);
    });
    EXPECT_FALSE(edit_script_list_row(4, r[4]));  // refused, then the dialog gives up
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(stored().back(), 0x56);
}

TEST_F(shell_script_list, a_double_click_on_a_field_row_opens_its_editor) {
    choose(cat({plain, rec(7, 0x8000, {0, 0x12, 0x34, 0x56})}));
    // Queued before the clicks, since the editor opens inside the second click and holds it until
    // Return closes the dialog.
    dialogs::queue_modal_idle_action([] {
        set_item_text(FrontWindow(), 4, reinterpret_cast<const unsigned char*>("\x02" "99"));
        ui_test::special_key(host::kQtKeyReturn);
    });
    uint32_t t = TickCount();
    script_list_click(row_point(2), 0, t);
    // Same row, one tick later: close enough to count as a double click.
    script_list_click(row_point(2), 0, t + 1);
    // Item 4 replaces the third body byte, 0x34, with 99. The headers compare equal too, so the
    // clicks on the field row left no selected bit in the stored script.
    EXPECT_EQ(stored(), cat({plain, rec(7, 0x8000, {0, 0x12, 99, 0x56})}));
}

TEST_F(shell_script_list, the_menu_and_the_push_buttons_follow_the_choice_and_the_selection) {
    // The menus are adjusted before any script is chosen, so choosing one is the sole thing on
    // offer.
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(31, 2));
    for (int16_t item : {3, 5, 6, 7, 8, 10, 11}) EXPECT_FALSE(menus::item_enabled(31, item)) << item;
    update_script_controls(false);
    EXPECT_TRUE(push_button_enabled(list_choose_button));
    for (int16_t b : {list_cut_button, list_copy_button, list_paste_button, list_clear_button, list_deselect_button})
        EXPECT_FALSE(push_button_enabled(b)) << b;

    choose(cat({plain, colour, plain}));
    adjust_menus();
    // The base class's choose has to be named in full, because this fixture's own choose hides it.
    shell_script_road::choose(31, 10);  // Select All, from the menu bar
    int count = 0;
    get_script_list_selection(&count, nullptr, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(menus::item_enabled(31, 2));
    for (int16_t item : {3, 5, 6, 8, 10, 11}) EXPECT_TRUE(menus::item_enabled(31, item)) << item;
    EXPECT_FALSE(menus::item_enabled(31, 7));
    for (int16_t b : {list_cut_button, list_copy_button, list_clear_button, list_deselect_button})
        EXPECT_TRUE(push_button_enabled(b)) << b;
    EXPECT_FALSE(push_button_enabled(list_choose_button));

    // The running recording's script: no cut or clear.
    script_list().chosen_script = uint16_t(sessions().background_session->script_number);
    do_select_all_script_entries();
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(31, 5));
    EXPECT_FALSE(menus::item_enabled(31, 8));
    EXPECT_TRUE(menus::item_enabled(31, 6));
    EXPECT_FALSE(push_button_enabled(list_cut_button));
    EXPECT_FALSE(push_button_enabled(list_clear_button));
}

TEST_F(shell_script_list, five_rows_draw_over_six_grey_rows_with_a_line_at_the_end) {
    PixMapHandle map = new_pixmap_32(200, 200);
    ASSERT_NE(map, nullptr);
    GrafPort port{};
    OpenCPort(&port);
    // The port's own pixel map is kept aside, because drawing is redirected to the test's map and
    // the port must have its own back before it is closed.
    PixMapHandle own = port.portPixMap;
    SetPortPix(map);
    PortSize(200, 200);
    Rect all{0, 0, 200, 200};
    ClipRect(&all);
    script_list_window().port = &port;
    // Reads one 32-bit pixel. The top two bits of rowBytes are flags and are masked off before it
    // is used as a stride, and the pixel's high byte is dropped so that only the colour is
    // compared.
    auto pixel = [&](int v, int h) {
        const auto* base = reinterpret_cast<const uint8_t*>((*map)->baseAddr);
        uint32_t px;
        std::memcpy(&px, base + v * ((*map)->rowBytes & 0x3FFF) + h * 4, 4);
        return px & 0xFFFFFF;
    };
    choose(cat({plain, plain, plain, plain, plain}));
    select_script_list_rows(2, 2);
    TextMode(srcCopy);  // as a palette's own drawing may leave it
    draw_script_list();
    // The labels go over the rows' colour: nothing of the port's white background shows.
    int white = 0;
    // Scans the full width of the five listed rows, 75 pixel lines, so a label drawn with a white
    // box behind it would be counted.
    for (int v = 0; v < 5 * list_row_height; ++v)
        for (int h = 0; h < 200; ++h) white += pixel(v, h) == 0xFFFFFFu;
    EXPECT_EQ(white, 0);
    EXPECT_EQ(pixel(2 * list_row_height + 7, 190), 0xB0B0FFu);  // the selected row
    EXPECT_EQ(pixel(1 * list_row_height + 7, 190), 0xC0C0C0u);
    // The end line is the first pixel line under the fifth row, 5 * 15 = 75.
    EXPECT_EQ(pixel(5 * list_row_height, 100), 0x808080u);      // the end of the list
    for (int row = 5; row < list_visible_rows; ++row)
        EXPECT_EQ(pixel(row * list_row_height + 7, 100), 0xC0C0C0u) << row;
    // The list window must let go of the port first, since port is a local of this test and ends
    // with it.
    script_list_window().port = nullptr;
    port.portPixMap = own;
    CloseCPort(&port);
    // DisposePixMap does not release the pixels, so they are freed separately while the handle can
    // still reach them.
    DisposePtr((*map)->baseAddr);
    (*map)->baseAddr = nullptr;
    DisposePixMap(map);
}
