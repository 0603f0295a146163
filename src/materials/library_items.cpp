/*
 * Writes pictures and groups into a block store as library items, and finds, reads, copies,
 * renames and deletes them. An item is a tree: a FLOT record whose fixed header is followed by
 * tile block numbers for a picture or member addresses for a group, with icon and friskets in
 * records of their own. Writing and copying store the parts first, since a record must name their
 * addresses, and count a top-level item in last. Reading, copying and deleting share one item_tree
 * per call, which refuses a record or block named twice.
 */
#include "materials/library_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brush/stroke/dab_laying.h"
#include "floater/composite_row.h"
#include "materials/library_openers.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/files/file_manager.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "shape/frisket_chunk.h"
#include "ui/alerts.h"
#include "ui/document_windows.h"

namespace {

constexpr OSType kFlot = four_cc("FLOT");
constexpr OSType kPict = four_cc("PICT");
constexpr OSType kFrisketChunk = four_cc("QVKT");
constexpr OSType kPortfolio = four_cc("PICD");
constexpr OSType kPatterns = four_cc("PATL");
constexpr OSType kNozzles = four_cc("NOZL");
// Together with the length byte this makes 64 bytes, the size of the name field that
// rename_store_item writes.
constexpr int kMaxNameLength = 63;

// Overwritten by each nozzle item that is read, also by one inside a group, so a caller has to
// fetch it before the next read.
library_item_nozzle_options nozzle_options;

// The fields are copied bytewise because a position in a record need not be aligned for its type.
// The values are taken in host order.
uint16_t get16(const uint8_t* d, int at) {
    uint16_t v;
    std::memcpy(&v, d + at, 2);
    return v;
}
uint32_t get32(const uint8_t* d, size_t at) {
    uint32_t v;
    std::memcpy(&v, d + at, 4);
    return v;
}
void put16(uint8_t* d, int at, uint16_t v) { std::memcpy(d + at, &v, 2); }
void put32(uint8_t* d, size_t at, uint32_t v) { std::memcpy(d + at, &v, 4); }

attr_address get_address(const uint8_t* d, size_t at) {
    return {int32_t(get32(d, at)), int32_t(get32(d, at + 4))};
}
void put_address(uint8_t* d, size_t at, attr_address a) {
    put32(d, at, uint32_t(a.block));
    put32(d, at + 4, uint32_t(a.offset));
}

// The pointer is valid only while the handle exists and keeps its size, so it must not be used
// after DisposeHandle.
uint8_t* bytes_of(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// A handle that gives itself back.
struct owned_handle {
    Handle h = nullptr;
    owned_handle() = default;
    explicit owned_handle(Handle handle) : h(handle) {}
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;
    ~owned_handle() {
        if (h) DisposeHandle(h);
    }
    // Passes ownership to the caller: the member becomes null, so the destructor frees nothing.
    Handle release() { return std::exchange(h, nullptr); }
};

OSType store_kind(const library_store* store) { return store ? store->header.file_type : 0; }

// Counts the entries behind the fixed header. A picture of 3 rows by 4 columns of tiles has 12
// entries of 4 bytes, while a group keeps its member count in the down field and uses 8 bytes for
// each. The result may be used to index the record only after record_is_sound has matched it with
// the record's size.
int32_t list_words(const uint8_t* d) {
    if (get32(d, flot_flags) & flot_group) return int32_t(int16_t(get16(d, flot_down)));
    return int32_t(int16_t(get16(d, flot_down))) * int32_t(int16_t(get16(d, flot_across)));
}

std::string pascal(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

void item_alert(const library_store* store, const char* what);
void damaged_item_alert(const library_store* store) { item_alert(store, "is damaged and cannot be used."); }

// The lengths must agree before memcmp runs, and a stored length above 63 matches nothing, so the
// comparison stays within the name field.
bool names_equal(const uint8_t* record, ConstStr255Param name) {
    const uint8_t* stored = record + flot_name;
    return stored[0] == name[0] && stored[0] <= kMaxNameLength &&
           std::memcmp(stored + 1, name + 1, name[0]) == 0;
}

// What one item tree holds, gathered while it is checked, so that nothing is taken twice.
struct item_tree {
    std::set<std::pair<int32_t, int32_t>> records;
    // Tile blocks met so far, kept only to notice a repeat. owned_blocks is the list that is later
    // used for freeing.
    std::set<int32_t> blocks;
    std::vector<attr_address> owned_records;  // every record of the tree, children first
    std::vector<OSType> owned_types;          // the type each must have; 0: any part's type
    std::vector<int32_t> owned_blocks;
};

// False when the tree already has this address. A group that names itself or a group around it is
// caught this way on the second visit, so the recursion cannot go round in circles.
bool take_record(item_tree& tree, attr_address a) {
    return tree.records.insert({a.block, a.offset}).second;
}

// The checks every 'FLOT' record of a tree passes before anything is done with it.
bool record_is_sound(const library_store* store, const uint8_t* d, size_t size, int depth,
                     item_tree& tree) {
    // The size is tested before any field is read, because the fields used below lie within the
    // fixed header. The depth limit bounds the recursion.
    if (depth > kMaxItemDepth || size < size_t(kStoreItemRecordSize)) return false;
    if (d[flot_name] > kMaxNameLength) return false;
    const uint32_t flags = get32(d, flot_flags);
    const int32_t down = int16_t(get16(d, flot_down));
    const int32_t across = int16_t(get16(d, flot_across));
    if (flags & flot_group) {
        // A group's size must fit its member count exactly: 3 members mean 24 bytes after the
        // header. A negative count is refused before it is turned into an unsigned size.
        if (down < 0 || size != size_t(kStoreItemRecordSize) + size_t(down) * 8) return false;
        return true;
    }
    const int32_t height = int16_t(get16(d, flot_height));
    const int32_t width = int16_t(get16(d, flot_width));
    if (height < 1 || width < 1) return false;
    // Tile counts are the sides rounded up to whole tiles. If tile_side were 128, a height of 300
    // would need (300 + 127) / 128 = 3 rows, and any other count would be refused.
    if (down != (height + tile_side - 1) / tile_side || across != (width + tile_side - 1) / tile_side)
        return false;
    if (size != size_t(kStoreItemRecordSize) + size_t(down) * size_t(across) * 4) return false;
    // In a nozzle library this field holds the size of one nozzle item, width in the upper and
    // height in the lower 16 bits. Neither half may be zero.
    if (store_kind(store) == kNozzles) {
        const uint32_t item = get32(d, flot_opacity);
        if ((item >> 16) == 0 || (item & 0xFFFF) == 0) return false;
    }
    // An entry of -1 is a tile without stored pixels. Any other entry must be at least 1, lie
    // below the store's block count and not have occurred earlier in the same tree.
    for (int32_t i = 0; i < down * across; ++i) {
        const int32_t block = int32_t(get32(d, size_t(kStoreItemRecordSize) + size_t(i) * 4));
        if (block == -1) continue;
        if (block < 1 || block >= store->header.block_count || !tree.blocks.insert(block).second)
            return false;
    }
    return true;
}

// Tests only that the address falls within the store's blocks. Whether a record starts there is a
// separate question, which tree_fits_layout answers for deletion.
bool address_in_file(const library_store* store, attr_address a) {
    return a.block >= 0 && a.block < store->header.block_count && a.offset >= 0 &&
           a.offset < kStoreBlockSize;
}

// Reads one 'FLOT' record, checked; null (with *damaged) when it is not sound.
Handle read_item_record(library_store* store, attr_address a, int depth, item_tree& tree,
                        bool* damaged) {
    if (!address_in_file(store, a) || !take_record(tree, a)) {
        *damaged = true;
        return nullptr;
    }
    OSType type = 0;
    Handle h = read_attr_record(store, a, &type);
    // A failed read leaves *damaged unset, so a caller can tell a record that could not be read
    // from one whose contents are wrong.
    if (!h) return nullptr;
    if (type != kFlot) {
        DisposeHandle(h);
        if (depth > 0) *damaged = true;  // a member must be an item
        return nullptr;
    }
    if (!record_is_sound(store, bytes_of(h), size_t(GetHandleSize(h)), depth, tree)) {
        DisposeHandle(h);
        *damaged = true;
        return nullptr;
    }
    return h;
}

// An owned record of fields 32, 40 and 48: present and in the file, else none.
bool owned_address(const library_store* store, const uint8_t* d, int field, item_tree& tree,
                   attr_address* out, bool* damaged) {
    // False can mean that the field is empty or that its address is bad, so callers have to look
    // at *damaged as well. An address that is accepted is entered in the tree and cannot be
    // claimed by a second field.
    attr_address a = get_address(d, size_t(field));
    if (a.block == -1) return false;
    if (!address_in_file(store, a) || !take_record(tree, a)) {
        *damaged = true;
        return false;
    }
    *out = a;
    return true;
}

// The whole tree at `a`: every record and block it owns, checked. False when it is damaged
// or a record cannot be read; *is_item false when `a` holds no item at all.
bool gather_item_tree(library_store* store, attr_address a, int depth, item_tree& tree,
                      bool* damaged, bool* is_item) {
    Handle h = read_item_record(store, a, depth, tree, damaged);
    if (!h) {
        // A record that was found but is unsound still counts as an item, a damaged one. If
        // nothing could be read, or the top record has another type, there is no item.
        if (is_item) *is_item = *damaged;
        return false;
    }
    if (is_item) *is_item = true;
    owned_handle record(h);
    const uint8_t* d = bytes_of(h);
    const int32_t words = list_words(d);
    if (get32(d, flot_flags) & flot_group) {
        for (int32_t i = 0; i < words; ++i) {
            attr_address m = get_address(d, size_t(kStoreItemRecordSize) + size_t(i) * 8);
            // Members are gathered before this record is added at the end, which gives
            // owned_records its order. The first member that fails ends the whole gathering,
            // leaving the lists incomplete.
            if (!gather_item_tree(store, m, depth + 1, tree, damaged, nullptr)) return false;
        }
    } else {
        for (int32_t i = 0; i < words; ++i) {
            const int32_t block = int32_t(get32(d, size_t(kStoreItemRecordSize) + size_t(i) * 4));
            if (block != -1) tree.owned_blocks.push_back(block);
        }
    }
    for (int field : {flot_frisket_address, flot_icon_address, flot_spare_address}) {
        attr_address owned{};
        if (owned_address(store, d, field, tree, &owned, damaged)) {
            tree.owned_records.push_back(owned);
            tree.owned_types.push_back(field == flot_frisket_address ? kFrisketChunk
                                       : field == flot_icon_address  ? kPict
                                                                     : 0);
        }
        if (*damaged) return false;
    }
    tree.owned_records.push_back(a);
    tree.owned_types.push_back(kFlot);
    return true;
}

// Whether every part of a gathered tree lies where the store keeps such parts: each record at
// a place its walk passes, of the type its field names (the spare field's a part, never an
// item or free space), and each tile block outside the record blocks and off the free list.
bool tree_fits_layout(const item_tree& tree, const store_layout& layout) {
    for (size_t i = 0; i < tree.owned_records.size(); ++i) {
        const auto found = layout.records.find({tree.owned_records[i].block, tree.owned_records[i].offset});
        if (found == layout.records.end()) return false;
        const OSType want = tree.owned_types[i];
        if (want ? found->second != want : found->second == kFlot || found->second == four_cc("FREE")) return false;
    }
    for (int32_t b : tree.owned_blocks)
        if (layout.record_blocks.count(b) || layout.free_blocks.count(b)) return false;
    return true;
}

enum class tree_check { no_item, deletable, damaged, not_a_record };

// The item at `a` with everything it owns, checked whole before anything of it is freed.
tree_check gather_deletable_tree(library_store* store, attr_address a, item_tree& tree) {
    bool damaged = false, is_item = false;
    const bool whole = gather_item_tree(store, a, 0, tree, &damaged, &is_item);
    if (!is_item) return tree_check::no_item;
    const store_layout layout = read_store_layout(store);
    const auto own = layout.records.find({a.block, a.offset});
    // The store's own walk has the last word here: bytes that read as a sound item are still
    // refused when the walk does not pass a FLOT record at this address. A real record with faulty
    // parts is reported as damaged instead.
    if (own == layout.records.end() || own->second != kFlot) return tree_check::not_a_record;
    return whole && tree_fits_layout(tree, layout) ? tree_check::deletable : tree_check::damaged;
}

void item_alert(const library_store* store, const char* what) {
    std::string text = "An item of the library \"" + pascal(store->name) + "\" " + what;
    text_alert(text.c_str());
}


void finish_top_level(library_store* store, int32_t count_change) {
    // With a change of 0 this rewrites the header and flushes the volume, which is how it is used
    // after a failed top-level write or copy. The count is kept from going below zero.
    store->header.item_count = std::max<int32_t>(0, store->header.item_count + count_change);
    write_store_header(store);
    FlushVol(nullptr, store->volume);
}

// A new top-level record counted in; when the header cannot say so the record goes again, so
// that the count always matches the items.
bool count_item_in(library_store* store, attr_address record) {
    // When this returns false the record has already been given to delete_attr_record, so the
    // caller has only its parts left to undo.
    ++store->header.item_count;
    if (write_store_header(store)) {
        FlushVol(nullptr, store->volume);
        return true;
    }
    --store->header.item_count;
    delete_attr_record(store, record);
    return false;
}

// Takes a top-level record out of the walk with the count in the same header write. After a
// failure the record may already read as free: then the count follows it.
bool delete_counted_record(library_store* store, attr_address record, bool top_level) {
    // A count the header got wrong never goes below none: the store would no longer open.
    auto count_out = [&] {
        if (top_level && store->header.item_count > 0) --store->header.item_count;
    };
    count_out();
    if (delete_attr_record(store, record)) return true;
    // Reading the header back replaces the lowered count in memory. If the record still reads as a
    // FLOT, the deletion did not happen and false lets the caller try again. Otherwise the record
    // is gone, so the count is lowered once more and written.
    read_store_header(store);
    int32_t size = 0;
    OSType type = 0;
    if (read_record_header(store, record, &size, &type) && type == kFlot) return false;
    if (top_level) {
        count_out();
        write_store_header(store);
    }
    return true;
}

// ---- Writing --------------------------------------------------------------------------

struct write_undo {
    // Collects what one node has put into the store so far. Nothing happens by itself: a failing
    // path has to call remove, and a successful one simply lets the lists go. Members are whole
    // trees and are removed with everything they own, while records and blocks belong to the node
    // directly.
    std::vector<attr_address> records;
    std::vector<int32_t> blocks;
    std::vector<attr_address> members;
    void remove(library_store* store) {
        for (attr_address m : members) delete_library_item(store, m, false);
        for (attr_address r : records) delete_attr_record(store, r);
        for (int32_t b : blocks) free_store_block(store, b);
    }
};

bool read_nozzle_grid(picture* p, nozzle_description* d) {
    // The sources are tried in order: the picture's own note, then the hose's description if this
    // is the current nozzle, and last the whole picture as a single item. A 200 x 100 picture with
    // no description thus becomes one item of 200 x 100 in one column and one row.
    if (p->node.note && parse_nozzle_description(p->node.note, p, d)) return true;
    if (p == image_hose().current_nozzle) {
        *d = image_hose().description;
        return d->item_width > 0 && d->item_height > 0;
    }
    *d = nozzle_description{};
    d->item_width = p->width;
    d->item_height = p->height;
    d->columns = d->rows = 1;
    return true;
}

void fill_item_header(library_store* store, cruiser* node, ConstStr255Param name, bool top_level,
                      int16_t origin_left, int16_t origin_top, uint8_t* d) {
    const OSType kind = store_kind(store);
    uint32_t flags = top_level ? uint32_t(flot_top_level) : 0u;
    const Rect& b = node->bounds;
    // The part addresses, 8 bytes apart, start as none; write_node replaces those of the icon and
    // the friskets once these records exist.
    for (int a = flot_frisket_address; a < flot_name; a += 8) put_address(d, size_t(a), kNoAddress);
    put32(d, flot_one, 65536);
    const size_t name_length = std::min<size_t>(name[0], kMaxNameLength);
    d[flot_name] = uint8_t(name_length);
    std::memcpy(d + flot_name + 1, name + 1, name_length);
    // Positions are kept relative to the origin, so a portfolio group does not depend on where it
    // stood in its document: with a group's left side at 100, a member at 150 stores 50.
    if (kind == kPortfolio) {
        put16(d, flot_value_1, uint16_t(b.left - origin_left));
        put16(d, flot_value_2, uint16_t(b.top - origin_top));
    }
    // A group has no pixels or picture settings, so only its size, name, position and flags are
    // set here. write_node puts the member count into the down field afterwards.
    if (node->type == cruiser_group) {
        flags |= flot_group;
        put16(d, flot_height, uint16_t(b.bottom - b.top));
        put16(d, flot_width, uint16_t(b.right - b.left));
        put32(d, flot_flags, flags);
        return;
    }
    picture* p = as_picture(node);
    if (p->item_masking_on) flags |= flot_mask_used;
    if (p->item_masking_sense) flags |= flot_mask_inverted;
    if (p->feather_applied) flags |= flot_feathered;
    put16(d, flot_height, uint16_t(p->height));
    put16(d, flot_width, uint16_t(p->width));
    put16(d, flot_down, uint16_t(p->canvas.down));
    put16(d, flot_across, uint16_t(p->canvas.across));
    put32(d, flot_opacity, p->opacity);
    put32(d, flot_feather, uint32_t(p->mask_border_min));
    // The value fields change their meaning with the kind of library: position and composite
    // method, wrap mode and offset, or nozzle counts. apply_picture_fields has to read them by the
    // same kind, so both places must change together.
    if (kind == kPortfolio) {
        put16(d, flot_value_3, uint16_t(p->composite_method));
    } else if (kind == kPatterns) {
        put16(d, flot_value_1, uint16_t(p->wrap_mode));
        put16(d, flot_value_2, uint16_t(p->wrap_offset));
    } else if (kind == kNozzles) {
        nozzle_description grid{};
        read_nozzle_grid(p, &grid);
        put16(d, flot_value_1, uint16_t(grid.counts[0]));
        put16(d, flot_value_2, uint16_t(grid.counts[1]));
        // This replaces the opacity written above with the size of one item. An item 40 wide and
        // 30 high is stored as 40 x 65536 + 30 = 2621470.
        put32(d, flot_opacity, uint32_t(uint16_t(grid.item_width)) << 16 | uint16_t(grid.item_height));
        put16(d, flot_value_3, uint16_t(grid.counts[2]));
        put16(d, flot_value_4, uint16_t(grid.dimensions));
        // For nozzles these two flags carry the image hose's options, so the values set from the
        // picture are cleared before the options are put in.
        flags &= ~uint32_t(flot_feathered | flot_mask_used);
        if (image_hose().use_brush_grid) flags |= flot_feathered;
        if (image_hose().add_to_mask) flags |= flot_mask_used;
    }
    put32(d, flot_flags, flags);
}

// The node's members that are stored: pictures and groups (shapes have no pixels to keep).
std::vector<cruiser*> stored_members(cruiser* group) {
    std::vector<cruiser*> members;
    // The list is a ring that closes at the group itself, so the walk ends on returning to the
    // head. The null test covers a list whose head has no next link.
    for (list_node* n = group->children.next; n && n != &group->children; n = n->next) {
        // The cast works only while the list links are the first member of a cruiser.
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_picture || c->type == cruiser_group) members.push_back(c);
    }
    return members;
}

// Writes the tiles of a picture into the record's tile list; false when one failed.
bool write_item_tiles(library_store* store, picture* p, uint8_t* d, write_undo& undo) {
    tile_map* map = &p->canvas;
    const int32_t count = map->across * map->down;
    // Space for the full tile count is requested before the first tile is written, although tiles
    // without pixels will take no block.
    if (count > 0 && !reserve_store_blocks(store, count)) return false;
    bool ok = true;
    for (int32_t row = 0; row < map->down; ++row) {
        for (int32_t column = 0; column < map->across; ++column) {
            const size_t at = size_t(kStoreItemRecordSize) + size_t(row * map->across + column) * 4;
            // The entry becomes a block number only after that block has been written. The loop
            // also runs on after a failure, so the rest of the list reads -1 and not the cleared
            // buffer's 0.
            put32(d, at, uint32_t(-1));
            tile_map_entry* e = map->entries ? map_entry(map, column, row) : nullptr;
            // With neither a buffer nor a disk copy there are no pixels to store, and the entry
            // stays -1.
            if (!e || (!e->buffer && !entry_has_disk_copy(*e))) continue;
            if (!ok) continue;
            const int32_t block = alloc_store_blocks(store, 1);
            if (block < 0) {
                ok = false;
                continue;
            }
            // Noted before the pixels are written, so that the undo also returns a block whose
            // write fails.
            undo.blocks.push_back(block);
            Handle buffer = e->buffer;
            if (buffer) touch_tile(buffer);
            else buffer = load_tile(map, column, row);
            if (!buffer || !write_tile_block(store, block, tile_data(buffer))) {
                ok = false;
                continue;
            }
            put32(d, at, uint32_t(block));
        }
    }
    return ok;
}

attr_address write_node(library_store* store, cruiser* node, ConstStr255Param name, bool top_level,
                        int16_t origin_left, int16_t origin_top, bool* told) {
    const bool group = node->type == cruiser_group;
    std::vector<cruiser*> members;
    size_t size = size_t(kStoreItemRecordSize);
    if (group) {
        // This one list decides the record's size, the member count and the order of the
        // addresses, so the three agree even when the group contains shapes that are left out.
        members = stored_members(node);
        size += members.size() * 8;
    } else {
        size += size_t(as_picture(node)->canvas.across) * size_t(as_picture(node)->canvas.down) * 4;
    }
    // A top-level group becomes the origin for everything below it. Groups inside pass on the
    // origin they were given, so every position in the tree is relative to the outermost group.
    if (top_level && group) {
        origin_left = node->bounds.left;
        origin_top = node->bounds.top;
    }
    // The buffer is cleared, so header fields that are not set for this node or kind are stored as
    // zero.
    Ptr buffer = NewPtrClear(Size(size));
    if (!buffer) {
        message_alert(11);
        *told = true;
        return kNoAddress;
    }
    auto* d = reinterpret_cast<uint8_t*>(buffer);
    fill_item_header(store, node, name, top_level, origin_left, origin_top, d);
    if (group) put16(d, flot_down, uint16_t(members.size()));
    write_undo undo;
    bool ok = true;
    if (group) {
        // Stops at the first member that fails. Those already written are in undo and are removed
        // below.
        for (size_t i = 0; i < members.size() && ok; ++i) {
            attr_address m = write_node(store, members[i], members[i]->name, false, origin_left,
                                        origin_top, told);
            if (m.block < 0) ok = false;
            else undo.members.push_back(m);
            put_address(d, size_t(kStoreItemRecordSize) + i * 8, m);
        }
    } else {
        ok = write_item_tiles(store, as_picture(node), d, undo);
    }
    // Only top-level items get an icon, since the drawers show nothing else. A failure to make or
    // store it fails the whole item.
    if (ok && top_level) {
        const bool masked = store == library_openers().portfolio;
        Handle icon = make_item_icon(node, masked);
        attr_address at = kNoAddress;
        if (icon) {
            at = add_attr_record(store, *icon, kStoreIconBytes, nullptr, kPict);
            DisposeHandle(icon);
        }
        if (at.block < 0) ok = false;
        else undo.records.push_back(at);
        put_address(d, flot_icon_address, at);
    }
    if (ok && !group && !list_is_empty(&as_picture(node)->frisket_list)) {
        Handle chunk = pack_frisket_chunk(&as_picture(node)->frisket_list, 0, false);
        attr_address at = kNoAddress;
        if (chunk) {
            at = add_attr_record(store, *chunk, int32_t(GetHandleSize(chunk)), nullptr, kFrisketChunk);
            DisposeHandle(chunk);
        }
        if (at.block < 0) ok = false;
        else undo.records.push_back(at);
        put_address(d, flot_frisket_address, at);
    }
    attr_address result = kNoAddress;
    if (ok) {
        const float resolution = group ? 0.0f : as_picture(node)->resolution;
        // The resolution is stored as 16.16 fixed point, rounded to the nearest step: 72.5 becomes
        // 4751360. Groups store 0.
        put32(d, flot_resolution, uint32_t(int32_t(double(resolution) * 65536.0 + 0.5)));
        // The record itself goes in after everything it names, so a write that breaks off earlier
        // leaves no item pointing at missing parts.
        result = add_attr_record(store, d, int32_t(size), nullptr, kFlot);
    }
    DisposePtr(buffer);
    if (result.block < 0) {
        undo.remove(store);
        // The flag travels through the recursion, so a failure deep inside a group is announced
        // once and not again at each level above.
        if (!*told) message_alert(246);
        *told = true;
        if (top_level) finish_top_level(store, 0);
        return kNoAddress;
    }
    // On failure count_item_in has already dealt with the item's own record, so only its parts are
    // undone here.
    if (top_level && !count_item_in(store, result)) {
        undo.remove(store);
        if (!*told) message_alert(246);
        *told = true;
        return kNoAddress;
    }
    return result;
}

// ---- Reading --------------------------------------------------------------------------

void next_document_name(document_file_record* file) {
    Str255 prefix;
    GetIndString(prefix, 1, 6);
    char name[300];
    // The prefix is a Pascal string without a terminating zero, so its length byte is passed as
    // the precision. A counter of 3 gives the prefix followed by "-3".
    std::snprintf(name, sizeof name, "%.*s-%d", int(prefix[0]), reinterpret_cast<const char*>(prefix + 1),
                  int(document_windows().untitled_counter));
    ++document_windows().untitled_counter;
    int16_t volume = 0;
    int32_t directory = 0;
    // If the default volume cannot be found, the volume and directory stay as the caller set them,
    // which in read_node is zero.
    if (HGetVol(nullptr, &volume, &directory) == noErr) {
        file->volume = uint32_t(int32_t(volume));
        file->directory = uint32_t(directory);
    }
    const size_t length = std::min<size_t>(std::strlen(name), 255);
    file->name[0] = uint8_t(length);
    std::memcpy(file->name + 1, name, length);
}

void set_node_name(cruiser* node, const uint8_t* d) {
    const size_t length = std::min<size_t>(d[flot_name], sizeof(node->name) - 1);
    node->name[0] = uint8_t(length);
    std::memcpy(node->name + 1, d + flot_name + 1, length);
}

// The picture's friskets from its QVKT record, unselected, its largest feather from their
// distance to the edges.
bool read_item_friskets(library_store* store, picture* p, attr_address a) {
    OSType type = 0;
    owned_handle chunk(read_attr_record(store, a, &type));
    if (!chunk.h) return false;
    // A record of another type is passed over and the picture is read without friskets. An
    // unreadable record or one that does not unpack returns false, which read_node treats as
    // damage.
    if (type != kFrisketChunk) return true;
    if (!unpack_frisket_chunk(&p->frisket_list, bytes_of(chunk.h), size_t(GetHandleSize(chunk.h)), false,
                              nullptr))
        return false;
    bool any = false;
    LongRect common{};
    for (list_node* n = p->frisket_list.next; n != &p->frisket_list; n = n->next) {
        frisket* f = as_frisket(n);
        f->flags &= uint16_t(~frisket_selected);
        // The first frisket supplies the starting bounds. Starting from the empty rectangle
        // instead would pull the top and left sides to 0.
        if (!any) common = f->bounds;
        common.top = std::min(common.top, f->bounds.top);
        common.left = std::min(common.left, f->bounds.left);
        common.bottom = std::max(common.bottom, f->bounds.bottom);
        common.right = std::max(common.right, f->bounds.right);
        any = true;
    }
    if (!any) return true;
    // The result is the smallest distance from the friskets' joint bounds to a side of the
    // picture, in 16.16 and at most 1000 pixels. In a picture 200 wide and 100 high, bounds of
    // left 20, top 30, right 190 and bottom 60 leave 20, 30, 10 and 40, so the feather is 10.
    int64_t most = 1000 * 65536;
    most = std::min<int64_t>(most, common.left);
    most = std::min<int64_t>(most, common.top);
    most = std::min<int64_t>(most, (int64_t(p->width) << 16) - common.right);
    most = std::min<int64_t>(most, (int64_t(p->height) << 16) - common.bottom);
    // Where the friskets touch or cross a side the distance is zero or negative; the stored
    // minimum is then used.
    p->mask_border = Fixed(std::max<int64_t>(most, p->mask_border_min));
    return true;
}

void apply_picture_fields(library_store* store, picture* p, const uint8_t* d) {
    const uint32_t flags = get32(d, flot_flags);
    const OSType kind = store_kind(store);
    p->item_masking_on = (flags & flot_mask_used) ? 1 : 0;
    p->item_masking_sense = (flags & flot_mask_inverted) ? 1 : 0;
    p->feather_applied = (flags & flot_feathered) ? 1 : 0;
    p->mask_border_min = Fixed(get32(d, flot_feather));
    // Nozzle libraries keep the item size in the opacity field, so for them the picture gets full
    // opacity and the field is not read as such.
    if (kind == kPortfolio || kind == kPatterns) p->opacity = uint16_t(get32(d, flot_opacity) & 0xFFFF);
    else p->opacity = 0xFFFF;
    if (kind == kPortfolio) p->composite_method = int16_t(get16(d, flot_value_3));
    if (kind == kPatterns) {
        p->wrap = 1;
        p->wrap_mode = int16_t(get16(d, flot_value_1));
        p->wrap_offset = int16_t(get16(d, flot_value_2));
    }
    if (kind == kNozzles) {
        nozzle_description grid{};
        grid.counts[0] = int16_t(get16(d, flot_value_1));
        grid.counts[1] = int16_t(get16(d, flot_value_2));
        grid.counts[2] = int16_t(get16(d, flot_value_3));
        grid.dimensions = int16_t(get16(d, flot_value_4));
        const uint32_t item = get32(d, flot_opacity);
        grid.item_width = int16_t(item >> 16);
        grid.item_height = int16_t(item & 0xFFFF);
        // Columns and rows are not stored but worked out from the picture: 200 pixels with items
        // 40 wide give 5 columns, and an incomplete last column is dropped by the division.
        grid.columns = grid.item_width > 0 ? int16_t(p->width / grid.item_width) : 0;
        grid.rows = grid.item_height > 0 ? int16_t(p->height / grid.item_height) : 0;
        nozzle_options.use_brush_grid = (flags & flot_feathered) ? 1 : 0;
        nozzle_options.add_to_mask = (flags & flot_mask_used) ? 1 : 0;
        // These were set above from flags that mean hose options in a nozzle library, so they are
        // cleared again once the options have been taken.
        p->item_masking_on = p->item_masking_sense = p->feather_applied = 0;
        // The grid becomes note text, which is the first place read_nozzle_grid looks, so a nozzle
        // that is stored again keeps its description.
        allocate_note_text(&p->node);
        if (p->node.note) format_nozzle_description(grid, p->node.note);
    }
}

bool read_item_tiles(library_store* store, picture* p, const uint8_t* d) {
    tile_map* map = &p->canvas;
    for (int32_t row = 0; row < map->down; ++row) {
        for (int32_t column = 0; column < map->across; ++column) {
            const int32_t block =
                int32_t(get32(d, size_t(kStoreItemRecordSize) + size_t(row * map->across + column) * 4));
            // No tile is accessed for an entry of -1, so that part of the picture stays as it was
            // created.
            if (block == -1) continue;
            Handle buffer = access_tile(map, column, row);
            if (!buffer) return false;
            mark_tile_dirty(buffer);
            if (!read_tile_block(store, block, tile_data(buffer))) return false;
        }
    }
    return true;
}

// Pictures and other nodes are freed by different functions, so error paths go through here. Null
// is accepted, which lets read_library_item call it when there was no result.
void release_node(cruiser* node) {
    if (!node) return;
    if (node->type == cruiser_picture) free_picture_record(as_picture(node));
    else dispose_cruiser(node);
}

cruiser* read_node(library_store* store, bool keep_rect, attr_address a, int16_t depth, bool as_floater,
                   item_tree& tree, bool* damaged, bool top) {
    // The top item is checked as depth 0 whatever depth the caller wants for the node. A record of
    // another type then means that no item is there, and does not count as damage.
    owned_handle record(read_item_record(store, a, top ? 0 : depth, tree, damaged));
    if (!record.h) return nullptr;
    const uint8_t* d = bytes_of(record.h);
    const uint32_t flags = get32(d, flot_flags);
    // These fields hold a position only in portfolio records; the other kinds keep their own
    // values in them. The rectangle is used only when keep_rect is false.
    const Rect stored_at{int16_t(get16(d, flot_value_2)), int16_t(get16(d, flot_value_1)), 0, 0};
    if (flags & flot_group) {
        group_cruiser* g = new_group_cruiser();
        if (!g) {
            message_alert(249);
            return nullptr;
        }
        set_node_name(g, d);
        g->open = 0;
        g->selected = 0;
        g->depth = uint16_t(depth);
        const int32_t members = list_words(d);
        bool any = false;
        Rect bounds{};
        for (int32_t i = 0; i < members; ++i) {
            attr_address m = get_address(d, size_t(kStoreItemRecordSize) + size_t(i) * 8);
            cruiser* member = read_node(store, false, m, int16_t(depth + 1), true, tree, damaged, false);
            // One unreadable member gives up the whole group. The members read so far are already
            // linked into the group when it is disposed of.
            if (!member) {
                dispose_cruiser(g);
                return nullptr;
            }
            // Inserting after the present last link keeps the members in their stored order.
            list_insert(g->children.prev, &member->links);
            if (!any) bounds = member->bounds;
            else UnionRect(&bounds, &member->bounds, &bounds);
            any = true;
        }
        // The bounds are the union of the members' bounds, not the size in the record; a group
        // without members gets an empty rectangle.
        g->bounds = bounds;
        return g;
    }
    const int16_t height = int16_t(get16(d, flot_height));
    const int16_t width = int16_t(get16(d, flot_width));
    picture* p = nullptr;
    if (as_floater) {
        p = new_picture(height, width);
    } else {
        document_file_record file{};
        next_document_name(&file);
        p = new_document_picture(height, width, &file);
    }
    if (!p) {
        message_alert(249);
        return nullptr;
    }
    apply_picture_fields(store, p, d);
    set_node_name(&p->node, d);
    if (!read_item_tiles(store, p, d)) {
        release_node(&p->node);
        return nullptr;
    }
    if (!keep_rect)
        p->node.bounds = Rect{stored_at.top, stored_at.left, int16_t(stored_at.top + height),
                              int16_t(stored_at.left + width)};
    attr_address friskets = get_address(d, flot_frisket_address);
    if (friskets.block != -1) {
        // A frisket record that fails is marked as damage and leads to an alert, whereas a tile
        // that cannot be read above returns null without one.
        if (!address_in_file(store, friskets) || !read_item_friskets(store, p, friskets)) {
            *damaged = true;
            release_node(&p->node);
            return nullptr;
        }
    }
    p->node.depth = uint16_t(depth);
    return &p->node;
}

// ---- Icons ----------------------------------------------------------------------------

Fixed ratio(int32_t a, int32_t b) { return b > 0 ? Fixed((int64_t(a) << 16) / b) : 0; }

uint32_t icon_sample(cruiser* node, bool masked_picture, Fixed x, Fixed y, Fixed sample_size) {
    const int32_t px = x >> 16, py = y >> 16;
    if (node->type == cruiser_group) return group_color_at(node, px, py) & 0x00FFFFFFu;
    picture* p = as_picture(node);
    uint32_t colour = sample_color_at(p, int16_t(px), int16_t(py), sample_size) & 0x00FFFFFFu;
    if (!masked_picture) return colour;
    const uint32_t m = get_picture_pixel(p, int16_t(px), int16_t(py)) >> 24;
    // Multiplying by 257 widens the mask byte to 16 bits, so 255 becomes 65535. At full opacity a
    // mask of 0 gives a = 65534 and a blend amount of 1 towards white, while a mask of 255 gives a
    // = 0 and the amount 65535. The masking sense swaps the two ends.
    const uint32_t c = p->item_masking_sense ? (255 - m) * 257 : m * 257;
    const uint32_t a = (uint32_t(p->opacity) * (65535 - c)) >> 16;
    return blend_rgb_dithered(colour, 0x00FFFFFFu, uint16_t(65535 - a));
}

}  // namespace

attr_address write_library_item(library_store* store, cruiser* node, ConstStr255Param name,
                                bool top_level, int16_t origin_left, int16_t origin_top,
                                attr_address* address) {
    if (address) *address = kNoAddress;
    if (!store || !node || !name || (node->type != cruiser_picture && node->type != cruiser_group))
        return kNoAddress;
    // The item it replaces goes only once the new one is safely in.
    const attr_address old = top_level ? find_library_item_address(store, name) : kNoAddress;
    bool told = false;
    attr_address result = write_node(store, node, name, top_level, origin_left, origin_top, &told);
    // Old and new item carry the same name at this point, so the old one is deleted by the address
    // found before the write; a search by name could hit the new item.
    if (result.block >= 0 && old.block >= 0) delete_library_item(store, old, true);
    if (address) *address = result;
    return result;
}

cruiser* read_library_item(library_store* store, bool keep_rect, attr_address address, int16_t depth,
                           bool as_floater) {
    if (!store || address.block < 0) return nullptr;
    item_tree tree;
    bool damaged = false;
    cruiser* node = read_node(store, keep_rect, address, depth, as_floater, tree, &damaged, true);
    // Only damage is announced here. Null without this alert means that no item was found at the
    // address or that reading or making the node failed.
    if (damaged) {
        release_node(node);
        damaged_item_alert(store);
        return nullptr;
    }
    return node;
}

void delete_library_item(library_store* store, attr_address address, bool top_level) {
    if (!store || address.block < 0) return;
    item_tree tree;
    // The whole tree is gathered before the first change, because the lists that name its parts
    // cannot be relied on once the record has been freed.
    const tree_check check = gather_deletable_tree(store, address, tree);
    if (check == tree_check::no_item) return;
    if (check == tree_check::not_a_record) {
        // Turning bytes that are no record of the store into free space would hand out space
        // that other records hold.
        item_alert(store, "is damaged and cannot be deleted. The library is left as it was.");
        return;
    }
    // The item leaves the walk first; what it owned is given back after (a failure there
    // loses space, never another item's).
    // One retry: a store whose write failed once usually takes the next.
    if (!delete_counted_record(store, address, top_level) && !delete_counted_record(store, address, top_level))
        return;
    if (check == tree_check::deletable) {
        for (attr_address r : tree.owned_records)
            if (r.block != address.block || r.offset != address.offset) delete_attr_record(store, r);
        for (int32_t b : tree.owned_blocks) free_store_block(store, b);
    } else {
        // What a damaged item names cannot be told apart from other items' space: only its
        // own record goes, so that nothing another item holds is freed.
        item_alert(store, "was damaged. It is deleted; the space it held is kept.");
    }
    if (top_level) FlushVol(nullptr, store->volume);
}

attr_address find_library_item_address(library_store* store, ConstStr255Param name) {
    if (!store || !name) return kNoAddress;
    rewind_library_store(store);
    OSType type = 0;
    attr_address at{};
    while (Handle h = next_item_record(store, &type, &at)) {
        const uint8_t* d = bytes_of(h);
        // The bytes belong to the handle, so the comparison is finished before the handle is
        // disposed of. Members of groups are not matched, as they lack the top-level flag.
        const bool match = type == kFlot && GetHandleSize(h) >= kStoreItemRecordSize &&
                           (get32(d, flot_flags) & flot_top_level) && names_equal(d, name);
        DisposeHandle(h);
        if (match) return at;
    }
    return kNoAddress;
}

// The caller owns the returned handle, which holds the whole record with its tile or member list.
Handle find_library_item(library_store* store, ConstStr255Param name) {
    attr_address at = find_library_item_address(store, name);
    if (at.block < 0) return nullptr;
    OSType type = 0;
    Handle h = read_attr_record(store, at, &type);
    if (h && type != kFlot) {
        DisposeHandle(h);
        return nullptr;
    }
    return h;
}

void delete_library_item_by_name(library_store* store, ConstStr255Param name) {
    attr_address at = find_library_item_address(store, name);
    if (at.block >= 0) delete_library_item(store, at, true);
}

std::vector<std::string> build_store_item_list(library_store* store) {
    std::vector<std::string> names;
    if (!store) return names;
    rewind_library_store(store);
    OSType type = 0;
    attr_address at{};
    while (Handle h = next_item_record(store, &type, &at)) {
        const uint8_t* d = bytes_of(h);
        if (type == kFlot && GetHandleSize(h) >= kStoreItemRecordSize && (get32(d, flot_flags) & flot_top_level)) {
            // The length is cut to the 63 characters the name field can hold, so a bad length byte
            // does not carry the text beyond that field.
            const int n = std::min<int>(d[flot_name], 63);
            names.emplace_back(reinterpret_cast<const char*>(d + flot_name + 1), size_t(n));
        }
        DisposeHandle(h);
    }
    return names;
}

bool copy_store_item_by_name(library_store* source, library_store* destination, ConstStr255Param name) {
    if (!source || !destination || source == destination) return false;
    const attr_address from = find_library_item_address(source, name);
    if (from.block < 0) return false;
    // The older item goes once the copy is safely written, so a failed copy loses nothing.
    const attr_address older = find_library_item_address(destination, name);
    attr_address to{};
    // The older item was looked up before this copy, because afterwards two items of the
    // destination share the name. Its address still tells it apart.
    if (copy_library_item(source, destination, from, &to, true).block < 0) return false;
    if (older.block >= 0) delete_library_item(destination, older, true);
    return true;
}

bool rename_store_item(library_store* store, ConstStr255Param old_name, ConstStr255Param new_name) {
    // A name of 63 characters just fits the field with its length byte. Whether another item
    // already has the new name is not examined here, so that question is the caller's.
    if (!store || !new_name || new_name[0] > 63) return false;
    const attr_address at = find_library_item_address(store, old_name);
    if (at.block < 0) return false;
    uint8_t field[64]{};
    // The field is zeroed and written in full, so a shorter name leaves no remains of the old one
    // behind it.
    std::memcpy(field, new_name, size_t(new_name[0]) + 1);
    return write_record_bytes(store, at, flot_name, field, sizeof field);
}

Handle read_library_item_icon(library_store* store, ConstStr255Param name) {
    owned_handle record(find_library_item(store, name));
    if (!record.h) return nullptr;
    attr_address icon = get_address(bytes_of(record.h), flot_icon_address);
    if (icon.block < 0) return nullptr;
    int32_t size = 0;
    OSType type = 0;
    // The size is checked from the record header before the data is loaded. It includes that
    // header, while GetHandleSize below counts the icon's bytes alone.
    if (!address_in_file(store, icon) || !read_record_header(store, icon, &size, &type) ||
        size != kStoreRecordHeaderSize + kStoreIconBytes) {
        damaged_item_alert(store);
        return nullptr;
    }
    owned_handle h(read_attr_record(store, icon, &type));
    if (!h.h || type != kPict) return nullptr;
    if (GetHandleSize(h.h) != kStoreIconBytes) {
        damaged_item_alert(store);
        return nullptr;
    }
    return h.release();
}

Handle make_item_icon(cruiser* node, bool masked) {
    if (!node) return nullptr;
    Handle icon = NewHandle(kStoreIconBytes);
    if (!icon) return nullptr;
    auto* out = reinterpret_cast<uint32_t*>(*icon);
    // White is the ground for the strips beside the item, and an item with an empty side returns
    // as a plain white icon.
    std::fill(out, out + kItemIconSide * kItemIconSide, 0x00FFFFFFu);
    const Rect& b = node->bounds;
    int32_t w = node->type == cruiser_group ? b.right - b.left : as_picture(node)->width;
    int32_t h = node->type == cruiser_group ? b.bottom - b.top : as_picture(node)->height;
    if (w < 1 || h < 1) return icon;
    bool masked_picture = false;
    if (masked && node->type == cruiser_picture) {
        picture* p = as_picture(node);
        masked_picture = p->item_masking_on || !list_is_empty(&p->frisket_list);
    }
    // The item keeps its shape: its longer side fills the 32 pixels, white centres the other.
    int32_t rows = kItemIconSide, columns = kItemIconSide, first_row = 0, first_column = 0;
    Fixed step_x = 0, step_y = 0;
    if (w > h) {
        // A 200 x 100 item gets (100 x 32 + 100) / 200 = 16 rows starting at row 8, and both steps
        // are 6.25. The clamp keeps very flat items visible: 1000 x 5 works out to 0 rows and is
        // raised to 1.
        rows = std::clamp<int32_t>((h * kItemIconSide + w / 2) / w, 1, kItemIconSide);
        first_row = (kItemIconSide - rows) / 2;
        step_y = ratio(h, rows);
        step_x = ratio(w, kItemIconSide);
    } else {
        // Square items come here too and fill all 32 columns.
        columns = std::clamp<int32_t>((w * kItemIconSide + h / 2) / h, 1, kItemIconSide);
        first_column = (kItemIconSide - columns) / 2;
        step_x = ratio(w, columns);
        step_y = ratio(h, kItemIconSide);
    }
    const Fixed sample_size = step_y / 3;
    Fixed y = 0;
    for (int32_t r = 0; r < rows; ++r, y += step_y) {
        Fixed x = 0;
        uint32_t* row = out + (first_row + r) * kItemIconSide + first_column;
        for (int32_t c = 0; c < columns; ++c, x += step_x)
            row[c] = icon_sample(node, masked_picture, x, y, sample_size);
    }
    return icon;
}

namespace {

attr_address copy_node(library_store* source, library_store* destination, attr_address at,
                       bool top_level, int depth, item_tree& tree, bool* damaged) {
    owned_handle record(read_item_record(source, at, depth, tree, damaged));
    if (!record.h) return kNoAddress;
    uint8_t* d = bytes_of(record.h);
    const int32_t size = int32_t(GetHandleSize(record.h));
    write_undo undo;
    // Undoes what this level has written. The null address it returns makes the level above fail
    // and undo its own part in turn, until nothing of the copy is left referenced.
    auto fail = [&]() {
        undo.remove(destination);
        return kNoAddress;
    };
    for (int field : {flot_icon_address, flot_frisket_address}) {
        attr_address owned{};
        // A missing part is no failure: the address remains none in the copy.
        if (!owned_address(source, d, field, tree, &owned, damaged)) {
            if (*damaged) return fail();
            continue;
        }
        OSType type = 0;
        owned_handle data(read_attr_record(source, owned, &type));
        if (!data.h) return fail();
        if (field == flot_icon_address && (type != kPict || GetHandleSize(data.h) != kStoreIconBytes)) {
            *damaged = true;
            return fail();
        }
        attr_address copied =
            add_attr_record(destination, *data.h, int32_t(GetHandleSize(data.h)), nullptr, type);
        if (copied.block < 0) return fail();
        undo.records.push_back(copied);
        put_address(d, size_t(field), copied);
    }
    // The spare record is not copied. Its address belongs to the source store and would point at
    // unrelated space in the destination, so it is cleared.
    put_address(d, flot_spare_address, kNoAddress);
    const int32_t words = list_words(d);
    if (get32(d, flot_flags) & flot_group) {
        for (int32_t i = 0; i < words; ++i) {
            const size_t slot = size_t(kStoreItemRecordSize) + size_t(i) * 8;
            attr_address m = copy_node(source, destination, get_address(d, slot), false, depth + 1, tree, damaged);
            if (m.block < 0) return fail();
            undo.members.push_back(m);
            put_address(d, slot, m);
        }
    } else if (words > 0) {
        std::vector<uint32_t> pixels;
        pixels.resize(tile_pixels);
        if (!reserve_store_blocks(destination, words)) return fail();
        for (int32_t i = 0; i < words; ++i) {
            const size_t slot = size_t(kStoreItemRecordSize) + size_t(i) * 4;
            const int32_t block = int32_t(get32(d, slot));
            if (block == -1) continue;
            // The old number refers to a block of the source store, so it is removed at once. The
            // fresh number is entered only after the pixels have been written.
            put32(d, slot, uint32_t(-1));
            const int32_t fresh = alloc_store_blocks(destination, 1);
            if (fresh < 0) return fail();
            undo.blocks.push_back(fresh);
            if (!read_tile_block(source, block, pixels.data()) ||
                !write_tile_block(destination, fresh, pixels.data()))
                return fail();
            put32(d, slot, uint32_t(fresh));
        }
    }
    const uint32_t flags = get32(d, flot_flags);
    // The flag follows the caller's wish and not the source record, so a group member copied as a
    // top-level item becomes visible to searches, and copied members stay hidden.
    put32(d, flot_flags, top_level ? flags | flot_top_level : flags & ~uint32_t(flot_top_level));
    attr_address result = add_attr_record(destination, d, size, nullptr, kFlot);
    if (result.block < 0 || (top_level && !count_item_in(destination, result))) return fail();
    return result;
}

}  // namespace

attr_address copy_library_item(library_store* source, library_store* destination,
                               attr_address source_address, attr_address* destination_address,
                               bool top_level) {
    if (destination_address) *destination_address = kNoAddress;
    if (!source || !destination || source_address.block < 0) return kNoAddress;
    item_tree tree;
    bool damaged = false;
    OSType type = 0;
    // Reads the record once just to learn its type. Without this step an address that holds
    // something else would come back from copy_node as an ordinary failure and raise message 246.
    Handle probe = read_attr_record(source, source_address, &type);
    if (!probe) return kNoAddress;
    DisposeHandle(probe);
    if (type != kFlot) return kNoAddress;
    attr_address result = copy_node(source, destination, source_address, top_level, 0, tree, &damaged);
    if (result.block < 0) {
        if (damaged) damaged_item_alert(source);
        else message_alert(246);
        // The undone copy may have changed the destination, so its header is written and the
        // volume flushed even though no item was added.
        if (top_level) finish_top_level(destination, 0);
        return kNoAddress;
    }
    if (destination_address) *destination_address = result;
    return result;
}

library_item_nozzle_options last_read_nozzle_options() { return nozzle_options; }
