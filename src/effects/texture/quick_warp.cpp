/*
 * Warps a whole picture by finding, for every output pixel, the source position it should show and
 * sampling the target there. apply_quick_warp picks the area, lets the dialog edit the shared
 * settings unless a script supplied them, opens the undo, runs the pass and records the result.
 * The preview and the real pass share the same mapping, the one drawing into the preview frame and
 * the other rewriting the target. The script handler parses, prints, describes and plays the same
 * record, and playing writes the shared settings before it applies them.
 */
#include "effects/texture/quick_warp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "brush/slider_readouts.h"
#include "effects/colour/colour_effect_kit.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "effects/effect_preview.h"

namespace {

// The radio items follow the type order, so item 6 is type 0 and item 10 is type 4.
constexpr int16_t dialog_id = 207, first_radio = 6, last_radio = 10;
constexpr int16_t item_power = 4, item_angle = 5, power_label = 120, angle_label = 121;
constexpr int16_t first_message = 546, second_message = 547;
constexpr int16_t type_label = 207, power_describe = 205, angle_describe = 206;
// 8 bytes of header, 2 for the type and 4 each for the power and the angle factor.
constexpr uint32_t record_length = 18;

// Outlives each run: the dialog opens on the values last accepted or played.
quick_warp_settings settings;
// Power, then angle factor, in 16.16. The sliders write here and slider_changed copies the values
// into the settings.
Fixed slider_values[2];

// Context of one real pass. It holds its own copy of the settings, and row_start sets y before
// warp_rule works on that row.
struct warp_row {
    picture* target;
    quick_warp_settings s;
    int16_t y = 0;
};

// The callback receives its context as const. Writing through it is legal because the object is
// the non-const local in warp_pass.
void row_start(int16_t y, int16_t, int16_t, const uint32_t*, const void* context) {
    const_cast<warp_row*>(static_cast<const warp_row*>(context))->y = y;
}

// The target's colour that lands at (u, v), 0 to 1 across it. Each pixel is sampled at its
// centre (the sampler's pixel i covers [i, i + 1)), the source position rounded to 16.16: the
// identity mapping gives the picture back byte for byte.
uint32_t warped_colour(picture* target, const quick_warp_settings& s, double u, double v) {
    const double width = target->width, height = target->height;
    double su = 0, sv = 0;
    quick_warp_map(s, u, v, &su, &sv);
    // Clamping makes a source beyond the edge repeat the edge colour, and keeps the product within
    // 16.16. In a picture 100 wide, u = 0.075 gives 7.5, or 0x78000: the centre of pixel 7.
    const Fixed fx = Fixed(std::lround(std::clamp(su * width, 0.0, width) * 65536.0));
    const Fixed fy = Fixed(std::lround(std::clamp(sv * height, 0.0, height) * 65536.0));
    const int32_t px = fx >> 16, py = fy >> 16;
    // On a pixel's centre that pixel itself: the sampler holds its last column and row a
    // fraction short of their centres.
    uint32_t c = 0;
    if ((fx & 0xFFFF) == 0x8000 && (fy & 0xFFFF) == 0x8000 && px < target->width && py < target->height)
        read_tile_row(&target->canvas, int16_t(py), int16_t(px), 1, &c);
    else
        c = sample_image_bilinear(target, fx, fy);
    // The mask byte is dropped, so the caller decides what goes there.
    return c & 0x00FFFFFFu;
}

// Replaces the colours and keeps each pixel's own mask byte. Index 0 is taken as the target's
// column 0, which holds because apply_quick_warp sets the rectangle to the whole target.
void warp_rule(uint32_t* row, int32_t count, const void* context) {
    const auto& w = *static_cast<const warp_row*>(context);
    const double v = (w.y + 0.5) / w.target->height;
    for (int32_t x = 0; x < count; ++x)
        row[x] = (row[x] & 0xFF000000u) | warped_colour(w.target, w.s, (x + 0.5) / w.target->width, v);
}

// The preview shows the whole target scaled into the frame.
void whole_target_preview(picture* target) {
    uint32_t* const start = preview_fetch_source();
    if (!start) return;
    const Rect& f = preview().frame;
    const int16_t width = int16_t(f.right - f.left), height = int16_t(f.bottom - f.top);
    uint32_t* out = start;
    for (int16_t y = 0; y < height; ++y) {
        const double v = (y + 0.5) / height;
        for (int16_t x = 0; x < width; ++x) out[x] = warped_colour(target, settings, (x + 0.5) / width, v);
        // The returned step takes out to the start of the next preview row, so it must be added
        // after each row is filled.
        out += preview_pad_row(out, width);
    }
    preview_finish_result(start, height);
}

effect_pass_result warp_pass(const effect_area& a, bool preview) {
    if (preview) {
        whole_target_preview(a.target);
        return effect_pass_result::done;
    }
    // Must live until run_effect_pass returns, since the pass keeps only its address.
    warp_row w{a.target, settings};
    effect_pass pass;
    pass.target = a.target;
    pass.rect = a.rect;
    pass.preview = preview;
    pass.message = first_message;
    // Warped pixels read from elsewhere in the target, so results go through the scratch map;
    // writing them straight back would feed changed pixels to later rows.
    pass.through_scratch = true;
    pass.second_message = second_message;
    pass.rule = warp_rule;
    pass.row_start = row_start;
    pass.context = &w;
    return run_effect_pass(pass);
}

void slider_changed() {
    settings.power = fixed_to_setting(slider_values[0]);
    settings.angle_factor = fixed_to_setting(slider_values[1]);
    preview_invalidate();
}

void set_slider_range(effect_dialog_kit* kit, int16_t item, Fixed lo, Fixed hi, Fixed value) {
    if (dialog_slider* s = effect_slider_of(kit, item)) {
        s->minimum = lo;
        s->maximum = hi;
        s->range = hi - lo;
        set_dialog_slider_value(s, value);
    }
}

// Switching type resets both sliders, because the ranges differ: to 2.0 for type 0 and to 0 for
// the others. At 0, types 1 to 3 leave the picture unchanged, while type 4 still shifts it a
// little.
void choose_type(effect_dialog_kit* kit, int16_t type) {
    settings.type = type;
    const quick_warp_range r = quick_warp_range_of(type);
    const Fixed start = type == 0 ? 0x20000 : 0;
    slider_values[0] = slider_values[1] = start;
    set_slider_range(kit, item_power, r.power_min, r.power_max, start);
    set_slider_range(kit, item_angle, r.angle_min, r.angle_max, start);
    slider_changed();
    set_radio_group(kit->dialog, first_radio, last_radio, int16_t(first_radio + type));
}

void item_hit(DialogPtr, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item >= first_radio && item <= last_radio) {
        // A click on the type already chosen is ignored, or it would reset the sliders.
        if (item - first_radio != settings.type) choose_type(kit, int16_t(item - first_radio));
        return;
    }
    track_effect_slider(kit, item);
}

bool run_dialog(const effect_area& area) {
    // The sliders and radio buttons change the shared settings live for the preview, so a cancel
    // needs this copy to go back to.
    const quick_warp_settings kept = settings;
    effect_dialog_kit kit;
    kit.pass = warp_pass;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) return false;
    const quick_warp_range r = quick_warp_range_of(settings.type);
    // The sliders start inside the type's range even if the stored settings lie outside it.
    slider_values[0] = std::clamp(setting_to_fixed(settings.power), r.power_min, r.power_max);
    slider_values[1] = std::clamp(setting_to_fixed(settings.angle_factor), r.angle_min, r.angle_max);
    const bool made = add_effect_slider(&kit, item_power, power_label, r.power_min, r.power_max, &slider_values[0],
                                        slider_changed, one_decimal_readout, 655) &&
                      add_effect_slider(&kit, item_angle, angle_label, r.angle_min, r.angle_max, &slider_values[1],
                                        slider_changed, one_decimal_readout, 655);
    set_radio_group(kit.dialog, first_radio, last_radio, int16_t(first_radio + settings.type));
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    if (ok) {
        // Takes in the clamped starting values too, which slider_changed would not have copied if
        // no slider moved.
        settings.power = fixed_to_setting(slider_values[0]);
        settings.angle_factor = fixed_to_setting(slider_values[1]);
    } else {
        settings = kept;
    }
    return ok;
}

bool in_range(int16_t type, Fixed power, Fixed angle) {
    // Tested first because quick_warp_range_of answers unknown types with the default range.
    if (type < 0 || type > 4) return false;
    const quick_warp_range r = quick_warp_range_of(type);
    return power >= r.power_min && power <= r.power_max && angle >= r.angle_min && angle <= r.angle_max;
}

}  // namespace

quick_warp_settings& quick_warp_state() { return settings; }
void reset_quick_warp() { settings = quick_warp_settings{}; }

quick_warp_range quick_warp_range_of(int16_t type) {
    switch (type) {
    // The smallest power is 1/256 rather than 0, as the mapping divides by it.
    case 0: return {0x100, 16 * 0x10000, 0, 3 * 0x10000};
    case 3: return {-10 * 0x10000, 10 * 0x10000, -10 * 0x10000, 10 * 0x10000};
    default: return {0, 0x10000, 0, 0x10000};
    }
}

void quick_warp_map(const quick_warp_settings& s, double u, double v, double* su, double* sv) {
    // Works in a square from -1 to 1 with the centre at 0; the result may leave 0 to 1, and
    // warped_colour clamps it.
    double x = 2 * u - 1, y = 2 * v - 1;
    const double p = s.power, a = s.angle_factor;
    const double d = x * x + y * y, r0 = std::sqrt(d);
    switch (s.type) {
    case 0: {
        double r = r0;
        // Length of (x, y) in the p-norm; p = 2 is the plain distance already held in r0.
        if (p != 2.0) r = p != 0 ? std::pow(std::pow(std::fabs(x), p) + std::pow(std::fabs(y), p), 1.0 / p) : 0.0;
        if (r != 0) {
            x /= r;
            y /= r;
        }
        // Keeps asin within its domain. With p = 2 and a = 2, x = 0.5, y = 0 gives r = 0.5 and k =
        // sin(60 degrees) = 0.866, so su is 0.933.
        r = std::clamp(r, -1.0, 1.0);
        const double k = std::sin(a * std::asin(r));
        x *= k;
        y *= k;
        break;
    }
    case 1:
    case 2:
        if (d < 1) {
            // Falls smoothly from 1 at the centre to 0 at radius 1, so the warp meets the
            // untouched outside without a step. At radius 0.5 it is 0.5: with a = 1, x = 0.5 reads
            // from 0.25 for type 1 and 0.75 for type 2.
            const double h = 1 - 3 * d + 2 * d * r0;
            const double k = s.type == 1 ? 1 - a * h : 1 + a * h;
            x *= k;
            y *= k;
        }
        break;
    case 3:
        if (d < 1) {
            // The same falloff, used as an angle in radians: a = 1 at radius 0.5 turns the source
            // by 0.5.
            const double t = a * (1 - 3 * d + 2 * d * r0);
            const double nx = x * std::cos(t) - y * std::sin(t), ny = x * std::sin(t) + y * std::cos(t);
            x = nx;
            y = ny;
        }
        break;
    case 4: {
        // The 0.1 keeps a ripple at power 0, and 3.1416 leaves half a wave between the centre and
        // radius 1 at angle factor 0. No radius limit applies, so the corners move too.
        const double c = std::cos(r0 * (50 * a + 3.1416)) * (p + 0.1);
        y += c;
        x -= 0.5 * c;
        break;
    }
    default: break;
    }
    *su = (1 + x) / 2;
    *sv = (1 + y) / 2;
}

void apply_quick_warp(int16_t from_script) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    // A selection that is not a rectangle: nothing is warped. Otherwise the target whole.
    if (area.through_mask) return;
    area.rect = Rect{0, 0, area.target->height, area.target->width};
    if (!from_script && !run_dialog(area)) return;
    // Opened only after the dialog is accepted, so a cancelled dialog leaves no undo step.
    if (!begin_effect_undo(area, quick_warp_command_id, false)) return;
    // A pass that was cancelled or failed is neither finished nor recorded.
    if (warp_pass(area, false) != effect_pass_result::done) return;
    finish_effect(area);
    record_quick_warp();
}

void record_quick_warp() {
    record_header(quick_warp_command_id, 0, record_length);
    int16_t t = settings.type;
    Fixed f[2] = {setting_to_fixed(settings.power), setting_to_fixed(settings.angle_factor)};
    record_bytes(&t, 2, bo_short);
    record_bytes(f, sizeof f, bo_long);
}

bool quick_warp(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("quick_warp", quick_warp);
        register_command(quick_warp_command_id, quick_warp, 2);
        set_command_flags(quick_warp_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t t = 0;
        // The type is read first because it decides the ranges the other two are checked against.
        if (!read_short_arg(cursor, "type", &t, 0, 4)) return false;
        // The dialog's range for the line's type: what the dialog records reads back.
        const quick_warp_range r = quick_warp_range_of(t);
        int32_t f[2] = {};
        if (!read_fixed_arg(cursor, "power", &f[0], r.power_min / 65536.0, r.power_max / 65536.0) ||
            !read_fixed_arg(cursor, "angle_factor", &f[1], r.angle_min / 65536.0, r.angle_max / 65536.0) ||
            !expect_end_of_line(cursor))
            return false;
        // Nothing is emitted until the whole line has parsed, so a bad line leaves no partial
        // record.
        emit_header(script, quick_warp_command_id, 0, record_length);
        session_put_bytes(script, &t, 2, bo_short);
        session_put_bytes(script, f, sizeof f, bo_long);
        return true;
    }
    case op_print:
    case op_play: {
        int16_t t = 0;
        Fixed f[2] = {};
        // A nonzero return means the read failed. The order matches record_quick_warp: type,
        // power, angle factor.
        if (session_get_bytes(script, &t, 2, bo_short) || session_get_bytes(script, f, sizeof f, bo_long)) return false;
        if (op == op_print) {
            // Five decimals are finer than the 16.16 step of about 0.000015, so different values
            // print differently.
            char line[96];
            std::snprintf(line, sizeof line, "quick_warp type %d power %10.5f angle_factor %10.5f\n", int(t),
                          f[0] / 65536.0, f[1] / 65536.0);
            write_script_text_line(line);
            return true;
        }
        // Checked before the settings are touched, so a rejected record leaves them as they were.
        if (!in_range(t, f[0], f[1])) return false;
        settings.type = t;
        settings.power = f[0] / 65536.0;
        settings.angle_factor = f[1] / 65536.0;
        apply_quick_warp(1);
        return true;
    }
    case op_describe:
        if (!describe_param_int16(type_label, session_get_address(script), 0) ||
            session_get_bytes(script, nullptr, 2, bo_short))
            return false;
        for (int16_t label : {power_describe, angle_describe})
            if (!describe_param_fixed_range(label, session_get_address(script), 0, 0, 0x10000) ||
                session_get_bytes(script, nullptr, 4, bo_long))
                return false;
        return true;
    default:
        return true;
    }
}
