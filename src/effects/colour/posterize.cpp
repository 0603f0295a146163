/*
 * Builds a 256-entry lookup table from a level count and runs every pixel of the working area
 * through it. The dialog and the script both set the one shared count and meet in
 * posterize_command, which takes undo, runs the pass, finishes and records, in that order. The
 * preview builds the same table and uses the same row rule, so it shows the values the final pass
 * will write. In mask view the table acts on the top byte alone, otherwise on the three colour
 * bytes alone.
 */
#include "effects/colour/posterize.h"

#include <algorithm>
#include <cstdio>

#include "picture/tiles/picture.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 68;
constexpr int16_t item_preview = 3, item_levels = 4;
constexpr int16_t posterize_message = 168;
constexpr int16_t levels_label = 232;
constexpr uint32_t record_length = 10;

// The dialog writes each valid edit straight into this, and the preview reads it from here.
posterize_settings settings;

// Passed to the row rule as its context; built once per pass so the rows do no arithmetic beyond
// lookups.
struct posterize_rule {
    uint8_t table[256];
    bool mask_view;
};

// Changes the row in place. It reads only its own row and the constant rule, which is what lets
// the passes set rows_apart.
void posterize_row(uint32_t* row, int32_t count, const void* context) {
    const auto& rule = *static_cast<const posterize_rule*>(context);
    const uint8_t* t = rule.table;
    if (rule.mask_view) {
        for (int32_t i = 0; i < count; ++i) row[i] = (uint32_t(t[row[i] >> 24]) << 24) | (row[i] & 0x00FFFFFFu);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        row[i] = (p & 0xFF000000u) | (uint32_t(t[(p >> 16) & 0xFF]) << 16) | (uint32_t(t[(p >> 8) & 0xFF]) << 8) |
                 t[p & 0xFF];
    }
}

// The area of the open dialog, for its preview frame.
effect_area dialog_area;

// The typed count when it is a whole number in the dialog's range.
bool typed_levels(DialogPtr d, int16_t* out) {
    Str255 text{};
    if (Handle h = dialog_item_handle(d, item_levels)) GetIText(h, text);
    if (text[0] == 0 || text[0] > 4) return false;
    for (int i = 1; i <= text[0]; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    int32_t v = 0;
    StringToNum(text, &v);
    if (v < posterize_min_levels || v > posterize_dialog_max_levels) return false;
    *out = int16_t(v);
    return true;
}

// Rewrites the field from the current count and selects all of it, 32767 standing for the end of
// the text, so that typing replaces it.
void show_levels(DialogPtr d) {
    Str255 text;
    NumToString(settings.levels, text);
    if (Handle h = dialog_item_handle(d, item_levels)) SetIText(h, text);
    SelIText(d, item_levels, 0, 32767);
}

// Text that isn't valid yet is ignored and the last good count stays in the preview. On the way to
// "16" the lone "1" is below the minimum and changes nothing; the "6" then brings the redraw.
void levels_edited(DialogPtr d, int16_t item, void*) {
    int16_t v = 0;
    if (item != item_levels || !typed_levels(d, &v)) return;
    if (v != settings.levels) {
        settings.levels = v;
        preview_invalidate();
    }
}

// Refuses a bad entry and puts the last valid count back in the field, so settings.levels never
// takes a value outside the dialog's range from here.
bool accept_levels(DialogPtr d, void*) {
    int16_t v = 0;
    if (!typed_levels(d, &v)) {
        show_levels(d);
        return false;
    }
    settings.levels = v;
    return true;
}

bool run_posterize_dialog(const effect_area& area) {
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    SetPort(d);
    // Set before the preview starts, as the item's drawing procedure returns at once while there
    // is no target.
    dialog_area = area;
    const Rect frame = effect_dialog_user_item(d, item_preview, posterize_preview_item);
    if (!preview_begin(d, area.target, &area.rect, &frame)) {
        DisposeDialog(d);
        return false;
    }
    // Edits change the shared count while the dialog is open, so the value from before is needed
    // to undo them on cancel.
    const int16_t kept = settings.levels;
    show_levels(d);
    effect_dialog_calls calls;
    calls.item_hit = levels_edited;
    calls.accept = accept_levels;
    const bool ok = run_effect_dialog(d, calls);
    preview_end();
    DisposeDialog(d);
    dialog_area = effect_area{};
    // The dialog made itself the current port and is now disposed of, so drawing is sent back to
    // the document's port.
    if (current_picture && current_picture->port) SetPort(current_picture->port);
    if (!ok) settings.levels = kept;
    return ok;
}

}  // namespace

posterize_settings& posterize_state() { return settings; }
void reset_posterize() { settings = posterize_settings{}; }

void build_posterize_table(uint8_t table[256], int16_t levels) {
    const int32_t n = std::clamp<int32_t>(levels, posterize_min_levels, posterize_script_max_levels);
    // With 4 levels, v = 100 falls in band 400 >> 8 = 1 and becomes 255 / 3 = 85; v = 255 falls in
    // band 3 and becomes 255. The lowest band is always 0 and the highest 255. The clamp keeps n -
    // 1 at 1 or more.
    for (int32_t v = 0; v < 256; ++v) table[v] = uint8_t((((v * n) >> 8) * 255) / (n - 1));
}

// Makes no undo and no record; posterize_command does both around it. The rule lives on this stack
// frame, which holds because the pass runs before the function returns.
effect_pass_result posterize_rows(picture* target, const Rect* rect, int16_t levels, bool through_mask,
                                  bool preview) {
    posterize_rule rule{};
    build_posterize_table(rule.table, levels);
    rule.mask_view = target->mask_view != 0;
    effect_pass pass;
    pass.target = target;
    pass.rect = *rect;
    pass.through_mask = through_mask;
    pass.preview = preview;
    // Only the preview asks for the mask to be shown as grey; the real pass writes the mask bytes
    // themselves.
    pass.mask_as_grey = preview && rule.mask_view;
    pass.message = posterize_message;
    pass.rows_apart = true;
    pass.rule = posterize_row;
    pass.context = &rule;
    return run_effect_pass(pass);
}

void posterize_preview_item(DialogPtr, int16_t item) {
    if (item != item_preview || !dialog_area.target) return;
    posterize_rule rule{};
    build_posterize_table(rule.table, settings.levels);
    rule.mask_view = dialog_area.target->mask_view != 0;
    effect_pass pass;
    // In mask view the mask is what is being changed, so it can't also limit where the change
    // applies; posterize_command makes the same choice.
    pass.through_mask = rule.mask_view ? false : dialog_area.through_mask;
    pass.mask_as_grey = rule.mask_view;
    pass.rows_apart = true;
    pass.rule = posterize_row;
    pass.context = &rule;
    preview_effect_pass(pass);
}

// Stores settings.levels, so the count just applied must still be there when this is called.
void record_posterize() {
    record_header(posterize_command_id, 0, record_length);
    int16_t levels = settings.levels;
    record_bytes(&levels, sizeof levels, bo_short);
}

void posterize_command(int16_t from_script) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    if (!from_script && !run_posterize_dialog(area)) {
        adjust_menus();
        return;
    }
    const bool mask_view = area.target->mask_view != 0;
    // Undo has to be taken before the pass overwrites any pixel; if it can't be, the picture is
    // left unchanged.
    if (!begin_effect_undo(area, posterize_command_id, mask_view)) {
        adjust_menus();
        return;
    }
    // Anything but done leaves without finishing or recording, so a script holds only passes that
    // ran to their end.
    if (posterize_rows(area.target, &area.rect, settings.levels, mask_view ? false : area.through_mask, false) !=
        effect_pass_result::done) {
        adjust_menus();
        return;
    }
    finish_effect(area);
    record_posterize();
}

bool posterize(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("posterize", posterize);
        register_command(posterize_command_id, posterize, 2);
        set_command_flags(posterize_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t levels = 0;
        // One level would divide the table by zero: the count starts at two.
        if (!read_short_arg(cursor, "levels", &levels, posterize_min_levels, posterize_script_max_levels) ||
            !expect_end_of_line(cursor))
            return false;
        emit_header(script, posterize_command_id, 0, record_length);
        session_put_bytes(script, &levels, sizeof levels, bo_short);
        return true;
    }
    case op_print: {
        int16_t levels = 0;
        if (session_get_bytes(script, &levels, sizeof levels, bo_short)) return false;
        char line[48];
        std::snprintf(line, sizeof line, "posterize levels %d\n", int(levels));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int16_t levels = 0;
        if (session_get_bytes(script, &levels, sizeof levels, bo_short)) return false;
        // A damaged record's count is refused as the text form refuses it.
        if (levels < posterize_min_levels || levels > posterize_script_max_levels) return true;
        // Must come first: with 1 as its argument the command skips the dialog and applies
        // whatever count is current. The played count also becomes the one the next dialog opens
        // with.
        settings.levels = levels;
        posterize_command(1);
        return true;
    }
    case op_describe:
        return describe_param_int16_range(levels_label, session_get_address(script), posterize_min_levels,
                                          posterize_dialog_max_levels) &&
               session_get_bytes(script, nullptr, sizeof(int16_t), bo_short) == 0;
    default:
        return true;
    }
}
