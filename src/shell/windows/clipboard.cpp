/*
 * Carries selections from the current picture to a clipboard kept in `state`, from there into
 * pictures, and takes in pictures from the system scrap. Cut, copy and clear start with
 * selection_of, whose answer picks the route: layers are handled as nodes, canvas and frisket
 * selections as rows of pixels. The clipboard owns its content, which dispose_content frees, and a
 * paste duplicates it, so the same content can be pasted again. The stored scrap count shows
 * whether the scrap has changed since the last look, so it has to be read again after each change
 * made here.
 */
#include "shell/windows/clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/current_colors.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/events/scrap.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/floater_image_forms.h"
#include "selection/selection_state.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "selection/floating.h"
#include "selection/mask_commands.h"
#include "selection/outline_area.h"
#include "shape/point_deletion.h"
#include "shape/text_typing.h"
#include "shell/commands/tool_selection.h"
#include "shell/commands/wet_paint_commands.h"
#include "shell/windows/delete_selection.h"
#include "shell/windows/document_actions.h"
#include "shell/commands/menu_enabling.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"

namespace {

clipboard_state state;

constexpr uint16_t id_cut = 37, id_copy = 38, id_paste = 39, id_paste_new = 40, id_clear = 41;
constexpr int16_t scrap_full_error = -42;
constexpr int32_t most_pixels = 16000000;
constexpr int32_t longest_side = 32767;
constexpr int16_t position_limit = 32000;
// The shape tools whose own deletion a clear runs: the control-point tool, and the two that
// draw paths point by point.
constexpr int16_t tool_control_points = 10, tool_pen = 9, tool_point = 13;

// `layer` also covers shapes and groups. The rectangle that goes with a selection is set only for
// `canvas` and `frisket`; for `layer` the current node is used instead.
enum class selection { none, canvas, frisket, layer };

// What the current document has selected: a layer node, a canvas rectangle or the friskets in
// the mask (`r`: the working rectangle, within the picture). Friskets none of which is in the
// mask select nothing.
selection selection_of(picture* p, Rect* r) {
    bool rect = false, floating = false;
    if (!p) return selection::none;
    if (shape_item_selected(p)) return selection::layer;
    if (!get_selection_kind(p, &rect, &floating)) return selection::none;
    if (p->current_cruiser && (floating || p->selection_floating)) return selection::layer;
    if (!rect) {
        outline_scan scan;
        scan_outlines(&p->frisket_list, scan);
        *r = grown_outline_rect(p, scan, std::max(mask_settings().feather, p->mask_border_min));
        return empty_rect(*r) ? selection::none : selection::frisket;
    }
    Rect whole{0, 0, p->height, p->width};
    // The selection rectangle is the root node's bounds and may reach past the picture, so it is
    // clipped: with a width of 100, a right edge of 120 becomes 100. Nothing left after clipping
    // means nothing is selected, which spares the pixel loops an empty or outside rectangle.
    if (!SectRect(&p->node.bounds, &whole, r)) return selection::none;
    return selection::canvas;
}

// Both pointers are nulled after the release, so a second call finds nothing to free and later
// tests for an empty clipboard hold.
void dispose_content() {
    if (state.clipboard_picture) dispose_cruiser(state.clipboard_picture);
    state.clipboard_picture = nullptr;
    if (state.clipboard_shapes) DisposeHandle(state.clipboard_shapes);
    state.clipboard_shapes = nullptr;
}

// Names a node from an entry of string list 1, putting `number` in place of the first "%d". The
// text is spliced by hand and not used as a format itself, so other percent signs in it stay as
// they are. "Item %d" with 7 gives "Item 7".
void name_from_entry(cruiser* node, int16_t entry, int32_t number) {
    Str255 format;
    GetIndString(format, 1, entry);
    std::string f(reinterpret_cast<const char*>(format + 1), format[0]);
    char text[300];
    if (f.find("%d") != std::string::npos)
        std::snprintf(text, sizeof text, "%.*s%d%s", int(f.find("%d")), f.c_str(), int(number), f.c_str() + f.find("%d") + 2);
    else
        std::snprintf(text, sizeof text, "%s", f.c_str());
    // The name is a Pascal string, a length byte and then the text; anything past 32 bytes is cut
    // off.
    size_t n = std::min<size_t>(std::strlen(text), 32);
    node->name[0] = uint8_t(n);
    std::memcpy(node->name + 1, text, n);
}

// A copy of the picture's friskets, moved to the copy's origin, masking it as a floated
// frisket selection does; false when memory is short.
bool copy_friskets_into(picture* p, picture* c, const Rect& r) {
    if (!copy_frisket_list(&c->frisket_list, &p->frisket_list)) return false;
    // Offsets are 16.16 fixed point: a rectangle starting at left 10 moves the friskets by -10 *
    // 65536 = -655360.
    offset_all_friskets(&c->frisket_list, FixedPoint{Fixed(-(int32_t(r.left) << 16)), Fixed(-(int32_t(r.top) << 16))});
    outline_scan scan;
    // The scan runs over the source's friskets, not the moved copy, because `r` is still in the
    // source's coordinates and outline_margin compares the two.
    scan_outlines(&p->frisket_list, scan);
    c->item_masking_on = 1;
    c->item_masking_sense = 0;
    c->mask_changed = p->mask_changed;
    c->mask_border_min = p->mask_border_min;
    c->mask_border = outline_margin(scan, r, p->mask_border_min);
    return true;
}

// A picture of the canvas rectangle; null (with its alert) when memory is short.
picture* copy_canvas_rect(picture* p, const Rect& r, bool with_friskets) {
    const int16_t h = int16_t(r.bottom - r.top), w = int16_t(r.right - r.left);
    // One row of 4-byte pixels serves the whole copy. It is allocated before the picture, so each
    // failure has only what was made so far to release.
    Ptr row = NewPtr(int32_t(w) * 4);
    if (!row) {
        message_alert(11);
        return nullptr;
    }
    picture* c = new_picture(h, w);
    if (!c) {
        DisposePtr(row);
        message_alert(249);
        return nullptr;
    }
    auto* px = reinterpret_cast<uint32_t*>(row);
    for (int16_t y = 0; y < h; ++y) {
        read_tile_row(&p->canvas, int16_t(r.top + y), r.left, w, px);
        write_tile_row(&c->canvas, y, 0, w, px);
    }
    DisposePtr(row);
    if (with_friskets && !copy_friskets_into(p, c, r)) {
        release_picture(c);
        message_alert(11);
        return nullptr;
    }
    c->whole_rect = Rect{0, 0, h, w};
    // The copy's pixels start at 0,0, but its bounds remember where it came from; a paste with
    // paste_in_place set puts it back at that position.
    c->node.bounds = r;
    c->resolution = p->resolution;
    c->width_unit = p->width_unit;
    c->height_unit = p->height_unit;
    c->resolution_unit = p->resolution_unit;
    std::memcpy(c->view_settings, p->view_settings, sizeof c->view_settings);
    name_from_entry(&c->node, 239, ++p->counters[0]);
    return c;
}

// The copy: the new content is made whole before the old one goes, so a failed copy keeps
// what the clipboard held.
bool copy_selection(picture* p, selection kind, const Rect& r) {
    cruiser* made = nullptr;
    if (kind == selection::layer) {
        made = duplicate_floater(p->current_cruiser);
        if (!made) {
            message_alert(11);
            return false;
        }
    } else {
        picture* c = copy_canvas_rect(p, r, kind == selection::frisket);
        if (!c) return false;
        made = &c->node;
    }
    // The scrap is emptied before the old content is freed. If that fails, only the new copy is
    // thrown away.
    if (zero_scrap() != noErr) {
        dispose_cruiser(made);
        return false;
    }
    dispose_content();
    state.clipboard_picture = made;
    // Has to follow zero_scrap, since emptying the scrap changes its count; with the new count
    // stored, check_system_clipboard does not take our own change for another program's.
    note_scrap_owned();
    return true;
}

void invalidate(picture* p, const Rect& r) {
    if (p->port) invalidate_image_rect(p, &r);
}

// Command-period while the undo copy was made: the record is gone, and so is the command.
bool undo_copy_cancelled() {
    if (!user_abort()) return false;
    // The abort flag is taken down once it has been acted on, or the next command to test it would
    // count as cancelled too.
    set_user_abort(0);
    return true;
}

// The canvas rectangle filled with the paper colour (through the mask for a frisket
// selection), or with the mask active its mask byte made 0xFF, under an undo record of `code`;
// false, with nothing changed, when the undo copy was cancelled.
bool clear_canvas_rect(picture* p, const Rect& r, uint16_t code, bool mask_only, bool through_mask) {
    // The undo copy must be made while the old pixels are still there, so it comes before the
    // first write.
    begin_canvas_undo_rect(p, &r, code);
    if (undo_copy_cancelled()) return false;
    if (mask_only) {
        const int16_t w = int16_t(r.right - r.left);
        std::vector<uint32_t> row(size_t(std::max<int16_t>(w, 1)));
        for (int16_t y = r.top; y < r.bottom; ++y) {
            read_tile_row(&p->canvas, y, r.left, w, row.data());
            // Sets the top byte, the mask, and keeps the colour: 0x40112233 becomes 0xFF112233.
            for (uint32_t& px : row) px |= 0xFF000000u;
            write_tile_row(&p->canvas, y, r.left, w, row.data());
        }
    } else if (through_mask) {
        fill_by_mask_with_color(p, r, p->paper_colour, false, true);
    } else {
        fill_picture_rect(p, &r, 0xFF000000u | (p->paper_colour & 0xFFFFFF), true, false);
    }
    invalidate(p, r);
    p->modified = 1;
    return true;
}

// The current node cut out under an object record, so undo puts it back; without a record
// it is simply deleted.
void remove_layer_node(picture* p) {
    cruiser* node = p->current_cruiser;
    invalidate(p, node->bounds);
    // The removal is logged only if an object record could be opened. In that case the node is not
    // deleted, so the picture's references to it and the floating state are reset by hand here.
    if (begin_object_undo(id_cut) && undo_log_object_removed(node)) {
        p->current_cruiser = nullptr;
        p->selection_floating = 0;
        p->item_masking_on = 0;
        p->item_masking_sense = 0;
        p->node.selected = 0;
    } else {
        delete_floater(p, node);
    }
    refresh_floater_controls(0);
}

// The selection dropped after a cut or clear; friskets leave the mask's outline display.
void drop_selection(picture* p, selection kind) {
    if (kind == selection::frisket)
        deselect_picture(p);
    else
        clear_selection(p);
}

// Clear with a shape or group selected: the current tool's own deletion, else the delete
// action (true: it ran, and is recorded).
bool clear_shapes_by_tool(picture* p) {
    const int16_t tool = current_tool();
    if (tool == tool_control_points) {
        delete_selected_control_points(1);
    } else if (tool == tool_pen || tool == tool_point) {
        // The path-drawing tools first try to take back a point; only when that reports false are
        // the selected points deleted.
        if (!delete_back_control_point()) delete_selected_control_points(1);
    } else if (tool == tool_layer && tool7_variant() == 1) {
        delete_selected_friskets();
    } else {
        delete_selection(p);
        if (tool == tool_text) {
            refresh_floater_controls(0);
            text_typing().caret_shown = 0;
        }
        return true;
    }
    return false;
}

// Runs `work` with recording suspended; the command it answers (`id`, 0 for none) is recorded
// after, preceded by `delete` when the work ran the delete action. The menus are adjusted.
template <typename F>
void unrecorded(F&& work, const bool* deleted = nullptr) {
    // Commands recorded by functions called inside `work` would play back twice, once by
    // themselves and once as part of this one, hence the suspension. The earlier recording state
    // is restored, so nesting works. An id of 0 records nothing, and `deleted` is read only after
    // `work` has had the chance to set it.
    uint8_t previous = suspend_recording();
    const uint16_t id = work();
    resume_recording(previous);
    if (id && deleted && *deleted) record_command(id_delete);
    if (id) record_command(id);
    adjust_menus();
}

// Rounds 16.16 to the nearest whole number, halves away from zero: 1.5 gives 2 and -1.5 gives -2.
// Negative values are mirrored first because a right shift alone would round them downward.
int32_t round_fixed(Fixed v) { return v >= 0 ? (int32_t(v) + 0x8000) >> 16 : -((-int32_t(v) + 0x8000) >> 16); }

void record_paste(int16_t left, int16_t top) {
    int16_t fields[2] = {left, top};
    // Length 12 is the 8-byte header plus two 16-bit coordinates, the form paste_script_command
    // reads back. A paste record of length 8 has no position.
    record_header(id_paste, 0, 12);
    record_bytes(fields, 4, 1);
}

void play_paste_into_new_picture() { paste_into_new_picture(); }

}  // namespace

clipboard_state& clipboard() { return state; }

void reset_clipboard() {
    // The content must go first: assigning a fresh state would lose the only pointers to it.
    dispose_content();
    state = clipboard_state{};
}

void copy() {
    picture* p = current_picture;
    Rect r{};
    selection kind = selection_of(p, &r);
    if (kind == selection::none) return;
    if (copy_selection(p, kind, r)) record_command(id_copy);
}

void cut() {
    picture* p = current_picture;
    Rect r{};
    selection kind = selection_of(p, &r);
    if (kind == selection::none) return;
    // The selection is copied before it is erased, so a failure never loses it. The returned id
    // records what really happened: 0 for no copy, id_copy when just the erase was cancelled,
    // id_cut when both were done.
    unrecorded([&]() -> uint16_t {
        // A copy that failed cuts nothing; an erase cancelled leaves what was a copy.
        if (!copy_selection(p, kind, r)) return 0;
        if (kind == selection::layer)
            remove_layer_node(p);
        else if (!clear_canvas_rect(p, r, id_cut, false, kind == selection::frisket))
            return id_copy;
        drop_selection(p, kind);
        return id_cut;
    });
}

void clear() {
    picture* p = current_picture;
    Rect r{};
    selection kind = selection_of(p, &r);
    if (kind == selection::none) return;
    bool deleted = false;
    unrecorded([&]() -> uint16_t {
        if (kind == selection::layer) {
            cruiser* node = p->current_cruiser;
            // Shapes and groups have no pixels to fill, so the current tool decides what is
            // deleted. That branch returns at once and leaves the selection to the deletion it
            // ran.
            if (node->type != cruiser_picture) {
                deleted = clear_shapes_by_tool(p);
                return id_clear;
            }
            begin_floater_undo_all(p, id_clear);
            if (undo_copy_cancelled()) return 0;
            invalidate(p, node->bounds);
            // While the layer's mask is shown, clearing works on the mask and makes the layer
            // opaque; otherwise the layer is filled with the paper colour.
            if (as_picture(node)->mask_view)
                make_floater_opaque(p);
            else
                fill_floater_with_color(p, p->paper_colour);
            p->modified = 1;
        } else if (!clear_canvas_rect(p, r, id_clear, p->mask_view != 0, kind == selection::frisket)) {
            return 0;
        }
        drop_selection(p, kind);
        return id_clear;
    }, &deleted);
}

void paste(bool at_given_position, int16_t left, int16_t top) {
    picture* p = current_picture;
    if (!p) return;
    // Deselecting comes before the test for an empty clipboard, so a paste with nothing to paste
    // still drops the selection.
    clear_selection(p);
    if (p->current_cruiser) p->current_cruiser->selected = 0;
    if (!state.clipboard_picture && !state.clipboard_shapes) {
        adjust_menus();
        return;
    }
    cruiser* n = duplicate_floater(state.clipboard_picture);
    if (!n) {
        message_alert(11);
        return;
    }
    n->selected = 1;
    // Undo takes the pasted node out again and gives back the current node before it.
    const bool logged = begin_object_undo(id_paste);
    list_insert(p->node.children.prev, &n->links);
    if (logged) undo_log_object_added(n);
    // A group's bounds are brought up to date before they are read, because the size and the move
    // below are worked out from them.
    if (n->type == cruiser_group) update_group_bounds(n);
    const Rect b = n->bounds;
    const int16_t h = int16_t(b.bottom - b.top), w = int16_t(b.right - b.left);
    int32_t to_left = b.left, to_top = b.top;
    if (at_given_position) {
        to_left = left;
        to_top = top;
    } else if (!state.paste_in_place) {
        // Without a given position the node is centred on the view's scroll point: at scroll_x 300
        // and width 100 its left edge lands on 250.
        to_left = round_fixed(p->view.scroll_x) - w / 2;
        to_top = round_fixed(p->view.scroll_y) - h / 2;
    }
    // The same limit applies to positions in scripts, so a recorded paste stays within the range
    // that playback accepts.
    to_left = std::clamp<int32_t>(to_left, -position_limit, position_limit);
    to_top = std::clamp<int32_t>(to_top, -position_limit, position_limit);
    offset_cruiser_rect(n, int16_t(to_left - b.left), int16_t(to_top - b.top));
    set_current_cruiser(p, n);
    p->selection_floating = 1;
    set_floating_selection(p, n->bounds);
    if (p->port) {
        image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
        invalidate(p, n->bounds);
    }
    refresh_floater_controls(0);
    adjust_menus();
    // The final position is recorded even when it came from the scroll point, so playback puts the
    // node in the same place whatever the view shows then.
    record_paste(n->bounds.left, n->bounds.top);
}

void do_paste(int16_t at_given_position, int16_t left, int16_t top) { paste(at_given_position != 0, left, top); }

bool paste_into_new_picture() {
    cruiser* c = state.clipboard_picture;
    // Only a plain picture can become a document; a copied shape or group, or a clipboard holding
    // shapes, is refused without an alert.
    if (!c || c->type != cruiser_picture || state.clipboard_shapes) return false;
    picture* src = as_picture(c);
    if (src->width < 1 || src->height < 1) return false;
    const uint32_t paper = current_colors().current_background_color & 0xFFFFFF;
    // A failure is told once: 133 when the picture cannot be made, else what the window said.
    if (!create_new_picture(src->width, src->height, src->resolution, uint16_t(src->width_unit),
                            uint16_t(src->height_unit), uint16_t(src->resolution_unit), paper, 133))
        return false;
    picture* p = current_picture;
    // The new document is already open and current at this point, so a failure has to close it
    // again before the alert.
    if (!copy_frisket_list(&p->frisket_list, &src->frisket_list)) {
        close_document_window(false);
        message_alert(133);
        return false;
    }
    std::vector<uint32_t> row(size_t(src->width));
    Str255 message;
    GetIndString(message, 1, 135);
    progress_begin(message, false);
    for (int16_t y = 0; y < src->height; ++y) {
        read_tile_row(&src->canvas, y, 0, src->width, row.data());
        write_tile_row(&p->canvas, y, 0, src->width, row.data());
        // Progress runs from 0 to just under 65536, which fits 16 bits because y stays below the
        // height: row 50 of 200 gives 16384.
        progress_update(uint16_t(int32_t(y) * 65536 / src->height));
    }
    progress_end();
    p->mask_rendered = 0;
    p->mask_changed = 1;
    p->whole_rect = Rect{0, 0, p->height, p->width};
    p->paper_colour = paper;
    p->modified = 1;
    invalidate(p, p->whole_rect);
    adjust_menus();
    record_command(id_paste_new);
    prepare_document_for_method();
    return true;
}

bool do_paste_into_new_picture() { return paste_into_new_picture(); }

void clear_clipboard() {
    zero_scrap();
    // The count is read after the scrap was emptied, so this change of our own does not set off an
    // import later.
    state.scrap_count = InfoScrap()->scrapCount;
    state.scrap_owned = 0;
    dispose_content();
}

void note_scrap_owned() {
    state.scrap_owned = 1;
    state.scrap_count = InfoScrap()->scrapCount;
}

int32_t zero_scrap() {
    int32_t result = ZeroScrap();
    if (result == scrap_full_error) message_alert(18);
    return result;
}

void check_system_clipboard() {
    const int16_t count = InfoScrap()->scrapCount;
    if (count == state.scrap_count) return;
    state.scrap_owned = 0;
    import_system_clipboard();
    // Stored even when the import brought nothing in, so a scrap that cannot be used is tried once
    // and not at every check.
    state.scrap_count = InfoScrap()->scrapCount;
}

cruiser* picture_from_pict(const uint8_t* data, int32_t size) {
    // The smallest usable entry is the 10-byte header plus a 40-byte DIB header. The sides in the
    // first are big-endian, while the fields of the DIB are little-endian.
    if (!data || size < 10 + 40) return nullptr;
    const int32_t height = int16_t(be::get16(data + 6)), width = int16_t(be::get16(data + 8));
    if (height <= 1 || width <= 1 || height > longest_side || width > longest_side) return nullptr;
    if (int64_t(height) * width > most_pixels) return nullptr;
    const uint8_t* dib = data + 10;
    const int64_t dib_size = size - 10;
    const uint32_t header = le::get32(dib);
    const int32_t dib_w = int32_t(le::get32(dib + 4)), raw_h = int32_t(le::get32(dib + 8));
    const uint16_t planes = le::get16(dib + 12), bits = le::get16(dib + 14);
    const uint32_t compression = le::get32(dib + 16), colours_used = le::get32(dib + 32);
    if (header < 40 || header > dib_size || planes != 1 || compression != 0) return nullptr;
    // A negative DIB height means that the rows are stored top row first; a positive one means
    // bottom row first.
    const int32_t dib_h = raw_h < 0 ? -raw_h : raw_h;
    if (dib_w != width || dib_h != height) return nullptr;
    if (bits != 8 && bits != 24 && bits != 32) return nullptr;
    // An 8-bit DIB carries its colour table (256 entries when the count is 0).
    const int64_t table_entries = bits == 8 ? (colours_used ? colours_used : 256) : 0;
    if (table_entries > 256) return nullptr;
    const int64_t bits_at = int64_t(header) + table_entries * 4;
    // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes.
    const int64_t row_bytes = (int64_t(width) * bits + 31) / 32 * 4;
    // Proves that all rows lie inside the data, which is why the loops below read without further
    // length tests. The sum is in 64 bits so that it cannot wrap.
    if (bits_at + row_bytes * height > dib_size) return nullptr;

    picture* c = new_picture(int16_t(height), int16_t(width));
    if (!c) return nullptr;
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        // For a bottom-up DIB of height 10, output row 0 is read from stored row 9.
        const uint8_t* src = dib + bits_at + row_bytes * (raw_h < 0 ? y : height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            if (bits == 8) {
                const uint8_t index = src[x];
                // A short colour table can leave pixel values without an entry; they become opaque
                // black instead of being looked up past the table's end.
                if (index >= table_entries) {
                    row[size_t(x)] = 0xFF000000u;
                    continue;
                }
                const uint8_t* q = dib + header + index * 4;
                row[size_t(x)] = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            } else {
                const uint8_t* q = src + x * (bits / 8);
                // The bytes are stored blue, green, red. The fourth byte of a 32-bit pixel is
                // ignored and each pixel is made opaque.
                row[size_t(x)] = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            }
        }
        write_tile_row(&c->canvas, int16_t(y), 0, int16_t(width), row.data());
    }
    c->whole_rect = Rect{0, 0, int16_t(height), int16_t(width)};
    c->node.bounds = c->whole_rect;
    name_from_entry(&c->node, 357, 0);
    return &c->node;
}

void import_system_clipboard() {
    // A scrap that we wrote and nobody changed since holds nothing newer than the clipboard, and
    // importing would discard the current content.
    if (state.scrap_owned && InfoScrap()->scrapCount == state.scrap_count) return;
    Handle h = NewHandle(0);
    if (!h) return;
    int32_t offset = 0;
    int32_t size = GetScrap(h, four_cc("PICT"), &offset);
    if (size <= 0) {
        DisposeHandle(h);
        return;
    }
    // Reached only when the scrap has a picture, so other kinds of data leave the clipboard alone.
    // From here on a failure leaves it empty.
    dispose_content();
    // Room for the picture and its working copy before it is read.
    const int64_t need = int64_t(size) * 3 / 2 - FreeMem() + 256000;
    // An entry of 1,000,000 bytes with 1,200,000 free needs 1,500,000 - 1,200,000 + 256,000 =
    // 556,000 more. Zero or less means that there is room already.
    if (need > 0 && !make_memory_available(int32_t(std::min<int64_t>(need, INT32_MAX)))) {
        DisposeHandle(h);
        message_alert(133);
        return;
    }
    HLock(h);
    // The sides are read while the data is still locked, because the handle is gone by the time
    // they decide whether to show the alert.
    const int32_t height = size >= 10 ? int16_t(be::get16(*h + 6)) : 0, width = size >= 10 ? int16_t(be::get16(*h + 8)) : 0;
    cruiser* made = picture_from_pict(reinterpret_cast<const uint8_t*>(*h), size);
    HUnlock(h);
    DisposeHandle(h);
    if (!made) {
        // Damaged data or a size we refuse imports nothing; only a real shortage is told.
        if (height > 1 && width > 1 && height <= longest_side && width <= longest_side &&
            int64_t(height) * width <= most_pixels && MemError() == memFullErr)
            message_alert(133);
        return;
    }
    state.clipboard_picture = made;
}

// The program going to the background and coming back to the front (then a clipboard
// changed meanwhile is taken in).
int32_t clipboard_hook(int16_t selector) {
    constexpr int16_t suspended = 3, resumed = 4;
    if (selector == suspended) suspend_application();
    if (selector == resumed) resume_application(true);
    return 0;
}

void install_clipboard_hook() {
    SetClipboardHook(clipboard_hook);
    // Starting from the present count means that check_system_clipboard passes over what was on
    // the scrap before this point, until the scrap changes.
    state.scrap_count = InfoScrap()->scrapCount;
}

bool export_clipboard_on_suspend() { return false; }

bool cut_script_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "cut", id_cut, 10, cut_script_command, "cut\n", cut);
}

bool copy_script_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "copy", id_copy, 10, copy_script_command, "copy\n", copy);
}

bool clear_script_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "clear", id_clear, 10, clear_script_command, "clear\n", clear);
}

bool paste_into_new_picture_script_command(int16_t op, script_session* s, script_record_header*, void* arg,
                                           uint8_t) {
    return bare_command(op, s, arg, "paste_into_new_picture", id_paste_new, 32, paste_into_new_picture_script_command,
                        "paste_into_new_picture\n", play_paste_into_new_picture, 1);
}

// Handles the script form of paste, one operation per call. A record comes in two lengths: 8 for a
// paste without a position and 12 for one with left and top; print and play refuse others.
bool paste_script_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("paste", paste_script_command);
        register_command(id_paste, paste_script_command, 34);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        skip_blanks(cursor);
        if (at_end_of_line(cursor)) {
            emit_command(s, id_paste);
            return true;
        }
        int16_t fields[2] = {};
        // Nothing is emitted until both numbers and the line's end have been read, so a faulty
        // line leaves no partial record in the session.
        if (!read_short_arg(cursor, "left", &fields[0], -position_limit, position_limit) ||
            !read_short_arg(cursor, "top", &fields[1], -position_limit, position_limit) || !expect_end_of_line(cursor))
            return false;
        emit_header(s, id_paste, 0, 12);
        session_put_bytes(s, fields, 4, 1);
        return true;
    }
    case op_print: {
        if (!h) return false;
        if (h->length == 8) {
            write_script_text_line("paste\n");
            return true;
        }
        int16_t fields[2] = {};
        // A non-zero result from session_get_bytes counts as a failed read.
        if (h->length != 12 || session_get_bytes(s, fields, 4, 1)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "paste left %d top %d\n", fields[0], fields[1]);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        if (!h) return false;
        if (h->length == 8) {
            paste(false, 0, 0);
            return true;
        }
        int16_t fields[2] = {};
        if (h->length != 12 || session_get_bytes(s, fields, 4, 1)) return false;
        // The range is tested again at play because records need not come from the parser, and
        // paste would clamp an outside value instead of refusing it.
        if (fields[0] < -position_limit || fields[0] > position_limit || fields[1] < -position_limit ||
            fields[1] > position_limit)
            return false;
        paste(true, fields[0], fields[1]);
        return true;
    }
    default:
        return true;
    }
}
