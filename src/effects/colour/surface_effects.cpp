/*
 * Runs three colour effects that share one shape: a settings struct, a dialog that edits it live,
 * a pass that turns it into integer weights and a per-pixel rule, and a script handler. The
 * commands gather dialog, pass and recorder into a colour_effect and hand it to run_colour_effect;
 * playing a script record fills the same settings and then calls the same command. Sliders work on
 * Fixed shadow variables, loaded from the settings before a dialog runs and copied back on each
 * change. An effect's recorder, parser, player and describer must agree on the order and size of
 * the fields.
 */
#include "effects/colour/surface_effects.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "brush/slider_readouts.h"
#include "colour/current_colors.h"
#include "effects/colour/colour_effect_kit.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/colour_math.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/colour_tables.h"
#include "platform/core/rects.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/dialog_drawing.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t overlay_dialog = 17, dye_dialog = 18, screen_dialog = 44;
constexpr int16_t overlay_menu = 121, dye_menu = 122, screen_menu = 123;
constexpr int16_t overlay_message = 46, dye_message = 45, screen_message = 112;
constexpr int16_t swatch_prompt = 385;
constexpr uint32_t overlay_length = 24, dye_length = 34, screen_length = 46;

color_overlay_settings overlay;
dye_concentration_settings dye;
screen_settings screen_set;

double held(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// --- colour overlay ---

effect_pass_result overlay_pass(const effect_area& a, bool preview) { return color_overlay_rows(a, preview); }

// The slider edits a 16.16 Fixed number while the setting is a double, so the value is converted
// at each end.
Fixed overlay_shadow = 0;
void overlay_slider_changed() {
    overlay.opacity = fixed_to_setting(overlay_shadow);
    preview_invalidate();
}

// Items 6, 7, 8 and the slider lead to a new preview; other items return before the invalidation,
// so they cause no redraw.
void overlay_item_hit(DialogPtr d, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == 6) {
        if (track_effect_popup(kit)) overlay.using_source = int16_t(kit->popup_value);
    } else if (item == 7 || item == 8) {
        overlay.model = int16_t(item - 7);
        set_radio_group(d, 7, 8, item);
    } else if (track_effect_slider(kit, item)) {
        overlay.opacity = fixed_to_setting(overlay_shadow);
    } else {
        return;
    }
    preview_invalidate();
}

bool run_overlay_dialog(const effect_area& area) {
    // The dialog writes straight into the live settings, because the preview pass reads them
    // there; this copy restores them on cancel or when the slider could not be made.
    const color_overlay_settings kept = overlay;
    effect_dialog_kit kit;
    kit.pass = overlay_pass;
    if (!open_effect_dialog_kit(&kit, overlay_dialog, area)) return false;
    overlay_shadow = setting_to_fixed(overlay.opacity);
    // The range is -1.0 to 1.0 in 16.16. A negative value makes the cover model push pixels away
    // from the colour.
    const bool made = add_effect_slider(&kit, 4, 59, -65536, 65536, &overlay_shadow, overlay_slider_changed,
                                        percent_readout, FixRatio(1, 100), 1);
    // Value 5 is the one that needs a clone source; color_overlay_dialog replaces it when none
    // exists.
    int16_t off[2];
    add_effect_popup(&kit, 6, 5, overlay_menu, overlay.using_source, clone_item_off(5, off));
    set_radio_group(kit.dialog, 7, 8, int16_t(7 + overlay.model));
    effect_dialog_calls calls;
    calls.item_hit = overlay_item_hit;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (!ok) overlay = kept;
    return ok;
}

// --- dye concentration ---

effect_pass_result dye_pass(const effect_area& a, bool preview) { return dye_concentration_rows(a, preview); }

Fixed dye_shadows[2];
void dye_slider_changed() {
    dye.maximum = fixed_to_setting(dye_shadows[0]);
    dye.minimum = fixed_to_setting(dye_shadows[1]);
    preview_invalidate();
}

void dye_item_hit(DialogPtr, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == 7) {
        if (!track_effect_popup(kit)) return;
        dye.using_source = int16_t(kit->popup_value);
        preview_invalidate();
    } else if (track_effect_slider(kit, item)) {
        dye_slider_changed();
    }
}

bool run_dye_dialog(const effect_area& area) {
    const dye_concentration_settings kept = dye;
    effect_dialog_kit kit;
    kit.pass = dye_pass;
    if (!open_effect_dialog_kit(&kit, dye_dialog, area)) return false;
    dye_shadows[0] = setting_to_fixed(dye.maximum);
    dye_shadows[1] = setting_to_fixed(dye.minimum);
    // 0x80000 is 8.0 in 16.16, the same ceiling dye_weight and the script player hold the factors
    // to.
    bool made = add_effect_slider(&kit, 4, 60, 0, 0x80000, &dye_shadows[0], dye_slider_changed, percent_readout,
                                  FixRatio(1, 100));
    // The call stands before && made, so the second slider is added even when the first failed;
    // the failure still ends in a false result.
    made = add_effect_slider(&kit, 5, 61, 0, 0x80000, &dye_shadows[1], dye_slider_changed, percent_readout,
                             FixRatio(1, 100)) &&
           made;
    int16_t off[2];
    add_effect_popup(&kit, 7, 6, dye_menu, dye.using_source, clone_item_off(5, off));
    effect_dialog_calls calls;
    calls.item_hit = dye_item_hit;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (!ok) dye = kept;
    return ok;
}

// --- screen ---

effect_pass_result screen_pass(const effect_area& a, bool preview) { return screen_rows(a, preview); }

Fixed screen_shadows[2];
void screen_slider_changed() {
    screen_set.threshold1 = fixed_to_setting(screen_shadows[0]);
    screen_set.threshold2 = fixed_to_setting(screen_shadows[1]);
    preview_invalidate();
}

// Items 4 to 6 show colors[0] to colors[2]. The fill is inset by one pixel to leave the frame
// visible, and the foreground goes back to black because the port keeps its colour for later
// drawing.
void draw_swatch(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item), inner = box;
    RGBColor black{0, 0, 0}, c = rgb_of32(screen_set.colors[item - 4]);
    RGBForeColor(&black);
    FrameRect(&box);
    InsetRect(&inner, 1, 1);
    RGBForeColor(&c);
    PaintRect(&inner);
    RGBForeColor(&black);
}

void screen_item_hit(DialogPtr d, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item >= 4 && item <= 6) {
        Str255 prompt;
        GetIndString(prompt, 1, swatch_prompt);
        RGBColor in = rgb_of32(screen_set.colors[item - 4]), out{};
        if (!GetColor(Point{0, 0}, prompt, &in, &out)) return;
        screen_set.colors[item - 4] = rgb32_of(out) & 0x00FFFFFFu;
        // InvalRect and the drawing act on the current port, so the dialog has to be current
        // before its box is marked.
        SetPort(d);
        Rect box = dialog_item_box(d, item);
        InvalRect(&box);
        draw_swatch(d, item);
    } else if (item == 10) {
        if (!track_effect_popup(kit)) return;
        screen_set.using_source = int16_t(kit->popup_value);
    } else if (track_effect_slider(kit, item)) {
        screen_set.threshold1 = fixed_to_setting(screen_shadows[0]);
        screen_set.threshold2 = fixed_to_setting(screen_shadows[1]);
    } else {
        return;
    }
    preview_invalidate();
}

bool run_screen_dialog(const effect_area& area) {
    const screen_settings kept = screen_set;
    effect_dialog_kit kit;
    kit.pass = screen_pass;
    if (!open_effect_dialog_kit(&kit, screen_dialog, area)) return false;
    for (int16_t item = 4; item <= 6; ++item) effect_dialog_user_item(kit.dialog, item, draw_swatch);
    screen_shadows[0] = setting_to_fixed(screen_set.threshold1);
    screen_shadows[1] = setting_to_fixed(screen_set.threshold2);
    // 0x20000 is 2.0 in 16.16. Thresholds reach past 1.0 because luminance and source byte are
    // added: 255 + 255 = 510, which is also screen_threshold(2.0).
    bool made = add_effect_slider(&kit, 7, 62, 0, 0x20000, &screen_shadows[0], screen_slider_changed,
                                  percent_readout, FixRatio(1, 256), 1);
    made = add_effect_slider(&kit, 8, 63, 0, 0x20000, &screen_shadows[1], screen_slider_changed, percent_readout,
                             FixRatio(1, 256), 1) &&
           made;
    int16_t off[2];
    add_effect_popup(&kit, 10, 9, screen_menu, screen_set.using_source, clone_item_off(4, off));
    effect_dialog_calls calls;
    calls.item_hit = screen_item_hit;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (!ok) screen_set = kept;
    return ok;
}

}  // namespace

color_overlay_settings& color_overlay_state() { return overlay; }
dye_concentration_settings& dye_concentration_state() { return dye; }
screen_settings& screen_state() { return screen_set; }
// Puts back the default settings only; the slider shadows are loaded again whenever a dialog
// opens.
void reset_surface_effects() {
    overlay = color_overlay_settings{};
    dye = dye_concentration_settings{};
    screen_set = screen_settings{};
}

// The modulated weight is b * W / 255 rounded to nearest: b = 128 with W = 65535 gives 32896, and
// b = 255 gives W itself. The product stays below 2^24, well inside 32 bits. The direction in away
// matters only for the cover model; the density blend uses the magnitude alone.
uint32_t overlay_pixel(uint32_t p, uint32_t k, uint16_t W, bool away, bool cover, bool uniform, uint8_t b) {
    const uint16_t w = uniform ? W : uint16_t((uint32_t(b) * W + 127) / 255);
    uint32_t out;
    if (!cover)
        out = table_blend(p, k, w);
    else if (away)
        out = extrapolate_rgb(p, k, w);
    else
        out = blend_rgb_dithered(p, k, w);
    return (out & 0x00FFFFFFu) | (p & 0xFF000000u);
}

// Scales dye by blending from white toward the pixel, with 8192 as the weight for a factor of 1.0.
// The source byte moves the weight from lo at 0 toward hi: with hi = 8192, lo = 4096 and s = 128
// it is 524415 / 255 + 4096 = 2056 + 4096 = 6152. Without a source, hi alone is the weight and lo
// is ignored.
uint32_t dye_pixel(uint32_t p, int32_t hi, int32_t lo, bool uniform, uint8_t s) {
    const int32_t c = uniform ? hi : (int32_t(s) * (hi - lo) + 127) / 255 + lo;
    return (table_blend_scaled(0x00FFFFFFu, p, uint16_t(c)) & 0x00FFFFFFu) | (p & 0xFF000000u);
}

// Luminance is rounded and its weights add up to 100, so white gives 255 and the sum with m runs
// from 0 to 510. The comparisons are strict and t1 is tested first: with the default thresholds,
// 281 and 204, luminance 200 plus source 50 makes 250 and picks colors[1]. When t2 is not below
// t1, colors[1] is never picked.
uint32_t screen_pixel(uint32_t p, uint8_t m, int16_t t1, int16_t t2, const uint32_t colors[3]) {
    const int16_t L = int16_t((30 * ((p >> 16) & 0xFF) + 59 * ((p >> 8) & 0xFF) + 11 * (p & 0xFF) + 50) / 100);
    const int16_t v = int16_t(L + m);
    const uint32_t c = v > t1 ? colors[0] : v > t2 ? colors[1] : colors[2];
    return (p & 0xFF000000u) | (c & 0x00FFFFFFu);
}

// Rounds t * 255 by adding 0.5 and truncating, so 0.8 becomes 204 and 1.1 becomes 281. Values
// outside 16 bits saturate, which matters because the script player stores thresholds without
// holding them to a range.
int16_t screen_threshold(double t) {
    const double v = t * 255.0 + 0.5;
    // Written as a negated comparison so that a NaN also lands here instead of reaching the
    // integer conversion, which is undefined for it.
    if (!(v > -32768.0)) return -32768;
    if (v >= 32767.0) return 32767;
    return int16_t(v);
}

// 8191.875 is 65535 / 8, so the highest factor, 8.0, gives exactly 65535 and still fits the 16-bit
// weight of the blend; 1.0 gives 8192 and 0.5 gives 4096.
int32_t dye_weight(double factor) { return int32_t(held(factor, 0.0, 8.0) * 8191.875 + 0.5); }

effect_pass_result color_overlay_rows(const effect_area& a, bool preview) {
    // The weight of the magnitude, so that a negative opacity weighs as its positive twin
    // (truncating -0.5 x 65536 + 0.5 toward zero would weigh one step less).
    const bool away = overlay.opacity < 0;
    int32_t W = int32_t(65536.0 * (away ? -overlay.opacity : overlay.opacity) + 0.5);
    // Opacity 1.0 gives 65536, which would wrap to 0 in 16 bits and make a full overlay vanish, so
    // it is cut to 65535. An opacity of 0.5 gives 32768.
    if (W >= 65536) W = 65535;
    const modulation_source src = source_of_using(overlay.using_source);
    const uint32_t k = current_colors().current_color & 0x00FFFFFFu;
    const bool cover = overlay.model == 1, uniform = src == modulation_source::none;
    const auto rule = [k, W, away, cover, uniform](uint32_t p, uint8_t b) {
        return overlay_pixel(p, k, uint16_t(W), away, cover, uniform, b);
    };
    // Covering toward the colour dithers through the noise ring: those rows stay in order.
    return run_modulated(a, preview, src, uniform, overlay_message, rule, !cover || away);
}

effect_pass_result dye_concentration_rows(const effect_area& a, bool preview) {
    // The minimum may lie above the maximum: hi - lo is then negative, and a stronger source
    // lowers the weight.
    const int32_t hi = dye_weight(dye.maximum), lo = dye_weight(dye.minimum);
    const modulation_source src = source_of_using(dye.using_source);
    const bool uniform = src == modulation_source::none;
    if (uniform) {
        // One weight for every pixel: each channel is a function of its own byte alone (the
        // blend starts from white in every channel), so one table of 256 serves all three.
        std::array<uint8_t, 256> t{};
        // Each v sits in the blue byte with the others zero, and only the blue result is kept.
        for (uint32_t v = 0; v < 256; ++v) t[v] = uint8_t(dye_pixel(v, hi, lo, true, 0) & 0xFF);
        const auto rule = [t](uint32_t p, uint8_t) {
            return (p & 0xFF000000u) | uint32_t(t[(p >> 16) & 0xFF]) << 16 | uint32_t(t[(p >> 8) & 0xFF]) << 8 |
                   t[p & 0xFF];
        };
        return run_modulated(a, preview, src, uniform, dye_message, rule, true);
    }
    // With a source the weight differs from pixel to pixel, so no single table can serve and each
    // pixel is blended on its own.
    const auto rule = [hi, lo](uint32_t p, uint8_t s) { return dye_pixel(p, hi, lo, false, s); };
    return run_modulated(a, preview, src, uniform, dye_message, rule, true);
}

effect_pass_result screen_rows(const effect_area& a, bool preview) {
    const int16_t t1 = screen_threshold(screen_set.threshold1), t2 = screen_threshold(screen_set.threshold2);
    // Unlike the thresholds, the colours are not copied: the rule reads them from the live
    // settings, so they must not change while a pass runs.
    const uint32_t* colors = screen_set.colors;
    const auto rule = [t1, t2, colors](uint32_t p, uint8_t m) { return screen_pixel(p, m, t1, t2, colors); };
    // Every screen value is modulated; those naming no source add 0.
    return run_modulated(a, preview, source_of_screen_using(screen_set.using_source), false, screen_message, rule);
}

void color_overlay_dialog(int16_t from_script) {
    if (!current_picture) return;
    // A choice that needs a clone source falls back to 2, the struct's default, when there is
    // none. The setting itself is changed, so dialog, pass and recorder all see the replacement.
    if (overlay.using_source == 5 && !clone_source_exists()) overlay.using_source = 2;
    colour_effect e;
    e.command_id = color_overlay_command_id;
    e.dialog = run_overlay_dialog;
    e.pass = overlay_pass;
    e.record = record_color_overlay;
    run_colour_effect(e, from_script);
}

void adjust_dye_concentration_command(int16_t from_script) {
    if (!current_picture) return;
    if (dye.using_source == 5 && !clone_source_exists()) dye.using_source = 2;
    colour_effect e;
    e.command_id = dye_concentration_command_id;
    e.dialog = run_dye_dialog;
    e.pass = dye_pass;
    e.record = record_dye_concentration;
    run_colour_effect(e, from_script);
}

void screen_effect(int16_t from_script) {
    if (!current_picture) return;
    // In this menu the clone source has value 4, not 5 as in the other two effects, and the
    // fallback is the default 1.
    if (screen_set.using_source == 4 && !clone_source_exists()) screen_set.using_source = 1;
    colour_effect e;
    e.command_id = apply_screen_command_id;
    e.dialog = run_screen_dialog;
    e.pass = screen_pass;
    e.record = record_screen;
    run_colour_effect(e, from_script);
}

// The fields are the opacity as a double, then source and model as shorts; op_play reads them back
// in that order. The opacity is written with its sign.
void record_color_overlay() {
    record_header(color_overlay_command_id, 0, overlay_length);
    double o = overlay.opacity;
    record_bytes(&o, sizeof o, bo_double);
    int16_t v[2] = {overlay.using_source, overlay.model};
    record_bytes(v, sizeof v, bo_short);
}

void record_dye_concentration() {
    record_header(dye_concentration_command_id, 0, dye_length);
    double v[2] = {dye.maximum, dye.minimum};
    record_bytes(&v[0], 8, bo_double);
    record_bytes(&v[1], 8, bo_double);
    int16_t u = dye.using_source;
    record_bytes(&u, sizeof u, bo_short);
}

// The fields go out as three colours, two thresholds and the source, which is not the order of the
// text command, where the source comes first.
void record_screen() {
    record_header(apply_screen_command_id, 0, screen_length);
    uint32_t c[3] = {screen_set.colors[0] & 0xFFFFFF, screen_set.colors[1] & 0xFFFFFF, screen_set.colors[2] & 0xFFFFFF};
    record_bytes(c, sizeof c, bo_long);
    double t[2] = {screen_set.threshold1, screen_set.threshold2};
    record_bytes(&t[0], 8, bo_double);
    record_bytes(&t[1], 8, bo_double);
    int16_t u = screen_set.using_source;
    record_bytes(&u, sizeof u, bo_short);
}

// Handles one script operation per call. Parsing turns a text line into a record, printing turns a
// record back into text, and playing loads the settings and runs the command. Unknown operations
// count as success.
bool color_overlay(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("color_overlay", color_overlay);
        register_command(color_overlay_command_id, color_overlay, 2);
        set_command_flags(color_overlay_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        double o = 0;
        int16_t v[2] = {};
        // The whole line is read before anything is emitted, so a bad argument or trailing text
        // leaves no partial record in the session.
        if (!read_double_arg(cursor, "opacity", &o, 0.0, 1.0) || !read_short_arg(cursor, "using", &v[0], 1, 5) ||
            !read_short_arg(cursor, "model", &v[1], 0, 1) || !expect_end_of_line(cursor))
            return false;
        emit_header(script, color_overlay_command_id, 0, overlay_length);
        session_put_bytes(script, &o, sizeof o, bo_double);
        session_put_bytes(script, v, sizeof v, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        double o = 0;
        int16_t v[2] = {};
        // session_get_bytes returns nonzero on failure, so an incomplete record ends here before
        // any setting is touched.
        if (session_get_bytes(script, &o, sizeof o, bo_double) || session_get_bytes(script, v, sizeof v, bo_short))
            return false;
        if (op == op_print) {
            char line[96];
            // The line has the same keywords in the same order as op_parse reads. The values are
            // printed as stored, and snprintf cuts a line that outgrows the buffer.
            std::snprintf(line, sizeof line, "color_overlay opacity %8.5f using %d model %d\n", o, int(v[0]),
                          int(v[1]));
            write_script_text_line(line);
            return true;
        }
        // A binary record may push away, as the dialog's slider can.
        overlay.opacity = held(o, -1.0, 1.0);
        overlay.using_source = std::clamp<int16_t>(v[0], 1, 5);
        overlay.model = std::clamp<int16_t>(v[1], 0, 1);
        color_overlay_dialog(1);
        return true;
    }
    case op_describe:
        // Each field is described at the session's current position and then stepped over by a
        // read into null, so the sizes 8, 2 and 2 must follow the recorder's layout.
        return describe_param_wide_k7(62, session_get_address(script), 0, 0.0, 1.0) &&
               !session_get_bytes(script, nullptr, 8, bo_double) &&
               describe_param_menu_item(overlay_menu, session_get_address(script)) &&
               !session_get_bytes(script, nullptr, 2, bo_short) &&
               describe_param_int16(63, session_get_address(script), 2) &&
               !session_get_bytes(script, nullptr, 2, bo_short);
    default:
        return true;
    }
}

bool adjust_dye_concentration(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("adjust_dye_concentration", adjust_dye_concentration);
        register_command(dye_concentration_command_id, adjust_dye_concentration, 2);
        set_command_flags(dye_concentration_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        double v[2] = {};
        int16_t u = 0;
        if (!read_double_arg(cursor, "maximum", &v[0], 1.0, 0.0) || !read_double_arg(cursor, "minimum", &v[1], 1.0, 0.0) ||
            !read_short_arg(cursor, "using", &u, 1, 8) || !expect_end_of_line(cursor))
            return false;
        emit_header(script, dye_concentration_command_id, 0, dye_length);
        session_put_bytes(script, &v[0], 8, bo_double);
        session_put_bytes(script, &v[1], 8, bo_double);
        session_put_bytes(script, &u, sizeof u, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        double v[2] = {};
        int16_t u = 0;
        if (session_get_bytes(script, &v[0], 8, bo_double) || session_get_bytes(script, &v[1], 8, bo_double) ||
            session_get_bytes(script, &u, 2, bo_short))
            return false;
        if (op == op_print) {
            char line[112];
            std::snprintf(line, sizeof line, "adjust_dye_concentration maximum %8.5f minimum %8.5f using %d\n", v[0],
                          v[1], int(u));
            write_script_text_line(line);
            return true;
        }
        // The factors are held to 0 to 8, the slider's range, so a dialog opened later starts
        // within it.
        dye.maximum = held(v[0], 0.0, 8.0);
        dye.minimum = held(v[1], 0.0, 8.0);
        dye.using_source = std::clamp<int16_t>(u, 1, 8);
        adjust_dye_concentration_command(1);
        return true;
    }
    case op_describe:
        return describe_param_wide_k7(32, session_get_address(script), 0, 0.0, 8.0) &&
               !session_get_bytes(script, nullptr, 8, bo_double) &&
               describe_param_wide_k7(33, session_get_address(script), 0, 0.0, 8.0) &&
               !session_get_bytes(script, nullptr, 8, bo_double) &&
               describe_param_menu_item(dye_menu, session_get_address(script)) &&
               !session_get_bytes(script, nullptr, 2, bo_short);
    default:
        return true;
    }
}

bool apply_screen(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("apply_screen", apply_screen);
        register_command(apply_screen_command_id, apply_screen, 2);
        set_command_flags(apply_screen_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t u = 0;
        double t[2] = {};
        if (!read_short_arg(cursor, "using", &u, 1, 7) || !read_double_arg(cursor, "threshold1", &t[0], 1.0, 0.0) ||
            !read_double_arg(cursor, "threshold2", &t[1], 1.0, 0.0))
            return false;
        // There are three keys per colour, so colour i starts at c[3 * i]: red2 = 0, green2 = 128
        // and blue2 = 0 in c[3] to c[5] pack into 0x008000.
        static const char* const keys[9] = {"red1", "green1", "blue1", "red2", "green2",
                                            "blue2", "red3", "green3", "blue3"};
        int16_t c[9] = {};
        for (int i = 0; i < 9; ++i)
            if (!read_short_arg(cursor, keys[i], &c[i], 0, 255)) return false;
        if (!expect_end_of_line(cursor)) return false;
        uint32_t colors[3];
        for (int i = 0; i < 3; ++i)
            colors[i] = uint32_t(c[3 * i]) << 16 | uint32_t(c[3 * i + 1]) << 8 | uint32_t(c[3 * i + 2]);
        emit_header(script, apply_screen_command_id, 0, screen_length);
        session_put_bytes(script, colors, sizeof colors, bo_long);
        session_put_bytes(script, &t[0], 8, bo_double);
        session_put_bytes(script, &t[1], 8, bo_double);
        session_put_bytes(script, &u, sizeof u, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        uint32_t c[3] = {};
        double t[2] = {};
        int16_t u = 0;
        if (session_get_bytes(script, c, sizeof c, bo_long) || session_get_bytes(script, &t[0], 8, bo_double) ||
            session_get_bytes(script, &t[1], 8, bo_double) || session_get_bytes(script, &u, 2, bo_short))
            return false;
        if (op == op_print) {
            char line[256];
            auto ch = [&](int i, int shift) { return int((c[i] >> shift) & 0xFF); };
            std::snprintf(line, sizeof line,
                          "apply_screen using %d threshold1 %8.5f threshold2 %8.5f red1 %d green1 %d blue1 %d red2 %d "
                          "green2 %d blue2 %d red3 %d green3 %d blue3 %d\n",
                          int(u), t[0], t[1], ch(0, 16), ch(0, 8), ch(0, 0), ch(1, 16), ch(1, 8), ch(1, 0), ch(2, 16),
                          ch(2, 8), ch(2, 0));
            write_script_text_line(line);
            return true;
        }
        // The top byte is dropped, as the picker and the recorder do, so stored colours have 24
        // bits.
        for (int i = 0; i < 3; ++i) screen_set.colors[i] = c[i] & 0x00FFFFFFu;
        screen_set.threshold1 = t[0];
        screen_set.threshold2 = t[1];
        screen_set.using_source = std::clamp<int16_t>(u, 1, 7);
        screen_effect(1);
        return true;
    }
    case op_describe:
        // Three colours of 4 bytes, two thresholds of 8 and a source of 2 are walked in the
        // recorder's order; describing one without stepping over it would misplace the fields that
        // follow.
        for (int16_t label : {int16_t(1), int16_t(2), int16_t(3)})
            if (!describe_param_color(label, session_get_address(script)) ||
                session_get_bytes(script, nullptr, 4, bo_long))
                return false;
        for (int16_t label : {int16_t(34), int16_t(35)})
            if (!describe_param_wide_k7(label, session_get_address(script), 0, 0.0, 2.0) ||
                session_get_bytes(script, nullptr, 8, bo_double))
                return false;
        return describe_param_menu_item(screen_menu, session_get_address(script)) &&
               !session_get_bytes(script, nullptr, 2, bo_short);
    default:
        return true;
    }
}
