/*
 * Offsets polygon outlines by a distance and puts the results beside their sources as new selected
 * friskets. The command asks for the distance, opens one undo step and walks the list; each chosen
 * outline is copied, oriented, widened and linked in. The offset moves a corner to the crossing of
 * its two shifted edges, so it depends on the direction of the outline and on edges that have
 * length. That is why copies are oriented and close points dropped first. The distance is kept
 * between commands.
 */
#include "selection/frisket_widen.h"

#include <cstring>

#include "base/fixed_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "ui/display_flags.h"
#include "shell/windows/floating_windows.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t widen_dialog = 124;
constexpr int16_t ok_item = 1;
constexpr int16_t cancel_item = 2;
constexpr int16_t distance_item = 3;
constexpr uint16_t widen_undo_code = 231;

Fixed distance = 10 << 16;

// Distinct points of a closed polygon p[0..n-1], counting at most three.
int distinct_points(const FixedPoint* p, int n) {
    // Stops at three, which is all the caller needs and all that seen can hold; the points A, B,
    // A, B count as two.
    int found = 0;
    FixedPoint seen[3];
    for (int i = 0; i < n && found < 3; ++i) {
        bool repeat = false;
        for (int k = 0; k < found; ++k) repeat = repeat || (seen[k].x == p[i].x && seen[k].y == p[i].y);
        if (!repeat) seen[found++] = p[i];
    }
    return found;
}

}  // namespace

Fixed widen_distance() { return distance; }
void set_widen_distance(Fixed d) { distance = d; }

void widen_points(const FixedPoint* p, int n, Fixed w, FixedPoint* out) {
    for (int i = 0; i < n; ++i) {
        // The point before the first is p[n - 1], since p[n] repeats p[0]; the point after the
        // last is that repeat, so it must be present.
        const FixedPoint here = p[i], before = p[i == 0 ? n - 1 : i - 1], after = p[i + 1];
        const Fixed in_x = here.x - before.x, in_y = here.y - before.y;
        const Fixed out_x = after.x - here.x, out_y = after.y - here.y;
        const Fixed in_len = fixed_hypot(in_x, in_y), out_len = fixed_hypot(out_x, out_y);
        const Fixed ux = FixDiv(in_x, in_len), uy = FixDiv(in_y, in_len);
        const Fixed vx = FixDiv(out_x, out_len), vy = FixDiv(out_y, out_len);
        const Fixed ax = FixMul(ux, w), ay = FixMul(uy, w);
        const Fixed bx = FixMul(vx, w), by = FixMul(vy, w);
        const Fixed cr = FixMul(ux, vy) - FixMul(uy, vx);
        if (cr != 0) {
            // The two offset edges meet t x w back along the incoming edge from the point moved
            // by w along its left-hand normal (uy, -ux).
            const Fixed s = FixMul(uy, vy) + FixMul(ux, vx);
            // With w 2, the corner (10, 0) between an edge going right and one going down has cr 1
            // and s 0, so t is -1 and the corner moves to (12, -2).
            const Fixed t = FixDiv(s - 65536, cr);
            out[i] = FixedPoint{here.x - (FixMul(t, ax) - ay), here.y - (ax + FixMul(t, ay))};
        } else {
            out[i] = FixedPoint{here.x + by, here.y - bx};
        }
    }
    out[n] = out[0];
}

uint16_t widen_frisket(frisket* f, Fixed w, int16_t) {
    if (!f) return 0;
    if (!frisket_points(f) || f->point_count < 1) {
        if (!f->curve || f->curve_count < 1) return 0;
        if (!flatten_frisket(f)) return 0;
        compute_frisket_bounds(f);
        f->flags = uint16_t((f->flags & ~frisket_curve) | frisket_in_mask);
    }
    drop_close_points(f);
    const int n = f->point_count;
    FixedPoint* p = frisket_points(f);
    uint16_t result = 0;
    // An outline of fewer than three distinct points has no sides to offset (and zero-length
    // edges would divide by zero): it stays as it is.
    if (p && n >= 3 && distinct_points(p, n) >= 3) {
        Handle fresh = NewHandle(Size(n + 1) * Size(sizeof(FixedPoint)));
        if (!fresh) {
            text_alert("NewHandle failed in widen_frisket");
            return widen_failed;
        }
        // NewHandle can move unlocked blocks, so the points are fetched again under the lock
        // instead of through p.
        const bool locked = lock_frisket(f);
        widen_points(frisket_points(f), n, w, reinterpret_cast<FixedPoint*>(*fresh));
        unlock_frisket(f, locked);
        DisposeHandle(f->points);
        f->points = fresh;
        f->point_count = int16_t(n);
        compute_frisket_bounds(f);
        fit_frisket_outline(f);
    }
    for_frisket_children(f, [&](frisket* child) {
        // After a failure the remaining children are left alone, since the test of result comes
        // first.
        if (result == 0 && widen_frisket(child, w, 0) == widen_failed) result = widen_failed;
    });
    untangle_frisket(f);
    return result;
}

void widen_selected_friskets(list_node* list, bool inside_selected_group) {
    if (!list || !list->next) return;
    for (list_node* n = list->next; n != list;) {
        // Read before the copy is linked in, so the walk goes on from the source's old neighbour
        // and does not widen the new copy again.
        list_node* next = n->next;
        frisket* f = as_frisket(n);
        const bool selected = (f->flags & frisket_selected) != 0;
        // An unselected open group is still entered to find selected members; an unselected closed
        // one is passed over with its contents.
        if (!selected && !inside_selected_group && !(f->is_group && f->group_open)) {
            n = next;
            continue;
        }
        if (f->is_group) {
            widen_selected_friskets(&f->children, selected || inside_selected_group);
        } else if (frisket* copy = copy_frisket(f)) {
            invalidate_frisket(f);
            orient_frisket_tree(copy, 0);
            widen_frisket(copy, distance, 0);
            list_insert(&f->links, &copy->links);
            if (selected) f->flags &= uint16_t(~frisket_selected);
            // Set after the widening, because flattening a curve in widen_frisket turns
            // frisket_in_mask on.
            copy->flags = uint16_t((copy->flags | frisket_selected) & ~frisket_in_mask);
            invalidate_frisket(copy);
        }
        n = next;
    }
}

bool widen_frisket_command() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return false;
    InitCursor();
    DialogPtr d = get_new_dialog_centered(widen_dialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    set_item_number(d, distance_item, distance >> 16);
    SelIText(d, distance_item, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    // In a 640 by 480 picture the distance may run from -480 to 480.
    const int16_t smaller = p->width < p->height ? p->width : p->height;
    bool taken = false;
    for (;;) {
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == cancel_item || hit <= 0) break;
        if (hit != ok_item) continue;
        // A whole number within the picture's smaller side either way (message 12 or 13).
        int16_t typed = 0;
        // A refused entry keeps the dialog up for another try.
        if (!get_item_short(d, distance_item, &typed, int16_t(-smaller), smaller)) continue;
        distance = Fixed(int32_t(typed) * 65536);
        taken = true;
        break;
    }
    DisposeDialog(d);
    if (!taken) return false;
    // The undo step is begun after OK and before the first change, so cancelling leaves none.
    begin_frisket_undo(p, widen_undo_code);
    widen_selected_friskets(&p->frisket_list, false);
    return true;
}
