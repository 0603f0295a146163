/*
 * Flattens a tree of friskets into one block of memory and builds it up again. The block starts
 * with a tag, a count and the offsets of the top items; each item follows with its fixed words,
 * child offsets, name, curve and polygon, and then its children, depth first. Offsets count from
 * the start of the block. Packing measures first and writes afterwards, so the size function and
 * the packer must describe the same layout. Unpacking checks each range before reading it and
 * gives its result to the caller's list only when every item succeeded.
 */
#include "shape/frisket_chunk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"

namespace {

constexpr uint32_t chunk_tag = 0x51564B54;  // 'QVKT'
// These bits and those of stored_flags share one word with the child count, which takes the low 16
// bits. A new bit must therefore lie in the upper half and be unused in both places.
constexpr uint32_t item_name = 0x40000000, item_open = 0x20000000, item_group = 0x10000000;
// Keeps point and curve counts within the int16_t fields that receive them.
constexpr int32_t max_points = 32000;

// Frisket flag and its bit in the item's flags word.
constexpr struct {
    uint16_t flag;
    uint32_t bit;
} stored_flags[] = {
    {frisket_inverted, 0x80000000}, {frisket_closed_curve, 0x08000000}, {frisket_curve, 0x04000000},
    {frisket_in_mask, 0x02000000},  {frisket_traced, 0x01000000},       {frisket_pen, 0x00800000},
    {frisket_never_hit, 0x00400000}, {frisket_stored, 0x00200000},
};

size_t name_length(const frisket* f) { return std::min<size_t>(f->name[0], 63); }
// The length byte and the characters, rounded up to whole words: 3 characters take 4 bytes, 4 take
// 8, and an empty name takes none.
size_t name_block(const frisket* f) { return name_length(f) ? ((name_length(f) + 4) & ~size_t(3)) : 0; }

// A polygon can be omitted only where a curve is stored to rebuild it from; an outline without a
// curve keeps its polygon in either mode.
bool stores_polygon(const frisket* f, bool omit) {
    if (f->is_group || !frisket_points(f) || f->point_count < 1) return false;
    return !(omit && f->curve && f->curve_count > 0);
}

size_t curve_bytes(const frisket* f) {
    return !f->is_group && f->curve && f->curve_count > 0 ? size_t(f->curve_count) * frisket_curve_point_bytes : 0;
}

template <typename F>
void for_children(const frisket* f, F&& visit) {
    const list_node* head = &f->children;
    // A head whose next is null was never initialised and counts as an empty list.
    if (!head->next) return;
    for (const list_node* n = head->next; n != head; n = n->next) visit(as_frisket(n));
}

// Words are copied in the machine's own byte order.
void put(uint8_t* out, size_t at, uint32_t v) { std::memcpy(out + at, &v, 4); }
uint32_t get(const uint8_t* in, size_t at) {
    uint32_t v;
    std::memcpy(&v, in + at, 4);
    return v;
}

// Packs f at `at`; returns the position after it and its children.
size_t pack_item(const frisket* f, uint8_t* out, size_t at, bool omit) {
    uint16_t c = 0;
    for_children(f, [&](const frisket*) { ++c; });
    const size_t fixed = 28 + 4 * size_t(c), name = name_block(f), curve = curve_bytes(f);
    const bool polygon = stores_polygon(f, omit);
    const size_t polygon_at = at + fixed + name + curve;
    uint32_t flags = c;
    for (const auto& s : stored_flags)
        if (f->flags & s.flag) flags |= s.bit;
    if (name) flags |= item_name;
    if (f->is_group) flags |= item_group;
    if (f->group_open) flags |= item_open;
    // Polygons carry one point more than point_count, and the word holds that larger number: 4
    // points are stored as 5, taking 40 bytes. Zero means no polygon.
    put(out, at, polygon ? uint32_t(f->point_count + 1) : 0);
    // Written even without a polygon, since the reader compares it with the end of the fixed words
    // to tell whether depth, tag, feather and curve count are present.
    put(out, at + 4, uint32_t(polygon_at));
    put(out, at + 8, flags);
    const size_t tail = at + 12 + 4 * size_t(c);
    put(out, tail, f->depth);
    put(out, tail + 4, f->tag);
    put(out, tail + 8, uint32_t(f->feather));
    put(out, tail + 12, curve ? uint32_t(f->curve_count) : 0);
    if (name) {
        // Natural byte order once each word is stored big-endian.
        uint8_t natural[64 + 4] = {};
        std::memcpy(natural, f->name, name_length(f) + 1);
        // The length byte is written again because the name may have been cut to 63 characters.
        natural[0] = uint8_t(name_length(f));
        for (size_t i = 0; i < name; i += 4)
            put(out, at + fixed + i,
                uint32_t(natural[i]) << 24 | uint32_t(natural[i + 1]) << 16 | uint32_t(natural[i + 2]) << 8 | natural[i + 3]);
    }
    if (curve) std::memcpy(out + at + fixed + name, *f->curve, curve);
    size_t next = polygon_at;
    if (polygon) {
        std::memcpy(out + polygon_at, frisket_points(f), size_t(f->point_count + 1) * 8);
        next += size_t(f->point_count + 1) * 8;
    }
    uint16_t k = 0;
    for_children(f, [&](const frisket* child) {
        // Each child starts where the one before it ended, so a child's offset is always larger
        // than its parent's, as unpacking demands.
        put(out, at + 12 + 4 * size_t(k++), uint32_t(next));
        next = pack_item(child, out, next, omit);
    });
    return next;
}

// Every outline of the tree whose polygon is stale (flag 0x0008) flattened from its curve and
// its bounds recomputed; its other flags, and the outlines that are not stale, stay as they are.
void flatten_stale_polygons(frisket* f) {
    for_frisket_children(f, [](frisket* c) { flatten_stale_polygons(c); });
    if (f->is_group || !(f->flags & frisket_curve)) return;
    // Its holes are set aside while it alone is flattened.
    list_node holes;
    list_init(&holes);
    while (!list_is_empty(&f->children)) {
        list_node* c = f->children.next;
        list_remove(c);
        // Moved from the front to the back in both directions, so the holes keep their order.
        list_insert(holes.prev, c);
    }
    // The flags are put back from this copy after a successful flattening, so that only
    // frisket_curve ends up changed.
    const uint16_t flags = f->flags;
    if (flatten_frisket(f)) f->flags = uint16_t(flags & ~frisket_curve);
    while (!list_is_empty(&holes)) {
        list_node* c = holes.next;
        list_remove(c);
        list_insert(f->children.prev, c);
    }
    // Comes after the holes are back in place, so the bounds are computed on the complete outline.
    compute_frisket_bounds(f);
}

// Written with a subtraction because at + bytes could wrap around. With size 100, 8 bytes at 96
// are refused, since only 4 remain.
bool in_chunk(size_t at, size_t bytes, size_t size) { return at <= size && bytes <= size - at; }

void take_default_name(frisket* f, const unsigned char* name) {
    if (!name) return;
    f->name[0] = uint8_t(std::min<size_t>(name[0], 63));
    std::memcpy(f->name + 1, name + 1, f->name[0]);
}

// `budget` counts down the items a chunk of this size can hold, so that children shared
// through their offsets cannot multiply the work.
frisket* unpack_at(const uint8_t* chunk, size_t size, size_t at, const unsigned char* default_name, bool select,
                   int depth, size_t& budget) {
    // Twelve bytes are the smallest item: the polygon's point word, its offset and the flags.
    if (depth > frisket_chunk_max_depth || at % 4 || !in_chunk(at, 12, size) || budget == 0) return nullptr;
    --budget;
    const uint32_t point_word = get(chunk, at), polygon_at = get(chunk, at + 4), flags = get(chunk, at + 8);
    const size_t c = flags & 0xFFFF;
    if (!in_chunk(at, 12 + 4 * c, size)) return nullptr;
    // A stored 1 would mean an outline of no points, which the packer never writes.
    if (point_word > uint32_t(max_points) + 1 || point_word == 1) return nullptr;
    if ((flags & item_group) && point_word) return nullptr;  // a group has no outline of its own
    const size_t polygon_bytes = size_t(point_word) * 8;
    if (point_word && (polygon_at % 4 || polygon_at < at + 12 + 4 * c || !in_chunk(polygon_at, polygon_bytes, size)))
        return nullptr;
    frisket* f = new_frisket();
    if (!f) return nullptr;
    // Once the frisket exists, every failure has to leave through here so that it is disposed of.
    auto fail = [&]() -> frisket* {
        dispose_frisket(f);
        return nullptr;
    };
    for (const auto& s : stored_flags)
        if (flags & s.bit) f->flags |= s.flag;
    f->is_group = (flags & item_group) ? 1 : 0;
    f->group_open = (flags & item_open) ? 1 : 0;
    if (point_word) {
        f->points = NewHandle(Size(polygon_bytes));
        if (!f->points) return fail();
        std::memcpy(*f->points, chunk + polygon_at, polygon_bytes);
        f->point_count = int16_t(point_word - 1);
    }
    const size_t fixed = 28 + 4 * c;
    // An older item has no block from the depth to the name: its polygon follows its offsets.
    if (size_t(polygon_at) >= at + fixed && in_chunk(at, fixed, size)) {
        const size_t tail = at + 12 + 4 * c;
        f->depth = uint16_t(get(chunk, tail));
        f->tag = uint16_t(get(chunk, tail + 4));
        f->feather = Fixed(get(chunk, tail + 8));
        const uint32_t m = get(chunk, tail + 12);
        size_t pos = at + fixed;
        if (flags & item_name) {
            if (!in_chunk(pos, 4, size)) return fail();
            // Name words hold their first character in the top byte, so the length is the top byte
            // of the first word.
            const uint8_t len = uint8_t(get(chunk, pos) >> 24);
            const size_t block = (size_t(len) + 4) & ~size_t(3);
            if (len > 63 || !in_chunk(pos, block, size)) return fail();
            uint8_t natural[68] = {};
            for (size_t i = 0; i < block; i += 4) {
                const uint32_t w = get(chunk, pos + i);
                natural[i] = uint8_t(w >> 24);
                natural[i + 1] = uint8_t(w >> 16);
                natural[i + 2] = uint8_t(w >> 8);
                natural[i + 3] = uint8_t(w);
            }
            std::memcpy(f->name, natural, size_t(len) + 1);
            pos += block;
        } else {
            take_default_name(f, default_name);
        }
        if (m) {
            if (m > uint32_t(max_points) || f->is_group || !in_chunk(pos, size_t(m) * frisket_curve_point_bytes, size))
                return fail();
            // The curve must end before the polygon starts, so the two cannot claim the same
            // bytes.
            if (point_word && pos + size_t(m) * frisket_curve_point_bytes > polygon_at) return fail();
            f->curve = NewHandle(Size(m) * frisket_curve_point_bytes);
            if (!f->curve) return fail();
            std::memcpy(*f->curve, chunk + pos, size_t(m) * frisket_curve_point_bytes);
            f->curve_count = int16_t(m);
        }
    } else {
        take_default_name(f, default_name);
    }
    if (!f->is_group && !f->points) {
        if (f->curve_count > 0) {
            // Rebuilds a polygon that was omitted when packing. This happens before any child is
            // linked, matching flatten_stale_polygons, which sets the holes aside first.
            if (!flatten_frisket(f)) return fail();
        } else {
            // An outline with neither polygon nor curve still gets a small handle, so its points
            // are not null.
            f->points = NewHandle(4);  // no polygon
            if (!f->points) return fail();
        }
    }
    for (size_t k = 0; k < c; ++k) {
        const size_t child_at = get(chunk, at + 12 + 4 * k);
        // A child lies after its parent: no offset can lead back up the tree.
        if (child_at <= at) return fail();
        // The depth grows with each level, while the budget is one counter shared by the whole
        // tree.
        frisket* child = unpack_at(chunk, size, child_at, default_name, select, depth + 1, budget);
        if (!child) return fail();
        list_insert(f->children.prev, &child->links);
    }
    if (select) {
        f->flags |= uint16_t(frisket_in_mask | frisket_selected);
        f->flags &= uint16_t(~(frisket_traced | frisket_curve));
    }
    compute_frisket_bounds(f);
    return f;
}

}  // namespace

// Must add up exactly what pack_item writes. A leaf with a 3-letter name, 4 points and no curve
// takes 28 + 4 + 40 = 72 bytes.
size_t frisket_item_size(const frisket* f, bool omit_polygon) {
    uint16_t c = 0;
    size_t children = 0;
    for_children(f, [&](const frisket* child) {
        ++c;
        children += frisket_item_size(child, omit_polygon);
    });
    size_t n = 28 + 4 * size_t(c) + name_block(f) + curve_bytes(f) + children;
    if (stores_polygon(f, omit_polygon)) n += size_t(f->point_count + 1) * 8;
    return n;
}

// The filter looks only at the top items; the children of a chosen item are packed whatever their
// flags. A filter of 0 takes everything.
Handle pack_frisket_chunk(const list_node* list, uint16_t filter, bool omit_polygon) {
    std::vector<const frisket*> items;
    if (list->next)
        for (const list_node* n = list->next; n != list; n = n->next)
            if (!filter || (as_frisket(n)->flags & filter)) items.push_back(as_frisket(n));
    // The polygon is the curve's flattening, kept as a cache: a stale one is made again before
    // it is stored.
    for (const frisket* f : items) flatten_stale_polygons(const_cast<frisket*>(f));
    size_t size = 8 + 4 * items.size();
    for (const frisket* f : items) size += frisket_item_size(f, omit_polygon);
    Handle h = NewHandleClear(Size(size));
    if (!h) return nullptr;
    uint8_t* out = reinterpret_cast<uint8_t*>(*h);
    put(out, 0, chunk_tag);
    put(out, 4, uint32_t(items.size()));
    size_t at = 8 + 4 * items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        put(out, 8 + 4 * i, uint32_t(at));
        at = pack_item(items[i], out, at, omit_polygon);
    }
    return h;
}

// The result is linked into no list. The tag is not checked here, only the ranges the item itself
// uses.
frisket* unpack_frisket_item(const uint8_t* chunk, size_t size, size_t offset, const unsigned char* default_name,
                             bool select) {
    if (!chunk) return nullptr;
    size_t budget = size / 12;
    return unpack_at(chunk, size, offset, default_name, select, 0, budget);
}

bool unpack_frisket_chunk(list_node* list, const uint8_t* chunk, size_t size, bool select,
                          const unsigned char* default_name) {
    if (!chunk || size < 8 || get(chunk, 0) != chunk_tag) {
        SysBeep(1);
        return false;
    }
    const uint32_t count = get(chunk, 4);
    // Dividing the room left avoids overflow in count * 4: a block of 20 bytes has room for 3
    // offsets at most.
    if (count > (size - 8) / 4) return false;
    // Items gather here first, so a failure halfway disposes of them and leaves the caller's list
    // as it was.
    list_node made;
    list_init(&made);
    size_t budget = size / 12;
    for (uint32_t i = 0; i < count; ++i) {
        frisket* f = unpack_at(chunk, size, get(chunk, 8 + 4 * size_t(i)), default_name, select, 0, budget);
        if (!f) {
            dispose_frisket_list(&made);
            return false;
        }
        list_insert(made.prev, &f->links);
    }
    if (!list->next) list_init(list);
    while (!list_is_empty(&made)) {
        list_node* n = made.next;
        list_remove(n);
        // Appended behind what the list already holds, in the order of the chunk.
        list_insert(list->prev, n);
    }
    return true;
}
