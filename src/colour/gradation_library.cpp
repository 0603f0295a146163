/*
 * Stores and loads named gradations in the library file, shows the current gradation on its
 * palette page, and records and plays the script commands that change it. Stored bytes, from the
 * library or from a script, are parsed and then handed to set_current_gradation, so damaged ones
 * leave the current gradation in place. The page's controls hold no values of their own: they read
 * the shared gradation state, and a change is followed by a refresh. Recording also reads that
 * state, so it has to come after the change.
 */
#include "colour/gradation_library.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "colour/colour_drawers.h"
#include "colour/colour_libraries.h"
#include "colour/colour_library_items.h"
#include "colour/colour_records.h"
#include "colour/gradation_editor.h"
#include "materials/library_files.h"
#include "materials/library_kinds.h"
#include "materials/library_resource_items.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/tile_resources.h"
#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "ui/name_dialog.h"
#include "ui/dialog_popups.h"

namespace {

constexpr uint16_t gradation_id = 107, gradation_options_id = 121, gradation_body_id = 166;
// The length of the whole options record, of which the 2-byte kind and the 4-byte angle are 6
// bytes. Recording, parsing and the check before playing share it, so a new field must change it
// together with all three.
constexpr uint32_t options_record_length = 14;
constexpr int16_t ramp_display = 3, name_text = 6, angle_text = 69, kind_group = 1, angle_dial = 1,
                  edit_button = 22;
constexpr int16_t name_dialog_id = 421;
constexpr int16_t preview_width = 64, preview_height = 16;
constexpr int16_t kNoMemory = 11;
constexpr double kPi = 3.141592653589793;

// The last value is the largest stored form: 12 header bytes and 64 stops of 8 bytes, 524 in all.
const body_form body{"gradation_body", gradation_body_id, gradation_item_type, 12 + 8 * gradation_max_stops};

int16_t library_file() { return colour_libraries().gradation_library; }

// Lengths are compared first, then the bytes as they are, so names that differ in case are
// different names.
bool same_name(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

void copy_name(unsigned char* to, ConstStr255Param from) { std::memcpy(to, from, size_t(from[0]) + 1); }

// The 64 x 16 pixel block of the ramp that the mover shows.
std::vector<uint8_t> preview_bytes(const gradation_record& r) {
    std::vector<uint32_t> ramp(gradation_ramp_entries);
    build_gradation_ramp(r, ramp.data());
    // Each row repeats the same 64 samples of the ramp's first half: column 0 reads entry 0,
    // column 32 entry 32 * 4096 / 63 = 2080, column 63 entry 4096.
    std::vector<uint32_t> pixels(size_t(preview_width) * preview_height);
    for (int y = 0; y < preview_height; ++y)
        for (int x = 0; x < preview_width; ++x)
            pixels[size_t(y) * preview_width + size_t(x)] = ramp[size_t(x * gradation_ramp_middle / (preview_width - 1))];
    return preview_block(preview_width, preview_height, pixels);
}

// ---- the drawer ----------------------------------------------------------------------------

ConstStr255Param current_name() {
    // A two-colour ramp follows the current colours and stands for no library item, so there is no
    // name to give for it.
    const gradation_state& g = gradation();
    return g.current && !g.two_colour ? g.record.name : nullptr;
}

// The drawer's icon: the ramp from left to right.
Handle drawer_icon(const uint8_t* bytes, size_t size) {
    gradation_record r;
    if (!parse_gradation_bytes(bytes, size, &r)) return nullptr;
    std::vector<uint32_t> ramp(gradation_ramp_entries);
    build_gradation_ramp(r, ramp.data());
    constexpr int side = colour_drawer_icon_side;
    std::vector<uint32_t> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels[size_t(y) * side + size_t(x)] = ramp[size_t(x * gradation_ramp_middle / (side - 1))];
    return colour_drawer_icon(pixels);
}

const colour_drawer_form drawer_form{
    gradation_drawer, 28, 15, 42, 34, library_kind_gradations, 317, gradation_item_type, library_file,
    open_gradation_library, drawer_icon, choose_library_gradation, current_name, refresh_gradation_controls};

// ---- the page's pieces ---------------------------------------------------------------------

void fill_ramp_display(palette_object* o) {
    Handle pic = o->pictures[0];
    // The picture may have been purged from memory; if it cannot be loaded again there are no
    // pixels to fill.
    if (!load_purged_handle(pic)) return;
    // A gradation must exist before its ramp can be brought up to date with colours that have
    // moved since it was built.
    ensure_current_gradation();
    update_gradation_ramp();
    Rect b;
    quick_pic_bounds(pic, &b);
    uint32_t* px = quick_pic_pixels(pic);
    const int rows = b.bottom - b.top, columns = b.right - b.left;
    const auto& ramp = gradation().gradation_ramp;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const bool edge = x == 0 || y == 0 || x == columns - 1 || y == rows - 1;
            // The display spans entries 0 to 4096: with 101 columns, column 50 reads entry 2048. A
            // single column would divide by zero, so it takes entry 0.
            const int at = columns > 1 ? x * gradation_ramp_middle / (columns - 1) : 0;
            px[y * columns + x] = edge ? 0x000000 : ramp[size_t(at)];  // fourth byte 0: opaque
        }
}

void format_name(unsigned char* label) {
    const gradation_state& g = gradation();
    if (g.two_colour || !g.record.name[0]) {
        const char* text = "Current colours";
        label[0] = uint8_t(std::strlen(text));
        std::memcpy(label + 1, text, label[0]);
        return;
    }
    label[0] = uint8_t(std::min<int>(g.record.name[0], 63));
    std::memcpy(label + 1, g.record.name + 1, label[0]);
}

// The remainder keeps its sign, so -90 stays -90 while 360 becomes 0. format_angle adds 360 and
// takes the remainder again to show 0 to 359: an angle of -102944 is -90 here and is shown as 270.
int32_t degrees_of(Fixed angle) { return int32_t(std::lround(angle / 65536.0 * 180.0 / kPi)) % 360; }

void format_angle(unsigned char* label) {
    char text[32];
    std::snprintf(text, sizeof text, "%d degrees", int((degrees_of(gradation().record.angle) + 360) % 360));
    label[0] = uint8_t(std::strlen(text));
    std::memcpy(label + 1, text, label[0]);
}

void draw_angle_dial(Handle pixels, const Rect* rect) {
    const int rows = rect->bottom - rect->top, columns = rect->right - rect->left;
    uint32_t* px = quick_pic_pixels(pixels);
    const double cx = columns / 2.0, cy = rows / 2.0, radius = std::min(cx, cy) - 1;
    const double a = gradation().record.angle / 65536.0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            // Distances are taken from the middle of each pixel, hence the 0.5, so the dial is
            // symmetrical about its centre.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot(dx, dy);
            uint32_t c = 0xD8D8D8;
            // Inside the radius, pixels less than 1 from it form the black rim and the others are
            // white; the corners outside keep the grey.
            if (r <= radius) c = std::fabs(r - radius) < 1.0 ? 0x000000 : 0xFFFFFF;
            // The hand: points along the angle, y downwards.
            const double along = dx * std::cos(a) + dy * std::sin(a), across = -dx * std::sin(a) + dy * std::cos(a);
            // along and across are the pixel's offset turned into the hand's own axes. Keeping
            // along >= 0 draws the hand from the centre one way instead of a whole diameter, and
            // the limit on across makes it about two pixels thick. At pi/2 along equals dy, so the
            // hand points down, as a linear ramp of that angle runs.
            if (r <= radius && along >= 0 && std::fabs(across) < 1.0) c = 0x000000;
            px[y * columns + x] = c;
        }
}

bool angle_dial_click(palette_object* o, EventRecord* event) {
    auto at = [o](Point p) {
        const double cx = (o->rect.left + o->rect.right) / 2.0, cy = (o->rect.top + o->rect.bottom) / 2.0;
        const double dx = p.h + 0.5 - cx, dy = p.v + 0.5 - cy;
        // The exact centre has no direction, so the angle stays as it was.
        if (dx == 0 && dy == 0) return;
        double a = std::atan2(dy, dx);
        // atan2 answers from -pi to pi; negative angles are moved up a turn. A pointer straight
        // above the centre gives -pi/2, which becomes 3pi/2, stored as 308831 and shown as 270
        // degrees.
        if (a < 0) a += 2 * kPi;
        set_gradation_options(gradation().record.kind, Fixed(std::lround(a * 65536.0)));
        refresh_rect_program_object(angle_dial, true);
        refresh_text_object(angle_text, true);
    };
    Point p = event->where;
    at(p);
    while (StillDown()) {
        Point now;
        GetMouse(&now);
        if (now.h != p.h || now.v != p.v) at(p = now);
    }
    // Recorded once, after the button is released, so a drag leaves one command with the final
    // angle and not one for each movement.
    record_gradation_options();
    return true;
}

void kind_changed(int16_t value) {
    // Values outside the known kinds are dropped before the cast to unsigned, and nothing is
    // recorded for them.
    if (value < 0 || value >= gradation_kind_count) return;
    set_gradation_options(uint16_t(value), gradation().record.angle);
    record_gradation_options();
}
int16_t kind_value() { return int16_t(gradation().record.kind); }

// ---- records -------------------------------------------------------------------------------

bool play_gradation(ConstStr255Param name) {
    const gradation_state& g = gradation();
    // A body just played brought the gradation with it.
    if (!(g.current && !g.two_colour && same_name(g.record.name, name)) && !load_library_gradation(name))
        return false;
    record_name_command(gradation_id, name);
    refresh_gradation_controls();
    return true;
}

bool play_gradation_body(ConstStr255Param name, const std::vector<uint8_t>& bytes) {
    gradation_record r;
    // The stored form has no field for the name, so it is set on the record separately from the
    // parsing.
    copy_name(r.name, name);
    if (!parse_gradation_bytes(bytes.data(), bytes.size(), &r) || !set_current_gradation(r)) {
        text_alert("The gradation the script carries is damaged; it was not used.");
        return false;
    }
    record_named_body(body, name, bytes);
    refresh_gradation_controls();
    return true;
}

}  // namespace

std::vector<std::string> gradation_library_names() { return library_item_names(library_file(), gradation_item_type); }

void refresh_gradation_drawer() { refresh_colour_drawer(gradation_drawer); }

bool load_library_gradation(ConstStr255Param name) {
    const std::string shown = pstring_to_std(name);
    int16_t id = 0;
    Handle h = read_library_item(library_file(), gradation_item_type, name, &id);
    if (!h) {
        const std::string text = "There is no gradation \"" + shown + "\" in the gradation library.";
        text_alert(text.c_str());
        return false;
    }
    gradation_record r;
    copy_name(r.name, name);
    // The parse copies what it needs into r, so the handle can be disposed of before the result is
    // judged, and is released on both outcomes.
    const bool sound = parse_gradation_bytes(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), &r);
    DisposeHandle(h);
    if (!sound || !set_current_gradation(r)) {
        const std::string text = "The gradation \"" + shown + "\" in the library is damaged; nothing was loaded.";
        text_alert(text.c_str());
        return false;
    }
    return true;
}

bool store_library_gradation(const gradation_record& record) {
    const int16_t file = library_file();
    // Refused before the file is touched: no open library, a record that parse_gradation_bytes
    // would reject later, or an empty name, under which it could not be asked for.
    if (file <= 0 || !gradation_is_sound(record) || !record.name[0]) {
        text_alert("The gradation could not be stored: there is no gradation library open.");
        return false;
    }
    if (!store_library_item(file, library_kind_gradations, gradation_item_type, gradation_preview_type, record.name,
                            gradation_bytes(record), preview_bytes(record))) {
        text_alert("The gradation could not be stored; the library file is as it was.");
        return false;
    }
    refresh_gradation_drawer();
    return true;
}

bool ask_and_store_gradation(gradation_record* record) {
    unsigned char name[256]{};
    if (!ask_short_name(name_dialog_id, record->name, name)) return false;
    // The caller's record takes the chosen name before the storing, so the library item and the
    // record agree; a cancelled dialog has left it untouched.
    copy_name(record->name, name);
    return store_library_gradation(*record);
}

bool choose_library_gradation(ConstStr255Param name) {
    if (!load_library_gradation(name)) return false;
    // Loading does not record by itself, which lets play_gradation share it and record the name
    // alone.
    record_current_gradation();
    refresh_gradation_controls();
    return true;
}

void record_current_gradation() {
    const gradation_state& g = gradation();
    // A two-colour gradation is made from the current colours and has no body or name worth
    // recording.
    if (g.two_colour) return;
    // The body goes before the name: on playing, the body makes the gradation current, and the
    // name command then finds it there and needs no library.
    record_named_body(body, g.record.name, gradation_bytes(g.record));
    record_name_command(gradation_id, g.record.name);
}

void record_gradation_options() {
    const gradation_state& g = gradation();
    // The header must be followed by exactly these fields in this order, kind then angle, since
    // gradation_options_command reads them back that way.
    record_header(gradation_options_id, 0, options_record_length);
    const uint16_t kind = g.record.kind;
    const int32_t angle = g.record.angle;
    record_bytes(&kind, 2, bo_short);
    record_bytes(&angle, 4, bo_long);
}

void refresh_gradation_controls() {
    refresh_masked_24bit_object(ramp_display, false);
    refresh_text_object(name_text, false);
    refresh_text_object(angle_text, false);
    refresh_rect_program_object(angle_dial, false);
    refresh_radio_group(kind_group, false);
    show_colour_drawer_choice(gradation_drawer);
}

void bind_gradation_controls() {
    // The numbers index separate tables by type of control, which is why kind_group and angle_dial
    // can both be 1.
    palette_binding_tables& t = binding_tables();
    t.masked_fill[ramp_display] = fill_ramp_display;
    t.text_format[name_text] = format_name;
    t.text_format[angle_text] = format_angle;
    t.rect_program_draw[angle_dial] = draw_angle_dial;
    t.rect_program_click[angle_dial] = angle_dial_click;
    t.group_change[kind_group] = kind_changed;
    t.group_value[kind_group] = kind_value;
    t.push_button_action[edit_button] = gradation_editor_dialog;
    bind_colour_drawer(&drawer_form);
}

bool gradation_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return name_command(op, s, h, arg, "gradation", gradation_id, 513, gradation_command, play_gradation);
}

bool gradation_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return body_command(op, s, h, arg, body, gradation_body_command, play_gradation_body);
}

bool gradation_options_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("gradation_options", gradation_options_command);
        register_command(gradation_options_id, gradation_options_command, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t kind = 0;
        int32_t angle = 0;
        // The whole line is checked before anything is emitted, so a bad argument or trailing text
        // leaves no partial record in the session. The angle may be up to one full turn either
        // way.
        if (!read_short_arg(c, "kind", &kind, 0, gradation_kind_count - 1) ||
            !read_fixed_arg(c, "angle", &angle, -2 * kPi, 2 * kPi) || !expect_end_of_line(c))
            return false;
        emit_header(s, gradation_options_id, 0, options_record_length);
        session_put_bytes(s, &kind, 2, bo_short);
        session_put_bytes(s, &angle, 4, bo_long);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // Taken before the reads move the session on, so that describing the record gives the
        // place of the kind field.
        const uint32_t address = session_get_address(s);
        uint16_t kind = 0;
        int32_t angle = 0;
        // A nonzero answer from session_get_bytes counts as failure, so a record of the wrong
        // length or cut short is refused for printing, playing and describing alike.
        if (!h || h->length != options_record_length || session_get_bytes(s, &kind, 2, bo_short) ||
            session_get_bytes(s, &angle, 4, bo_long))
            return false;
        if (op == op_describe) return describe_param_int16_range(390, address, 0, gradation_kind_count - 1);
        if (op == op_print) {
            char line[120];
            // The angle is printed in radians, the unit the parser reads: 102944 comes out as
            // 1.57080.
            std::snprintf(line, sizeof line, "gradation_options kind %d angle %10.5f\n", int(kind), angle / 65536.0);
            write_script_text_line(line);
            return true;
        }
        // The parser's range check does not cover a record that reaches playing by another way, so
        // the kind is tested again before it is set.
        if (kind >= gradation_kind_count) return false;
        set_gradation_options(kind, angle);
        record_gradation_options();
        refresh_gradation_controls();
        return true;
    }
    default:
        return true;
    }
}
