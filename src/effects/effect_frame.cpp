/*
 * Carries an effect from choosing its pixels to the redraw after it. choose_effect_area fills an
 * effect_area, begin_effect_undo saves what it covers, run_effect_pass sends the rows through the
 * effect's rule, and finish_effect refreshes the document. The record must exist before a pass
 * that writes tiles, because a cancel is carried out by applying undo. Previews run through the
 * same pass but write to the preview's buffer, and run_effect_dialog supplies the event loop
 * around them. The effect_rows functions offer the same undo and progress handling to code that
 * asks for rows itself.
 */
#include "effects/effect_frame.h"

#include <algorithm>

#include <cstring>

#include "floater/transform_commit.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/colour_math.h"
#include "platform/windows/windows.h"
#include "selection/mask_color.h"
#include "ui/document_windows.h"
#include "picture/pixelops/composite_mask_blends.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/threads/worker_pool.h"
#include "platform/time/ticks.h"
#include "selection/mask_tracer.h"
#include "selection/selection_state.h"
#include "shape/shape_conversion.h"
#include "shape/shape_node.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "effects/effect_preview.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr int16_t messages_list = 1;
constexpr int16_t out_of_memory_alert = 11;

// Trims the rectangle to the target and answers false when nothing is left. In a target 100 wide,
// columns -20 to 50 become 0 to 50, while 120 to 150 leave left above right and fail.
bool clip_to_target(const picture* target, Rect* r) {
    r->top = std::max<int16_t>(r->top, 0);
    r->left = std::max<int16_t>(r->left, 0);
    r->bottom = std::min(r->bottom, target->height);
    r->right = std::min(r->right, target->width);
    return r->top < r->bottom && r->left < r->right;
}

// The row buffers of one pass, given back on every way out.
// Rows a chunk of a pass whose rows are apart holds: enough to share out, few enough to keep
// the progress moving.
constexpr int32_t band_chunk_rows = 64;

struct row_buffers {
    uint32_t* row = nullptr;
    uint32_t* copy = nullptr;
    // A chunk's rows, when the pass takes its rows apart and there is room.
    uint32_t* chunk_rows = nullptr;
    uint32_t* chunk_copies = nullptr;
    // Pointers that were not obtained stay null and are skipped, so a return after a partial
    // allocation frees exactly what was taken.
    ~row_buffers() {
        for (uint32_t* p : {row, copy, chunk_rows, chunk_copies})
            if (p) DisposePtr(reinterpret_cast<Ptr>(p));
    }
};

// The target's scratch tile map for one pass, disposed at its end when the pass made it.
struct scratch_map {
    picture* owner = nullptr;
    tile_map* map = nullptr;
    bool made = false;
    // Borrows a scratch layer that is already present and leaves it in place afterwards. The
    // present flag and `made` are set after a successful init, so a failed one is not disposed
    // here.
    bool hold(picture* p) {
        owner = p;
        if (!p->third_layer_present) {
            if (!init_tile_map(&p->third_layer, p, p->width, p->height, 1)) return false;
            p->third_layer_present = 1;
            made = true;
        }
        map = &p->third_layer;
        return true;
    }
    ~scratch_map() {
        if (!made) return;
        dispose_tile_map(&owner->third_layer);
        owner->third_layer_present = 0;
    }
};

// The dithered blend at full weight moves a pixel only 32767/32768 of the way: a fully
// selected pixel (mask byte 0) takes the effect's result exactly.
void blend_through_mask(uint32_t* row, const uint32_t* changed, int32_t count) {
    blend_row_by_mask(row, changed, count, false);
    for (int32_t i = 0; i < count; ++i)
        if ((changed[i] >> 24) == 0) row[i] = changed[i];
}

// The product leaves the top byte 0: a mask byte of 0x80 becomes 0x00808080.
void show_mask_as_grey(uint32_t* row, int32_t count) {
    for (int32_t i = 0; i < count; ++i) row[i] = (row[i] >> 24) * 0x010101u;
}

// What is not fully masked shows through the mask colour, the more the less it is masked.
void show_mask_tinted(uint32_t* row, int32_t count) {
    // The weight runs over the full 16 bits: mask byte 255 gives 0 and keeps the pixel, while 0
    // gives 255 * 257 = 65535, the strongest tint.
    const uint32_t tint = mask_color();
    for (int32_t i = 0; i < count; ++i)
        row[i] = blend_rgb_dithered(row[i], tint, uint16_t((255 - (row[i] >> 24)) * 257));
}

constexpr int16_t newest_record_alert = 249;
// Set by run_effect_dialog on a press inside the dialog, before the item is reported, and read
// through effect_dialog_press().
Point dialog_press{};

}  // namespace

// A floating selection yields the floater's whole surface, a rectangular one the picture's bounds,
// and anything else the whole picture through its mask. This can change the document: a shape is
// converted, a floater transform committed, or the selection bounds widened.
bool choose_effect_area(effect_area* area) {
    *area = effect_area{};
    picture* p = current_picture;
    if (!p) return false;
    bool rect = false, floating = false;
    get_selection_kind_or_all(p, &rect, &floating);
    area->document = p;
    if (floating) {
        cruiser* c = p->current_cruiser;
        // A shape is worked on as the floaters it becomes, when it draws anything at all.
        if (c && c->type == cruiser_shape) {
            const shape_node* s = as_shape(c);
            const bool draws = (s->shape_flags & shape_filled) ||
                               ((s->shape_flags & shape_stroked) && s->stroke_width > 0);
            if (!draws || !convert_shape_to_floater(c)) return false;
            c = p->current_cruiser;  // the floater in the shape's place
        }
        // A group is never a target.
        if (!c || c->type != cruiser_picture) return false;
        picture* f = as_picture(c);
        // Done before the height and width are read, so the rectangle covers the floater as it
        // stands after the commit.
        if (f->reference_kind > 0) commit_floater_transform();
        area->target = f;
        area->floating = true;
        area->rect = Rect{0, 0, f->height, f->width};
    } else if (!rect) {
        // Friskets rendered into the mask: every pixel, weighted by its mask byte.
        p->node.bounds = Rect{0, 0, p->height, p->width};
        // Keeps the window rectangle in step with the bounds just widened to the whole picture.
        image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
        area->target = p;
        area->rect = p->node.bounds;
        area->through_mask = true;
    } else {
        area->target = p;
        area->rect = p->node.bounds;
    }
    // The area is already filled in when this answers false, so callers must go by the answer and
    // not by the fields.
    return clip_to_target(area->target, &area->rect);
}

bool begin_effect_undo(const effect_area& area, uint16_t command_id, bool mask_option,
                       uint8_t canvas_option, bool quiet) {
    picture* p = area.document;
    bool begun = false;
    if (area.floating)
        begun = mask_option ? begin_floater_undo_all_ex(p, 1, command_id) : begin_floater_undo_all(p, command_id);
    else
        begun = mask_option ? begin_canvas_undo_rect_ex(p, &area.rect, canvas_option, command_id)
                            : begin_canvas_undo_rect(p, &area.rect, command_id);
    // Looked at before `begun`, so a save the user cancelled ends quietly instead of being
    // reported as a lack of memory. Clearing the flag keeps the cancel from reaching the next
    // operation.
    if (user_abort()) {
        set_user_abort(0);
        return false;
    }
    // Only memory keeps a record from being begun here: the user is told, nothing changes.
    if (quiet) return true;
    if (!begun) message_alert(out_of_memory_alert);
    return begun;
}

// The answer points into the record itself, so it is good just as long as that record lives. A
// null document takes the same alert as a missing or foreign record.
tile_map* effect_undo_tiles(picture* document, uint16_t command_id) {
    undo_record* r = document ? newest_undo_record(document) : nullptr;
    if (r && r->command_id == command_id) return &r->saved_grid;
    message_alert(newest_record_alert);
    return nullptr;
}

bool effect_undo_is_newest(const effect_area& area, uint16_t command_id) {
    return effect_undo_tiles(area.document, command_id) != nullptr;
}

// Works in stages: check the request, get buffers, choose where finished rows go, run the rows,
// then swap or copy back if the rows went elsewhere. The progress opened for a pass that writes
// tiles is closed on each way out.
effect_pass_result run_effect_pass(const effect_pass& pass) {
    const Rect& r = pass.rect;
    const int16_t width = int16_t(r.right - r.left);
    const int32_t rows = int32_t(r.bottom) - r.top;
    // An empty request counts as done, not failed, so the caller carries on as after an ordinary
    // run.
    if (!pass.target || !(pass.rule || pass.rule_at) || width <= 0 || rows <= 0) return effect_pass_result::done;
    uint32_t* out = nullptr;
    if (pass.preview) {
        out = preview_fetch_source();
        if (!out) return effect_pass_result::done;
    }
    uint32_t* const out_start = out;
    tile_map* undo_tiles = nullptr;
    // Checked before buffers, progress or pixels are touched, so a failure here leaves nothing to
    // undo. Without into_undo the record is merely checked and rows take the usual route.
    if (pass.undo_command && !pass.preview) {
        undo_tiles = effect_undo_tiles(pass.undo_owner ? pass.undo_owner : pass.target, pass.undo_command);
        if (!undo_tiles) return effect_pass_result::failed;
        if (!pass.into_undo) undo_tiles = nullptr;
    }
    row_buffers buffers;
    const Size bytes = Size(width) * 4;
    // The mask blend needs the old row beside the changed one, and the swap with the undo record
    // holds one row from each side.
    const bool needs_copy = pass.through_mask || undo_tiles;
    buffers.row = reinterpret_cast<uint32_t*>(NewPtr(bytes));
    if (buffers.row && needs_copy) buffers.copy = reinterpret_cast<uint32_t*>(NewPtr(bytes));
    if (!buffers.row || (needs_copy && !buffers.copy)) {
        message_alert(out_of_memory_alert);
        return effect_pass_result::failed;
    }
    // Rows apart go through in chunks, the rule on the worker pool, when there is room for a
    // chunk; else one row at a time.
    int32_t chunk = 1;
    uint32_t* chunk_row = buffers.row;
    uint32_t* chunk_copy = buffers.copy;
    // A row_start prepares data for the row that follows it, so such passes stay at one row at a
    // time. If either chunk buffer cannot be had, the single-row buffers already held carry the
    // pass, more slowly but with the same result.
    if (pass.rows_apart && !pass.row_start && rows > 1) {
        const int32_t c = std::min(rows, band_chunk_rows);
        buffers.chunk_rows = reinterpret_cast<uint32_t*>(NewPtr(bytes * c));
        if (buffers.chunk_rows && needs_copy) buffers.chunk_copies = reinterpret_cast<uint32_t*>(NewPtr(bytes * c));
        if (buffers.chunk_rows && (!needs_copy || buffers.chunk_copies)) {
            chunk = c;
            chunk_row = buffers.chunk_rows;
            chunk_copy = buffers.chunk_copies;
        }
    }
    if (!pass.preview) {
        show_watch_cursor();
        Str255 message;
        GetIndString(message, messages_list, pass.message);
        progress_start(message);
    }
    tile_map* map = &pass.target->canvas;
    scratch_map scratch;
    // Rows bound for the undo record already leave the canvas unchanged, so they need no scratch
    // map. The progress is open by now and has to be closed before the alert.
    if (pass.through_scratch && !pass.preview && !undo_tiles && !scratch.hold(pass.target)) {
        progress_end();
        SetCursor(&kArrowCursor);
        message_alert(out_of_memory_alert);
        return effect_pass_result::failed;
    }
    // The undo record comes first, then the scratch map, then the canvas. With either of the first
    // two, the rule keeps reading unchanged pixels for the whole pass.
    tile_map* const written = undo_tiles ? undo_tiles : scratch.map ? scratch.map : map;
    // Rows top to `end` (exclusive) of the record's tiles back from the unchanged canvas.
    auto restore_undo_rows = [&](int16_t end) {
        for (int16_t y = r.top; y < end; ++y) {
            read_tile_row(map, y, r.left, width, buffers.row);
            write_tile_row(undo_tiles, y, r.left, width, buffers.row);
        }
    };
    // Relies on the undo record holding the old pixels. When rows went into the record itself,
    // restore_undo_rows must run first, or undo would bring the new rows into the picture.
    auto cancelled = [&] {
        progress_end();
        apply_undo(true);
        set_user_abort(0);
        SetCursor(&kArrowCursor);
        return effect_pass_result::cancelled;
    };
    // Tiles are read and written here alone; the blend through the mask takes the noise in
    // row order, so it stays here too.
    for (int32_t y0 = r.top; y0 < r.bottom; y0 += chunk) {
        // The last chunk takes what remains: 200 rows go through as 64, 64, 64 and 8.
        const int32_t n = std::min<int32_t>(chunk, r.bottom - y0);
        // With a mask the rule changes the copy and the row as read stays beside it for the blend;
        // otherwise the rule works on the row directly.
        uint32_t* const work = pass.through_mask ? chunk_copy : chunk_row;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t* row = chunk_row + size_t(i) * size_t(width);
            read_tile_row(map, int16_t(y0 + i), r.left, width, row);
            if (pass.row_start) pass.row_start(int16_t(y0 + i), r.left, width, row, pass.context);
            if (pass.through_mask) copy_pixels_long(work + size_t(i) * size_t(width), row, width);
        }
        // Each index reaches its own row of the work buffer and no other, which is what lets
        // pieces run side by side.
        auto piece = [&](int32_t i) {
            uint32_t* row = work + size_t(i) * size_t(width);
            if (pass.rule_at)
                pass.rule_at(row, width, int16_t(y0 + i), pass.context);
            else
                pass.rule(row, width, pass.context);
        };
        if (n == 1)
            piece(0);
        else
            run_pieces(n, piece);
        // Reached after the whole chunk has been through the rule. Results are taken in row order,
        // whatever order the pieces finished in.
        for (int32_t i = 0; i < n; ++i) {
            const int16_t y = int16_t(y0 + i);
            uint32_t* row = chunk_row + size_t(i) * size_t(width);
            if (pass.through_mask) blend_through_mask(row, work + size_t(i) * size_t(width), width);
            if (pass.preview) {
                if (pass.mask_as_grey) show_mask_as_grey(row, width);
                if (pass.mask_tinted) show_mask_tinted(row, width);
                copy_pixels_long(out, row, width);
                // The padding function answers how far to advance, so the next row starts after
                // the pixels and their padding.
                out += preview_pad_row(out, width);
                continue;
            }
            write_tile_row(written, y, r.left, width, row);
            // The fraction is out of 65536: row 50 of 200 reports 16384. As y - r.top stays below
            // rows, the value stays below 65536 and fits 16 bits.
            if (progress_update(uint16_t((int32_t(y - r.top) * 65536) / rows))) {
                // The bound is exclusive and row y has just been written, hence y + 1. Later rows
                // of the chunk were worked but not written, so the record still has their old
                // pixels.
                if (undo_tiles) restore_undo_rows(int16_t(y + 1));
                return cancelled();
            }
        }
    }
    if (undo_tiles) {
        // No cancel here: a half-swapped area would be neither the result nor the picture.
        for (int16_t y = r.top; y < r.bottom; ++y) {
            // Both rows are in memory before either map is written; writing one first would lose
            // the other side's pixels.
            read_tile_row(map, y, r.left, width, buffers.row);
            read_tile_row(undo_tiles, y, r.left, width, buffers.copy);
            write_tile_row(undo_tiles, y, r.left, width, buffers.row);
            write_tile_row(map, y, r.left, width, buffers.copy);
        }
    }
    // The rule has finished with the canvas, so results can now replace it. A cancel here needs no
    // repair of the record: a scratch map is held just when rows did not go into the record.
    if (scratch.map) {
        progress_end();
        Str255 message;
        GetIndString(message, messages_list, pass.second_message);
        progress_start(message);
        for (int16_t y = r.top; y < r.bottom; ++y) {
            read_tile_row(scratch.map, y, r.left, width, buffers.row);
            write_tile_row(map, y, r.left, width, buffers.row);
            if (progress_update(uint16_t((int32_t(y - r.top) * 65536) / rows))) return cancelled();
        }
    }
    if (pass.preview)
        preview_finish_result(out_start, int16_t(rows));
    else
        progress_end();
    SetCursor(&kArrowCursor);
    return effect_pass_result::done;
}

// When there is no source to show, `run` is skipped but the cursor is still put back and the
// preview drawn.
void preview_effect_run(void (*run)(picture* shown, const Rect& rect, void* context), void* context) {
    show_watch_cursor();
    preview_stub();
    Rect shown{};
    if (picture* p = preview_source_rect(&shown)) run(p, shown, context);
    SetCursor(&kArrowCursor);
    preview_draw();
}

// Takes the pass by value because target, rect and preview are overwritten for the shown part; the
// caller's own pass stays ready for the real run.
void preview_effect_pass(effect_pass pass) {
    preview_effect_run(
        [](picture* p, const Rect& shown, void* c) {
            effect_pass& in = *static_cast<effect_pass*>(c);
            in.target = p;
            in.rect = shown;
            in.preview = true;
            run_effect_pass(in);
        },
        &pass);
}

// The mask outline belongs to the target, which may be a floater, while redraw, modified flag and
// port belong to the document.
void finish_effect(const effect_area& area, bool mask_may_change) {
    picture* p = area.document;
    // The mask changed: its outline, where shown, is traced again.
    if (mask_may_change && area.target->mask_view) retrace_mask_outline(area.target, area.rect);
    if (p->port) SetPort(p->port);
    invalidate_image_rect(p, &p->node.bounds);
    p->modified = 1;
    adjust_menus();
    DrawMenuBar();
}

// Each way out of the loop is a break, so the modal flag raised before it is lowered again. `ok`
// turns true in three places: an accepted Return or Enter, an accepted OK item, and a document
// press after which `finished` agrees.
bool run_effect_dialog(DialogPtr d, const effect_dialog_calls& calls) {
    SetCursor(&kArrowCursor);
    ShowWindow(d);
    outline_default_button(d);
    disable_all_menus();
    auto accepted = [&] { return !calls.accept || calls.accept(d, calls.context); };
    bool ok = false;
    display_flags().modal_dialog_up = 1;
    int idle = 0;
    for (;;) {
        EventRecord e{};
        if (!GetNextEvent(everyEvent, &e)) {
            if (dialogs::modal_idle_pass(&idle)) break;  // a headless run gave up: Cancel
            e.what = nullEvent;
            if (calls.idle_cursor) calls.idle_cursor(d, calls.context);
            else preview_set_cursor(&e);
            uint32_t t;
            Delay(1, &t);
            continue;
        }
        // An event arrived, so the idle count that can end an unattended run starts over.
        idle = 0;
        if (e.what == keyDown || e.what == autoKey) {
            const uint8_t ch = uint8_t(e.message & charCodeMask);
            // A fresh press is required: the repeats of a held Return do not press OK but go on to
            // the key handler and the dialog. A refused OK uses up the event and leaves the dialog
            // open.
            if ((ch == 13 || ch == 3) && e.what == keyDown) {
                if (accepted()) {
                    ok = true;
                    break;
                }
                continue;
            }
            if (ch == 27 || (ch == '.' && (e.modifiers & cmdKey))) break;
            if (calls.key && calls.key(d, ch, calls.context)) continue;
        }
        if (e.what == updateEvt) preview_set_cursor(&e);
        if (e.what == activateEvt && calls.activated && EventWindow(e) == d)
            calls.activated(d, (e.modifiers & activeFlag) != 0, calls.context);
        WindowPtr hit_window = nullptr;
        if (e.what == mouseDown) {
            const int16_t part = FindWindow(e.where, &hit_window);
            WindowPtr doc = document_windows().current_document_window;
            // Tested before the dialog's own handling, since a press outside the dialog would
            // otherwise go to the shell's filter.
            if (calls.document_press && part == inContent && hit_window && hit_window == doc && current_picture) {
                GrafPtr saved;
                GetPort(&saved);
                // GlobalToLocal converts through the current port, so the document's port is set
                // for the conversion and the former one put back before any callback runs.
                SetPort(doc);
                Point local = e.where;
                GlobalToLocal(&local);
                SetPort(saved);
                Point image{};
                window_to_image_pt(current_picture, local, &image);
                calls.document_press(e, image, calls.context);
                if (calls.finished && calls.finished(calls.context)) {
                    ok = true;
                    break;
                }
                continue;
            }
            if (hit_window == d) {
                GrafPtr saved;
                GetPort(&saved);
                SetPort(d);
                Point local = e.where;
                GlobalToLocal(&local);
                SetPort(saved);
                // Stored before the preview test and DialogSelect, so item_hit can ask where its
                // press went down even though DialogSelect does not report it.
                dialog_press = local;
                if (preview_on() && PtInRect(local, &preview().frame)) {
                    preview_track_drag(&e);
                    continue;
                }
            }
        }
        // Presses outside the dialog are kept from DialogSelect even when IsDialogEvent claims
        // them; they go to the shell's filter with mouse-up and system events.
        const bool for_dialog = IsDialogEvent(&e) && (e.what != mouseDown || hit_window == d) &&
                                e.what != mouseUp && e.what != osEvt;
        if (!for_dialog) {
            if (standard_dialog_filter(&e, d, 0, calls.update) && calls.filtered) calls.filtered(d, calls.context);
            continue;
        }
        DialogPtr which = nullptr;
        int16_t item = 0;
        if (!DialogSelect(&e, &which, &item) || which != d) continue;
        // Items 1 and 2 are OK and Cancel in each dialog run here, so item_hit does not hear of
        // them.
        if (item == 1) {
            if (accepted()) {
                ok = true;
                break;
            }
        } else if (item == 2) {
            break;
        } else if (calls.item_hit) {
            calls.item_hit(d, item, calls.context);
        }
    }
    display_flags().modal_dialog_up = 0;
    return ok;
}

Point effect_dialog_press() { return dialog_press; }

dialog_slider* effect_dialog_slider(DialogPtr d, int16_t item, int16_t label, Fixed minimum, Fixed maximum,
                                    Fixed* bound, void (*change)(), void (*readout)(Fixed, unsigned char*),
                                    Fixed step, void (*draw)(DialogPtr, int16_t)) {
    // The item must become a user item first: that call also answers the box the slider is laid
    // out in.
    const Rect box = effect_dialog_user_item(d, item, draw);
    return new_item_slider(d, box, 2, label, minimum, maximum, bound, change, readout, step);
}

// The rectangle is read and handed back unchanged, so the item keeps its place while its type and
// handle are replaced. For a user item the Dialog Manager takes the drawing procedure in the
// handle's place.
Rect effect_dialog_user_item(DialogPtr d, int16_t item, void (*draw)(DialogPtr, int16_t)) {
    int16_t type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(d, item, &type, &h, &box);
    SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(draw)), &box);
    return box;
}

namespace {

// A null row means begin_effect_rows has not succeeded or the rows have ended. The sum is taken in
// 64 bits, so a huge `first` and `count` cannot wrap round into the range; a count of 0 passes and
// does nothing.
bool rows_inside(const effect_rows* rows, int32_t first, int32_t count, const void* pixels) {
    const int64_t height = int64_t(rows->rect.bottom) - rows->rect.top;
    return rows->row && !rows->cancelled && pixels && first >= 0 && count >= 0 &&
           int64_t(first) + count <= height;
}

}  // namespace

// The undo record must already be begun, because a failure here applies undo through
// end_effect_rows. That call has then done the cleaning up, so the caller must not end the rows
// again.
bool begin_effect_rows(effect_rows* rows) {
    const Size bytes = Size(std::max(1, rows->rect.right - rows->rect.left)) * 4;
    rows->row = reinterpret_cast<uint32_t*>(NewPtr(bytes));
    rows->copy = rows->row ? reinterpret_cast<uint32_t*>(NewPtr(bytes)) : nullptr;
    if (!rows->row || !rows->copy) {
        end_effect_rows(rows, false);
        message_alert(out_of_memory_alert);
        return false;
    }
    show_watch_cursor();
    Str255 message;
    GetIndString(message, messages_list, rows->message);
    progress_start(message);
    // Set once the progress is really open, so the failure path above does not close one that was
    // not started.
    rows->in_progress = true;
    return true;
}

bool read_effect_rows(effect_rows* rows, int32_t first, int32_t count, uint32_t* pixels) {
    if (!rows_inside(rows, first, count, pixels)) return false;
    const Rect& r = rows->rect;
    const auto width = int16_t(r.right - r.left);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t* out = pixels + size_t(i) * size_t(width);
        read_tile_row(&rows->target->canvas, int16_t(r.top + first + i), r.left, width, out);
        for (int16_t x = 0; x < width; ++x) out[x] &= 0x00FFFFFFu;
    }
    return true;
}

// Reads the present row first to keep its mask bytes: old 0x40102030 with new 0x00FFEEDD gives
// 0x40FFEEDD. That byte also serves as the weight when the result is blended through the mask.
bool write_effect_rows(effect_rows* rows, int32_t first, int32_t count, const uint32_t* pixels) {
    if (!rows_inside(rows, first, count, pixels)) return false;
    const Rect& r = rows->rect;
    const auto width = int16_t(r.right - r.left);
    tile_map* map = &rows->target->canvas;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t* in = pixels + size_t(i) * size_t(width);
        const auto y = int16_t(r.top + first + i);
        read_tile_row(map, y, r.left, width, rows->row);
        for (int16_t x = 0; x < width; ++x)
            rows->copy[x] = (rows->row[x] & 0xFF000000u) | (in[x] & 0x00FFFFFFu);
        if (rows->through_mask) {
            blend_through_mask(rows->row, rows->copy, width);
            // Takes just the colour from the blend, so the mask byte stays as read whatever the
            // blend leaves in the top byte.
            for (int16_t x = 0; x < width; ++x)
                rows->copy[x] = (rows->copy[x] & 0xFF000000u) | (rows->row[x] & 0x00FFFFFFu);
        }
        write_tile_row(map, y, r.left, width, rows->copy);
    }
    return true;
}

// A cancel sticks: later calls answer true without asking again, and the row functions refuse
// further work. Without an open progress the answer is false.
bool effect_rows_progress(effect_rows* rows, double fraction) {
    if (rows->cancelled) return true;
    if (!rows->in_progress) return false;
    if (!(fraction >= 0.0)) fraction = 0.0;  // NaN too
    if (fraction > 1.0) fraction = 1.0;
    // The cap matters at the end: 0.5 reports 32768, but 1.0 would be 65536 and wrap to 0 in 16
    // bits, so it reports 65535.
    if (progress_update(uint16_t(std::min(65535.0, fraction * 65536.0)))) rows->cancelled = true;
    return rows->cancelled;
}

// Call it once for each successful begin: a cancel overrides `keep`, and each call that does not
// keep applies undo. Nulling the buffers makes later reads and writes answer false.
void end_effect_rows(effect_rows* rows, bool keep) {
    if (rows->in_progress) progress_end();
    rows->in_progress = false;
    if (rows->row) DisposePtr(reinterpret_cast<Ptr>(rows->row));
    if (rows->copy) DisposePtr(reinterpret_cast<Ptr>(rows->copy));
    rows->row = rows->copy = nullptr;
    if (!keep || rows->cancelled) {
        apply_undo(true);
        set_user_abort(0);
    }
    SetCursor(&kArrowCursor);
}
