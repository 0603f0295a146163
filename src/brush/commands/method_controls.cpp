/*
 * Keeps the method palette's controls and the current method block in step. Sliders whose fields
 * are narrower or in another form work on 16.16 shadows, which are converted into the block on a
 * move and taken back from it on a refresh. Check boxes and expression sliders have no shadows and
 * read and write their fields directly. For a user's change the value is set first, then recorded,
 * then the brush sample is redrawn. After the brush is replaced, `refresh_method_controls` must
 * run, or the shadows still describe the old one.
 */
#include "brush/commands/method_controls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/fixed_math.h"
#include "brush/brush_sample.h"
#include "brush/commands/brush_sliders.h"
#include "brush/commands/method_popups.h"
#include "brush/commands/shape_controls.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/variant/brush_variant.h"
#include "colour/colour_editing.h"
#include "colour/current_colors.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "script/records.h"

namespace {

constexpr Fixed kOne = 0x10000;
// A slider value that stands for "no taper" instead of a logarithm. It is tested for exact
// equality, so only 10.0 itself switches the taper off.
constexpr Fixed kTaperOff = 10 * kOne;

// The one set of shadows, shared with the slider table through `method_control_shadows`.
method_shadows shadows;

// Rounds to the nearest whole number, halves upward: 2.5 gives 3 and -2.5 gives -2. The sum is
// made in 64 bits so that it cannot overflow, and the clamp catches 32767.5 and above, which would
// round to 32768.
int16_t whole(Fixed v) { return int16_t(std::clamp<int64_t>((int64_t(v) + 0x8000) >> 16, INT16_MIN, INT16_MAX)); }

// The method-block field a slot's pop-up sets, and whether it is a rank.
uint16_t* expression_field(uint16_t slot, bool* rank) {
    method_block& m = current_method();
    *rank = false;
    switch (slot) {
    case 19: return &m.expression_radius;
    case 20: return &m.expression_jitter;
    case 21: return &m.expression_penetration;
    case 22: return &m.expression_concentration;
    case 23: return &m.expression_color;
    case 24: return &m.expression_angle;
    case 47: return &m.expression_resaturation;
    case 48: return &m.expression_bleed;
    default: break;
    }
    *rank = true;
    // An unknown slot leaves `rank` true and returns null, so callers must test the pointer before
    // they use the flag.
    switch (slot) {
    case 52: return &m.rank_1;
    case 53: return &m.rank_2;
    case 54: return &m.rank_3;
    default: return nullptr;
    }
}

// Three boxes show this one setting, so they are always set together.
void show_clone_color(int16_t v) {
    for (int16_t box : {1, 16, 18}) set_check_box(box, v, true);
}

// The setting slot each expression narrow slider (1 to 11) sets.
constexpr uint16_t expression_slots[12] = {0, 19, 20, 22, 21, 23, 24, 47, 48, 52, 53, 54};

template <int N>
void expression_slider_moved(int16_t step) {
    expression_item_chosen(expression_slots[N], step);
}
template <int N>
int16_t expression_slider_step() {
    return expression_item(expression_slots[N]);
}
// The sequence counts from 0 and the sliders from 1, hence the added 1 throughout.
template <int... N>
void bind_expression_sliders(std::integer_sequence<int, N...>) {
    palette_binding_tables& t = binding_tables();
    ((t.narrow_slider_change[N + 1] = expression_slider_moved<N + 1>,
      t.narrow_slider_value[N + 1] = expression_slider_step<N + 1>),
     ...);
}

// The box number is ignored because the slot is compiled in, which lets several boxes share one
// handler.
template <uint16_t Slot>
void method_box_toggled(int16_t, uint8_t on) {
    method_check_changed(Slot, on ? 1 : 0);
}

}  // namespace

method_shadows& method_control_shadows() { return shadows; }
// Clears the shadows only; the method block keeps its values until a slider is stored.
void reset_method_controls() { shadows = method_shadows{}; }

// Converts one shadow into its block field, without recording or redrawing. The shadow must
// already hold the new value.
void method_slider_after_change(uint16_t slot) {
    method_block& m = current_method();
    switch (slot) {
    case slider_resaturation:
        // The block stores the complement in 16 bits: an amount of 1.0 gives 0, and 0 would give
        // 65536, which the clamp holds to 65535.
        m.resaturation_complement = uint16_t(std::clamp<int64_t>(65536 - int64_t(shadows.resaturation), 0, 65535));
        break;
    // A full bleed of 1.0 is 65536, one more than the field can hold, so it is stored as 65535.
    case slider_bleed: m.bleed = uint16_t(std::clamp<Fixed>(shadows.bleed, 0, 65535)); break;
    case slider_resat_taper:
        m.resat_taper_on = shadows.resat_taper == kTaperOff ? 0 : 1;
        // With the taper off, the field keeps its last value and only the flag changes.
        if (m.resat_taper_on) m.resat_taper = fixed_exp(shadows.resat_taper);
        break;
    case slider_clone_jitter_amount: m.clone_jitter_amount = whole(shadows.clone_jitter_amount); break;
    case slider_clone_jitter_time: m.clone_jitter_time = whole(shadows.clone_jitter_time); break;
    case slider_wet_fringe:
        // Without a wet method the slider moves its shadow but the block stays untouched.
        if (m.wet_method) m.wet_fringe = shadows.wet_fringe;
        break;
    case slider_post_diffuse: m.post_diffuse = whole(shadows.post_diffuse); break;
    case slider_n_multi: m.n_multi = whole(shadows.n_multi); break;
    default: break;
    }
}

// Records the 16.16 shadow, not the converted field, so a replay receives what the slider held. It
// does not convert, so `method_slider_after_change` has to run first. An unknown slot neither
// records nor redraws.
void method_slider_changed(uint16_t slot) {
    Fixed shown = 0;
    switch (slot) {
    case slider_resaturation: shown = shadows.resaturation; break;
    case slider_bleed: shown = shadows.bleed; break;
    case slider_resat_taper: shown = shadows.resat_taper; break;
    case slider_clone_jitter_amount: shown = shadows.clone_jitter_amount; break;
    case slider_clone_jitter_time: shown = shadows.clone_jitter_time; break;
    case slider_wet_fringe: shown = shadows.wet_fringe; break;
    case slider_post_diffuse: shown = shadows.post_diffuse; break;
    case slider_n_multi: shown = shadows.n_multi; break;
    default: return;
    }
    record_setting_long(slot, uint32_t(shown));
    redraw_brush_sample();
}

int16_t method_check_value(uint16_t slot) {
    const method_block& m = current_method();
    switch (slot) {
    case check_random_grain: return (m.method_flags & method_random_grain) ? 1 : 0;
    case check_edge_soften: return (m.method_flags & method_edge_soften) ? 1 : 0;
    case check_new_brush_model: return (m.method_flags & method_new_brush_model) ? 1 : 0;
    case check_spread_bristles: return m.spread_bristles ? 1 : 0;
    case check_use_clone_color: return m.use_clone_color ? 1 : 0;
    case check_multiple_bristles: return m.multiple_bristles ? 1 : 0;
    case check_random_cloning: return (m.method_flags & method_random_cloning) ? 1 : 0;
    case check_printable_colors_only: return printable_colors().printable_colors_only ? 1 : 0;
    default: return 0;
    }
}

// Sets the value and its boxes but records nothing; `method_check_changed` adds the record and the
// redraw.
void set_method_check(uint16_t slot, int16_t value) {
    method_block& m = current_method();
    const bool on = value != 0;
    auto flag = [&](uint16_t bit) {
        m.method_flags = uint16_t(on ? m.method_flags | bit : m.method_flags & ~bit);
    };
    switch (slot) {
    case check_random_grain:
        flag(method_random_grain);
        set_check_box(6, on, true);
        break;
    case check_edge_soften:
        flag(method_edge_soften);
        set_check_box(11, on, true);
        break;
    case check_random_cloning:
        flag(method_random_cloning);
        set_check_box(7, on, true);
        break;
    case check_printable_colors_only:
        // This setting belongs to the colour services and not to the method block, so the colour
        // controls are refreshed as well as its three boxes.
        set_printable_colors_only(on);
        refresh_color_controls(0, 0);
        for (int16_t box : {2, 17, 19}) set_check_box(box, on, true);
        break;
    case check_spread_bristles:
        m.spread_bristles = on ? 1 : 0;
        set_check_box(10, on, true);
        break;
    case check_use_clone_color:
        m.use_clone_color = on ? 1 : 0;
        show_clone_color(on);
        break;
    // The two stroke kinds exclude each other; turning one off clears only its own.
    case check_new_brush_model:
        flag(method_new_brush_model);
        if (on) m.multiple_bristles = 0;
        break;
    case check_multiple_bristles:
        m.multiple_bristles = on ? 1 : 0;
        if (on) m.method_flags = uint16_t(m.method_flags & ~method_new_brush_model);
        break;
    default: break;
    }
}

void method_check_changed(uint16_t slot, int16_t value) {
    set_method_check(slot, value);
    // The value is read back and not passed on, so any nonzero argument is recorded as 1.
    record_setting_short(slot, uint16_t(method_check_value(slot)));
    redraw_brush_sample();
}

// Items count down while fields count up: an expression item of 3 stores 5, a rank item of 3
// stores 6. The item is not checked, so it must be at most 8, or 9 for a rank; a larger one would
// wrap in the unsigned field.
bool expression_item_chosen(uint16_t slot, int16_t item) {
    bool rank = false;
    uint16_t* field = expression_field(slot, &rank);
    if (!field) return false;
    *field = uint16_t((rank ? 9 : 8) - item);
    record_setting_short(slot, *field);
    redraw_brush_sample();
    return true;
}

int16_t expression_item(uint16_t slot) {
    bool rank = false;
    const uint16_t* field = expression_field(slot, &rank);
    // The same subtraction undoes itself, so a stored 5 gives item 3 again. An unknown slot gives
    // 0.
    return field ? int16_t((rank ? 9 : 8) - *field) : 0;
}

void refresh_expression_controls() {
    for (int16_t n = 1; n <= 11; ++n) refresh_narrow_slider(n, false);
}

void bind_method_controls() {
    palette_binding_tables& t = binding_tables();
    for (int16_t box : {1, 16, 18}) t.check_box_toggle[box] = method_box_toggled<check_use_clone_color>;
    t.check_box_toggle[6] = method_box_toggled<check_random_grain>;
    t.check_box_toggle[10] = method_box_toggled<check_spread_bristles>;
    t.check_box_toggle[11] = method_box_toggled<check_edge_soften>;
    // The colour services' two settings.
    for (int16_t box : {2, 17, 19}) t.check_box_toggle[box] = method_box_toggled<check_printable_colors_only>;
    t.check_box_toggle[7] = method_box_toggled<check_random_cloning>;
    // The length must match the entries of `expression_slots` after its filler, and the loop in
    // `refresh_expression_controls`.
    bind_expression_sliders(std::make_integer_sequence<int, 11>{});
}

// The reverse of `method_slider_after_change`, for use when the block was changed by something
// other than these sliders.
void take_method_shadows() {
    method_block& m = current_method();
    // Corrects the block itself and not just the shadow: a flag other than 0 or 1 counts as off.
    if (m.resat_taper_on > 1) m.resat_taper_on = 0;
    shadows.resaturation = 65535 - Fixed(m.resaturation_complement);
    shadows.bleed = Fixed(m.bleed);
    // A logarithm needs a positive number, so a stored taper of zero or less is shown as off. A
    // taper of 2.0 becomes about 0.693, which the read-out turns back into 2.0.
    shadows.resat_taper = m.resat_taper_on && m.resat_taper > 0 ? fixed_ln(m.resat_taper) : kTaperOff;
    shadows.clone_jitter_amount = Fixed(m.clone_jitter_amount) * kOne;
    shadows.clone_jitter_time = Fixed(m.clone_jitter_time) * kOne;
    // For other methods these two shadows keep their earlier values.
    if (m.wet_method) {
        shadows.wet_fringe = m.wet_fringe;
        shadows.post_diffuse = Fixed(m.post_diffuse) * kOne;
    }
    shadows.n_multi = Fixed(m.n_multi) * kOne;
}

void refresh_method_controls() {
    // Must come before `refresh_brush_sliders`, which loads several sliders from these shadows.
    take_method_shadows();
    const method_block& m = current_method();
    set_check_box(6, (m.method_flags & method_random_grain) ? 1 : 0, true);
    set_check_box(7, (m.method_flags & method_random_cloning) ? 1 : 0, true);
    set_check_box(10, m.spread_bristles ? 1 : 0, true);
    set_check_box(11, (m.method_flags & method_edge_soften) ? 1 : 0, true);
    show_clone_color(m.use_clone_color ? 1 : 0);
    // The stroke type and the dab type, read through the functions that `bind_brush_sliders` puts
    // in the tables.
    for (int16_t group : {30, 42}) refresh_radio_group(group, false);
    find_method_category(int16_t(m.method));
    sync_shape_controls();
    refresh_brush_sliders();
    refresh_expression_controls();
    select_brush_kernels();
}
