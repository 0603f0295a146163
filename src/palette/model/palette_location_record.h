#pragma once
// The bytes of a palette-locations record (host order): its header and its 106-byte entries,
// read and written within the record's size.
#include <cstdint>

#include "palette/model/palette_locations.h"
#include "platform/core/types.h"

// The entries the record holds whole (its count cut to its size, 0 for a negative count).
int16_t location_entry_count(Handle record);
int16_t location_record_get(Handle record, Size offset);
void location_record_put(Handle record, Size offset, int16_t value);
Rect location_record_rect(Handle record, Size offset);
void location_record_put_rect(Handle record, Size offset, const Rect& r);
void read_location_entry(Handle record, int16_t index, palette_location* entry);
void write_location_entry(Handle record, int16_t index, const palette_location& entry);
// The last entry for (id, state); false when none (or no record).
bool find_location_entry(Handle record, int16_t id, int16_t state, palette_location* entry, int16_t* index);
