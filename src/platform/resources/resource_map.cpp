/*
 * Reads and writes the big-endian layout of a resource file held wholly in memory. parse checks
 * the header, then walks the type list and each type's references, collecting names, data offsets
 * and sizes. build goes the other way: it appends the data, notes where each resource landed, and
 * derives the reference entries of the map behind it from those places. The two share no state;
 * map_fits is the size limit build applies before it writes.
 */
#include "platform/resources/resource_map.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/bytes.h"

namespace resmap {

namespace {

constexpr uint16_t kNoName = 0xFFFF;

// The bytes one resource takes in the data area, length word included; end is one past the last.
// Even an empty resource thus has four bytes of its own.
struct Extent {
    uint64_t start;
    uint64_t end;
};

}  // namespace

// Use *out only after noErr: it is filled while the map is walked, so mapReadErr can leave some
// types in it.
OSErr parse(const uint8_t* image, size_t size, Map* out) {
    *out = Map{};
    if (size == 0) return eofErr;
    if (size < kHeaderSize || size > 0x7FFFFFFF) return badResFileErr;

    be::Reader header(image, size);
    const uint64_t data_off = header.u32();
    const uint64_t map_off = header.u32();
    const uint64_t data_len = header.u32();
    const uint64_t map_len = header.u32();
    if (data_off < kHeaderSize || map_off < kHeaderSize) return badResFileErr;
    // The fields are 32 bits wide but added as 64, so 0xFFFFFFFF + 0x10 fails here instead of
    // wrapping to 15.
    if (data_off + data_len > size || map_off + map_len > size) return badResFileErr;
    if (map_len < kMapFixed + 2) return badResFileErr;
    // The data area and the map must not overlap.
    if (data_len > 0 && data_off < map_off + map_len && map_off < data_off + data_len)
        return badResFileErr;

    // A file shorter than 256 bytes has fewer reserved bytes; the rest of the array stays zero.
    size_t reserved = std::min(size, kHeaderArea) - kHeaderSize;
    std::memcpy(out->reserved.data(), image + kHeaderSize, reserved);

    const uint8_t* map = image + map_off;
    be::Reader fixed(map, size_t(map_len));
    fixed.skip(22);
    out->attrs = fixed.u16();
    const size_t type_list = fixed.u16();
    const size_t name_list = fixed.u16();
    if (type_list + 2 > map_len || name_list > map_len) return mapReadErr;

    // Counts are stored less one. The cast back to 16 bits turns a stored 0xFFFF into 0, which is
    // what build writes for a file without types.
    const size_t type_count = size_t(uint16_t(be::get16(map + type_list) + 1));
    if (type_list + 2 + type_count * kTypeEntry > map_len) return mapReadErr;

    std::vector<Extent> extents;
    for (size_t t = 0; t < type_count; ++t) {
        const uint8_t* entry = map + type_list + 2 + t * kTypeEntry;
        const ResType code = be::get32(entry);
        const size_t count = size_t(uint16_t(be::get16(entry + 4) + 1));
        // Reference lists are placed from the start of the type list, not of the map.
        const size_t refs_at = type_list + be::get16(entry + 6);
        if (refs_at + count * kRefEntry > map_len) return mapReadErr;

        // A type listed twice is read as one.
        Type* type = nullptr;
        for (auto& known : out->types)
            if (known.type == code) type = &known;
        if (!type) {
            out->types.push_back(Type{code, {}});
            type = &out->types.back();
        }
        for (size_t r = 0; r < count; ++r) {
            be::Reader ref(map + refs_at + r * kRefEntry, kRefEntry);
            Ref res;
            res.id = ref.i16();
            const uint16_t name_off = ref.u16();
            res.attrs = ref.u8();
            const uint64_t at = ref.u24();
            if (name_off != kNoName) {
                const size_t name_at = name_list + name_off;
                if (name_at + 1 > map_len) return mapReadErr;
                // A name is a length byte and its text, so the byte must lie inside the map before
                // it can be trusted to bound the text.
                const size_t len = map[name_at];
                if (name_at + 1 + len > map_len) return mapReadErr;
                res.named = true;
                res.name.assign(reinterpret_cast<const char*>(map + name_at + 1), len);
            }
            if (at + 4 > data_len) return mapReadErr;
            const uint64_t len = be::get32(image + data_off + at);
            if (at + 4 + len > data_len) return mapReadErr;
            extents.push_back(Extent{at, at + 4 + len});
            res.offset = uint32_t(data_off + at + 4);
            res.size = uint32_t(len);
            type->refs.push_back(std::move(res));
        }
    }
    // No two resources may share bytes.
    std::sort(extents.begin(), extents.end(),
              [](const Extent& a, const Extent& b) { return a.start < b.start; });
    // Once sorted by start, comparing neighbours is enough: if each begins at or after the end of
    // the one before, no pair further apart can overlap.
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i].start < extents[i - 1].end) return mapReadErr;
    // Types whose every entry was empty are dropped.
    std::erase_if(out->types, [](const Type& t) { return t.refs.empty(); });
    return noErr;
}

// The sum is where the name list would start. One type with 5458 resources gives 28 + 2 + 8 +
// 65496 = 65534 and fits; one resource more does not.
bool map_fits(size_t types, size_t refs) {
    return types <= 0x10000 && kMapFixed + 2 + types * kTypeEntry + refs * kRefEntry <= 0xFFFF;
}

// Writes offsets back into types. A named resource needs a non-null name, and no data pointer may
// lead into *out, which is cleared first.
OSErr build(std::vector<OutType>& types,
            const std::array<uint8_t, kHeaderArea - kHeaderSize>& reserved, uint16_t map_attrs,
            std::vector<uint8_t>* out) {
    size_t ref_count = 0;
    for (auto& t : types) {
        if (t.refs.empty() || t.refs.size() > 0x10000) return addResFailed;
        ref_count += t.refs.size();
    }
    if (!map_fits(types.size(), ref_count)) return addResFailed;

    std::vector<uint8_t>& file = *out;
    file.clear();
    be::Appender w(file);
    w.zeros(kHeaderArea);
    std::memcpy(file.data() + kHeaderSize, reserved.data(), reserved.size());

    // Data area.
    for (auto& t : types) {
        for (auto& r : t.refs) {
            // A resource's start is what must fit 24 bits, so this is tested before its bytes are
            // added.
            if (file.size() - kHeaderArea > kMaxDataArea) return addResFailed;
            w.u32(r.size);
            r.offset = uint32_t(file.size());
            w.bytes(r.data, r.size);
        }
    }
    const uint32_t data_len = uint32_t(file.size() - kHeaderArea);
    const uint32_t map_off = uint32_t(file.size());

    // Map: header copy, next map, file ref, attributes, offsets, then the type list.
    const size_t type_list = kMapFixed;
    const size_t refs_start = 2 + types.size() * kTypeEntry;  // from the type list
    const size_t name_list = type_list + refs_start + ref_count * kRefEntry;
    w.zeros(16);
    w.u32(0);
    w.u16(0);
    w.u16(uint16_t(map_attrs & ~0x20));
    w.u16(uint16_t(type_list));
    w.u16(uint16_t(name_list));
    w.u16(uint16_t(types.size() - 1));
    size_t refs_at = refs_start;
    for (auto& t : types) {
        w.u32(t.type);
        w.u16(uint16_t(t.refs.size() - 1));
        w.u16(uint16_t(refs_at));
        refs_at += t.refs.size() * kRefEntry;
    }
    size_t names = 0;
    for (auto& t : types) {
        for (auto& r : t.refs) {
            w.i16(r.id);
            if (r.named) {
                // Offset 0xFFFF marks a resource without a name, so the last usable name offset is
                // 0xFFFE.
                if (names >= 0xFFFF) return addResFailed;
                w.u16(uint16_t(names));
                names += 1 + std::min<size_t>(r.name->size(), 255);
            } else {
                w.u16(kNoName);
            }
            w.u8(r.attrs);
            // Back from the resource's bytes to its length word, counted from the data area.
            w.u24(r.offset - 4 - kHeaderArea);
            w.u32(0);
        }
    }
    for (auto& t : types) {
        for (auto& r : t.refs) {
            if (!r.named) continue;
            const size_t len = std::min<size_t>(r.name->size(), 255);
            w.u8(uint8_t(len));
            w.bytes(r.name->data(), len);
        }
    }
    const uint32_t map_len = uint32_t(file.size() - map_off);

    // Filled last, when the lengths are known, and copied over the zeros left at both places.
    uint8_t head[kHeaderSize];
    be::put32(head, uint32_t(kHeaderArea));
    be::put32(head + 4, map_off);
    be::put32(head + 8, data_len);
    be::put32(head + 12, map_len);
    std::memcpy(file.data(), head, kHeaderSize);
    std::memcpy(file.data() + map_off, head, kHeaderSize);
    return noErr;
}

}  // namespace resmap
