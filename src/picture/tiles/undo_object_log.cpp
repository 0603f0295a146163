/*
 * Builds the change log that the undo engine later replays backwards or forwards.
 * begin_object_undo opens the record and has to come first; the loggers then append to the newest
 * record of current_picture through new_entry. Those that note a predecessor or a transform read
 * it from the object, so they must be called before the change.
 */
#include "picture/tiles/undo_object_log.h"

#include <new>

#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "ui/current_document.h"

namespace {

undo_change_entry* new_entry(uint16_t type, cruiser* object) {
    undo_record* r = newest_undo_record(current_picture);
    // A record whose change list was never set up takes no entries.
    if (!r || !object || !r->change_entries.next) return nullptr;
    Ptr block = NewPtrClear(sizeof(undo_change_entry));
    if (!block) return nullptr;
    auto* e = new (block) undo_change_entry{};
    e->type = type;
    e->object = object;
    // Appends at the tail, so the list keeps the order in which changes were made.
    list_insert(r->change_entries.prev, &e->links);
    return e;
}

}  // namespace

bool begin_object_undo(uint16_t command_id) {
    picture* p = current_picture;
    if (!begin_undo(p, 33, command_id)) return false;
    undo_record* r = newest_undo_record(p);
    r->owner = p;
    // Set after begin_undo, which clears the node link as its last step.
    r->node_link = p->current_cruiser;
    return true;
}

undo_change_entry* undo_log_object_added(cruiser* object) { return new_entry(change_added, object); }

undo_change_entry* undo_log_object_removed(cruiser* object) {
    undo_change_entry* e = new_entry(change_removed, object);
    if (!e) return nullptr;
    // Must be read before the removal, which takes the object away from its neighbours.
    e->predecessor = reinterpret_cast<cruiser*>(object->links.prev);
    list_remove(&object->links);
    undo_record* r = newest_undo_record(current_picture);
    // The record now owns the object, and free_undo_record disposes of whatever is still in this
    // list.
    list_insert(r->removed_objects.prev, &object->links);
    return e;
}

undo_change_entry* undo_log_object_position(cruiser* object) {
    undo_change_entry* e = new_entry(change_position, object);
    if (e) e->predecessor = reinterpret_cast<cruiser*>(object->links.prev);
    return e;
}

undo_change_entry* undo_log_object_offset(cruiser* object, int16_t dh, int16_t dv) {
    undo_change_entry* e = new_entry(change_offset, object);
    if (e) {
        e->dh = dh;
        e->dv = dv;
    }
    return e;
}

undo_change_entry* undo_log_shape_offset(cruiser* shape, Fixed dh, Fixed dv) {
    undo_change_entry* e = new_entry(change_shape_offset, shape);
    if (e) {
        e->fh = dh;
        e->fv = dv;
    }
    return e;
}

undo_change_entry* undo_save_floater_transform(picture* floater) {
    undo_change_entry* e = new_entry(change_transform, floater ? &floater->node : nullptr);
    if (e) {
        e->transform = floater->transform;
        e->retain_mask = floater->retain_mask;
        e->interpolation = floater->interpolation;
    }
    return e;
}

undo_change_entry* undo_log_group_change(cruiser* group) { return new_entry(change_group, group); }
