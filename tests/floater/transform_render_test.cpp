// Transformed floaters: the point maps, the hull, the three render modes against plain
// per-pixel rules, the outline, the pyramid level choice and the refused transforms.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "floater/floater_transform.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles_fixture.h"
#include "platform/core/fixmath.h"
#include "selection/frisket.h"
#include "support/picture_pixels.h"

namespace {

constexpr Fixed one = 0x10000;

// Angle and scales become the four forward words: x' = xx*x + xy*y + dx and y' = yx*x + yy*y + dy.
// With y growing downward, a positive angle turns counter-clockwise on screen: at 90 degrees the
// source point (1, 0) lands at (dx, dy - 1).
floater_transform turned(double degrees, double scale_x, double scale_y, double dx, double dy) {
    const double a = degrees * M_PI / 180.0;
    floater_transform t = identity_transform(X2Fix(dx), X2Fix(dy));
    t.forwards_xx = X2Fix(std::cos(a) * scale_x);
    t.forwards_yx = X2Fix(-std::sin(a) * scale_x);
    t.forwards_xy = X2Fix(std::sin(a) * scale_y);
    t.forwards_yy = X2Fix(std::cos(a) * scale_y);
    // The backward words are still those of the identity until this call derives them from the
    // forward ones. EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(invert_transform(&t));
    return t;
}

class transform_render_test : public TilesTest {
protected:
    // Takes the height first, then the width. The pattern depends on both x and y, so a shifted or
    // swapped pixel shows up in a comparison.
    picture* source(int16_t h, int16_t w) {
        picture* p = make_picture(h, w);
        p->ref_count = 1;  // the fixture's use; each floater adds its own
        std::vector<uint32_t> row(static_cast<size_t>(w));
        for (int16_t y = 0; y < h; ++y) {
            for (int16_t x = 0; x < w; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, w, row.data());
        }
        return p;
    }
    // The floater is registered for release before anything else can fail. A non-zero
    // interpolation is set after creation, so the picture has to be rendered again for its pixels
    // to follow; with 0 the tests read what creation rendered.
    picture* floater_of(picture* src, const floater_transform& t, uint8_t retain, uint16_t interpolation) {
        picture* f = new_transformed_picture(src, nullptr, t, retain, false);
        EXPECT_NE(f, nullptr);
        if (!f) return nullptr;
        floaters_.push_back(f);
        if (interpolation) {
            f->interpolation = interpolation;
            EXPECT_TRUE(render_transformed_picture(f));
        }
        return f;
    }
    // The floaters go before the base fixture is torn down, while the tiles they were built on
    // still exist.
    void TearDown() override {
        for (picture* f : floaters_) release_picture(f);
        TilesTest::TearDown();
    }
    std::vector<picture*> floaters_;
};

TEST_F(transform_render_test, MapsAreInversesAndTheHullRoundsOutward) {
    floater_transform t = turned(30, 1.5, 0.75, 10.25, -3.5);
    FixedPoint p{X2Fix(7.0), X2Fix(4.0)};
    affine_map_point(t, &p);
    // The expected x is 10.25 + 9.093 + 1.5, about 20.843. The y term enters with a plus sign,
    // which pins the sign convention of forwards_xy.
    EXPECT_NEAR(Fix2X(p.x), 10.25 + 7 * 1.5 * std::cos(M_PI / 6) + 4 * 0.75 * std::sin(M_PI / 6), 1e-3);
    affine_unmap_point(t, &p);
    EXPECT_NEAR(Fix2X(p.x), 7.0, 1e-3);
    EXPECT_NEAR(Fix2X(p.y), 4.0, 1e-3);

    Rect hull{};
    // Rect is top, left, bottom, right. Here x runs from 0.25 to 10.25 and y from 0.75 to 5.75, so
    // the low sides round down to 0 and the high sides round up to 11 and 6.
    ASSERT_TRUE(transform_hull(5, 10, identity_transform(X2Fix(0.25), X2Fix(0.75)), &hull));
    EXPECT_EQ(hull, (Rect{0, 0, 6, 11}));
    // A negative offset must round down rather than toward zero: x runs from -0.25 to 9.75, giving
    // -1 and 10. The whole-number y offset adds no extra row, so y stays 2 to 7.
    ASSERT_TRUE(transform_hull(5, 10, identity_transform(X2Fix(-0.25), X2Fix(2.0)), &hull));
    EXPECT_EQ(hull, (Rect{2, -1, 7, 10}));
}

TEST_F(transform_render_test, RefusedTransforms) {
    floater_transform flat = identity_transform(0, 0);
    flat.forwards_xy = one;  // rows equal: determinant 0
    flat.forwards_yy = one;
    flat.forwards_yx = one;
    // In numbers: a width of 100 scaled by 400 is 40000 pixels; 32760 + 100 puts the right side at
    // 32860, past what a signed 16.16 value holds; and 10 * 0.05 leaves a side of half a pixel.
    const struct {
        const char* what;
        floater_transform t;
        int16_t h, w;
    } cases[] = {
        {"singular", flat, 10, 10},
        {"wider than 32767", turned(0, 400, 1, 0, 0), 10, 100},
        {"beyond 16.16", identity_transform(X2Fix(32760), 0), 10, 100},
        {"a side below a pixel", turned(0, 0.05, 1, 0, 0), 10, 10},
    };
    for (const auto& c : cases) EXPECT_FALSE(transform_hull(c.h, c.w, c.t, nullptr)) << c.what;
    // The accepted neighbour of the last refused case: 10 * 0.1 gives a side of about one pixel. A
    // null hull pointer is allowed when just the answer matters.
    EXPECT_TRUE(transform_hull(10, 10, turned(0, 0.1, 1, 0, 0), nullptr));
}

TEST_F(transform_render_test, IdentityNearestReproducesTheSource) {
    picture* src = source(130, 250);  // crosses tile borders
    for (uint8_t retain : {0, 1}) {
        picture* f = floater_of(src, identity_transform(X2Fix(3), X2Fix(-2)), retain, 0);
        ASSERT_EQ(f->node.bounds, (Rect{-2, 3, 128, 253}));
        const auto got = test_support::canvas_pixels(f), want = test_support::canvas_pixels(src);
        ASSERT_EQ(got.size(), want.size());
        size_t bad = 0;
        // With retain 1 the source's top byte must come through unchanged. With retain 0 that byte
        // is cleared, which marks the pixel as covered, and the colour alone is kept.
        for (size_t i = 0; i < got.size(); ++i)
            bad += got[i] != (retain ? want[i] : want[i] & 0x00FFFFFF);
        EXPECT_EQ(bad, 0u) << int(retain);
        EXPECT_EQ(f->item_masking_on, retain);
    }
}

// Each mode against the rule written per pixel: map the pixel back, test, sample.
TEST_F(transform_render_test, TurnedModesAgreeWithThePerPixelRule) {
    // Mode 0 is nearest sampling with retain 0, mode 1 interpolation with retain 1, and mode 2
    // interpolation with retain 0, which gives soft edges.
    picture* src = source(90, 140);
    const floater_transform t = turned(30, 1.3, 0.8, 40.3, 77.6);
    for (int mode = 0; mode < 3; ++mode) {
        const uint8_t retain = mode == 2 ? 0 : 1;
        picture* f = floater_of(src, t, mode == 0 ? 0 : retain, mode == 0 ? 0 : 1);
        const auto got = test_support::canvas_pixels(f);
        const int64_t W = int64_t(src->width) << 16, H = int64_t(src->height) << 16;
        size_t bad = 0, inside = 0;
        for (int16_t r = 0; r < f->height; ++r) {
            for (int16_t c = 0; c < f->width; ++c) {
                // The top left corner is mapped back once, and the loops add whole multiples of
                // the backward words to it. Mapping each pixel separately would round differently
                // and break the exact comparison. The sums are 64-bit so that they cannot overflow
                // Fixed.
                FixedPoint p{Fixed(f->node.bounds.left) << 16, Fixed(f->node.bounds.top) << 16};
                affine_unmap_point(t, &p);
                int64_t x = p.x + int64_t(c) * t.backwards_xx + int64_t(r) * t.backwards_xy;
                int64_t y = p.y + int64_t(c) * t.backwards_yx + int64_t(r) * t.backwards_yy;
                uint32_t want = 0xFF000000u;
                if (mode == 0) {
                    if (x >= 0 && x < W && y >= 0 && y < H) {
                        // The range test comes before the half pixel is added, so rounding can
                        // step past the last column: in a width of 140, x = 139.75 rounds to 140
                        // and is brought back to 139.
                        int16_t ix = int16_t(std::min<int64_t>((x + 32768) >> 16, src->width - 1));
                        int16_t iy = int16_t(std::min<int64_t>((y + 32768) >> 16, src->height - 1));
                        want = pixel(&src->canvas, ix, iy) & 0x00FFFFFF;
                    }
                } else {
                    // Unlike mode 0, the interpolating modes add the half pixel before the range
                    // test, so the accepted area is shifted by half a source pixel.
                    x += 32768;
                    y += 32768;
                    if (mode == 1 && x >= 0 && x < W && y >= 0 && y < H)
                        want = sample_picture_clamped(src, Fixed(x), Fixed(y));
                    // Half a destination pixel in source pixels: 0.5 / 1.3 across, 0.5 / 0.8 down.
                    const int64_t hx = 25206 + 2, hy = 40960 + 2;
                    // 25206 and 40960 are those halves in 16.16. The 2 extra units keep pixels
                    // right at the edge of the band, where rounding may decide either way, out of
                    // the exact comparison.
                    if (mode == 2 && x >= hx && x < W - hx && y >= hy && y < H - hy)
                        want = sample_picture_clamped(src, Fixed(x), Fixed(y)) & 0x00FFFFFF;
                    // A sampled pixel has a zero top byte here, so this skips both the soft band
                    // and everything outside it. Mode 2 therefore compares interior pixels alone.
                    if (mode == 2 && (want >> 24) != 0) continue;  // the band: below
                }
                ++inside;
                bad += got[size_t(r) * size_t(f->width) + size_t(c)] != want;
            }
        }
        EXPECT_EQ(bad, 0u) << "mode " << mode;
        // Guards against a loop that compares almost nothing. The turned source covers about 182 *
        // 72 = 13104 pixels, so even mode 2 without its band stays above the limit.
        EXPECT_GT(inside, 10000u);
    }
}

TEST_F(transform_render_test, FortyFiveDegreesLeavesTheHullCornersOutside) {
    picture* src = source(40, 40);
    // The turned square is a diamond that touches the middle of the hull's sides, so the four hull
    // corners lie outside the source while the centre lies inside.
    picture* f = floater_of(src, turned(45, 1, 1, 30, 30), 0, 0);
    const int16_t w = f->width, h = f->height;
    for (auto [x, y] : {std::pair<int16_t, int16_t>{0, 0}, {int16_t(w - 1), 0}, {0, int16_t(h - 1)},
                        {int16_t(w - 1), int16_t(h - 1)}})
        EXPECT_EQ(pixel(&f->canvas, x, y), 0xFF000000u) << x << "," << y;
    EXPECT_EQ(pixel(&f->canvas, w / 2, h / 2) >> 24, 0u);
}

TEST_F(transform_render_test, SoftEdgesAtScaleOneGiveAOnePixelBand) {
    picture* src = source(20, 30);
    // The 30 columns run from 10.5 to 40.5, so the hull is 31 wide, with half a column covered at
    // both ends. The vertical offset is whole.
    picture* f = floater_of(src, identity_transform(X2Fix(10.5), X2Fix(5)), 0, 1);
    ASSERT_EQ(f->node.bounds, (Rect{5, 10, 25, 41}));
    std::vector<uint32_t> row(size_t(f->width));
    // Row 10 is far from the top and bottom edges, so just the left and right edges can affect its
    // coverage.
    read_tile_row(&f->canvas, 10, 0, f->width, row.data());
    // The source's left edge runs through the centre of column 0, its right edge through the
    // centre of the last column.
    EXPECT_NEAR(int(row[0] >> 24), 128, 1);
    EXPECT_NEAR(int(row[size_t(f->width - 1)] >> 24), 128, 1);
    for (int16_t x = 1; x + 1 < f->width; ++x) EXPECT_EQ(row[size_t(x)] >> 24, 0u) << x;
}

TEST_F(transform_render_test, OutlineAppearsWithTheFirstChange) {
    picture* src = source(20, 30);
    // Set to a known value because the outline's name takes its number from this counter, which
    // then moves on to 5.
    transform_outline_counter() = 4;
    picture* f = floater_of(src, identity_transform(X2Fix(10), X2Fix(5)), 0, 0);
    EXPECT_TRUE(list_is_empty(&f->frisket_list));
    const floater_transform before = f->transform;
    f->transform = turned(90, 1, 1, 10, 5);
    // The update needs the earlier transform as well as the new one in the picture. The quarter
    // turn swaps the sides, so 20 by 30 becomes 30 high and 20 wide.
    ASSERT_TRUE(update_transformed_picture(f, &before));
    EXPECT_EQ(f->height, 30);
    EXPECT_EQ(f->width, 20);
    ASSERT_FALSE(list_is_empty(&f->frisket_list));
    // The list is circular through its head, so this holds when there is exactly one outline.
    ASSERT_EQ(f->frisket_list.next->next, &f->frisket_list);
    frisket* o = as_frisket(f->frisket_list.next);
    EXPECT_EQ(o->point_count, 4);
    EXPECT_EQ(o->flags & 0x2002, 0x2002);
    const std::string name(reinterpret_cast<char*>(o->name + 1), o->name[0]);
    EXPECT_EQ(name.back(), '4');  // after string 289, which this fixture does not load
    EXPECT_EQ(transform_outline_counter(), 5);
    // Points are in the floater: its corners, within rounding.
    EXPECT_NEAR(Fix2X(o->bounds.left), 0, 0.01);
    // In document coordinates the turned floater spans x 10 to 30 and y -25 to 5; the outline is
    // relative to its top left corner, hence 20 and 30.
    EXPECT_NEAR(Fix2X(o->bounds.right), 20, 0.01);
    EXPECT_NEAR(Fix2X(o->bounds.bottom), 30, 0.01);
}

TEST_F(transform_render_test, RefusedUpdateKeepsTheWordsAndPixels) {
    picture* src = source(20, 30);
    picture* f = floater_of(src, identity_transform(X2Fix(10), X2Fix(5)), 0, 0);
    const auto pixels = test_support::canvas_pixels(f);
    const floater_transform before = f->transform;
    // With both x words zero the determinant is 0. The words are overwritten in the picture
    // itself, so the refused update has to restore them from the copy.
    f->transform.forwards_xx = 0;
    f->transform.forwards_yx = 0;
    EXPECT_FALSE(update_transformed_picture(f, &before));
    EXPECT_EQ(std::memcmp(&f->transform, &before, sizeof before), 0);
    EXPECT_EQ(test_support::canvas_pixels(f), pixels);
}

TEST_F(transform_render_test, PyramidLevelIsTheDeepestBelowScaleOne) {
    floater_transform t = turned(0, 0.1, 0.1, 0, 0);
    EXPECT_EQ(pick_pyramid_level(1, &t), 0);
    EXPECT_EQ(t.forwards_xx, X2Fix(0.1));
    // Choosing a level also rewrites the transform to suit it: at level 1 the forward words double
    // and the backward ones halve. The call before left the words alone, so t can be used again.
    EXPECT_EQ(pick_pyramid_level(3, &t), 1);
    EXPECT_EQ(t.forwards_xx, X2Fix(0.1) * 2);
    EXPECT_EQ(t.backwards_xx, turned(0, 0.1, 0.1, 0, 0).backwards_xx >> 1);
    floater_transform full = identity_transform(0, 0);
    EXPECT_EQ(pick_pyramid_level(4, &full), 0);
}

}  // namespace
