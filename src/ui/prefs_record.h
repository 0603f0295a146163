#pragma once
// The preferences record: 428 bytes stored as 'PTRP' 2 in the preferences file.
//
// In the resource handle (after the byte-order hook has run) the field at offset 2 is in the
// processor's order and every other multi-byte field is little-endian, exactly as the record
// has always been stored. In memory the record is a plain struct; prefs_record_from_bytes and
// prefs_record_to_bytes move it field by field between the two.
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

constexpr int32_t prefs_record_size = 428;
constexpr ResType prefs_record_type = four_cc("PTRP");
constexpr int8_t prefs_current_version = 4;
constexpr int prefs_name_size = 64;
constexpr int prefs_volume_size = 32;

// prefs_flags (offset 1).
enum : uint8_t {
    prefs_clone_crosshair = 0x01,     // the clone-source marker follows every dab
    prefs_no_background_tiles = 0x02, // the idle loop writes no tiles back
    prefs_reject = 0x04,              // a stored record with this bit is replaced
    prefs_reduced_view = 0x08,        // reduced-view drawing path when zoomed out
    prefs_stroke_caution = 0x10,      // caution alert after a stroke outside the selection
    prefs_color_mode_mask = 0x60,     // colour palette display mode 0..3 (bits 5-6)
};

// pref_flags (offset 68).
enum : uint32_t {
    pref_half_tile_pool = 0x0001,
    pref_memory_option_a = 0x0002,  // memory dialog item 5
    pref_memory_option_b = 0x0004,  // memory dialog item 6
    pref_port_option = 0x0020,      // bit 0x1000 of the porting layer's second option word
};

struct prefs_record {
    int8_t version = 0;
    uint8_t prefs_flags = 0;
    int16_t brush_cursor = 0;                  // 1..33
    char paper_library_name[prefs_name_size] = {};
    uint32_t pref_flags = 0;
    uint8_t reserved[60] = {};
    unsigned char scratch_volume[prefs_volume_size] = {};  // length-prefixed
    char brush_library_name[prefs_name_size] = {};
    char path_library_name[prefs_name_size] = {};
    char portfolio_name[prefs_name_size] = {};
    char color_set_name[prefs_name_size] = {};
    Fixed floater_margin = 0;                  // 16.16 pixels, 0..50
    int16_t default_units = 0;                 // unit code, 1 = pixels
    int16_t session_keep_days = 0;             // 1..10
};

// The 428-byte image as it lies in the resource handle, and back.
void prefs_record_from_bytes(const uint8_t* bytes, prefs_record* out);
void prefs_record_to_bytes(const prefs_record& record, uint8_t* bytes);

// A zero-terminated name field as a length-prefixed string. A field without a terminator is
// taken whole (64 characters at most). `out` holds 256 bytes.
void prefs_name_to_pstring(const char (&field)[prefs_name_size], unsigned char* out);
// Stores a length-prefixed name into a field, zero-terminated and cut to 63 characters; the
// rest of the field is cleared.
void prefs_name_from_pstring(const unsigned char* name, char (&field)[prefs_name_size]);
// The scratch volume's name (length cut to the 31 characters the field holds).
void prefs_scratch_volume(const prefs_record& record, unsigned char* out);
