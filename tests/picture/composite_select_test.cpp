/*
 * Checks which row kernel and opacity land in the shared composite state for a picture's method,
 * opacity and mask fields, or for a shape's packed fill and stroke fields. Each test sets the
 * fields, calls a select function, then reads the choice back through current_composite_kernel and
 * current_composite_opacity. That choice outlives the call, and a method without a kernel leaves
 * the earlier one standing, so the order of calls within a test matters. The fixture resets the
 * state around each test for the same reason. Expected kernels are named functions listed in
 * variant order, or come from composite_method_kernel.
 */
#include "picture/pixelops/composite_select.h"

#include <gtest/gtest.h>

#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/composite_kernels.h"
#include "picture/tiles/picture.h"

namespace {

class picture_composite_select : public ::testing::Test {
protected:
    void SetUp() override { reset_composite_state(); }
    // The noise ring is reset here as well, because one test overwrites its entries.
    void TearDown() override {
        reset_composite_state();
        reset_blend_noise();
    }
    static picture layer(int16_t method, uint16_t opacity) {
        picture p{};
        p.composite_method = method;
        p.opacity = opacity;
        return p;
    }
};

// One combination of mask fields, copied into a picture by apply, and the variant it picks,
// counted from 1. The item's own mask picks a group of three: 1 to 3 when on with sense 0, 4 to 6
// when on with another sense, 7 to 9 when off. The background mask picks the place in the group:
// off, on, on and inverted. So {1, 7, 1, 9} starts at 4 and adds 2, giving 6. A sense whose flag
// is off has no effect.
struct MaskFlags {
    uint8_t own_flag, own_sense, dest_flag, dest_sense;
    int variant;
};
// The variant each combination of the mask fields picks (any nonzero sense counts).
const MaskFlags kMaskCases[] = {
    {1, 0, 0, 0, 1}, {1, 0, 1, 0, 2}, {1, 0, 1, 1, 3}, {1, 7, 0, 0, 4}, {1, 7, 1, 0, 5},
    {1, 7, 1, 9, 6}, {0, 0, 0, 0, 7}, {0, 1, 1, 0, 8}, {0, 1, 1, 1, 9}, {0, 0, 0, 5, 7},
};

void apply(picture& p, const MaskFlags& f) {
    p.item_masking_on = f.own_flag;
    p.item_masking_sense = f.own_sense;
    p.background_masking_on = f.dest_flag;
    p.background_masking_sense_inverted = f.dest_sense;
}

TEST_F(picture_composite_select, OpacityZeroDoesNothingWhateverTheMethod) {
    for (int16_t method : {0, 3, 7, 12, 24, 40}) {
        // Planting another kernel first proves that the selection itself installs
        // composite_row_nothing. The mask view is on too, so opacity 0 must win over it.
        composite_state.kernel = blend_row_normal;
        picture p = layer(method, 0);
        p.mask_view = 1;
        select_composite_kernel(&p);
        EXPECT_EQ(current_composite_kernel(), composite_row_nothing) << method;
        EXPECT_EQ(current_composite_opacity(), 0);
    }
    // Runs the chosen kernel on a white source: the destination must keep all four bytes, the mask
    // byte included.
    uint32_t dst = 0x12345678, src = 0x00FFFFFF;
    current_composite_kernel()(&dst, &src, 1);
    EXPECT_EQ(dst, 0x12345678u);
}

// The mask view overrides method 12. Only 65535 counts as full opacity; 65534 already takes the
// opacity kernel.
TEST_F(picture_composite_select, ShownMaskTakesTheGreyKernels) {
    picture p = layer(12, 65535);
    p.mask_view = 1;
    p.item_masking_on = 1;
    select_composite_kernel(&p);
    EXPECT_EQ(current_composite_kernel(), blend_row_mask_as_grey);
    p.opacity = 65534;
    select_composite_kernel(&p);
    EXPECT_EQ(current_composite_kernel(), blend_row_mask_as_grey_opacity);
    EXPECT_EQ(current_composite_opacity(), 65534);
}

TEST_F(picture_composite_select, DefaultMethodAtFullOpacityHasNoOpacityKernels) {
    const composite_kernel expected[9] = {
        blend_row_normal,
        blend_row_where_dest_mask,
        blend_row_where_dest_unmasked,
        blend_row_inverted,
        blend_row_inverted_where_dest_mask,
        blend_row_inverted_where_dest_unmasked,
        blend_row_plain,
        blend_row_plain_where_dest_mask,
        blend_row_plain_where_dest_unmasked,
    };
    // Methods 0 and 8 share the same nine kernels.
    for (int16_t method : {0, 8}) {
        for (const MaskFlags& f : kMaskCases) {
            picture p = layer(method, 65535);
            apply(p, f);
            select_composite_kernel(&p);
            EXPECT_EQ(current_composite_kernel(), expected[f.variant - 1])
                << "method " << method << " variant " << f.variant;
        }
    }
}

TEST_F(picture_composite_select, OtherOpacitiesAndMethodsTakeTheirFamilyVariant) {
    const composite_kernel opacity_kernels[9] = {
        blend_row_normal_opacity,
        blend_row_where_dest_mask_opacity,
        blend_row_where_dest_unmasked_opacity,
        blend_row_inverted_opacity,
        blend_row_inverted_where_dest_mask_opacity,
        blend_row_inverted_where_dest_unmasked_opacity,
        blend_row_plain_opacity,
        blend_row_plain_where_dest_mask_opacity,
        blend_row_plain_where_dest_unmasked_opacity,
    };
    for (const MaskFlags& f : kMaskCases) {
        picture p = layer(0, 65534);
        apply(p, f);
        select_composite_kernel(&p);
        EXPECT_EQ(current_composite_kernel(), opacity_kernels[f.variant - 1]) << f.variant;
        // These methods use the same kernel lookup even at full opacity. Missing from the list are
        // 0 and 8, which have kernels of their own for full opacity, and 7, 10, 16 and 20, which
        // have no kernel. The mask fields set by apply stay in p throughout.
        for (int16_t method :
             {1, 2, 3, 4, 5, 6, 9, 11, 12, 13, 14, 15, 17, 18, 19, 21, 22, 23, 24}) {
            p.composite_method = method;
            p.opacity = 65535;
            select_composite_kernel(&p);
            EXPECT_EQ(current_composite_kernel(), composite_method_kernel(method, f.variant))
                << "method " << method << " variant " << f.variant;
        }
    }
}

// Screen over black by a white source at full weight gives white; method 7 then keeps that
// kernel with its own opacity.
TEST_F(picture_composite_select, MethodWithoutKernelKeepsThePreviousOne) {
    for (auto& v : blend_noise_ring.ring) v = 16384;
    picture p = layer(12, 65535);
    select_composite_kernel(&p);
    composite_kernel screen = current_composite_kernel();
    uint32_t dst = 0x44000000, src = 0x00FFFFFF;
    screen(&dst, &src, 1);
    EXPECT_EQ(dst, 0x44FFFFFFu);
    // Besides the gaps in the numbering, 25 lies just past the last method and -3 below the first.
    // The opacity is still replaced, so the kept kernel would run with 1234.
    for (int16_t method : {7, 10, 16, 20, 25, -3}) {
        picture q = layer(method, 1234);
        select_composite_kernel(&q);
        EXPECT_EQ(current_composite_kernel(), screen) << method;
        EXPECT_EQ(current_composite_opacity(), 1234);
    }
}

TEST_F(picture_composite_select, ShapeSelection) {
    // Fill method 12 in bits 20-25, stroke method 8 in bits 26-31.
    shape_composite_fields shape{(12u << 20) | (8u << 26), 40000, 65535};
    // The flag picks the half of the shape: false for the fill, true for the stroke. Either way
    // variant 1 is used.
    select_shape_composite_kernel(shape, false);
    EXPECT_EQ(current_composite_kernel(), composite_method_kernel(12, 1));
    EXPECT_EQ(current_composite_opacity(), 40000);
    select_shape_composite_kernel(shape, true);
    EXPECT_EQ(current_composite_kernel(), blend_row_normal);
    EXPECT_EQ(current_composite_opacity(), 65535);
    shape.stroke_opacity = 100;
    select_shape_composite_kernel(shape, true);
    EXPECT_EQ(current_composite_kernel(), blend_row_normal_opacity);

    // Fill method 0 at full opacity; stroke methods 7 and 63 have no kernel.
    shape = {(0u << 20) | (7u << 26), 65535, 500};
    select_shape_composite_kernel(shape, false);
    EXPECT_EQ(current_composite_kernel(), blend_row_normal);
    select_shape_composite_kernel(shape, true);
    EXPECT_EQ(current_composite_kernel(), blend_row_normal);
    EXPECT_EQ(current_composite_opacity(), 500);
    // Unlike a picture, a shape at opacity 0 still gets its method's kernel, not
    // composite_row_nothing. Stroke method 63, the largest six bits can hold, then leaves the
    // fill's kernel in place.
    shape = {(19u << 20) | (63u << 26), 0, 9};
    select_shape_composite_kernel(shape, false);
    EXPECT_EQ(current_composite_kernel(), composite_method_kernel(19, 1));
    EXPECT_EQ(current_composite_opacity(), 0);
    select_shape_composite_kernel(shape, true);
    EXPECT_EQ(current_composite_kernel(), composite_method_kernel(19, 1));
}

}  // namespace
