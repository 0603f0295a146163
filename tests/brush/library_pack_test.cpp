// Packed variants: the layout PenPack writes, handing back the current packed variant, and
// unpacking a packed block, sound or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_pack.h"
#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

// Builds a small computed brush, packs it with PenPack, and checks the block by reading fields at
// fixed byte offsets, then sends it back through unpack_variant. The pen, the dab sets and the
// current packed variant are global state shared by these calls, so the fixture clears them around
// a test. A block passes between owners: PenPack gives it to the caller, and a sound unpack keeps
// it until the next PenPack hands it back. Fixed values are 16.16, so 0x10000 is 1.0.
constexpr Fixed kOne = 0x10000;

// Copies the bytes out because fields need not be aligned: the 32-bit field at 58 is not on a
// multiple of 4. Nothing checks pos against the handle's size, so the caller must stay inside the
// block.
template <typename T>
T at(Handle h, size_t pos) {
    T v;
    std::memcpy(&v, *h + pos, sizeof v);
    return v;
}

class brush_pack : public ::testing::Test {
protected:
    void SetUp() override {
        reset_dab_sets();
        reset_brush_variant();
        reset_variant_library();
        dab_masks() = dab_mask_state{};
        alert_log_clear();
    }
    void TearDown() override {
        reset_dab_sets();
        // A block kept by unpack_variant is freed here, before the reset, so a test must not
        // dispose of it as well.
        if (Handle h = brush_variant().current_packed_variant) DisposeHandle(h);
        reset_brush_variant();
        alert_log_clear();
    }
    // A round computed brush of one size and one angle.
    void build_round(Fixed radius) {
        pen_block& pen = current_pen();
        pen.min_size = pen.max_size = radius;
        pen.thinness = kOne;
        pen.brush_tip = 1;
        // A step ratio of 1.25; with equal minimum and maximum radii it adds no further sizes.
        pen.percent_of_size = 0x14000;
        build_brush_dabs(pen);
        ASSERT_EQ(pen.dab_count, 1);
    }
    // Returns copies of the mask bytes, which stay valid for comparison after reset_dab_sets.
    std::vector<std::vector<uint8_t>> current_masks() {
        std::vector<std::vector<uint8_t>> out;
        const dab_set_state& d = dab_sets();
        for (int i = 0; i < d.dab_set_count; ++i) {
            const dab_phase_set* s = d.dab_set[i];
            for (int j = 0; j < s->phases * s->phases; ++j) {
                const Size n = GetHandleSize(s->masks[j]);
                out.emplace_back(*s->masks[j], *s->masks[j] + n);
            }
        }
        return out;
    }
};

TEST_F(brush_pack, NoDabsPacksToTheRecordAlone) {
    // Starts at 7 so that the 0 expected below must have been written by PenPack.
    int16_t reused = 7;
    Handle h = PenPack(&reused);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reused, 0);
    EXPECT_EQ(GetHandleSize(h), kStoredVariantSize);
    EXPECT_EQ(at<uint32_t>(h, 58), uint32_t(kStoredVariantSize));
    // The flag is set even though the block holds no dabs.
    EXPECT_TRUE(at<uint16_t>(h, 0) & pen_has_built_dabs);
    EXPECT_EQ(at<uint16_t>(h, 114), 3);
    EXPECT_EQ(at<uint16_t>(h, kStoredMarker), 0);
    DisposeHandle(h);
}

TEST_F(brush_pack, MaskFieldsFollowThePhaseCount) {
    struct row { Fixed radius; int phases; };
    // Radius 1 gives 8 phases per axis and so 64 masks; radius 40 gives one mask.
    for (row r : {row{kOne, 8}, row{40 * kOne, 1}}) {
        SCOPED_TRACE(r.phases);
        build_round(r.radius);
        int16_t reused = 0;
        Handle h = PenPack(&reused);
        ASSERT_NE(h, nullptr);
        const uint32_t set = at<uint32_t>(h, kStoredVariantSize);
        // With one dab the table is a single 4-byte offset, so the set starts right behind it, at
        // 516 + 4 = 520.
        EXPECT_EQ(set, uint32_t(kStoredVariantSize + 4));
        EXPECT_EQ(at<uint16_t>(h, set + 22), r.phases);
        for (int j = 0; j < 64; ++j) {
            const uint32_t field = at<uint32_t>(h, set + 24 + 4 * j);
            if (j < r.phases * r.phases) {
                // Offsets count from the block's start and go through two levels: the field names
                // a slot, and the slot holds the mask's offset. The 64 fields end at 24 + 256 =
                // 280, where the slots begin. With the set at 520, field 0 holds 800 and field 63
                // holds 1052.
                EXPECT_EQ(field, set + 280 + 4 * j);
                EXPECT_LT(at<uint32_t>(h, field), uint32_t(GetHandleSize(h)));
            } else {
                EXPECT_EQ(field, 0u) << j;
            }
        }
        DisposeHandle(h);
    }
}

TEST_F(brush_pack, PackAfterUnpackHandsTheSameBlockBack) {
    build_round(6 * kOne);
    const auto masks = current_masks();
    Handle h = PenPack(nullptr);
    ASSERT_NE(h, nullptr);
    // Dabs and pen are wiped so that whatever matches afterwards can only come from the block.
    reset_dab_sets();
    current_pen() = pen_block{};
    ASSERT_TRUE(unpack_variant(h));
    EXPECT_EQ(brush_variant().current_packed_variant, h);
    EXPECT_FALSE(brush_needs_rebuild());
    EXPECT_EQ(current_masks(), masks);
    const pen_block pen = current_pen();

    int16_t reused = 0;
    Handle again = PenPack(&reused);
    EXPECT_EQ(again, h);
    EXPECT_EQ(reused, 1);
    // Handing the block back also gives up the hold on it; the unpack below takes it again.
    EXPECT_EQ(brush_variant().current_packed_variant, nullptr);
    ASSERT_TRUE(unpack_variant(again));
    EXPECT_EQ(std::memcmp(&current_pen(), &pen, sizeof pen), 0);
    EXPECT_EQ(current_masks(), masks);
    EXPECT_FALSE(brush_needs_rebuild());
}

TEST_F(brush_pack, DamagedDabAreaIsTakenAsNoDabs) {
    build_round(6 * kOne);
    Handle good = PenPack(nullptr);
    ASSERT_NE(good, nullptr);
    const Size size = GetHandleSize(good);
    const uint32_t set = at<uint32_t>(good, kStoredVariantSize);
    struct damage { const char* what; size_t pos; uint32_t value; };
    // Each case spoils one place in a copy of a good block. The value size is the first offset
    // outside the block.
    const damage cases[] = {
        {"table entry past the end", kStoredVariantSize, uint32_t(size)},
        {"phase count 9", set + 22, 9},
        {"mask slot past the end", set + 24, 0xFFFFFFF0u},
        {"dab count past the table", 56, 3000},
        {"mask rows past its bytes", at<uint32_t>(good, set + 280), 0x7FFF7FFF},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = NewHandle(size);
        std::memcpy(*h, *good, size_t(size));
        // The dab count is 16 bits wide; a 4-byte write would also change the field at 58.
        if (c.pos == 56) {
            const int16_t n = int16_t(c.value);
            std::memcpy(*h + c.pos, &n, 2);
        } else {
            std::memcpy(*h + c.pos, &c.value, 4);
        }
        reset_dab_sets();
        // Damage in the dab area does not fail the unpack: it succeeds with no dabs and leaves the
        // brush asking for a rebuild.
        ASSERT_TRUE(unpack_variant(h));
        EXPECT_EQ(current_pen().dab_count, 0);
        EXPECT_EQ(dab_sets().dab_set, nullptr);
        EXPECT_EQ(brush_variant().current_packed_variant, nullptr);
        EXPECT_TRUE(brush_needs_rebuild());
    }
    DisposeHandle(good);
}

TEST_F(brush_pack, UnpackClampsCodesAndTakesTheVariabilityCopy) {
    Handle h = PenPack(nullptr);
    ASSERT_NE(h, nullptr);
    const uint16_t nine = 9, zero = 0, ten = 10;
    std::memcpy(*h + 114 + offsetof(method_block, expression_angle), &nine, 2);
    std::memcpy(*h + 114 + offsetof(method_block, expression_color), &zero, 2);
    std::memcpy(*h + 114 + offsetof(method_block, rank_2), &nine, 2);
    std::memcpy(*h + 114 + offsetof(method_block, rank_3), &ten, 2);
    const Fixed hue = 0x1234;
    std::memcpy(*h + kStoredVariability, &hue, 4);
    ASSERT_TRUE(unpack_variant(h));
    EXPECT_EQ(current_method().expression_angle, 1);
    EXPECT_EQ(current_method().expression_color, 1);
    // Rank codes reach 9, so 9 stays and 10 falls back to 1, while an expression code of 9 or 0
    // becomes 1.
    EXPECT_EQ(current_method().rank_2, 9);
    EXPECT_EQ(current_method().rank_3, 1);
    // The separate variability copy wins over the hue in the method block, which was left as
    // packed.
    EXPECT_EQ(Fixed(current_method().hue_variability), hue);
    EXPECT_EQ(Fixed(current_pen().thickness), kOne / 4);
}

}  // namespace
