/*
 * Carries floaters, patterns and nozzles from item libraries inside scripts, as a flat run of
 * 32-bit words: a header whose size depends on the kind, then one word per pixel, row by row.
 * make_item_body flattens a picture and write_body_record puts the words into a session or the
 * recording; read_body_record brings them back, and store_item_body rebuilds a picture and writes
 * it to a library. The text form goes through parse_body_command and print_body_command, which
 * convert between hex lines and the same record. Contents are checked only when the picture is
 * rebuilt, so a body just read or parsed may still be malformed.
 */
#include "materials/library_bodies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "materials/image_hose.h"
#include "materials/library_items.h"
#include "materials/library_store.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/files/file_manager.h"
#include "script/hex_data.h"
#include "script/records.h"
#include "script/session.h"
#include "script/recording.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"

namespace {

// A multiple of 4, so that no 32-bit word is split between two pieces passed as bo_long, and small
// enough for the uint16_t counts.
constexpr uint16_t kPieceSize = 32000;
constexpr int16_t kNoMemory = 11;
constexpr int16_t kLibraryLabel = 340, kItemLabel = 341;

// format_of indexes this by the number of the kind, so the rows must stay in the order of
// body_kind. The header sizes are in bytes: 96 means 24 words before the first pixel.
const body_format formats[] = {
    {body_kind::floater, 170, "floater_body", 96, four_cc("PICD")},
    {body_kind::pattern, 167, "pattern_body", 88, four_cc("PATL")},
    {body_kind::nozzle, 169, "nozzle_body", 112, four_cc("NOZL")},
};



// Header and put are passed in so that session and recording share one layout. The length is known
// before any data goes out: a 10 by 10 floater has 96 + 400 = 496 bytes, and with 20 bytes of
// padded names the header says 526.
template <typename Header, typename Put>
void write_body(body_kind kind, ConstStr255Param library, ConstStr255Param item, const item_body& body,
                Header header, Put put) {
    const uint16_t names = uint16_t(padded_pstring_size(library) + padded_pstring_size(item));
    const size_t size = body.size() * 4;
    header(format_of(kind).id, uint32_t(10 + names + size));
    put(&names, 2, bo_short);
    put_padded_name(library, put);
    put_padded_name(item, put);
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    // 70000 bytes go out as 32000, 32000 and 6000; an empty body puts nothing.
    for (size_t at = 0; at < size;) {
        const uint16_t n = uint16_t(std::min<size_t>(size - at, kPieceSize));
        put(bytes + at, n, bo_long);
        at += n;
    }
}

// Needs the nozzle header to be present, which body_is_sound checks first. The 64-bit values keep
// the products from overflowing, and all three counts matter whatever the dimensions say. A nozzle
// 200 wide and 100 high with items 40 by 50 allows 5 columns and 2 rows, so counts of 10, 1, 1
// pass and 12, 1, 1 fail.
bool nozzle_fits(const item_body& b) {
    const int64_t height = int32_t(b[0]), width = int32_t(b[1]);
    const int64_t item_width = int32_t(b[2]), item_height = int32_t(b[3]), dimensions = int32_t(b[4]);
    const int64_t counts[3] = {int32_t(b[5]), int32_t(b[6]), int32_t(b[7])};
    const int64_t columns = int32_t(b[8]), rows = int32_t(b[9]);
    if (item_width < 1 || item_height < 1 || item_width > width || item_height > height) return false;
    if (dimensions < 1 || dimensions > 3) return false;
    for (int64_t c : counts)
        if (c < 1 || c > 1000) return false;
    if (columns < 1 || rows < 1 || columns * item_width > width || rows * item_height > height) return false;
    return counts[0] * counts[1] * counts[2] <= columns * rows;
}

}  // namespace

const body_format& format_of(body_kind kind) { return formats[int(kind)]; }

// The length is tested before any word is read, and must then match exactly: a 10 by 20 floater is
// 24 + 200 = 224 words. The floater's own settings are not judged here; picture_from_body
// normalises its flags and opacity.
bool body_is_sound(body_kind kind, const item_body& body) {
    const body_format& f = format_of(kind);
    const size_t header_words = size_t(f.header_bytes) / 4;
    if (body.size() < header_words) return false;
    const int64_t height = int32_t(body[0]), width = int32_t(body[1]);
    if (height < 1 || height > 32767 || width < 1 || width > 32767) return false;
    if (body.size() != header_words + size_t(height * width)) return false;
    if (kind == body_kind::pattern && (int32_t(body[2]) < 1 || int32_t(body[2]) > 3)) return false;
    if (kind == body_kind::nozzle && !nozzle_fits(body)) return false;
    return true;
}

bool make_item_body(body_kind kind, picture* p, item_body* body) {
    if (!p || p->height < 1 || p->width < 1) return false;
    const size_t header_words = size_t(format_of(kind).header_bytes) / 4;
    const size_t pixels = size_t(p->height) * size_t(p->width);
    // Capped because the request is a signed 32-bit number: 30000 by 30000 pixels would need 3.6
    // billion bytes, and the cast would turn negative.
    if (!make_memory_available(int32_t(std::min<size_t>((pixels + header_words) * 4, 0x7FFFFFFF)))) return false;
    try {
        // Zero-filled, so the header words that no case below sets are written as 0.
        body->assign(header_words + pixels, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    item_body& b = *body;
    b[0] = uint32_t(p->height);
    b[1] = uint32_t(p->width);
    switch (kind) {
    case body_kind::floater:
        b[2] = p->item_masking_on;
        b[3] = p->item_masking_sense;
        b[4] = p->feather_applied;
        // Full opacity travels as 0x10000 and is clamped back to 0xFFFF in picture_from_body;
        // other values travel unchanged.
        b[5] = p->opacity == 0xFFFF ? 0x10000u : p->opacity;
        b[6] = uint32_t(p->mask_border_min);
        b[7] = uint32_t(int32_t(p->composite_method));
        break;
    case body_kind::pattern:
        // A mode outside 1 to 3 becomes 1, since body_is_sound would refuse the body otherwise.
        b[2] = uint32_t(p->wrap_mode >= 1 && p->wrap_mode <= 3 ? p->wrap_mode : 1);
        b[3] = uint32_t(int32_t(p->wrap_offset));
        break;
    case body_kind::nozzle: {
        nozzle_description d{};
        // The picture's own note has precedence; the hose's description stands in only for the
        // current nozzle or the library's.
        if (!p->node.note || !parse_nozzle_description(p->node.note, p, &d)) {
            if (p == image_hose().current_nozzle || p == image_hose().library_nozzle) d = image_hose().description;
        }
        // With no usable item size the whole picture counts as one item, which also keeps the
        // divisions below from dividing by zero.
        if (d.item_width < 1 || d.item_height < 1) {
            d = nozzle_description{};
            d.item_width = p->width;
            d.item_height = p->height;
        }
        b[2] = uint32_t(d.item_width);
        b[3] = uint32_t(d.item_height);
        b[4] = uint32_t(d.dimensions);
        b[5] = uint32_t(d.counts[0]);
        b[6] = uint32_t(d.counts[1]);
        b[7] = uint32_t(d.counts[2]);
        // Worked out from the picture, not taken from the description. A width of 210 with items
        // of 40 gives 5 columns, and the 10 pixels left over belong to no item.
        b[8] = uint32_t(p->width / d.item_width);
        b[9] = uint32_t(p->height / d.item_height);
        // These two are the hose's options at this moment, not properties of the picture.
        b[10] = image_hose().use_brush_grid;
        b[11] = image_hose().add_to_mask;
        break;
    }
    }
    uint32_t* rows = b.data() + header_words;
    for (int16_t y = 0; y < p->height; ++y)
        read_tile_row(&p->canvas, y, 0, p->width, rows + size_t(y) * size_t(p->width));
    return true;
}

// The caller owns the picture returned and frees it with free_picture_record. Null comes back
// after an alert, for a damaged body or for lack of memory.
picture* picture_from_body(body_kind kind, const item_body& b) {
    if (!body_is_sound(kind, b)) {
        text_alert("The library item carried by the script is damaged and was not stored.");
        return nullptr;
    }
    const int16_t height = int16_t(b[0]), width = int16_t(b[1]);
    picture* p = new_picture(height, width);
    if (!p) {
        message_alert(kNoMemory);
        return nullptr;
    }
    p->node.bounds = Rect{0, 0, height, width};
    p->opacity = 0xFFFF;
    switch (kind) {
    case body_kind::floater:
        p->item_masking_on = b[2] ? 1 : 0;
        p->item_masking_sense = b[3] ? 1 : 0;
        p->feather_applied = b[4] ? 1 : 0;
        p->opacity = uint16_t(std::min<uint32_t>(b[5], 0xFFFF));
        p->mask_border_min = Fixed(b[6]);
        p->composite_method = int16_t(b[7]);
        break;
    case body_kind::pattern:
        p->wrap = 1;
        p->wrap_mode = int16_t(b[2]);
        p->wrap_offset = int16_t(b[3]);
        break;
    case body_kind::nozzle: {
        nozzle_description d{};
        // None of these casts can lose bits: nozzle_fits has held the sizes, columns and rows
        // within the picture's 32767 limit and the counts to 1000.
        d.item_width = int16_t(b[2]);
        d.item_height = int16_t(b[3]);
        d.dimensions = int16_t(b[4]);
        d.counts[0] = int16_t(b[5]);
        d.counts[1] = int16_t(b[6]);
        d.counts[2] = int16_t(b[7]);
        d.columns = int16_t(b[8]);
        d.rows = int16_t(b[9]);
        // The grid is kept as note text, the form parse_nozzle_description reads. If no note could
        // be allocated, the picture is still returned, without its grid.
        allocate_note_text(&p->node);
        if (p->node.note) format_nozzle_description(d, p->node.note);
        break;
    }
    }
    const size_t header_words = size_t(format_of(kind).header_bytes) / 4;
    for (int16_t y = 0; y < height; ++y)
        write_tile_row(&p->canvas, y, 0, width, b.data() + header_words + size_t(y) * size_t(width));
    return p;
}

void write_body_record(script_session* s, body_kind kind, ConstStr255Param library, ConstStr255Param item,
                       const item_body& body) {
    // A null session means the record goes to the script being recorded.
    if (s)
        write_body(kind, library, item, body, [s](uint16_t id, uint32_t length) { emit_header(s, id, 0, length); },
                   [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
    else
        write_body(kind, library, item, body, [](uint16_t id, uint32_t length) { record_header(id, 0, length); },
                   [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

// Reads in the order write_body puts. The two names may already be overwritten when it returns
// false.
bool read_body_record(script_session* s, const script_record_header* h, Str255 library, Str255 item,
                      item_body* body) {
    if (!h || h->length < 10) return false;
    uint16_t names = 0;
    if (session_get_bytes(s, &names, 2, bo_short)) return false;
    if (session_get_pstring(s, library) || session_get_pstring(s, item)) return false;
    // The stored sum must agree with the names actually read, and the second test keeps the
    // subtraction below from wrapping: length 526 with names of 20 leaves 496 bytes.
    if (padded_pstring_size(library) + padded_pstring_size(item) != names || uint32_t(names) + 10 > h->length)
        return false;
    // A caller that wants only the names passes null; the pixel data is then left unread in the
    // session.
    if (!body) return true;
    const uint32_t size = h->length - 10 - names;
    if (size % 4) return false;
    try {
        body->assign(size / 4, 0);
    } catch (const std::bad_alloc&) {
        message_alert(kNoMemory);
        return false;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(body->data());
    for (uint32_t at = 0; at < size;) {
        const uint16_t n = uint16_t(std::min<uint32_t>(size - at, kPieceSize));
        if (session_get_bytes(s, bytes + at, n, bo_long)) return false;
        at += n;
    }
    return true;
}

// The arguments are taken from one moving cursor, so their order here must match the line
// print_body_command writes. The hex lines are read only after the command line has ended cleanly.
bool parse_body_command(script_session* s, void* arg, body_kind kind, library_name_map file_to_script) {
    char** cursor = handler_cursor(arg);
    Str255 library, item;
    int32_t size = 0;
    if (!read_string_arg(cursor, library) || !read_string_arg(cursor, item) ||
        !read_long_arg(cursor, "size", &size, 0, kMostBodyTextBytes) || !expect_end_of_line(cursor))
        return false;
    // A body is whole 32-bit words, so a size such as 498 is a parse error.
    if (size % 4) {
        set_parse_error(22);
        return false;
    }
    item_body body;
    try {
        body.assign(size_t(size) / 4, 0);
    } catch (const std::bad_alloc&) {
        message_alert(kNoMemory);
        return false;
    }
    if (!read_hex_data_lines(cursor, reinterpret_cast<uint8_t*>(body.data()), size)) return false;
    Str255 script_name;
    file_to_script(library, script_name);
    write_body_record(s, kind, script_name, item, body);
    return true;
}

bool print_body_command(script_session* s, script_record_header* h, body_kind kind,
                        library_name_map script_to_file) {
    Str255 library, item, file;
    item_body body;
    if (!read_body_record(s, h, library, item, &body)) return false;
    script_to_file(library, file);
    // Large enough for any names: 255 characters and a terminator each, and the longest line, with
    // both names full, stays under 600.
    char a[256], b[256], line[600];
    library_name_text(file, a);
    library_name_text(item, b);
    std::snprintf(line, sizeof line, "%s \"%s\" \"%s\" size %ld\n", format_of(kind).keyword, a, b,
                  long(body.size() * 4));
    write_script_text_line(line);
    print_hex_data_lines(reinterpret_cast<const uint8_t*>(body.data()), body.size() * 4);
    return true;
}

// Expects the session just past the record header. Each address is taken before its name is read,
// so that it points at the name; the pixel data is not described.
bool describe_body_command(script_session* s) {
    uint16_t names = 0;
    if (session_get_bytes(s, &names, 2, bo_short)) return false;
    for (int16_t label : {kLibraryLabel, kItemLabel}) {
        const uint32_t at = session_get_address(s);
        Str255 name;
        if (session_get_pstring(s, name)) return false;
        if (!describe_param_string(label, at, padded_pstring_size(name))) return false;
    }
    return true;
}

void copy_library_name(unsigned char* out, ConstStr255Param in) { std::memcpy(out, in, size_t(in[0]) + 1); }

// Turns a length-prefixed name into a C string; out needs up to 256 bytes.
void library_name_text(ConstStr255Param name, char* out) {
    std::memcpy(out, name + 1, name[0]);
    out[name[0]] = 0;
}

bool same_library_name(ConstStr255Param a, ConstStr255Param b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// True when the item is in the library at the end. An item already there under that name is left
// as it is, not replaced. With check_only nothing is created or written, and *shown becomes true
// only when a new item went into the current store.
bool store_item_body(body_kind kind, bool check_only, ConstStr255Param file, int16_t volume,
                     library_store* current, ConstStr255Param item, const item_body* body, bool* shown) {
    if (shown) *shown = false;
    library_store* store = nullptr;
    bool opened_here = false;
    // A library that is already open as the current one is used directly, and must not be closed
    // below.
    if (current && current->volume == volume && same_library_name(current->name, file)) {
        store = current;
    } else {
        store = open_library_store(file, volume);
        if (!store) {
            // A mere check must not leave a new library file behind.
            if (check_only) return false;
            if (!create_library_store(file, volume, format_of(kind).file_type)) return false;
            store = open_library_store(file, volume);
            if (!store) return false;
        }
        opened_here = true;
    }
    bool result = find_library_item_address(store, item).block >= 0;
    if (!result && !check_only && body) {
        if (picture* p = picture_from_body(kind, *body)) {
            result = write_library_item(store, &p->node, item, true, 0, 0, nullptr).block >= 0;
            // The picture only served to carry the data into the store, so it is freed whether or
            // not the write succeeded.
            free_picture_record(p);
            if (result && shown) *shown = store == current;
        }
    }
    if (opened_here) close_library_store(store);
    FlushVol(nullptr, volume);
    return result;
}
