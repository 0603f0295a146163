#pragma once
// The items of the gradation and weave libraries, resource files whose items are one resource
// each (found by name, byte for byte, the first in file order winning) with a preview pixel
// block of the same id.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

// The names of the items of `type` in `file`, in file order.
std::vector<std::string> library_item_names(int16_t file, OSType type);
// Stores the item under `name`, replacing one of that name (whose id it takes), with its
// preview, and writes the file; false when it cannot be written (the file as it was).
bool store_library_item(int16_t file, int16_t kind, OSType type, OSType preview_type, ConstStr255Param name,
                        const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& preview);
// A preview pixel block: the 8-byte rectangle (0, 0, height, width) and the pixels.
std::vector<uint8_t> preview_block(int16_t width, int16_t height, const std::vector<uint32_t>& pixels);
