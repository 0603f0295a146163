// The mask tracer on small masks: the traced group and its outlines, the crossing points,
// the straightening, and tracing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "selection/frisket.h"
#include "selection/mask_tracer.h"
#include "selection/selection_fixture.h"
#include "shell/services/alerts.h"

namespace {

class mask_tracer : public TilesTest {
protected:
    picture* mask(int16_t w, int16_t h, uint8_t value) {
        picture* p = new_picture(h, w);
        EXPECT_NE(p, nullptr);
        selection_test::fill_canvas(p, uint32_t(value) << 24);
        return p;
    }
    static void set(picture* p, int16_t x, int16_t y, uint8_t m) {
        uint32_t v = uint32_t(m) << 24;
        write_tile_row(&p->canvas, y, x, 1, &v);
    }
    static frisket* only_group(picture* p) {
        EXPECT_EQ(list_count(&p->frisket_list), 1);
        return list_is_empty(&p->frisket_list) ? nullptr : as_frisket(p->frisket_list.next);
    }
};

TEST_F(mask_tracer, AnEmptyMaskLeavesNoGroupButIsTraced) {
    picture* p = mask(20, 10, 255);
    EXPECT_TRUE(trace_mask_outline(p, Rect{0, 0, 10, 20}));
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
    EXPECT_EQ(p->mask_traced, 1);
    release_picture(p);
}

TEST_F(mask_tracer, ASinglePixelGivesADiamondByTheCrossingFormula) {
    picture* p = mask(9, 9, 255);
    set(p, 4, 4, 0);
    set(p, 1, 1, 128);  // exactly 128 counts as outside
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 9, 9}));
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags, 0x1002);
    EXPECT_EQ(g->is_group, 1);
    ASSERT_EQ(list_count(&g->children), 1);
    frisket* d = as_frisket(g->children.next);
    EXPECT_EQ(d->flags, 0x3000);
    ASSERT_EQ(d->point_count, 4);
    const Fixed cx = 4 * 65536 + 32768, cy = cx;
    Fixed least_x = INT32_MAX, most_x = INT32_MIN, least_y = INT32_MAX, most_y = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
        FixedPoint q = frisket_points(d)[i];
        least_x = std::min(least_x, q.x);
        most_x = std::max(most_x, q.x);
        least_y = std::min(least_y, q.y);
        most_y = std::max(most_y, q.y);
    }
    EXPECT_EQ(cx - least_x, 32897);
    EXPECT_EQ(cy - least_y, 32897);
    EXPECT_EQ(most_x - cx, 32896);
    EXPECT_EQ(most_y - cy, 32896);
    // Tracing again replaces the group.
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 9, 9}));
    EXPECT_EQ(list_count(&p->frisket_list), 1);
    release_picture(p);
}

TEST_F(mask_tracer, AStraightDiagonalEdgeKeepsItsEnds) {
    // Inside below the diagonal of a 40 by 40 mask.
    picture* p = mask(40, 40, 255);
    for (int16_t y = 0; y < 40; ++y)
        for (int16_t x = 0; x <= y; ++x) set(p, x, y, 0);
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 40, 40}));
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(list_count(&g->children), 1);
    frisket* t = as_frisket(g->children.next);
    // The triangle's corners and a few near them, not a point per step.
    EXPECT_LE(t->point_count, 8);
    EXPECT_GE(t->point_count, 3);
    release_picture(p);
}

TEST_F(mask_tracer, ARetraceTracesOnlyWhereOutlinesAreShown) {
    picture* p = mask(30, 20, 255);
    for (int16_t x = 5; x < 15; ++x) set(p, x, 8, 0);
    p->frisket_display_mode = 1;
    retrace_mask_outline(p, Rect{8, 5, 9, 15});
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
    EXPECT_EQ(p->mask_changed, 1);
    EXPECT_EQ(p->mask_traced, 0);
    EXPECT_EQ(p->mask_bounds, (Rect{8, 5, 9, 15}));
    p->frisket_display_mode = 2;
    retrace_mask_outline(p, Rect{0, 0, 1, 1});
    EXPECT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(p->mask_traced, 1);
    release_picture(p);
}

TEST_F(mask_tracer, SeparateBlobsAndHolesGiveAnOutlineEach) {
    picture* p = mask(40, 30, 255);
    auto square = [&](int16_t x0, int16_t y0, int16_t side, uint8_t v) {
        for (int16_t y = y0; y < y0 + side; ++y)
            for (int16_t x = x0; x < x0 + side; ++x) set(p, x, y, v);
    };
    square(2, 2, 3, 0);
    square(10, 2, 3, 0);
    square(2, 10, 3, 0);
    square(20, 10, 8, 0);
    square(23, 13, 2, 255);  // a hole
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 30, 40}));
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(list_count(&g->children), 5);
    for (list_node* n = g->children.next; n != &g->children; n = n->next) {
        frisket* f = as_frisket(n);
        const FixedPoint* pts = frisket_points(f);
        ASSERT_NE(pts, nullptr);
        EXPECT_EQ(pts[0].x, pts[f->point_count].x);  // closed
        EXPECT_EQ(pts[0].y, pts[f->point_count].y);
    }
    release_picture(p);
}

}  // namespace

namespace {

// A disc of 0 in a mask of 255, centre (cx, cy) and radius r in pixels.
void disc(picture* p, int16_t cx, int16_t cy, int16_t r) {
    for (int16_t y = int16_t(cy - r); y <= cy + r; ++y)
        for (int16_t x = int16_t(cx - r); x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                uint32_t v = 0;
                write_tile_row(&p->canvas, y, x, 1, &v);
            }
}

bool alerted_text(const char* text) {
    for (const alert_record& a : alert_log())
        if (a.kind == alert_kind::text && a.text == text) return true;
    return false;
}

TEST_F(mask_tracer, APoolThatRunsOutKeepsTheFinishedOutlinesAndSaysSo) {
    picture* p = mask(330, 330, 255);
    for (int16_t y = 2; y < 6; ++y)
        for (int16_t x = 2; x < 6; ++x) set(p, x, y, 0);
    disc(p, 165, 170, 150);  // its open chains need more than one block of 1,000 points
    alert_log_clear();
    tracer_limits().pool_blocks = 1;
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 330, 330}));
    tracer_limits().pool_blocks = 0;
    EXPECT_TRUE(alerted_text("Out of memory in alloc_edge"));
    EXPECT_FALSE(alerted_text("Out of memory in alloc_edgelist"));
    int messages = 0;
    for (const alert_record& a : alert_log()) messages += a.kind == alert_kind::message && a.number == 296;
    EXPECT_EQ(messages, 1);
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(list_count(&g->children), 1);  // the square, finished before the disc began
    EXPECT_LT(as_frisket(g->children.next)->bounds.right, 8 << 16);
    EXPECT_EQ(p->mask_traced, 1);
    // With room for them both come out, and nothing is said.
    alert_log_clear();
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 330, 330}));
    g = only_group(p);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(list_count(&g->children), 2);
    EXPECT_TRUE(alert_log().empty());
    release_picture(p);
}

TEST_F(mask_tracer, CommandPeriodNeitherStopsATraceNorStaysSet) {
    picture* p = mask(60, 60, 255);
    disc(p, 30, 30, 20);
    set_command_period_probe([] { return true; });
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 60, 60}));
    set_command_period_probe(nullptr);
    EXPECT_EQ(user_abort(), 0);
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(list_count(&g->children), 1);
    EXPECT_EQ(progress_state().phase, progress_phase::none);
    release_picture(p);
}

}  // namespace
