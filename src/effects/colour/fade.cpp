/*
 * Blends the pixels of the document's last change back toward the tiles its undo record saved,
 * with one percentage shared by dialog, script and recording. The menu path finds a usable record,
 * works out the area it touched, runs the dialog with a live preview and only then rewrites the
 * tiles; a played record skips the dialog. Three cases run through the preview and partly through
 * the tile pass: wet layer, plain canvas and floater. The preview blends into row buffers and
 * leaves the picture alone, while the tile pass overwrites the live tiles and reads the saved ones
 * unchanged.
 */
#include "effects/colour/fade.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "brush/slider_readouts.h"
#include "effects/colour/preview_tables.h"
#include "effects/effect_frame.h"
#include "floater/composite_row.h"
#include "floater/layer_walks.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/composite_kernels.h"
#include "picture/pixelops/composite_select.h"
#include "picture/tiles/density_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t dialog_id = 26;
constexpr int16_t item_preview = 3, item_percent = 4;
constexpr int16_t fade_message = 99, percent_label = 64, labels_list = 2, percent_describe_label = 104;
// Covers the header and one int16_t, the percentage; op_parse and record_fade both give this
// length, so a change to the payload must change it too.
constexpr uint32_t record_length = 10;
constexpr uint32_t white = 0x00FFFFFF;

// Outlives the dialog: the next one opens with the last accepted or played value, until
// reset_fade.
int16_t percent = 50;

// What the dialog's callbacks need, since their signatures carry no context. It is filled before
// the preview starts and emptied once the dialog is gone. shadow is the slider's own 16.16 value,
// 0 to 65536 for 0 to 100 percent.
struct open_dialog {
    DialogPtr dialog = nullptr;
    dialog_slider* slider = nullptr;
    Fixed shadow = 0;
    undo_record* record = nullptr;
    picture* document = nullptr;
} open;

// Maps 0 .. 1 to a weight of 0 .. 65535, rounded: 0.5 gives 32768. A fraction above 1 would not
// fit the 16 bits, so callers keep the percentage within 0 .. 100.
uint16_t weight_of(double fraction) { return uint16_t(fraction * 65535.0 + 0.5); }

// A set tile_no_disk_copy bit means the record kept nothing for this square, so there is no
// earlier state to fade toward and the square is left as it is.
bool holds_saved_tile(const tile_map_entry& e) { return !(e.offset & tile_no_disk_copy); }

// One pixel of the change moved toward its saved state; the top byte stays. In the wet layer
// a pixel without paint stays without, and an empty saved pixel counts as white.
uint32_t faded(uint32_t now, uint32_t saved, uint16_t w, bool wet) {
    if (wet) {
        if (now == 0) return 0;
        if (saved == 0) saved = white;
    }
    // Only the blend's three colour bytes are used; whatever it returns in the top byte is masked
    // off.
    return (blend_rgb_dithered(now, saved, w) & 0x00FFFFFFu) | (now & 0xFF000000u);
}

// Rounds to the nearest percent, because FixRatio values are seldom exact: 29 percent is stored as
// 19005, and 19005 x 100 >> 16 would give 28, while adding the half first gives 29.
int16_t percent_of(Fixed v) { return int16_t(std::clamp<int32_t>((v * 100 + 32768) >> 16, 0, 100)); }

// The preview: the rectangle of the document with the change faded.
void fade_preview_rows(picture* shown, const Rect& r, double fraction) {
    undo_record* rec = open.record;
    uint32_t* out = preview_fetch_source();
    if (!out || !rec || !shown) return;
    const int16_t width = int16_t(r.right - r.left);
    if (width <= 0) return;
    const uint16_t w = weight_of(fraction);
    const size_t count = size_t(width);
    std::vector<uint32_t> now(count), before(count), row(count);
    // A record without a target belongs to the document itself.
    picture* target = rec->target ? rec->target : shown;
    uint32_t* const start = out;
    for (int16_t y = r.top; y < r.bottom; ++y) {
        if (rec->wet) {
            // The wet row faded toward its saved state, laid over the canvas row.
            read_tile_row(&rec->saved_grid, y, r.left, width, before.data());
            read_tile_row(&target->wet_layer, y, r.left, width, now.data());
            read_tile_row(&target->canvas, y, r.left, width, row.data());
            for (int16_t x = 0; x < width; ++x) {
                const size_t i = size_t(x);
                // The grid is looked up per pixel because a row can cross several tiles, some
                // saved and some not; with 120-pixel tiles, x = 130 falls in column 1.
                const tile_map_entry* e = map_entry(&rec->saved_grid, (r.left + x) / tile_side, y / tile_side);
                now[i] = holds_saved_tile(*e) ? faded(now[i], before[i], w, true) : now[i];
            }
            composite_density_row(row.data(), now.data(), width, 1);
        } else if (!rec->floater) {
            // This reader takes the picture instead of the saved grid, so the branch makes no
            // holds_saved_tile test of its own.
            read_tile_row_before(shown, y, r.left, width, before.data());
            read_tile_row(&shown->canvas, y, r.left, width, now.data());
            for (int16_t x = 0; x < width; ++x)
                row[size_t(x)] = faded(now[size_t(x)], before[size_t(x)], w, false);
        } else {
            // The document's row; where it crosses the floater, the floater's faded pixels.
            read_tile_row(&shown->canvas, y, r.left, width, row.data());
            // Bounds are in document coordinates, while the floater's tiles and its saved grid
            // count from its own corner. With r.left 100 and b.left 130, reading starts at fx = 0
            // and the result lands 30 pixels into the row.
            const Rect& b = target->node.bounds;
            if (y >= b.top && y < b.bottom) {
                const int16_t left = std::max(r.left, b.left), right = std::min(r.right, b.right);
                if (left < right) {
                    const int16_t n = int16_t(right - left), fy = int16_t(y - b.top), fx = int16_t(left - b.left);
                    read_tile_row(&target->canvas, fy, fx, n, now.data());
                    read_tile_row(&rec->saved_grid, fy, fx, n, before.data());
                    for (int16_t x = 0; x < n; ++x) {
                        const tile_map_entry* e = map_entry(&rec->saved_grid, (fx + x) / tile_side, fy / tile_side);
                        if (holds_saved_tile(*e)) now[size_t(x)] = faded(now[size_t(x)], before[size_t(x)], w, false);
                    }
                    // Laid over the document's row as the display lays the floater.
                    uint32_t* over = row.data() + (left - r.left);
                    if (cruiser_needs_blend(&target->node)) {
                        // The kernel has to be selected for this floater before it is fetched and
                        // called on the next line.
                        select_composite_kernel(target);
                        current_composite_kernel()(over, now.data(), n);
                    } else {
                        std::memcpy(over, now.data(), size_t(n) * 4);
                    }
                }
            }
        }
        std::memcpy(out, row.data(), size_t(width) * 4);
        // The row's end is not always the next row's start, so the write pointer moves on by what
        // the padding call returns; start keeps the beginning for the finish call.
        out += preview_pad_row(out, width);
    }
    preview_finish_result(start, int16_t(r.bottom - r.top));
}

// Draws both user items: the slider's bar for the percent item, the faded picture for the preview
// item.
void fade_preview_item(DialogPtr, int16_t item) {
    if (item == item_percent) {
        if (open.slider) update_dialog_slider(open.slider);
        return;
    }
    if (item != item_preview) return;
    preview_stub();
    Rect shown{};
    if (picture* p = preview_source_rect(&shown)) fade_preview_rows(p, shown, percent * 0.01);
    preview_draw();
}

// Called by the slider as its value changes; percent has to be refreshed before the preview is
// invalidated, since the redraw reads percent and not the shadow.
void fade_slider_changed() {
    percent = percent_of(open.shadow);
    preview_invalidate();
}

void item_hit(DialogPtr d, int16_t item, void*) {
    if (item != item_percent || !open.slider) return;
    // GetMouse answers in the current port's coordinates, so the dialog has to be the port before
    // the point is tested against the slider.
    SetPort(d);
    Point where{};
    GetMouse(&where);
    if (dialog_slider_hit(where, open.slider)) {
        track_dialog_slider(open.slider, where);
        percent = percent_of(open.shadow);
        preview_invalidate();
    }
}

// Returns true with percent set to the accepted value. On cancel, or when the slider can't be
// made, percent goes back to what it was, since dragging changes it along the way.
bool fade_dialog(picture* document, undo_record* record, const Rect* area) {
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    SetPort(d);
    open.dialog = d;
    // The preview's drawing procedure reads the record from here, so it is stored before
    // preview_begin.
    open.record = record;
    open.document = document;
    const Rect frame = effect_dialog_user_item(d, item_preview, fade_preview_item);
    if (!preview_begin(d, document, area, &frame)) {
        DisposeDialog(d);
        open = open_dialog{};
        return false;
    }
    const Rect bar = effect_dialog_user_item(d, item_percent, fade_preview_item);
    slider_label_width() = 0;
    const int16_t kept = percent;
    open.shadow = FixRatio(percent, 100);
    // The slider is handed the address of open.shadow, so open must stay in place, and not be
    // reset, until the slider has been disposed of.
    open.slider = new_item_slider(d, bar, labels_list, percent_label, 0, 65536, &open.shadow, fade_slider_changed,
                                  percent_readout, FixRatio(1, 100));
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    const bool ok = open.slider && run_effect_dialog(d, calls);
    if (ok)
        percent = percent_of(open.shadow);
    else
        percent = kept;
    // Taken down in reverse order of making: preview, slider, dialog, and last the shared state
    // that the callbacks read.
    preview_end();
    dispose_dialog_slider(open.slider);
    DisposeDialog(d);
    open = open_dialog{};
    adjust_menus();
    DrawMenuBar();
    return ok;
}

}  // namespace

int16_t& fade_percent() { return percent; }
void reset_fade() { percent = 50; }

// Both the menu and the script go through this test, and do_fade repeats it after the dialog. The
// record returned stays the document's own; null means there is nothing to fade.
undo_record* fadeable_record(picture* doc) {
    if (!doc) return nullptr;
    undo_record* r = newest_undo_record(doc);
    if (!r || r->kind != 1 || r->option != 0 || !r->saved_grid.entries) return nullptr;
    picture* target = r->target ? r->target : doc;
    if (r->floater) {
        // The floater must still be in the document, at the size it was saved at.
        if (target != doc && !find_cruiser_parent(doc, &target->node)) return nullptr;
        // With canvas_override set the sizes are not compared, which is why fade_tiles also bounds
        // its loops by the live grid.
        if (!r->canvas_override && (target->height != r->saved_height || target->width != r->saved_width))
            return nullptr;
    }
    return r;
}

// Result is empty when no tile was saved. Squares can reach past the picture's edge: in a picture
// 300 wide, column 2 covers 240 .. 360 and is cut to 300.
Rect fade_area(picture* doc, const undo_record* r) {
    Rect area{};
    const tile_map& g = r->saved_grid;
    for (int32_t row = 0; row < g.down; ++row)
        for (int32_t c = 0; c < g.across; ++c) {
            if (!holds_saved_tile(g.entries[int64_t(row) * g.across + c])) continue;
            Rect t{int16_t(row * tile_side), int16_t(c * tile_side), int16_t(row * tile_side + tile_side),
                   int16_t(c * tile_side + tile_side)};
            // The first saved tile replaces the empty starting rectangle, so that rectangle's 0,0
            // corner never enters the union.
            if (area.bottom <= area.top)
                area = t;
            else
                UnionRect(&area, &t, &area);
        }
    // A floater's tiles are counted from its own corner; the shift has to come before the clip
    // against the document.
    if (r->floater && r->target) OffsetRect(&area, r->target->node.bounds.left, r->target->node.bounds.top);
    const Rect whole{0, 0, doc->height, doc->width};
    SectRect(&area, &whole, &area);
    return area;
}

// Works in place and blends from the current pixels, so calling it twice fades twice: two passes
// at 50 percent leave about a quarter of the change.
void fade_tiles(picture* doc, undo_record* r, double fraction) {
    picture* target = r->target ? r->target : doc;
    tile_map* live = r->wet ? &target->wet_layer : &target->canvas;
    tile_map* saved = &r->saved_grid;
    const uint16_t w = weight_of(fraction);
    int32_t n = 0;
    // Counts the saved tiles first, so that progress is measured against the work to do and not
    // the grid's size.
    for (int64_t i = 0; i < int64_t(saved->across) * saved->down; ++i) n += holds_saved_tile(saved->entries[i]);
    Str255 message;
    GetIndString(message, 1, fade_message);
    progress_start(message);
    int32_t k = 0;
    for (int32_t row = 0; row < saved->down && row < live->down; ++row)
        for (int32_t c = 0; c < saved->across && c < live->across; ++c) {
            if (!holds_saved_tile(*map_entry(saved, c, row))) continue;
            Handle t = load_tile(live, c, row);
            if (!t) continue;
            mark_tile_dirty(t);
            // Loading the saved tile could push the live one out of memory, so the live tile is
            // pinned during that load. The data pointers are taken only after both loads, and
            // nothing more is loaded until the pixel loop ends.
            pin_tile(t);
            Handle s = load_tile(saved, c, row);
            unpin_tile(t);
            if (!s) continue;
            uint32_t* tp = tile_data(t);
            const uint32_t* sp = tile_data(s);
            for (int i = 0; i < tile_pixels; ++i) tp[i] = faded(tp[i], sp[i], w, r->wet != 0);
            // Fade runs to its end: the update reports no cancel.
            const uint8_t kept = cancel_disabled();
            set_cancel_disabled(1);
            // The fraction done in 1/65536ths: tile 3 of 4, with k = 2, reports 32768. As k stays
            // below n, the value fits 16 bits.
            progress_update(uint16_t((int64_t(k) * 65536) / std::max(n, 1)));
            // Puts back the caller's setting instead of clearing it, in case cancelling was
            // already disabled.
            set_cancel_disabled(kept);
            ++k;
        }
    progress_end();
    invalidate_document_window(doc);
    doc->modified = 1;
    adjust_menus();
}

// Writes the current percent, so it is called after percent has its final value.
void record_fade() {
    record_header(fade_command_id, 0, record_length);
    int16_t v = percent;
    record_bytes(&v, sizeof v, bo_short);
}

void do_fade() {
    picture* doc = current_picture;
    undo_record* r = fadeable_record(doc);
    if (!r) return;
    const Rect area = fade_area(doc, r);
    if (!fade_dialog(doc, r, &area)) return;
    // The dialog's own event loop may have let the record go.
    if (fadeable_record(doc) != r) return;
    // percent is read only now because the dialog has just set it.
    fade_tiles(doc, r, percent * 0.01);
    record_fade();
}

// One entry point for all script operations. A false result means unusable text or a payload that
// couldn't be read; operations not handled here return true.
bool fade(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("fade", fade);
        register_command(fade_command_id, fade, 66);
        set_command_flags(fade_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t v = 0;
        if (!read_short_arg(cursor, nullptr, &v, 0, 100) || !expect_end_of_line(cursor)) return false;
        emit_header(script, fade_command_id, 0, record_length);
        session_put_bytes(script, &v, sizeof v, bo_short);
        return true;
    }
    case op_print: {
        int16_t v = 0;
        if (session_get_bytes(script, &v, sizeof v, bo_short)) return false;
        char line[32];
        std::snprintf(line, sizeof line, "fade %d\n", int(v));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int16_t v = 0;
        if (session_get_bytes(script, &v, sizeof v, bo_short)) return false;
        // Only a change fade can work on is faded; anything else plays as nothing.
        undo_record* r = fadeable_record(current_picture);
        // Percent is left untouched in these cases, and nothing is recorded.
        if (v < 0 || v > 100 || !r) return true;
        percent = v;
        fade_tiles(current_picture, r, percent * 0.01);
        record_fade();
        return true;
    }
    case op_describe:
        // The address must be taken before the second call steps over the value, so the order of
        // the two operands matters.
        return describe_param_int16_range(percent_describe_label, session_get_address(script), 1, 0) &&
               session_get_bytes(script, nullptr, sizeof(int16_t), bo_short) == 0;
    default:
        return true;
    }
}
