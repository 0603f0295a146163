/*
 * Turns a typed width, height and resolution into one scale factor and a resolution per inch, then
 * applies them to the current document. While the dialog is up the text fields themselves hold the
 * state: each edit reads them back, recomputes the dependent fields and refreshes the memory
 * read-out. OK puts the result into an answer struct, and the picture is written after the loop
 * has ended. The resize has to succeed first; then units and resolution are taken over and the
 * script command is recorded. The keep-pixels choice outlives the dialog, Cancel included.
 */
#include "picture/pixelops/resize_image_dialog.h"

#include <cmath>

#include "picture/pixelops/resize_image.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "shell/prefs/new_picture_dialog.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 62;
constexpr int16_t units_menu = 241, resolution_units_menu = 242;
// A double, because it is compared with rounded doubles before any conversion; it is the largest
// value an int16_t side can hold.
constexpr double max_side = 32767.0;

enum : int16_t {
    item_ok = 1, item_cancel = 2, item_width = 3, item_width_unit = 4, item_height = 5, item_height_unit = 6,
    item_resolution = 7, item_resolution_unit = 8, item_keep_pixels = 9, item_width_label = 10,
    item_readout = 13, item_frame = 15,
};

// Program-wide, not saved: whether the pixel size is kept.
uint8_t keep_pixel_size = 1;

// Rounds the magnitude and puts the sign back, so 2.5 gives 3 and -2.5 gives -3; floor(v + 0.5)
// alone would give -2 for the latter.
double round_half_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The popups are installed with the addresses of the unit members, so this object must stay where
// it is and outlive them. A unit member therefore already holds the new choice when unit_changed
// runs.
struct resize_dialog {
    DialogPtr d = nullptr;
    picture* p = nullptr;
    // For the sides, 1 is pixels and 7 is per cent; for the resolution, 1 is per inch and the
    // other choice per centimetre.
    uint16_t width_unit = 1, height_unit = 1, resolution_unit = 1;
    dialog_popup popups[3];

    void set_text(int16_t item, ConstStr255Param text) const {
        if (Handle h = dialog_item_handle(d, item)) SetIText(h, text);
    }
    double number(int16_t item) const {
        Str255 text{};
        if (Handle h = dialog_item_handle(d, item)) GetIText(h, text);
        return parse_double_text(text);
    }
    ControlHandle box() const { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item_keep_pixels)); }
    bool keeping() const { return box() && GetCtlValue(box()) != 0; }
    // Writes the control and the program-wide flag together. The flag is not put back on Cancel,
    // so the next dialog opens with the last state of the box.
    void set_keeping(bool on) const {
        if (box()) SetCtlValue(box(), on ? 1 : 0);
        keep_pixel_size = on ? 1 : 0;
    }
    // The resolution per inch the field shows.
    double resolution() const {
        // Returned per inch whatever unit is shown: 100 typed per centimetre comes back as 254.
        double r = number(item_resolution);
        return resolution_unit == 1 ? r : r * 2.54;
    }
    // Converts with the resolution the field shows at this moment, so a changed resolution has to
    // be written to its field before any size is shown. The reference is the side that per cent is
    // measured against.
    void show_size(int16_t item, double pixels, uint16_t unit, double reference) const {
        Str255 text;
        format_unit_value(pixels_to_units(pixels, int16_t(unit), resolution(), reference), int16_t(unit), text);
        set_text(item, text);
    }
    void show_resolution(double per_inch) const {
        Str255 text;
        format_tenths(resolution_unit == 1 ? per_inch : per_inch / 2.54, text);
        set_text(item_resolution, text);
    }
    double pixel_width() const { return units_to_pixels(number(item_width), int16_t(width_unit), resolution(), p->width); }
    double pixel_height() const {
        return units_to_pixels(number(item_height), int16_t(height_unit), resolution(), p->height);
    }
    void refresh_readout() const {
        Str255 text;
        resize_memory_text(pixel_width(), pixel_height(), text);
        set_text(item_readout, text);
    }
    // The resolution goes first because show_size reads it back from its field; in the other order
    // lengths would be worked out with the previous number.
    void show_picture_values() const {
        show_resolution(p->resolution);
        show_size(item_width, p->width, width_unit, p->width);
        show_size(item_height, p->height, height_unit, p->height);
    }

    // A typed width (or height): the box is cleared by a new pixel size; the other side
    // follows the picture's aspect ratio, or with the box set the resolution follows.
    void side_edited(bool width) {
        const uint16_t unit = width ? width_unit : height_unit;
        const double value = number(width ? item_width : item_height);
        const double pixels = width ? pixel_width() : pixel_height();
        const int16_t own = width ? p->width : p->height;
        // In pixels, a value that still rounds to the picture's own side keeps the box set, and so
        // does 100 per cent. Other units leave the box alone here, since with it set a typed
        // length alters the resolution instead.
        if ((unit == 1 && round_half_away(pixels) != own) || (unit == 7 && value != 100.0)) set_keeping(false);
        const uint16_t other_unit = width ? height_unit : width_unit;
        const int16_t other_item = width ? item_height : item_width;
        const int16_t other_own = width ? p->height : p->width;
        if (keeping()) {
            if (unit != 1 && unit != 7 && value > 0) {
                // A resolution of 1.0 makes units_to_pixels return the length in inches, so
                // dividing the side by it gives pixels per inch: a 600-pixel side typed as 2
                // inches shows 300.
                show_resolution(own / units_to_pixels(value, int16_t(unit), 1.0, own));
                // The other side keeps its pixels, but its printed length depends on the
                // resolution just shown. In pixels there is nothing to update.
                if (other_unit != 1) show_size(other_item, other_own, other_unit, other_own);
            }
        } else if (own > 0) {
            // Reached also when the box was cleared a few lines up, as keeping() reads the control
            // again. For an 800 by 600 picture a typed width of 400 shows a height of 400 x 600 /
            // 800 = 300.
            show_size(other_item, pixels * other_own / own, other_unit, other_own);
        }
        refresh_readout();
    }
    // With the box set the pixel sides are fixed and their lengths are shown anew. With it clear
    // the typed lengths stand and their pixel size follows: 2 inches goes from 144 to 600 pixels
    // when 72 per inch becomes 300, and the read-out shows it.
    void resolution_edited() const {
        if (keeping()) {
            if (width_unit != 1) show_size(item_width, p->width, width_unit, p->width);
            if (height_unit != 1) show_size(item_height, p->height, height_unit, p->height);
        }
        refresh_readout();
    }
    // A new unit shows the same size in it.
    void unit_changed(int16_t item, uint16_t old_unit) {
        if (item == item_resolution_unit) {
            double r = number(item_resolution);
            // The number in the field is still in the old unit, while show_resolution writes in
            // the new one: 100 per centimetre turns into 254 per inch.
            show_resolution(old_unit == 1 ? r : r * 2.54);
            return;
        }
        const bool width = item == item_width_unit;
        const int16_t own = width ? p->width : p->height;
        // The field's text has not changed yet, so it must be read with the old unit before
        // show_size writes it in the new one.
        const double pixels = units_to_pixels(number(width ? item_width : item_height), int16_t(old_unit), resolution(), own);
        show_size(width ? item_width : item_height, pixels, width ? width_unit : height_unit, own);
        refresh_readout();
    }
};

// Drawing procedure of the frame's user item, called by the Dialog Manager when the dialog is
// drawn.
void draw_resize_item(DialogPtr dialog, int16_t item) {
    if (item != item_frame) return;
    Rect box = dialog_item_box(dialog, item);
    draw_group_box(dialog, &box, item);
}

// What OK asks for: the scale, the resolution per inch and the units, taken by the picture
// only when the command goes through.
struct resize_answer {
    // The resolution here is per inch even when resolution_unit says otherwise; the unit records
    // how to show it.
    double scale = 1.0, resolution = 0;
    uint16_t width_unit = 1, height_unit = 1, resolution_unit = 1;

    void take_units(picture* p) const {
        // A width or height in per cent is not a unit a picture keeps.
        if (width_unit != 7) p->width_unit = int16_t(width_unit);
        if (height_unit != 7) p->height_unit = int16_t(height_unit);
        p->resolution_unit = int16_t(resolution_unit);
    }
};

// Runs the dialog; true with the answer on OK.
bool run_dialog(picture* p, resize_answer* answer) {
    SetCursor(&kArrowCursor);
    // A behind-window of -1 opens the dialog in front of the other windows.
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    resize_dialog r;
    r.d = d;
    r.p = p;
    // Units start at 1, so a smaller preference is raised to it before the popups use it.
    r.width_unit = r.height_unit = uint16_t(std::max<int16_t>(1, prefs().default_units));
    r.resolution_unit = p->resolution_unit == 2 ? 2 : 1;
    clear_dialog_popups(d);
    install_dialog_popup(&r.popups[0], d, 0, item_width_unit, kNoPopupItem, units_menu, nullptr, &r.width_unit,
                         nullptr, true);
    install_dialog_popup(&r.popups[1], d, 0, item_height_unit, kNoPopupItem, units_menu, nullptr, &r.height_unit,
                         nullptr, true);
    install_dialog_popup(&r.popups[2], d, 0, item_resolution_unit, kNoPopupItem, resolution_units_menu, nullptr,
                         &r.resolution_unit, nullptr, true);
    {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        // SetDItem wants the item's rectangle again, so it is fetched first; for a user item the
        // handle parameter carries the drawing procedure.
        GetDItem(d, item_frame, &type, &h, &box);
        SetDItem(d, item_frame, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_resize_item)), &box);
    }
    HideDItem(d, item_frame + 1);  // the frame draws its title
    r.set_keeping(keep_pixel_size != 0);
    r.show_picture_values();
    r.refresh_readout();
    // The range 0 to 32767 selects the whole text, so typing replaces it.
    SelIText(d, item_width, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);

    bool confirmed = false;
    for (;;) {
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(nullptr, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == item_ok) {
            double w = 0, h = 0, res = 0;
            Str255 t{};
            GetIText(dialog_item_handle(d, item_width), t);
            // A number that fails the check leaves the dialog up. The range 0.2 to 10,000 applies
            // to the numbers as typed, before any unit conversion; w and h serve this check, and
            // the sizes are read again below.
            if (!parse_double_in_range(t, &w, 0.2, 10000.0)) continue;
            GetIText(dialog_item_handle(d, item_height), t);
            if (!parse_double_in_range(t, &h, 0.2, 10000.0)) continue;
            GetIText(dialog_item_handle(d, item_resolution), t);
            if (!parse_double_in_range(t, &res, 0.2, 10000.0)) continue;
            const double per_inch = r.resolution_unit == 1 ? res : res * 2.54;
            if (r.keeping()) {
                // Exactly 1.0, because the caller compares with == to recognise a change of
                // resolution alone.
                answer->scale = 1.0;
            } else {
                const double pw = round_half_away(r.pixel_width()), ph = round_half_away(r.pixel_height());
                if (pw > max_side || ph > max_side) {
                    message_alert(20);
                    continue;
                }
                // One factor has to serve both sides, so it is the square root of the area ratio,
                // which evens out small rounding differences between them: 800 by 600 to 400 by
                // 300 gives sqrt(120000 / 480000) = 0.5. The caller has made sure that neither old
                // side is zero.
                answer->scale = std::sqrt(pw * ph / (double(p->width) * p->height));
            }
            answer->width_unit = r.width_unit;
            answer->height_unit = r.height_unit;
            answer->resolution_unit = r.resolution_unit;
            answer->resolution = per_inch;
            confirmed = true;
            break;
        }
        if (hit == item_cancel || hit <= 0) break;
        switch (hit) {
        case item_width:
        case item_height:
            r.side_edited(hit == item_width);
            break;
        case item_resolution:
            r.resolution_edited();
            break;
        case item_width_unit:
        case item_height_unit:
        case item_resolution_unit: {
            dialog_popup* pop = find_dialog_popup(d, hit);
            // Must be saved before tracking, which changes the value behind this pointer.
            uint16_t old_unit = pop && pop->value ? *pop->value : 1;
            if (track_dialog_popup(pop)) r.unit_changed(hit, old_unit);
            break;
        }
        case item_keep_pixels:
            // ModalDialog reports a click in a check box but does not flip it.
            r.set_keeping(!r.keeping());
            // Setting the box goes back to the picture's own pixel size, so typed values are
            // replaced by the picture's.
            if (r.keeping()) r.show_picture_values();
            r.refresh_readout();
            break;
        // The three fields lie two items apart with their unit items between them, hence the
        // factor 2: label 11 selects field 5.
        default:
            // The labels select their fields.
            if (hit >= item_width_label && hit < item_width_label + 3)
                SelIText(d, int16_t(item_width + 2 * (hit - item_width_label)), 0, 32767);
            break;
        }
    }
    // The popups refer to this dialog and to the local struct, so they go before either does.
    dispose_dialog_popups(d);
    DisposeDialog(d);
    return confirmed;
}

}  // namespace

void resize_image_dialog() {
    picture* p = current_picture;
    // Sides below 1 are turned away here because the scale divides by their product.
    if (!p || p->width < 1 || p->height < 1) return;
    resize_answer answer;
    answer.resolution = p->resolution;
    if (!run_dialog(p, &answer)) {
        adjust_menus();
        return;
    }
    const double scale = answer.scale;
    const double old_resolution = p->resolution;
    // Nothing changes unless the command goes through: a resize that is refused or fails
    // keeps the old resolution and units, and a resize is one undo step for both.
    auto take_resolution = [&] {
        answer.take_units(p);
        // Compared as float, the precision the picture stores; a typed 72.1 as a double would
        // differ from the stored value and mark the picture modified. The units have been taken by
        // now even if the resolution is the same.
        if (float(answer.resolution) == p->resolution) return;
        p->resolution = float(answer.resolution);
        p->modified = 1;
    };
    // A scale strictly between 0.999 and 1.001 but not exactly 1.0 gets alert 349 and changes
    // nothing: 2000 by 2000 to 2001 by 2001 is 1.0005.
    if (scale <= 0.999 || scale >= 1.001) {
        if (!resize_current_picture(scale)) return;
        take_resolution();  // the resize's undo record holds the old resolution
        record_resize_image(scale);
        adjust_menus();
    } else if (scale == 1.0) {
        take_resolution();
        // The picture already holds the new resolution, so the old one is passed along for the
        // undo record.
        begin_resolution_undo(p, old_resolution);
        adjust_menus();
    } else {
        message_alert(349);
    }
}

void reset_resize_image_dialog() { keep_pixel_size = 1; }

// Counts 4 bytes per pixel, so 100 by 100 is 40,000 bytes. A side that rounds below 1 or above
// 32,767 makes the amount 0. The string is emptied first because the amount is appended to it.
void resize_memory_text(double width, double height, Str255 out) {
    out[0] = 0;
    const double w = round_half_away(width), h = round_half_away(height);
    append_memory_size(w > 0 && h > 0 && w <= max_side && h <= max_side ? uint64_t(w) * uint64_t(h) * 4 : 0, out);
}
