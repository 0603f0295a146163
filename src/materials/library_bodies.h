#pragma once
// Item bodies: a block-store library item's pixels and attributes as the three body commands
// carry them ("floater_body", "pattern_body", "nozzle_body"): a header of 32-bit words that
// depends on the library kind, then height x width pixels row by row. In memory and in text
// every word is in host order (printed least-significant byte first); in a record each word is
// big-endian. Shared by the portfolio, pattern and nozzle libraries. Main thread only.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "script/handler.h"

struct cruiser;
struct library_store;
struct picture;

// The most bytes a body's text may announce.
inline constexpr int32_t kMostBodyTextBytes = 1000000;

enum class body_kind : uint8_t { floater, pattern, nozzle };

struct body_format {
    body_kind kind;
    uint16_t id;          // the body command's id
    const char* keyword;
    int32_t header_bytes; // 96, 88, 112
    OSType file_type;     // 'PICD', 'PATL', 'NOZL'
};
const body_format& format_of(body_kind kind);

using item_body = std::vector<uint32_t>;

// The body of a picture (a floater, a pattern or a nozzle); false when memory runs short.
bool make_item_body(body_kind kind, picture* p, item_body* body);
// A new plain picture from a body, or null (a clear alert) when the body disagrees with its
// header: sides 1 to 32,767, height x width x 4 + the header size, wrap mode 1 to 3, nozzle
// items and counts inside the picture.
picture* picture_from_body(body_kind kind, const item_body& body);
// The body checks alone.
bool body_is_sound(body_kind kind, const item_body& body);

// Writes the body record {id, 0, 10 + names + size}, u16 names, the two padded names, then the
// words big-endian in pieces of 32,000 bytes; into `s`, or recorded when it is null.
void write_body_record(script_session* s, body_kind kind, ConstStr255Param library_script_name,
                       ConstStr255Param item, const item_body& body);
// Reads a body record's names and words, checked against the record's length.
bool read_body_record(script_session* s, const script_record_header* h, Str255 library, Str255 item,
                      item_body* body);

// The shared parse, print and describe steps of the three body commands. `file_to_script`
// and `script_to_file` turn a library name between its two forms.
using library_name_map = void (*)(ConstStr255Param name, Str255 out);
bool parse_body_command(script_session* s, void* arg, body_kind kind, library_name_map file_to_script);
bool print_body_command(script_session* s, script_record_header* h, body_kind kind,
                        library_name_map script_to_file);
bool describe_body_command(script_session* s);

// Stores a received body in the named library file on the volume unless an item of that name is
// there (then true, the item kept). With check_only only the question is answered. `current` is
// the open store of that kind, used when it is the named file; otherwise the file is opened (or
// created, not check_only) for this call. `shown` is set when the current store took the item.
bool store_item_body(body_kind kind, bool check_only, ConstStr255Param file, int16_t volume,
                     library_store* current, ConstStr255Param item, const item_body* body, bool* shown);
// Library and item names compared byte for byte.
bool same_library_name(ConstStr255Param a, ConstStr255Param b);
void copy_library_name(unsigned char* out, ConstStr255Param in);
// The name as a C string (256 bytes).
void library_name_text(ConstStr255Param name, char* out);
// The name through `put` as a script record holds it: length-prefixed, padded to even.
template <typename Put>
void put_padded_name(ConstStr255Param name, Put put) {
    uint8_t padded[258] = {};
    copy_library_name(padded, name);
    put(padded, uint16_t((1u + name[0] + 1u) & ~1u), int16_t(0));
}
