// The tape-recorder controls and the play-by-key command on a recorded session: pause,
// resume, single steps that stop only after records that end a step, play with no session or
// a deleted one, clicks during playback, Command-period in nested playbacks.
#include <algorithm>
#include "script_road_fixture.h"

#include <filesystem>
#include <fstream>

#include "base/lists.h"
#include "materials/library_files.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/model/palette_records.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "picture/tiles/undo_engine.h"
#include "platform/time/ticks.h"
#include "script/registry.h"
#include "support/paged_scripts.h"
#include "palette/palette_presses.h"
#include "palette/runtime/palette_drawers.h"
#include "picture/pixelops/quick_pic.h"
#include "script/script_drawers.h"

using namespace startup_test;

namespace {

// Plays a recorded painting session back on a new picture and drives it by the tape-recorder
// buttons, a key, the sessions drawer and the command that opens script files. SetUp leaves the
// recorded session chosen, the canvas it produced and a fresh current picture, so a playback is
// right when the fresh canvas equals the recorded one. Playback advances as event_loop_pass is
// called, and the tests turn that loop themselves. They follow it through playback(): list is null
// when nothing plays, and active and paused tell running from waiting. File answers and modal
// actions are queued before the command that needs them.
class shell_script_controls : public shell_script_road {
protected:
    // "Dots" recorded on a first picture, chosen in the sessions list; a fresh picture current.
    void SetUp() override {
        shell_script_road::SetUp();
        ASSERT_TRUE(start_program());
        picture* p = file_new();
        ASSERT_NE(p, nullptr);
        painted = record_dots(p);
        // The strokes must land on a picture that does not have them yet; comparing with the
        // recorded picture itself would prove nothing.
        fresh = file_new();
        ASSERT_NE(fresh, nullptr);
        ASSERT_GE(sessions_list_items(), 1);
        // choose_session takes a place in this list, whereas the number looked up below is the
        // script's number in the library, so the two must not be exchanged.
        for (size_t i = 0; i < playback_controls().items.size(); ++i)
            if (pstring_to_std(playback_controls().items[i].name) == "Dots") choose_session(int(i));
        ASSERT_EQ(pstring_to_std(playback_controls().chosen_name), "Dots");
        Str255 dots;
        c_to_pstring("Dots", dots);
        dots_number = find_library_script(dots);
    }
    static std::string pstring_to_std(const unsigned char* s) {
        // A Pascal string: the first byte is the length and the text starts at the second, with no
        // closing zero needed.
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    // Turns the event loop until playback ends, pauses or has had its share of passes. The limit
    // keeps a stuck playback from hanging the run, so callers check playback() afterwards to learn
    // which of the three happened.
    int run_until_paused_or_done(int most = 20000) {
        int passes = 0;
        while (playback().list && !playback().paused && passes < most) {
            event_loop_pass();
            ++passes;
        }
        return passes;
    }

    // The canvas of the recorded picture, against which every full playback is compared.
    std::vector<uint32_t> painted;
    picture* fresh = nullptr;
    // Stays -1 until the lookup in SetUp; numbers of stored scripts are 0 or more.
    int16_t dots_number = -1;
};

}  // namespace

TEST_F(shell_script_controls, steps_pause_only_after_records_that_end_a_step) {
    std::vector<uint16_t> ids = test_support::paged_record_ids(paged_script_library(), dots_number);
    int step_ends = 0;
    for (uint16_t id : ids) {
        const command_slot* slot = command_slot_of(id);
        // A record ends a step if its id is 5 or 6, if it has no command slot, or if its slot
        // lacks the 0x100 flag. The expected number of pauses is counted by this rule.
        if (id == 5 || id == 6 || !slot || !(slot->requirements & 0x100)) ++step_ends;
    }
    // At least four records must not end a step; otherwise a playback that paused after each
    // record could pass too.
    ASSERT_GT(ids.size(), size_t(step_ends) + 3);  // the stroke's points do not end a step

    // With nothing playing, the step button starts the chosen session and runs it to the first
    // pause.
    step_button(true);
    ASSERT_NE(playback().list, nullptr);
    int pauses = 0;
    // There can be no more pauses than records, so this bound ends the loop if stepping stops
    // making progress.
    while (playback().list && pauses <= int(ids.size())) {
        run_until_paused_or_done();
        // After the last pause the next step runs to the end of the session, which clears the list
        // instead of pausing again.
        if (!playback().list) break;
        ASSERT_TRUE(playback().paused);
        EXPECT_FALSE(playback().active);
        EXPECT_TRUE(two_state_button(pause_button_number));
        EXPECT_FALSE(two_state_button(play_button_number));
        EXPECT_TRUE(menus::item_enabled(186, 1));  // menus are back while paused
        ++pauses;
        // Stepping on from a pause takes the menus away again until the next pause.
        step_button(true);
        EXPECT_FALSE(menus::item_enabled(186, 1));
    }
    EXPECT_EQ(pauses, step_ends);
    // Stopping between records must not change the strokes, so the stepped canvas equals the
    // recorded one.
    EXPECT_TRUE(painter{fresh}.canvas() == painted);
}

// The objects palette's sessions state: its Play button plays the chosen session through the
// event loop, Record starts a recording and Stop ends and names it.
TEST_F(shell_script_controls, the_sessions_state_buttons_play_record_and_stop) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    set_palette_state(objects, 4, true);
    ShowWindow(objects->window);
    SelectWindow(objects->window);
    // The button numbers from stop to step are consecutive, and each needs a registered button
    // before its rectangle can be used below.
    for (int16_t n = stop_button_number; n <= step_button_number; ++n) ASSERT_NE(registries().two_state[n], nullptr) << n;
    // Clicks the middle of a button as a user would. The rectangle is local to the palette's
    // window, so that window's port is set for the conversion and the former port put back. The
    // passes afterwards let the event loop find and handle the click.
    auto press = [&](int16_t n) {
        const Rect& r = registries().two_state[n]->rect;
        Point at{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
        GrafPtr saved;
        GetPort(&saved);
        SetPort(objects->window);
        LocalToGlobal(&at);
        SetPort(saved);
        ui_test::click(at);
        for (int i = 0; i < 5; ++i) event_loop_pass();
    };
    press(play_button_number);
    EXPECT_FALSE(menus::item_enabled(186, 1));  // playing
    run_until_paused_or_done();
    EXPECT_EQ(playback().list, nullptr);
    EXPECT_TRUE(painter{fresh}.canvas() == painted);
    // The button comes up by itself when the session ends.
    EXPECT_FALSE(two_state_button(play_button_number));

    press(record_button_number);
    EXPECT_TRUE(script_recording());
    EXPECT_EQ(menu_item_text(30, 1), message(338));
    // Stopping a recording asks for a name in a modal dialog. The answer is queued before the
    // press, because the press does not return until the dialog is closed.
    dialogs::queue_modal_idle_action([] {
        ui_test::type("Pal");
        ui_test::special_key(host::kQtKeyReturn);
    });
    press(stop_button_number);
    EXPECT_FALSE(script_recording());
    EXPECT_FALSE(two_state_button(record_button_number));
    Str255 name;
    c_to_pstring("Pal", name);
    // Finding the script by the typed name shows that the recording was stored and not just ended.
    EXPECT_GE(find_library_script(name), 0);
}

TEST_F(shell_script_controls, pause_and_resume_by_play_and_by_releasing_pause) {
    play_button(true);
    ASSERT_TRUE(playback().active);
    // A few passes get the playback going, so that the pause falls inside the session.
    for (int i = 0; i < 5; ++i) event_loop_pass();
    pause_button(true);
    EXPECT_TRUE(playback().paused);
    EXPECT_FALSE(playback().active);
    EXPECT_FALSE(two_state_button(play_button_number));
    std::vector<uint32_t> held = painter{fresh}.canvas();
    for (int i = 0; i < 200; ++i) event_loop_pass();
    EXPECT_TRUE(painter{fresh}.canvas() == held);  // nothing plays while paused
    // A pause keeps the session in the list; without it there would be nothing to resume.
    ASSERT_NE(playback().list, nullptr);

    play_button(true);
    EXPECT_TRUE(playback().active);
    EXPECT_FALSE(playback().paused);
    EXPECT_FALSE(two_state_button(pause_button_number));
    // The second way to resume: letting the pause button up has the same effect as pressing Play,
    // including the Play button going down again.
    pause_button(true);
    pause_button(false);
    EXPECT_TRUE(playback().active);
    EXPECT_TRUE(two_state_button(play_button_number));
    run_until_paused_or_done();
    EXPECT_EQ(playback().list, nullptr);
    EXPECT_TRUE(painter{fresh}.canvas() == painted);

    // Pause with nothing playing only releases its button.
    set_script_button(pause_button_number, true, true);
    // The button was set down beforehand, as a real press leaves it, so its release here is the
    // work of pause_button.
    pause_button(true);
    EXPECT_FALSE(two_state_button(pause_button_number));
    EXPECT_FALSE(playback().paused);
}

TEST_F(shell_script_controls, play_without_a_session_or_with_a_deleted_one_starts_nothing) {
    struct { const char* what; bool clear_name; bool delete_it; } cases[] = {
        {"no chosen name", true, false},
        {"a deleted session", false, true},
    };
    for (const auto& c : cases) {
        // A length byte of 0 makes the Pascal string empty, which stands for no choice.
        if (c.clear_name) playback_controls().chosen_name[0] = 0;
        if (c.delete_it) {
            // The previous case emptied the name, so it is set again. After the deletion the name
            // is still chosen but no script answers to it.
            c_to_pstring("Dots", playback_controls().chosen_name);
            delete_library_script(playback_controls().chosen_name);
        }
        // The button is put down first, as a click would do; otherwise finding it up afterwards
        // would show nothing.
        set_script_button(play_button_number, true, true);
        play_button(true);
        EXPECT_FALSE(two_state_button(play_button_number)) << c.what;
        EXPECT_EQ(playback().list, nullptr) << c.what;
        set_script_button(step_button_number, true, true);
        step_button(true);
        EXPECT_FALSE(two_state_button(step_button_number)) << c.what;
        EXPECT_EQ(playback().list, nullptr) << c.what;
    }
}

TEST_F(shell_script_controls, a_click_in_the_document_during_playback_paints_nothing) {
    play_button(true);
    ASSERT_TRUE(playback().active);
    for (int i = 0; i < 3; ++i) event_loop_pass();
    painter hand{fresh};
    // A whole stroke by hand is queued while the session plays. Had it been painted, the final
    // canvas would differ from the recorded one.
    ui_test::press(hand.global_of(180, 110));
    ui_test::move(hand.global_of(190, 115));
    ui_test::release(hand.global_of(190, 115));
    run_until_paused_or_done();
    EXPECT_EQ(playback().list, nullptr);
    EXPECT_TRUE(painter{fresh}.canvas() == painted);
}

TEST_F(shell_script_controls, command_period_stops_nested_playbacks_between_records) {
    // "Outer" plays "Dots" three times, one inside another's turn.
    std::vector<uint8_t> outer;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> r = {0, 47, 0, 0, 0, 0, 0, 14, 4, 'D', 'o', 't', 's', 0};
        outer.insert(outer.end(), r.begin(), r.end());
    }
    int16_t n = store_script("Outer", outer);
    ASSERT_GE(n, 0);
    write_script_file_header(paged_script_library());
    // The state of the library before playing, to compare with after the stop; lengths are kept in
    // the same order as the scripts.
    std::vector<library_script> before = list_library_scripts();
    std::vector<uint32_t> lengths;
    for (const library_script& s : before) lengths.push_back(script_library_size(s.number));

    ASSERT_TRUE(play_library_script(n));
    int passes = 0;
    // Into the first nested playback, past its first stroke's start.
    while (passes < 20000 && !(playback_depth() == 2 && !list_is_empty(&fresh->undo_list))) {
        event_loop_pass();
        ++passes;
    }
    ASSERT_EQ(playback_depth(), 2);
    for (int i = 0; i < 20; ++i) event_loop_pass();
    ui_test::key('.', cmdKey);
    // The stop need not come in the same pass as the key, but it must come within 20.
    for (int i = 0; i < 20 && playback().list; ++i) event_loop_pass();
    // The list is empty at once for both levels: the key ends the outer script too, not only the
    // one it was playing.
    EXPECT_EQ(playback().list, nullptr);
    for (int16_t b : {play_button_number, pause_button_number, step_button_number})
        EXPECT_FALSE(two_state_button(b)) << b;
    EXPECT_TRUE(menus::item_enabled(186, 1));
    // The background session is recording again once the playback has been stopped.
    ASSERT_NE(sessions().background_session, nullptr);
    EXPECT_TRUE(sessions().background_session->flags & session_recording);

    // Every script as it was.
    std::vector<library_script> after = list_library_scripts();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].number, before[i].number);
        // The background session goes on recording, so its own script may grow and is left out of
        // the comparison of lengths.
        if (after[i].number != sessions().background_session->script_number) {
            EXPECT_EQ(script_library_size(after[i].number), lengths[i]);
        }
    }
    // The strokes played so far undo one by one, back to the paper.
    std::vector<uint32_t> now = painter{fresh}.canvas();
    int undone = 0;
    while (!list_is_empty(&fresh->undo_list) && undone < 10) {
        apply_undo(false);
        std::vector<uint32_t> then = painter{fresh}.canvas();
        // Each undo must change the canvas, so an undo step that holds nothing is caught. The
        // limit of 10 ends the loop if the list never empties.
        EXPECT_FALSE(then == now) << undone;
        now = then;
        ++undone;
    }
    EXPECT_GE(undone, 1);
    // All pixels equal the first one, so the canvas is a single colour again and no stroke is
    // left.
    EXPECT_EQ(std::count(now.begin(), now.end(), now[0]), long(now.size()));
}

TEST_F(shell_script_controls, a_key_after_play_by_key_plays_the_script_named_for_it) {
    std::vector<uint8_t> marker = {0, 132, 0, 0, 0, 0, 0, 8};
    // The script named just "S" is there to be passed over: the key goes with the letter after the
    // backslash in the other name, in lower or upper case.
    int16_t one = store_script("S", marker);
    int16_t sketch = store_script("Sketch\\s", marker);
    ASSERT_GE(one, 0);
    ASSERT_GE(sketch, 0);
    write_script_file_header(paged_script_library());
    for (char key : {'s', 'S'}) {
        ASSERT_TRUE(ui_test::choose_menu(133, 1));
        // The command waits for a key, so the key is queued right behind the menu choice.
        ui_test::key(key);
        for (int i = 0; i < 50 && !playback().list; ++i) event_loop_pass();
        ASSERT_NE(playback().list, nullptr) << key;
        EXPECT_EQ(playback().list->session->script_number, sketch) << key;
        // Both calls are needed before the next round, which has to start with nothing playing for
        // its check on the list to mean anything.
        stop_playback(true);
        reset_playback_controls();
    }
    // No key within 120 ticks: one beep and nothing plays.
    uint32_t beeps = SysBeepCount();
    // The command is called directly here and waits inside the call, so the time is measured
    // around it.
    uint32_t start = TickCount();
    do_menu_command(pack_menu_choice(133, 1), 0);
    EXPECT_GE(TickCount() - start, 120u);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(playback().list, nullptr);
}

namespace {
int drawer_clicks = 0;
// Takes the click each time: the counter starts at 0 and is raised before the comparison, so the
// result is true and the count tells how often it was called.
bool count_drawer_click(const EventRecord*) { return ++drawer_clicks > 0; }
}  // namespace

TEST_F(shell_script_controls, during_playback_only_the_sessions_drawer_takes_clicks) {
    palette_record sessions_palette{};
    drawer_record drawer{};
    drawer.number = sessions_drawer;
    // Top, left, bottom, right: the window covers 300..420 down and 600..800 across, so the point
    // (360, 700) below lies inside it and (20, 20) does not.
    Rect bounds{300, 600, 420, 800};
    sessions_palette.window = NewCWindow(nullptr, &bounds, reinterpret_cast<const unsigned char*>("\0"), true,
                                         floatProc, reinterpret_cast<WindowPtr>(-1), false, 0);
    ASSERT_NE(sessions_palette.window, nullptr);
    sessions_palette.open_drawer = &drawer;
    // The list now holds a pointer to a local record, which has to come out again before the test
    // returns.
    add_to_palette_list(&sessions_palette);
    palette_calls().sessions_mouse_down = count_drawer_click;
    drawer_clicks = 0;
    EventRecord e{};
    e.what = mouseDown;
    e.where = Point{360, 700};
    EXPECT_TRUE(playback_mouse_down(&e));
    EXPECT_EQ(drawer_clicks, 1);
    drawer.number = 13;  // another drawer open: ignored
    EXPECT_FALSE(playback_mouse_down(&e));
    e.where = Point{20, 20};  // elsewhere: ignored
    // The sessions drawer is open again, so the place of the click is the sole reason for this
    // refusal.
    drawer.number = sessions_drawer;
    EXPECT_FALSE(playback_mouse_down(&e));
    EXPECT_EQ(drawer_clicks, 1);
    std::vector<palette_record*>& list = palette_list();
    // Removes just this test's palette, and does so before its window is disposed of, so the list
    // does not keep a palette without a window.
    list.erase(std::remove(list.begin(), list.end(), &sessions_palette), list.end());  // start-up's stay
    DisposeWindow(sessions_palette.window);
}

TEST_F(shell_script_controls, opening_a_nearly_empty_script_file_makes_it_the_library) {
    const std::string path = dir.file("home") + "/New.ssd";
    // The stream is a temporary and closes at the end of the statement, so the single byte is in
    // the file before its type is read and set.
    std::ofstream(path) << "x";
    FInfo info{};
    Str255 name;
    c_to_pstring("New.ssd", name);
    // The present information is read first, so that setting the type keeps the other fields.
    ASSERT_EQ(GetFInfo(name, -1, &info), noErr);
    info.fdType = four_cc("T4SD");
    ASSERT_EQ(SetFInfo(name, -1, &info), noErr);
    ui_test::answer_file_dialog(path);
    palette_calls().drawers_opened.clear();
    alert_log_clear();
    open_script_file_command();
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(script_library().kind, 1);
    EXPECT_EQ(pstring_to_std(script_library().name), "New.ssd");
    ASSERT_NE(paged_script_library(), nullptr);
    // The one byte in the file is not taken for a script: the library opens with none.
    EXPECT_EQ(count_scripts(paged_script_library()), 0);
    EXPECT_EQ(palette_calls().drawers_opened, std::vector<int16_t>{sessions_drawer});
}

TEST_F(shell_script_controls, a_library_of_another_kind_is_refused_by_its_file_type) {
    Str255 brushes;
    c_to_pstring("Brushes.BRS", brushes);
    ASSERT_TRUE(create_resource_library(brushes, -1, four_cc("QVPB")));
    // Name and pointer of the open library are kept to show that a refusal leaves it in use.
    const std::string library = pstring_to_std(script_library().name);
    script_file* open = paged_script_library();
    ui_test::answer_file_dialog(dir.file("home") + "/Brushes.BRS");
    palette_calls().drawers_opened.clear();
    alert_log_clear();
    open_script_file_command();
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 19);
    EXPECT_EQ(pstring_to_std(script_library().name), library);
    EXPECT_EQ(paged_script_library(), open);
    EXPECT_TRUE(palette_calls().drawers_opened.empty());

    // Opened as a document it is no script library either.
    alert_log_clear();
    uint8_t flag = 1;
    // The second way in, as for a document opened at start-up. It refuses the file with an alert
    // of its own, 44 instead of 19.
    open_startup_document(brushes, -1, 0, &flag);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 44);
    EXPECT_EQ(paged_script_library(), open);
}

// The open dialog starts in the folder chosen last time, whatever folder is current meanwhile.
TEST_F(shell_script_controls, opening_a_script_file_starts_in_the_folder_chosen_last) {
    const std::string elsewhere = dir.file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    int16_t volume = 0;
    int32_t directory = 0;
    ASSERT_EQ(register_folder(elsewhere, &volume, &directory), noErr);
    // Paths are resolved before they are compared, since a temporary folder may be reached through
    // a symbolic link.
    const std::string home = resolved_real_path(dir.file("home"));
    const std::string path = home + "/Kept.ssd";
    Str255 name;
    c_to_pstring("Kept.ssd", name);
    ASSERT_EQ(create_script_file(name, -1), noErr);
    for (const char* answer : {"chosen", "cancelled"}) {
        // The other folder is made current before each round. The first round starts there, as no
        // folder has been chosen yet; the second must start in home, where the first round's file
        // was chosen, although the current folder says otherwise.
        ASSERT_EQ(HSetVol(nullptr, volume, directory), noErr);
        ui_test::answer_file_dialog(std::string(answer) == "chosen" ? path : "");
        open_script_file_command();
        const std::string started = ui_test::last_file_request().start_folder;
        EXPECT_EQ(resolved_real_path(started), std::string(answer) == "chosen" ? resolved_real_path(elsewhere) : home)
            << answer;
    }
    // The cancelled round leaves the library of the first round open.
    EXPECT_EQ(pstring_to_std(script_library().name), "Kept.ssd");
}

// The sessions state of the objects palette: a session picked on the drawer's front is the one
// Play plays, Stop takes a click while it plays, and the open drawer's library button opens
// another script file into it.
TEST_F(shell_script_controls, the_sessions_drawer_picks_the_session_play_plays) {
    drawer_record* d = palette_test::show_state_drawer(6, 4, sessions_drawer);
    ASSERT_NE(d, nullptr);
    palette_record* objects = palette_table_entry(6);
    // Ending the recording filled it.
    auto dots_item = [&]() -> drawer_item* {
        for (drawer_item* i : d->items)
            if (pstring_to_std(i->text) == "Dots") return i;
        return nullptr;
    };
    drawer_item* dots = dots_item();
    ASSERT_NE(dots, nullptr);
    ASSERT_NE(dots->picture, nullptr);
    EXPECT_EQ(quick_pic_rows(dots->picture), 30);
    palette_object* slot = dots->bound_button;
    ASSERT_NE(slot, nullptr);
    // The button on the drawer's front shows the item's own picture, the same object and not a
    // copy.
    EXPECT_EQ(slot->pictures[0], dots->picture);

    // Cleared so that the name found afterwards can only come from the press on the slot.
    playback_controls().chosen_name[0] = 0;
    palette_test::press(slot);
    EXPECT_EQ(pstring_to_std(playback_controls().chosen_name), "Dots");
    palette_test::press(registries().two_state[play_button_number]);
    ASSERT_NE(playback().list, nullptr);
    run_until_paused_or_done();
    EXPECT_EQ(playback().list, nullptr);
    EXPECT_TRUE(painter{fresh}.canvas() == painted);

    // While it plays the stop button over the drawer's front takes the click.
    play_button(true);
    ASSERT_NE(playback().list, nullptr);
    // The session is still playing when this press arrives, so an empty list right after it means
    // a stop and not a normal end.
    palette_test::press(registries().two_state[stop_button_number]);
    EXPECT_EQ(playback().list, nullptr);
    EXPECT_FALSE(two_state_button(play_button_number));

    // Opened, the drawer lists the sessions by name and holds the library button.
    palette_test::press(registries().two_state[sessions_drawer_button]);
    // An open drawer is a state of its own, numbered as the closed state, 4, plus
    // drawer_open_state.
    EXPECT_EQ(objects->current_state, 4 + drawer_open_state);
    palette_object* popup = registries().popups[sessions_drawer_popup];
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->popup_drawer, d);  // the sessions by name
    palette_object* library = registries().push_buttons[open_script_file_button];
    ASSERT_NE(library, nullptr);
    // Opening the drawer keeps the items it had, so the pointer taken earlier is still the one in
    // the list.
    ASSERT_EQ(dots_item(), dots);
    EXPECT_NE(dots->runtime, nullptr);  // its icon in the drawer

    Str255 name;
    c_to_pstring("Other.ssd", name);
    ASSERT_EQ(create_script_file(name, -1), noErr);
    ui_test::answer_file_dialog(resolved_real_path(dir.file("home")) + "/Other.ssd");
    palette_test::press(library);
    EXPECT_EQ(pstring_to_std(script_library().name), "Other.ssd");
    // The new file has no sessions, so none of the old library's items may remain in the drawer.
    EXPECT_TRUE(d->items.empty());  // the drawer stays, read again
}
