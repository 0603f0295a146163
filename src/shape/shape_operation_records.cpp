/*
 * Turns the shape operations into script records and back, driven by one table that gives each
 * command its id, keyword, fields and play function. Text goes through parse_fields into
 * put_record, and a stored record goes through get_fields to be printed or played. An operation
 * run by the user enters through record_shape_operation and shares put_record, so recorded and
 * parsed records have the same layout. The handlers at the end are thin wrappers that pass their
 * id and their own address to handle.
 */
#include "shape/shape_operation_records.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shape/shape_operations.h"
#include "ui/current_document.h"

namespace {

// Selects both the stored size and the text conversion: whole is a 16-bit integer, fixed is 16.16,
// fraction is 2.30 and real is a 32-bit float. A new kind needs a branch in every function below
// that tests k.
enum class kind : uint8_t { whole, fixed, fraction, real };

// The name is the word read and printed before the value. The limits serve whole and real fields;
// fixed and fraction entries leave them at 0 because their parsing does not consult them.
struct field {
    const char* name;
    kind k;
    double min, max;
};

// Only the first count entries of fields are meaningful. The capacity of six is repeated by the
// local value arrays in handle and describe_fields, so a longer command means enlarging all three.
struct command {
    uint16_t id;
    const char* keyword;
    int count;
    field fields[6];
    int16_t label;  // of the first field; 0: no description
    void (*play)(const shape_record_value* v);
};

// The scale of a 2.30 number, 2 to the power 30: 1.0 is stored as 1073741824.
constexpr double fraction_one = 16384.0 * 65536.0;

void play_make_compound(const shape_record_value*) { make_compound_path_command(); }
void play_release_compound(const shape_record_value*) { release_compound_path_command(); }

void play_align_record(const shape_record_value* v) { play_align(int16_t(v[0].i), int16_t(v[1].i)); }

// The order of a command's fields is the byte order of its record, the word order of its text line
// and the index order its play function relies on. Swapping two entries therefore changes the
// meaning of existing scripts, and v[0], v[1] and so on must be changed to match.
const command commands[] = {
    {id_align, "align", 2, {{"h_just", kind::whole, 0, 3}, {"v_just", kind::whole, 0, 3}}, 0, play_align_record},
    {id_make_compound_path, "make_compound_path", 0, {}, 0, play_make_compound},
    {id_release_compound_paths, "release_compound_paths", 0, {}, 0, play_release_compound},
    {id_duplicate_shapes, "duplicate_shapes", 0, {}, 0, [](const shape_record_value*) { play_duplicate_shapes(); }},
    {id_adjust_shape_handles,
     "adjust_shape_handles",
     6,
     {{"x_apply", kind::whole, 0, 1},
      {"y_apply", kind::whole, 0, 1},
      {"x_factor", kind::fixed, 0, 0},
      {"y_factor", kind::fixed, 0, 0},
      {"anchor_x", kind::fixed, 0, 0},
      {"anchor_y", kind::fixed, 0, 0}},
     345,
     [](const shape_record_value* v) {
         scale_shapes(v[0].i != 0, v[1].i != 0, v[2].i, v[3].i, {v[4].i, v[5].i});
     }},
    {id_rotate_shapes,
     "rotate_shapes",
     6,
     {{"matrix_xx", kind::fraction, 0, 0},
      {"matrix_xy", kind::fraction, 0, 0},
      {"matrix_yx", kind::fraction, 0, 0},
      {"matrix_yy", kind::fraction, 0, 0},
      {"anchor_x", kind::fixed, 0, 0},
      {"anchor_y", kind::fixed, 0, 0}},
     345,
     [](const shape_record_value* v) { rotate_shapes_replay(v[0].i, v[1].i, v[2].i, v[3].i, {v[4].i, v[5].i}); }},
    {id_skew_shapes,
     "skew_shapes",
     6,
     {{"matrix_xx", kind::fixed, 0, 0},
      {"matrix_xy", kind::fixed, 0, 0},
      {"matrix_yx", kind::fixed, 0, 0},
      {"matrix_yy", kind::fixed, 0, 0},
      {"anchor_x", kind::fixed, 0, 0},
      {"anchor_y", kind::fixed, 0, 0}},
     345,
     [](const shape_record_value* v) { skew_shapes_replay(v[0].i, v[1].i, v[2].i, v[3].i, {v[4].i, v[5].i}); }},
    {id_average_points,
     "average_points",
     2,
     {{"x", kind::whole, 0, 1}, {"y", kind::whole, 0, 1}},
     106,
     [](const shape_record_value* v) { average_points_core(v[0].i != 0, v[1].i != 0); }},
    {id_shape_fill_color, "shape_fill_color", 0, {}, 0, [](const shape_record_value*) { play_shape_colour(false); }},
    {id_shape_stroke_color, "shape_stroke_color", 0, {}, 0,
     [](const shape_record_value*) { play_shape_colour(true); }},
    {id_blend,
     "blend",
     6,
     {{"perspective", kind::real, 0.01, 100.0},
      {"count", kind::whole, 1, 100},
      {"ramp_kind", kind::whole, 1, 4},
      {"color_space", kind::whole, 1, 3},
      {"arc_length", kind::whole, 0, 1},
      {"align_starts", kind::whole, 0, 1}},
     352,
     play_blend_record},
};

// Null for an id outside the table; both callers then do nothing with the record.
const command* command_of(uint16_t id) {
    for (const command& c : commands)
        if (c.id == id) return &c;
    return nullptr;
}

uint16_t field_bytes(const field& f) { return f.k == kind::whole ? 2 : 4; }

// The header plus the packed fields. Blend adds 4 bytes for its float and 5 times 2 for its whole
// numbers, 14 in all; rotate_shapes adds 6 times 4, or 24.
uint32_t record_length(const command& c) {
    uint32_t n = script_header_size;
    for (int i = 0; i < c.count; ++i) n += field_bytes(c.fields[i]);
    return n;
}

// One field in its stored form, to a script or (s null) to every recording script.
void put_field(script_session* s, const field& f, const shape_record_value& v) {
    // The narrowed copy gives the two-byte write its own int16_t to point at; taking two bytes
    // from the 32-bit v.i would depend on the machine's byte order.
    const int16_t whole = int16_t(v.i);
    const void* data = f.k == kind::whole ? static_cast<const void*>(&whole)
                       : f.k == kind::real ? static_cast<const void*>(&v.f)
                                           : static_cast<const void*>(&v.i);
    const int16_t type = f.k == kind::whole ? bo_short : f.k == kind::real ? bo_float : bo_fixed;
    if (s)
        session_put_bytes(s, data, field_bytes(f), type);
    else
        record_bytes(data, field_bytes(f), type);
}

// The length goes out in the header before any field, so record_length and put_field must agree on
// sizes; both take them from field_bytes.
void put_record(script_session* s, const command& c, const shape_record_value* v) {
    if (s)
        emit_header(s, c.id, 0, record_length(c));
    else
        record_header(c.id, 0, record_length(c));
    for (int i = 0; i < c.count; ++i) put_field(s, c.fields[i], v[i]);
}

// The reverse of put_record's field loop, with the header already behind the session's position. A
// non-zero result from session_get_bytes means failure, and v may then be partly filled, so
// callers must drop it.
bool get_fields(script_session* s, const command& c, shape_record_value* v) {
    for (int i = 0; i < c.count; ++i) {
        const field& f = c.fields[i];
        if (f.k == kind::whole) {
            // Reading into an int16_t first lets the assignment sign-extend, so a stored -1
            // arrives in v[i].i as -1 and not 65535.
            int16_t w = 0;
            if (session_get_bytes(s, &w, 2, bo_short)) return false;
            v[i].i = w;
        } else if (f.k == kind::real) {
            if (session_get_bytes(s, &v[i].f, 4, bo_float)) return false;
        } else if (session_get_bytes(s, &v[i].i, 4, bo_fixed)) {
            return false;
        }
    }
    return true;
}

// Every field is required and must come in table order, since each read continues from where the
// previous one left the cursor.
bool parse_fields(char** cursor, const command& c, shape_record_value* v) {
    for (int i = 0; i < c.count; ++i) {
        const field& f = c.fields[i];
        switch (f.k) {
        case kind::whole: {
            int16_t w = 0;
            if (!read_short_arg(cursor, f.name, &w, int32_t(f.min), int32_t(f.max))) return false;
            v[i].i = w;
            break;
        }
        case kind::fixed:
            if (!read_fixed_arg(cursor, f.name, &v[i].i, 1, 0)) return false;
            break;
        case kind::fraction: {
            // Read as a double because the 2.30 form keeps 14 more fraction bits than a 16.16
            // value could carry.
            double d = 0;
            if (!read_double_arg(cursor, f.name, &d, -2.0, 2.0)) return false;
            v[i].i = int32_t(std::trunc(d * fraction_one + 0.5));
            break;
        }
        case kind::real: {
            double d = 0;
            if (!read_double_arg(cursor, f.name, &d, f.min, f.max)) return false;
            v[i].f = float(d);
            break;
        }
        }
    }
    // Text left over after the last field makes the whole line fail.
    return expect_end_of_line(cursor);
}

// Writes the keyword and then name and value pairs, the form parse_fields reads. A 16.16 value of
// 0x18000 is divided by 65536 and prints as 1.50000; fractions are divided by 16384 as well.
std::string print_fields(const command& c, const shape_record_value* v) {
    std::string line = c.keyword;
    for (int i = 0; i < c.count; ++i) {
        const field& f = c.fields[i];
        char part[80];
        switch (f.k) {
        case kind::whole:
            std::snprintf(part, sizeof part, " %s %d", f.name, int(v[i].i));
            break;
        case kind::fixed:
            std::snprintf(part, sizeof part, " %s %8.5f", f.name, v[i].i / 65536.0);
            break;
        case kind::fraction:
            std::snprintf(part, sizeof part, " %s %8.5f", f.name, v[i].i / 65536.0 / 16384.0);
            break;
        case kind::real:
            std::snprintf(part, sizeof part, " %s %8.5f", f.name, double(v[i].f));
            break;
        }
        line += part;
    }
    line += '\n';
    return line;
}

// Describes each field by the address of its bytes inside the record, so the address is taken
// before anything is read and advances by the stored size of each field.
bool describe_fields(script_session* s, const command& c) {
    const uint32_t address = session_get_address(s);
    uint32_t at = address;
    for (int i = 0; i < c.count; ++i) {
        const field& f = c.fields[i];
        // Blend numbers its labels straight on, 352 to 357, and average_points uses 106 and 107.
        // The six-field transforms use 345 to 348 for the first four fields and 348 again for both
        // anchor fields.
        const int16_t label = int16_t(c.label + (c.id == id_blend ? i : c.label == 106 ? (i < 2 ? i : 0) : (i < 4 ? i : 3)));
        bool ok = true;
        if (f.k == kind::whole)
            ok = describe_param_int16_range(label, at, uint16_t(f.min), uint16_t(f.max));
        else if (f.k == kind::real)
            ok = describe_param_float_range(label, at, 0, f.min, f.max);
        else
            ok = describe_param_fixed_range(label, at, 0, 0x10000, 0);
        if (!ok) return false;
        at += field_bytes(f);
    }
    // The values are not used; the read moves the session past the fields just described.
    shape_record_value v[6];
    return get_fields(s, c, v);
}

// The common body of all handlers. Registration ties both the keyword and the id to the same
// handler, so text lines and stored records arrive here alike.
bool handle(uint16_t id, int16_t op, script_session* s, void* arg, script_handler self) {
    const command* c = command_of(id);
    if (!c) return false;
    shape_record_value v[6];
    switch (op) {
    case op_register:
        register_keyword(c->keyword, self);
        register_command(c->id, self, 2);
        return true;
    case op_parse:
        // The record is written only after the complete line has parsed, so a bad line leaves no
        // partial record in the script.
        if (!parse_fields(handler_cursor(arg), *c, v)) return false;
        put_record(s, *c, v);
        return true;
    case op_print:
        if (!get_fields(s, *c, v)) return false;
        write_script_text_line(print_fields(*c, v).c_str());
        return true;
    case op_play:
        // The fields are read even when no picture is open, which keeps the session at the next
        // record; only the play call depends on current_picture.
        if (!get_fields(s, *c, v)) return false;
        if (current_picture) c->play(v);
        return true;
    case op_describe:
        // Commands without fields, and align with its label of 0, succeed here without a
        // description.
        if (c->count == 0 || c->label == 0) return true;
        return describe_fields(s, *c);
    default:
        return true;
    }
}

}  // namespace

// The null session sends the record to the recording scripts. An id outside the table is ignored,
// and values may be null for a command with no fields because the field loop never runs.
void record_shape_operation(uint16_t id, const shape_record_value* values) {
    if (const command* c = command_of(id)) put_record(nullptr, *c, values);
}

// The generated function names itself as the last argument, which is how op_register learns the
// handler to register. Each id used below needs an entry in commands, or its handler returns false
// for every op.
#define SHAPE_HANDLER(name, id)                                                                  \
    bool name(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {        \
        return handle(id, op, s, arg, name);                                                     \
    }
SHAPE_HANDLER(align, id_align)
SHAPE_HANDLER(make_compound_path, id_make_compound_path)
SHAPE_HANDLER(release_compound_paths, id_release_compound_paths)
SHAPE_HANDLER(duplicate_shapes, id_duplicate_shapes)
SHAPE_HANDLER(adjust_shape_handles, id_adjust_shape_handles)
SHAPE_HANDLER(rotate_shapes, id_rotate_shapes)
SHAPE_HANDLER(skew_shapes, id_skew_shapes)
SHAPE_HANDLER(average_points, id_average_points)
SHAPE_HANDLER(shape_fill_color, id_shape_fill_color)
SHAPE_HANDLER(shape_stroke_color, id_shape_stroke_color)
SHAPE_HANDLER(blend, id_blend)
#undef SHAPE_HANDLER
