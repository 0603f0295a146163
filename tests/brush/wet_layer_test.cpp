/*
 * Checks how paint in a picture's wet layer spreads, freezes, dries into the canvas and comes back
 * on undo. SetUp builds a white 40 by 40 picture through the script player, gives it a wet layer
 * and swaps the global density tables for linear ones, so that the result of a diffusion pass can
 * be worked out by hand. The tests place single wet pixels, run a pass or a dry on p_ and compare
 * exact pixel values or the number of undo steps. The last test drives the same layer through
 * script commands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/alerts.h"
#include "brush/kernels/paper_grain.h"
#include "brush/wet_layer.h"
#include "commands_fixture.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "ui/current_document.h"

namespace {

// Density 4 x (255 - value) and back: white has no density.
struct inverse_density_tables {
    // The round trip is exact: value 64 gives density 764, and 764 / 4 = 191 leads back to 64.
    // Densities past 1020 are held at 255 before the subtraction, so the byte ends at 0 and does
    // not wrap.
    int16_t forward[256];
    uint8_t back[kDensityOutputEntries];
    inverse_density_tables() {
        for (int c = 0; c < 256; ++c) forward[c] = int16_t(4 * (255 - c));
        for (int i = 0; i < kDensityOutputEntries; ++i) back[i] = uint8_t(255 - std::min(255, i / 4));
    }
};

uint32_t grey(uint32_t v) { return v << 16 | v << 8 | v; }

class brush_wet_layer : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        // The tables are global and are about to point into tables_, a member of this fixture.
        // TearDown puts the saved ones back, since the pointers would otherwise dangle once the
        // fixture is destroyed.
        saved_ = density_tables;
        density_tables.density_table = tables_.forward;
        density_tables.density_output_table = tables_.back;
        reset_paper_grain();
        ASSERT_TRUE(play_text("new width 40 height 40 resolution   72.00000 width_unit 2 height_unit 2 "
                              "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
        adopt_current_picture();
        p_ = current_picture;
        ASSERT_TRUE(init_tile_map(&p_->wet_layer, p_, p_->width, p_->height, 0));
        p_->wet_paint_on = 1;
    }
    void TearDown() override {
        density_tables = saved_;
        reset_paper_grain();
        brush_script_fixture::TearDown();
    }
    // Opens an undo step of its own for each pixel, so a test that counts steps must take its
    // starting count after the last put_wet. The flag is set by hand because passes and dries are
    // expected to do nothing while it is 0.
    void put_wet(int16_t x, int16_t y, uint32_t v) {
        begin_undo(p_, 1, 1);
        write_tile_row_undoable(&p_->wet_layer, y, x, 1, &v);
        p_->wet_holds_paint = 1;
    }
    uint32_t wet(int16_t x, int16_t y) {
        uint32_t v = 0;
        read_tile_row(&p_->wet_layer, y, x, 1, &v);
        return v;
    }
    std::vector<uint32_t> wet_all() {
        std::vector<uint32_t> out(size_t(p_->width) * size_t(p_->height));
        for (int16_t y = 0; y < p_->height; ++y) read_tile_row(&p_->wet_layer, y, 0, p_->width, &out[size_t(y) * p_->width]);
        return out;
    }
    int undo_count() {
        int n = 0;
        // The list is circular with undo_list as its head, so the walk ends on coming back to the
        // head; a null link ends it too.
        for (list_node* l = p_->undo_list.next; l && l != &p_->undo_list; l = l->next) ++n;
        return n;
    }
    // A Rect holds top, left, bottom, right, the last two exclusive: {20, 20, 21, 21} is the
    // single pixel (20, 20).
    void one_pass(Rect r) { diffuse_wet_layer(p_, &r, 1, 0); }
    DensityTablesState saved_{};
    inverse_density_tables tables_;
    picture* p_ = nullptr;
};

// A grey-64 pixel moves 3/8 of its density (764 -> 286) to the first lightest neighbour.
constexpr uint32_t kCentreAfter = 0x41888888;  // 255 - (764 - 286) / 4 = 136
constexpr uint32_t kTargetAfter = 0x41B8B8B8;  // 255 - 286 / 4 = 184

TEST_F(brush_wet_layer, an_isolated_pixel_gives_to_the_pixel_two_rows_above) {
    put_wet(20, 20, grey(64) | 0x40000000);
    one_pass({20, 20, 21, 21});
    EXPECT_EQ(wet(20, 20), kCentreAfter);
    EXPECT_EQ(wet(20, 18), kTargetAfter);
    // Nothing else received paint.
    std::vector<uint32_t> all = wet_all();
    // The receiver at (20, 18) is itself within the rows the pass works on, yet it holds exactly
    // the 286 it was given and the count is 2: paint that arrives during a pass is not handed on
    // by the same pass.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](uint32_t v) { return v != 0; }), 2);
}

TEST_F(brush_wet_layer, order_of_neighbours_and_the_diagonal_rule) {
    struct {
        const char* name;
        std::vector<std::pair<int, int>> darker;  // neighbours given the centre's colour
        int tx, ty;                             // where the paint goes
    } cases[] = {
        {"up taken: right next", {{20, 18}}, 22, 20},
        {"up, right taken: down", {{20, 18}, {22, 20}}, 20, 22},
        {"orthogonals taken, diagonals equal: none wins", {{20, 18}, {22, 20}, {20, 22}, {18, 20}}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_tile_map(&p_->wet_layer);
        // The neighbours have the centre's density, so the lift towards them is 0 and they are
        // passed over. The 02 top byte freezes them; unfrozen, they could be centres too and move
        // paint of their own.
        for (auto [x, y] : c.darker) put_wet(int16_t(x), int16_t(y), grey(64) | 0x02000000);
        put_wet(20, 20, grey(64));
        one_pass({20, 20, 21, 21});
        if (c.tx < 0) {
            // Every orthogonal lift is 0: the diagonal's 191 beats 5 x 0, up-left first, and
            // of the two knight's-move pixels of equal grain (y-2, x-1) receives.
            EXPECT_EQ(wet(19, 18), kTargetAfter);
        } else {
            EXPECT_EQ(wet(int16_t(c.tx), int16_t(c.ty)), kTargetAfter);
        }
        EXPECT_EQ(wet(20, 20), kCentreAfter);
    }
}

TEST_F(brush_wet_layer, paint_moved_below_the_last_centre_row_is_kept) {
    // The rect {20, 20, 21, 21} grows to rows 18 .. 22: row 22 is the last centre, and its
    // paint, with up and right taken, goes down to row 24.
    put_wet(20, 20, grey(64) | 0x02000000);
    put_wet(22, 22, grey(64) | 0x02000000);
    put_wet(20, 22, grey(64));
    one_pass({20, 20, 21, 21});
    EXPECT_EQ(wet(20, 22), kCentreAfter);
    // Row 24 lies outside the centre rows, so it must be written back as well; a pass that stored
    // just rows 18 to 22 would take 286 from the centre and lose it.
    EXPECT_EQ(wet(20, 24), kTargetAfter);
}

TEST_F(brush_wet_layer, frozen_pixels_receive_and_never_give) {
    put_wet(20, 20, grey(64));
    freeze_wet_rect(p_, {20, 20, 21, 21});
    EXPECT_EQ(wet(20, 20), grey(64) | 0x02000000u);
    EXPECT_EQ(wet(21, 20), 0u);  // an empty pixel stays empty
    one_pass({20, 20, 21, 21});
    EXPECT_EQ(wet(20, 20), grey(64) | 0x02000000u);
    EXPECT_EQ(wet(20, 18), 0u);
    thaw_wet_rect(p_, {20, 20, 21, 21});
    EXPECT_EQ(wet(20, 20), grey(64));
    // A frozen white pixel above an unfrozen dark one receives.
    put_wet(20, 18, 0x02FFFFFF);
    one_pass({20, 20, 21, 21});
    EXPECT_EQ(wet(20, 20), kCentreAfter);
    EXPECT_EQ(wet(20, 18), kTargetAfter);
}

// A centre looks two pixels away, so in a 40-pixel picture it must lie between 2 and 37; at 0, 1,
// 38 or 39 a neighbour would fall outside.
TEST_F(brush_wet_layer, the_edge_rows_and_columns_are_never_centres) {
    for (int16_t y : {0, 1, 38, 39}) put_wet(20, y, grey(64));
    for (int16_t x : {0, 1, 38, 39}) put_wet(x, 20, grey(64));
    const std::vector<uint32_t> before = wet_all();
    one_pass({0, 0, 40, 40});
    EXPECT_EQ(wet_all(), before);
}

TEST_F(brush_wet_layer, frisket_weight_zero_neither_gives_nor_receives) {
    // Mask byte 0 everywhere but the centre column: the target above is masked out.
    for (int16_t y = 0; y < 40; ++y)
        for (int16_t x = 0; x < 40; ++x) {
            uint32_t v = 0xFFFFFF | (x == 20 && y == 20 ? 0xFF000000u : 0);
            write_tile_row(&p_->canvas, y, x, 1, &v);
        }
    p_->frisket_draw_mode = 1;
    put_wet(20, 20, grey(64));
    put_wet(10, 10, grey(64));
    one_pass({0, 0, 40, 40});
    // The giver's loss depends on its own weight: it drops from 764 to 478 even though the masked
    // target takes nothing, so the total density is not kept here.
    EXPECT_EQ(wet(20, 20), kCentreAfter);  // full weight gives
    EXPECT_EQ(wet(20, 18), 0u);           // weight 0 receives nothing
    EXPECT_EQ(wet(10, 10), grey(64));      // weight 0 gives nothing
}

TEST_F(brush_wet_layer, nothing_happens_without_paint) {
    const int before = undo_count();
    p_->wet_holds_paint = 0;
    dry_wet_layer(p_, 1);
    one_pass({0, 0, 40, 40});
    EXPECT_EQ(undo_count(), before);
    // Each half clears one flag and leaves the other set, so both are shown to be needed on their
    // own.
    p_->wet_holds_paint = 1;
    p_->wet_paint_on = 0;
    dry_wet_layer(p_, 1);
    one_pass({0, 0, 40, 40});
    EXPECT_EQ(undo_count(), before);
}

TEST_F(brush_wet_layer, drying_with_undo_and_undo_restore_both_layers) {
    put_wet(5, 5, grey(64) | 0xFF000000);
    put_wet(130 % 40, 30, grey(10) | 0x40000000);
    const std::vector<uint32_t> canvas_before = canvas(), wet_before = wet_all();
    // Taken after both put_wet calls, which add steps of their own. The dry must add exactly one,
    // and a single undo must then restore canvas, wet layer and flag together.
    const int before = undo_count();
    dry_wet_layer(p_, 1);
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(p_->wet_holds_paint, 0);
    EXPECT_NE(canvas(), canvas_before);
    EXPECT_EQ(wet(5, 5), 0u);
    apply_undo(false);
    EXPECT_EQ(canvas(), canvas_before);
    EXPECT_EQ(wet_all(), wet_before);
    EXPECT_EQ(p_->wet_holds_paint, 1);
}

TEST_F(brush_wet_layer, drying_without_undo_leaves_no_wet_tile) {
    put_wet(5, 5, grey(64) | 0xFF000000);
    dry_wet_layer(p_, 0);
    for (int32_t i = 0; i < p_->wet_layer.across * p_->wet_layer.down; ++i)
        EXPECT_TRUE(p_->wet_layer.entries[i].offset & tile_no_disk_copy);
    EXPECT_NE(pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

// Command-period while the undo copy is made: the pass is given up, the wet layer as it was.
TEST_F(brush_wet_layer, cancelling_the_undo_copy_leaves_the_wet_layer) {
    put_wet(20, 20, grey(64));
    const std::vector<uint32_t> before = wet_all();
    // The probe answers yes at the first question, which stops the pass during its undo copy.
    // Probe and abort flag are global, so both are reset before the checks; left set, they could
    // stop later work too.
    set_command_period_probe([] { return true; });
    Rect r{20, 20, 21, 21};
    diffuse_wet_layer(p_, &r, 1, 0);
    set_command_period_probe(nullptr);
    set_user_abort(0);
    EXPECT_EQ(wet_all(), before);
}

TEST_F(brush_wet_layer, row_buffers_out_of_memory_change_nothing) {
    put_wet(20, 20, grey(64));
    const std::vector<uint32_t> before = wet_all();
    const size_t budget = GetMemoryBudget();
    // A row of 40 pixels needs 160 bytes at 4 bytes each. The old budget returns before the
    // checks, so the limit covers the pass alone.
    SetMemoryBudget(MemoryInUse() + 100);  // no room for a row of 40 pixels
    one_pass({20, 20, 21, 21});
    SetMemoryBudget(budget);
    EXPECT_TRUE(saw_message(11));
    EXPECT_EQ(wet_all(), before);
}

}  // namespace

namespace {

using script_test::bytes;

TEST_F(brush_wet_layer, wet_paint_and_dry_records_and_plays) {
    struct {
        const char* text;
        bytes record;
    } forms[] = {
        {"wet_paint\n", {0, 64, 0, 1, 0, 0, 0, 8}},
        {"wet_paint on\n", {0, 64, 0, 1, 0, 0, 0, 8}},
        {"wet_paint off\n", {0, 64, 0, 0, 0, 0, 0, 8}},
        {"dry\n", {0, 65, 0, 0, 0, 0, 0, 8}},
    };
    for (const auto& f : forms) {
        bool ok = false;
        EXPECT_EQ(compile(f.text, &ok), f.record) << f.text;
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    compile("wet_paint maybe\n", &ok);
    EXPECT_FALSE(ok);

    // On while on changes nothing; a dry with nothing wet is skipped and the script goes on.
    const int before = undo_count();
    ASSERT_TRUE(play_text("wet_paint on\ndry\nwet_paint off\n"));
    EXPECT_EQ(p_->wet_paint_on, 0);
    // The single new step therefore comes from the off; the layer was already on from SetUp.
    EXPECT_EQ(undo_count(), before + 1);
    ASSERT_TRUE(play_text("wet_paint\n"));
    EXPECT_EQ(p_->wet_paint_on, 1);
    // A played dry with paint merges it as one undo step.
    put_wet(5, 5, grey(64) | 0xFF000000);
    const int painted = undo_count();
    ASSERT_TRUE(play_text("dry\n"));
    EXPECT_EQ(undo_count(), painted + 1);
    EXPECT_EQ(p_->wet_holds_paint, 0);
    EXPECT_NE(pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
