/*
 * Scales the current picture and everything nested in it by one factor, and makes the step
 * undoable. resize_current_picture opens an undo record, then resize_node walks the tree, and each
 * picture or shape it meets puts an entry holding its old state into that record. Undo swaps live
 * and kept state, so applying the same record again redoes the step, and a walk that fails
 * half-way is rolled back by the same route. The script handler at the end parses, prints and
 * plays the command, and playing ends in the same function.
 */
#include "picture/pixelops/resize_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "brush/wet_layer.h"
#include "floater/floater_services.h"
#include "picture/pixelops/layer_neighbours.h"
#include "picture/pixelops/resample.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_tiles.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/stroke_playback.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t max_side = 32767;
// The stride of one point in the handle. The scaling loop touches only the six Fixed values that
// start at byte 4, so bytes 0 to 3 and 28 to 39 of a point stay as they are.
constexpr int32_t shape_point_bytes = 40;
constexpr int16_t resize_progress_text = 156;

// The cast holds only while links is the first member of resize_undo_entry.
resize_undo_entry* as_entry(list_node* n) { return reinterpret_cast<resize_undo_entry*>(n); }

void show_watch() {
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
}

// The entry joins the record at once, still blank. A caller that fails later must therefore pass
// it to free_entry, or apply_resize_undo would find an entry with neither shape nor target set.
resize_undo_entry* new_entry(undo_record* r) {
    Ptr block = NewPtrClear(sizeof(resize_undo_entry));
    if (!block) return nullptr;
    auto* e = new (block) resize_undo_entry{};
    list_init(&e->annotations);
    list_init(&e->friskets);
    list_init(&e->tiles);
    list_init(&e->styles);
    list_insert(r->layer_entries.prev, &e->links);
    return e;
}

// Also runs on entries that were only partly filled, which is why new_entry clears the block and
// sets up all four lists first. After a resize the entry owns the old state, after an undo the new
// one; whichever is not live is freed here.
void free_entry(resize_undo_entry* e) {
    list_remove(&e->links);
    dispose_tile_map(&e->canvas);
    dispose_block_list(&e->annotations);
    dispose_frisket_list(&e->friskets);
    free_tile_list(&e->tiles);
    free_style_list(&e->styles);
    if (e->points) DisposeHandle(e->points);
    DisposePtr(reinterpret_cast<Ptr>(e));
}

// The row callbacks: from the old canvas into the new one, the progress following the rows
// written. Command-period cannot stop a resize half-way.
struct resize_rows {
    tile_map* from;
    tile_map* to;
    int16_t from_width, to_width, to_rows;
    // Two counters, because the resampler reads and writes at different rates: halving a picture
    // takes about two rows in for each row out.
    int16_t read = 0, written = 0;
};

// The callback is given no row number, so the count in the context stands for it. This relies on
// the resampler asking for the rows in order from the top.
void read_resize_row(void* c, uint32_t* row) {
    auto* k = static_cast<resize_rows*>(c);
    read_tile_row(k->from, k->read++, 0, k->from_width, row);
}

uint16_t write_resize_row(void* c, const uint32_t* row) {
    auto* k = static_cast<resize_rows*>(c);
    write_tile_row(k->to, k->written++, 0, k->to_width, row);
    uint8_t saved = cancel_disabled();
    set_cancel_disabled(1);
    // The share done as a 16-bit fraction: 50 of 200 rows gives 16384. The last row gives 65536,
    // which would wrap to 0 in a uint16_t, hence the limit.
    progress_update(uint16_t(std::min<int32_t>(FixRatio(k->written, k->to_rows), 65535)));
    set_cancel_disabled(saved);
    return 0;
}

// A shape's points (anchor and both handles of every point) times scale16, the first point
// copied over the closing one, the bounds scaled with them.
bool scale_shape(cruiser* node, Fixed scale16, undo_record* r) {
    shape_node* s = as_shape(node);
    resize_undo_entry* e = new_entry(r);
    if (!e) {
        message_alert(11);
        return false;
    }
    e->shape = node;
    e->bounds = node->bounds;
    e->point_count = s->point_count;
    std::memcpy(e->fixed_bounds, s->fixed_bounds, sizeof e->fixed_bounds);
    if (s->points && *s->points) {
        // HandToHand replaces the handle it is given with a copy, so the shape keeps its own
        // handle and the entry gets the duplicate. If that fails, the field still names the
        // shape's live handle and must be nulled before free_entry, which would dispose it.
        e->points = s->points;
        if (HandToHand(&e->points) != noErr) {
            e->points = nullptr;
            free_entry(e);
            message_alert(11);
            return false;
        }
        // One more than point_count, for the closing point, but never past the end of the handle.
        // Four points in 200 bytes give 5; in 160 bytes they give 4, and the closing copy below is
        // skipped.
        const int64_t count = std::min<int64_t>(int64_t(s->point_count) + 1, GetHandleSize(s->points) / shape_point_bytes);
        auto* bytes = reinterpret_cast<uint8_t*>(*s->points);
        for (int64_t i = 0; i < count; ++i) {
            Fixed* words = reinterpret_cast<Fixed*>(bytes + i * shape_point_bytes + 4);
            for (int k = 0; k < 6; ++k) words[k] = FixMul(words[k], scale16);
        }
        if (count > 1 && s->point_count >= 1 && s->point_count < count)
            std::memcpy(bytes + s->point_count * shape_point_bytes, bytes, shape_point_bytes);
    }
    for (Fixed& f : s->fixed_bounds) f = FixMul(f, scale16);
    Rect& b = node->bounds;
    // Top and left round down, bottom and right round up, so the whole-pixel bounds still enclose
    // the shape. At scale 0.5, left 3 becomes 1.5 and then 1, while right 5 becomes 2.5 and then
    // 3.
    b = Rect{int16_t(FixMul(b.top << 16, scale16) >> 16), int16_t(FixMul(b.left << 16, scale16) >> 16),
             int16_t((FixMul(b.bottom << 16, scale16) + 0xFFFF) >> 16),
             int16_t((FixMul(b.right << 16, scale16) + 0xFFFF) >> 16)};
    return true;
}

// Steps a to j for one picture: a resampled canvas of the new size, what lives in picture
// coordinates scaled with it, the old state kept in the entry.
bool resize_picture(picture* p, double scale, undo_record* r) {
    resize_undo_entry* e = new_entry(r);
    if (!e) {
        message_alert(11);
        return false;
    }
    e->target = p;
    e->bounds = p->node.bounds;
    e->mask_bounds = p->mask_bounds;
    const int32_t nh = resized_side(p->height, scale), nw = resized_side(p->width, scale);
    // resize_current_picture has checked only the outermost picture; a nested one may be larger
    // than it and is checked here.
    if (nh > max_side || nw > max_side) {
        free_entry(e);
        message_alert(20);
        return false;
    }
    show_watch();
    r->busy = 1;
    // The new canvas is built inside the entry. Until the swap further down the picture is
    // untouched, so a failure only has to free the entry.
    bool made = init_tile_map(&e->canvas, p, nw, nh, 1);
    r->busy = 0;
    if (!made) {
        free_entry(e);
        SetCursor(&kArrowCursor);
        message_alert(249);
        return false;
    }
    Str255 title;
    GetIndString(title, 1, resize_progress_text);
    progress_start(title);
    resize_rows rows{&p->canvas, &e->canvas, p->width, int16_t(nw), int16_t(nh)};
    uint16_t result = resample_image(1, p->height, uint16_t(p->width), int16_t(nh), uint16_t(nw), read_resize_row,
                                     &rows, write_resize_row, &rows, 0);
    progress_end();
    // The writer returns 0 and check_abort is 0, so the one failure left is resample_no_memory.
    if (result != resample_done) {
        free_entry(e);
        SetCursor(&kArrowCursor);
        return false;
    }
    const int16_t old_h = p->height, old_w = p->width;
    // From here on nothing fails: the entry owns the old canvas and the picture the new one. The
    // old sides were read beforehand because the scaling of annotations and mosaic below needs
    // both sizes.
    std::swap(p->canvas, e->canvas);
    set_tile_map_owner(&p->canvas, p);
    p->height = int16_t(nh);
    p->width = int16_t(nw);
    e->height = old_h;
    e->width = old_w;
    p->whole_rect = Rect{0, 0, p->height, p->width};
    copy_block_list(&e->annotations, &p->annotation_list);
    scale_annotations(p, old_h, old_w, p->height, p->width);
    // The entry keeps the mosaic as it was; the picture's own is scaled. The coverage map
    // belongs to one size: a new one is made by the next mosaic command.
    e->mosaic_kept = copy_mosaic_lists(p, &e->tiles, &e->styles);
    // mosaic_kept also tells apply_resize_undo whether the entry has mosaic lists to swap back.
    if (e->mosaic_kept) scale_mosaic(p, old_h, old_w, p->height, p->width);
    if (p->port) {
        const Fixed scale16 = resize_scale16(scale);
        // Marks that the entry holds a view centre, which is kept and scaled only for a picture
        // with a port.
        e->shown = true;
        e->zoom_centre[0] = p->view.centre_x;
        e->zoom_centre[1] = p->view.centre_y;
        p->view.centre_x = FixMul(p->view.centre_x, scale16);
        p->view.centre_y = FixMul(p->view.centre_y, scale16);
    }
    copy_frisket_list(&e->friskets, &p->frisket_list);
    scale_frisket_list(&p->frisket_list, resize_scale16(scale), resize_scale16(scale));
    // The third layer is dropped, not resampled, and the entry keeps no copy of it.
    if (p->third_layer_present) {
        dispose_tile_map(&p->third_layer);
        p->third_layer_present = 0;
    }
    SetCursor(&kArrowCursor);
    return true;
}

// Handles a node before its children, but settles group and picture bounds after them. The
// document flag is set for the outermost picture only and requires a picture node, since p is used
// there without a test. A null node counts as done.
bool resize_node(cruiser* node, double scale, undo_record* r, bool document) {
    if (!node) return true;
    if (node->type == cruiser_shape) {
        if (!scale_shape(node, resize_scale16(scale), r)) return false;
        for (list_node* n = node->children.next; n && n != &node->children; n = n->next)
            if (!resize_node(reinterpret_cast<cruiser*>(n), scale, r, false)) return false;
        return true;
    }
    picture* p = node->type == cruiser_picture ? as_picture(node) : nullptr;
    if (p && !resize_picture(p, scale, r)) return false;
    // A child that fails stops the walk, and the command with it.
    for (list_node* n = node->children.next; n && n != &node->children; n = n->next)
        if (!resize_node(reinterpret_cast<cruiser*>(n), scale, r, false)) return false;
    if (document) {
        // The document's own rectangle is not scaled: it is taken from the current cruiser, or
        // from the new size when there is none.
        p->node.bounds = p->current_cruiser ? p->current_cruiser->bounds : Rect{0, 0, p->height, p->width};
        if (p->port) {
            fill_tile_margins(p);
            refresh_view_geometry(p);
            update_window_scroll_bars(p->port);
        }
        return true;
    }
    // A group has no entry of its own; its bounds follow from its members, so they must have been
    // resized first.
    if (node->type == cruiser_group) {
        update_group_bounds(node);
        return true;
    }
    if (p) {
        // Only the top left corner is scaled; the other corner is laid out from the new size, so
        // the rectangle matches the pixels exactly. At 1.5, left 3 and width 5 give left 5, width
        // 8 and right 13, whereas scaling right 8 directly would give 12, one column short.
        Rect& b = node->bounds;
        b.top = int16_t(std::floor(b.top * scale + 0.5));
        b.left = int16_t(std::floor(b.left * scale + 0.5));
        b.bottom = int16_t(b.top + p->height);
        b.right = int16_t(b.left + p->width);
    }
    return true;
}

// The rectangle holding what the mask selects follows the pixels, grown by 2 for the
// resampling's spread; friskets rendered into the mask are rendered again at the new size.
void scale_mask_bounds(picture* p, double scale) {
    // Must run after the resize, since the result is clipped to the picture's new height and
    // width.
    if (!p->mask_rendered && !p->mask_changed) return;
    Rect& m = p->mask_bounds;
    // An empty rectangle stays as it is; growing it by 2 would make it select something.
    if (m.bottom <= m.top || m.right <= m.left) {
        if (p->mask_rendered) rerender_frisket_mask();
        return;
    }
    auto side = [scale](int16_t v, double add) {
        return int16_t(std::clamp(std::floor(v * scale + add), -32767.0, 32767.0));
    };
    // At scale 0.5 a span from 11 to 21 becomes 5 to 11, and 3 to 13 once grown. If nothing is
    // left inside the picture, the bounds become empty.
    Rect grown{side(m.top, 0), side(m.left, 0), side(m.bottom, 0.5), side(m.right, 0.5)};
    InsetRect(&grown, -2, -2);
    const Rect whole{0, 0, p->height, p->width};
    if (!SectRect(&grown, &whole, &m)) m = Rect{};
    if (p->mask_rendered) rerender_frisket_mask();
}

void refresh_document(picture* p) {
    if (!p) return;
    if (p->port) {
        refresh_view_geometry(p);
        update_window_scroll_bars(p->port);
        invalidate_image_rect(p, nullptr);
    }
}

}  // namespace

// To 16.16, rounded to nearest: 1.5 gives 98304, and 0.01 gives 655.
Fixed resize_scale16(double scale) { return Fixed(std::floor(65536.0 * scale + 0.5)); }

// Rounds halves up, so 3 at 0.5 gives 2. The result is 32 bits wide so that callers can compare it
// with max_side before narrowing it.
int32_t resized_side(int16_t side, double scale) { return int32_t(std::floor(side * scale + 0.5)); }

// Adds its entries to the newest undo record of the current picture, so the caller must have begun
// an undo step; without a record nothing is changed.
bool resize_cruiser(cruiser* node, double scale) {
    undo_record* r = newest_undo_record(current_picture);
    if (!r) return false;
    return resize_node(node, scale, r, node == &current_picture->node);
}

bool resize_current_picture(double scale) {
    picture* p = current_picture;
    // Written as a negated test so that a NaN scale is refused too.
    if (!p || !(scale > 0)) return false;
    // Refused before anything changes: a side the tiles cannot hold, or a picture vanishing.
    const int32_t nh = resized_side(p->height, scale), nw = resized_side(p->width, scale);
    if (nh > max_side || nw > max_side) {
        message_alert(20);
        return false;
    }
    // A side of 20 at 0.02 comes to 0.4 and rounds to 0. This is refused without an alert.
    if (nh < 1 || nw < 1) return false;
    // Read before deselecting and drying, so that the failure branch can put back the values from
    // before the command.
    const uint8_t modified = p->modified;
    const float resolution = p->resolution;
    // Keeps the steps below out of the script; op_play records the whole resize as one command.
    // Each return after this point has to resume recording.
    const uint8_t recording = suspend_recording();
    clear_stroke_playback_marker();
    deselect_picture(p);
    // The wet paint dries into the canvas first, so the resampled canvas holds it.
    if (p->wet_paint_on) {
        if (p->wet_holds_paint) dry_wet_layer(p, 0);
        dispose_tile_map(&p->wet_layer);
        p->wet_paint_on = 0;
        p->wet_holds_paint = 0;
    }
    if (!begin_undo(p, 25, resize_image_command)) {
        message_alert(11);
        resume_recording(recording);
        return false;
    }
    undo_record* r = newest_undo_record(p);
    r->saved_resolution = resolution;
    const bool done = resize_node(&p->node, scale, r, true);
    if (done) {
        p->modified = 1;
        // Waits until the whole walk has succeeded, because it reads the picture's new size.
        scale_mask_bounds(p, scale);
    } else {
        // Whatever was resized goes back, and the step is forgotten.
        apply_undo_record(r);
        list_remove(&r->links);
        free_undo_record(r);
        p->resolution = resolution;
        p->modified = modified;
        refresh_document(p);
    }
    resume_recording(recording);
    adjust_menus();
    return done;
}

// The header followed by the double, the same order op_parse writes and op_play reads.
void record_resize_image(double scale) {
    script_record_header h;
    h.id = resize_image_command;
    h.sub = 0;
    h.length = resize_image_record_length;
    record_bytes(&h, sizeof h, bo_header);
    record_bytes(&scale, sizeof scale, bo_double);
}

// For a change of resolution alone: no pixels are kept, only the old value, which
// apply_resolution_undo exchanges with the live one.
bool begin_resolution_undo(picture* p, double old_resolution) {
    if (!begin_undo(p, 26, resize_image_command)) return false;
    newest_undo_record(p)->saved_resolution = old_resolution;
    return true;
}

// Exchanges state instead of copying it, so a second call brings the resized picture back. A null
// next pointer means the list was never set up, and the call does nothing.
void apply_resize_undo(undo_record* r) {
    picture* owner = r->owner;
    if (!r->layer_entries.next) return;
    show_watch();
    for (list_node* n = r->layer_entries.next; n != &r->layer_entries; n = n->next) {
        resize_undo_entry* e = as_entry(n);
        if (e->shape) {
            shape_node* s = as_shape(e->shape);
            std::swap(s->points, e->points);
            std::swap(s->point_count, e->point_count);
            std::swap(e->shape->bounds, e->bounds);
            for (int i = 0; i < 4; ++i) std::swap(s->fixed_bounds[i], e->fixed_bounds[i]);
            continue;
        }
        picture* p = e->target;
        std::swap(p->height, e->height);
        std::swap(p->width, e->width);
        std::swap(p->canvas, e->canvas);
        // The swap moves the maps between picture and entry, so the owner is set again on both.
        set_tile_map_owner(&p->canvas, p);
        set_tile_map_owner(&e->canvas, p);
        p->whole_rect = Rect{0, 0, p->height, p->width};
        swap_list_heads(&p->annotation_list, &e->annotations);
        swap_list_heads(&p->frisket_list, &e->friskets);
        if (e->mosaic_kept) {
            swap_list_heads(&p->tile_list, &e->tiles);
            swap_list_heads(&p->style_list, &e->styles);
        }
        // The owner's bounds are left out here because they are worked out afresh after the loop.
        if (p != owner) std::swap(p->node.bounds, e->bounds);
        std::swap(p->mask_bounds, e->mask_bounds);
        if (e->shown) {
            std::swap(p->view.centre_x, e->zoom_centre[0]);
            std::swap(p->view.centre_y, e->zoom_centre[1]);
        }
    }
    // Group bounds are not in the entries, so they are recomputed once all members have their
    // swapped bounds back.
    for (list_node* n = owner->node.children.next; n && n != &owner->node.children; n = n->next)
        if (reinterpret_cast<cruiser*>(n)->type == cruiser_group) update_group_bounds(reinterpret_cast<cruiser*>(n));
    owner->node.bounds = owner->current_cruiser ? owner->current_cruiser->bounds : Rect{0, 0, owner->height, owner->width};
    apply_resolution_undo(r);
    refresh_document(owner);
    SetCursor(&kArrowCursor);
}

// A swap, so undo and redo are the same call. The float survives the trip through the double field
// unchanged.
void apply_resolution_undo(undo_record* r) {
    const double now = r->owner->resolution;
    r->owner->resolution = float(r->saved_resolution);
    r->saved_resolution = now;
}

void free_resize_entries(list_node* head) {
    // The list may never have been set up, in which case next is null. Otherwise the loop ends
    // because free_entry unlinks the head entry each time.
    if (!head->next) return;
    while (!list_is_empty(head)) free_entry(as_entry(head->next));
}

bool resize_image(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("resize_image", resize_image);
        register_command(resize_image_command, resize_image, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        double scale = 0;
        // The range and the end of the line are checked before anything goes into the session, so
        // a bad line leaves no partial record.
        if (!read_double_arg(cursor, "scale", &scale, 0.01, 100.0) || !expect_end_of_line(cursor)) return false;
        script_record_header h;
        h.id = resize_image_command;
        h.length = resize_image_record_length;
        session_put_bytes(s, &h, sizeof h, bo_header);
        session_put_bytes(s, &scale, sizeof scale, bo_double);
        return true;
    }
    case op_print: {
        double scale = 0;
        if (session_get_bytes(s, &scale, sizeof scale, bo_double)) return false;
        char line[64];
        // The same form op_parse reads. Five decimals are kept, so a scale of one third comes back
        // from the text as 0.33333.
        std::snprintf(line, sizeof line, "resize_image scale %8.5f\n", scale);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        double scale = 0;
        if (session_get_bytes(s, &scale, sizeof scale, bo_double)) return false;
        // A damaged record's scale is refused as the text form refuses it.
        if (!(scale >= 0.01 && scale <= 100.0)) return true;
        // Recorded only when the resize succeeded. A refused or failed resize still returns true;
        // only a record that cannot be read returns false.
        if (resize_current_picture(scale)) record_resize_image(scale);
        return true;
    }
    case op_describe:
        return describe_param_wide_k7(231, session_get_address(s), 0, 0.01, 100.0) &&
               session_get_bytes(s, nullptr, sizeof(double), bo_double) == 0;
    default:
        return true;
    }
}
