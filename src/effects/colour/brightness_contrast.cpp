/*
 * Holds the brightness and contrast settings, turns them into preview tables and applies those to
 * the current picture from the dialog or a script. The sliders write straight into the shared
 * settings and call the table builder, which derives the powers that the curve function reads, so
 * a curve value is only current after a build. The command then runs the pass over the tables,
 * records the two values if it finished, and resets settings and tables. The script handler
 * parses, prints and plays the same two fields, always brightness first.
 */
#include "effects/colour/brightness_contrast.h"

#include <cstdio>
#include <initializer_list>

#include "base/fixed_math.h"
#include "brush/stores/clone_source.h"
#include "effects/colour/preview_tables.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t dialog_id = 2;
constexpr int16_t item_contrast = 3, item_brightness = 4, item_reset = 5;
constexpr int16_t tracing_alert = 81;
constexpr uint32_t record_length = 16;
constexpr int16_t brightness_label = 71, contrast_label = 72;

brightness_contrast_settings settings;
// Exponents derived from the settings by the table builder: exp(contrast), exp(-brightness) and
// their product. Zero settings give 1.0 in all three. Changing a setting does not change them
// until the next build.
Fixed k_power = 0x10000, g_power = 0x10000, gk_power = 0x10000;

struct open_dialog {
    DialogPtr dialog = nullptr;
    dialog_slider* contrast = nullptr;
    dialog_slider* brightness = nullptr;
} open;

// Both pointers are cleared because the item proc and the reset test them to decide whether a
// slider can be used.
void dispose_sliders() {
    dispose_dialog_slider(open.contrast);
    dispose_dialog_slider(open.brightness);
    open.contrast = open.brightness = nullptr;
}

void set_document_port() {
    if (WindowPtr w = document_windows().current_document_window) SetPort(w);
}

void item_hit(DialogPtr d, int16_t item, void*) {
    if (item == item_reset) {
        reset_tone_preview();
        return;
    }
    dialog_slider* s = item == item_contrast ? open.contrast : item == item_brightness ? open.brightness : nullptr;
    if (!s) return;
    SetPort(d);
    Point where{};
    GetMouse(&where);
    if (dialog_slider_hit(where, s)) track_dialog_slider(s, where);
}

dialog_slider* make_slider(DialogPtr d, int16_t item, Fixed* bound) {
    Rect box = effect_dialog_user_item(d, item, brightness_contrast_item_proc);
    InsetRect(&box, 1, 1);
    // The slider is bound to the setting itself and calls the table builder on a change, so no
    // code here copies its value. Its step is 1/50.
    return new_dialog_slider(&box, -brightness_contrast_limit, brightness_contrast_limit, bound, d,
                             build_brightness_contrast_tables, nullptr, nullptr, FixRatio(1, 50));
}

// The dialog; true for OK. Every way out leaves the document's port current.
bool run_dialog() {
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    SetPort(d);
    // Set before the sliders are made, since the item proc draws nothing without it. The proc also
    // tests each slider, as one can be asked for before it exists.
    open.dialog = d;
    open.contrast = make_slider(d, item_contrast, &settings.contrast);
    open.brightness = make_slider(d, item_brightness, &settings.brightness);
    reset_tone_preview();
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    // If either slider could not be made the dialog is not run, and the result is the same as
    // Cancel.
    const bool ok = open.contrast && open.brightness && run_effect_dialog(d, calls);
    dispose_sliders();
    DisposeDialog(d);
    open.dialog = nullptr;
    set_document_port();
    if (!ok) {
        adjust_menus();
        DrawMenuBar();
        // open.dialog is already null here, so this resets the settings and tables without
        // touching the disposed sliders. On OK it is skipped, because the caller still needs both.
        reset_tone_preview();
    }
    return ok;
}

// value x 65536 to the nearest, halves away from zero (adding one half and truncating would
// move every negative value one step toward zero at each print and read), held inside what a
// 16.16 field can carry.
Fixed to_field(double v) {
    const double f = v * 65536.0 + (v < 0 ? -0.5 : 0.5);
    // Written as a negated test so that a NaN is caught here too. Converting a double that is out
    // of range to an integer is undefined, hence both limits come before the cast. In range, -0.3
    // gives -19661.3 and is cut to -19661.
    if (!(f > -2147483648.0)) return Fixed(0x80000000u);
    if (f >= 2147483647.0) return 0x7FFFFFFF;
    return Fixed(f);
}

}  // namespace

brightness_contrast_settings& brightness_contrast_state() { return settings; }

// First y = x^G, then a power K applied to the distance from the nearer end, mirrored about one
// half. At y = 0x8000 the upper branch gives 0x10000 - 0x10000 / 2 = 0x8000, so contrast never
// moves the middle.
Fixed brightness_contrast_curve(Fixed x) {
    const Fixed y = fixed_pow(x, g_power);
    // A tiny y loses its precision in the power: 2^(K-1) x x^(GK) is the same value.
    if (x >= 1 && y < 2000 && g_power > 0x10000)
        return FixMul(fixed_pow(0x20000, k_power - 0x10000), fixed_pow(x, gk_power));
    if (y >= 0x8000) return 0x10000 - fixed_pow(2 * (0x10000 - y), k_power) / 2;
    return fixed_pow(2 * y, k_power) / 2;
}

void build_brightness_contrast_tables() {
    const bool identity = settings.contrast == 0 && settings.brightness == 0;
    // At the dialog's limit of about 1.386 the power is close to 4, at the other end close to 1/4.
    // Brightness is negated because a power below 1 raises values between 0 and 1.
    k_power = fixed_exp(settings.contrast);
    g_power = fixed_exp(-settings.brightness);
    gk_power = FixMul(g_power, k_power);
    if (identity) {
        set_preview_identity();
    } else if (preview_mask_table) {
        uint8_t* t = preview_mask_table;
        // The ends are fixed at 0 and 255, so rounding in the power functions cannot shift black
        // or white.
        t[0] = 0;
        t[255] = 255;
        for (int i = 1; i < 255; ++i) {
            // i * 257 spreads a byte over 16 bits, and the product with 255.0 is rounded to a
            // level. With both powers at 1, i = 128 gives 32896, then 128.498 after the half is
            // added, so 128.
            const int32_t v = (FixMul(0x00FF0000, brightness_contrast_curve(Fixed(i * 257))) + 0x8000) >> 16;
            t[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        for (uint8_t* other : {preview_red_table, preview_green_table, preview_blue_table})
            for (int i = 0; i < 256; ++i) other[i] = t[i];
        preview_identity = 0;
    }
    show_tone_preview();
    // Showing the preview may leave another port current, and the slider tracking that called this
    // goes on drawing in the dialog.
    if (open.dialog) SetPort(open.dialog);
}

void reset_tone_preview() {
    if (open.dialog && open.contrast && open.brightness) {
        set_dialog_slider_value(open.contrast, 0);
        set_dialog_slider_value(open.brightness, 0);
    }
    // Cleared here as well because there may be no open sliders to do it, as after a script
    // command.
    settings = brightness_contrast_settings{};
    build_brightness_contrast_tables();
}

void brightness_contrast_item_proc(DialogPtr, int16_t item) {
    if (!open.dialog) return;
    if (item == item_contrast && open.contrast) update_dialog_slider(open.contrast);
    if (item == item_brightness && open.brightness) update_dialog_slider(open.brightness);
}

void record_brightness_contrast(Fixed brightness, Fixed contrast) {
    // The field order must stay brightness, then contrast: parsing writes it so, and printing and
    // playback read it so.
    record_header(brightness_contrast_command_id, 0, record_length);
    record_bytes(&brightness, sizeof brightness, bo_long);
    record_bytes(&contrast, sizeof contrast, bo_long);
}

void brightness_contrast_command(int16_t from_script, const Fixed* brightness, const Fixed* contrast) {
    picture* p = current_picture;
    if (!p) return;
    if (from_script) {
        settings.brightness = brightness ? *brightness : 0;
        settings.contrast = contrast ? *contrast : 0;
        // Script values bypass the sliders, so nothing else would build the tables that the pass
        // reads.
        build_brightness_contrast_tables();
    } else if (!run_dialog()) {
        return;
    }
    const effect_pass_result result = apply_preview_tables(brightness_contrast_command_id);
    // A cancelled or failed pass records nothing; the display goes back to the picture.
    if (result == effect_pass_result::done) record_brightness_contrast(settings.brightness, settings.contrast);
    // Must follow the recording, which reads the settings this clears.
    reset_tone_preview();
    if (current_picture) {
        set_document_port();
        invalidate_image_rect(current_picture, &current_picture->node.bounds);
    }
    adjust_menus();
    DrawMenuBar();
}

void do_brightness_contrast() {
    if (clone_state().clone_source && display_flags().tracing_view) {
        if (stop_alert_centered(tracing_alert) != 1) return;
        set_tracing_view(false);
        invalidate_document_window(current_picture);
    }
    brightness_contrast_command(0, nullptr, nullptr);
}

bool brightness_contrast(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("brightness_contrast", brightness_contrast);
        register_command(brightness_contrast_command_id, brightness_contrast, 2);
        set_command_flags(brightness_contrast_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        double b = 0, c = 0;
        // Any value is taken: the dialog's range does not bind a written line.
        if (!read_double_arg(cursor, "brightness", &b, 1.0, 0.0) ||
            !read_double_arg(cursor, "contrast", &c, 1.0, 0.0) || !expect_end_of_line(cursor))
            return false;
        Fixed fields[2] = {to_field(b), to_field(c)};
        emit_header(script, brightness_contrast_command_id, 0, record_length);
        session_put_bytes(script, fields, sizeof fields, bo_long);
        return true;
    }
    case op_print: {
        Fixed fields[2] = {};
        if (session_get_bytes(script, fields, sizeof fields, bo_long)) return false;
        char line[96];
        // Five decimals are enough to get the same field back: the printed error of at most
        // 0.000005 is about a third of a 1/65536 step, and parsing rounds to the nearest.
        std::snprintf(line, sizeof line, "brightness_contrast brightness %7.5f contrast %7.5f\n",
                      fields[0] * (1.0 / 65536.0), fields[1] * (1.0 / 65536.0));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        Fixed fields[2] = {};
        if (session_get_bytes(script, fields, sizeof fields, bo_long)) return false;
        brightness_contrast_command(1, &fields[0], &fields[1]);
        return true;
    }
    case op_describe:
        for (int16_t label : {brightness_label, contrast_label}) {
            if (!describe_param_fixed_range(label, session_get_address(script), 2, -brightness_contrast_limit,
                                            brightness_contrast_limit) ||
                session_get_bytes(script, nullptr, sizeof(Fixed), bo_long) != 0)
                return false;
        }
        return true;
    default:
        return true;
    }
}
