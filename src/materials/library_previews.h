#pragma once
// Previews of library items that are images: the 'SESP' of a session, the QVRI of a gradation,
// the QVWI of a weave, found by the item's id. Each is an 8-byte rectangle (top 0, left 0,
// bottom = height, right = width) and then the pixels in rows, 32-bit 0x00RRGGBB; a 'SESP'
// too short for 32-bit pixels holds 16-bit ones (5 bits a channel from bit 10 down).
#include <cstddef>
#include <cstdint>

#include "materials/library_files.h"
#include "platform/core/types.h"

// The preview's pixels as a quick pic (host-order data, as the resource hook leaves it), each
// 5-bit channel c of a 16-bit preview widened to c x 33 / 4. Null for a rectangle that is not
// at the origin, is empty, or runs past the data; also when memory runs out (*no_memory then).
Handle decode_image_preview(const uint8_t* data, size_t size, bool sixteen_bit_allowed,
                            bool* no_memory = nullptr);

// The image preview of item `id` of a library of that kind (resource file `file`). Null when
// the kind has no image previews or there is none; a damaged one is refused with an alert.
Handle load_image_preview(int16_t file, const library_kind& kind, int16_t id);
