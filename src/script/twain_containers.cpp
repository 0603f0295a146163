/*
 * Packs capability values into a newly allocated movable block, either as a list behind a 16-byte
 * header or as a single value. Both builders first set the container type and a null handle, and
 * store the real handle only once the block is filled, so a failed call leaves a null container. A
 * handle already in the capability is overwritten without being disposed, so releasing it is up to
 * the caller.
 */
#include "script/twain_containers.h"

#include <cstring>

#include "platform/core/memory.h"

uint32_t twain_item_size(uint32_t item_type) {
    switch (item_type) {
    case 0: case 3: case 9: case 10: case 11: case 12: return 1;
    case 1: case 4: case 6: return 2;
    case 2: case 5: case 7: return 4;
    case 8: return 16;  // TW_FRAME: four 32-bit fixed values
    default: return 0;
    }
}

namespace {

// A locked movable block, or null (nothing left allocated).
Handle locked_block(uint32_t size) {
    Handle h = NewHandle(Size(size));
    if (!h) return nullptr;
    HLock(h);
    if (!*h) {
        DisposeHandle(h);
        return nullptr;
    }
    return h;
}

}  // namespace

bool make_enumeration_container(twain_capability* capability, const twain_enumeration_header& header,
                                const void* items) {
    capability->container_type = container_enumeration;
    capability->container = nullptr;
    uint32_t item = twain_item_size(header.item_type);
    if (item == 0 || header.item_type > 12) return false;
    // Three bytes more than the items need: three 2-byte items take 19 + 6 = 25 bytes, with the
    // items at 16 to 21 and zeros after them.
    uint64_t total = uint64_t(enumeration_header_bytes) + uint64_t(item) * header.item_count;
    if (total > 0x7FFFFFFFu || (header.item_count && !items)) return false;
    Handle h = locked_block(uint32_t(total));
    if (!h) return false;
    std::memset(*h, 0, size_t(total));
    const uint32_t words[4] = {header.item_type, header.item_count, header.current_index, header.default_index};
    std::memcpy(*h, words, sizeof words);
    const auto* in = static_cast<const uint8_t*>(items);
    auto* out = reinterpret_cast<uint8_t*>(*h) + enumeration_items_offset;
    for (uint32_t i = 0; i < header.item_count; ++i) std::memcpy(out + size_t(i) * item, in + size_t(i) * item, item);
    HUnlock(h);
    capability->container = h;
    return true;
}

bool make_one_value_container(twain_capability* capability, uint16_t item_type, uint32_t value) {
    capability->container_type = container_one_value;
    capability->container = nullptr;
    Handle h = locked_block(8);
    if (!h) return false;
    std::memset(*h, 0, 8);
    std::memcpy(*h, &item_type, 2);
    // Offset 2 is not aligned for a 32-bit store, hence the byte copy; bytes 6 and 7 stay zero.
    std::memcpy(*h + 2, &value, 4);
    HUnlock(h);
    capability->container = h;
    return true;
}
