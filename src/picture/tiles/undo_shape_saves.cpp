/*
 * Fills, applies and frees the shape and attribute saves that hang on an undo record. A save goes
 * into the newest record of the current picture, so that record must be begun, and the save taken,
 * before the object changes. Applying a record swaps saved and live state in place, which leaves
 * the record holding the state it displaced. A list head whose next pointer is null means nothing
 * was saved there, so the first save initialises the head and the walks return early without it.
 */
#include "picture/tiles/undo_shape_saves.h"

#include <cstring>
#include <new>
#include <utility>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "shape/shape_node.h"
#include "ui/current_document.h"

namespace {

undo_record* open_record() { return current_picture ? newest_undo_record(current_picture) : nullptr; }

template <typename T>
T* new_entry() {
    // The entry lives in a NewPtr block, so it is given back with DisposePtr and not with delete.
    Ptr block = NewPtrClear(sizeof(T));
    return block ? new (block) T{} : nullptr;
}

// The object's attributes into the save.
void capture(const cruiser* node, undo_attribute_save* a) {
    a->object = const_cast<cruiser*>(node);
    std::memcpy(a->name, node->name, 32);
    // For a node that is not a shape only the name is kept; the other fields of the save stay
    // zero.
    if (node->type != cruiser_shape) return;
    const shape_node* s = reinterpret_cast<const shape_node*>(node);
    a->flags = s->shape_flags;
    a->attribute_bytes[0] = s->cap_join;
    a->attribute_bytes[1] = s->attribute;
    const uint32_t block[4] = {s->fill_colour, s->stroke_colour, uint32_t(s->stroke_width), uint32_t(s->miter_limit)};
    std::memcpy(a->block, block, 16);
    a->words[0] = s->flatness;
    a->words[1] = s->fill_opacity;
    a->words[2] = s->stroke_opacity;
}

// The object's attributes and the save's copies change places.
void exchange(undo_attribute_save* a) {
    // The live state is captured first, because the lines below overwrite it.
    undo_attribute_save now;
    capture(a->object, &now);
    cruiser* node = a->object;
    std::memcpy(node->name, a->name, 32);
    if (node->type == cruiser_shape) {
        shape_node* s = as_shape(node);
        s->shape_flags = a->flags;
        s->cap_join = a->attribute_bytes[0];
        s->attribute = a->attribute_bytes[1];
        uint32_t block[4];
        std::memcpy(block, a->block, 16);
        s->fill_colour = block[0];
        s->stroke_colour = block[1];
        s->stroke_width = Fixed(block[2]);
        s->miter_limit = Fixed(block[3]);
        s->flatness = a->words[0];
        s->fill_opacity = a->words[1];
        s->stroke_opacity = a->words[2];
    }
    // The captured copy has null links; without this line the assignment would cut the save out of
    // the record's list.
    now.links = a->links;
    *a = now;
}

}  // namespace

undo_shape_save* undo_save_shape_points(cruiser* shape) {
    undo_record* r = open_record();
    if (!r || !shape || shape->type != cruiser_shape) return nullptr;
    shape_node* s = as_shape(shape);
    // The array holds one entry more than point_count: a count of 3 needs 4 x 40 = 160 bytes.
    const int32_t bytes = (int32_t(s->point_count) + 1) * control_point_size;
    if (s->point_count < 0 || !s->points || GetHandleSize(s->points) < bytes) return nullptr;
    undo_shape_save* e = new_entry<undo_shape_save>();
    if (!e) return nullptr;
    e->points = NewHandle(bytes);
    if (!e->points) {
        DisposePtr(reinterpret_cast<Ptr>(e));
        return nullptr;
    }
    std::memcpy(*e->points, *s->points, size_t(bytes));
    e->shape = shape;
    e->flags = s->shape_flags;
    e->point_count = s->point_count;
    e->bounds = shape->bounds;
    std::memcpy(e->fixed_bounds, s->fixed_bounds, sizeof e->fixed_bounds);
    if (!r->shape_saves.next) list_init(&r->shape_saves);
    list_insert(&r->shape_saves, &e->links);
    return e;
}

undo_attribute_save* undo_save_object_attributes(cruiser* object) {
    undo_record* r = open_record();
    if (!r || !object) return nullptr;
    undo_attribute_save* e = new_entry<undo_attribute_save>();
    if (!e) return nullptr;
    capture(object, e);
    if (!r->attribute_saves.next) list_init(&r->attribute_saves);
    list_insert(r->attribute_saves.prev, &e->links);
    return e;
}

void exchange_shape_saves(undo_record* r) {
    if (!r || !r->shape_saves.next) return;
    for (list_node* n = r->shape_saves.next; n != &r->shape_saves; n = n->next) {
        auto* e = reinterpret_cast<undo_shape_save*>(n);
        if (!e->shape || e->shape->type != cruiser_shape) continue;
        shape_node* s = as_shape(e->shape);
        std::swap(s->shape_flags, e->flags);
        std::swap(s->point_count, e->point_count);
        // Only the handles change hands, no points are copied; the count must move with its
        // handle, since it gives the size of the array.
        std::swap(s->points, e->points);
        std::swap(e->shape->bounds, e->bounds);
        for (int i = 0; i < 4; ++i) std::swap(s->fixed_bounds[i], e->fixed_bounds[i]);
    }
}

void exchange_attribute_saves(undo_record* r) {
    if (!r || !r->attribute_saves.next) return;
    // Two saves of one object are undone newest first, so the oldest state is the one left on it.
    for (list_node* n = r->attribute_saves.prev; n != &r->attribute_saves; n = n->prev)
        exchange(reinterpret_cast<undo_attribute_save*>(n));
}

void free_shape_saves(undo_record* r) {
    if (!r || !r->shape_saves.next) return;
    while (!list_is_empty(&r->shape_saves)) {
        // The entry is unlinked before it is freed, and its handle is whichever one the last
        // exchange left there.
        list_node* n = r->shape_saves.next;
        list_remove(n);
        auto* e = reinterpret_cast<undo_shape_save*>(n);
        if (e->points) DisposeHandle(e->points);
        DisposePtr(reinterpret_cast<Ptr>(e));
    }
}
