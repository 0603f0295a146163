/*
 * Ties three variability values of the current method block to nine sliders and three script
 * settings, and adds two 16-bit settings that choose or store a colour. A dragged slider changes
 * its entry in `shown`, which moved copies into the method block; let_go also records the setting
 * and refreshes the sliders and the brush sample. A played script goes the other way: the value
 * enters the method block first, and refresh_one carries it to `shown` and the sliders. The procs
 * are templates on a row index or a setting number, so each instance knows its own value.
 */
#include "colour/colour_variability.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "brush/brush_sample.h"
#include "brush/slider_readouts.h"
#include "brush/variant/brush_variant.h"
#include "colour/colour_editing.h"
#include "colour/colour_set.h"
#include "colour/colour_set_window.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"

namespace {

// 1.0 in 16.16, the top of the range that op_describe gives.
constexpr Fixed kOne = 0x10000;
constexpr int kPlainNumber = 3;  // printed with five decimals, so a value comes back exact

// One row per value. The row's index is the template argument of the procs below and the index
// into `shown`, so the two arrays must stay in step.
struct variability {
    const char* keyword;
    uint16_t setting;
    int16_t slider;  // and slider + 44, slider + 47
    int16_t label;
    size_t offset;  // of the field in the method block, which is packed: read and written by copy
};
// Slider 2 is hue, 3 saturation, 4 value; the settings run value, hue, saturation.
const variability values[] = {
    {"hue_variability_slider", setting_hue_variability, 2, 383, offsetof(method_block, hue_variability)},
    {"saturation_variability_slider", setting_saturation_variability, 3, 384, offsetof(method_block, saturation_variability)},
    {"value_variability_slider", setting_value_variability, 4, 385, offsetof(method_block, value_variability)},
};
// Sizes `shown` and the index sequence in bind_variability_sliders, so it must equal the number of
// rows in `values`.
constexpr int value_count = 3;

// What the sliders show; a slider binds to a copy, as the method block is packed.
Fixed shown[value_count]{};

// Asks for current_method() on each call instead of keeping a pointer, so the value comes from the
// method that is current at that moment.
Fixed load(int i) {
    Fixed v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&current_method()) + values[i].offset, sizeof v);
    return v;
}
void store(int i, Fixed v) {
    std::memcpy(reinterpret_cast<uint8_t*>(&current_method()) + values[i].offset, &v, sizeof v);
}

// Row 0 (slider 2) gives 46 for k = 1 and 49 for k = 2; row 2 (slider 4) gives 48 and 51.
int16_t other_slider(int i, int k) { return int16_t(values[i].slider + (k == 1 ? 44 : 47)); }

// The copy is loaded before the redraws because the three sliders are bound to it, not to the
// method block.
void refresh_one(int i) {
    shown[i] = load(i);
    refresh_slider(values[i].slider, false);
    refresh_slider(other_slider(i, 1), false);
    refresh_slider(other_slider(i, 2), false);
}

// All three sliders of a value bind to the same entry of `shown`, so a change through one is
// already in the copy the other two use.
template <int I>
void bind(dialog_slider* s) {
    shown[I] = load(I);
    s->bound = &shown[I];
    set_dialog_slider_value(s, shown[I]);
}

// Runs during the drag: it keeps the method block up to date but leaves recording and the other
// sliders to let_go.
template <int I>
void moved() {
    store(I, shown[I]);
}

template <int I>
void let_go() {
    store(I, shown[I]);
    record_setting_long(values[I].setting, uint32_t(shown[I]));
    // The sliders that show the same value follow.
    refresh_one(I);
    redraw_brush_sample();
}

// The session is read in the same 4-byte form for print, play and describe; a nonzero result from
// session_get_bytes counts as failure and makes the handler return false.
template <int I>
bool setting_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    const variability& v = values[I];
    switch (op) {
    case op_register:
        register_keyword(v.keyword, setting_handler<I>);
        register_setting(v.setting, setting_handler<I>, 1);
        return true;
    case op_parse:
        return read_slider_param(s, handler_cursor(arg), v.setting, kPlainNumber);
    case op_print:
    case op_play: {
        uint32_t raw = 0;
        if (session_get_bytes(s, &raw, 4, bo_long)) return false;
        if (op == op_print) {
            write_slider_text_line(v.keyword, int32_t(raw), kPlainNumber);
            return true;
        }
        // The store has to come before refresh_one, which reloads `shown` from the method block
        // and would otherwise bring back the old value.
        store(I, Fixed(raw));
        refresh_one(I);
        record_setting_long(v.setting, raw);
        redraw_brush_sample();
        return true;
    }
    case op_describe: {
        // The address is asked for before the value's bytes are got, and those bytes are got with
        // no destination.
        const uint32_t address = session_get_address(s);
        if (!describe_param_fixed_range(v.label, address, 2, 0, kOne)) return false;
        return session_get_bytes(s, nullptr, 4, bo_long) == 0;
    }
    default:
        return true;
    }
}

// Expands to three table entries per index: I = 0 fills slots 2, 46 and 49 with the same procs.
template <int... I>
void bind_all(std::integer_sequence<int, I...>) {
    palette_binding_tables& t = binding_tables();
    auto one = [&t](int16_t n, slider_bind_proc b, slider_change_proc c, action_proc r) {
        t.slider_bind[n] = b;
        t.slider_change[n] = c;
        t.slider_release[n] = r;
        t.slider_readout[n] = percent_readout;
    };
    ((one(values[I].slider, bind<I>, moved<I>, let_go<I>), one(other_slider(I, 1), bind<I>, moved<I>, let_go<I>),
      one(other_slider(I, 2), bind<I>, moved<I>, let_go<I>)),
     ...);
}

// get_color: which colour the palette edits; put_color: the edited colour into entry n.
void play_get_color(uint16_t v) {
    // `which` is switched before edited_colour_value() is asked for the colour whose hue is taken.
    // Any nonzero v chooses the background.
    colour_editing().which = v ? edited_colour::background : edited_colour::current;
    colour_editing().hue = colour_hue(edited_colour_value(), colour_editing().hue);
    color_changed();
}

// Returns false when the set refuses the entry; the window is told only of a store that succeeded.
bool play_put_color(uint16_t n) {
    if (!store_color_set_entry(int(n), edited_colour_value(), nullptr)) return false;
    colour_set_window_changed();
    return true;
}

template <uint16_t Setting>
bool short_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    const char* keyword = Setting == setting_get_color ? "get_color" : "put_color";
    switch (op) {
    case op_register:
        register_keyword(keyword, short_handler<Setting>);
        register_setting(Setting, short_handler<Setting>, 0);
        return true;
    case op_parse:
        return read_short_param(s, handler_cursor(arg), Setting);
    case op_print:
    case op_play: {
        uint16_t v = 0;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            write_int_text_line(keyword, int16_t(v));
            return true;
        }
        // Only put_color can fail here, and it returns before the recording below, so a refused
        // entry is not recorded.
        if (Setting == setting_get_color) {
            play_get_color(v);
        } else if (!play_put_color(v)) {
            return false;
        }
        record_setting_short(Setting, v);
        return true;
    }
    case op_describe: {
        const uint32_t address = session_get_address(s);
        const bool described = Setting == setting_get_color
                                   ? describe_param_int16_range(386, address, 0, 1)
                                   : describe_param_int16_range(387, address, 0, color_set_capacity - 1);
        return described && session_get_bytes(s, nullptr, 2, bo_short) == 0;
    }
    default:
        return true;
    }
}

}  // namespace

void bind_variability_sliders() { bind_all(std::make_integer_sequence<int, value_count>{}); }

void refresh_variability_sliders() {
    for (int i = 0; i < value_count; ++i) refresh_one(i);
}

// Acts on op_register alone. Registration hands each setting its own handler instance, which takes
// the other operations.
bool variability_settings(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    if (op != op_register) return true;
    setting_handler<0>(op, s, h, arg, variant);
    setting_handler<1>(op, s, h, arg, variant);
    setting_handler<2>(op, s, h, arg, variant);
    return true;
}

bool put_get_color_settings(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    if (op != op_register) return true;
    short_handler<setting_put_color>(op, s, h, arg, variant);
    short_handler<setting_get_color>(op, s, h, arg, variant);
    return true;
}
