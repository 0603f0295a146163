// The numeric transform dialog (66): scale, angle and slant of the current transformed
// floater, its retain mask and interpolation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/floater_transform.h"
#include "floater/transform_commit.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/controls/controls.h"
#include "platform/core/fixmath.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "base/number_text.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 66;
enum : int16_t {
    h_item = 3,
    v_item = 4,
    constrain_item = 5,
    angle_item = 6,
    slant_item = 7,
    retain_item = 8,
    nearest_item = 9,
    bilinear_item = 10,
};
constexpr int16_t frame_items[3] = {20, 22, 24};
// The same number as id_set_transform, so a change from the dialog and a played set_transform open
// the same kind of undo step.
constexpr uint16_t set_transform_command_id = 183;
constexpr double radians_per_degree = 0.017453292519943295;

// 150 percent becomes 1.5 x 65536 = 98304.
Fixed percent_to_fixed(double percent) { return Fixed(std::lround(percent * 0.01 * 65536.0)); }
Fixed degrees_to_fixed(double degrees) { return Fixed(std::lround(degrees * radians_per_degree * 65536.0)); }

}  // namespace

// Edits run on local copies of the parameters, the retain mask and the interpolation. The floater
// itself is written only after OK has been accepted and the dialog is gone, so Cancel has nothing
// to put back.
void transform_dialog() {
    picture* doc = current_picture;
    picture* f = current_transformed_floater();
    if (!f) return;
    int16_t source_h = 0, source_w = 0;
    if (!transform_source_size(f, &source_h, &source_w)) return;
    transform_parameters p;
    decompose_transform(f->transform, &p);
    // An exact 16.16 comparison: scales one unit apart both show as 100.0 yet start unconstrained.
    bool constrain = p.h_scale == p.v_scale;
    uint8_t retain = f->retain_mask;
    uint16_t interpolation = f->interpolation ? 1 : 0;

    Str255 height_text, width_text;
    NumToString(source_h, height_text);
    NumToString(source_w, width_text);
    ParamText(height_text, width_text, reinterpret_cast<const unsigned char*>(""),
              reinterpret_cast<const unsigned char*>(""));
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return;
    }
    frame_group_items(d, frame_items, 3);
    set_item_double(d, h_item, "%7.1f", p.h_scale / 65536.0 * 100.0);
    set_item_double(d, v_item, "%7.1f", p.v_scale / 65536.0 * 100.0);
    set_item_double(d, angle_item, "%.1f", p.angle / 65536.0 * 57.29578);
    set_item_double(d, slant_item, "%.1f", p.slant / 65536.0 * 57.29578);
    set_item_control(d, constrain_item, constrain);
    set_item_control(d, retain_item, retain);
    set_item_control(d, nearest_item, interpolation == 0);
    set_item_control(d, bilinear_item, interpolation != 0);
    SelIText(d, h_item, 0, 32767);
    present_modal_dialog(d);

    bool ok = false;
    for (;;) {
        const int16_t hit = next_modal_hit();
        double v = 0;
        if (hit == 1) {
            // A slant whose cosine is 0 cannot be composed: the dialog stays.
            floater_transform trial = f->transform;
            // Tried on a copy, with the same hull test that a played set_transform has to pass;
            // the loop ends with ok set only when both succeed.
            if (compose_transform(p, &trial) && transform_hull(source_h, source_w, trial, nullptr)) {
                ok = true;
                break;
            }
            SysBeep(1);
        } else if (hit == 2 || hit <= 0) {
            break;
        } else if (hit == h_item || hit == v_item) {
            // 1 to 1000 percent is 0.01 to 10.0, the scale range of set_duplicate_transform. A
            // refused entry leaves p at its last accepted value.
            if (!get_item_double(d, hit, &v) || v < 1 || v > 1000) {
                SysBeep(1);
                continue;
            }
            (hit == h_item ? p.h_scale : p.v_scale) = percent_to_fixed(v);
            // The other scale takes the same value and its field is rewritten, so the two stay
            // equal to the last bit.
            if (constrain) {
                (hit == h_item ? p.v_scale : p.h_scale) = percent_to_fixed(v);
                set_item_double(d, hit == h_item ? v_item : h_item, "%7.1f", v);
            }
        } else if (hit == angle_item || hit == slant_item) {
            if (!get_item_double(d, hit, &v) || (hit == slant_item && v >= 80 && v <= 90)) {
                SysBeep(1);
                continue;
            }
            (hit == angle_item ? p.angle : p.slant) = degrees_to_fixed(v);
        } else if (hit == constrain_item) {
            // Switching this on does not level the scales at once; they meet at the next scale
            // entry.
            constrain = !constrain;
            set_item_control(d, constrain_item, constrain);
        } else if (hit == retain_item) {
            retain = retain ? 0 : 1;
            set_item_control(d, retain_item, retain);
        } else if (hit == nearest_item || hit == bilinear_item) {
            interpolation = hit == bilinear_item ? 1 : 0;
            set_item_control(d, nearest_item, interpolation == 0);
            set_item_control(d, bilinear_item, interpolation != 0);
        }
    }
    DisposeDialog(d);
    if (!ok) {
        adjust_menus();
        return;
    }
    // The old words are saved before the composition below overwrites them.
    if (begin_object_undo(set_transform_command_id)) undo_save_floater_transform(f);
    const floater_transform previous = f->transform;
    // The source centre keeps its place in the document.
    FixedPoint before{Fixed(source_w) << 15, Fixed(source_h) << 15}, after = before;
    // A shift by 15 halves the size and makes it 16.16 in one step: a width of 200 gives 100.0.
    affine_map_point(f->transform, &before);
    // The result needs no test, because the same parameters were composed on a copy of this
    // transform when OK was accepted.
    compose_transform(p, &f->transform);
    affine_map_point(f->transform, &after);
    // Composing leaves the destination words alone, so the centre drifts with the scale. With
    // source words of 0, a 100 pixel width going from scale 1 to 2 moves it from 50 to 100 past
    // dest_x, and dest_x goes back by 50.
    f->transform.dest_x += before.x - after.x;
    f->transform.dest_y += before.y - after.y;
    f->retain_mask = retain;
    f->interpolation = interpolation;
    finish_transform_change(f, previous, true);
    // Recorded from the floater after the update, which may have put the previous words back, so
    // the script holds what the floater ended up with.
    record_set_transform(f->transform, f->retain_mask, f->interpolation);
    (void)doc;
    refresh_floater_controls(0);
    adjust_menus();
}
