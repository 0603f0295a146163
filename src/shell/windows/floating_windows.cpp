/*
 * Keeps palettes and other floating windows usable as a group and while a modal dialog is up.
 * Hiding and showing work through two marks on each window object: shown is the present state and
 * show_again is what show_palettes brings back. Resetting the palettes uses the same pair,
 * rewriting show_again between a hide and a show. During a dialog, dialog_background_filter sorts
 * out the dialog's own events and passes the others to standard_dialog_filter, which routes
 * clicks, updates and activations to the window objects' methods and then puts the dialog back in
 * front.
 */
#include "shell/windows/floating_windows.h"

#include <algorithm>
#include <vector>

#include "colour/current_colors.h"
#include "colour/gradation_preview.h"
#include "materials/paper_state.h"
#include "palette/model/palette_locations.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "ui/display_flags.h"
#include "ui/dialog_drawing.h"
#include "effects/effect_preview.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/palette_layout.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t window_menu_id = 185;
constexpr int16_t messages_list = 1;
constexpr int16_t hide_palettes_text = 193;
constexpr int16_t show_palettes_text = 194;

constexpr int controls_palette = 5;  // keeps its state: it shows the current tool
constexpr int16_t drawer_open_state = 100;

struct floating_state {
    // Set just around the mouse_down call in mouse_down_in, so code reached from that method can
    // ask in_dialog_click whether a dialog is up behind the click.
    bool dialog_click = false;
};

floating_state& st() {
    static floating_state s;
    return s;
}

// Copies the floating objects out of the ring headed by window_list, in list order and without the
// head. Callers run methods that may relink or remove objects, which would upset a walk over the
// live list.
std::vector<window_object*> floating_objects() {
    std::vector<window_object*> out;
    if (!window_list) return out;
    for (window_object* o = window_list->next; o && o != window_list; o = o->next)
        if (is_window_kind(o, kind_floating)) out.push_back(o);
    return out;
}

void reattach_torn_off_drawers() {
    std::vector<palette_record*> all = palette_list();  // reattaching changes the list
    for (palette_record* p : all)
        if (p && p->torn_off) reattach_drawer(p);
}

// The window's zoom state is kept opposite to the height flag.
void first_height_layout(palette_record* p) {
    // A set flag means this layout is already in force, so a second call resizes nothing. Without
    // a window the flag still changes, but no size is applied.
    if (p->height_flag) return;
    p->height_flag = 1;
    if (!p->window) return;
    peek(p->window)->zoomed = false;
    SizeWindow(p->window, p->width, p->first_height, true);
}

void second_height_layout(palette_record* p) {
    if (!p->height_flag) return;
    p->height_flag = 0;
    if (!p->window) return;
    peek(p->window)->zoomed = true;
    SizeWindow(p->window, p->width, p->second_height, true);
}

// The windows Reset Palettes always shows: the tools, brushes, art materials, controls and
// objects palettes and the colour set.
bool is_standard_window(const window_object* o) {
    if (is_window_kind(o, kind_colour_set)) return true;
    // Compared by window, because a table entry may be missing or have no window yet; a null
    // window must not count as a match.
    for (int n : {1, 2, 3, 5, 6})
        if (palette_record* p = palette_table_entry(n); p && p->window && p->window == o->window) return true;
    return false;
}

void mouse_down_in(EventRecord* event, DialogPtr dialog) {
    WindowPtr window = nullptr;
    int16_t part = FindWindow(event->where, &window);
    // The dialog itself gets no object here, so its clicks and drags fall through to the branches
    // that compare window with dialog.
    window_object* obj = window && window != dialog ? get_window_object(window) : nullptr;
    // What a palette click may change, so that the dialog's preview can follow it.
    paper_state_snapshot paper = take_paper_snapshot();
    uint32_t colour = current_colors().current_color;
    uint32_t background = current_colors().current_background_color;
    switch (part) {
    case inContent:
        if (obj) {
            // A click in a document's content is swallowed silently, whereas one in a frame stack
            // beeps; neither reaches the object's mouse_down method.
            if (is_window_kind(obj, kind_document)) break;
            if (is_window_kind(obj, kind_frame_stack)) {
                SysBeep(1);
                break;
            }
            // GlobalToLocal converts by the current port, so the port must be set first. The event
            // is changed in place, and the method receives window coordinates.
            SetPort(window);
            GlobalToLocal(&event->where);
            tracking_object = obj;
            st().dialog_click = true;
            if (obj->methods.mouse_down) obj->methods.mouse_down(obj, event);
            st().dialog_click = false;
            // The values taken before the click are compared with those after it, so a click that
            // changes no paper, colour, pattern or gradation leaves the preview as it is.
            if (paper_state_changed(paper) || current_colors().current_color != colour ||
                current_colors().current_background_color != background ||
                pattern_preview().changed || gradation_preview().changed)
                preview_invalidate();
        } else if (window && window == dialog) {
            preview_track_drag(event);
        } else {
            SysBeep(1);
        }
        break;
    case inDrag:
        if (obj) {
            if (obj->methods.drag) obj->methods.drag(obj, event);
        } else if (window && window == dialog) {
            Rect bounds = desktop_bounds();
            DragWindow(dialog, event->where, &bounds);
            outline_default_button(dialog);
        } else {
            SysBeep(1);
        }
        break;
    case inGrow:
        if (obj && obj->methods.grow) obj->methods.grow(obj, event);
        break;
    // Close boxes just beep here: no window is closed by its box through this filter.
    case inGoAway:
        SetCursor(&kArrowCursor);
        SysBeep(1);
        break;
    case inZoomIn:
    case inZoomOut:
        SetCursor(&kArrowCursor);
        // TrackBox is true only when the button is released inside the box, so dragging off it
        // cancels the zoom.
        if (TrackBox(window, event->where, part) && obj && obj->methods.zoom)
            obj->methods.zoom(obj, part == inZoomOut);
        break;
    default:
        SysBeep(1);
        break;
    }
}

void update_in(EventRecord* event, DialogPtr dialog, dialog_update_routine update) {
    WindowPtr window = EventWindow(*event);
    if (!window) return;
    window_object* obj = get_window_object(window);
    // The BeginUpdate and EndUpdate pair runs even for a window without an object. It empties the
    // update region; otherwise the same update event would keep coming back.
    BeginUpdate(window);
    SetPort(window);
    if (obj && obj->methods.draw) obj->methods.draw(obj, event);
    // The dialog's own update: its items are drawn again, not left blank.
    if (!obj && window == dialog) DrawDialog(dialog);
    // Called after the document has drawn, so that what the dialog adds lies on top of the
    // picture.
    if (obj && is_window_kind(obj, kind_document) && update) update(event);
    EndUpdate(window);
    // Done after EndUpdate, when drawing is no longer clipped to the update region and the whole
    // outline can appear.
    if (window == dialog) {
        SetPort(dialog);
        outline_default_button(dialog);
    }
}

void activate_in(EventRecord* event) {
    WindowPtr doc = front_document_window();
    // An activation of the front document itself is ignored; for another window the document loses
    // its highlight.
    if (!doc || EventWindow(*event) == doc) return;
    // The window manager may have taken the highlight already; the strips follow it either way.
    if (peek(doc)->hilited) HiliteWindow(doc, false);
    draw_window_icon_strip(doc);
}

}  // namespace

void select_app_window(WindowPtr window) {
    if (!window) return;
    BringToFront(window);
    window_object* o = get_window_object(window);
    if (!o || !window_list) return;
    o->methods.unlink(o, o);
    // Read after unlinking: if the object was already window_list->next, an earlier read would
    // give the object itself as its own neighbour.
    window_object* first = window_list->next;
    o->methods.insert(o, first, o);
}

void set_palettes_item_text() {
    MenuHandle m = GetMHandle(window_menu_id);
    if (!m) return;
    Str255 text;
    GetIndString(text, messages_list,
                 display_flags().palettes_hidden ? show_palettes_text : hide_palettes_text);
    // An empty string, as from a missing resource, leaves the item's present text alone.
    if (text[0] > 0) SetItem(m, 1, text);
}

void hide_palettes() {
    for (window_object* o : floating_objects()) {
        // Overwritten for shown and hidden windows alike. A second call while all are hidden would
        // therefore copy shown = 0 and forget what to bring back.
        o->show_again = o->shown;
        if (o->shown) {
            if (o->methods.show_hide) o->methods.show_hide(o, false);
            o->shown = 0;
        }
    }
    display_flags().palettes_hidden = 1;
}

void show_palettes() {
    std::vector<window_object*> all = floating_objects();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        window_object* o = *it;
        if (!o->show_again) continue;
        if (o->methods.show_hide) o->methods.show_hide(o, true);
        o->shown = 1;
    }
    display_flags().palettes_hidden = 0;
}

bool palettes_hidden() { return display_flags().palettes_hidden != 0; }

void cancel_hidden_palettes() {
    reattach_torn_off_drawers();
    display_flags().palettes_hidden = 0;
    set_palettes_item_text();
    // The test of shown spares a window that has already been opened on its own; the rest of the
    // remembered ones get go_away.
    for (window_object* o : floating_objects())
        if (o->show_again && !o->shown && o->methods.go_away) o->methods.go_away(o);
    if (window_object* frames = first_object_of_kind(kind_frame_stack))
        if (frames->window) ShowHide(frames->window, true);
}

void reset_palettes() {
    const palette_layout_pause pause;
    // What shows now shows again afterwards, with the standard palettes and the colour set.
    std::vector<window_object*> showing;
    // Gathered before hide_palettes, which clears shown and rewrites show_again. While palettes
    // are hidden, the remembered ones count as showing.
    for (window_object* o : floating_objects())
        if (o->shown || (palettes_hidden() && o->show_again)) showing.push_back(o);
    hide_palettes();

    for (int n = 1; n < palette_table_size; ++n) {
        palette_record* p = palette_table_entry(n);
        if (!p) continue;
        // A palette in another state goes back to state 0, closing an open drawer first. Palette 1
        // already in state 0 takes its second height. The controls palette in state 3, say, skips
        // this branch, keeps its state and only gets its first height, if that is above 0.
        if (p->current_state != 0 && n != controls_palette) {
            if (p->open_drawer && p->current_state >= drawer_open_state)
                close_drawer(p, p->current_state == drawer_open_state);
            set_palette_state(p, 0, true);
            if (n == 2) first_height_layout(p);
        } else if (n == 1) {
            second_height_layout(p);
        } else if (p->first_height > 0) {
            first_height_layout(p);
        }
    }

    reattach_torn_off_drawers();
    lay_out_palettes();

    // The list is fetched afresh, because reattaching drawers may have removed objects. Pointers
    // in showing are only compared, so one that has gone simply finds no match.
    for (window_object* o : floating_objects()) {
        const bool show = std::find(showing.begin(), showing.end(), o) != showing.end() || is_standard_window(o);
        o->show_again = show ? 1 : 0;
    }
    show_palettes();
    for (window_object* o : floating_objects())
        if (o->shown && o->window_menu_item) CheckItem(GetMHandle(window_menu_id), o->window_menu_item, true);
    set_palettes_item_text();
    // A frame-stack palette shown again keeps clear of the palettes laid out.
    if (window_object* frames = first_object_of_kind(kind_frame_stack); frames && frames->shown && frames->window)
        place_clear_of_floating_windows(frames->window, Point{(**peek(frames->window)->strucRgn).rgnBBox.top,
                                                              (**peek(frames->window)->strucRgn).rgnBBox.left});
    save_palette_places();
}

bool standard_dialog_filter(EventRecord* event, DialogPtr dialog, int16_t,
                            dialog_update_routine update) {
    if (!event) return true;
    switch (event->what) {
    case nullEvent:
        preview_set_cursor(event);
        break;
    case mouseDown:
        mouse_down_in(event, dialog);
        break;
    case updateEvt:
        update_in(event, dialog, update);
        break;
    case activateEvt:
        activate_in(event);
        break;
    case osEvt:
        // The top byte of an osEvt message tells its kind: 0xFA00000C shifted by 24 gives 0xFA,
        // mouseMovedMessage.
        if ((uint32_t(event->message) >> 24) == mouseMovedMessage) {
            if ((event->message & 0x0C) == 0x0C) switch_pen_end();
            preview_set_cursor(event);
        }
        break;
    default:
        break;
    }
    // Handling a click may have brought another window forward or taken the highlight, so the
    // dialog is selected again after each event that disturbed it.
    if (dialog && (FrontWindow() != dialog || !peek(dialog)->hilited)) SelectWindow(dialog);
    mark_covered_sliders();  // a palette may have moved over a slider
    return true;
}

Boolean dialog_background_filter(DialogPtr dialog, EventRecord* event, int16_t*) {
    if (!event) return false;
    // Returns false on every path, so ModalDialog goes on with its own handling. Keys stay with
    // the dialog.
    if (event->what == keyDown || event->what == autoKey) return false;
    if (event->what == updateEvt && EventWindow(*event) == dialog) return false;
    // Updates skip this test so that those of other windows reach the shared filter and get
    // redrawn. The null routine passed below means nothing is added over the document.
    if (event->what != updateEvt && IsDialogEvent(event)) return false;
    standard_dialog_filter(event, dialog, 0, nullptr);
    return false;
}

bool in_dialog_click() { return st().dialog_click; }

dialog_loop_pass next_dialog_loop_event(EventRecord* event, int* idle) {
    if (GetNextEvent(everyEvent, event)) {
        *idle = 0;
        return dialog_loop_pass::event;
    }
    // The caller keeps the idle count between passes, and a received event sets it back to 0.
    // Waiting a tick keeps an empty loop from spinning.
    if (dialogs::modal_idle_pass(idle)) return dialog_loop_pass::gave_up;
    uint32_t t;
    Delay(1, &t);
    return dialog_loop_pass::none;
}

void reset_floating_windows() {
    st() = floating_state{};
    display_flags().palettes_hidden = 0;
}
