#pragma once
// The method's option controls: the sliders' shadows and their palette procedures, the check
// boxes' palette and script setters, the expression and rank pop-ups, and bringing them all up
// to date when the whole variant changes. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

// The 16.16 copies some sliders show in place of their field.
struct method_shadows {
    Fixed resaturation = 0;
    Fixed bleed = 0;
    Fixed resat_taper = 10 * 0x10000;
    Fixed clone_jitter_amount = 0;
    Fixed clone_jitter_time = 0;
    Fixed wet_fringe = 0;
    Fixed post_diffuse = 0;
    Fixed n_multi = 0;
};
method_shadows& method_control_shadows();
void reset_method_controls();

// The sliders with a shadow, by setting slot.
enum : uint16_t {
    slider_n_multi = 11,
    slider_resaturation = 12,
    slider_bleed = 13,
    slider_clone_jitter_amount = 14,
    slider_clone_jitter_time = 15,
    slider_wet_fringe = 16,
    slider_resat_taper = 44,
    slider_post_diffuse = 49,
};
// A slider's after-change procedure: its shadow converted into the field.
void method_slider_after_change(uint16_t slot);
// A slider's change procedure: the shown value recorded as a long setting, the sample redrawn.
void method_slider_changed(uint16_t slot);

// The check boxes, by setting slot.
enum : uint16_t {
    check_use_clone_color = 18,
    check_multiple_bristles = 17,
    check_new_brush_model = 37,
    check_spread_bristles = 38,
    check_edge_soften = 39,
    check_random_grain = 45,
    check_random_cloning = 46,
    check_printable_colors_only = 77,  // the colour services' state, not the method block's
};
// The option's state (0 or 1).
int16_t method_check_value(uint16_t slot);
// The script side: the option set and its check box shown.
void set_method_check(uint16_t slot, int16_t value);
// A check box's change procedure: the option set, recorded as a short setting, the sample
// redrawn.
void method_check_changed(uint16_t slot, int16_t value);

// The expression pop-ups (slots 19 to 24, 47, 48) and the rank pop-ups (52 to 54): the change
// procedure takes the chosen item, counted from 0 (value 8 - item, 9 - item for ranks), stores, records and
// redraws; the compute procedure gives the item of the stored value. False for another slot.
bool expression_item_chosen(uint16_t slot, int16_t item);
int16_t expression_item(uint16_t slot);
// Narrow sliders 1 to 11 (the expression settings, then the three ranks) show their stored
// values again.
void refresh_expression_controls();

// Binds the method's check boxes (clone colour 1, 16, 18; printable colours 2, 17, 19; random
// grain 6; random cloning 7; spread bristles 10; edge soften 11) and the expression and rank narrow sliders (1 to 11) in the palette tables.
void bind_method_controls();

// The shadows taken from the fields (the wet ones only for a wet method); a taper switch that
// is neither off nor on is turned off.
void take_method_shadows();
// The shadows taken, every method control shown again, the kernels chosen for the method.
void refresh_method_controls();
