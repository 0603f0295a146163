/*
 * Turns a menu choice, a script line or a stored record into one fill and one new record. The
 * handlers unpack their arguments and call fill_command, which finds the area, settles source and
 * opacity in fill_settings(), has fill_area pick a kernel, then records, invalidates and updates
 * the menus. The dialog writes its choices into those same settings while it runs, because its
 * preview goes through fill_area too, and puts the old ones back unless it is accepted. Its
 * callbacks share the file-level `open`, so one dialog can run at a time.
 */
#include "selection/fill_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "effects/effect_frame.h"
#include "floater/layer_walks.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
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
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_placement.h"
#include "effects/effect_preview.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// fill_area passes id_fill to the kernels whichever form was used, while the record written
// afterwards carries id_opac_fill_3.
enum : uint16_t { id_fill = 48, id_fill_3 = 115, id_opac_fill_3 = 145 };

constexpr int16_t no_memory_message = 11;
constexpr int16_t dialog_id = 1;
// The source items are consecutive, so item minus item_first_source is the source number: item 5
// gives source 2.
constexpr int16_t item_first_source = 3, item_last_source = 6, item_opacity = 7, item_preview = 8;
constexpr int16_t labels_list = 2, opacity_label = 59;
constexpr int16_t source_label = 99, opacity_describe_label = 108;
constexpr int16_t fill_source_group = 13;
// Header, two-byte source, then the opacity counted as extended_size rather than sizeof(double).
// The recorder and the parser both announce this length, so they must change together.
constexpr uint32_t opac_fill_length = script_header_size + 2 + extended_size;
// The two bytes between 8 and 10 are the source; a record no longer than 8 has none to read.
constexpr uint32_t fill_length = 10, oldest_fill_length = 8;

// draw_preview and opacity_changed receive no context pointer, so what they need sits here. The
// slider is given the address of `opacity`, hence the object is filled before the slider is made
// and reset after it is disposed.
struct fill_dialog_state {
    DialogPtr dialog = nullptr;
    dialog_slider* slider = nullptr;
    Fixed opacity = 0;  // 0 to 65536
    picture* target = nullptr;
    Rect area{};
} open;

Rect fill_rect{};

void set_source_buttons(DialogPtr d) {
    for (int16_t item = item_first_source; item <= item_last_source; ++item) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        if (!h) continue;
        const uint16_t source = uint16_t(item - item_first_source);
        SetCtlValue(reinterpret_cast<ControlHandle>(h), fill_settings().fill_source == source ? 1 : 0);
        // Hilite 255 makes a control inactive, so a source that cannot be used now stays visible
        // but dimmed.
        HiliteControl(reinterpret_cast<ControlHandle>(h), fill_source_available(source) ? 0 : 255);
    }
}

void draw_preview(DialogPtr, int16_t item) {
    if (item == item_opacity) {
        // The item's draw procedure is installed before the slider exists, so an early update
        // finds a null pointer and draws nothing.
        if (open.slider) update_dialog_slider(open.slider);
        return;
    }
    if (item != item_preview) return;
    // The fill runs again into the preview at each redraw, so the picture shown follows the
    // settings of that moment.
    fill_area(open.target, &open.area, true);
    preview_draw();
}

void opacity_changed() {
    // 16.16 fixed point to a fraction: 16384 becomes 0.25. The setting must be current before the
    // preview is invalidated, since the redraw reads it.
    fill_settings().fill_opacity = open.opacity / 65536.0;
    preview_invalidate();
}

void item_hit(DialogPtr d, int16_t item, void*) {
    if (item >= item_first_source && item <= item_last_source) {
        const uint16_t source = uint16_t(item - item_first_source);
        // A click on a dimmed source changes neither the setting nor the buttons.
        if (!fill_source_available(source)) return;
        fill_settings().fill_source = source;
        set_source_buttons(d);
        preview_invalidate();
        return;
    }
    if (item != item_opacity || !open.slider) return;
    SetPort(d);
    Point where{};
    GetMouse(&where);
    if (dialog_slider_hit(where, open.slider)) {
        track_dialog_slider(open.slider, where);
        opacity_changed();
    }
}

// The dialog; false (both settings as they were) for Cancel or when it cannot be shown.
bool fill_dialog(picture* target, const Rect& area) {
    fill_settings_state& f = fill_settings();
    // The dialog edits the settings directly, so these copies are what Cancel returns to.
    const uint16_t kept_source = f.fill_source;
    const double kept_opacity = f.fill_opacity;
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    SetPort(d);
    // Clamped first so that the slider starts in range: 0.5 becomes 32768, and a setting of 1.7
    // becomes 65536.
    open = fill_dialog_state{d, nullptr, Fixed(std::lround(std::clamp(f.fill_opacity, 0.0, 1.0) * 65536.0)), target, area};
    const Rect frame = effect_dialog_user_item(d, item_preview, draw_preview);
    picture* shown = current_picture;
    if (!preview_begin(d, target == shown ? shown : target, &area, &frame)) {
        // No setting has been touched yet, so taking down the dialog is enough.
        DisposeDialog(d);
        open = fill_dialog_state{};
        return false;
    }
    set_source_buttons(d);
    const Rect bar = effect_dialog_user_item(d, item_opacity, draw_preview);
    open.slider = new_fraction_slider(d, bar, labels_list, opacity_label, &open.opacity, opacity_changed, FixRatio(1, 100));
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    // Without a slider the dialog is not run and the result counts as Cancel.
    const bool ok = open.slider && run_effect_dialog(d, calls);
    if (ok) {
        f.fill_opacity = open.opacity / 65536.0;
    } else {
        f.fill_source = kept_source;
        f.fill_opacity = kept_opacity;
    }
    // Preview and slider live in the dialog, so they go before it; `open` is cleared after the
    // slider, which was given an address inside it.
    preview_end();
    dispose_dialog_slider(open.slider);
    DisposeDialog(d);
    open = fill_dialog_state{};
    // SetPort(d) made the dialog the drawing port, and that port is now gone.
    if (current_picture && current_picture->port) SetPort(current_picture->port);
    return ok;
}

void record_opac_fill(uint16_t source, double opacity) {
    // The fields follow in the order opac_fill_3_handler reads them back: source, then opacity.
    record_header(id_opac_fill_3, 0, opac_fill_length);
    record_bytes(&source, 2, bo_short);
    record_bytes(&opacity, sizeof opacity, bo_double);
}

}  // namespace

bool fill_area(picture* target, const Rect* rect, bool preview) {
    fill_settings_state& f = fill_settings();
    // Colour and centre are taken afresh for each fill, preview included. The centre is an integer
    // division: edges 10 and 21 give 15.
    f.fill_colour = current_colors().current_color;
    f.fill_centre_h = int16_t((rect->left + rect->right) / 2);
    f.fill_centre_v = int16_t((rect->top + rect->bottom) / 2);
    bool is_rect = false, is_floating = false;
    get_selection_kind_or_all(target, &is_rect, &is_floating);
    bool ok;
    // A viewed mask sends even a frisket selection to the other branch, where fill_mask_kernel
    // takes precedence over the rectangle kernel.
    if (!is_rect && !is_floating && !target->mask_view) {
        // The gradation has to be ready before its kernel runs, and the masked path has a
        // preparation of its own.
        if (f.fill_source == fill_with_gradation) prepare_gradation_masked_fill();
        ok = fill_through_mask_kernel(target, rect, f.fill_opacity, preview, id_fill);
    } else {
        if (f.fill_source == fill_with_gradation) prepare_gradation_fill();
        ok = target->mask_view ? fill_mask_kernel(target, rect, f.fill_opacity, preview, id_fill)
                               : fill_rect_kernel(target, rect, f.fill_opacity, preview, id_fill);
    }
    // After a cancelled fill the abort flag would still be set, and the next operation to ask
    // user_abort() would stop on it.
    if (!ok && user_abort()) set_user_abort(0);
    return ok;
}

void fill_command(uint16_t source, double opacity) {
    picture* p = current_picture;
    if (!p) return;
    // With a group current nothing is filled or recorded, and no dialog appears.
    if (p->current_cruiser && p->current_cruiser->type == cruiser_group) return;
    const uint16_t entry_source = fill_settings().fill_source;
    effect_area area;
    if (!choose_effect_area(&area)) return;
    picture* target = area.target;
    // A frisket selection fills over the pixels its mask selects.
    fill_rect = area.through_mask ? target->mask_bounds : area.rect;
    if (source == fill_from_dialog) {
        if (!fill_dialog(target, fill_rect)) return;
    } else {
        fill_settings().fill_source = source;
        fill_settings().fill_opacity = std::clamp(opacity, 0.0, 1.0);
    }
    if (!fill_area(target, &fill_rect, false)) {
        // A refused source has said why already.
        if (fill_source_available(fill_settings().fill_source)) message_alert(no_memory_message);
    } else {
        // Recorded from the settings, not the parameters: the dialog may have replaced both, and
        // the opacity may have been clamped.
        record_opac_fill(fill_settings().fill_source, fill_settings().fill_opacity);
        if (area.floating) invalidate_floater_area(p, &target->node);
        else invalidate_image_rect(p, &fill_rect);
        p->modified = 1;
        adjust_menus();
    }
    // Also reached after a failed fill, since the source setting may have changed even then.
    if (fill_settings().fill_source != entry_source) refresh_radio_group(fill_source_group, true);
    DrawMenuBar();
}

namespace {

// `fill` (the "with" optional, sources to 20, the oldest record without one) and `fill_3`
// ("with" required, sources to 255): both fill at full opacity.
bool source_fill_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint16_t id,
                         const char* keyword, script_handler self) {
    const bool oldest_form = id == id_fill;
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t source = 0;
        if (oldest_form) {
            if (!at_end_of_line(c)) {
                // The position is kept so that a missing "with" can be forgiven: `fill 2` fails
                // the keyword match, goes back to the 2 and reads the same source as `fill with
                // 2`.
                char* at = *c;
                if (!match_keyword(c, "with")) {
                    *c = at;
                    clear_parse_error();
                }
                if (!read_short_arg(c, nullptr, &source, 0, 20)) return false;
            }
        } else if (!expect_keyword(c, "with") || !read_short_arg(c, nullptr, &source, 0, 255)) {
            return false;
        }
        if (!expect_end_of_line(c)) return false;
        // Written at the newer length even for a bare `fill`, whose source is then stored as 0.
        emit_header(s, id, 0, fill_length);
        session_put_bytes(s, &source, 2, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        uint16_t source = 0;
        // The oldest form holds no source: colour.
        const bool has_source = !oldest_form || (h && h->length > oldest_fill_length);
        if (has_source && session_get_bytes(s, &source, 2, bo_short)) return false;
        if (op == op_print) {
            char line[48];
            // The oldest form prints its source as signed, so a stored 65535 shows as -1; under
            // `fill_3` it shows as 65535.
            std::snprintf(line, sizeof line, "%s with %d\n", keyword, oldest_form ? int(int16_t(source)) : int(source));
            write_script_text_line(line);
        } else {
            fill_command(source, 1.0);
        }
        return true;
    }
    case op_describe:
        return describe_param_int16(source_label, session_get_address(s), 0) &&
               session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

}  // namespace

bool fill_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return source_fill_handler(op, s, h, arg, id_fill, "fill", fill_handler);
}

bool fill_3_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return source_fill_handler(op, s, h, arg, id_fill_3, "fill_3", fill_3_handler);
}

bool opac_fill_3_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("opac_fill_3", opac_fill_3_handler);
        register_command(id_opac_fill_3, opac_fill_3_handler, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t source = 0;
        double opacity = 0;
        if (!expect_keyword(c, "with") || !read_short_arg(c, nullptr, &source, 0, 255) ||
            !read_double_arg(c, "opacity", &opacity, 0.0, 1.0) || !expect_end_of_line(c))
            return false;
        emit_header(s, id_opac_fill_3, 0, opac_fill_length);
        session_put_bytes(s, &source, 2, bo_short);
        session_put_bytes(s, &opacity, sizeof opacity, bo_double);
        return true;
    }
    case op_print:
    case op_play: {
        uint16_t source = 0;
        double opacity = 0;
        // Read in the order written; if either value cannot be read, nothing is printed or filled.
        if (session_get_bytes(s, &source, 2, bo_short) || session_get_bytes(s, &opacity, sizeof opacity, bo_double))
            return false;
        if (op == op_print) {
            char line[64];
            // The opacity is printed as stored, without the range test that playing applies; 0.5
            // comes out as 0.50000, padded to eight characters.
            std::snprintf(line, sizeof line, "opac_fill_3 with %d opacity %8.5f\n", int(source), opacity);
            write_script_text_line(line);
        } else if (opacity >= 0.0 && opacity <= 1.0) {  // a damaged opacity is refused
            fill_command(source, opacity);
        }
        return true;
    }
    case op_describe:
        // The opacity lies two bytes past the source, so both addresses are taken before the reads
        // below move on.
        return describe_param_int16(source_label, session_get_address(s), 0) &&
               describe_param_wide_k7(opacity_describe_label, session_get_address(s) + 2, 0, 0.0, 1.0) &&
               session_get_bytes(s, nullptr, 2, bo_short) == 0 &&
               session_get_bytes(s, nullptr, sizeof(double), bo_double) == 0;
    default:
        return true;
    }
}
