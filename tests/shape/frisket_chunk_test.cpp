// The packed frisket chunk: what packs unpacks the same, its stored layout, and damaged
// chunks refused whole.
#include "shape/shape_fixture.h"

#include <cstdint>
#include <vector>

#include "platform/events/events.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "shape/frisket_chunk.h"

namespace {

// Friskets to be packed live in list and unpacked ones in back, so a test can hold the two side by
// side.
class FrisketChunkTest : public ShapeTest {
protected:
    void TearDown() override {
        dispose_frisket_list(&list);
        dispose_frisket_list(&back);
        ShapeTest::TearDown();
    }
    static frisket* square(double l, double t, double r, double b, uint16_t flags) {
        const FixedPoint p[] = {{px(l), px(t)}, {px(r), px(t)}, {px(r), px(b)}, {px(l), px(b)}};
        return new_polygon_frisket(p, 4, flags);
    }
    // Names are a length byte followed by the characters, with no terminator.
    static void name(frisket* f, const char* text) {
        f->name[0] = uint8_t(std::strlen(text));
        std::memcpy(f->name + 1, text, f->name[0]);
    }
    // Takes over the handle: the bytes are copied out and the handle is disposed, so the caller
    // must not use it again.
    static std::vector<uint8_t> bytes_of(Handle h) {
        const auto* b = reinterpret_cast<const uint8_t*>(*h);
        std::vector<uint8_t> v(b, b + GetHandleSize(h));
        DisposeHandle(h);
        return v;
    }
    // Copies the four bytes in the machine's own order, which also works at offsets that are not
    // aligned.
    static uint32_t word(const std::vector<uint8_t>& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static void set_word(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
    bool unpack(const std::vector<uint8_t>& b) {
        return unpack_frisket_chunk(&back, b.data(), b.size(), false, reinterpret_cast<const unsigned char*>("\x03Old"));
    }
    // An outline named "Outline" with a hole, and a plain square.
    std::vector<uint8_t> sample() {
        // The selected flag is set here so that the round trip can show it being dropped.
        frisket* outer = square(0, 0, 40, 30, frisket_inverted | frisket_pen | frisket_stored | frisket_selected);
        name(outer, "Outline");
        outer->feather = px(2.5);
        outer->tag = 0xFFFF;
        outer->depth = 1;
        frisket* hole = square(10, 10, 20, 20, frisket_in_mask);
        // Inserting at the head's prev appends, so friskets are packed in the order they are added
        // here.
        list_insert(outer->children.prev, &hole->links);
        list_insert(list.prev, &outer->links);
        list_insert(list.prev, &square(50, 50, 60, 60, frisket_in_mask)->links);
        return bytes_of(pack_frisket_chunk(&list, 0, false));
    }

    list_node list{&list, &list};
    list_node back{&back, &back};
};

TEST_F(FrisketChunkTest, WhatPacksUnpacksTheSame) {
    const std::vector<uint8_t> b = sample();
    // Tag, count, two offsets; the first item is 28 + 4 + 8 (name) + 40 (polygon) bytes and its
    // hole follows it.
    EXPECT_EQ(word(b, 0), 0x51564B54u);
    // The count covers top-level items; the hole is reached through its parent.
    EXPECT_EQ(word(b, 4), 2u);
    EXPECT_EQ(word(b, 8), 16u);
    // This comes to 96: 16 for the header, 28 of fixed fields, 4 for one child offset, 8 for the
    // name and 40 for five 8-byte points, the first corner being repeated at the end. Offsets
    // count from the start of the chunk.
    const size_t hole_at = 16 + 28 + 4 + 8 + 40;
    EXPECT_EQ(word(b, 16 + 12), hole_at);
    EXPECT_EQ(word(b, 12), hole_at + 28 + 40);
    EXPECT_EQ(b.size(), hole_at + 2 * (28 + 40));
    // The low half holds the number of children, here 1, below the item's flag bits.
    EXPECT_EQ(word(b, 16 + 8), 0x80000000u | 0x40000000u | 0x00800000u | 0x00200000u | 1u);
    // The seven-character name takes 8 bytes, in natural order once the words are big-endian.
    const uint8_t want[] = {7, 'O', 'u', 't', 'l', 'i', 'n', 'e'};
    for (size_t i = 0; i < 8; i += 4) {
        const uint32_t w = word(b, 16 + 32 + i);
        // Shifting gives the same bytes on any machine: the first word is 0x074F7574, that is 7,
        // 'O', 'u', 't'.
        const uint8_t stored[] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
        EXPECT_EQ(std::memcmp(stored, want + i, 4), 0) << i;
    }
    ASSERT_TRUE(unpack(b));
    // Two and not three: the hole must come back under its parent.
    ASSERT_EQ(list_count(&back), 2);
    const frisket* f = as_frisket(back.next);
    EXPECT_EQ(f->flags, frisket_inverted | frisket_pen | frisket_stored);  // selection not stored
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->name + 1), f->name[0]), "Outline");
    EXPECT_EQ(f->feather, px(2.5));
    EXPECT_EQ(f->tag, 0xFFFF);
    EXPECT_EQ(f->depth, 1);
    EXPECT_EQ(f->point_count, 4);
    EXPECT_EQ(std::memcmp(*f->points, *as_frisket(list.next)->points, 40), 0);
    ASSERT_EQ(list_count(&f->children), 1);
    EXPECT_EQ(as_frisket(f->children.next)->bounds.left, px(10));
    // Unnamed items take the name given; with the selection mark they are selected in the mask.
    EXPECT_EQ(as_frisket(back.prev)->name[0], 3);
    // Emptied first, so that back.next below belongs to the second unpacking.
    dispose_frisket_list(&back);
    ASSERT_TRUE(unpack_frisket_chunk(&back, b.data(), b.size(), true, nullptr));
    EXPECT_EQ(as_frisket(back.next)->flags & (frisket_selected | frisket_in_mask), frisket_selected | frisket_in_mask);
    // A filter packs only the friskets with its bits.
    const std::vector<uint8_t> only = bytes_of(pack_frisket_chunk(&list, frisket_inverted, false));
    // Of the two top-level friskets the outline alone is inverted. The filter of 0 in sample() let
    // both through.
    EXPECT_EQ(word(only, 4), 1u);
}

TEST_F(FrisketChunkTest, ACurveFrisketPackedWithoutPolygonUnpacksWithItRebuilt) {
    shape_node* oval = keep(make_shape_node(nullptr, shape_type_oval, 4, shape_filled));
    build_oval_points(shape_points(oval), px(0), px(0), px(40), px(20));
    frisket* f = new_frisket();
    f->flags = frisket_closed_curve | frisket_curve;
    f->curve = NewHandle(4 * frisket_curve_point_bytes);
    f->curve_count = 4;
    // Copied point by point, because the handle steps by frisket_curve_point_bytes while the array
    // steps by the size of control_point.
    for (int i = 0; i < 4; ++i)
        std::memcpy(*f->curve + i * frisket_curve_point_bytes, &shape_points(oval)[i], frisket_curve_point_bytes);
    // Gives the original its polygon, which the rebuilt one is measured against.
    ASSERT_TRUE(flatten_frisket(f));
    list_insert(list.prev, &f->links);
    const std::vector<uint8_t> b = bytes_of(pack_frisket_chunk(&list, 0, true));
    // With one top-level item the header is 12 bytes, so this word is the item's own point count.
    EXPECT_EQ(word(b, 12), 0u);  // no polygon stored
    ASSERT_TRUE(unpack(b));
    const frisket* g = as_frisket(back.next);
    EXPECT_EQ(g->curve_count, 4);
    EXPECT_EQ(g->point_count, f->point_count);
    // The extra point is the repeated first one that closes the polygon.
    EXPECT_EQ(std::memcmp(*g->points, *f->points, size_t(f->point_count + 1) * 8), 0);
    EXPECT_EQ(g->flags & frisket_curve, 0);
    EXPECT_EQ(g->flags & frisket_in_mask, frisket_in_mask);
}

TEST_F(FrisketChunkTest, ACurveAcrossTheWholeCoordinateRangeFlattens) {
    // Anchors at opposite ends of the 16.16 range: their distance does not fit in 32 bits.
    frisket* f = new_frisket();
    f->flags = frisket_closed_curve;
    f->curve = NewHandleClear(2 * frisket_curve_point_bytes);
    f->curve_count = 2;
    // The anchors lie 2^32 - 2 units apart, beyond a signed 32-bit difference, and each segment's
    // handles sit at extremes too.
    const int32_t far[2][7] = {{0, INT32_MIN + 1, 0, INT32_MAX, 0, INT32_MAX, 0},
                               {0, INT32_MAX, 0, INT32_MIN + 1, 0, INT32_MIN + 1, 0}};
    std::memcpy(*f->curve, far, sizeof far);
    // Linked before flattening, so TearDown frees it even if the assertion fails.
    list_insert(list.prev, &f->links);
    ASSERT_TRUE(flatten_frisket(f));
    EXPECT_GE(f->point_count, 2);
    EXPECT_EQ(frisket_points(f)[0].x, INT32_MIN + 1);
}

TEST_F(FrisketChunkTest, DamagedChunksAreRefusedWhole) {
    const std::vector<uint8_t> good = sample();
    const size_t first = 16, hole = 16 + 28 + 4 + 8 + 40;
    // Each row overwrites one word of a good chunk of 232 bytes. Within an item the point count is
    // at 0, the polygon offset at 4, the flags and child count at 8 and the child offsets from 12;
    // the hole has no children, so its curve count is at 24.
    struct row {
        const char* what;
        size_t at;
        uint32_t value;
    } rows[] = {
        {"tag", 0, 0x51564B55},
        {"count past the bytes", 4, 0x40000000},
        {"item offset past the end", 8, 0x7FFFFFF0},
        {"item offset unaligned", 8, 17},
        {"child pointing back to its parent", first + 12, uint32_t(first)},
        {"child pointing back to the chunk's start", first + 12, 8},
        {"child count past the bytes", first + 8, 0x4000FFFF},
        {"point count past the bytes", hole, 5000},
        {"polygon offset past the bytes", hole + 4, 0x7FFFFFF0},
        {"curve count past the bytes", hole + 24, 100000},
    };
    for (const row& r : rows) {
        // A fresh copy each time, so that one damaged word is tested alone.
        std::vector<uint8_t> b = good;
        set_word(b, r.at, r.value);
        const uint32_t beeps = SysBeepCount();
        EXPECT_FALSE(unpack(b)) << r.what;
        // A refused chunk must leave no partly built friskets behind.
        EXPECT_TRUE(list_is_empty(&back)) << r.what;
        if (r.at == 0) {
            EXPECT_EQ(SysBeepCount(), beeps + 1);
        }
    }
    // A name longer than its item.
    std::vector<uint8_t> b = good;
    // Raises the length byte from 7 to 255 and keeps the three letters after it. The name starts
    // at 48, so it would run past the chunk's end.
    set_word(b, first + 32, 0xFF000000u | (word(b, first + 32) & 0xFFFFFF));
    EXPECT_FALSE(unpack(b));
    // Every cut of the chunk.
    for (size_t n = 0; n < good.size(); ++n) {
        // Runs from no bytes at all up to one byte short of the whole.
        EXPECT_FALSE(unpack(std::vector<uint8_t>(good.begin(), good.begin() + long(n)))) << n;
        EXPECT_TRUE(list_is_empty(&back)) << n;
    }
}

TEST_F(FrisketChunkTest, SharedChildrenAndDeepNestingStopEarly) {
    // Level k holds `children` children, all level k + 1.
    auto chain = [](int levels, uint32_t children) {
        // Each item takes 36 bytes: 28 fixed and room for two child offsets. Level k starts at 12
        // + 36k.
        std::vector<uint8_t> b(8 + 4 + size_t(levels) * 36, 0);
        set_word(b, 0, 0x51564B54);
        set_word(b, 4, 1);
        set_word(b, 8, 12);
        for (int k = 0; k < levels; ++k) {
            const size_t at = 12 + size_t(k) * 36, next = at + 36;
            // For the last level this is the very end of the chunk, which is accepted because the
            // point count is 0.
            set_word(b, at + 4, uint32_t(next));  // polygon offset, none stored
            // The last level keeps a child count of 0, as no item follows it.
            if (k + 1 == levels) continue;
            set_word(b, at + 8, children);
            for (uint32_t c = 0; c < children; ++c) set_word(b, at + 12 + 4 * c, uint32_t(next));
        }
        return b;
    };
    // Shared items would be unpacked 2^29 times.
    EXPECT_FALSE(unpack(chain(30, 2)));
    EXPECT_TRUE(list_is_empty(&back));
    // One child a level: 32 levels below the top are taken, more are not.
    EXPECT_TRUE(unpack(chain(33, 1)));
    // Cleared so that the emptiness check below speaks for the 34-level chunk alone.
    dispose_frisket_list(&back);
    EXPECT_FALSE(unpack(chain(34, 1)));
    EXPECT_TRUE(list_is_empty(&back));
}

}  // namespace
