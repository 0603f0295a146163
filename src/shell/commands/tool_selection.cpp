#include "shell/commands/tool_selection.h"

#include "shape/text_typing.h"

#include "floater/floater_services.h"
#include "shape/shape_hit_test.h"

#include "palette/palette_table.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_tool.h"
#include "picture/tiles/picture.h"
#include "platform/events/events.h"
#include "shell/windows/current_document.h"
#include "shell/windows/window_objects.h"
#include "shell/windows/view_tools.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/document_scroll.h"
#include "selection/selection_state.h"
#include "palette/runtime/palette_refresh.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/stroke_playback.h"
#include "shell/commands/menu_enabling.h"

namespace {

tool_selection_state state;

tool_variant_slot* slot_of(int16_t tool) {
    for (auto& s : state.slots)
        if (s.tool == tool) return &s;
    return nullptr;
}

// The variant setter shared by the six tools.
void set_variant(int16_t tool, int16_t k) {
    tool_variant_slot* s = slot_of(tool);
    if (!s || k == s->variant || k < 0 || k >= s->count) return;
    record_sub_tool(tool, k);
    if (k == 0) {
        if (s->default_saved) {
            Handle old_icon;
            int16_t old_value;
            swap_radio_button_icon(tool_radio_group, s->button, s->default_icon, s->default_value,
                                   &old_icon, &old_value);
        }
    } else {
        Handle icon;
        int16_t value;
        get_radio_button_icon(s->icon_group, k, &icon, &value);
        Handle old_icon;
        int16_t old_value;
        swap_radio_button_icon(tool_radio_group, s->button, icon, value, &old_icon, &old_value);
        if (s->variant == 0) {
            s->default_icon = old_icon;
            s->default_value = old_value;
            s->default_saved = true;
        }
    }
    s->variant = k;
}

int16_t variant_of(int16_t tool) {
    const tool_variant_slot* s = slot_of(tool);
    return s ? s->variant : 0;
}

}  // namespace

tool_selection_state& tool_selection() { return state; }
void reset_tool_selection() { state = tool_selection_state{}; }

int16_t current_tool() { return state.current_tool; }

bool is_shape_tool(int16_t tool) { return tool == 9 || tool == 10 || tool == 13 || tool == 14; }

int16_t tool_variant_count(int16_t tool) {
    if (tool < 1 || tool > tool_count) return 0;
    const tool_variant_slot* s = slot_of(tool);
    return s ? s->count : 1;
}

namespace {

bool shows_shapes(int16_t tool) { return is_shape_tool(tool) || tool == 12; }

// Handles appear with the shape tools and the text tool and vanish with the others.
void switch_shape_display(int16_t from, int16_t to) {
    picture* p = current_picture;
    if (!p || shows_shapes(from) == shows_shapes(to)) return;
    if (shows_shapes(to)) {
        bool is_rect = false, floating = false;
        if (get_selection_kind(p, &is_rect, &floating) && is_rect && !floating) deselect_picture(p);
        invalidate_all_shapes(p);
        update_floater_selection();
    } else {
        invalidate_all_shapes(p);
    }
}

}  // namespace

void set_current_tool(int16_t n) {
    if (n != state.current_tool && state.current_tool == tool_brush) clear_stroke_playback_marker();
    if (n != state.current_tool && state.current_tool == tool_text) end_text_entry();
    switch_shape_display(state.current_tool, n);
    if (n != state.current_tool) record_new_tool(n);
    const bool was_frisket_tool = state.current_tool == tool_layer && variant_of(tool_layer) == 1;
    const bool is_frisket_tool = n == tool_layer && variant_of(tool_layer) == 1;
    if (was_frisket_tool && !is_frisket_tool) frisket_tool_left();
    state.current_tool = n;
    if (is_frisket_tool && !was_frisket_tool) frisket_tool_chosen();
    if (was_frisket_tool != is_frisket_tool) refresh_frisket_buttons_and_list();
    adjust_menus();
}

// The tool palette shows the choice when it is there; the tool is chosen either way, so that
// letters and scripts choose tools before any palette is built.
void select_tool(int16_t n) {
    if (palette_record* tools = palette_table_entry(tool_palette_entry)) set_palette_state(tools, n, false);
    set_current_tool(n);
}

int16_t current_tool_index() { return int16_t(state.current_tool - 1); }

void set_sub_tool(int16_t k) {
    tool_variant_slot* s = slot_of(state.current_tool);
    if (!s) return;
    const bool frisket_tool = s->tool == tool_layer && variant_of(tool_layer) == 1;
    if (s->tool == tool_layer && frisket_tool && k != 1) frisket_tool_left();
    set_variant(s->tool, k);
    refresh_radio_group(s->icon_group, false);
    if (s->tool == tool_layer) {
        if (!frisket_tool && k == 1) frisket_tool_chosen();
        adjust_menus();
        refresh_frisket_buttons_and_list();
    }
}

int16_t get_sub_tool() { return variant_of(state.current_tool); }

void set_tool14_variant(int16_t k) { set_variant(14, k); }
void set_tool6_variant(int16_t k) { set_variant(6, k); }
void set_tool11_variant(int16_t k) { set_variant(11, k); }
void set_tool7_variant(int16_t k) { set_variant(7, k); }
void set_tool10_variant(int16_t k) { set_variant(10, k); }
void set_tool9_variant(int16_t k) { set_variant(9, k); }
int16_t tool14_variant() { return variant_of(14); }
int16_t tool6_variant() { return variant_of(6); }
int16_t tool11_variant() { return variant_of(11); }
int16_t tool7_variant() { return variant_of(7); }
int16_t tool10_variant() { return variant_of(10); }
int16_t tool9_variant() { return variant_of(9); }

void tool_button_pressed(int16_t i) {
    set_palette_state(palette_table_entry(tool_palette_entry), int16_t(i + 1), false);
    set_current_tool(int16_t(i + 1));
}

void tool_button_held(int16_t i) {
    palette_record* tools = palette_table_entry(tool_palette_entry);
    if (tools && tools->current_state != i + 1) set_palette_state(tools, int16_t(i + 1), false);
}

void tool_button_double_clicked(int16_t i) {
    picture* p = current_picture;
    auto show_in_state = [](int entry, int16_t n, int16_t group) {
        palette_record* palette = palette_table_entry(entry);
        if (!palette || !palette->window) return;
        if (window_object* o = get_window_object(palette->window); o && !o->shown && o->methods.toggle)
            o->methods.toggle(o);
        set_palette_state(palette, n, false);
        refresh_radio_group(group, false);
    };
    switch (i) {
        case 0:
            if (!p) return;
            if (p->zoom != 0) set_document_zoom(0, nullptr);
            center_view_on_picture();
            break;
        case 1:
            if (!p) return;
            fit_to_screen();
            center_view_on_picture();
            break;
        case 2:
            if (p && remove_view_rotation(p)) refresh_text_object(50, false);
            break;
        case 3:
            if (palette_record* brushes = palette_table_entry(2); brushes && brushes->window)
                if (window_object* o = get_window_object(brushes->window); o && o->methods.toggle) o->methods.toggle(o);
            break;
        case 4:
            show_in_state(3, 1, 3);
            break;
        case 5:
            if (!p) return;
            if (get_selection_kind(p, nullptr, nullptr))
                deselect_picture(p);
            else
                commit_marquee_selection();
            break;
        case 6:
            show_in_state(6, tool7_variant() == 1 ? 1 : 2, 18);
            break;
        case 8:
        case 9:
            show_in_state(6, 2, 18);
            break;
        case 10:
        case 11:
            SysBeep(3);
            break;
        default:  // 7: the paint bucket's options belong to the colour area, not built yet
            break;
    }
}

void record_new_tool(int16_t n) {
    record_header(id_new_tool, 0, 10);
    record_bytes(&n, 2, bo_short);
}

void record_new_tool_to_session(script_session* session, int16_t n) {
    emit_header(session, id_new_tool, 0, 10);
    session_put_bytes(session, &n, 2, bo_short);
}

void record_sub_tool(int16_t tool, int16_t k) {
    record_header(id_sub_tool, 0, 12);
    int16_t fields[2] = {tool, k};
    record_bytes(fields, 4, bo_short);
}
