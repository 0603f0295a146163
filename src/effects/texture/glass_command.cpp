// Glass distortion's command: dialog 90, the undo record the renderer writes into, and the
// record "glass_distortion".
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "brush/slider_readouts.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/texture/glass_distortion.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "effects/effect_preview.h"

namespace {

constexpr int16_t dialog_id = 90, item_scale = 3, item_samples = 4, item_direc = 5, item_preview = 6,
                  item_using = 8, item_soften = 9, item_inv = 10, item_map = 12, item_quality = 14;
constexpr int16_t using_menu = 111, map_menu = 10, quality_menu = 11;
// Both lengths are 8 more than the bytes of their fields: 26 in the current form and 12 in the
// older one, which stops after nsamples. The 14 between them are inv 2, direc 4, quality 2, soften
// 4 and map 2.
constexpr uint32_t record_length = 34, old_record_length = 20;
// A full turn in radians as 16.16: 6.28319 x 65536 is about 411774.8, and this is just above it.
constexpr Fixed two_pi = 411776;
constexpr double pi = 3.14159265358979323846;

// At file scope because sliders_changed takes no arguments. All are 16.16, the direction in
// radians.
Fixed slider_values[4];  // log2(scale), nsamples, direc, soften
// The map and quality popups are given the addresses of these two, so a choice arrives here first
// and item_hit copies it to the settings.
uint16_t map_value = 1, quality_value = 2;
dialog_popup map_popup, quality_popup;

// Renders with no mean supplied and keeps the one it measures, but only from a finished pass.
// do_glass_distortion then hands that figure to the final render, so both work from the same mean.
effect_pass_result preview_pass(const effect_area& a, bool preview) {
    glass_settings& s = glass_state();
    float mean = 0;
    const effect_pass_result result = glass_render(a, preview, s, nullptr, &mean);
    if (result == effect_pass_result::done) s.normalize = mean;
    return result;
}

// The scale slider moves over log2(scale); its read-out shows the scale it sets.
void scale_readout(Fixed value, unsigned char* text) {
    decimal_readout(Fixed(std::lround(std::pow(2.0, value / 65536.0) * 65536.0)), text);
}

// Copies all four sliders whichever one moved. Samples are rounded to a whole number: 2.5 is
// 163840, and 163840 + 32768 = 196608, which shifts down to 3.
void sliders_changed() {
    glass_settings& s = glass_state();
    s.scale = float(std::pow(2.0, slider_values[0] / 65536.0));
    s.nsamples = int16_t(std::clamp((slider_values[1] + 0x8000) >> 16, 1, 20));
    s.direc = slider_values[2];
    s.soften = slider_values[3];
    preview_invalidate();
}

// A changed popup or check box falls through to the invalidation at the end. Sliders return early
// because sliders_changed has invalidated already, and an item that changed nothing returns too.
void item_hit(DialogPtr d, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    glass_settings& s = glass_state();
    if (item == item_using) {
        if (!track_effect_popup(kit)) return;
        s.using_value = int16_t(kit->popup_value);
    } else if (item == item_map) {
        if (track_dialog_popup(&map_popup) <= 0) return;
        s.map = int16_t(map_value);
    } else if (item == item_quality) {
        if (track_dialog_popup(&quality_popup) <= 0) return;
        s.quality = int16_t(quality_value);
    } else if (item == item_inv) {
        s.inv = !s.inv;
        set_check_box(d, item_inv, s.inv);
    } else if (track_effect_slider(kit, item)) {
        sliders_changed();
        return;
    } else {
        return;
    }
    preview_invalidate();
}

// The kit's own popup serves item 8, so map and quality get popups of their own. The label is the
// item before the popup: 11 for 12, 13 for 14.
void add_popup(effect_dialog_kit* kit, dialog_popup* popup, int16_t item, int16_t menu, uint16_t* value) {
    *popup = dialog_popup{};
    install_dialog_popup(popup, kit->dialog, 0, item, int16_t(item - 1), menu, nullptr, value, nullptr, true);
    fit_dialog_popup(popup);
}

bool run_dialog(const effect_area& area) {
    glass_settings& s = glass_state();
    // Preview passes read the live settings, so the dialog edits them in place and Cancel needs
    // this copy.
    const glass_settings kept = s;
    effect_dialog_kit kit;
    kit.pass = preview_pass;
    kit.preview_item = item_preview;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) return false;
    // Scale 1 gives 0 and scale 8 gives 3 x 65536. The clamp below holds the slider to -1 to 4, so
    // a scale of 100 from a script opens as 16, and OK then stores 16.
    slider_values[0] = Fixed(std::floor(std::log2(std::fabs(double(s.scale))) * 65536.0 + 0.5));
    slider_values[0] = std::clamp<Fixed>(slider_values[0], -65536, 4 * 65536);
    slider_values[1] = Fixed(std::clamp<int16_t>(s.nsamples, 1, 20)) << 16;
    slider_values[2] = std::clamp<Fixed>(s.direc, 0, two_pi);
    slider_values[3] = std::clamp<Fixed>(s.soften, 0, 50 << 16);
    // The chain stops at the first slider that cannot be made, and the false result later turns
    // the run into a Cancel.
    const bool made =
        add_effect_slider(&kit, item_scale, 47, -65536, 4 * 65536, &slider_values[0], sliders_changed,
                          scale_readout, 1311, 1) &&
        add_effect_slider(&kit, item_samples, 65, 65536, 20 * 65536, &slider_values[1], sliders_changed,
                          decimal_readout, 65536, 1) &&
        add_effect_slider(&kit, item_direc, 117, 0, two_pi, &slider_values[2], sliders_changed,
                          slider_readout_degrees, 1143, 1) &&
        add_effect_slider(&kit, item_soften, 118, 0, 50 * 65536, &slider_values[3], sliders_changed,
                          one_decimal_readout, 21845, 1);
    // Without a clone source the sources that read it are off, and shown as paper grain.
    int16_t off[3] = {0, 0, 0};
    if (!clone_source_exists()) {
        off[0] = 2;
        off[1] = 5;
    }
    // Just the shown item is corrected; the setting keeps its value until a choice or OK. Text
    // accepts 1 to 6, and 6 shows as 1 here.
    int16_t shown = s.using_value;
    if (shown < 1 || shown > 5 || (!clone_source_exists() && (shown == 2 || shown == 5))) shown = 1;
    add_effect_popup(&kit, item_using, int16_t(item_using - 1), using_menu, shown, off);
    map_value = uint16_t(std::clamp<int16_t>(s.map, 1, 3));
    quality_value = uint16_t(std::clamp<int16_t>(s.quality, 1, 2));
    add_popup(&kit, &map_popup, item_map, map_menu, &map_value);
    add_popup(&kit, &quality_popup, item_quality, quality_menu, &quality_value);
    set_check_box(kit.dialog, item_inv, s.inv);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (ok) {
        // Read back from the controls, since values corrected on opening and left alone have not
        // reached the settings yet.
        s.using_value = int16_t(kit.popup_value);
        s.map = int16_t(map_value);
        s.quality = int16_t(quality_value);
        sliders_changed();
    } else {
        // Everything back but the mean the last preview measured.
        const float normalize = s.normalize;
        s = kept;
        s.normalize = normalize;
    }
    return ok;
}

// Also false when there is no undo record at all. The caller asks this first so that it does not
// undo another command's work.
bool newest_is_ours(picture* document) {
    const undo_record* r = newest_undo_record(document);
    return r && r->command_id == glass_command_id;
}

// The fields of a record, the older form's defaults filled in.
bool read_record(script_session* script, const script_record_header* header, glass_settings* s) {
    // The length alone tells the two forms apart, so any other length, or no header, is refused
    // before a byte is read.
    if (!header || (header->length != record_length && header->length != old_record_length)) return false;
    if (session_get_bytes(script, &s->scale, 4, bo_float) || session_get_bytes(script, &s->using_value, 2, bo_short) ||
        session_get_bytes(script, &s->normalize, 4, bo_float) || session_get_bytes(script, &s->nsamples, 2, bo_short))
        return false;
    if (header->length == old_record_length) {
        s->inv = 0;
        s->direc = 0;
        s->quality = 1;
        s->soften = 0;
        // An older record of 20 samples gets map 2, and one with any other count gets map 1.
        s->map = s->nsamples == 20 ? 2 : 1;
        return true;
    }
    int16_t inv = 0;
    if (session_get_bytes(script, &inv, 2, bo_short) || session_get_bytes(script, &s->direc, 4, bo_long) ||
        session_get_bytes(script, &s->quality, 2, bo_short) || session_get_bytes(script, &s->soften, 4, bo_long) ||
        session_get_bytes(script, &s->map, 2, bo_short))
        return false;
    s->inv = inv != 0;
    return true;
}

// A played record whose values the renderer cannot take is refused.
bool playable(const glass_settings& s) {
    // A record's fields may not have come through the text parser, so the ranges are tested again
    // here. The finite tests turn away NaN and infinity, which a float field can hold.
    return std::isfinite(s.scale) && std::isfinite(s.normalize) && s.nsamples >= 1 && s.nsamples <= 20 &&
           s.quality >= 1 && s.quality <= 2 && s.map >= 1 && s.map <= 3 && s.soften >= 0 && s.soften <= 50 * 65536;
}

// Printing keeps whole degrees: 102944, a quarter turn, prints as 90, and reading the text back
// loses any fraction.
int degrees_of(Fixed direc) { return int(std::lround(direc / 65536.0 * 180.0 / pi)); }

}  // namespace

void do_glass_distortion(int16_t from_playback) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    if (!from_playback && !run_dialog(area)) {
        adjust_menus();
        return;
    }
    const bool mask_view = area.target->mask_view != 0;
    if (mask_view) area.through_mask = false;
    if (!begin_effect_undo(area, glass_command_id, mask_view, 1, true)) {
        adjust_menus();
        return;
    }
    glass_settings& s = glass_state();
    float mean = 0;
    // Unlike the preview, this pass is given the stored mean, from the last finished preview or
    // the played record; what it writes to the local mean is not used.
    const effect_pass_result result = glass_render(area, false, s, &s.normalize, &mean);
    if (result != effect_pass_result::done) {
        // Out of memory the unchanged record goes; a record of another command stays.
        if (result == effect_pass_result::failed && newest_is_ours(area.document)) apply_undo(true);
        // Clears the cancel flag so that it does not carry over into the next command.
        set_user_abort(0);
        adjust_menus();
        return;
    }
    // Recorded only after a finished render, with the mean included, so playback works from the
    // same number instead of measuring again.
    record_glass_distortion();
    finish_effect(area);
}

// The order and sizes are those that read_record and op_parse use; changing one means changing all
// three, and op_describe, which steps over the same fields.
void record_glass_distortion() {
    const glass_settings& s = glass_state();
    record_header(glass_command_id, 0, record_length);
    record_bytes(&s.scale, 4, bo_float);
    record_bytes(&s.using_value, 2, bo_short);
    record_bytes(&s.normalize, 4, bo_float);
    int16_t shorts[2] = {s.nsamples, int16_t(s.inv ? 1 : 0)};
    record_bytes(shorts, sizeof shorts, bo_short);
    record_bytes(&s.direc, 4, bo_long);
    record_bytes(&s.quality, 2, bo_short);
    record_bytes(&s.soften, 4, bo_long);
    record_bytes(&s.map, 2, bo_short);
}

bool glass_distortion(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("glass_distortion", glass_distortion);
        register_command(glass_command_id, glass_distortion, 2);
        set_command_flags(glass_command_id, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        double scale = 0, normalize = 0, degrees = 0;
        // These stand when the line ends after nsamples. Once inv is given, direc, quality, soften
        // and map must follow, and the record is written in the long form either way.
        int16_t using_value = 0, nsamples = 0, inv = 0, quality = 1, map = 1;
        Fixed soften = 0, direc = 0;
        if (!read_double_arg(c, "scale", &scale, 0.0999, 10000.0) || !read_short_arg(c, "using", &using_value, 1, 6) ||
            !read_double_arg(c, "normalize", &normalize, -1e30, 1e30) ||
            !read_short_arg(c, "nsamples", &nsamples, 1, 20))
            return false;
        if (!at_end_of_line(c)) {
            // The direction in whole degrees, as printed.
            if (!read_short_arg(c, "inv", &inv, 0, 1) || !read_double_arg(c, "direc", &degrees, 0.0, 360.0) ||
                !read_short_arg(c, "quality", &quality, 1, 2) || !read_fixed_arg(c, "soften", &soften, 0.0, 50.0) ||
                !read_short_arg(c, "map", &map, 1, 3))
                return false;
            direc = setting_to_fixed(degrees * pi / 180.0);
        }
        if (!expect_end_of_line(c)) return false;
        // The parser's limit of 1e30 is within a float's range, so the narrowed value stays
        // finite, as playable requires.
        const float f[2] = {float(scale), float(normalize)};
        emit_header(script, glass_command_id, 0, record_length);
        session_put_bytes(script, &f[0], 4, bo_float);
        session_put_bytes(script, &using_value, 2, bo_short);
        session_put_bytes(script, &f[1], 4, bo_float);
        const int16_t shorts[2] = {nsamples, inv};
        session_put_bytes(script, shorts, sizeof shorts, bo_short);
        session_put_bytes(script, &direc, 4, bo_long);
        session_put_bytes(script, &quality, 2, bo_short);
        session_put_bytes(script, &soften, 4, bo_long);
        session_put_bytes(script, &map, 2, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        glass_settings s;
        if (!read_record(script, header, &s)) return false;
        if (op == op_print) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "glass_distortion scale %10.5f using %d normalize %10.5f nsamples %d inv %d direc %d "
                          "quality %d soften %4.1f map %d\n",
                          double(s.scale), s.using_value, double(s.normalize), s.nsamples, int(s.inv),
                          degrees_of(s.direc), s.quality, s.soften / 65536.0, s.map);
            write_script_text_line(line);
            return true;
        }
        if (!playable(s)) return false;
        glass_state() = s;
        do_glass_distortion(1);
        return true;
    }
    case op_describe: {
        // Steps over n bytes by reading with no destination. Four-byte floats go as bo_long too,
        // as nothing is kept.
        auto skip = [&](uint16_t n) { return !session_get_bytes(script, nullptr, n, n == 2 ? bo_short : bo_long); };
        bool ok = describe_param_fixed_range(19, session_get_address(script), 0, -65536, 4 * 65536) && skip(4) &&
                  describe_param_menu_item(using_menu, session_get_address(script)) && skip(2) && skip(4) &&
                  describe_param_sint16_range(4, session_get_address(script), 0, 1, 20) && skip(2);
        // The five later fields exist only in the long form, so an older record is described no
        // further than nsamples.
        if (ok && header && header->length == record_length)
            ok = describe_param_check16(319, session_get_address(script)) && skip(2) &&
                 describe_param_fixed_range(320, session_get_address(script), 0, 0, two_pi) && skip(4) &&
                 describe_param_menu_item(quality_menu, session_get_address(script)) && skip(2) &&
                 describe_param_fixed_range(318, session_get_address(script), 0, 0, 50 * 65536) && skip(4) &&
                 describe_param_menu_item(map_menu, session_get_address(script)) && skip(2);
        return ok;
    }
    default:
        return true;
    }
}
