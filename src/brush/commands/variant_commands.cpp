/*
 * Records, parses, prints, plays and describes two script commands: one that selects a brush
 * variant by library, brush and variant name, and one that carries the variant's data as well. The
 * two handlers switch on the operation they are given. The same record layouts go either to the
 * recorder or to a script session, through small callbacks passed to write_variant and write_body.
 * When a body is recorded it comes just before the name record, so that playback can install the
 * variant before it is selected.
 */
#include "brush/commands/variant_commands.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <cstring>
#include <vector>

#include "base/fixed_math.h"
#include "brush/brush_sample.h"
#include "brush/brush_setup.h"
#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_menu.h"
#include "brush/stores/clone_source.h"
#include "brush/variant/brush_variant.h"
#include "base/resource_byte_order.h"
#include "picture/tiles/picture.h"
#include "platform/text/strings.h"
#include "network/ring_items.h"
#include "network/ring_state.h"
#include "script/hex_data.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t kVariantId = 4;
constexpr uint16_t kRequirements = 513;
constexpr int16_t kCloneSourceAlert = 114;
constexpr int16_t kMessageWetPaintOff = 218;
constexpr Fixed kOne = 0x10000;

// A length-prefixed name followed by a zero byte when needed to make it even.
struct padded {
    // The array starts as zeros, so the padding byte needs no writing. A name of 4 characters
    // takes 5 bytes with its length and is stored as 6.
    uint8_t bytes[258] = {};
    uint16_t size = 0;
    explicit padded(ConstStr255Param name) {
        std::memcpy(bytes, name, size_t(name[0]) + 1);
        size = uint16_t(padded_pstring_size(name));
    }
};

// Builds the names once and leaves the output to the callback. The length starts at 8 for the
// record's header: stored names of 5, 3 and 8 characters take 6, 4 and 10 bytes, which makes 28.
template <typename Write>
void write_variant(ConstStr255Param library, ConstStr255Param brush, ConstStr255Param variant,
                   Write write) {
    Str255 old_form;
    map_library_name(library, old_form, true);
    const padded names[3] = {padded(old_form), padded(brush), padded(variant)};
    uint32_t length = 8;
    for (const padded& n : names) length += n.size;
    write(names, length);
}

// The output needs room for 256 bytes: up to 255 characters and the closing zero.
void pstring_to_text(const unsigned char* p, char* out) {
    std::memcpy(out, p + 1, p[0]);
    out[p[0]] = 0;
}

// The three names as string parameters labelled 36, 37 and 38.
bool describe_names(script_session* s) {
    for (int16_t label : {int16_t(36), int16_t(37), int16_t(38)}) {
        // The address is taken before the read, because reading the string moves the session past
        // it.
        uint32_t address = session_get_address(s);
        Str255 name;
        if (session_get_pstring(s, name)) return false;
        if (!describe_param_string(label, address, padded_pstring_size(name))) return false;
    }
    return true;
}

// Selects the variant first and tests its needs afterwards, since the dab store and the clone
// colour option belong to the variant just selected. A refusal for a missing clone source or for
// wet paint being off therefore stops the script with the new variant already in place.
bool play_variant(script_session* s, const playback_record* r) {
    Str255 library, brush, variant;
    if (session_get_pstring(s, library) || session_get_pstring(s, brush) ||
        session_get_pstring(s, variant))
        return false;
    // From the ring, a variant its own library lacks is taken from the ring folder's library
    // of that name when that one holds it.
    int16_t volume = brush_setup().variant_library_volume;
    if (ring().net_recording_blocked && ring_folder_volume() != 0 &&
        !find_or_install_variant(true, library, volume, brush, variant, nullptr, 0) &&
        find_or_install_variant(true, library, ring_folder_volume(), brush, variant, nullptr, 0))
        volume = ring_folder_volume();
    if (!select_variant_by_names(library, volume, brush, variant, true)) {
        set_user_abort(1);
        return false;
    }
    if (r && r->map && r->mapping.scale_x > 0 && r->mapping.scale_x != kOne) {
        // The size value is a logarithm, so adding the logarithm of the scale multiplies the
        // radius: a scale of 2.0 adds about 45426 (0.693 in 16.16). The dabs are built again
        // because they were made for the old size.
        set_size_value(brush_sizes().size_value + fixed_ln(r->mapping.scale_x));
        build_brush_dabs(current_pen());
    }
    const dab_store store = kernel_selection().current_dab_store;
    if ((store == dab_store::pen_store_clone || current_method().use_clone_color) &&
        !clone_state().clone_source) {
        stop_alert_centered(kCloneSourceAlert);
        set_user_abort(1);
        return false;
    }
    // With no current picture there is nothing to test, and the variant is accepted.
    if (store == dab_store::pen_store_wet && current_picture && !current_picture->wet_paint_on) {
        message_alert(kMessageWetPaintOff);
        set_user_abort(1);
        return false;
    }
    redraw_brush_sample();
    return true;
}

}  // namespace

namespace {

constexpr uint16_t kVariantBodyId = 164;
constexpr int32_t kMostBodyBytes = 1000000;
constexpr uint16_t kRecordIndex = 3;  // 'QVVG' in the resource-type table
constexpr uint16_t kBadHexPair = 22;

// Looks the type up in the table, so that the index stays right if the table's order changes; the
// constant serves only when the type is not found.
uint16_t record_index() {
    for (uint16_t i = 0; i < resource_type_count; ++i)
        if (resource_type_table[i] == four_cc("QVVG")) return i;
    return kRecordIndex;
}

// The three names and the data of a variant_body record; false when they do not fit it.
bool read_body(script_session* s, const script_record_header* h, Str255 names[3], std::vector<uint8_t>& data) {
    if (!h || h->length < 10) return false;
    uint16_t total = 0;
    if (session_get_bytes(s, &total, 2, bo_short)) return false;
    uint32_t used = 0;
    for (int i = 0; i < 3; ++i) {
        if (session_get_pstring(s, names[i])) return false;
        used += padded_pstring_size(names[i]);
    }
    // This test has to come before the subtraction below, which is unsigned and would wrap to a
    // huge size for a record that is too short.
    if (used != total || uint32_t(total) + 10 > h->length) return false;
    const uint32_t size = h->length - 10 - total;
    if (size > uint32_t(kMostBodyBytes)) return false;
    data.assign(size, 0);
    for (uint32_t at = 0; at < size;) {
        // The byte count passed to the session is 16 bits wide, so long data goes in pieces: 70000
        // bytes are read as 32000, 32000 and 6000.
        const uint16_t n = uint16_t(std::min<uint32_t>(size - at, 32000));
        if (session_get_bytes(s, data.data() + at, n, bo_raw)) return false;
        at += n;
    }
    return true;
}

// The counterpart of read_body: both must agree on the layout and on the 10 bytes counted before
// the names. The header callback gets the full length first, then put is called for each piece in
// order.
template <typename Header, typename Put>
void write_body(const Str255 names[3], const std::vector<uint8_t>& data, Header header, Put put) {
    Str255 old_form;
    map_library_name(names[0], old_form, true);
    const padded p[3] = {padded(old_form), padded(names[1]), padded(names[2])};
    // Three names take at most 256 bytes each, 768 together, so the total fits in 16 bits.
    const uint16_t total = uint16_t(p[0].size + p[1].size + p[2].size);
    header(uint32_t(10 + total + data.size()));
    put(&total, 2, bo_short);
    for (const padded& n : p) put(n.bytes, n.size, bo_raw);
    for (size_t at = 0; at < data.size();) {
        const uint16_t n = uint16_t(std::min<size_t>(data.size() - at, 32000));
        put(data.data() + at, n, bo_raw);
        at += n;
    }
}

bool parse_body(script_session* s, void* arg) {
    char** cursor = handler_cursor(arg);
    Str255 names[3];
    int32_t size = 0;
    for (Str255& n : names)
        if (!read_string_arg(cursor, n)) return false;
    if (!read_long_arg(cursor, "size", &size, 0, kMostBodyBytes) || !expect_end_of_line(cursor)) return false;
    if (size & 1) {  // a record's length is even; an odd size would make one no reader takes
        set_parse_error(kBadHexPair);
        return false;
    }
    std::vector<uint8_t> data;
    try {
        data.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        message_alert(11);
        return false;
    }
    // The record is written only after all the hex lines have been read, so a bad line leaves no
    // partial record in the session.
    if (!read_hex_data_lines(cursor, data.data(), size)) return false;
    write_body(names, data, [s](uint32_t length) { emit_header(s, kVariantBodyId, 0, length); },
               [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
    return true;
}

void print_body(const Str255 names[3], const std::vector<uint8_t>& data) {
    char text[3][256];
    Str255 library;
    // Undoes the name mapping that write_body applied with true, so the script text shows the
    // library's present name.
    map_library_name(names[0], library, false);
    pstring_to_text(library, text[0]);
    pstring_to_text(names[1], text[1]);
    pstring_to_text(names[2], text[2]);
    // Three names of 255 characters with the keyword, quotes and size come to about 800
    // characters, so the line fits.
    char line[900];
    std::snprintf(line, sizeof line, "variant_body \"%s\" \"%s\" \"%s\" size %ld\n", text[0], text[1], text[2],
                  long(data.size()));
    write_script_text_line(line);
    print_hex_data_lines(data.data(), data.size());
}

}  // namespace

// Hands out a reference to the one flag, so callers set it by assignment. It starts off.
bool& embed_variant_bodies() {
    static bool embed = false;
    return embed;
}

// The body is taken from the current variant, not looked up by the names passed, so the names must
// be those of the current variant. If its record cannot be had, only the name record is written.
void record_variant(ConstStr255Param library, ConstStr255Param brush, ConstStr255Param variant) {
    uint8_t record[kStoredVariantSize];
    // The body goes first when scripts carry their items, or when a ring peer lacks the variant.
    if ((embed_variant_bodies() || ring_request_item(ring_item_variant, library, brush, variant)) &&
        current_variant_record(record)) {
        std::vector<uint8_t> data(record, record + kStoredVariantSize);
        // Swapped with 0 here and with 1 when variant_body is played. The two calls must stay a
        // pair, or the installed data would have its bytes in the wrong order.
        swap_resource_bytes(0, record_index(), int32_t(data.size()), data.data());
        Str255 names[3];
        std::memcpy(names[0], library, size_t(library[0]) + 1);
        std::memcpy(names[1], brush, size_t(brush[0]) + 1);
        std::memcpy(names[2], variant, size_t(variant[0]) + 1);
        write_body(names, data, [](uint32_t length) { record_header(kVariantBodyId, 0, length); },
                   [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
    }
    write_variant(library, brush, variant, [](const padded* names, uint32_t length) {
        record_header(kVariantId, 0, length);
        for (int i = 0; i < 3; ++i) record_bytes(names[i].bytes, names[i].size, bo_raw);
    });
}

void record_variant_to_session(script_session* s, ConstStr255Param library, ConstStr255Param brush,
                               ConstStr255Param variant) {
    if (!s) return;
    write_variant(library, brush, variant, [s](const padded* names, uint32_t length) {
        emit_header(s, kVariantId, 0, length);
        for (int i = 0; i < 3; ++i) session_put_bytes(s, names[i].bytes, names[i].size, bo_raw);
    });
}

namespace {
// The open library's name is used only when its number is positive and its name is not empty;
// otherwise the name comes from the preferences.
void current_library_name(Str255 out) {
    const brush_setup_state& setup = brush_setup();
    if (setup.variant_library > 0 && setup.variant_library_name[0])
        std::memcpy(out, setup.variant_library_name, size_t(setup.variant_library_name[0]) + 1);
    else
        prefs_name_to_pstring(prefs().brush_library_name, out);
}
}  // namespace

// Reads the names from the library state at the time of the call, so a new selection must be
// complete before this is called.
void record_current_variant() {
    Str255 library;
    current_library_name(library);
    const variant_library_state& v = variant_library();
    record_variant(library, v.current_brush_name, v.current_variant_name);
}

void record_current_variant_to_session(script_session* s) {
    Str255 library;
    current_library_name(library);
    const variant_library_state& v = variant_library();
    record_variant_to_session(s, library, v.current_brush_name, v.current_variant_name);
}

// Parsing writes nothing to the session until all three names and the end of the line have been
// read. Printing, playing and describing each read the same three names back from the record, in
// the order they were written.
bool variant_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("variant", variant_command);
        register_command(kVariantId, variant_command, kRequirements);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 library, brush, variant;
        if (!read_string_arg(cursor, library) || !read_string_arg(cursor, brush) ||
            !read_string_arg(cursor, variant) || !expect_end_of_line(cursor))
            return false;
        record_variant_to_session(s, library, brush, variant);
        return true;
    }
    case op_print: {
        Str255 names[3];
        for (Str255& n : names)
            if (session_get_pstring(s, n)) return false;
        char text[3][256];
        for (int i = 0; i < 3; ++i) pstring_to_text(names[i], text[i]);
        // Three names of 255 characters with the keyword and quotes come to 782 characters, which
        // leaves room for the closing zero.
        char line[800];
        std::snprintf(line, sizeof line, "variant \"%s\" \"%s\" \"%s\"\n", text[0], text[1], text[2]);
        write_script_text_line(line);
        return true;
    }
    case op_play:
        return play_variant(s, handler_playback(arg));
    case op_describe: {
        return describe_names(s);
    }
    default:
        (void)h;
        return true;
    }
}

bool variant_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("variant_body", variant_body_command);
        register_command(kVariantBodyId, variant_body_command, 1);
        return true;
    case op_parse:
        return parse_body(s, arg);
    case op_print: {
        Str255 names[3];
        std::vector<uint8_t> data;
        if (!read_body(s, h, names, data)) return false;
        print_body(names, data);
        return true;
    }
    case op_play: {
        Str255 names[3];
        std::vector<uint8_t> data;
        // read_body checks the whole record before anything is installed, so a malformed one
        // changes no library.
        if (!read_body(s, h, names, data)) {
            message_alert(11);
            return false;
        }
        swap_resource_bytes(1, record_index(), int32_t(data.size()), data.data());
        bool brush_added = false;
        // The data goes to the library volume of the brush setup. Nothing is selected here; that
        // is left to a variant record.
        find_or_install_variant(false, names[0], brush_setup().variant_library_volume, names[1], names[2],
                                data.data(), data.size(), &brush_added);
        if (brush_added) refill_brush_drawer();  // its blank icon shows in the drawer
        return true;
    }
    case op_describe: {
        // The total of the names comes before them in this record and has to be read past, or
        // describe_names would take its two bytes for the start of the library name.
        uint16_t total = 0;
        if (session_get_bytes(s, &total, 2, bo_short)) return false;
        return describe_names(s);
    }
    default:
        return true;
    }
}
