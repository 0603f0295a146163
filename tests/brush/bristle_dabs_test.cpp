#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "brush/dabs/bristle_dabs.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "support/temp_dir.h"

namespace {

constexpr Fixed kOne = 0x10000;

struct hair_spec {
    uint32_t x, y, size;
};

// A layout resource 'PST2' "Mark25" of these hairs in a fresh current file; `count` as stored.
class bristle_dabs_test : public ::testing::Test {
protected:
    test_support::TempDir dir;
    int16_t file = -1;
    void SetUp() override {
        ResetResourceManager();
        reset_dab_sets();
        reset_brush_variant();
        dab_masks() = dab_mask_state{};
        alert_log_clear();
        const std::string path = dir.file("Layout");
        ASSERT_EQ(CreateResFileAtPath(path), noErr);
        file = OpenResFileAtPath(path, fsRdWrPerm);
        ASSERT_GT(file, 0);
        UseResFile(file);
    }
    void TearDown() override {
        release_bristle_layout();
        release_bristle_layout_fixed();
        reset_dab_sets();
        bristle_dabs().fpu_present = 1;
        ResetResourceManager();
    }
    void add_layout(const std::vector<hair_spec>& hairs, int16_t count) {
        Handle h = NewHandle(Size(2 + 12 * hairs.size()));
        std::memcpy(*h, &count, 2);
        for (size_t k = 0; k < hairs.size(); ++k) std::memcpy(*h + 2 + 12 * k, &hairs[k], 12);
        Str255 name;
        c_to_pstring("Mark25", name);
        AddResource(h, 0x50535432, 1, name);
        ASSERT_EQ(ResError(), noErr);
    }
    // 16 pixels to the tile, thickness 0.5, no clumping: a centred hair of size 1/16 has
    // radius 0.5 x 0.25 of the tile, 2 pixels.
    static pen_block hair_pen(Fixed thickness = kOne / 2) {
        pen_block pen{};
        pen.pen_flags = pen_bristle_dab;
        pen.hair_scale = 16 * kOne;
        pen.thickness = thickness;
        pen.brush_tip = 1;
        return pen;
    }
};

constexpr uint32_t kCentre = 0x80000000u;
constexpr uint32_t kSixteenth = 0x10000000u;  // sqrt = 0.25

struct grid {
    dab_mask_header h;
    std::vector<uint8_t> bytes;
    int at(int dy, int dx) const {
        const int r = h.centre_row + dy, c = h.centre_column + dx;
        if (r < 0 || c < 0 || r >= h.rows || c >= h.columns) return -1;
        return bytes[size_t(r) * h.columns + c];
    }
};

grid decode(Handle mask) {
    grid g;
    g.h = dab_mask_header_of(*mask);
    g.bytes.assign(size_t(g.h.rows) * g.h.columns, 0);
    for (int r = 0; r < g.h.rows; ++r) {
        dab_mask_row row = dab_mask_row_of(*mask, r);
        uint32_t at = row.offset;
        for (int k = 0; k < row.runs; ++k) {
            dab_run run = dab_run_at(*mask, at);
            std::memcpy(&g.bytes[size_t(r) * g.h.columns + run.first_column], run.coverage, size_t(run.length));
            at += uint32_t(run.record_bytes);
        }
    }
    return g;
}

TEST_F(bristle_dabs_test, one_hair_masks_match_the_hand_values_in_both_forms) {
    add_layout({{kCentre, kCentre, kSixteenth}}, 1);
    ASSERT_TRUE(load_bristle_layout());
    ASSERT_TRUE(load_bristle_layout_fixed());
    const pen_block pen = hair_pen();
    // Radius 2 pixels with a one-pixel soft rim: 1 - d/2 times 2, at most 1.
    struct {
        int dy, dx, want;
    } cases[] = {{0, 0, 255}, {0, 1, 255}, {-1, 0, 255}, {1, 1, 149}, {-1, 1, 149}, {0, 2, 0}, {2, 0, 0}, {0, -5, 0}};
    for (bool fixed_form : {false, true}) {
        Handle m = fixed_form ? build_bristle_mask_fixed(4 * kOne, 0, 0, pen, kOne) : build_bristle_mask(4 * kOne, 0, 0, pen, kOne);
        ASSERT_NE(m, nullptr);
        grid g = decode(m);
        EXPECT_EQ(g.h.rows, 10);
        EXPECT_EQ(g.h.columns, 10);
        EXPECT_EQ(g.h.brush_tip, 6);
        EXPECT_EQ(g.h.covered, 9u);
        for (const auto& c : cases) EXPECT_NEAR(g.at(c.dy, c.dx), c.want, fixed_form ? 1 : 0) << c.dy << "," << c.dx;
        DisposeHandle(m);
    }
}

TEST_F(bristle_dabs_test, two_hairs_combine_by_maximum_in_the_form_fpu_present_chooses) {
    // Four hairs make the tile 16 pixels; two lie beyond the dab, two of radius 2 pixels sit
    // 2 pixels apart, and where both cover a pixel it keeps the larger value.
    add_layout({{kCentre, kCentre, kSixteenth}, {0xA0000000u, kCentre, kSixteenth}, {0, 0, kSixteenth},
                {0, kCentre, kSixteenth}},
               4);
    pen_block pen = hair_pen();
    pen.hair_scale = 8 * kOne;
    struct {
        int dy, dx, want;
    } cases[] = {{0, 0, 255}, {0, 1, 255}, {0, 2, 255}, {0, 3, 255}, {1, 1, 149}, {-1, 1, 149},
                 {1, 2, 255}, {1, 3, 149}, {1, 0, 255}, {0, -2, 0},   {0, 4, 0},   {2, 1, 0}};
    for (uint8_t fpu : {1, 0}) {
        SCOPED_TRACE(int(fpu));
        bristle_dabs().fpu_present = fpu;
        ASSERT_TRUE(load_bristle_layout_chosen());
        EXPECT_EQ(bristle_layout_count(fpu == 0), 4);
        EXPECT_EQ(bristle_layout_count(fpu != 0), 0);  // the other form's copy stays unloaded
        Handle m = build_bristle_mask_chosen(4 * kOne, 0, 0, pen, kOne);
        ASSERT_NE(m, nullptr);
        grid g = decode(m);
        EXPECT_EQ(g.h.covered, 15u);
        for (const auto& c : cases) EXPECT_NEAR(g.at(c.dy, c.dx), c.want, fpu ? 0 : 1) << c.dy << "," << c.dx;
        DisposeHandle(m);
        release_bristle_layout_chosen();
        EXPECT_EQ(bristle_layout_count(fpu == 0), 0);
    }
}

TEST_F(bristle_dabs_test, thin_hairs_and_hairs_on_the_dab_circle) {
    // Four hairs make the tile 8 x sqrt(4) = 16 pixels. A hair on the dab circle (a quarter
    // tile from the centre, the radius 4/16) is not drawn, nor are those beyond it; one a
    // tenth as thick as the pen's 0.5 is one pixel of intensity 0.4, its radius in pixels.
    add_layout({{0xC0000000u, kCentre, kSixteenth}, {kCentre, kCentre, kSixteenth}, {0, 0, kSixteenth},
                {kCentre, 0, kSixteenth}},
               4);
    ASSERT_TRUE(load_bristle_layout());
    pen_block pen = hair_pen(kOne / 10 + 1);
    pen.hair_scale = 8 * kOne;
    Handle m = build_bristle_mask(4 * kOne, 0, 0, pen, kOne);
    ASSERT_NE(m, nullptr);
    grid g = decode(m);
    EXPECT_EQ(g.h.covered, 1u);
    EXPECT_EQ(g.at(0, 0), 102);
    DisposeHandle(m);
}

TEST_F(bristle_dabs_test, hairs_wrap_round_the_tile_and_masks_repeat) {
    // A hair near the tile's left edge also shows one tile to the right in a dab that spans
    // more than a tile; the phase is negated in the header.
    add_layout({{uint32_t(0.02 * 4294967296.0), kCentre, kSixteenth}}, 1);
    ASSERT_TRUE(load_bristle_layout());
    Handle m = build_bristle_mask(12 * kOne, kOne / 4, kOne / 2, hair_pen(), kOne);
    ASSERT_NE(m, nullptr);
    grid g = decode(m);
    EXPECT_EQ(g.h.h_phase, -kOne / 4);
    EXPECT_EQ(g.h.v_phase, -kOne / 2);
    // Layout x 0.02 lies (0.02 - 0.5) x 16 - 0.25 = -7.93 pixels from the centre, its repeat 16
    // further; the vertical phase puts the hair half a pixel up.
    EXPECT_GT(g.at(0, -8), 0);
    EXPECT_GT(g.at(0, 8), 0);
    EXPECT_EQ(g.at(0, 0), 0);
    // The same size and phase twice: the same mask.
    Handle again = build_bristle_mask(12 * kOne, kOne / 4, kOne / 2, hair_pen(), kOne);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(GetHandleSize(again), GetHandleSize(m));
    EXPECT_EQ(std::memcmp(*again, *m, size_t(GetHandleSize(m))), 0);
    DisposeHandle(again);
    DisposeHandle(m);
}

TEST_F(bristle_dabs_test, a_dab_wider_than_the_tile_keeps_its_hairs_inside_its_circle) {
    // Radius 10 of a 16-pixel tile: the hair at (0.1, 0.15) is 0.53 tile from the centre, its
    // repeat one tile right 0.70, beyond the radius 0.625 though inside the mask's box.
    add_layout({{uint32_t(0.1 * 4294967296.0), uint32_t(0.15 * 4294967296.0), kSixteenth}}, 1);
    ASSERT_TRUE(load_bristle_layout());
    Handle m = build_bristle_mask(10 * kOne, 0, 0, hair_pen(), kOne);
    ASSERT_NE(m, nullptr);
    grid g = decode(m);
    int covered = 0;
    for (int r = 0; r < g.h.rows; ++r)
        for (int c = 0; c < g.h.columns; ++c) {
            if (!g.bytes[size_t(r) * g.h.columns + c]) continue;
            ++covered;
            EXPECT_LT(std::hypot(r - g.h.centre_row, c - g.h.centre_column), 10.0) << r << "," << c;
        }
    EXPECT_GT(covered, 0);
    DisposeHandle(m);
}

TEST_F(bristle_dabs_test, layout_counts_are_checked) {
    // A count beyond the data is cut to it; a count of 0 is no layout.
    add_layout({{kCentre, kCentre, kSixteenth}, {0x40000000u, kCentre, kSixteenth}}, 7);
    EXPECT_TRUE(load_bristle_layout());
    EXPECT_EQ(bristle_layout_count(false), 2);
    release_bristle_layout();
    Str255 name;
    c_to_pstring("Mark25", name);
    Handle h = Get1NamedResource(0x50535432, name);
    ASSERT_NE(h, nullptr);
    RemoveResource(h);
    DisposeHandle(h);
    add_layout({{kCentre, kCentre, kSixteenth}}, 0);
    EXPECT_FALSE(load_bristle_layout());
    EXPECT_FALSE(load_bristle_layout_fixed());
    EXPECT_EQ(bristle_layout_count(true), 0);
}

TEST_F(bristle_dabs_test, without_a_layout_a_bristle_brush_builds_empty_masks) {
    pen_block& pen = current_pen();
    pen = hair_pen();
    pen.min_size = pen.max_size = 6 * kOne;
    pen.thinness = kOne;
    pen.percent_of_size = 66191;
    build_brush_dabs(pen);
    ASSERT_NE(dab_sets().dab_set, nullptr);
    EXPECT_TRUE(alert_log().empty());
    const dab_phase_set* set = dab_sets().dab_set[0];
    for (int k = 0; k < set->phases * set->phases; ++k) EXPECT_EQ(dab_mask_header_of(*set->masks[k]).covered, 0u);
}

TEST_F(bristle_dabs_test, previews_draw_grey_levels) {
    add_layout({{kCentre, kCentre, kSixteenth}}, 1);
    ASSERT_TRUE(load_bristle_layout());
    std::vector<uint32_t> area(20 * 20, 0xFFFFFFFFu);
    EXPECT_EQ(draw_bristle_preview(4 * kOne, hair_pen(), area.data(), 20, 20, 80), 0);
    EXPECT_EQ(area[10 * 20 + 10], 0u);                       // full coverage: black, all four bytes
    EXPECT_EQ(area[11 * 20 + 11], (255u - 149u) * 0x01010101u);
    EXPECT_EQ(area[10 * 20 + 13], 0xFFFFFFFFu);               // beyond the hair: 255 - 0
    // The fixed-point form draws the same dab within one level.
    ASSERT_TRUE(load_bristle_layout_fixed());
    std::vector<uint32_t> fixed_area(20 * 20, 0xFFFFFFFFu);
    EXPECT_EQ(draw_bristle_preview_fixed(4 * kOne, hair_pen(), fixed_area.data(), 20, 20, 80), 0);
    for (size_t k = 0; k < area.size(); ++k) {
        EXPECT_NEAR(int(fixed_area[k] & 0xFF), int(area[k] & 0xFF), 1) << k;
        EXPECT_EQ(fixed_area[k], (fixed_area[k] & 0xFF) * 0x01010101u) << k;
    }

    // The size range of a round brush at zoom 1: h is half a pixel.
    pen_block pen{};
    pen.inverse_shape_matrix[0] = pen.inverse_shape_matrix[3] = kOne;
    pen.min_size = pen.max_size = 4 * kOne;
    std::vector<uint32_t> range(21 * 21, 0xFFFFFFu);
    draw_size_range_preview(pen, range.data(), 21, 21, 84, kOne);
    auto along = [&range](int x) { return range[10 * 21 + 10 + x]; };
    EXPECT_EQ(along(0), 0u);
    EXPECT_EQ(along(3), 0u);          // within Rmax - h
    EXPECT_EQ(along(4), 0x808080u);   // on the edge: half way, 127.5 rounded away
    EXPECT_EQ(along(5), 0xFFFFFFu);   // beyond Rmax + h
    pen.min_size = 2 * kOne;
    pen.max_size = 6 * kOne;
    std::fill(range.begin(), range.end(), 0xFFFFFFu);
    draw_size_range_preview(pen, range.data(), 21, 21, 84, kOne);
    EXPECT_EQ(along(1), 0u);          // within Rmin - h
    EXPECT_EQ(along(3), 0x808080u);   // between Rmin + h and Rmax - h
    EXPECT_EQ(along(5), 0x808080u);
    EXPECT_EQ(along(7), 0xFFFFFFu);
}

}  // namespace
