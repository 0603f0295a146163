#pragma once
// The byte layout of a resource file: checking and reading an image, building a new one.
// Used by the Resource Manager; knows nothing of handles or open files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace resmap {

constexpr size_t kHeaderArea = 256;  // header plus the reserved bytes after it
constexpr size_t kHeaderSize = 16;
constexpr size_t kMapFixed = 28;  // copy of the header, next map, file ref, attrs, offsets
constexpr size_t kTypeEntry = 8;
constexpr size_t kRefEntry = 12;
constexpr uint32_t kMaxDataArea = 0xFFFFFF;  // data offsets are 24 bits

struct Ref {
    int16_t id = 0;
    bool named = false;
    std::string name;  // up to 255 bytes
    uint8_t attrs = 0;
    uint32_t offset = 0;  // of the resource's bytes in the image (past its length word)
    uint32_t size = 0;
};

struct Type {
    ResType type = 0;
    std::vector<Ref> refs;
};

struct Map {
    std::array<uint8_t, kHeaderArea - kHeaderSize> reserved{};  // kept as found
    uint16_t attrs = 0;
    std::vector<Type> types;
};

// Checks the whole image and reads its map. noErr, eofErr (empty), badResFileErr (header or
// areas out of range) or mapReadErr (anything wrong inside the map).
OSErr parse(const uint8_t* image, size_t size, Map* out);

// What build() lays out for one resource.
struct OutRef {
    int16_t id = 0;
    bool named = false;
    const std::string* name = nullptr;
    uint8_t attrs = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;  // set by build(): where the bytes landed in the new image
};

struct OutType {
    ResType type = 0;
    std::vector<OutRef> refs;
};

// Lays out a whole file: data in map order, then the map. addResFailed when the map outgrows
// its 16-bit offsets or the data its 24-bit ones.
OSErr build(std::vector<OutType>& types,
            const std::array<uint8_t, kHeaderArea - kHeaderSize>& reserved, uint16_t map_attrs,
            std::vector<uint8_t>* out);

// True when a map of this many types and resources still fits its 16-bit offsets.
bool map_fits(size_t types, size_t refs);

}  // namespace resmap
