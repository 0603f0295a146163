/*
 * Moves the selected items so that their edges or centres line up within the box around them all,
 * each axis on its own. The command runs the dialog and passes its two choices to play_align,
 * which aligns and then records them. Aligning collects the items, unites their boxes, rounds the
 * result out to whole pixels and shifts each item against it. Shapes move by 16.16 offsets, groups
 * and images by whole pixels. The common box must be complete before the first item moves, and
 * each move is logged for undo just before it is made.
 */
#include "shape/shape_align.h"

#include <algorithm>
#include <vector>

#include "floater/layer_walks.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/pict.h"
#include "platform/draw/shapes.h"
#include "platform/draw/ports.h"
#include "shape/point_selection.h"
#include "shape/selected_walk.h"
#include "shape/shape_node.h"
#include "shape/shape_operation_records.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 308, preview_item = 11, first_preview_picture = 133;
// The last choices confirmed with OK; the dialog opens with them, and cancelling leaves them
// alone.
align_choices choices;
align_choices shown_choices;  // what the preview draws while the dialog is open

struct box {
    Fixed l = 0, t = 0, r = 0, b = 0;
};

box of_rect(const Rect& r) { return {Fixed(r.left) << 16, Fixed(r.top) << 16, Fixed(r.right) << 16, Fixed(r.bottom) << 16}; }

// The flag stands for "no box yet". Without it the zero box would pull the union to the picture's
// origin.
void unite(box* into, const box& b, bool* first) {
    if (*first) {
        *into = b;
        *first = false;
        return;
    }
    into->l = std::min(into->l, b.l);
    into->t = std::min(into->t, b.t);
    into->r = std::max(into->r, b.r);
    into->b = std::max(into->b, b.b);
}

// The box of an image floater's pixels whose fourth byte is below 255; false without any.
bool visible_pixel_box(picture* f, Rect* out) {
    const int16_t h = f->height, w = f->width;
    if (h <= 0 || w <= 0) return false;
    // One buffer serves both rows and columns, so it has the length of the longer side.
    std::vector<uint32_t> line(size_t(std::max(h, w)));
    auto row_has = [&](int16_t y) {
        read_tile_row(&f->canvas, y, 0, w, line.data());
        return std::any_of(line.begin(), line.begin() + w, [](uint32_t p) { return (p >> 24) < 255; });
    };
    auto column_has = [&](int16_t x) {
        read_tile_column(&f->canvas, 0, x, h, line.data());
        return std::any_of(line.begin(), line.begin() + h, [](uint32_t p) { return (p >> 24) < 255; });
    };
    int16_t top = 0, bottom = int16_t(h - 1), left = 0, right = int16_t(w - 1);
    while (top < h && !row_has(top)) ++top;
    // No row holds such a pixel. The output is left untouched, so callers that preset it with the
    // item's bounds fall back to those.
    if (top == h) return false;
    while (bottom > top && !row_has(bottom)) --bottom;
    while (left < w && !column_has(left)) ++left;
    while (right > left && !column_has(right)) --right;
    // Right and bottom lie one past the last pixel: visible columns 5 to 9 of a floater at left
    // 100 give 105 to 110.
    const Rect& r = f->node.bounds;
    *out = Rect{int16_t(r.top + top), int16_t(r.left + left), int16_t(r.top + bottom + 1), int16_t(r.left + right + 1)};
    return true;
}

// The box an item lines up by; for a shape the handles count too.
bool alignment_box(cruiser* item, box* out) {
    if (item->type == cruiser_shape) {
        shape_node* s = as_shape(item);
        Fixed handles[4];
        shape_handle_bounds(s, handles);
        *out = {std::min(s->fixed_bounds[0], handles[0]), std::min(s->fixed_bounds[1], handles[1]),
                std::max(s->fixed_bounds[2], handles[2]), std::max(s->fixed_bounds[3], handles[3])};
        return true;
    }
    if (item->type == cruiser_group) {
        *out = of_rect(item->bounds);
        return true;
    }
    if (item->type == cruiser_picture) {
        Rect r = item->bounds;
        visible_pixel_box(as_picture(item), &r);
        *out = of_rect(r);
        return true;
    }
    // Other types have no box: they do not widen the common one, and align_item leaves them where
    // they are.
    return false;
}

std::vector<cruiser*> selected_items(picture* p) {
    std::vector<cruiser*> items;
    walk_selected_items(&p->node, [&](cruiser* c) { items.push_back(c); }, 0);
    return items;
}

bool common_box(const std::vector<cruiser*>& items, box* fixed, Rect* whole) {
    bool first = true;
    for (cruiser* c : items) {
        box b;
        if (alignment_box(c, &b)) unite(fixed, b, &first);
    }
    if (first) return false;
    *whole = Rect{int16_t(fixed->t >> 16), int16_t(fixed->l >> 16), int16_t((int64_t(fixed->b) + 0xFFFF) >> 16),
                  int16_t((int64_t(fixed->r) + 0xFFFF) >> 16)};
    *fixed = of_rect(*whole);
    return true;
}

// Cases 0, 1 and 2 line up the low edges, the centres and the high edges; any other value, such as
// the dialog's fourth choice, means no move. For a box of 0 to 100 and an item of 20 to 40 the
// offsets are -20, 20 and 60.
template <typename T>
T offset_by(int16_t just, T box_lo, T box_hi, T lo, T hi) {
    switch (just) {
    case 0: return box_lo - lo;
    case 1: return T((box_lo + box_hi - lo - hi) / 2);
    case 2: return box_hi - hi;
    default: return 0;
    }
}

void invalidate_box(picture* p, const Rect& r) {
    Rect grown{int16_t(r.top - 3), int16_t(r.left - 3), int16_t(r.bottom + 3), int16_t(r.right + 3)};
    invalidate_image_rect(p, &grown);
}

void move_whole_item(picture* p, cruiser* item, int16_t dh, int16_t dv) {
    if (item->type == cruiser_group) {
        // Every member moves: shapes by their points, images by their rectangles.
        std::vector<cruiser*> leaves;
        // Nested groups are opened through this stack, whether selected or not, until only shapes
        // and images are left.
        std::vector<cruiser*> stack{item};
        while (!stack.empty()) {
            cruiser* g = stack.back();
            stack.pop_back();
            for (list_node* n = g->children.next; n && n != &g->children; n = n->next) {
                cruiser* c = reinterpret_cast<cruiser*>(n);
                if (c->type == cruiser_group) stack.push_back(c);
                else leaves.push_back(c);
            }
        }
        for (cruiser* c : leaves) {
            if (c->type == cruiser_shape) {
                undo_log_shape_offset(c, Fixed(dh) << 16, Fixed(dv) << 16);
                move_shape_points(as_shape(c), Fixed(dh) << 16, Fixed(dv) << 16);
            } else {
                undo_log_object_offset(c, dh, dv);
                offset_cruiser_rect(c, dh, dv);
            }
        }
        // The group's rectangle follows from its members, so it is refreshed after they have
        // moved.
        update_group_bounds(item);
    } else {
        undo_log_object_offset(item, dh, dv);
        offset_cruiser_rect(item, dh, dv);
    }
    // The picture node's bounds and the window's selection rectangle mirror the current item, so
    // they have to follow it.
    if (p->current_cruiser == item) {
        p->node.bounds = get_cruiser_bounds(item);
        image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
    }
}

void align_item(picture* p, cruiser* item, const box& fixed, const Rect& whole, int16_t h, int16_t v) {
    if (item->type == cruiser_shape) {
        shape_node* s = as_shape(item);
        // Points at the shape's live bounds, so both offsets are worked out before the points
        // move.
        const Fixed* b = s->fixed_bounds;
        const Fixed dx = offset_by<Fixed>(h, fixed.l, fixed.r, b[0], b[2]);
        const Fixed dy = offset_by<Fixed>(v, fixed.t, fixed.b, b[1], b[3]);
        undo_log_shape_offset(item, dx, dy);
        move_shape_points(s, dx, dy);
        return;
    }
    if (item->type != cruiser_group && item->type != cruiser_picture) return;
    Rect r = item->bounds;
    // Measured as for the common box, so an image lines up by its visible pixels and not by its
    // full rectangle.
    if (item->type == cruiser_picture) visible_pixel_box(as_picture(item), &r);
    // Centring in whole pixels drops the half: a box of 0 to 101 and an item of 0 to 20 give 40.
    const int16_t dh = offset_by<int16_t>(h, whole.left, whole.right, r.left, r.right);
    const int16_t dv = offset_by<int16_t>(v, whole.top, whole.bottom, r.top, r.bottom);
    move_whole_item(p, item, dh, dv);
}

void draw_preview(DialogPtr d, int16_t item) {
    Rect r = dialog_item_box(d, item);
    EraseRect(&r);
    // The pictures run in rows of four, one row for each horizontal choice: 2 and 1 give 133 + 8 +
    // 1 = 142. A missing picture leaves the area erased.
    if (PicHandle pic = GetPicture(int16_t(first_preview_picture + 4 * shown_choices.h_just + shown_choices.v_just)))
        DrawPicture(pic, &r);
}

void show_choices(DialogPtr d, int16_t h, int16_t v) {
    for (int16_t i = 0; i < 4; ++i) {
        set_item_control(d, int16_t(3 + i), h == i);
        set_item_control(d, int16_t(7 + i), v == i);
    }
    // Set before drawing, because draw_preview takes its choices from here; the dialog also calls
    // it for redraws, with no choices passed.
    shown_choices = {h, v};
    draw_preview(d, preview_item);
}

}  // namespace

align_choices& align_state() { return choices; }

int16_t align_preview_picture() {
    return int16_t(first_preview_picture + 4 * shown_choices.h_just + shown_choices.v_just);
}

bool align_dialog(int16_t* h_out, int16_t* v_out) {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    Rect box = dialog_item_box(d, preview_item);
    SetDItem(d, preview_item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_preview)), &box);
    int16_t h = choices.h_just, v = choices.v_just;
    show_choices(d, h, v);
    present_modal_dialog(d);
    bool ok = false;
    for (;;) {
        const int16_t hit = next_modal_hit();
        if (hit == 1) {
            ok = true;
            break;
        }
        // Item 2, or a result of zero or less, ends the dialog as a cancel.
        if (hit == 2 || hit <= 0) break;
        if (hit >= 3 && hit <= 6) h = int16_t(hit - 3);
        if (hit >= 7 && hit <= 10) v = int16_t(hit - 7);
        SetPort(d);
        show_choices(d, h, v);
    }
    DisposeDialog(d);
    // If the saved port was the dialog itself it is gone by now, so null is set instead.
    SetPort(saved == d ? nullptr : saved);
    if (!ok) return false;
    choices = {h, v};
    *h_out = h;
    *v_out = v;
    return true;
}

void align_command() {
    int16_t h = 0, v = 0;
    if (!current_picture || !align_dialog(&h, &v)) return;
    play_align(h, v);
}

void align_selection(int16_t h, int16_t v) {
    picture* p = current_picture;
    if (!p) return;
    const std::vector<cruiser*> items = selected_items(p);
    box fixed;
    Rect whole{};
    if (items.empty() || !common_box(items, &fixed, &whole)) return;
    // The old area is invalidated before the move and the new one after it, so that both places
    // are redrawn.
    invalidate_box(p, whole);
    begin_object_undo(id_align);
    for (cruiser* c : items) align_item(p, c, fixed, whole, h, v);
    p->modified = 1;
    if (common_box(items, &fixed, &whole)) invalidate_box(p, whole);
    adjust_menus();
}

void play_align(int16_t h, int16_t v) {
    align_selection(h, v);
    const shape_record_value values[2] = {{h}, {v}};
    record_shape_operation(id_align, values);
}
