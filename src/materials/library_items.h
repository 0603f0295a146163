#pragma once
// Library items: pictures and floater groups kept in a block-store library (portfolio,
// patterns, nozzles) as a tree of 'FLOT' records with their tile blocks, their friskets
// ('QVKT') and, for a top-level item, a 32 x 32 icon ('PICT'). Writing, reading back as a
// floater, a group or a new document, finding and deleting by name, icons, and copying an item
// between two stores. Main thread only.
//
// Nothing read from a store is trusted: a record whose size disagrees with its tile or member
// list, a tile block outside the file or used twice, a member outside the file, groups nested
// too deep or in a cycle, a long name, a nozzle item of size 0 or an icon of the wrong size make
// the item damaged: it is refused with one alert and nothing of it is freed twice.
#include <cstdint>
#include <string>
#include <vector>

#include "materials/image_hose.h"
#include "materials/library_store.h"
#include "platform/core/types.h"

struct cruiser;

inline constexpr int kItemIconSide = 32;
inline constexpr int kMaxItemDepth = 64;   // groups nested deeper are damaged

// Writes the node (a picture or a group with its members) as a top-level item named `name`, or
// as a member; the address, block -1 on failure (after message 11 or 246), also in *address.
// A top-level item replaces an item of the same name (after the new one is safely written). A
// top-level group is written relative to its own top-left corner; every other node relative
// to the origin given.
attr_address write_library_item(library_store* store, cruiser* node, ConstStr255Param name,
                                bool top_level, int16_t origin_left, int16_t origin_top,
                                attr_address* address);
// The item or member at the address: a group, a plain picture (as_floater) or a new document
// picture (a top-level picture without as_floater). Null when the record is missing, not an
// item, damaged (alert) or memory runs short (message 249). Without keep_rect the bounds come
// from the stored offsets.
cruiser* read_library_item(library_store* store, bool keep_rect, attr_address address,
                           int16_t depth, bool as_floater);
// Deletes the record with everything it owns; a top-level delete counts the item out.
void delete_library_item(library_store* store, attr_address address, bool top_level);
void delete_library_item_by_name(library_store* store, ConstStr255Param name);

// The first top-level item of the name, in walk order (names compared byte for byte).
Handle find_library_item(library_store* store, ConstStr255Param name);
attr_address find_library_item_address(library_store* store, ConstStr255Param name);
// Its 4,096-byte icon, or null.
Handle read_library_item_icon(library_store* store, ConstStr255Param name);

// The 32 x 32 icon (0x00RRGGBB) of a picture or group, centred on white; masked: a picture's
// pixels fade to white where its mask leaves them out. Null when memory is short.
Handle make_item_icon(cruiser* node, bool masked);

// Copies the record tree at `source_address` into `destination`; block -1 on failure (after
// message 246, everything written for it removed again).
attr_address copy_library_item(library_store* source, library_store* destination,
                               attr_address source_address, attr_address* destination_address,
                               bool top_level);

// The names of the store's top-level items in walk order (at most 63 characters each).
std::vector<std::string> build_store_item_list(library_store* store);
// Copies the source's item of that name as a top-level item, replacing an item of the same
// name in the destination once the copy is written; false when the source has none or the
// copy fails (message 246; the destination then keeps what it had).
bool copy_store_item_by_name(library_store* source, library_store* destination, ConstStr255Param name);
// Gives the first top-level item of the old name the new one (at most 63 characters), in
// place; false when there is none or the name cannot be written.
bool rename_store_item(library_store* store, ConstStr255Param old_name, ConstStr255Param new_name);

// What the last nozzle item read carried besides its grid (which goes into the picture's note).
struct library_item_nozzle_options {
    uint8_t use_brush_grid = 0;
    uint8_t add_to_mask = 0;
};
library_item_nozzle_options last_read_nozzle_options();
