/*
 * Turns the `new` and `new_3` script commands into pictures and back into text. Each handler gets
 * an operation code: parsing makes a record from a text line, while printing, playing and
 * describing read such a record through the session. The byte order of the record is shared by
 * get_fields, put_fields, describe_fields and record_new_3, so a change to one has to be made in
 * all four. Playing copies the fields into the shared new-picture settings first, because
 * create_from_settings and record_new_3 take their values from there.
 */
#include "script/new_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "document/movie/frame_stack.h"
#include "picture/tiles/picture.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "shell/commands/wet_paint_commands.h"
#include "shell/prefs/new_picture_dialog.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

// The shared fields take 4 + 8 + 6 + 4 = 22 bytes, so this length counts 12 bytes more than
// put_fields writes. `new_3` adds 4 bytes for movie and frames, which gives 26 + 12 = 38.
constexpr uint32_t new_length = 34;
constexpr uint32_t new_3_fixed_length = 38;  // before the padded name

// The fields `new` and `new_3` share, in record order.
struct new_fields {
    int16_t width = 0, height = 0;
    double resolution = 0;
    int16_t width_unit = 0, height_unit = 0, resolution_unit = 0;
    uint32_t paper_colour = 0;
};

// Reads the 22 bytes in the order put_fields writes them. session_get_bytes gives 0 on success, so
// the first nonzero result stops the rest. On false `f` may be partly filled and must not be used.
bool get_fields(script_session* s, new_fields& f) {
    int16_t size[2], units[3];
    if (session_get_bytes(s, size, 4, bo_short) || session_get_bytes(s, &f.resolution, 8, bo_double) ||
        session_get_bytes(s, units, 6, bo_short) || session_get_bytes(s, &f.paper_colour, 4, bo_long))
        return false;
    // A damaged resolution (0, negative, not a number) is refused as the text form refuses it.
    if (!(f.resolution >= 1.0 && f.resolution <= 10000.0)) return false;
    f.width = size[0];
    f.height = size[1];
    f.width_unit = units[0];
    f.height_unit = units[1];
    f.resolution_unit = units[2];
    return true;
}

// The editable fields both commands begin with: width, height, resolution, the three unit
// menus and the paper colour, read past as they are declared.
bool describe_fields(script_session* s) {
    // An address is taken before the session moves past the bytes it stands for. If width is at
    // 12, height is described at 14 and the skip of 4 leads to the resolution at 16. The null
    // destination means the bytes are passed without being stored.
    uint32_t at = session_get_address(s);
    if (!describe_param_int16_range(87, at, 1, 32767) || !describe_param_int16_range(88, at + 2, 1, 32767) ||
        session_get_bytes(s, nullptr, 4, bo_short))
        return false;
    if (!describe_param_wide_k7(89, session_get_address(s), 0, 1.0, 10000.0) ||
        session_get_bytes(s, nullptr, 8, bo_double))
        return false;
    // The three unit menus are 16-bit values side by side, hence the steps of 2 from one address;
    // their 6 bytes are then passed in one go.
    at = session_get_address(s);
    if (!describe_param_menu_item(105, at) || !describe_param_menu_item(106, at + 2) ||
        !describe_param_menu_item(107, at + 4) || session_get_bytes(s, nullptr, 6, bo_short))
        return false;
    // The colour is the last shared field, so on true the session stands just behind it, where
    // new_3_command goes on with movie and frames.
    return describe_param_color(90, session_get_address(s)) && session_get_bytes(s, nullptr, 4, bo_long) == 0;
}

// The record header has to be emitted before this call, since only the fields are written here.
// Values of the same kind are grouped in arrays so that each put has a single byte-order code.
void put_fields(script_session* s, const new_fields& f) {
    int16_t size[2] = {f.width, f.height};
    int16_t units[3] = {f.width_unit, f.height_unit, f.resolution_unit};
    session_put_bytes(s, size, 4, bo_short);
    session_put_bytes(s, &f.resolution, 8, bo_double);
    session_put_bytes(s, units, 6, bo_short);
    session_put_bytes(s, &f.paper_colour, 4, bo_long);
}

// The named fields of both text forms, in order, each within [min, max].
bool parse_fields(char** c, new_fields& f, int32_t size_min, int32_t unit_min, int32_t unit_max, int32_t ru_max,
                  int32_t colour_max) {
    // The first field that is missing or out of range ends the parse. The limits come from the
    // caller because the commands differ: `new` wants a width of at least 1, `new_3` takes 0 too.
    int16_t red, green, blue;
    if (!read_short_arg(c, "width", &f.width, size_min, 32767) ||
        !read_short_arg(c, "height", &f.height, size_min, 32767) ||
        !read_double_arg(c, "resolution", &f.resolution, 1.0, 10000.0) ||
        !read_short_arg(c, "width_unit", &f.width_unit, unit_min, unit_max) ||
        !read_short_arg(c, "height_unit", &f.height_unit, unit_min, unit_max) ||
        !read_short_arg(c, "resolution_unit", &f.resolution_unit, unit_min, ru_max) ||
        !expect_keyword(c, "paper_color") || !read_short_arg(c, "red", &red, 0, colour_max) ||
        !read_short_arg(c, "green", &green, 0, colour_max) || !read_short_arg(c, "blue", &blue, 0, colour_max))
        return false;
    // Red goes to bit 16 and up, green to bit 8 and up, blue to the bottom: 255, 128, 0 becomes
    // 0xFF8000. fields_text takes the parts out with the same shifts.
    f.paper_colour = (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
    return true;
}

// Uses the keywords and the order that parse_fields expects, so the two have to change together.
// The resolution is padded to ten characters: 72 comes out as two spaces and 72.00000.
std::string fields_text(const new_fields& f) {
    char line[300];
    std::snprintf(line, sizeof line,
                  "width %d height %d resolution %10.5f width_unit %d height_unit %d resolution_unit %d "
                  "paper_color red %d green %d blue %d",
                  f.width, f.height, f.resolution, f.width_unit, f.height_unit, f.resolution_unit,
                  int((f.paper_colour >> 16) & 0xFF), int((f.paper_colour >> 8) & 0xFF), int(f.paper_colour & 0xFF));
    return line;
}

// Movie and frames are not among the shared fields and stay as they are; new_3_command sets them
// itself after this call.
void into_settings(const new_fields& f) {
    new_picture_session& s = new_picture_session_values();
    s.width = f.width;
    s.height = f.height;
    s.resolution = f.resolution;
    s.width_unit = f.width_unit;
    s.height_unit = f.height_unit;
    s.resolution_unit = f.resolution_unit;
    s.paper_colour = f.paper_colour;
}

// Makes the picture from whatever the shared settings hold at the moment, so into_settings has to
// run first.
bool create_from_settings() {
    const new_picture_session& s = new_picture_session_values();
    return create_new_picture(s.width, s.height, s.resolution, uint16_t(s.width_unit), uint16_t(s.height_unit),
                              uint16_t(s.resolution_unit), s.paper_colour);
}

// The current picture takes the name (at most 32 characters); its title and the clone-source
// menu follow.
void name_current_picture(const unsigned char* name) {
    picture* p = current_picture;
    if (!p) return;
    // name[0] is the length byte, so a name of 40 characters is stored with length 32 and its
    // first 32 characters. The stored length is n, not name[0], so that it matches what is copied.
    uint8_t n = name[0] > 32 ? 32 : name[0];
    p->node.name[0] = n;
    std::memcpy(p->node.name + 1, name + 1, n);
    update_window_title(p->port, p);
    build_clone_source_menu();
}

// The name of a `new_3` record: what follows the fixed fields, raw (a length byte, the
// characters, a pad byte). A length byte past the bytes there is cut to them.
bool get_new_3_name(script_session* s, const script_record_header* h, unsigned char* name) {
    // The record must have 2 to 256 bytes after its fixed part. The lower limit is tested first,
    // so that a shorter record never reaches the unsigned subtraction; the upper one keeps the
    // read inside raw.
    if (!h || h->length < new_3_fixed_length + 2 || h->length - new_3_fixed_length > 256) return false;
    const uint16_t rest = uint16_t(h->length - new_3_fixed_length);
    unsigned char raw[256];
    if (session_get_bytes(s, raw, rest, bo_raw)) return false;
    // With a rest of 4, three bytes can follow the length byte: a length of 9 becomes 3, a length
    // of 2 stays. rest - 1 is at most 255 and so fits the length byte.
    uint8_t n = raw[0] < rest ? raw[0] : uint8_t(rest - 1);
    name[0] = n;
    std::memcpy(name + 1, raw + 1, n);
    return true;
}


}  // namespace

// Everything comes from the settings and the current picture, so both have to be up to date before
// the call. The parts go out in the order in which new_3_command reads them back.
void record_new_3() {
    const new_picture_session& s = new_picture_session_values();
    // Room for the length byte, 32 characters and a pad byte. It starts as zeros, so the name is
    // empty when there is no current picture, and a pad byte is 0.
    unsigned char name[34] = {0};
    if (current_picture) std::memcpy(name, current_picture->node.name, size_t(current_picture->node.name[0]) + 1);
    const uint32_t name_size = padded_pstring_size(name);
    // The length goes out ahead of the data, so name_size has to match the name bytes recorded
    // last. A reader finds the size of the name by taking 38 from this length.
    record_header(id_new_3, 0, new_3_fixed_length + name_size);
    int16_t size[2] = {s.width, s.height};
    int16_t units[3] = {s.width_unit, s.height_unit, s.resolution_unit};
    int16_t movie[2] = {int16_t(s.movie), s.frames};
    record_bytes(size, 4, bo_short);
    record_bytes(&s.resolution, 8, bo_double);
    record_bytes(units, 6, bo_short);
    record_bytes(&s.paper_colour, 4, bo_long);
    record_bytes(movie, 4, bo_short);
    record_bytes(name, uint16_t(name_size), bo_raw);
}

// Only parsing uses `arg`, through handler_cursor; printing, playing and describing take their
// data from the session. The header stays unused because a `new` record has a fixed length.
bool new_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("new", new_command);
        register_command(id_new, new_command, 1);
        set_command_flags(id_new, command_opens_document | command_clears_mapping);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        new_fields f;
        // Sizes start at 1, units run from 1 to 7, the resolution unit is 1 or 2 and colour parts
        // end at 255. The header is emitted only after the whole line has parsed, so a bad line
        // leaves no half record.
        if (!parse_fields(c, f, 1, 1, 7, 2, 255) || !expect_end_of_line(c)) return false;
        emit_header(s, id_new, 0, new_length);
        put_fields(s, f);
        return true;
    }
    case op_print: {
        new_fields f;
        if (!get_fields(s, f)) return false;
        write_script_text_line(("new " + fields_text(f) + "\n").c_str());
        return true;
    }
    case op_play: {
        new_fields f;
        if (!get_fields(s, f)) return false;
        into_settings(f);
        // A picture that cannot be made was reported; the playback goes on.
        if (create_from_settings()) {
            // Recorded before the name is set below, so the record has the name the current
            // picture bears at this point; new_3_command names first and records afterwards.
            record_new_3();
            prepare_document_for_method();
            Str255 prefix;
            // String 6 of list 1 serves as the name, since a `new` record carries none.
            GetIndString(prefix, 1, 6);
            name_current_picture(prefix);
        }
        return true;
    }
    case op_describe:
        return describe_fields(s);
    default:
        return true;
    }
}

bool new_3_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("new_3", new_3_command);
        register_command(id_new_3, new_3_command, 1);
        set_command_flags(id_new_3, command_opens_document | command_clears_mapping);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        unsigned char name[256];
        new_fields f;
        int16_t movie[2];
        // The name stands first in the text but last in the record, so its varying length does not
        // shift the other fields. The limits are wider than for `new`: sizes and units may be 0,
        // and units go up to 32767.
        if (!read_string_arg(c, name) || !parse_fields(c, f, 0, 0, 32767, 32767, 32767) ||
            !read_short_arg(c, "movie", &movie[0], 0, 1) || !read_short_arg(c, "frames", &movie[1], 0, 32767) ||
            !expect_end_of_line(c))
            return false;
        const uint32_t name_size = padded_pstring_size(name);
        emit_header(s, id_new_3, 0, new_3_fixed_length + name_size);
        put_fields(s, f);
        session_put_bytes(s, movie, 4, bo_short);
        // The name buffer is not cleared beforehand, so without this the record would carry a
        // stray byte as padding. If a name of 4 characters is padded to 6 bytes, byte 5 is the one
        // set here.
        if (name_size > name[0] + 1u) name[name[0] + 1] = 0;
        session_put_bytes(s, name, uint16_t(name_size), bo_raw);
        return true;
    }
    case op_describe: {
        if (!describe_fields(s)) return false;
        const uint32_t at = session_get_address(s);
        // The length limits are those of get_new_3_name, so a record refused there for its length
        // is refused here as well.
        if (!describe_param_check16(91, at) || !describe_param_int16_range(92, at + 2, 1, 0) ||
            session_get_bytes(s, nullptr, 4, bo_short) || !h || h->length < new_3_fixed_length + 2 ||
            h->length - new_3_fixed_length > 256)
            return false;
        // The string gets all bytes up to the end of the record, padding included, and the session
        // is left at that end.
        const uint32_t rest = h->length - new_3_fixed_length;
        return describe_param_string(93, session_get_address(s), rest) &&
               session_get_bytes(s, nullptr, uint16_t(rest), bo_raw) == 0;
    }
    case op_print:
    case op_play: {
        new_fields f;
        int16_t movie[2];
        unsigned char name[256];
        // Both operations read the whole record before they act, so one that breaks off early
        // gives neither text nor picture.
        if (!get_fields(s, f) || session_get_bytes(s, movie, 4, bo_short) || !get_new_3_name(s, h, name))
            return false;
        if (op == op_print) {
            char tail[64];
            std::snprintf(tail, sizeof tail, " movie %d frames %d\n", movie[0], movie[1]);
            write_script_text_line(("new_3 \"" + pstring_to_std(name) + "\" " + fields_text(f) + tail).c_str());
        } else if (op == op_play) {
            // The settings are filled before the picture is made, because create_from_settings
            // reads them and record_new_3 later writes them out, movie and frames included.
            into_settings(f);
            new_picture_session& settings = new_picture_session_values();
            settings.movie = uint8_t(movie[0] & 0xFF);
            settings.frames = movie[1];
            // A nonzero movie makes a frame stack with movie[1] frames, 0 a single picture.
            bool made = settings.movie ? new_frame_stack(f.width, f.height, f.resolution, f.width_unit, f.height_unit,
                                                         f.resolution_unit, f.paper_colour, movie[1])
                                       : create_from_settings();
            if (made) {
                // Named before recording, so that the new record carries this name, cut to 32
                // characters. If nothing was made, both are skipped and the command still counts
                // as done.
                name_current_picture(name);
                record_new_3();
                prepare_document_for_method();
            }
        }
        return true;
    }
    default:
        return true;
    }
}
