/*
 * Scales floaters about their centres, enlarges the canvases of floaters and documents, and fits a
 * mask border to the friskets. A floater is not altered in place: a fresh picture is filled,
 * linked where the old one stood, and the old one moves to the undo record's removed list, so undo
 * and redo just exchange the two. The steps that can fail come before that swap, and attributes,
 * bounds and current selection are handed over after it. A document keeps its identity instead and
 * exchanges its tile map with one built in the undo record.
 */
#include "mosaic/mosaic_tiles.h"
#include "picture/pixelops/scale_floaters.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "floater/floater_services.h"
#include "picture/pixelops/layer_neighbours.h"
#include "picture/pixelops/resample.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int32_t max_side = 32767;
constexpr int16_t scale_dialog_id = 162, canvas_dialog_id = 163;
// 1000 pixels in 16.16.
constexpr Fixed mask_border_most = 1000 << 16;

// The percentage last confirmed, offered again the next time the dialog opens.
struct scale_state {
    int16_t percentage = 100;
};

scale_state& st() {
    static scale_state s;
    return s;
}

// Holds only while the links are the first member of cruiser.
cruiser* as_node(list_node* n) { return reinterpret_cast<cruiser*>(n); }

void invalidate(const Rect& r) {
    if (current_picture && current_picture->port) invalidate_image_rect(current_picture, &r);
}

}  // namespace

// The entry keeps the pair: a is the picture out of the document, b the one in it. Its allocation
// is the one step that can fail and comes first, so on false no list has changed and the caller
// still owns fresh.
bool swap_in_floater(picture* old_floater, picture* fresh, undo_record* r) {
    Ptr block = NewPtrClear(sizeof(floater_swap_entry));
    if (!block) return false;
    auto* e = new (block) floater_swap_entry{};
    e->a = &old_floater->node;
    e->b = &fresh->node;
    list_insert(r->node_entries.prev, &e->links);
    // The fresh node goes in directly before the old one, which is then removed, so it takes the
    // same place among its siblings. The old node must still be linked here, because its prev link
    // marks the place.
    list_insert(old_floater->node.links.prev, &fresh->node.links);
    list_remove(&old_floater->node.links);
    list_insert(r->removed_pictures.prev, &old_floater->node.links);
    return true;
}

// What a replacement floater takes over from the one it replaces. Its friskets are a copy,
// made before the swap, so that the old floater keeps its own for undo.

void take_over_floater(picture* to, picture* from) {
    // Sides and bounds are not copied, since the new size differs; the callers set the bounds
    // afterwards. The selected flag must be taken over before hand_over_current_floater, which
    // tests it.
    to->node.selected = from->node.selected;
    std::memcpy(to->node.name, from->node.name, sizeof to->node.name);
    if (from->node.note) {
        // The replacement gets its own copy of the note, so the old floater can keep its text for
        // undo. If the allocation fails the replacement simply has no note.
        allocate_note_text(&to->node);
        if (to->node.note) std::memcpy(to->node.note, from->node.note, 256);
    }
    to->node.depth = from->node.depth;
    to->node.open = from->node.open;
    to->node.visible = from->node.visible;
    to->node.flags = from->node.flags;
    to->composite_method = from->composite_method;
    to->composite_setting = from->composite_setting;
    to->opacity = from->opacity;
    to->item_masking_on = from->item_masking_on;
    to->item_masking_sense = from->item_masking_sense;
    to->background_masking_on = from->background_masking_on;
    to->background_masking_sense_inverted = from->background_masking_sense_inverted;
    to->selection_window_rect = from->selection_window_rect;
    to->mask_border = from->mask_border;
    to->mask_border_min = from->mask_border_min;
    to->resolution = from->resolution;
    to->wet_paint_on = from->wet_paint_on;
    to->wet_holds_paint = from->wet_holds_paint;
    to->reference_kind = from->reference_kind;
    to->frisket_display_mode = from->frisket_display_mode;
    to->mask_view = from->mask_view;
}

// The old floater was the document's current node: its replacement is.
void hand_over_current_floater(picture* doc, picture* old_floater, picture* fresh) {
    if (!doc || doc->current_cruiser != &old_floater->node) return;
    if (!fresh->node.selected) return;
    set_current_cruiser(doc, &fresh->node);
    // The document's own bounds mirror those of its current node, and the window rectangle is
    // derived from them, so the fresh node's bounds have to be set before this call.
    doc->node.bounds = fresh->node.bounds;
    image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
}

namespace {

// State of one resampling run. Rows are read and written strictly in sequence, with separate
// counters because the two pictures differ in height.
struct floater_rows {
    tile_map* from;
    tile_map* to;
    int16_t from_width, to_width;
    int16_t read = 0, written = 0;
};
void read_floater_row(void* c, uint32_t* row) {
    auto* k = static_cast<floater_rows*>(c);
    read_tile_row(k->from, k->read++, 0, k->from_width, row);
}
uint16_t write_floater_row(void* c, const uint32_t* row) {
    auto* k = static_cast<floater_rows*>(c);
    write_tile_row(k->to, k->written++, 0, k->to_width, row);
    return 0;
}

void scale_image_floater(picture* f, Fixed scale, Point centre, undo_record* r) {
    // Sides are rounded to the nearest pixel by adding a half: 101 at scale 0.5 gives 51. The
    // product needs 64 bits, as a side times a 16.16 scale soon passes 32.
    const int64_t nh = (int64_t(f->height) * scale + 32768) >> 16, nw = (int64_t(f->width) * scale + 32768) >> 16;
    // A result without pixels or above 32,767 leaves the floater as it is, with no alert.
    if (nh < 1 || nw < 1 || nh > max_side || nw > max_side) return;
    const Rect old = f->node.bounds;
    // The distance from the centre is scaled, not the position: with the centre at 100, a top of
    // 80 and scale 2, the new top is 100 - 40 = 60.
    const int64_t top = centre.v + ((int64_t(old.top - centre.v) * scale + 32768) >> 16);
    const int64_t left = centre.h + ((int64_t(old.left - centre.h) * scale + 32768) >> 16);
    // Each edge must fit the 16-bit fields of a Rect, so a floater that would reach beyond is left
    // alone.
    if (top < -max_side || left < -max_side || top + nh > max_side || left + nw > max_side) return;
    // The record is marked busy just for the allocation and cleared before the null test, so a
    // failure cannot leave it marked.
    r->busy = 1;
    picture* fresh = new_picture(int16_t(nh), int16_t(nw));
    r->busy = 0;
    if (!fresh) return;
    floater_rows rows{&f->canvas, &fresh->canvas, f->width, int16_t(nw)};
    // The order of the three conditions matters: the swap changes the lists and comes last, so
    // when any of them fails the old floater is still in place and the fresh picture can be
    // released.
    if (resample_image(1, f->height, uint16_t(f->width), int16_t(nh), uint16_t(nw), read_floater_row, &rows,
                       write_floater_row, &rows, 0) != resample_done ||
        !copy_frisket_list(&fresh->frisket_list, &f->frisket_list) || !swap_in_floater(f, fresh, r)) {
        release_picture(fresh);  // the old floater stays
        return;
    }
    invalidate(old);
    take_over_floater(fresh, f);
    // The friskets were copied at the old size and are brought to the new one here; the old
    // floater's own list is not touched.
    scale_frisket_list(&fresh->frisket_list, scale, scale);
    fresh->mask_changed = 1;
    fresh->node.bounds = Rect{int16_t(top), int16_t(left), int16_t(top + nh), int16_t(left + nw)};
    hand_over_current_floater(current_picture, f, fresh);
    invalidate(fresh->node.bounds);
}

// Recurses through groups and scales the image floaters in them; nodes of other types are left
// unchanged. The centre passed in applies to an image floater, while a group works out its own.
void scale_node(cruiser* node, Fixed scale, undo_record* r, Point centre) {
    if (!node) return;
    if (node->type == cruiser_group) {
        invalidate(node->bounds);
        // Members scale about the centre of the group they are in. It is taken before the loop,
        // while the bounds are still the old ones.
        const Point own{int16_t((node->bounds.top + node->bounds.bottom) / 2),
                        int16_t((node->bounds.left + node->bounds.right) / 2)};
        // Members are replaced as they are scaled: the walk keeps the next one first.
        for (list_node* n = node->children.next; n != &node->children;) {
            list_node* next = n->next;
            scale_node(as_node(n), scale, r, own);
            n = next;
        }
        // After the members, because the group's bounds depend on theirs.
        update_group_bounds(node);
        return;
    }
    if (node->type == cruiser_picture) scale_image_floater(as_picture(node), scale, centre, r);
}

// Dialog 163's two frames, each titled by the item after it.
constexpr int16_t margins_frame_down = 21, margins_frame_across = 23;

// One drawing procedure serves both frames and tells them apart by the item number.
void draw_margin_frame(DialogPtr dialog, int16_t item) {
    if (item != margins_frame_down && item != margins_frame_across) return;
    Rect box = dialog_item_box(dialog, item);
    draw_group_box(dialog, &box, item);
}

bool in_range(int32_t v) { return v >= 0 && v <= max_side; }

// Fills a canvas of height x width with the paper colour and copies the old rows in at
// (row + top, left), clipped to the new size. False when the row buffer cannot be had.
bool copy_into_margins(tile_map* from, int16_t old_height, int16_t old_width, tile_map* to, int32_t height,
                       int32_t width, int16_t top, int16_t left, uint32_t paper) {
    // The one buffer holds rows of the new canvas and rows of the old one, so it is sized for the
    // wider of the two, at 4 bytes per pixel.
    Ptr block = NewPtr(Size(std::max<int32_t>({width, old_width, 1})) * 4);
    if (!block) return false;
    auto* row = reinterpret_cast<uint32_t*>(block);
    fill_pixels_long(row, width, paper);
    // The paper is written to the whole canvas before any old row is read, because reading
    // overwrites the buffer that holds it.
    for (int32_t y = 0; y < height; ++y) write_tile_row(to, int16_t(y), 0, int16_t(width), row);
    // Clips at the right edge: an old width of 100 placed at left = 30 in a new width of 120
    // copies 90 pixels. Top and left must not be negative here; the callers check that.
    const int32_t count = std::min<int32_t>(old_width, width - left);
    for (int32_t y = 0; y < old_height && y + top < height; ++y) {
        if (count < 1) break;
        read_tile_row(from, int16_t(y), 0, old_width, row);
        write_tile_row(to, int16_t(y + top), left, int16_t(count), row);
    }
    DisposePtr(block);
    return true;
}

// The low 24 bits are the document's paper colour, or white without a document; the top byte is
// set to 255.
uint32_t paper_pixel() {
    return (current_picture ? current_picture->paper_colour & 0x00FFFFFFu : 0x00FFFFFFu) | 0xFF000000u;
}

void refresh_window(picture* p) {
    if (!p || !p->port) return;
    // The view geometry is recomputed before the scroll bars are updated and the image is redrawn.
    // A picture without a window needs none of this.
    refresh_view_geometry(p);
    update_window_scroll_bars(p->port);
    invalidate_image_rect(p, nullptr);
}

// ModalDialog until OK or Cancel; `accept` reads the fields on OK and says whether it stays.
template <typename Accept>
bool run_modal(Accept accept) {
    for (;;) {
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(nullptr, &hit);
        display_flags().modal_dialog_up = 0;
        // Item 1 is OK and item 2 Cancel. When accept refuses the input the loop goes on with the
        // dialog still up; a hit of 0 or less ends it like Cancel.
        if (hit == 1 && accept()) return true;
        if (hit == 2 || hit <= 0) return false;
    }
}

}  // namespace

// Sets the border to the smallest distance between the friskets' joint bounds and the picture's
// edges, at most 1000 pixels but not below the picture's own minimum. Friskets from 20 pixels off
// the left edge and farther from the others give 20; one that crosses an edge gives a negative
// distance, which the minimum replaces. Without friskets the cap itself is used.
void fit_mask_border(picture* f, bool mask_only) {
    LongRect u{};
    // Needed because an empty rectangle at the origin would otherwise be joined in and pull the
    // top and left to 0.
    bool any = false;
    // A group counts by its members.
    auto add = [&](auto& self, const list_node* list) -> void {
        // A null next means the list head was never set up, which counts as empty.
        if (!list->next) return;
        for (const list_node* n = list->next; n != list; n = n->next) {
            const frisket* k = as_frisket(n);
            if (k->is_group) {
                // A group's own flags and bounds are not looked at, not even with mask_only; its
                // members are tested one by one.
                self(self, &k->children);
                continue;
            }
            if (mask_only && !(k->flags & frisket_in_mask)) continue;
            if (!any) {
                u = k->bounds;
                any = true;
                continue;
            }
            u.top = std::min(u.top, k->bounds.top);
            u.left = std::min(u.left, k->bounds.left);
            u.bottom = std::max(u.bottom, k->bounds.bottom);
            u.right = std::max(u.right, k->bounds.right);
        }
    };
    add(add, &f->frisket_list);
    int64_t least = mask_border_most;
    if (any) {
        least = std::min<int64_t>(least, u.left);
        least = std::min<int64_t>(least, u.top);
        // Worked out in 64 bits, since 32,767 << 16 minus a negative right edge would pass the
        // 32-bit range.
        least = std::min<int64_t>(least, (int64_t(f->width) << 16) - u.right);
        least = std::min<int64_t>(least, (int64_t(f->height) << 16) - u.bottom);
    }
    f->mask_border = Fixed(std::max<int64_t>(least, f->mask_border_min));
}

int16_t scale_floaters_percentage() { return st().percentage; }
void reset_scale_floaters() { st() = scale_state{}; }

// The centre is taken from the node's bounds before anything changes. An image floater may be
// replaced in the process, so afterwards the caller's pointer can refer to the old picture in the
// undo record.
void scale_floater(cruiser* node, Fixed scale, undo_record* record) {
    if (!node || !record) return;
    const Point own{int16_t((node->bounds.top + node->bounds.bottom) / 2),
                    int16_t((node->bounds.left + node->bounds.right) / 2)};
    scale_node(node, scale, record, own);
}

bool scale_floaters_dialog(cruiser* node) {
    picture* doc = current_picture;
    if (!doc || !node) return false;
    DialogPtr d = get_new_dialog_centered(scale_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    Str255 text;
    format_short(st().percentage, text);
    set_item_text(d, 3, text);
    SelIText(d, 3, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
    int16_t percentage = st().percentage;
    const bool ok = run_modal([&] {
        Str255 t;
        get_item_text(d, 3, t);
        // Accepts 1 to 32767 and fills a local, so the remembered percentage changes only after
        // OK.
        return parse_short_text(t, &percentage, 1, 32767);
    });
    DisposeDialog(d);
    if (!ok) return false;
    st().percentage = percentage;
    if (!begin_undo(doc, 11, scale_floaters_command)) {
        message_alert(11);
        return false;
    }
    undo_record* r = newest_undo_record(doc);
    // The current node and the bounds are noted before the scaling, which may change both.
    r->node_link = doc->current_cruiser;
    r->saved_work_rect = doc->node.bounds;
    // The percentage becomes a 16.16 factor: 150 gives 1.5, or 98304.
    scale_floater(node, FixRatio(percentage, 100), r);
    // True for a group, which keeps its identity while its bounds change, and for a floater that
    // could not be replaced. A replaced floater is no longer the current node, as its replacement
    // was handed that role during the swap.
    if (node->selected && doc->current_cruiser == node) {
        set_current_cruiser(doc, node);
        doc->node.bounds = node->bounds;
        invalidate(node->bounds);
        image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    }
    adjust_menus();
    refresh_floater_controls(0);
    return true;
}

// Serves undo and redo alike: each call exchanges every valid pair and turns the direction round
// for the next call.
void apply_floater_swap_undo(undo_record* r) {
    picture* owner = r->owner;
    if (!r->node_entries.next) return;
    // A floater replaced twice in one step is put back from the last swap to the first, and
    // swapped in again from the first.
    const bool backwards = r->swaps_undone == 0;
    r->swaps_undone = backwards ? 1 : 0;
    list_node* head = &r->node_entries;
    // With A replaced by B and B by C, undo must first put B in for C, then A in for B. From the
    // other end, B would not yet be in the document to mark the place for A.
    for (list_node* n = backwards ? head->prev : head->next; n != head; n = backwards ? n->prev : n->next) {
        auto* e = reinterpret_cast<floater_swap_entry*>(n);
        if (!e->a || !e->b) continue;
        invalidate(e->b->bounds);
        list_remove(&e->a->links);
        // a leaves the removed list and takes b's place while b is still linked; then b goes to
        // the removed list. At both times the record holds the picture that is out of the
        // document.
        list_insert(e->b->links.prev, &e->a->links);
        list_remove(&e->b->links);
        list_insert(r->removed_pictures.prev, &e->b->links);
        if (owner->current_cruiser == e->b) {
            set_current_cruiser(owner, e->a);
            owner->node.bounds = e->a->bounds;
            image_rect_to_window(owner, &owner->node.bounds, &owner->selection_window_rect);
        }
        invalidate(e->a->bounds);
        // Restores the meaning of the pair, a outside and b inside, so that the next call can run
        // the same code.
        std::swap(e->a, e->b);
    }
    // Swapped floaters may be members of groups, whose bounds have to follow.
    for (list_node* n = owner->node.children.next; n && n != &owner->node.children; n = n->next)
        if (as_node(n)->type == cruiser_group) update_group_bounds(as_node(n));
    resync_current_floater();
}

// Asks for the four margins and writes them to the output parameters only on OK; after Cancel they
// are untouched.
bool canvas_size_dialog(picture* target, int16_t* top, int16_t* left, int16_t* bottom, int16_t* right) {
    if (!target) return false;
    DialogPtr d = get_new_dialog_centered(canvas_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    // A picture node without a window is a floater. This decides both the window title and which
    // margins are accepted.
    const bool floater = target->port == nullptr && target->node.type == cruiser_picture;
    for (int16_t frame : {margins_frame_down, margins_frame_across}) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, frame, &type, &h, &box);
        SetDItem(d, frame, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_margin_frame)), &box);
        HideDItem(d, int16_t(frame + 1));  // the frame draws its title
    }
    Str255 title;
    GetIndString(title, 1, floater ? 371 : 370);
    SetWTitle(d, title);
    Str255 zero;
    format_short(0, zero);
    // Items 5 to 8 are top, left, bottom and right, the order of m below.
    for (int16_t item = 5; item <= 8; ++item) set_item_text(d, item, zero);
    SelIText(d, 5, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    int16_t m[4] = {};
    const bool ok = run_modal([&] {
        for (int i = 0; i < 4; ++i) {
            Str255 t;
            get_item_text(d, int16_t(5 + i), t);
            if (!parse_short_text(t, &m[i], -32767, 32767)) return false;
        }
        // A floater may lose pixels at the bottom and right: one 200 high accepts -50 and ends at
        // 150. Top and left must not be negative for either kind, and a document takes no negative
        // margin at all.
        if (floater)
            return m[0] >= 0 && m[1] >= 0 && target->height + m[2] >= 0 && target->width + m[3] >= 0;
        return m[0] >= 0 && m[1] >= 0 && m[2] >= 0 && m[3] >= 0;
    });
    DisposeDialog(d);
    if (!ok) {
        adjust_menus();
        return false;
    }
    *top = m[0];
    *left = m[1];
    *bottom = m[2];
    *right = m[3];
    return true;
}

// A picture with a window takes the document path, which begins its own undo record. For a floater
// the caller must already have begun one on the current document, because the swap is stored in
// the newest record.
bool enlarge_canvas(picture* p, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    if (!p) return false;
    if (p->port) return enlarge_document_canvas(p, top, left, bottom, right);
    picture* doc = current_picture;
    undo_record* r = newest_undo_record(doc);
    // Summed in 32 bits, as a side plus two margins can exceed an int16_t before the range check.
    const int32_t nh = int32_t(p->height) + top + bottom, nw = int32_t(p->width) + left + right;
    if (!r || top < 0 || left < 0 || !in_range(nh) || !in_range(nw)) return false;
    r->busy = 1;
    picture* fresh = new_picture(int16_t(nh), int16_t(nw));
    r->busy = 0;
    if (!fresh) return false;
    // As in scaling, the swap comes last, so a failure before it leaves the document's lists alone
    // and just the fresh picture is released.
    if (!copy_into_margins(&p->canvas, p->height, p->width, &fresh->canvas, nh, nw, top, left, paper_pixel()) ||
        !copy_frisket_list(&fresh->frisket_list, &p->frisket_list) || !swap_in_floater(p, fresh, r)) {
        release_picture(fresh);
        return false;
    }
    take_over_floater(fresh, p);
    // The old pixels now start at (top, left) inside the canvas, so the copied friskets move by
    // the same amount.
    if (top || left) offset_marked_friskets(&fresh->frisket_list, FixedPoint{Fixed(left) << 16, Fixed(top) << 16});
    Rect& b = fresh->node.bounds;
    // The origin moves up and left by the margins, which keeps the old pixels where they were in
    // the document: a top of 50 with a margin of 10 becomes 40, and the pixels start 10 rows
    // further down.
    b = Rect{int16_t(p->node.bounds.top - top), int16_t(p->node.bounds.left - left),
             int16_t(p->node.bounds.top - top + nh), int16_t(p->node.bounds.left - left + nw)};
    if (doc) {
        doc->modified = 1;
        hand_over_current_floater(doc, p, fresh);
    }
    // Has to follow the frisket move, since the border is measured from their positions to the new
    // edges. Friskets outside the mask do not count.
    fit_mask_border(fresh, true);
    invalidate(b);
    return true;
}

// Builds the larger canvas in the undo record's grid while the live one stays intact, then
// exchanges the two, so that the record ends up with the old canvas.
bool enlarge_document_canvas(picture* p, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    if (!p) return false;
    const int32_t nh = int32_t(p->height) + top + bottom, nw = int32_t(p->width) + left + right;
    if (top < 0 || left < 0 || nh < 1 || nw < 1 || nh > max_side || nw > max_side) return false;
    const int16_t old_h = p->height, old_w = p->width;
    if (!begin_canvas_size_undo(p, int16_t(nh), int16_t(nw), canvas_size_command)) {
        adjust_menus();
        return false;
    }
    undo_record* r = newest_undo_record(p);
    // The old sides and the margins are stored beside the grid, as the picture's own fields are
    // about to change.
    r->saved_height = old_h;
    r->saved_width = old_w;
    r->saved_offset[0] = top;
    r->saved_offset[1] = left;
    if (!copy_into_margins(&p->canvas, old_h, old_w, &r->saved_grid, nh, nw, top, left, paper_pixel())) {
        // Nothing in the picture has changed at this point, so removing and freeing the record
        // takes the step back completely.
        list_remove(&r->links);
        free_undo_record(r);
        adjust_menus();
        return false;
    }
    std::swap(p->canvas, r->saved_grid);
    set_tile_map_owner(&p->canvas, p);
    set_tile_map_owner(&r->saved_grid, p);
    // The sides and whole_rect describe the canvas just swapped in and must change together with
    // it, before the contents are moved and the window is refreshed.
    p->height = int16_t(nh);
    p->width = int16_t(nw);
    p->whole_rect = Rect{0, 0, p->height, p->width};
    p->modified = 1;
    if (top || left) move_canvas_contents(p, top, left);
    if (p->third_layer_present) {
        // The third layer is not enlarged with the canvas; it is dropped.
        dispose_tile_map(&p->third_layer);
        p->third_layer_present = 0;
    }
    refresh_window(p);
    return true;
}

// Shifts what is placed in canvas coordinates after the pixels have moved. The parameters are
// vertical then horizontal, while the offset calls take horizontal first.
void move_canvas_contents(picture* p, int16_t dv, int16_t dh) {
    OffsetRect(&p->node.bounds, dh, dv);
    for (list_node* n = p->node.children.next; n && n != &p->node.children; n = n->next)
        offset_cruiser_rect(as_node(n), dh, dv);
    offset_marked_friskets(&p->frisket_list, FixedPoint{Fixed(dh) << 16, Fixed(dv) << 16});
    offset_annotations(p, dh, dv);
    offset_mosaic(p, dh, dv);
    // The centre of the view moves along, so the window goes on showing the same part of the
    // image.
    p->view.centre_x += Fixed(dh) << 16;
    p->view.centre_y += Fixed(dv) << 16;
    // The bounds were offset at the start, so the window rectangle is derived from them again,
    // after the view centre has moved.
    if (p->port) image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
}
