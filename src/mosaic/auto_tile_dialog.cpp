// Canvas > Make Tessellation: the modeless dialog and its event loop, and the document's view of
// the triangulation while it is open.
#include <algorithm>
#include <cstdio>

#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "mosaic/auto_tiling.h"
#include "mosaic/triangulation.h"
#include "picture/tiles/picture.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_popups.h"
#include "ui/current_document.h"
#include "shell/windows/document_cursor.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/view_tools.h"
#include "shell/windows/window_objects.h"
#include "base/random.h"

namespace {

// Runs the tessellation dialog in its own event loop, which sends each event either to the dialog
// or to the document behind it. Dialog items change the mode or the points; presses in the
// document drag points, pan or zoom. Both sides meet in the shared auto_tiling() state and the
// triangulation, and a change is shown by invalidating the document window. start_triangulation
// comes first, and each exit after it succeeds ends the triangulation, on OK only once the tiles
// are laid from it.
constexpr int16_t dialog_id = 306;
constexpr int16_t item_ok = 1, item_count = 2, item_mode_label = 3, item_mode = 4, item_points = 5;
constexpr int16_t mode_menu = 16, points_menu = 33;
constexpr int32_t opening_seed = 0x1234567;  // the random commands give the same points each time
constexpr int16_t point_cursor = 2, hand_cursor = 205, zoom_in_cursor = 208, zoom_out_cursor = 209;
constexpr int16_t zoom_min = -8, zoom_max = 8;
constexpr uint8_t space_key_code = 0x31;

// The mode popup writes straight into auto_tiling().auto_tile_mode; only the points popup keeps
// its value here.
struct open_dialog {
    DialogPtr dialog = nullptr;
    dialog_popup mode{}, points{};
    uint16_t points_value = points_random;  // the box names a command from the start
};

// Reads the count from the shared state, so it is called after each step that may have changed the
// points.
void show_count(DialogPtr d) {
    int16_t type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(d, item_count, &type, &h, &box);
    Str255 text;
    NumToString(auto_tiling().auto_tile_point_count, text);
    SetIText(h, text);
}

WindowPtr document_window_of(picture* p) { return p ? reinterpret_cast<WindowPtr>(p->port) : nullptr; }

// InvalRect acts on the current port, so the document's port is set for the call and the caller's
// put back.
void invalidate_document(picture* p) {
    WindowPtr w = document_window_of(p);
    if (!w) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    InvalRect(&w->portRect);
    SetPort(saved);
}

bool space_down() {
    KeyMap keys;
    GetKeys(keys);
    // The key map holds one bit per key: code 0x31 (49) is byte 49 >> 3 = 6, bit 49 & 7 = 1.
    return (keys[space_key_code >> 3] >> (space_key_code & 7)) & 1;
}

bool over_document(picture* p, Point global) {
    WindowPtr hit = nullptr;
    // The test of hit against null keeps a picture without a window from matching a point over no
    // window.
    return FindWindow(global, &hit) == inContent && hit && hit == document_window_of(p);
}

// Tests the keys in the same order as document_press, so the cursor shows what a press would do.
void document_cursor_at(picture* p, const EventRecord& e) {
    if (!over_document(p, e.where)) {
        SetCursor(&kArrowCursor);
        return;
    }
    const bool command = e.modifiers & cmdKey, option = e.modifiers & optionKey;
    if (!space_down()) set_cursor_by_id(point_cursor);
    else if (command) set_cursor_by_id(option ? zoom_out_cursor : zoom_in_cursor);
    else set_cursor_by_id(hand_cursor);
}

// The caller has checked that the press is over the document, so the window is not null. With
// space down it zooms (command, option to zoom out) or pans; otherwise the press goes to the
// points.
void document_press(picture* p, EventRecord* e) {
    WindowPtr w = document_window_of(p);
    const bool command = e->modifiers & cmdKey, option = e->modifiers & optionKey;
    if (space_down()) {
        // A copy is converted, so the caller's event keeps its global point; GlobalToLocal needs
        // the document's port set first.
        EventRecord local = *e;
        SetPort(w);
        GlobalToLocal(&local.where);
        if (command) {
            // At level 8 a zoom in gives 9, clamped back to 8; the level is then unchanged and no
            // zoom is done.
            const int16_t level = int16_t(std::clamp<int>(p->zoom + (option ? -1 : 1), zoom_min, zoom_max));
            if (level != p->zoom) set_document_zoom(level, &local);
        } else if (window_object* o = get_window_object(w)) {
            grabber_start(o, &local);
            while (StillDown()) {
                grabber_track();
                uint32_t t;
                Delay(1, &t);
            }
            grabber_track();
            grabber_end();
            SetCursor(&kArrowCursor);
        }
        invalidate_document(p);
        return;
    }
    set_cursor_by_id(point_cursor);
    track_point_drag(e);
    invalidate_document(p);
}

// What the default outline shows depends on the colour and the variant's colour settings.
struct colour_look {
    uint32_t colour = 0;
    uint16_t clone = 0;
    Fixed hue = 0, saturation = 0, lightness = 0;
    bool operator==(const colour_look&) const = default;
};

// The values are matched to colour_look by position, so both must keep the same order.
colour_look current_look() {
    const method_block& m = current_method();
    return {current_colors().current_color, m.use_clone_color, m.hue_variability, m.saturation_variability,
            m.value_variability};
}

// The popups go first, while the dialog they are looked up by still exists.
void close_dialog(open_dialog& o) {
    dispose_dialog_popups(o.dialog);
    DisposeDialog(o.dialog);
    o.dialog = nullptr;
}

void end_without_tiles(picture* p) {
    end_triangulation();
    auto_tiling().triangulation_shown = 0;
    invalidate_document(p);
    adjust_menus();
}

}  // namespace

// Draws only for the current picture, and only while a subdivision exists; triangulation_shown is
// not consulted.
void draw_mosaic_triangulation(picture* p) {
    subdivision* s = triangulation().mosaic_subdivision;
    if (!p || p != current_picture || !s) return;
    draw_subdivision(p, s, int16_t(auto_tiling().auto_tile_mode));
}

void auto_tile_dialog() {
    picture* p = current_picture;
    if (!p || !document_window_of(p)) return;
    SetCursor(&kArrowCursor);
    // Without a pool or a bounding triangle there is nothing to work on: the command ends.
    if (!start_triangulation(p)) return;
    open_dialog o;
    o.dialog = GetNewDialog(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!o.dialog) {
        // The menus are still enabled and nothing is shown yet, so ending the triangulation is
        // enough here.
        end_triangulation();
        return;
    }
    auto_tiling_state& a = auto_tiling();
    DialogPtr d = o.dialog;
    SetPort(d);
    clear_dialog_popups(d);
    a.auto_tile_mode = auto_tile_centroid;
    install_dialog_popup(&o.mode, d, 0, item_mode, item_mode_label, mode_menu, nullptr, &a.auto_tile_mode, nullptr,
                         true);
    fit_dialog_popup(&o.mode);
    install_dialog_popup(&o.points, d, 0, item_points, kNoPopupItem, points_menu, nullptr, &o.points_value, nullptr,
                         false);
    ShowWindow(d);
    outline_default_button(d);
    show_count(d);
    disable_all_menus();
    random_set_state(opening_seed);
    a.triangulation_shown = 1;
    invalidate_document(p);

    // Set only by OK, Return or Enter; any other way out of the loop ends without tiles.
    bool lay = false;
    int idle = 0;
    for (;;) {
        EventRecord e{};
        if (!GetNextEvent(everyEvent, &e)) {
            if (dialogs::modal_idle_pass(&idle)) break;  // a headless run gave up
            e.what = nullEvent;
            // GetMouse answers in the current port's coordinates, while over_document needs a
            // global point.
            GetMouse(&e.where);
            LocalToGlobal(&e.where);
            if (over_document(p, e.where)) document_cursor_at(p, e);
            else SetCursor(&kArrowCursor);
            uint32_t t;
            Delay(1, &t);
            continue;
        }
        idle = 0;
        bool document_side;
        // Mouse events are sorted by the window under the pointer, not by IsDialogEvent, so a
        // press outside the dialog reaches the document.
        if (e.what == mouseDown || e.what == mouseUp || e.what == nullEvent) {
            WindowPtr hit = nullptr;
            FindWindow(e.where, &hit);
            document_side = hit != d;
        } else if (e.what == updateEvt) {
            document_side = EventWindow(e) == document_window_of(p) || !IsDialogEvent(&e);
        } else {
            document_side = e.what == osEvt || !IsDialogEvent(&e);
        }
        if (!document_side) {
            const uint8_t ch = uint8_t(e.message & charCodeMask);
            if (e.what == keyDown && (ch == 13 || ch == 3)) {
                lay = true;
                break;
            }
            if (e.what == nullEvent) SetCursor(&kArrowCursor);
            DialogPtr which = nullptr;
            int16_t item = 0;
            if (!DialogSelect(&e, &which, &item) || which != d) continue;
            if (item == item_ok) {
                lay = true;
                break;
            }
            // A new mode only changes how the same points are outlined, so a redraw is enough and
            // the count stays.
            if (item == item_mode && track_dialog_popup(&o.mode) > 0) {
                invalidate_document(p);
            } else if (item == item_points) {
                const int16_t command = track_dialog_popup(&o.points);
                if (command <= 0) continue;
                if (!run_point_command(command)) break;  // no new triangulation: the dialog ends
                invalidate_document(p);
                show_count(d);
            }
            continue;
        }
        if (e.what == nullEvent) {
            document_cursor_at(p, e);
            continue;
        }
        if (e.what == mouseDown && over_document(p, e.where)) {
            document_press(p, &e);
            show_count(d);
            continue;
        }
        // Taken before the filter handles the event, so a colour change made during it is noticed
        // and the button outline redrawn.
        const colour_look before = current_look();
        standard_dialog_filter(&e, d, 0, nullptr);
        if (!(current_look() == before)) outline_default_button(d);
    }
    close_dialog(o);
    // The disposed dialog may still be the current port, so drawing is moved to the document's
    // window.
    if (WindowPtr w = document_window_of(p)) SetPort(w);
    // lay_auto_tiles runs only after a confirmed exit and reads the subdivision, so the
    // triangulation must still exist. If it returns false, as when saving the canvas is cancelled,
    // the end is the same as for a dismissed dialog.
    if (!lay || !lay_auto_tiles()) {
        end_without_tiles(p);
        return;
    }
    end_triangulation();
    // No invalidation is needed here: laying has already rendered the whole picture again.
    a.triangulation_shown = 0;
    adjust_menus();
    DrawMenuBar();
}
