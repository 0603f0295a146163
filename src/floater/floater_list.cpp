/*
 * Draws the floater list of the palette and turns presses on its rows into changes of the tree and
 * the selection. Row numbers count from the top of the whole list, and the picture's
 * first_floater_row says which one is shown first, so drawing and hit testing both go through it.
 * A press selects an item, opens a group, toggles visibility, starts a dialog or drags the row,
 * after which the item is recorded and the changed rows are redrawn. The list's geometry and a
 * drag in progress are kept in file-level state.
 */
#include "floater/floater_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floater/floater_commands.h"
#include "floater/floater_records.h"
#include "floater/floater_services.h"
#include "floater/floater_tree_commands.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "selection/floater_adjuster.h"
#include "selection/floater_paths.h"
#include "selection/selection_state.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/row_list_hosts.h"
#include "shape/shape_attributes_dialog.h"
#include "shape/item_paths.h"
#include "shape/shape_node.h"
#include "ui/tool_state.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

floater_list_state list;
bool palette_bound = false;

constexpr uint32_t row_grey = 0xC0C0C0, row_selected = 0xB0B0FF, separator_grey = 0x808080;

// State of one row drag. `moved` stays false until the first real change of place; only then is
// the undo record opened and old_prev filled, so a plain click leaves both alone.
struct row_drag {
    cruiser* item = nullptr;
    int16_t row = 0;
    bool moved = false;
    list_node* old_prev = nullptr;  // where the item was before the drag
    cruiser* anchor = nullptr;      // after which it stands now
    bool anchor_is_owner = false;
};
row_drag drag;

void fore(uint32_t rgb) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit component: 0xC0 becomes
    // 0xC0C0 and 0xFF becomes 0xFFFF, full intensity.
    RGBColor c{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257)};
    RGBForeColor(&c);
}

int16_t first_row() { return current_picture ? current_picture->first_floater_row : 0; }

struct row_box {
    Rect row;
    int16_t mid, x;
};

// Places a row relative to the first visible one. With first_row() = 3, row 5 starts two row
// heights below the top of the list, and depth 2 puts x 32 pixels from the left. Rows scrolled out
// get coordinates outside the list, so callers check visibility beforehand.
row_box box_of(int16_t row, int16_t depth) {
    const Rect& r = list.rect;
    row_box b{};
    b.row.top = int16_t(r.top + (row - first_row()) * floater_row_height);
    b.row.bottom = int16_t(b.row.top + floater_row_height);
    b.row.left = r.left;
    b.row.right = r.right;
    b.mid = int16_t((b.row.top + b.row.bottom) / 2);
    b.x = int16_t(depth * 16 + r.left);
    return b;
}

// The filled part of a row: inside the frame, from top + 1 on the first visible row.
Rect fill_rect(const row_box& b, int16_t row) {
    Rect f{b.row.top, int16_t(list.rect.left + 1), b.row.bottom, int16_t(list.rect.right - 1)};
    // The frame's top line lies on the first visible row's top pixel and must not be painted over.
    if (row == first_row()) f.top = int16_t(f.top + 1);
    return f;
}

void separator_at(const row_box& b) {
    fore(separator_grey);
    MoveTo(int16_t(list.rect.left + 1), b.row.top);
    LineTo(int16_t(list.rect.right - 2), b.row.top);
}

bool row_visible(int16_t row) { return row >= first_row() && row < first_row() + list.visible_rows; }

void draw_picture_at(int16_t id, const Rect& r) {
    if (PicHandle pic = GetPicture(id)) DrawPicture(pic, &r);
}

// Each kind has a pair of pictures, plain and selected: a selected open group is 160 + 1 = 161.
// Anything that is neither a shape nor a group uses the 156 pair.
int16_t kind_picture(cruiser* item) {
    const int16_t sel = item->selected ? 1 : 0;
    if (item->type == cruiser_shape) return int16_t(154 + sel);
    if (item->type == cruiser_group) return int16_t((item->open ? 160 : 158) + sel);
    return int16_t(156 + sel);
}

// Paints the whole row from its background up, so it can be redrawn in place after any change.
// From x - 15 come the kind picture, the eye and, at x + 16, the name; floater_list_mouse_down
// tests the same 16-pixel columns, so a change of layout has to be made in both.
void draw_row(cruiser* item, int16_t row, int16_t depth) {
    const row_box b = box_of(row, depth);
    Rect f = fill_rect(b, row);
    fore(item->selected ? row_selected : row_grey);
    PaintRect(&f);
    Rect kind{int16_t(b.mid - 6), int16_t(b.x - 15), int16_t(b.mid + 8), int16_t(b.x - 1)};
    if (item->type == cruiser_picture && as_picture(item)->reference_kind != 0) {
        // A reference floater: a ring of eight small squares.
        const int16_t m = int16_t(b.mid + 1);
        const int16_t at[8][2] = {{-5, -13}, {-1, -13}, {3, -13}, {3, -9}, {3, -5}, {-1, -5}, {-5, -5}, {-5, -9}};
        fore(0);
        for (const auto& a : at) {
            Rect sq{int16_t(m + a[0]), int16_t(b.x + a[1]), int16_t(m + a[0] + 2), int16_t(b.x + a[1] + 2)};
            PaintRect(&sq);
        }
    } else {
        draw_picture_at(kind_picture(item), kind);
    }
    Rect eye{int16_t(b.mid - 6), int16_t(b.x - 1), int16_t(b.mid + 8), int16_t(b.x + 15)};
    draw_picture_at(int16_t(((item->flags & node_hidden_flag) ? 152 : 150) + (item->selected ? 1 : 0)), eye);
    fore(0);
    TextFont(3);
    TextSize(9);
    TextFace(item->selected ? bold : normal);
    Str255 name;
    std::memcpy(name, item->name, size_t(std::min<uint8_t>(item->name[0], 32)) + 1);
    truncate_pstr_with_ellipsis(name, int16_t(list.rect.right - (b.x + 16) - 5));
    MoveTo(int16_t(b.x + 16), int16_t(b.row.bottom - 3));
    DrawString(name);
    TextFace(normal);
    TextFont(0);
    TextSize(12);
    // Drawn last because the background fill covers the same top pixel line; the first visible row
    // has the frame there instead.
    if (row != first_row()) separator_at(b);
}

// Callers ask for the separator only on the row right after the last item, where it closes that
// item off.
void draw_empty_row(int16_t row, bool separator) {
    const row_box b = box_of(row, 0);
    Rect f = fill_rect(b, row);
    fore(row_grey);
    PaintRect(&f);
    if (separator && row != first_row()) separator_at(b);
}

uint16_t draw_visitor(cruiser* item, uint16_t row, uint16_t depth) {
    if (row_visible(int16_t(row))) draw_row(item, int16_t(row), int16_t(depth));
    return 1;
}

// Syncs the port before anything is drawn and skips the drawing when there is none. The colour is
// set back to black while the list's port is still current, and then the caller's port returns.
template <typename F>
void in_list_port(F&& f) {
    sync_floater_list_port();
    if (!list.port) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(list.port);
    f();
    fore(0);
    SetPort(saved);
}

// `to` is included. Rows at or beyond the count come out empty, which is how rows left over after
// a group closes are wiped.
void redraw_rows(int16_t from, int16_t to) {
    const int16_t count = int16_t(floater_row_count());
    for (int16_t r = from; r <= to; ++r) redraw_floater_row(floater_at_row(uint16_t(r)), r, count);
}

bool double_click(int16_t row, Point where, uint32_t when) { return row_list_double_click(list, row, where, when); }

// Copies the front item's state into the document so that it becomes the floating selection. Items
// other than image floaters have no masking of their own, so both masking fields go to 0. The
// bounds must be copied before the window rectangle is worked out from them.
void take_selection(picture* p, cruiser* front) {
    p->node.selected = 1;
    p->selection_floating = 1;
    if (front->type == cruiser_picture) {
        p->item_masking_on = as_picture(front)->item_masking_on;
        p->item_masking_sense = as_picture(front)->item_masking_sense;
    } else {
        p->item_masking_on = p->item_masking_sense = 0;
    }
    p->current_cruiser = front;
    p->node.bounds = front->bounds;
    image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
}

}  // namespace

floater_list_state& floater_list() { return list; }
// A drag in progress is forgotten too, so no pointer to an item outlives the reset.
void reset_floater_list() {
    list = floater_list_state{};
    palette_bound = false;
    drag = row_drag{};
}

void bind_floater_list(GrafPort* port, const Rect& rect) { bind_row_list(list, port, rect); }

void sync_floater_list_port() { sync_row_list_to_palette(list, floater_list_rect, palette_bound); }

void update_floater_list_metrics() {
    sync_floater_list_port();
    // One pixel is left for the frame's bottom line, and the division drops a row that would show
    // only in part.
    list.visible_rows = int16_t((list.rect.bottom - 1 - list.rect.top) / floater_row_height);
    refresh_floater_display();
    refresh_floater_controls(1);
    set_check_box(14, floater_commands().show_selection_marquee, false);
    set_check_box(15, floater_commands().drop_with_mask_value, false);
}

void draw_floater_list() {
    in_list_port([] {
        fore(0);
        Rect frame = list.rect;
        FrameRect(&frame);
        const int16_t count = current_picture ? int16_t(floater_row_count()) : 0;
        if (current_picture) {
            floater_walk_reset();
            walk_floater_tree(&current_picture->node, draw_visitor, 1);
        }
        // Fills the space below the items. With 3 items, 8 visible rows and no scrolling, rows 3
        // to 7 are painted and row 3 gets the separator; max() keeps the loop from starting above
        // the view.
        const int16_t end = int16_t(first_row() + list.visible_rows);
        for (int16_t r = std::max(count, first_row()); r < end; ++r) draw_empty_row(r, r == count);
    });
}

// The caller passes the row count so that a loop over many rows need not count the tree again each
// time. An item drawn here uses its stored depth, while the full draw takes the depth from the
// walk.
void redraw_floater_row(cruiser* item, int16_t row, int16_t row_count) {
    if (!row_visible(row)) return;
    in_list_port([&] {
        if (row >= row_count || !item) {
            draw_empty_row(row, row == row_count);
        } else {
            draw_row(item, row, int16_t(item->depth));
        }
    });
}

void clamp_floater_list_scroll() {
    picture* p = current_picture;
    if (!p) return;
    const int16_t count = int16_t(floater_row_count());
    // Keeps the last page full after the list has shrunk. With 10 rows and 6 visible, a first row
    // of 7 becomes 4; with fewer rows than fit it becomes 0. The position is only ever lowered.
    if (p->first_floater_row + list.visible_rows > count)
        p->first_floater_row = int16_t(std::max(0, count - list.visible_rows));
}

void update_floater_list_scrollbar() {
    row_list_update_scroll(list, current_picture ? int16_t(floater_row_count()) : 0, first_row());
    show_row_list_scroll_bar(list, floater_list_rect);
    draw_floater_list();
}

// Moves the view only when the current item's row is out of sight, and returns true when it did;
// the redraw is left to the caller. With 20 rows and 8 visible, row 10 is centred with first row
// 6, row 2 gives 0 and row 18 gives 12.
bool scroll_floater_list_to_current() {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return false;
    const int16_t r = int16_t(floater_row_of(p->current_cruiser));
    const int16_t v = list.visible_rows, f = p->first_floater_row;
    if (r >= f && r < f + v) return false;
    const int16_t count = int16_t(floater_row_count()), h = int16_t(v / 2);
    if (r < h)
        p->first_floater_row = 0;
    else if (r <= count - v + h)
        p->first_floater_row = int16_t(r - h);
    else
        p->first_floater_row = int16_t(std::max(0, count - v));
    return true;
}

void deselect_all_floater_rows() {
    picture* p = current_picture;
    if (!p) return;
    const int16_t count = int16_t(floater_row_count());
    for (int16_t r = 0; r < count; ++r) {
        cruiser* c = floater_at_row(uint16_t(r));
        if (c && c->selected) {
            // Cleared before the redraw, since draw_row takes its colour, pictures and bold face
            // from the flag.
            c->selected = 0;
            redraw_floater_row(c, r, count);
        }
    }
    deselect_floater_tree(&p->node);
}

void scroll_floater_list_by(int16_t part) {
    if (!current_picture || list.scroll_dimmed) return;
    int16_t step = part;
    // Parts 2 and -2 are pages, other values are steps in rows. A page is half the scroll range,
    // at most one row less than the view and at least 2: a range of 30 with 8 visible rows gives
    // 7, a range of 6 gives 3. Overshoot is cut off in set_floater_list_scroll.
    if (part == 2 || part == -2) {
        int16_t page = std::max<int16_t>(2, std::min<int16_t>(int16_t(list.scroll_max / 2), int16_t(list.visible_rows - 1)));
        step = part > 0 ? page : int16_t(-page);
    }
    set_floater_list_scroll(int16_t(list.scroll_value + step));
}

void set_floater_list_scroll(int16_t value) {
    if (!current_picture) return;
    // The scroll bar value and the picture's first row are the same number and are set together,
    // so they cannot drift apart.
    value = std::clamp<int16_t>(value, 0, list.scroll_max);
    list.scroll_value = value;
    current_picture->first_floater_row = value;
    show_row_list_scroll_bar(list, floater_list_rect);
    draw_floater_list();
}

bool begin_floater_row_drag(cruiser* item, int16_t row) {
    if (!current_picture || !item) return false;
    drag = row_drag{item, row, false};
    return true;
}

// Called over and over while the button is down; it moves the item as the mouse crosses rows and
// returns true only when the item changed place.
bool floater_row_drag_step(Point where) {
    picture* p = current_picture;
    if (!p || !drag.item) return false;
    const int16_t count = int16_t(floater_row_count());
    // Outside the list each call scrolls by one row, so holding the mouse there keeps the list
    // moving.
    if (where.v > list.rect.bottom && p->first_floater_row + list.visible_rows < count) {
        ++p->first_floater_row;
        update_floater_list_scrollbar();
    } else if (where.v < list.rect.top && p->first_floater_row > 0) {
        --p->first_floater_row;
        update_floater_list_scrollbar();
    }
    const int16_t f = p->first_floater_row;
    int32_t target = f + (where.v - list.rect.top) / floater_row_height;
    // Held to the rows in view and then to the last item. An empty list would give -1, which the
    // next test turns away.
    target = std::clamp<int32_t>(target, f, f + list.visible_rows - 1);
    target = std::min<int32_t>(target, count - 1);
    if (target < 0 || target == drag.row) return false;
    cruiser* anchor = nullptr;
    bool owner = false;
    // Rows run against the order of the child list: standing after the anchor in the list shows as
    // the row above it. Dragging row 1 down to row 3 therefore anchors on row 4's item, and
    // dragging row 4 up to row 2 anchors on row 2's item. Below the last row there is no item to
    // stand after, so the root is named as owner.
    if (drag.row < target) {
        if (target == count - 1) {
            anchor = &p->node;
            owner = true;
        } else {
            anchor = floater_at_row(uint16_t(target + 1));
        }
    } else {
        anchor = floater_at_row(uint16_t(target));
    }
    if (!anchor || anchor == drag.item) return false;
    // Done on the first move only, so the whole drag is one undo step. If the undo record cannot
    // be had, the item is not moved.
    if (!drag.moved) {
        if (!begin_undo(p, 5, 150)) return false;
        undo_record* r = newest_undo_record(p);
        r->saved_node = drag.item;
        // For the first child `prev` is the list head inside its owner and not an item, so this
        // pointer must not be read as a cruiser without checking.
        r->node_link = reinterpret_cast<cruiser*>(drag.item->links.prev);
        drag.old_prev = drag.item->links.prev;
        drag.moved = true;
    }
    const int16_t from = drag.row;
    move_floater_after(drag.item, anchor, owner);
    drag.anchor = anchor;
    drag.anchor_is_owner = owner;
    drag.row = int16_t(target);
    // Only the rows between the old and the new place have shifted, so only these are redrawn.
    redraw_rows(std::min<int16_t>(from, drag.row), std::max<int16_t>(from, drag.row));
    return true;
}

void end_floater_row_drag() {
    // A played move starts from the tree as it was, so the item goes back to its old place
    // for a moment while the two paths are made.
    if (drag.moved && drag.anchor && drag.old_prev) {
        cruiser* item = drag.item;
        // Read before the item is unlinked, as this is the only note of where it has to return
        // after the paths are made.
        list_node* now_prev = item->links.prev;
        list_remove(&item->links);
        list_insert(drag.old_prev, &item->links);
        const std::string from = make_item_path(item);
        const std::string to = make_item_path(drag.anchor);
        list_remove(&item->links);
        list_insert(now_prev, &item->links);
        record_floater_move(from.data(), uint32_t(from.size()), to.data(), uint32_t(to.size()));
    }
    // Runs for a press without movement as well, so the next drag starts from nothing.
    drag = row_drag{};
    refresh_floater_controls(0);
}

// Handles one press from start to finish, including the drag loop and any dialog. The column hit
// decides the action: the box of a group, the eye, or the rest of the row. Afterwards the document
// takes over whichever selected item is now in front, which after a shift click can be another
// item than the one pressed.
void floater_list_mouse_down(Point where, uint16_t modifiers, uint32_t when) {
    picture* p = current_picture;
    const Rect& lr = list.rect;
    if (!p || where.v < lr.top || where.v >= lr.bottom || where.h < lr.left || where.h >= lr.right) return;
    const int16_t f = p->first_floater_row;
    const int16_t count = int16_t(floater_row_count());
    const int16_t row = int16_t((where.v - lr.top) / floater_row_height + f);
    const bool shift = (modifiers & 0x0200) != 0;
    // A press below the last item clears the selection, unless shift is held to keep it.
    if (row < f || row >= count) {
        if (get_selected_items_rect(nullptr, nullptr, nullptr) && !shift) {
            deselect_picture(p);
            clear_floater_selection(&p->node);
            refresh_floater_controls(1);
        }
        return;
    }
    cruiser* item = floater_at_row(uint16_t(row));
    if (!item) return;
    const int16_t depth = int16_t(item->depth);
    // At depth 1 the box covers the first 16 pixels of the list and the eye the next 16. Only
    // groups have a box; on other items that column counts as the rest of the row.
    const bool open_box = item->type == cruiser_group && where.h >= (depth - 1) * 16 + lr.left &&
                          where.h < depth * 16 + lr.left;
    const bool eye_box = where.h >= depth * 16 + lr.left && where.h < depth * 16 + lr.left + 16;
    if (open_box) {
        item->open = item->open ? 0 : 1;
    } else if (eye_box) {
        // The last argument is the visibility wanted: 1 when the item is hidden now, 0 when it is
        // shown.
        apply_floater_list_attributes(item, item->open, (item->flags & node_hidden_flag) ? 1 : 0);
    } else if (shift) {
        item->selected = item->selected ? 0 : 1;
        redraw_floater_row(item, row, count);
        invalidate_floater_area(p, item);
    } else {
        int16_t selected = 0;
        cruiser* front = nullptr;
        get_selected_items_rect(nullptr, &selected, &front);
        // A plain click leaves things alone when the item is already the sole selection. With
        // three items selected, a click on one of them selects just that one.
        if (!(item->selected && front == item && selected < 2)) {
            // The lock is held round both deselecting calls and released before the new item is
            // selected.
            floater_commands().refresh_lock = 1;
            deselect_picture(p);
            clear_floater_selection(&p->node);
            floater_commands().refresh_lock = 0;
            item->selected = 1;
            redraw_floater_row(item, row, count);
        }
    }
    // Asked on each press that reaches an item, also on the box and the eye, and before any dialog
    // or drag can take up time.
    const bool dbl = double_click(row, where, when);
    bool accepted = false;
    // Outside the two boxes a double click opens the item's dialog and a single press may start a
    // drag; an open group is not dragged.
    if (!open_box && !eye_box) {
        if (dbl) {
            if (item->type == cruiser_shape) {
                // The document's current item has to be set first, since the dialog is not told
                // which item it is for.
                take_selection(p, item);
                shape_attributes_dialog(false);
            } else {
                take_selection(p, item);
                accepted = edit_floater_options(item);
            }
        } else if (!(item->type == cruiser_group && item->open) && begin_floater_row_drag(item, row)) {
            while (StillDown()) floater_row_drag_step(row_list_mouse(list));
            end_floater_row_drag();
        }
    }
    (void)accepted;
    cruiser* front = nullptr;
    // A shift click may have deselected the last item, and then there is no selection to take over
    // or record.
    if (get_selected_items_rect(nullptr, nullptr, &front) && front) {
        take_selection(p, front);
        record_item_selection_path(false);
        // The tool palette shows the controls of the item's kind.
        show_item_controls(item);
    }
    if (p->port) invalidate_image_rect(p, nullptr);
    adjust_menus();
    // Recorded after the change, so the new states are written; an item that is not a group
    // records 0 for open.
    if (open_box || eye_box) {
        const std::string path = make_item_path(item);
        record_floater_list_attributes(item->type == cruiser_group ? item->open : 0,
                                       (item->flags & node_hidden_flag) ? 0 : 1, path.data(), uint32_t(path.size()));
    }
    if (open_box || (eye_box && item->type == cruiser_group)) {
        // Opening or closing shifts all rows below, so the redraw runs to the larger of the old
        // and new counts. Closing a group at row 2 that takes the count from 10 to 6 redraws rows
        // 2 to 9, the last four as empty.
        const int16_t now = int16_t(floater_row_count());
        redraw_rows(row, int16_t(std::max(count, now) - 1));
        if (open_box) {
            // Closing may leave the view scrolled past the end, so the position is corrected
            // before the scroll bar and the list are redrawn from it.
            clamp_floater_list_scroll();
            update_floater_list_scrollbar();
        }
    }
    refresh_floater_controls(0);
}
