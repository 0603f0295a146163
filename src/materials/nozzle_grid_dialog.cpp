/*
 * Asks how a picture is divided into nozzle items and returns the answer as a grid description.
 * The dialog loops until the entries pass validation or the user cancels, and the caller's
 * description is written only on success.
 */
#include "materials/nozzle_grid_dialog.h"

#include "picture/tiles/picture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr int16_t dialog_id = 160;
enum : int16_t {
    item_ok = 1,
    item_cancel = 2,
    field_width = 3,
    field_height = 4,
    field_dimensions = 5,
    field_count_1 = 6,
    field_count_2 = 7,
    field_count_3 = 8,
};

// The field a click on a label moves the text selection into; 0 for other items.
int16_t field_of_label(int16_t item) {
    switch (item) {
    case 10: case 12: return field_width;
    case 11: case 13: return field_height;
    case 14: return field_dimensions;
    case 15: case 16: return field_count_1;
    case 17: case 18: return field_count_2;
    case 19: case 20: return field_count_3;
    default: return 0;
    }
}

// Works on a local copy, so a rejected entry leaves `out` untouched.
bool read_grid(DialogPtr d, const picture* p, nozzle_description* out) {
    nozzle_description g;
    auto number = [d](int16_t item, int16_t* v) { return get_item_short(d, item, v, -32768, 32767); };
    if (!number(field_width, &g.item_width) || !number(field_height, &g.item_height) ||
        !number(field_dimensions, &g.dimensions) || !number(field_count_1, &g.counts[0]) ||
        !number(field_count_2, &g.counts[1]) || !number(field_count_3, &g.counts[2]))
        return false;
    // The tests for less than 1 come first, which keeps a zero size from reaching the remainder.
    // Items must tile the picture exactly.
    if (g.item_width < 1 || g.item_height < 1 || p->width % g.item_width || p->height % g.item_height) return false;
    if (g.dimensions < 1 || g.dimensions > 3) return false;
    for (int16_t c : g.counts)
        if (c < 1 || c > 1000) return false;
    g.columns = int16_t(p->width / g.item_width);
    g.rows = int16_t(p->height / g.item_height);
    // Only the dimensions in use are multiplied. A 300 x 200 picture with 100 x 50 items has 3
    // columns and 4 rows: counts 4 and 3 fill its 12 cells, while 4 and 4 need 16 and are refused.
    // Fewer items than cells is allowed.
    int64_t items = g.counts[0];
    if (g.dimensions >= 2) items *= g.counts[1];
    if (g.dimensions == 3) items *= g.counts[2];
    if (items > int64_t(g.rows) * g.columns) return false;
    for (int k = g.dimensions; k < 3; ++k) g.counts[k] = 1;  // the unused dimensions
    *out = g;
    return true;
}

}  // namespace

bool ask_nozzle_grid(const picture* p, nozzle_description* out) {
    if (!p || !out) return false;
    DialogPtr d = show_new_dialog(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    // The starting values describe the whole picture as a single item.
    set_item_number(d, field_width, p->width);
    set_item_number(d, field_height, p->height);
    for (int16_t f : {field_dimensions, field_count_1, field_count_2, field_count_3}) set_item_number(d, f, 1);
    SelIText(d, field_width, 0, 32767);
    outline_default_button(d);
    bool confirmed = false;
    for (;;) {
        int16_t hit = 0;
        // Raised only while the modal call runs, so it is down again on every way out of the loop.
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        // A hit of 0 ends the dialog as a cancel.
        if (hit == item_cancel || hit == 0) break;
        if (int16_t field = field_of_label(hit)) {
            SelIText(d, field, 0, 32767);
            continue;
        }
        if (hit != item_ok) continue;
        if (read_grid(d, p, out)) {
            confirmed = true;
            break;
        }
        // Invalid entries stay in the dialog for correction.
        SysBeep(1);
    }
    DisposeDialog(d);
    return confirmed;
}
