/*
 * Turns a scan choice into five TWAIN containers and back again. make_scan_request allocates them,
 * read_scan_request checks and decodes them, and scan_settings_of goes through that reader to give
 * the scanner layer its settings, so the containers are the single source of what is scanned. The
 * containers are handles owned by whoever holds the scan_request; copying the struct copies the
 * handles, so just one copy may be passed to dispose_scan_request.
 */
#include "plugin/scan_request.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/memory.h"

namespace {

// TWAIN's numbers for what the request holds.
constexpr uint16_t icap_pixel_type = 0x0101, icap_units = 0x0102, icap_frames = 0x1114;
constexpr uint16_t icap_x_resolution = 0x1118, icap_y_resolution = 0x1119;
constexpr uint16_t item_uint16 = 4, item_fix32 = 7, item_frame = 8;
constexpr uint16_t pixel_grey = 1, pixel_rgb = 2;
constexpr uint16_t unit_millimetres = 6;

// TW_FIX32 as it lies in memory: the whole part (rounded towards minus infinity), then the
// fraction in 65536ths; a value outside the 16-bit whole part is brought to its end.
uint32_t fix32_of(double v) {
    // The clamp keeps the cast to int32_t defined: 40000 would scale to 2621440000 and is held at
    // 2147483647, just under 32768.
    const double scaled = std::clamp(std::round(v * 65536.0), -2147483648.0, 2147483647.0);
    const auto fixed = int32_t(scaled);
    // For 1.5 the scaled value is 0x00018000, giving whole 1 and fraction 0x8000. For -0.25 it is
    // 0xFFFFC000, giving whole -1 and fraction 49152, which is 0.75.
    const auto whole = uint16_t(uint32_t(fixed) >> 16);
    const auto fraction = uint16_t(uint32_t(fixed) & 0xFFFF);
    uint8_t bytes[4];
    std::memcpy(bytes, &whole, 2);
    std::memcpy(bytes + 2, &fraction, 2);
    uint32_t out = 0;
    std::memcpy(&out, bytes, 4);
    return out;
}

// The whole part is signed and the fraction is added to it, so -1 and 49152 give back -0.25. The
// bytes are copied out because the value may lie at an unaligned address.
double double_of_fix32(const uint8_t* p) {
    int16_t whole = 0;
    uint16_t fraction = 0;
    std::memcpy(&whole, p, 2);
    std::memcpy(&fraction, p + 2, 2);
    return whole + fraction / 65536.0;
}

// Resetting each capability after its handle is disposed makes a second call harmless, and lets a
// half-made request be cleared.
void clear(scan_request* r) {
    for (twain_capability* c : {&r->pixel_type, &r->x_resolution, &r->y_resolution, &r->units, &r->frames}) {
        if (c->container) DisposeHandle(c->container);
        *c = twain_capability{};
    }
}

// The bytes of a container of the kind given, at least `size` long; null otherwise.
const uint8_t* container_bytes(const twain_capability& c, uint16_t type, Size size) {
    // The pointer returned leads into the handle's block, so it must be used before anything can
    // move or free that block.
    if (c.container_type != type || !c.container || !*c.container || GetHandleSize(c.container) < size) return nullptr;
    return reinterpret_cast<const uint8_t*>(*c.container);
}

// The current item of an enumeration of `item_type`, or null.
const uint8_t* current_item(const twain_capability& c, uint32_t item_type) {
    const uint8_t* b = container_bytes(c, container_enumeration, enumeration_header_bytes);
    if (!b) return nullptr;
    uint32_t words[4];
    std::memcpy(words, b, sizeof words);
    const uint32_t size = twain_item_size(item_type);
    // Requiring the current index to be below the count also rejects an empty enumeration. The
    // size is summed in 64 bits, so a huge count cannot wrap round and appear to fit.
    if (words[0] != item_type || words[2] >= words[1] ||
        uint64_t(enumeration_header_bytes) + uint64_t(words[1]) * size > uint64_t(GetHandleSize(c.container)))
        return nullptr;
    return b + enumeration_items_offset + size_t(words[2]) * size;
}

// The value of a one-value container of `item_type`, or null.
const uint8_t* one_value(const twain_capability& c, uint16_t item_type) {
    const uint8_t* b = container_bytes(c, container_one_value, 8);
    uint16_t type = 0;
    if (b) std::memcpy(&type, b, 2);
    // The value follows the two-byte item type directly, which leaves a 32-bit value off its
    // natural alignment; callers copy it out with memcpy.
    return b && type == item_type ? b + 2 : nullptr;
}

}  // namespace

// Whatever out held is overwritten without being disposed, so pass an empty request or one whose
// containers belong to somebody else.
bool make_scan_request(const scanner::device_options& offered, const scan_choice& choice, scan_request* out) {
    *out = scan_request{};
    out->pixel_type.capability = icap_pixel_type;
    out->x_resolution.capability = icap_x_resolution;
    out->y_resolution.capability = icap_y_resolution;
    out->units.capability = icap_units;
    out->frames.capability = icap_frames;
    uint16_t types[2];
    uint32_t count = 0, current = 0;
    // Grey is also listed when the source offers neither type, so the enumeration has at least one
    // item. With both offered and colour chosen the list is grey, rgb with index 1 current; with
    // colour alone it is rgb at index 0, whatever the choice says.
    if (offered.grey || !offered.colour) types[count++] = pixel_grey;
    if (offered.colour) {
        if (choice.colour) current = count;
        types[count++] = pixel_rgb;
    }
    const uint32_t dpi = fix32_of(choice.resolution);
    // A frame holds edges, not sizes: left 10 and width 200 are stored as left 10 and right 210.
    const uint32_t frame[4] = {fix32_of(choice.left), fix32_of(choice.top), fix32_of(choice.left + choice.width),
                               fix32_of(choice.top + choice.height)};
    const bool made = make_enumeration_container(&out->pixel_type, {item_uint16, count, current, current}, types) &&
                      make_one_value_container(&out->x_resolution, item_fix32, dpi) &&
                      make_one_value_container(&out->y_resolution, item_fix32, dpi) &&
                      make_one_value_container(&out->units, item_uint16, unit_millimetres) &&
                      make_enumeration_container(&out->frames, {item_frame, 1, 0, 0}, frame);
    // The chain stops at the first container that fails, and those made before it are released
    // here.
    if (!made) clear(out);
    return made;
}

scan_choice read_scan_request(const scan_request& r) {
    scan_choice c;
    if (const uint8_t* type = current_item(r.pixel_type, item_uint16)) {
        uint16_t t = 0;
        std::memcpy(&t, type, 2);
        c.colour = t == pixel_rgb;
    }
    if (const uint8_t* dpi = one_value(r.x_resolution, item_fix32)) c.resolution = double_of_fix32(dpi);
    uint16_t unit = 0;
    if (const uint8_t* u = one_value(r.units, item_uint16)) std::memcpy(&unit, u, 2);
    const uint8_t* frame = current_item(r.frames, item_frame);
    // Without a readable unit of millimetres the frame's numbers have no known scale, so the area
    // stays at zero.
    if (frame && unit == unit_millimetres) {
        c.left = double_of_fix32(frame);
        c.top = double_of_fix32(frame + 4);
        c.width = double_of_fix32(frame + 8) - c.left;
        c.height = double_of_fix32(frame + 12) - c.top;
    }
    return c;
}

void dispose_scan_request(scan_request* r) { clear(r); }

scanner::scan_settings scan_settings_of(const scan_request& r) {
    const scan_choice c = read_scan_request(r);
    // Width and height become right and bottom edges again, as the frame held them.
    return {c.resolution, c.colour, c.left, c.top, c.left + c.width, c.top + c.height};
}
