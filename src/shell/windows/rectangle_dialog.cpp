/*
 * Lets the user edit a rectangle as numbers, either as two corners or as a corner and a size, and
 * applies the result to the current picture's selection. The rectangle is held as corners
 * throughout; the mode only changes how the second pair of fields is shown and read. The caller's
 * rectangle and mode are written on a confirmed OK alone, so cancelling leaves both as they were.
 */
#include "shell/windows/rectangle_dialog.h"

#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "selection/frisket_commands.h"
#include "selection/selection_state.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/current_document.h"
#include "shell/windows/document_redraw.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr int16_t dialog_id = 150;
enum : int16_t {
    item_top = 3,
    item_left = 4,
    item_second_v = 5,
    item_second_h = 6,
    item_size = 7,
    item_corners = 8,
    item_label_v = 9,
    item_label_h = 10,
};
constexpr int16_t refusal_alert = 140;
constexpr int16_t largest = 10000;

void set_radio(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

// The second pair and its labels for the mode: height and width, or bottom and right.
void show_mode(DialogPtr d, const Rect& r, bool size_mode) {
    // Fills the fields from corners in either mode: a top of 10 and a bottom of 60 show 50 as the
    // height, or 60 as the bottom.
    set_radio(d, item_size, size_mode);
    set_radio(d, item_corners, !size_mode);
    Str255 label;
    GetIndString(label, 1, size_mode ? 268 : 270);
    if (Handle h = dialog_item_handle(d, item_label_v)) SetIText(h, label);
    GetIndString(label, 1, size_mode ? 269 : 271);
    if (Handle h = dialog_item_handle(d, item_label_h)) SetIText(h, label);
    set_item_number(d, item_top, r.top);
    set_item_number(d, item_left, r.left);
    set_item_number(d, item_second_v, size_mode ? r.bottom - r.top : r.bottom);
    set_item_number(d, item_second_h, size_mode ? r.right - r.left : r.right);
}

// The rectangle the fields give, or false (with the number alerts) when one is not a number
// from 0 to 10000.
bool read_rect(DialogPtr d, bool size_mode, Rect* r) {
    int16_t top = 0, left = 0, v = 0, h = 0;
    auto number = [d](int16_t item, int16_t* value) { return get_item_short(d, item, value, 0, largest); };
    if (!number(item_top, &top) || !number(item_left, &left) || !number(item_second_v, &v) || !number(item_second_h, &h))
        return false;
    // Sums in 32 bits before narrowing; two fields at their largest give 20000.
    const int32_t bottom = size_mode ? int32_t(top) + v : v, right = size_mode ? int32_t(left) + h : h;
    if (bottom > 32767 || right > 32767) return false;
    *r = Rect{top, left, int16_t(bottom), int16_t(right)};
    return true;
}

bool inside_picture(const Rect& r, const picture* p) {
    // Negative corners need no test, as the fields start at 0. Without a picture only emptiness is
    // refused.
    if (r.bottom <= r.top || r.right <= r.left) return false;
    return !p || (r.bottom <= p->height && r.right <= p->width);
}

}  // namespace

void edit_selection_rectangle() {
    picture* p = current_picture;
    bool rect_or_region = false, floating = false;
    if (!p || !get_selection_kind(p, &rect_or_region, &floating) || floating) return;
    // Copied before the selection changes, because the old outline must be redrawn too.
    const Rect old_rect = p->node.bounds;
    Rect r = old_rect;
    uint8_t size_mode = 0;
    if (!rectangle_dialog(&r, &size_mode)) return;
    set_rect_selection(p, r);
    refresh_selection_readouts(0);
    record_rectangle_selection();
    redraw_document_rect(p, old_rect);
    redraw_document_rect(p, r);
}

bool rectangle_dialog(Rect* rect, uint8_t* size_mode) {
    if (!rect || !size_mode) return false;
    DialogPtr d = show_new_dialog(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    bool sized = *size_mode != 0;
    Rect shown = *rect;
    show_mode(d, shown, sized);
    SelIText(d, item_top, 0, 32767);
    outline_default_button(d);
    bool confirmed = false;
    for (;;) {
        int16_t hit = 0;
        // The flag is up only while ModalDialog runs, so the alert below is shown with it cleared.
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == cancel || hit == 0) break;
        if (hit == item_size || hit == item_corners) {
            const bool now = hit == item_size;
            if (now != sized) {
                Rect r{};
                // Carries typed values over to the other mode. If a field cannot be read, the last
                // good rectangle is shown again.
                if (read_rect(d, sized, &r)) shown = r;
                sized = now;
                show_mode(d, shown, sized);
            }
            continue;
        }
        if (hit != ok) continue;
        Rect r{};
        if (!read_rect(d, sized, &r)) continue;
        // A refused rectangle leaves the dialog open with the typed numbers in place.
        if (!inside_picture(r, current_picture)) {
            stop_alert_centered(refusal_alert);
            continue;
        }
        *rect = r;
        *size_mode = sized ? 1 : 0;
        confirmed = true;
        break;
    }
    DisposeDialog(d);
    return confirmed;
}
