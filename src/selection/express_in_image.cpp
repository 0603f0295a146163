/*
 * Recolours an area by turning each pixel's luminance, shifted by a bias, into an entry of the
 * gradation ramp. The bias comes from a dialog or a script record and is kept in the shared
 * settings, which the final pass and the recording read. The preview and the final pass use the
 * same row function, so they compute pixels alike. The ramp must be brought up to date before
 * either runs, and the undo step opened before the final pass.
 */
#include "selection/express_in_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour/fill_kernels.h"
#include "effects/effect_frame.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/labelled_slider.h"
#include "ui/menu_requests.h"
#include "ui/dialog_placement.h"
#include "effects/effect_preview.h"

namespace {

enum : uint16_t { id_express_in_image = 148 };
constexpr uint32_t record_length = script_header_size + extended_size;
constexpr int16_t dialog_id = 38, item_preview = 3, item_bias = 4;
constexpr int16_t labels_list = 101, bias_label = 2, bias_describe_label = 134, progress_message = 0;

express_settings_state settings;

struct express_rule {
    int32_t add;
};

// The context must point to an express_rule, the one pass_for stores in the pass.
void express_row(uint32_t* row, int32_t count, const void* context) {
    const int32_t add = static_cast<const express_rule*>(context)->add;
    for (int32_t i = 0; i < count; ++i) row[i] = express_pixel(row[i], add);
}

// The slider holds the address of value, so this state must not be replaced while the slider
// exists. The value is the bias in 16.16, 65536 for 1.0.
struct dialog_state {
    dialog_slider* slider = nullptr;
    Fixed value = 0;
    effect_area area;
} open;

// Stores the address of the rule, not a copy, so the caller's rule must live until the pass has
// run.
effect_pass pass_for(const effect_area& area, const express_rule& rule, bool preview) {
    effect_pass pass;
    pass.target = area.target;
    pass.rect = area.rect;
    pass.through_mask = area.through_mask;
    pass.preview = preview;
    pass.message = progress_message;
    pass.rule = express_row;
    pass.context = &rule;
    return pass;
}

// Turns a bias of 0 to 1 into luminance units: 0.5 gives 32768 and 1.0 gives 65536. Adding a half
// rounds correctly only because the bias is not negative.
int32_t add_of(double bias) { return int32_t(bias * 65536.0 + 0.5); }

void draw_item(DialogPtr, int16_t item) {
    if (item == item_bias) {
        // The slider is made after its item is set up, so a draw may come while it is still null.
        if (open.slider) update_dialog_slider(open.slider);
        return;
    }
    if (item != item_preview) return;
    // Uses the dialog's own value, so the preview follows the slider while the settings keep the
    // old bias until OK.
    const express_rule rule{add_of(open.value / 65536.0)};
    preview_effect_pass(pass_for(open.area, rule, true));
}

void bias_changed() { preview_invalidate(); }

void item_hit(DialogPtr d, int16_t item, void*) {
    if (item != item_bias || !open.slider) return;
    SetPort(d);
    Point where{};
    GetMouse(&where);
    if (dialog_slider_hit(where, open.slider)) {
        track_dialog_slider(open.slider, where);
        preview_invalidate();
    }
}

bool express_dialog(const effect_area& area) {
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    SetPort(d);
    // Filled before the items are installed, because draw_item reads the area and the value from
    // it.
    open = dialog_state{nullptr, Fixed(std::lround(settings.bias * 65536.0)), area};
    const Rect frame = effect_dialog_user_item(d, item_preview, draw_item);
    if (!preview_begin(d, area.target, &area.rect, &frame)) {
        DisposeDialog(d);
        open = dialog_state{};
        return false;
    }
    const Rect bar = effect_dialog_user_item(d, item_bias, draw_item);
    open.slider = new_fraction_slider(d, bar, labels_list, bias_label, &open.value, bias_changed, FixRatio(1, 256));
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    // A slider that could not be made counts as a cancel, and the settings stay unchanged.
    const bool ok = open.slider && run_effect_dialog(d, calls);
    if (ok) settings.bias = open.value / 65536.0;
    preview_end();
    dispose_dialog_slider(open.slider);
    DisposeDialog(d);
    open = dialog_state{};
    return ok;
}

void record_express_in_image() {
    record_header(id_express_in_image, 0, record_length);
    double bias = settings.bias;
    record_bytes(&bias, sizeof bias, bo_double);
}

}  // namespace

express_settings_state& express_settings() { return settings; }

// The weights add up to 100, so white gives 25500, scaled to 65536. Grey 128 gives 32896 and ramp
// entry 2056; with a bias of 0.5 it passes the top, wraps to 128 and uses entry 8. With no shift
// white reaches entry 4096, so the ramp must have one there. The pixel's top byte is kept.
uint32_t express_pixel(uint32_t pixel, int32_t add) {
    const int32_t r = int32_t((pixel >> 16) & 0xFF), g = int32_t((pixel >> 8) & 0xFF), b = int32_t(pixel & 0xFF);
    int32_t lum = int32_t(int64_t(30 * r + 59 * g + 11 * b) * 65536 / 25500);
    if (add != 0) lum = (lum + add) % 65536;
    return (gradation().gradation_ramp[size_t(lum / 16)] & 0x00FFFFFFu) | (pixel & 0xFF000000u);
}

void run_new_express_in_image(bool from_script) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    // A frisket selection works over the pixels its mask selects.
    if (area.through_mask) area.rect = area.target->mask_bounds;
    // The preview reads the ramp as well as the final pass, so it is updated before the dialog
    // opens.
    update_gradation_ramp();
    // A script run skips the dialog and takes the bias already placed in the settings.
    if (!from_script && !express_dialog(area)) {
        adjust_menus();
        DrawMenuBar();
        return;
    }
    if (!begin_effect_undo(area, id_express_in_image, false, 0)) {
        adjust_menus();
        return;
    }
    const express_rule rule{add_of(settings.bias)};
    // Without row buffers the pass has said so, and nothing is recorded or kept.
    if (run_effect_pass(pass_for(area, rule, false)) != effect_pass_result::done) {
        adjust_menus();
        return;
    }
    finish_effect(area);
    record_express_in_image();
    DrawMenuBar();
}

bool new_express_in_image(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("new_express_in_image", new_express_in_image);
        register_command(id_express_in_image, new_express_in_image, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        double bias = 0;
        // The whole line is checked before the header is emitted, so a bad line adds nothing to
        // the session.
        if (!read_double_arg(c, "bias", &bias, 0.0, 1.0) || !expect_end_of_line(c)) return false;
        emit_header(s, id_express_in_image, 0, record_length);
        session_put_bytes(s, &bias, sizeof bias, bo_double);
        return true;
    }
    case op_print: {
        double bias = 0;
        // A nonzero result from session_get_bytes means the read failed.
        if (session_get_bytes(s, &bias, sizeof bias, bo_double)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "new_express_in_image bias %8.5f\n", bias);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        double bias = 0;
        if (session_get_bytes(s, &bias, sizeof bias, bo_double)) return false;
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // too. The settings are left alone.
        if (!(bias >= 0.0 && bias <= 1.0)) return true;  // a damaged bias is refused
        settings.bias = bias;
        run_new_express_in_image(true);
        return true;
    }
    case op_describe:
        // The bias is described at the session's current address first, and only then read from
        // the session.
        return describe_param_wide_k7(bias_describe_label, session_get_address(s), 0, 0.0, 1.0) &&
               session_get_bytes(s, nullptr, sizeof(double), bo_double) == 0;
    default:
        return true;
    }
}
