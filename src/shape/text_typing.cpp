/*
 * Turns clicks and keystrokes into shapes in the picture's top-level list, and prints and replays
 * the same edits from scripts. One shared state carries an insertion: a click sets its picture and
 * point, each typed character appends its contours and moves the point by a stored advance, and
 * deletion reverses the newest character from those stored values. The caret is drawn by inverting
 * pixels, so it must be hidden before the point, height or picture changes; the idle loop brings
 * it back. Typing is recorded as a serialized shape tree, not as a character code, so playback
 * needs neither a font nor an insertion point.
 */
#include "shape/text_typing.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "floater/floater_services.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/time/ticks.h"
#include "script/hex_data.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket_services.h"
#include "shape/control_point_tool.h"
#include "shape/point_deletion.h"
#include "shape/shape_glyphs.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_node.h"
#include "shape/shape_records.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// The pointers in made are borrowed: the nodes belong to the picture's list, and
// remove_typed_nodes looks each one up there before touching it.
text_typing_state state;

constexpr int32_t most_blob_bytes = 100000000;

void beep() { SysBeep(1); }

// The list is circular and its head is not an item, so the walk ends back at the head and an empty
// list gives 0.
int count_nodes(const list_node* list) {
    int n = 0;
    for (const list_node* at = list->next; at != list; at = at->next) ++n;
    return n;
}

// The first selected item becomes current, or none when nothing is selected.
void update_selection_mark(picture* p) {
    cruiser* first = nullptr;
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->selected) {
            first = c;
            break;
        }
    }
    set_current_cruiser(p, first);
    refresh_floater_controls(1);
    adjust_menus();
}

// Serializes n nodes starting at first; first is null and n is 0 for a glyph without contours. The
// bytes are copied out of the handle before it is disposed. False means no handle came back and
// nothing was recorded.
bool record_typed_shapes(list_node* first, int n) {
    Handle h = write_shape_tree(first ? shape_of_link(first) : nullptr, n);
    if (!h) return false;
    const size_t size = size_t(GetHandleSize(h));
    std::vector<uint8_t> blob(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
    DisposeHandle(h);
    record_sized_block(id_type_text_character, blob);
    return true;
}

// The 10 bytes are the 8-byte header and a 2-byte count, the layout op_parse emits too. The count
// is of top-level shapes, not characters: a character that made two records 2.
void record_delete(int16_t n) {
    record_header(id_delete_text_character, 0, 10);
    record_bytes(&n, 2, bo_short);
}

// Removes the picture's last node n times, for undo; false when the list ran out first.
bool remove_last_nodes(picture* p, int n) {
    for (int i = 0; i < n; ++i) {
        // The tail is read afresh each round, since the previous removal has changed it.
        list_node* last = p->node.children.prev;
        if (last == &p->node.children) return false;
        shape_node* s = shape_of_link(last);
        if (s) invalidate_shape(p, s);
        remove_item_for_undo(reinterpret_cast<cruiser*>(last));
    }
    return true;
}

// Compares addresses only and never reads through node, so it can be asked about a pointer whose
// shape has since left the list.
bool in_top_level_list(picture* p, const cruiser* node) {
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        if (reinterpret_cast<cruiser*>(n) == node) return true;
    return false;
}

// Removes, for undo, the shapes one character made that still stand in the picture's list
// (others may have been moved or deleted since); gives how many went.
int16_t remove_typed_nodes(picture* p, std::vector<cruiser*>& made) {
    int16_t removed = 0;
    // Newest first, the reverse of the order in which type_character added them.
    for (auto at = made.rbegin(); at != made.rend(); ++at) {
        if (!in_top_level_list(p, *at)) continue;
        invalidate_shape(p, as_shape(*at));
        remove_item_for_undo(*at);
        ++removed;
    }
    made.clear();
    return removed;
}

void dispose_list(list_node* list) {
    while (!list_is_empty(list)) {
        // Unlinked before it is disposed, so the list never leads to a freed node and the loop
        // moves on.
        list_node* n = list->next;
        list_remove(n);
        dispose_cruiser(reinterpret_cast<cruiser*>(n));
    }
}

// Inverting the same line twice restores the pixels, so the erasing call must see the same point,
// height and view as the drawing one. The line runs from one height above the insertion point to a
// quarter below: at y 100 with height 40, from 60 to 110.
void caret_line(picture* p) {
    if (!p || !p->port) return;
    Point top{}, bottom{};
    image_fixed_to_window_pt(p, FixedPoint{state.at.x, state.at.y - state.height}, &top);
    image_fixed_to_window_pt(p, FixedPoint{state.at.x, state.at.y + state.height / 4}, &bottom);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    PenNormal();
    PenMode(patXor);
    MoveTo(top.h, top.v);
    LineTo(bottom.h, bottom.v);
    PenNormal();
    SetPort(saved);
}

}  // namespace

text_typing_state& text_typing() { return state; }
void reset_text_typing() { state = text_typing_state{}; }

void init_text_buffers() {
    // Clamped while still unsigned, so a huge caret time cannot turn negative in the cast; zero
    // falls back to 30 ticks.
    state.blink = int16_t(std::min<uint32_t>(GetCaretTime(), 32767));
    if (state.blink <= 0) state.blink = 30;
    update_text_caret();
}

bool text_tool_editing(const picture* p) { return p && state.editing == p; }

void set_text_size(Fixed points) {
    state.size_value = points;
    // Rounds to the nearest whole point: 12.5 is 819200, plus 32768 is 851968, which shifts down
    // to 13. The caret and glyph height follow this rounded size, while size_value keeps the
    // fraction.
    state.size_points = int16_t((int32_t(points) + 32768) >> 16);
    update_text_caret();
}

// Applies from the next character on, as advances already stored are not recomputed.
void set_text_spacing(Fixed spacing) { state.spacing = spacing; }

// Hides the caret while the old height still matches the drawn line, ends an insertion whose
// picture is no longer current, then derives the height from the picture's resolution, or 72 when
// there is none.
void update_text_caret() {
    hide_text_caret();
    if (state.editing && state.editing != current_picture) end_text_entry();
    const double resolution = current_picture && current_picture->resolution > 0 ? current_picture->resolution : 72.0;
    const double pixels = units_to_pixels(state.size_points, 4, resolution, 0);
    state.height = Fixed(pixels * 65536.0 + 0.5);
}

void toggle_text_caret(picture* p) {
    caret_line(p);
    state.last_toggle = TickCount();
    state.caret_shown = uint8_t(!state.caret_shown);
}

// Toggles only a caret that is drawn, so repeated calls never invert the line a second time.
void hide_text_caret() {
    if (state.caret_shown && state.editing) toggle_text_caret(state.editing);
    state.caret_shown = 0;
}

void end_text_entry() {
    // Must come first, because erasing needs state.editing to know where to draw.
    hide_text_caret();
    state.editing = nullptr;
}

void text_idle(picture* p) {
    if (current_tool() != tool_text) {
        if (state.editing) end_text_entry();
        return;
    }
    // With a blink of 30 and the last toggle at tick 1000, the next comes at tick 1031.
    if (state.editing && state.editing == p && TickCount() > state.last_toggle + uint32_t(state.blink))
        toggle_text_caret(p);
}

void text_tool_click(EventRecord* event) {
    if (event->modifiers & cmdKey) {
        control_point_tool_mouse_down(event);
        return;
    }
    picture* p = current_picture;
    if (!p) return;
    if (!state.font_ready) {
        beep();
        return;
    }
    // The old caret goes while its picture and height still hold. Clearing editing then leaves
    // update_text_caret only the height to refresh, before the new caret is drawn with it.
    hide_text_caret();
    state.editing = nullptr;
    update_text_caret();
    FixedPoint image{};
    window_to_image_fixed(p, FixedPoint{Fixed(event->where.h) << 16, Fixed(event->where.v) << 16}, &image);
    state.at = state.line_start = image;
    state.editing = p;
    // Zero counts start the per-character slots over, so Backspace cannot reach into an earlier
    // insertion.
    state.typed_count = state.line_count = 0;
    toggle_text_caret(p);
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        reinterpret_cast<cruiser*>(n)->selected = 0;
    set_current_cruiser(p, nullptr);
    clear_frisket_marks(p);
    adjust_menus();
}

void type_character(picture* p, uint8_t low, uint8_t high) {
    // The per-character arrays have 80 slots, so character 81 only beeps until a click or Return
    // zeroes typed_count.
    if (!p || !state.font_ready || state.editing != p || state.typed_count >= text_max_characters) {
        beep();
        return;
    }
    hide_text_caret();
    const uint16_t code = uint16_t(high << 8 | low);
    const int16_t at = state.typed_count;
    state.shapes[at] = 0;
    state.made[at].clear();
    // The glyph's contours are traced and nested among themselves only, then join the
    // picture's list: the shapes already there are never holes of a character, nor it theirs.
    list_node glyph;
    list_init(&glyph);
    // The system's outlines come at size 31, the outline-font service's at the style's size.
    const int16_t outline = windows_glyph_mode() ? windows_outline_size : text_style_size();
    // Scale from outline units to image pixels: height 62 over outline size 31 gives 2.0. The
    // divisor is kept at 1 or more. The y scale is negated below because image y grows downward.
    const Fixed s = FixDiv(state.height, Fixed(outline > 0 ? outline : 1) << 16);
    set_glyph_transform(state.at.x, state.at.y, s, -s);
    FixedPoint advance{}, origin{};
    if (!text_glyph_outline(code, &glyph, &advance, &origin)) {
        // Whatever contours were traced before it failed go again.
        dispose_list(&glyph);
        beep();
        return;
    }
    // Subtracting the origin leaves the glyph's own displacement. Spacing is a share of the
    // height: 0.1 at height 50 adds 5 pixels.
    const Fixed dx = advance.x - origin.x + FixMul(state.height, state.spacing), dy = advance.y - origin.y;
    // The count and first node are taken now because the loop below empties glyph; the nodes are
    // moved, not copied, so first stays valid for recording.
    const int n = count_nodes(&glyph);
    list_node* list = &p->node.children;
    list_node* first = glyph.next;
    begin_object_undo(id_type_text_character);
    while (!list_is_empty(&glyph)) {
        list_node* node = glyph.next;
        list_remove(node);
        // Each node goes in at the tail in glyph order, which keeps the n nodes from first on
        // adjacent for record_typed_shapes.
        list_insert(list->prev, node);
        invalidate_shape(p, shape_of_link(node));
        undo_log_object_added(reinterpret_cast<cruiser*>(node));
        state.made[at].push_back(reinterpret_cast<cruiser*>(node));
    }
    if (!record_typed_shapes(n ? first : nullptr, n)) message_alert(11);
    // Kept per character so that deletion steps back by exactly this much even after the size or
    // spacing has changed.
    state.advance_x[at] = dx;
    state.advance_y[at] = dy;
    state.shapes[at] = int16_t(n);
    state.at.x += dx;
    state.at.y += dy;
    ++state.typed_count;
    ++state.line_count;
    p->modified = 1;
    update_selection_mark(p);
}

void delete_character(picture* p) {
    // Both counts are zeroed by Return, so Backspace stops at the start of the current line.
    if (!p || state.editing != p || state.typed_count <= 0 || state.line_count <= 0) return;
    hide_text_caret();
    const int16_t at = --state.typed_count;
    --state.line_count;
    begin_object_undo(id_delete_text_character);
    // The removal runs first and its result is what gets recorded: 0 for a character without
    // contours, fewer than were made if some shapes have gone since.
    record_delete(remove_typed_nodes(p, state.made[at]));
    state.at.x -= state.advance_x[at];
    state.at.y -= state.advance_y[at];
    p->modified = 1;
    update_selection_mark(p);
}

// Only x comes from line_start; y continues from the current point, so each Return moves one
// height down. Zeroing the counts also frees all 80 slots.
void new_text_line(picture* p) {
    if (!p || state.editing != p) return;
    hide_text_caret();
    state.at.x = state.line_start.x;
    state.at.y += state.height;
    state.typed_count = state.line_count = 0;
}

bool type_text_character(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("type_text_character", type_text_character);
        register_command(id_type_text_character, type_text_character, 2);
        return true;
    case op_parse:
        return parse_sized_block(s, handler_cursor(arg), id_type_text_character, most_blob_bytes);
    case op_print:
    case op_play:
    case op_describe: {
        std::vector<uint8_t> data;
        if (!read_sized_block(s, h, most_blob_bytes, &data)) return false;
        // Describe has no parameters to offer, but the block is read first, so an unreadable
        // record still fails.
        if (op == op_describe) return true;
        if (op == op_print) {
            print_sized_block("type_text_character", data);
            return true;
        }
        picture* p = current_picture;
        if (!p) return false;
        record_sized_block(id_type_text_character, data);
        list_node* list = &p->node.children;
        const int before = count_nodes(list);
        if (!read_shape_tree(data.data(), data.size(), list, nullptr)) {
            message_alert(549);
            return false;
        }
        // An empty tree adds nothing, and the list's last link would then be an older shape or the
        // list head, so it must not be selected.
        if (count_nodes(list) == before) return true;
        cruiser* last = reinterpret_cast<cruiser*>(list->prev);
        p->modified = 1;
        set_current_cruiser(p, last);
        last->selected = 1;
        invalidate_shape(p, shape_of_link(list->prev));
        refresh_floater_controls(1);
        adjust_menus();
        return true;
    }
    default:
        return true;
    }
}

bool delete_text_character(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("delete_text_character", delete_text_character);
        register_command(id_delete_text_character, delete_text_character, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t n = 0;
        if (!read_short_arg(cursor, "n_shapes", &n, 1, 0) || !expect_end_of_line(cursor)) return false;
        emit_header(s, id_delete_text_character, 0, 10);
        session_put_bytes(s, &n, 2, bo_short);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // Taken before the read, which moves the session past the count.
        const uint32_t address = session_get_address(s);
        int16_t n = 0;
        if (session_get_bytes(s, &n, 2, bo_short)) return false;
        if (op == op_print) {
            char line[64];
            std::snprintf(line, sizeof line, "delete_text_character n_shapes %d\n", n);
            write_script_text_line(line);
            return true;
        }
        if (op == op_describe) return describe_param_int16(106, address, 0);
        picture* p = current_picture;
        // A negative count is refused; play back stops where the list runs out.
        if (!p || n < 0) return false;
        begin_object_undo(id_delete_text_character);
        // Works from the list's tail without consulting made. With a count of 3 and two shapes
        // left, both go, 3 is recorded and the result is false.
        const bool whole = remove_last_nodes(p, n);
        record_delete(n);
        p->modified = 1;
        update_selection_mark(p);
        return whole;
    }
    default:
        return true;
    }
}
