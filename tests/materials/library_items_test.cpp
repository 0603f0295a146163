// Library items through real block stores: pictures and groups written, read back, found,
// deleted and copied; icons; damaged records; failures injected at every write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "library_items_fixture.h"
#include "materials/image_hose.h"
#include "platform/core/bytes.h"
#include "platform/core/rects.h"
#include "selection/frisket.h"
#include "shell/windows/document_window.h"
#include "support/picture_pixels.h"

namespace {

constexpr OSType kPicd = four_cc("PICD");
constexpr OSType kPatl = four_cc("PATL");
constexpr OSType kNozl = four_cc("NOZL");

// Copies a field out of a record in memory, where numbers are in host order; in the file they are
// big-endian. The offset counts from the start of the record's data.
uint32_t field32(Handle h, int at) {
    uint32_t v;
    std::memcpy(&v, *h + at, 4);
    return v;
}
uint16_t field16(Handle h, int at) {
    uint16_t v;
    std::memcpy(&v, *h + at, 2);
    return v;
}

// Counts only alerts of the message kind with this number, so other entries in the log do not
// disturb a check.
int alerts_numbered(int16_t n) {
    return int(std::count_if(alert_log().begin(), alert_log().end(),
                             [n](const alert_record& r) { return r.kind == alert_kind::message && r.number == n; }));
}

class materials_items : public library_items_fixture {};

// One picture with all the special fields set goes into a store of each kind, and the record must
// hold just the values that belong to that kind. The record is checked first, then the picture
// read back from the reopened file.
TEST_F(materials_items, PicturesRoundTripWithTheFieldsOfEachKind) {
    struct row {
        OSType kind;
        uint16_t value_1, value_2, value_3, value_4;  // as stored
    };
    const row rows[] = {
        {kPicd, 7, 9, 3, 0},   // offsets from the origin (10, 20), composite method 3
        {kPatl, 2, 11, 0, 0},  // wrap mode 2, offset 11
        {kNozl, 3, 4, 1, 2},   // counts 3 and 4, one, dimension 2
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&r.kind), 4));
        library_store* s = make_store(r.kind == kPicd ? "P" : r.kind == kPatl ? "T" : "N", r.kind);
        // Tiles are 120 pixels on a side, so 150 by 130 needs two across and two down, with
        // partial tiles at the right and bottom edges.
        picture* p = solid(150, 130, 0x00336699);
        // The rectangle is top, left, bottom, right. With the origin (10, 20) passed to the write,
        // the stored offsets are 17 - 10 = 7 and 29 - 20 = 9.
        p->node.bounds = Rect{29, 17, 159, 167};
        p->opacity = 40000;
        p->composite_method = 3;
        p->wrap_mode = 2;
        p->wrap_offset = 11;
        p->item_masking_on = 1;
        uint32_t marker = 0x00ABCDEF;
        // Row 125, column 140 lies in the fourth tile, at its row 5 and column 20. Tiles swapped
        // or cut short on the way would move or lose this pixel.
        write_tile_row(&p->canvas, 125, 140, 1, &marker);
        if (r.kind == kNozl) {
            allocate_note_text(&p->node);
            // The grid fits the canvas: 150 / 50 gives 3 columns and 130 / 30 gives 4 whole rows,
            // enough for the 3 x 4 = 12 items.
            c_to_pstring("image hose 3 by 4 items (height 30, width 50)", p->node.note);
        }
        attr_address at{};
        ASSERT_GE(write_library_item(s, &p->node, pname("Item"), true, 10, 20, &at).block, 0);
        EXPECT_EQ(s->header.item_count, 1);
        Handle h = find_library_item(s, pname("Item"));
        ASSERT_NE(h, nullptr);
        // A record has a fixed part of 248 bytes, then one 4-byte block number for each tile: 248
        // + 16 = 264 here.
        EXPECT_EQ(GetHandleSize(h), 248 + 4 * 2 * 2);
        EXPECT_EQ(field16(h, flot_value_1), r.value_1);
        EXPECT_EQ(field16(h, flot_value_2), r.value_2);
        EXPECT_EQ(field16(h, flot_value_3), r.value_3);
        EXPECT_EQ(field16(h, flot_value_4), r.value_4);
        // This and the resolution are 16.16 fixed point: 1.0 and 72.0.
        EXPECT_EQ(field32(h, flot_one), 65536u);
        EXPECT_EQ(field32(h, flot_resolution), 72u << 16);
        // A nozzle keeps its item size in this field in place of an opacity, width in the high
        // half and height in the low half.
        EXPECT_EQ(field32(h, flot_opacity), r.kind == kNozl ? (50u << 16 | 30u) : 40000u);
        DisposeHandle(h);

        // The address is a block and an offset in the file, so it still holds after the store is
        // closed and opened again.
        cruiser* back = read_library_item(reopen(s), true, at, 0, true);
        ASSERT_NE(back, nullptr);
        picture* q = as_picture(back);
        EXPECT_EQ(test_support::canvas_pixels(q), test_support::canvas_pixels(p));
        EXPECT_EQ(q->node.name[0], 4);
        if (r.kind == kPicd) {
            EXPECT_EQ(q->opacity, 40000);
            EXPECT_EQ(q->composite_method, 3);
            EXPECT_EQ(q->item_masking_on, 1);
        } else if (r.kind == kPatl) {
            EXPECT_TRUE(q->wrap);
            EXPECT_EQ(q->wrap_mode, 2);
            EXPECT_EQ(q->wrap_offset, 11);
        } else {
            nozzle_description d{};
            ASSERT_NE(q->node.note, nullptr);
            // The note has to come back in a form that the parser accepts against the picture
            // read, since the hose takes its grid from it.
            ASSERT_TRUE(parse_nozzle_description(q->node.note, q, &d));
            EXPECT_EQ(d.item_width, 50);
            EXPECT_EQ(d.item_height, 30);
            EXPECT_EQ(d.dimensions, 2);
            EXPECT_EQ(d.counts[0], 3);
            EXPECT_EQ(d.counts[1], 4);
        }
        release(back);
        release(&p->node);
    }
}

// The two pictures differ in width, 20 against 30, so the width read back tells which of them is
// held under the shared name.
TEST_F(materials_items, WritingUnderAHeldNameReplacesTheItem) {
    library_store* s = make_store("Lib", kPatl);
    picture* a = solid(20, 20, 0x00FF0000);
    picture* b = solid(30, 10, 0x0000FF00);
    ASSERT_GE(write_library_item(s, &a->node, pname("Same"), true, 0, 0, nullptr).block, 0);
    ASSERT_GE(write_library_item(s, &a->node, pname("Other"), true, 0, 0, nullptr).block, 0);
    ASSERT_GE(write_library_item(s, &b->node, pname("Same"), true, 0, 0, nullptr).block, 0);
    EXPECT_TRUE(alert_log().empty());
    reopen(s);
    EXPECT_EQ(s->header.item_count, 2);
    auto names = top_level_names(s);
    // Sorted because the test makes no demand on the order in which the walk meets the items.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Other", "Same"}));
    cruiser* back = read_library_item(s, true, find_library_item_address(s, pname("Same")), 0, true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(as_picture(back)->width, 30);
    // Case matters; a missing name finds nothing and deletes nothing.
    EXPECT_LT(find_library_item_address(s, pname("same")).block, 0);
    delete_library_item_by_name(s, pname("same"));
    EXPECT_EQ(s->header.item_count, 2);
    delete_library_item_by_name(s, pname("Same"));
    EXPECT_EQ(top_level_names(reopen(s)), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(s->header.item_count, 1);
    release(back);
    release(&a->node);
    release(&b->node);
}

// A canvas of 250 by 130 has 3 x 2 = 6 tiles, of which only the first is painted. The record still
// has an entry for each tile, 24 bytes in all, but the five unpainted ones hold -1 and take no
// block.
TEST_F(materials_items, TilesNeverPaintedStoreNoneAndReadBackEmpty) {
    library_store* s = make_store("Lib", kPicd);
    picture* p = unpainted(250, 130);
    Handle tile = access_tile(&p->canvas, 0, 0);
    ASSERT_NE(tile, nullptr);
    std::fill(tile_data(tile), tile_data(tile) + tile_pixels, 0x00123456u);
    // The pixels were written straight into the tile's memory, so the tile has to be marked as
    // changed by hand.
    mark_tile_dirty(tile);
    attr_address at = write_library_item(s, &p->node, pname("Sparse"), true, 0, 0, nullptr);
    ASSERT_GE(at.block, 0);
    Handle h = find_library_item(s, pname("Sparse"));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 248 + 24);
    EXPECT_EQ(field16(h, flot_down), 2);
    EXPECT_EQ(field16(h, flot_across), 3);
    EXPECT_NE(int32_t(field32(h, 248)), -1);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(int32_t(field32(h, 248 + 4 * i)), -1) << i;
    DisposeHandle(h);

    cruiser* back = read_library_item(reopen(s), true, at, 0, true);
    ASSERT_NE(back, nullptr);
    auto pixels = test_support::canvas_pixels(as_picture(back));
    EXPECT_EQ(pixels[0], 0x00123456u);
    // Index is row x 250 + column. Row 119, column 119 is the last pixel of the painted tile;
    // column 120 is already in its empty neighbour, and row 129, column 249 is the far corner of
    // the canvas.
    EXPECT_EQ(pixels[119 * 250 + 119], 0x00123456u);
    EXPECT_EQ(pixels[119 * 250 + 120], 0u);
    EXPECT_EQ(pixels[129 * 250 + 249], 0u);
    release(back);
    release(&p->node);
}

TEST_F(materials_items, IconsKeepTheItemsShapeOnWhite) {
    struct row {
        int16_t width, height;
        Rect filled;  // top, left, bottom, right within the 32 x 32 icon
    };
    // The longer side is scaled to 32 and the shorter one centred. For 50 x 100 the width becomes
    // 50 x 32 / 100 = 16, leaving (32 - 16) / 2 = 8 white columns on each side. For 120 x 3 the
    // height would be 0.8 and is held at one row, at (32 - 1) / 2 = 15.
    const row rows[] = {
        {50, 100, {0, 8, 32, 24}},
        {100, 50, {8, 0, 24, 32}},
        {40, 40, {0, 0, 32, 32}},
        {120, 3, {15, 0, 16, 32}},  // a sliver keeps one row
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        picture* p = solid(r.width, r.height, 0x00204080);
        Handle icon = make_item_icon(&p->node, false);
        ASSERT_NE(icon, nullptr);
        // 32 x 32 pixels of 4 bytes each.
        ASSERT_EQ(GetHandleSize(icon), 4096);
        const auto* px = reinterpret_cast<const uint32_t*>(*icon);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = y >= r.filled.top && y < r.filled.bottom && x >= r.filled.left &&
                                    x < r.filled.right;
                ASSERT_EQ(px[y * 32 + x], inside ? 0x00204080u : 0x00FFFFFFu) << x << "," << y;
            }
        DisposeHandle(icon);
        release(&p->node);
    }
}

TEST_F(materials_items, PortfolioIconFadesWhatTheMaskLeavesOut) {
    // The picture has the icon's own size, so no scaling mixes neighbouring columns and each icon
    // pixel answers to one source pixel.
    picture* p = solid(32, 32, 0x00102030);
    p->item_masking_on = 1;
    // Left half mask 0 (covered), right half 255.
    for (int16_t y = 0; y < 32; ++y) {
        uint32_t row[32];
        for (int x = 0; x < 32; ++x) row[x] = (x < 16 ? 0u : 0xFF000000u) | 0x00102030u;
        write_tile_row(&p->canvas, y, 0, 32, row);
    }
    Handle icon = make_item_icon(&p->node, true);
    ASSERT_NE(icon, nullptr);
    const auto* px = reinterpret_cast<const uint32_t*>(*icon);
    // Compares the three colour bytes with a tolerance of one step each, which leaves room for
    // rounding in the blend with white; the top byte is ignored.
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 1) return false;
        return true;
    };
    for (int y = 0; y < 32; ++y) {
        EXPECT_TRUE(near(px[y * 32 + 3], 0x00102030u)) << std::hex << px[y * 32 + 3];
        EXPECT_TRUE(near(px[y * 32 + 28], 0x00FFFFFFu)) << std::hex << px[y * 32 + 28];
    }
    DisposeHandle(icon);
    // Unmasked, the same picture keeps its colour everywhere.
    icon = make_item_icon(&p->node, false);
    // Index 28 is row 0, column 28, in the half that faded to white above. The exact comparison
    // also requires a top byte of 0, so the mask's 255 must not reach the icon.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(*icon)[28], 0x00102030u);
    DisposeHandle(icon);
    release(&p->node);
}

TEST_F(materials_items, GroupRoundTripKeepsMembersInOrderOneLevelDown) {
    library_store* s = make_store("Port", kPicd);
    group_cruiser* g = new_group_cruiser();
    c_to_pstring("Trio", g->name);
    const Rect at[3] = {{100, 200, 140, 230}, {90, 250, 110, 300}, {130, 210, 170, 260}};
    const uint32_t colours[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    for (int i = 0; i < 3; ++i) {
        picture* m = solid(int16_t(at[i].right - at[i].left), int16_t(at[i].bottom - at[i].top), colours[i],
                           std::string(1, char('A' + i)).c_str());
        m->node.bounds = at[i];
        // Inserting after the list's last node appends, so the members stand in the order A, B, C
        // that is checked after reading.
        list_insert(g->children.prev, &m->node.links);
    }
    // The union of the three rectangles, worked out by hand: 100 wide and 80 high.
    g->bounds = Rect{90, 200, 170, 300};
    attr_address where = write_library_item(s, g, pname("Trio"), true, 0, 0, nullptr);
    ASSERT_GE(where.block, 0);
    // Only top-level items count; the three members have records of their own but do not raise the
    // number.
    EXPECT_EQ(s->header.item_count, 1);
    Handle icon = read_library_item_icon(s, pname("Trio"));
    ASSERT_NE(icon, nullptr);
    // 100 x 80: 26 rows from row 3; the top-left of the icon is the group's white corner.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(*icon)[3 * 32 + 0], 0x00FFFFFFu);
    // Member A starts 10 pixels below the group's top, about 3 icon rows at the scale 0.32. Six
    // rows down, in the second column, is therefore well inside its red.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(*icon)[(3 + 6) * 32 + 1], 0x00FF0000u);
    DisposeHandle(icon);

    // The group takes the depth passed in, 4, and its members one more.
    cruiser* back = read_library_item(reopen(s), false, where, 4, true);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->type, cruiser_group);
    EXPECT_EQ(back->depth, 4);
    std::string order;
    Rect joined{};
    bool first = true;
    int i = 0;
    // The list is circular with its head in the group, so the walk ends on reaching the head
    // again. The cast relies on the links being at the very start of a cruiser.
    for (list_node* n = back->children.next; n != &back->children; n = n->next, ++i) {
        cruiser* m = reinterpret_cast<cruiser*>(n);
        order += char(m->name[1]);
        EXPECT_EQ(m->depth, 5);
        // Members come back relative to the group's top-left corner.
        EXPECT_EQ(m->bounds.left, at[i].left - 200);
        EXPECT_EQ(m->bounds.top, at[i].top - 90);
        EXPECT_EQ(test_support::canvas_pixels(as_picture(m))[0], colours[i]);
        // The first rectangle seeds the union, so the zero-initialised one never takes part in it.
        if (first) joined = m->bounds;
        else UnionRect(&joined, &m->bounds, &joined);
        first = false;
    }
    EXPECT_EQ(order, "ABC");
    EXPECT_EQ(std::memcmp(&back->bounds, &joined, sizeof(Rect)), 0);
    EXPECT_EQ(back->bounds.right - back->bounds.left, 100);
    // Deleting the group gives back every member, tile and icon.
    const int32_t free_before = s->header.free_block_count;
    delete_library_item(s, where, true);
    EXPECT_EQ(s->header.item_count, 0);
    // Each member is smaller than 120 x 120 and so occupies one tile, which makes three blocks to
    // give back. The space of the deleted records does not show in this count.
    EXPECT_EQ(s->header.free_block_count - free_before, 3);
    rewind_library_store(s);
    OSType type = 0;
    attr_address a{};
    EXPECT_EQ(next_item_record(s, &type, &a), nullptr);
    release(back);
    dispose_cruiser(g);
}

TEST_F(materials_items, DocumentsReadFromALibraryTakeTheNextUntitledNumbers) {
    library_store* s = make_store("Lib", kPatl);
    picture* p = solid(10, 10, 0x00808080);
    attr_address at = write_library_item(s, &p->node, pname("Doc"), true, 0, 0, nullptr);
    // The counter holds the number the next document will take, so the first read is named with 7
    // and leaves 8.
    document_windows().untitled_counter = 7;
    Str255 prefix;
    // The base name comes from the application's string resources, so the expectation follows
    // their wording.
    GetIndString(prefix, 1, 6);
    const std::string base(reinterpret_cast<const char*>(prefix + 1), prefix[0]);
    // The same item is read twice: the number belongs to each read, not to the item.
    for (int n : {7, 8}) {
        cruiser* d = read_library_item(s, true, at, 0, false);
        ASSERT_NE(d, nullptr);
        const picture* q = as_picture(d);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(q->file_name + 1), q->file_name[0]),
                  base + "-" + std::to_string(n));
        release(d);
    }
    EXPECT_EQ(document_windows().untitled_counter, 9);
    release(&p->node);
}

TEST_F(materials_items, CopyBetweenStoresKeepsItemIconFrisketsAndPixels) {
    library_store* from = make_store("From", kPicd);
    library_store* to = make_store("To", kPicd);
    picture* p = solid(130, 40, 0x00445566);
    FixedPoint pts[3] = {{10 << 16, 10 << 16}, {100 << 16, 12 << 16}, {50 << 16, 30 << 16}};
    frisket* f = new_polygon_frisket(pts, 3, 0);
    ASSERT_NE(f, nullptr);
    c_to_pstring("Edge", f->name);
    list_insert(p->frisket_list.prev, &f->links);
    attr_address source = write_library_item(from, &p->node, pname("Kept"), true, 0, 0, nullptr);
    ASSERT_GE(source.block, 0);
    attr_address copied{};
    // The copy has an address of its own in the target store, which is returned through copied and
    // used for the read below.
    ASSERT_GE(copy_library_item(from, to, source, &copied, true).block, 0);
    EXPECT_EQ(to->header.item_count, 1);
    // Only the target is reopened, so the comparison is between the source as it stands and what
    // the copy put into the file.
    reopen(to);
    Handle a = read_library_item_icon(from, pname("Kept"));
    Handle b = read_library_item_icon(to, pname("Kept"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::memcmp(*a, *b, 4096), 0);
    DisposeHandle(a);
    DisposeHandle(b);
    cruiser* back = read_library_item(to, true, copied, 0, true);
    ASSERT_NE(back, nullptr);
    picture* q = as_picture(back);
    EXPECT_EQ(test_support::canvas_pixels(q), test_support::canvas_pixels(p));
    ASSERT_EQ(list_count(&q->frisket_list), 1);
    const frisket* g = as_frisket(q->frisket_list.next);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g->name + 1), g->name[0]), "Edge");
    // A frisket comes back unselected, with its name and points kept.
    EXPECT_EQ(g->flags & frisket_selected, 0);
    EXPECT_EQ(g->point_count, 3);
    release(back);
    release(&p->node);
}

// ---- Failures and damage ------------------------------------------------------------------

// Every block of the store is the header's, a group's, free, or one tile of one item; none twice.
void expect_sound_store(library_store* s) {
    // Tallies the uses of each block from three places: the free list, the chain of record groups
    // and the tile entries of the items. A block claimed from two of them, or twice from one, ends
    // with a count of 2 and fails. A failed ASSERT leaves only this function; the calling test
    // goes on.
    std::map<int32_t, int> uses;
    // Block 0 belongs to the header, so an item or list that names it brings its count to 2.
    uses[0] = 1;
    int32_t block = s->header.first_free_block;
    // The list ends at -1. The bound on the number of steps stops the walk if damaged links form a
    // loop, and the repeated blocks then show in the tally.
    for (int n = 0; block != -1 && n <= s->header.block_count; ++n) {
        ++uses[block];
        int32_t next = -1;
        ASSERT_TRUE(read_free_block_link(s, block, &next));
        block = next;
    }
    for (int32_t g = s->header.first_group, n = 0; g != -1 && n <= s->header.block_count; ++n) {
        int32_t next = -1, length = 0;
        ASSERT_TRUE(read_group_header(s, g, &next, &length));
        // A group can span several consecutive blocks: its length divided by the block size says
        // how many to count from its first.
        for (int32_t b = 0; b < length / kStoreBlockSize; ++b) ++uses[g + b];
        g = next;
    }
    rewind_library_store(s);
    OSType type = 0;
    attr_address at{};
    int top = 0;
    while (Handle h = next_item_record(s, &type, &at)) {
        const uint32_t flags = field32(h, flot_flags);
        if (flags & flot_top_level) ++top;
        // A group's record has member addresses, not tile blocks, after its fixed part, so it must
        // not be read as tiles.
        if (!(flags & flot_group)) {
            const int tiles = field16(h, flot_down) * field16(h, flot_across);
            for (int i = 0; i < tiles; ++i)
                if (int32_t(field32(h, 248 + 4 * i)) != -1) ++uses[int32_t(field32(h, 248 + 4 * i))];
        }
        DisposeHandle(h);
    }
    EXPECT_EQ(top, s->header.item_count);
    for (auto [b, n] : uses) EXPECT_EQ(n, 1) << "block " << b;
}

// Repeats the operation with the failure set one write later each time, on a newly made store,
// until it gets through without meeting the failure. Every point at which it can break off is
// tried that way, and the limit of 400 keeps the loop finite if it never succeeds.
TEST_F(materials_items, AFailedWriteOrCopyLeavesTheItemsOfBefore) {
    // Six tiles, so there are several writes to fail in the middle of the item, not just at its
    // record.
    picture* big = solid(250, 130, 0x00AA5500);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "write" : "copy");
        bool finished = false;
        for (int failing = 0; !finished && failing < 400; ++failing) {
            SCOPED_TRACE(failing);
            library_store* source = nullptr;
            attr_address source_at{};
            if (kind == 1) {
                source = make_store(("Src" + std::to_string(failing)).c_str(), kPicd);
                source_at = write_library_item(source, &big->node, pname("A"), true, 0, 0, nullptr);
            }
            library_store* s = make_store(("Lib" + std::to_string(failing)).c_str(), kPicd);
            picture* small = solid(20, 20, 0x00112233);
            ASSERT_GE(write_library_item(s, &small->node, pname("A"), true, 0, 0, nullptr).block, 0);
            ASSERT_GE(write_library_item(s, &small->node, pname("B"), true, 0, 0, nullptr).block, 0);
            release(&small->node);
            alert_log_clear();
            // Set only after the stores are filled, so the count starts with the operation under
            // test.
            fail_store_write_after(failing);
            attr_address result = kind == 0 ? write_library_item(s, &big->node, pname("A"), true, 0, 0, nullptr)
                                            : copy_library_item(source, s, source_at, nullptr, true);
            const bool failed_now = result.block < 0;
            // Injection is switched off before the reopen and the checks, which must not meet a
            // failure of their own.
            fail_store_write_after(-1);
            if (!failed_now) finished = true;
            // A failure is reported exactly once, however deep in the operation it arose, and a
            // success not at all.
            EXPECT_EQ(alerts_numbered(246), failed_now ? 1 : 0);
            // Reopening drops what the open store held in memory; soundness is judged by what the
            // broken-off operation left in the file.
            ASSERT_NE(reopen(s), nullptr);
            expect_sound_store(s);
            auto names = top_level_names(s);
            // The name A must be found either way: the old item after a failure, the new or the
            // old one after a success.
            EXPECT_NE(std::find(names.begin(), names.end(), "A"), names.end());
            EXPECT_NE(std::find(names.begin(), names.end(), "B"), names.end());
            if (kind == 0 && !failed_now) {
                // A completed write replaced the small A, so A and B are the only names left.
                EXPECT_EQ(names.size(), 2u);
            }
            close_held(s);
            if (source) close_held(source);
        }
        EXPECT_TRUE(finished);
    }
    release(&big->node);
}

// The file position of a record's data.
int64_t data_position(attr_address a) { return int64_t(a.block) * kStoreBlockSize + a.offset + 16; }

TEST_F(materials_items, DamagedItemsAreRefusedWithAnAlert) {
    struct row {
        const char* what;
        int at;          // byte of the record's data to overwrite (file order)
        uint32_t value;  // big-endian word written there; 0xFFFFFFFF-pattern cases below
        bool group;
    };
    // Offset 248 holds the first tile's block or, in a group, the first member's address. The word
    // 0x40414243 puts 0x40 = 64 into the name's length byte, one over the limit. The size word
    // claims a single tile where a width of 130 needs two across.
    const row rows[] = {
        {"tile outside the file", 248, 0x00000FFFu, false},
        {"tile block 0", 248, 0u, false},
        {"name over 63 bytes", flot_name, 0x40414243u, false},
        {"size disagrees with the tiles", flot_down, 0x00010001u, false},
        {"member outside the file", 248, 0x00007777u, true},
        {"member is the group itself", 248, 0xFFFFFFFEu, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The description doubles as the store's file name, which is how the path below finds the
        // file.
        library_store* s = make_store(r.what, kPicd);
        picture* p = solid(130, 20, 0x00FFEEDD);
        cruiser* node = &p->node;
        group_cruiser* g = nullptr;
        if (r.group) {
            g = new_group_cruiser();
            list_insert(&g->children, &p->node.links);
            g->bounds = p->node.bounds;
            node = g;
        }
        attr_address at = write_library_item(s, node, pname("Bad"), true, 0, 0, nullptr);
        ASSERT_GE(at.block, 0);
        // Taken after the write, with the item's tiles already in use, so it is the number that
        // the deletion must leave unchanged.
        const int32_t free_blocks = s->header.free_block_count;
        const std::string path = dir.file("home") + "/" + r.what;
        close_held(s);
        {
            // Opening for both reading and writing keeps the existing contents; output alone would
            // truncate the file. The enclosing block closes the stream, and so flushes it, before
            // the store is reopened.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            uint8_t word[8];
            be::put32(word, r.value);
            int size = 4;
            // This value is only a marker. An address takes two words, block and offset, and is
            // known only once the group is written, so it is filled in here; following it would
            // lead the reader back into the same group.
            if (r.value == 0xFFFFFFFEu) {  // the group's own address
                be::put32(word, uint32_t(at.block));
                be::put32(word + 4, uint32_t(at.offset));
                size = 8;
            }
            f.seekp(data_position(at) + r.at);
            f.write(reinterpret_cast<const char*>(word), size);
        }
        s = open_held(pname(r.what));
        ASSERT_NE(s, nullptr);
        alert_log_clear();
        EXPECT_EQ(read_library_item(s, false, at, 0, true), nullptr);
        ASSERT_EQ(alert_log().size(), 1u);
        EXPECT_NE(alert_log()[0].text.find("damaged"), std::string::npos);
        // Deleting it frees nothing of what it names, and nothing twice.
        delete_library_item(s, at, true);
        // The picture has two tiles and at most one entry is damaged, yet the intact one is not
        // freed either: a refused item gives back no blocks at all.
        EXPECT_EQ(s->header.free_block_count, free_blocks);
        EXPECT_EQ(s->header.item_count, 0);
        expect_sound_store(reopen(s));
        // The picture was linked into the group, so disposing of the group covers it; only a lone
        // picture is released directly.
        if (g) dispose_cruiser(g);
        else release(node);
    }
}

}  // namespace
