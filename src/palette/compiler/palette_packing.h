#pragma once
// Packing a palette into its 'T3PA' resource, its pictures into 'T3PC' and 'T3P8' resources.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/model/palette_records.h"
#include "platform/core/types.h"

// AddResource, once more without a name when that fails; the second failure is told. The
// resource layer's result (0 success).
OSErr add_resource_checked(Handle h, ResType type, int16_t id, ConstStr255Param name);

// Replaces the resource (type, id) of the current file (or of the chain) by h, named `name`.
// A handle that is itself the resource is taken out of the map first and kept.
void replace_resource(Handle h, ResType type, int16_t id, ConstStr255Param name, bool current_file_only);

// The stored size of an object by its kind; 0 with a message for an unknown kind.
int16_t palette_object_size(const palette_object* object);

// The ids the next pictures without an id take, per palette: 'T3PC' from number x 100,
// 'T3P8' from (number + 10) x 100.
struct picture_id_counters {
    int16_t colour = 0;
    int16_t eight_bit = 0;
};
picture_id_counters& picture_counters();
void set_picture_counters(int16_t palette_number);

// Appends one object's stored record, its pictures written as resources of the current file
// on the way; the size of `out` after it. An unknown kind writes nothing (with a message).
size_t pack_palette_obj(std::vector<uint8_t>& out, const palette_object* object);

// The whole stored palette (pictures written on the way); empty on a size mismatch
// ("ppack_palette mismatch").
std::vector<uint8_t> pack_palette_bytes(palette_record* palette);
// Packs the palette into its 'T3PA' of the current resource file (picture counters set by
// the caller); the previous one stays when the packing fails (false). The caller writes the
// file (UpdateResFile) when its whole run has packed.
bool ppack_palette(palette_record* palette);
