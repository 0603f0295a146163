// Documents drawn reduced from their tiles, as session thumbnails are.
#include <gtest/gtest.h>

#include <vector>

#include "document/commands/reduced_document.h"
#include "document_files_fixture.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/tiles/density_row.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/draw/devices.h"

namespace {

class reduced_document : public document_files_fixture {
protected:
    // A picture whose pixel tells its place: x in bits 12 to 23, y in 0 to 11.
    static picture* placed_picture(int16_t height, int16_t width) {
        picture* p = new_picture(height, width);
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = 0xFF000000u | uint32_t(x) << 12 | uint32_t(y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        return p;
    }
    // Draws into a 64 x 64 block of a marker colour; the block.
    static std::vector<uint32_t> draw(picture* p, Rect dest, Fixed scale) {
        std::vector<uint32_t> block(64 * 64, marker);
        PixMapHandle map = NewPixMap();
        (*map)->baseAddr = reinterpret_cast<Ptr>(block.data());
        (*map)->rowBytes = int16_t(uint16_t(64 * 4) | kPixMapFlag);
        (*map)->bounds = Rect{0, 0, 64, 64};
        EXPECT_FALSE(draw_reduced_document(p, dest, 0, *map, scale));
        DisposePixMap(map);
        return block;
    }
    static constexpr uint32_t marker = 0x12345678;
};

TEST_F(reduced_document, TheFactorIsTheSmallestWhoseReciprocalIsNotAboveTheScale) {
    const struct {
        Fixed scale;
        int16_t factor;
    } cases[] = {{65536, 1}, {200000, 1}, {65535, 2}, {32768, 2}, {FixRatio(64, 1200), 20}, {4369, 15}, {4368, 20},
                 {1093, 60}, {1000, 60}};
    for (const auto& c : cases) EXPECT_EQ(reduction_factor(c.scale), c.factor) << c.scale;
}

TEST_F(reduced_document, AWideDocumentIsSubsampledAndCentred) {
    picture* p = placed_picture(600, 1200);
    // A plain opaque floater over the right part shows instead of the canvas there.
    picture* f = new_picture(200, 200);
    std::vector<uint32_t> green(200, 0xFF00FF00u);
    for (int16_t y = 0; y < 200; ++y) write_tile_row(&f->canvas, y, 0, 200, green.data());
    f->node.bounds = Rect{100, 900, 300, 1100};
    f->node.visible = 1;
    f->opacity = 0xFFFF;
    list_insert(p->node.children.prev, &f->node.links);
    std::vector<uint32_t> b = draw(p, Rect{0, 0, 64, 64}, FixRatio(64, 1200));
    // 60 x 30 at left 2, top 17; every 20th pixel of every 20th row.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t got = b[size_t(y * 64 + x)];
            const int iy = y - 17, ix = x - 2;
            if (iy < 0 || iy >= 30 || ix < 0 || ix >= 60) {
                ASSERT_EQ(got, marker) << x << "," << y;
                continue;
            }
            const int px = ix * 20, py = iy * 20;
            const bool floater = px >= 900 && px < 1100 && py >= 100 && py < 300;
            ASSERT_EQ(got & 0xFFFFFF, floater ? 0x00FF00u : (uint32_t(px) << 12 | uint32_t(py)) & 0xFFFFFF)
                << x << "," << y;
        }
    }
    free_picture_record(p);

    // Full size from a corner that is not 0, 0: it starts there and is clipped to the block.
    p = placed_picture(10, 70);
    b = draw(p, Rect{5, 4, 64, 64}, 65536);
    EXPECT_EQ(b[size_t(5 * 64 + 4)] & 0xFFFFFF, 0u);
    EXPECT_EQ(b[size_t(14 * 64 + 63)] & 0xFFFFFF, uint32_t(59) << 12 | 9);
    EXPECT_EQ(b[size_t(4 * 64 + 4)], marker);
    EXPECT_EQ(b[size_t(15 * 64 + 4)], marker);
    free_picture_record(p);
}

TEST_F(reduced_document, WetPaintTakesOnlyTheSampledPixels) {
    picture* p = new_picture(100, 100);
    std::vector<uint32_t> grey(100, 0xFF808080u);
    for (int16_t y = 0; y < 100; ++y) write_tile_row(&p->canvas, y, 0, 100, grey.data());
    ASSERT_TRUE(init_tile_map(&p->wet_layer, p, 100, 100, 1));
    p->wet_paint_on = 1;
    p->wet_holds_paint = 1;
    const uint32_t paint = 0xFF2040C0;
    std::vector<uint32_t> row(100, paint);
    write_tile_row(&p->wet_layer, 10, 0, 100, row.data());  // a sampled row at half size
    write_tile_row(&p->wet_layer, 13, 0, 100, row.data());  // one that is skipped
    uint32_t expect = 0xFF808080u;
    composite_density_row(&expect, &paint, 1, 1);
    ASSERT_NE(expect & 0xFFFFFF, 0x808080u);
    reset_blend_noise();
    // 50 x 50 at 7, 7.
    std::vector<uint32_t> b = draw(p, Rect{0, 0, 64, 64}, 32768);
    EXPECT_EQ(b[size_t(12 * 64 + 10)] & 0xFFFFFF, expect & 0xFFFFFF);
    EXPECT_EQ(b[size_t(13 * 64 + 10)] & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(b[size_t(13 * 64 + 6)], marker);
    // The canvas keeps its own pixels.
    uint32_t kept = 0;
    read_tile_row(&p->canvas, 10, 10, 1, &kept);
    EXPECT_EQ(kept, 0xFF808080u);
    dispose_tile_map(&p->wet_layer);
    free_picture_record(p);
}

}  // namespace
