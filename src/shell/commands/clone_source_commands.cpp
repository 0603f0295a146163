/*
 * Chooses what the clone tool copies from, either a point clicked in an image or another open
 * document picked by name, and records, prints and replays both choices. Menu and mouse actions
 * share clone_click_at and set_aligned_clone_source with script playback, so a replayed command
 * sets the same clone state as the action did. The clone source menu is rebuilt after each of
 * these changes.
 */
#include "shell/commands/clone_source_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "brush/stores/clone_source.h"
#include "picture/tiles/picture.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "base/pstrings.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/change_file.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t x_label = 152, y_label = 153, name_label = 38;

// The name of a set_clone_source record, refused when its length byte claims more than the
// body holds.
bool read_source_name(script_session* s, const script_record_header* h, unsigned char* name) {
    // The length includes the 8-byte header, so 9 is the least: a header and the length byte of an
    // empty name.
    if (!h || h->length < 9) return false;
    const uint32_t body_size = h->length - 8;
    // A Pascal string takes at most 256 bytes, its length byte and 255 characters.
    if (body_size > 256) return false;
    unsigned char body[256] = {};
    if (!session_get_record_body(s, *h, body, sizeof body)) return false;
    // A length byte of 5 needs 6 body bytes; with only 5 the record is refused, and name stays
    // unwritten.
    if (uint32_t(body[0]) + 1u > body_size) return false;
    std::memcpy(name, body, size_t(body[0]) + 1);
    return true;
}

}  // namespace

// Serves both the mouse and op_play, so a played click is recorded again.
void clone_click_at(int16_t h, int16_t v) {
    set_clone_source_point(current_picture, h, v);
    build_clone_source_menu();
    record_clone_click(h, v);
}

void set_clone_source_by_click(window_object* self, EventRecord* event) {
    if (!self || !self->picture || !self->window || !event) return;
    SetPort(self->picture->port);
    InitCursor();
    Point image{};
    // The point is recorded in image coordinates, so playback does not depend on how the window
    // showed the picture at the time.
    window_to_image_pt(self->picture, event->where, &image);
    clone_click_at(image.h, image.v);
}

// The offsets and flags are set after choose_clone_source, so these values stand whatever that
// call leaves, and no offset carries over from an earlier source.
void set_aligned_clone_source(picture* source) {
    clone_source_state& c = clone_state();
    choose_clone_source(source, true);
    c.clone_offset_h = c.clone_offset_v = 0;
    c.clone_first_dab = 1;
    c.further_flags[0] = 0;
}

void record_clone_click(int16_t h, int16_t v) {
    const int16_t xy[2] = {h, v};
    // 12 bytes: the 8-byte header and two 2-byte coordinates, X first.
    record_header(id_clone_click, 0, 12);
    record_bytes(xy, 4, 1);
}

void record_set_clone_source(const unsigned char* name) { record_command_pstring(id_set_clone_source, name); }

void clone_source_item(int16_t item, uint16_t) {
    // Menu items count from 1 and documents from 0, so item 1 is document 0. Without a document
    // the source stays as it was, but the menu is still rebuilt.
    if (picture* p = listed_document(int16_t(item - 1))) {
        set_aligned_clone_source(p);
        record_set_clone_source(p->node.name);
    }
    build_clone_source_menu();
    adjust_menus();
}

bool clone_click_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("clone_click", clone_click_command);
        register_command(id_clone_click, clone_click_command, requires_picture);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t xy[2];
        if (!read_short_arg(cursor, "X", &xy[0], 1, 0) || !read_short_arg(cursor, "Y", &xy[1], 1, 0) ||
            !expect_end_of_line(cursor))
            return false;
        emit_header(s, id_clone_click, 0, 12);
        session_put_bytes(s, xy, 4, 1);
        return true;
    }
    case op_print: {
        int16_t xy[2];
        // A nonzero result means the read failed.
        if (session_get_bytes(s, xy, 4, 1)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "clone_click X %d Y %d\n", xy[0], xy[1]);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int16_t xy[2];
        if (session_get_bytes(s, xy, 4, 1)) return false;
        // Without a current picture the record is still consumed and counts as played.
        if (current_picture) clone_click_at(xy[0], xy[1]);
        return true;
    }
    case op_describe: {
        // The address is taken before the read moves the session on; Y lies 2 bytes after X.
        const uint32_t at = session_get_address(s);
        int16_t xy[2];
        if (session_get_bytes(s, xy, 4, 1)) return false;
        return describe_param_int16_range(x_label, at, 1, 0) && describe_param_int16_range(y_label, at + 2, 1, 0);
    }
    default:
        return true;
    }
}

bool set_clone_source_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("set_clone_source", set_clone_source_command);
        register_command(id_set_clone_source, set_clone_source_command, requires_picture);
        return true;
    case op_parse: {
        unsigned char name[256];
        char** cursor = handler_cursor(arg);
        if (!read_string_arg(cursor, name) || !expect_end_of_line(cursor)) return false;
        emit_command_pstring(s, id_set_clone_source, name);
        return true;
    }
    case op_print: {
        unsigned char name[257] = {};
        if (!read_source_name(s, h, name)) return false;
        pascal_to_c_str(name);
        char line[300];
        // The longest name fits: 18 characters before it, 255 of its own, a quote, a newline and
        // the terminator make 276 of 300.
        std::snprintf(line, sizeof line, "set_clone_source \"%s\"\n", reinterpret_cast<char*>(name));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        unsigned char name[257] = {};
        if (!read_source_name(s, h, name)) return false;
        // A name that matches no open picture leaves the source alone and still returns true, so
        // the script goes on.
        if (picture* p = find_picture_named(name)) {
            set_aligned_clone_source(p);
            build_clone_source_menu();
        }
        return true;
    }
    case op_describe: {
        const uint32_t at = session_get_address(s);
        unsigned char name[257] = {};
        if (!read_source_name(s, h, name)) return false;
        // read_source_name has already refused a null header and lengths under 9, so the size
        // given here is at least 1.
        return describe_param_string(name_label, at, h->length - 8);
    }
    default:
        return true;
    }
}
