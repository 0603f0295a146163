/*
 * Carries out the editing commands on the chosen script: making, choosing, copying, deleting and
 * pasting whole records, and changing single parameter values in place. Copy and delete walk the
 * rows and work on byte spans found by address and size. Paste and delete shift the rest of the
 * script through insert_script_bytes and delete_script_bytes, which need a writable paged session.
 * The clipboard lives in one shared state, whose used count also decides whether pasting is
 * offered. Row editing reads a field, runs a modal dialog on the value and writes it back, then
 * redraws the row. Commands end by refreshing buttons and menus through update_script_controls.
 */
#include "script/script_list_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/library.h"
#include "script/library_commands.h"
#include "script/palette_calls.h"
#include "script/paged_session.h"
#include "script/playback_controls.h"
#include "script/records.h"
#include "script/recording_sessions.h"
#include "script/script_file.h"
#include "script/script_list.h"
#include "script/script_list_window.h"
#include "script/session.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/name_dialog.h"

namespace {

// The clipboard handle holds capacity bytes, of which the first used are filled. Its failed flag
// sticks through a copy so that later appends do nothing, and held_back silences
// update_script_controls while rows are being deselected.
script_list_commands_state state;

constexpr uint32_t clipboard_step = 512;
// Largest single transfer when spans are moved: 70,000 bytes go as 32,000, 32,000 and 6,000.
constexpr uint32_t move_piece = 32000;
constexpr int16_t choose_title_message = 468;

// True when the background session is writing the chosen script. Its script number is signed while
// the chosen one is unsigned, hence the cast. The callers here ask it after checking chosen(), so
// the 65,535 marker does not reach the comparison from them.
bool chosen_is_recording() {
    const script_session* bg = sessions().background_session;
    return bg && bg->kind == session_kind_paged && bg->paged_file == paged_script_library() &&
           bg->script_number == int16_t(script_list().chosen_script);
}

bool chosen() { return script_list().chosen_script != no_chosen_script; }

void watch() {
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
}

void set_button(int16_t n, bool on) {
    if (on)
        enable_script_push_button(n, true);
    else
        disable_script_push_button(n, true);
}

uint32_t data_length(script_session* s) {
    auto* f = static_cast<script_file*>(s->paged_file);
    return f ? get_script_data_length(f, s->script_number) : 0;
}

// Reads [from, to) of the script; false when a move or a read fails.
bool read_span(script_session* s, uint32_t from, uint32_t to, std::vector<uint8_t>& out) {
    // The caller must have checked from <= to, since the difference is unsigned and would wrap. An
    // empty span reads nothing and succeeds. The resize can throw bad_alloc, which the insert and
    // delete routines catch before they have written anything.
    out.resize(to - from);
    for (uint32_t at = from; at < to;) {
        uint32_t piece = std::min(move_piece, to - at);
        // The position is set anew for every piece, so the read does not depend on where the
        // previous one left the session.
        if (!script_session_address(s, int32_t(at))) return false;
        if (!script_session_get_bytes(s, out.data() + (at - from), piece)) return false;
        at += piece;
    }
    return true;
}

// Positions the session once and then counts on consecutive puts following on from each other. A
// put that leaves the session closed counts as a failure, and earlier pieces stay written by then.
// With n of 0 it just moves the position.
bool write_span(script_session* s, uint32_t at, const uint8_t* bytes, uint32_t n) {
    if (!script_session_address(s, int32_t(at))) return false;
    for (uint32_t done = 0; done < n;) {
        uint32_t piece = std::min(move_piece, n - done);
        script_session_put_bytes(s, bytes + done, piece, false);
        if (s->flags & session_closed) return false;
        done += piece;
    }
    return true;
}

void append_to_clipboard(const uint8_t* bytes, uint32_t n) {
    if (state.failed) return;
    if (!state.clipboard) {
        state.failed = true;
        return;
    }
    // Grows while there is still one byte to spare, by at least clipboard_step. With capacity 512,
    // used 100 and n 2,000 the new size is the larger of 1,024 and 2,612, so one resize is enough
    // however large the piece is.
    if (state.capacity - state.used <= n) {
        uint32_t want = std::max(state.capacity + clipboard_step, state.used + n + clipboard_step);
        SetHandleSize(state.clipboard, Size(want));
        // SetHandleSize gives no result of its own, so MemError has to be asked straight after it.
        // On failure the capacity stays as it was and the flag makes the whole copy be dropped
        // later.
        if (MemError() != noErr) {
            state.failed = true;
            return;
        }
        state.capacity = want;
    }
    // The handle is dereferenced after the resize, because resizing may have moved the block.
    std::memcpy(*state.clipboard + state.used, bytes, n);
    state.used += n;
}

// Leaves the failed flag alone; copy_script_entries clears that itself before it starts a new
// clipboard.
void free_clipboard() {
    if (state.clipboard) DisposeHandle(state.clipboard);
    state.clipboard = nullptr;
    state.capacity = state.used = 0;
}

}  // namespace

script_list_commands_state& script_list_commands() { return state; }

void reset_script_list_commands() {
    // The handle must go before the state is overwritten, or its only reference would be lost.
    free_clipboard();
    state = script_list_commands_state{};
}

// Pass rebuild when rows or their selection may have changed; without it the view is left as it is
// and just the buttons and menus follow the state. Cutting and clearing are withheld while the
// chosen script is being recorded, whereas copying needs no more than a selection.
void update_script_controls(bool rebuild) {
    if (state.held_back) return;
    if (rebuild) refresh_script_list_view();
    if (!chosen()) {
        for (int16_t b : {list_cut_button, list_copy_button, list_paste_button, list_clear_button, list_deselect_button})
            disable_script_push_button(b, true);
        enable_script_push_button(list_choose_button, true);
    } else {
        disable_script_push_button(list_choose_button, true);
        enable_script_push_button(list_deselect_button, true);
        bool selection = get_script_list_selection(nullptr, nullptr, nullptr);
        set_button(list_copy_button, selection);
        set_button(list_cut_button, selection && !chosen_is_recording());
        set_button(list_clear_button, selection && !chosen_is_recording());
        set_button(list_paste_button, state.used > 0);
    }
    adjust_menus();
}

// Follows the same conditions as the buttons: items 5 and 8 need a selection in a script that is
// not being recorded, 6 and 11 need just a selection, and 7 needs a filled clipboard. With no
// script chosen, item 2 alone of those handled here is enabled.
void adjust_script_list_menu() {
    MenuHandle m = GetMHandle(31);
    if (!m) return;
    auto set = [m](int16_t item, bool on) {
        if (on)
            EnableItem(m, item);
        else
            DisableItem(m, item);
    };
    if (!chosen()) {
        set(2, true);
        for (int16_t item : {3, 5, 6, 7, 8, 10, 11}) set(item, false);
        return;
    }
    set(2, false);
    set(3, true);
    set(10, true);
    bool selection = get_script_list_selection(nullptr, nullptr, nullptr);
    set(6, selection);
    set(11, selection);
    set(5, selection && !chosen_is_recording());
    set(8, selection && !chosen_is_recording());
    set(7, state.used > 0);
}

// Creates the script first and names it afterwards, so cancelling the name dialog has to delete
// the new chunks before the session is disposed. The new script becomes the chosen one once its
// name and header are written.
void do_new_script() {
    script_file* f = paged_script_library();
    if (!f) {
        SysBeep(1);
        return;
    }
    script_session* s = new_script_session(uint16_t(script_library().kind), 1);
    if (!s) {
        message_alert(11);
        return;
    }
    session_finish(s);
    Str255 initial, name;
    GetIndString(initial, 1, 6);
    for (;;) {
        if (!ask_short_name(58, initial, name)) {
            delete_session_chunks(s);
            dispose_script_session(s);
            return;
        }
        int16_t old = find_script_by_name(f, name);
        // A name is free when nobody has it or when the search finds the new script itself.
        // Otherwise the user is asked whether to replace the older script.
        if (old < 0 || old == s->script_number) break;
        ParamText(name, nullptr, nullptr, nullptr);
        if (stop_alert_centered(83) == 1) {
            delete_library_script(name);
            break;
        }
        // Refusing to replace goes round again with the typed name as the starting text, so it can
        // be altered instead of retyped. The copy takes the length byte plus the characters.
        std::memcpy(initial, name, size_t(name[0]) + 1);
    }
    set_script_name(f, s->script_number, name);
    store_blank_thumbnail(s, name);
    write_script_file_header(f);
    script_list().chosen_script = uint16_t(s->script_number);
    script_list().limit = 0;
    open_script_drawer(sessions_drawer);
    update_script_controls(true);
    dispose_script_session(s);
}

void deselect_script() {
    script_list().chosen_script = no_chosen_script;
    update_script_controls(true);
}

// Clears the selection of all listed rows and then rebuilds the view. A stopped walk gives no
// usable row count, so nothing is touched in that case.
void refresh_script_list() {
    int32_t rows = count_script_list_rows();
    if (rows == list_walk_stopped) return;
    // Update calls made while the rows are being deselected return at once; a single rebuild
    // follows when the flag is down again.
    state.held_back = true;
    deselect_script_list_rows(rows);
    state.held_back = false;
    update_script_controls(true);
}

void do_choose_script() {
    uint16_t pick = script_library_dialog(choose_title_message);
    if (pick == no_chosen_script) return;
    script_file* f = paged_script_library();
    script_session* bg = sessions().background_session;
    if (f && bg && bg->kind == session_kind_paged && bg->paged_file == f && bg->script_number == int16_t(pick)) {
        // A script under recording has its current page flushed and its present length taken as
        // the limit, so walks stop there even if the recording goes on adding to it. Another
        // script gets a limit of 0.
        script_session_flush_page(bg);
        script_list().limit = int32_t(get_script_data_length(f, int16_t(pick)));
    } else {
        script_list().limit = 0;
    }
    script_list().chosen_script = pick;
    // A walk that stops early here means the script cannot be listed, so the choice is undone. A
    // count of 0 is accepted, which lets an empty script stay chosen.
    if (count_script_list_rows() == list_walk_stopped) {
        deselect_script();
        return;
    }
    refresh_script_list();
}

// Gathers the selected records into a fresh clipboard during a read-only walk. Appending and
// reading errors both end in the failed flag, and the partial clipboard is then thrown away. With
// nothing selected the handle ends up empty, and used stays 0, which keeps pasting disabled.
void copy_script_entries() {
    if (!chosen()) return;
    free_clipboard();
    state.failed = false;
    state.clipboard = NewHandle(Size(clipboard_step));
    state.capacity = state.clipboard ? clipboard_step : 0;
    if (!state.clipboard) state.failed = true;
    struct run { bool started = false; uint32_t end = 0; } r;
    walk_script_list(
        int16_t(script_list().chosen_script),
        [](const param_descriptor& d, int, void* c) {
            auto* r = static_cast<run*>(c);
            // Only rows of kinds 0 and 18 with flag 2 are taken; parameter rows lie inside a
            // record's bytes and would be copied twice.
            if ((d.kind != 0 && d.kind != 18) || !(d.flags & 2)) return true;
            // The clipboard holds one unbroken span. After a row at 100 of size 40 the next must
            // start at 140; a selected row at 180 brings the alert and is left out, while the walk
            // carries on.
            if (r->started && d.address != r->end) {
                text_alert("...");
                return true;
            }
            r->started = true;
            r->end = d.address + d.size;
            script_session* s = script_list().session;
            // The visitor borrows the walk's own session, so its position is saved here and put
            // back below, after a failed read too. Without that the walk would continue from the
            // end of the copied bytes.
            uint32_t stood = session_get_address(s);
            uint8_t piece[256];
            for (uint32_t at = d.address; at < d.address + d.size;) {
                uint32_t n = std::min<uint32_t>(256, d.address + d.size - at);
                if (!script_session_address(s, int32_t(at)) || !script_session_get_bytes(s, piece, n)) {
                    script_list_commands().failed = true;
                    break;
                }
                append_to_clipboard(piece, n);
                at += n;
            }
            session_address(s, stood);
            return true;
        },
        &r, 1, false);
    if (state.failed) {
        SysBeep(1);
        free_clipboard();
        return;
    }
    // Trims the spare room, leaving capacity equal to used.
    SetHandleSize(state.clipboard, Size(state.used));
    state.capacity = state.used;
}

// Removes one run of adjoining selected records per round and walks again, because each deletion
// shifts the addresses behind it. With [100,180) and [220,260) selected, round one removes 80
// bytes and round two finds the second run at [140,180). The round count bounds the loop.
void delete_script_entries() {
    for (int round = 0; chosen() && round < 65536; ++round) {
        struct run { bool found = false, done = false; uint32_t start = 0, end = 0; } r;
        walk_script_list(
            int16_t(script_list().chosen_script),
            [](const param_descriptor& d, int, void* c) {
                auto* r = static_cast<run*>(c);
                if (d.kind != 0 && d.kind != 18) return true;
                if (d.flags & 2) {
                    if (!r->found) r->start = d.address;
                    r->found = true;
                    // A closed group goes whole, as copying takes it.
                    r->end = d.address + d.size;
                } else if (r->found) {
                    // The first unselected record after the run ends the walk. Parameter rows
                    // returned earlier, so they do not break a run.
                    script_list().stop = true;
                }
                return true;
            },
            &r, 1, true);
        if (!r.found || r.end <= r.start) return;
        script_session* s = open_chosen_script(true);
        if (!s) return;
        bool moved = delete_script_bytes(s, r.start, r.end - r.start);
        close_list_session(s);
        // A failed deletion must end the loop, since another round would find the same run again.
        if (!moved) return;
    }
}

void do_cut_script_entries() {
    if (!chosen() || !get_script_list_selection(nullptr, nullptr, nullptr)) return;
    watch();
    copy_script_entries();
    delete_script_entries();
    update_script_controls(true);
}

void do_copy_script_entries() {
    if (!get_script_list_selection(nullptr, nullptr, nullptr)) return;
    watch();
    copy_script_entries();
    // Copying changes no script bytes, so the rows need no rebuild; the buttons are refreshed
    // because the clipboard may have become filled or empty.
    update_script_controls(false);
}

void do_clear_script_entries() {
    if (!chosen()) return;
    watch();
    delete_script_entries();
    update_script_controls(true);
}

// Inserts the clipboard in front of the single selected record. An empty script has no row to
// select, so there the bytes go in at address 0; otherwise a selection of none or several rows
// does nothing.
void do_paste_script_entries() {
    if (!chosen() || !state.clipboard || state.used == 0) return;
    watch();
    script_session* probe = open_chosen_script(false);
    if (!probe) return;
    uint32_t length = data_length(probe);
    close_list_session(probe);
    uint32_t address = 0;
    if (length > 0) {
        int count = 0;
        if (!get_script_list_selection(&count, nullptr, &address) || count != 1) return;
    }
    // The address was fetched above because this clears the selection it came from.
    deselect_script_list_rows(count_script_list_rows());
    script_session* s = open_chosen_script(true);
    if (!s) return;
    // Locked because a bare pointer into the block is handed on, and the block must not move while
    // the insertion runs.
    HLock(state.clipboard);
    insert_script_bytes(s, address, *state.clipboard, state.used);
    HUnlock(state.clipboard);
    close_list_session(s);
    update_script_controls(true);
}

bool delete_script_bytes(script_session* s, uint32_t a, uint32_t n) {
    if (n == 0) return true;
    if (!s || s->kind != session_kind_paged || !(s->flags & session_writable)) return false;
    uint32_t length = data_length(s);
    // Written as a subtraction so that a + n cannot overflow; the first test guarantees that
    // length - a does not wrap.
    if (a > length || n > length - a) return false;
    // The tail is read whole before anything moves, so a failed read changes nothing.
    std::vector<uint8_t> tail;
    try {
        if (!read_span(s, a + n, length, tail)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Closes the gap by writing the tail over it. With length 100, a 20 and n 30, the 50 bytes
    // from 50 on land at 20 and the script is cut at 70. The session is left at a.
    if (!write_span(s, a, tail.data(), uint32_t(tail.size()))) return false;
    if (!script_session_address(s, int32_t(length - n))) return false;
    script_session_truncate(s);
    return script_session_address(s, int32_t(a));
}

bool insert_script_bytes(script_session* s, uint32_t a, const void* bytes, uint32_t n) {
    if (n == 0) return true;
    if (!s || s->kind != session_kind_paged || !(s->flags & session_writable) || !bytes) return false;
    uint32_t length = data_length(s);
    // Keeps the new length within a signed 32-bit address, as positions are passed on as int32_t.
    if (a > length || n > 0x7FFFFFFFu - length) return false;
    std::vector<uint8_t> tail;
    try {
        if (!read_span(s, a, length, tail)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The tail is already in memory, so the new bytes may overwrite its old place. With length
    // 100, a 20 and n 30, 80 bytes are held, 30 are written at 20, and the tail follows at 50,
    // ending at 130.
    if (!write_span(s, a, static_cast<const uint8_t*>(bytes), n)) return false;
    return write_span(s, a + n, tail.data(), uint32_t(tail.size()));
}

// ---- Field editors ------------------------------------------------------------------------

namespace {

void number_text(const char* format, double v, Str255 out) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    c_to_pstring(text, out);
}

std::string item_string(DialogPtr d, int16_t item) {
    Str255 t;
    get_item_text(d, item, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// Parses a whole decimal integer; false for anything else.
bool parse_integer(const std::string& s, int64_t* out) {
    // Twenty characters are enough for the lowest 64-bit value with its sign. Text left over after
    // the number makes the parse fail.
    if (s.empty() || s.size() > 20) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (!end || *end != 0) return false;
    *out = v;
    return true;
}

bool parse_real(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (!end || *end != 0) return false;
    *out = v;
    return true;
}

// Dialog 312 shows the bounds through ParamText, which must be set before the dialog is made. The
// label goes in item 4, except in the colour dialog 313, where items 3 to 5 hold the three parts
// and the label is item 6.
DialogPtr open_editor(int16_t id, const param_descriptor& d, const char* lower, const char* upper) {
    if (id == 312 && lower && upper) {
        Str255 lo, hi;
        c_to_pstring(lower, lo);
        c_to_pstring(upper, hi);
        ParamText(lo, hi, nullptr, nullptr);
    }
    DialogPtr dlg = get_new_dialog_centered(id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!dlg) {
        message_alert(11);
        return nullptr;
    }
    set_item_text(dlg, id == 313 ? 6 : 4, d.label);
    return dlg;
}

// Runs a number editor until OK with an accepted text or Cancel.
template <typename Accept>
bool run_editor(DialogPtr dlg, int16_t text_item, Accept accept) {
    // The accept callback reads the dialog's text, checks it and stores the value itself. When it
    // refuses, a beep sounds and the dialog stays open with the text untouched. The dialog is
    // disposed of here on both ways out, so callers must not use it afterwards.
    SelIText(dlg, text_item, 0, 32767);
    InitCursor();
    ShowWindow(dlg);
    outline_default_button(dlg);
    bool ok = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == 1) {
            if (accept()) {
                ok = true;
                break;
            }
            SysBeep(1);
            continue;
        }
        if (hit == 2 || hit <= 0) break;
    }
    DisposeDialog(dlg);
    return ok;
}

// Serves both integer widths by working in 64 bits. The bounds choose the dialog: 312 when upper
// is above lower, otherwise 311 without bounds text. Whether they are enforced is a separate
// matter, decided by limited.
template <typename T>
bool edit_integer(const param_descriptor& d, T* value, int64_t lower, int64_t upper, bool limited) {
    const bool ranged = upper > lower;
    std::string lo = std::to_string(lower), hi = std::to_string(upper);
    DialogPtr dlg = open_editor(ranged ? 312 : 311, d, lo.c_str(), hi.c_str());
    if (!dlg) return false;
    Str255 shown;
    c_to_pstring(std::to_string(int64_t(*value)).c_str(), shown);
    set_item_text(dlg, 3, shown);
    return run_editor(dlg, 3, [&] {
        int64_t v = 0;
        if (!parse_integer(item_string(dlg, 3), &v)) return false;
        if (limited && (v < lower || v > upper)) return false;
        *value = T(v);
        return true;
    });
}

// Value and bounds are in stored units and are divided by scale for display; the typed number is
// multiplied back before the range check. With a scale of 65,536, a stored 98,304 shows as
// 1.500000.
bool edit_real(const param_descriptor& d, double* value, double lower, double upper, double scale) {
    const bool ranged = upper > lower;
    Str255 lo, hi, shown;
    number_text("%f", lower / scale, lo);
    number_text("%f", upper / scale, hi);
    std::string los(reinterpret_cast<const char*>(lo + 1), lo[0]), his(reinterpret_cast<const char*>(hi + 1), hi[0]);
    DialogPtr dlg = open_editor(ranged ? 312 : 311, d, los.c_str(), his.c_str());
    if (!dlg) return false;
    number_text("%f", *value / scale, shown);
    set_item_text(dlg, 3, shown);
    return run_editor(dlg, 3, [&] {
        double v = 0;
        if (!parse_real(item_string(dlg, 3), &v)) return false;
        double stored = v * scale;
        if (stored < lower || stored > upper) return false;
        *value = stored;
        return true;
    });
}

}  // namespace

// Runs its own loop, as a click on the box has to toggle it while the dialog stays up. The value
// changes on OK alone and becomes 0 or 1, whatever nonzero number was there before.
bool edit_check_param(const param_descriptor& d, uint32_t* value) {
    DialogPtr dlg = open_editor(310, d, nullptr, nullptr);
    if (!dlg) return false;
    auto box = reinterpret_cast<ControlHandle>(dialog_item_handle(dlg, 3));
    if (box) SetCtlValue(box, *value ? 1 : 0);
    InitCursor();
    ShowWindow(dlg);
    outline_default_button(dlg);
    bool ok = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == 3 && box) SetCtlValue(box, GetCtlValue(box) ? 0 : 1);
        if (hit == 1) {
            *value = box && GetCtlValue(box) ? 1 : 0;
            ok = true;
            break;
        }
        if (hit == 2 || hit <= 0) break;
    }
    DisposeDialog(dlg);
    return ok;
}

bool edit_int16_param(const param_descriptor& d, int16_t* value, int32_t lower, int32_t upper, bool limited) {
    return edit_integer(d, value, lower, upper, limited);
}

bool edit_int32_param(const param_descriptor& d, int32_t* value, int32_t lower, int32_t upper) {
    return edit_integer(d, value, lower, upper, true);
}

bool edit_fixed_param(const param_descriptor& d, int32_t* value, int32_t lower, int32_t upper) {
    double v = *value;
    if (!edit_real(d, &v, lower, upper, 65536.0)) return false;
    *value = int32_t(v + 0.5);
    return true;
}

bool edit_fract_param(const param_descriptor& d, int32_t* value, int32_t lower, int32_t upper) {
    double v = *value;
    // The scale is 2 to the 30th, so a typed 0.5 is checked against the bounds as 536,870,912.
    if (!edit_real(d, &v, lower, upper, 65536.0 * 16384.0)) return false;
    *value = int32_t(v + 0.5);
    return true;
}

bool edit_float_param(const param_descriptor& d, float* value, double lower, double upper) {
    double v = *value;
    if (!edit_real(d, &v, lower, upper, 1.0)) return false;
    *value = float(v);
    return true;
}

bool edit_double_param(const param_descriptor& d, double* value, double lower, double upper) {
    return edit_real(d, value, lower, upper, 1.0);
}

bool edit_color_param(const param_descriptor& d, uint32_t* value) {
    DialogPtr dlg = open_editor(313, d, nullptr, nullptr);
    if (!dlg) return false;
    // Splits the packed value into three bytes, highest first: 0x336699 shows as 51, 102 and 153.
    // The accept step packs them again once all three parse and lie within 0 to 255, so a bad part
    // leaves the colour unchanged.
    const uint32_t parts[3] = {(*value >> 16) & 255, (*value >> 8) & 255, *value & 255};
    for (int i = 0; i < 3; ++i) {
        Str255 t;
        c_to_pstring(std::to_string(parts[i]).c_str(), t);
        set_item_text(dlg, int16_t(3 + i), t);
    }
    return run_editor(dlg, 3, [&] {
        uint32_t c[3];
        for (int i = 0; i < 3; ++i) {
            int64_t v = 0;
            if (!parse_integer(item_string(dlg, int16_t(3 + i)), &v) || v < 0 || v > 255) return false;
            c[i] = uint32_t(v);
        }
        *value = c[0] << 16 | c[1] << 8 | c[2];
        return true;
    });
}

// The buffer serves as input and output and must have room for a full Str255, as up to 256 bytes
// are copied back.
bool edit_string_param(const param_descriptor& d, unsigned char* value) {
    DialogPtr dlg = open_editor(314, d, nullptr, nullptr);
    if (!dlg) return false;
    set_item_text(dlg, 3, value);
    return run_editor(dlg, 3, [&] {
        Str255 t;
        get_item_text(dlg, 3, t);
        std::memcpy(value, t, size_t(t[0]) + 1);
        return true;
    });
}

// Edits the parameter in place under a writable session. Kinds 0, 17 and 18 have no editor here
// and are refused before anything is opened. Past that point the cases leave by break, so that the
// session is closed and the row redrawn even after a cancel or failure.
bool edit_script_list_row(int row, const param_descriptor& d) {
    if (d.kind == 0 || d.kind == 17 || d.kind == 18 || d.kind > 16) return false;
    script_session* s = open_chosen_script(true);
    if (!s) return false;
    bool written = false;
    // Reads stored_size bytes at the field and decodes them by type; write_at encodes with the
    // same type, so a case must pass both the same size and type code.
    auto read_at = [&](void* out, uint16_t n, int16_t type) {
        return session_address(s, d.address) && script_session_address(s, int32_t(d.address)) &&
               [&] {
                   std::vector<uint8_t> raw(stored_size(n, type));
                   if (!script_session_get_bytes(s, raw.data(), uint32_t(raw.size()))) return false;
                   return decode_field(raw.data(), n, type, out);
               }();
    };
    auto write_at = [&](const void* in, uint16_t n, int16_t type) {
        std::vector<uint8_t> raw(stored_size(n, type));
        if (!encode_field(in, n, type, raw.data())) return false;
        if (!script_session_address(s, int32_t(d.address))) return false;
        script_session_put_bytes(s, raw.data(), uint32_t(raw.size()), false);
        return !(s->flags & session_closed);
    };
    switch (d.kind) {
    case 1: {
        uint8_t v = 0;
        uint32_t w = 0;
        // The comma expression widens the value just read before the editor sees it, and a failed
        // read skips the dialog.
        if (read_at(&v, 1, bo_raw) && (w = v, edit_check_param(d, &w))) {
            v = uint8_t(w);
            written = write_at(&v, 1, bo_raw);
        }
        break;
    }
    case 2: {
        uint16_t v = 0;
        uint32_t w = 0;
        if (read_at(&v, 2, bo_short) && (w = v, edit_check_param(d, &w))) {
            v = uint16_t(w);
            written = write_at(&v, 2, bo_short);
        }
        break;
    }
    case 3: case 4: case 5: case 8: {
        int16_t v = 0;
        int32_t lower = d.kind == 4 ? 1 : int16_t(d.first), upper = int16_t(d.second);
        // For kinds 3, 5 and 8 the bounds count only when upper is above lower, so 0 and 0 leave
        // the number unlimited. Kind 4 is always limited, from 1 up to d.second.
        bool limited = d.kind == 4 || upper > lower;
        if (d.kind == 4) upper = d.second;
        if (read_at(&v, 2, bo_short) && edit_int16_param(d, &v, lower, upper, limited))
            written = write_at(&v, 2, bo_short);
        break;
    }
    case 6: case 10: {
        int32_t v = 0;
        if (read_at(&v, 4, bo_fixed) && edit_fixed_param(d, &v, int32_t(d.lower), int32_t(d.upper)))
            written = write_at(&v, 4, bo_fixed);
        break;
    }
    case 11: {
        int32_t v = 0;
        if (read_at(&v, 4, bo_long) && edit_int32_param(d, &v, int32_t(d.lower), int32_t(d.upper)))
            written = write_at(&v, 4, bo_long);
        break;
    }
    case 12: {
        int32_t v = 0;
        if (read_at(&v, 4, bo_long) && edit_fract_param(d, &v, int32_t(d.lower), int32_t(d.upper)))
            written = write_at(&v, 4, bo_long);
        break;
    }
    case 9: case 13: {
        float v = 0;
        if (read_at(&v, 4, bo_float) && edit_float_param(d, &v, d.lower_double, d.upper_double))
            written = write_at(&v, 4, bo_float);
        break;
    }
    case 7: case 14: {
        double v = 0;
        if (read_at(&v, 8, bo_double) && edit_double_param(d, &v, d.lower_double, d.upper_double))
            written = write_at(&v, 8, bo_double);
        break;
    }
    case 15: {
        uint32_t v = 0;
        if (read_at(&v, 4, bo_long) && edit_color_param(d, &v)) written = write_at(&v, 4, bo_long);
        break;
    }
    case 16: {
        // The field is a length-prefixed string padded to an even size; an untrusted length
        // byte is cut to the field.
        uint32_t old_size = d.size;
        if (old_size < 2 || old_size > 256) break;
        std::vector<uint8_t> raw(old_size);
        if (!script_session_address(s, int32_t(d.address)) || !script_session_get_bytes(s, raw.data(), old_size)) break;
        Str255 text;
        text[0] = uint8_t(std::min<uint32_t>(raw[0], old_size - 1));
        std::memcpy(text + 1, raw.data() + 1, text[0]);
        if (!edit_string_param(d, text)) break;
        // Length byte plus text, rounded up to even: 4 characters take 6 bytes, 5 also take 6, and
        // an empty string takes 2.
        uint32_t new_size = (1u + text[0] + 1u) & ~1u;
        int32_t delta = int32_t(new_size) - int32_t(old_size);
        // A changed size shifts whatever follows the field, and the record header's length must
        // change by the same amount. The header is read before the move and written after it at
        // the same address, which relies on it lying ahead of the field.
        if (delta != 0) {
            uint32_t record = script_list_record_address(row);
            script_record_header h;
            if (!script_session_address(s, int32_t(record)) || session_get_bytes(s, &h, 8, bo_header) != 0) break;
            // The inserted bytes are mere room; the whole field is written over them below.
            std::vector<uint8_t> pad(size_t(std::max(delta, 0)), 0);
            bool moved = delta > 0 ? insert_script_bytes(s, d.address, pad.data(), uint32_t(delta))
                                   : delete_script_bytes(s, d.address, uint32_t(-delta));
            if (!moved) break;
            h.length = uint32_t(int64_t(h.length) + delta);
            if (!script_session_address(s, int32_t(record))) break;
            session_put_bytes(s, &h, 8, bo_header);
        }
        // Zero-filled, so the padding byte after an even-length text is 0.
        std::vector<uint8_t> out(new_size, 0);
        out[0] = text[0];
        std::memcpy(out.data() + 1, text + 1, text[0]);
        if (!script_session_address(s, int32_t(d.address))) break;
        script_session_put_bytes(s, out.data(), new_size, false);
        written = !(s->flags & session_closed);
        break;
    }
    default:
        break;
    }
    close_list_session(s);
    redraw_script_list_row(row, count_script_list_rows(), d);
    return written;
}
