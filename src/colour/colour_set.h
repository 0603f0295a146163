#pragma once
// The colour set: up to 256 named colours, kept in a file of its own ('PCST', creator 'QVX3')
// that start-up loads and quit offers to save when the set changed. The file is a resource
// file holding 'PCST' 0: a u16 count, then per entry a u32 colour (0x00RRGGBB) and a 32-byte
// length-prefixed name of at most 30 characters, big-endian, read and written field by field.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

constexpr int color_set_capacity = 256;
constexpr int color_set_name_length = 30;  // leaves room for an annotation's "*" and a zero
constexpr int color_set_name_bytes = 32;
constexpr int color_set_entry_bytes = 4 + color_set_name_bytes;

struct color_set_entry {
    uint32_t rgb = 0;
    unsigned char name[color_set_name_bytes]{};  // length-prefixed
};

struct color_set_state {
    std::vector<color_set_entry> entries;
    Str255 file_name{};   // the file the set came from and is saved to
    int16_t volume = 0;
    bool changed = false;
};
color_set_state& color_set();
void reset_color_set();

// Appends an entry (the name cut to 30 characters; null for none); false when the set is full.
bool append_color_set_entry(uint32_t rgb, ConstStr255Param name);
// Appends the current colour, marks the set changed and records `add_color`; a full set gets
// an alert instead.
void add_color_to_set();
// Entry n takes the colour (and the name, unless it is null); n equal to the count appends.
// False, after an alert, for an n past that or a full set.
bool store_color_set_entry(int n, uint32_t rgb, ConstStr255Param name);
// An empty set to be saved as `name` in the user's folder; the set shown follows.
void start_new_color_set(ConstStr255Param name);
// The nearest entry by squared RGB distance (the first of equals): its index, whether it is
// the colour itself, and its name (32 bytes, length-prefixed; may be null). An empty set
// gives index -1, an empty name and not exact.
void find_nearest_color_set_entry(uint32_t rgb, bool* exact, int16_t* index, unsigned char* name);

// The 'PCST' 0 bytes of a set, and a set from them: false (set untouched) for a damaged block.
std::vector<uint8_t> color_set_bytes(const std::vector<color_set_entry>& entries);
bool parse_color_set_bytes(const uint8_t* data, size_t size, std::vector<color_set_entry>* entries);

// Start-up: the set of the file `name` on `volume`; a missing file gives an empty set of that
// name, a damaged one an alert and an empty set.
void load_color_set_file(int16_t kind, ConstStr255Param name, int16_t volume);
// Writes the set to its file (a new file is made when there is none); the old file stays
// whole when the write fails. False after an alert.
bool save_color_set_file();
// Writes entries as the colour-set file `name` on `volume`, made when missing; false (the old
// file whole, no alert) when it cannot be written.
bool write_color_set_file(ConstStr255Param name, int16_t volume, const std::vector<color_set_entry>& entries);
// Quit: a changed set asks Save, Don't Save or Cancel; false when the user cancels or the
// save failed (nothing is lost).
bool confirm_save_color_set();
