/*
 * Turns point-editing commands into script text and binary records and back, and plays them. Each
 * command has a handler that is called with an op: register, parse text into a session, print,
 * describe or play. The commands made only of 16.16 numbers share fixed_handler, which finds their
 * keyword, fields and play function in fixed_commands; join has no fields, and the wing change
 * carries a path text of varying length. The two record functions are the writing side for live
 * edits, as in pen_tool_click, and must keep the field order that the handlers read.
 */
#include "shape/point_edit_records.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/tiles/undo_object_log.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shape/control_point_tool.h"
#include "shape/curve_drag.h"
#include "shape/pen_tool.h"
#include "shape/point_tools.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr uint32_t most_path_size = 100000000;
constexpr size_t path_line_bytes = 64;

// A command of 16.16 fields only: its keyword, field names and the label of its first field.
struct fixed_command {
    uint16_t id;
    const char* keyword;
    int count;
    const char* names[4];
    int16_t label;
    // Receives the values in the order of names; those past count are zero.
    void (*play)(const Fixed* f);
};

// The null event makes pen_tool_click take both positions from here and not track the mouse.
void play_pen_point(const Fixed* f) {
    FixedPoint click{f[0], f[1]}, release{f[2], f[3]};
    pen_tool_click(nullptr, &click, &release);
}
void play_curve_move(const Fixed* f) {
    FixedPoint from{f[0], f[1]}, to{f[2], f[3]};
    curve_drag(nullptr, &from, &to);
}
void play_corner_click(const Fixed* f) {
    FixedPoint click{f[0], f[1]}, release{f[2], f[3]};
    corner_tool_click(nullptr, &click, &release);
}
void play_control_point_move(const Fixed* f) {
    // Opens the undo step before the nudge changes any point.
    begin_object_undo(id_control_point_move);
    nudge_selected_points({f[0], f[1]});
}
void play_add(const Fixed* f) { add_control_point({f[0], f[1]}); }
void play_sub(const Fixed* f) { subtract_control_point({f[0], f[1]}); }
void play_scissors(const Fixed* f) { scissors_cut({f[0], f[1]}); }

const fixed_command fixed_commands[] = {
    {id_pen_point, "pen_point", 4, {"p1x", "p1y", "p2x", "p2y"}, 106, play_pen_point},
    {id_curve_move, "curve_move", 4, {"fromx", "fromy", "tox", "toy"}, 345, play_curve_move},
    {id_corner_click, "corner_click", 4, {"start_x", "start_y", "end_x", "end_y"}, 106, play_corner_click},
    {id_control_point_move, "control_point_move", 2, {"delta_x", "delta_y"}, 106, play_control_point_move},
    {id_control_point_add, "control_point_add", 2, {"x", "y"}, 106, play_add},
    {id_control_point_sub, "control_point_sub", 2, {"x", "y"}, 106, play_sub},
    {id_scissors_click, "scissors_click", 2, {"x", "y"}, 106, play_scissors},
};

const fixed_command& command_of(uint16_t id) {
    for (const fixed_command& c : fixed_commands)
        if (c.id == id) return c;
    // Reached only by an id outside the table; the handlers below pass ids that are in it.
    return fixed_commands[0];
}

bool fixed_handler(uint16_t id, int16_t op, script_session* s, void* arg, script_handler self) {
    const fixed_command& c = command_of(id);
    // A command of four fields is 16 bytes longer than the header, one of two fields 8 bytes.
    const uint32_t length = uint32_t(script_header_size + 4 * c.count);
    switch (op) {
    case op_register:
        register_keyword(c.keyword, self);
        register_command(c.id, self, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Fixed f[4] = {};
        // All fields are read before anything is emitted, so a bad line leaves no partial record.
        for (int i = 0; i < c.count; ++i)
            if (!read_fixed_arg(cursor, c.names[i], &f[i], 1, 0)) return false;
        if (!expect_end_of_line(cursor)) return false;
        emit_header(s, c.id, 0, length);
        session_put_bytes(s, f, uint16_t(4 * c.count), bo_fixed);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // Taken before the read moves past the fields: describing needs the place where they
        // begin, with field i at address + 4 * i.
        const uint32_t address = session_get_address(s);
        Fixed f[4] = {};
        if (session_get_bytes(s, f, uint16_t(4 * c.count), bo_fixed)) return false;
        if (op == op_describe) {
            for (int i = 0; i < c.count; ++i)
                if (!describe_param_fixed_range(int16_t(c.label + (i < 2 ? i : 0)), address + uint32_t(4 * i), 0,
                                                0x10000, 0))
                    return false;
            return true;
        }
        if (op == op_print) {
            std::string line = c.keyword;
            for (int i = 0; i < c.count; ++i) {
                char part[64];
                // Prints 98304 as 1.50000. Five decimals are finer than the 16.16 step of about
                // 0.000015, so neighbouring values print differently.
                std::snprintf(part, sizeof part, " %s %8.5f", c.names[i], f[i] / 65536.0);
                line += part;
            }
            line += '\n';
            write_script_text_line(line.c_str());
            return true;
        }
        // Without a picture there is nothing to edit, and the command is passed over as played.
        if (current_picture) c.play(f);
        return true;
    }
    default:
        return true;
    }
}

// Splits the data because the count goes to record_bytes as 16 bits: 70000 bytes go out as 32000,
// 32000 and 6000.
void put_raw(const void* data, uint32_t n) {
    const char* at = static_cast<const char*>(data);
    while (n) {
        const uint16_t part = uint16_t(std::min<uint32_t>(n, 32000));
        record_bytes(at, part, bo_raw);
        at += part;
        n -= part;
    }
}

// The wing change's fields in memory.
struct wing_fields {
    Fixed delta[2] = {};
    uint8_t corner = 0, preserve = 0;
    // Length of the path text, which must equal what the record holds after its first 22 bytes.
    uint32_t size = 0;
};

// Writes one layout to either place: the session when s is given, the recorder when it is null.
// The 22 is 8 bytes of header, 8 of delta, 2 of flags and 4 of size, so a path of 10 makes a
// record of 32.
void write_wing(script_session* s, const wing_fields& w, const std::string& path) {
    const uint32_t length = 22 + uint32_t(path.size());
    const uint8_t flags[2] = {w.corner, w.preserve};
    if (s) {
        emit_header(s, id_control_point_wing_change, 0, length);
        session_put_bytes(s, w.delta, 8, bo_fixed);
        session_put_bytes(s, flags, 2, bo_raw);
        session_put_bytes(s, &w.size, 4, bo_long);
        for (uint32_t at = 0; at < path.size();) {
            const uint16_t part = uint16_t(std::min<size_t>(path.size() - at, 32000));
            session_put_bytes(s, path.data() + at, part, bo_raw);
            at += part;
        }
        return;
    }
    record_header(id_control_point_wing_change, 0, length);
    record_bytes(w.delta, 8, bo_fixed);
    record_bytes(flags, 2, bo_raw);
    record_bytes(&w.size, 4, bo_long);
    put_raw(path.data(), uint32_t(path.size()));
}

}  // namespace

// Nothing here checks the values against the table, so the caller must give them in the order of
// the command's names; pen_tool_click passes the click's x and y, then the release's, for p1x to
// p2y.
void record_fixed_command(uint16_t id, std::initializer_list<Fixed> fields) {
    std::vector<Fixed> f(fields);
    record_header(id, 0, uint32_t(script_header_size + 4 * f.size()));
    record_bytes(f.data(), uint16_t(4 * f.size()), bo_fixed);
}

void record_wing_change(FixedPoint delta, bool corner, bool preserve, const std::string& path) {
    wing_fields w;
    w.delta[0] = delta.x;
    w.delta[1] = delta.y;
    w.corner = corner ? 1 : 0;
    w.preserve = preserve ? 1 : 0;
    // The reader refuses a record whose size differs from the text it holds, so size is taken from
    // the path itself.
    w.size = uint32_t(path.size());
    write_wing(nullptr, w, path);
}

// Each wrapper fixes its command's id and passes itself along, so that registration ties the
// keyword and the id to this very function.
bool pen_point(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return fixed_handler(id_pen_point, op, s, arg, pen_point);
}
bool curve_move(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return fixed_handler(id_curve_move, op, s, arg, curve_move);
}
bool corner_click(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return fixed_handler(id_corner_click, op, s, arg, corner_click);
}
bool control_point_move(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return fixed_handler(id_control_point_move, op, s, arg, control_point_move);
}
bool control_point_add(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return fixed_handler(id_control_point_add, op, s, arg, control_point_add);
}
bool control_point_sub(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return fixed_handler(id_control_point_sub, op, s, arg, control_point_sub);
}
bool scissors_click(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return fixed_handler(id_scissors_click, op, s, arg, scissors_click);
}

bool join(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("join", join);
        register_command(id_join, join, 2);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command(s, id_join);
        return true;
    case op_print:
        write_script_text_line("join\n");
        return true;
    case op_play:
        // A join that is not possible is passed over and still reported as played.
        if (can_join_paths()) join_paths();
        return true;
    default:
        return true;
    }
}

bool control_point_wing_change(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("control_point_wing_change", control_point_wing_change);
        register_command(id_control_point_wing_change, control_point_wing_change, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        wing_fields w;
        int16_t corner = 0, preserve = 0;
        int32_t size = 0;
        // The numbers come first, and size tells how many characters the string_data lines after
        // them must supply.
        if (!read_fixed_arg(c, "delta_x", &w.delta[0], 1, 0) || !read_fixed_arg(c, "delta_y", &w.delta[1], 1, 0) ||
            !read_short_arg(c, "corner", &corner, 0, 1) || !read_short_arg(c, "preserve", &preserve, 0, 1) ||
            !read_long_arg(c, "size", &size, 0, int32_t(most_path_size)) || !expect_end_of_line(c))
            return false;
        std::string path;
        static char line[256];
        while (path.size() < size_t(size)) {
            if (!expect_keyword_line(c, line, "string_data")) return false;
            skip_blanks(c);
            const size_t before = path.size();
            for (char* p = *c; *p && *p != 13 && *p != 10 && path.size() < size_t(size); ++p) {
                // The cast keeps characters from 128 up, which are negative where plain char is
                // signed, from being refused as control characters.
                if (uint8_t(*p) < 32) {
                    set_parse_error(22);
                    return false;
                }
                path.push_back(*p);
            }
            // A line that adds nothing fails, so every further pass brings the path nearer to
            // size.
            if (path.size() == before) {
                set_parse_error(parse_value_missing);
                return false;
            }
        }
        // Records are of even length: an odd path takes a closing tilde.
        if (path.size() & 1) path += '~';
        w.corner = uint8_t(corner);
        w.preserve = uint8_t(preserve);
        // Taken after the padding: 7 characters become 8, and 8 is what the record must say for
        // its length to agree.
        w.size = uint32_t(path.size());
        write_wing(s, w, path);
        return true;
    }
    case op_print:
    case op_play: {
        wing_fields w;
        uint8_t flags[2] = {};
        // The reads follow the order in which write_wing puts the fields; each goes on from where
        // the last one ended.
        if (session_get_bytes(s, w.delta, 8, bo_fixed) || session_get_bytes(s, flags, 2, bo_raw) ||
            session_get_bytes(s, &w.size, 4, bo_long))
            return false;
        // The size must be what the record holds past its fields.
        if (!h || h->length < 22 || w.size != h->length - 22) return false;
        w.corner = flags[0];
        w.preserve = flags[1];
        // By now size is known to be the record's length less 22, such as 8 for a record of 30, so
        // the text buffer matches what the record claims to hold.
        std::string path(w.size, '\0');
        for (uint32_t at = 0; at < w.size;) {
            const uint16_t part = uint16_t(std::min<uint32_t>(w.size - at, 32000));
            if (session_get_bytes(s, path.data() + at, part, bo_raw)) return false;
            at += part;
        }
        if (op == op_print) {
            char text[192];
            std::snprintf(text, sizeof text,
                          "control_point_wing_change delta_x %8.5f delta_y %8.5f corner %d preserve %d size %ld\n",
                          w.delta[0] / 65536.0, w.delta[1] / 65536.0, w.corner, w.preserve, long(w.size));
            write_script_text_line(text);
            // A path of 150 characters comes out as string_data lines of 64, 64 and 22.
            for (size_t at = 0; at < path.size(); at += path_line_bytes) {
                std::string l = "  string_data  ";
                l.append(path, at, path_line_bytes);
                l += '\n';
                write_script_text_line(l.c_str());
            }
            return true;
        }
        // Recorded before the final NUL is added, so that the size on record counts the text
        // alone. For the play, only a flag of exactly 1 counts as set.
        write_wing(nullptr, w, path);
        path.push_back('\0');
        play_wing_change(path.c_str(), {w.delta[0], w.delta[1]}, w.corner == 1, w.preserve == 1);
        return true;
    }
    default:
        return true;
    }
}
