/*
 * Checks brush dabs from the lookup tables up: distance and tip tables first, then single mask
 * records, then the sets that build_brush_dabs makes from the current pen, and last the preview
 * bitmaps. Mask tests pass the returned handle to decode, which verifies the record's layout while
 * expanding it into a plain grid, and then compare that grid with geometry worked out in floating
 * point. Set tests edit the shared current pen, build, and read the result from dab_sets, the
 * alert log and brush_needs_rebuild. Those globals outlive a test, so the fixture resets them
 * around it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_preview.h"
#include "brush/dabs/dab_set.h"
#include "brush/dabs/dab_tables.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

// Sizes, phases and angles are 16.16 fixed point, so this is 1.0.
constexpr Fixed kOne = 0x10000;
// A quarter turn in radians as 16.16: 1.570796 x 65536 = 102943.7, rounded up.
constexpr Fixed kHalfPi = 102944;

class brush_dabs : public ::testing::Test {
protected:
    void SetUp() override {
        reset_dab_sets();
        // StartUpPenBuilds takes the current pen exactly as this call leaves it, so the reset has
        // to come before the test body.
        reset_brush_variant();
        dab_masks() = dab_mask_state{};
        alert_log_clear();
    }
    void TearDown() override {
        reset_dab_sets();
        // A test may have left the captured pointer aimed at an image on its own stack; replacing
        // the whole state drops it, along with a bristle builder set by the test.
        dab_masks() = dab_mask_state{};
        alert_log_clear();
    }
};

// A mask record decoded into a full grid, checking the record's structure on the way.
struct decoded_mask {
    dab_mask_header header;
    std::vector<uint8_t> bytes;  // rows x columns
    // Row-major with no bounds check, so callers must stay within the header's rows and columns.
    uint8_t at(int row, int column) const { return bytes[size_t(row) * header.columns + column]; }
};

// Walks the record in storage order, keeping in `expected` the offset where the next run must
// start. Failures are recorded without stopping the walk, and the handle stays with the caller,
// who disposes of it where the test owns it.
decoded_mask decode(Handle mask) {
    decoded_mask d{};
    const char* r = *mask;
    d.header = dab_mask_header_of(r);
    const int h = d.header.rows, w = d.header.columns;
    d.bytes.assign(size_t(h) * w, 0);
    // The 26-byte header is followed by one 6-byte entry per row plus a closing one, and the runs
    // start right after. For 6 rows that is 26 + 42 = 68.
    uint32_t expected = uint32_t(26 + 6 * (h + 1));
    uint32_t covered = 0;
    for (int row = 0; row < h; ++row) {
        dab_mask_row entry = dab_mask_row_of(r, row);
        EXPECT_EQ(entry.offset, expected) << "row " << row;
        int last_end = -1;
        for (int k = 0; k < entry.runs; ++k) {
            dab_run run = dab_run_at(r, expected);
            // A run is 6 bytes of header plus its coverage padded to an even length: 1 pixel takes
            // 8 bytes, 3 pixels take 10.
            EXPECT_EQ(run.record_bytes, 6 + ((run.length + 1) & ~1));
            // last_end is one past the previous run, so a start equal to it would mean two
            // touching runs that should have been one. Starting from -1 lets the first run begin
            // at column 0.
            EXPECT_GT(run.first_column, last_end) << "runs are maximal and in order";
            EXPECT_LE(run.first_column + run.length, w);
            for (int i = 0; i < run.length; ++i) {
                // Zeros belong in the gaps between runs, so a zero in the decoded grid means an
                // uncovered pixel.
                EXPECT_NE(run.coverage[i], 0);
                d.bytes[size_t(row) * w + run.first_column + i] = run.coverage[i];
            }
            last_end = run.first_column + run.length;
            covered += uint32_t(run.length);
            expected += uint32_t(run.record_bytes);
        }
    }
    // The closing entry has no runs and its offset is the end of the record, so it must agree with
    // both the running offset and the handle's size.
    dab_mask_row closing = dab_mask_row_of(r, h);
    EXPECT_EQ(closing.offset, expected);
    EXPECT_EQ(closing.runs, 0);
    EXPECT_EQ(uint32_t(GetHandleSize(mask)), expected);
    EXPECT_EQ(d.header.covered, covered);
    return d;
}

// A circular pen with the remaining fields zero: no flags, no base angle, no angle range. The
// ratio between size steps is 1.5; tests that set min_size equal to max_size get a single step.
pen_block round_pen(uint16_t tip) {
    pen_block pen{};
    pen.thinness = kOne;
    pen.brush_tip = tip;
    pen.percent_of_size = 0x18000;
    return pen;
}

TEST_F(brush_dabs, DistanceGridAndTipTables) {
    ASSERT_TRUE(build_dab_tables());
    EXPECT_EQ(dab_grid_distance(0, 0), 0);
    // Grid coordinates run to 128 for 1.0 and the distance is 2.14 fixed point, where 16384 is
    // 1.0; one grid unit is therefore 128.
    EXPECT_EQ(dab_grid_distance(128, 0), 16384);
    EXPECT_EQ(dab_grid_distance(0, 64), 8192);
    EXPECT_EQ(dab_grid_distance(128, 128), 23170);  // 128 sqrt 2 x 128 = 23170.48
    int worst = 0;
    for (int i = 0; i <= 128; ++i)
        for (int j = 0; j <= 128; ++j) {
            int exact = int(std::lround(std::sqrt(double(i * i + j * j)) * 128.0));
            worst = std::max(worst, std::abs(int(dab_grid_distance(i, j)) - exact));
        }
    EXPECT_LE(worst, 5);  // the ratio is tabulated in steps of 1/4096

    // Profiles at r = 0, 0.5 and 1: (1-r)^2, 1-3r^2+2r^3, 1-r, 1-r^2, x 255 >> 16.
    const int at_half[5] = {0, 63, 127, 127, 191};
    // Tables are indexed by r x 4096, so 2048 is r = 0.5. Tip 1 gives 0.25 x 255 = 63.75, cut to
    // 63. The leading 0 in at_half only fills the slot for tip 0, which the loop skips.
    for (int tip = 1; tip <= 4; ++tip) {
        const uint8_t* t = tip_coverage_table(tip);
        EXPECT_EQ(t[0], 255) << tip;
        EXPECT_EQ(t[2048], at_half[tip]) << tip;
        EXPECT_EQ(t[4096], 0) << tip;
    }
    EXPECT_EQ(tip_coverage_table(3)[1024], 191);  // 0.75 x 255 = 191.25

    // Radius lookup, 2.14.
    EXPECT_EQ(dab_table_radius(0x8000, 0), 8192);
    // The sign is dropped because the distance is symmetric: 0.75 x 16384 = 12288.
    EXPECT_EQ(dab_table_radius(-0xC000, 0), 12288);
    EXPECT_EQ(dab_table_radius(0, 0x8000), 8192);
    // One grid step is 512 in 16.16, so adding 256 lands midway between two entries and shows that
    // the lookup interpolates.
    EXPECT_EQ(dab_table_radius(0x8000 + 256, 0), 8256);  // halfway between 8192 and 8320
    EXPECT_EQ(dab_table_radius(kOne, 0), 16384);
    EXPECT_EQ(dab_table_radius(0, -kOne), 16384);
    EXPECT_NEAR(dab_table_radius(0x6000, 0x8000), 10240, 4);  // |(0.375, 0.5)| = 0.625
}

TEST_F(brush_dabs, RingProfile) {
    // s = 10: A = 4, B = 2.
    struct row {
        double d;
        int expected;
    };
    // The profile climbs from 0 at the rim to 254 at a depth of 1.3, peaks just after, then falls
    // to a floor of 65. The sampled values are even on the climb and odd beyond it, which
    // RingDabCentreAndBands relies on.
    const row rows[] = {{0.0, 0}, {0.65, 128}, {1.3, 254}, {1.5, 255}, {3.0, 113}, {4.5, 65}};
    for (const row& r : rows) EXPECT_EQ(ring_tip_coverage(r.d, 10.0), r.expected) << r.d;
    // s = 3: A = 2, B = 2, so past the rise it is 65 at once.
    EXPECT_EQ(ring_tip_coverage(2.5, 3.0), 65);
    uint8_t table[kRingTableEntries];
    fill_ring_table(table, 10.0);
    EXPECT_EQ(table[0], 0);
    // Entries are a sixteenth of a pixel apart, 48 / 16 = 3, so the last one, 511, stands for a
    // depth just under 32.
    EXPECT_EQ(table[48], 113);   // d = 3
    EXPECT_EQ(table[511], 65);
}

TEST_F(brush_dabs, SinglePixelDab) {
    pen_block pen = round_pen(2);
    // The flag overrides the size: a radius of 1.5 would otherwise give a 6 x 6 grid, yet the
    // record below is 1 x 1 and still stores the requested size and phases.
    pen.pen_flags = pen_single_pixel;
    Handle h = build_dab_mask(0x18000, 0, 0x4000, 0x2000, pen, nullptr);
    ASSERT_TRUE(h);
    // 26 header bytes, two 6-byte row entries and one 8-byte run: 26 + 12 + 8 = 46.
    ASSERT_EQ(GetHandleSize(h), 46);
    // Multi-byte fields are little-endian, so size 0x18000 appears as 0, 0x80, 1, 0. The whole
    // record is compared, padding included, so the pad byte has to be zero.
    const uint8_t expected[46] = {
        1, 0, 1, 0, 0, 0, 0, 0,        // rows, columns, centre
        1, 0, 0, 0,                    // covered
        0, 0x80, 1, 0,                 // size 1.5
        0, 0x40, 0, 0,                 // horizontal phase 0.25
        0, 0x20, 0, 0,                 // vertical phase 0.125
        2, 0,                          // tip
        38, 0, 0, 0, 1, 0,             // row 0: offset 38, one run
        46, 0, 0, 0, 0, 0,             // closing entry
        8, 0, 0, 0, 1, 0, 255, 0,      // run: 8 bytes, column 0, length 1, 255, pad
    };
    EXPECT_EQ(std::memcmp(*h, expected, 46), 0);
    DisposeHandle(h);
}

// Tip 6 (hard disc) of radius 1: 6 x 6, centre 3. At phase 0 only the centre pixel is inside;
// at horizontal phase 0.5 the centre falls between columns 3 and 4, each half covered.
TEST_F(brush_dabs, SmallHardDabAtPhases) {
    pen_block pen = round_pen(6);
    Handle h = build_dab_mask(kOne, 0, 0, 0, pen, nullptr);
    ASSERT_TRUE(h);
    decoded_mask d = decode(h);
    EXPECT_EQ(d.header.rows, 6);
    EXPECT_EQ(d.header.columns, 6);
    EXPECT_EQ(d.header.centre_row, 3);
    EXPECT_EQ(d.header.centre_column, 3);
    // The hard tip fades over its outermost pixel as 255 x (radius - distance). At phase 0 the
    // direct neighbours lie at distance 1 and get 0, leaving only the centre.
    EXPECT_EQ(d.header.covered, 1u);
    EXPECT_EQ(d.at(3, 3), 255);
    DisposeHandle(h);

    h = build_dab_mask(kOne, 0, 0x8000, 0, pen, nullptr);
    ASSERT_TRUE(h);
    d = decode(h);
    EXPECT_EQ(d.header.covered, 2u);
    EXPECT_EQ(d.header.h_phase, 0x8000);
    // Both pixels are half a pixel from the centre: 255 x (1 - 0.5) = 127.5, cut to 127.
    EXPECT_EQ(d.at(3, 3), 127);
    EXPECT_EQ(d.at(3, 4), 127);
    // The two pixels are adjacent and share one run of 6 + 2 bytes, giving 26 + 42 + 8 = 76.
    EXPECT_EQ(GetHandleSize(h), 26 + 6 * 7 + 8);
    DisposeHandle(h);
}

// Every byte of a linear-tip dab against the geometry: 255 x (1 - distance / size) from the
// phased centre.
TEST_F(brush_dabs, LinearDabFollowsDistanceFromPhasedCentre) {
    struct shape {
        Fixed size, h_phase, v_phase;
    };
    const shape shapes[] = {{0x18000, 0x4000, 0x8000}, {0x50000, 0xC000, 0x2000},
                            {0xC0000, 0, 0}};
    pen_block pen = round_pen(3);
    for (const shape& s : shapes) {
        Handle h = build_dab_mask(s.size, 0, s.h_phase, s.v_phase, pen, nullptr);
        ASSERT_TRUE(h);
        decoded_mask d = decode(h);
        const double size = s.size / 65536.0;
        // The grid reaches two pixels past the whole part of the radius on the centre's low side:
        // sizes 1.5, 5 and 12 give half sides of 3, 7 and 14.
        const int half = int(size) + 2;
        ASSERT_EQ(d.header.rows, 2 * half);
        // The phase moves the centre right and down by a fraction of a pixel while the grid stays
        // put.
        const double cx = half + s.h_phase / 65536.0, cy = half + s.v_phase / 65536.0;
        for (int row = 0; row < d.header.rows; ++row)
            for (int column = 0; column < d.header.columns; ++column) {
                double r = std::hypot(column - cx, row - cy) / size;
                if (std::abs(r - 1.0) < 0.03) continue;  // the edge may go either way
                int expected = r < 1.0 ? int(255 * (1.0 - r)) : 0;
                EXPECT_NEAR(d.at(row, column), expected, 2)
                    << "size " << size << " at " << row << "," << column;
            }
        DisposeHandle(h);
    }
}

TEST_F(brush_dabs, HardDiscOfRadiusTen) {
    pen_block pen = round_pen(6);
    Handle h = build_dab_mask(10 * kOne, 0, 0, 0, pen, nullptr);
    ASSERT_TRUE(h);
    decoded_mask d = decode(h);
    ASSERT_EQ(d.header.rows, 24);
    ASSERT_EQ(d.header.columns, 24);
    int edge = 0;
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 24; ++column) {
            double r = std::hypot(column - 12, row - 12);
            uint8_t b = d.at(row, column);
            // Coverage is full up to one pixel inside the radius and falls to zero at the radius.
            // The bands leave out distances within about 0.01 of 9 and 10, where fixed-point
            // rounding could tip the result.
            if (r < 8.99) {
                EXPECT_EQ(b, 255) << row << "," << column;
            }
            if (r > 10.01) {
                EXPECT_EQ(b, 0) << row << "," << column;
            }
            if (r > 9.01 && r < 9.99) {
                EXPECT_NEAR(b, 255 * (10.0 - r), 3) << row << "," << column;
                ++edge;
            }
        }
    // Without this count the edge check would pass even if no pixel centre fell in the band.
    EXPECT_GT(edge, 0);
    DisposeHandle(h);
}

TEST_F(brush_dabs, RingDabCentreAndBands) {
    pen_block pen = round_pen(5);
    uint8_t ring[kRingTableEntries];
    fill_ring_table(ring, 6.0);
    const Fixed size = 8 * kOne;
    Handle h = build_dab_mask(size, 0, 0, 0, pen, ring);
    ASSERT_TRUE(h);
    decoded_mask d = decode(h);
    // Half side 8 + 2 puts the centre at 10. Its depth of 8 pixels is well past the ring, so it
    // shows the floor value.
    EXPECT_EQ(d.at(10, 10), 65);
    for (int row = 0; row < d.header.rows; ++row)
        for (int column = 0; column < d.header.columns; ++column) {
            uint8_t b = d.at(row, column);
            // A zero is even but says nothing about the band, and pixels outside the disc are zero
            // too.
            if (!b) continue;
            double inside = 8.0 - std::hypot(column - 10, row - 10);
            // Parity tells the rising edge (even) from the rest of the profile (odd). Depths from
            // 1.2 to 1.4 are left out because the change falls near 1.3.
            if (inside < 1.2) {
                EXPECT_EQ(b % 2, 0) << row << "," << column;
            }
            if (inside > 1.4) {
                EXPECT_EQ(b % 2, 1) << row << "," << column;
            }
        }
    DisposeHandle(h);
}

// An ellipse of half thinness: radius 4 across, 2 down; turned a quarter, 2 across, 4 down.
TEST_F(brush_dabs, ThinAndTurnedDabs) {
    pen_block& pen = current_pen();
    pen = round_pen(6);
    pen.thinness = 0x8000;
    pen.min_size = pen.max_size = 4 * kOne;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    decoded_mask d = decode(dab_sets().dab_set[0]->masks[0]);
    // Half side 4 + 2, so masks[0], the one at zero phase, has its centre at row and column 6.
    const int c = 6;
    EXPECT_EQ(d.at(c, c + 3), 255);
    EXPECT_EQ(d.at(c + 1, c), 255);
    // Two rows down is exactly the short radius, where the hard edge has already reached zero.
    EXPECT_EQ(d.at(c + 2, c), 0);
    EXPECT_EQ(d.at(c - 2, c), 0);

    pen.base_angle = kHalfPi;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    // The sets have been rebuilt, so the mask is fetched again from dab_sets; pointers taken
    // before a build must not be kept.
    d = decode(dab_sets().dab_set[0]->masks[0]);
    EXPECT_EQ(d.at(c + 3, c), 255);
    EXPECT_EQ(d.at(c, c + 1), 255);
    EXPECT_EQ(d.at(c, c + 2), 0);
    EXPECT_EQ(d.at(c, c - 2), 0);
}

TEST_F(brush_dabs, PhasesPerSizeStep) {
    // Phases per side drop as the radius passes 2, 10 and 30, and a radius exactly on a limit
    // already takes the lower count. 0x1FFFF is one unit below 2.
    EXPECT_EQ(dab_phases_for_size(0x1FFFF), 8);
    EXPECT_EQ(dab_phases_for_size(2 * kOne), 4);
    EXPECT_EQ(dab_phases_for_size(10 * kOne - 1), 4);
    EXPECT_EQ(dab_phases_for_size(10 * kOne), 2);
    EXPECT_EQ(dab_phases_for_size(30 * kOne), 1);

    struct row {
        Fixed size;
        int phases;
    };
    const row rows[] = {{0x18000, 8}, {12 * kOne, 2}, {40 * kOne, 1}, {5 * kOne, 4}};
    for (const row& r : rows) {
        pen_block& pen = current_pen();
        pen = round_pen(2);
        pen.min_size = pen.max_size = r.size;
        build_brush_dabs(pen);
        ASSERT_TRUE(dab_sets().dab_set) << r.size;
        ASSERT_EQ(pen.dab_count, 1);
        const dab_phase_set* set = dab_sets().dab_set[0];
        ASSERT_EQ(set->phases, r.phases);
        EXPECT_EQ(set->size, r.size);
        for (int j = 0; j < r.phases; ++j)
            for (int i = 0; i < r.phases; ++i) {
                // Masks are stored with the vertical phase as the outer index. With 4 phases a
                // side, masks[6] is j = 1, i = 2: vertical phase 0.25, horizontal 0.5.
                Handle m = set->masks[j * r.phases + i];
                ASSERT_TRUE(m);
                dab_mask_header h = dab_mask_header_of(*m);
                EXPECT_EQ(h.h_phase, i * (kOne / r.phases));
                EXPECT_EQ(h.v_phase, j * (kOne / r.phases));
            }
        // Slots past phases x phases stay null, so the array can be scanned at its full capacity.
        for (int k = r.phases * r.phases; k < kMaxDabPhases * kMaxDabPhases; ++k)
            EXPECT_EQ(set->masks[k], nullptr);
    }
    // 64 masks at 1.5, 4 at 12 (two phases a side) and 1 at 40; the issue's own count for 12
    // is 4 = 2 x 2.
}

// Stands in for a bristle builder by making an ordinary pixel dab; the trailing scale argument is
// ignored.
Handle stub_bristle(Fixed size, Fixed h, Fixed v, const pen_block& pen, Fixed) {
    return build_pixel_dab(size, 0, h, v, pen);
}

TEST_F(brush_dabs, BristleDabsGetSixteenPhases) {
    dab_masks().bristle_builder = stub_bristle;
    pen_block& pen = current_pen();
    pen = round_pen(2);
    pen.pen_flags = pen_bristle_dab;
    // By size alone a radius of 40 would get one phase, so the 4 a side seen below come from the
    // bristle flag.
    pen.min_size = pen.max_size = 40 * kOne;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    EXPECT_EQ(dab_sets().dab_set[0]->phases, 4);
    EXPECT_EQ(dab_masks().bristle_scale, kOne);

    // Without a bristle builder there is nothing to build: message 11.
    dab_masks().bristle_builder = nullptr;
    pen.min_size = pen.max_size = 41 * kOne;
    build_brush_dabs(pen);
    // A build that fails here also drops the earlier dabs, unlike the missing captured image,
    // which keeps them.
    EXPECT_EQ(dab_sets().dab_set, nullptr);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 11);
}

TEST_F(brush_dabs, SizeAndAngleSteps) {
    pen_block& pen = current_pen();
    pen = round_pen(2);
    pen.thinness = 0x8000;
    pen.min_size = kOne;
    pen.max_size = 4 * kOne;
    pen.percent_of_size = 2 * kOne;     // ln 4 / ln 2 = 2 steps: sizes 1, 2, 4
    pen.delta_angle = kHalfPi;
    pen.angle_delta = kOne / 2;         // pi/2 / 0.5 = 3.14 -> 3 steps of 34314
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    // Steps count both ends: 2 intervals give 3 sizes and 3 intervals give 4 angles, hence 12
    // dabs.
    EXPECT_EQ(pen.size_steps, 3);
    EXPECT_EQ(pen.angle_steps, 4);
    EXPECT_EQ(pen.dab_count, 12);
    const Fixed sizes[3] = {kOne, 2 * kOne, 4 * kOne};
    for (int a = 0; a < 4; ++a)
        for (int s = 0; s < 3; ++s) {
            // Size varies fastest, so angle a and size s sit at a x size_steps + s.
            const dab_phase_set* set = dab_sets().dab_set[a * 3 + s];
            ASSERT_TRUE(set);
            EXPECT_NEAR(set->size, sizes[s], 4) << a << "," << s;
            // forward matrix: cos a, sin a x thinness, -sin a, cos a x thinness
            double angle = (a * 34314) / 65536.0;
            EXPECT_NEAR(set->forward_matrix[0], std::cos(angle) * 65536, 2);
            EXPECT_NEAR(set->forward_matrix[1], std::sin(angle) * 32768, 2);
            EXPECT_NEAR(set->forward_matrix[2], -std::sin(angle) * 65536, 2);
            EXPECT_NEAR(set->forward_matrix[3], std::cos(angle) * 32768, 2);
        }
    // The pen's matrices are those of the last angle built.
    EXPECT_NEAR(pen.forward_shape_matrix[2], -std::sin(3 * 34314 / 65536.0) * 65536, 2);
    EXPECT_FALSE(brush_needs_rebuild());

    // An angle step below two degrees is taken as 2288: pi/2 / 2288 = 45 steps.
    pen.angle_delta = 100;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    // The quotient is rounded to nearest, not cut: 102944 / 2288 = 44.99 gives 45 intervals, so 46
    // angles.
    EXPECT_EQ(pen.angle_steps, 46);

    // One size and one angle: no forward matrix in the set.
    pen.min_size = pen.max_size = 3 * kOne;
    pen.delta_angle = 0;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    EXPECT_EQ(pen.size_steps, 1);
    EXPECT_EQ(pen.angle_steps, 1);
    for (Fixed f : dab_sets().dab_set[0]->forward_matrix) EXPECT_EQ(f, 0);
    // Radius 3 plus a margin of 2, doubled.
    EXPECT_EQ(dab_sets().max_dab_rows, 10);
    EXPECT_EQ(dab_sets().max_dab_columns, 10);
    EXPECT_TRUE(dab_sets().dab_pixel_buffer && dab_sets().dab_row_buffer &&
                dab_sets().dab_row_bytes);
}

// The start-up pen (tip 0, sizes 1 to 4 in steps of 1.01) builds: 139 steps of the ratio.
TEST_F(brush_dabs, StartUpPenBuilds) {
    build_brush_dabs(current_pen());
    ASSERT_TRUE(dab_sets().dab_set);
    // ln 4 / ln 1.01 = 139.3, rounded to 139 intervals and so 140 sizes.
    EXPECT_EQ(current_pen().size_steps, 140);
    EXPECT_EQ(current_pen().angle_steps, 1);
    EXPECT_TRUE(alert_log().empty());
    EXPECT_FALSE(brush_needs_rebuild());
    // 1.01^139 is about 3.99, so the last size falls slightly short of 4; hence the one percent
    // tolerance.
    EXPECT_NEAR(dab_sets().dab_set[139]->size, 4 * kOne, 4 * kOne / 100);  // 1.01^139 steps
    EXPECT_EQ(dab_sets().dab_set[0]->phases, 8);
    EXPECT_EQ(dab_sets().dab_set[139]->phases, 4);
}

TEST_F(brush_dabs, CapturedWithoutImageKeepsOldDabs) {
    pen_block& pen = current_pen();
    pen = round_pen(2);
    pen.min_size = pen.max_size = 3 * kOne;
    build_brush_dabs(pen);
    dab_phase_set** before = dab_sets().dab_set;
    ASSERT_TRUE(before);
    pen.pen_flags |= pen_captured_dab;
    build_brush_dabs(pen);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 292);
    // The same pointer shows that the missing image is noticed before the old sets are released.
    // The pen now differs from the one last built, so a rebuild is still due.
    EXPECT_EQ(dab_sets().dab_set, before);
    EXPECT_TRUE(brush_needs_rebuild());
}

// Returns the whole part of the column and ignores the row, so a mask byte tells which image
// column was sampled. The clamp matters because margin pixels ask for columns outside the image.
uint8_t captured_gradient(Fixed column, Fixed) { return uint8_t(std::clamp(column >> 16, 0, 255)); }

TEST_F(brush_dabs, CapturedDabSamplesTheImage) {
    captured_dab_image image{100, 100, captured_gradient};
    dab_masks().captured = &image;
    pen_block& pen = current_pen();
    pen = round_pen(2);
    pen.pen_flags = pen_captured_dab;
    pen.min_size = pen.max_size = 4 * kOne;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    decoded_mask d = decode(dab_sets().dab_set[0]->masks[0]);
    // Column c of 12: u = (c - 6) / 4, image column 100 x (u + 1) / 2.
    EXPECT_EQ(d.at(6, 6), 50);
    EXPECT_EQ(d.at(6, 8), 75);
    // A round dab samples its margins too (u = 1.25: column 112.5); the sampler clamps.
    EXPECT_EQ(d.at(6, 11), 112);
    // u = -1.25 maps to column -12.5, which the gradient clamps to 0.
    EXPECT_EQ(d.at(6, 1), 0);

    // A thin one leaves the points outside -1..1 empty.
    pen.thinness = 0xC000;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    d = decode(dab_sets().dab_set[0]->masks[0]);
    EXPECT_EQ(d.at(6, 8), 75);
    // The same pixel gave 112 on the round dab; at u = 1.25 it is now skipped instead of sampled.
    EXPECT_EQ(d.at(6, 11), 0);
}

TEST_F(brush_dabs, FailedBuildLeavesNoDabsAndAsksForRebuild) {
    pen_block& pen = current_pen();
    pen = round_pen(2);
    pen.min_size = pen.max_size = 3 * kOne;
    build_brush_dabs(pen);
    ASSERT_FALSE(brush_needs_rebuild());

    const size_t budget = GetMemoryBudget();
    // Leaves 64 KB of headroom. A disc of radius 200 covers about 125,000 pixels at a byte apiece,
    // so its mask cannot fit.
    SetMemoryBudget(MemoryInUse() + 64 * 1024);
    pen.min_size = pen.max_size = 200 * kOne;
    build_brush_dabs(pen);
    // Restored before the checks, so that a fatal assertion cannot leave later tests with the
    // small budget.
    SetMemoryBudget(budget);
    EXPECT_EQ(dab_sets().dab_set, nullptr);
    EXPECT_EQ(pen.dab_count, 0);
    // Zeroed sizes in the record of the last build cannot match a usable pen, which keeps
    // brush_needs_rebuild true. The unary plus hands the macro a plain value instead of the member
    // itself.
    EXPECT_EQ(+built_pen_block().min_size, 0);
    EXPECT_EQ(+built_pen_block().max_size, 0);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 11);
    EXPECT_TRUE(brush_needs_rebuild());

    // Sizes out of order or not positive: no dabs, no fault.
    alert_log_clear();
    pen.min_size = 0;
    build_brush_dabs(pen);
    EXPECT_EQ(dab_sets().dab_set, nullptr);
    pen.min_size = 5 * kOne;
    pen.max_size = 2 * kOne;
    build_brush_dabs(pen);
    EXPECT_EQ(dab_sets().dab_set, nullptr);
    // One message per rejected pen: first the zero minimum, then 5 above 2.
    EXPECT_EQ(alert_log().size(), 2u);

    // A radius of 1/65536 pixel covers at most a pixel and a radius of 20,000 pixels is too big for a
    // mask: neither faults.
    alert_log_clear();
    pen.min_size = pen.max_size = 1;
    build_brush_dabs(pen);
    ASSERT_TRUE(dab_sets().dab_set);
    EXPECT_LE(dab_mask_header_of(*dab_sets().dab_set[0]->masks[0]).covered, 1u);
    pen.min_size = pen.max_size = 20000 * kOne;
    build_brush_dabs(pen);
    EXPECT_EQ(dab_sets().dab_set, nullptr);
    // The log was cleared before the tiny radius, so a single entry also proves that build raised
    // no message.
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 11);
}

}  // namespace

namespace {

// A hard dab of radius 1 in a 10 x 10 area: its 6 x 6 bitmap lands at rows and columns 2..7,
// white but for the black centre (5, 5); the rest of the area is left.
TEST_F(brush_dabs, DabPreview) {
    pen_block pen = round_pen(6);
    std::vector<uint32_t> area(100, 0x12345678);
    // The last argument is the row stride in bytes: 10 pixels of 4 bytes. A result of 0 means the
    // preview was drawn.
    EXPECT_EQ(draw_dab_preview(kOne, 0, pen, area.data(), 10, 10, 40), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            uint32_t expected = 0x12345678;
            // Coverage is shown inverted, 255 as black and 0 as white. The bitmap's centre 3 is
            // placed on the area's centre 5, so it starts at 5 - 3 = 2.
            if (y >= 2 && y < 8 && x >= 2 && x < 8) expected = (y == 5 && x == 5) ? 0 : 0xFFFFFFFF;
            EXPECT_EQ(area[y * 10 + x], expected) << y << "," << x;
        }

    // Limited to the area: a 4 x 4 bitmap centred on (2, 2).
    int16_t rows, columns, column_offset, row_offset;
    Ptr bitmap = build_dab_bitmap(kOne, 0, pen, nullptr, &rows, &columns, &column_offset,
                                  &row_offset, 4, 5);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(columns, 5);
    // Offsets are relative to the dab's centre: half of 4 rows and half of 5 columns both give -2,
    // so the covered pixel is at row 2, column 2, byte 12.
    EXPECT_EQ(row_offset, -2);
    EXPECT_EQ(column_offset, -2);
    const auto* b = reinterpret_cast<const uint8_t*>(bitmap);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(b[i], i == 2 * 5 + 2 ? 255 : 0) << i;
    // The bitmap belongs to the caller and is a plain pointer, not a handle like the masks.
    DisposePtr(bitmap);
}

}  // namespace
