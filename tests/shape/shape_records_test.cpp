// Node records, the shape tree block and the native node form: round trips and damage.
#include "shape_fixture.h"

#include "platform/core/bytes.h"
#include "shape/shape_records.h"

namespace {

class shape_records : public ShapeTest {
protected:
    // An oval with a noted rectangle child holding a triangle child.
    shape_node* tree() {
        const Rect r{0, 0, 40, 60};
        shape_node* top = keep(make_shape_node(&r, shape_type_oval, 4, shape_filled | shape_stroked));
        shape_node* child = rect(10, 10, 30, 20);
        // rect has just put the child at the end of the list. It comes off at once, before
        // anything else is kept, because the oval will free it.
        owned_.pop_back();
        child->shape_type = shape_type_rectangle;
        allocate_note_text(&child->node);
        // The length byte 4 and four letters, without the terminating zero.
        std::memcpy(child->node.note, "\x04note", 5);
        shape_node* grandchild = polygon({{px(12), px(12)}, {px(15.5), px(12)}, {px(14), px(18)}}, true);
        owned_.pop_back();
        list_insert(child->node.children.prev, &grandchild->node.links);
        list_insert(top->node.children.prev, &child->node.links);
        top->fill_colour = 0xABCDEF;
        top->cap_join = 0x21;
        top->stroke_width = px(2.5);
        // Follows the stroke width, since the bounds of a stroked shape grow with it.
        compute_shape_bounds(top);
        return top;
    }
    static std::vector<uint8_t> bytes_of(Handle h) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
        return std::vector<uint8_t>(p, p + GetHandleSize(h));
    }
    // Compares two trees by their written records, so addresses that differ between equal trees do
    // not count, then by points, notes and children in order. The points include the closing copy,
    // 40 bytes each.
    static void expect_same(const shape_node* a, const shape_node* b) {
        uint8_t ra[shape_record_size], rb[shape_record_size];
        write_shape_record(ra, a);
        write_shape_record(rb, b);
        EXPECT_EQ(std::memcmp(ra, rb, sizeof ra), 0);
        EXPECT_EQ(std::memcmp(*a->points, *b->points, size_t(a->point_count + 1) * 40), 0);
        EXPECT_EQ(!a->node.note, !b->node.note);
        if (a->node.note) {
            EXPECT_EQ(std::memcmp(a->node.note, b->node.note, size_t(a->node.note[0]) + 1), 0);
        }
        const list_node *ha = &a->node.children, *hb = &b->node.children;
        // Must be fatal: the loop below stops at the end of the first list only and would run past
        // a shorter second one.
        ASSERT_EQ(list_count(ha), list_count(hb));
        for (const list_node *x = ha->next, *y = hb->next; x != ha; x = x->next, y = y->next)
            expect_same(shape_of_link(const_cast<list_node*>(x)), shape_of_link(const_cast<list_node*>(y)));
    }
};

TEST_F(shape_records, TreesSurviveWriteAndRead) {
    shape_node* top = tree();
    // Sizes by hand: 2 + (110 + 200 + 2) + (110 + 200 + 6 + 2) + (110 + 160 + 2), the note of
    // four characters stored as L = 5 and six bytes.
    const size_t want = 2 + (108 + 200 + 2 + 2) + (108 + 200 + 2 + 6 + 2) + (108 + 160 + 2 + 2);
    EXPECT_EQ(shape_tree_size(top, 1), want);
    Handle h = write_shape_tree(top, 1);
    ASSERT_NE(h, nullptr);
    const std::vector<uint8_t> b = bytes_of(h);
    ASSERT_EQ(b.size(), want);
    EXPECT_EQ(be::get16(&b[0]), 1);                   // one top-level node
    EXPECT_EQ(be::get16(&b[2]), 108);
    EXPECT_EQ(be::get16(&b[4]), 2);
    EXPECT_EQ(be::get32(&b[6]), 1u);                  // its child count
    EXPECT_EQ(be::get32(&b[2 + 68]), 0xABCDEFu);
    EXPECT_EQ(be::get16(&b[2 + 108 + 200]), 0);       // no note
    EXPECT_EQ(be::get16(&b[2 + 108 + 200 + 2]), 1);   // the child level's count
    // Skips the leading count, the oval's 312 bytes and the child's record and points, to 622. The
    // stored length 5 counts the length byte and four letters; a pad byte at 629 makes the text
    // even.
    const size_t note_at = 2 + 312 + 108 + 200;
    EXPECT_EQ(be::get16(&b[note_at]), 5);
    EXPECT_EQ(b[note_at + 2], 4);
    EXPECT_EQ(b[note_at + 7], 0);                     // the pad byte

    list_node list;
    list_init(&list);
    int called = 0;
    // A lambda without captures can reach a static variable but not the local total, so the
    // pointer leads it there.
    static int* counter;
    counter = &called;
    EXPECT_TRUE(read_shape_tree_handle(h, &list, [](shape_node*) { ++*counter; }));
    DisposeHandle(h);
    ASSERT_EQ(list_count(&list), 1);
    // The tree has three nodes, but the callback runs for the top-level one only.
    EXPECT_EQ(called, 1);
    shape_node* back = keep(shape_of_link(list.next));
    // The list head is on the stack, so the node has to be unlinked before teardown disposes it.
    list_remove(list.next);
    expect_same(top, back);

    // The native form: the same nodes with their children by the record's count.
    std::vector<uint8_t> native(b.begin() + 2, b.end());
    // Drop the u16 level counts (after each node's note) to make the native layout.
    std::vector<uint8_t> n2;
    // Takes 310, 316 and 270 bytes, leaving out the level counts at 310, 628 and 900, which makes
    // 896 bytes in all.
    n2.insert(n2.end(), native.begin(), native.begin() + 310);
    n2.insert(n2.end(), native.begin() + 312, native.begin() + 312 + 316);
    n2.insert(n2.end(), native.begin() + 630, native.begin() + 630 + 270);
    size_t used = 0;
    shape_node* read = keep(read_native_shape_node(n2.data(), n2.size(), &used));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(used, n2.size());
    expect_same(top, read);
}

// Damages a good block in one place at a time and expects the reader to fail, leave the list empty
// and raise a single alert 549. The streams built by hand at the end go through the native reader
// instead.
TEST_F(shape_records, DamageIsRefusedLeavingNothing) {
    shape_node* top = tree();
    Handle h = write_shape_tree(top, 1);
    const std::vector<uint8_t> good = bytes_of(h);
    DisposeHandle(h);
    const size_t child = 2 + 312;  // the child's record
    // The child starts at 314, so its note length is at 622 and the note's own length byte at 624.
    // 0x012D asks for 301 bytes, over the limit, and a point count of 0x7FFF would need more than
    // a million. A cut at 500 falls among the child's points, one at 626 inside its note.
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;  // written big-endian at `at`
        size_t cut = 0;              // or the block cut to this length
    } cases[] = {
        {"record size", 2, {0, 109}},
        {"record kind", 4, {0, 3}},
        {"cruiser type", 2 + 8, {0, 1}},
        {"shape type", 2 + 64, {0, 99}},
        {"name longer than its field", 2 + 26, {40}},
        {"negative point count", 2 + 86, {0xFF, 0xFF}},
        {"point count past the bytes", 2 + 86, {0x7F, 0xFF}},
        {"note longer than 256", child + 308, {0x01, 0x2D}},
        {"note length and its text disagree", child + 310, {9}},
        {"level count past the bytes", 2 + 310, {0xFF, 0xFF}},
        {"cut inside a child", 0, {}, 500},
        {"cut inside a note", 0, {}, child + 312},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> b = good;
        if (k.cut) b.resize(k.cut);
        for (size_t i = 0; i < k.bytes.size(); ++i) b[k.at + i] = k.bytes[i];
        list_node list;
        list_init(&list);
        // Cleared for each case, so that a size of 1 proves this case alerted once.
        alert_log_clear();
        Handle d = nullptr;
        PtrToHand(b.data(), &d, Size(b.size()));
        EXPECT_FALSE(read_shape_tree_handle(d, &list, nullptr));
        DisposeHandle(d);
        EXPECT_TRUE(list_is_empty(&list));
        ASSERT_EQ(alert_log().size(), 1u);
        EXPECT_EQ(alert_log()[0].number, 549);
    }
    // Nesting deeper than the limit: each level one node with one child.
    std::vector<uint8_t> deep;
    be::Appender a(deep);
    shape_node* leaf = rect(0, 0, 1, 1);
    leaf->node.children = list_node{&leaf->node.children, &leaf->node.children};
    uint8_t record[shape_record_size];
    for (int level = 0; level < shape_tree_max_depth + 2; ++level) {
        write_shape_record(record, leaf);
        // The record of a shape without children says 0, so the count at offset 4 is overwritten
        // to promise one child at each level.
        be::put32(record + 4, 1);
        a.bytes(record, sizeof record);
        // Stands in for the rectangle's four points and their closing copy; the zero word after it
        // means no note.
        for (int i = 0; i < 5 * 40; ++i) a.u8(0);
        a.u16(0);
    }
    alert_log_clear();
    // Starts at a value other than 0, so the check below shows that a refusal resets it.
    size_t used = 99;
    EXPECT_EQ(read_native_shape_node(deep.data(), deep.size(), &used), nullptr);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(alert_log().back().number, 549);
    // A record size over 512 is refused at once.
    be::put16(deep.data(), 513);
    EXPECT_EQ(read_native_shape_node(deep.data(), deep.size(), &used), nullptr);
}

}  // namespace
