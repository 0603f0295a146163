/*
 * Translates operations on layer items between script text, binary records and actual changes to
 * the current document. A handler is called with an operation code: it registers its keyword,
 * parses a text line into a record, prints a record as text, or plays it. Parsing writes to the
 * session it is given, while the recorders pass a null session to the same writers and so reach
 * the scripts being recorded. Several plays carry out their change and then call a recorder, so
 * that a script played during recording is itself recorded. Fields must be read in the order they
 * were written, and the length in a header must agree with the data that follows.
 */
#include "floater/floater_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/floater_tree_commands.h"
#include "palette/runtime/palette_refresh.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/floater_paths.h"
#include "selection/floating.h"
#include "shape/item_paths.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

// These numbers are written into the records and are what the handlers register under, so changing
// one would leave existing scripts pointing at another handler or at none. Paired commands such as
// group and ungroup share a number and are told apart by the sub-command.
enum : uint16_t {
    id_select = 90,
    id_name_and_options = 91,
    id_open_group = 92,
    id_group = 93,
    id_front_back = 94,
    id_forward_backward = 95,
    id_feather = 97,
    id_opacity = 98,
    id_masking = 99,
    id_drop_all = 100,
    id_restore_frisket = 101,
    id_shape_fill = 210,
    id_linewidth = 213,
    id_move = 150,
    id_list_attributes = 256,
};
// Used both by the recorder or parser that writes the setting and by the handler's registration;
// the two must agree or the setting cannot be played.
enum : uint16_t { marquee_setting = 65, drop_mask_setting = 66, method_setting = 74 };

constexpr uint16_t needs_picture = requires_picture;
// Limits a path in text and in records alike. It keeps the sizes inside a signed 32-bit number and
// their sums free of wrapping: the largest move record comes to 16 + 100000000 + 100000000 =
// 200000016 bytes.
constexpr uint32_t most_path_size = 100000000;
// This is the width used for printing. The reader does not depend on it, as it counts bytes up to
// the announced size.
constexpr uint32_t path_line_bytes = 64;

// Writes go to the script being compiled, or (null) to every recording script.
void put(script_session* s, const void* data, uint16_t n, int16_t type) {
    if (s)
        session_put_bytes(s, data, n, type);
    else
        record_bytes(data, n, type);
}
// The length covers the whole record: 8 bytes of header plus the data. A record with one short is
// therefore 10 long and one with a Fixed is 12. The caller must then put just that many data
// bytes.
void put_header(script_session* s, uint16_t id, uint16_t sub, uint32_t length) {
    if (s)
        emit_header(s, id, sub, length);
    else
        record_header(id, sub, length);
}
// One put takes a 16-bit count, so longer data goes out in parts: 70000 bytes become 32000, 32000
// and 6000. With a size of zero nothing is written and the pointer is not used.
void put_raw(script_session* s, const char* data, uint32_t n) {
    while (n) {
        const uint16_t part = uint16_t(std::min<uint32_t>(n, 32000));
        put(s, data, part, bo_raw);
        data += part;
        n -= part;
    }
}
// Records are of even length: an odd path record ends with a zero byte.
uint32_t even_length(uint32_t n) { return (n + 1) & ~1u; }
// Takes the length before rounding, the same sum that was given to even_length. If the two
// differed, the header would announce one byte more or less than the record holds.
void put_pad(script_session* s, uint32_t n) {
    const uint8_t zero = 0;
    if (n & 1) put(s, &zero, 1, bo_raw);
}

void put_fixed_record(script_session* s, uint16_t id, Fixed v) {
    put_header(s, id, 0, 12);
    put(s, &v, 4, bo_fixed);
}
void put_short_record(script_session* s, uint16_t id, uint16_t sub, uint16_t v) {
    put_header(s, id, sub, 10);
    put(s, &v, 2, bo_short);
}

// session_get_bytes reports success as zero; these two wrappers turn that into true.
bool get_fixed(script_session* s, Fixed* v) { return session_get_bytes(s, v, 4, bo_fixed) == 0; }
bool get_short(script_session* s, uint16_t* v) { return session_get_bytes(s, v, 2, bo_short) == 0; }

// Reads in the same parts that put_raw writes. The whole buffer is sized before the first read, so
// the caller must have checked n against the limit and the record's length. After a failed read
// the buffer has its full size but is only partly filled, and must not be used.
bool get_raw(script_session* s, std::vector<char>& out, uint32_t n) {
    out.resize(n);
    uint32_t done = 0;
    while (done < n) {
        const uint16_t part = uint16_t(std::min<uint32_t>(n - done, 32000));
        if (session_get_bytes(s, out.data() + done, part, bo_raw)) return false;
        done += part;
    }
    return true;
}

// A played item path: its bytes as text, looked up in the current document (null after the
// lookup's alert).
cruiser* resolve_path(const std::vector<char>& bytes) {
    if (!current_picture) return nullptr;
    const std::string text(bytes.begin(), bytes.end());
    return lookup_item_path(text.c_str());
}

// Five decimals are enough for an exact return trip. The printed value is off by at most 0.000005,
// which is about 0.33 of a 1/65536 step, so rounding on the way back in finds the same number.
void print_fixed_line(const char* keyword, Fixed v) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %10.5f\n", keyword, v / 65536.0);
    write_script_text_line(line);
}

// A decimal value read as 16.16; out of range is the reader's error.
bool parse_fixed_value(char** c, double most, Fixed* out) {
    double v = 0;
    skip_blanks(c);
    if (!parse_float(c, &v)) {
        set_parse_error(parse_not_a_number);
        return false;
    }
    if (v < 0) {
        set_parse_error(parse_below_minimum);
        return false;
    }
    if (v > most) {
        set_parse_error(parse_above_maximum);
        return false;
    }
    // The result is stored only after the rest of the line has proved empty. Rounding goes to the
    // nearest step: 0.3 is 19660.8 steps and becomes 19661.
    if (!expect_end_of_line(c)) return false;
    *out = Fixed(std::lround(v * 65536.0));
    return true;
}

template <typename F>
bool fixed_command(int16_t op, script_session* s, void* arg, uint16_t id, const char* keyword, double most,
                   F&& play) {
    // Covers parsing, printing and playing for commands that carry one 16.16 value; the callers
    // answer op_register and op_describe before they come here. The play routine receives values
    // from 0 to `most` and need not test the range again. A value outside it is skipped, but the
    // handler still returns true, since the record itself was read properly.
    switch (op) {
    case op_parse: {
        Fixed v = 0;
        if (!parse_fixed_value(handler_cursor(arg), most, &v)) return false;
        put_fixed_record(s, id, v);
        return true;
    }
    case op_print:
    case op_play: {
        Fixed v = 0;
        if (!get_fixed(s, &v)) return false;
        if (op == op_print)
            print_fixed_line(keyword, v);
        else if (v >= 0 && v <= Fixed(most * 65536.0))  // a played value is held to its text range
            play(v);
        return true;
    }
    default:
        return true;
    }
}

// A pair of bare commands that share an identifier (sub-command 1 the first keyword).
bool pair_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant, uint16_t id,
                  const char* first, const char* second, script_handler self, void (*play)(bool)) {
    // The number given at registration, 1 for the first keyword and 0 for the second, comes back
    // as `variant` when a line is parsed and is stored as the sub-command. Printing picks the
    // keyword by it and playing passes it on as the bool. The first keyword must therefore be the
    // one that `play` carries out for true, and `self` must be the handler making this call.
    switch (op) {
    case op_register:
        register_keyword_unique(first, self, 1);
        register_keyword_unique(second, self, 0);
        register_command(id, self, needs_picture);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command_sub(s, id, variant);
        return true;
    case op_print: {
        char line[64];
        std::snprintf(line, sizeof line, "%s\n", (h->sub & 1) ? first : second);
        write_script_text_line(line);
        return true;
    }
    case op_play:
        play((h->sub & 1) != 0);
        return true;
    default:
        return true;
    }
}

// ---- Path lines ---------------------------------------------------------------------------

void print_path_lines(const std::vector<char>& path) {
    for (size_t at = 0; at < path.size(); at += path_line_bytes) {
        std::string line = "  string_data  ";
        line.append(path.data() + at, std::min<size_t>(path_line_bytes, path.size() - at));
        line += '\n';
        write_script_text_line(line.c_str());
    }
}

// Reads `size` path bytes from the following string_data lines.
bool parse_path_lines(char** c, char* buffer, uint32_t size, std::vector<char>& out) {
    out.clear();
    if (size) {
        // The size comes from the script text and may be large, so a trial block of that size is
        // allocated and freed again before the vector reserves its space. If the block cannot be
        // had, the user gets an alert and the parse fails instead of the reserve running out of
        // memory.
        make_memory_available(int32_t(size));
        Ptr block = NewPtr(Size(size));
        if (!block) {
            message_alert(11);
            set_parse_error(parse_value_missing);
            return false;
        }
        DisposePtr(block);
    }
    out.reserve(size);
    // The announced size ends the data, not a closing keyword. A size of zero reads no line, and a
    // line that holds too few bytes just leads to the next string_data line.
    while (out.size() < size) {
        if (!expect_keyword_line(c, buffer, "string_data")) return false;
        for (char* p = *c; *p && *p != 13 && *p != 10 && out.size() < size; ++p) {
            if (*p == ' ' || *p == '\t') continue;
            // The cast matters where char is signed: without it, bytes from 128 up would compare
            // as negative and be refused as control characters.
            if (uint8_t(*p) < 32) {
                set_parse_error(22);
                return false;
            }
            out.push_back(*p);
        }
    }
    return true;
}

// Zero is accepted and stands for an empty path; the upper limit is the one that records are held
// to when they are played.
bool read_size(char** c, const char* keyword, uint32_t* size) {
    int32_t v = 0;
    if (!read_long_arg(c, keyword, &v, 0, int32_t(most_path_size))) return false;
    *size = uint32_t(v);
    return true;
}

// ---- Plays -------------------------------------------------------------------------------

void play_group(bool group) {
    if (group ? group_selected_items() : ungroup_selected_items()) record_floating_group(group);
}
void play_front_back(bool front) {
    if (stack_current_item(front ? stacking_move::to_front : stacking_move::to_back))
        record_floating_stacking(true, front);
}
void play_forward_backward(bool forward) {
    if (stack_current_item(forward ? stacking_move::forward_one : stacking_move::backward_one))
        record_floating_stacking(false, forward);
}
// Does nothing unless the current item is a group. The flag is set directly on the item, so the
// controls have to be refreshed here for the change to show.
void play_open_group(bool open) {
    picture* p = current_picture;
    if (!p || !p->current_cruiser || p->current_cruiser->type != cruiser_group) return;
    p->current_cruiser->open = open ? 1 : 0;
    record_floating_open_group(open);
    refresh_floater_controls(1);
}
// The restore itself applies to picture items. The step is recorded for other kinds of item too,
// but not when there is no current item.
void play_restore_frisket() {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return;
    if (p->current_cruiser->type == cruiser_picture) restore_floater_frisket(as_picture(p->current_cruiser));
    record_floating_restore_frisket();
}

void play_drop_all() { do_drop_all_floaters(); }

}  // namespace

// ---- Recorders ---------------------------------------------------------------------------

void record_floating_group(bool group) { record_command_sub(id_group, group ? 1 : 0); }
// The first argument picks the pair and the second the keyword within it: true, false records
// floating_send_to_back, and false, true records floating_forward_one.
void record_floating_stacking(bool front_or_back, bool first) {
    record_command_sub(front_or_back ? id_front_back : id_forward_backward, first ? 1 : 0);
}
// `item` becomes the sub-command: 1 for item masking and 0 for background masking, the same
// numbers floating_masking registers its keywords with. The play accepts choices 1 to 3.
void record_floating_masking(bool item, int16_t choice) { put_short_record(nullptr, id_masking, item, uint16_t(choice)); }
void record_floating_restore_frisket() { record_command(id_restore_frisket); }
void record_floating_feather(Fixed value) { put_fixed_record(nullptr, id_feather, value); }
void record_floating_opacity(Fixed value) { put_fixed_record(nullptr, id_opacity, value); }
void record_compositing_method(int16_t choice) { record_setting_short(method_setting, uint16_t(choice)); }
void record_floating_open_group(bool open) { record_command_sub(id_open_group, open ? 1 : 0); }
void record_shape_linewidth(Fixed value) { put_fixed_record(nullptr, id_linewidth, value); }
// A nonzero value is stored as 1, because the play ignores values above 1.
void record_shape_fill(int16_t on) { put_short_record(nullptr, id_shape_fill, 0, uint16_t(on ? 1 : 0)); }
void record_floating_select(const unsigned char* path) { record_command_pstring(id_select, path); }
void record_drop_all() { record_command(id_drop_all); }
void record_drop_with_mask(uint8_t value) { record_setting_short(drop_mask_setting, value); }

namespace {
// The 16 is the 8-byte header plus the two sizes of 4 bytes. The paths follow with nothing between
// them, so the sizes alone tell where one ends and the next begins. Paths of 5 and 4 bytes make
// 25, announced as 26 and filled up with one zero. floater_move reads the fields back in this
// order.
void put_move(script_session* s, const char* item, uint32_t item_size, const char* to, uint32_t to_size) {
    put_header(s, id_move, 0, even_length(16 + item_size + to_size));
    put(s, &item_size, 4, bo_long);
    put(s, &to_size, 4, bo_long);
    put_raw(s, item, item_size);
    put_raw(s, to, to_size);
    put_pad(s, 16 + item_size + to_size);
}
// The 14 is the 8-byte header, two flag bytes and a 4-byte size. A path of 7 bytes makes 21, so
// the header says 22 and one zero byte follows.
void put_list_attributes(script_session* s, uint8_t open, uint8_t visible, const char* path, uint32_t size) {
    put_header(s, id_list_attributes, 0, even_length(14 + size));
    const uint8_t flags[2] = {open, visible};
    put(s, flags, 2, bo_raw);
    put(s, &size, 4, bo_long);
    put_raw(s, path, size);
    put_pad(s, 14 + size);
}
}  // namespace

void record_floater_move(const char* item, uint32_t item_size, const char* to, uint32_t to_size) {
    put_move(nullptr, item, item_size, to, to_size);
}
void record_floater_list_attributes(uint8_t open, uint8_t visible, const char* path, uint32_t size) {
    put_list_attributes(nullptr, open, visible, path, size);
}

// The 14 is the 8-byte header plus three shorts. They go out as top, left and method, the order in
// which the handler reads them. The name follows with its length byte, filled up to an even count:
// a name of 4 letters takes 5 bytes and gets one zero.
void record_floating_name_and_options(const unsigned char* name, Point position, int16_t method) {
    const uint32_t size = padded_pstring_size(name);
    put_header(nullptr, id_name_and_options, 0, 14 + size);
    const int16_t fields[3] = {position.v, position.h, method};
    record_bytes(fields, sizeof fields, bo_short);
    record_bytes(name, uint16_t(1 + name[0]), bo_raw);
    if ((1u + name[0]) & 1u) {
        uint8_t pad = 0;
        record_bytes(&pad, 1, bo_raw);
    }
}

// ---- Handlers ------------------------------------------------------------------------------

bool floating_opacity(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("floating_opacity", floating_opacity);
        register_command(id_opacity, floating_opacity, needs_picture);
        return true;
    }
    // The address is taken before get_fixed reads the value; && guarantees that order, and after
    // the read the session would stand past the field. The upper limit 0x10000 is 1.0 in 16.16,
    // the same limit that parsing and playing use.
    if (op == op_describe)
        return describe_param_fixed_range(119, session_get_address(s), 0, 0, 0x10000) && get_fixed(s, nullptr);
    return fixed_command(op, s, arg, id_opacity, "floating_opacity", 1.0, [](Fixed v) {
        set_target_opacity(v);
        record_floating_opacity(v);
    });
}

bool floating_feather(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("floating_feather", floating_feather);
        register_command(id_feather, floating_feather, needs_picture);
        return true;
    }
    if (op == op_describe)
        return describe_param_fixed_range(120, session_get_address(s), 2, 0, 0x320000) && get_fixed(s, nullptr);
    return fixed_command(op, s, arg, id_feather, "floating_feather", 50.0, [](Fixed v) {
        // Feathering needs a picture item as the current one, so with none the play quietly does
        // nothing. The step is recorded only when set_floater_feather returns true. The text limit
        // of 50.0 equals the 0x320000 given in the description.
        picture* p = current_picture;
        if (!p || !p->current_cruiser || p->current_cruiser->type != cruiser_picture) return;
        if (set_floater_feather(as_picture(p->current_cruiser), v, true)) record_floating_feather(v);
    });
}

bool shape_linewidth(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("shape_linewidth", shape_linewidth);
        register_command(id_linewidth, shape_linewidth, needs_picture);
        return true;
    }
    if (op == op_describe)
        return describe_param_fixed_range(120, session_get_address(s), 2, 0, 0x320000) && get_fixed(s, nullptr);
    // Unlike the feather play, this one does not look at the current item itself: the width is
    // handed on and the step recorded in either case.
    return fixed_command(op, s, arg, id_linewidth, "shape_linewidth", 100.0, [](Fixed v) {
        set_target_linewidth(v);
        record_shape_linewidth(v);
    });
}

bool compositing_method(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("compositing_method", compositing_method);
        register_setting(method_setting, compositing_method, 0);
        return true;
    case op_parse: {
        // Choice 0 would stand for no method at all: refused.
        int16_t v = 0;
        char** c = handler_cursor(arg);
        skip_blanks(c);
        if (!parse_short(c, &v)) {
            set_parse_error(parse_not_a_number);
            return false;
        }
        if (v < 1) {
            set_parse_error(parse_below_minimum);
            return false;
        }
        if (v > 25) {
            set_parse_error(parse_above_maximum);
            return false;
        }
        if (!expect_end_of_line(c)) return false;
        emit_setting_short(s, method_setting, uint16_t(v));
        return true;
    }
    case op_print:
    // The range is tested again because a record need not have come from the parser above. A
    // number outside 1 to 25 is ignored without failing the script. The play hands the choice to
    // the same routine as the palette's pop-up and makes no recorder call of its own.
    case op_play: {
        uint16_t v = 0;
        if (!get_short(s, &v)) return false;
        if (op == op_print)
            write_int_text_line("compositing_method", int16_t(v));
        else if (v >= 1 && v <= 25)
            apply_composite_method(int16_t(v), true);
        return true;
    }
    case op_describe:
        return describe_param_menu_item(132, session_get_address(s)) && get_short(s, nullptr);
    default:
        return true;
    }
}

bool floating_select(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("floating_select", floating_select);
        register_command(id_select, floating_select, needs_picture);
        return true;
    case op_parse: {
        unsigned char path[256] = {};
        char** c = handler_cursor(arg);
        if (!read_string_arg(c, path) || !expect_end_of_line(c)) return false;
        emit_command_pstring(s, id_select, path);
        return true;
    }
    case op_print:
    case op_play: {
        unsigned char path[256] = {};
        if (session_get_pstring(s, path)) return false;
        // A Pascal string has at most 255 characters, so there is room for the closing zero that
        // the path lookup and the printed line need.
        char text[257];
        std::memcpy(text, path + 1, path[0]);
        text[path[0]] = 0;
        if (op == op_print) {
            std::string line = "floating_select \"" + std::string(text) + "\"\n";
            write_script_text_line(line.c_str());
            return true;
        }
        // Here a play that cannot be carried out fails, while the masking play, for one, returns
        // true when it has nothing to act on. The path is recorded only after the selection has
        // succeeded.
        if (!current_picture || !select_floater_by_path(text)) return false;
        record_floating_select(path);
        return true;
    }
    case op_describe: {
        unsigned char path[256] = {};
        return describe_param_string(121, session_get_address(s), 256) && session_get_pstring(s, path) == 0;
    }
    default:
        return true;
    }
}

bool floating_name_and_options(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("floating_name_and_options", floating_name_and_options);
        register_command(id_name_and_options, floating_name_and_options, needs_picture);
        return true;
    case op_parse: {
        unsigned char name[256] = {};
        int16_t f[3] = {};
        char** c = handler_cursor(arg);
        if (!read_string_arg(c, name) || !read_short_arg(c, "top", &f[0], -32767, 32767) ||
            !read_short_arg(c, "left", &f[1], -32767, 32767) || !read_short_arg(c, "algorithm", &f[2], 0, 5) ||
            !expect_end_of_line(c))
            return false;
        // The buffer was cleared at the start, so writing the padded size also writes the zero
        // that fills the record up: a name of 4 letters puts 6 bytes. The fields are the same as
        // in record_floating_name_and_options.
        const uint32_t size = padded_pstring_size(name);
        emit_header(s, id_name_and_options, 0, 14 + size);
        session_put_bytes(s, f, sizeof f, bo_short);
        session_put_bytes(s, name, uint16_t(size), bo_raw);
        return true;
    }
    case op_print:
    case op_play: {
        int16_t f[3] = {};
        unsigned char name[256] = {};
        if (session_get_bytes(s, f, sizeof f, bo_short) || session_get_pstring(s, name)) return false;
        if (op == op_print) {
            char text[257];
            std::memcpy(text, name + 1, name[0]);
            text[name[0]] = 0;
            // The longest line, with a name of 255 characters and three six-character numbers,
            // comes to 324 characters, so it is not cut off.
            char line[400];
            std::snprintf(line, sizeof line, "floating_name_and_options \"%s\" top %d left %d algorithm %d\n", text,
                          f[0], f[1], f[2]);
            write_script_text_line(line);
            return true;
        }
        picture* p = current_picture;
        // Without a current item the step is passed over and the script goes on.
        if (!p || !p->current_cruiser) return true;
        // Played fields are held to the ranges of their text form.
        if (f[0] < -32767 || f[1] < -32767 || f[2] < 0 || f[2] > 5) return true;
        cruiser* item = p->current_cruiser;
        // Must come before the item is changed, as the undo step is begun on the item as it still
        // is.
        begin_options_undo(p, item);
        // Only picture items are given the method; other kinds get 0. The record made below keeps
        // the number from the script, so recording a played step does not lose it.
        int16_t method = item->type == cruiser_picture ? f[2] : 0;
        set_floater_name_and_options(item, name, Point{f[0], f[1]}, method);
        record_floating_name_and_options(name, Point{f[0], f[1]}, f[2]);
        return true;
    }
    default:
        return true;
    }
}

bool floating_open_group(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    return pair_command(op, s, h, arg, variant, id_open_group, "floating_open_group", "floating_close_group",
                        floating_open_group, play_open_group);
}

bool floating_group_items(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    return pair_command(op, s, h, arg, variant, id_group, "floating_group_items", "floating_ungroup_items",
                        floating_group_items, play_group);
}

bool floating_front_back(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    return pair_command(op, s, h, arg, variant, id_front_back, "floating_bring_to_front", "floating_send_to_back",
                        floating_front_back, play_front_back);
}

bool floating_forward_backward(int16_t op, script_session* s, script_record_header* h, void* arg,
                               uint8_t variant) {
    return pair_command(op, s, h, arg, variant, id_forward_backward, "floating_forward_one",
                        "floating_backward_one", floating_forward_backward, play_forward_backward);
}

// The keyword and the printed line are given separately and must stay the same word, or a printed
// script could no longer be parsed.
bool drop_all(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "drop_all", id_drop_all, needs_picture, drop_all, "drop_all\n", play_drop_all);
}

bool floating_restore_frisket(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "floating_restore_frisket", id_restore_frisket, needs_picture,
                        floating_restore_frisket, "floating_restore_frisket\n", play_restore_frisket);
}

// One handler serves two keywords, told apart by `variant` while parsing and by the stored
// sub-command afterwards.
bool floating_masking(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    switch (op) {
    case op_register:
        register_keyword_unique("floating_item_masking", floating_masking, 1);
        register_keyword_unique("floating_background_masking", floating_masking, 0);
        register_command(id_masking, floating_masking, needs_picture);
        return true;
    case op_parse: {
        int16_t v = 0;
        char** c = handler_cursor(arg);
        skip_blanks(c);
        if (!parse_short(c, &v)) {
            set_parse_error(parse_not_a_number);
            return false;
        }
        if (v < 1 || v > 3) {
            set_parse_error(v < 1 ? parse_below_minimum : parse_above_maximum);
            return false;
        }
        if (!expect_end_of_line(c)) return false;
        put_short_record(s, id_masking, variant, uint16_t(v));
        return true;
    }
    case op_print:
    case op_play: {
        uint16_t v = 0;
        if (!get_short(s, &v)) return false;
        // The sub-command is the variant written by the parser or the `item` argument of the
        // recorder: 1 for item masking, 0 for background masking.
        const bool item = (h->sub & 1) != 0;
        if (op == op_print) {
            write_int_text_line(item ? "floating_item_masking" : "floating_background_masking", int16_t(v));
            return true;
        }
        picture* p = current_picture;
        // Masking applies to picture items. With another kind of item, no item, or a choice
        // outside 1 to 3, the step is skipped and not recorded, but the script goes on.
        if (!p || !p->current_cruiser || p->current_cruiser->type != cruiser_picture || v < 1 || v > 3) return true;
        if (item)
            set_item_masking(as_picture(p->current_cruiser), int16_t(v));
        else
            set_background_masking(as_picture(p->current_cruiser), int16_t(v));
        record_floating_masking(item, int16_t(v));
        return true;
    }
    case op_describe:
        return describe_param_int16(114, session_get_address(s), 0) && get_short(s, nullptr);
    default:
        return true;
    }
}

bool shape_fill(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("shape_fill", shape_fill);
        register_command(id_shape_fill, shape_fill, needs_picture);
        return true;
    case op_parse: {
        int16_t v = 0;
        char** c = handler_cursor(arg);
        if (!read_short_arg(c, "is_on", &v, 0, 1) || !expect_end_of_line(c)) return false;
        put_short_record(s, id_shape_fill, 0, uint16_t(v));
        return true;
    }
    case op_print:
    case op_play: {
        uint16_t v = 0;
        if (!get_short(s, &v)) return false;
        if (op == op_print) {
            char line[48];
            std::snprintf(line, sizeof line, "shape_fill is_on %d\n", int(int16_t(v)));
            write_script_text_line(line);
            return true;
        }
        // The value is unsigned, so this one test also catches negative shorts: -1 arrives as
        // 65535 and is ignored.
        if (v > 1) return true;
        do_shape_fill(int16_t(v));  // records again
        return true;
    }
    case op_describe:
        return describe_param_int16_range(106, session_get_address(s), 0, 1) && get_short(s, nullptr);
    default:
        return true;
    }
}

bool floater_move(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("floater_move", floater_move);
        register_command(id_move, floater_move, needs_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        char buffer[text_line_max];
        uint32_t item_size = 0, to_size = 0;
        std::vector<char> item, to;
        if (!read_size(c, "item_size", &item_size) || !expect_end_of_line(c) ||
            !parse_path_lines(c, buffer, item_size, item))
            return false;
        // The text form has two halves in a fixed order: a line with item_size and its string_data
        // lines, then a floater_move2 line with to_size and its own string_data lines. Nothing is
        // written until both halves have been read, so a faulty second half leaves no partial
        // record.
        if (!expect_keyword_line(c, buffer, "floater_move2") || !read_size(c, "to_size", &to_size) ||
            !expect_end_of_line(c) || !parse_path_lines(c, buffer, to_size, to))
            return false;
        put_move(s, item.data(), item_size, to.data(), to_size);
        return true;
    }
    case op_print:
    case op_play: {
        // Both sizes are tested before a buffer is made from them. The separate limits come first,
        // since they keep the sum from wrapping, and then the sum must match the header: sizes 5
        // and 4 need a length of even_length(25) = 26.
        uint32_t sizes[2] = {};
        if (session_get_bytes(s, sizes, sizeof sizes, bo_long)) return false;
        // The sizes must account for the record exactly.
        if (sizes[0] > most_path_size || sizes[1] > most_path_size || h->length != even_length(16 + sizes[0] + sizes[1]))
            return false;
        std::vector<char> item, to;
        if (!get_raw(s, item, sizes[0]) || !get_raw(s, to, sizes[1])) return false;
        // An odd total was filled up with one byte, which has to be read as well so that the whole
        // record is used up. The sum decides, not the single sizes: 5 and 3 need no filler.
        if (((sizes[0] + sizes[1]) & 1) && session_get_bytes(s, nullptr, 1, bo_raw)) return false;
        if (op == op_print) {
            char line[80];
            std::snprintf(line, sizeof line, "floater_move item_size %ld\n", long(sizes[0]));
            write_script_text_line(line);
            print_path_lines(item);
            std::snprintf(line, sizeof line, "  floater_move2 to_size %ld\n", long(sizes[1]));
            write_script_text_line(line);
            print_path_lines(to);
            return true;
        }
        // Both paths must name nodes; the move is recorded again either way.
        cruiser* moved = resolve_path(item);
        // The second path is looked up only if the first was found, so one bad record does not
        // raise two alerts. A found item also means that there is a current document, which the
        // next test relies on when it takes the address of its node. The document's own node may
        // be the anchor but cannot itself be moved.
        cruiser* anchor = moved ? resolve_path(to) : nullptr;
        if (moved && anchor && moved != anchor && moved != &current_picture->node)
            move_floater_after(moved, anchor, anchor == &current_picture->node);
        record_floater_move(item.data(), sizes[0], to.data(), sizes[1]);
        return true;
    }
    default:
        return true;
    }
}

bool floater_list_attributes(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("floater_list_attributes", floater_list_attributes);
        register_command(id_list_attributes, floater_list_attributes, needs_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        char buffer[text_line_max];
        int16_t open = 0, visible = 0;
        uint32_t size = 0;
        std::vector<char> path;
        if (!read_short_arg(c, "open", &open, 0, 1) || !read_short_arg(c, "visible", &visible, 0, 1) ||
            !read_size(c, "item_size", &size) || !expect_end_of_line(c) || !parse_path_lines(c, buffer, size, path))
            return false;
        // The parser has held both flags to 0 or 1, so narrowing them to a byte loses nothing.
        put_list_attributes(s, uint8_t(open), uint8_t(visible), path.data(), size);
        return true;
    }
    case op_print:
    case op_play: {
        uint8_t flags[2] = {};
        uint32_t size = 0;
        if (session_get_bytes(s, flags, 2, bo_raw) || session_get_bytes(s, &size, 4, bo_long)) return false;
        // As in floater_move, the size is held to the limit and to the header before it is used to
        // make a buffer. A path of 7 bytes must come with a length of 22, one of 8 bytes with 22
        // as well.
        if (size > most_path_size || h->length != even_length(14 + size)) return false;
        std::vector<char> path;
        if (!get_raw(s, path, size)) return false;
        if ((size & 1) && session_get_bytes(s, nullptr, 1, bo_raw)) return false;
        if (op == op_print) {
            char line[120];
            std::snprintf(line, sizeof line, "floater_list_attributes open %d visible %d item_size %ld\n",
                          int(flags[0]), int(flags[1]), long(size));
            write_script_text_line(line);
            print_path_lines(path);
        }
        cruiser* item = resolve_path(path);
        if (item && item != &current_picture->node) apply_floater_list_attributes(item, flags[0], flags[1]);
        return true;
    }
    default:
        return true;
    }
}

namespace {

// A check-box setting of the floater palette: "keyword checked" or "keyword unchecked".
bool check_box_setting(int16_t op, script_session* s, void* arg, const char* keyword, uint16_t setting,
                       int16_t check_box, int16_t label, script_handler self,
                       void (*set)(int16_t, uint8_t)) {
    // `setting` is the number stored in the script, `check_box` the palette's control and `label`
    // the text used in the description. The box numbers passed in, 14 and 15, are those that
    // bind_floater_palette ties to the same two set routines, so they must be changed together.
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_setting(setting, self, 0);
        return true;
    case op_parse:
        return read_checkbox_param(s, handler_cursor(arg), setting);
    case op_print:
    case op_play: {
        uint16_t v = 0;
        if (!get_short(s, &v)) return false;
        if (op == op_print) {
            write_checkbox_text_line(keyword, v ? 1 : 0);
            return true;
        }
        set(check_box, uint8_t(v ? 1 : 0));
        // No click has changed the control during a play, so after the state is set the box itself
        // has to be brought into line with it.
        set_check_box(check_box, v ? 1 : 0, true);
        return true;
    }
    case op_describe:
        return describe_param_check16(label, session_get_address(s)) && get_short(s, nullptr);
    default:
        return true;
    }
}

}  // namespace

bool drop_with_mask(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return check_box_setting(op, s, arg, "drop_with_mask", drop_mask_setting, 15, 117, drop_with_mask,
                             set_drop_with_mask);
}

bool show_selection_marquee(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return check_box_setting(op, s, arg, "show_selection_marquee", marquee_setting, 14, 118, show_selection_marquee,
                             set_show_selection_marquee);
}
