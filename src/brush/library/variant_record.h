#pragma once
// The stored variant record ('QVVG', 516 bytes, host order in memory; the resource byte-order
// hook turns it big-endian on disk): the pen and method blocks, a second copy of the colour
// variability, the current marker and the variant's name.
#include <cstddef>
#include <cstdint>

#include "brush/variant/brush_variant.h"
#include "platform/core/types.h"

inline constexpr int kStoredMarker = 450;
inline constexpr int kStoredName = 452;

struct stored_variant {
    pen_block pen;
    method_block method;
    Fixed hue_variability;         // the copy readers take (not the one in the method block)
    Fixed saturation_variability;
    Fixed value_variability;
    uint16_t marker;               // bit 0: the current variant of its brush
    Str63 name;                    // length-prefixed, at most 63 characters
};

// Fills `record` (kStoredVariantSize bytes) as a saved variant: the blocks as they stand with
// the method format 3, zero gaps, the variability copies from the method block, the marker
// and the name (cut at 63 characters).
void pack_variant_record(const pen_block& pen, const method_block& method, uint16_t marker,
                         ConstStr255Param name, uint8_t* record);

// The fields of a record as stored; false (nothing written) when it is shorter than
// kStoredVariantSize or its name's length byte is past 63.
bool unpack_variant_record(const uint8_t* record, size_t length, stored_variant* out);
