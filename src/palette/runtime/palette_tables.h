#pragma once
// The binding tables: per object kind, the procedures that draw and click it, and per
// instance number of a kind, the procedures that bind it to a program value or action. An
// empty entry binds nothing; every caller tests it. Filled once by build_palette_tables.
#include <cstdint>
#include <vector>

#include "palette/dialog_slider.h"
#include "palette/model/palette_records.h"
#include "platform/events/events.h"

struct dialog_popup;

using kind_draw_proc = void (*)(palette_object* object, Handle destination, const Rect* update, int pass);
using object_click_proc = bool (*)(palette_object* object, EventRecord* event);
using object_proc = void (*)(palette_object* object);
using value_change_proc = void (*)(int16_t value);
using value_proc = int16_t (*)();
using action_proc = void (*)();
using toggle_proc = void (*)(int16_t number, uint8_t state);
using pixels_draw_proc = void (*)(Handle pixels, const Rect* rect);
using rect_draw_proc = void (*)(palette_object* object, const Rect* update);
using slider_bind_proc = void (*)(dialog_slider* slider);
using popup_bind_proc = void (*)(dialog_popup* popup);
using text_format_proc = void (*)(unsigned char* label);
using drawer_open_proc = void (*)(drawer_record* drawer, palette_record* palette, palette_state* state,
                                  const uint8_t* saved_slots);
using drawer_item_proc = void (*)(drawer_record* drawer, drawer_item* item);
// Whether the item may be dragged out of its drawer (its drag size set); the drop at a global point.
using drawer_drag_proc = bool (*)(palette_object* button, drawer_record* drawer, drawer_item* item, Point* size);
using drawer_drop_proc = void (*)(Point global, palette_object* button, drawer_record* drawer, drawer_item* item);

struct palette_binding_tables {
    kind_draw_proc kind_draw[27]{};
    object_click_proc kind_click[27]{};
    object_click_proc masked_click[7]{};
    object_proc masked_fill[7]{};
    pixels_draw_proc rect_program_draw[28]{};
    object_click_proc rect_program_click[28]{};
    value_change_proc group_change[45]{};
    value_proc group_value[45]{};
    value_change_proc group_alternate[45]{};
    value_change_proc group_double_click[45]{};
    popup_bind_proc popup_bind[23]{};
    action_proc popup_change[23]{};
    text_format_proc popup_text[23]{};  // the text a pop-up's box shows
    slider_readout_proc slider_readout[56]{};
    slider_change_proc slider_change[56]{};
    slider_bind_proc slider_bind[56]{};
    action_proc slider_release[56]{};
    text_format_proc text_format[74]{};
    toggle_proc two_state_toggle[37]{};
    action_proc push_button_action[53]{};
    action_proc kind17_action[21]{};
    rect_draw_proc quickdraw_draw[6]{};
    object_click_proc quickdraw_click[6]{};
    object_click_proc scroll_bar_click[19]{};
    value_change_proc narrow_slider_change[12]{};
    value_proc narrow_slider_value[12]{};
    toggle_proc check_box_toggle[22]{};
    drawer_open_proc drawer_open[14]{};
    drawer_item_proc drawer_item[14]{};
    drawer_drag_proc drawer_drag[14]{};
    drawer_drop_proc drawer_drop[14]{};
    int16_t drawer_choice[14]{};
};
palette_binding_tables& binding_tables();

// An entry of a table, or null when the number lies outside it.
template <class T, int N>
T table_entry(T (&table)[N], int number) {
    return number >= 0 && number < N ? table[number] : T{};
}

void build_palette_tables();

void reset_palette_tables();
// Brings the bound controls in line with the program once the palettes exist.
void refresh_all_palettes();
