/*
 * Moves the preferences record between its 428-byte stored image and the plain struct, one field
 * at a time through a table of offsets, so that neither structure padding nor the processor's byte
 * order decides where a field lies. The two directions mirror each other, so a field changed in
 * one must change in the other. Values pass through as they are: version, flags and ranges are for
 * the caller to judge. The remaining functions turn the fixed-size name fields into
 * length-prefixed strings and back.
 */
#include "ui/prefs_record.h"

#include <cstring>

namespace {

// Offsets of the stored record.
enum : size_t {
    // Each offset is the one before plus that field's stored size: 4 + 64 = 68 for at_pref_flags,
    // 72 + 60 = 132 for at_scratch_volume. The last field ends at 426 + 2 = 428, which is
    // prefs_record_size.
    at_version = 0,
    at_prefs_flags = 1,
    at_brush_cursor = 2,
    at_paper_library = 4,
    at_pref_flags = 68,
    at_reserved = 72,
    at_scratch_volume = 132,
    at_brush_library = 164,
    at_path_library = 228,
    at_portfolio = 292,
    at_color_set = 356,
    at_floater_margin = 420,
    at_default_units = 424,
    at_session_keep_days = 426,
};

uint16_t get_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 unsigned bits before its shift; a plain int would overflow when p[3]
// is 0x80 or more.
uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

void prefs_record_from_bytes(const uint8_t* b, prefs_record* r) {
    r->version = int8_t(b[at_version]);
    r->prefs_flags = b[at_prefs_flags];
    // The hook has put this one field into the processor's order.
    std::memcpy(&r->brush_cursor, b + at_brush_cursor, 2);
    std::memcpy(r->paper_library_name, b + at_paper_library, prefs_name_size);
    r->pref_flags = get_le32(b + at_pref_flags);
    std::memcpy(r->reserved, b + at_reserved, sizeof r->reserved);
    std::memcpy(r->scratch_volume, b + at_scratch_volume, prefs_volume_size);
    std::memcpy(r->brush_library_name, b + at_brush_library, prefs_name_size);
    std::memcpy(r->path_library_name, b + at_path_library, prefs_name_size);
    std::memcpy(r->portfolio_name, b + at_portfolio, prefs_name_size);
    std::memcpy(r->color_set_name, b + at_color_set, prefs_name_size);
    r->floater_margin = Fixed(get_le32(b + at_floater_margin));
    r->default_units = int16_t(get_le16(b + at_default_units));
    r->session_keep_days = int16_t(get_le16(b + at_session_keep_days));
}

void prefs_record_to_bytes(const prefs_record& r, uint8_t* b) {
    b[at_version] = uint8_t(r.version);
    b[at_prefs_flags] = r.prefs_flags;
    // Copied in the processor's order, unlike the put_le fields, to match what
    // prefs_record_from_bytes reads at this offset.
    std::memcpy(b + at_brush_cursor, &r.brush_cursor, 2);
    std::memcpy(b + at_paper_library, r.paper_library_name, prefs_name_size);
    put_le32(b + at_pref_flags, r.pref_flags);
    std::memcpy(b + at_reserved, r.reserved, sizeof r.reserved);
    std::memcpy(b + at_scratch_volume, r.scratch_volume, prefs_volume_size);
    std::memcpy(b + at_brush_library, r.brush_library_name, prefs_name_size);
    std::memcpy(b + at_path_library, r.path_library_name, prefs_name_size);
    std::memcpy(b + at_portfolio, r.portfolio_name, prefs_name_size);
    std::memcpy(b + at_color_set, r.color_set_name, prefs_name_size);
    put_le32(b + at_floater_margin, uint32_t(r.floater_margin));
    put_le16(b + at_default_units, uint16_t(r.default_units));
    put_le16(b + at_session_keep_days, uint16_t(r.session_keep_days));
}

void prefs_name_to_pstring(const char (&field)[prefs_name_size], unsigned char* out) {
    size_t n = 0;
    while (n < size_t(prefs_name_size) && field[n]) ++n;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, field, n);
}

void prefs_name_from_pstring(const unsigned char* name, char (&field)[prefs_name_size]) {
    size_t n = name[0];
    if (n > size_t(prefs_name_size - 1)) n = prefs_name_size - 1;
    // Clearing the whole field first supplies the terminator and removes the tail of a longer
    // earlier name.
    std::memset(field, 0, prefs_name_size);
    std::memcpy(field, name + 1, n);
}

void prefs_scratch_volume(const prefs_record& r, unsigned char* out) {
    size_t n = r.scratch_volume[0];
    // The length byte can say up to 255, but only 31 characters follow it; the cut keeps the copy
    // inside the field.
    if (n > size_t(prefs_volume_size - 1)) n = prefs_volume_size - 1;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, r.scratch_volume + 1, n);
}
