/*
 * Every handler here is one switch on op: registering ties the keyword and id to the function,
 * parsing turns a text line into a record, printing turns the record back into text, and playing
 * carries it out on current_picture. The steps of one command share only the bytes of its record,
 * so parse, print, play and describe must agree on field order and width. Fields are read one
 * after another from the session, which makes the order of reads part of the format. Commands
 * without fields leave parsing and printing to bare_script_command. Playing with no current
 * picture counts as success; false from a play comes from a failed read.
 */
#include "selection/selection_script.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/floater_adjuster.h"
#include "selection/floater_image_forms.h"
#include "selection/floating.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "picture/display/view_geometry.h"
#include "ui/stand_in_log.h"
#include "ui/current_document.h"

namespace {

enum : uint16_t {
    id_rectangle_selection = id_rectangle_selection_command,
    id_deselect = id_deselect_command,
    delete_command = 49,
    move_command = 32,
};

constexpr uint16_t needs_picture = requires_picture;
// Commands that act on a floater use this mask. float_selection and rectangle_selection ask only
// for a picture, since they create the selection themselves.
constexpr uint16_t needs_floating = requires_picture | requires_floating_selection;
constexpr uint16_t needs_selection = requires_picture | requires_selection;

// This order is also the order of the four shorts in a record and of the members in Rect, so
// parse_rect and get_rect can both work by position.
const char* const rect_names[4] = {"top", "left", "bottom", "right"};

// The four named numbers must come in the order of rect_names. A failure may leave v partly
// filled, so callers write nothing to the session until the whole line has been read.
bool parse_rect(char** c, int16_t v[4]) {
    for (int i = 0; i < 4; ++i)
        if (!read_short_arg(c, rect_names[i], &v[i], -32767, 32767)) return false;
    return true;
}

// The caller's rectangle is left untouched when the read fails.
bool get_rect(script_session* s, Rect* r) {
    int16_t v[4];
    // A nonzero result from session_get_bytes means failure, the opposite sense to the bool
    // helpers used beside it.
    if (session_get_bytes(s, v, sizeof v, bo_short)) return false;
    *r = Rect{v[0], v[1], v[2], v[3]};
    return true;
}

// Parameters 82 to 85 name top, left, bottom and right. Each value is described at the session's
// present address, and only then does the two-byte read without a destination step past it; the
// other way round, every label would sit on the next field's value.
bool describe_rect(script_session* s) {
    for (int i = 0; i < 4; ++i) {
        if (!describe_param_int16(int16_t(82 + i), session_get_address(s), 0)) return false;
        if (session_get_bytes(s, nullptr, 2, bo_short)) return false;
    }
    return true;
}

// The tail follows the last number directly, so it has to bring its own leading blank: a tail of "
// option" gives "... right 40 option".
void print_rect_line(const char* keyword, const Rect& r, const char* tail) {
    char line[200];
    std::snprintf(line, sizeof line, "%s top %d left %d bottom %d right %d%s\n", keyword, r.top, r.left, r.bottom,
                  r.right, tail);
    write_script_text_line(line);
}

// Without a playback record, or with its mapping off, the rectangle keeps the coordinates it was
// recorded with.
void map_played_rect(void* arg, Rect* r) {
    playback_record* pr = handler_playback(arg);
    if (pr && pr->map) map_rect(pr, r);
}

std::vector<cruiser*> selected_items() { return selected_floaters(current_picture); }

// Moves the selected items as one undo step and repaints where they were and where they are now.
// The old area must be taken before the move and the new one after it, because both are worked out
// from the items' present position.
void play_float_move(int16_t dh, int16_t dv) {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return;
    const std::vector<cruiser*> items = selected_items();
    if (items.empty()) return;
    Rect old_area = selected_items_window_area(p);
    move_selected_floaters(p, dh, dv, false);
    // When no undo step can be begun the move still stands; it is just not logged. An offset per
    // item is all the log needs, as no pixels change.
    if (begin_object_undo(move_command))
        for (cruiser* c : items) undo_log_object_offset(c, dh, dv);
    // An item inside a group can move without the rest of the group, which leaves the group's
    // bounds out of date, so they are worked out again from the top. An item that is its own
    // top-level ancestor needs nothing.
    for (cruiser* c : items)
        if (cruiser* g = top_level_ancestor(p, c); g && g != c) update_group_bounds(g);
    Rect new_area = selected_items_window_area(p);
    if (p->port) {
        GrafPtr saved;
        GetPort(&saved);
        // InvalRect works on the current port, so the picture's port is made current for the two
        // calls and the caller's port is put back afterwards.
        SetPort(p->port);
        InvalRect(&old_area);
        InvalRect(&new_area);
        SetPort(saved);
    }
    refresh_floater_controls(0);
    p->modified = 1;
    adjust_menus();
    // The move is recorded as an offset even when the record being played held a rectangle.
    record_float_move_delta(dh, dv);
}

}  // namespace

// A command without fields: only the line's end is read.
bool bare_script_command(int16_t op, script_session* s, void* arg, uint16_t id, const char* text) {
    // Callers handle registering and playing themselves and pass the rest here. The command is
    // emitted only once the line is known to hold nothing more. Other ops, describing among them,
    // succeed without doing anything, because there are no fields to show.
    switch (op) {
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command(s, id);
        return true;
    case op_print:
        write_script_text_line(text);
        return true;
    default:
        return true;
    }
}

bool push_rect_into_picture(const picture* p, Rect* r) {
    // A rectangle reaching past the bottom is shifted up by the excess: in a picture 100 high, top
    // 80 and bottom 130 become 50 and 100. If it is too tall to shift whole, the top stops at 0,
    // so 10 to 130 becomes 0 to 100.
    if (r->bottom > p->height) {
        r->top = int16_t(std::max<int32_t>(0, r->top - (r->bottom - p->height)));
        r->bottom = p->height;
    }
    if (r->right > p->width) {
        r->left = int16_t(std::max<int32_t>(0, r->left - (r->right - p->width)));
        r->right = p->width;
    }
    // Edges above or left of the picture are clamped and not shifted: top -20 and bottom 30 become
    // 0 and 30.
    r->top = std::max<int16_t>(r->top, 0);
    r->left = std::max<int16_t>(r->left, 0);
    // A rectangle wholly above the picture fails here: top -50 and bottom -10 become 0 and -10,
    // which is inverted.
    return r->bottom > r->top && r->right > r->left;
}

bool rectangle_selection(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("rectangle_selection", rectangle_selection);
        register_command(id_rectangle_selection, rectangle_selection, needs_picture);
        return true;
    case op_parse: {
        int16_t v[4];
        char** c = handler_cursor(arg);
        if (!parse_rect(c, v) || !expect_end_of_line(c)) return false;
        // The length counts an 8-byte header as well as the data, here 8 plus four shorts of 2
        // bytes.
        emit_header(s, id_rectangle_selection, 0, 16);
        session_put_bytes(s, v, sizeof v, bo_short);
        return true;
    }
    case op_print: {
        Rect r;
        if (!get_rect(s, &r)) return false;
        print_rect_line("rectangle_selection", r, "");
        return true;
    }
    case op_play: {
        Rect r;
        if (!get_rect(s, &r)) return false;
        picture* p = current_picture;
        if (!p) return true;
        // Mapping comes before the push, so that the clamping applies to the coordinates that will
        // really be used in this picture.
        map_played_rect(arg, &r);
        // An empty or inverted rectangle selects nothing.
        if (!push_rect_into_picture(p, &r)) return true;
        // The bounds must be set before the calls below: record_rectangle_selection and
        // update_selection_window_rect both read them. What gets recorded is therefore the mapped
        // and clamped rectangle, not the one in the played record.
        p->node.bounds = r;
        mark_selection_present();
        record_rectangle_selection();
        update_selection_window_rect(p);
        return true;
    }
    case op_describe:
        return describe_rect(s);
    default:
        return true;
    }
}

bool deselect_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("deselect", deselect_command);
        register_command(id_deselect, deselect_command, needs_selection);
        return true;
    case op_play:
        // deselect_picture records the command itself, so nothing is recorded here.
        if (current_picture) deselect_picture(current_picture);
        return true;
    default:
        return bare_script_command(op, s, arg, id_deselect, "deselect\n");
    }
}

bool float_selection(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("float_selection", float_selection);
        register_command(id_float_selection, float_selection, needs_picture);
        return true;
    case op_parse: {
        int16_t v[4];
        char** c = handler_cursor(arg);
        if (!parse_rect(c, v)) return false;
        uint8_t flags[2] = {0, 0};
        // The two optional words are accepted only in this order, "rectangular" before "option". A
        // word that is absent leaves its flag at 0; parse_error is asked after each match to tell
        // that from a real mistake in the line.
        flags[0] = match_keyword(c, "rectangular") ? 1 : 0;
        if (parse_error()) return false;
        flags[1] = match_keyword(c, "option") ? 1 : 0;
        if (parse_error() || !expect_end_of_line(c)) return false;
        emit_header(s, id_float_selection, 0, 18);
        // The flags go ahead of the rectangle in the record although they follow it in the text.
        // Print, play and describe read them in that order; 8 header bytes, 2 flags and 8 bytes of
        // rectangle make the length of 18.
        session_put_bytes(s, flags, 2, bo_raw);
        session_put_bytes(s, v, sizeof v, bo_short);
        return true;
    }
    case op_print: {
        uint8_t flags[2];
        Rect r;
        if (session_get_bytes(s, flags, 2, bo_raw) || !get_rect(s, &r)) return false;
        const char* tail = flags[0] ? (flags[1] ? " rectangular option" : " rectangular") : (flags[1] ? " option" : "");
        print_rect_line("float_selection", r, tail);
        return true;
    }
    case op_play: {
        uint8_t flags[2];
        Rect r;
        if (session_get_bytes(s, flags, 2, bo_raw) || !get_rect(s, &r)) return false;
        picture* p = current_picture;
        if (!p) return true;
        map_played_rect(arg, &r);
        const bool has_friskets = !list_is_empty(&p->frisket_list);
        // With nothing selected, a picture that has friskets is switched to display mode 2, the
        // mode in which get_selection_kind counts the friskets in the mask. A picture without
        // friskets takes the recorded rectangle as its selection instead. An existing selection is
        // used as it is and the recorded rectangle is ignored.
        if (!get_selection_kind(p, nullptr, nullptr)) {
            if (has_friskets) {
                p->frisket_display_mode = 2;
            } else {
                if (!push_rect_into_picture(p, &r)) return true;
                p->node.bounds = r;
                mark_selection_present();
            }
        }
        // The kind is asked again because the branch above may just have changed it. A selection
        // that already floats is left alone.
        bool is_rect = false, floating = false;
        get_selection_kind(p, &is_rect, &floating);
        if (floating) return true;
        // Without friskets the float is always rectangular. With friskets it is so only if a
        // rectangle is selected and the record carries the "rectangular" flag; otherwise the
        // friskets decide the shape.
        const bool rectangular = !has_friskets || (p->node.selected && flags[0]);
        // A float that could not be made ends the command quietly, before any state says that a
        // selection is floating.
        if (!float_selection_pixels(p, rectangular, flags[1] != 0)) return true;
        update_selection_window_rect(p);
        p->selection_floating = 1;
        if (!flags[1]) invalidate_image_rect(p, &p->node.bounds);
        return true;
    }
    case op_describe:
        // The two flag bytes lie side by side, so the second is described at the address plus one;
        // after that one read steps over both and leaves the session at the rectangle.
        if (!describe_param_check8(298, session_get_address(s)) ||
            !describe_param_check8(299, session_get_address(s) + 1) || session_get_bytes(s, nullptr, 2, bo_raw))
            return false;
        return describe_rect(s);
    default:
        return true;
    }
}

bool float_move(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    switch (op) {
    case op_register:
        // Both keywords share one command id, and the variant number tells the parser which text
        // form it has. A stored record has no variant, so the other ops go by its length: 12 bytes
        // is an offset of two shorts, and anything else is read as a rectangle.
        register_keyword_unique("float_move", float_move, 0);
        register_keyword_unique("float_move_delta", float_move, 1);
        register_command(id_float_move, float_move, needs_floating);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        if (variant) {
            int16_t v[2];
            if (!read_short_arg(c, "x", &v[0], -32767, 32767) || !read_short_arg(c, "y", &v[1], -32767, 32767) ||
                !expect_end_of_line(c))
                return false;
            emit_header(s, id_float_move, 0, 12);
            session_put_bytes(s, v, sizeof v, bo_short);
            return true;
        }
        int16_t v[4];
        if (!parse_rect(c, v) || !expect_end_of_line(c)) return false;
        emit_header(s, id_float_move, 0, 16);
        session_put_bytes(s, v, sizeof v, bo_short);
        return true;
    }
    case op_print: {
        if (h && h->length == 12) {
            int16_t v[2];
            if (session_get_bytes(s, v, sizeof v, bo_short)) return false;
            char line[96];
            std::snprintf(line, sizeof line, "float_move_delta x %d y %d\n", v[0], v[1]);
            write_script_text_line(line);
            return true;
        }
        Rect r;
        if (!get_rect(s, &r)) return false;
        print_rect_line("float_move", r, "");
        return true;
    }
    case op_play: {
        int16_t dh = 0, dv = 0;
        playback_record* pr = handler_playback(arg);
        if (h && h->length == 12) {
            int16_t v[2];
            if (session_get_bytes(s, v, sizeof v, bo_short)) return false;
            dh = v[0];
            dv = v[1];
            if (pr && pr->map) {
                map_delta_h(pr, &dh);
                map_delta_v(pr, &dv);
            }
        } else {
            Rect r;
            if (!get_rect(s, &r)) return false;
            if (!current_picture) return true;
            map_played_rect(arg, &r);
            // Only the rectangle's top-left corner matters: with the selection's left at 40 and a
            // played left of 55, dh is 15. Bottom and right are read but not used.
            dh = int16_t(r.left - current_picture->node.bounds.left);
            dv = int16_t(r.top - current_picture->node.bounds.top);
        }
        play_float_move(dh, dv);
        return true;
    }
    case op_describe:
        if (h && h->length == 12) {
            for (int i = 0; i < 2; ++i) {
                if (!describe_param_int16(int16_t(301 + i), session_get_address(s), 0)) return false;
                if (session_get_bytes(s, nullptr, 2, bo_short)) return false;
            }
            return true;
        }
        return describe_rect(s);
    default:
        return true;
    }
}

bool delete_floating_selection(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("delete_floating_selection", delete_floating_selection);
        register_command(id_delete_floating_selection, delete_floating_selection, needs_floating);
        return true;
    case op_play: {
        picture* p = current_picture;
        if (!p) return true;
        const std::vector<cruiser*> items = selected_items();
        // The areas are invalidated while the items are still in the picture; after the unlinking
        // they would no longer be there to measure.
        for (cruiser* c : items) invalidate_floater_area(p, c);
        // The result tells unlink_floater whether an undo step is open to receive the removed
        // items.
        const bool logged = begin_object_undo(delete_command);
        for (cruiser* c : items) unlink_floater(p, c, logged);
        // The current item was among those that may just have been unlinked, so the pointer and
        // every flag that implies a floating selection are cleared together, before the menus are
        // adjusted from them.
        p->current_cruiser = nullptr;
        p->selection_floating = 0;
        p->item_masking_on = 0;
        p->item_masking_sense = 0;
        p->node.selected = 0;
        p->modified = 1;
        adjust_menus();
        record_delete_floating_selection();
        return true;
    }
    default:
        return bare_script_command(op, s, arg, id_delete_floating_selection, "delete_floating_selection\n");
    }
}

bool drop_floating_selection(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("drop_floating_selection", drop_floating_selection);
        register_command(id_drop_floating_selection, drop_floating_selection, needs_floating);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        // Blanks are skipped first so that trailing ones are not taken for the start of the
        // optional word.
        skip_blanks(c);
        uint16_t masked = 0;
        if (!at_end_of_line(c)) {
            if (!expect_keyword(c, "masked")) return false;
            masked = 1;
        }
        if (!expect_end_of_line(c)) return false;
        emit_header(s, id_drop_floating_selection, 0, 10);
        // The flag travels as a whole 16-bit word, though print and play look at its low byte
        // alone.
        session_put_bytes(s, &masked, 2, bo_short);
        return true;
    }
    case op_print: {
        uint16_t masked = 0;
        if (session_get_bytes(s, &masked, 2, bo_short)) return false;
        write_script_text_line((masked & 0xFF) ? "drop_floating_selection masked\n" : "drop_floating_selection\n");
        return true;
    }
    case op_play: {
        uint16_t masked = 0;
        if (session_get_bytes(s, &masked, 2, bo_short)) return false;
        if (!current_picture) return true;
        drop_floating_pixels(current_picture, (masked & 0xFF) != 0);
        invalidate_image_rect(current_picture, &current_picture->node.bounds);
        return true;
    }
    case op_describe:
        return describe_param_check16(300, session_get_address(s)) && session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

bool floating_duplicate_selection(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("floating_duplicate_selection", floating_duplicate_selection);
        register_command(id_floating_duplicate_selection, floating_duplicate_selection, needs_floating);
        return true;
    case op_play:
        // Recording depends on the result: a duplicate that was not made leaves no command behind,
        // yet the script still goes on.
        if (current_picture && current_picture->current_cruiser &&
            duplicate_selected_in_place(current_picture) == duplicate_result::done)
            record_floating_duplicate_selection();
        return true;
    default:
        return bare_script_command(op, s, arg, id_floating_duplicate_selection, "floating_duplicate_selection\n");
    }
}

bool drop_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("drop_command", drop_command);
        register_command(id_drop_command, drop_command, needs_floating);
        return true;
    case op_play:
        do_drop_floaters();
        return true;
    default:
        return bare_script_command(op, s, arg, id_drop_command, "drop_command\n");
    }
}
