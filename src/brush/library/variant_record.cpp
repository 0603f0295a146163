/*
 * Converts between the working pen and method blocks and the flat stored record, with fixed
 * offsets for each part. Both directions copy bytes in host order, and the name is bounded each
 * way: cut when packing, refused when unpacking.
 */
#include "brush/library/variant_record.h"

#include <cstring>

namespace {

void put_host32(uint8_t* p, Fixed v) { std::memcpy(p, &v, 4); }
Fixed host32(const uint8_t* p) {
    Fixed v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void pack_variant_record(const pen_block& pen, const method_block& method, uint16_t marker,
                         ConstStr255Param name, uint8_t* record) {
    // Clears the gaps between the parts and the unused end of the name, so equal settings and
    // names give equal bytes there.
    std::memset(record, 0, kStoredVariantSize);
    std::memcpy(record + kStoredPenBlock, &pen, sizeof pen);
    std::memcpy(record + kStoredMethodBlock, &method, sizeof method);
    const uint16_t format = 3;
    // Overwrites the first two bytes of the method block, so it must follow the copy of that
    // block.
    std::memcpy(record + kStoredMethodBlock, &format, 2);
    put_host32(record + kStoredVariability, method.hue_variability);
    put_host32(record + kStoredVariability + 4, method.saturation_variability);
    put_host32(record + kStoredVariability + 8, method.value_variability);
    std::memcpy(record + kStoredMarker, &marker, 2);
    if (name) {
        // A name of 70 characters is stored as its first 63.
        uint8_t n = name[0] > 63 ? 63 : name[0];
        record[kStoredName] = n;
        std::memcpy(record + kStoredName + 1, name + 1, n);
    }
}

bool unpack_variant_record(const uint8_t* record, size_t length, stored_variant* out) {
    // The length is tested before the name byte is read, as a short record may not reach that far.
    if (!record || !out || length < size_t(kStoredVariantSize) || record[kStoredName] > 63)
        return false;
    std::memcpy(&out->pen, record + kStoredPenBlock, sizeof out->pen);
    std::memcpy(&out->method, record + kStoredMethodBlock, sizeof out->method);
    out->hue_variability = host32(record + kStoredVariability);
    out->saturation_variability = host32(record + kStoredVariability + 4);
    out->value_variability = host32(record + kStoredVariability + 8);
    std::memcpy(&out->marker, record + kStoredMarker, 2);
    std::memset(out->name, 0, sizeof out->name);
    std::memcpy(out->name, record + kStoredName, size_t(record[kStoredName]) + 1);
    return true;
}
