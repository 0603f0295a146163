/*
 * Makes a new square document and fills it with a rendered spectral texture, from dialog 64 or
 * from a script record. Both routes meet in do_make_fractal_texture, which takes the values from
 * one shared settings object, builds the document and records the command. The dialog writes into
 * that object while it runs, so the preview shows the current choice, and Cancel copies the old
 * values back. Recorder and script handler must keep the same field order: edge, power, feature
 * size, softness.
 */
#include "effects/texture/fractal_texture_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "brush/slider_readouts.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/effect_frame.h"
#include "effects/texture/spectral_texture.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/core/fixmath.h"
#include "platform/windows/windows.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "shell/commands/wet_paint_commands.h"
#include "shell/prefs/new_picture_dialog.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "picture/display/pixel_maps.h"
#include "ui/document_windows.h"

namespace {

// Item numbers take part in arithmetic: a slider's index is its item less 4, and an edge button's
// item is the exponent of its edge, so item 7 is 1 << 7 = 128 and item 11 is 2048. Renumbering the
// dialog changes both.
constexpr int16_t dialog_id = 64, output_menu = 12, item_preview = 3, item_power = 4, item_feature = 5,
                  item_softness = 6, first_edge_item = 7, last_edge_item = 11, item_output_label = 12,
                  item_output = 13;
constexpr int16_t slider_labels[3] = {113, 114, 115}, describe_labels[4] = {125, 126, 127, 128};
constexpr int16_t preview_side = 128;
// The script's ranges of power, feature size and softness.
constexpr double field_lower[3] = {-2.0, 0.0, 0.0}, field_upper[3] = {0.0, 1.0, 1.0};
constexpr uint32_t record_length = 46;
// 65536 is 128 x 128 pixels at 4 bytes each, so it has to change with preview_side.
constexpr int32_t preview_bytes = 65536, memory_margin = 150000;
// Below each figure of free memory the edge button of item 11, 10 or 9 is dimmed.
constexpr int32_t edge_memory_limits[3][2] = {{11, 38600000}, {10, 9650000}, {9, 2420000}};

spectral_settings settings;

// What one run of dialog 64 works with.
struct spectral_dialog {
    effect_dialog_kit kit;
    Ptr buffer = nullptr;
    PixMapHandle map = nullptr;
    // Power, feature size and softness in 16.16. The kit is given the address of each, so the
    // struct must stay in place while the dialog runs.
    Fixed sliders[3] = {};
    Rect preview{};
};
// Lets draw_item, which is handed just the dialog and the item, find its data. It points at a
// local of run_spectral_dialog, so it is set before the run and cleared before that local goes.
spectral_dialog* open_dialog = nullptr;

// Adds a half and drops the fraction: 0.001 becomes 65.536 + 0.5 = 66.036, stored as 66.
Fixed fixed_of_setting(double v) { return Fixed(std::trunc(v * 65536.0 + 0.5)); }

// Copes with a half-built dialog, since either field may still be null, and clears both so that a
// second call does nothing. The map is detached from the buffer before it is disposed, because the
// buffer is released on its own below.
void release_preview(spectral_dialog& s) {
    if (s.map) {
        set_pixmap_size_and_base(s.map, 0, 0, nullptr);
        DisposePixMap(s.map);
    }
    if (s.buffer) DisposePtr(s.buffer);
    s.map = nullptr;
    s.buffer = nullptr;
}

// The preview is rendered afresh at each update of item 3, the feature size kept to 1/64 at
// least (finer would show nothing at 128 pixels).
void draw_item(DialogPtr d, int16_t item) {
    spectral_dialog* s = open_dialog;
    if (!s) return;
    if (item != item_preview) {
        effect_kit_item_proc(d, item);
        return;
    }
    SetPort(d);
    show_watch_cursor();
    // The floor of 1/64 = 0.015625 applies to the preview alone; the slider goes down to 0.001 and
    // the document gets the value as set.
    const bool made = render_spectral_texture(float(settings.power), float(std::max(settings.feature_size, 1.0 / 64)),
                                              float(settings.softness), preview_side, nullptr, true,
                                              reinterpret_cast<uint32_t*>(s->buffer), settings.output_mode);
    SetCursor(&kArrowCursor);
    if (!made) return;
    const Rect source{0, 0, preview_side, preview_side};
    CopyBits(*s->map, GetPortBitMapForCopyBits(d), &source, &s->preview, ditherCopy, nullptr);
}

void item_hit(DialogPtr d, int16_t item, void* context) {
    spectral_dialog& s = *static_cast<spectral_dialog*>(context);
    if (item >= item_power && item <= item_softness) {
        if (!track_effect_slider(&s.kit, item)) return;
        const double v = s.sliders[item - item_power] / 65536.0;
        (item == item_power ? settings.power : item == item_feature ? settings.feature_size : settings.softness) = v;
        InvalRect(&s.preview);
    } else if (item >= first_edge_item && item <= last_edge_item) {
        set_radio_group(d, first_edge_item, last_edge_item, item);
        // Item 9 gives 1 << 9 = 512. The preview is not invalidated, as it is drawn at 128 pixels
        // whatever the edge.
        settings.edge = int16_t(1 << item);
    } else if (item == item_output) {
        if (!track_effect_popup(&s.kit)) return;
        settings.output_mode = int16_t(s.kit.popup_value);
        InvalRect(&s.preview);
    }
}

// Dialog 64; true for OK with the settings stored, false (the settings as they were) for
// Cancel or when the dialog could not be had.
bool run_spectral_dialog() {
    SetCursor(&kArrowCursor);
    spectral_dialog s;
    if (make_memory_available(preview_bytes)) s.buffer = NewPtrClear(preview_bytes);
    s.map = s.buffer ? new_pixmap_32_empty() : nullptr;
    if (!s.map || !set_pixmap_size_and_base(s.map, preview_side, preview_side, s.buffer)) {
        release_preview(s);
        return false;
    }
    if (!open_effect_dialog_kit(&s.kit, dialog_id, effect_area{})) {
        release_preview(s);
        return false;
    }
    open_dialog = &s;
    DialogPtr d = s.kit.dialog;
    // Free memory plus what the tile manager could give up, less a margin, summed in 64 bits so
    // that it cannot overflow. The preview buffer and the dialog are already allocated at this
    // point.
    const int64_t available = int64_t(FreeMem()) + tile_memory_releasable() - memory_margin;
    s.preview = effect_dialog_user_item(d, item_preview, draw_item);
    // Copied before the low-memory fallback below can change the edge, so Cancel undoes that too.
    const spectral_settings kept = settings;
    const double values[3] = {settings.power, settings.feature_size, settings.softness};
    const Fixed minimum[3] = {Fixed(0xFFFD0000), FixRatio(1, 1000), 0};
    bool made = true;
    for (int i = 0; i < 3; ++i) {
        s.sliders[i] = std::clamp(fixed_of_setting(values[i]), minimum[i], Fixed(0x10000));
        made = made && add_effect_slider(&s.kit, int16_t(item_power + i), slider_labels[i], minimum[i], 0x10000,
                                         &s.sliders[i], nullptr, percent_readout, 0x100, 1);
    }
    for (auto [item, limit] : edge_memory_limits) {
        // With 5,000,000 bytes available, items 11 and 10 are dimmed and item 9 stays. A
        // remembered edge whose button is dimmed falls back to 256, item 8, which is not in the
        // table.
        if (available >= limit) continue;
        if (auto c = reinterpret_cast<ControlHandle>(dialog_item_handle(d, int16_t(item)))) HiliteControl(c, 255);
        if (settings.edge == (1 << item)) settings.edge = 256;
    }
    // An edge that is no power of two, such as 300 from a played record, marks no button and stays
    // in force until one is clicked.
    for (int16_t item = first_edge_item; item <= last_edge_item; ++item)
        set_check_box(d, item, settings.edge == (1 << item));
    add_effect_popup(&s.kit, item_output, item_output_label, output_menu, settings.output_mode, nullptr);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.context = &s;
    // The kit runs even if a slider could not be made; the result then counts as Cancel.
    const bool ok = run_effect_dialog_kit(&s.kit, calls) && made;
    open_dialog = nullptr;
    release_preview(s);
    if (!ok) {
        settings = kept;
        return false;
    }
    // Stored again from the sliders, because values that were clamped on opening and not touched
    // since have not reached the settings. The edge and output mode were stored by item_hit.
    settings.power = s.sliders[0] / 65536.0;
    settings.feature_size = s.sliders[1] / 65536.0;
    settings.softness = s.sliders[2] / 65536.0;
    return true;
}

// The array holds power, feature size, softness. NaN needs its own test, since it would pass both
// comparisons. Any edge from 64 to 2048 is let through, power of two or not.
bool valid_fields(int16_t edge, const double v[3]) {
    if (edge < 64 || edge > 2048) return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(v[i]) || v[i] < field_lower[i] || v[i] > field_upper[i]) return false;
    return true;
}

}  // namespace

spectral_settings& spectral_state() { return settings; }
void reset_spectral_settings() { settings = spectral_settings{}; }

// Softness comes before feature size here but after it in render_spectral_texture, and all are
// floats, so a swapped call would still compile.
void make_spectral_document(int16_t edge, float power, float softness, float feature_size, int16_t mode) {
    show_watch_cursor();
    document_file_record file{};
    next_untitled_file(&file);
    picture* p = edge >= 1 ? new_document_picture(edge, edge, &file) : nullptr;
    if (!p) {
        SetCursor(&kArrowCursor);
        return;
    }
    // The picture has no window yet, so after a cancelled or failed render it is freed here
    // directly.
    if (!render_spectral_texture(power, feature_size, softness, edge, p, false, nullptr, mode)) {
        free_picture_record(p);
        set_user_abort(0);  // the cancel is answered: no document
        SetCursor(&kArrowCursor);
        return;
    }
    list_init(&p->frisket_list);
    list_init(&p->annotation_list);
    list_init(&p->node.children);
    p->whole_rect = Rect{0, 0, edge, edge};
    p->node.bounds = p->whole_rect;
    if (!open_document_window(p)) {
        SetCursor(&kArrowCursor);
        return;
    }
    // The texture is in the mask byte too: the mask is there, not yet drawn.
    p->mask_rendered = 0;
    p->mask_view = 0;
    p->mask_traced = 0;
    p->transparent_mask = 0;
    p->mask_changed = 1;
    p->paper_colour = new_picture_session_values().paper_colour & 0xFFFFFF;
    p->wrap = 1;
    p->wrap_mode = 1;
    p->modified = 1;
    SetCursor(&kArrowCursor);
    adjust_menus();
    prepare_document_for_method();
}

void do_make_fractal_texture(int16_t from_playback) {
    // The dialog leaves every menu disabled: whatever happens, they are set again at the end.
    if (from_playback || run_spectral_dialog()) {
        make_spectral_document(settings.edge, float(settings.power), float(settings.softness),
                               float(settings.feature_size), settings.output_mode);
        record_make_fractal_texture();
    }
    adjust_menus();
}

// Output mode is not in the record: on playback the texture is rendered with whichever mode the
// settings hold then.
void record_make_fractal_texture() {
    record_header(make_fractal_texture_command_id, 0, record_length);
    int16_t edge = settings.edge;
    record_bytes(&edge, sizeof edge, bo_short);
    for (double v : {settings.power, settings.feature_size, settings.softness}) record_bytes(&v, 8, bo_double);
}

bool make_fractal_texture(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    static const char* const names[3] = {"power", "feature_size", "softness"};
    switch (op) {
    case op_register:
        register_keyword("make_fractal_texture", make_fractal_texture);
        register_command(make_fractal_texture_command_id, make_fractal_texture, 1);
        set_command_flags(make_fractal_texture_command_id, 15);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t edge = 0;
        double v[3] = {};
        // Every argument is read before the header goes out, so a bad line leaves no partial
        // record in the session.
        if (!read_short_arg(cursor, "edge", &edge, 64, 2048)) return false;
        for (int i = 0; i < 3; ++i)
            if (!read_double_arg(cursor, names[i], &v[i], field_lower[i], field_upper[i])) return false;
        if (!expect_end_of_line(cursor)) return false;
        emit_header(script, make_fractal_texture_command_id, 0, record_length);
        session_put_bytes(script, &edge, sizeof edge, bo_short);
        for (double& x : v) session_put_bytes(script, &x, 8, bo_double);
        return true;
    }
    case op_print:
    case op_play: {
        int16_t edge = 0;
        double v[3] = {};
        if (session_get_bytes(script, &edge, 2, bo_short)) return false;
        for (double& x : v)
            if (session_get_bytes(script, &x, 8, bo_double)) return false;
        if (op == op_print) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "make_fractal_texture edge %d power %8.5f feature_size %8.5f softness %8.5f\n", int(edge),
                          v[0], v[1], v[2]);
            write_script_text_line(line);
            return true;
        }
        // A field no text line could give is refused.
        if (!valid_fields(edge, v)) return false;
        settings.edge = edge;
        settings.power = v[0];
        settings.feature_size = v[1];
        settings.softness = v[2];
        do_make_fractal_texture(1);
        return true;
    }
    case op_describe: {
        // Each value is described at the session's current address, then stepped over by a read
        // with no destination.
        if (!describe_param_int16_range(describe_labels[0], session_get_address(script), 64, 2048) ||
            session_get_bytes(script, nullptr, 2, bo_short))
            return false;
        const double lower[3] = {-3.0, 0.001, 0.0}, upper[3] = {1.0, 1.0, 1.0};
        for (int i = 0; i < 3; ++i)
            if (!describe_param_wide_k7(describe_labels[i + 1], session_get_address(script), 0, lower[i], upper[i]) ||
                session_get_bytes(script, nullptr, 8, bo_double))
                return false;
        return true;
    }
    default:
        return true;
    }
}
