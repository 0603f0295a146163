/*
 * Keeps and answers for the selection of a picture, which takes three forms: a rectangle in
 * node.bounds, a floating item, or friskets in the mask. The form is not stored as such;
 * get_selection_kind derives it from node.selected, selection_floating and the frisket display
 * mode, and most other questions build on that answer. Changes go through the same fields, after
 * which the window rectangle has to be worked out again from the bounds, and the menus and palette
 * readouts refreshed. Functions without a picture parameter work on current_picture.
 */
#include "selection/selection_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "selection/frisket_list.h"
#include "picture/pixelops/composite_mask_blends.h"
#include "floater/floater_services.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/ports.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/recording.h"
#include "script/records.h"
#include "selection/frisket.h"
#include "selection/frisket_hits.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_services.h"
#include "selection/selection_marquee.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t messages_list = 1;
constexpr int16_t first_readout_string = 376;
constexpr uint16_t id_rectangle_selection = 25;
constexpr uint16_t id_deselect = 30;
constexpr int16_t selection_tool = 6;

// Steps and magnifications by zoom -8 .. 8.
constexpr int16_t pixel_steps[17] = {12, 10, 8, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int16_t magnifications[17] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 8, 10, 12};

// The table lookups need this check: zoom can also hold -1000, which would index far outside the
// 17 entries.
bool zoom_in_range(const picture* p) { return p && p->zoom >= -8 && p->zoom <= 8; }

bool floater_has_friskets(const cruiser* c) {
    return c && c->type == cruiser_picture && !list_is_empty(&as_picture(const_cast<cruiser*>(c))->frisket_list);
}

// The frisket's own flag, or for a group any member's, recursively.
template <typename Test>
bool any_in_tree(const frisket* f, Test&& own) {
    if (own(f)) return true;
    if (!f->is_group) return false;
    for (const list_node* n = f->children.next; n != &f->children; n = n->next)
        if (any_in_tree(as_frisket(n), own)) return true;
    return false;
}

template <typename Test>
bool any_in_list(const list_node* list, Test&& test) {
    // A null next is a list that was never linked and counts as empty. Following it would crash,
    // since the loop ends only on returning to the head.
    if (!list->next) return false;
    for (const list_node* n = list->next; n != list; n = n->next)
        if (test(as_frisket(n))) return true;
    return false;
}

}  // namespace

// True with both flags false means a selection made of friskets. The flags are written on every
// path, and either pointer may be null.
bool get_selection_kind(picture* p, bool* is_rect, bool* is_floating) {
    bool rect = false, floating = false, any = false;
    if (p && p->node.type == cruiser_picture) {
        if (p->node.selected) {
            any = true;
            if (!p->selection_floating) {
                rect = true;
            } else {
                floating = true;
                // A float without friskets of its own is rectangular as well as floating. That
                // includes a group, or no current item at all, as floater_has_friskets is false
                // for both.
                rect = !floater_has_friskets(p->current_cruiser);
            }
        } else if (p->frisket_display_mode == 2 && picture_has_frisket_selection(p)) {
            any = true;
        }
    }
    if (is_rect) *is_rect = rect;
    if (is_floating) *is_floating = floating;
    return any;
}

bool get_selection_kind_or_all(picture* p, bool* is_rect, bool* is_floating) {
    if (get_selection_kind(p, is_rect, is_floating)) return true;
    if (!p) return false;
    // With no selection the bounds are set to the whole picture, but node.selected stays 0, so a
    // later get_selection_kind still answers that nothing is selected.
    p->node.bounds = Rect{0, 0, p->height, p->width};
    update_selection_window_rect(p);
    if (is_rect) *is_rect = true;
    return true;
}

// Tests the point against whichever form the selection has. The early false returns, for no
// selection or a floating item that is not a picture, leave both flags as the caller had them, so
// the caller should set them beforehand.
bool point_in_selection(picture* p, Point window_point, bool* is_rect, bool* is_floating) {
    if (!p) return false;
    if (!p->node.selected) {
        bool r = false, f = false;
        if (!get_selection_kind(p, &r, &f)) return false;
        FixedPoint at;
        // Friskets are hit-tested in fixed-point picture coordinates, whereas the rectangle cases
        // below need only whole pixels.
        window_pt_to_image_fixed(p, window_point, &at);
        if (is_rect) *is_rect = false;
        if (is_floating) *is_floating = false;
        return find_frisket_at_point(&p->frisket_list, at) != nullptr;
    }
    if (!p->selection_floating) {
        Point px;
        window_to_image_pt(p, window_point, &px);
        if (is_rect) *is_rect = true;
        if (is_floating) *is_floating = false;
        return PtInRect(px, &p->node.bounds);
    }
    cruiser* c = p->current_cruiser;
    if (!c || c->type != cruiser_picture) return false;
    picture* floater = as_picture(c);
    if (list_is_empty(&floater->frisket_list)) {
        Point px;
        window_to_image_pt(p, window_point, &px);
        if (is_rect) *is_rect = true;
        if (is_floating) *is_floating = true;
        return PtInRect(px, &p->node.bounds);
    }
    FixedPoint at;
    window_pt_to_image_fixed(p, window_point, &at);
    // A floater's friskets use the floater's own coordinates, so its corner is taken off in 16.16
    // fixed point: with bounds.left 40, a point at x 55.5 becomes 15.5. The unsigned cast keeps
    // the shift well defined for a negative corner.
    at.x -= Fixed(uint32_t(c->bounds.left) << 16);
    at.y -= Fixed(uint32_t(c->bounds.top) << 16);
    if (is_rect) *is_rect = false;
    if (is_floating) *is_floating = true;
    return find_frisket_at_point(&floater->frisket_list, at) != nullptr;
}

bool frisket_is_selected(const frisket* f) {
    return any_in_tree(f, [](const frisket* g) { return (g->flags & frisket_selected) != 0; });
}

bool picture_has_selected_frisket(picture* p) {
    return p && any_in_list(&p->frisket_list, [](const frisket* f) { return frisket_is_selected(f); });
}

// Being in the mask is a separate flag from being selected. This is the one that, through
// picture_has_frisket_selection, makes friskets count as the picture's selection.
bool frisket_in_selection(const frisket* f) {
    return any_in_tree(f, [](const frisket* g) { return (g->flags & frisket_in_mask) != 0; });
}

bool picture_has_frisket_selection(picture* p) {
    return p && any_in_list(&p->frisket_list, [](const frisket* f) { return frisket_in_selection(f); });
}

// 0 is no selection, 1 a selection measured by node.bounds, whether floating or not, and 2 a
// frisket selection measured by mask_bounds.
int16_t selection_readout_kind() {
    picture* p = current_picture;
    if (!p) return 0;
    if (p->node.selected) return 1;
    bool r = false, f = false;
    return get_selection_kind(p, &r, &f) ? 2 : 0;
}

int32_t selection_readout_value(selection_readout which) {
    const int16_t kind = selection_readout_kind();
    if (kind == 0) return 0;
    const Rect& r = kind == 1 ? current_picture->node.bounds : current_picture->mask_bounds;
    switch (which) {
    case readout_width: return r.right - r.left;
    case readout_height: return r.bottom - r.top;
    case readout_top: return r.top;
    case readout_left: return r.left;
    case readout_bottom: return r.bottom;
    case readout_right: return r.right;
    }
    return 0;
}

void format_selection_readout(selection_readout which, char* out, size_t size) {
    if (!out || size == 0) return;
    Str255 format;
    GetIndString(format, messages_list, int16_t(first_readout_string + which));
    // Only one integer conversion is printed: a format that is not exactly that shows the bare
    // number, so a damaged resource cannot steer the formatter.
    char text[256];
    // A Pascal string has at most 255 characters, so the text and its closing zero always fit in
    // the 256 bytes.
    std::memcpy(text, format + 1, format[0]);
    text[format[0]] = 0;
    const char* pct = std::strchr(text, '%');
    // A text like "W: %d" passes. "%5d", "%ld", a second conversion or even a literal "%%" after
    // the number falls back to the bare number.
    bool plain = pct && pct[1] == 'd' && !std::strchr(pct + 2, '%');
    if (plain)
        std::snprintf(out, size, text, int(selection_readout_value(which)));
    else
        std::snprintf(out, size, "%d", int(selection_readout_value(which)));
}

namespace {

// Text objects 20 to 25, 56 to 61 and 62 to 67: each set width, height, top, left, bottom,
// right.
constexpr int16_t readout_sets[3] = {20, 56, 62};

// A text_format procedure receives only the label to fill and cannot be told which value it stands
// for, so each value gets its own instance.
template <selection_readout Which>
void readout_text(unsigned char* label) {
    char text[256];
    format_selection_readout(Which, text, sizeof text);
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    label[0] = uint8_t(n);
    std::memcpy(label + 1, text, n);
}

}  // namespace

void bind_selection_readouts() {
    // The order here must match the order of the text objects within each set: object 58 is 56 + 2
    // and so shows the top.
    static constexpr text_format_proc procs[6] = {readout_text<readout_width>, readout_text<readout_height>,
                                                  readout_text<readout_top>,   readout_text<readout_left>,
                                                  readout_text<readout_bottom>, readout_text<readout_right>};
    for (int16_t first : readout_sets)
        for (int16_t i = 0; i < 6; ++i) binding_tables().text_format[first + i] = procs[i];
}

void refresh_selection_readouts(int16_t flag) {
    // Drawn now while a drag runs, in the palette's window: the drag's own port stays current.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    for (int16_t first : readout_sets)
        for (int16_t i = 0; i < 6; ++i) refresh_text_object(int16_t(first + i), flag != 0);
    SetPort(saved);
}

// Sets only the flag and the menus; the caller must have put the rectangle in node.bounds.
void mark_selection_present() {
    if (current_picture) current_picture->node.selected = 1;
    adjust_menus();
}

void mark_selection_absent() {
    if (current_picture) current_picture->node.selected = 0;
    adjust_menus();
}

void ensure_selection_tool() {
    int16_t t = current_tool();
    // The layer tool also works with selections and is left in place.
    if (t == selection_tool || t == tool_layer) return;
    select_tool(selection_tool);
    refresh_radio_group(tool_radio_group, true);
}

// Must follow every change to node.bounds, because marquee_big_enough and others rely on the
// stored window rectangle. Without a port, or at zoom -1000, there is no window position and the
// rectangle is emptied.
void update_selection_window_rect(picture* p) {
    if (!p) return;
    if (p->zoom == -1000 || !p->port) {
        p->selection_window_rect = Rect{};
        return;
    }
    image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
}

void commit_marquee_selection() {
    picture* p = current_picture;
    if (!p) return;
    // In a rotated view a window rectangle does not correspond to an upright picture rectangle, so
    // the whole picture is selected.
    if (p->view_rotated) {
        p->node.bounds = Rect{0, 0, p->height, p->width};
    } else {
        Rect area{};
        image_rect_to_window(p, nullptr, &area);
        Point a, b;
        window_to_image_pt(p, Point{area.top, area.left}, &a);
        window_to_image_pt(p, Point{area.bottom, area.right}, &b);
        Rect r{a.v, a.h, b.v, b.h};
        // A negative top is added to the bottom, so that clipping does not cost height: top -10
        // and bottom 90 become bottom 100, and after SectRect the selection runs from 0 to 100, as
        // far as the picture reaches. The left side is treated alike.
        if (r.top < 0) r.bottom = int16_t(r.bottom - r.top);
        if (r.left < 0) r.right = int16_t(r.right - r.left);
        Rect whole{0, 0, p->height, p->width};
        SectRect(&r, &whole, &r);
        p->node.bounds = r;
    }
    mark_selection_present();
    update_selection_window_rect(p);
    refresh_selection_readouts(0);
    restart_marquee_timer();
}

// Adding 8 turns zoom -8 to 8 into index 0 to 16. Zoom 0 gives step 1 and magnification 1, zoom 4
// magnification 5, and zoom -8 step 12. A zoom out of range gives 0, so callers must not divide by
// it unchecked.
int16_t zoom_pixel_step(const picture* p) { return zoom_in_range(p) ? pixel_steps[p->zoom + 8] : 0; }
int16_t zoom_magnification(const picture* p) { return zoom_in_range(p) ? magnifications[p->zoom + 8] : 0; }

// One side longer than the threshold is enough. From zoom 4 up the threshold equals the
// magnification, so a marquee one picture pixel wide, 12 window pixels at zoom 8, does not count
// by its width.
bool marquee_big_enough() {
    const picture* p = current_picture;
    if (!p) return false;
    int16_t t = 4;
    switch (p->zoom) {
    case 4: t = 5; break;
    case 5: t = 6; break;
    case 6: t = 8; break;
    case 7: t = 10; break;
    case 8: t = 12; break;
    default: break;
    }
    const Rect& r = p->selection_window_rect;
    return r.right - r.left > t || r.bottom - r.top > t;
}

bool snapping_to_guides(const picture* p) {
    const auto* g = p ? static_cast<const guides_record*>(p->guides) : nullptr;
    return g && g->guides_shown && g->snap_to_guides;
}

// The margin m is kept free at the bottom and right: in a picture 100 high, m 1 allows v up to 99
// and m 0 allows 100.
void pin_point_to_picture(const picture* p, Point* pt, int16_t m) {
    if (!p || !pt) return;
    if (pt->v < 0) pt->v = 0;
    if (pt->h < 0) pt->h = 0;
    if (pt->v > p->height - m) pt->v = int16_t(p->height - m);
    if (pt->h > p->width - m) pt->h = int16_t(p->width - m);
}

void deselect_picture(picture* document) {
    if (!document) return;
    bool is_rect = false, is_floating = false;
    if (get_selection_kind(document, &is_rect, &is_floating)) {
        // The marquee is erased and the items' area invalidated while the selection still exists,
        // since both depend on state that is cleared below.
        if (is_rect) erase_marquee();
        if (is_floating) {
            Rect r;
            if (get_selected_items_rect(&r, nullptr, nullptr) && document->port) {
                GrafPtr saved;
                GetPort(&saved);
                SetPort(document->port);
                InvalRect(&r);
                SetPort(saved);
            }
            update_floater_selection();
            document->current_cruiser = nullptr;
            document->selection_floating = 0;
        }
    }
    picture* saved_current = current_picture;
    // The helpers that follow act on current_picture, so the document takes its place for a while.
    // The caller's picture is put back before the command is recorded.
    current_picture = document;
    mark_selection_absent();
    // This covers friskets and also the case where nothing was selected: is_rect is then still
    // false, and the frisket modes go back to 0.
    if (!is_rect) {
        select_frisket_display_mode(0);
        select_frisket_draw_mode(0);
        adjust_menus();
    }
    refresh_selection_readouts(0);
    deselect_hook();
    current_picture = saved_current;
    record_deselect();
}

// Mixes the pixels saved by the newest undo step with the present canvas, row by row, and leaves
// the result on the canvas. It does nothing if that step kept no tile grid, as there is then
// nothing to mix with.
void blend_with_undo_copy(picture* p, const Rect& rect) {
    undo_record* r = newest_undo_record(p);
    if (!r || !undo_kind_has_grid(r->kind)) return;
    Rect area = rect;
    Rect whole{0, 0, p->height, p->width};
    if (!SectRect(&area, &whole, &area)) return;
    const int16_t width = int16_t(area.right - area.left);
    auto* changed = reinterpret_cast<uint32_t*>(NewPtr(Size(width) * 4));
    auto* saved = reinterpret_cast<uint32_t*>(NewPtr(Size(width) * 4));
    // Both rows are needed. If either allocation failed the canvas stays as it is, and the one
    // that succeeded is still freed below.
    if (changed && saved) {
        for (int16_t y = area.top; y < area.bottom; ++y) {
            read_tile_row(&p->canvas, y, area.left, width, changed);
            read_tile_row(&r->saved_grid, y, area.left, width, saved);
            // The blend leaves its result in the saved row, which is why that row and not the
            // changed one is written to the canvas.
            blend_row_by_mask(saved, changed, width, false);
            write_tile_row(&p->canvas, y, area.left, width, saved);
        }
    }
    if (changed) DisposePtr(reinterpret_cast<Ptr>(changed));
    if (saved) DisposePtr(reinterpret_cast<Ptr>(saved));
}

void record_rectangle_selection() {
    if (!current_picture) return;
    record_header(id_rectangle_selection, 0, 16);
    const Rect& b = current_picture->node.bounds;
    // Top, left, bottom, right is the order in which rectangle_selection reads them back on
    // playing.
    int16_t fields[4] = {b.top, b.left, b.bottom, b.right};
    record_bytes(fields, 8, bo_short);
}

void record_deselect() { record_command(id_deselect); }

// Changes the fields alone, unlike deselect_picture: no redrawing, no menus and no recording. The
// bounds fall back to the whole picture, not to an empty rectangle.
void clear_selection(picture* p) {
    if (!p) return;
    p->node.selected = 0;
    p->selection_floating = 0;
    p->node.bounds = p->whole_rect;
}

void set_rect_selection(picture* p, const Rect& r) {
    if (!p) return;
    p->node.bounds = r;
    p->node.selected = 1;
    p->selection_floating = 0;
    update_selection_window_rect(p);
}

// Differs from set_rect_selection only in the floating flag. The item itself must be set in
// current_cruiser separately, since point_in_selection needs it to find a hit.
void set_floating_selection(picture* p, const Rect& bounds) {
    if (!p) return;
    p->node.bounds = bounds;
    p->node.selected = 1;
    p->selection_floating = 1;
    update_selection_window_rect(p);
}
