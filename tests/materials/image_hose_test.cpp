// The image hose: the nozzle description, the choice of item for a dab, the grid of a group,
// and laying items into a picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brush/stroke/dab_laying.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "materials/image_hose.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "ui/alerts.h"

namespace {

constexpr Fixed kOne = 0x10000;

void set_note(picture* p, const std::string& text) {
    allocate_note_text(&p->node);
    p->node.note[0] = uint8_t(text.size());
    std::memcpy(p->node.note + 1, text.data(), text.size());
}

class materials_image_hose : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_tile_manager());
        alerts_reset();
        alert_log_clear();
        reset_image_hose();
        current_method().expression_concentration = 1;
        current_method().expression_penetration = 1;
    }
    void TearDown() override {
        reset_image_hose();
        for (picture* p : made) dispose_cruiser(&p->node);
        shutdown_tile_manager();
    }
    picture* make(int16_t h, int16_t w, uint32_t fill = 0x00FFFFFF) {
        picture* p = new_picture(h, w);
        EXPECT_NE(p, nullptr);
        std::vector<uint32_t> row(size_t(w), fill);
        for (int16_t y = 0; y < h; ++y) write_tile_row(&p->canvas, y, 0, w, row.data());
        made.push_back(p);
        return p;
    }
    // A nozzle of 2 x 2 items of 4 x 6 (height x width), item k filled with colour k + 1 and
    // fully covering, made current.
    picture* nozzle() {
        picture* n = new_picture(8, 12);
        for (int16_t y = 0; y < 8; ++y)
            for (int16_t x = 0; x < 12; ++x) {
                const uint32_t k = uint32_t((y / 4) * 2 + x / 6);
                uint32_t px = 0x00101010u * (k + 1) + uint32_t(y * 12 + x);
                write_tile_row(&n->canvas, y, x, 1, &px);
            }
        set_note(n, "image hose 4 items (height 4, width 6)");
        EXPECT_TRUE(make_nozzle_current(n));
        return n;
    }
    static uint32_t at(picture* p, int16_t x, int16_t y) {
        uint32_t px;
        read_tile_row(&p->canvas, y, x, 1, &px);
        return px;
    }
    static uint32_t nozzle_at(int16_t x, int16_t y) {
        return at(current_nozzle(), x, y);
    }
    std::vector<picture*> made;
};

TEST_F(materials_image_hose, DescriptionsParseAndAreChecked) {
    picture* n = make(150, 160);
    struct { const char* note; bool ok; int16_t dims, columns, rows; } cases[] = {
        {"image hose 12 items (height 50, width 40)", true, 1, 4, 3},
        {"IMAGE Hose 12 ITEMS (Height 50, WIDTH 40)  ", true, 1, 4, 3},
        {"image hose 3 by 4 items (height 50, width 40)", true, 2, 4, 3},
        {"image hose 2 by 3 by 2 items (height 50, width 40)", true, 3, 4, 3},
        {"image hose 13 items (height 50, width 40)", false, 0, 0, 0},
        {"image hose 12 items (height 50, width 40) more", false, 0, 0, 0},
        {"image hose 12 items (height 50 width 40)", false, 0, 0, 0},
        {"image hose 1 items (height 0, width 40)", false, 0, 0, 0},      // would divide by 0
        {"image hose 0 items (height 50, width 40)", false, 0, 0, 0},
        {"image hose -2 by -3 items (height 50, width 40)", false, 0, 0, 0},
        {"image hose 1001 items (height 1, width 1)", false, 0, 0, 0},
        {"image hose 65537 items (height 50, width 40)", false, 0, 0, 0},  // 1 modulo 65536
        {"image hose 1000 by 1000 by 1000 items (height 1, width 1)", false, 0, 0, 0},
        {"image hose 1 items (height 151, width 40)", false, 0, 0, 0},    // no row
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        set_note(n, c.note);
        nozzle_description d;
        EXPECT_EQ(parse_nozzle_description(n->node.note, n, &d), c.ok) << c.note;
        if (!c.ok) continue;
        EXPECT_EQ(d.dimensions, c.dims) << c.note;
        EXPECT_EQ(d.columns, c.columns) << c.note;
        EXPECT_EQ(d.rows, c.rows) << c.note;
        EXPECT_EQ(d.item_height, 50);
        EXPECT_EQ(d.item_width, 40);
        unsigned char again[256];
        format_nozzle_description(d, again);
        nozzle_description e;
        ASSERT_TRUE(parse_nozzle_description(again, n, &e)) << c.note;
        EXPECT_EQ(std::memcmp(e.counts, d.counts, sizeof d.counts), 0);
    }
    EXPECT_FALSE(parse_nozzle_description(nullptr, n, nullptr));
}

TEST_F(materials_image_hose, ItemsAreChosenInSequenceOrBySelector) {
    picture* n = make(100, 100);
    set_note(n, "image hose 5 by 7 items (height 10, width 10)");
    ASSERT_TRUE(make_nozzle_current(n));
    made.pop_back();  // the hose owns it now
    std::vector<int32_t> got;
    for (int i = 0; i < 6; ++i) {
        const int32_t s[3] = {kSequenceMarker, 0, 0};
        got.push_back(choose_hose_item(s, true));
    }
    EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3, 4, 0, 1}));
    const int32_t last[3] = {0, 0xFFFF, 0}, first[3] = {0, 0, 0};
    EXPECT_EQ(choose_hose_item(last, true), 6 * 5);  // second index 6 of 7, times count 1
    EXPECT_EQ(choose_hose_item(first, true), 0);
    const int32_t held[3] = {kSequenceMarker, 0, 0};
    EXPECT_EQ(choose_hose_item(held, false), 1);  // no advance: the counter stays
}

TEST_F(materials_image_hose, GroupsLieOnTheirGrids) {
    const int32_t want[13][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 2}, {2, 3}, {2, 3},
                                 {2, 4}, {2, 4}, {3, 3}, {2, 5}, {3, 4}, {3, 4}};
    for (int32_t m = 1; m <= 12; ++m) {
        int32_t rows = 0, columns = 0;
        nozzle_grid_for(m, &rows, &columns);
        EXPECT_EQ(rows, want[m][0]) << m;
        EXPECT_EQ(columns, want[m][1]) << m;
    }
}

TEST_F(materials_image_hose, AnOpaqueItemLandsInItsExactColours) {
    nozzle();
    picture* t = make(30, 40);
    set_hose_dab_values(0xFFFF, 0xFFFF);
    Rect r{};
    const int32_t pick[3] = {0xC000, 0, 0};  // item 3: row 1, column 1
    ASSERT_TRUE(draw_hose_item(t, 20 * kOne, 10 * kOne, pick[0], 0, 0, &r, true));
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.left, 17);
    EXPECT_EQ(r.bottom, 12);
    EXPECT_EQ(r.right, 23);
    for (int16_t y = 0; y < 4; ++y)
        for (int16_t x = 0; x < 6; ++x) ASSERT_EQ(at(t, int16_t(17 + x), int16_t(8 + y)), nozzle_at(int16_t(6 + x), int16_t(4 + y)));
    EXPECT_EQ(at(t, 16, 8), 0x00FFFFFFu);
    EXPECT_EQ(at(t, 23, 11), 0x00FFFFFFu);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(materials_image_hose, GridSnapClippingAndTheMaskUnion) {
    nozzle();
    picture* t = make(30, 40, 0xFF00FF00);  // empty mask everywhere
    set_hose_dab_values(0xFFFF, 0xFFFF);
    image_hose().use_brush_grid = 1;
    Rect r{};
    for (int x = 0; x < 6; ++x) {
        ASSERT_TRUE(draw_hose_item(t, x * kOne, 5 * kOne, 0, 0, 0, &r, true));
        EXPECT_EQ(r.left, 0) << x;
        EXPECT_EQ(r.top, 4) << x;
    }
    image_hose().use_brush_grid = 0;
    // Near the top-left corner only the lower-right part lands, and the rectangle says so.
    ASSERT_TRUE(draw_hose_item(t, 1 * kOne, 0, 0, 0, 0, &r, true));
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(at(t, 0, 0) & 0xFFFFFF, nozzle_at(2, 2) & 0xFFFFFF);
    EXPECT_FALSE(draw_hose_item(t, -10 * kOne, -10 * kOne, 0, 0, 0, &r, true));  // wholly outside

    // add_to_mask keeps the union: the item's full coverage (mask 0) where it lands.
    EXPECT_EQ(at(t, 30, 20) >> 24, 0xFFu);
    ASSERT_TRUE(draw_hose_item(t, 30 * kOne, 20 * kOne, 0, 0, 0, &r, true));
    EXPECT_EQ(at(t, 30, 20) >> 24, 0xFFu);  // the option off: the mask stays
    image_hose().add_to_mask = 1;
    ASSERT_TRUE(draw_hose_item(t, 30 * kOne, 20 * kOne, 0, 0, 0, &r, true));
    EXPECT_EQ(at(t, 30, 20) >> 24, 0u);
    EXPECT_EQ(at(t, 36, 20) >> 24, 0xFFu);  // beyond the item

    // An item past the nozzle's cells is refused with alert 388.
    image_hose().description.counts[0] = 5;
    EXPECT_FALSE(draw_hose_item(t, 10 * kOne, 10 * kOne, 0xFFFF, 0, 0, &r, true));
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 388);
}

TEST_F(materials_image_hose, IntoTheMaskTheItemLaysItsLuminance) {
    nozzle();
    picture* t = make(20, 20, 0x80336699);
    t->mask_view = 1;
    Rect r{};
    // Full concentration and penetration: an opaque item's luminance replaces the mask byte.
    set_hose_dab_values(0xFFFF, 0xFFFF);
    ASSERT_TRUE(draw_hose_item(t, 10 * kOne, 10 * kOne, 0, 0, 0, &r, true));
    const uint32_t item = nozzle_at(0, 0);
    const uint32_t lum = (30 * ((item >> 16) & 0xFF) + 59 * ((item >> 8) & 0xFF) + 11 * (item & 0xFF) + 50) / 100;
    EXPECT_EQ(at(t, r.left, r.top), (lum << 24) | 0x336699u);  // the colour bytes stay
    // Half concentration: the mask byte moves half way, m + ((L - m) x w15 + 0x4000) >> 15.
    current_method().expression_concentration = 4;
    set_hose_dab_values(0x8000, 0xFFFF);
    const int32_t m = 0x80;
    ASSERT_TRUE(draw_hose_item(t, 3 * kOne, 3 * kOne, 0, 0, 0, &r, true));
    const int32_t w15 = (((255 * 0x8000) >> 16) * 257 >> 1) & 0x7FFF;
    const uint32_t l0 = (30 * ((nozzle_at(0, 0) >> 16) & 0xFF) + 59 * ((nozzle_at(0, 0) >> 8) & 0xFF) +
                         11 * (nozzle_at(0, 0) & 0xFF) + 50) / 100;
    EXPECT_EQ(at(t, r.left, r.top) >> 24, uint32_t(m + (((int32_t(l0) - m) * w15 + 0x4000) >> 15)));
}

TEST_F(materials_image_hose, NozzleDirectionTakesAWholeTurn) {
    const stroke_point p{};
    // 1 - theta / 2pi with the 1 one raw unit, brought into 0 .. 1.0 by whole turns.
    struct { Fixed ux, uy, want; } cases[] = {
        {kOne, 0, 1},                   // along +x: theta 0
        {-kOne, 0, kOne / 2 + 1},       // along -x: theta pi
        {0, kOne, 3 * kOne / 4 + 1},    // along +y: theta pi / 2
    };
    for (const auto& c : cases) EXPECT_NEAR(expression_value_nozzle(3, 0, c.ux, c.uy, p), c.want, 2) << c.ux << " " << c.uy;
    // The angle form takes half a turn for the same direction.
    EXPECT_NEAR(expression_value_angle(3, 0, 0, kOne, p), kOne / 2, 2);
}

}  // namespace
