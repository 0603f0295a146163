#pragma once
// Shape and attribute saves of undo records: a shape's control points and geometry before it
// is edited (records of kinds 33 and 34), an object's attributes before they change (kind 35).
// Undo and redo exchange the saves with the objects, so applying twice gives back both states.
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"

struct cruiser;
struct undo_record;

// 48 bytes in the record's shape saves, newest first.
struct undo_shape_save {
    list_node links{};
    cruiser* shape = nullptr;
    uint32_t flags = 0;
    int16_t point_count = 0;
    Handle points = nullptr;   // (point_count + 1) x 40 bytes
    Rect bounds{};
    Fixed fixed_bounds[4] = {};
};

// 76 bytes in the record's attribute saves, oldest first.
struct undo_attribute_save {
    list_node links{};
    cruiser* object = nullptr;
    uint32_t flags = 0;
    uint8_t attribute_bytes[2] = {};
    uint8_t block[16] = {};    // fill and stroke colour, stroke width, miter limit
    uint16_t words[3] = {};    // flatness, fill and stroke opacity
    uint8_t name[32] = {};
};

constexpr int32_t control_point_size = 40;

// Saves a shape's points and geometry into the newest record of current_picture; null when
// there is no record, the node is not a shape or memory is short.
undo_shape_save* undo_save_shape_points(cruiser* shape);
// Saves an object's attributes into the newest record of current_picture; null likewise.
undo_attribute_save* undo_save_object_attributes(cruiser* object);

// Exchanges every shape save of the record with its shape.
void exchange_shape_saves(undo_record* r);
// Kind 35: exchanges every attribute save, from the last, with its object.
void exchange_attribute_saves(undo_record* r);
// Frees the saves and the points they hold.
void free_shape_saves(undo_record* r);
