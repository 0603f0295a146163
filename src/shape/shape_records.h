#pragma once
// The stored forms of shapes: the 108-byte node record (big-endian), a node with its points,
// note and children, the shape tree block of script data, the node form of the native picture
// file, and the default attributes in the preferences file.
//
// Everything read is checked against the bytes: a record of the wrong size or kind, a point
// count or note length that does not fit, a name longer than its field, a child count the
// bytes cannot hold or nesting deeper than shape_tree_max_depth refuses the whole read, and
// nothing read stays allocated.
#include <cstddef>
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"
#include "shape/shape_node.h"

constexpr size_t shape_record_size = 108;
constexpr int shape_tree_max_depth = 32;

// Fills 108 bytes from the node; returns 108.
size_t write_shape_record(uint8_t* record, const shape_node* node);
// Fills the node from a record (its list links and child list kept) when the record's size is
// 108 and its kind 2; reports the record size and child count.
bool read_shape_record(shape_node* node, const uint8_t* record, uint16_t* size_out, uint32_t* children_out);

// Bytes of the block holding `count` nodes from `first` on in its list (with their children).
size_t shape_tree_size(const shape_node* first, int count);
// The block in a new handle, or null when memory is short.
Handle write_shape_tree(const shape_node* first, int count);
// Reads a block, appending its top-level nodes to `list` and calling per_node for each; the
// position after the block, or null (nothing appended) when it is damaged or memory is short.
const uint8_t* read_shape_tree(const uint8_t* bytes, size_t remaining, list_node* list,
                               void (*per_node)(shape_node*));
// The same over a handle's bytes; alert 549 when it fails.
bool read_shape_tree_handle(Handle h, list_node* list, void (*per_node)(shape_node*));

// One node of the native picture file with its children (their number from the record);
// `used` gets the bytes read. Null with alert 549 for damage or 548 for memory.
shape_node* read_native_shape_node(const uint8_t* bytes, size_t remaining, size_t* used);

// Writes the shape settings as 'SHPF' 1 of the preferences file; false when it could not.
bool save_shape_defaults();
