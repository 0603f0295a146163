/*
 * Lifts the selected pixels of a document into a new image floater, and composites floaters back
 * onto the canvas. float_selection_pixels copies the pixels before it opens the undo record and
 * erases the canvas, so its failures up to that point need only the new floater removed. The drop
 * functions save the affected tiles first, paint through composite_floater_into or its row helper,
 * and then settle the tree and selection, except drop_floating_pixels, which leaves the floater in
 * place. Script recording is suspended around the larger operations so that inner steps are not
 * recorded, and must be resumed on every exit.
 */
#include "selection/floating.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "floater/composite_row.h"
#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "selection/floater_adjuster.h"
#include "selection/floater_image_forms.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_services.h"
#include "selection/mask_tracer.h"
#include "selection/outline_area.h"
#include "selection/selection_state.h"
#include "shape/shape_conversion.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

enum : uint16_t {
    float_command = 31,
    drop_one_command = 34,
    drop_selected_command = 89,
};

constexpr int16_t no_floater_message = 249;
constexpr int16_t no_memory_message = 11;
// This and the next constant are string indexes for GetIndString, while the two above are numbers
// for message_alert.
constexpr int16_t floater_name_message = 239;
constexpr int16_t drop_progress_message = 345;

// Backs out of a float that failed after the new floater was linked: it is unlinked before its
// release, and the document must not keep it as current.
void take_out(picture* document, picture* floater) {
    list_remove(&floater->node.links);
    document->current_cruiser = nullptr;
    release_picture(floater);
}

// A row buffer of n pixels that frees itself.
class pixel_row {
public:
    // At least one pixel is requested even for n of zero or less. The allocation can fail, so
    // callers test get() for null before use.
    explicit pixel_row(int32_t n) : p_(reinterpret_cast<uint32_t*>(NewPtr(Size(std::max(n, 1)) * 4))) {}
    ~pixel_row() {
        if (p_) DisposePtr(reinterpret_cast<Ptr>(p_));
    }
    // Copying is ruled out because two owners would both dispose of the same buffer.
    pixel_row(const pixel_row&) = delete;
    pixel_row& operator=(const pixel_row&) = delete;
    uint32_t* get() const { return p_; }

private:
    uint32_t* p_;
};

// The node's row over the canvas row through its kernel; the canvas keeps its mask bytes
// unless the two masks are to unite (0 is inside).
void composite_image_rows(picture* document, picture* f, const Rect& r, bool unite_masks, Fixed from, Fixed to,
                          uint32_t* row, uint32_t* scratch, uint32_t* own) {
    const int16_t w = int16_t(r.right - r.left);
    const int32_t rows = r.bottom - r.top;
    for (int16_t y = r.top; y < r.bottom; ++y) {
        read_tile_row(&document->canvas, y, r.left, w, row);
        // Canvas coordinates are turned into the floater's own: with bounds.top at 50, canvas row
        // 60 is floater row 10. The rectangle must therefore lie inside the floater's bounds as
        // well as the canvas.
        read_tile_row(&f->canvas, int16_t(y - f->node.bounds.top), int16_t(r.left - f->node.bounds.left), w, own);
        std::vector<uint8_t> masks(static_cast<size_t>(w), uint8_t(0));
        // The canvas mask bytes are saved now because composite_item_run works in the same row
        // buffer; they are put back over its result below.
        for (int16_t i = 0; i < w; ++i) masks[size_t(i)] = uint8_t(row[i] >> 24);
        composite_item_run(&f->node, y, r.left, w, 1, row, scratch);
        for (int16_t i = 0; i < w; ++i) {
            uint8_t m = masks[size_t(i)];
            // Since 0 is inside, the smaller byte is the union: a canvas mask of 200 and a floater
            // mask of 40 give 40.
            if (unite_masks) m = std::min(m, uint8_t(own[i] >> 24));
            row[i] = (row[i] & 0xFFFFFFu) | (uint32_t(m) << 24);
        }
        write_tile_row(&document->canvas, y, r.left, w, row);
        // An equal from and to turns progress off. Over four rows from 0 to 65536, the first row
        // reports 16384 and the last is capped at 65535 to fit 16 bits.
        if (rows > 1 && to > from)
            progress_update(uint16_t(std::min<int64_t>(0xFFFF, from + int64_t(to - from) * (y - r.top + 1) / rows)));
    }
}

void composite_image(picture* document, picture* f, Fixed from, Fixed to) {
    // Parts of the floater outside the document are cut off here, and a floater entirely outside
    // paints nothing and raises no alert.
    Rect r = clamped_to(document, f->node.bounds);
    if (empty_rect(r)) return;
    const int32_t w = r.right - r.left;
    pixel_row row(w), scratch(w), own(w);
    if (!row.get() || !scratch.get() || !own.get()) {
        message_alert(no_memory_message);
        return;
    }
    const bool unite = floater_commands().drop_with_mask_value != 0;
    composite_image_rows(document, f, r, unite, from, to, row.get(), scratch.get(), own.get());
    // The united mask is shown again as outlines where they are shown.
    if (unite) retrace_mask_outline(document, r);
}

// A shape is painted as it shows: its fill and its stroke rasterised into floaters, each
// composited over its half of the progress range, then let go.
void composite_shape(picture* document, shape_node* shape, Fixed from, Fixed to) {
    invalidate_floater_area(document, &shape->node);
    if (!shape_paints(shape)) return;
    picture *fill = nullptr, *stroke = nullptr;
    if (!rasterize_shape(shape, &fill, &stroke)) {
        message_alert(no_memory_message);
        return;
    }
    // The range is halved in 64 bits so the difference cannot overflow; 0 to 65536 splits at
    // 32768. The fill goes first so that the stroke lies over it.
    const Fixed middle = Fixed(from + (int64_t(to) - from) / 2);
    if (fill) composite_image(document, fill, from, middle);
    if (stroke) composite_image(document, stroke, middle, to);
    release_picture(fill);
    release_picture(stroke);
}

void end_drop(picture* document) {
    refresh_floater_controls(0);
    adjust_menus();
    (void)document;
}

}  // namespace

// Paints a colour through the canvas mask, where 0 takes the full colour, 255 is left alone and
// values between are blended. With replace_mask the colour's own high byte goes into the pixel
// too; without it the existing mask byte is kept, so the same mask can be used again.
void fill_by_mask_with_color(picture* p, const Rect& rect, uint32_t color, bool replace_mask, bool with_progress) {
    if (!p) return;
    Rect r = clamped_to(p, rect);
    if (empty_rect(r)) return;
    const int16_t w = int16_t(r.right - r.left);
    pixel_row row(w);
    if (!row.get()) return;
    // Progress appears only from 100000 pixels, for example 400 by 250. It starts after the last
    // early return, so each start is matched by the end below.
    const bool progress = with_progress && int32_t(w) * (r.bottom - r.top) >= 100000;
    if (progress) {
        Str255 text;
        GetIndString(text, 1, 47);
        progress_start(text);
    }
    uint32_t* px = row.get();
    for (int16_t y = r.top; y < r.bottom; ++y) {
        read_tile_row(&p->canvas, y, r.left, w, px);
        for (int16_t i = 0; i < w; ++i) {
            const uint32_t k = px[i] >> 24;
            if (k == 255) continue;
            const uint32_t target = replace_mask ? color : ((color & 0xFFFFFFu) | (px[i] & 0xFF000000u));
            if (k == 0) {
                px[i] = target;
            } else {
                // The inverted mask is scaled to 16 bits: 255 times 257 is 65535, so a mask of 128
                // gives a weight of 127 * 257 = 32639.
                const uint16_t weight = uint16_t((255 - k) * 257);
                px[i] = replace_mask ? blend_argb_dithered(px[i], color, weight)
                                     : (blend_rgb_dithered(px[i], color, weight) | (px[i] & 0xFF000000u));
            }
        }
        write_tile_row(&p->canvas, y, r.left, w, px);
        if (progress) progress_update(uint16_t(int64_t(y - r.top + 1) * 65535 / (r.bottom - r.top)));
    }
    if (progress) progress_end();
}

// Raises the document's counter and formats it into the name, so a counter going from 2 to 3 gives
// "Layer 3" with the fallback pattern. The counter does not go back when a floater is dropped or
// deleted here, so numbers are not reused by these functions.
void name_new_floater(picture* document, picture* floater) {
    if (!document || !floater) return;
    ++document->float_counter;
    Str255 format;
    GetIndString(format, 1, floater_name_message);
    char pattern[256];
    // The string carries its length in byte 0, at most 255, so the text and its terminator fit the
    // 256-byte pattern.
    std::memcpy(pattern, format + 1, format[0]);
    pattern[format[0]] = 0;
    if (!format[0]) std::strcpy(pattern, "Layer %d");
    char text[300];
    std::snprintf(text, sizeof text, pattern, int(document->float_counter));
    // The name field takes no more than 32 characters after its length byte; longer text is cut.
    const size_t n = std::min<size_t>(std::strlen(text), 32);
    floater->node.name[0] = uint8_t(n);
    std::memcpy(floater->node.name + 1, text, n);
}

// Makes sure there is a floater to transform. An existing floating selection is accepted as it is;
// otherwise the pixels are lifted with no copy left behind, and false means there was no selection
// or the float failed.
bool float_selection_for_transform(picture* p) {
    bool rect = false, floating = false;
    if (!p || !get_selection_kind_or_all(p, &rect, &floating)) return false;
    if (floating) return true;
    p->node.selected = 1;
    if (!float_selection_pixels(p, rect, false)) return false;
    p->selection_floating = 1;
    invalidate_image_rect(p, &p->node.bounds);
    adjust_menus();
    return true;
}

bool float_selection_pixels(picture* document, bool rectangular, bool leave_copy) {
    if (!document) return false;
    const uint8_t recording = suspend_recording();
    Fixed shared_feather = 0, max_feather = document->mask_border_min;
    Rect bounds = document->node.bounds;
    if (!rectangular) {
        outline_scan scan;
        scan_outlines(&document->frisket_list, scan);
        // A feather is carried over to the floater only when the mask was not changed and all the
        // outlines agree on one value; otherwise shared_feather stays 0 and feather_applied ends
        // up off.
        if (!document->mask_changed && scan.feathers && scan.least_feather == scan.most_feather)
            shared_feather = scan.least_feather;
        ensure_selection_tool();
        mark_selection_present();
        const Fixed m = std::max(prefs().floater_margin, document->mask_border_min);
        Rect r = grown_outline_rect(document, scan, m);
        if (!empty_rect(document->mask_bounds)) {
            // An empty outline rectangle is replaced by the mask bounds instead of united with
            // them, so its coordinates cannot stretch the result.
            if (empty_rect(r)) r = document->mask_bounds;
            else UnionRect(&r, &document->mask_bounds, &r);
        }
        bounds = clamped_to(document, r);
        document->node.bounds = bounds;
        max_feather = outline_margin(scan, bounds, document->mask_border_min);
        document->selection_floating = 0;
        update_selection_window_rect(document);
    } else {
        bounds = clamped_to(document, bounds);
        // A rectangle that falls wholly outside the picture leaves the document's stored bounds as
        // they were.
        if (!empty_rect(bounds)) document->node.bounds = bounds;
    }
    // A played rectangle may be empty or inverted once inside the picture: nothing floats.
    if (empty_rect(bounds)) {
        resume_recording(recording);
        return false;
    }
    // Earlier floaters are deselected before the new one is made current, so that the selection
    // consists of the new floater alone.
    if (document->current_cruiser) {
        clear_floater_selection(&document->node);
        document->current_cruiser = nullptr;
    }
    const int16_t h = int16_t(bounds.bottom - bounds.top), w = int16_t(bounds.right - bounds.left);
    picture* f = new_picture(h, w);
    document->current_cruiser = f ? &f->node : nullptr;
    if (!f) {
        message_alert(no_floater_message);
        resume_recording(recording);
        return false;
    }
    f->node.selected = 1;
    list_insert(document->node.children.prev, &f->node.links);
    {
        pixel_row row(w);
        if (!row.get()) {
            message_alert(no_memory_message);
            take_out(document, f);
            resume_recording(recording);
            return false;
        }
        for (int16_t y = bounds.top; y < bounds.bottom; ++y) {
            read_tile_row(&document->canvas, y, bounds.left, w, row.get());
            // A rectangular float takes everything, so its mask bytes are cleared to 0, which is
            // inside. An outline float keeps the canvas mask bytes it was read with.
            if (rectangular)
                for (int16_t i = 0; i < w; ++i) row.get()[i] &= 0x00FFFFFFu;
            write_tile_row(&f->canvas, int16_t(y - bounds.top), 0, w, row.get());
        }
    }
    // The canvas is still untouched here, so if no undo record can be opened it is enough to take
    // the new floater out again.
    if (!begin_undo(document, leave_copy ? 3 : 6, float_command)) {
        message_alert(no_floater_message);
        take_out(document, f);
        resume_recording(recording);
        return false;
    }
    undo_record* u = newest_undo_record(document);
    // The tiles must be saved before the fill below erases them. With leave_copy the canvas pixels
    // do not change, so there is nothing to save.
    if (!leave_copy) undo_save_rect_tiles(document, &bounds);
    u->node_link = &f->node;
    // A rectangle is filled outright, while an outline selection is filled through the mask, so
    // soft edges are cleared only in proportion. Both use the paper colour.
    if (!leave_copy) {
        if (rectangular)
            fill_picture_rect(document, &bounds, document->paper_colour, false, false);
        else
            fill_by_mask_with_color(document, bounds, document->paper_colour, false, true);
        document->modified = 1;
    }
    if (rectangular) add_picture_rect_frisket(document, f);
    document->item_masking_on = f->item_masking_on = 1;
    document->item_masking_sense = f->item_masking_sense = 0;
    f->node.bounds = bounds;
    f->background_masking_on = 0;
    f->background_masking_sense_inverted = 0;
    f->opacity = 65535;
    f->feather_applied = shared_feather != 0;
    f->mask_border_min = shared_feather;
    f->composite_method = document->composite_method;
    f->mask_changed = rectangular ? 0 : document->mask_changed;
    f->mask_border = rectangular ? document->mask_border_min : max_feather;
    name_new_floater(document, f);
    if (!rectangular) {
        // The outlines are copied first and only the copies are shifted into the floater's
        // coordinates. In 16.16 fixed point, a left edge of 100 moves them by -100 * 65536 =
        // -6553600.
        copy_outlines(&document->frisket_list, &f->frisket_list);
        offset_all_friskets(&f->frisket_list, FixedPoint{Fixed(-(int32_t(bounds.left) << 16)),
                                                            Fixed(-(int32_t(bounds.top) << 16))});
        select_frisket_draw_mode(0);
    } else {
        f->mask_traced = 0;
        f->mask_bounds = Rect{0, 0, h, w};
    }
    document->node.selected = 1;
    document->selection_floating = 1;
    update_selection_window_rect(document);
    invalidate_image_rect(document, &bounds);
    // Recording must be back in its former state before the next call, or the float itself would
    // be left out of the script.
    resume_recording(recording);
    record_float_selection(rectangular, leave_copy);
    adjust_menus();
    refresh_floater_controls(0);
    return true;
}

// Stamps the floating image onto the canvas and leaves the floater where it is, still current and
// selected. With masked the floater is composited through its kernel; without it the floater's
// colours are written directly. The command is recorded even when the overlap is empty.
void drop_floating_pixels(picture* document, bool masked) {
    if (!document) return;
    cruiser* c = document->current_cruiser;
    // A played record may find no floating image floater: nothing to drop.
    if (!c || c->type != cruiser_picture || !document->selection_floating) return;
    picture* f = as_picture(c);
    const uint8_t recording = suspend_recording();
    Rect r = clamped_to(document, document->node.bounds);
    // Limiting the area to the floater's bounds as well keeps the reads below inside its canvas.
    SectRect(&r, &f->node.bounds, &r);
    if (!empty_rect(r) && begin_canvas_undo_rect(document, &r, drop_one_command)) {
        const int16_t w = int16_t(r.right - r.left);
        pixel_row row(w), scratch(w), own(w);
        if (!row.get() || !scratch.get() || !own.get()) {
            message_alert(no_memory_message);
        } else if (masked) {
            composite_image_rows(document, f, r, false, 0, 0, row.get(), scratch.get(), own.get());
        } else {
            for (int16_t y = r.top; y < r.bottom; ++y) {
                read_tile_row(&f->canvas, int16_t(y - f->node.bounds.top), int16_t(r.left - f->node.bounds.left), w,
                              own.get());
                write_tile_row_rgb(&document->canvas, y, r.left, w, own.get());
            }
        }
        document->modified = 1;
        invalidate_image_rect(document, &r);
    }
    resume_recording(recording);
    record_drop_floating_selection(masked);
}

// Paints a node of any type and leaves the tree as it was; removal is the caller's job. Group
// members are painted in list order, so later ones cover earlier ones, and nested groups divide
// their own share of the progress range again.
void composite_floater_into(picture* document, cruiser* node, Fixed from, Fixed to) {
    if (!document || !node) return;
    if (node->type == cruiser_group) {
        const int32_t count = list_count(&node->children);
        if (!count) return;
        // Adding half the count rounds to the nearest share. Six members over 0 to 65536 get 65539
        // / 6 = 10923 each and end at 65538; the slight excess is absorbed by the cap in
        // composite_image_rows.
        const Fixed share = Fixed((int64_t(to) - from + count / 2) / count);
        Fixed at = from;
        for (list_node* n = node->children.next; n != &node->children; n = n->next) {
            composite_floater_into(document, reinterpret_cast<cruiser*>(n), at, at + share);
            at += share;
        }
        return;
    }
    if (node->type == cruiser_shape) {
        composite_shape(document, as_shape(node), from, to);
        return;
    }
    if (node->type != cruiser_picture) return;
    composite_image(document, as_picture(node), from, to);
}

// Drops one floater and unlinks it without freeing it: the undo record opened here, or the
// caller's when no_undo is set, holds on to it. If no record can be opened, nothing has been
// changed.
void drop_floater(picture* document, cruiser* floater, Fixed from, Fixed to, bool no_undo) {
    if (!document || !floater) return;
    if (!no_undo) {
        if (!begin_undo(document, 7, drop_one_command)) {
            message_alert(no_floater_message);
            return;
        }
        Rect b = floater->bounds;
        undo_save_rect_tiles(document, &b);
        undo_record* u = newest_undo_record(document);
        u->saved_node = floater;
        // The preceding link marks the floater's place in its list, so it has to be read before
        // the unlinking below. For a first member it is the list head and not a real node.
        u->node_link = reinterpret_cast<cruiser*>(floater->links.prev);
        u->option = floater->type == cruiser_picture ? as_picture(floater)->item_masking_sense : 0;
        u->wet = floater->type == cruiser_picture ? as_picture(floater)->item_masking_on : 0;
    }
    composite_floater_into(document, floater, from, to);
    document->modified = 1;
    record_drop_floating_selection(true);
    if (floater->type == cruiser_picture) {
        picture* f = as_picture(floater);
        if (f->item_masking_on && !list_is_empty(&f->frisket_list)) {
            const FixedPoint by{Fixed(int32_t(floater->bounds.left) << 16), Fixed(int32_t(floater->bounds.top) << 16)};
            // The floater's outlines are moved into document coordinates for copying and moved
            // back after the loop, even if a copy fails, so the kept floater holds its outlines
            // unchanged.
            offset_all_friskets(&f->frisket_list, by);
            for (list_node* n = f->frisket_list.next; n != &f->frisket_list; n = n->next) {
                frisket* c = copy_frisket(as_frisket(n));
                if (!c) break;
                // The document's copies start out selected and not yet part of the mask, whatever
                // their state was in the floater.
                c->flags = uint16_t((c->flags & ~(frisket_in_mask | frisket_selected)) | frisket_selected);
                list_insert(document->frisket_list.prev, &c->links);
            }
            offset_all_friskets(&f->frisket_list, FixedPoint{-by.x, -by.y});
        }
    }
    invalidate_floater_area(document, floater);
    // The group is found while the floater is still linked, and its bounds are recomputed only
    // once the floater has gone.
    if (cruiser* g = top_level_ancestor(document, floater); g && g != floater) {
        list_remove(&floater->links);
        update_group_bounds(g);
    } else {
        list_remove(&floater->links);
    }
    if (document->current_cruiser == floater) document->current_cruiser = nullptr;
    floater->selected = 0;
    document->selection_floating = 0;
    document->node.selected = 0;
    document->item_masking_on = 0;
    document->item_masking_sense = 0;
    if (no_undo) {
        // The caller's record keeps it.
    }
    document->modified = 1;
}

namespace {

// for_each_selected_item takes a plain function with no context argument, so the target vector is
// passed through this variable. It is set only during the walk, which must not be nested.
std::vector<cruiser*>* gathering = nullptr;
void gather(cruiser* item) {
    if (gathering) gathering->push_back(item);
}

}  // namespace

std::vector<cruiser*> selected_floaters(picture* document) {
    std::vector<cruiser*> out;
    // The walk takes no document, so current_picture is pointed at the one wanted and restored
    // afterwards.
    picture* saved = current_picture;
    current_picture = document;
    gathering = &out;
    for_each_selected_item(gather);
    gathering = nullptr;
    current_picture = saved;
    return out;
}

// Puts a copy beside each selected floater and moves the selection over to the copies. A failed
// copy ends the loop but keeps the copies already made; a full undo record takes everything back,
// because a copy that is not logged could not be undone.
duplicate_result duplicate_selected_in_place(picture* document) {
    if (!document || !begin_object_undo(id_floating_duplicate_selection)) return duplicate_result::undo_full;
    bool copy_failed = false, undo_full = false;
    // The list is taken first: the copies are selected too and must not be copied again.
    for (cruiser* node : selected_floaters(document)) {
        cruiser* copy = duplicate_floater(node);
        if (!copy) {
            copy_failed = true;
            break;
        }
        list_insert(&node->links, &copy->links);
        if (!undo_log_object_added(copy)) {
            // The refused copy is in no record, so it is unlinked and freed here; apply_undo below
            // deals with the ones logged before it.
            list_remove(&copy->links);
            dispose_cruiser(copy);
            undo_full = true;
            break;
        }
        invalidate_floater_area(document, copy);
        node->selected = 0;
        copy->selected = 1;
        // If the original was current, its copy takes over together with the bounds and window
        // rectangle, so current_cruiser does not stay on a deselected node.
        if (document->current_cruiser == node) {
            document->current_cruiser = copy;
            document->node.bounds = copy->bounds;
            update_selection_window_rect(document);
        }
    }
    if (undo_full) {
        apply_undo(true);
        return duplicate_result::undo_full;
    }
    document->modified = 1;
    refresh_floater_controls(0);
    return copy_failed ? duplicate_result::copy_failed : duplicate_result::done;
}

// Drops the whole selection as one undo step. The selected floaters are listed before the tree
// changes, and the union of their bounds is saved before the first one is painted. Dropped
// floaters go to the undo log or, if it refuses one, are freed. Nothing is recorded for scripts
// here.
void drop_selected_floaters(picture* document) {
    if (!document) return;
    const uint8_t recording = suspend_recording();
    picture* saved_current = current_picture;
    const std::vector<cruiser*> items = selected_floaters(document);
    if (items.empty()) {
        resume_recording(recording);
        return;
    }
    // The union starts from a real item's bounds, so an empty starting rectangle at the origin
    // cannot enlarge it.
    Rect all = items.front()->bounds;
    for (cruiser* c : items) UnionRect(&all, &c->bounds, &all);
    if (!begin_undo(document, 10, drop_selected_command)) {
        message_alert(no_floater_message);
        resume_recording(recording);
        return;
    }
    undo_save_rect_tiles(document, &all);
    // The list is known not to be empty here, so the division is defined. Three floaters get 65536
    // / 3 = 21845 each.
    const Fixed step = Fixed(0x10000 / int32_t(items.size()));
    Str255 text;
    GetIndString(text, 1, drop_progress_message);
    progress_start(text);
    Fixed at = 0;
    current_picture = document;
    for (cruiser* c : items) {
        composite_floater_into(document, c, at, at + step);
        at += step;
        invalidate_floater_area(document, c);
        // The ancestor has to be found before the removal, which may also free the floater.
        cruiser* group = top_level_ancestor(document, c);
        // Logged as a removal: the record keeps the floater and undo puts it back.
        if (!undo_log_object_removed(c)) {
            list_remove(&c->links);
            dispose_cruiser(c);
        }
        if (group && group != c) update_group_bounds(group);
    }
    current_picture = saved_current;
    progress_end();
    document->current_cruiser = nullptr;
    document->selection_floating = 0;
    document->node.selected = 0;
    document->item_masking_on = 0;
    document->item_masking_sense = 0;
    document->modified = 1;
    invalidate_image_rect(document, &all);
    end_drop(document);
    deselect_picture(document);
    resume_recording(recording);
    adjust_menus();
}

// The bounds come from current_picture and not from a parameter, so they must already describe the
// floated area when this is called. The length of 18 is 10 bytes of payload, two flags and four
// shorts, plus 8; the other records here add the same 8 to theirs.
void record_float_selection(bool rectangular, bool option) {
    if (!current_picture) return;
    record_header(id_float_selection, 0, 18);
    uint8_t flags[2] = {uint8_t(rectangular ? 1 : 0), uint8_t(option ? 1 : 0)};
    record_bytes(flags, 2, bo_raw);
    const Rect& b = current_picture->node.bounds;
    int16_t fields[4] = {b.top, b.left, b.bottom, b.right};
    record_bytes(fields, 8, bo_short);
}

void record_float_move_delta(int16_t x, int16_t y) {
    record_header(id_float_move, 0, 12);
    int16_t fields[2] = {x, y};
    record_bytes(fields, 4, bo_short);
}

void record_delete_floating_selection() { record_command(id_delete_floating_selection); }

// The flag is written as one 16-bit value, giving 2 + 8 = 10. drop_floater passes true here, while
// drop_floating_pixels passes its own masked argument.
void record_drop_floating_selection(bool masked) {
    record_header(id_drop_floating_selection, 0, 10);
    uint16_t flag = masked ? 1 : 0;
    record_bytes(&flag, 2, bo_short);
}

void record_floating_duplicate_selection() { record_command(id_floating_duplicate_selection); }
void record_drop_command() { record_command(id_drop_command); }
