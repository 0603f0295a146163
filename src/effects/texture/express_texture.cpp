/*
 * Turns a picture into contrasty grey from its luminance plus a scaled texture byte, and ties that
 * to a dialog, a script keyword and recording. The dialog and a played record both write the one
 * `settings` object, and express_pass converts it to integer factors when a pass starts.
 * do_express_texture hands the dialog, the pass and the recorder to the shared colour-effect
 * runner. A script line is parsed into a record; playing the record fills `settings` and goes
 * through the same entry.
 */
#include "effects/texture/express_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "brush/slider_readouts.h"
#include "effects/colour/colour_effect_kit.h"
#include "picture/tiles/picture.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "effects/effect_preview.h"

namespace {

constexpr int16_t dialog_id = 22, using_menu = 123, progress_message = 112;
constexpr int16_t item_popup = 8, item_popup_label = 7, first_slider = 4;
constexpr int16_t slider_labels[3] = {97, 98, 99}, describe_labels[3] = {180, 181, 182};
constexpr uint32_t record_length = 46;
// As 16.16 numbers these are 4.0, the upper limit that op_parse and valid() also apply, and a step
// of 1/256.
constexpr Fixed slider_max = 0x40000, slider_step = 0x100;

express_texture_settings settings;
// At file scope because slider_changed gets no argument and has to find the values the sliders
// write.
Fixed slider_values[3];

// The index order is shared by the sliders, the script names and the record body, so reordering it
// would change what existing records mean.
double* field(express_texture_settings& s, int i) { return i == 0 ? &s.thresh1 : i == 1 ? &s.thresh2 : &s.contrast; }

effect_pass_result express_pass(const effect_area& area, bool preview) {
    const express_factors k = express_texture_factors(settings);
    const bool mask_view = area.target->mask_view != 0;
    effect_area a = area;
    // In mask view the mask is what changes: never blended through itself.
    if (mask_view) a.through_mask = false;
    // Factors are captured by value, so the whole pass works with one set of them.
    const auto rule = [k, mask_view](uint32_t p, uint8_t m) { return express_texture_pixel(p, m, k, mask_view); };
    if (!preview || !mask_view)
        return run_modulated(a, preview, source_of_screen_using(settings.using_source), false, progress_message, rule);
    // The preview of mask view shows the mask as grey.
    modulation_rows mod;
    if (!alloc_modulation_rows(&mod, source_of_screen_using(settings.using_source), int16_t(a.rect.right - a.rect.left)))
        return effect_pass_result::failed;
    const modulated<decltype(rule)> m{rule, false, &mod};
    effect_pass pass = pass_over(a, true, progress_message);
    pass.rule = modulated<decltype(rule)>::run;
    pass.row_start = modulated<decltype(rule)>::start;
    // The pass carries the addresses of `m` and `mod`, which are locals, so it may be run only
    // before this function returns.
    pass.context = &m;
    pass.mask_as_grey = true;
    return run_effect_pass(pass);
}

// The callback is not told which slider moved, so the three values are copied back together before
// the preview is invalidated.
void slider_changed() {
    for (int i = 0; i < 3; ++i) *field(settings, i) = fixed_to_setting(slider_values[i]);
    preview_invalidate();
}

void item_hit(DialogPtr, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == item_popup) {
        if (track_effect_popup(kit)) {
            settings.using_source = int16_t(kit->popup_value);
            preview_invalidate();
        }
        return;
    }
    track_effect_slider(kit, item);
}

// Edits `settings` in place so that the preview follows the controls; the copy in `kept` is put
// back unless the dialog was accepted and its sliders were all made.
bool run_dialog(const effect_area& area) {
    const express_texture_settings kept = settings;
    effect_dialog_kit kit;
    kit.pass = express_pass;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) return false;
    bool made = true;
    for (int i = 0; i < 3; ++i) {
        slider_values[i] = std::clamp<Fixed>(setting_to_fixed(*field(settings, i)), 0, slider_max);
        made = made && add_effect_slider(&kit, int16_t(first_slider + i), slider_labels[i], 0, slider_max,
                                         &slider_values[i], slider_changed, percent_readout, slider_step, 1);
    }
    int16_t off[2];
    add_effect_popup(&kit, item_popup, item_popup_label, using_menu, settings.using_source, clone_item_off(4, off));
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (!ok) settings = kept;
    return ok;
}

// Applies the ranges of op_parse to a record's fields. The isfinite test is needed because NaN
// compares false with both limits and would pass them.
bool valid(int16_t u, const double t[3]) {
    if (u < 1 || u > 7) return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(t[i]) || t[i] < 0.0 || t[i] > 4.0) return false;
    return true;
}

}  // namespace

express_texture_settings& express_texture_state() { return settings; }
void reset_express_texture() { settings = express_texture_settings{}; }

// Adding 0.5 before truncation rounds to nearest, as the settings are not negative. The defaults
// 1.1, 0.8 and 3.0 give k1 = 281, k2 = 52429 and k3 = 9 x 65536 = 589824.
express_factors express_texture_factors(const express_texture_settings& s) {
    return {int32_t(s.thresh1 * 255.0 + 0.5), int32_t(s.thresh2 * 65536.0 + 0.5),
            int32_t(s.contrast * s.contrast * 65536.0 + 0.5)};
}

// A sum of luminance and texture equal to k1 lands on 128, and contrast spreads values away from
// there. With the default factors, luminance 128 and m = 200: g = 160, 128 + 160 - 281 = 7, times
// 9 is 63, so the grey is 191.
uint32_t express_texture_pixel(uint32_t p, uint8_t m, const express_factors& k, bool mask_view) {
    const int32_t g = (int32_t(m) * k.k2) >> 16;
    if (mask_view) {
        const int32_t v = int32_t((int64_t(g + int32_t(p >> 24) - k.k1) * k.k3) >> 16);
        return uint32_t(std::clamp(v + 128, 0, 255)) << 24 | (p & 0x00FFFFFFu);
    }
    // The weights add up to 100 and the 50 rounds the division, so white stays 255.
    const int32_t l = (30 * int32_t((p >> 16) & 0xFF) + 59 * int32_t((p >> 8) & 0xFF) + 11 * int32_t(p & 0xFF) + 50) / 100;
    const int32_t v = int32_t((int64_t(l + g - k.k1) * k.k3) >> 16);
    // The multiplication copies the grey into the three colour bytes, 191 (0xBF) becoming
    // 0xBFBFBF, while the mask byte is kept.
    return (p & 0xFF000000u) | uint32_t(std::clamp(v + 128, 0, 255)) * 0x010101u;
}

void do_express_texture(int16_t from_playback) {
    // Source 4 needs a clone source. Without one the setting itself becomes 1, so the dialog, the
    // pass and the record agree on grain.
    if (settings.using_source == 4 && !clone_source_exists()) settings.using_source = 1;
    colour_effect e;
    e.command_id = express_texture_command_id;
    e.mask_undo_in_mask_view = true;
    e.dialog = run_dialog;
    e.pass = express_pass;
    e.record = record_express_texture;
    run_colour_effect(e, from_playback);
}

// Writes the source and then three doubles, 26 bytes after the header. Parse, play and describe
// depend on the same order and sizes, so they must change together with this.
void record_express_texture() {
    record_header(express_texture_command_id, 0, record_length);
    int16_t u = settings.using_source;
    record_bytes(&u, sizeof u, bo_short);
    for (int i = 0; i < 3; ++i) record_bytes(field(settings, i), 8, bo_double);
}

bool express_texture(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    static const char* const names[3] = {"thresh1", "thresh2", "contrast"};
    switch (op) {
    case op_register:
        register_keyword("express_texture", express_texture);
        register_command(express_texture_command_id, express_texture, 2);
        return true;
    // Fields are read into locals and the record is begun only after the end of the line is
    // checked, so a bad line emits nothing.
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t u = 0;
        double t[3] = {};
        if (!read_short_arg(cursor, "using", &u, 1, 7)) return false;
        for (int i = 0; i < 3; ++i)
            if (!read_double_arg(cursor, names[i], &t[i], 0.0, 4.0)) return false;
        if (!expect_end_of_line(cursor)) return false;
        emit_header(script, express_texture_command_id, 0, record_length);
        session_put_bytes(script, &u, sizeof u, bo_short);
        for (double& v : t) session_put_bytes(script, &v, 8, bo_double);
        return true;
    }
    case op_print:
    case op_play: {
        int16_t u = 0;
        double t[3] = {};
        // A true result from session_get_bytes means the read failed.
        if (session_get_bytes(script, &u, 2, bo_short)) return false;
        for (double& v : t)
            if (session_get_bytes(script, &v, 8, bo_double)) return false;
        if (op == op_print) {
            char line[128];
            std::snprintf(line, sizeof line, "express_texture using %d thresh1 %8.5f thresh2 %8.5f contrast %8.5f\n",
                          int(u), t[0], t[1], t[2]);
            write_script_text_line(line);
            return true;
        }
        // A field no text line could give is refused.
        if (!valid(u, t)) return false;
        settings.using_source = u;
        for (int i = 0; i < 3; ++i) *field(settings, i) = t[i];
        do_express_texture(1);
        return true;
    }
    // Walks the record in its stored order: each field is described at the current address, then
    // passed over by a read with no destination.
    case op_describe:
        if (!describe_param_menu_item(using_menu, session_get_address(script)) ||
            session_get_bytes(script, nullptr, 2, bo_short))
            return false;
        for (int16_t label : describe_labels)
            if (!describe_param_wide_k7(label, session_get_address(script), 0, 0.0, 4.0) ||
                session_get_bytes(script, nullptr, 8, bo_double))
                return false;
        return true;
    default:
        return true;
    }
}
