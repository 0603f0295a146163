#pragma once
// The object change log of undo records of kind 33: each logger appends an entry to the newest
// record of current_picture before the change it describes, and returns it (null when there
// is no record or memory is short: the change is then not undoable).
#include <cstdint>

#include "platform/core/types.h"
#include "base/lists.h"
#include "picture/tiles/picture.h"

struct cruiser;
struct picture;

enum : uint16_t {
    change_added = 0,
    change_removed = 1,
    change_position = 2,
    change_offset = 3,
    change_shape_offset = 4,
    change_transform = 5,
    change_group = 6,
};

struct undo_change_entry {
    list_node links{};
    uint16_t type = 0;
    cruiser* object = nullptr;
    cruiser* predecessor = nullptr;   // removed, position
    int16_t dh = 0, dv = 0;           // offset
    Fixed fh = 0, fv = 0;             // shape offset
    floater_transform transform{};    // transform
    uint8_t retain_mask = 0;
    uint16_t interpolation = 0;
};

// Begins a kind-33 record on current_picture; its node link is the picture's current node.
bool begin_object_undo(uint16_t command_id);

undo_change_entry* undo_log_object_added(cruiser* object);
// Also takes the object out of its list, keeping it in the record for redo.
undo_change_entry* undo_log_object_removed(cruiser* object);
undo_change_entry* undo_log_object_position(cruiser* object);
undo_change_entry* undo_log_object_offset(cruiser* object, int16_t dh, int16_t dv);
undo_change_entry* undo_log_shape_offset(cruiser* shape, Fixed dh, Fixed dv);
undo_change_entry* undo_save_floater_transform(picture* floater);
undo_change_entry* undo_log_group_change(cruiser* group);
