// The variable-length-record pool: carving, merging, growth and the wrong-pool check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mosaic/vlr_pool.h"
#include "mosaic_fixture.h"
#include "picture/tiles/tile_manager.h"

namespace {

// Each test starts with one segment of 60,000 bytes and room for 300 holes. The tests read the
// pool's own hole table and bitmap, so they depend on its layout as well as its results.
class mosaic_vlr_pool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_tile_manager());
        alert_log_clear();
        pool = create_vlr_pool(60000, 300);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override {
        dispose_vlr_pool(pool);
        shutdown_tile_manager();
    }
    static vlr_header* header_of(void* r) {
        // The header lies directly in front of the address that VLRALLOC returns.
        return reinterpret_cast<vlr_header*>(static_cast<uint8_t*>(r) - vlr_header_size);
    }
    vlr_segment* first() const { return pool->first_segment; }
    vlr_pool* pool = nullptr;
};

TEST_F(mosaic_vlr_pool, requests_sizes_and_growth) {
    // A request of 0 is a bare header with an address of its own.
    void* a = VLRALLOC(pool, 0);
    void* b = VLRALLOC(pool, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The total counts the 12-byte header, so a request of 0 takes 12 bytes and the next record
    // starts 12 further on.
    EXPECT_EQ(header_of(a)->total, 12);
    EXPECT_EQ(header_of(a)->ref_count, 1);
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 12);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4, 0u);

    // 59,985 bytes make a total of 60,000: never in one segment.
    EXPECT_EQ(VLRALLOC(pool, 59985), nullptr);
    // 59,985 + 12 = 59,997, which rounds up to 60,000 as a multiple of 4.
    EXPECT_TRUE(mosaic_test::alerted("Corrupt hole size in VLRALLOC"));
    EXPECT_EQ(VLRALLOC(pool, -1), nullptr);

    // 59,984 (total 59,996) comes from a new segment and leaves 4 bytes there.
    void* big = VLRALLOC(pool, 59984);
    ASSERT_NE(big, nullptr);
    // The two bare headers already occupy 24 bytes of the first segment, so the request cannot fit
    // there.
    EXPECT_EQ(vlr_segment_count(pool), 2);
    vlr_segment* s = pool->table[header_of(big)->segment];
    EXPECT_NE(s, first());
    EXPECT_EQ(vlr_hole_count(s), 1);
    EXPECT_EQ(s->holes[s->first_hole].size, 4);
    VLRFREE(pool, big);
    // The freed 59,996 bytes merge with the 4 left behind them.
    EXPECT_EQ(s->holes[s->first_hole].size, 60000);
}

TEST_F(mosaic_vlr_pool, freeing_merges_with_free_neighbours) {
    std::vector<void*> r;
    // Each record takes 100 + 12 = 112 bytes, and the five lie one after another.
    for (int i = 0; i < 5; ++i) r.push_back(VLRALLOC(pool, 100));
    // Free 1 and 3: two holes of their own besides the tail.
    VLRFREE(pool, r[1]);
    VLRFREE(pool, r[3]);
    EXPECT_EQ(vlr_hole_count(first()), 3);
    int used_slots = 0;
    // One bit is set for each hole in use, so the bitmap must agree with the hole count.
    for (int i = 0; i < 300; ++i) used_slots += test_slot(first()->bitmap, int16_t(i));
    EXPECT_EQ(used_slots, 3);
    // Freeing 2, between them, merges the three stretches and frees one slot.
    VLRFREE(pool, r[2]);
    EXPECT_EQ(vlr_hole_count(first()), 2);
    int after = 0;
    for (int i = 0; i < 300; ++i) after += test_slot(first()->bitmap, int16_t(i));
    EXPECT_EQ(after, 2);
    // The merged hole starts at the header of record 1, the lowest of the three, and not at its
    // data.
    const vlr_hole& h = first()->holes[first()->first_hole];
    EXPECT_EQ(h.size, 3 * 112);
    EXPECT_EQ(h.address, reinterpret_cast<uint8_t*>(header_of(r[1])));
}

TEST_F(mosaic_vlr_pool, freeing_everything_in_any_order_leaves_one_hole) {
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        std::vector<void*> r;
        for (int i = 0; i < 250; ++i) {
            // Sizes run from 0 to 199, so a record takes at most 212 bytes and 250 of them at most
            // 53,000: one segment is enough for every round.
            void* m = VLRALLOC(pool, int32_t(rng() % 200));
            ASSERT_NE(m, nullptr);
            r.push_back(m);
        }
        std::shuffle(r.begin(), r.end(), rng);
        for (void* m : r) VLRFREE(pool, m);
        ASSERT_EQ(vlr_segment_count(pool), 1);
        EXPECT_EQ(vlr_hole_count(first()), 1);
        EXPECT_EQ(first()->holes[first()->first_hole].size, 60000);
        EXPECT_EQ(first()->holes[first()->first_hole].address, first()->data);
    }
}

TEST_F(mosaic_vlr_pool, an_exactly_fitting_hole_is_passed_over) {
    void* a = VLRALLOC(pool, 100);
    // Stays in use behind a, so that freeing a leaves a hole of its own instead of merging with
    // the free space further on.
    void* fence = VLRALLOC(pool, 100);
    // Fill the rest of the segment so only a's hole and a 16-byte tail remain.
    void* filler = VLRALLOC(pool, first()->holes[pool->current_hole].size - 12 - 28);
    ASSERT_NE(filler, nullptr);
    VLRFREE(pool, a);
    // a's 112 bytes fit a request of 100 exactly, but the pool wants 28 more than the record.
    void* again = VLRALLOC(pool, 100);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a);
    // Neither hole in the first segment was taken, so the pool had to grow.
    EXPECT_EQ(vlr_segment_count(pool), 2);
    // a's hole is still there, whole.
    const vlr_hole& h = first()->holes[first()->first_hole];
    EXPECT_EQ(h.address, reinterpret_cast<uint8_t*>(header_of(a)));
    EXPECT_EQ(h.size, 112);
    (void)fence;
}

TEST_F(mosaic_vlr_pool, a_record_freed_through_another_pool_stays) {
    vlr_pool* other = create_vlr_pool(60000, 300);
    ASSERT_NE(other, nullptr);
    void* r = VLRALLOC(pool, 40);
    int holes = vlr_hole_count(first());
    // The record belongs to a segment of pool, so other raises an alert and leaves the record and
    // the holes as they were.
    VLRFREE(other, r);
    EXPECT_TRUE(mosaic_test::alerted("Bad Table Address in VLRFREE"));
    EXPECT_EQ(header_of(r)->ref_count, 1);
    EXPECT_EQ(vlr_hole_count(first()), holes);
    dispose_vlr_pool(other);
    VLRFREE(pool, r);
    // Freed through its own pool, the record merges back into the single hole.
    EXPECT_EQ(vlr_hole_count(first()), 1);
}

TEST_F(mosaic_vlr_pool, slot_bitmap) {
    uint8_t bits[8] = {};
    for (int16_t i : {0, 1, 2, 9}) set_slot(bits, i);
    EXPECT_EQ(first_free_slot(bits, 40, 0), 3);
    // The search starts at the given slot and does not wrap: 9 is taken, so the answer is 10
    // although 3 is free.
    EXPECT_EQ(first_free_slot(bits, 40, 9), 10);
    EXPECT_EQ(first_free_slot(bits, 3, 0), 3);   // none below the limit
    // A start past the limit comes back unchanged.
    EXPECT_EQ(first_free_slot(bits, 40, 50), 50);
    clear_slot(bits, 1);
    EXPECT_FALSE(test_slot(bits, 1));
    EXPECT_EQ(first_free_slot(bits, 40, 0), 1);
}

TEST_F(mosaic_vlr_pool, mosaic_records_are_aligned_for_their_pointers) {
    reset_mosaic_pool();
    init_mosaic_pool();
    std::vector<void*> made;
    for (int i = 0; i < 200; ++i) {
        made.push_back(alloc_mosaic_tile());
        // One to nine points give records of varying size, so a size that was not padded would
        // push a later record off the 8-byte boundary.
        made.push_back(alloc_tile_outline(int16_t(i % 9 + 1)));
        made.push_back(alloc_tile_style_record());
    }
    for (void* m : made) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 8, 0u);
    }
    // One point over the limit is refused and not cut down.
    EXPECT_EQ(alloc_tile_outline(outline_points_max + 1), nullptr);
    for (void* m : made) free_mosaic_record(m);
    reset_mosaic_pool();
}

}  // namespace
