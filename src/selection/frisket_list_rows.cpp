// The frisket list's rows: drawing them, the presses in the list (selecting, opening groups,
// the mask and inverted boxes, splitting, the info dialog, dragging rows) and scrolling.
#include <algorithm>
#include <cstring>

#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_list.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/frisket_tool.h"
#include "selection/frisket_walks.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "palette/runtime/row_list_hosts.h"
#include "ui/row_list.h"
#include "ui/current_document.h"

namespace {

constexpr uint32_t row_grey = 0xC0C0C0, row_selected = 0xB0B0FF, line_grey = 0x808080;
constexpr uint16_t invert_undo = 241, in_mask_undo = 242, reorder_undo = 243;

// The top row is kept on the picture, so each picture keeps its own scroll position. Without a
// picture it is 0.
int16_t first_row() { return current_picture ? current_picture->first_frisket_row : 0; }

// Runs f with the list's port current, after bringing that port up to date; with no port f is
// skipped, so drawing while the palette is hidden does nothing. Calls may nest, as
// redraw_frisket_list does through draw_frisket_row: the inner call then saves and restores the
// list's own port.
template <typename F>
void in_list_port(F&& f) {
    sync_frisket_list_port();
    row_list& list = frisket_list();
    if (!list.port) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(list.port);
    f();
    // The colour goes back to 0 while the list's port is still current, before the caller's port
    // returns.
    row_list_colour(0);
    SetPort(saved);
}

// Draws an n-sided shape whose points are offsets from (x, c). The loop runs to i == n and wraps
// by i % n, so its last line returns to point 0 and closes the outline.
void polygon(const int16_t (*pts)[2], int n, int16_t x, int16_t c, bool fill) {
    PolyHandle poly = OpenPoly();
    MoveTo(int16_t(x + pts[0][0]), int16_t(c + pts[0][1]));
    for (int i = 1; i <= n; ++i) LineTo(int16_t(x + pts[i % n][0]), int16_t(c + pts[i % n][1]));
    ClosePoly();
    if (!poly) return;
    if (fill) PaintPoly(poly);
    else FramePoly(poly);
    // The polygon belongs to this function and is freed after either kind of drawing.
    KillPoly(poly);
}

void line(int16_t x, int16_t c, int16_t h1, int16_t v1, int16_t h2, int16_t v2) {
    MoveTo(int16_t(x + h1), int16_t(c + v1));
    LineTo(int16_t(x + h2), int16_t(c + v2));
}

// The octagon ring of the mask icon, relative to (X, c); dashed when the frisket is in the mask.
constexpr int16_t ring[8][2] = {{-12, -1}, {-12, 2}, {-9, 5}, {-6, 5}, {-3, 2}, {-3, -1}, {-6, -4}, {-9, -4}};
// The same octagon as the ring, moved 14 to the right: (-12, -1) becomes (2, -1). The ring thus
// lies left of x and the badge right of it, matching the two click boxes in
// frisket_list_mouse_down.
constexpr int16_t badge[8][2] = {{2, -1}, {2, 2}, {5, 5}, {8, 5}, {11, 2}, {11, -1}, {8, -4}, {5, -4}};

// A closed group's triangle points right, an open one's points down. It is filled first, and each
// side is then drawn over the fill in its own grey. All offsets in h are negative, so it stays
// left of x, in the box that opens and closes the group.
void draw_group_triangle(const frisket* f, int16_t x, int16_t c) {
    if (!f->group_open) {
        const int16_t t[3][2] = {{-11, -4}, {-6, 1}, {-11, 6}};
        row_list_colour(0xA0A0A0);
        polygon(t, 3, x, c, true);
        row_list_colour(0x808080);
        line(x, c, -11, -4, -6, 1);
        row_list_colour(0xE0E0E0);
        line(x, c, -6, 1, -11, 6);
        row_list_colour(0x404040);
        line(x, c, -11, 6, -11, -4);
    } else {
        const int16_t t[3][2] = {{-13, -1}, {-3, -1}, {-8, 4}};
        row_list_colour(0xB0FFB0);
        polygon(t, 3, x, c, true);
        row_list_colour(0x404040);
        line(x, c, -13, -1, -3, -1);
        row_list_colour(0xE0E0E0);
        line(x, c, -3, -1, -8, 4);
        row_list_colour(0x808080);
        line(x, c, -8, 4, -13, -1);
    }
}

// The ring shows whether the frisket is in the mask, the badge whether it is inverted. Ink turns
// green for a traced frisket that is in the mask, and is black otherwise.
void draw_frisket_icons(const frisket* f, int16_t x, int16_t c) {
    const bool in_mask = (f->flags & frisket_in_mask) != 0;
    const uint32_t ink = in_mask && (f->flags & frisket_traced) ? 0x005000 : 0x000000;
    if (!in_mask) {
        row_list_colour(0x888888);
        polygon(ring, 8, x, c, false);
    } else {
        row_list_colour(ink);
        // Dashes come from drawing the first half of each side. The side from (-12, -1) to (-12,
        // 2) stops at (-12, 0), since (-1 + 2) / 2 is 0 in integers.
        for (int i = 0; i < 8; ++i) {
            const int16_t* a = ring[i];
            const int16_t* b = ring[(i + 1) % 8];
            line(x, c, a[0], a[1], int16_t((a[0] + b[0]) / 2), int16_t((a[1] + b[1]) / 2));
        }
    }
    row_list_colour(ink);
    polygon(badge, 8, x, c, false);
    // Two adjacent lines make the badge's bar two pixels thick. The crossing pair below is added
    // when the frisket is not inverted, so a plus means normal and a minus inverted.
    for (int16_t v : {int16_t(0), int16_t(1)}) line(x, c, 4, v, 9, v);
    if (!(f->flags & frisket_inverted))
        for (int16_t h : {int16_t(6), int16_t(7)}) line(x, c, h, -2, h, 3);
}

// Paints from the first row without a frisket to the end of the view. With 3 friskets, first row 0
// and 5 visible rows, rows 3 and 4 are painted, and a separator is drawn at row 3 alone. At the
// very top of the view no separator is needed.
void draw_empty_rows(int16_t count) {
    row_list& list = frisket_list();
    const int16_t first = first_row(), end = int16_t(first + list.visible_rows);
    for (int16_t r = std::max(count, first); r < end; ++r) {
        Rect box = row_list_row_rect(list, r, first);
        row_list_colour(row_grey);
        PaintRect(&box);
        if (r == count && r != first) row_list_separator(list, r, first);
    }
}

// Looks each row up again by its index, so it shows the list's order at the time of the call. Rows
// outside the view are dropped by draw_frisket_row.
void redraw_rows(int16_t from, int16_t to) {
    const int16_t count = frisket_row_count();
    for (int16_t r = from; r <= to; ++r) draw_frisket_row(frisket_at_row(r), r, count);
}

}  // namespace

// A null frisket or a row at or past count repaints the empty rows instead, which lets callers
// pass a range that runs beyond the list.
void draw_frisket_row(frisket* f, int16_t row, int16_t count) {
    row_list& list = frisket_list();
    const int16_t first = first_row();
    if (!row_list_row_visible(list, row, first)) return;
    in_list_port([&] {
        if (!f || row >= count) {
            draw_empty_rows(count);
            return;
        }
        Rect box = row_list_row_rect(list, row, first);
        row_list_colour((f->flags & frisket_selected) ? row_selected : row_grey);
        PaintRect(&box);
        // With the first row at 2, row 5 starts three row heights below the list's top. The icons
        // are laid out around x, which moves right by one row height per level of depth, and the
        // name starts one row height after x.
        const int16_t t = int16_t(list.rect.top + (row - first) * row_list_height), b = int16_t(t + row_list_height);
        const int16_t c = int16_t((t + b) / 2), x = int16_t(list.rect.left + f->depth * row_list_height);
        if (f->is_group) draw_group_triangle(f, x, c);
        else draw_frisket_icons(f, x, c);
        // Inverted is tested first, so a frisket both inverted and traced is red; green means
        // traced, blue neither.
        row_list_colour((f->flags & frisket_inverted) ? 0xFF0000 : (f->flags & frisket_traced) ? 0x008000 : 0x0000FF);
        TextFont(3);
        TextSize(9);
        TextFace((f->flags & frisket_selected) ? bold : normal);
        Str255 name;
        // The ellipsis shortens this local copy, so the frisket keeps its whole name.
        std::memcpy(name, f->name, size_t(std::min<uint8_t>(f->name[0], 63)) + 1);
        truncate_pstr_with_ellipsis(name, int16_t(list.rect.right - (x + row_list_height) - 5));
        MoveTo(int16_t(x + row_list_height), int16_t(b - 3));
        DrawString(name);
        // in_list_port resets the colour but no text settings, so they are put back here.
        TextFace(normal);
        TextFont(0);
        TextSize(12);
        if (row != first) row_list_separator(list, row, first);
    });
}

void redraw_frisket_list() {
    in_list_port([] {
        row_list& list = frisket_list();
        row_list_colour(0);
        Rect frame = list.rect;
        FrameRect(&frame);
        const int16_t count = frisket_row_count();
        // The walk takes a plain callback and a void pointer, so the lambda cannot capture; the
        // count travels through this struct and is worked out once for all rows.
        struct ctx {
            int16_t count;
        } c{count};
        if (current_picture)
            walk_frisket_list(
                current_picture,
                [](frisket* f, int16_t index, int16_t, void* p) {
                    draw_frisket_row(f, index, static_cast<ctx*>(p)->count);
                    return true;
                },
                1, &c);
        draw_empty_rows(count);
    });
}

namespace {

// What one press has done so far: whether its undo step exists, and whether the mask must be
// rendered again at the end.
struct click_state {
    bool undo_begun = false;
    bool rerender = false;
};

// The first change of a press opens the undo step under its own code; later changes in the same
// press join that step.
void begin_click_undo(click_state& s, uint16_t code) {
    if (s.undo_begun) return;
    begin_frisket_undo(current_picture, code);
    s.undo_begun = true;
}

bool drag_row(frisket* f, int16_t row, click_state& s) {
    int16_t r = row;
    bool moved = false;
    while (StillDown()) {
        // The step stands left of the ||, so it still runs on each pass after a first move has set
        // moved.
        moved = frisket_row_drag_step(f, &r, row_list_mouse(frisket_list()), s.undo_begun) || moved;
        if (moved) s.undo_begun = true;
    }
    return moved;
}

}  // namespace

// Moves f by unlinking it and putting it on the row just above an anchor. Dragging row 1 to row 3
// anchors on row 4, because the rows between close up once f is taken out; dragging row 3 to row 1
// anchors on row 1 itself. For the last row there is nothing below, so the picture's list head
// takes the anchor's place.
bool frisket_row_drag_step(frisket* f, int16_t* r, Point at, bool undo_begun) {
    picture* p = current_picture;
    row_list& list = frisket_list();
    if (!p || !f) return false;
    const int16_t count = frisket_row_count();
    int16_t first = p->first_frisket_row;
    bool scrolled = false;
    const int16_t target = row_list_drag_target(list, at, count, &first, &scrolled);
    if (scrolled) {
        p->first_frisket_row = first;
        *r = int16_t(*r + (at.v < list.rect.top ? 1 : -1));
        update_frisket_list_scroll_bar(true);
        redraw_frisket_list();
    }
    if (target < 0 || target == *r) return false;
    frisket* anchor = nullptr;
    bool front = false;
    if (*r < target) {
        if (target == count - 1) front = true;
        else anchor = frisket_at_row(int16_t(target + 1));
    } else {
        anchor = frisket_at_row(target);
    }
    // The anchor must not be f: f is unlinked before it is inserted beside the anchor.
    if (!front && (!anchor || anchor == f)) return false;
    // The undo step begins once the move is certain and before the links change, so it can hold
    // the old order.
    if (!undo_begun) begin_frisket_undo(p, reorder_undo);
    // The parent must be looked up before the unlinking. f joins whatever list its anchor is in
    // and so may enter or leave a group; the bounds of both the old and the new group are then
    // worked out again.
    frisket* old_group = frisket_parent_group(f);
    list_remove(&f->links);
    if (front) list_insert(&p->frisket_list, &f->links);
    else list_insert(&anchor->links, &f->links);
    frisket* new_group = frisket_parent_group(f);
    if (old_group) update_frisket_group_bounds(old_group);
    if (new_group) update_frisket_group_bounds(new_group);
    const int16_t from = *r;
    *r = target;
    // Rows outside the span between the old and new place keep their friskets, so a move from 1 to
    // 3 redraws rows 1 to 3.
    redraw_rows(std::min(from, target), std::max(from, target));
    return true;
}

// Handles a press in stages: the icon boxes first, then the selection, then a double click or
// drag, and last the refreshing of buttons, rows and mask. Results are gathered in flags, so that
// the mask is rendered once however much the press changed.
void frisket_list_mouse_down(Point where, uint16_t modifiers, uint32_t when) {
    picture* p = current_picture;
    row_list& list = frisket_list();
    if (!p) return;
    const int16_t first = p->first_frisket_row;
    const int16_t row = row_list_row_at(list, where, first);
    if (row < 0) return;
    const int16_t count = frisket_row_count();
    const bool tool = frisket_tool_current();
    if (row >= count) {
        if (picture_has_selected_frisket(p)) {
            if (tool) show_frisket_handles(false);
            deselect_all_friskets();
            refresh_frisket_buttons(true);
            feather_slider_from_selection();
        }
        return;
    }
    frisket* f = frisket_at_row(row);
    if (!f) return;
    const int16_t d = int16_t(f->depth), left = list.rect.left;
    // For depth 1 the first box spans the list's first row height and the second box the next one.
    // Both tests leave out the right edge, so the boxes never overlap.
    const bool in_a = where.h >= left + (d - 1) * row_list_height && where.h < left + d * row_list_height;
    const bool in_b = where.h >= left + d * row_list_height && where.h < left + (d + 1) * row_list_height;
    click_state s;
    bool acted = false, opened = false, split = false, info_changed = false;
    if (f->is_group && in_a) {
        if (tool) show_frisket_handles(false);
        // The handles are taken down before the group's state changes and put back after it, the
        // same order as around the selection changes below.
        f->group_open = f->group_open ? 0 : 1;
        if (tool) show_frisket_handles(true);
        record_current_frisket_selection(1);
        acted = opened = true;
    } else if (!f->is_group) {
        if (in_b && f->curve_count > 0) {
            begin_click_undo(s, invert_undo);
            f->flags ^= frisket_inverted;
            s.rerender = acted = true;
        } else if (in_a) {
            begin_click_undo(s, in_mask_undo);
            reflatten_frisket(f, !(f->flags & frisket_in_mask));
            s.rerender = acted = true;
        }
        // Command with a press outside the boxes asks for a split when the frisket has children.
        // It is carried out further down, after the frisket has been selected and its rows
        // redrawn.
        if (!acted && (modifiers & cmdKey) && !list_is_empty(&f->children)) split = true;
    }
    if (modifiers & shiftKey) {
        if (tool) show_frisket_handles(false);
        f->flags ^= frisket_selected;
        if (tool) show_frisket_handles(true);
        draw_frisket_row(f, row, count);
    } else {
        if (!(count == 1 && (f->flags & frisket_selected))) {
            frisket_list_click_running() = true;
            deselect_picture(p);
            frisket_list_click_running() = false;
            if (tool) show_frisket_handles(false);
            f->flags |= frisket_selected;
            redraw_frisket_list();
            if (tool) show_frisket_handles(true);
        }
        // Called before the test of acted, so a press on an icon box reaches the double-click
        // check too.
        const bool dbl = row_list_double_click(list, row, where, when);
        if (!acted && !split) {
            if (dbl) {
                info_changed = show_frisket_info(f);
                if (info_changed) s.rerender = true;
            } else if (!(f->is_group && f->group_open)) {
                if (drag_row(f, row, s)) s.rerender = true;
            }
        }
    }
    refresh_frisket_buttons(false);
    if (picture_has_selected_frisket(p)) {
        if (info_changed) refresh_frisket_palette();
        // The larger of the old and new counts is used because closing a group shortens the list.
        // Going from 8 rows to 5 still redraws up to row 7, which blanks the last three.
        redraw_rows(row, int16_t(std::max(count, frisket_row_count()) - 1));
        if (opened) {
            fit_frisket_list_scroll();
            update_frisket_list_scroll_bar(true);
        }
        if (split) split_frisket_holes(f);
    }
    feather_slider_from_selection();
    if (s.rerender) {
        rerender_frisket_mask();
        record_current_frisket_selection(1);
    }
    show_frisket_paths();
    adjust_menus();
}

void frisket_list_scroll_by(int16_t step) {
    row_list& list = frisket_list();
    if (!current_picture || list.scroll_dimmed) return;
    frisket_list_scroll_to(int16_t(list.scroll_value + step));
}

// Keeps the bar's value and the picture's first row equal. A value of 7 with a maximum of 4
// becomes 4, and an unchanged row draws nothing. scroll_max must not be negative, since std::clamp
// needs ordered limits.
void frisket_list_scroll_to(int16_t value) {
    picture* p = current_picture;
    row_list& list = frisket_list();
    if (!p) return;
    value = std::clamp<int16_t>(value, 0, list.scroll_max);
    if (value == p->first_frisket_row) return;
    list.scroll_value = value;
    p->first_frisket_row = value;
    redraw_frisket_list();
}

namespace {

void list_draw(palette_object*, const Rect*) { redraw_frisket_list(); }

// The port and rectangle are brought up to date before the point is tested against the rows.
bool list_click(palette_object*, EventRecord* e) {
    sync_frisket_list_port();
    frisket_list_mouse_down(e->where, e->modifiers, e->when);
    return true;
}

// The arrows step a row, the areas beside the thumb a page (one row less than fit).
void scroll_step(int16_t part) {
    row_list& list = frisket_list();
    // The max keeps a page at one row or more when a single row is visible.
    const int16_t page = int16_t(std::max(1, list.visible_rows - 1));
    const int16_t step = part == 2 ? page : part == -2 ? int16_t(-page) : part;
    frisket_list_scroll_to(int16_t(list.scroll_value + step));
    show_row_list_scroll_bar(list, frisket_list_rect);
}

void scroll_thumb(int16_t value) { frisket_list_scroll_to(value); }

bool scroll_click(palette_object* o, EventRecord* e) {
    return current_picture && track_row_list_scroll_bar(o, e, scroll_step, scroll_thumb);
}

}  // namespace

void bind_frisket_list() {
    palette_binding_tables& t = binding_tables();
    t.quickdraw_draw[frisket_list_rect] = list_draw;
    t.quickdraw_click[frisket_list_rect] = list_click;
    t.scroll_bar_click[frisket_list_rect] = scroll_click;
}
