#pragma once
// The stored form of the palette records: big-endian, on 2-byte boundaries, pointers as 0,
// a picture as (0, id) or (0xFFFFFFFF, -1). One description of each record's fields serves
// reading (the swap_* converters) and writing (the packer).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/model/palette_records.h"
#include "platform/core/bytes.h"

constexpr size_t stored_palette_size = 138, stored_state_size = 112, stored_group_size = 22,
                 stored_drawer_size = 76, stored_item_size = 94, stored_header_size = 124;

// The size of a kind's record as stored (header included); 0 for any other kind.
int16_t kind_stored_size(int kind);

// Walks a packed palette without building anything: false, with the reason, when a record
// reaches past the end, a count is negative, the palette id lies outside 1-7, a drawer number
// outside -1 to 13, a drawer has no front buttons, an object's kind lies outside 1-26 or a
// narrow slider has fewer than 2 states.
bool check_packed_palette(const uint8_t* data, size_t size, const char** error);

// Which picture resource a picture field names.
enum class picture_type { colour, eight_bit };

// Reads fields from a bounded span of stored bytes (a read past the end gives zeros and sets
// failed); pictures come back as their ids with null handles.
struct palette_field_reader {
    be::Reader& in;
    void i16(int16_t& v) { v = in.i16(); }
    void u16(uint16_t& v) { v = in.u16(); }
    void i32(int32_t& v) { v = int32_t(in.u32()); }
    void u32(uint32_t& v) { v = in.u32(); }
    void u8(uint8_t& v) { v = in.u8(); }
    void rect(Rect& r) { r.top = in.i16(); r.left = in.i16(); r.bottom = in.i16(); r.right = in.i16(); }
    void pointer() { in.u32(); }
    void bytes(uint8_t* p, size_t n) { for (size_t i = 0; i < n; ++i) p[i] = in.u8(); }
    void picture(Handle& h, int16_t& id, picture_type) {
        in.u32();
        h = nullptr;
        id = in.i16();
    }
    // A picture built at start-up, never stored.
    void unstored_picture(Handle& h, int16_t& id) { picture(h, id, picture_type::colour); }
};

// Writes fields into a byte vector. A picture field goes through `write_picture`, which may
// store the picture as a resource and returns the id to store (-1: none).
struct palette_field_writer {
    std::vector<uint8_t>& out;
    int16_t (*write_picture)(Handle h, int16_t id, picture_type type, const unsigned char* name, void* context) = nullptr;
    void* context = nullptr;
    const unsigned char* name = nullptr;  // the label the pictures are named after

    void u16(const uint16_t& v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    void i16(const int16_t& v) { u16(uint16_t(v)); }
    void u32(const uint32_t& v) {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    }
    void i32(const int32_t& v) { u32(uint32_t(v)); }
    void u8(const uint8_t& v) { out.push_back(v); }
    void rect(const Rect& r) { i16(r.top); i16(r.left); i16(r.bottom); i16(r.right); }
    void pointer() { u32(0); }
    void bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
    void unstored_picture(Handle, int16_t) {
        u32(0);
        i16(-1);
    }
    void picture(Handle h, int16_t id, picture_type type) {
        int16_t stored = -1;
        if (h) stored = write_picture ? write_picture(h, id, type, name, context) : id;
        if (stored == -1) {
            u32(0xFFFFFFFFu);
            i16(-1);
        } else {
            u32(0);
            i16(stored);
        }
    }
};

// Counts read from or written into a stored record.
struct stored_counts {
    int16_t objects = 0, states = 0, groups = 0, items = 0, has_drawer = 0;
};

// Converters of one stored record (from its first byte) into a fresh record; false when the
// bytes run out.
bool swap_palette_record(be::Reader& in, palette_record* p, stored_counts* counts);
bool swap_palette_state(be::Reader& in, palette_state* s, stored_counts* counts);
bool swap_radio_group(be::Reader& in, radio_group* g);
bool swap_drawer_record(be::Reader& in, drawer_record* d, stored_counts* counts);
bool swap_drawer_item(be::Reader& in, drawer_item* i);
// The header, then the kind's own fields; false when the bytes run out or the kind is unknown.
bool swap_palette_object(be::Reader& in, palette_object* o);

// Writers of the stored form (counts and has-drawer words as the record holds them).
void write_palette_record(palette_field_writer& w, const palette_record& p, const stored_counts& counts);
void write_palette_state(palette_field_writer& w, const palette_state& s, const stored_counts& counts);
void write_radio_group(palette_field_writer& w, const radio_group& g);
void write_drawer_record(palette_field_writer& w, const drawer_record& d, int16_t items);
void write_drawer_item(palette_field_writer& w, const drawer_item& i);
void write_palette_object(palette_field_writer& w, const palette_object& o);
