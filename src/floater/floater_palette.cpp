/*
 * Connects the palette's numbered controls to the floater commands. bind_floater_palette fills the
 * shared binding tables with small adapters, which the palette code then calls when a control is
 * drawn, pressed or released. The sliders point straight into the state that floater_commands()
 * returns, so a release routine finds the new value already there. Presses in the list and its
 * scroll bar are handed on to the list code, and both method pop-ups go through one routine that
 * shows the same menu.
 */
#include "floater/floater_palette.h"

#include <algorithm>

#include "floater/floater_commands.h"
#include "floater/floater_list.h"
#include "floater/floater_tree_commands.h"
#include "materials/canvas_size_command.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/row_list_hosts.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "selection/frisket_palette.h"
#include "selection/selection_state.h"
#include "ui/tool_state.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t method_popup = 3, shape_method_popup = 22;

void bind_opacity(dialog_slider* s) { s->bound = &floater_commands().floater_opacity; }
void bind_feather(dialog_slider* s) { s->bound = &floater_commands().floater_feather; }
void bind_linewidth(dialog_slider* s) { s->bound = &floater_commands().shape_linewidth; }

// The pop-ups keep their values in the command state; the record itself carries nothing.
void bind_method_popup(dialog_popup*) {}

void method_popup_pressed() { choose_floater_method(method_popup); }
void shape_method_popup_pressed() { choose_floater_method(shape_method_popup); }

void item_masking_changed(int16_t index) { do_item_masking(index); }
void background_masking_changed(int16_t index) { do_background_masking(index); }
// The stored choices count from 1 and the radio group from 0, so choice 1 shows as index 0.
int16_t item_masking_value() { return int16_t(floater_commands().item_masking_choice - 1); }
int16_t background_masking_value() { return int16_t(floater_commands().background_masking_choice - 1); }

void marquee_toggled(int16_t which, uint8_t on) { set_show_selection_marquee(which, on); }
void drop_with_mask_toggled(int16_t which, uint8_t on) { set_drop_with_mask(which, on); }
void fill_toggled(int16_t, uint8_t on) { do_shape_fill(on); }

void list_draw(palette_object*, const Rect*) { draw_floater_list(); }

bool list_click(palette_object*, EventRecord* e) {
    // Comes first because the mouse-down routine works with the port and rectangle that the list
    // has bound.
    sync_floater_list_port();
    floater_list_mouse_down(e->where, e->modifiers, e->when);
    return true;
}

// The bar follows the list: update_floater_list_scrollbar and the scroll set its value.
void scroll_step(int16_t part) { scroll_floater_list_by(part); }

// Without a document the press is reported as not handled. Otherwise the tracker gets two
// routines, one for steps and pages and one for the thumb's final value.
bool scroll_click(palette_object* o, EventRecord* e) {
    return current_picture && track_row_list_scroll_bar(o, e, scroll_step, set_floater_list_scroll);
}

}  // namespace

bool frisket_tool_mode() { return current_tool() == tool_layer && get_sub_tool() == 1; }

void floater_feather_released() {
    if (frisket_tool_mode()) {
        // The slider is bound to floater_feather under either tool, so its value has to be copied
        // to the friskets' own setting before that is applied.
        frisket_feather_value() = floater_commands().floater_feather;
        set_feather_from_slider();
        return;
    }
    floater_feather_changed();
}

void do_floater_canvas_size() {
    picture* p = current_picture;
    bool rect = false, floating = false;
    // A selection alone is not enough: the command goes on only when the selection is reported as
    // floating.
    if (!p || !get_selection_kind(p, &rect, &floating) || !floating) return;
    resize_canvas(false, 0, 0, 0, 0);
}

bool choose_floater_method(int16_t popup) {
    palette_object* o = popup >= 0 && popup < 23 ? registries().popups[popup] : nullptr;
    MenuHandle m = GetMHandle(method_menu);
    if (!m && (m = GetMenu(method_menu)) != nullptr) InsertMenu(m, -1);  // among the pop-up menus
    if (!o || !m) return false;
    floater_commands_state& s = floater_commands();
    const int16_t now = popup == method_popup ? s.composite_method_choice : s.shape_method_choice;
    // The rectangle is in the port's own coordinates and PopUpMenuSelect wants global ones, so the
    // palette's port must be the current one here.
    Point at{o->rect.top, o->rect.left};
    LocalToGlobal(&at);
    const int32_t picked = PopUpMenuSelect(m, at.v, at.h, now);
    // The low word holds the item and the high word the menu; a result of zero means that nothing
    // was chosen.
    const int16_t item = int16_t(picked & 0xFFFF);
    if (picked == 0 || item < 1) return false;
    if (popup == method_popup) {
        apply_composite_method(item, true);
    } else {
        s.shape_method_choice = item;
        apply_shape_method();
    }
    refresh_popup(method_popup, true);
    refresh_popup(shape_method_popup, true);
    return true;
}

void bind_floater_palette() {
    palette_binding_tables& t = binding_tables();
    // Both sliders edit the same opacity value and share one release routine.
    for (int16_t n : {19, 52}) {
        t.slider_bind[n] = bind_opacity;
        t.slider_release[n] = apply_floating_opacity;
    }
    t.push_button_action[18] = do_floater_canvas_size;
    t.slider_bind[20] = bind_feather;
    t.slider_release[20] = floater_feather_released;
    t.slider_bind[53] = bind_linewidth;
    t.slider_release[53] = apply_shape_linewidth;
    t.popup_bind[method_popup] = bind_method_popup;
    t.popup_change[method_popup] = method_popup_pressed;
    t.popup_bind[shape_method_popup] = bind_method_popup;
    t.popup_change[shape_method_popup] = shape_method_popup_pressed;
    t.group_change[23] = item_masking_changed;
    t.group_value[23] = item_masking_value;
    t.group_change[24] = background_masking_changed;
    t.group_value[24] = background_masking_value;
    t.check_box_toggle[14] = marquee_toggled;
    t.check_box_toggle[15] = drop_with_mask_toggled;
    t.check_box_toggle[20] = fill_toggled;
    t.quickdraw_draw[floater_list_rect] = list_draw;
    t.quickdraw_click[floater_list_rect] = list_click;
    t.scroll_bar_click[floater_list_rect] = scroll_click;
}
