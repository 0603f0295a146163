/*
 * Moves shape attributes between four places: shape nodes, one shared working set, the prototype
 * shape with its settings, and script records or text. Reading shapes fills the working set;
 * applying, storing defaults and recording take their values from it, so it must hold the wanted
 * values first. The two command handlers turn script text into records, and print, describe or
 * play those records. Playing goes through the same working set as the other routes and then
 * records the command again. The order of the attribute enum ties together the name table, the
 * record layout and the loops.
 */
#include "shape/shape_attributes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "picture/tiles/undo_shape_saves.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shape/shape_defaults.h"
#include "shape/shape_node.h"
#include "shape/shape_records.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Shared state for this whole code, and working_attributes hands out a reference to it. Playing a
// script command overwrites it as well, so its contents last only until the next read, reset, load
// or play.
working_attribute_set working;

// The dialog's 1.0 is stored as 0xFFFF; scripts carry opacities as 16.16 fractions.
Fixed opacity_to_fixed(uint16_t v) { return v == 0xFFFF ? 65536 : Fixed(v); }
// Counterpart of opacity_to_fixed: 65536 (1.0) comes back as 0xFFFF, 32768 (0.5) passes unchanged,
// and a negative value becomes 0 instead of wrapping to a large opacity.
uint16_t opacity_from_fixed(Fixed v) { return v >= 0xFFFF ? 0xFFFF : v <= 0 ? 0 : uint16_t(v); }
// Adding half before the shift rounds halves up: 1.5 is 0x18000, plus 0x8000 gives 0x20000, which
// stores 2.
uint16_t round_flatness(Fixed v) { return uint16_t((uint32_t(v) + 0x8000) >> 16); }

// Calls f on the shape itself, or on each shape at any depth of a group; other item types are
// passed over. The child list is circular with the group's own head as its end, and a null next
// means there is nothing to walk. The link is read after f returns, so f must not unlink or free
// the item. The cast relies on the list node sitting at the start of the item.
template <typename F>
void for_each_leaf(cruiser* item, F&& f) {
    if (item->type == cruiser_group) {
        if (!item->children.next) return;
        for (list_node* n = item->children.next; n != &item->children; n = n->next)
            for_each_leaf(reinterpret_cast<cruiser*>(n), f);
    } else if (item->type == cruiser_shape) {
        f(as_shape(item));
    }
}

// Gathers the selected items first and calls f afterwards, so f runs outside the list walk. A
// selected group counts as one item and its children are not listed separately, which keeps f from
// reaching a shape twice. An unselected group is searched only while it is open, so a selected
// child in a closed one is not found.
template <typename F>
void for_each_selected_item(F&& f) {
    picture* p = current_picture;
    if (!p || !p->node.children.next) return;
    std::vector<cruiser*> items;
    struct walk {
        static void run(list_node* head, std::vector<cruiser*>& out) {
            for (list_node* n = head->next; n != head; n = n->next) {
                cruiser* c = reinterpret_cast<cruiser*>(n);
                if (c->selected) out.push_back(c);
                else if (c->type == cruiser_group && c->open && c->children.next) run(&c->children, out);
            }
        }
    };
    walk::run(&p->node.children, items);
    for (cruiser* c : items) f(c);
}

// Field widths in the records: flags as i16, colours u32, the rest 16.16.
enum class field { flag, colour, fixed, name };
// Decides the width of each attribute in a record, and the put, get, record, length and describe
// functions all branch on it. Moving an attribute to another kind changes the record layout, and
// with it the fixed length of 46 used for set_def_shape_attr.
field kind_of(int i) {
    switch (i) {
    case attr_stroke:
    case attr_cap:
    case attr_join:
    case attr_fill:
    case attr_even_odd: return field::flag;
    case attr_stroke_colour:
    case attr_fill_colour: return field::colour;
    case attr_name: return field::name;
    default: return field::fixed;
    }
}

// One attribute's value in record form.
int32_t value_of(int i) {
    // Flags and colours come out as plain integers, and opacities are widened so that full opacity
    // is exactly 65536. The name has no integer form and yields 0, so callers treat attr_name
    // separately.
    const working_attribute_set& w = working;
    switch (i) {
    case attr_stroke: return w.stroke;
    case attr_stroke_colour: return int32_t(w.stroke_colour);
    case attr_stroke_width: return w.stroke_width;
    case attr_stroke_opacity: return opacity_to_fixed(w.stroke_opacity);
    case attr_cap: return w.cap;
    case attr_join: return w.join;
    case attr_miter_limit: return w.miter_limit;
    case attr_fill: return w.fill;
    case attr_fill_colour: return int32_t(w.fill_colour);
    case attr_fill_opacity: return opacity_to_fixed(w.fill_opacity);
    case attr_even_odd: return w.even_odd;
    case attr_flatness: return w.flatness;
    default: return 0;
    }
}

// Inverse of value_of, used when a record is played. Any nonzero flag becomes 1, colours lose
// their top byte, and opacities are clamped. The uniform flags are left alone, and attr_name falls
// through to the default and changes nothing.
void set_value(int i, int32_t v) {
    working_attribute_set& w = working;
    switch (i) {
    case attr_stroke: w.stroke = v != 0; break;
    case attr_stroke_colour: w.stroke_colour = uint32_t(v) & 0xFFFFFF; break;
    case attr_stroke_width: w.stroke_width = v; break;
    case attr_stroke_opacity: w.stroke_opacity = opacity_from_fixed(v); break;
    case attr_cap: w.cap = uint16_t(v); break;
    case attr_join: w.join = uint16_t(v); break;
    case attr_miter_limit: w.miter_limit = v; break;
    case attr_fill: w.fill = v != 0; break;
    case attr_fill_colour: w.fill_colour = uint32_t(v) & 0xFFFFFF; break;
    case attr_fill_opacity: w.fill_opacity = opacity_from_fixed(v); break;
    case attr_even_odd: w.even_odd = v != 0; break;
    case attr_flatness: w.flatness = v; break;
    default: break;
    }
}

// Labels follow the enum order, so attr_flatness (11) gets 358 + 11 = 369. Inserting an attribute
// in the middle would shift the labels after it.
constexpr int16_t first_attribute_label = 358;

// The limits are in the units of the script text, so a stroke width of 50 means 50.0, not 50 in
// 16.16 form. They are checked while parsing; the flag limits are also shown in the script list.
// Colours ignore them, since each component has its own range of 0 to 255.
struct text_names {
    const char* set;  // keyword in set_shape_attr
    const char* def;  // keyword in set_def_shape_attr
    double lo, hi;
};
// Indexed by shape_attribute, so the rows must stay in enum order.
const text_names names[attr_count] = {
    {"stroke", "stroke", 0, 1},           {"stroke_color", "s_color", 0, 0},
    {"stroke_width", "s_width", 0, 50},   {"stroke_opacity", "s_opacity", 0, 1},
    {"cap", "cap", 0, 2},                 {"join", "join", 0, 2},
    {"miter_limit", "m_limit", 0, 50},    {"fill", "fill", 0, 1},
    {"fill_color", "f_color", 0, 0},      {"fill_opacity", "f_opacity", 0, 1},
    {"even_odd_fill", "eo_fill", 0, 1},   {"flatness", "flatness", 0, 100},
    {"shape_name", "", 0, 0},
};

// Reads one attribute's fields after its keyword.
bool parse_value(char** c, int i, int32_t* out) {
    // Returns false for attr_name as well as for bad input; the caller has to read a name itself.
    // The value comes out in the same integer form that value_of gives, ready for put_value.
    switch (kind_of(i)) {
    case field::flag: {
        int16_t v;
        if (!read_short_arg(c, nullptr, &v, int32_t(names[i].lo), int32_t(names[i].hi))) return false;
        *out = v;
        return true;
    }
    // The components are packed with red highest: red 255 green 128 blue 0 becomes 0xFF8000.
    case field::colour: {
        int16_t r, g, b;
        if (!read_short_arg(c, "red", &r, 0, 255) || !read_short_arg(c, "green", &g, 0, 255) ||
            !read_short_arg(c, "blue", &b, 0, 255))
            return false;
        *out = int32_t(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        return true;
    }
    case field::fixed:
        return read_fixed_arg(c, nullptr, out, names[i].lo, names[i].hi);
    default:
        return false;
    }
}

// Gives the text after the keyword, in a form parse_value reads: colours as three named
// components, the rest as one number. A stored 32768 prints as 0.500 for an opacity. The def
// argument matters for flatness alone, which prints without decimals in the defaults command, so
// 2.25 shows as 2 there but as 2.2 or 2.3 elsewhere, depending on rounding.
std::string print_value(int i, int32_t v, bool def) {
    char text[96];
    switch (kind_of(i)) {
    case field::flag: std::snprintf(text, sizeof text, "%d", v); break;
    case field::colour:
        std::snprintf(text, sizeof text, "red %d green %d blue %d", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        break;
    default: {
        const double d = v / 65536.0;
        const char* fmt = (i == attr_stroke_opacity || i == attr_fill_opacity) ? "%5.3f"
                          : (def && i == attr_flatness)                       ? "%3.0f"
                                                                              : "%4.1f";
        std::snprintf(text, sizeof text, fmt, d);
    }
    }
    return text;
}

// Writes one value into the session in the width get_value will read back. The last argument names
// the element type, so a flag has to go through a real 16-bit variable and not the low half of v.
// Names are not handled here and would be written as a fixed number.
void put_value(script_session* s, int i, int32_t v) {
    if (kind_of(i) == field::flag) {
        const int16_t x = int16_t(v);
        session_put_bytes(s, &x, 2, bo_short);
    } else {
        session_put_bytes(s, &v, 4, kind_of(i) == field::colour ? bo_long : bo_fixed);
    }
}

// The session call returns nonzero on failure, so the result is turned round here: true means the
// value was read.
bool get_value(script_session* s, int i, int32_t* v) {
    if (kind_of(i) == field::flag) {
        int16_t x = 0;
        if (session_get_bytes(s, &x, 2, bo_short)) return false;
        *v = x;
        return true;
    }
    return session_get_bytes(s, v, 4, kind_of(i) == field::colour ? bo_long : bo_fixed) == 0;
}

// Size of one stored value, used to work out the record length before anything is written. It must
// agree with the bytes written afterwards; for a name that is the length byte plus the characters,
// padded to an even count. The name argument is used for attr_name only.
uint32_t value_bytes(int i, const unsigned char* name) {
    switch (kind_of(i)) {
    case field::flag: return 2;
    case field::name: return padded_pstring_size(name);
    default: return 4;
    }
}

// The script list's field of one attribute value at `address` (labels 358 to 370, one for
// each attribute); `bytes` is the stored size of a name.
bool describe_value(int i, uint32_t address, uint32_t bytes) {
    // The address must be the position before the value was read, because that is where the field
    // starts.
    const int16_t label = int16_t(first_attribute_label + i);
    switch (kind_of(i)) {
    case field::flag: return describe_param_int16_range(label, address, uint16_t(names[i].lo), uint16_t(names[i].hi));
    case field::colour: return describe_param_color(label, address);
    case field::name: return describe_param_string(label, address, bytes);
    default: return describe_param_fixed_range(label, address, 0, 0x10000, 0);
    }
}

// Same layout as put_value, but sent to the recorder and taken from the working set, so the value
// must be in the set before this is called.
void record_value(int i) {
    const int32_t v = value_of(i);
    if (kind_of(i) == field::flag) {
        const int16_t x = int16_t(v);
        record_bytes(&x, 2, bo_short);
    } else {
        record_bytes(&v, 4, kind_of(i) == field::colour ? bo_long : bo_fixed);
    }
}

// Stores at most 31 characters after a length byte and rounds the total up to an even size. A name
// of 4 takes 5 bytes and is written as 6, the last one a zero from the cleared block; a name of 31
// takes exactly 32.
void record_name(const unsigned char* name) {
    uint8_t block[34] = {};
    const uint8_t n = name[0] > 31 ? 31 : name[0];
    block[0] = n;
    std::memcpy(block + 1, name + 1, n);
    record_bytes(block, uint16_t((n + 2) & ~1), bo_raw);
}

// Changes the one field and nothing else. Bounds and redraw are left to apply_attribute, so
// calling this alone would leave both out of date.
void apply_to_shape(shape_node* s, shape_attribute which) {
    const working_attribute_set& w = working;
    switch (which) {
    case attr_stroke: s->shape_flags = w.stroke ? s->shape_flags | shape_stroked : s->shape_flags & ~uint32_t(shape_stroked); break;
    case attr_stroke_colour: s->stroke_colour = w.stroke_colour; break;
    case attr_stroke_width: s->stroke_width = w.stroke_width; break;
    case attr_stroke_opacity: s->stroke_opacity = w.stroke_opacity; break;
    // Cap and join share one byte, cap in the low four bits and join in the high four, and each
    // case keeps the other half. Cap 1 with join 2 is 0x21.
    case attr_cap: s->cap_join = uint8_t((s->cap_join & 0xF0) | (w.cap & 0xF)); break;
    case attr_join: s->cap_join = uint8_t((s->cap_join & 0x0F) | ((w.join & 0xF) << 4)); break;
    case attr_miter_limit: s->miter_limit = w.miter_limit; break;
    case attr_fill: s->shape_flags = w.fill ? s->shape_flags | shape_filled : s->shape_flags & ~uint32_t(shape_filled); break;
    case attr_fill_colour: s->fill_colour = w.fill_colour; break;
    case attr_fill_opacity: s->fill_opacity = w.fill_opacity; break;
    case attr_even_odd:
        s->shape_flags = w.even_odd ? s->shape_flags | shape_compound : s->shape_flags & ~uint32_t(shape_compound);
        break;
    case attr_flatness: s->flatness = round_flatness(w.flatness); break;
    // Copies the whole 33-byte buffer, length byte and tail included, so nothing of a longer old
    // name remains in that range.
    case attr_name: std::memcpy(s->node.name, w.name, 33); break;
    default: break;
    }
}

}  // namespace

working_attribute_set& working_attributes() { return working; }
void reset_shape_attributes() { working = working_attribute_set{}; }

// Call reset_shape_attributes before the first item of a new selection; first_shape then makes the
// next leaf the reference. The set keeps that first shape's values throughout, and later shapes
// can only clear uniform flags. With stroke widths 3, 3 and 5 the set ends with width 3 and its
// uniform flag false.
void read_shape_attributes(cruiser* item) {
    for_each_leaf(item, [](shape_node* s) {
        working_attribute_set v;
        v.stroke = (s->shape_flags & shape_stroked) != 0;
        v.stroke_colour = s->stroke_colour;
        v.stroke_width = s->stroke_width;
        v.stroke_opacity = s->stroke_opacity;
        v.cap = s->cap_join & 0xF;
        v.join = s->cap_join >> 4;
        v.miter_limit = s->miter_limit;
        v.fill = (s->shape_flags & shape_filled) != 0;
        v.fill_colour = s->fill_colour;
        v.fill_opacity = s->fill_opacity;
        v.even_odd = (s->shape_flags & shape_compound) != 0;
        v.flatness = Fixed(s->flatness) << 16;
        std::memcpy(v.name, s->node.name, 33);
        working_attribute_set& w = working;
        // Taken once after a reset. A group as the first item supplies its first leaf here, and
        // its other leaves are compared below.
        if (w.first_shape) {
            const bool first = false;
            v.first_shape = first;
            for (bool& u : v.uniform) u = true;
            w = v;
            return;
        }
        // value_of reads only the shared set, so the reference values are captured now, the new
        // shape is placed in the set for the comparison, and the saved set is put back at the end.
        const int32_t was[attr_count - 1] = {value_of(0), value_of(1), value_of(2), value_of(3), value_of(4), value_of(5),
                                             value_of(6), value_of(7), value_of(8), value_of(9), value_of(10), value_of(11)};
        working_attribute_set saved = w;
        w = v;
        for (int i = 0; i < attr_count - 1; ++i)
            if (value_of(i) != was[i]) saved.uniform[i] = false;
        // The length byte is part of the comparison, so names of different lengths differ at the
        // first byte, and bytes beyond the reference name are not looked at.
        if (std::memcmp(v.name, saved.name, size_t(saved.name[0]) + 1) != 0) saved.uniform[attr_name] = false;
        w = saved;
    });
}

// Takes the value from the working set, so set it there first. No undo is saved here; a caller
// that wants the change to be undoable must save the shapes beforehand.
void apply_attribute(cruiser* item, shape_attribute which) {
    for_each_leaf(item, [which](shape_node* s) {
        // The area is marked before and after the change, because the bounds may differ. With a
        // stroke made thinner, the new bounds alone could leave the outer edge of the old one on
        // screen.
        if (current_picture) invalidate_image_rect(current_picture, &s->node.bounds);
        apply_to_shape(s, which);
        compute_shape_bounds(s);
        if (current_picture) invalidate_image_rect(current_picture, &s->node.bounds);
    });
}

// Meant for filling the set without reading any shape. The name is copied too, but its uniform
// flag stays as it was. first_shape is not cleared, so if it is still true a following
// read_shape_attributes replaces these values outright.
void load_default_attributes_into_working_set() {
    const shape_node& p = prototype_shape();
    working_attribute_set& w = working;
    w.stroke_opacity = p.stroke_opacity;
    w.fill_opacity = p.fill_opacity;
    w.stroke_width = p.stroke_width;
    w.miter_limit = p.miter_limit;
    // The prototype holds whole numbers, so 3 becomes 0x30000 here; round_flatness undoes this
    // when storing.
    w.flatness = Fixed(p.flatness) << 16;
    w.stroke_colour = p.stroke_colour;
    w.fill_colour = p.fill_colour;
    w.fill = (p.shape_flags & shape_filled) != 0;
    w.stroke = (p.shape_flags & shape_stroked) != 0;
    std::memcpy(w.name, p.node.name, 33);
    // Cap, join and even-odd are marked uniform as well, although their values are whatever the
    // set already held.
    for (int i = 0; i < attr_name; ++i) w.uniform[i] = true;
}

// Writes each value twice, to the prototype and to the settings, so a new attribute has to be
// added to both halves. The name is not stored. Saving comes last so that the preferences get the
// finished settings.
void store_default_shape_attributes() {
    const working_attribute_set& w = working;
    shape_node& p = prototype_shape();
    uint32_t flags = 0;
    if (w.fill) flags |= shape_filled;
    if (w.stroke) flags |= shape_stroked;
    if (w.even_odd) flags |= shape_compound;
    // Replaces bits 1 to 3 and keeps the prototype's other flag bits.
    p.shape_flags = (p.shape_flags & ~uint32_t(0xE)) | flags;
    p.fill_colour = w.fill_colour;
    p.stroke_colour = w.stroke_colour;
    p.fill_opacity = w.fill_opacity;
    p.stroke_opacity = w.stroke_opacity;
    p.cap_join = uint8_t((w.cap & 0xF) | ((w.join & 0xF) << 4));
    p.miter_limit = w.miter_limit;
    p.stroke_width = w.stroke_width;
    p.flatness = round_flatness(w.flatness);
    shape_settings& s = current_shape_settings();
    s.default_flags = flags;
    s.fill_colour = w.fill_colour;
    s.stroke_colour = w.stroke_colour;
    // The settings use a 32-bit opacity in which full is 0xFFFFFFFF. Only full opacity is
    // converted; 0x8000 is stored as 0x8000, not scaled up.
    s.fill_opacity = w.fill_opacity == 0xFFFF ? 0xFFFFFFFF : w.fill_opacity;
    s.stroke_opacity = w.stroke_opacity == 0xFFFF ? 0xFFFFFFFF : w.stroke_opacity;
    s.miter_limit = w.miter_limit;
    s.stroke_width = w.stroke_width;
    // Uses the prototype's value, already rounded above, so the two defaults agree; this line must
    // stay after that assignment.
    s.flatness = p.flatness;
    s.cap = w.cap;
    s.join = w.join;
    save_shape_defaults();
}

// The length covers 8 bytes of header, 26 for the thirteen 16-bit flags, and the values present.
// With just stroke and fill colour it is 34 + 2 + 4 = 40. The flags come first because a reader
// needs them to know which values follow, in enum order.
void record_set_shape_attr(const bool present[attr_count]) {
    uint32_t length = 8 + 26;
    for (int i = 0; i < attr_count; ++i)
        if (present[i]) length += value_bytes(i, working.name);
    record_header(id_set_shape_attr, 0, length);
    int16_t flags[attr_count];
    for (int i = 0; i < attr_count; ++i) flags[i] = present[i] ? 1 : 0;
    record_bytes(flags, sizeof flags, bo_short);
    for (int i = 0; i < attr_count; ++i) {
        if (!present[i]) continue;
        if (i == attr_name) record_name(working.name);
        else record_value(i);
    }
}

void record_set_def_shape_attr() {
    // 46 is 8 for the header, 10 for five flags, 8 for two colours and 20 for five fixed values.
    // There are no presence flags, since the twelve values are always written.
    record_header(id_set_def_shape_attr, 0, 46);
    for (int i = 0; i < attr_name; ++i) record_value(i);
}

// One function serves each operation on the command: registering it, turning text into a record,
// and printing, describing or playing a record. The last three share one reading pass. An
// operation not listed here succeeds without doing anything.
bool set_shape_attr(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("set_shape_attr", set_shape_attr);
        register_command(id_set_shape_attr, set_shape_attr, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t flags[attr_count];
        if (!expect_keyword(c, "recordlist")) return false;
        // These thirteen numbers decide which attribute lines must follow, in enum order. A line
        // for an attribute flagged 0, or one out of order, makes the parse fail.
        for (int16_t& f : flags)
            if (!read_short_arg(c, nullptr, &f, 0, 1)) return false;
        if (!expect_end_of_line(c)) return false;
        // The values are held back until the closing keyword has been read. The header needs the
        // total length first, and bad text then leaves no partial record in the session.
        int32_t values[attr_count] = {};
        unsigned char name[256] = {};
        char line[256];
        uint32_t length = 8 + 26;
        for (int i = 0; i < attr_count; ++i) {
            if (!flags[i]) continue;
            if (!expect_keyword_line(c, line, names[i].set)) return false;
            if (i == attr_name) {
                if (!read_string_arg(c, name)) return false;
                // Clamped before the length is added up, so the header and the block written below
                // count the same characters.
                if (name[0] > 31) name[0] = 31;
            } else if (!parse_value(c, i, &values[i])) {
                return false;
            }
            if (!expect_end_of_line(c)) return false;
            length += value_bytes(i, name);
        }
        if (!expect_keyword_line(c, line, "end_shape_attributes") || !expect_end_of_line(c)) return false;
        emit_header(s, id_set_shape_attr, 0, length);
        session_put_bytes(s, flags, sizeof flags, bo_short);
        for (int i = 0; i < attr_count; ++i) {
            if (!flags[i]) continue;
            if (i == attr_name) {
                // Same layout as record_name: length byte, characters, and a zero where needed to
                // make the size even.
                uint8_t block[34] = {};
                block[0] = name[0];
                std::memcpy(block + 1, name + 1, name[0]);
                session_put_bytes(s, block, uint16_t((name[0] + 2) & ~1), bo_raw);
            } else {
                put_value(s, i, values[i]);
            }
        }
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // Values must be read in the order they were written, even for describing, since each read
        // moves the session on to the next field.
        int16_t flags[attr_count];
        if (session_get_bytes(s, flags, sizeof flags, bo_short)) return false;
        int32_t values[attr_count] = {};
        unsigned char name[256] = {};
        for (int i = 0; i < attr_count; ++i) {
            if (!flags[i]) continue;
            // Taken before the read; the difference afterwards is the stored size, padding
            // included, which describe_value needs for a name.
            const uint32_t address = session_get_address(s);
            if (i == attr_name) {
                if (session_get_pstring(s, name)) return false;
                if (name[0] > 31) name[0] = 31;
            } else if (!get_value(s, i, &values[i])) {
                return false;
            }
            // Each value present is a field of its own in the script list.
            if (op == op_describe && !describe_value(i, address, session_get_address(s) - address)) return false;
        }
        if (op == op_describe) return true;
        // Printing gives back the text that the parse case accepts: the flag list, one line for
        // each attribute present, then the closing keyword.
        if (op == op_print) {
            char text[320];
            int n = std::snprintf(text, sizeof text, "set_shape_attr recordlist");
            for (int i = 0; i < attr_count; ++i) n += std::snprintf(text + n, sizeof text - size_t(n), " %d", flags[i]);
            std::snprintf(text + n, sizeof text - size_t(n), "\n");
            write_script_text_line(text);
            for (int i = 0; i < attr_count; ++i) {
                if (!flags[i]) continue;
                // The name carries its length in the first byte, so the precision limits the
                // output to that many characters.
                if (i == attr_name)
                    std::snprintf(text, sizeof text, "%s \"%.*s\"\n", names[i].set, int(name[0]),
                                  reinterpret_cast<const char*>(name + 1));
                else
                    std::snprintf(text, sizeof text, "%s %s\n", names[i].set, print_value(i, values[i], false).c_str());
                write_script_text_line(text);
            }
            write_script_text_line("end_shape_attributes\n");
            return true;
        }
        // Playing puts the values into the working set first, because both apply_attribute and the
        // recording below read them from there. Attributes not present keep their working values
        // and are not applied.
        bool present[attr_count];
        for (int i = 0; i < attr_count; ++i) {
            present[i] = flags[i] != 0;
            if (!present[i]) continue;
            if (i == attr_name) std::memcpy(working.name, name, 33);
            else set_value(i, values[i]);
        }
        // One undo step holding every target shape's attributes as they were.
        const bool saved = current_picture && begin_undo(current_picture, 35, id_set_shape_attr);
        for_each_selected_item([&](cruiser* item) {
            // Every leaf of the item must be saved before the first attribute is applied; saving
            // inside the loop below would capture shapes that were already partly changed.
            if (saved) for_each_leaf(item, [](shape_node* shape) { undo_save_object_attributes(&shape->node); });
            for (int i = 0; i < attr_count; ++i)
                if (present[i]) apply_attribute(item, shape_attribute(i));
        });
        if (current_picture) current_picture->modified = 1;
        // Records the played command from the working set, even if nothing was selected.
        record_set_shape_attr(present);
        return true;
    }
    default:
        return true;
    }
}

// Works like set_shape_attr but with the twelve attributes before attr_name, all of them required,
// so the record has no flags and a fixed length. Playing changes the defaults and touches no
// selected shape.
bool set_def_shape_attr(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    // The five lines and which attributes each holds.
    static const char* const line_keywords[4] = {"set_def_shape_attr", "set_def_shape_attr2", "set_def_shape_attr3",
                                                 "set_def_shape_attr4"};
    static const int line_of[attr_name] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 3, 3, 3};
    switch (op) {
    case op_register:
        register_keyword("set_def_shape_attr", set_def_shape_attr);
        register_command(id_set_def_shape_attr, set_def_shape_attr, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        char line[256];
        int32_t values[attr_name] = {};
        int current = 0;
        for (int i = 0; i < attr_name; ++i) {
            if (line_of[i] != current) {
                if (!expect_end_of_line(c) || !expect_keyword_line(c, line, line_keywords[line_of[i]])) return false;
                current = line_of[i];
            }
            if (!expect_keyword(c, names[i].def) || !parse_value(c, i, &values[i])) return false;
        }
        if (!expect_end_of_line(c) || !expect_keyword_line(c, line, "end_def_shape_attr") || !expect_end_of_line(c))
            return false;
        // Sent only after the closing keyword has been accepted, so failed text leaves no record.
        // The length must match the twelve values written next.
        emit_header(s, id_set_def_shape_attr, 0, 46);
        for (int i = 0; i < attr_name; ++i) put_value(s, i, values[i]);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        int32_t values[attr_name] = {};
        for (int i = 0; i < attr_name; ++i) {
            const uint32_t address = session_get_address(s);
            if (!get_value(s, i, &values[i])) return false;
            // The size of 0 is unused, as it matters for names only and this command has none.
            if (op == op_describe && !describe_value(i, address, 0)) return false;
        }
        if (op == op_describe) return true;
        if (op == op_print) {
            char text[320];
            int n = std::snprintf(text, sizeof text, "%s", line_keywords[0]);
            int current = 0;
            for (int i = 0; i < attr_name; ++i) {
                // Writes out the finished line and restarts the buffer with the next keyword,
                // resetting n so that later pieces are appended after it.
                if (line_of[i] != current) {
                    std::snprintf(text + n, sizeof text - size_t(n), "\n");
                    write_script_text_line(text);
                    current = line_of[i];
                    n = std::snprintf(text, sizeof text, "%s", line_keywords[current]);
                }
                n += std::snprintf(text + n, sizeof text - size_t(n), " %s %s", names[i].def,
                                   print_value(i, values[i], true).c_str());
            }
            std::snprintf(text + n, sizeof text - size_t(n), "\n");
            write_script_text_line(text);
            write_script_text_line("end_def_shape_attr\n");
            return true;
        }
        // The order matters: the working set is filled first, and storing and recording both read
        // from it. There is no undo step for this command.
        for (int i = 0; i < attr_name; ++i) set_value(i, values[i]);
        store_default_shape_attributes();
        record_set_def_shape_attr();
        return true;
    }
    default:
        return true;
    }
}
