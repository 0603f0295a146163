/*
 * Shifts the hue, saturation and lightness of picture pixels for two script commands: one treats
 * the whole area alike, the other weights the change by how far each pixel belongs to bands around
 * a chosen colour. Dialogs and played scripts both write the remembered settings. The command's
 * dialog function turns those into fixed-point shadows and lookup tables, then hands a dialog, a
 * pass and a recorder to run_colour_effect. A pass reads hue and modulation source from the
 * settings but saturation, lightness and band weights from the tables, so the tables must be
 * rebuilt after a settings change. Both commands share the shift tables, which is why each
 * rebuilds them on entry.
 */
#include "effects/colour/adjust_colours.h"

#include <algorithm>
#include <cstdio>

#include "base/fixed_math.h"
#include "brush/slider_readouts.h"
#include "colour/current_colors.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/colour/colour_mask.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t adjust_dialog_id = 137, selected_dialog_id = 138;
constexpr int16_t progress_message = 252;
constexpr int16_t using_menu = 121;
// Each length is the payload plus 8 bytes. 22 covers three 4-byte shifts and a 2-byte using value;
// 50 covers nine 4-byte values, a 4-byte colour and the 2-byte using value. A field added to a
// record must be added here too.
constexpr uint32_t adjust_length = 22, selected_length = 50;
constexpr Fixed four_thousand_95 = 268369920;  // 4095.0 in 16.16
constexpr Fixed text_shift_limit = 91750;      // 1.4
constexpr int16_t hue_label = 78, saturation_label = 79, lightness_label = 80;
// Same order as band_shadows: hf, he, sf, se, vf, ve. The dialog loop indexes both arrays with one
// counter.
constexpr int16_t band_labels[6] = {81, 94, 82, 95, 83, 96};

adjust_colors_settings colours;
adjust_selected_settings selected;

// The three shift shadows both commands share, the two shift tables, the membership tables.
Fixed hue_shadow = 0, saturation_shadow = 0, lightness_shadow = 0;
Fixed band_shadows[6];
int16_t saturation_table[4096], lightness_table[4096];
membership_tables bands;

// What one pass hands its row callbacks. mod must point at a real object even for a uniform pass,
// because adjust_row reads its values pointer before it looks at uniform.
struct adjust_rule {
    Fixed amount;
    bool uniform;
    bool selective;
    modulation_rows* mod;
};

// Adds one half before dropping the fraction, so 2047.5 becomes 2048.
Fixed round_shift(Fixed v) { return (v + 32768) >> 16; }
// Spreads table indices 0 to 4095 over 0 to 65534, just short of 1.0 in 16.16; index 2048 gives
// 32775. Because the top index misses 1.0, the table builders set their last entry by hand.
Fixed x_of(int32_t i) { return Fixed((int64_t(i) * 262204) >> 14); }

// A fraction of a full turn in 16.16: 0.25 gives 16384. A whole turn or more is held at 65535.
Fixed hue_amount(double h) {
    const Fixed a = Fixed(h * 65536.0 + 0.5);
    return a >= 65536 ? 65535 : a;
}

// Fills the modulation values for the row that adjust_row handles next. A uniform pass leaves them
// unfilled.
void adjust_row_start(int16_t y, int16_t left, int16_t count, const uint32_t* row, const void* context) {
    const auto& r = *static_cast<const adjust_rule*>(context);
    if (!r.uniform) fill_modulation_row(*r.mod, y, left, count, row);
}

// Converts each pixel to 12-bit HSL, moves the hue by a step, looks up the other two channels and
// converts back. The tables have 4096 entries, so the channels must stay within 0 to 4095.
void adjust_row(uint32_t* row, int32_t count, const void* context) {
    const auto& r = *static_cast<const adjust_rule*>(context);
    const int16_t uniform_step = hue_step(r.amount, true, 0);
    const uint8_t* m = r.mod->values;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        hsl12_triple c{};
        rgb_to_hsl12(p, &c);
        const int16_t step = r.uniform ? uniform_step : hue_step(r.amount, false, m[i]);
        // The mask wraps hue round the circle in both directions: hue 10 with step -1024 gives
        // -1014, which masks to 3082.
        const hsl12_triple q{uint16_t((c.hue + step) & 4095), uint16_t(saturation_table[c.saturation]),
                             uint16_t(lightness_table[c.lightness])};
        uint32_t out = hsl12_to_rgb(q);
        if (r.selective) {
            // The weight comes from the original colour, not the shifted one, and is the product
            // of three memberships, so a zero in any of them leaves the pixel out. Full membership
            // is 65536, which would turn into 0 as a uint16_t; hence the limit of 65535.
            const Fixed w = std::min<Fixed>(
                FixMul(FixMul(bands.hue[c.hue], bands.saturation[c.saturation]), bands.lightness[c.lightness]),
                65535);
            out = blend_rgb_dithered(p, out, uint16_t(w));
        }
        // The top byte comes from the original pixel, so only the colour bits change.
        row[i] = (out & 0x00FFFFFFu) | (p & 0xFF000000u);
    }
}

// Runs either command over an area. The caller must already have built the shift tables and, when
// selective, the band tables; only hue arrives as an argument.
effect_pass_result run_adjust(const effect_area& a, bool preview, double h, int16_t using_source, bool selective) {
    const modulation_source src = source_of_using(using_source);
    modulation_rows mod;
    const int16_t width = int16_t(a.rect.right - a.rect.left);
    if (!alloc_modulation_rows(&mod, src, width)) return effect_pass_result::failed;
    const adjust_rule rule{hue_amount(h), src == modulation_source::none, selective, &mod};
    effect_pass pass = pass_over(a, preview, progress_message);
    pass.rule = adjust_row;
    // Uniform and not selective, a row needs nothing but itself (the selective blend takes
    // the noise ring).
    pass.rows_apart = rule.uniform && !selective;
    pass.row_start = pass.rows_apart ? nullptr : adjust_row_start;
    // rule and mod are locals, so the context is valid only until this function returns.
    pass.context = &rule;
    return run_effect_pass(pass);
}

// What the present state cannot serve becomes uniform.
int16_t served_using(int16_t v) {
    // Scripts and remembered settings can name a source the current picture lacks. Replacing it on
    // entry lets the command still run, and keeps the popup from opening on an item that
    // unserved_items lists.
    if (v == 5 && !clone_source_exists()) return 1;
    if (v == 3 && !picture_has_mask(current_picture)) return 1;
    return v;
}

// The list ends with a zero and holds at most two items, so callers must supply room for three.
const int16_t* unserved_items(int16_t* list) {
    int n = 0;
    if (!picture_has_mask(current_picture)) list[n++] = 3;
    if (!clone_source_exists()) list[n++] = 5;
    list[n] = 0;
    return list;
}

// Loads the shadows the sliders edit and builds both tables from them. Hue needs no table, since
// it is a plain offset worked out per pass.
void shifts_from(double h, double s, double v) {
    hue_shadow = setting_to_fixed(h);
    saturation_shadow = setting_to_fixed(s);
    lightness_shadow = setting_to_fixed(v);
    build_saturation_table(saturation_table, saturation_shadow);
    build_lightness_table(lightness_table, lightness_shadow);
}

void band_shadows_from(const adjust_selected_settings& s) {
    const double v[6] = {s.hf, s.he, s.sf, s.se, s.vf, s.ve};
    for (int i = 0; i < 6; ++i) band_shadows[i] = setting_to_fixed(v[i]);
}

// The inverse of band_shadows_from; both pointer lists must keep the same order.
void take_band_shadows(adjust_selected_settings* s) {
    double* v[6] = {&s->hf, &s->he, &s->sf, &s->se, &s->vf, &s->ve};
    for (int i = 0; i < 6; ++i) *v[i] = fixed_to_setting(band_shadows[i]);
}

void build_selected_color_tables() { build_band_tables(&bands, selected.color, band_shadows); }

// The shift sliders of either dialog: the settings follow, the tables, the preview.
bool selecting = false;
// The selecting flag decides which command's settings receive the shadows, so it must be set
// before a slider can move. The settings are written before the preview is invalidated because the
// pass takes its hue from them.
void shifts_changed() {
    double& h = selecting ? selected.h : colours.h;
    double& s = selecting ? selected.s : colours.s;
    double& v = selecting ? selected.v : colours.v;
    h = fixed_to_setting(hue_shadow);
    s = fixed_to_setting(saturation_shadow);
    v = fixed_to_setting(lightness_shadow);
    build_saturation_table(saturation_table, saturation_shadow);
    build_lightness_table(lightness_table, lightness_shadow);
    preview_invalidate();
}

// Zeroes the shadows itself as well as the sliders, so the reset also holds for an item that has
// no slider. The band sliders are left alone.
void reset_shifts(effect_dialog_kit* kit, int16_t hue_item, int16_t sat_item, int16_t light_item) {
    for (int16_t item : {hue_item, sat_item, light_item})
        if (dialog_slider* s = effect_slider_of(kit, item)) set_dialog_slider_value(s, 0);
    hue_shadow = saturation_shadow = lightness_shadow = 0;
    shifts_changed();
}

// Each call stands before "made" in its expression, so a failed slider does not stop the later
// ones from being added, yet the result is still false.
bool add_shift_sliders(effect_dialog_kit* kit, int16_t hue_item, int16_t sat_item, int16_t light_item) {
    bool made = add_effect_slider(kit, hue_item, hue_label, -32768, 32768, &hue_shadow, shifts_changed,
                                  percent_readout, FixRatio(1, 256));
    made = add_effect_slider(kit, sat_item, saturation_label, -shift_limit, shift_limit, &saturation_shadow,
                             shifts_changed, percent_readout, FixRatio(1, 50)) &&
           made;
    return add_effect_slider(kit, light_item, lightness_label, -shift_limit, shift_limit, &lightness_shadow,
                             shifts_changed, percent_readout, FixRatio(1, 50)) &&
           made;
}

effect_pass_result colours_pass(const effect_area& a, bool preview) {
    return adjust_colors_rows(a, preview);
}
effect_pass_result selected_pass(const effect_area& a, bool preview) {
    return adjust_selected_colors_rows(a, preview);
}

void colours_item_hit(DialogPtr, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == 9) {
        reset_shifts(kit, 4, 7, 8);
    } else if (item == 6) {
        if (track_effect_popup(kit)) {
            colours.using_source = int16_t(kit->popup_value);
            preview_invalidate();
        }
    } else if (track_effect_slider(kit, item)) {
        shifts_changed();
    }
}

bool run_colours_dialog(const effect_area& area) {
    // Edits go straight into the remembered settings so that the preview sees them; this copy
    // undoes them on cancel. The tables are not put back, as the next command rebuilds them.
    const adjust_colors_settings kept = colours;
    effect_dialog_kit kit;
    kit.pass = colours_pass;
    if (!open_effect_dialog_kit(&kit, adjust_dialog_id, area)) return false;
    selecting = false;
    const bool made = add_shift_sliders(&kit, 4, 7, 8);
    int16_t off[3];
    add_effect_popup(&kit, 6, 5, using_menu, colours.using_source, unserved_items(off));
    effect_dialog_calls calls;
    calls.item_hit = colours_item_hit;
    calls.context = &kit;
    // The kit runs first, so it is called even if a slider could not be made; that failure then
    // counts as a cancel.
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (!ok) colours = kept;
    return ok;
}

void selected_item_hit(DialogPtr, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == 3) {
        reset_shifts(kit, 13, 14, 15);
    } else if (item == 6) {
        if (track_effect_popup(kit)) {
            selected.using_source = int16_t(kit->popup_value);
            preview_invalidate();
        }
    } else if (track_effect_slider(kit, item)) {
        // Items 7 to 12 are the band sliders. They were added with no callback, so their settings
        // and tables are brought up to date here.
        if (item >= 7 && item <= 12) {
            take_band_shadows(&selected);
            build_selected_color_tables();
            preview_invalidate();
        } else {
            shifts_changed();
        }
    }
}

// A press in the document picks a new centre colour, and the band tables must follow it before the
// preview is redrawn.
void selected_picked(const EventRecord&, Point image, void*) {
    selected.color = pick_document_colour(image);
    build_selected_color_tables();
    preview_invalidate();
}

bool run_selected_dialog(const effect_area& area) {
    // Copied before the current colour replaces selected.color, so a cancel or a failed open also
    // restores the earlier colour.
    const adjust_selected_settings kept = selected;
    selected.color = current_colors().current_color & 0x00FFFFFFu;
    build_selected_color_tables();
    effect_dialog_kit kit;
    kit.pass = selected_pass;
    kit.preview_item = 4;
    if (!open_effect_dialog_kit(&kit, selected_dialog_id, area)) {
        selected = kept;
        return false;
    }
    selecting = true;
    bool made = true;
    // Slider i belongs to dialog item 7 + i. Even ones (hf, sf, vf) run to 2.0, odd ones (he, se,
    // ve) to 1.0; playing a script clamps to the same limits.
    for (int i = 0; i < 6; ++i)
        made = add_effect_slider(&kit, int16_t(7 + i), band_labels[i], 0, i % 2 ? 65536 : 131072, &band_shadows[i],
                                 nullptr, percent_readout, FixRatio(1, 256)) &&
               made;
    made = add_shift_sliders(&kit, 13, 14, 15) && made;
    int16_t off[3];
    add_effect_popup(&kit, 6, 5, using_menu, selected.using_source, unserved_items(off));
    effect_dialog_calls calls;
    calls.item_hit = selected_item_hit;
    calls.document_press = selected_picked;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    selecting = false;
    if (!ok) selected = kept;
    return ok;
}

Fixed held(Fixed v, Fixed limit) { return std::clamp<Fixed>(v, -limit, limit); }

}  // namespace

adjust_colors_settings& adjust_colors_state() { return colours; }
adjust_selected_settings& adjust_selected_state() { return selected; }
// Resets the settings only. The shadows and tables keep their old contents until a command next
// starts.
void reset_adjust_colors() {
    colours = adjust_colors_settings{};
    selected = adjust_selected_settings{};
}

// Maps old saturation to new. Zero is an exact identity, a negative shift scales in a straight
// line, and a positive one applies a power curve that lifts the middle. Entry 0 stays 0, so greys
// never gain colour. Sigma must not go below -shift_limit, or the scale turns negative.
void build_saturation_table(int16_t t[4096], Fixed sigma) {
    if (sigma == 0) {
        for (int i = 0; i < 4096; ++i) t[i] = int16_t(i);
        return;
    }
    const Fixed e = fixed_exp(-sigma);
    t[0] = 0;
    if (sigma < 0) {
        // The scale falls from 1 at no shift to 0 at -shift_limit, where everything becomes grey.
        // Halfway down it is 0.5 and the top entry becomes 2048.
        const Fixed u = FixDiv(sigma + shift_limit, shift_limit);
        t[4095] = int16_t(round_shift(FixMul(four_thousand_95, u)));
        for (int i = 1; i < 4095; ++i) t[i] = int16_t(round_shift(FixMul(FixMul(four_thousand_95, x_of(i)), u)));
    } else {
        t[4095] = 4095;
        // The exponent is below 1 here. With sigma near 0.693 it is about 0.5, a square root, so
        // entry 1024 becomes about 2048.
        for (int i = 1; i < 4095; ++i) t[i] = int16_t(round_shift(FixMul(four_thousand_95, fixed_pow(x_of(i), e))));
    }
}

// Uses the power curve for both signs, unlike saturation. With lambda near -0.693 the exponent is
// about 2, so entry 2048 drops to about 1024; the opposite shift raises 1024 to about 2048.
void build_lightness_table(int16_t t[4096], Fixed lambda) {
    if (lambda == 0) {
        for (int i = 0; i < 4096; ++i) t[i] = int16_t(i);
        return;
    }
    const Fixed e = fixed_exp(-lambda);
    // Fixed ends keep black black and white white whatever the shift.
    t[0] = 0;
    t[4095] = 4095;
    for (int i = 1; i < 4095; ++i) t[i] = int16_t(round_shift(FixMul(four_thousand_95, fixed_pow(x_of(i), e))));
}

// Turns a 16.16 fraction of a turn into steps of 1/4096 turn. Only the low 16 bits count, so a
// half turn of 32768 reads as -32768 and gives -2048, which is the same hue after the caller's
// mask.
int16_t hue_step(Fixed amount, bool uniform, uint8_t b) {
    if (uniform) return int16_t(int16_t(amount) >> 4);
    // Scales by b/255. For an amount of 16384, b = 255 gives 1024 steps and b = 128 gives 8224,
    // then 514 steps.
    const int32_t a = (int32_t(b) * amount + 127) / 255;
    return int16_t(int16_t(uint16_t(a)) >> 4);
}

effect_pass_result adjust_colors_rows(const effect_area& a, bool preview) {
    return run_adjust(a, preview, colours.h, colours.using_source, false);
}

effect_pass_result adjust_selected_colors_rows(const effect_area& a, bool preview) {
    return run_adjust(a, preview, selected.h, selected.using_source, true);
}

// Entry point for both the menu and script play; does nothing without a current picture.
void adjust_colors_dialog(int16_t from_script) {
    if (!current_picture) return;
    colours.using_source = served_using(colours.using_source);
    // Must come before run_colour_effect: run_colours_dialog starts its sliders from these shadows
    // and builds no tables on opening, and a pass without the dialog needs the tables as well.
    shifts_from(colours.h, colours.s, colours.v);
    colour_effect e;
    e.command_id = adjust_colors_command_id;
    e.dialog = run_colours_dialog;
    e.pass = colours_pass;
    e.record = record_adjust_colors;
    run_colour_effect(e, from_script);
}

void adjust_selected_colors_dialog(int16_t from_script) {
    if (!current_picture) return;
    selected.using_source = served_using(selected.using_source);
    shifts_from(selected.h, selected.s, selected.v);
    band_shadows_from(selected);
    // Needs band_shadows_from first, since the tables are built from the shadows rather than the
    // settings.
    build_selected_color_tables();
    colour_effect e;
    e.command_id = adjust_selected_colors_command_id;
    e.dialog = run_selected_dialog;
    e.pass = selected_pass;
    e.record = record_adjust_selected_colors;
    run_colour_effect(e, from_script);
}

// Writes the shifts first and the using value last. op_parse emits the same layout, and op_play,
// op_print and op_describe read it back in that order.
void record_adjust_colors() {
    record_header(adjust_colors_command_id, 0, adjust_length);
    Fixed v[3] = {setting_to_fixed(colours.h), setting_to_fixed(colours.s), setting_to_fixed(colours.v)};
    record_bytes(v, sizeof v, bo_fixed);
    int16_t u = colours.using_source;
    record_bytes(&u, sizeof u, bo_short);
}

void record_adjust_selected_colors() {
    record_header(adjust_selected_colors_command_id, 0, selected_length);
    const adjust_selected_settings& s = selected;
    // Shifts, then the six bands in band_shadows order; op_play relies on the bands starting at
    // index 3.
    Fixed v[9] = {setting_to_fixed(s.h),  setting_to_fixed(s.s),  setting_to_fixed(s.v),
                  setting_to_fixed(s.hf), setting_to_fixed(s.he), setting_to_fixed(s.sf),
                  setting_to_fixed(s.se), setting_to_fixed(s.vf), setting_to_fixed(s.ve)};
    record_bytes(v, sizeof v, bo_fixed);
    uint32_t c = s.color & 0x00FFFFFFu;
    record_bytes(&c, sizeof c, bo_long);
    int16_t u = s.using_source;
    record_bytes(&u, sizeof u, bo_short);
}

namespace {

// The limits match those applied on play: half a turn for hue, and 1.4 for the other two.
bool read_shifts(char** cursor, double v[3]) {
    return read_double_arg(cursor, "h", &v[0], -0.5, 0.5) && read_double_arg(cursor, "s", &v[1], -1.4, 1.4) &&
           read_double_arg(cursor, "v", &v[2], -1.4, 1.4);
}

// Describes the three leading values of either record. Each address is taken before
// session_get_bytes steps over the 4 bytes, so the order within each condition matters.
bool describe_shifts(script_session* script) {
    if (!describe_param_fixed_range(222, session_get_address(script), 2, -32768, 32768) ||
        session_get_bytes(script, nullptr, 4, bo_fixed))
        return false;
    for (int16_t label : {int16_t(223), int16_t(224)})
        if (!describe_param_fixed_range(label, session_get_address(script), 2, -shift_limit, shift_limit) ||
            session_get_bytes(script, nullptr, 4, bo_fixed))
            return false;
    return true;
}

}  // namespace

bool adjust_colors(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("adjust_colors", adjust_colors);
        register_command(adjust_colors_command_id, adjust_colors, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t u = 0;
        double v[3] = {};
        // The whole line is checked before anything is emitted, so a bad line leaves no partial
        // record. The text puts using first, while the record puts it last.
        if (!read_short_arg(cursor, "using", &u, 0, 7) || !read_shifts(cursor, v) || !expect_end_of_line(cursor))
            return false;
        Fixed f[3] = {setting_to_fixed(v[0]), setting_to_fixed(v[1]), setting_to_fixed(v[2])};
        emit_header(script, adjust_colors_command_id, 0, adjust_length);
        session_put_bytes(script, f, sizeof f, bo_fixed);
        session_put_bytes(script, &u, sizeof u, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        Fixed f[3] = {};
        int16_t u = 0;
        if (session_get_bytes(script, f, sizeof f, bo_fixed) || session_get_bytes(script, &u, 2, bo_short))
            return false;
        if (op == op_print) {
            char line[128];
            std::snprintf(line, sizeof line, "adjust_colors using %d h %10.5f s %10.5f v %10.5f\n", int(u),
                          f[0] / 65536.0, f[1] / 65536.0, f[2] / 65536.0);
            write_script_text_line(line);
            return true;
        }
        // Clamps again, because a record need not have come through op_parse. The played values
        // replace the remembered settings, so the next dialog opens with them.
        colours.h = fixed_to_setting(held(f[0], 32768));
        colours.s = fixed_to_setting(held(f[1], text_shift_limit));
        colours.v = fixed_to_setting(held(f[2], text_shift_limit));
        colours.using_source = std::clamp<int16_t>(u, 0, 7);
        adjust_colors_dialog(1);
        return true;
    }
    case op_describe:
        return describe_shifts(script) && describe_param_menu_item(using_menu, session_get_address(script)) &&
               session_get_bytes(script, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

// Follows the same scheme as adjust_colors, with six band values and a colour between the shifts
// and the using value.
bool adjust_selected_colors(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    static const char* const band_keys[6] = {"hf", "he", "sf", "se", "vf", "ve"};
    static const char* const colour_keys[3] = {"red", "green", "blue"};
    switch (op) {
    case op_register:
        register_keyword("adjust_selected_colors", adjust_selected_colors);
        register_command(adjust_selected_colors_command_id, adjust_selected_colors, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t u = 0;
        double v[9] = {};
        if (!read_short_arg(cursor, "using", &u, 0, 255) || !read_shifts(cursor, v)) return false;
        for (int i = 0; i < 6; ++i)
            if (!read_double_arg(cursor, band_keys[i], &v[3 + i], 0.0, 1.0)) return false;
        int16_t c[3] = {};
        for (int i = 0; i < 3; ++i)
            if (!read_short_arg(cursor, colour_keys[i], &c[i], 0, 255)) return false;
        if (!expect_end_of_line(cursor)) return false;
        Fixed f[9];
        for (int i = 0; i < 9; ++i) f[i] = setting_to_fixed(v[i]);
        // Packs red into the high byte of the low 24 bits: 255, 128, 0 becomes 0x00FF8000.
        // op_print unpacks it with the same shifts.
        const uint32_t colour = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
        emit_header(script, adjust_selected_colors_command_id, 0, selected_length);
        session_put_bytes(script, f, sizeof f, bo_fixed);
        session_put_bytes(script, &colour, sizeof colour, bo_long);
        session_put_bytes(script, &u, sizeof u, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        Fixed f[9] = {};
        uint32_t colour = 0;
        int16_t u = 0;
        if (session_get_bytes(script, f, sizeof f, bo_fixed) || session_get_bytes(script, &colour, 4, bo_long) ||
            session_get_bytes(script, &u, 2, bo_short))
            return false;
        if (op == op_print) {
            char line[320];
            std::snprintf(line, sizeof line,
                          "adjust_selected_colors using %d h %5.3f s %5.3f v %5.3f hf %5.3f he %5.3f sf %5.3f se %5.3f "
                          "vf %5.3f ve %5.3f red %d green %d blue %d\n",
                          int(u), f[0] / 65536.0, f[1] / 65536.0, f[2] / 65536.0, f[3] / 65536.0, f[4] / 65536.0,
                          f[5] / 65536.0, f[6] / 65536.0, f[7] / 65536.0, f[8] / 65536.0, int((colour >> 16) & 0xFF),
                          int((colour >> 8) & 0xFF), int(colour & 0xFF));
            write_script_text_line(line);
            return true;
        }
        selected.h = fixed_to_setting(held(f[0], 32768));
        selected.s = fixed_to_setting(held(f[1], text_shift_limit));
        selected.v = fixed_to_setting(held(f[2], text_shift_limit));
        double* bandv[6] = {&selected.hf, &selected.he, &selected.sf, &selected.se, &selected.vf, &selected.ve};
        for (int i = 0; i < 6; ++i) *bandv[i] = fixed_to_setting(std::clamp<Fixed>(f[3 + i], 0, i % 2 ? 65536 : 131072));
        selected.color = colour & 0x00FFFFFFu;
        selected.using_source = std::clamp<int16_t>(u, 0, 255);
        // The band tables are rebuilt inside this call, so the colour and bands must be stored
        // first.
        adjust_selected_colors_dialog(1);
        return true;
    }
    // Walks the record in stored order: shifts, six bands, colour, using value. A failure at any
    // step ends the description.
    case op_describe:
        if (!describe_shifts(script)) return false;
        for (int16_t i = 0; i < 6; ++i)
            if (!describe_param_fixed_range(int16_t(214 + i), session_get_address(script), 2, 0, 65536) ||
                session_get_bytes(script, nullptr, 4, bo_fixed))
                return false;
        if (!describe_param_color(220, session_get_address(script)) || session_get_bytes(script, nullptr, 4, bo_long))
            return false;
        return describe_param_menu_item(using_menu, session_get_address(script)) &&
               session_get_bytes(script, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}
