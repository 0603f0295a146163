// The scripts dialog and its sub-dialogs in the running program: the sorted list and what a
// choice enables, deleting a script of a resource library, export and import, the script
// information, the script options, and the sessions drawer's pictures.
#include "script_road_fixture.h"

#include <cstdio>
#include <fstream>

#include "picture/pixelops/quick_pic.h"
#include "platform/controls/controls.h"
#include "script/chunks.h"
#include "ui/dialog_drawing.h"
#include "support/paged_scripts.h"

using namespace startup_test;

namespace {

// Gives the hilite byte of the item's control: 0 for an enabled button, 255 for a dimmed one. An
// item without a handle also gives 0, the same value as an enabled button.
uint8_t hilite(DialogPtr d, int16_t item) {
    auto c = reinterpret_cast<ControlHandle>(dialog_item_handle(d, item));
    return c ? (**c).contrlHilite : 0;
}

// Queues a click at the centre of the item's box. The box is in the dialog's own coordinates, so
// the dialog must be the current port when LocalToGlobal converts the point.
void click_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    Point at{int16_t((box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)};
    SetPort(d);
    LocalToGlobal(&at);
    ui_test::click(at);
}

// Chooses a row without pressing Return, so the dialog stays open for the next idle action. The
// point is counted from the top of the list's view and takes no account of top_row, so the row has
// to be in view with the list unscrolled.
void click_row(const std::string& name) {
    const scripts_dialog_view& v = scripts_dialog();
    ASSERT_NE(v.list, nullptr);
    for (int16_t i = 0; i < LCountRows(v.list); ++i) {
        if (LGetCell(i, v.list) != name) continue;
        Point at{int16_t(v.list->rView.top + i * v.list->cell_height + 4), int16_t(v.list->rView.left + 10)};
        SetPort(v.dialog);
        LocalToGlobal(&at);
        ui_test::click(at);
        return;
    }
    // Reached only when no row matched, because the loop returns right after its click.
    ADD_FAILURE() << "no row " << name;
}

// Imports the text file from the scripts dialog (item 8) under `name`.
void import_from_dialog(const std::string& text, const std::string& name) {
    // The answer has to be waiting before item 8 is clicked, since the click is what asks for a
    // file.
    ui_test::answer_file_dialog(text);
    dialogs::queue_modal_idle_action([] { click_item(scripts_dialog().dialog, 8); });
    dialogs::queue_modal_idle_action([name] {
        ui_test::type(name);
        ui_test::special_key(host::kQtKeyReturn);
    });
    // 0xFFFF is -1 as an unsigned number: the dialog ended without a script being picked.
    EXPECT_EQ(script_library_dialog(-1), 0xFFFF);
}

class shell_scripts_dialog : public shell_script_road {
protected:
    void SetUp() override {
        shell_script_road::SetUp();
        ASSERT_TRUE(start_program());
    }
    // One whole record: the big-endian id 132 in the first two bytes and the length 8 in the last
    // four. The length counts the 8 header bytes themselves, so this record has no data after its
    // header.
    std::vector<uint8_t> marker = {0, 132, 0, 0, 0, 0, 0, 8};
};

}  // namespace

TEST_F(shell_scripts_dialog, names_sort_as_signed_bytes_and_a_choice_enables_the_buttons) {
    // As a signed char the byte 0xC8 is -56, so that name belongs before all the ASCII ones.
    // Compared unsigned it would be 200 and come last.
    for (const char* name : {"b", "ab", "a", "\xC8x"}) ASSERT_GE(store_script(name, marker), 0);
    write_script_file_header(paged_script_library());
    std::vector<std::string> rows;
    std::string running_size;
    dialogs::queue_modal_idle_action([&] {
        DialogPtr d = scripts_dialog().dialog;
        for (int16_t i = 0; i < LCountRows(scripts_dialog().list); ++i) rows.push_back(LGetCell(i, scripts_dialog().list));
        // Nothing is chosen yet, so the buttons that act on a script are dimmed and the size in
        // item 11 is a dash mark.
        for (int16_t item : {1, 3, 4, 9}) EXPECT_EQ(hilite(d, item), 255) << item;
        EXPECT_EQ(dialogs::item_text(d, 11), "---");
        click_row("ab");
    });
    dialogs::queue_modal_idle_action([&] {
        DialogPtr d = scripts_dialog().dialog;
        for (int16_t item : {1, 3, 4, 9}) EXPECT_EQ(hilite(d, item), 0) << item;
        // The size is that of the stored bytes, here the single 8-byte marker record.
        EXPECT_EQ(dialogs::item_text(d, 11), "8");
        click_row("The session being recorded");
    });
    dialogs::queue_modal_idle_action([&] {
        DialogPtr d = scripts_dialog().dialog;
        // The session still being recorded can be chosen, but deleting it (item 3) and exporting
        // it (item 9) stay off.
        for (int16_t item : {3, 4, 9}) EXPECT_EQ(hilite(d, item), 255) << item;
        running_size = dialogs::item_text(d, 11);
    });
    EXPECT_EQ(script_library_dialog(-1), 0xFFFF);
    // By first byte the order is -56, then 'T' at 84, 'a' at 97 and 'b' at 98. "a" precedes "ab"
    // because it is a prefix of it.
    EXPECT_EQ(rows, (std::vector<std::string>{"\xC8x", "The session being recorded", "a", "ab", "b"}));
    // The size is asked for again after the dialog has closed, so the comparison relies on the
    // background session not growing in between.
    EXPECT_EQ(running_size, std::to_string(script_library_size(sessions().background_session->script_number)));

    // Return picks the chosen script.
    dialogs::queue_modal_idle_action([] { click_row("ab"); });
    // This has to be a separate action after the click, so that the row is already chosen when
    // Return arrives. The dialog then returns the number of that script instead of 0xFFFF.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    Str255 ab;
    c_to_pstring("ab", ab);
    EXPECT_EQ(script_library_dialog(-1), uint16_t(find_library_script(ab)));
}

TEST_F(shell_scripts_dialog, deleting_a_resource_script_takes_its_chain_to_the_first_gap_and_its_picture) {
    use_resource_library();
    int16_t file = script_library().file;
    const uint8_t body[8] = {0, 132, 0, 0, 0, 0, 0, 8};
    // Script 10 starts in RECS 10 and goes on in RECC 11. There is no RECC 12, so the chain ends
    // there and RECC 13 does not belong to it, while SESP 10 is the picture under the script's own
    // number. Script 20 is a bystander that has to survive.
    ASSERT_TRUE(store_chunk(file, four_cc("RECS"), 10, body, 8));
    Str255 gap, keep;
    c_to_pstring("Gap", gap);
    c_to_pstring("Keep", keep);
    ASSERT_TRUE(set_chunk_name(file, four_cc("RECS"), 10, gap));
    ASSERT_TRUE(store_chunk(file, four_cc("RECC"), 11, body, 8));
    ASSERT_TRUE(store_chunk(file, four_cc("RECC"), 13, body, 8));
    ASSERT_TRUE(store_chunk(file, four_cc("SESP"), 10, body, 8));
    ASSERT_TRUE(store_chunk(file, four_cc("RECS"), 20, body, 8));
    ASSERT_TRUE(set_chunk_name(file, four_cc("RECS"), 20, keep));
    dialogs::queue_modal_idle_action([] { click_row("Gap"); });
    dialogs::queue_modal_idle_action([] { click_item(scripts_dialog().dialog, 3); });
    // The list is already rebuilt by the next idle action: of the two RECS scripts, Keep is left.
    dialogs::queue_modal_idle_action([] { EXPECT_EQ(LCountRows(scripts_dialog().list), 1); });
    EXPECT_EQ(script_library_dialog(-1), 0xFFFF);
    // A negative size means that the chunk does not exist; an existing one gives zero or more.
    EXPECT_LT(chunk_size(file, four_cc("RECS"), 10), 0);
    EXPECT_LT(chunk_size(file, four_cc("RECC"), 11), 0);
    EXPECT_LT(chunk_size(file, four_cc("SESP"), 10), 0);
    EXPECT_GE(chunk_size(file, four_cc("RECC"), 13), 0);
    EXPECT_GE(chunk_size(file, four_cc("RECS"), 20), 0);
    ASSERT_FALSE(palette_calls().drawers_opened.empty());
    EXPECT_EQ(palette_calls().drawers_opened.back(), sessions_drawer);  // the drawer shows the change
}

TEST_F(shell_scripts_dialog, an_exported_script_imports_to_the_same_records_and_takes_a_picture_when_played) {
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    record_dots(p);
    Str255 dots, again;
    c_to_pstring("Dots", dots);
    c_to_pstring("Again", again);
    const std::string text = dir.file("home") + "/Dots.txt";
    ui_test::answer_file_dialog(text);
    dialogs::queue_modal_idle_action([] { click_row("Dots"); });
    // Item 9 exports the chosen script to the file named in the answer above.
    dialogs::queue_modal_idle_action([] { click_item(scripts_dialog().dialog, 9); });
    EXPECT_EQ(script_library_dialog(-1), 0xFFFF);
    ASSERT_TRUE(std::ifstream(text).good());

    import_from_dialog(text, "Again");
    int16_t a = find_library_script(again);
    ASSERT_GE(a, 0);
    script_file* f = paged_script_library();
    // The text form keeps every record; only the seconds of the two times are not printed.
    std::vector<uint8_t> x = test_support::paged_script_bytes(f, a), y = test_support::paged_script_bytes(f, find_library_script(dots));
    // The sizes must agree first, because the loop below uses one offset for both scripts.
    ASSERT_EQ(x.size(), y.size());
    // Walks the records by the headers of "Dots": the id is at offset 0 and the length, which
    // includes the header, at offset 4. A length under 8 stops the test, as a length of 0 would
    // keep the loop on the same record for ever.
    for (size_t at = 0; at + 8 <= x.size();) {
        uint16_t id = be::get16(&y[at]);
        uint32_t length = be::get32(&y[at + 4]);
        ASSERT_GE(length, 8u);
        // Records 11 and 12 carry a time. Bytes 18 and 19 hold its seconds, so they are copied
        // from "Dots" to "Again" before the comparison, and any other difference still fails.
        if ((id == 11 || id == 12) && length == 22) x[at + 18] = y[at + 18], x[at + 19] = y[at + 19];
        at += length;
    }
    EXPECT_TRUE(x == y);
    EXPECT_EQ(test_support::paged_record_ids(f, a), test_support::paged_record_ids(f, find_library_script(dots)));

    // An import stores a blank picture: after 8 leading bytes come 4096 pixels of 32 bits, all of
    // them white.
    Handle before = read_library_thumbnail(a);
    ASSERT_NE(before, nullptr);
    const auto* px = reinterpret_cast<const uint32_t*>(*before + 8);
    EXPECT_EQ(std::count(px, px + 4096, 0xFFFFFFFFu), 4096);
    DisposeHandle(before);
    // Playing the script to its end replaces the blank picture, so the second reading must find
    // fewer than 4096 white pixels.
    EXPECT_TRUE(play_session_to_end(a, playback_from_library));
    Handle after = read_library_thumbnail(a);
    ASSERT_NE(after, nullptr);
    px = reinterpret_cast<const uint32_t*>(*after + 8);
    EXPECT_LT(std::count(px, px + 4096, 0xFFFFFFFFu), 4096);
    DisposeHandle(after);

    // The drawer's list: a 30 x 30 picture for each session.
    ASSERT_GE(sessions_list_items(), 2);
    for (const session_list_item& item : playback_controls().items) {
        if (!item.icon) continue;
        Rect r;
        quick_pic_bounds(item.icon, &r);
        EXPECT_EQ(r.bottom - r.top, 30);
        EXPECT_EQ(r.right - r.left, 30);
    }
    // The loop above skips items without an icon, so this makes sure that it measured at least
    // one.
    EXPECT_TRUE(std::any_of(playback_controls().items.begin(), playback_controls().items.end(),
                            [](const session_list_item& i) { return i.icon != nullptr; }));
}

TEST_F(shell_scripts_dialog, the_information_shows_date_two_spaces_time_artist_and_size) {
    // The name is set before the recording starts, and the information on the finished script must
    // show it.
    c_to_pstring("Ann", recording_sessions().current_artist_name);
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    record_dots(p);
    Str255 dots;
    c_to_pstring("Dots", dots);
    std::string when, artist, size, name;
    // The texts are copied out while the dialog is in front, and Return then closes it, which lets
    // show_script_info return.
    dialogs::queue_modal_idle_action([&] {
        DialogPtr d = FrontWindow();
        name = dialogs::item_text(d, 2);
        when = dialogs::item_text(d, 3);
        artist = dialogs::item_text(d, 4);
        size = dialogs::item_text(d, 5);
        ui_test::special_key(host::kQtKeyReturn);
    });
    show_script_info(dots);
    EXPECT_EQ(name, "Dots");
    EXPECT_EQ(artist, "Ann");
    EXPECT_EQ(size, std::to_string(script_library_size(find_library_script(dots))));
    // The first double space divides the date from the time. A position above 0 means that there
    // is text for the date before it.
    size_t gap = when.find("  ");
    ASSERT_NE(gap, std::string::npos) << when;
    EXPECT_GT(gap, 0u);
    EXPECT_EQ(when.find(':'), when.find(':', gap));  // the time follows the gap
}

TEST_F(shell_scripts_dialog, the_options_show_tenths_and_refuse_intervals_outside_1_to_1000) {
    std::string shown;
    // Builds an idle action that puts the text in item 5 and presses Return. The action looks up
    // the front window when it runs, because the dialog is not open yet when the action is queued.
    auto enter = [](const char* text) {
        return [text] {
            DialogPtr d = FrontWindow();
            Str255 t;
            c_to_pstring(text, t);
            set_item_text(d, 5, t);
            ui_test::special_key(host::kQtKeyReturn);
        };
    };
    dialogs::queue_modal_idle_action([&] { shown = dialogs::item_text(FrontWindow(), 5); });
    // A refused value leaves the dialog open, so the next action can write over it: 0 and 1001 lie
    // just outside the range, and 25 is accepted and closes the dialog.
    dialogs::queue_modal_idle_action(enter("0"));
    dialogs::queue_modal_idle_action(enter("1001"));
    dialogs::queue_modal_idle_action(enter("25"));
    alert_log_clear();
    choose(30, 3);
    EXPECT_EQ(shown, "10");
    int refused = 0;
    for (const alert_record& a : alert_log()) refused += a.kind == alert_kind::message && a.number == 13;
    EXPECT_EQ(refused, 2);
    // The field counts tenths of a second and the setting counts ticks of a sixtieth, so 25 tenths
    // are 2.5 seconds, or 25 * 6 = 150 ticks.
    EXPECT_EQ(playback().frame_interval_ticks, 150u);
}

// The list's scroll bar control: dimmed while every row shows; its arrows step a row and the
// area below the thumb a page; the arrow keys move the choice and keep it in view.
TEST_F(shell_scripts_dialog, a_long_list_scrolls_by_its_scroll_bar_and_follows_the_arrow_keys) {
    uint8_t dimmed = 0;
    dialogs::queue_modal_idle_action([&] {
        // With just the start-up library's few rows everything fits, so the bar has nothing to
        // scroll and is dimmed.
        dimmed = (*scripts_dialog().bar)->contrlHilite;
        ui_test::special_key(host::kQtKeyEscape);
    });
    script_library_dialog(-1);
    EXPECT_EQ(dimmed, 255);

    // Starting at 100 gives all the names three digits, s100 to s129, so their order as text is
    // also their order as numbers.
    for (int i = 0; i < 30; ++i) ASSERT_GE(store_script("s" + std::to_string(100 + i), marker), 0);
    write_script_file_header(paged_script_library());
    // Gives the global point in the middle of the bar's width, from_end pixels from its bottom or
    // its top. 7 pixels falls on an arrow; 24 from the bottom falls past the arrow, in the page
    // area.
    auto bar_point = [](bool down, int16_t from_end) {
        const Rect bar = (*scripts_dialog().bar)->contrlRect;
        Point at{int16_t(down ? bar.bottom - from_end : bar.top + from_end), int16_t((bar.left + bar.right) / 2)};
        SetPort(scripts_dialog().dialog);
        LocalToGlobal(&at);
        return at;
    };
    std::vector<int16_t> tops;
    int16_t page = 0;
    auto note_top = [&] { tops.push_back(scripts_dialog().list->top_row); };
    dialogs::queue_modal_idle_action([&] {
        // A page is one row less than the view, so one row stays in sight across a page step.
        page = int16_t(LVisibleRows(scripts_dialog().list) - 1);
        note_top();
        ui_test::click(bar_point(true, 7));  // the down arrow
    });
    // Each action notes the top row before it clicks, so an entry in tops shows the effect of the
    // click before it.
    dialogs::queue_modal_idle_action([&] { note_top(), ui_test::click(bar_point(true, 24)); });  // below the thumb
    dialogs::queue_modal_idle_action([&] { note_top(), ui_test::click(bar_point(false, 7)); });  // the up arrow
    dialogs::queue_modal_idle_action([&] {
        note_top();
        EXPECT_EQ(GetCtlValue(scripts_dialog().bar), scripts_dialog().list->top_row);
        EXPECT_NE((*scripts_dialog().bar)->contrlHilite, 255);
        ui_test::special_key(host::kQtKeyEscape);
    });
    script_library_dialog(-1);
    ASSERT_GT(page, 1);
    // With 12 visible rows, for example, page is 11 and the tops are 0, 1 after the down arrow, 12
    // after the page step and 11 after the up arrow.
    EXPECT_EQ(tops, (std::vector<int16_t>{0, 1, int16_t(1 + page), int16_t(page)}));

    int16_t chosen_row = -1, top_after_keys = -1;
    dialogs::queue_modal_idle_action([&] {
        for (int i = 0; i < 25; ++i) ui_test::special_key(host::kQtKeyDown);
    });
    dialogs::queue_modal_idle_action([&] {
        chosen_row = scripts_dialog().list->selected;
        top_after_keys = scripts_dialog().list->top_row;
    });
    script_library_dialog(-1);
    // Nothing is chosen at first, so the first press takes row 0 and the 25th takes row 24.
    EXPECT_EQ(chosen_row, 24);
    // The top row must have moved down to row 12 or further, yet not past the choice, or row 24
    // would be out of view above.
    EXPECT_GE(top_after_keys, 24 - 12);
    EXPECT_LE(top_after_keys, 24);
}

// A recording in a resource-file library while the user imports a text script into that
// library and then chooses another library: each script keeps its own chunks, the recording
// goes on into the library it began in, with its picture there, and the other library holds
// nothing of it.
TEST_F(shell_scripts_dialog, a_recording_keeps_its_library_while_scripts_are_imported_and_the_library_changes) {
    use_resource_library();
    const std::string first_library = dir.file("home") + "/Scripts.qvs";
    const std::string other_library = dir.file("home") + "/Other.qvs";
    ASSERT_EQ(CreateResFileAtPath(other_library), noErr);
    const std::string text = dir.file("home") + "/Line.txt";
    // Three commands, which are stored as the records 1, 2 and 3.
    const char* line_script = "stroke_start\npnt x 10 y 10 time 0\nstroke_end\n";
    {
        std::ofstream out(text);
        out << line_script;
    }
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    choose(30, 1);
    ASSERT_TRUE(script_recording());
    painter paint{p};
    paint.mouse_stroke(20, 30, 150, 60);

    // The import, while the recording runs.
    import_from_dialog(text, "Imported");
    // Another library, while the recording runs.
    ui_test::answer_file_dialog(other_library);
    // Item 5 changes the library, and the file waiting in the answer above is the one it opens.
    dialogs::queue_modal_idle_action([] { click_item(scripts_dialog().dialog, 5); });
    EXPECT_EQ(script_library_dialog(-1), 0xFFFF);
    ASSERT_EQ(script_library().kind, 0);
    const int16_t other = script_library().file;

    // This second stroke is painted after the change of library and must still reach the script in
    // the first one.
    paint.mouse_stroke(40, 100, 60, 20);
    dialogs::queue_modal_idle_action([] {
        ui_test::type("Dots");
        ui_test::special_key(host::kQtKeyReturn);
    });
    // Cleared here so that any alert found below comes from ending the recording.
    alert_log_clear();
    choose(30, 1);
    EXPECT_FALSE(script_recording());
    EXPECT_TRUE(alert_log().empty());

    // The library chosen during the recording holds nothing of it.
    EXPECT_TRUE(list_library_scripts().empty());
    {
        // Count1Resources looks in the current resource file alone, so the other library has to be
        // made current for the counts.
        res_file_scope use(other, false);
        EXPECT_EQ(Count1Resources(four_cc("SESP")), 0);
        EXPECT_EQ(Count1Resources(four_cc("RECC")), 0);
    }

    // The first library, script by script.
    Str255 name;
    c_to_pstring("Scripts.qvs", name);
    ASSERT_TRUE(open_script_library(name, -1, false));
    std::vector<library_script> scripts = list_library_scripts();
    ASSERT_EQ(scripts.size(), 2u);
    std::vector<std::string> names;
    for (const library_script& s : scripts) names.emplace_back(reinterpret_cast<const char*>(s.name + 1), s.name[0]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Dots", "Imported"}));
    // The import began while the recording held its own number, so the two must not have been
    // given the same one.
    EXPECT_NE(scripts[0].number, scripts[1].number);
    for (const library_script& s : scripts) {
        const std::string n(reinterpret_cast<const char*>(s.name + 1), s.name[0]);
        const std::vector<uint16_t> ids = test_support::record_ids(test_support::chunk_script_bytes(script_library().file, s.number));
        Handle picture = read_library_thumbnail(s.number);
        ASSERT_NE(picture, nullptr) << n;
        const auto* px = reinterpret_cast<const uint32_t*>(*picture + 8);
        const long white = std::count(px, px + 4096, 0xFFFFFFFFu);
        DisposeHandle(picture);
        if (n == "Imported") {
            EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
            // The imported script has not been played, so its picture is still blank, unlike that
            // of the recording.
            EXPECT_EQ(white, 4096);
        } else {
            ASSERT_GE(ids.size(), 8u);
            EXPECT_EQ(ids.front(), 132);
            EXPECT_EQ(ids.back(), 12);
            EXPECT_EQ(std::count(ids.begin(), ids.end(), uint16_t(1)), 2);  // both strokes
            EXPECT_EQ(std::count(ids.begin(), ids.end(), uint16_t(3)), 2);
            EXPECT_LT(white, 4096);
        }
    }
}

// Text scripts imported from the dialog: a line too long keeps the lines before it and says
// which line it was; a block of data of odd size is an error on its line and stores nothing.
TEST_F(shell_scripts_dialog, an_imported_text_script_tells_the_line_that_stopped_it) {
    const struct {
        const char* name;
        std::string text;
        int16_t error;       // of string list 10
        const char* line;
        std::vector<uint16_t> stored;  // the ids, none when nothing is stored
    } rows[] = {
        {"Long", "is_tessaro_3\nstart_random 9\n" + std::string(300, 'x') + "\nstart_random 7\n", 21, "3", {132, 105}},
        {"Odd", "is_tessaro_3\nquick_curve_data size 3\n  hex_data  000000\n", 23, "2", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string text = dir.file("home") + "/" + r.name + ".txt";
        {
            std::ofstream out(text);
            out << r.text;
        }
        alert_log_clear();
        import_from_dialog(text, r.name);
        ASSERT_EQ(alert_log().size(), 1u);
        EXPECT_EQ(alert_log()[0].number, 129);
        Str255 message, line;
        GetIndString(message, 10, r.error);
        // The alert's first parameter is the error text and its second the line number, both set
        // as Pascal strings whose first byte is the length.
        GetParamText(0, line);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line + 1), line[0]),
                  std::string(reinterpret_cast<const char*>(message + 1), message[0]));
        GetParamText(1, line);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line + 1), line[0]), r.line);
        Str255 name;
        c_to_pstring(r.name, name);
        const int16_t n = find_library_script(name);
        // When nothing is stored the name must not appear in the library either, so there are no
        // records to compare.
        if (r.stored.empty()) {
            EXPECT_LT(n, 0);
            continue;
        }
        ASSERT_GE(n, 0);
        EXPECT_EQ(test_support::paged_record_ids(paged_script_library(), n), r.stored);
    }
}
