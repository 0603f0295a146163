// Dialog 304: the offsets, scales, turn and slant of the transform a duplicate is made with.
#include <cmath>

#include "floater/floater_transform.h"
#include "floater/transform_commit.h"
#include "platform/core/fixmath.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "shape/shape_transforms.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"

namespace {

constexpr int16_t dialog_id = 304;
enum : int16_t {
    h_offset_item = 3,
    v_offset_item = 4,
    h_scale_item = 5,
    v_scale_item = 6,
    proportional_item = 7,
    rotation_item = 8,
    slant_item = 9,
};
constexpr int16_t frame_items[3] = {20, 22, 24};
// The field each label selects, labels 10 to 19.
constexpr int16_t label_field[10] = {5, 6, 8, 8, 9, 9, 5, 6, 3, 4};
// Pi in 16.16.
constexpr Fixed fixed_pi = 205888;
constexpr double degrees_per_radian = 57.29578;

// The angle is first expressed as a fraction of a half turn: 90 degrees gives 32768, and times pi
// that is 102944, or about 1.5708 radians in 16.16.
Fixed degrees_to_radians(double degrees) { return FixMul(Fixed(std::lround(degrees / 180.0 * 65536.0)), fixed_pi); }
Fixed percent_to_scale(double percent) { return Fixed(std::lround(percent * 0.01 * 65536.0)); }

// The dialog's working values in the units the user sees. They keep full precision while the
// fields show one decimal, so a field that is not edited goes back without being rounded to its
// display.
struct values {
    double h_offset = 0, v_offset = 0;
    double h_percent = 100, v_percent = 100;
    double angle = 0, slant = 0;
};

// The offsets are read straight from the transform, while scales and angles have to be decomposed
// out of it.
values current_values() {
    const floater_transform& t = duplicate_transform();
    transform_parameters p;
    decompose_transform(t, &p);
    values v;
    v.h_offset = t.dest_x / 65536.0;
    v.v_offset = t.dest_y / 65536.0;
    v.h_percent = p.h_scale / 65536.0 * 100.0;
    v.v_percent = p.v_scale / 65536.0 * 100.0;
    v.angle = p.angle / 65536.0 * degrees_per_radian;
    v.slant = p.slant / 65536.0 * degrees_per_radian;
    return v;
}

void show(DialogPtr d, const values& v) {
    set_item_double(d, h_offset_item, "%7.1f", v.h_offset);
    set_item_double(d, v_offset_item, "%7.1f", v.v_offset);
    set_item_double(d, h_scale_item, "%7.1f", v.h_percent);
    set_item_double(d, v_scale_item, "%7.1f", v.v_percent);
    set_item_double(d, rotation_item, "%7.1f", v.angle);
    set_item_double(d, slant_item, "%7.1f", v.slant);
}

// A field's new value, taken when it is a number within range; out of range beeps and the
// old value stays. Text that is not (yet) a number is left to the typing.
void take_field(DialogPtr d, int16_t item, values* v, bool proportional) {
    double x = 0;
    if (!get_item_double(d, item, &x)) return;
    const bool scale = item == h_scale_item || item == v_scale_item;
    // Both ends of a range are accepted. A scale starts at 1 percent, so zero and negative scales
    // are refused here and never reach the composing step.
    const double lo = scale ? 1 : item == rotation_item ? -360 : item == slant_item ? -90 : -1e9;
    const double hi = scale ? 1000 : item == rotation_item ? 360 : item == slant_item ? 90 : 1e9;
    if (x < lo || x > hi) {
        SysBeep(1);
        return;
    }
    switch (item) {
    case h_offset_item: v->h_offset = x; break;
    case v_offset_item: v->v_offset = x; break;
    case h_scale_item:
        v->h_percent = x;
        if (proportional) {
            v->v_percent = x;
            // The vertical field keeps its own text, so it has to be rewritten along with the
            // value.
            set_item_double(d, v_scale_item, "%7.1f", x);
        }
        break;
    case v_scale_item: v->v_percent = x; break;
    case rotation_item: v->angle = x; break;
    // The caller passes only items 3 to 9 without 7, so what is left here is the slant.
    default: v->slant = x; break;
    }
}

}  // namespace

bool duplicate_transform_dialog() {
    values v = current_values();
    // Compared in hundredths of a percent, so that small differences left by the fixed-point
    // decomposition do not switch the option off: 100.001 and 100.004 both round to 10000.
    bool proportional = std::lround(v.h_percent * 100) == std::lround(v.v_percent * 100);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    frame_group_items(d, frame_items, 3);
    show(d, v);
    set_item_control(d, proportional_item, proportional);
    SelIText(d, h_offset_item, 0, 32767);
    present_modal_dialog(d);
    bool ok = false;
    // A working copy; the shared transform is replaced only after a successful OK, so cancelling
    // leaves it untouched.
    floater_transform t = duplicate_transform();
    for (;;) {
        const int16_t hit = next_modal_hit();
        if (hit == 1) {
            transform_parameters p{percent_to_scale(v.h_percent), percent_to_scale(v.v_percent),
                                   degrees_to_radians(v.angle), degrees_to_radians(v.slant)};
            t.dest_x = Fixed(std::lround(v.h_offset * 65536.0));
            t.dest_y = Fixed(std::lround(v.v_offset * 65536.0));
            // When the values cannot be composed, the dialog beeps and stays open with the entries
            // kept.
            if (compose_transform(p, &t)) {
                ok = true;
                break;
            }
            SysBeep(1);
        } else if (hit == 2 || hit <= 0) {
            // A hit of zero or below ends the loop like Cancel, so it cannot spin without a dialog
            // item to act on.
            break;
        } else if (hit >= h_offset_item && hit <= slant_item && hit != proportional_item) {
            take_field(d, hit, &v, proportional);
        } else if (hit == proportional_item) {
            // Switching the option changes no scale by itself; the vertical scale follows at the
            // next accepted horizontal entry.
            proportional = !proportional;
            set_item_control(d, proportional_item, proportional);
        } else if (hit >= 10 && hit <= 19) {
            // Clicking a label selects all the text of its field: label 18 has index 8 in the
            // table and selects item 3.
            SelIText(d, label_field[hit - 10], 0, 32767);
        }
    }
    DisposeDialog(d);
    if (ok) {
        duplicate_transform() = t;
        // The recorded command takes offsets and angles as the user sees them, but scales in
        // 16.16.
        record_set_duplicate_transform(v.h_offset, v.v_offset, percent_to_scale(v.h_percent),
                                       percent_to_scale(v.v_percent), v.slant, v.angle);
    }
    // Runs after OK and Cancel alike, once the dialog is gone.
    adjust_menus();
    return ok;
}
