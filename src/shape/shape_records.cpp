/*
 * Turns shape nodes into big-endian bytes and back, in two layouts that differ only in where a
 * child count is found: the block form puts a 16-bit count in front of each level, the native form
 * relies on the count inside the record. Writing runs in two passes: the sizes are summed first,
 * then the same walk fills a handle of exactly that size, so the two walks must stay in step.
 * Reading is recursive and carries one tree_reader, which holds the byte position and the first
 * error. Each node is checked and built before its children are read, and a block reaches the
 * caller's list only once all of it has been read.
 */
#include "shape/shape_records.h"

#include <cstring>

#include "picture/tiles/tile_manager.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "shape/shape_defaults.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"

namespace {

using be::Reader;
using be::Writer;
using be::get16;

constexpr size_t kPointBytes = 40;
constexpr uint16_t kRecordKind = 2;

// The note is stored as a 16-bit length, the length byte with its characters, and a pad byte when
// that makes an odd number. With 4 characters, l is 5 and the result is 2 + 5 + 1 = 8; with 5
// characters it is 2 + 6 = 8 as well.
size_t note_bytes(const shape_node* s) {
    if (!s->node.note) return 2;
    const size_t l = size_t(s->node.note[0]) + 1;
    return 2 + l + (l & 1);
}

size_t node_bytes(const shape_node* s);

size_t children_block_bytes(const shape_node* s) {
    size_t total = 2;
    const list_node* head = &s->node.children;
    // A head whose next is null was never initialised and counts as having no children; an
    // initialised empty list points back to itself.
    if (head->next)
        for (const list_node* l = head->next; l != head; l = l->next) total += node_bytes(shape_of_link(const_cast<list_node*>(l)));
    return total;
}

// Must match byte for byte what write_block_node emits, since the handle is sized from it. One
// more point is stored than point_count says: a node with 4 points, no note and no children takes
// 108 + 5 * 40 + 2 + 2 = 312 bytes.
size_t node_bytes(const shape_node* s) {
    return shape_record_size + kPointBytes * size_t(s->point_count + 1) + note_bytes(s) + children_block_bytes(s);
}

void write_points_and_note(Writer& w, const shape_node* s) {
    const control_point* p = shape_points(s);
    for (int i = 0; i <= s->point_count; ++i) {
        // A node without point storage still writes zeroed points, so that the output keeps the
        // length node_bytes counted.
        const control_point c = p ? p[i] : control_point{};
        const uint32_t words[10] = {c.flags, uint32_t(c.x), uint32_t(c.y), uint32_t(c.c1x), uint32_t(c.c1y),
                                    uint32_t(c.c2x), uint32_t(c.c2y), c.spare[0], c.spare[1], c.spare[2]};
        for (uint32_t v : words) w.u32(v);
    }
    if (!s->node.note) {
        w.u16(0);
        return;
    }
    // Up to 256 for a note of 255 characters, so it needs 16 bits although the note's own length
    // byte does not.
    const uint16_t l = uint16_t(s->node.note[0] + 1);
    w.u16(l);
    w.bytes(s->node.note, l);
    if (l & 1) w.u8(0);
}

uint16_t child_count(const shape_node* s) {
    const list_node* head = &s->node.children;
    return head->next ? list_count(head) : 0;
}

// A node and its children as a block (u16 count in front of each level).
void write_block_node(Writer& w, const shape_node* s) {
    uint8_t record[shape_record_size];
    write_shape_record(record, s);
    w.bytes(record, sizeof record);
    write_points_and_note(w, s);
    w.u16(child_count(s));
    const list_node* head = &s->node.children;
    if (head->next)
        for (const list_node* l = head->next; l != head; l = l->next)
            write_block_node(w, shape_of_link(const_cast<list_node*>(l)));
}

enum class read_error { none, damaged, memory };

// Passed by reference through the whole recursion, so every level reads on from where the last one
// stopped.
struct tree_reader {
    Reader r;
    read_error error = read_error::none;
    bool fail(read_error e) {
        // The first failure is the one kept: a caller further out that fails in turn cannot turn a
        // memory error into damage, and the choice of alert depends on this.
        if (error == read_error::none) error = e;
        return false;
    }
};

// The record, the points and the note of one node into a new node; null on failure.
shape_node* read_node_body(tree_reader& t, uint32_t* children) {
    if (!t.r.has(shape_record_size)) return t.fail(read_error::damaged), nullptr;
    uint8_t record[shape_record_size];
    t.r.bytes(record, sizeof record);
    shape_node* s = shape_node_new(cruiser_shape);
    if (!s) return t.fail(read_error::memory), nullptr;
    uint16_t size = 0;
    if (!read_shape_record(s, record, &size, children) || s->point_count < 0 || s->node.name[0] > 31 ||
        s->shape_type < 100 || s->shape_type > 105) {
        shape_node_dispose(s);
        return t.fail(read_error::damaged), nullptr;
    }
    const size_t points = size_t(s->point_count) + 1;
    // Checked before anything is allocated, and by dividing, so a large count cannot cause a large
    // request. A point_count of 3 needs 4 entries or 160 bytes; with 159 left, 159 / 40 gives 3
    // and the node is refused.
    if (points > t.r.remaining() / kPointBytes) {
        s->point_count = 0;
        shape_node_dispose(s);
        return t.fail(read_error::damaged), nullptr;
    }
    const int16_t n = s->point_count;
    // The node claims no points until their storage exists; the count from the record is handed
    // over in n.
    s->point_count = 0;
    if (alloc_control_points(s, n) != 0) {
        shape_node_dispose(s);
        return t.fail(read_error::memory), nullptr;
    }
    control_point* p = shape_points(s);
    for (size_t i = 0; i < points; ++i) {
        control_point& c = p[i];
        // The ten words must be taken in the order write_points_and_note puts them out.
        c.flags = t.r.u32();
        c.x = Fixed(t.r.u32()), c.y = Fixed(t.r.u32());
        c.c1x = Fixed(t.r.u32()), c.c1y = Fixed(t.r.u32());
        c.c2x = Fixed(t.r.u32()), c.c2y = Fixed(t.r.u32());
        for (uint32_t& v : c.spare) v = t.r.u32();
    }
    const uint16_t l = t.r.u16();
    if (l) {
        // The note holds 256 bytes: its length byte and at most 255 characters.
        const size_t padded = size_t(l) + (l & 1);
        // The two lengths have to agree: a stored length of 5 needs 6 bytes with its pad, and the
        // first of them must be 4.
        if (l > 256 || !t.r.has(padded) || size_t(t.r.here()[0]) + 1 != l) {
            shape_node_dispose(s);
            return t.fail(read_error::damaged), nullptr;
        }
        allocate_note_text(&s->node);
        if (!s->node.note) {
            shape_node_dispose(s);
            return t.fail(read_error::memory), nullptr;
        }
        t.r.bytes(s->node.note, l);
        t.r.skip(padded - l);
    }
    // Catches bytes that ran out where no has() test came first, as when they end right after the
    // points and the note length is missing.
    if (t.r.failed()) {
        shape_node_dispose(s);
        return t.fail(read_error::damaged), nullptr;
    }
    return s;
}

// A node and `count` children read after it, each level in native form (counts from records)
// or block form (a u16 count in front of each level).
shape_node* read_node(tree_reader& t, int depth, bool block);

bool read_children(tree_reader& t, shape_node* parent, uint32_t count, int depth, bool block) {
    // Every child takes at least a record, its points and its note length.
    if (count > t.r.remaining() / (shape_record_size + kPointBytes + 2)) return t.fail(read_error::damaged);
    for (uint32_t i = 0; i < count; ++i) {
        shape_node* c = read_node(t, depth + 1, block);
        if (!c) return false;
        // Inserting after the last link keeps the stored order. The child is linked before the
        // next one is read, so after a failure the caller can reach it through the parent.
        list_insert(parent->node.children.prev, &c->node.links);
    }
    return true;
}

shape_node* read_node(tree_reader& t, int depth, bool block) {
    // Bounds the recursion whatever the bytes say. Top-level nodes of a block arrive here at depth
    // 1, a native node at depth 0.
    if (depth > shape_tree_max_depth) return t.fail(read_error::damaged), nullptr;
    uint32_t children = 0;
    shape_node* s = read_node_body(t, &children);
    if (!s) return nullptr;
    if (block) {
        const uint16_t count = t.r.u16();
        if (t.r.failed()) {
            shape_node_dispose(s);
            return t.fail(read_error::damaged), nullptr;
        }
        // In block form this count replaces the one from the record, which is then ignored.
        children = count;
    }
    if (!read_children(t, s, children, depth, block)) {
        shape_node_dispose(s);
        return nullptr;
    }
    return s;
}

}  // namespace

// The field order and widths here are the format, and read_shape_record mirrors them; a change to
// one needs the same change in the other. The record must have room for 108 bytes.
size_t write_shape_record(uint8_t* record, const shape_node* s) {
    be::Writer w(record, shape_record_size);
    w.u16(uint16_t(shape_record_size));
    w.u16(kRecordKind);
    w.u32(child_count(s));
    w.u16(s->node.type);
    w.u16(s->node.depth);
    w.u8(s->node.flags);
    w.u8(s->node.selected);
    w.i16(s->node.bounds.top);
    w.i16(s->node.bounds.left);
    w.i16(s->node.bounds.bottom);
    w.i16(s->node.bounds.right);
    w.u32(s->shape_flags);
    // Zeroed first, so the bytes behind a short name are stored as 0. A name over 31 characters is
    // cut to fit the field.
    uint8_t name[32] = {};
    const uint8_t len = s->node.name[0] > 31 ? 31 : s->node.name[0];
    name[0] = len;
    std::memcpy(name + 1, s->node.name + 1, len);
    w.bytes(name, sizeof name);
    w.zeros(6);
    w.u16(s->shape_type);
    w.u8(s->cap_join);
    w.u8(s->attribute);
    w.u32(s->fill_colour);
    w.u32(s->stroke_colour);
    w.i32(s->stroke_width);
    w.i32(s->miter_limit);
    w.u16(s->flatness);
    w.i16(s->point_count);
    for (Fixed v : s->fixed_bounds) w.i32(v);
    w.u16(s->fill_opacity);
    w.u16(s->stroke_opacity);
    return shape_record_size;
}

// The size and child count are reported even when the result is false. A wrong size or kind leaves
// the node untouched, but a wrong node type is found only after the node has been filled.
bool read_shape_record(shape_node* s, const uint8_t* record, uint16_t* size_out, uint32_t* children_out) {
    be::Reader r(record, shape_record_size);
    const uint16_t size = r.u16(), kind = r.u16();
    const uint32_t children = r.u32();
    if (size_out) *size_out = size;
    if (children_out) *children_out = children;
    if (size != shape_record_size || kind != kRecordKind) return false;
    const list_node links = s->node.links, kids = s->node.children;
    // Clears every field but the saved links, the note pointer included, without freeing anything;
    // the node passed in should not own a note yet.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->node.links = links;
    s->node.children = kids;
    s->node.type = r.u16();
    s->node.depth = r.u16();
    s->node.flags = r.u8();
    s->node.selected = r.u8();
    s->node.bounds.top = r.i16();
    s->node.bounds.left = r.i16();
    s->node.bounds.bottom = r.i16();
    s->node.bounds.right = r.i16();
    s->shape_flags = r.u32();
    uint8_t name[32];
    r.bytes(name, sizeof name);
    std::memcpy(s->node.name, name, 32);
    r.skip(6);
    s->shape_type = r.u16();
    s->cap_join = r.u8();
    s->attribute = r.u8();
    s->fill_colour = r.u32();
    s->stroke_colour = r.u32();
    s->stroke_width = r.i32();
    s->miter_limit = r.i32();
    s->flatness = r.u16();
    s->point_count = r.i16();
    for (Fixed& v : s->fixed_bounds) v = r.i32();
    s->fill_opacity = r.u16();
    s->stroke_opacity = r.u16();
    // The lock is the running program's, never the file's.
    s->shape_flags &= ~uint32_t(shape_locked);
    return s->node.type == cruiser_shape;
}

// Starts at 2 for the count in front of the top level. The count must not exceed the nodes from
// first to the end of its list, as the walk does not look for the list head.
size_t shape_tree_size(const shape_node* first, int count) {
    size_t total = 2;
    const shape_node* s = first;
    for (int i = 0; i < count && s; ++i) {
        total += node_bytes(s);
        s = shape_of_link(s->node.links.next);
    }
    return total;
}

Handle write_shape_tree(const shape_node* first, int count) {
    const size_t size = shape_tree_size(first, count);
    make_memory_available(int32_t(size));
    Handle h = NewHandle(Size(size));
    if (!h) return nullptr;
    be::Writer w(*h, size);
    w.u16(uint16_t(count));
    const shape_node* s = first;
    for (int i = 0; i < count && s; ++i) {
        write_block_node(w, s);
        s = shape_of_link(s->node.links.next);
    }
    return h;
}

const uint8_t* read_shape_tree(const uint8_t* bytes, size_t remaining, list_node* list, void (*per_node)(shape_node*)) {
    if (!bytes || !list) return nullptr;
    tree_reader t{be::Reader(bytes, remaining)};
    const uint16_t count = t.r.u16();
    if (t.r.failed()) return nullptr;
    // A temporary parent that collects the top-level nodes, so that a failure halfway leaves the
    // caller's list as it was.
    shape_node holder;
    std::memset(static_cast<void*>(&holder), 0, sizeof holder);
    list_init(&holder.node.children);
    bool ok = read_children(t, &holder, count, 0, true);
    if (!ok) {
        while (!list_is_empty(&holder.node.children)) {
            list_node* n = holder.node.children.next;
            list_remove(n);
            shape_node_dispose(shape_of_link(n));
        }
        return nullptr;
    }
    while (!list_is_empty(&holder.node.children)) {
        list_node* n = holder.node.children.next;
        // Each node is unlinked from the holder before it joins the list, and per_node sees it
        // already in place, with its children complete.
        list_remove(n);
        list_insert(list->prev, n);
        if (per_node) per_node(shape_of_link(n));
    }
    return bytes + t.r.offset();
}

bool read_shape_tree_handle(Handle h, list_node* list, void (*per_node)(shape_node*)) {
    if (!h || !*h || !read_shape_tree(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), list, per_node)) {
        message_alert(549);
        return false;
    }
    return true;
}

shape_node* read_native_shape_node(const uint8_t* bytes, size_t remaining, size_t* used) {
    if (used) *used = 0;
    // Null bytes become an empty reader, so they fail as damage like any input that is too short.
    tree_reader t{be::Reader(bytes, bytes ? remaining : 0)};
    // A record size above 512 is refused before anything else is read.
    if (t.r.has(2) && be::get16(bytes) > 512) {
        message_alert(549);
        return nullptr;
    }
    shape_node* s = read_node(t, 0, false);
    if (!s) {
        message_alert(t.error == read_error::memory ? 548 : 549);
        return nullptr;
    }
    if (used) *used = t.r.offset();
    return s;
}

bool save_shape_defaults() {
    // The settings are handed over as the struct lies in memory, not field by field like the
    // records, so its layout determines the stored bytes.
    return replace_prefs_resource(four_cc("SHPF"), 1, nullptr, &current_shape_settings(), Size(sizeof(shape_settings)));
}
