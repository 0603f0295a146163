/*
 * Turns a key press into one action by offering it to a chain of takers, the first of which to
 * claim it ends the search. handle_key_down asks the ring first, then the command+shift letters,
 * then text entry, then the maintenance keys, and leaves the rest to plain_key. That order
 * matters, because the same character can mean something to several of them: a "b" is text while
 * the text tool is editing and a tool choice otherwise. Most actions work on current_picture and
 * give up quietly when there is none. The maintenance switch and the last nudge are kept in one
 * file-wide state that reset_key_commands clears.
 */
#include "shell/commands/key_commands.h"

#include <algorithm>
#include <cstring>

#include "brush/kernels/kernel_selection.h"
#include "brush/variant/brush_variant.h"
#include "brush/wet_layer.h"
#include "platform/core/rects.h"
#include "colour/colour_set_commands.h"
#include "colour/gradation_editor.h"
#include "document/movie/frame_stack_player.h"
#include "effects/colour/adjust_colours.h"
#include "effects/texture/quick_warp.h"
#include "effects/texture/expression_editor.h"
#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "materials/library_mover.h"
#include "network/ring_session.h"
#include "network/ring_typing.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/palette_maintenance.h"
#include "palette/palette_table.h"
#include "picture/pixelops/resize_image_dialog.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "script/neighbours.h"
#include "script/records.h"
#include "script/stroke_playback.h"
#include "selection/floater_adjuster.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_hits.h"
#include "selection/mask_commands.h"
#include "selection/frisket_renderer.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "selection/selection_commands.h"
#include "selection/super_soften.h"
#include "shape/shape_attributes_dialog.h"
#include "picture/tiles/undo_object_log.h"
#include "shape/control_point_tool.h"
#include "shape/point_deletion.h"
#include "shape/point_selection.h"
#include "shape/shape_hit_test.h"
#include "shape/quick_curve.h"
#include "shape/text_typing.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/commands/painting_modes.h"
#include "shell/commands/tool_selection.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/delete_selection.h"
#include "shell/windows/document_redraw.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/document_actions.h"
#include "shell/windows/rectangle_dialog.h"

namespace {

// Escape flips maintenance_keys in here, and nudge() writes the nudge pair before the functions
// that move things read it back.
key_commands_state state;

constexpr int16_t ring_input_refused = 521;
constexpr uint8_t key_home = 1, key_enter = 3, key_end = 4, key_backspace = 8;
constexpr uint8_t key_page_up = 11, key_page_down = 12, key_return = 13;
constexpr uint8_t key_function = 16;
constexpr uint8_t key_escape = 27;
constexpr uint8_t key_left = 28, key_right = 29, key_up = 30, key_down = 31;
constexpr uint8_t key_delete = 127;
constexpr int16_t concentration_slider = 17;
constexpr int16_t floater_opacity_slider = 19;
constexpr uint16_t concentration_setting = 2;
constexpr uint16_t frisket_nudge_command = 240;
constexpr int16_t playback_radio_group = 8;
constexpr int16_t show_marquee_check_box = 14;
constexpr int16_t max_zoom = 8;
constexpr uint16_t typing_mask = keyDownMask | autoKeyMask;

// Only ASCII a to z change; digits, signs and accented characters come back as they were, so "="
// and "+" can share a switch with the letters.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Accepts a null picture, so callers can pass current_picture unchecked.
bool has_frame_stack(const picture* p) { return p && p->movie_frames; }

// The flag starts false and is read only after get_selection_kind has returned true, so a null
// picture or a missing selection gives false.
bool selection_floats(picture* p) {
    bool floating = false;
    return p && get_selection_kind(p, nullptr, &floating) && floating;
}

// The rectangle grown by `by` and kept inside the picture.
Rect grown_in_picture(const picture* p, Rect r, int16_t by) {
    // The sums are done in int and clamped before they are narrowed to 16 bits. In a picture 100
    // wide, left 1 and right 99 grown by 2 become max(-1, 0) = 0 and min(101, 100) = 100.
    r.top = int16_t(std::max(r.top - by, 0));
    r.left = int16_t(std::max(r.left - by, 0));
    r.bottom = int16_t(std::min<int32_t>(r.bottom + by, p->height));
    r.right = int16_t(std::min<int32_t>(r.right + by, p->width));
    return r;
}

// Command+shift E: the selection rectangle typed in.
void rectangle_key() { edit_selection_rectangle(); }

// The new value is worked out once and handed to both the setting and the check box, so the two
// can't be given different values.
void toggle_show_marquee() {
    uint8_t flag = floater_commands().show_selection_marquee ? 0 : 1;
    set_show_selection_marquee(show_marquee_check_box, flag);
    set_check_box(show_marquee_check_box, flag, true);
}

// Letters are folded to upper case first, so a command works whichever case the event carries.
// Keys without a case do nothing, but handle_key_down still counts them as used and they never
// reach the text tool or plain_key.
void command_shift_key(uint8_t ch) {
    picture* p = current_picture;
    switch (upper(char(ch))) {
    case '=':
    case '+':  // the same key with shift: "+" on most layouts
        // Zoom goes up one step at a time and stops at max_zoom: from 7 the key gives 8, and at 8
        // it does nothing.
        if (p && p->window && p->zoom < max_zoom) set_document_zoom(int16_t(p->zoom + 1), nullptr);
        break;
    case 'A': adjust_colors_dialog(0); break;
    case 'B': gradation_editor_dialog(); break;
    case 'C': clear_mask(0); break;
    case 'D': do_drop_floaters(); break;
    case 'E': rectangle_key(); break;
    case 'F': apply_quick_warp(0); break;
    case 'G':
        if (selection_has_group()) do_ungroup_floaters();
        break;
    case 'H': toggle_show_marquee(); break;
    case 'I': invert_mask(0); break;
    case 'J': continuous_stroke_mode = !continuous_stroke_mode; break;
    case 'K': add_color_to_set(); break;
    case 'L':
        library_mover_for_kind(9);
        break;
    case 'M': generate_mask_dialog(0); break;
    case 'P':
        if (has_frame_stack(p)) {
            // The playing flag is raised just for the length of this call, so an early exit added
            // between these lines would have to lower it too.
            frame_stack_player().playing = 1;
            play_frame_stack();
            frame_stack_player().playing = 0;
        }
        break;
    case 'R': resize_image_dialog(); break;
    case 'S': super_soften_command(false); break;
    case 'T':
        if (p) untangle_selected_friskets();
        break;
    case 'U': do_ungroup_floaters(); break;
    case 'V':
        // The menu's paste calls do_paste with the same three zeros, so this flag is what tells
        // the two apart. It must be cleared again afterwards, or the next ordinary paste would
        // also find it set.
        clipboard().paste_in_place = 1;
        do_paste(0, 0, 0);
        clipboard().paste_in_place = 0;
        break;
    case 'W': select_alternate_store_3(); break;
    case 'X': select_alternate_store_2(); break;
    case 'Z': select_alternate_store_1(); break;
    case 'Y':
        // The one letter here that depends on the maintenance switch; without it the key is
        // swallowed with no effect.
        if (state.maintenance_keys && p) draw_selected_frisket_points(&p->frisket_list);
        break;
    default:
        break;
    }
}

// Single-byte text: no character is the lead byte of a double-byte one.
bool is_lead_byte(uint8_t) { return false; }

bool ring_takes_typing() { return ring_typing().takes_typing != 0; }

// Typed text goes to the ring's message window while it takes typing, else to the text tool.
void type_characters(const uint8_t* chars, int count) {
    // The destination is read once, before the loop, so a batch of characters is never split
    // between the ring and the text tool.
    const bool to_ring = ring_takes_typing();
    for (int i = 0; i < count; ++i) {
        uint8_t c = chars[i];
        if (c == key_backspace || c == key_delete) {
            to_ring ? ring_delete_char() : delete_character(current_picture);
        } else if (c == key_enter || c == key_return) {
            to_ring ? ring_end_line() : new_text_line(current_picture);
        } else if (c >= key_left && c <= key_down) {
            // Arrow codes 28 to 31 are dropped here, as they would otherwise be entered as
            // characters.
            continue;
        } else if (is_lead_byte(c) && i + 1 < count) {
            uint8_t second = chars[++i];
            to_ring ? ring_type_char(c, second) : type_character(current_picture, second, c);
        } else {
            to_ring ? ring_type_char(c, 0) : type_character(current_picture, c, 0);
        }
    }
}

// The key and the key-down and auto-key events already queued behind it, up to the buffer.
void typed_text(uint8_t first) {
    // The first key takes one place, so at most 199 more are drawn from the queue. The loop tests
    // the count before it calls GetNextEvent, which removes the event it returns; the other way
    // round, a full buffer would lose a key. What doesn't fit stays queued for a later call.
    uint8_t buffer[typed_text_limit];
    int count = 0;
    buffer[count++] = first;
    EventRecord e{};
    while (count < typed_text_limit && GetNextEvent(typing_mask, &e)) buffer[count++] = uint8_t(e.message & charCodeMask);
    type_characters(buffer, count);
}

// The ring takes everything but function keys, enter included. The text tool leaves enter (3)
// alone, so that it still reaches enter_key and opens the options, while return (13) starts a new
// line in the text.
bool takes_typed_text(uint8_t ch) {
    if (ch == key_function) return false;
    if (ring_takes_typing()) return true;
    return ch != key_enter && current_tool() == tool_text && text_tool_editing(current_picture);
}

// The keys that work only while the maintenance keys are on; false for any other key.
bool maintenance_key(uint8_t ch) {
    // Case counts here, unlike in the command+shift letters: "A" packs the palettes, but "a"
    // returns false and goes on to choose a tool. A claimed key never reaches plain_key, even when
    // its action finds no picture to work on.
    switch (ch) {
    case ';': compile_palette_description(); return true;
    case 'A': pack_all_palettes(); return true;
    case 'C': stroke_pressure_store = !stroke_pressure_store; return true;
    case 'I': load_icons_file(); return true;
    case 'K': colour_palettes_to_colour_sets(); return true;
    case 'L': compile_file_list(); return true;
    case 'S':
    case 's':
    case 'W':
    case 'w':
        return true;  // options of the porting layer that this platform does not have
    case 'Y':
        if (current_picture) draw_selected_frisket_points(&current_picture->frisket_list);
        return true;
    default: return false;
    }
}

// F1 to F4 work as their menu keys.
void function_key(const EventRecord& e) {
    // The function keys share the character code 16, so the key code in the next byte has to tell
    // them apart. A message ending in 0x7A10 gives character 0x10 and key code 0x7A, which is F1.
    uint8_t code = uint8_t((e.message & keyCodeMask) >> 8);
    if (code == 0x7A || code == 0x78 || code == 0x63 || code == 0x76)
        do_menu_command(MenuKey(int16_t(key_function)), e.modifiers);
}

// Enter and return: the tool finishes, then the options of the selected item.
void enter_key(const EventRecord& e) {
    picture* p = current_picture;
    if (!p) return;
    // Finishing a path or a run of straight lines does not end the function. The selection is
    // examined afterwards, so the same press can finish the stroke and then open the options of
    // what is selected.
    if (current_tool() == 13) {
        close_current_path();
    } else if (current_tool() == tool_brush && straight_line_strokes() && stroke_playback().start_placed) {
        finish_straight_lines(&e);
    }
    if (selection_floats(p)) {
        cruiser* item = p->current_cruiser;
        // A floating selection without a current item stops here; it does not fall back to the
        // frisket options.
        if (!item) return;
        if (item->type == cruiser_picture || item->type == cruiser_group) {
            edit_floater_options(item);
        } else if (item->type == cruiser_shape) {
            shape_attributes_dialog(false);
        }
    } else if (picture_has_selected_frisket(p)) {
        frisket_options_dialog();
    }
}

void delete_key(uint16_t modifiers) {
    picture* p = current_picture;
    if (!p) return;
    const int16_t tool = current_tool();
    // While shapes are being edited the key belongs to their points, and the early return keeps
    // the picture's own selection from being deleted with them.
    if (is_shape_edit_mode(modifiers)) {
        delete_selected_control_points(1);
        return;
    }
    if (tool == 9 || tool == 13) {
        // With these two tools the path's last point is tried first; the selected points go only
        // when that call reports that it removed nothing.
        if (!delete_back_control_point()) delete_selected_control_points(1);
        return;
    }
    // No return here: has_deletable_selection is asked after the friskets are gone, so the general
    // deletion acts only on what remains. The delete command is recorded in that second step
    // alone.
    if (tool == tool_layer && tool7_variant() == 1) delete_selected_friskets();
    if (has_deletable_selection(p)) {
        delete_selection(p);
        record_command(id_delete);
    }
}

// Home, end, page up and page down: the shape editor, else the frame stack.
void paging_key(uint8_t ch, uint16_t modifiers) {
    picture* p = current_picture;
    if (!p) return;
    // plain_key sends only the four paging keys, so default stands for page down in both switches.
    // Page up moves back among the points of a shape but forward through a frame stack.
    if (is_shape_edit_mode(modifiers)) {
        switch (ch) {
        case key_home: select_first_point(); break;
        case key_end: select_last_point(); break;
        case key_page_up: select_previous_point(); break;
        default: select_next_point(); break;
        }
        return;
    }
    if (!has_frame_stack(p)) return;
    switch (ch) {
    case key_home: frame_stack_first_frame(); break;
    case key_end: frame_stack_last_frame(); break;
    case key_page_up: frame_stack_next_frame(1); break;
    default: frame_stack_previous_frame(); break;
    }
}

// Adding half (0x8000) before the shift rounds to the nearest whole number, with halves going up:
// 1.25 gives 1, 1.5 gives 2 and -1.5 gives -1.
int16_t rounded(Fixed v) { return int16_t((v + 0x8000) >> 16); }

void nudge_selected_items(picture* p) {
    // Floaters move by whole pixels, hence the rounding; friskets and shape points are given the
    // 16.16 step unrounded.
    if (!p->node.children.next) return;
    move_selected_floaters(p, rounded(state.nudge_h), rounded(state.nudge_v), true);
}

void nudge_selected_friskets(picture* p) {
    // The undo step is opened before anything changes. The mask is then filled afresh over the
    // whole picture, since the friskets are about to be rendered in a new place and their old
    // coverage must not stay behind.
    begin_frisket_undo(p, frisket_nudge_command);
    fill_mask_rect(p, Rect{0, 0, p->height, p->width}, false);
    // This has to come before the offset, while the friskets still have their old coordinates.
    if (current_tool() == tool_layer && tool7_variant() == 1) draw_frisket_handles();
    offset_selected_friskets(state.nudge_h, state.nudge_v);
    render_frisket(p, &p->frisket_list, &p->mask_bounds);
    // The mask has just been rendered from the moved friskets, so it is marked as up to date.
    p->mask_rendered = 1;
    p->mask_changed = 0;
    invalidate_image_rect(p, nullptr);
    record_current_frisket_selection(1);
    refresh_selection_readouts(0);
}

void nudge(uint8_t ch) {
    picture* p = current_picture;
    if (!p) return;
    // The step comes from the view's scale, so it varies with the zoom. With a scale of 1.0, the
    // up arrow stores 0 across and -0x10000 down, which rounds to -1 pixel.
    Fixed step = view_image_scale(p);
    if (ch == key_left || ch == key_up) step = -step;
    if (ch == key_left || ch == key_right) {
        state.nudge_h = step;
        state.nudge_v = 0;
    } else {
        state.nudge_h = 0;
        state.nudge_v = step;
    }
    if (is_shape_tool(current_tool())) {
        // The undo step is opened before the points move, so that it can hold their old positions.
        begin_object_undo(id_control_point_move);
        nudge_selected_points({state.nudge_h, state.nudge_v});
    }
    else if (selection_floats(p))
        nudge_selected_items(p);
    else if (picture_has_selected_frisket(p))
        nudge_selected_friskets(p);
}

void digit_key(int16_t digit) {
    // Digits 1 to 9 mean tenths and 0 means full, so 5 gives 0x8000 (0.5) and 0 gives 0x10000
    // (1.0). Tools other than the brush and the layer tool ignore the value.
    Fixed value = digit ? FixRatio(digit, 10) : 0x10000;
    if (current_tool() == tool_brush) {
        current_method().concentration = value;
        refresh_slider(concentration_slider, false);
        record_setting_long(concentration_setting, uint32_t(value));
    } else if (current_tool() == tool_layer) {
        floater_commands().floater_opacity = value;
        refresh_slider(floater_opacity_slider, false);
        apply_floating_opacity();
    }
}

// Key D: one more diffusion pass over the selection rectangle (the whole picture without a
// selection) as its own undo step, then that area drawn again.
void wet_layer_key() {
    picture* p = current_picture;
    if (!p) return;
    Rect r = p->node.bounds;
    if (EmptyRect(&r)) r = {0, 0, p->height, p->width};
    thaw_wet_rect(p, r);
    // The rectangle is passed by address, so the freeze and the redraw below use whatever this
    // call leaves in it. The pass has to run between the thaw and the freeze.
    diffuse_wet_layer(p, &r, 1, 0);
    freeze_wet_rect(p, r);
    redraw_document_rect(p, grown_in_picture(p, r, 2));
}

// The tool a letter chooses, or 0.
int16_t tool_of_letter(uint8_t ch) {
    // Lower case only, which leaves the capitals "D" and "X" free for plain_key's own commands.
    // Both "b" and "v" give tool 4; tool_letter then sets the stroke style that separates them.
    switch (ch) {
    case 'a': return 10;
    case 'b': return 4;
    case 'c': return 8;
    case 'd': return 5;
    case 'f': return 7;
    case 'l': return 13;
    case 'm': return 1;
    case 'o': return 11;
    case 'p': return 9;
    case 'r': return 6;
    case 't': return 12;
    case 'v': return 4;
    default: return 0;
    }
}

void tool_letter(uint8_t ch, int16_t tool) {
    select_tool(tool);
    refresh_radio_group(tool_radio_group, false);
    if (ch == 'b') {
        set_straight_line_strokes(false);
        refresh_radio_group(playback_radio_group, false);
    } else if (ch == 'v') {
        set_straight_line_strokes(true);
        clear_stroke_playback_marker();
        refresh_radio_group(playback_radio_group, false);
    }
}

void plain_key(const EventRecord& e, uint8_t ch) {
    switch (ch) {
    case key_home:
    case key_end:
    case key_page_up:
    case key_page_down:
        paging_key(ch, e.modifiers);
        return;
    case key_enter:
    case key_return:
        enter_key(e);
        return;
    case key_backspace:
    case key_delete:
        delete_key(e.modifiers);
        return;
    case key_function:
        function_key(e);
        return;
    case key_escape:
        // Reached only when no text is being typed, because typed_text takes escape like any other
        // character. The maintenance keys don't claim it, so it can switch them off again.
        state.maintenance_keys = !state.maintenance_keys;
        return;
    case key_left:
    case key_right:
    case key_up:
    case key_down:
        nudge(ch);
        return;
    case '!':
    case '@':
    case '#':
        if (current_picture) set_frisket_draw_mode(ch == '!' ? 0 : ch == '@' ? 1 : 2);
        return;
    case '$':
    case '%':
    case '^':
        if (current_picture) set_frisket_display_mode(ch == '$' ? 0 : ch == '%' ? 1 : 2);
        return;
    case '&':  // beside the mode keys: the selection into or out of the mask
        selection_into_mask();
        return;
    case '_':
        record_setting_short(delay_setting, 5);
        return;
    case 'D':
        wet_layer_key();
        return;
    case 'X':
        transform_dialog();
        return;
    case 'k':
        do_computed_image();
        return;
    default:
        break;
    }
    if (ch >= '0' && ch <= '9') {
        digit_key(int16_t(ch - '0'));
        return;
    }
    if (int16_t tool = tool_of_letter(ch)) tool_letter(ch, tool);
}

}  // namespace

key_commands_state& key_commands() { return state; }
void reset_key_commands() { state = key_commands_state{}; }

void handle_key_down(EventRecord* event) {
    if (!event) return;
    uint8_t ch = uint8_t(event->message & charCodeMask);
    // While the ring refuses input, typing into its message window is the only thing that still
    // works. Any other key brings up the alert, except space, which is ignored silently.
    if (!ring_allows_input()) {
        if (ch != key_function && ring_takes_typing())
            typed_text(ch);
        else if (ch != ' ')
            message_alert(ring_input_refused);
        return;
    }
    if ((event->modifiers & cmdKey) && (event->modifiers & shiftKey)) {
        command_shift_key(ch);
        return;
    }
    if (takes_typed_text(ch)) {
        typed_text(ch);
        return;
    }
    // With the switch on, capitals such as "K" are claimed here; keys maintenance_key does not
    // know, "D" among them, keep their plain meaning.
    if (state.maintenance_keys && maintenance_key(ch)) return;
    plain_key(*event, ch);
}
