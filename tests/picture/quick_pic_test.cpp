// Quick pics: constructors, the shared quick pic, the rectangle operations and their checks,
// tiling, snapshots and resizing.
#include "picture/pixelops/quick_pic.h"

#include <cstring>

#include "brush/kernels/paper_grain.h"
#include "tiles_fixture.h"

namespace {

// Checks the quick pic operations against pixels worked out by hand or by formula, on small blocks
// whose starting contents come from a known pattern. Tests build their blocks through the fixture,
// run one operation, then compare the copied pixels and the alert log. The fixture owns the
// handles listed in made, so a test that gets a handle from another constructor must add it there.
// The shared quick pic stays out of that list, because teardown ends and resets it separately.
class quick_pics : public TilesTest {
protected:
    std::vector<Handle> made;
    // Pixel i belongs to column i % columns and row i / columns, so the block is stored row by row
    // without padding. Different salts give source and destination different contents, so a stray
    // copy shows up.
    Handle pic(int16_t rows, int16_t columns, uint32_t salt = 0) {
        Handle q = new_quick_pic(rows, columns);
        EXPECT_NE(q, nullptr);
        for (int32_t i = 0; i < int32_t(rows) * columns; ++i) quick_pic_pixels(q)[i] = pattern(i % columns, i / columns, salt);
        made.push_back(q);
        return q;
    }
    // Returns a copy, so a snapshot taken before an operation stays unchanged for comparison
    // afterwards.
    std::vector<uint32_t> pixels(Handle q) {
        return {quick_pic_pixels(q), quick_pic_pixels(q) + quick_pic_rows(q) * quick_pic_columns(q)};
    }
    // The handles go first and the base fixture last. Ending the loan here also covers a test that
    // finishes with the shared quick pic still lent.
    void TearDown() override {
        for (Handle q : made) DisposeHandle(q);
        end_shared_quick_pic();
        reset_shared_quick_pic();
        TilesTest::TearDown();
    }
};

TEST_F(quick_pics, ConstructorsSetTheBoundsAndTheBlockSize) {
    Handle q = pic(3, 5);
    Rect r;
    quick_pic_bounds(q, &r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 3);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(GetHandleSize(q), 3 * 5 * 4 + 8);
    Handle g = new_quick_pic8(3, 5);
    ASSERT_NE(g, nullptr);
    made.push_back(g);
    EXPECT_EQ(GetHandleSize(g), 3 * 5 + 8);
    // The 8-bit constructor must hand back cleared values.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(quick_pic8_values(g)[i], 0);
    EXPECT_EQ(new_quick_pic(-1, 5), nullptr);
    // 32,767 x 32,767 x 4 bytes does not fit 32 bits, nor the budget: refused, not wrapped.
    EXPECT_EQ(new_quick_pic(32767, 32767), nullptr);
}

TEST_F(quick_pics, RectangleChecksComeInOrderAndCopyNothing) {
    // Unequal sizes make the two bounds checks distinct: bottom 13 fails only against the 12-row
    // destination.
    Handle src = pic(10, 10, 1), dst = pic(12, 12, 2);
    std::vector<uint32_t> before = pixels(dst);
    struct {
        Rect source, dest;
        const char* message;
    } cases[] = {
        {{1, 0, 11, 10}, {0, 0, 10, 10}, "Clobber source"},   // bottom 11 in a 10-row source
        {{0, -1, 10, 9}, {0, 0, 10, 10}, "Clobber source"},
        {{0, 0, 10, 10}, {3, 3, 13, 13}, "Clobber dest"},
        {{0, 0, 10, 10}, {0, 0, 10, 11}, "Clobber mismatch"},  // 10 x 10 onto 10 x 11
        {{1, 0, 11, 10}, {0, 0, 10, 11}, "Clobber source"},   // the source is checked first
    };
    for (const auto& c : cases) {
        // The log is cleared for each case so that the size check proves exactly one alert per
        // refused copy.
        alert_log_clear();
        quick_pic_copy_rect(src, &c.source, dst, &c.dest);
        ASSERT_EQ(alert_log().size(), 1u) << c.message;
        EXPECT_EQ(alert_log()[0].text, c.message);
        EXPECT_EQ(pixels(dst), before) << c.message;
    }
    // Both rectangles are 3 rows by 4 columns, and right edge 12 is allowed in a 12-column
    // destination because edges are exclusive. Destination row 1, column 9 lies one down and one
    // across from the corner, so it takes source row 3, column 4. Column 7 is just left of the
    // rectangle and must keep its old value.
    Rect s{2, 3, 5, 7}, d{0, 8, 3, 12};
    quick_pic_copy_rect(src, &s, dst, &d);
    EXPECT_EQ(quick_pic_pixels(dst)[1 * 12 + 9], quick_pic_pixels(src)[3 * 10 + 4]);
    EXPECT_EQ(quick_pic_pixels(dst)[0 * 12 + 7], before[7]);
}

TEST_F(quick_pics, BlendsByTheirWeights) {
    Handle s = pic(1, 4), d = pic(1, 4);
    Rect r{0, 0, 1, 4};
    // Fourth bytes 0, 255, 128 and 0; destination 0x10203040 with mask 0x55.
    const uint32_t src[4] = {0x00FF8000u, 0xFFFFFFFFu, 0x80FF0000u, 0x00000000u};
    // Each operation overwrites d, so both rows are refilled before the next one.
    auto reset = [&] {
        for (int i = 0; i < 4; ++i) {
            quick_pic_pixels(s)[i] = src[i];
            quick_pic_pixels(d)[i] = 0x55102030u;
        }
    };
    reset();
    quick_pic_composite_rect(s, &r, d, &r);
    // t = 128: w = (127 x 257) >> 1 = 16319; red 0x10 + ((255 - 16) x 16319 + 16384) >> 15 = 16 + 119.
    EXPECT_EQ(pixels(d), (std::vector<uint32_t>{0x00FF8000u, 0x55102030u, 0x00871018u, 0x00000000u}));
    reset();
    quick_pic_composite_rect_opacity(s, &r, d, &r, 0x8000);
    // t = 0: w = (255 x 257 >> 1) x 0.5 = 16383; red 16 + (239 x 16383 + 16384) >> 15 = 16 + 119.
    // t = 128: w = 16319 x 0.5 = 8159; red 16 + (239 x 8159 + 16384) >> 15 = 16 + 60.
    EXPECT_EQ(pixels(d)[0], 0x00875018u);
    EXPECT_EQ(pixels(d)[1], 0x55102030u);
    EXPECT_EQ(pixels(d)[2], 0x004C1824u);
    reset();
    quick_pic_blend_rect(s, &r, d, &r, 0xFFFF);  // w 32767: all but the last rounding
    // Red is 16 + ((239 x 32767 + 16384) >> 15) = 16 + 239 = 255: the added half makes up for the
    // weight being one short of 32768.
    EXPECT_EQ(pixels(d)[0], 0x00FF8000u);
    EXPECT_EQ(pixels(d)[3], 0x00000000u);
    // Shade: mask 0 at full opacity gives f = 32767 - 32767 = 0 (black); 255 leaves the pixel.
    Handle m = new_quick_pic8(1, 4);
    made.push_back(m);
    const uint8_t mask[4] = {0, 255, 128, 0};
    std::memcpy(quick_pic8_values(m), mask, 4);
    reset();
    quick_pic_shade_rect(m, &r, d, &r, 0xFFFF);
    // m = 128: f = 32767 - ((16319 x 65535) >> 16) = 16449; red (16 x 16449 + 16384) >> 15 = 8.
    EXPECT_EQ(pixels(d), (std::vector<uint32_t>{0x00000000u, 0x55102030u, 0x00081018u, 0x00000000u}));
}

TEST_F(quick_pics, FillAndTintKeepToTheirRectangle) {
    Handle q = pic(4, 4);
    // The outside rectangle ends at row 5 of a 4-row block, so both operations must refuse it
    // whole rather than clip it.
    Rect inside{1, 1, 3, 3}, outside{0, 0, 5, 4};
    quick_pic_fill_rect(q, &inside, 0x12345678u);
    // Index 5 is row 1, column 1, the first pixel inside the rectangle.
    EXPECT_EQ(quick_pic_pixels(q)[5], 0x12345678u);
    std::vector<uint32_t> before = pixels(q);
    for (auto op : {0, 1}) {
        alert_log_clear();
        if (op == 0) quick_pic_fill_rect(q, &outside, 0);
        else quick_pic_tint_rect(q, &outside, 0xFFFFFF, 0x8000);
        ASSERT_EQ(alert_log().size(), 1u);
        EXPECT_EQ(alert_log()[0].text, "Clobber dest");
        EXPECT_EQ(pixels(q), before);
    }
    // Half way to white, the fourth byte kept: 0x34 + ((0xFF - 0x34) x 0x8000 >> 16) = 0x99.
    quick_pic_tint_rect(q, &inside, 0xFFFFFF, 0x8000);
    EXPECT_EQ(quick_pic_pixels(q)[5], 0x1299AABBu);
}

TEST_F(quick_pics, TilingWrapsFromTheOffsetsNegativeOnesToo) {
    Handle src = pic(2, 3, 7), dst = pic(3, 5);
    // The marker in the fourth byte shows that tiling replaces only the three colour bytes.
    for (int i = 0; i < 15; ++i) quick_pic_pixels(dst)[i] = 0xAB000000u;
    for (auto [h, v] : {std::pair{4, 1}, std::pair{-2, -1}}) {
        quick_pic_tile(dst, h, v, src);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // The remainder of a negative number is negative in C++, hence the second step: h
                // = -2, x = 0 gives -2, then (-2 + 3) % 3 = column 1.
                int sy = ((v + y) % 2 + 2) % 2, sx = ((h + x) % 3 + 3) % 3;
                EXPECT_EQ(quick_pic_pixels(dst)[y * 5 + x], 0xAB000000u | (quick_pic_pixels(src)[sy * 3 + sx] & 0xFFFFFF))
                    << h << " " << y << " " << x;
            }
    }
    Handle g = new_quick_pic8(1, 2);
    made.push_back(g);
    quick_pic8_values(g)[0] = 0x10;
    quick_pic8_values(g)[1] = 0x80;
    quick_pic_tile_gray(dst, -1, 0, g);
    // Offset -1 in a two-column map starts at column 1, so 0x80 comes first, repeated in all three
    // colour bytes.
    EXPECT_EQ(quick_pic_pixels(dst)[0], 0xAB808080u);
    EXPECT_EQ(quick_pic_pixels(dst)[1], 0xAB101010u);
}

TEST_F(quick_pics, TheSharedQuickPicIsLentOnce) {
    EXPECT_EQ(begin_shared_quick_pic(280, 282), nullptr);  // 315,848 bytes
    // An oversized request is refused silently, unlike a second loan, which alerts.
    EXPECT_TRUE(alert_log().empty());
    Handle q = begin_shared_quick_pic(280, 281);           // 314,728 bytes
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(quick_pic_rows(q), 280);
    EXPECT_EQ(quick_pic_columns(q), 281);
    EXPECT_EQ(begin_shared_quick_pic(2, 2), nullptr);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].text, "recursive quick pic usage implied");
    end_shared_quick_pic();
    // Once the loan has ended, even a much smaller request reuses the same handle.
    EXPECT_EQ(begin_shared_quick_pic(2, 2), q);  // the same block again
}

TEST_F(quick_pics, SnapshotsOfAPicture) {
    // At 130 columns the picture spans two tiles of 120, so columns 119 and 120 test both sides of
    // the seam.
    picture* p = make_picture(3, 130);
    std::vector<uint32_t> line(130);
    for (int16_t y = 0; y < 3; ++y) {
        for (int x = 0; x < 130; ++x) line[size_t(x)] = pattern(x, y);
        write_tile_row(&p->canvas, y, 0, 130, line.data());
    }
    Handle q = quick_pic_from_picture(p), m = quick_pic8_from_picture_mask(p);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(m, nullptr);
    made.push_back(q);
    made.push_back(m);
    for (int y = 0; y < 3; ++y)
        for (int x : {0, 119, 120, 129}) {
            EXPECT_EQ(quick_pic_pixels(q)[y * 130 + x], pattern(x, y));
            // The mask snapshot holds the top byte of each picture pixel.
            EXPECT_EQ(quick_pic8_values(m)[y * 130 + x], pattern(x, y) >> 24);
        }
    // A flat grain of one value; the two-colour grain blends half way.
    Handle g = quick_pic8_from_grain();
    ASSERT_NE(g, nullptr);
    made.push_back(g);
    EXPECT_EQ(quick_pic8_values(g)[0], kFlatGrain);
    EXPECT_EQ(quick_pic_from_clone_source(), nullptr);
}

TEST_F(quick_pics, ResizeToTheSameSizeGivesTheSameHandle) {
    Handle q = pic(3, 3, 5);
    // This result is not added to made: it is q itself, which would then be disposed twice.
    EXPECT_EQ(quick_pic_resize(q, 3, 3), q);
    Handle big = quick_pic_resize(q, 6, 6);
    ASSERT_NE(big, nullptr);
    made.push_back(big);
    EXPECT_NE(big, q);
    EXPECT_EQ(quick_pic_rows(big), 6);
    EXPECT_EQ(quick_pic_pixels(big)[0], quick_pic_pixels(q)[0]);
    // The last pixel of the 6 x 6 result, 5 x 6 + 5 = 35, must equal the last of the 3 x 3 source,
    // 2 x 3 + 2 = 8.
    EXPECT_EQ(quick_pic_pixels(big)[35], quick_pic_pixels(q)[8]);
}

}  // namespace
