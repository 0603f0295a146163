#pragma once
// TWAIN capability containers: the enumeration and the one-value container that image
// acquisition hands to a scanner or camera source, in movable blocks, fields in host order.
#include <cstdint>

#include "platform/core/types.h"

enum : uint16_t {
    container_enumeration = 4,  // TWON_ENUMERATION
    container_one_value = 5,    // TWON_ONEVALUE
};

struct twain_capability {
    uint16_t capability = 0;
    uint16_t container_type = 0;
    Handle container = nullptr;
};

struct twain_enumeration_header {
    uint32_t item_type = 0;
    uint32_t item_count = 0;
    uint32_t current_index = 0;
    uint32_t default_index = 0;
};

constexpr int32_t enumeration_header_bytes = 19;
constexpr int32_t enumeration_items_offset = 16;

// Bytes of one item of a TWAIN item type (0 to 12); 0 for a type outside them.
uint32_t twain_item_size(uint32_t item_type);
// Fills the capability with an enumeration of `header.item_count` items of its type, read one
// by one from `items` (host order). False, with no container, when the item type is unknown,
// the size would pass 32 bits, or the block cannot be had or locked.
bool make_enumeration_container(twain_capability* capability, const twain_enumeration_header& header,
                                const void* items);
// An 8-byte container: the item type at 0, the value at 2. False when the block cannot be had.
bool make_one_value_container(twain_capability* capability, uint16_t item_type, uint32_t value);
