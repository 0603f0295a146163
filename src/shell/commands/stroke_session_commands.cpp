/*
 * Arms stroke keeping, switches click playback, and runs auto playback and auto clone from the
 * menus or from script records. The menu items and the script handlers meet in the same helpers,
 * so both change the flags in collected_stroke() and refresh the menus alike. An automatic run
 * first settles its area with run_area, then lays the dabs, records the number laid and passes the
 * changed rectangle to after_run. The handlers of the two runs share counted_command; the plain
 * commands go through bare_command.
 */
#include "shell/commands/stroke_session_commands.h"

#include <cstdio>

#include "brush/stroke/auto_painting.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "selection/frisket_draw.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "platform/menus/menus.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shell/commands/menu_enabling.h"

namespace {

constexpr int16_t stroke_menu = 135;
constexpr int16_t auto_clone_label = 96, auto_playback_label = 97;

// Playback is switched off as the record flag is armed, so a stroke is not kept while clicks are
// set to play one. The menus are adjusted last because they are built from the program state.
void arm_stroke_record() {
    collected_stroke().stroke_record_armed = 1;
    collected_stroke().stroke_playback_mode = 0;
    adjust_menus();
}

// Sets the playback flag alone: a stroke record armed earlier stays armed. Both the menu toggle
// and the script commands come through here.
void set_playback_mode(uint8_t on) {
    collected_stroke().stroke_playback_mode = on;
    adjust_menus();
}

// Writes the header and then the 4-byte count. The arguments are the same as those counted_command
// emits when it parses text, so a recorded run and a typed one can be played and printed by the
// same code.
void record_count(uint16_t id, uint32_t count) {
    record_header(id, 0, 12);
    record_bytes(&count, 4, 2);
}

constexpr int16_t floating_wet_alert = 130;

// Where a run lays its dabs.
enum class run_from {
    menu,          // the selection rectangle
    clone_menu,    // the whole picture while drawing is limited by the frisket
    played,        // the whole picture unless the selection is a plain rectangle
    played_clone,  // as played, the window rectangle following
};

// The area of a run: the selection, or the whole picture when nothing is selected.
bool run_area(picture* p, run_from from, Rect* area, bool* floating) {
    bool is_rect = false;
    if (!p || p->node.type == cruiser_group || !get_selection_kind_or_all(p, &is_rect, floating)) return false;
    // Three rules in one: the clone menu takes the whole picture when frisket_draw_mode is not 0,
    // the played runs take it when the selection is not a plain rectangle, and run_from::menu
    // never does. With a rectangle selected, a played record therefore stays inside it.
    const bool whole = from == run_from::clone_menu ? frisket_draw_mode(p) != 0 : from != run_from::menu && !is_rect;
    // The clone menu gets the whole picture without the selection bounds being touched. A picture
    // 480 high and 640 wide gives {0, 0, 480, 640}, in the order top, left, bottom, right.
    if (whole && from == run_from::clone_menu) {
        *area = Rect{0, 0, p->height, p->width};
        return true;
    }
    // Unlike the clone menu, a played run writes the whole picture into node.bounds itself, so the
    // selection's bounds stay changed after the run. For played_clone the window rectangle is
    // derived again, since it would otherwise still match the old bounds.
    if (whole) {
        p->node.bounds = Rect{0, 0, p->height, p->width};
        if (from == run_from::played_clone) update_selection_window_rect(p);
    }
    *area = p->node.bounds;
    return true;
}

// Shared end of both runs: redraws only the changed part, marks the document as modified and lets
// the menus follow.
void after_run(picture* p, const Rect& changed) {
    invalidate_image_rect(p, &changed);
    p->modified = 1;
    adjust_menus();
}

// Auto playback: played `count` times (counted), or until a click; the count recorded.
bool run_auto_playback(bool counted, int32_t count) {
    picture* p = current_picture;
    Rect rect, area;
    bool floating = false;
    if (!run_area(p, counted ? run_from::played : run_from::menu, &rect, &floating)) return false;
    // When the selection floats and the current cruiser is a picture, the dabs go to that floating
    // picture; otherwise they go to the document. Redrawing and the modified mark still apply to
    // the document `p`.
    picture* target = floating && p->current_cruiser && p->current_cruiser->type == cruiser_picture
                          ? as_picture(p->current_cruiser)
                          : p;
    const uint32_t played = scatter_dabs_in_rect(p, target, rect, &area, counted, count);
    // The number returned by the run is recorded, not the one asked for. A menu run passes 0 and
    // ends at a click, so only this number lets a script repeat it.
    record_auto_playback(played);
    after_run(p, area);
    return true;
}

// Auto clone of the selection: until a click (the menu), or `count` dabs (a played record).
bool run_auto_clone(bool limited, int32_t count) {
    picture* p = current_picture;
    Rect rect, changed{0, 0, 0, 0};
    bool floating = false;
    if (!run_area(p, limited ? run_from::played_clone : run_from::clone_menu, &rect, &floating)) return false;
    // A wet method is refused on a floating selection. The test comes before do_auto_clone, so
    // after the alert nothing has been laid, recorded or marked as modified.
    if (floating && current_method().wet_method) {
        stop_alert_centered(floating_wet_alert);
        return false;
    }
    const uint32_t laid = do_auto_clone(rect, &changed, limited, count);
    record_auto_clone(laid);
    after_run(p, changed);
    return true;
}

// A counted run: "keyword N", the count a 32-bit value after the header.
bool counted_command(int16_t op, script_session* s, void* arg, const char* keyword, uint16_t id,
                     script_handler self, int16_t label) {
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, requires_picture);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int32_t count = 0;
        skip_blanks(cursor);
        // The count must be a number and the last thing on the line. Nothing is emitted until both
        // checks pass, so a bad line leaves no half-written record.
        if (!parse_long(cursor, &count)) {
            set_parse_error(parse_not_a_number);
            return false;
        }
        if (!expect_end_of_line(cursor)) return false;
        emit_header(s, id, 0, 12);
        session_put_bytes(s, &count, 4, 2);
        return true;
    }
    case op_print: {
        int32_t count = 0;
        // A nonzero result from session_get_bytes means the count could not be read, and the
        // command fails without printing or playing.
        if (session_get_bytes(s, &count, 4, 2)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "%s %ld\n", keyword, long(count));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int32_t count = 0;
        if (session_get_bytes(s, &count, 4, 2)) return false;
        // The id alone picks the run, and any id other than id_auto_clone plays the stroke. A
        // third counted command would need its own branch here.
        return id == id_auto_clone ? run_auto_clone(true, count) : run_auto_playback(true, count);
    }
    case op_describe: {
        // The address is taken before the count is read, so that it is where the count lies in the
        // record.
        const uint32_t at = session_get_address(s);
        int32_t count = 0;
        if (session_get_bytes(s, &count, 4, 2)) return false;
        return describe_param_int32_range(label, at, 1, 1000000000);
    }
    default:
        return true;
    }
}

}  // namespace

void record_stroke_record() { record_command(id_stroke_record); }
void record_stroke_playback() { record_command(id_stroke_playback); }
void record_stroke_stop_playback() { record_command(id_stroke_stop_playback); }
void record_auto_clone(uint32_t count) { record_count(id_auto_clone, count); }
void record_auto_playback(uint32_t count) { record_count(id_auto_playback, count); }

void stroke_record_item(int16_t, uint16_t) {
    arm_stroke_record();
    record_stroke_record();
}

void stroke_playback_item(int16_t, uint16_t) {
    // The new state is worked out before set_playback_mode overwrites the old one. It also chooses
    // the record, since on and off are two separate commands without arguments, and it sets the
    // check mark on item 2.
    const uint8_t on = collected_stroke().stroke_playback_mode ? 0 : 1;
    set_playback_mode(on);
    if (on) record_stroke_playback();
    else record_stroke_stop_playback();
    CheckItem(GetMHandle(stroke_menu), 2, on != 0);
}

void auto_playback_item(int16_t, uint16_t) { run_auto_playback(false, 0); }
void auto_clone_item(int16_t, uint16_t) { run_auto_clone(false, 0); }

bool stroke_record_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "stroke_record", id_stroke_record, requires_picture, stroke_record_command, "stroke_record\n",
                        arm_stroke_record);
}

bool stroke_playback_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "stroke_playback", id_stroke_playback, requires_picture, stroke_playback_command,
                        "stroke_playback\n", [] { set_playback_mode(1); });
}

bool stroke_stop_playback_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "stroke_stop_playback", id_stroke_stop_playback, requires_picture, stroke_stop_playback_command,
                        "stroke_stop_playback\n", [] { set_playback_mode(0); });
}

bool auto_clone_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return counted_command(op, s, arg, "auto_clone", id_auto_clone, auto_clone_command, auto_clone_label);
}

bool auto_playback_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return counted_command(op, s, arg, "auto_playback", id_auto_playback, auto_playback_command,
                           auto_playback_label);
}
