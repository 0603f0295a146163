// Wet-paint spans: the undoable write and the density composite.
#include <numeric>

#include "brush/variant/brush_variant.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/density_row.h"
#include "tiles_fixture.h"

namespace {

using picture_tiles_wet = TilesTest;

TEST_F(picture_tiles_wet, UndoableWritePreparesAndSavesWetTiles) {
    picture* p = make_picture(120, 240);
    ASSERT_TRUE(init_tile_map(&p->wet_layer, p, 240, 120, 1));
    uint32_t first[2] = {0x01000011, 0x02000022};
    ASSERT_TRUE(begin_undo(p, 1, 3));
    newest_undo_record(p)->wet = 1;
    write_tile_row_undoable(&p->wet_layer, 4, 119, 2, first);
    // Both tiles were never painted: prepared (cleared, marked stored) and saved empty.
    for (int32_t c = 0; c < 2; ++c) {
        EXPECT_FALSE(map_entry(&p->wet_layer, c, 0)->offset & tile_no_disk_copy);
        EXPECT_FALSE(map_entry(&newest_undo_record(p)->saved_grid, c, 0)->offset & tile_no_disk_copy);
    }
    EXPECT_EQ(pixel(&p->wet_layer, 119, 4), first[0]);
    EXPECT_EQ(pixel(&p->wet_layer, 118, 4), 0u);
    EXPECT_EQ(pixel(&newest_undo_record(p)->saved_grid, 119, 4), 0u);
    current_picture = p;
    dispose_tile_map(&p->wet_layer);
}

class picture_tiles_density : public TilesTest {
protected:
    int16_t fwd[256];
    uint8_t back[kDensityOutputEntries];
    DensityTablesState saved{};
    Fixed saved_fringe = 0;

    void SetUp() override {
        TilesTest::SetUp();
        saved = density_tables;
        // Density is the channel value; the output clamps at 255.
        for (int i = 0; i < 256; ++i) fwd[i] = int16_t(i);
        for (int i = 0; i < kDensityOutputEntries; ++i) back[i] = uint8_t(i > 255 ? 255 : i);
        density_tables.density_table = fwd;
        density_tables.density_output_table = back;
        saved_fringe = current_method().wet_fringe;
        current_method().wet_fringe = 65535;
    }
    void TearDown() override {
        density_tables = saved;
        current_method().wet_fringe = saved_fringe;
        TilesTest::TearDown();
    }
};

TEST_F(picture_tiles_density, ZeroSourceKeepsTheDestinationAndTheFourthByteStays) {
    // Fourth byte 0x44: group 17 (entries 68..71), weight 256 x (17/17)^1 = 256.
    uint32_t dest[3] = {0xAB102030, 0xCD102030, 0xEF0000F0};
    uint32_t src[3] = {0, 0x44010203, 0x440000F0};
    composite_density_row(dest, src, 3, 1);
    EXPECT_EQ(dest[0], 0xAB102030u);
    EXPECT_EQ(dest[1], 0xCD112233u);  // d + (s x 256) >> 8
    EXPECT_EQ(dest[2], 0xEF0000FFu);  // 0xF0 + 0xF0 clamps in the output table
}

TEST_F(picture_tiles_density, WeightsFollowTheFringePowerAndTheStride) {
    // Fourth byte 0x21: group 9, weight trunc(256 x 9/17) = 135 at power 1.0;
    // at power 2.0: trunc(256 x (9/17)^2) = 71.
    uint32_t dest[4] = {0, 0x11111111, 0, 0x11111111};
    uint32_t src[4] = {0x21000064, 0x55555555, 0x21000064, 0x55555555};
    composite_density_row(dest, src, 2, 2);
    EXPECT_EQ(dest[0], uint32_t((100 * 135) >> 8));
    EXPECT_EQ(dest[2], uint32_t((100 * 135) >> 8));
    EXPECT_EQ(dest[1], 0x11111111u);  // skipped by the stride
    current_method().wet_fringe = 2 << 16;
    uint32_t d = 0;
    composite_density_row(&d, src, 1, 1);
    EXPECT_EQ(d, uint32_t((100 * 71) >> 8));
}

}  // namespace
