/*
 * Checks which dab store, tile walker and row kernel a method number puts into the shared
 * kernel_selection() state. A typical test sets the current method and, where it matters, a
 * current picture, runs a selection and reads the state back. The picture's mask view and frisket
 * mode pick the kernel set, and the method number picks the entry in it. This state is global and
 * a selection may leave slots as they were, so what a test sees can depend on the selections made
 * before it.
 */
#include <gtest/gtest.h>

#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/row_kernels.h"
#include "brush/kernels/two_color_ramp.h"
#include "colour/current_colors.h"
#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "ui/current_document.h"

namespace {

class brush_kernel_selection : public ::testing::Test {
protected:
    // With no current picture the plain set is chosen, so a test that needs another set must
    // assign current_picture itself.
    void SetUp() override {
        reset_brush_variant();
        reset_kernel_selection();
        current_picture = nullptr;
        document_.node.type = cruiser_picture;
        floater_.node.type = cruiser_picture;
    }
    // current_picture may point at a member of this fixture, so it has to be null again before the
    // members are destroyed.
    void TearDown() override {
        current_picture = nullptr;
        reset_kernel_selection();
        reset_two_color_ramp();
        reset_row_kernels();
    }
    // Format 3 makes the selection take the number as it stands. Under format 0 it would be
    // renumbered first, for example 1 to 2 (see OldNumbering).
    void select(int16_t method) {
        current_method().method_format = 3;
        current_method().method = method;
        select_brush_kernels();
    }
    picture document_{};
    picture floater_{};
};

using S = dab_store;
using W = tile_walker;

struct method_choice {
    int16_t method;
    dab_store store;
    tile_walker walker;
    // The kernels expected for frisket_draw_mode 0, 1 and 2, in that order.
    row_kernel plain, fm, fc;
};

// K3 pastes the suffixes, so K3(row_flat) gives row_flat, row_flat_fm, row_flat_fc. K1 repeats one
// name, for the mask methods, which use the same kernel in all three frisket modes.
#define K3(name) name, name##_fm, name##_fc
#define K1(name) name, name, name

// Methods 17 and 18 are absent because they leave some slots untouched and so have no fixed
// result; SlotsKeptWhereTheMethodSaysNothing covers them.
const method_choice choices[] = {
    {1, S::pen_store, W::paint_tile_runs, K3(row_flat)},
    {2, S::pen_store, W::paint_tile_runs, K3(row_soft)},
    {3, S::pen_store, W::paint_tile_runs, K3(row_soft_density)},
    {4, S::pen_store, W::paint_tile_runs_grain, K3(row_grain)},
    {5, S::pen_store, W::paint_tile_runs_grain, K3(row_soft_grain)},
    {6, S::pen_store, W::paint_tile_runs_grain, K3(row_soft_grain_density)},
    {7, S::pen_store, W::paint_tile_runs_grain, K3(row_grain_hard)},
    {8, S::pen_store, W::paint_tile_runs_grain, K3(row_grain_cut)},
    {9, S::pen_store, W::paint_tile_runs_grain, K3(row_grain_cut_density)},
    {10, S::pen_store, W::paint_tile_runs, K3(row_depth_density)},
    {11, S::pen_store_clone, W::paint_tile_runs_clone, K3(row_clone_soft)},
    {12, S::pen_store_clone, W::paint_tile_runs_clone_grain, K3(row_clone_soft_grain)},
    {13, S::pen_store_clone, W::paint_tile_runs_clone, K3(row_clone_flat)},
    {14, S::pen_store_clone, W::paint_tile_runs_clone_grain, K3(row_clone_grain_cut)},
    {15, S::pen_store, W::paint_tile_runs, K3(row_paper)},
    {16, S::pen_store, W::paint_tile_runs, K3(row_ramp_by_mask)},
    {19, S::pen_store, W::paint_tile_runs, K3(row_bleach)},
    {20, S::pen_store, W::paint_tile_runs, K3(row_darken)},
    {21, S::pen_store, W::paint_tile_runs_grain, K3(row_grain_hard_density)},
    {22, S::pen_store_wet, W::paint_tile_runs_wet, K3(row_wet_22)},
    {23, S::pen_store_wet, W::paint_tile_runs_wet, K3(row_wet_23)},
    {24, S::pen_store_wet, W::paint_tile_runs_wet, K3(row_wet_24)},
    {28, S::pen_store, W::paint_tile_runs, K1(mask_row_soft)},
    {29, S::pen_store, W::paint_tile_runs, K1(mask_row_flat)},
    {30, S::pen_store, W::paint_tile_runs_grain, K1(mask_row_grain_cut)},
    {31, S::pen_store, W::paint_tile_runs_grain, K1(mask_row_grain_hard)},
    {32, S::pen_store, W::paint_tile_runs_grain, K1(mask_row_soft_grain)},
    {33, S::pen_store, W::paint_tile_runs, K1(mask_row_max)},
    {34, S::pen_store, W::paint_tile_runs_grain, K3(row_ramp_by_grain)},
};

TEST_F(brush_kernel_selection, MethodTableInEverySet) {
    document_.frisket_draw_mode = 0;
    for (const method_choice& c : choices) {
        const row_kernel by_mode[3] = {c.plain, c.fm, c.fc};
        for (uint8_t mode = 0; mode < 3; ++mode) {
            document_.frisket_draw_mode = mode;
            current_picture = mode == 0 ? nullptr : &document_;  // no picture: the plain set
            // Without this reset, a slot left over from the previous mode or method could pass for
            // a fresh choice.
            reset_kernel_selection();
            select(c.method);
            const kernel_selection_state& k = kernel_selection();
            EXPECT_EQ(k.current_dab_store, c.store) << c.method;
            EXPECT_EQ(k.current_tile_walker, c.walker) << c.method;
            EXPECT_EQ(k.current_row_kernel, by_mode[mode]) << c.method << " mode " << int(mode);
        }
    }
}

// In the mask set the store is pen_store even for the cloning, smearing and wet methods, and the
// kernel is one that paints the mask byte. The walker need not be the method's usual one: 34 walks
// with grain in the other sets but without it here. Methods 17 and 18, which elsewhere keep old
// slots, get a full choice.
TEST_F(brush_kernel_selection, MaskSet) {
    struct row {
        int16_t method;
        tile_walker walker;
        row_kernel kernel;
    };
    const row rows[] = {
        {1, W::paint_tile_runs, mask_row_flat},        {13, W::paint_tile_runs, mask_row_flat},
        {29, W::paint_tile_runs, mask_row_flat},       {2, W::paint_tile_runs, mask_row_soft},
        {11, W::paint_tile_runs, mask_row_soft},       {17, W::paint_tile_runs, mask_row_soft},
        {18, W::paint_tile_runs, mask_row_soft},       {23, W::paint_tile_runs, mask_row_soft},
        {34, W::paint_tile_runs, mask_row_soft},       {28, W::paint_tile_runs, mask_row_soft},
        {4, W::paint_tile_runs_grain, mask_row_soft_grain},
        {22, W::paint_tile_runs_grain, mask_row_soft_grain},
        {32, W::paint_tile_runs_grain, mask_row_soft_grain},
        {7, W::paint_tile_runs_grain, mask_row_grain_hard},
        {21, W::paint_tile_runs_grain, mask_row_grain_hard},
        {8, W::paint_tile_runs_grain, mask_row_grain_cut},
        {12, W::paint_tile_runs_grain, mask_row_grain_cut},
        {14, W::paint_tile_runs_grain, mask_row_grain_cut},
        {33, W::paint_tile_runs, mask_row_max},
    };
    document_.mask_view = 1;
    document_.frisket_draw_mode = 1;  // the mask set wins over the frisket mode
    current_picture = &document_;
    EXPECT_EQ(current_kernel_set(), kernel_set::mask);
    for (const row& r : rows) {
        select(r.method);
        const kernel_selection_state& k = kernel_selection();
        EXPECT_EQ(k.current_dab_store, S::pen_store) << r.method;
        EXPECT_EQ(k.current_tile_walker, r.walker) << r.method;
        EXPECT_EQ(k.current_row_kernel, r.kernel) << r.method;
    }
    // Wet methods paint only the mask here, yet stay wet methods.
    select(22);
    EXPECT_EQ(current_method().wet_method, 1);
}

// A current node other than the document brings its own mask_view, which replaces the document's
// flag instead of being combined with it. Both mixed settings are tried, since an "or" of the two
// flags would pass the second check and an "and" would pass the first.
TEST_F(brush_kernel_selection, FloaterDecidesTheMaskSet) {
    document_.node.type = cruiser_picture;
    document_.current_cruiser = &floater_.node;
    current_picture = &document_;
    document_.mask_view = 1;
    floater_.mask_view = 0;
    EXPECT_EQ(current_kernel_set(), kernel_set::plain);
    floater_.mask_view = 1;
    document_.mask_view = 0;
    EXPECT_EQ(current_kernel_set(), kernel_set::mask);
    // The document itself as its current node is no floater.
    document_.current_cruiser = &document_.node;
    document_.mask_view = 1;
    EXPECT_EQ(current_kernel_set(), kernel_set::mask);
    // The floater's mask_view is still 1, so getting the frisket set here shows that its flag is
    // no longer read.
    document_.mask_view = 0;
    document_.frisket_draw_mode = 2;
    EXPECT_EQ(current_kernel_set(), kernel_set::frisket_complement);
}

// Format 0 methods are renumbered and then marked format 1. The flag chooses the mapping: method 1
// becomes 2 without it and 5 with it. Different numbers can end up the same (3 and 4 both give 1),
// so the step cannot be undone.
TEST_F(brush_kernel_selection, OldNumbering) {
    struct row {
        int16_t method;
        uint16_t flags;
        int16_t expected;
    };
    const row rows[] = {{1, 0, 2}, {2, 0, 3}, {3, 0, 1}, {4, 0, 1}, {1, 1, 5},
                        {2, 1, 6}, {3, 1, 9}, {4, 1, 8}, {9, 1, 13}, {12, 0, 12}};
    for (const row& r : rows) {
        // The row before left format 1, so format 0 must be written again or this number would not
        // be translated.
        current_method().method_format = 0;
        current_method().method = r.method;
        current_method().method_flags = r.flags;
        select_brush_kernels();
        // The unary plus yields a temporary int, so EXPECT_EQ binds its references to that and not
        // to the field itself.
        EXPECT_EQ(+current_method().method, r.expected) << r.method << "/" << r.flags;
        EXPECT_EQ(+current_method().method_format, 1);
        // If the translation ran twice, method 1, now 2, would go on to become 3.
        select_brush_kernels();  // a second selection keeps it
        EXPECT_EQ(+current_method().method, r.expected);
    }
}

TEST_F(brush_kernel_selection, SlotsKeptWhereTheMethodSaysNothing) {
    // Fills the slots with known values, the grain walker and row_soft_grain, which the later
    // checks expect to find still in place.
    select(5);
    // A copy, because the accessor returns the live state that the next selections change.
    const kernel_selection_state before = kernel_selection();
    // Out of range: nothing changes but wet_method.
    current_method().wet_method = 1;
    // The highest method is 34, so 0 and 35 are the nearest numbers outside the range. wet_method
    // was set to 1 first so that its clearing can be seen.
    select(0);
    EXPECT_EQ(kernel_selection().current_dab_store, before.current_dab_store);
    EXPECT_EQ(kernel_selection().current_row_kernel, before.current_row_kernel);
    EXPECT_EQ(+current_method().wet_method, 0);
    select(35);
    EXPECT_EQ(kernel_selection().current_row_kernel, before.current_row_kernel);

    // Smearing keeps the walker and the kernel; resampling keeps the kernel.
    select(17);
    EXPECT_EQ(kernel_selection().current_dab_store, S::pen_store_smear);
    EXPECT_EQ(kernel_selection().current_tile_walker, W::paint_tile_runs_grain);
    EXPECT_EQ(kernel_selection().current_row_kernel, row_soft_grain);
    select(18);
    EXPECT_EQ(kernel_selection().current_dab_store, S::pen_store_clone);
    EXPECT_EQ(kernel_selection().current_tile_walker, W::paint_tile_runs_resample);
    EXPECT_EQ(kernel_selection().current_row_kernel, row_soft_grain);

    // This empties the walker and kernel slots, so the selection of method 2 that follows has to
    // fill them, not keep them.
    select_alternate_store_2();
    EXPECT_EQ(kernel_selection().current_dab_store, S::pen_store_alt_2);
    EXPECT_EQ(kernel_selection().current_tile_walker, W::none);
    EXPECT_EQ(kernel_selection().current_row_kernel, nullptr);
    select(2);
    EXPECT_EQ(kernel_selection().current_row_kernel, row_soft);
}

// The hook takes no arguments, so its count lives outside the test, which must zero it before
// counting.
int ramp_builds = 0;
void count_ramp_build() { ++ramp_builds; }

TEST_F(brush_kernel_selection, RampMethodsRebuildTheRamp) {
    // The next test needs the real builder, so this replacement must not outlive the test; the
    // fixture's resets stand between the two.
    kernel_selection().build_two_color_ramp = count_ramp_build;
    ramp_builds = 0;
    select(16);
    select(34);
    select(2);
    // Methods 16 and 34 build once each and method 2 not at all.
    EXPECT_EQ(ramp_builds, 2);
    document_.mask_view = 1;
    current_picture = &document_;
    select(16);
    EXPECT_EQ(ramp_builds, 2);  // not in the mask set
}

TEST_F(brush_kernel_selection, TheRampRunsFromTheBackgroundToTheCurrentColour) {
    current_colors().current_color = 0x0000FF;
    current_colors().current_background_color = 0xFFFF00;
    select(16);
    const uint32_t* ramp = row_kernels().two_color_ramp;
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp[0], 0xFFFF00u);
    EXPECT_EQ(ramp[255], 0x0000FFu);
    // Half way: about half of each colour (the blend is dithered).
    EXPECT_NEAR(int(ramp[128] >> 16), 127, 2);
    // Entry 128 lies 128/255 of the way along: blue climbs from 0 to 128 while red drops from 255
    // to 127.
    EXPECT_NEAR(int(ramp[128] & 0xFF), 128, 2);
    // The zero top byte lets a whole entry be compared with a masked pixel below.
    EXPECT_EQ(ramp[128] >> 24, 0u);
    // A method-16 dab paints the ramp colour of the pixel's mask byte.
    set_dab_strengths(0x10000, 0x10000);
    const uint8_t coverage[1] = {255};
    // The top byte 0x80 is 128, which is why the result is compared with ramp[128]. Full coverage
    // and strength replace the white completely.
    uint32_t pixel = 0x80FFFFFF;
    ASSERT_NE(kernel_selection().current_row_kernel, nullptr);
    kernel_selection().current_row_kernel(&pixel, coverage, nullptr, nullptr, 1);
    EXPECT_EQ(pixel & 0xFFFFFF, ramp[128]);
    // A colour change reaches the ramp at the next selection (every stroke makes one).
    current_colors().current_color = 0xFF0000;
    // Selecting the other ramp method shows that either one refreshes the shared ramp.
    select(34);
    EXPECT_EQ(row_kernels().two_color_ramp[255], 0xFF0000u);
    reset_two_color_ramp();
    EXPECT_EQ(row_kernels().two_color_ramp, nullptr);
}

}  // namespace
