/*
 * Keeps the floater palette in step with the current picture's selected item. The selection is
 * first settled in the picture's fields, then refresh_floater_controls derives button bits and
 * control values from current_cruiser into the shared floater_commands() state, and only then are
 * the widgets refreshed from it. Code that changes the current item therefore has to store it
 * before asking for a refresh.
 */
#include "floater/floater_services.h"

#include <initializer_list>

#include "floater/floater_commands.h"
#include "floater/floater_list.h"
#include "floater/floater_tree_commands.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "selection/selection_state.h"
#include "shape/shape_node.h"

#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "selection/floater_adjuster.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

void resync_current_floater() {
    picture* p = current_picture;
    if (!p) return;
    cruiser* front = nullptr;
    // Success needs both a true result and an item. The picture then takes that one item's bounds,
    // not a union over the selection, and the window rectangle is computed from them, so the
    // bounds must be stored first.
    if (get_selected_items_rect(nullptr, nullptr, &front) && front) {
        p->node.selected = 1;
        p->selection_floating = 1;
        p->current_cruiser = front;
        p->node.bounds = front->bounds;
        image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
    } else {
        // Bounds and window rectangle keep their old values here; the cleared flags mark them as
        // not in use.
        p->node.selected = 0;
        p->selection_floating = 0;
        p->current_cruiser = nullptr;
        p->item_masking_on = 0;
        p->item_masking_sense = 0;
    }
    refresh_floater_controls(1);
    adjust_menus();
}

// Passes 0 to the refresh, so the floater list is not redrawn here. Without a picture the controls
// still fall back to neutral values.
void update_floater_selection() {
    if (current_picture) clear_floater_selection(&current_picture->node);
    refresh_floater_controls(0);
}

namespace {

// Changes only the stored bits; widgets follow later. Ids must be 0 to 63, and the 64-bit one
// matters because ids reach 47, too far to shift an int.
void set_buttons(std::initializer_list<int> buttons, bool on) {
    uint64_t& bits = floater_commands().enabled_buttons;
    for (int b : buttons) {
        if (on)
            bits |= uint64_t(1) << b;
        else
            bits &= ~(uint64_t(1) << b);
    }
}

// The values shown without a current image floater or shape.
void neutral_values(floater_commands_state& s) {
    s.shape_linewidth = 0;
    s.floater_opacity = 0x10000;
    s.composite_method_choice = 1;
    s.floater_feather = 0;
    s.item_masking_choice = 1;
    s.background_masking_choice = 1;
}

}  // namespace

void refresh_floater_controls(int redraw) {
    floater_commands_state& s = floater_commands();
    // While the lock is set, neither the state nor the widgets change.
    if (s.refresh_lock) return;
    picture* p = current_picture;
    // next is tested first, so list_is_empty never sees a head whose next is null.
    const bool tree = p && p->node.children.next && !list_is_empty(&p->node.children);
    set_buttons({16}, tree);
    cruiser* c = p ? p->current_cruiser : nullptr;
    if (c) {
        // Button 20 is left out because its state depends on the item type, decided below.
        set_buttons({28, 29, 30, 31, 44, 45, 46, 47, 13, 18, 17, 15}, true);
        if (c->type == cruiser_group) {
            set_buttons({20}, false);
            set_buttons({14, 19}, true);
            // Must precede neutral_values, which zeroes floater_feather. With 0x20000 showing, a
            // group leaves previous 0x20000 and current 0; a second refresh makes both 0.
            s.previous_feather = s.floater_feather;
            neutral_values(s);
        } else if (c->type == cruiser_picture) {
            picture* f = as_picture(c);
            set_buttons({14, 19}, false);
            // Choices count from 1 and stored methods from 0, so method 0 gives choice 1, the
            // neutral value.
            s.composite_method_choice = int16_t(f->composite_method + 1);
            s.floater_opacity = f->opacity;
            s.previous_feather = s.floater_feather;
            s.floater_feather = f->mask_border_min;
            set_buttons({20}, f->frisket_list.next && !list_is_empty(&f->frisket_list));
            s.item_masking_choice = masking_choice_of(f->item_masking_on, f->item_masking_sense);
            // This flag is stored inverted, so it is flipped to give masking_choice_of the same
            // sense as the item masking call.
            s.background_masking_choice =
                masking_choice_of(f->background_masking_on, f->background_masking_sense_inverted ? 0 : 1);
        } else {
            // Any type other than group or picture lands here and is read as a shape, so a new
            // type needs its own branch above.
            const shape_node* shape = as_shape(c);
            set_buttons({14, 19, 20}, false);
            s.composite_method_choice = 1;
            // The method sits in bits 20 to 25: flags 0x00500000 give 5, hence choice 6.
            s.shape_method_choice = int16_t(((shape->shape_flags >> 20) & 0x3F) + 1);
            s.floater_opacity = shape->fill_opacity;
            s.shape_linewidth = shape->stroke_width;
            s.previous_feather = s.floater_feather;
            s.floater_feather = 0;
            s.item_masking_choice = s.background_masking_choice = 1;
        }
    } else {
        set_buttons({15, 28, 29, 30, 31, 44, 45, 46, 47, 20, 13, 14, 19, 18, 17}, false);
        neutral_values(s);
        s.previous_feather = 0;
    }
    // The palette's buttons follow the bits.
    for (int16_t b : {13, 14, 15, 16, 17, 18, 19, 20, 28, 29, 30, 31, 44, 45, 46, 47})
        floater_button_enabled(b) ? enable_push_button(b, redraw != 0) : disable_push_button(b, redraw != 0);
    for (int16_t slider : {19, 20}) refresh_slider(slider, redraw != 0);
    refresh_radio_group(23, redraw != 0);
    refresh_radio_group(24, redraw != 0);
    refresh_popup(3, redraw != 0);
    refresh_popup(22, redraw != 0);
    for (int16_t slider : {52, 53}) refresh_slider(slider, redraw != 0);
    // A full refresh already includes the readouts; without redraw they are updated only if there
    // is a current item.
    if (redraw)
        refresh_floater_display();
    else if (c)
        refresh_selection_readouts(0);
}

// Picks the palette state by type: 21 for a group, 22 for shape kinds 104 and 105, 20 for other
// shapes, otherwise 7. A null item leaves the palette alone.
void show_item_controls(cruiser* item) {
    if (!item) return;
    int16_t state = 7;
    if (item->type == cruiser_shape) {
        const uint16_t kind = as_shape(item)->shape_type;
        state = kind == 104 || kind == 105 ? 22 : 20;
    } else if (item->type == cruiser_group) {
        state = 21;
    }
    set_palette_state(palette_table_entry(tool_palette_entry), state, true);
    if (item->type != cruiser_shape) return;
    // This reads the picture's current_cruiser, not item, so the two should agree. It passes 0,
    // which is why sliders 52 and 53 are refreshed again below with true.
    refresh_floater_controls(0);
    floater_commands().shape_fill_value = (as_shape(item)->shape_flags & shape_filled) ? 1 : 0;
    set_check_box(20, floater_commands().shape_fill_value, true);
    for (int16_t slider : {52, 53}) refresh_slider(slider, true);
}

void refresh_floater_display() {
    if (current_picture) {
        // Clamping comes first so that the list and scrollbar are drawn from the adjusted scroll
        // position.
        clamp_floater_list_scroll();
        draw_floater_list();
        update_floater_list_scrollbar();
        refresh_selection_readouts(0);
    } else {
        draw_floater_list();
    }
}
