/*
 * Connects the frisket palette's controls, and the script commands for the same settings, to the
 * current picture. bind_frisket_palette enters the handlers in the binding tables under their
 * control numbers; a handler changes the picture, invalidates what looks different and refreshes
 * the controls. For the two modes, the set_ functions record a command and then call the select_
 * functions, which change state without recording. Playing a script goes through the set_
 * functions, so played modes are recorded again. The slider, the selection and the friskets
 * exchange the feather through one shared value.
 */
#include "selection/frisket_palette.h"

#include <cstdio>

#include "brush/kernels/kernel_selection.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/display/blitters.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_geometry.h"
#include "selection/frisket_list.h"
#include "selection/frisket_services.h"
#include "selection/frisket_walks.h"
#include "selection/frisket_widen.h"
#include "selection/mask_color.h"
#include "selection/mask_tracer.h"
#include "selection/selection_state.h"
#include "shape/text_typing.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"

namespace {

constexpr uint16_t id_clear_friskets = 27;
constexpr uint16_t id_frisket_draw_mode = 28;
constexpr uint16_t id_frisket_display_mode = 29;
constexpr uint16_t transparent_mask_id = 63;
constexpr uint16_t mask_color_id = 64;

constexpr int16_t draw_mode_group = 19;
constexpr int16_t display_mode_group = 20;
constexpr int16_t transparent_box = 12;
constexpr int16_t feather_slider = 21;
constexpr int16_t mask_swatch = 13;
constexpr int16_t group_button = 2, ungroup_button = 3, widen_button = 6, smooth_button = 7, clear_button = 8;
constexpr int16_t selection_paths_menu = 26;

constexpr uint16_t smooth_undo_code = 232;
constexpr int16_t feather_refused = 355;
constexpr int16_t colour_prompt = 187;

// The slider is bound to this variable's address, so code that moves the slider stores here first
// and then calls refresh_slider.
Fixed feather_value = 0;

// Display mode 1 shows the mask, and so does a floating selection in any mode.
bool mask_visible(const picture* p) { return p->frisket_display_mode == 1 || p->selection_floating; }

void invalidate_whole_window(picture* p) {
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    Rect r = p->port->portRect;
    InvalRect(&r);
    SetPort(saved);
}

void redraw_strip(picture* p) {
    if (p && p->port) draw_window_icon_strip(p->port);
}

// Writes a record of length 10 with the mode as its two-byte value, the layout mode_command checks
// when it reads one back. Modes outside 0 to 2 are not recorded.
void record_mode(uint16_t id, int16_t mode) {
    if (mode < 0 || mode > 2) return;
    record_header(id, 0, 10);
    const uint16_t v = uint16_t(mode);
    record_bytes(&v, 2, bo_short);
}

// The mask must be re-rendered from the friskets: reset, rendered, outlines invalidated.
void render_mask_again(picture* p) {
    fill_mask_rect(p, p->mask_bounds, false);
    p->mask_rendered = 0;
    invalidate_image_rect(p, &p->mask_bounds);
    rerender_frisket_mask();
}

}  // namespace

Fixed& frisket_feather_value() { return feather_value; }

// Records even with no current picture, since the mode is checked for range alone.
void set_frisket_draw_mode(int16_t mode) {
    record_mode(id_frisket_draw_mode, mode);
    select_frisket_draw_mode(mode);
}

// A mode out of range, or no picture, still refreshes the radio group, which puts the buttons back
// to the stored mode.
void select_frisket_draw_mode(int16_t mode) {
    picture* p = current_picture;
    if (p && mode >= 0 && mode <= 2) {
        // Any change of mode changes how the visible mask is drawn: the same mode twice draws
        // once.
        const bool redraw = p->frisket_draw_mode != mode && mask_visible(p);
        // The need for a redraw was worked out above because it compares against the old mode,
        // which is lost here.
        p->frisket_draw_mode = uint8_t(mode);
        select_brush_kernels();
        redraw_strip(p);
        if (redraw) invalidate_whole_window(p);
    }
    refresh_radio_group(draw_mode_group, true);
}

int16_t get_frisket_draw_mode() { return current_picture ? int16_t(current_picture->frisket_draw_mode % 3) : 0; }

void set_frisket_display_mode(int16_t mode) {
    record_mode(id_frisket_display_mode, mode);
    select_frisket_display_mode(mode);
}

// Choosing the mode already set changes nothing in the picture but still refreshes the buttons and
// menus.
void select_frisket_display_mode(int16_t mode) {
    picture* p = current_picture;
    if (p && mode >= 0 && mode <= 2 && p->frisket_display_mode != mode) {
        const int16_t previous = p->frisket_display_mode;
        p->frisket_display_mode = uint8_t(mode);
        // Mode 2 needs outlines. When the mask has been changed directly and not yet traced, they
        // are made now from the whole picture; the rectangle's order is top, left, bottom, right,
        // so height comes before width.
        if (mode == 2 && p->mask_changed && previous < 2 && !p->mask_traced) {
            clear_frisket_marks(p);
            trace_mask_outline(p, Rect{0, 0, p->height, p->width});
        }
        // Entering or leaving mode 1 affects the mask's display, so the whole window is
        // invalidated. Between modes 0 and 2 it is enough to invalidate the friskets of the list.
        if (previous == 1 || mode == 1) {
            invalidate_whole_window(p);
        } else if (p->frisket_list.next) {
            for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next)
                invalidate_frisket(as_frisket(n));
        }
        redraw_strip(p);
    }
    refresh_radio_group(display_mode_group, true);
    adjust_menus();
}

int16_t get_frisket_display_mode() {
    return current_picture ? int16_t(current_picture->frisket_display_mode % 3) : 0;
}

// Uses the select_ functions, so showing the paths after a list click adds no mode commands to a
// recording.
void show_frisket_paths() {
    select_frisket_display_mode(2);
    select_frisket_draw_mode(2);
    adjust_menus();
}

// Any nonzero value is stored and recorded as 1. The setting is recorded without a picture too,
// but the window is invalidated only in display mode 1.
void set_transparent_mask(int16_t value) {
    picture* p = current_picture;
    const uint8_t on = value ? 1 : 0;
    if (p) {
        p->transparent_mask = on;
        if (p->frisket_display_mode == 1) invalidate_whole_window(p);
    }
    record_setting_short(transparent_mask_id, on);
}

void set_mask_color(uint32_t rgb) {
    store_mask_color(rgb);
    refresh_rect_program_object(mask_swatch, true);
    if (picture* p = current_picture; p && p->frisket_display_mode == 1) invalidate_whole_window(p);
    // Records the colour as read back from the store, not the argument.
    record_setting_long(mask_color_id, mask_color());
}

// Cancelling returns false and leaves the colour alone.
bool choose_mask_color() {
    Str255 prompt;
    GetIndString(prompt, 1, colour_prompt);
    const uint32_t c = mask_color();
    // Multiplying by 257 spreads 8 bits over 16, and dividing by 257 brings them back: 128 becomes
    // 32896 and then 128 again, and 255 becomes 65535.
    const RGBColor in{uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t((c & 0xFF) * 257)};
    RGBColor out{};
    if (!GetColor(Point{-1, -1}, prompt, &in, &out)) return false;
    set_mask_color(uint32_t(out.red / 257) << 16 | uint32_t(out.green / 257) << 8 | uint32_t(out.blue / 257));
    return true;
}

// The swatch's pixels, past the quick picture's header.
void fill_with_mask_color(Handle pixels, const Rect* rect) { quick_pic_fill_rect(pixels, rect, mask_color()); }

// Has two meanings. If the mask was changed directly, the mask is wiped, its flags are cleared and
// the traced outlines are removed; otherwise the selected friskets are deleted. Both ways mark the
// picture as modified and reset text typing.
void clear_friskets_action() {
    picture* p = current_picture;
    if (!p) return;
    if (p->mask_changed) {
        fill_mask_rect(p, p->mask_bounds, true);
        p->mask_changed = 0;
        p->mask_rendered = 0;
        remove_traced_outlines(p);
        refresh_frisket_buttons(true);
        invalidate_whole_window(p);
    } else {
        delete_selected_friskets();
    }
    p->modified = 1;
    reset_text_typing();
}

void clear_friskets_button() {
    picture* p = current_picture;
    if (p) {
        clear_friskets_action();
        record_command(id_clear_friskets);
        // The modes return to 0 only when no frisket is left selected, and without being recorded.
        if (!picture_has_selected_frisket(p)) {
            select_frisket_draw_mode(0);
            select_frisket_display_mode(0);
        }
    }
    refresh_frisket_buttons(true);
    adjust_menus();
}

// Gives the slider's value to the selected friskets and renders the mask again. With a directly
// changed mask the feather is refused: an alert appears and the slider goes back to 0. Recording
// waits for feather_released, so dragging does not add a record at each step.
void set_feather_from_slider() {
    refresh_slider(feather_slider, true);
    picture* p = current_picture;
    if (!p) return;
    if (p->mask_changed) {
        message_alert(feather_refused);
        feather_value = 0;
        refresh_slider(feather_slider, true);
        return;
    }
    const Fixed value = feather_value;
    for_selected_friskets(&p->frisket_list, [value](frisket* f) { f->feather = value; });
    rerender_frisket_mask();
}

namespace {

// Once the slider is let go, the feather it gave is recorded with the selection so that a
// replay has it too.
void feather_released() {
    picture* p = current_picture;
    if (p && !p->mask_changed && picture_has_selected_frisket(p)) record_current_frisket_selection(1);
}

}  // namespace

void widen_friskets_action() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    // A false result stops here, before the mask is touched or anything is recorded.
    if (!widen_frisket_command()) return;
    render_mask_again(p);
    record_current_frisket_selection(1);
    // Puts the arrow cursor back once the work is done.
    InitCursor();
    refresh_frisket_buttons(true);
    refresh_frisket_list_palette();
}

void smooth_friskets_action() {
    picture* p = current_picture;
    if (!p || !picture_has_selected_frisket(p)) return;
    // Begun after the check for a selection, so no undo step is made when there is nothing to
    // smooth, and before the points change.
    begin_frisket_undo(p, smooth_undo_code);
    smooth_selected_friskets();
}

// Enables the buttons and menu items that the selection allows. Callers pass false for with_list
// when they redraw the rows themselves, as frisket_list_mouse_down does.
void refresh_frisket_buttons(bool with_list) {
    picture* p = current_picture;
    if (p && picture_has_selected_frisket(p)) {
        for (int16_t b : {group_button, widen_button, smooth_button, clear_button}) enable_push_button(b, true);
        // Ungrouping needs a selected group, or a selected frisket inside one.
        bool group = false;
        // The callback returns false at the first selected group to end the walk, and reports it
        // through the void pointer.
        walk_all_friskets(
            p,
            [](frisket* f, int16_t, int16_t, void* c) {
                if (!f->is_group || !(f->flags & frisket_selected)) return true;
                *static_cast<bool*>(c) = true;
                return false;
            },
            1, &group);
        group ? enable_push_button(ungroup_button, true) : disable_push_button(ungroup_button, true);
        // The selection paths menu: Convert to Shape, and Stroke Selection with a selection.
        if (MenuHandle m = GetMHandle(selection_paths_menu)) {
            EnableItem(m, 3);
            if (picture_has_frisket_selection(p) || p->node.selected) EnableItem(m, 5);
            else DisableItem(m, 5);
        }
    } else {
        for (int16_t b : {group_button, ungroup_button, widen_button, smooth_button}) disable_push_button(b, true);
        // Clear stays available without a selection when the mask was changed directly, because
        // clear_friskets_action then wipes the mask.
        p && p->mask_changed ? enable_push_button(clear_button, true) : disable_push_button(clear_button, true);
        if (MenuHandle m = GetMHandle(selection_paths_menu)) DisableItem(m, 3);
    }
    if (with_list) refresh_frisket_list_palette();
}

void refresh_frisket_buttons_and_list() { refresh_frisket_buttons(true); }

// Takes the feather of the first selected frisket that is not a group. With none, the value
// becomes 0 but the slider is not redrawn here; refresh_frisket_palette redraws it itself right
// after this call.
void feather_slider_from_selection() {
    feather_value = 0;
    frisket* found = nullptr;
    walk_frisket_list(
        current_picture,
        [](frisket* f, int16_t, int16_t, void* c) {
            if (f->is_group || !(f->flags & frisket_selected)) return true;
            *static_cast<frisket**>(c) = f;
            return false;
        },
        1, &found);
    if (!found) return;
    feather_value = found->feather;
    refresh_slider(feather_slider, true);
}

void show_feather_on_slider(Fixed feather) {
    // An equal value returns early, which saves a redraw of the slider.
    if (feather_value == feather) return;
    feather_value = feather;
    refresh_slider(feather_slider, true);
}

// Brings all the palette's controls in line with the current picture. The feather must be read
// from the selection before the slider is refreshed, since the slider shows the stored value.
void refresh_frisket_palette() {
    refresh_frisket_buttons(true);
    feather_slider_from_selection();
    refresh_slider(feather_slider, true);
    refresh_radio_group(draw_mode_group, true);
    refresh_radio_group(display_mode_group, true);
    set_check_box(transparent_box, current_picture ? current_picture->transparent_mask : 0, true);
    select_brush_kernels();
}

namespace {

void transparent_toggled(int16_t, uint8_t state) { set_transparent_mask(state); }
bool swatch_click(palette_object*, EventRecord*) {
    choose_mask_color();
    return true;
}
void bind_feather(dialog_slider* s) { s->bound = &feather_value; }
template <void (*F)()>
void act() {
    F();
}

}  // namespace

void bind_frisket_palette() {
    palette_binding_tables& t = binding_tables();
    t.group_change[draw_mode_group] = set_frisket_draw_mode;
    t.group_value[draw_mode_group] = get_frisket_draw_mode;
    t.group_change[display_mode_group] = set_frisket_display_mode;
    t.group_value[display_mode_group] = get_frisket_display_mode;
    t.check_box_toggle[transparent_box] = transparent_toggled;
    t.rect_program_draw[mask_swatch] = fill_with_mask_color;
    t.rect_program_click[mask_swatch] = swatch_click;
    t.slider_bind[feather_slider] = bind_feather;
    // The slider has two handlers: the change handler applies the feather, the release handler
    // records it.
    t.slider_change[feather_slider] = set_feather_from_slider;
    t.slider_release[feather_slider] = feather_released;
    t.push_button_action[group_button] = group_selected_friskets;
    t.push_button_action[ungroup_button] = ungroup_selected_frisket_group;
    t.push_button_action[widen_button] = widen_friskets_action;
    t.push_button_action[smooth_button] = smooth_friskets_action;
    t.push_button_action[clear_button] = clear_friskets_button;
    bind_frisket_list();
}

// ---- script commands ----

namespace {

// The shared body of the two mode commands, which differ in keyword, record number, setter and
// label. Parsing turns a line into a record, printing turns the record back into a line, and
// playing passes the value to the setter.
bool mode_command(int16_t op, script_session* s, script_record_header* h, void* arg, const char* keyword,
                  uint16_t id, script_handler self, void (*set)(int16_t), int16_t label) {
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, requires_none);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t mode = 0;
        // A mode outside 0 to 2, or anything left on the line, fails the parse before the record
        // is started.
        if (!read_short_arg(c, nullptr, &mode, 0, 2) || !expect_end_of_line(c)) return false;
        emit_header(s, id, 0, 10);
        const uint16_t v = uint16_t(mode);
        session_put_bytes(s, &v, 2, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        uint16_t v = 0;
        // The length must be the 10 written by record_mode and by the parse case. A nonzero result
        // from session_get_bytes counts as failure.
        if (h->length != 10 || session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            char line[64];
            std::snprintf(line, sizeof line, "%s %d\n", keyword, int(v));
            write_script_text_line(line);
        } else if (v <= 2) {
            set(int16_t(v));  // played modes are recorded again
        }
        return true;
    }
    case op_describe:
        // The value is described at its address first; the two bytes are then read with no
        // destination, and a failed read fails the command.
        return describe_param_int16(label, session_get_address(s), 0) && session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

}  // namespace

bool frisket_draw_mode_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return mode_command(op, s, h, arg, "frisket_draw_mode", id_frisket_draw_mode, frisket_draw_mode_command,
                        set_frisket_draw_mode, 114);
}

bool frisket_display_mode_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return mode_command(op, s, h, arg, "frisket_display_mode", id_frisket_display_mode,
                        frisket_display_mode_command, set_frisket_display_mode, 129);
}

// Playing calls the action and records it again, but leaves the draw and display modes alone,
// unlike clear_friskets_button.
bool clear_friskets_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "clear_friskets", id_clear_friskets, requires_picture | requires_plain_selection,
                        clear_friskets_command, "clear_friskets\n", [] {
                            clear_friskets_action();
                            record_command(id_clear_friskets);
                        });
}

bool transparent_mask_setting(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("transparent_mask", transparent_mask_setting);
        register_setting(transparent_mask_id, transparent_mask_setting, 0);
        return true;
    case op_parse:
        return read_checkbox_param(s, handler_cursor(arg), transparent_mask_id);
    case op_print:
    case op_play: {
        uint16_t v = 0;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            write_checkbox_text_line("transparent_mask", v ? 1 : 0);
            return true;
        }
        set_transparent_mask(v ? 1 : 0);
        // set_transparent_mask does not touch the check box, so a played setting has to update it
        // here.
        set_check_box(transparent_box, v ? 1 : 0, true);
        return true;
    }
    case op_describe:
        return describe_param_check16(132, session_get_address(s)) && session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

// The colour travels as one four-byte value with red in bits 16 to 23, green in 8 to 15 and blue
// in 0 to 7. Red 255, green 128, blue 0 is stored as 0xFF8000 and printed back as the same three
// numbers.
bool mask_color_setting(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("mask_color", mask_color_setting);
        register_setting(mask_color_id, mask_color_setting, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t r = 0, g = 0, b = 0;
        if (!read_short_arg(c, "red", &r, 0, 255) || !read_short_arg(c, "green", &g, 0, 255) ||
            !read_short_arg(c, "blue", &b, 0, 255) || !expect_end_of_line(c))
            return false;
        emit_setting_long(s, mask_color_id, uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        return true;
    }
    case op_print:
    case op_play: {
        uint32_t v = 0;
        if (session_get_bytes(s, &v, 4, bo_long)) return false;
        // Clearing the top byte keeps the red printed below within 0 to 255, since it is taken as
        // v >> 16 without a mask of its own.
        v &= 0x00FFFFFFu;
        if (op == op_print) {
            char line[80];
            std::snprintf(line, sizeof line, "mask_color red %d green %d blue %d\n", int(v >> 16), int((v >> 8) & 0xFF),
                          int(v & 0xFF));
            write_script_text_line(line);
            return true;
        }
        set_mask_color(v);
        return true;
    }
    case op_describe:
        return describe_param_color(133, session_get_address(s)) && session_get_bytes(s, nullptr, 4, bo_long) == 0;
    default:
        return true;
    }
}
