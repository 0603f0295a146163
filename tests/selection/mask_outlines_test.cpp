// The colour-range selection's engines: the seed fill (connected or over a rectangle, whole even
// past its work stack) and the mask traced into outline friskets (corners only, holes
// inverted, small contours dropped, the mask rendered back byte for byte).
#include <gtest/gtest.h>

#include <string>

#include "platform/core/memory.h"
#include "selection/color_range.h"
#include "ui/alerts.h"
#include "selection/frisket.h"
#include "selection/mask_outlines.h"
#include "selection/seed_fill.h"
#include "selection/selection_document_fixture.h"
#include "selection/selection_setup.h"

namespace {

using namespace selection_test;

// The top byte is the mask, here 255, and the lower three are red, green and blue.
constexpr uint32_t red = 0xFFC83232u, blue = 0xFF3232C8u;

class mask_outlines : public selection_document_fixture {
protected:
    void SetUp() override {
        selection_document_fixture::SetUp();
        reset_selection_setup();
        init_color_range_tables();
    }
    // The fill's buffers, its stack limit and the selection setup are shared by the whole program,
    // so they are put back here or they would reach the next test. A limit of 0 means the normal
    // stack.
    void TearDown() override {
        seed_fill_free();
        seed_fill_test::limit_stack(0);
        reset_selection_setup();
        selection_document_fixture::TearDown();
    }
    // 'r' red, anything else blue; mask 255.
    picture* drawn(const std::vector<std::string>& rows) {
        return open_drawn(rows, [](char c) { return c == 'r' ? red : blue; });
    }
    // Mask 0 where the text has 's', 255 elsewhere.
    picture* selected(const std::vector<std::string>& rows) {
        // Both values have the same grey, so nothing but the mask byte tells a selected pixel from
        // the rest.
        return open_drawn(rows, [](char c) { return c == 's' ? 0x00808080u : 0xFF808080u; });
    }
    // The marks belong to the fill and not to the picture, which only supplies the size. Each row
    // becomes one line of text, so a failed comparison can be read as a drawing.
    static std::string marks_of(picture* p) {
        std::string out;
        for (int16_t y = 0; y < p->height; ++y) {
            for (int16_t x = 0; x < p->width; ++x) out += seed_fill_marked(x, y) ? 'x' : '.';
            out += '\n';
        }
        return out;
    }
    // The order matters: the range is started from the colour without its mask byte, the hue range
    // is closed, and only then are the tables built from the result.
    static void sample_red() {
        start_color_range(red & 0xFFFFFF);
        close_hue_range();
        build_color_range_tables();
    }
};

// The teeth between two full rows give the fill many branches to remember, which overruns a small
// stack. The red runs in the last row are cut off by a blue row, so a connected fill must not
// reach them.
const std::vector<std::string> comb = {
    "rrrrrrrrrrrrrrrrrrrr",
    "r.r.r.r.r.r.r.r.r.r.",
    "r.r.r.r.r.r.r.r.r.r.",
    "r.r.r.r.r.r.r.r.r.r.",
    "rrrrrrrrrrrrrrrrrrrr",
    "....................",
    "rr..............rrrr",
};

TEST_F(mask_outlines, TheSeedFillMarksTheConnectedAreaWholeEvenPastItsStack) {
    picture* p = drawn(comb);
    sample_red();
    std::string with_full_stack;
    // The run with limit 0 comes first because its marks are the reference for the run with two
    // seeds.
    for (int32_t seeds : {0, 2}) {
        seed_fill_test::limit_stack(seeds);
        seed_fill_setup();
        ASSERT_TRUE(seed_fill_alloc());
        // A Point holds the row first, so this is row 2, column 4, a red pixel in the middle of a
        // tooth.
        seed_fill_from_point(Point{2, 4});
        const std::string marks = marks_of(p);
        if (seeds == 0) with_full_stack = marks;
        else EXPECT_EQ(marks, with_full_stack) << "a stack of two seeds still fills the whole area";
        seed_fill_free();
    }
    EXPECT_EQ(with_full_stack,
              "xxxxxxxxxxxxxxxxxxxx\nx.x.x.x.x.x.x.x.x.x.\nx.x.x.x.x.x.x.x.x.x.\nx.x.x.x.x.x.x.x.x.x.\n"
              "xxxxxxxxxxxxxxxxxxxx\n....................\n....................\n");
}

TEST_F(mask_outlines, OverARectangleEveryPassingPixelIsMarkedAndGoesIntoTheMask) {
    picture* p = drawn(comb);
    sample_red();
    seed_fill_setup();
    ASSERT_TRUE(seed_fill_alloc());
    // The rectangle covers rows 4 to 6. Both red runs in row 6 are marked although blue separates
    // them from row 4, and the teeth stay unmarked although they touch row 4, because they lie
    // above the rectangle.
    seed_fill_mark_in_range(Rect{4, 0, 7, 20});
    seed_fill_apply_to_mask();
    EXPECT_EQ(selected_text(p), "....................\n....................\n....................\n....................\n"
                          "ssssssssssssssssssss\n....................\nss..............ssss\n");
    EXPECT_EQ(seed_fill_marked_rect(), (Rect{4, 0, 7, 20}));
    // This pixel is now selected, so its mask byte has changed while its colour must not have.
    EXPECT_EQ(at(p, 0, 4) & 0xFFFFFFu, red & 0xFFFFFFu) << "colours kept";
}

// The areas are doubled to stay whole numbers, so each pixel counts 2. The 2 by 2 block gives 8;
// the ring's outer contour gives 3 * 3 * 2 = 18 and its one-pixel hole -2.
TEST_F(mask_outlines, ContoursFollowPixelEdgesWithCornersOnly) {
    struct {
        std::vector<std::string> rows;
        size_t contours;
        std::vector<int64_t> areas2;  // signed, selected on the right: outer positive
    } cases[] = {
        {{"....", ".ss.", ".ss.", "...."}, 1, {8}},
        {{"sss", "s.s", "sss"}, 2, {18, -2}},             // a hole, after its owner
        {{"s.", ".s"}, 2, {2, 2}},                        // corner neighbours stay apart
        {{"...", ".ss", ".ss"}, 1, {8}},                  // closed along the bottom edge
        {{"ss.", "s..", "..."}, 1, {6}},                  // an L: six corners
    };
    for (const auto& c : cases) {
        picture* p = selected(c.rows);
        const auto contours = trace_mask_contours(p, Rect{0, 0, p->height, p->width});
        // This assertion stops the test on a wrong count, which keeps the index into areas2 within
        // range below.
        ASSERT_EQ(contours.size(), c.contours) << c.rows[0];
        for (size_t i = 0; i < contours.size(); ++i) EXPECT_EQ(contour_area2(contours[i]), c.areas2[i]) << c.rows[0];
    }
    picture* l = selected({"ss.", "s..", "..."});
    // The L's boundary is 8 pixel edges long, so 6 points show that those in the middle of
    // straight runs were left out.
    EXPECT_EQ(trace_mask_contours(l, Rect{0, 0, 3, 3})[0].size(), 6u);
}

TEST_F(mask_outlines, TheFrisketsMadeRenderTheMaskBackByteForByte) {
    picture* p = selected({"............", ".ssssssss...", ".s......s...", ".s..ss..s...", ".s..ss..s...",
                           ".s......s...", ".ssssssss...", "..........ss", "..........ss"});
    const std::string before = selected_text(p);
    // The counter runs on from earlier work, so the test compares the increase and not the value.
    const int16_t outlines = color_range().outline_counter;
    ASSERT_TRUE(make_friskets_from_mask(Rect{0, 0, p->height, p->width}));
    ASSERT_FALSE(list_is_empty(&p->frisket_list));
    // The new group is appended, so it is the last node of the picture's list.
    frisket* g = as_frisket(p->frisket_list.prev);
    ASSERT_TRUE(g->is_group);
    EXPECT_TRUE(g->flags & frisket_selected);
    EXPECT_EQ(list_count(&g->children), 4u) << "outer, hole, island, the square below";
    int inverted = 0;
    // The nested outlines are direct children of the one group, so a flat walk finds them all.
    // Only the hole may be inverted; the island inside it is an ordinary outline again.
    for (list_node* n = g->children.next; n != &g->children; n = n->next)
        inverted += (as_frisket(n)->flags & frisket_inverted) ? 1 : 0;
    EXPECT_EQ(inverted, 1);
    EXPECT_EQ(color_range().outline_counter, outlines + 4);
    // Making the friskets also renders them into the mask, and holes and islands must come out
    // exactly as they were.
    EXPECT_EQ(selected_text(p), before);
    EXPECT_EQ(p->frisket_display_mode, 2);
    EXPECT_EQ(p->frisket_draw_mode, 2);
}

// Two pixels have a doubled area of 4. trace_mask_contours returns even single pixels, so the
// small ones are dropped later, when the friskets are made. The call still succeeds and still uses
// up a group number.
TEST_F(mask_outlines, ARegionOfOneOrTwoPixelsGivesAnEmptyGroup) {
    picture* p = selected({"....", ".ss.", "...."});
    const int16_t groups = color_range().group_counter;
    ASSERT_TRUE(make_friskets_from_mask(Rect{0, 0, 3, 4}));
    frisket* g = as_frisket(p->frisket_list.prev);
    ASSERT_TRUE(g->is_group);
    EXPECT_TRUE(list_is_empty(&g->children));
    EXPECT_EQ(color_range().group_counter, groups + 1);
}

// An outline that cannot be had is told with message 11: the friskets are never passed off as
// the whole selection when part of it is missing.
TEST_F(mask_outlines, AnOutlineLostForMemoryIsTold) {
    // Two separate 2 by 2 squares, each large enough to be kept, so a group with fewer than two
    // children has lost one to the failed allocation.
    const std::vector<std::string> rows = {"ss..ss", "ss..ss", "......"};
    // Each round makes a different allocation fail, on a fresh picture, so the failure moves step
    // by step through the work.
    for (int64_t k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        picture* p = selected(rows);
        alert_log_clear();
        memory_test::fail_allocation_at(k);
        const bool made = make_friskets_from_mask(Rect{0, 0, 3, 6});
        memory_test::fail_allocation_at(0);
        // A call that returns false has offered no friskets as the selection, so there is no group
        // to examine.
        if (!made) continue;
        frisket* g = as_frisket(p->frisket_list.prev);
        ASSERT_TRUE(g->is_group);
        bool told = false;
        for (const auto& a : alert_log()) told = told || (a.kind == alert_kind::message && a.number == 11);
        // The check works both ways: a missing outline must bring message 11, and a complete pair
        // must not.
        EXPECT_EQ(list_count(&g->children) < 2, told) << list_count(&g->children);
    }
}

}  // namespace
