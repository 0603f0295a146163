/*
 * Lets the user edit one ruler guide in a modal dialog: its position in the ruler's units, its
 * colour and its lock, with the choice of colouring all guides alike or deleting them all. The
 * fields are filled from the guide, and edits stay in the dialog until OK, when the position is
 * checked, converted back to pixels and the guide placed anew. Deleting all takes effect as soon
 * as its alert is confirmed. The result is true after either of these and false after a cancel or
 * when the dialog can't open.
 */
#include "shell/windows/guide_dialog.h"

#include <algorithm>
#include <cmath>

#include "base/lists.h"
#include "base/number_text.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/text/strings.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/number_fields.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/rulers.h"

namespace {

constexpr int16_t dialog_id = 142;
enum : int16_t {
    item_title = 3,
    item_position = 4,
    item_unit = 5,
    item_swatch = 6,
    item_lock = 7,
    item_all = 8,
    item_delete_all = 9,
};
constexpr int16_t vertical_title = 493, horizontal_title = 494, colour_prompt = 495;
constexpr int16_t unit_names = 6;
constexpr int16_t delete_all_alert = 143;

// Held outside the dialog function because the item's drawing routine receives only the dialog and
// item number. It is the working colour; the guide takes it on OK.
uint32_t swatch_colour = 0;

void draw_guide_item(DialogPtr d, int16_t item) {
    if (item != item_swatch) return;
    Rect box = dialog_item_box(d, item), inner = box;
    InsetRect(&inner, 1, 1);
    RGBColor saved, c = rgb_of32(swatch_colour);
    GetForeColor(&saved);
    RGBForeColor(&c);
    PaintRect(&inner);
    // The old colour comes back before the frame is drawn, so the border doesn't take the swatch's
    // colour.
    RGBForeColor(&saved);
    PenNormal();
    FrameRect(&box);
}

// The cast holds only for items that are controls; here it is used for the lock and all-guides
// check boxes.
ControlHandle control(DialogPtr d, int16_t item) { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item)); }
bool checked(DialogPtr d, int16_t item) { return GetCtlValue(control(d, item)) != 0; }
void toggle(DialogPtr d, int16_t item) { SetCtlValue(control(d, item), checked(d, item) ? 0 : 1); }

}  // namespace

bool guide_dialog(picture* p, guide* g, bool vertical) {
    rulers_record* r = p ? static_cast<rulers_record*>(p->rulers) : nullptr;
    if (!r || !g) return false;
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    // Unit numbers outside 1 to 5 are treated as pixels, and a resolution of 0 or less as 72, so
    // the conversions get usable input.
    const int16_t units = r->ruler_units >= 1 && r->ruler_units <= 5 ? r->ruler_units : int16_t(kUnitPixels);
    const double resolution = p->resolution > 0 ? double(p->resolution) : 72.0;
    // A vertical guide is placed along the picture's width, a horizontal one along its height;
    // this is also the upper limit for the position.
    const double extent = vertical ? p->width : p->height;

    Str255 text;
    GetIndString(text, 1, vertical ? vertical_title : horizontal_title);
    set_item_text(d, item_title, text);
    GetIndString(text, unit_names, units);
    set_item_text(d, item_unit, text);
    // Positions are 16.16 pixels: 0x00648000 / 65536 is 100.5.
    format_unit_value(pixels_to_units(g->position / 65536.0, units, resolution, extent), units, text);
    set_item_text(d, item_position, text);
    SetCtlValue(control(d, item_lock), g->locked ? 1 : 0);
    SetCtlValue(control(d, item_all), 0);
    swatch_colour = g->colour & 0xFFFFFF;
    {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        // The item's type and box are read first and handed back unchanged, so only its handle is
        // replaced, by the drawing routine the Dialog Manager calls on updates.
        GetDItem(d, item_swatch, &type, &h, &box);
        SetDItem(d, item_swatch, type, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_guide_item)), &box);
    }
    SelIText(d, item_position, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);

    bool changed = false;
    for (;;) {
        int16_t hit = 0;
        // The flag covers just the ModalDialog call; it is clear again while the colour picker or
        // the delete alert runs.
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        // An item of 0 ends the dialog just like Cancel.
        if (hit == cancel || hit == 0) break;
        if (hit == item_lock || hit == item_all) {
            toggle(d, hit);
            continue;
        }
        if (hit == item_swatch) {
            GetIndString(text, 1, colour_prompt);
            RGBColor in = rgb_of32(swatch_colour), out{};
            if (GetColor(Point{0, 0}, text, &in, &out)) {
                swatch_colour = rgb32_of(out);
                // The picker is a window of its own and may leave another port current; the swatch
                // has to be drawn in the dialog's port.
                SetPort(d);
                draw_guide_item(d, item_swatch);
            }
            continue;
        }
        if (hit == item_delete_all) {
            if (caution_alert_centered(delete_all_alert) != ok) continue;
            delete_all_guides(p);
            changed = true;
            break;
        }
        if (hit != ok) continue;
        get_item_text(d, item_position, text);
        double value = 0;
        // Text that isn't a number in range keeps the dialog open with the field selected for
        // retyping; the guide is still untouched here.
        if (!parse_double_in_range(text, &value, 0.0, pixels_to_units(extent, units, resolution, extent))) {
            SelIText(d, item_position, 0, 32767);
            continue;
        }
        // The largest value the unit shows may round past the edge: keep it on the picture.
        const double pixels = std::min(units_to_pixels(value, units, resolution, extent), extent);
        // Taken out of its list before the position changes, then handed to place_guide with its
        // new values.
        list_remove(&g->links);
        // Adding 0.5 rounds to the nearest 1/65536: two thirds of a pixel is 43690.67, which
        // becomes 43691, where truncation alone would give 43690.
        g->position = Fixed(std::trunc(pixels * 65536.0 + 0.5));
        g->colour = swatch_colour;
        g->locked = checked(d, item_lock) ? 1 : 0;
        place_guide(p, g, vertical);
        // Only the colour is passed on to the other guides, not the lock or the position.
        if (checked(d, item_all)) set_all_guide_colours(p, swatch_colour);
        changed = true;
        break;
    }
    // Each way out of the loop is a break, so the dialog is disposed of on all of them.
    DisposeDialog(d);
    return changed;
}
