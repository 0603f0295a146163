/*
 * Turns button presses, menu commands and list choices into changes of the playback and recording
 * states, and sets the buttons to match. The playback list tells whether a script is loaded;
 * active, paused and single_step tell whether the event loop may advance it. Play and step start
 * the script whose name choose_session stored, and playback_idle_step calls back here to pause
 * after a step. The rest builds the session list, with icons made from stored thumbnails of 16 or
 * 32 bits a pixel.
 */
#include "script/playback_controls.h"

#include <cstring>

#include "palette/palette_table.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "platform/files/file_manager.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/library.h"
#include "script/library_commands.h"
#include "script/palette_calls.h"
#include "script/playback.h"
#include "script/recording_sessions.h"
#include "ui/menu_requests.h"

namespace {

constexpr int16_t script_menu = 30;
constexpr int16_t sessions_popup = 12;
constexpr int16_t icon_side = 30;

playback_controls_state state;

void release_items() {
    for (session_list_item& item : state.items)
        if (item.icon) DisposeHandle(item.icon);
    state.items.clear();
}

void title_record_item(int16_t message) {
    Str255 text;
    GetIndString(text, 1, message);
    if (MenuHandle m = GetMHandle(script_menu)) SetItem(m, 1, text);
}

// A paused playback counts too, since its record stays in the list.
bool something_plays() { return playback().list != nullptr; }

// Resumes a paused or stepping playback as a plain run.
void run_on() {
    disable_all_menus();
    playback().paused = 0;
    playback().active = 1;
}

bool start_chosen(bool stepping) {
    playback().single_step = stepping ? 1 : 0;
    playback().paused = 0;
    return play_chosen_session();
}

// A 30 x 30 framed icon from a stored thumbnail; null when there is none.
Handle session_icon(int16_t number) {
    Handle t = thumbnail_to_32bit(read_library_thumbnail(number));
    if (!t) return nullptr;
    Rect r;
    quick_pic_bounds(t, &r);
    int64_t rows = int64_t(r.bottom) - r.top, columns = int64_t(r.right) - r.left;
    // The stored rectangle is untrusted: it must describe the pixels the block holds.
    if (rows <= 0 || columns <= 0 || r.top != 0 || r.left != 0 ||
        GetHandleSize(t) < quick_pic_header_bytes + rows * columns * 4) {
        DisposeHandle(t);
        return nullptr;
    }
    Handle icon = quick_pic_resize(t, icon_side, icon_side);
    // quick_pic_resize may give the same handle back; disposing it then would free the icon.
    if (icon != t) DisposeHandle(t);
    if (!icon) return nullptr;
    uint32_t* px = quick_pic_pixels(icon);
    // Zeroes the four edges in one pass: for i = 5 these are pixels 5 and 875 in the top and
    // bottom rows, and 150 and 179 at the ends of row 5.
    for (int i = 0; i < icon_side; ++i) {
        px[i] = px[(icon_side - 1) * icon_side + i] = 0;
        px[i * icon_side] = px[i * icon_side + icon_side - 1] = 0;
    }
    return icon;
}

}  // namespace

playback_controls_state& playback_controls() { return state; }

void reset_playback_controls_state() {
    release_items();
    state = playback_controls_state{};
}

bool script_recording() { return recording_sessions().recording_in_progress; }

void stop_button(bool pressed) {
    if (pressed) {
        recording_sessions_state& rec = recording_sessions();
        // A recording takes precedence: while one runs, stop ends it and leaves a playback alone.
        // Its fields are cleared before end_recording_session, so script_recording() is already
        // false during that call.
        if (rec.recording_in_progress) {
            script_session* s = rec.user_session;
            rec.user_session = nullptr;
            rec.recording_in_progress = false;
            if (s) end_recording_session(s);
            title_record_item(337);
            open_script_drawer(sessions_drawer);
            set_script_button(record_button_number, false, true);
        } else {
            stop_playback(true);
            reset_playback_controls();
        }
    }
    set_script_button(stop_button_number, false, true);
}

bool play_chosen_session() {
    // The script is looked up by name at each start, so no stored number can go stale when the
    // library changes. An empty or unknown name releases the button and returns false.
    int16_t n = state.chosen_name[0] ? find_library_script(state.chosen_name) : -1;
    if (n < 0 || !start_playback(n, playback_from_library)) {
        set_script_button(play_button_number, false, true);
        return false;
    }
    disable_all_menus();
    return true;
}

// Resumes a paused playback, does nothing while one runs, and otherwise starts the chosen script.
void play_button(bool pressed) {
    if (!pressed) return;
    if (playback().paused && something_plays()) {
        run_on();
        set_script_button(pause_button_number, false, true);
        return;
    }
    if (something_plays()) return;
    start_chosen(false);
}

void record_button(bool pressed) {
    if (!pressed) {
        // A recording ends only through stop: the button stays down while it runs.
        set_script_button(record_button_number, script_recording(), true);
        return;
    }
    if (script_recording()) return;
    script_session* s = start_recording_session(recording_sessions().record_initial_state != 0);
    if (!s) {
        set_script_button(record_button_number, false, true);
        return;
    }
    recording_sessions().user_session = s;
    recording_sessions().recording_in_progress = true;
    title_record_item(338);
    set_script_button(record_button_number, true, true);
}

void toggle_script_recording() {
    if (script_recording())
        stop_button(true);
    else
        record_button(true);
    adjust_menus();
}

// Pausing clears active, which halts playback_idle_step, but keeps the list so that run_on can
// continue at the next record. Releasing the button resumes; a press with nothing running pops it
// up again.
void pause_button(bool pressed) {
    playback_state& p = playback();
    if (!pressed) {
        if (p.paused && something_plays()) {
            run_on();
            set_script_button(play_button_number, true, true);
        }
        return;
    }
    if (p.active && something_plays()) {
        p.active = 0;
        p.paused = 1;
        p.single_step = 0;
        set_script_button(play_button_number, false, true);
        adjust_menus();
        return;
    }
    set_script_button(pause_button_number, false, true);
}

// Starts the chosen script when none is loaded, or else lets the current one run on. Either way
// the pause comes later, from playback_idle_step through pause_after_step.
void step_button(bool pressed) {
    if (!pressed) return;
    playback_state& p = playback();
    if (!something_plays()) {
        if (!start_chosen(true)) set_script_button(step_button_number, false, true);
        return;
    }
    run_on();
    p.single_step = 1;
    set_script_button(pause_button_number, false, true);
    set_script_button(play_button_number, false, true);
}

// Leaves the same state as a pressed pause button, so play, step or a release of pause can carry
// on from here.
void pause_after_step() {
    playback_state& p = playback();
    p.paused = 1;
    p.active = 0;
    p.single_step = 0;
    set_script_button(play_button_number, false, true);
    set_script_button(step_button_number, false, true);
    set_script_button(pause_button_number, true, true);
    adjust_menus();
}

void clear_step_and_pause() {
    playback().single_step = 0;
    playback().paused = 0;
    set_script_button(play_button_number, true, true);
    set_script_button(pause_button_number, false, true);
    set_script_button(step_button_number, false, true);
}

// Resets flags and buttons only; the playback records have to be ended by stop_playback first, or
// they stay in the list.
void reset_playback_controls() {
    playback_state& p = playback();
    p.active = 0;
    p.single_step = 0;
    p.paused = 0;
    set_script_button(play_button_number, false, true);
    set_script_button(pause_button_number, false, true);
    set_script_button(step_button_number, false, true);
    adjust_menus();
}

void choose_session(int index) {
    // A playback is stopped even when the index turns out to be invalid; the earlier choice then
    // stays.
    if (something_plays()) {
        stop_playback(true);
        reset_playback_controls();
    }
    if (index < 0 || size_t(index) >= state.items.size()) return;
    std::memcpy(state.chosen_name, state.items[size_t(index)].name, size_t(state.items[size_t(index)].name[0]) + 1);
}

bool playback_mouse_down(const EventRecord* event) {
    WindowPtr w = nullptr;
    if (FindWindow(event->where, &w) != inContent || !w) return false;
    for (palette_record* p : palette_list()) {
        // The first palette that owns the window decides: without the sessions drawer there, or
        // without a bound method, the click is reported as not handled.
        if (!p || p->window != w) continue;
        // The drawer open, or its state shown with the session controls over it.
        const bool open = p->open_drawer && p->open_drawer->number == sessions_drawer;
        const bool front = p->current && p->current->drawer && p->current->drawer->number == sessions_drawer;
        if (!open && !front) return false;
        auto click = palette_calls().sessions_mouse_down;
        return click && click(event);
    }
    return false;
}

void open_script_file_command() {
    if (something_plays()) {
        stop_playback(true);
        reset_playback_controls();
    }
    if (ask_and_open_script_library(true)) open_script_drawer(sessions_drawer);
}

void refresh_sessions_popup() { refresh_script_popup(sessions_popup); }

int sessions_list_items() {
    release_items();
    for (const library_script& s : list_library_scripts()) {
        session_list_item item;
        std::memcpy(item.name, s.name, size_t(s.name[0]) + 1);
        item.icon = session_icon(s.number);
        state.items.push_back(item);
    }
    return int(state.items.size());
}

// Takes the handle over: the result is either the same block or a new one, and the old one is
// disposed when it is converted or when memory for the new one runs out.
Handle thumbnail_to_32bit(Handle thumbnail) {
    if (!thumbnail) return nullptr;
    Size size = GetHandleSize(thumbnail);
    if (size < quick_pic_header_bytes) return thumbnail;
    Rect r;
    std::memcpy(&r, *thumbnail, sizeof r);
    int64_t rows = int64_t(r.bottom) - r.top, columns = int64_t(r.right) - r.left;
    int64_t pixels = rows > 0 && columns > 0 ? rows * columns : 0;
    Size body = size - quick_pic_header_bytes;
    // The depth is judged by size alone. For 30 x 30, which is 900 pixels, 3,600 bytes or more
    // count as 32-bit and go back unchanged, while 1,800 bytes are converted. An empty rectangle
    // needs 0 bytes and goes back unchanged as well.
    if (body >= pixels * 4) return thumbnail;
    // 16-bit pixels, 5 bits each of red, green and blue; a short block gives what it holds.
    Handle wide = NewHandle(Size(quick_pic_header_bytes + pixels * 4));
    if (!wide) {
        DisposeHandle(thumbnail);
        return nullptr;
    }
    std::memcpy(*wide, *thumbnail, quick_pic_header_bytes);
    const auto* in = reinterpret_cast<const uint8_t*>(*thumbnail + quick_pic_header_bytes);
    auto* out = reinterpret_cast<uint32_t*>(*wide + quick_pic_header_bytes);
    for (int64_t i = 0; i < pixels; ++i) {
        uint16_t v = 0;
        // A pixel past the end of a short block stays 0, which is black.
        if ((i + 1) * 2 <= body) std::memcpy(&v, in + i * 2, 2);
        // Spreads 5 bits over 8 with both ends exact: 0 gives 0, 16 gives 132, and 31 gives 1023
        // >> 2 = 255.
        auto widen = [](uint32_t c) { return (c * 33) >> 2; };
        out[i] = widen((v >> 10) & 31) << 16 | widen((v >> 5) & 31) << 8 | widen(v & 31);
    }
    DisposeHandle(thumbnail);
    return wide;
}
