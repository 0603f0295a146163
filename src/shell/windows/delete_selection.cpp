/*
 * Removes what is selected in a picture and then drops the selection. A floating selection or a
 * selected shape is taken out item by item through the object undo log; any other selection has
 * the rectangle of its bounds filled, after a canvas undo of the same rectangle is begun. Script
 * recording is suspended before the work, and its saved state must be handed back on each way out
 * after that point.
 */
#include "shell/windows/delete_selection.h"

#include <algorithm>
#include <vector>

#include "floater/floater_services.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "script/recording.h"
#include "selection/floater_image_forms.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "shell/commands/menu_enabling.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/document_redraw.h"

namespace {

constexpr uint16_t delete_command = 49;

// One row of paper colour is built and written to each line of r. The rectangle must not be
// inverted: a negative width would become a huge row size.
void fill_with_paper(picture* p, const Rect& r) {
    std::vector<uint32_t> row(size_t(r.right - r.left), p->paper_colour & 0xFFFFFF);
    for (int16_t y = r.top; y < r.bottom; ++y)
        write_tile_row_rgb(&p->canvas, y, r.left, int16_t(r.right - r.left), row.data());
}

}  // namespace

bool shape_item_selected(const picture* p) {
    const cruiser* c = p ? p->current_cruiser : nullptr;
    return c && c->selected && c->type != cruiser_picture;
}

bool has_deletable_selection(picture* p) { return shape_item_selected(p) || get_selection_kind(p, nullptr, nullptr); }

void delete_selection(picture* p) {
    if (!p) return;
    uint8_t recording = suspend_recording();
    bool rect_or_region = false, floating = shape_item_selected(p);
    // A selected shape settles the question by itself; otherwise get_selection_kind fills in
    // whether the selection floats.
    if (!floating && !get_selection_kind(p, &rect_or_region, &floating)) {
        resume_recording(recording);
        return;
    }
    if (floating) {
        // Every selected layer item goes into one object record, so undo brings them back.
        std::vector<cruiser*> selected;
        // The items are gathered before any is removed, so the walk never follows a link of an
        // item already taken out. The list ends either at null or back at its own head.
        for (list_node* n = p->node.children.next; n && n != &p->node.children; n = n->next) {
            auto* c = reinterpret_cast<cruiser*>(n);
            if (c->selected) selected.push_back(c);
        }
        if (selected.empty() && p->current_cruiser) selected.push_back(p->current_cruiser);
        const bool logged = begin_object_undo(delete_command);
        for (cruiser* c : selected) {
            if (p->port) invalidate_image_rect(p, &c->bounds);
            // An item the log accepts must not be deleted here, since undo needs it; only the
            // picture's references to it are cleared below. Without a log record the item is
            // deleted outright.
            if (!logged || !undo_log_object_removed(c)) {
                delete_floater(p, c);
                continue;
            }
            if (p->current_cruiser == c) {
                p->current_cruiser = nullptr;
                p->selection_floating = 0;
            }
        }
    } else {
        Rect r = p->node.bounds;
        // The bounds may reach past the canvas: left -20 and right 50 in a picture 40 wide become
        // 0 and 40.
        r.top = std::max<int16_t>(r.top, 0);
        r.left = std::max<int16_t>(r.left, 0);
        r.bottom = std::min(r.bottom, p->height);
        r.right = std::min(r.right, p->width);
        if (r.bottom > r.top && r.right > r.left) {
            begin_canvas_undo_rect_ex(p, &r, p->mask_view ? 1 : 0, delete_command);
            // A pending abort leaves before the fill, so the pixels, the selection and the
            // modified mark stay as they were. The flag is cleared so that it does not stop the
            // next action.
            if (user_abort()) {
                set_user_abort(0);
                resume_recording(recording);
                adjust_menus();
                return;
            }
            if (p->mask_view)
                fill_mask_rect(p, r, false);
            else
                fill_with_paper(p, r);
            redraw_document_rect(p, r);
        }
    }
    p->modified = 1;
    deselect_picture(p);
    refresh_floater_controls(0);
    adjust_menus();
    resume_recording(recording);
}
