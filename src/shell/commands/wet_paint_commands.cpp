/*
 * Switches a picture's wet layer on and off and dries it, for the menu items, for scripts and for
 * a document being prepared for the current brush method. The three ways of switching meet in
 * set_wet_paint, which changes the picture and its undo record but records no script command. The
 * menu item and prepare_document_for_method therefore call record_wet_paint after it, while
 * playing a script does not. Drying alone goes straight to dry_wet_layer and leaves wet_paint_on
 * as it was.
 */
#include "shell/commands/wet_paint_commands.h"

#include <cstring>

#include "brush/variant/brush_variant.h"
#include "brush/wet_layer.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket_commands.h"
#include "shell/commands/menu_enabling.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "shell/windows/document_redraw.h"

namespace {

constexpr uint16_t wet_paint_undo_kind = 23;
constexpr int16_t no_wet_memory_message = 73;
constexpr uint16_t dry_requirements = requires_picture | requires_wet_paint;

void redraw_whole(picture* p) {
    if (p && p->port) redraw_document_rect(p, Rect{0, 0, p->height, p->width});
}

}  // namespace

void set_wet_paint(picture* p, bool on, bool with_undo) {
    if (!p) return;
    undo_record* r = nullptr;
    // r stays null when undo is not wanted, the picture has no_undo set or begin_undo fails. The
    // switch still goes ahead, only without an undo record.
    if (with_undo && !p->no_undo && begin_undo(p, wet_paint_undo_kind, id_wet_paint)) r = newest_undo_record(p);
    if (on) {
        if (r) {
            r->wet_state = 1;
            r->option = 0;
        }
        // The old tile map is disposed of before a new one is set up, so turning wet paint on
        // while it is already on discards the layer's contents.
        dispose_tile_map(&p->wet_layer);
        p->wet_paint_on = 1;
        if (!init_tile_map(&p->wet_layer, p, p->width, p->height, 0)) {
            message_alert(no_wet_memory_message);
            p->wet_paint_on = 0;
        }
    } else {
        if (r) {
            r->wet_state = 0;
            // Must be read before wet_holds_paint is cleared at the end, or the undo record would
            // lose whether there was paint to dry.
            r->option = p->wet_holds_paint;
        }
        if (p->wet_holds_paint) {
            dry_wet_layer(p, r ? 2 : 0);
            redraw_whole(p);
        }
        p->wet_paint_on = 0;
    }
    p->wet_holds_paint = 0;
    if (p == current_picture) adjust_menus();
}

void record_wet_paint() {
    // Records the state reached, not the one asked for: if turning on ran out of memory, the
    // command recorded is "off".
    if (current_picture) record_command_sub(id_wet_paint, current_picture->wet_paint_on ? 1 : 0);
}

void record_dry() { record_command(id_dry); }

void prepare_document_for_method() {
    picture* p = current_picture;
    if (!p) return;
    const int16_t method = current_method().method;
    if (method >= 28 && method <= 33) {
        if (!p->current_cruiser) select_frisket_display_mode(1);
    } else if (method >= 22 && method <= 24 && !p->wet_paint_on) {
        set_wet_paint(p, true, true);
        // A failed switch leaves wet_paint_on at 0, and then nothing is recorded.
        if (p->wet_paint_on) record_wet_paint();
    }
}

void wet_paint_item(int16_t, uint16_t) {
    picture* p = current_picture;
    if (!p) return;
    set_wet_paint(p, !p->wet_paint_on, true);
    record_wet_paint();
}

void dry_item(int16_t, uint16_t) {
    picture* p = current_picture;
    if (!p) return;
    dry_wet_layer(p, 1);
    redraw_whole(p);
    p->modified = 1;
    record_dry();
    adjust_menus();
}

bool wet_paint_command(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("wet_paint", wet_paint_command);
        register_command(id_wet_paint, wet_paint_command, requires_picture);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        // A bare "wet_paint" line counts as "on"; another word than "on" or "off" fails the parse.
        uint16_t on = 1;
        skip_blanks(cursor);
        if (!at_end_of_line(cursor)) {
            if (match_keyword(cursor, "off")) on = 0;
            else if (!expect_keyword(cursor, "on")) return false;
        }
        if (!expect_end_of_line(cursor)) return false;
        emit_command_sub(script, id_wet_paint, on);
        return true;
    }
    case op_print:
        write_script_text_line(header && (header->sub & 1) ? "wet_paint on\n" : "wet_paint off\n");
        return true;
    case op_play: {
        picture* p = current_picture;
        const bool on = header && (header->sub & 1);
        // Acts only on a real change. Playing "on" for a picture that is already wet would
        // otherwise make set_wet_paint throw away its layer.
        if (p && (p->wet_paint_on != 0) != on) {
            set_wet_paint(p, on, true);
            redraw_whole(p);
        }
        return true;
    }
    default:
        return true;
    }
}

bool dry_command(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, script, arg, "dry", id_dry, dry_requirements, dry_command, "dry\n", [] {
        picture* p = current_picture;
        if (p && p->wet_holds_paint) {
            dry_wet_layer(p, 1);
            redraw_whole(p);
        }
    });
}
