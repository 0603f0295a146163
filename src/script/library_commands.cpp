/*
 * Runs the modal dialogs through which the current script library is browsed and changed, and
 * starts playback of a script picked in the dialog, matched by a typed key or found in a newly
 * opened library. One showing of the scripts dialog fills a list from the library and deletes or
 * inspects scripts inside its own loop. Switching library, importing and exporting wait until that
 * dialog is disposed, and the first two can then ask for another showing. The dialog, list and
 * scroll bar are shared with the filter and drawing callbacks through one file-level view, which
 * is blank between showings.
 */
#include "script/library_commands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/lists.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/core/rects.h"
#include "platform/events/events.h"
#include "platform/files/file_manager.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/time/date_time.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "materials/library_files.h"
#include "materials/library_kinds.h"
#include "script/chunks.h"
#include "script/header_commands.h"
#include "script/library.h"
#include "script/neighbours.h"
#include "script/palette_calls.h"
#include "script/playback.h"
#include "script/playback_controls.h"
#include "script/records.h"
#include "script/recording_sessions.h"
#include "script/script_file.h"
#include "script/session.h"
#include "script/text_print.h"
#include "script/text_reader.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/name_dialog.h"
#include "ui/text_files.h"

namespace {

// The value -1 takes in 16 unsigned bits. Callers compare with it before they convert the result
// to a signed script number.
constexpr uint16_t none_chosen = 0xFFFF;
constexpr int16_t scripts_dialog_id = 57;
constexpr int16_t name_dialog_id = 58;
constexpr int16_t replace_alert_id = 83;
constexpr int16_t info_dialog_id = 84;
constexpr int16_t options_dialog_id = 135;
constexpr int16_t running_session_list = 533;
// Ticks run at about sixty a second, so this is roughly two seconds.
constexpr uint32_t key_wait_ticks = 120;
constexpr int32_t empty_script_file_bytes = 1000;
// Tested for paged libraries alone, since resource-file rows carry flags of 0.
constexpr uint16_t script_being_written = 0x100;

// The callbacks get no context argument, so they find the list and its bar here. It has to be
// filled before the dialog is first drawn and cleared once the list is disposed.
scripts_dialog_view view;

// One row of the scripts dialog.
struct dialog_row {
    std::string shown;   // the listed name
    int16_t number = 0;  // the script number
    // Kept apart from the shown text because the information command looks a script up by name,
    // while the row of the running session lists a substitute text.
    Str255 name = {0};   // its own name
    uint16_t flags = 0;
};

// Characters compared as signed bytes; a prefix sorts first.
bool signed_byte_less(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The sign matters for characters above 127: byte 0x8E counts as -114 and so sorts before
        // 'A', which is 65.
        auto x = int8_t(a[i]), y = int8_t(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Gives the script number the background session is writing, provided it writes to the paged file
// that is now the library. A session may still be writing to a library the user has since left,
// and its number would then mark an unrelated script here.
int16_t background_slot() {
    const script_session* s = sessions().background_session;
    if (!s || s->kind != session_kind_paged || !paged_script_library()) return -1;
    if (s->paged_file != paged_script_library()) return -1;
    return s->script_number;
}

std::vector<dialog_row> dialog_rows() {
    std::vector<dialog_row> rows;
    int16_t running = background_slot();
    for (const library_script& s : list_library_scripts()) {
        dialog_row r;
        r.number = s.number;
        r.flags = s.flags;
        // The first byte is the length, so length plus one bytes make up the whole string: "abc"
        // copies four.
        std::memcpy(r.name, s.name, size_t(s.name[0]) + 1);
        Str255 shown;
        if (s.number == running)
            GetIndString(shown, running_session_list, 1);
        else
            std::memcpy(shown, s.name, size_t(s.name[0]) + 1);
        r.shown.assign(reinterpret_cast<const char*>(shown + 1), shown[0]);
        rows.push_back(r);
    }
    // Sorted by the shown text, so the running session stands where its substitute text falls. The
    // stable sort keeps scripts with equal names in library order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const dialog_row& a, const dialog_row& b) { return signed_byte_less(a.shown, b.shown); });
    return rows;
}

// Highlight value 255 dims a control and 0 makes it active. The handle is treated as a control, so
// the item must be one; an item without a handle is passed over.
void set_enabled(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) HiliteControl(reinterpret_cast<ControlHandle>(h), on ? 0 : 255);
}

// Writes the decimal digits behind a length byte: 1234 becomes 4 followed by '1234'. A 32-bit size
// has at most ten digits, so it fits.
void size_text(uint32_t size, Str255 out) {
    std::string s = std::to_string(size);
    out[0] = uint8_t(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

// The scroll bar right of the cells: its maximum the last top row, its value the top row,
// dimmed while every row shows.
void update_scroll_bar() {
    if (!view.bar) return;
    // With 30 rows and 10 visible the last top row is 20. With 8 rows the difference is negative,
    // so it becomes 0 and the bar is dimmed.
    const int16_t last_top = int16_t(std::max(0, LCountRows(view.list) - LVisibleRows(view.list)));
    // The maximum is set before the value because a control's value is held within its range, and
    // an old, smaller maximum would cut a larger top row short.
    SetCtlMax(view.bar, last_top);
    SetCtlValue(view.bar, view.list->top_row);
    HiliteControl(view.bar, last_top == 0 ? 255 : 0);
}

void draw_list_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    // A negative inset grows the box by a pixel on each side, so the frame is drawn around the
    // cells and the bar instead of over them.
    InsetRect(&box, -1, -1);
    FrameRect(&box);
    LUpdate(view.list);
    update_scroll_bar();
    if (view.bar) Draw1Control(view.bar);
}

void redraw_list() {
    LUpdate(view.list);
    update_scroll_bar();
}

// Rows to move on each call of scroll_action. It is passed this way because a control's action
// procedure receives just the control and the part.
int16_t scroll_step = 0;

// TrackControl calls this repeatedly while the button is held; part 0 means the pointer has left
// the part first pressed, so scrolling pauses. LScroll takes a distance, hence the subtraction of
// the current top row. The bar is then set from the list, so the next call starts from where the
// list really stands.
void scroll_action(ControlHandle c, int16_t part) {
    if (part == 0) return;
    LScroll(int16_t(GetCtlValue(c) + scroll_step - view.list->top_row), view.list);
    update_scroll_bar();
}

// The arrows step a row, the areas beside the thumb a page of rows; the thumb is read once it
// is let go. False when the point misses the bar.
bool scroll_click(Point local) {
    ControlHandle c = view.bar;
    // A page is one row less than what shows, so a row stays in sight as a landmark: 10 visible
    // rows move by 9. It never falls below 1, even in a tiny list.
    const int16_t page = int16_t(std::max(1, LVisibleRows(view.list) - 1));
    // Without a bar the part counts as 0, which takes the default branch and reports a miss.
    switch (c ? TestControl(c, local) : 0) {
    case inUpButton: scroll_step = -1; break;
    case inDownButton: scroll_step = 1; break;
    case inPageUp: scroll_step = int16_t(-page); break;
    case inPageDown: scroll_step = page; break;
    case inThumb:
        // No action procedure is given, so the list stays still during the drag. Afterwards a bar
        // value of 12 with top row 4 scrolls by 8 rows.
        TrackControl(c, local, nullptr);
        LScroll(int16_t(GetCtlValue(c) - view.list->top_row), view.list);
        update_scroll_bar();
        return true;
    default: return false;
    }
    TrackControl(c, local, scroll_action);
    return true;
}

// Returning true ends the current ModalDialog call with the item set here; false leaves the event
// to the dialog's usual handling. List and scroll bar clicks are reported as item 6, which makes
// the loop look at the selection again, and a double click as item 20, which the loop treats like
// item 1.
Boolean scripts_filter(DialogPtr d, EventRecord* e, int16_t* item) {
    if (e->what == activateEvt) {
        LActivate((e->modifiers & activeFlag) != 0, view.list);
        return false;
    }
    if (e->what == mouseDown && view.list) {
        // The event gives screen coordinates, and GlobalToLocal converts by the current port, so
        // the dialog is made current for the conversion and the previous port restored.
        Point local = e->where;
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(d);
        GlobalToLocal(&local);
        SetPort(saved);
        const Rect& r = view.list->rView;
        SetPort(d);
        // Tracking the bar also draws and scrolls, so the dialog has to be the current port
        // throughout.
        const bool on_bar = scroll_click(local);
        SetPort(saved);
        if (on_bar) {
            *item = 6;
            return true;
        }
        if (local.v >= r.top && local.v < r.bottom && local.h >= r.left && local.h < r.right) {
            // LClick changes the selection itself and returns true for a double click.
            if (LClick(local, e->modifiers, view.list)) {
                *item = 20;
            } else {
                *item = 6;
            }
            return true;
        }
        return false;
    }
    if (e->what == keyDown || e->what == autoKey) {
        uint8_t ch = uint8_t(e->message & charCodeMask);
        // Return is 13 and Enter is 3; both act as item 1.
        if (ch == 13 || ch == 3) {
            *item = 1;
            return true;
        }
        // The arrow keys move the choice and keep it in view.
        if ((ch == 30 || ch == 31) && view.list && LCountRows(view.list) > 0) {
            int16_t row = view.list->selected;
            // With nothing selected, either arrow picks row 0. Otherwise the choice moves by one
            // and stops at the ends: in a list of 3 rows, down from row 2 stays at 2.
            row = row < 0 ? 0 : int16_t(std::clamp<int>(row + (ch == 30 ? -1 : 1), 0, LCountRows(view.list) - 1));
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPort(d);
            LSetSelect(true, row, view.list);
            LAutoScroll(view.list);
            redraw_list();
            SetPort(saved);
            *item = 6;
            return true;
        }
    }
    return false;
}

// Reports false when the file cannot be opened or measured, so the caller does not replace a file
// it could not read. The file is closed before returning because the caller may go on to delete
// it.
bool file_length_below(ConstStr255Param name, int16_t volume, int32_t bytes) {
    int16_t ref = 0;
    if (FSOpen(name, volume, &ref) != noErr) return false;
    int32_t length = 0;
    OSErr err = GetEOF(ref, &length);
    FSClose(ref);
    return err == noErr && length < bytes;
}

enum class ask_result { cancelled, opened, failed };

ask_result ask_library_file(bool plain) {
    Str255 prompt;
    GetIndString(prompt, 1, 179);
    // The sessions kind's file types: its paged script file, and in the plain dialog its
    // resource file too.
    OSType types[2] = {0, 0};
    int rows = 0;
    const library_kind* kinds = library_kinds(&rows);
    for (int i = 0; i < rows; ++i) {
        if (kinds[i].kind != library_kind_sessions) continue;
        // The paged type has to take the first slot: outside the plain dialog SFGetFile is told of
        // one type and looks no further.
        if (kinds[i].storage == library_storage::paged_script_file)
            types[0] = kinds[i].file_type;
        else if (plain)
            types[1] = kinds[i].file_type;
    }
    text_files_state& tf = text_files();
    tf.types[0] = types[0];
    tf.types[1] = types[1];
    tf.creator = 0;
    file_reply reply{};
    SFReply raw{};
    // The dialog starts in the folder last chosen here, which then takes the one chosen now.
    int16_t& folder = script_library().dialog_folder;
    if (folder) SetVol(nullptr, folder);
    SFGetFile(Point{80, 80}, prompt, nullptr, int16_t(plain ? 2 : 1), types, nullptr, &raw);
    // Cleared before the cancel test, so the shared file types are reset whether or not a file was
    // chosen.
    tf.types[0] = tf.types[1] = 0;
    if (!raw.good) return ask_result::cancelled;
    folder = raw.vRefNum;
    std::memcpy(reply.name, raw.fName, size_t(std::min<uint8_t>(raw.fName[0], 63)) + 1);
    reply.volume = raw.vRefNum;
    // Another kind of library is refused by its file type (message 19).
    if (!check_library_file_type(reply.name, reply.volume, library_kind_sessions)) return ask_result::failed;
    FInfo info{};
    // The type stored with the file decides, and the dialog's reply stands in when it cannot be
    // read. Outside the plain dialog the file is taken as paged whatever this says.
    const OSType type = GetFInfo(reply.name, reply.volume, &info) == noErr ? info.fdType : raw.fType;
    const bool paged = !plain || library_file_type_is_paged_script(type);
    // A file that holds almost nothing is made an empty script file (the maker never writes
    // over a file, so the stub goes first).
    if (paged && file_length_below(reply.name, reply.volume, empty_script_file_bytes) &&
        FSDelete(reply.name, reply.volume) == noErr)
        create_script_file(reply.name, reply.volume);
    return open_script_library(reply.name, reply.volume, paged) ? ask_result::opened : ask_result::failed;
}

// Reads the artist and the start time from the first records of a script.
bool read_script_info(int16_t number, unsigned char* artist, date_time_record* when) {
    // Both values must be found for a true result. One of the outputs may already be written when
    // this returns false, so they are to be used on success alone.
    script_session* s = open_script_session(uint16_t(script_library().kind), number, 1, nullptr);
    if (!s) return false;
    bool have_artist = false, have_time = false;
    // Looks at no more than six records and stops early once both are found, so a long script is
    // not read through.
    for (int i = 0; i < 6 && !(have_artist && have_time); ++i) {
        script_record_header h;
        if (session_get_header(s, &h) != 0) break;
        if (h.id == id_artist_name && !have_artist) {
            Str255 text;
            if (session_get_pstring(s, text) != 0) break;
            std::memcpy(artist, text, size_t(text[0]) + 1);
            have_artist = true;
            session_end_record(s);
        } else if (h.id == id_start_time && !have_time && h.length >= 8 + 14) {
            // Seven 16-bit words take 14 bytes, which with the 8 counted beside them makes the 22
            // the length test asks for. A shorter record is skipped like an unrelated one.
            int16_t w[7];
            if (session_get_bytes(s, w, sizeof w, bo_short) != 0) break;
            *when = date_time_record{w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
            have_time = true;
            session_end_record(s);
        } else if (!session_skip_record(s, h)) {
            break;
        }
    }
    // The breaks above all lead here, so the session is closed and disposed after a failed read
    // too.
    session_close(s);
    dispose_script_session(s);
    return have_artist && have_time;
}

// Import of a text script into the library; false when the dialog is to end.
bool import_text_script() {
    Str255 prompt;
    GetIndString(prompt, 1, 240);
    text_files_state& tf = text_files();
    tf.types[0] = four_cc("TEXT");
    tf.types[1] = 0;
    tf.creator = 0;
    file_reply file{};
    bool chosen = ask_open_file(prompt, &file);
    tf.types[0] = 0;
    // Cancelling the file choice returns true, which brings the scripts dialog back; cancelling
    // the name further down returns false and ends it.
    if (!chosen) return true;
    Str255 initial, name;
    GetIndString(initial, 1, 6);
    // Repeats until the name is free or the user agrees to replace its script. A refusal offers
    // the same name again for editing.
    for (;;) {
        if (!ask_short_name(name_dialog_id, initial, name)) return false;
        int16_t old = find_library_script(name);
        if (old < 0) break;
        ParamText(name, nullptr, nullptr, nullptr);
        if (stop_alert_centered(replace_alert_id) == 1) {
            delete_library_script_number(old);
            break;
        }
        std::memcpy(initial, name, size_t(name[0]) + 1);
    }
    script_session* s = new_script_session(uint16_t(script_library().kind), 1);
    if (!s) {
        message_alert(11);
        return true;
    }
    bool read = read_text_script_file(s, file.name, file.volume);
    session_finish(s);
    // A paged script is known by its slot and a resource-file script by the id of its first chunk.
    // The number is taken while the session still exists.
    int16_t number = s->kind == session_kind_paged ? s->script_number : s->first_chunk_id;
    // A chunk the library refused was told of when it was stored.
    if (read && !(s->flags & session_closed)) {
        name_library_script(number, name);
        store_blank_thumbnail(s, name);
        if (s->kind == session_kind_chunks) flush_chunk_file(s->res_file);
    } else {
        // An import that failed partway takes its chunks out again, so no unnamed partial script
        // is left behind.
        delete_session_chunks(s);
    }
    // Done after success and failure alike, since both change the paged file; a resource-file
    // library gives null here.
    if (script_file* f = paged_script_library()) write_script_file_header(f);
    dispose_script_session(s);
    return true;
}

void export_text_script(int16_t number) {
    Str255 prompt, initial;
    GetIndString(prompt, 1, 231);
    GetIndString(initial, 1, 6);
    file_reply file{};
    if (!ask_save_file(prompt, initial, &file)) return;
    std::string text;
    // The whole text is built before the file is touched.
    convert_script_to_text(number, 1, text);
    OSErr err = Create(file.name, file.volume, four_cc("ttxt"), four_cc("TEXT"));
    // An existing file of that name is accepted and written over.
    if (err != noErr && err != dupFNErr) {
        message_alert(11);
        return;
    }
    int16_t ref = 0;
    if (FSOpen(file.name, file.volume, &ref) != noErr) return;
    // Empties a reused file first; otherwise 3000 new bytes over 5000 old ones would leave the
    // last 2000 of the old text.
    SetEOF(ref, 0);
    auto count = int32_t(text.size());
    FSWrite(ref, &count, text.data());
    FSClose(ref);
}

enum : int { round_close = 0, round_rerun = 1 };

// One showing of the dialog: the result, or round_rerun in `rerun`.
uint16_t run_scripts_dialog(int16_t title_message, bool* rerun, bool* changed) {
    *rerun = false;
    const bool choose = title_message != -1;
    InitCursor();
    // A window pointer of -1 places the dialog in front of all other windows.
    DialogPtr d = get_new_dialog_centered(scripts_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return none_chosen;
    }
    if (choose) {
        Str255 title;
        GetIndString(title, 1, title_message);
        SetWTitle(d, title);
    }
    set_item_text(d, 7, script_library().name);
    Rect box = dialog_item_box(d, 6);
    Rect cells = box;
    // The right 15 pixels of the item's box are kept for the scroll bar, so a box 200 wide leaves
    // 185 for the cells.
    cells.right = int16_t(cells.right - 15);
    view.dialog = d;
    view.list = LNew(&cells, d, 16);
    const Rect bar{cells.top, cells.right, cells.bottom, box.right};
    view.bar = NewControl(d, &bar, reinterpret_cast<const unsigned char*>(""), true, 0, 0, 0, scrollBarProc, 0);
    // A user item holds a drawing procedure where other items hold a handle, so draw_list_item
    // runs whenever the dialog redraws item 6.
    SetDItem(d, 6, userItem, reinterpret_cast<Handle>(&draw_list_item), &box);

    std::vector<dialog_row> rows;
    // Rebuilds the rows and the cells in the same order, so a cell's row number is also its index
    // in `rows`. Deleting with a count of 0 removes all rows. Pointers into `rows` from before the
    // call are no longer valid.
    auto fill = [&] {
        rows = dialog_rows();
        LDelRow(0, 0, view.list);
        for (const dialog_row& r : rows) {
            int16_t at = LAddRow(1, int16_t(LCountRows(view.list)), view.list);
            LSetCell(r.shown.data(), int16_t(r.shown.size()), at, view.list);
        }
        redraw_list();
    };
    fill();
    for (int16_t item : {1, 3, 4, 9}) set_enabled(d, item, false);
    Str255 dashes = {3, '-', '-', '-'};
    set_item_text(d, 11, dashes);
    ShowWindow(d);
    outline_default_button(d);

    uint16_t result = none_chosen;
    bool done = false;
    int action = 0;  // 5 library, 8 import, 9 export
    int16_t export_number = -1;
    while (!done) {
        int16_t hit = 0;
        ModalDialog(&scripts_filter, &hit);
        int16_t row = 0;
        const dialog_row* picked =
            LGetSelect(true, &row, view.list) && size_t(row) < rows.size() ? &rows[size_t(row)] : nullptr;
        // 0 means nothing usable is selected, 1 a script still being written, 2 a script open to
        // every command. In choose mode a resource-file library stays at 0 even with a row
        // selected, so it cannot supply a result.
        int state = 0;
        if (picked) {
            if (script_library().kind == 0)
                state = choose ? 0 : 2;
            else
                state = (picked->flags & script_being_written) ? 1 : 2;
        }
        if (state == 0) {
            for (int16_t item : {1, 3, 4, 9}) set_enabled(d, item, false);
            set_item_text(d, 11, dashes);
        } else {
            Str255 size;
            size_text(script_library_size(picked->number), size);
            set_item_text(d, 11, size);
            if (state == 1) {
                // Cancel stays: dimming it would leave no way out of the plain dialog.
                for (int16_t item : {3, 4, 9}) set_enabled(d, item, false);
                set_enabled(d, 2, true);
            } else {
                for (int16_t item : {1, 3, 4, 9}) set_enabled(d, item, true);
            }
        }
        switch (hit) {
        case 1:
        case 20:
            if (picked && !(script_library().kind == 0 && choose)) result = uint16_t(picked->number);
            done = true;
            break;
        case 0:  // the dialog gave up (headless runs)
        case 2:
            done = true;
            break;
        case 3:
            if (picked && state == 2) {
                delete_library_script_number(picked->number);
                // A resource-file library is flushed and a paged one gets its header rewritten,
                // before the volume itself is flushed.
                if (script_library().kind == 0 && script_library().file > 0) flush_chunk_file(script_library().file);
                if (script_file* f = paged_script_library()) write_script_file_header(f);
                FlushVol(nullptr, script_library().volume);
                *changed = true;
                // This invalidates `picked` and drops the selection, so the commands are dimmed
                // again below.
                fill();
                for (int16_t item : {1, 3, 4, 9}) set_enabled(d, item, false);
                set_item_text(d, 11, dashes);
            }
            break;
        case 4:
            if (picked && state == 2) show_script_info(picked->name);
            break;
        case 5:
        case 8:
            action = hit;
            done = true;
            break;
        case 9:
            if (picked && state == 2) {
                action = 9;
                // Copied out because `picked` lasts for one pass of the loop and the export runs
                // after it.
                export_number = picked->number;
                done = true;
            }
            break;
        default:
            break;
        }
    }
    LDispose(view.list);
    // The view is blanked as soon as the list is gone, so nothing called while the dialog is
    // disposed can reach the freed list.
    view = scripts_dialog_view{};
    DisposeDialog(d);
    if (action == 5) {
        // The dialog comes back whether or not a library was opened, but only a successful opening
        // counts as a change.
        if (ask_library_file(!choose) == ask_result::opened) *changed = true;
        *rerun = true;
    } else if (action == 8) {
        if (import_text_script()) *rerun = true;
        *changed = true;
    } else if (action == 9) {
        export_text_script(export_number);
    }
    return result;
}

bool start_key_playback(int16_t script) {
    // play_library_script does not stop a running playback itself, so it is done here first.
    stop_playback(true);
    return play_library_script(script);
}

}  // namespace

const scripts_dialog_view& scripts_dialog() { return view; }

bool ask_and_open_script_library(bool plain) { return ask_library_file(plain) == ask_result::opened; }

void show_script_info(ConstStr255Param name) {
    int16_t number = find_library_script(name);
    if (number < 0) return;
    Str255 artist = {0};
    date_time_record when;
    // Beeps when the first records do not yield both an artist and a start time.
    if (!read_script_info(number, artist, &when)) {
        SysBeep(1);
        return;
    }
    DialogPtr d = get_new_dialog_centered(info_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return;
    }
    DateTimeRec rec{when.year, when.month, when.day, when.hour, when.minute, when.second, when.day_of_week};
    uint32_t seconds = 0;
    DateToSeconds(&rec, &seconds);
    Str255 date, time, stamp, size;
    DateString(seconds, shortDate, date);
    TimeString(seconds, true, time);
    std::string text = std::string(reinterpret_cast<const char*>(date + 1), date[0]) + "  " +
                       std::string(reinterpret_cast<const char*>(time + 1), time[0]);
    // A length byte cannot exceed 255, so longer text is cut.
    stamp[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(stamp + 1, text.data(), stamp[0]);
    size_text(script_library_size(number), size);
    set_item_text(d, 2, name);
    set_item_text(d, 3, stamp);
    set_item_text(d, 4, artist);
    set_item_text(d, 5, size);
    // Hidden before the window is shown, so the item never appears.
    HideDItem(d, 10);
    ShowWindow(d);
    outline_default_button(d);
    int16_t hit = 0;
    // Other items are ignored. A hit of 0 or less means the dialog gave up, and ending then avoids
    // an endless loop.
    do {
        ModalDialog(nullptr, &hit);
    } while (hit != 1 && hit > 0);
    DisposeDialog(d);
}

// Shows the dialog again for as long as a showing asks for it. `changed` is set but never cleared
// by the showings, so a change in an early one still opens the drawer, once, after the last.
uint16_t script_library_dialog(int16_t title_message) {
    bool changed = false;
    bool rerun = true;
    uint16_t result = none_chosen;
    while (rerun) result = run_scripts_dialog(title_message, &rerun, &changed);
    if (changed) open_script_drawer(sessions_drawer);
    return result;
}

bool play_library_script(int16_t script) {
    // The menus stay disabled when playback starts; on failure adjust_menus sets them up again.
    disable_all_menus();
    HiliteMenu(9);
    if (start_playback(script, playback_from_library)) {
        clear_step_and_pause();
        return true;
    }
    adjust_menus();
    return false;
}

void play_script_command() {
    uint16_t chosen = script_library_dialog(-1);
    if (chosen == none_chosen) return;
    // Stopped after the choice is made, so cancelling the dialog leaves a running playback alone.
    stop_playback(true);
    play_library_script(int16_t(chosen));
}

void play_opened_script_file() {
    std::vector<library_script> scripts = list_library_scripts();
    // Stays -1 for an empty library, and nothing is played.
    int16_t script = -1;
    if (scripts.size() > 1) {
        uint16_t chosen = script_library_dialog(-1);
        if (chosen == none_chosen) return;
        script = int16_t(chosen);
    } else if (scripts.size() == 1) {
        script = scripts[0].number;
    }
    if (script < 0) return;
    play_library_script(script);
}

void do_play_script_by_key() {
    const uint32_t start = TickCount();
    EventRecord e{};
    bool got = false;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ticks.
    while (TickCount() - start < key_wait_ticks) {
        if (GetNextEvent(keyDownMask, &e)) {
            got = true;
            break;
        }
        uint32_t after = 0;
        Delay(1, &after);
    }
    if (!got) {
        SysBeep(1);
        return;
    }
    auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; };
    uint8_t key = upper(uint8_t(e.message & charCodeMask));
    for (const library_script& s : list_library_scripts()) {
        uint8_t n = s.name[0];
        // The length is also the index of the last character. For "Dawn\d" it is 6: name[5] is the
        // backslash and name[6] the 'd', which matches a typed d or D. The minimum of 2 keeps the
        // backslash test off the length byte.
        if (n >= 2 && s.name[n - 1] == '\\' && upper(s.name[n]) == key) {
            start_key_playback(s.number);
            return;
        }
    }
    SysBeep(1);
}

void script_options_dialog() {
    DialogPtr d = get_new_dialog_centered(options_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return;
    }
    auto box = [&](int16_t item) { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item)); };
    if (ControlHandle c = box(3)) SetCtlValue(c, recording_sessions().record_initial_state ? 1 : 0);
    if (ControlHandle c = box(4)) SetCtlValue(c, playback().to_frames ? 1 : 0);
    Str255 tenths;
    // The interval is kept in ticks but shown in tenths of a second, six ticks each: 30 ticks show
    // as 5, and a remainder is dropped.
    size_text(playback().frame_interval_ticks / 6, tenths);
    set_item_text(d, 5, tenths);
    SelIText(d, 5, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == 3 || hit == 4) {
            // ModalDialog reports a click on a check box but does not flip it.
            if (ControlHandle c = box(hit)) SetCtlValue(c, GetCtlValue(c) ? 0 : 1);
            continue;
        }
        if (hit == 1) {
            if (ControlHandle c = box(3)) recording_sessions().record_initial_state = GetCtlValue(c) ? 1 : 0;
            if (ControlHandle c = box(4)) playback().to_frames = GetCtlValue(c) ? 1 : 0;
            Str255 text;
            get_item_text(d, 5, text);
            int32_t n = 0;
            StringToNum(text, &n);
            // StringToNum does not reject bad text, so the characters are checked here. "12a" and
            // an empty field fail this test; "-5" passes it but fails the range of 1 to 1000. "5"
            // is stored as 30 ticks.
            bool digits = text[0] > 0;
            for (int i = 1; i <= text[0]; ++i)
                digits &= (text[i] >= '0' && text[i] <= '9') || (i == 1 && text[i] == '-');
            if (!digits || n < 1 || n > 1000) {
                message_alert(13);
                continue;
            }
            playback().frame_interval_ticks = uint32_t(n) * 6;
            break;
        }
        if (hit == 2 || hit <= 0) break;
    }
    DisposeDialog(d);
}
