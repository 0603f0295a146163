/*
 * Connects the palettes' controls to the program by filling one shared set of tables, indexed by
 * control kind and instance number, with procedure pointers. build_palette_tables empties the set,
 * then runs the small binders here together with those of other modules, each writing its own
 * entries. Once palettes exist, refresh_all_palettes goes the other way and makes the controls
 * show the program's current values. The palette window code reads the same tables when it draws
 * objects and passes on clicks.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/runtime/palette_tables.h"
#include "shape/average_points.h"
#include "shape/palette_colour.h"

#include "brush/commands/brush_sliders.h"
#include "brush/commands/method_controls.h"
#include "brush/library/brush_drawer.h"
#include "colour/colour_editing.h"
#include "colour/colour_set_window.h"
#include "colour/colour_variability.h"
#include "floater/floater_commands.h"
#include "floater/floater_list.h"
#include "floater/floater_palette.h"
#include "floater/floater_tree_commands.h"
#include "floater/trim_collapse.h"
#include "network/ring_windows.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_kinds.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_windows.h"
#include "materials/library_drawers.h"
#include "materials/paper_texture.h"
#include "palette/runtime/paper_drawer.h"
#include "palette/runtime/row_list_hosts.h"
#include "plugin/plugin_host.h"
#include "script/script_list_commands.h"
#include "script/script_list_window.h"
#include "selection/frisket_list.h"
#include "selection/frisket_palette.h"
#include "selection/path_drawer.h"
#include "selection/selection_state.h"
#include "script/script_palette_procedures.h"
#include "script/script_drawers.h"
#include "ui/tool_state.h"
#include "shell/windows/tool_readouts.h"
#include "shape/text_fonts.h"
#include "shape/quick_curve.h"

namespace {

palette_binding_tables tables;

// The state tabs: the group's choice shows the palette's state of that number + 1.
template <int Palette>
void show_tab(int16_t value) {
    // Choices count from 0 and states from 1, so choice 2 shows state 3. The palette number is a
    // template argument because a table entry is a bare function pointer with no room for context.
    if (palette_record* p = palette_table_entry(Palette)) set_palette_state(p, int16_t(value + 1), false);
}
// The inverse of show_tab: state 3 gives choice 2. A missing palette and state 0 both give 0, so
// the result is never negative.
template <int Palette>
int16_t tab_value() {
    palette_record* p = palette_table_entry(Palette);
    return p && p->current_state > 0 ? int16_t(p->current_state - 1) : 0;
}

// Five procedures serve the tool group: the choice made, the value read back, and the held and
// double-clicked buttons. The variant groups need just a setter and a getter.
void bind_tool_selection() {
    palette_binding_tables& t = tables;
    t.group_change[tool_radio_group] = tool_button_pressed;
    t.group_value[tool_radio_group] = current_tool_index;
    t.group_alternate[tool_radio_group] = tool_button_held;
    t.group_double_click[tool_radio_group] = tool_button_double_clicked;
    // The variant icon groups of the tools with variants.
    t.group_change[16] = set_tool14_variant;
    t.group_value[16] = tool14_variant;
    t.group_change[35] = set_tool6_variant;
    t.group_value[35] = tool6_variant;
    t.group_change[36] = set_tool11_variant;
    t.group_value[36] = tool11_variant;
    t.group_change[37] = set_tool7_variant;
    t.group_value[37] = tool7_variant;
    t.group_change[10] = set_tool10_variant;
    t.group_value[10] = tool10_variant;
    t.group_change[38] = set_tool9_variant;
    t.group_value[38] = tool9_variant;
}

void bind_state_tabs() {
    // Group 3's change is the colour palette's: its pages refill their pictures when shown.
    tables.group_value[3] = tab_value<3>;
    // Group and palette numbers are unrelated: group 5 switches palette 4, group 18 palette 6 and
    // group 32 palette 7. place_built_palette sets the same groups when a saved state is restored.
    tables.group_change[5] = show_tab<4>;
    tables.group_value[5] = tab_value<4>;
    tables.group_change[18] = show_tab<6>;
    tables.group_value[18] = tab_value<6>;
    tables.group_change[32] = show_tab<7>;
    tables.group_value[32] = tab_value<7>;
}

// The script controls' buttons by number, the scripts palette's list and push buttons.
void script_toggle(int16_t number, uint8_t on) {
    // One procedure serves the bound script buttons, so the number has to be looked up again here.
    // Each matching entry that has a handler is called, not just the first.
    int count = 0;
    const script_palette_procedure* all = script_palette_procedures(&count);
    for (int i = 0; i < count; ++i)
        if (all[i].kind == script_binding::two_state_button && all[i].number == number && all[i].button)
            all[i].button(on != 0);
}

void script_list_draw(palette_object*, const Rect*) { draw_script_list(); }

bool script_list_pane_click(palette_object*, EventRecord* e) {
    // The pane is synchronised before the click is passed on. Returning true marks the click as
    // used, so palette_hit_objects offers it to no other object.
    sync_script_list_pane();
    script_list_click(e->where, e->modifiers, e->when);
    return true;
}

// The bar's arrows step a row and the areas beside the thumb a page; the thumb is applied
// where it is let go.
void script_list_scroll_step(int16_t part) {
    // The argument is a step, not a part code: step -2 reads index 0 and gives 22, step 1 reads
    // index 3 and gives 21. Step 0 and steps beyond 2 either way are ignored.
    const int16_t parts[] = {22, 20, 0, 21, 23};  // by step -2 .. +2
    if (part >= -2 && part <= 2 && part != 0) script_list_scroll_click(parts[part + 2]);
}
// 129 is the Control Manager's part code for the thumb; the new value goes with it.
void script_list_thumb(int16_t value) { script_list_scroll_click(129, value); }

bool script_list_bar_click(palette_object* o, EventRecord* e) {
    return track_row_list_scroll_bar(o, e, script_list_scroll_step, script_list_thumb);
}

void bind_script_palettes() {
    int count = 0;
    const script_palette_procedure* all = script_palette_procedures(&count);
    for (int i = 0; i < count; ++i) {
        const script_palette_procedure& e = all[i];
        // The numbers come from the script table, so they are tested against the array lengths, 37
        // and 53, before use. Both limits must change with the arrays. A push button's command is
        // stored directly, while a toggle goes through script_toggle because it needs the number.
        if (e.kind == script_binding::two_state_button && e.number >= 0 && e.number < 37)
            tables.two_state_toggle[e.number] = script_toggle;
        else if (e.kind == script_binding::push_button && e.number >= 0 && e.number < 53)
            tables.push_button_action[e.number] = e.command;
    }
    tables.quickdraw_draw[3] = script_list_draw;
    tables.quickdraw_click[3] = script_list_pane_click;
    tables.scroll_bar_click[3] = script_list_bar_click;
    bind_script_drawers();
}

// The floater palette's push buttons.
template <stacking_move Move>
void stack() {
    // An action_proc takes no arguments, so each move gets its own instance of this function.
    do_stacking_move(Move);
}

void bind_floater_buttons() {
    action_proc* b = tables.push_button_action;
    b[13] = do_group_floaters;
    b[14] = do_ungroup_floaters;
    b[15] = do_drop_floaters;
    b[16] = do_drop_all_floaters;
    b[17] = do_trim;
    b[19] = do_collapse;
    b[20] = do_restore_frisket;
    // Each stacking move has two buttons whose numbers lie 16 apart: 28 and 44 both bring to the
    // front.
    b[28] = b[44] = stack<stacking_move::to_front>;
    b[29] = b[45] = stack<stacking_move::to_back>;
    b[30] = b[46] = stack<stacking_move::forward_one>;
    b[31] = b[47] = stack<stacking_move::backward_one>;
}

// The network windows: the token, typing and drawing buttons, the status and message panes.
void bind_network_windows() {
    for (int16_t n : {1, 2, 3}) tables.two_state_toggle[n] = ring_toggle;
    tables.quickdraw_draw[4] = ring_status_draw;
    tables.quickdraw_draw[5] = ring_messages_draw;
    tables.quickdraw_click[4] = ring_pane_click;
    tables.quickdraw_click[5] = ring_pane_click;
    tables.scroll_bar_click[4] = ring_scroll_click;
}

void bind_drawers() {
    // toggle_drawer is handed the button's number, so a single procedure can serve the whole list.
    for (int16_t n : {11, 12, 14, 16, 18, 20, 21, 28, 34, 36}) tables.two_state_toggle[n] = toggle_drawer;
    // Bars 3 and 4 belong to the script list and the network windows, so the drawers start at 5;
    // 18 is the last index of the table.
    for (int n = 5; n <= 18; ++n) tables.scroll_bar_click[n] = scroll_drawer;
}

}  // namespace

// Gives out the live tables themselves. A reset or rebuild assigns into the same object, so a
// reference held by a caller stays valid but sees the new entries.
palette_binding_tables& binding_tables() { return tables; }
void reset_palette_tables() { tables = palette_binding_tables{}; }

// A later binder replaces an earlier entry at the same index, so the order counts: script buttons
// are bound after the drawers' toggles, and the network's toggles 1 to 3 after both.
void build_palette_tables() {
    tables = palette_binding_tables{};
    install_kind_handlers();
    install_palette_window_methods();
    bind_tool_selection();
    bind_state_tabs();
    bind_drawers();
    bind_colour_palette();
    bind_colour_set_controls();
    bind_brush_drawer();
    bind_brush_sliders();
    bind_method_controls();
    bind_paper_drawer();
    bind_library_drawers();
    bind_script_palettes();
    bind_floater_buttons();
    bind_floater_palette();
    bind_network_windows();
    bind_tool_readouts();
    tables.popup_change[21] = scanner_source_changed;
    bind_frisket_palette();
    bind_selection_readouts();
    bind_shape_colour_controls();
    bind_average_readouts();
    bind_path_drawer();
    bind_text_tool_controls();
    bind_quick_curve_controls();
}

void refresh_all_palettes() {
    if (palette_list().empty()) return;
    color_changed();
    // The brush variant's controls: the method's, then the shape's tip.
    refresh_method_controls();
    refresh_variability_sliders();
    refresh_radio_group(6, false);
    for (int16_t g : {13, 12}) refresh_radio_group(g, false);
    // With false the object is invalidated and drawn at a later update, instead of being redrawn
    // during this long run of refreshes.
    refresh_masked_24bit_object(3, false);
    refresh_text_object(6, false);
    for (int16_t g : {8, 16, 35, 36, 37, 38, 9}) refresh_radio_group(g, false);
    refresh_radio_group(tool_radio_group, false);
    set_frisket_list_size();
    refresh_frisket_buttons(true);
    update_floater_list_metrics();
    refresh_ring_windows();
    refresh_paper_controls();
    refresh_slider(1, false);  // the paper scale
    update_script_controls(true);
}
