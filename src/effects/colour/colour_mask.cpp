/*
 * Turns closeness to a chosen colour into the mask byte of each pixel. The width and edge settings
 * are copied to 16.16 shadows, the shadows and the colour are built into three lookup tables, and
 * the row rule multiplies one entry from each table per pixel. Dialog and script play share one
 * path: load shadows, build tables, start the undo, run the pass, record, redo the outline.
 * Settings, shadows and tables are file-wide state, so a changed width, edge or colour needs a
 * rebuild before rows are run.
 */
#include "effects/colour/colour_mask.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "brush/slider_readouts.h"
#include "colour/current_colors.h"
#include "effects/colour/colour_effect_kit.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/draw/ports.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/mask_tracer.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "effects/effect_preview.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 139;
constexpr int16_t item_first_slider = 4, item_inv = 10;
constexpr int16_t progress_message = 356;
// Six 4-byte values, a 4-byte colour and a 2-byte flag make 30 bytes of data; the length counts 8
// more.
constexpr uint32_t record_length = 38;
constexpr int16_t slider_labels[6] = {81, 94, 82, 95, 83, 96};

color_mask_settings settings;
// Shared by the preview and the final pass. The row rule reads them through a pointer and has no
// way to tell whether they are up to date.
membership_tables tables;

struct mask_rule {
    const membership_tables* t;
    bool inv;
    bool combine;
};

void color_mask_row(uint32_t* row, int32_t count, const void* context) {
    const auto& r = *static_cast<const mask_rule*>(context);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        Fixed m = pixel_membership(*r.t, p);
        // Without inv the membership is turned round: a pixel with the full 65536 ends with mask
        // byte 0, and one outside the band ends with 255, or with its old byte when combining.
        if (!r.inv) m = 65536 - m;
        uint32_t byte;
        // Combining scales the old byte: 200 with m at 32768 gives 100. Otherwise m is written
        // afresh, held to 65535 first, because 65536 >> 8 is 256 and would leave the byte as 0.
        if (r.combine)
            byte = uint32_t((int64_t(p >> 24) * m) >> 16) & 255;
        else
            byte = uint32_t(std::min<Fixed>(m, 65535)) >> 8;
        row[i] = (byte << 24) | (p & 0x00FFFFFFu);
    }
}

// The widths and edges of the settings in record order.
void shadows_of(const color_mask_settings& s, Fixed out[6]) {
    const double v[6] = {s.hf, s.he, s.sf, s.se, s.vf, s.ve};
    for (int i = 0; i < 6; ++i) out[i] = setting_to_fixed(v[i]);
}

// The sliders work on these copies while the settings hold doubles. A change to the settings does
// not reach them until shadows_of runs again.
Fixed shadows[6];

// The colour comes from the settings but the widths and edges come from the shadows, so a slider's
// move shows before it is accepted.
void build_color_mask_tables() { build_band_tables(&tables, settings.color, shadows); }

// The way back from shadows_of, run once the dialog is accepted. The six pointers must stay in the
// order used there.
void take_shadows() {
    double* v[6] = {&settings.hf, &settings.he, &settings.sf, &settings.se, &settings.vf, &settings.ve};
    for (int i = 0; i < 6; ++i) *v[i] = fixed_to_setting(shadows[i]);
}

effect_pass_result kit_pass(const effect_area& a, bool preview) {
    return color_mask_rows(a.target, a.rect, a.through_mask, preview);
}

void item_hit(DialogPtr d, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == item_inv) {
        settings.inv = settings.inv ? 0 : 1;
        set_check_box(d, item_inv, settings.inv != 0);
    } else if (!track_effect_slider(kit, item)) {
        return;
    }
    // Reached by the check box and by a slider that was tracked; other items have returned above.
    build_color_mask_tables();
    preview_invalidate();
}

void picked(const EventRecord&, Point image, void*) {
    settings.color = pick_document_colour(image);
    build_color_mask_tables();
    preview_invalidate();
}

// Works on the live settings so that the preview shows them, and keeps a copy to put back on
// cancel or failure. The shadows are not put back, as color_mask_dialog loads them again at its
// start.
bool run_dialog(const effect_area& area) {
    const color_mask_settings kept = settings;
    // The dialog opens on the current colour, not on the one last used. Dropping the top byte
    // keeps the 0x00RRGGBB form.
    settings.color = current_colors().current_color & 0x00FFFFFFu;
    build_color_mask_tables();
    effect_dialog_kit kit;
    kit.pass = kit_pass;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) {
        settings = kept;
        return false;
    }
    bool made = true;
    // Even sliders are widths up to 2.0, odd ones edges up to 1.0. The call stands to the left of
    // made, so the remaining sliders are still added after one fails, and one failure is enough to
    // refuse the dialog's result.
    for (int i = 0; i < 6; ++i)
        made = add_effect_slider(&kit, int16_t(item_first_slider + i), slider_labels[i], 0, i % 2 ? 65536 : 131072,
                                 &shadows[i], nullptr, percent_readout, FixRatio(1, 256)) &&
               made;
    set_check_box(kit.dialog, item_inv, settings.inv != 0);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.document_press = picked;
    calls.context = &kit;
    bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (ok)
        take_shadows();
    else
        settings = kept;
    return ok;
}

// Runs after a finished pass. The old trace no longer fits the mask bytes, so it is marked as
// undone and the bounds become the whole pass rectangle. A new outline is traced at once only for
// a floating target or a frisket selection.
void finish_color_mask(const effect_area& area) {
    picture* p = area.document;
    picture* t = area.target;
    if (p->port) SetPort(p->port);
    invalidate_image_rect(p, &p->node.bounds);
    p->modified = 1;
    t->mask_changed = 1;
    t->mask_traced = 0;
    t->mask_bounds = area.rect;
    if (area.floating || picture_has_frisket_selection(p)) trace_mask_outline(t, area.rect);
    adjust_menus();
    DrawMenuBar();
}

Fixed field_in(Fixed v, Fixed hi) { return std::clamp<Fixed>(v, 0, hi); }

}  // namespace

color_mask_settings& color_mask_state() { return settings; }
void reset_color_mask() { settings = color_mask_settings{}; }

// Expects t from 0 to 65536. The curve is flat at both ends, so the soft border joins the full and
// the empty part without a crease; 32768 gives 16384 - 49152 + 65536 = 32768.
Fixed membership_falloff(Fixed t) {
    const Fixed t2 = FixMul(t, t);
    const Fixed t3 = FixMul(t, t2);
    return 2 * t3 - 3 * t2 + 65536;
}

// Membership is full up to E - F from the centre, soft from there to E + F and zero beyond. With E
// 1000 and F 200, a distance of 800 gives 65536, 1000 gives 32768 and 1201 gives 0.
void build_membership_tables(membership_tables* t, uint32_t colour, int16_t hue_e, int16_t hue_f, int16_t sat_e,
                             int16_t sat_f, int16_t light_e, int16_t light_f) {
    hsl12_triple c{};
    rgb_to_hsl12(colour, &c);
    auto fill = [](Fixed* table, int32_t centre, int32_t e, int32_t f, bool wrap) {
        for (int32_t i = 0; i < 4096; ++i) {
            int32_t d = i - centre;
            // Hue is a circle of 4096 steps, so the shorter way round counts: entry 4090 with
            // centre 10 gives 4080, which becomes -16. Saturation and lightness have real ends and
            // do not wrap.
            if (wrap) {
                d &= 4095;
                if (d > 2048) d -= 4096;
            }
            const int32_t a = std::abs(d);
            if (a > e + f) {
                table[i] = 0;
            } else if (d > f - e && d < e - f) {
                // With F equal to E this plateau is empty, and the soft branch gives the centre
                // its 65536 from a ratio of 0.
                table[i] = 65536;
            } else if (f == 0) {
                table[i] = 65536;  // on the band's hard edge
            } else {
                // |d| - (E - F) runs 0 .. 2F over the soft border.
                const Fixed ratio = FixRatio(int16_t(a - (e - f)), int16_t(2 * f));
                table[i] = membership_falloff(ratio);
            }
        }
    };
    fill(t->hue, c.hue, hue_e, hue_f, true);
    fill(t->saturation, c.saturation, sat_e, sat_f, false);
    fill(t->lightness, c.lightness, light_e, light_f, false);
}

void build_band_tables(membership_tables* t, uint32_t colour, const Fixed v[6]) {
    int16_t ef[6];
    for (int i = 0; i < 3; ++i) {
        const Fixed w = v[2 * i], e = v[2 * i + 1];
        ef[2 * i] = int16_t((int64_t(w) * 4095) >> 16);
        ef[2 * i + 1] = int16_t((int64_t(FixMul(e, w)) * 4095) >> 16);
    }
    build_membership_tables(t, colour, ef[0], ef[1], ef[2], ef[3], ef[4], ef[5]);
}

// Because the memberships multiply, one component outside its band is enough for 0; two halves and
// a full one give 16384.
Fixed pixel_membership(const membership_tables& t, uint32_t pixel) {
    hsl12_triple c{};
    rgb_to_hsl12(pixel, &c);
    return FixMul(FixMul(t.hue[c.hue], t.saturation[c.saturation]), t.lightness[c.lightness]);
}

// Uses the shared tables as they stand, so they must be built first. The rule lives in this stack
// frame, so the pass must not use it after run_effect_pass returns.
effect_pass_result color_mask_rows(picture* target, const Rect& rect, bool combine, bool preview) {
    const mask_rule rule{&tables, settings.inv != 0, combine};
    effect_pass pass;
    pass.target = target;
    pass.rect = rect;
    pass.preview = preview;
    pass.mask_tinted = preview;
    pass.message = progress_message;
    pass.rows_apart = true;
    pass.rule = color_mask_row;
    pass.context = &rule;
    return run_effect_pass(pass);
}

void color_mask_dialog(int16_t from_script) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    // The whole target, whatever the selection's rectangle.
    area.rect = Rect{0, 0, area.target->height, area.target->width};
    shadows_of(settings, shadows);
    build_color_mask_tables();
    if (!from_script && !run_dialog(area)) {
        adjust_menus();
        DrawMenuBar();
        return;
    }
    // Loaded again from the accepted settings, so the pass uses the same 16.16 values that
    // record_color_mask derives from them.
    shadows_of(settings, shadows);
    build_color_mask_tables();
    if (!begin_effect_undo(area, color_mask_command_id, true) ||
        !effect_undo_is_newest(area, color_mask_command_id)) {
        adjust_menus();
        return;
    }
    // The trace after the pass replaces the traced outlines: undo puts the old ones back.
    undo_save_shape_list(area.document);
    if (color_mask_rows(area.target, area.rect, area.through_mask, false) != effect_pass_result::done) {
        adjust_menus();
        return;
    }
    // Recorded only once the pass is done, so a cancelled or failed pass leaves no record.
    record_color_mask();
    finish_color_mask(area);
}

void record_color_mask() {
    record_header(color_mask_command_id, 0, record_length);
    Fixed v[6];
    shadows_of(settings, v);
    record_bytes(v, sizeof v, bo_fixed);
    uint32_t c = settings.color & 0x00FFFFFFu;
    record_bytes(&c, sizeof c, bo_long);
    int16_t inv = settings.inv;
    record_bytes(&inv, sizeof inv, bo_short);
}

// Parsing writes the fields in the order that record_color_mask uses and that print, play and
// describe read: six values, colour, inv. A change to one of these has to be made in all.
bool color_mask(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    static const char* const keys[6] = {"hf", "he", "sf", "se", "vf", "ve"};
    switch (op) {
    case op_register:
        register_keyword("color_mask", color_mask);
        register_command(color_mask_command_id, color_mask, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        double v[6] = {};
        for (int i = 0; i < 6; ++i)
            if (!read_double_arg(cursor, keys[i], &v[i], 0.0, 1.0)) return false;
        int16_t c[4] = {};
        static const char* const ckeys[4] = {"red", "green", "blue", "inv"};
        for (int i = 0; i < 4; ++i)
            if (!read_short_arg(cursor, ckeys[i], &c[i], 0, 255)) return false;
        if (!expect_end_of_line(cursor)) return false;
        Fixed f[6];
        for (int i = 0; i < 6; ++i) f[i] = setting_to_fixed(v[i]);
        uint32_t colour = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
        emit_header(script, color_mask_command_id, 0, record_length);
        session_put_bytes(script, f, sizeof f, bo_fixed);
        session_put_bytes(script, &colour, sizeof colour, bo_long);
        session_put_bytes(script, &c[3], sizeof c[3], bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        Fixed f[6] = {};
        uint32_t colour = 0;
        int16_t inv = 0;
        if (session_get_bytes(script, f, sizeof f, bo_fixed) || session_get_bytes(script, &colour, 4, bo_long) ||
            session_get_bytes(script, &inv, 2, bo_short))
            return false;
        if (op == op_print) {
            char line[256];
            std::snprintf(line, sizeof line,
                          "color_mask hf %10.5f he %10.5f sf %10.5f se %10.5f vf %10.5f ve %10.5f red %d green %d "
                          "blue %d inv %d\n",
                          f[0] / 65536.0, f[1] / 65536.0, f[2] / 65536.0, f[3] / 65536.0, f[4] / 65536.0,
                          f[5] / 65536.0, int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF),
                          int(inv));
            write_script_text_line(line);
            return true;
        }
        // Widths as far as the dialog goes, edges to 1.0.
        double* v[6] = {&settings.hf, &settings.he, &settings.sf, &settings.se, &settings.vf, &settings.ve};
        for (int i = 0; i < 6; ++i) *v[i] = fixed_to_setting(field_in(f[i], i % 2 ? 65536 : 131072));
        settings.color = colour & 0x00FFFFFFu;
        // Held to 255 before it is narrowed to a byte: a bare cast would turn 256 into 0 and lose
        // the inversion.
        settings.inv = uint8_t(std::clamp<int16_t>(inv, 0, 255));
        color_mask_dialog(1);
        return true;
    }
    case op_describe:
        for (int16_t i = 0; i < 6; ++i)
            if (!describe_param_fixed_range(int16_t(214 + i), session_get_address(script), 2, 0, 65536) ||
                session_get_bytes(script, nullptr, 4, bo_fixed))
                return false;
        if (!describe_param_color(220, session_get_address(script)) || session_get_bytes(script, nullptr, 4, bo_long))
            return false;
        return describe_param_check16(221, session_get_address(script)) &&
               session_get_bytes(script, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}
