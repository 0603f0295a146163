/*
 * Drives the brush palettes' sliders from one table that pairs each interface number with a
 * setting id, a reaction, a way to load and store the value, and a read-out. A slider is bound to
 * its entry in `shown`, not to the brush: loading fills that entry, a move stores it into the
 * brush, and release stores it, records the setting and reacts. Sliders whose brush field has
 * another form load from and store to the method controls' shadows instead. Call
 * `bind_brush_sliders` to fill the palette tables, and `refresh_brush_sliders` after the brush
 * changes by another way, or the copies stay stale.
 */
#include "brush/commands/brush_sliders.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "brush/brush_sample.h"
#include "brush/commands/brush_commands.h"
#include "brush/commands/method_controls.h"
#include "brush/commands/shape_controls.h"
#include "brush/library/variant_menu.h"
#include "brush/slider_readouts.h"
#include "brush/variant/brush_variant.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "script/records.h"

namespace {

enum class reaction : uint8_t {
    shape,   // letting go is a shape change
    method,  // letting go redraws the brush sample
};

// One row of the table. `number` indexes the palette tables while `setting` is the id written to a
// script; the two differ, as in slider 9 with setting 25. `load` and `store` are plain function
// pointers, so a lambda put here cannot capture.
struct brush_slider {
    int16_t number;
    uint16_t setting;
    reaction kind;
    Fixed (*load)();
    void (*store)(Fixed v);
    slider_readout_proc readout;
};

// Writes a length-prefixed string with no closing zero: "12.5" becomes the byte 4 and four
// characters. The callers format into 24 bytes, so the length fits its byte; `text` needs room for
// one byte more than the string.
void put(const char* s, unsigned char* text) {
    const size_t n = std::strlen(s);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, s, n);
}

// The size read-outs: the mean diameter, and the spread as a factor.
void diameter_readout(Fixed v, unsigned char* text) {
    char s[24];
    // The value is the logarithm of a radius, so its exponential is doubled to show a diameter: 0
    // reads "2.0", and the largest size value, ln 750, reads "1500.0".
    std::snprintf(s, sizeof s, "%3.1f", 2.0 * std::exp(v / 65536.0));
    put(s, text);
}
void spread_readout(Fixed v, unsigned char* text) {
    char s[24];
    // The logarithm is of a factor around the mean radius, so 0 reads "1.00", which means no
    // spread.
    std::snprintf(s, sizeof s, "%4.2f", std::exp(v / 65536.0));
    put(s, text);
}
// The size step: how much larger each step is, in percent.
void size_step_readout(Fixed v, unsigned char* text) {
    // A factor of 1.0 means no growth and reads as 0 percent; 0x18000, which is 1.5, reads as 50.
    percent_text(int32_t(std::lround((v - 0x10000) * (100.0 / 65536.0))), text);
}
void taper_readout(Fixed v, unsigned char* text) {
    char s[24];
    std::snprintf(s, sizeof s, "%4.1f", std::exp(v / 65536.0));
    put(s, text);
}

// A shadowed method slider: the copy is the method controls' shadow, converted on every move.
template <Fixed method_shadows::*Field, uint16_t Slot>
void store_shadow(Fixed v) {
    // The shadow must be written first, because the conversion reads it from there. `Field` and
    // `Slot` have to name the same value, or the move would convert some other shadow and leave
    // this one out of the brush.
    method_control_shadows().*Field = v;
    method_slider_after_change(Slot);
}
template <Fixed method_shadows::*Field>
Fixed load_shadow() {
    return method_control_shadows().*Field;
}

pen_block& pen() { return current_pen(); }
method_block& method() { return current_method(); }

// The fields whose change moves the shape matrices and the angle's cosine and sine.
enum class derived : uint8_t { thinness, delta_angle, angle_delta, base_angle };
// Shared by the rows whose fields have values derived from them. The derivation takes no argument,
// so the field must already hold the new value when it runs.
void store_deriving(derived field, Fixed v) {
    pen_block& p = pen();
    switch (field) {
    case derived::thinness: p.thinness = v; break;
    case derived::delta_angle: p.delta_angle = v; break;
    case derived::angle_delta: p.angle_delta = v; break;
    case derived::base_angle: p.base_angle = v; break;
    }
    apply_derived_angle_fields();
}

// A row's position ties it to the same position in `shown` and to its own handler instances, so
// rows may be reordered freely. Slider numbers must stay unique: a second row with the same number
// would take over the palette entries, while `brush_slider_value` would still find the first.
const brush_slider sliders[] = {
    // The shape.
    {5, 59, reaction::shape, [] { return Fixed(pen().thickness); }, [](Fixed v) { pen().thickness = v; },
     percent_readout},
    {6, 60, reaction::shape, [] { return Fixed(pen().clumpiness); }, [](Fixed v) { pen().clumpiness = v; },
     percent_readout},
    {7, 61, reaction::shape, [] { return Fixed(pen().hair_scale); }, [](Fixed v) { pen().hair_scale = v; },
     percent_readout},
    {8, 62, reaction::shape, [] { return Fixed(pen().scale_size); }, [](Fixed v) { pen().scale_size = v; },
     percent_readout},
    {9, 25, reaction::shape, [] { return brush_sizes().size_value; },
     set_size_value, diameter_readout},
    {10, 26, reaction::shape, [] { return brush_sizes().plus_or_minus_value; },
     set_plus_or_minus_value, spread_readout},
    {11, 27, reaction::shape, [] { return Fixed(pen().percent_of_size); },
     [](Fixed v) { pen().percent_of_size = v; }, size_step_readout},
    {12, 31, reaction::shape, [] { return Fixed(pen().thinness); },
     [](Fixed v) { store_deriving(derived::thinness, v); },
     percent_readout},
    {15, 29, reaction::shape, [] { return Fixed(pen().delta_angle); },
     [](Fixed v) { store_deriving(derived::delta_angle, v); },
     slider_readout_degrees},
    {16, 30, reaction::shape, [] { return Fixed(pen().angle_delta); },
     [](Fixed v) { store_deriving(derived::angle_delta, v); },
     slider_readout_degrees},
    {41, 28, reaction::shape, [] { return Fixed(pen().base_angle); },
     [](Fixed v) { store_deriving(derived::base_angle, v); },
     slider_readout_degrees},
    // The method's options.
    {13, 9, reaction::method, [] { return Fixed(method().advance); }, [](Fixed v) { method().advance = v; },
     percent_readout},
    {14, 10, reaction::method, [] { return Fixed(method().min_advance); },
     [](Fixed v) { method().min_advance = v; }, one_decimal_readout},
    {17, 2, reaction::method, [] { return Fixed(method().concentration); },
     [](Fixed v) { method().concentration = v; }, percent_readout},
    {18, 1, reaction::method, [] { return Fixed(method().penetration); },
     [](Fixed v) { method().penetration = v; }, percent_readout},
    {24, 8, reaction::method, [] { return Fixed(method().jitter); }, [](Fixed v) { method().jitter = v; },
     decimal_readout},
    {25, slider_clone_jitter_amount, reaction::method, load_shadow<&method_shadows::clone_jitter_amount>,
     store_shadow<&method_shadows::clone_jitter_amount, slider_clone_jitter_amount>, integer_slider_readout},
    {26, slider_clone_jitter_time, reaction::method, load_shadow<&method_shadows::clone_jitter_time>,
     store_shadow<&method_shadows::clone_jitter_time, slider_clone_jitter_time>, integer_slider_readout},
    {27, 41, reaction::method, [] { return Fixed(method().contact); }, [](Fixed v) { method().contact = v; },
     slider_readout_degrees},
    {28, 42, reaction::method, [] { return Fixed(method().bristle_scale); },
     [](Fixed v) { method().bristle_scale = v; }, percent_readout},
    {29, 43, reaction::method, [] { return Fixed(method().turn_angle); },
     [](Fixed v) { method().turn_angle = v; }, percent_readout},
    {30, slider_resaturation, reaction::method, load_shadow<&method_shadows::resaturation>,
     store_shadow<&method_shadows::resaturation, slider_resaturation>, percent_readout},
    {31, slider_bleed, reaction::method, load_shadow<&method_shadows::bleed>,
     store_shadow<&method_shadows::bleed, slider_bleed>, percent_readout},
    {32, slider_resat_taper, reaction::method, load_shadow<&method_shadows::resat_taper>,
     store_shadow<&method_shadows::resat_taper, slider_resat_taper>, taper_readout},
    {33, slider_n_multi, reaction::method, load_shadow<&method_shadows::n_multi>,
     store_shadow<&method_shadows::n_multi, slider_n_multi>, integer_slider_readout},
    {34, slider_post_diffuse, reaction::method, load_shadow<&method_shadows::post_diffuse>,
     store_shadow<&method_shadows::post_diffuse, slider_post_diffuse>, integer_slider_readout},
    {35, slider_wet_fringe, reaction::method, load_shadow<&method_shadows::wet_fringe>,
     store_shadow<&method_shadows::wet_fringe, slider_wet_fringe>, percent_readout},
};
constexpr int slider_count = int(sizeof sliders / sizeof sliders[0]);

// Parallel to `sliders`. It has static storage because bound sliders keep pointers into it.
Fixed shown[slider_count]{};

template <int I>
void bind(dialog_slider* s) {
    // The copy is loaded before the slider is pointed at it, so the slider starts from the brush's
    // present value.
    shown[I] = sliders[I].load();
    s->bound = &shown[I];
    set_dialog_slider_value(s, shown[I]);
}

constexpr int16_t angle_text = 7, angle_knob = 4;
constexpr int16_t base_angle_slider = 41;

// Runs while the slider is dragged, once its copy holds the new value. Nothing is recorded here,
// so a drag does not leave a record for each step; that waits for `let_go`.
template <int I>
void moved() {
    sliders[I].store(shown[I]);
    // Shape sliders redraw their preview during the drag, while method sliders leave the brush
    // sample until release.
    if (sliders[I].kind == reaction::shape) redraw_shape_preview();
    // The angle text and the knob show the same angle, so they have to follow this slider.
    if (sliders[I].number == base_angle_slider) {
        refresh_text_object(angle_text, false);
        refresh_masked_24bit_object(angle_knob, false);
    }
}

template <int I>
void let_go() {
    const brush_slider& b = sliders[I];
    // Stored before the reaction, so that the shape change or the redrawn sample works from the
    // final position.
    b.store(shown[I]);
    // The value is recorded as its 32-bit pattern, so a negative angle survives: -1.0 goes out as
    // 0xFFFF0000.
    record_setting_long(b.setting, uint32_t(shown[I]));
    if (b.kind == reaction::shape)
        brush_shape_changed();
    else
        redraw_brush_sample();
}

// The palette's handlers are not told which row they serve, so each row gets its own instances
// with the index compiled in. The fold over the comma operator runs the four assignments for one
// row after another.
template <int... I>
void bind_all(std::integer_sequence<int, I...>) {
    palette_binding_tables& t = binding_tables();
    ((t.slider_bind[sliders[I].number] = bind<I>, t.slider_change[sliders[I].number] = moved<I>,
      t.slider_release[sliders[I].number] = let_go<I>, t.slider_readout[sliders[I].number] = sliders[I].readout),
     ...);
}

}  // namespace

void bind_brush_sliders() {
    bind_all(std::make_integer_sequence<int, slider_count>{});
    palette_binding_tables& t = binding_tables();
    t.push_button_action[1] = do_build;
    t.group_change[42] = set_dab_type;
    t.group_value[42] = dab_type;
    t.group_change[30] = set_stroke_type;
    t.group_value[30] = stroke_type;
    // Group choices start at 0 and stored tips at 1, so choice 2 stores tip 3. The reader below
    // subtracts the same 1, and the two must change together.
    t.group_change[6] = [](int16_t choice) {
        current_pen().brush_tip = uint16_t(choice + 1);
        brush_shape_changed();
    };
    t.group_value[6] = [] { return int16_t(current_pen().brush_tip - 1); };
    t.rect_program_draw[8] = t.rect_program_draw[9] = draw_shape_preview;
    t.two_state_toggle[9] = [](int16_t, uint8_t) { toggle_shape_preview(); };
    // The angle read-out and the knob beside it.
    t.text_format[angle_text] = format_angle_text;
    t.masked_click[angle_knob] = track_angle_knob;
    t.masked_fill[angle_knob] = angle_knob_marker;
}

// Rows backed by shadows load from the shadows and not from the method block, so
// `take_method_shadows` must have run since the block last changed; `refresh_method_controls`
// keeps that order.
void refresh_brush_sliders() {
    for (int i = 0; i < slider_count; ++i) {
        shown[i] = sliders[i].load();
        refresh_slider(sliders[i].number, false);
    }
    refresh_text_object(angle_text, false);
    refresh_masked_24bit_object(angle_knob, false);
}

// The pointer leads to the shown copy only. Writing through it leaves the brush as it was until
// the slider's move or release handler stores the copy.
Fixed* brush_slider_value(int16_t n) {
    for (int i = 0; i < slider_count; ++i)
        if (sliders[i].number == n) return &shown[i];
    return nullptr;
}
