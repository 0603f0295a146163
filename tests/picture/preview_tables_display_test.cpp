// The tone-preview tables in the display: the current target layer's rows are shown mapped,
// every other layer and the stored pixels stay as they are.
#include "display_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/colour/preview_tables.h"
#include "support/picture_pixels.h"
#include "picture/display/draw_picture.h"

namespace {

class picture_preview_tables : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        alloc_preview_tables();
        set_preview_identity();
    }
    void TearDown() override {
        reset_preview_tables();
        DisplayTest::TearDown();
    }
    static void invert_tables() {
        for (uint8_t* t : {preview_red_table, preview_green_table, preview_blue_table, preview_mask_table})
            for (int i = 0; i < 256; ++i) t[i] = uint8_t(255 - i);
        preview_identity = 0;
    }
    picture* shown_picture(Port& port) {
        picture* p = make_picture(40, 60);
        for (int16_t y = 0; y < 40; ++y) {
            std::vector<uint32_t> row(60);
            for (int16_t x = 0; x < 60; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, 60, row.data());
        }
        return show(p, port, 0);
    }
    picture* floater_on(picture* p, uint32_t colour) {
        picture* f = make_picture(10, 20);
        std::vector<uint32_t> row(20, colour);
        for (int16_t y = 0; y < 10; ++y) write_tile_row(&f->canvas, y, 0, 20, row.data());
        f->opacity = 65535;
        add_node(p, &f->node, Rect{5, 10, 15, 30});
        return f;
    }
    static std::vector<uint32_t> canvas_of(picture* p) { return test_support::canvas_pixels(p); }
};

TEST_F(picture_preview_tables, OnlyTheCurrentTargetLayerIsShownMapped) {
    Port port(60, 40);
    picture* p = shown_picture(port);
    picture* f = floater_on(p, 0xFF123456);
    draw_picture(p, nullptr, nullptr);
    std::vector<uint32_t> plain = port.pixels;
    for (uint32_t& v : plain) v &= 0xFFFFFF;
    // What a floater in mask view shows with its mask byte inverted and no tables.
    f->mask_view = 1;
    std::vector<uint32_t> inverted_mask(20, 0x00123456);
    for (int16_t y = 0; y < 10; ++y) write_tile_row(&f->canvas, y, 0, 20, inverted_mask.data());
    p->current_cruiser = &f->node;
    draw_picture(p, nullptr, nullptr);
    const uint32_t mask_shown = port.at(10, 5);
    std::vector<uint32_t> colour(20, 0xFF123456);
    for (int16_t y = 0; y < 10; ++y) write_tile_row(&f->canvas, y, 0, 20, colour.data());
    f->mask_view = 0;
    p->current_cruiser = nullptr;
    const std::vector<uint32_t> stored = canvas_of(p), stored_floater = canvas_of(f);

    invert_tables();
    // A current floater: the floater mapped, the picture around it not.
    p->current_cruiser = &f->node;
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.at(10, 5), 0x123456u ^ 0xFFFFFFu);
    EXPECT_EQ(port.at(29, 14), 0x123456u ^ 0xFFFFFFu);
    EXPECT_EQ(port.at(40, 30), plain[30 * 60 + 40]);
    EXPECT_EQ(port.at(9, 5), plain[5 * 60 + 9]);
    // In mask view the floater goes through the mask table only.
    f->mask_view = 1;
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.at(10, 5), mask_shown);
    f->mask_view = 0;
    // No current node: the picture is the target and shows mapped.
    p->current_cruiser = nullptr;
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.at(40, 30), plain[30 * 60 + 40] ^ 0xFFFFFFu);
    // Back to the identity: the window's pixels are those drawn before.
    set_preview_identity();
    draw_picture(p, nullptr, nullptr);
    for (int16_t v = 0; v < 40; ++v)
        for (int16_t h = 0; h < 60; ++h) ASSERT_EQ(port.at(h, v), plain[size_t(v) * 60 + size_t(h)]) << h << "," << v;
    EXPECT_EQ(canvas_of(p), stored);
    EXPECT_EQ(canvas_of(f), stored_floater);
}

TEST_F(picture_preview_tables, TheRowMappersTouchOnlyTheirBytes) {
    invert_tables();
    uint32_t row[3] = {0x12345678, 0xFF000000, 0x00FFFFFF}, out[3];
    std::copy(row, row + 3, out);
    preview_map_row_rgb(row, out, 3);
    EXPECT_EQ(out[0], 0x12CBA987u);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], 0x00000000u);
    std::copy(row, row + 3, out);
    preview_map_row_mask(row, out, 3);
    EXPECT_EQ(out[0], 0xED345678u);
    EXPECT_EQ(out[1], 0x00000000u);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);
}

}  // namespace
