// The native picture reader and the open dispatcher, on files made by the tests' encoder and on
// one small file written byte by byte.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "document_files_fixture.h"
#include "selection/frisket.h"
#include "shape/shape_node.h"
#include "picture/display/document_pictures.h"

namespace {

using riff_test::bytes;
using riff_test::item;

// Collects the pictures a test reads, so that a test which stops at a failed ASSERT still has them
// freed.
class native_reader : public document_files_fixture {
protected:
    // Runs after each test whether it passed or not. The pictures are freed before the base class
    // takes down its own part.
    void TearDown() override {
        for (picture* p : made) free_picture_record(p);
        document_files_fixture::TearDown();
    }
    // Passes its argument through, so it can wrap a read directly. A null from a refused read is
    // not recorded. A picture must go through here once at most, since each entry is freed in
    // TearDown.
    picture* keep(picture* p) {
        if (p) made.push_back(p);
        return p;
    }
    // Encodes the items in file order, writes them under the given name and reads them back. The
    // first item is the document itself, the later ones its layers. The result is already kept, so
    // callers must not free it.
    picture* read_items(const std::vector<item>& items, const std::string& name = "t.RIF") {
        return keep(read(put(name, riff_test::encode(items))));
    }
    std::vector<picture*> made;
};

// The list is circular and its head is not an entry, so the walk ends on coming back to the head.
// The null check also stops on a head whose links are zero, which counts as 0.
size_t count_of(const list_node* list) {
    size_t n = 0;
    for (const list_node* k = list->next; k && k != list; k = k->next) ++n;
    return n;
}

// Bit 0 of the flags marks rows written without coding and must come back as uncoded_rows. The
// other rows in the table are the coded methods, Huffman once with the shared tree and once with a
// tree of the item's own.
TEST_F(native_reader, every_method_gives_the_encoders_pixels) {
    struct row {
        uint8_t method;
        bool own_tree;
        uint16_t flags;
    } rows[] = {
        {riff_test::huffman, false, 0x0010}, {riff_test::huffman, true, 0x0010}, {riff_test::stored, false, 0x0010},
        {riff_test::runs, false, 0x0010},    {riff_test::stored, false, 0x0011},  // raw rows
    };
    for (const row& r : rows) {
        item d = document_item(23, 37, r.method + 7);
        d.method = r.method;
        d.own_tree = r.own_tree;
        d.flags = r.flags;
        picture* p = read_items({d});
        ASSERT_NE(p, nullptr) << int(r.method);
        EXPECT_EQ(canvas_of(p), d.pixels) << int(r.method) << " tree " << r.own_tree;
        EXPECT_EQ(p->uncoded_rows, (r.flags & 1) ? 1 : 0);
    }
    // Methods mixed row by row, the last row too.
    item d = document_item(5, 40, 3);
    // One entry per row, five for five rows. The reader has to take the method from each row's own
    // header and still carry the previous row over, because rows are coded as differences from it.
    d.methods = {riff_test::runs, riff_test::huffman, riff_test::stored, riff_test::runs, riff_test::huffman};
    picture* p = read_items({d});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(canvas_of(p), d.pixels);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(native_reader, a_file_written_byte_by_byte_reads_sixteen_grey_levels) {
    bytes file(64, 0);
    riff_test::put16(file, 4, 2);       // rows
    riff_test::put16(file, 6, 2);       // row length
    riff_test::put16(file, 8, 0x0010);  // no colour table
    riff_test::put16(file, 12, 16);     // colours
    // The header is 64 bytes long, so the channel's rows, appended below, begin at offset 64.
    riff_test::put32(file, 14, 64);     // channel 0
    riff_test::put16(file, 30, 72);
    // Levels 0 15 / 15 0: differences 0 15 / 15 241, the second row less the first's.
    const uint8_t rows[] = {1, 0x00, 0, 6, 0x0F, 0, 1, 0x0F, 0, 6, 0xE2, 0};
    // Each coded row is a method byte, the row's first value, a big-endian length that counts
    // these four bytes, then the payload padded to an even length. In the second row 15 less 0
    // gives 0x0F, and 241 less 15 gives 226, which is 0xE2. Its length is 4 + 1 + 1 = 6.
    file.insert(file.end(), std::begin(rows), std::end(rows));
    picture* p = keep(read(put("grey.RIF", file)));
    ASSERT_NE(p, nullptr);
    // Grey levels run from white to black: of 16 levels, 0 becomes opaque white and 15 opaque
    // black.
    EXPECT_EQ(canvas_of(p), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}));
    EXPECT_EQ(p->pixel_type, 0);
    EXPECT_EQ(p->colours, 16);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
}

TEST_F(native_reader, resolution_kind_and_the_wet_channel) {
    item d = document_item(10, 8);
    // A resolution of 0 in the file must not reach the picture: the reader puts 72 in its place,
    // with unit 1.
    d.resolution = 0;
    picture* p = read_items({d}, "zero.RIF");
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
    EXPECT_EQ(p->resolution_unit, 1);
    EXPECT_EQ(p->picture_kind, 1);
    // The name is a Pascal string, so its first byte is the length: zero.RIF has 8 characters.
    EXPECT_EQ(p->file_name[0], 8);
    EXPECT_EQ(p->node.bounds.bottom, 10);  // the working rectangle is the whole picture
    EXPECT_EQ(p->node.bounds.right, 8);

    d.resolution = 100;
    // The fraction counts 65536ths, so 0x8000 is one half and the file says 100.5. This is per
    // centimetre, and the picture holds it per inch: 100.5 * 2.54 = 255.27.
    d.resolution_fraction = 0x8000;
    d.flags |= 0x0004 | 0x0008;
    // The order is top, left, bottom, right. Rows 2 to 5 and columns 3 to 7 make 3 by 4, hence the
    // 12 wet pixels on the next line.
    d.wet_rect[0] = 2, d.wet_rect[1] = 3, d.wet_rect[2] = 5, d.wet_rect[3] = 7;
    d.wet = seeded_pixels(12, 99);
    d.method = riff_test::runs;
    p = read_items({d}, "wet.RIF");
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->resolution, 100.5 * 2.54, 1e-3);
    EXPECT_EQ(p->resolution_unit, 2);
    EXPECT_TRUE(p->wet_paint_on);
    EXPECT_TRUE(p->wet_holds_paint);
    // The wet layer is addressed in document coordinates: 3 rows of 4 pixels starting at row 2,
    // column 3.
    EXPECT_EQ(pixels_of(&p->wet_layer, 3, 4, 2, 3), d.wet);
    EXPECT_EQ(p->wet_rect.top, 2);
    EXPECT_EQ(p->wet_rect.right, 7);
    EXPECT_EQ(canvas_of(p), d.pixels);
}

TEST_F(native_reader, the_header_gives_the_size_without_reading_rows) {
    FSSpec s = put("size.RIF", riff_test::encode({document_item(7, 9)}));
    file_block block{};
    // The block must be set up and its data fork opened before riff_header_size can be called on
    // it.
    init_file_block(&block, s.name, s.vRefNum, s.parID, fsRdPerm);
    ASSERT_EQ(open_file_block_data(&block), noErr);
    int16_t height = 0, width = 0;
    EXPECT_TRUE(riff_header_size(&block, &height, &width));
    EXPECT_EQ(height, 7);
    EXPECT_EQ(width, 9);
    // Closed by hand, because the same block is set up again below for another file.
    PBClose(reinterpret_cast<ParmBlkPtr>(&block.pb));
    // Twenty bytes are fewer than the 64 of the header, so no size can be given.
    FSSpec tiny = put("tiny.RIF", riff_test::bytes(20, 0));
    init_file_block(&block, tiny.name, tiny.vRefNum, tiny.parID, fsRdPerm);
    ASSERT_EQ(open_file_block_data(&block), noErr);
    EXPECT_FALSE(riff_header_size(&block, &height, &width));
    PBClose(reinterpret_cast<ParmBlkPtr>(&block.pb));
}

// A binary tree with a leaf for each of the 256 byte values has 2 * 256 - 1 = 511 nodes, which is
// why that is the limit. One node more has its own alert, 11, and not the general read error 17.
TEST_F(native_reader, trees_of_511_nodes_read_and_512_are_refused) {
    item d = document_item(4, 6);
    d.method = riff_test::huffman;
    d.own_tree = true;
    ASSERT_NE(read_items({d}), nullptr);
    d.tree_nodes = 512;
    EXPECT_EQ(read_items({d}), nullptr);
    EXPECT_EQ(last_alert(), 11);
}

// The file holds a flat chain of items, and each item's depth says where it hangs. Inner at depth
// 2 goes into Group, the item at depth 1 after it closes Group, and Deep at depth 2 goes into
// Second.
TEST_F(native_reader, the_layer_tree_comes_out_in_order) {
    item d = document_item(20, 30);
    // The item carrying 0x0200 becomes the picture's current cruiser, as checked near the end; the
    // shape in the next test is chosen the same way.
    item g = riff_test::group(1, "Group", 0x0010 | 0x0200);
    // Top 2, left 3, 4 rows, 5 columns: the right edge is 3 + 5 = 8 and there are 20 pixels. The
    // depth and name given here are set again by the parameter record on the next line.
    item inner = riff_test::floater(2, 3, 4, 5, 0xFF102030, 2, "Inner");
    inner.records[0].data = riff_test::ipar(2, "Inner", 12, 0x8000);
    item outer = riff_test::floater(6, 7, 3, 3, 0xFF405060, 1, "");
    outer.records.clear();  // no parameters: depth 1 and the counted name
    item second_group = riff_test::group(1, "Second");
    item deep = riff_test::group(2, "Deep");
    picture* p = read_items({d, g, inner, outer, second_group, deep});
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(alert_log().empty());
    auto top = children_of(&p->node);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(name_of(top[0]), "Group");
    EXPECT_EQ(top[0]->type, cruiser_group);
    EXPECT_EQ(top[0]->open, 0);
    EXPECT_EQ(top[0]->depth, 1);
    // Without parameters the reader makes up a name from a count: this is the third item after the
    // document, counting Inner inside the group.
    EXPECT_EQ(name_of(top[1]), "Layer 3");
    EXPECT_EQ(name_of(top[2]), "Second");
    auto in_group = children_of(top[0]);
    ASSERT_EQ(in_group.size(), 1u);
    picture* f = as_picture(in_group[0]);
    EXPECT_EQ(name_of(&f->node), "Inner");
    EXPECT_EQ(f->node.depth, 2);
    EXPECT_EQ(f->opacity, 0x8000);
    EXPECT_EQ(f->composite_method, 12);
    EXPECT_EQ(f->node.bounds.top, 2);
    EXPECT_EQ(f->node.bounds.right, 8);
    EXPECT_EQ(canvas_of(f), std::vector<uint32_t>(20, 0xFF102030));
    ASSERT_EQ(children_of(top[2]).size(), 1u);
    EXPECT_EQ(name_of(children_of(top[2])[0]), "Deep");
    EXPECT_EQ(p->current_cruiser, top[0]);
    // The group's bounds are its members'.
    EXPECT_EQ(top[0]->bounds.top, 2);
    // Inner is the group's one member, so the group starts at Inner's corner, 2 and 3.
    EXPECT_EQ(top[0]->bounds.left, 3);
}

TEST_F(native_reader, shapes_friskets_rulers_and_guides_are_read) {
    item d = document_item(20, 30);
    d.records.push_back({"QVKT", 0, "", square_frisket_chunk(1, 5)});
    // Rulers shown in centimetres from (2.5, 4); guides shown; one vertical guide at 7.
    d.records.push_back({"RULR", 0, "", {1, 0, 0, 3, 0, 2, 0x80, 0, 0, 4, 0, 0, 1, 0}});
    // After the shown byte, the position is four big-endian bytes in 16.16 fixed point: 00 07 00
    // 00 is 7. The bytes 12 34 56 are the colour.
    d.records.push_back({"GUID", 0, "", {1, 0, 7, 0, 0, 0, 0x12, 0x34, 0x56, 0}});
    item path = riff_test::shape(shape_node_bytes(1, 2, "Path"), 0x0010 | 0x0200);
    item f = riff_test::floater(4, 4, 10, 10, 0xFF102030, 1, "Masked");
    f.flags |= 0x0400;
    f.records.push_back({"QVKT", 0, "", square_frisket_chunk(2, 6)});
    item untagged = riff_test::floater(0, 0, 3, 3, 0xFF405060, 1, "Untagged");
    untagged.flags |= 0x0400;
    // Eight zero bytes lack the tag a frisket chunk starts with. Such a chunk is passed over
    // without an alert and leaves the list empty, unlike a tagged chunk that is cut short, which
    // is an error.
    untagged.records.push_back({"QVKT", 0, "", {0, 0, 0, 0, 0, 0, 0, 0}});
    picture* p = read_items({d, path, f, untagged});
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(alert_log().empty());
    auto top = children_of(&p->node);
    ASSERT_EQ(top.size(), 3u);
    ASSERT_EQ(top[0]->type, cruiser_shape);
    const shape_node* s = as_shape(top[0]);
    EXPECT_EQ(name_of(top[0]), "Path");
    EXPECT_EQ(s->point_count, 2);
    ASSERT_NE(s->points, nullptr);
    // Points take 40 bytes each, and the handle has room for one more than point_count: two
    // points, three places.
    EXPECT_EQ(GetHandleSize(s->points), 3 * 40);
    // A point is ten 32-bit words, so point 1 starts at word 10.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(*s->points)[10 + 3], 256u + 3);  // point 1, word 3
    EXPECT_EQ(top[0]->bounds, (Rect{2, 3, 12, 13}));
    EXPECT_EQ(p->current_cruiser, top[0]);
    // The document's friskets; the floater's in its mask and selected, its border the least
    // distance from its edges: 2 from the left and the top.
    ASSERT_EQ(count_of(&p->frisket_list), 1u);
    EXPECT_EQ(as_frisket(p->frisket_list.next)->bounds.right, 5 << 16);
    picture* masked = as_picture(top[1]);
    ASSERT_EQ(count_of(&masked->frisket_list), 1u);
    const frisket* k = as_frisket(masked->frisket_list.next);
    EXPECT_EQ(k->flags & (frisket_in_mask | frisket_selected), frisket_in_mask | frisket_selected);
    // The square reaches from 2 to 6 in a layer 10 wide and high, so the right and bottom edges
    // are 4 away and the smaller distance, 2, wins. The value is 16.16 fixed point.
    EXPECT_EQ(masked->mask_border, 2 << 16);
    EXPECT_TRUE(list_is_empty(&as_picture(top[2])->frisket_list));  // a chunk without its tag
    const auto* rulers = static_cast<const rulers_record*>(p->rulers);
    const auto* guides = static_cast<const guides_record*>(p->guides);
    ASSERT_NE(rulers, nullptr);
    ASSERT_NE(guides, nullptr);
    EXPECT_EQ(rulers->rulers_shown, 1);
    EXPECT_EQ(rulers->ruler_units, 3);
    // 2.5 in 16.16 fixed point: 2.5 * 65536 = 163840 = 0x28000.
    EXPECT_EQ(rulers->origin_x, 0x28000);
    EXPECT_EQ(rulers->origin_y, 4 << 16);
    EXPECT_EQ(guides->guides_shown, 1);
    ASSERT_EQ(count_of(&guides->vertical_guides), 1u);
    // The list links are the head of a guide, so a link pointer can be read as the guide itself.
    const auto* g = reinterpret_cast<const guide*>(guides->vertical_guides.next);
    EXPECT_EQ(g->position, 7 << 16);
    EXPECT_EQ(g->colour, 0x123456u);
    EXPECT_TRUE(list_is_empty(&guides->horizontal_guides));
}

// The reader gives up the chain at the first bad item but still returns the picture. After is a
// good floater behind the damage and must not turn up, which shows that reading stopped and did
// not skip ahead.
TEST_F(native_reader, a_damaged_shape_ends_the_chain_keeping_what_came_before) {
    item d = document_item(10, 10);
    item good = riff_test::floater(0, 0, 2, 2, 0xFF010203, 1, "Good");
    bytes short_points = shape_node_bytes(1, 4, "Short");
    // Takes 30 bytes off the end, less than one 40-byte point, so that the last point is
    // incomplete while the count still says four.
    short_points.resize(short_points.size() - 30);
    struct {
        const char* what;
        bytes node;
        int16_t alert;
    } rows[] = {
        {"a record over 512 bytes", shape_node_bytes(1, 1, "Long", 600), 549},
        {"a record of the wrong size", shape_node_bytes(1, 1, "Odd", 100), 549},
        {"points past the item", short_points, 549},
        {"depth 0", shape_node_bytes(0, 1, "Flat"), 17},
        {"no bytes at all", {}, 549},
    };
    for (const auto& r : rows) {
        alert_log_clear();
        item after = riff_test::floater(1, 1, 2, 2, 0xFF0A0B0C, 1, "After");
        picture* p = read_items({d, good, riff_test::shape(r.node), after});
        ASSERT_NE(p, nullptr) << r.what;
        EXPECT_EQ(last_alert(), r.alert) << r.what;
        auto top = children_of(&p->node);
        ASSERT_EQ(top.size(), 1u) << r.what;
        EXPECT_EQ(name_of(top[0]), "Good") << r.what;
    }
    // A tagged frisket chunk that is damaged is a read error of its floater.
    item bad = riff_test::floater(1, 1, 2, 2, 0xFF0A0B0C, 1, "Bad");
    bad.flags |= 0x0400;
    bytes chunk = square_frisket_chunk(0, 1);
    // Cut at the end, so the tag at the start stays and the chunk is taken for a real one.
    chunk.resize(chunk.size() - 8);
    bad.records.push_back({"QVKT", 0, "", chunk});
    alert_log_clear();
    picture* p = read_items({d, good, bad});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(last_alert(), 17);
    EXPECT_EQ(children_of(&p->node).size(), 1u);
}

TEST_F(native_reader, a_source_picture_is_not_a_layer) {
    item d = document_item(8, 8);
    item shown = riff_test::floater(0, 0, 2, 2, 0xFF111111, 1, "Shown");
    // The last argument says that a source picture follows. The next item then belongs to this
    // floater, even though it is written as a floater of depth 1 itself.
    shown.records[0].data = riff_test::ipar(1, "Shown", 0, 0xFFFF, 0, 1);
    item source = riff_test::floater(0, 0, 3, 3, 0xFF222222, 1, "Source");
    picture* p = read_items({d, shown, source});
    ASSERT_NE(p, nullptr);
    auto top = children_of(&p->node);
    ASSERT_EQ(top.size(), 1u);
    picture* f = as_picture(top[0]);
    ASSERT_NE(f->source_picture, nullptr);
    EXPECT_EQ(f->source_picture->height, 3);
    // A null link shows that it was not put into any layer list. It must not be passed to keep, or
    // it would be freed twice.
    EXPECT_EQ(f->source_picture->node.links.next, nullptr);  // freed with its floater
}

TEST_F(native_reader, sections_give_the_colour_value) {
    item d = document_item(4, 4);
    d.records.push_back({"PCOL", 0, "", {0x12, 0x34, 0x56, 0x78}});
    picture* p = read_items({d}, "colour.RIF");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->colour_value, 0x12345678u);
    // An area whose first length is 0 holds nothing.
    bytes file = riff_test::encode({d});
    // The header holds the big-endian offset of the item's record area at byte 52.
    uint32_t area = uint32_t(file[52]) << 24 | uint32_t(file[53]) << 16 | uint32_t(file[54]) << 8 | file[55];
    riff_test::put32(file, area, 0);
    p = keep(read(put("empty.RIF", file)));
    ASSERT_NE(p, nullptr);
    // The PCOL record is still in the file, but the zero length in front ends the area before it,
    // so the colour keeps its default.
    EXPECT_EQ(p->colour_value, 0xFFFFFFFFu);
}

// Where the first coded row of the document lies.
size_t first_row_at(const bytes& f) {
    // The channel 0 offset, big-endian at bytes 14 to 17 of the header.
    return size_t(f[14]) << 24 | size_t(f[15]) << 16 | size_t(f[16]) << 8 | f[17];
}

// Damage in the first item leaves nothing to show, so the result is null here; in a later item the
// layers already read are kept.
TEST_F(native_reader, damaged_documents_get_their_alert) {
    auto grey = [](int16_t rows, int16_t columns, uint8_t method) {
        item d;
        d.rows = rows;
        d.row_length = columns;
        d.pixel_type = 0;
        d.levels.assign(size_t(rows) * size_t(columns), 7);
        d.levels[1] = 9;
        d.method = method;
        return d;
    };
    struct row {
        const char* what;
        item base;
        // Changes the encoded file in place. From the start of a coded row, byte 0 is the method,
        // 2 the length and 4 the payload, where a run has its kind first and its count next: 200
        // is too many for a row of 40. A Huffman row cut to length 6 keeps 6 - 4 = 2 payload
        // bytes, 16 bits for 40 levels.
        std::function<void(bytes&)> damage;
        int16_t alert;
    } rows[] = {
        {"coded length 5", grey(3, 5, riff_test::stored), [](bytes& f) { riff_test::put16(f, first_row_at(f) + 2, 5); }, 17},
        {"row size + 4 for an odd row", grey(3, 5, riff_test::stored),
         [](bytes& f) { riff_test::put16(f, first_row_at(f) + 2, 9); }, 17},
        {"method 3", grey(3, 5, riff_test::stored), [](bytes& f) { f[first_row_at(f)] = 3; }, 17},
        {"run kind 2", grey(3, 40, riff_test::runs), [](bytes& f) { f[first_row_at(f) + 4] = 2; }, 17},
        {"a run past the row", grey(3, 40, riff_test::runs), [](bytes& f) { f[first_row_at(f) + 5] = 200; }, 17},
        {"a Huffman walk past the payload", grey(3, 40, riff_test::huffman),
         [](bytes& f) { riff_test::put16(f, first_row_at(f) + 2, 6); }, 17},
        {"pixel type 3", grey(3, 5, riff_test::stored), [](bytes& f) { riff_test::put16(f, 10, 3); }, 210},
        {"one colour", grey(3, 5, riff_test::stored), [](bytes& f) { riff_test::put16(f, 12, 1); }, 17},
        {"300 colours", grey(3, 5, riff_test::stored), [](bytes& f) { riff_test::put16(f, 12, 300); }, 17},
        {"no pixels with a size", grey(3, 5, riff_test::stored), [](bytes& f) { riff_test::put16(f, 8, 0x4010); }, 17},
        {"short file", grey(3, 5, riff_test::stored), [](bytes& f) { f.erase(f.begin() + 40, f.end()); }, 17},
        {"rows cut off", grey(3, 5, riff_test::stored), [](bytes& f) { f.erase(f.end() - 3, f.end()); }, 17},
    };
    int n = 0;
    for (row& r : rows) {
        bytes f = riff_test::encode({r.base});
        r.damage(f);
        // Most rows expect the same alert, 17, so one left over from the row before would hide a
        // read that raised none.
        alert_log_clear();
        picture* p = keep(read(put("damaged" + std::to_string(n++) + ".RIF", f)));
        EXPECT_EQ(p, nullptr) << r.what;
        EXPECT_EQ(last_alert(), r.alert) << r.what;
    }
}

TEST_F(native_reader, a_damaged_tree_or_wet_rectangle_is_a_read_error) {
    item d = document_item(4, 6);
    d.method = riff_test::huffman;
    d.own_tree = true;
    bytes f = riff_test::encode({d});
    // The tree follows the 64-byte header and its nodes take 4 bytes, two for each child. 511 * 4
    // = 2044 is where a node 511 would start, past the last possible one, 510.
    riff_test::put16(f, 64 + 2, 511 * 4);  // node 0's second child outside the tree
    EXPECT_EQ(keep(read(put("tree.RIF", f))), nullptr);
    EXPECT_EQ(last_alert(), 17);

    item w = document_item(4, 6);
    w.flags |= 0x0008;
    w.wet_rect[0] = 0, w.wet_rect[1] = 0, w.wet_rect[2] = 4, w.wet_rect[3] = 6;
    w.wet = seeded_pixels(24, 5);
    f = riff_test::encode({w});
    // Byte 50 of the header is the right edge of the wet rectangle. The document has 6 columns, so
    // 7 is one too many.
    riff_test::put16(f, 50, 7);  // right past the document
    alert_log_clear();
    EXPECT_EQ(keep(read(put("wet.RIF", f))), nullptr);
    EXPECT_EQ(last_alert(), 17);

    // A record shorter than its header, and one past its area.
    item r = document_item(4, 4);
    r.records.push_back({"PCOL", 0, "", {0, 0, 0, 1}});
    f = riff_test::encode({r});
    // The low half of the offset at byte 52, enough for a file this small.
    size_t area = size_t(f[54]) << 8 | f[55];
    // A length of 0 would end the area without an error; these two must be refused.
    for (uint32_t length : {10u, 4000u}) {
        bytes g = f;
        riff_test::put32(g, area, length);
        alert_log_clear();
        EXPECT_EQ(keep(read(put("rec.RIF", g))), nullptr) << length;
        EXPECT_EQ(last_alert(), 17) << length;
    }
}

TEST_F(native_reader, a_failing_later_item_keeps_the_layers_read_so_far) {
    item d = document_item(10, 10);
    item good = riff_test::floater(0, 0, 2, 2, 0xFF010203, 1, "Good");
    struct row {
        const char* what;
        std::function<void(item&)> damage;
    } rows[] = {
        {"pixel type 6", [](item& i) { i.pixel_type = 6; }},
        {"pixel type 8", [](item& i) { i.pixel_type = 8; }},
        {"short parameters", [](item& i) { i.records[0].data.resize(20); }},
        {"next offset out of the file", [](item& i) { i.next_points_back = true; }},
    };
    for (row& r : rows) {
        item bad = riff_test::floater(1, 1, 2, 2, 0xFF0A0B0C, 1, "Bad");
        item after = riff_test::floater(1, 1, 2, 2, 0xFF0A0B0C, 1, "After");
        // The row whose name starts with n damages the link from Good to the item behind it, so
        // Good takes the damage and is still read itself. A new row must not start with n unless
        // it works the same way.
        r.damage(r.what[0] == 'n' ? good : bad);
        std::vector<item> chain = r.what[0] == 'n' ? std::vector<item>{d, good, after} : std::vector<item>{d, good, bad};
        alert_log_clear();
        picture* p = read_items(chain);
        ASSERT_NE(p, nullptr) << r.what;
        EXPECT_EQ(last_alert(), 17) << r.what;
        auto top = children_of(&p->node);
        ASSERT_EQ(top.size(), 1u) << r.what;
        EXPECT_EQ(name_of(top[0]), "Good");
        // Good is shared by all rows, so the broken link is undone before the next one.
        good.next_points_back = false;
    }
    // Groups nested past 32 levels end the chain at the 33rd.
    std::vector<item> nested{d};
    // Each group goes one level deeper than the last. The group at depth 33 is refused and the one
    // at 34 is not reached.
    for (int16_t depth = 1; depth <= 34; ++depth) nested.push_back(riff_test::group(depth, "G" + std::to_string(depth)));
    alert_log_clear();
    picture* p = read_items(nested);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(last_alert(), 17);
    int levels = 0;
    // Follows the first child down from the picture, counting one for each group passed.
    for (cruiser* c = &p->node; !children_of(c).empty(); c = children_of(c)[0]) ++levels;
    EXPECT_EQ(levels, 32);
}

// One file with a wet channel, run coding, a Huffman tree, records, a group and a nested floater,
// so that a changed byte can land in any of these. Whichever it hits, the read must return and
// must not fail silently.
TEST_F(native_reader, any_changed_byte_gives_a_picture_or_an_alert) {
    item d = document_item(6, 7);
    d.flags |= 0x0008;
    d.wet_rect[0] = 1, d.wet_rect[1] = 1, d.wet_rect[2] = 3, d.wet_rect[3] = 4;
    d.wet = seeded_pixels(6, 3);
    d.method = riff_test::runs;
    d.records.push_back({"PCOL", 0, "", {1, 2, 3, 4}});
    item g = riff_test::group(1, "G");
    item f = riff_test::floater(1, 1, 2, 3, 0xFF102030, 2, "F");
    f.method = riff_test::huffman;
    f.own_tree = true;
    const bytes file = riff_test::encode({d, g, f});
    // Every byte of the document's header and first rows, then a spread over the rest.
    for (size_t at = 0; at < file.size(); at += at < 128 ? 1 : 13) {
        bytes changed = file;
        // Odd offsets get 0xFF, which makes lengths and offsets large or negative; even ones go up
        // by one, 0xFF wrapping to 0.
        changed[at] = uint8_t(at % 2 ? 0xFF : file[at] + 1);
        alert_log_clear();
        picture* p = read(put("changed.RIF", changed));
        EXPECT_TRUE(p || !alert_log().empty()) << at;
        // Freed at once and not kept, so that the pictures do not pile up until TearDown.
        free_picture_record(p);
    }
}

TEST_F(native_reader, the_dispatcher_refuses_what_it_cannot_open) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // dispatcher looks at it.
    std::ofstream(home() + "/notes.TXT") << "text";
    picture* p = nullptr;
    EXPECT_FALSE(open_file_by_type(spec("notes.TXT"), false, true, &p, nullptr));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(last_alert(), 19);

    FSSpec good = put("good.RIF", riff_test::encode({document_item(2, 2)}));
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&good, fsRdPerm, &ref), noErr);
    // The file opened just above already uses up the limit of one, so the dispatcher's own open
    // has to fail.
    files_test::set_open_file_limit(1);
    EXPECT_FALSE(open_file_by_type(good, false, true, &p, nullptr));
    EXPECT_EQ(last_alert(), 18);
    // Lifted again before anything else opens a file.
    files_test::set_open_file_limit(0);
    FSClose(ref);

    OSType type = 0;
    EXPECT_FALSE(get_file_type_checked(spec("gone.RIF"), &type));
    EXPECT_EQ(last_alert(), 347);
    // The alert must name the file that was not found.
    EXPECT_NE(alert_log().back().text.find("gone.RIF"), std::string::npos);
    EXPECT_TRUE(get_file_type_checked(good, &type));
    EXPECT_EQ(type, four_cc("RIFF"));
}

}  // namespace
