/*
 * Moves the selected points of the document's shapes to their common average, across, down or
 * both. The command checks the selection, asks for the axes and hands them to the core, which
 * walks the points twice: once to add them up and once to move them. The shared state keeps the
 * chosen axes for the next dialog and the last averages for two palette readouts.
 */
#include "shape/average_points.h"

#include <cmath>

#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "shape/point_selection.h"
#include "shape/selected_walk.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_operation_records.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/current_document.h"
#include "shell/windows/tool_readouts.h"

namespace {

constexpr int16_t dialog_id = 315;
average_settings state;

// Every shape of the document (groups entered) as a visit of for_each_selected_point.
template <typename B, typename P>
void over_document(picture* p, B&& begin_end, P&& point) {
    list_node* head = &p->node.children;
    for (list_node* n = head->next; n != head; n = n->next)
        for_each_selected_point(reinterpret_cast<cruiser*>(n), begin_end, point);
}

// Exactly one button is on as long as an axis is chosen: 3 for both, 4 for vertical alone, 5 for
// horizontal alone.
void show_choice(DialogPtr d, bool h, bool v) {
    set_item_control(d, 3, h && v);
    set_item_control(d, 4, !h && v);
    set_item_control(d, 5, h && !v);
}

}  // namespace

average_settings& average_state() { return state; }
void reset_average_points() { state = average_settings{}; }

// Each call scans the selection afresh. One point is not enough, as its average is itself.
bool multiple_points_selected() {
    picture* p = current_picture;
    if (!p || !shape_document_open()) return false;
    scan_selected_points(&p->node);
    return point_scan().count >= 2;
}

bool average_points_dialog() {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    bool h = state.horizontal, v = state.vertical;
    // With no axis stored the dialog starts on both, so one of the three buttons is always on.
    if (!h && !v) h = v = true;
    show_choice(d, h, v);
    present_modal_dialog(d);
    bool ok = false;
    for (;;) {
        const int16_t hit = next_modal_hit();
        if (hit == 1) {
            ok = true;
            break;
        }
        // Cancel, or no valid item, leaves the stored axes as they were.
        if (hit == 2 || hit <= 0) break;
        if (hit >= 3 && hit <= 5) {
            // Item 4 clears h and keeps v, item 5 does the reverse, and item 3 sets both.
            h = hit != 4;
            v = hit != 5;
            show_choice(d, h, v);
        }
    }
    DisposeDialog(d);
    if (ok) {
        state.horizontal = h;
        state.vertical = v;
    }
    return ok;
}

void average_points_command() {
    if (!multiple_points_selected() || !average_points_dialog()) return;
    average_points_core(state.horizontal, state.vertical);
}

// Checks the selection itself, so it can be called without the dialog.
void average_points_core(bool horizontal, bool vertical) {
    picture* p = current_picture;
    if (!multiple_points_selected()) return;
    state.sum_x = state.sum_y = 0;
    state.count = 0;
    over_document(p, [](shape_node*, bool) {}, [&](shape_node* s, int16_t i) {
        const control_point& c = shape_points(s)[i];
        // Sums are kept in whole units as doubles, so that many fixed-point values cannot
        // overflow. An axis not chosen adds nothing and its average shows as 0.
        if (horizontal) state.sum_x += c.x / 65536.0;
        if (vertical) state.sum_y += c.y / 65536.0;
        ++state.count;
    });
    if (state.count == 0) return;
    // Back to fixed point: 10 and 13 average 11.5, stored as 753664.
    state.average_x = Fixed(std::trunc(state.sum_x / state.count * 65536.0 + 0.5));
    state.average_y = Fixed(std::trunc(state.sum_y / state.count * 65536.0 + 0.5));
    refresh_text_object(average_x_text, true);
    refresh_text_object(average_y_text, true);
    // The undo step must be open before the walk below saves each shape's old points.
    begin_object_undo(id_average_points);
    over_document(p,
                  [&](shape_node* s, bool begin) {
                      invalidate_shape(p, s);
                      if (begin) {
                          undo_save_shape_points(&s->node);
                      } else {
                          // The closing copy follows record 0.
                          if (shape_is_closed(s)) copy_closing_record(s);
                          // Bounds come last, since they depend on the moved points and the
                          // closing copy.
                          compute_shape_bounds(s);
                      }
                  },
                  [&](shape_node* s, int16_t i) {
                      control_point& c = shape_points(s)[i];
                      if (horizontal) c.x = state.average_x;
                      if (vertical) c.y = state.average_y;
                  });
    p->modified = 1;
    // The axes are recorded as 1 or 0, not the average, so the average is not part of the record.
    const shape_record_value v[2] = {{horizontal ? 1 : 0}, {vertical ? 1 : 0}};
    record_shape_operation(id_average_points, v);
    adjust_menus();
}

void format_average_x(unsigned char* text) { format_coordinate_readout(state.average_x, true, text); }
void format_average_y(unsigned char* text) { format_coordinate_readout(state.average_y, false, text); }

// Ties the two text entries that the core refreshes to their formatters.
void bind_average_readouts() {
    binding_tables().text_format[average_x_text] = format_average_x;
    binding_tables().text_format[average_y_text] = format_average_y;
}
