/*
 * Turns names and named byte bodies into script records and text, and back again. The two command
 * functions each serve registering, parsing, printing, playing and describing for the handlers
 * that pass themselves in as self. Parsing and recording share write_body, which takes its output
 * as callbacks, while read_body checks a stored record before its bytes are used. Bodies stay in
 * file byte order throughout; only recording and playing convert from or to host order.
 */
#include "colour/colour_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/resource_byte_order.h"
#include "script/hex_data.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"

namespace {

// Kept even, and below the limit, so a long body goes out in several pieces: 70,000 bytes make
// 32,000, 32,000 and 6,000.
constexpr uint16_t kPiece = 32000;  // a typed write takes at most 32,767 bytes
constexpr int16_t kNoMemory = 11;

uint16_t type_index(OSType type) {
    for (uint16_t i = 0; i < resource_type_count; ++i)
        if (resource_type_table[i] == type) return i;
    return resource_type_count;  // converts nothing
}

// Writes a body record through `header` and `put`: the bytes are given in file order.
template <typename Header, typename Put>
void write_body(ConstStr255Param name, const std::vector<uint8_t>& file_bytes, Header header,
                Put put) {
    const padded_name n(name);
    const uint32_t size = uint32_t(file_bytes.size());
    const uint32_t pad = size % 2;
    // The length goes out before the contents, so it must count everything put below, pad byte
    // included. With an 8-byte header, the name "Sky" (4 bytes padded) and a 5-byte body it is 8 +
    // 4 + 4 + 5 + 1 = 22.
    header(uint32_t(script_header_size) + n.size + 4 + size + pad);
    put(n.bytes, n.size, bo_raw);
    put(&size, 4, bo_long);
    for (uint32_t at = 0; at < size;) {
        const uint16_t piece = uint16_t(std::min<uint32_t>(size - at, kPiece));
        put(file_bytes.data() + at, piece, bo_raw);
        at += piece;
    }
    static const uint8_t zero = 0;
    if (pad) put(&zero, 1, bo_raw);
}

// The name and bytes of a body record, checked against its length; false when they disagree
// or the body is larger than the form allows.
bool read_body(script_session* s, const script_record_header* h, const body_form& form, Str255 name,
               std::vector<uint8_t>* bytes) {
    // The least a body record can hold after its header is an empty padded name of 2 bytes and the
    // 4-byte size.
    if (!h || h->length < uint32_t(script_header_size) + 6) return false;
    if (session_get_pstring(s, name)) return false;
    const uint32_t names = padded_pstring_size(name);
    uint32_t size = 0;
    // The name's real length is known only now; this second check also keeps the subtraction below
    // from wrapping under zero.
    if (h->length < script_header_size + names + 4 || session_get_bytes(s, &size, 4, bo_long)) return false;
    const uint32_t left = h->length - script_header_size - names - 4;
    // The limit is tested first, before any memory is asked for and before rounding up to even,
    // where a size of 0xFFFFFFFF would wrap to 0. The rounded size must then match the rest of the
    // record exactly.
    if (size > uint32_t(form.most) || (size + size % 2) != left) return false;
    try {
        bytes->assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t at = 0; at < size;) {
        const uint16_t piece = uint16_t(std::min<uint32_t>(size - at, kPiece));
        if (session_get_bytes(s, bytes->data() + at, piece, bo_raw)) return false;
        at += piece;
    }
    // An odd body is followed by its pad byte, which is taken here with no destination.
    return size % 2 == 0 || session_get_bytes(s, nullptr, 1, bo_raw) == 0;
}

}  // namespace

padded_name::padded_name(ConstStr255Param name) {
    const int n = name ? name[0] : 0;
    bytes[0] = uint8_t(n);
    if (n) std::memcpy(bytes + 1, name + 1, size_t(n));
    // Rounds the length byte plus characters up to even: 3 characters give 4 bytes, 4 give 6, and
    // an empty or null name gives 2. The zeroed array already supplies the pad.
    size = uint16_t((1 + n + 1) & ~1);
}

bool read_padded_name(script_session* s, uint32_t left, Str255 name) {
    if (left < 2 || session_get_pstring(s, name)) return false;
    return padded_pstring_size(name) == left;
}

void name_to_text(ConstStr255Param name, char* out) {
    const int n = name ? name[0] : 0;
    if (n) std::memcpy(out, name + 1, size_t(n));
    out[n] = 0;
}

void record_name_command(uint16_t id, ConstStr255Param name) {
    const padded_name n(name);
    record_header(id, 0, uint32_t(script_header_size + n.size));
    record_bytes(n.bytes, n.size, bo_raw);
}

// Print, play and describe first read the name back, so a record whose name does not fill it
// exactly is refused before anything happens; describing is no more than that check. The result of
// playing is whatever play returns. Operations not listed succeed without doing anything.
bool name_command(int16_t op, script_session* s, script_record_header* h, void* arg, const char* keyword,
                  uint16_t id, uint16_t requirements, script_handler self, bool (*play)(ConstStr255Param name)) {
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, requirements);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        Str255 name{};
        if (!read_string_arg(c, name) || !expect_end_of_line(c)) return false;
        const padded_name n(name);
        emit_header(s, id, 0, uint32_t(script_header_size + n.size));
        session_put_bytes(s, n.bytes, n.size, bo_raw);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        Str255 name{};
        if (!h || h->length < script_header_size || !read_padded_name(s, h->length - script_header_size, name))
            return false;
        if (op == op_describe) return true;
        if (op == op_print) {
            char text[256], line[320];
            name_to_text(name, text);
            std::snprintf(line, sizeof line, "%s \"%s\"\n", keyword, text);
            write_script_text_line(line);
            return true;
        }
        return play(name);
    }
    default:
        return true;
    }
}

void record_named_body(const body_form& form, ConstStr255Param name, const std::vector<uint8_t>& bytes) {
    // The conversion works in place, so it is done on a copy and the caller's bytes stay in host
    // order.
    std::vector<uint8_t> file_bytes = bytes;
    swap_resource_bytes(0, type_index(form.type), int32_t(file_bytes.size()), file_bytes.data());
    write_body(name, file_bytes, [&form](uint32_t length) { record_header(form.id, 0, length); },
               [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

bool body_command(int16_t op, script_session* s, script_record_header* h, void* arg, const body_form& form,
                  script_handler self, bool (*play)(ConstStr255Param name, const std::vector<uint8_t>& bytes)) {
    switch (op) {
    case op_register:
        register_keyword(form.keyword, self);
        register_command(form.id, self, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        Str255 name{};
        int32_t size = 0;
        // The size is held between 0 and the form's limit before it is used to allocate.
        if (!read_string_arg(c, name) || !read_long_arg(c, "size", &size, 0, form.most) || !expect_end_of_line(c))
            return false;
        std::vector<uint8_t> bytes;
        try {
            bytes.assign(size_t(size), 0);
        } catch (const std::bad_alloc&) {
            message_alert(kNoMemory);
            return false;
        }
        // The hex lines are already in file order, so unlike record_named_body no conversion comes
        // before the write. All the lines must be read first: a failure here leaves no partial
        // record behind.
        if (!read_hex_data_lines(c, bytes.data(), size)) return false;
        write_body(name, bytes, [s, &form](uint32_t length) { emit_header(s, form.id, 0, length); },
                   [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        Str255 name{};
        std::vector<uint8_t> bytes;
        if (!read_body(s, h, form, name, &bytes)) {
            // Only playing tells the user; printing and describing a damaged record just return
            // false.
            if (op == op_play) text_alert("The script's item record is damaged; it was not played.");
            return false;
        }
        if (op == op_describe) return true;
        if (op == op_print) {
            char text[256], line[340];
            name_to_text(name, text);
            std::snprintf(line, sizeof line, "%s \"%s\" size %ld\n", form.keyword, text, long(bytes.size()));
            write_script_text_line(line);
            // Printed before any conversion, so the text holds file-order bytes, the same order
            // parsing expects.
            print_hex_data_lines(bytes.data(), bytes.size());
            return true;
        }
        // The opposite direction to the one used when recording; play is the only operation that
        // needs host order.
        swap_resource_bytes(1, type_index(form.type), int32_t(bytes.size()), bytes.data());
        return play(name, bytes);
    }
    default:
        return true;
    }
}
