/*
 * Runs a modal dialog in which colours sampled from the document, or dragged bar ends, select
 * matching pixels in the mask. The bars point straight into the shared colour range, so a drag
 * edits the extents and a sample is copied back to the bars; either way the old preview is cleared
 * and a new fill made. The callbacks share their state through one file-level variable, reset
 * before and after the dialog. OK makes friskets from the filled mask, while cancel clears the
 * preview and takes back the undo step opened at the start.
 */
#include "selection/color_range_select.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/lists.h"
#include "effects/effect_frame.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/cursors/cursors.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "selection/color_range.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/mask_outlines.h"
#include "selection/seed_fill.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 106;
constexpr int16_t move_cursor = 155, range_right_cursor = 156, range_left_cursor = 157;
constexpr int16_t first_bar_item = 3;
constexpr int16_t no_memory_message = 11;
constexpr uint16_t undo_code = 252;
constexpr int16_t labels_list = 2;
constexpr int16_t label_font = 4, label_size = 9;
constexpr int16_t label_margin = 12;
constexpr int16_t bar_pictures[3] = {90, 92, 91};
constexpr int16_t bar_labels[3] = {71, 72, 73};

// What the dialog callbacks share, since they ignore their context argument. last_filled means
// something only while filled is true, and seed is kept when a shift press extends the range.
struct select_state {
    DialogPtr dialog = nullptr;
    picture* p = nullptr;
    range_bar bars[3];
    Point seed{};
    bool filled = false;
    Rect last_filled{};
    bool restrict = false;
    Rect restrict_rect{};
    bool finish = false;  // the fill could not run after a sampling press: end as OK
} run;

// Items 3, 4 and 5 are hue, saturation and lightness; another item gives null, which callers must
// test.
range_bar* bar_of_item(int16_t item) {
    const int i = item - first_bar_item;
    return i >= 0 && i < 3 ? &run.bars[i] : nullptr;
}

void set_cursor_by_id(int16_t id) {
    if (!show_cursor_resource(id)) SetCursor(&kArrowCursor);
}

// Leaves run.filled as it was, so a caller that goes on with the dialog must reset it.
void clear_preview() {
    if (!run.filled) return;
    fill_mask_rect(run.p, run.last_filled, false);
    invalidate_image_rect(run.p, &run.last_filled);
}

// The selection shown in the mask from the seed or over the restricting rectangle; false when
// the fill's map cannot be had (message 11).
bool preview_fill() {
    // The extents may have changed since the last fill, so the tables are rebuilt before pixels
    // are matched.
    build_color_range_tables();
    show_watch_cursor();
    seed_fill_setup();
    if (!seed_fill_alloc()) {
        SetCursor(&kArrowCursor);
        message_alert(no_memory_message);
        return false;
    }
    if (run.restrict) seed_fill_mark_in_range(run.restrict_rect);
    else seed_fill_from_point(run.seed);
    seed_fill_apply_to_mask();
    // The rectangle is read before the fill is freed, then kept so that the next change can clear
    // just that part of the mask.
    const Rect touched = seed_fill_marked_rect();
    seed_fill_free();
    if (run.p->frisket_display_mode != 1) select_frisket_display_mode(1);
    if (run.p->frisket_draw_mode == 0) select_frisket_draw_mode(1);
    invalidate_image_rect(run.p, &touched);
    run.last_filled = touched;
    run.filled = true;
    SetCursor(&kArrowCursor);
    return true;
}

// Does nothing before the first sample: a bar dragged then only edits its extent. The flag drops
// before the new fill, so if that fails no later call clears a rectangle that was already cleared.
void refill() {
    if (!run.filled) return;
    clear_preview();
    run.filled = false;
    preview_fill();
}

// Samples the pixel and its four direct neighbours, leaving out those beyond the picture, so a
// corner gives three samples. The top byte is masked off to leave the colour alone. With
// plain_start the first pixel replaces the old range and the neighbours widen the new one.
void add_with_neighbours(int16_t x, int16_t y, bool plain_start) {
    picture* p = run.p;
    const uint32_t pixel = get_picture_pixel(p, x, y) & 0x00FFFFFFu;
    if (plain_start) start_color_range(pixel);
    else add_color_to_range(pixel);
    if (x > 0) add_color_to_range(get_picture_pixel(p, int16_t(x - 1), y) & 0x00FFFFFFu);
    if (x < p->width - 1) add_color_to_range(get_picture_pixel(p, int16_t(x + 1), y) & 0x00FFFFFFu);
    if (y > 0) add_color_to_range(get_picture_pixel(p, x, int16_t(y - 1)) & 0x00FFFFFFu);
    if (y < p->height - 1) add_color_to_range(get_picture_pixel(p, x, int16_t(y + 1)) & 0x00FFFFFFu);
}

// Shift adds to the range only when a fill is showing; otherwise the press starts a new range and
// a new seed. A press off the picture returns before the preview is touched.
void sample_press(const EventRecord& e, Point image, void*) {
    picture* p = run.p;
    const bool extend = (e.modifiers & shiftKey) && run.filled;
    if (image.h < 0 || image.v < 0 || image.h >= p->width || image.v >= p->height) return;
    clear_preview();
    run.filled = false;
    if (!extend) run.seed = image;
    add_with_neighbours(image.h, image.v, !extend);
    // A position the mouse will not have, so the first pass of the loop takes a sample even if the
    // mouse has not moved.
    Point last{-32768, -32768};
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the current port's coordinates, and the conversion below expects those
    // of the document's window.
    if (p->port) SetPort(p->port);
    while (StillDown()) {
        Point local{};
        GetMouse(&local);
        if (local.h == last.h && local.v == last.v) continue;
        last = local;
        Point at{};
        window_to_image_pt(p, local, &at);
        // Off the picture the nearest edge pixel is read.
        add_with_neighbours(int16_t(std::clamp<int>(at.h, 0, p->width - 1)),
                            int16_t(std::clamp<int>(at.v, 0, p->height - 1)), false);
    }
    SetPort(saved);
    // The hue ends come from the marks only here, so this must precede the bars' sync, which reads
    // them.
    close_hue_range();
    color_range_state& c = color_range();
    run.bars[0].wrapped = c.hue_wrap;
    for (range_bar& b : run.bars) sync_range_bar(&b);
    if (c.saturation_low == 255 && c.saturation_high == 0) {
        c.saturation_low = 0;
        set_range_end(&run.bars[1], low_end, 0);
    }
    // After a failed fill run.filled is still false, so the OK path makes no friskets.
    if (!preview_fill()) run.finish = true;
}

bool finished(void*) { return run.finish; }

// Over a bar the cursor of its zone, over the document the sampling cross, elsewhere the arrow.
void idle_cursor(DialogPtr d, void*) {
    // The bar boxes are in dialog coordinates, so the dialog must be the current port for
    // GetMouse; FindWindow needs the global copy.
    SetPort(d);
    Point local{};
    GetMouse(&local);
    Point global = local;
    LocalToGlobal(&global);
    for (const range_bar& b : run.bars)
        if (PtInRect(local, &b.box)) return choose_range_cursor(local, b);
    WindowPtr over = nullptr;
    if (FindWindow(global, &over) == inContent && run.p && over == run.p->port) return set_cursor_by_id(crossCursor);
    SetCursor(&kArrowCursor);
}

void item_hit(DialogPtr d, int16_t item, void*) {
    range_bar* bar = bar_of_item(item);
    if (!bar) return;
    SetPort(d);
    Point where{};
    GetMouse(&where);
    track_range_bar(where, bar);
    // Tracking changes only the bar's own wrap flag. The hue bar is the one that may wrap, so its
    // flag is copied back to the range.
    if (bar == &run.bars[0]) color_range().hue_wrap = bar->wrapped;
    refill();
}

void draw_text_at(int16_t h, int16_t v, const unsigned char* text) {
    MoveTo(h, v);
    DrawString(text);
}

// The list is a ring through its head, so the walk ends on coming back to it. A head with a null
// next counts as empty, and groups are cleared through their own child lists.
void clear_in_mask_flags(list_node* list) {
    if (!list->next) return;
    for (list_node* n = list->next; n != list; n = n->next) {
        frisket* f = as_frisket(n);
        f->flags &= uint16_t(~frisket_in_mask);
        if (f->is_group) clear_in_mask_flags(&f->children);
    }
}

// Notes whether a plain, non-floating rectangle is selected, which later limits the fill to that
// rectangle in place of spreading from the seed. Then it empties the mask: a changed mask is wiped
// directly, otherwise selected friskets are deselected and the mask rendered again.
void begin(picture* p) {
    bool is_rect = false, is_floating = false;
    run.restrict = get_selection_kind(p, &is_rect, &is_floating) && is_rect && !is_floating;
    run.restrict_rect = p->node.bounds;
    if (p->mask_changed) {
        fill_mask_rect(p, p->mask_bounds, false);
        p->mask_rendered = 0;
        p->mask_changed = 0;
        invalidate_image_rect(p, nullptr);
    } else if (picture_has_frisket_selection(p)) {
        if (frisket_tool_current()) draw_frisket_handles();
        deselect_all_friskets();
        rerender_frisket_mask();
        adjust_menus();
    }
}

// The widest of the three labels and "100%" sets one column width for all the bars. The same width
// is used to erase an old percentage, so it must be measured in the font the bars draw with, set
// before the first StringWidth.
void lay_out_bars(DialogPtr d) {
    TextFont(label_font);
    TextSize(label_size);
    // The literal is split because a hex escape takes in all the hex digits that follow, and would
    // swallow the 100.
    int16_t column = StringWidth(reinterpret_cast<const unsigned char*>("\x04" "100%"));
    for (int i = 0; i < 3; ++i) {
        GetIndString(run.bars[i].label, labels_list, bar_labels[i]);
        column = std::max(column, StringWidth(run.bars[i].label));
    }
    TextFont(0);
    TextSize(12);
    color_range_state& c = color_range();
    int16_t* extents[3][2] = {{&c.hue_low, &c.hue_high},
                              {&c.saturation_low, &c.saturation_high},
                              {&c.lightness_low, &c.lightness_high}};
    for (int i = 0; i < 3; ++i) {
        range_bar& b = run.bars[i];
        b.dialog = d;
        b.box = effect_dialog_user_item(d, int16_t(first_bar_item + i), draw_color_range_item);
        // The extra 1 counts the right edge, so valid positions are 0 to width - 1.
        b.width = int16_t(b.box.right - b.box.left + 1);
        b.label_width = column;
        b.label_left = label_margin;
        b.low = 0;
        b.high = int16_t(b.width - 1);
        // No percentage is ever -1, so the first draw is sure to show both figures.
        b.low_percent = b.high_percent = -1;
        b.low_extent = extents[i][0];
        b.high_extent = extents[i][1];
        b.picture = GetPicture(bar_pictures[i]);
        b.wrapped = 0;
        b.wrap_allowed = i == 0 ? 1 : 0;
    }
}

}  // namespace

// With a width of 101, position 50 gives 50 * 255 / 100 = 127. The lower bound of 1 prevents a
// division by zero on a one-pixel bar.
int16_t range_value_of(const range_bar& b, int16_t position) {
    return int16_t(int32_t(position) * 255 / std::max(1, b.width - 1));
}

// Cuts off like its inverse, so a round trip can lose a pixel: at width 101, value 127 comes back
// as position 49, not 50.
int16_t range_position_of(const range_bar& b, int16_t value) {
    return int16_t(int32_t(value) * (b.width - 1) / 255);
}

// Adding half the divisor rounds: at width 201, position 33 is 16.5 percent and shows as 17.
int16_t range_percent_of(const range_bar& b, int16_t position) {
    const int32_t w1 = std::max(1, b.width - 1);
    return int16_t(std::clamp<int32_t>((w1 / 2 + int32_t(position) * 100) / w1, 0, 100));
}

// The middle third of the range moves it, and the rest of the bar belongs to the nearer end,
// including the parts outside the range. With low 30 and high 90, offsets below 50 drag the low
// end, 50 to 69 move, and 70 up drag the high end.
range_zone range_zone_at(const range_bar& b, int16_t x) {
    const int32_t l = b.low, h = b.high, w = b.width;
    if (!b.wrapped) {
        if (x < (h + 2 * l) / 3) return zone_low;
        if (x >= (l + 2 * h) / 3) return zone_high;
        return zone_move;
    }
    if (!b.wrap_allowed) return x >= (l + h) / 2 ? zone_high : zone_low;
    // A wrapped range is treated as one stretch from high to low + width, and its middle third is
    // folded back onto the bar. With width 200, low 40 and high 160 the stretch is 160 to 240, so
    // offsets above 186 or below 13 move it. The point halfway between the ends divides what is
    // left.
    if (x >= (l + h) / 2) {
        const int32_t t = (2 * h + w + l) / 3;
        return t < w - 1 && x > t ? zone_move : zone_high;
    }
    const int32_t t = (2 * l - w + h) / 3;
    return t >= 1 && x < t ? zone_move : zone_low;
}

// Only the extent is held against the other end; the position is just kept on the bar, so a caller
// that drags must stop the ends from crossing.
void set_range_end(range_bar* b, range_end which, int16_t position) {
    position = std::clamp<int16_t>(position, 0, int16_t(b->width - 1));
    const int16_t value = range_value_of(*b, position);
    if (which == low_end) {
        b->low = position;
        if (b->low_extent) *b->low_extent = b->high_extent ? std::min(value, *b->high_extent) : value;
    } else {
        b->high = position;
        if (b->high_extent) *b->high_extent = b->low_extent ? std::max(value, *b->low_extent) : value;
    }
    draw_color_range_bar(b);
}

void sync_range_bar(range_bar* b) {
    if (b->low_extent) b->low = range_position_of(*b, *b->low_extent);
    if (b->high_extent) b->high = range_position_of(*b, *b->high_extent);
    // Only the drawn positions change places; the extents stay as they are.
    if (b->low > b->high) std::swap(b->low, b->high);
    draw_color_range_bar(b);
}

// Draws into the current port, which the caller must have set to the dialog. An unchanged figure
// is skipped, so a caller that has painted over it must first reset the stored percentage to -1.
void draw_range_percent(range_bar* b, range_end which) {
    if (!b->dialog) return;
    const int16_t value = range_percent_of(*b, which == low_end ? b->low : b->high);
    int16_t& shown = which == low_end ? b->low_percent : b->high_percent;
    if (value == shown) return;
    shown = value;
    char text[8];
    std::snprintf(text, sizeof text, "%3d%%", int(value));
    Str255 p;
    c_to_pstring(text, p);
    TextFont(label_font);
    TextSize(label_size);
    const int16_t h = which == low_end ? int16_t(b->label_left + b->label_width + 4) : int16_t(b->box.right + 3);
    const Rect behind{b->box.top, h, int16_t(b->box.top + 10), int16_t(h + b->label_width)};
    EraseRect(&behind);
    draw_text_at(h, int16_t(b->box.top + 7), p);
    TextFont(0);
    TextSize(12);
}

// Paints the whole bar picture and then erases what lies outside the range: the two outer parts,
// or the middle when wrapped. The caller's port is put back, and a hidden dialog is skipped.
void draw_color_range_bar(range_bar* b) {
    if (!b->dialog || !peek(b->dialog)->visible) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(b->dialog);
    if (b->picture) DrawPicture(b->picture, &b->box);
    TextFont(label_font);
    TextSize(label_size);
    draw_text_at(b->label_left, int16_t(b->box.top + 7), b->label);
    TextFont(0);
    TextSize(12);
    b->low_percent = b->high_percent = -1;
    draw_range_percent(b, low_end);
    draw_range_percent(b, high_end);
    // When the ends meet, the middle piece is made one pixel wide, so an unwrapped range of a
    // single position still shows a column.
    const int16_t one = b->low == b->high ? 1 : 0;
    auto piece = [&](int16_t from, int16_t to) {
        return Rect{b->box.top, int16_t(b->box.left + from), b->box.bottom, int16_t(b->box.left + to)};
    };
    const Rect first = piece(0, b->low), middle = piece(b->low, int16_t(b->high + one)),
               third = piece(int16_t(b->high + one), b->width);
    if (!b->wrapped) {
        if (first.right > first.left) EraseRect(&first);
        if (third.right > third.left) EraseRect(&third);
    } else if (middle.right > middle.left) {
        EraseRect(&middle);
    }
    SetPort(saved);
}

// The zone is chosen once, at the press, so the same end follows the mouse for the whole drag. An
// end stops where it meets the other one.
void track_range_bar(Point where, range_bar* b) {
    const range_zone zone = range_zone_at(*b, int16_t(where.h - b->box.left));
    Point last = where;
    if (zone != zone_move) {
        const range_end which = zone == zone_low ? low_end : high_end;
        auto place = [&](int16_t x) {
            const int16_t at = which == low_end ? std::clamp<int16_t>(x, 0, b->high)
                                                : std::clamp<int16_t>(x, b->low, int16_t(b->width - 1));
            set_range_end(b, which, at);
        };
        // Placed once before the loop, so a click without movement also moves the end.
        place(int16_t(where.h - b->box.left));
        while (StillDown()) {
            GetMouse(&last);
            place(int16_t(last.h - b->box.left));
        }
        return;
    }
    while (StillDown()) {
        Point now{};
        GetMouse(&now);
        int16_t step = int16_t(now.h - last.h);
        if (step == 0) continue;
        last = now;
        if (!b->wrap_allowed) {
            // The step is cut to the room left, which keeps the range's width: with width 200, low
            // 10 and high 180, a step of 30 becomes 19.
            step = std::clamp<int16_t>(step, int16_t(-b->low), int16_t(b->width - 1 - b->high));
            const int16_t low = int16_t(b->low + step), high = int16_t(b->high + step);
            // The end in the direction of motion first keeps low left of high meanwhile.
            if (step > 0) {
                set_range_end(b, high_end, high);
                set_range_end(b, low_end, low);
            } else {
                set_range_end(b, low_end, low);
                set_range_end(b, high_end, high);
            }
            continue;
        }
        // With width 200, low 150 and high 190, a step of 15 gives 165 and 205, folded to 5. Low
        // is then above high, so they change places to 5 and 165 with the wrap flag turned on.
        auto wrap = [&](int32_t v) { return int16_t(v < 0 ? v + b->width : v >= b->width ? v - b->width : v); };
        int16_t low = wrap(b->low + step), high = wrap(b->high + step);
        if (low > high) {
            // The range crossed an end of the bar: the wrapped sense flips and the ends change
            // places.
            b->wrapped = b->wrapped ? 0 : 1;
            std::swap(low, high);
        }
        b->low = low;
        b->high = high;
        // Both extents are written together, since set_range_end would hold each one against the
        // other's old value.
        if (b->low_extent) *b->low_extent = range_value_of(*b, low);
        if (b->high_extent) *b->high_extent = range_value_of(*b, high);
        draw_color_range_bar(b);
    }
}

void draw_color_range_item(DialogPtr, int16_t item) {
    if (range_bar* b = bar_of_item(item)) draw_color_range_bar(b);
}

void choose_range_cursor(Point where, const range_bar& b) {
    // The move cursor over the middle; over an end, one cursor for the end with the range on
    // its right (the low end, or the high end when wrapped), another for the other end.
    const range_zone z = range_zone_at(b, int16_t(where.h - b.box.left));
    if (z == zone_move) return set_cursor_by_id(move_cursor);
    const bool range_on_right = (z == zone_low) != (b.wrapped != 0);
    set_cursor_by_id(range_on_right ? range_right_cursor : range_left_cursor);
}

// Does nothing without a picture or before the tables exist. The undo step is opened before the
// mask is emptied or friskets are deselected, and a cancel removes it again.
void do_color_range_select() {
    picture* p = current_picture;
    if (!p || !color_range_hue_marks()) return;
    run = select_state{};
    run.p = p;
    if (!begin_frisket_undo(p, undo_code)) {
        set_user_abort(0);
        return;
    }
    begin(p);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(no_memory_message);
        return;
    }
    run.dialog = d;
    lay_out_bars(d);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.document_press = sample_press;
    calls.finished = finished;
    calls.idle_cursor = idle_cursor;
    const bool ok = run_effect_dialog(d, calls);
    for (range_bar& b : run.bars)
        if (b.picture) ReleaseResource(reinterpret_cast<Handle>(b.picture));
    DisposeDialog(d);
    // The dialog's port has gone with the dialog, so drawing goes back to the document.
    if (p->port) SetPort(p->port);
    if (ok) {
        // OK without a fill makes nothing. Otherwise the marquee goes and the in-mask flag is
        // cleared on the friskets already there, before new ones are made from the filled
        // rectangle.
        if (run.filled) {
            if (p->node.selected) {
                erase_marquee();
                mark_selection_absent();
            }
            clear_in_mask_flags(&p->frisket_list);
            if (!make_friskets_from_mask(run.last_filled)) {
                message_alert(no_memory_message);
                fill_mask_rect(p, run.last_filled, false);
                p->mask_rendered = 0;
                p->mask_changed = 0;
                invalidate_image_rect(p, nullptr);
            }
        }
    } else {
        clear_preview();
        select_frisket_display_mode(0);
        select_frisket_draw_mode(0);
        // Nothing was made: the step begun for the friskets goes.
        undo_record* r = newest_undo_record(p);
        // The id is compared so that an earlier command's step is not undone when the newest
        // record is not this one.
        if (r && r->command_id == undo_code) apply_undo(true);
    }
    // Drops the pointers to the disposed dialog and the released pictures.
    run = select_state{};
    adjust_menus();
}
