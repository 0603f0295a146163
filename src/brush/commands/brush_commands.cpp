/*
 * Makes the brush settings scriptable: tables pair keywords with setting numbers, and a handler
 * template instantiated per row registers, parses, prints, plays and describes that setting.
 * Playing reads the value from the session, changes the current pen or method block and, as a
 * rule, records the value again and redraws the brush sample. The radii go through a cached pair
 * of logarithmic values, which the size setters change and apply_sizes turns back into radii.
 * brush_setting_commands must run with op_register before a keyword or setting number leads to its
 * handler.
 */
#include "brush/commands/brush_commands.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "brush/commands/brush_sliders.h"
#include "brush/commands/method_controls.h"
#include "brush/commands/method_popups.h"
#include "brush/commands/shape_controls.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/variant/brush_variant.h"
#include "platform/core/fixmath.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "base/fixed_math.h"
#include "brush/brush_sample.h"

namespace {

// 1.0 in 16.16 fixed point; the raw limits in the slider table read the same way: 655 is about
// 0.01, 6554 about 0.1 and 66191 about 1.01.
constexpr Fixed kOne = 0x10000;

brush_size_values sizes;

// Derives the pair from the pen's radii on first use and then keeps it, so later changes to the
// pen go unseen until the pair is marked unknown. Centre and half-width are taken in natural
// logarithms: radii 1.0 and 4.0 give 0 and 1.386, so both values become 0.693. The radii are
// raised to at least 1, the smallest 16.16 step, because a logarithm needs a positive argument.
brush_size_values& known_sizes() {
    if (!sizes.known) {
        const pen_block& pen = current_pen();
        Fixed smallest = pen.min_size, largest = pen.max_size;  // copies: the block is packed
        Fixed lo = fixed_ln(std::max(smallest, 1)), hi = fixed_ln(std::max(largest, 1));
        sizes.size_value = (lo + hi) / 2;
        sizes.plus_or_minus_value = (hi - lo) / 2;
        sizes.known = true;
    }
    return sizes;
}

// ---- 32-bit settings (sliders) ----------------------------------------------------------

struct slider_command {
    const char* keyword;
    uint16_t setting;
    int text_kind;        // 1 percent, 2 degrees, 3 plain number
    int16_t label;
    // These limits go only to the parameter description; playing a value does not hold it to them.
    Fixed lower, upper;   // the slider's range
    uint16_t extra;
    bool release_records;  // the slider's release action records once before the handler
    // Stores the value as played; returns what is recorded again.
    Fixed (*set)(Fixed v, const playback_record* r);
};

Fixed set_penetration(Fixed v, const playback_record*) { return current_method().penetration = v; }
Fixed set_concentration(Fixed v, const playback_record*) { return current_method().concentration = v; }
Fixed set_jitter(Fixed v, const playback_record*) { return current_method().jitter = v; }
Fixed set_advance(Fixed v, const playback_record*) { return current_method().advance = v; }
Fixed set_min_advance(Fixed v, const playback_record*) { return current_method().min_advance = v; }
Fixed set_n_multi(Fixed v, const playback_record*) {
    current_method().n_multi = int16_t((v + 0x8000) >> 16);
    return v;
}
// The field holds the complement of the slider value: 0.25 (16384) is stored as 49151. Clamping
// first keeps the subtraction within 16 bits, so 1.0 (65536) becomes 65535, stores 0 and is
// recorded as 65535.
Fixed set_resaturation(Fixed v, const playback_record*) {
    v = std::clamp(v, 0, 65535);
    current_method().resaturation_complement = uint16_t(65535 - v);
    return v;
}
Fixed set_bleed(Fixed v, const playback_record*) {
    v = std::clamp(v, 0, 65535);
    current_method().bleed = uint16_t(v);
    return v;
}
// The size is a logarithm, so a playback scale has to multiply its exponential: at scale 2.0 a
// value of 1.099 (ln 3) becomes 1.792 (ln 6). Scales of zero or less are ignored, as they would
// leave no logarithm to take. The scaled value is returned and so recorded.
Fixed play_size(Fixed v, const playback_record* r) {
    if (r && r->map && r->mapping.scale_x != kOne && r->mapping.scale_x > 0)
        v = fixed_ln(FixMul(fixed_exp(v), r->mapping.scale_x));
    set_size_value(v);
    return v;
}
Fixed play_plus_or_minus(Fixed v, const playback_record*) {
    set_plus_or_minus_value(v);
    return v;
}
Fixed set_percent_of_size(Fixed v, const playback_record*) { return current_pen().percent_of_size = v; }
Fixed set_thinness(Fixed v, const playback_record*) { return current_pen().thinness = v; }
// A whole-number field of a 16.16 slider value, kept inside the field's range.
int16_t whole_of(Fixed v) { return int16_t(std::clamp<int64_t>((int64_t(v) + 0x8000) >> 16, INT16_MIN, INT16_MAX)); }
// whole_of adds its rounding half in 64 bits, where it cannot overflow; the largest Fixed rounds
// to 32768 and is then held at 32767. The unrounded value is what gets recorded.
Fixed set_clone_jitter_amount(Fixed v, const playback_record*) {
    current_method().clone_jitter_amount = whole_of(v);
    return v;
}
Fixed set_clone_jitter_time(Fixed v, const playback_record*) {
    current_method().clone_jitter_time = whole_of(v);
    return v;
}
Fixed set_contact(Fixed v, const playback_record*) { return current_method().contact = v; }
Fixed set_bristle_scale(Fixed v, const playback_record*) { return current_method().bristle_scale = v; }
Fixed set_turn_angle(Fixed v, const playback_record*) { return current_method().turn_angle = v; }
// 10.0 turns the taper off; any other value v sets it to e^v (fixed_exp stays within 16.16).
Fixed set_resat_taper(Fixed v, const playback_record*) {
    // Switching off leaves the stored taper as it was. The comparison is exact, and any other
    // value overwrites the taper: 0 gives e^0 = 1.0.
    constexpr Fixed kOff = 10 * kOne;
    method_block& m = current_method();
    m.resat_taper_on = v == kOff ? 0 : 1;
    if (v != kOff) m.resat_taper = fixed_exp(v);
    return v;
}
// From a script the wet fringe is set, and shown, whether or not the method is wet.
Fixed set_wet_fringe(Fixed v, const playback_record*) {
    current_method().wet_fringe = v;
    method_control_shadows().wet_fringe = v;
    return v;
}
Fixed set_post_diffuse(Fixed v, const playback_record*) {
    current_method().post_diffuse = whole_of(v);
    // The shadow keeps the fraction that the method's whole-number field loses: for 2.5 the field
    // holds 3 and the shadow 2.5.
    method_control_shadows().post_diffuse = v;
    return v;
}
Fixed set_thickness(Fixed v, const playback_record*) { return current_pen().thickness = v; }
Fixed set_clumpiness(Fixed v, const playback_record*) { return current_pen().clumpiness = v; }
Fixed set_hair_scale(Fixed v, const playback_record*) { return current_pen().hair_scale = v; }
Fixed set_scale_size(Fixed v, const playback_record*) { return current_pen().scale_size = v; }
Fixed set_base_angle(Fixed v, const playback_record*) {
    current_pen().base_angle = v;
    // Takes no argument, so the new angle has to be in the pen before this call; the two setters
    // below keep the same order.
    apply_derived_angle_fields();
    return v;
}
Fixed set_delta_angle(Fixed v, const playback_record*) {
    current_pen().delta_angle = v;
    apply_derived_angle_fields();
    return v;
}
Fixed set_angle_delta(Fixed v, const playback_record*) {
    current_pen().angle_delta = v;
    apply_derived_angle_fields();
    return v;
}

// Played values are stored and recorded as played; the code that uses a value holds it to
// what paints safely (the stroke's least dab step, the dab builder's ranges, the radii of
// apply_sizes).
const slider_command sliders[] = {
    {"penetration_slider", 1, 1, 39, 0, kOne, 0, false, set_penetration},
    {"concentration_slider", 2, 1, 40, 0, kOne, 0, false, set_concentration},
    {"jitter_slider", 8, 3, 20, 0, 4 * kOne, 3, false, set_jitter},
    {"advance_slider", 9, 3, 18, 655, kOne, 0, false, set_advance},
    {"min_advance_slider", 10, 3, 19, 6554, 20 * kOne, 2, false, set_min_advance},
    {"n_multi_slider", 11, 3, 26, 2 * kOne, 30 * kOne, 1, false, set_n_multi},
    {"resaturation_slider", 12, 1, 27, 0, kOne, 0, false, set_resaturation},
    {"bleed_slider", 13, 1, 28, 0, kOne, 0, false, set_bleed},
    {"size_slider", 25, 3, 51, 0, kMaxSizeValue, 0, false, play_size},
    {"plus_or_minus_size_slider", 26, 3, 52, 0, kOne, 0, false, play_plus_or_minus},
    {"percent_of_size_slider", 27, 3, 53, 66191, 2 * kOne, 0, false, set_percent_of_size},
    {"thinness_slider", 31, 1, 54, 655, kOne, 0, false, set_thinness},
    {"base_angle_slider", 28, 2, 55, 0, kFixedTwoPi, 0, false, set_base_angle},
    {"delta_angle_slider", 29, 2, 56, 0, kFixedPi, 0, false, set_delta_angle},
    {"angle_delta_slider", 30, 2, 57, 0, kFixedPi, 0, false, set_angle_delta},
    {"clone_jitter_amount_slider", 14, 3, 21, 0, 50 * kOne, 1, false, set_clone_jitter_amount},
    {"clone_jitter_time_slider", 15, 3, 22, 0, 15 * kOne, 1, false, set_clone_jitter_time},
    {"contact_slider", 41, 2, 23, 0, kFixedPi, 5, false, set_contact},
    {"bristle_scale_slider", 42, 1, 24, 0, 25 * kOne, 0, false, set_bristle_scale},
    {"turn_angle_slider", 43, 2, 25, 0, 2 * kOne, 0, false, set_turn_angle},
    {"resat_taper_slider", 44, 3, 29, 0, 10 * kOne, 9, false, set_resat_taper},
    {"wet_fringe_slider", 16, 3, 30, 0, kOne, 0, false, set_wet_fringe},
    {"post_diffuse_slider", 49, 3, 31, 0, 20 * kOne, 1, false, set_post_diffuse},
    // The bristle values; hair scale is read and printed as a plain number.
    {"thickness_slider", 59, 1, 59, 0, kOne, 0, true, set_thickness},
    {"clumpiness_slider", 60, 1, 58, 0, kOne, 0, true, set_clumpiness},
    {"hair_scale_slider", 61, 3, 60, kOne, 10 * kOne, 1, true, set_hair_scale},
    {"scale_size_slider", 62, 1, 61, 0, kOne, 0, true, set_scale_size},
};
// Counted from the table, so a new row gets its handler and registration without a change
// elsewhere.
constexpr int kSliderCount = int(sizeof sliders / sizeof sliders[0]);

// The row number is a template argument because the handler's signature has no place for it; each
// row gets a function of its own, registered for both keyword and setting number. In play, the
// value recorded is the one the row's setter returns, which may differ from the one read, as with
// a scaled size.
template <int I>
bool slider_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    const slider_command& c = sliders[I];
    switch (op) {
    case op_register:
        register_keyword(c.keyword, slider_handler<I>);
        register_setting(c.setting, slider_handler<I>, 1);
        return true;
    case op_parse:
        return read_slider_param(s, handler_cursor(arg), c.setting, c.text_kind);
    case op_print:
    case op_play: {
        uint32_t raw;
        if (session_get_bytes(s, &raw, 4, bo_long)) return false;
        Fixed v = Fixed(raw);
        if (op == op_print) {
            write_slider_text_line(c.keyword, v, c.text_kind);
            return true;
        }
        Fixed recorded = c.set(v, handler_playback(arg));
        refresh_brush_sliders();
        // The bristle values go through their sliders' release: recorded, a shape change.
        if (c.release_records) {
            record_setting_long(c.setting, uint32_t(recorded));
            brush_shape_changed();
        }
        // For the four bristle rows this is the second record of the value; the first was written
        // before brush_shape_changed.
        record_setting_long(c.setting, uint32_t(recorded));
        redraw_brush_sample();
        return true;
    }
    case op_describe: {
        // The address is taken before the value is consumed, so it belongs to the value being
        // described; the read with a null destination then accounts for its four bytes.
        uint32_t address = session_get_address(s);
        if (!describe_param_fixed_range(c.label, address, c.extra, c.lower, c.upper)) return false;
        return session_get_bytes(s, nullptr, 4, bo_long) == 0;
    }
    default:
        return true;
    }
}

// ---- 16-bit settings ------------------------------------------------------------------------

struct short_command {
    const char* keyword;
    uint16_t setting;
    int16_t label;     // string-list label, or the menu of an expression source
    bool menu;         // described as a menu choice
    void (*set)(int16_t v);
    bool records_itself;  // the setter recorded once already
};

// The number is stored first because select_brush_kernels takes no argument and has to work from
// the current state.
void set_method(int16_t v) {
    current_method().method = v;
    find_method_category(v);
    select_brush_kernels();
}
void set_brush_tip(int16_t v) { current_pen().brush_tip = uint16_t(v); }
void run_dab_type(int16_t v) { set_dab_type(v); }
void run_stroke_type(int16_t v) { set_stroke_type(v); }
// One store and one refresh serve the eight expression sources and the three ranks; the pointer to
// member picks the field. The cast keeps the bit pattern, so -1 is stored as 65535.
void set_expression(uint16_t method_block::*field, int16_t v) {
    current_method().*field = uint16_t(v);
    refresh_expression_controls();
}
void set_radius_source(int16_t v) { set_expression(&method_block::expression_radius, v); }
void set_jitter_source(int16_t v) { set_expression(&method_block::expression_jitter, v); }
void set_penetration_source(int16_t v) { set_expression(&method_block::expression_penetration, v); }
void set_concentration_source(int16_t v) { set_expression(&method_block::expression_concentration, v); }
void set_color_source(int16_t v) { set_expression(&method_block::expression_color, v); }
void set_angle_source(int16_t v) { set_expression(&method_block::expression_angle, v); }
void set_resaturation_source(int16_t v) { set_expression(&method_block::expression_resaturation, v); }
void set_bleed_source(int16_t v) { set_expression(&method_block::expression_bleed, v); }
void set_rank_1(int16_t v) { set_expression(&method_block::rank_1, v); }
void set_rank_2(int16_t v) { set_expression(&method_block::rank_2, v); }
void set_rank_3(int16_t v) { set_expression(&method_block::rank_3, v); }

const short_command shorts[] = {
    {"method", 3, 250, false, set_method, false},
    {"dab_type", 57, 45, false, run_dab_type, true},
    {"stroke_type", 58, 41, false, run_stroke_type, true},
    {"brush_tip", 32, 50, false, set_brush_tip, false},
    {"expression_palette_radius", 19, 100, true, set_radius_source, false},
    {"expression_palette_jitter", 20, 100, true, set_jitter_source, false},
    {"expression_palette_penetration", 21, 100, true, set_penetration_source, false},
    {"expression_palette_concentration", 22, 100, true, set_concentration_source, false},
    {"expression_palette_color", 23, 100, true, set_color_source, false},
    {"expression_palette_angle", 24, 100, true, set_angle_source, false},
    {"expression_palette_resaturation", 47, 100, true, set_resaturation_source, false},
    {"expression_palette_bleed", 48, 100, true, set_bleed_source, false},
    // The nozzle's three item indices; 9 lays the items in sequence.
    {"rank_1", 52, 102, true, set_rank_1, false},
    {"rank_2", 53, 102, true, set_rank_2, false},
    {"rank_3", 54, 102, true, set_rank_3, false},
};
constexpr int kShortCount = int(sizeof shorts / sizeof shorts[0]);

// Works like the slider handler with a two-byte value, except that the setter returns nothing and
// the word is recorded exactly as read. A dab_type of 7, for which set_dab_type leaves the flags
// alone, is still recorded as 7.
template <int I>
bool short_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    const short_command& c = shorts[I];
    switch (op) {
    case op_register:
        register_keyword(c.keyword, short_handler<I>);
        register_setting(c.setting, short_handler<I>, 0);
        return true;
    case op_parse:
        return read_short_param(s, handler_cursor(arg), c.setting);
    case op_print:
    case op_play: {
        uint16_t v;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            write_int_text_line(c.keyword, int16_t(v));
            return true;
        }
        c.set(int16_t(v));
        // dab_type and stroke_type have already recorded themselves inside their setters, so this
        // adds a second record for those two.
        record_setting_short(c.setting, v);
        redraw_brush_sample();
        return true;
    }
    case op_describe: {
        uint32_t address = session_get_address(s);
        bool ok = c.menu ? describe_param_menu_item(c.label, address) : describe_param_int16(c.label, address, 0);
        if (!ok) return false;
        return session_get_bytes(s, nullptr, 2, bo_short) == 0;
    }
    default:
        return true;
    }
}

// ---- Check boxes ----------------------------------------------------------------------------

struct check_command {
    const char* keyword;
    uint16_t setting;
    int16_t label;
};
const check_command checks[] = {
    {"random_grain", check_random_grain, 12},       {"edge_soften", check_edge_soften, 13},
    {"spread_bristles", check_spread_bristles, 14}, {"use_clone_color", check_use_clone_color, 15},
    {"new_brush_model", check_new_brush_model, 16}, {"multiple_bristles", check_multiple_bristles, 17},
    {"random_cloning", check_random_cloning, 18},   {"printable_colors_only", check_printable_colors_only, 19},
};
constexpr int kCheckCount = int(sizeof checks / sizeof checks[0]);

// The setting number doubles as the selector handed to set_method_check, so the table needs no
// setter and a new box is one more row, provided set_method_check knows its number.
template <int I>
bool check_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    const check_command& c = checks[I];
    switch (op) {
    case op_register:
        register_keyword(c.keyword, check_handler<I>);
        register_setting(c.setting, check_handler<I>, 0);
        return true;
    case op_parse:
        return read_checkbox_param(s, handler_cursor(arg), c.setting);
    case op_print:
    case op_play: {
        uint16_t v;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            write_checkbox_text_line(c.keyword, v);
            return true;
        }
        set_method_check(c.setting, int16_t(v));
        // A replayed new brush model is not copied into a recording.
        if (c.setting != check_new_brush_model) record_setting_short(c.setting, v);
        redraw_brush_sample();
        return true;
    }
    case op_describe: {
        uint32_t address = session_get_address(s);
        if (!describe_param_check16(c.label, address)) return false;
        return session_get_bytes(s, nullptr, 2, bo_short) == 0;
    }
    default:
        return true;
    }
}

// The command takes no value, yet its record carries a 16-bit 0: parse emits it, and print, play
// and describe each read those two bytes and make no use of what they hold.
bool build(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    constexpr uint16_t kSetting = 33;
    switch (op) {
    case op_register:
        register_keyword("build", build);
        register_setting(kSetting, build, 0);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_setting_short(s, kSetting, 0);
        return true;
    case op_print:
    case op_play: {
        uint16_t v;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            write_script_text_line("build\n");
            return true;
        }
        // Builds from the pen as it stands, so pen settings played earlier in the script are
        // included.
        build_brush_dabs(current_pen());
        record_setting_short(kSetting, 0);
        return true;
    }
    case op_describe: {
        uint32_t address = session_get_address(s);
        if (!describe_param_int16(49, address, 0)) return false;
        return session_get_bytes(s, nullptr, 2, bo_short) == 0;
    }
    default:
        return true;
    }
}

template <int... I>
constexpr auto slider_list(std::integer_sequence<int, I...>) {
    return std::array<script_handler, sizeof...(I)>{slider_handler<I>...};
}
template <int... I>
constexpr auto check_list(std::integer_sequence<int, I...>) {
    return std::array<script_handler, sizeof...(I)>{check_handler<I>...};
}
template <int... I>
constexpr auto short_list(std::integer_sequence<int, I...>) {
    return std::array<script_handler, sizeof...(I)>{short_handler<I>...};
}

}  // namespace

// Hands out the cached pair itself, not a copy; a change made through the reference reaches the
// pen's radii only once apply_sizes runs.
brush_size_values& brush_sizes() { return known_sizes(); }
void reset_brush_commands() { sizes = brush_size_values{}; }

// To be called after something else has changed the pen's radii. Without it a pair already known
// would stay in force, and the next size setter would overwrite the new radii with ones worked out
// from the old pair.
void take_sizes_from_pen() {
    sizes.known = false;
    known_sizes();
}

// Turns the logarithmic pair back into radii: size 0.693 with spread 0.693 gives e^0 = 1.0 and
// e^1.386 = 4.0. The limits are applied to local copies, so the cached pair keeps the values as
// set.
void apply_sizes() {
    // The radii stay within what the size sliders give, whatever a script played.
    brush_size_values& v = known_sizes();
    const Fixed size = std::clamp(v.size_value, 0, kMaxSizeValue);
    // A spread of at most 1.0 keeps the largest radius within about 7.39 (e^2) times the smallest.
    // Radii 1 and 16 taken from a pen have a spread of 1.386, so applying that pair brings them
    // closer together.
    const Fixed spread = std::clamp(v.plus_or_minus_value, 0, kOne);
    current_pen().min_size = fixed_exp(size - spread);
    current_pen().max_size = fixed_exp(size + spread);
    redraw_shape_preview();
}

// Going through known_sizes() matters on first use: it fills the other half of the pair from the
// pen and marks the pair known. Writing to the cache directly would let apply_sizes derive the
// pair afresh and lose v.
void set_size_value(Fixed v) {
    known_sizes().size_value = v;
    apply_sizes();
}

void set_plus_or_minus_value(Fixed v) {
    known_sizes().plus_or_minus_value = v;
    apply_sizes();
}

// A type outside 0 to 3 leaves the flags alone, but the preview, the shape change and the record
// still follow.
void set_dab_type(int16_t t) {
    pen_block& pen = current_pen();
    if (t >= 0 && t <= 3) {
        // The three flags exclude one another, so all are cleared before one is set; type 0 is the
        // state with none of them.
        pen.pen_flags &= uint16_t(~(pen_single_pixel | pen_captured_dab | pen_bristle_dab));
        if (t == 1) pen.pen_flags |= pen_single_pixel;
        else if (t == 2) pen.pen_flags |= pen_bristle_dab;
        else if (t == 3) pen.pen_flags |= pen_captured_dab;
    }
    redraw_shape_preview();
    brush_shape_changed();
    record_setting_short(57, uint16_t(t));
}

// The type is spread over two blocks: the new-model flag and multiple_bristles in the method, the
// nozzle flag in the pen. A valid type writes all three, so nothing of the former type remains:
// going from 3 to 1 clears the nozzle flag and sets multiple_bristles. Other types change none of
// them but are still recorded.
void set_stroke_type(int16_t t) {
    pen_block& pen = current_pen();
    method_block& method = current_method();
    if (t >= 0 && t <= 3) {
        method.method_flags = uint16_t(t == 2 ? method.method_flags | method_new_brush_model
                                              : method.method_flags & ~method_new_brush_model);
        method.multiple_bristles = t == 1 ? 1 : 0;
        pen.pen_flags = uint16_t(t == 3 ? pen.pen_flags | pen_nozzle : pen.pen_flags & ~pen_nozzle);
    }
    brush_shape_changed();
    record_setting_short(58, uint16_t(t));
}

// Should several flags be set, the order of the tests decides: single pixel, then bristle, then
// captured; none gives 0.
int16_t dab_type() {
    const uint16_t flags = current_pen().pen_flags;
    if (flags & pen_single_pixel) return 1;
    if (flags & pen_bristle_dab) return 2;
    return (flags & pen_captured_dab) ? 3 : 0;
}

// Reads back what set_stroke_type wrote, with an order of precedence for combinations that
// function does not produce: a nozzle pen whose method also has multiple_bristles set reports 3.
int16_t stroke_type() {
    const pen_block& pen = current_pen();
    const method_block& method = current_method();
    if (pen.pen_flags & pen_nozzle) return 3;
    if (method.method_flags & method_new_brush_model) return 2;
    return method.multiple_bristles ? 1 : 0;
}

namespace {
const auto slider_handlers = slider_list(std::make_integer_sequence<int, kSliderCount>{});
const auto short_handlers = short_list(std::make_integer_sequence<int, kShortCount>{});
const auto check_handlers = check_list(std::make_integer_sequence<int, kCheckCount>{});
}  // namespace

// Acts on registration alone; other operations return true at once, since they reach the
// individual handlers through the keywords and setting numbers registered here. The handlers' own
// results are not consulted.
bool brush_setting_commands(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    if (op != op_register) return true;
    for (script_handler each : short_handlers) each(op, s, h, arg, variant);
    for (script_handler each : slider_handlers) each(op, s, h, arg, variant);
    for (script_handler each : check_handlers) each(op, s, h, arg, variant);
    // build has no table row, so it needs this call of its own.
    build(op, s, h, arg, variant);
    return true;
}
