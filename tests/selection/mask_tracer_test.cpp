// The mask tracer on small masks: the traced group and its outlines, the crossing points,
// the straightening, and tracing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "selection/frisket.h"
#include "selection/mask_tracer.h"
#include "selection/selection_fixture.h"
#include "ui/alerts.h"
#include "support/temp_dir.h"

namespace {

// The tracer reads the mask from the top byte of each pixel, with 0 inside and 255 outside. These
// helpers set that byte and leave the colour at 0.
class mask_tracer : public TilesTest {
protected:
    // Takes the width first, as the tests write it, and turns the two round for new_picture, which
    // wants the height first.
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
    // EXPECT_EQ does not stop the test, so an empty list has to give null here instead of the list
    // head taken for a frisket. Callers assert on the result before using it.
    static frisket* only_group(picture* p) {
        EXPECT_EQ(list_count(&p->frisket_list), 1);
        return list_is_empty(&p->frisket_list) ? nullptr : as_frisket(p->frisket_list.next);
    }
};

// Finding nothing is still a completed trace: the call returns true and sets mask_traced, but adds
// no empty group.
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
    // A pixel's centre lies half a pixel in, so pixel 4 has its centre at 4.5, which is 294912 as
    // a Fixed.
    const Fixed cx = 4 * 65536 + 32768, cy = cx;
    // The extremes are collected because the test does not rely on which of the diamond's points
    // comes first.
    Fixed least_x = INT32_MAX, most_x = INT32_MIN, least_y = INT32_MAX, most_y = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
        FixedPoint q = frisket_points(d)[i];
        least_x = std::min(least_x, q.x);
        most_x = std::max(most_x, q.x);
        least_y = std::min(least_y, q.y);
        most_y = std::max(most_y, q.y);
    }
    // Between the inside 0 and the outside 255 the level 128 is reached 128/255 of a pixel from
    // the centre. That is 32896.5 units, so rounding gives 32897 on the left and top sides and
    // 32896 on the right and bottom.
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
    // Each row is one pixel longer than the row above, so the edge is a staircase of 40 equal
    // steps that should straighten into one line.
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
    // In display mode 1 the call only records the change: mask_changed is set and the rectangle is
    // kept in mask_bounds, but no outline is made.
    retrace_mask_outline(p, Rect{8, 5, 9, 15});
    EXPECT_TRUE(list_is_empty(&p->frisket_list));
    EXPECT_EQ(p->mask_changed, 1);
    EXPECT_EQ(p->mask_traced, 0);
    EXPECT_EQ(p->mask_bounds, (Rect{8, 5, 9, 15}));
    p->frisket_display_mode = 2;
    // This rectangle covers only pixel (0, 0), yet the run in row 8 gets its outline. The trace is
    // therefore not confined to the rectangle passed in.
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
    // Four squares and one hole make five outlines. They are all direct children of the one group,
    // so the hole is a sibling of the square around it and not its child.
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
        // The index point_count is valid because the closing point is stored after the counted
        // ones.
        EXPECT_EQ(pts[0].x, pts[f->point_count].x);  // closed
        EXPECT_EQ(pts[0].y, pts[f->point_count].y);
    }
    release_picture(p);
}

}  // namespace

namespace {

// A disc of 0 in a mask of 255, centre (cx, cy) and radius r in pixels.
void disc(picture* p, int16_t cx, int16_t cy, int16_t r) {
    // Walks the square around the disc and writes the pixels whose centres are within r of the
    // centre. The whole square must lie inside the picture, as it does for the discs drawn here.
    for (int16_t y = int16_t(cy - r); y <= cy + r; ++y)
        for (int16_t x = int16_t(cx - r); x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                uint32_t v = 0;
                write_tile_row(&p->canvas, y, x, 1, &v);
            }
}

// Looks only at text alerts and needs the whole text to match. Numbered messages are counted
// separately by the test.
bool alerted_text(const char* text) {
    for (const alert_record& a : alert_log())
        if (a.kind == alert_kind::text && a.text == text) return true;
    return false;
}

TEST_F(mask_tracer, APoolThatRunsOutKeepsTheFinishedOutlinesAndSaysSo) {
    picture* p = mask(330, 330, 255);
    // The square occupies rows 2 to 5 and the disc starts at row 20, so the square's outline is
    // already closed when the disc starts to use up the pool.
    for (int16_t y = 2; y < 6; ++y)
        for (int16_t x = 2; x < 6; ++x) set(p, x, y, 0);
    disc(p, 165, 170, 150);  // its open chains need more than one block of 1,000 points
    alert_log_clear();
    // The limit is shared by all traces, and 0 stands for no limit. It is lifted again right after
    // the call so that the second trace has room.
    tracer_limits().pool_blocks = 1;
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 330, 330}));
    tracer_limits().pool_blocks = 0;
    // The two pools report under different names, so these checks show that it was the points that
    // ran out and not the edge lists.
    EXPECT_TRUE(alerted_text("Out of memory in alloc_edge"));
    EXPECT_FALSE(alerted_text("Out of memory in alloc_edgelist"));
    int messages = 0;
    for (const alert_record& a : alert_log()) messages += a.kind == alert_kind::message && a.number == 296;
    // The user is told once for the whole trace, however many outlines were lost.
    EXPECT_EQ(messages, 1);
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(list_count(&g->children), 1);  // the square, finished before the disc began
    // The square ends near x = 6 and the disc reaches about x = 315, so a right side below 8
    // identifies the square as the survivor.
    EXPECT_LT(as_frisket(g->children.next)->bounds.right, 8 << 16);
    // The mask counts as traced even though an outline is missing.
    EXPECT_EQ(p->mask_traced, 1);
    // With room for them both come out, and nothing is said.
    alert_log_clear();
    // The same mask is traced again without the limit. Two children, not three, show that the
    // partial group was replaced and not added to.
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
    // The probe reports the keys as held down every time it is asked, yet the trace has to finish
    // with its outline complete.
    set_command_period_probe([] { return true; });
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, 60, 60}));
    set_command_period_probe(nullptr);
    // With the probe removed, an abort still reported here would have been left behind by the
    // trace and could stop a later operation.
    EXPECT_EQ(user_abort(), 0);
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(list_count(&g->children), 1);
    // The trace must also close its progress display and not leave a phase showing.
    EXPECT_EQ(progress_state().phase, progress_phase::none);
    release_picture(p);
}

}  // namespace

namespace {

// skimage.measure.find_contours over the mask bytes at level 128; each contour as (x, y) in
// this program's coordinates (a pixel's centre is at + 0.5). False when the tool is missing.
bool independent_contours(const std::vector<uint8_t>& bytes, int w, int h, std::vector<std::vector<double>>* out) {
    // The mask, the script and its output pass between the programs as files in a directory made
    // for this call.
    test_support::TempDir dir;
    const std::string in = dir.file("mask.bin"), script = dir.file("contours.py"), result = dir.file("out.txt");
    std::FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    f = std::fopen(script.c_str(), "w");
    if (!f) return false;
    // Each %% reaches the script as a single %, and only the two %d are filled in here, height
    // before width, since the bytes run row by row. find_contours returns row and column, so p[1]
    // is written first as x.
    std::fprintf(f,
                 "import sys, numpy\n"
                 "from skimage import measure\n"
                 "a = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(%d, %d).astype(float)\n"
                 "with open(sys.argv[2], 'w') as o:\n"
                 "    for c in measure.find_contours(a, 128):\n"
                 "        o.write(' '.join('%%.9f %%.9f' %% (p[1] + 0.5, p[0] + 0.5) for p in c) + '\\n')\n",
                 h, w);
    std::fclose(f);
    // The script's own output is thrown away, so its exit status alone tells whether the result
    // file can be read.
    const std::string command = "/usr/bin/python3 " + script + " " + in + " " + result + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    f = std::fopen(result.c_str(), "r");
    if (!f) return false;
    std::string line;
    // Reading character by character sets no limit on the line length, which matters because a
    // whole contour is on one line.
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c != '\n') {
            line.push_back(char(c));
            continue;
        }
        std::vector<double> values;
        const char* at = line.c_str();
        char* end = nullptr;
        // strtod leaves end equal to at when it finds no further number, and that ends the loop.
        // The values alternate x and y.
        for (double v = std::strtod(at, &end); end != at; v = std::strtod(at, &end)) {
            values.push_back(v);
            at = end;
        }
        out->push_back(values);
        line.clear();
    }
    std::fclose(f);
    return true;
}

TEST_F(mask_tracer, OutlinesFollowAnIndependentContourFinder) {
    if (std::system("/usr/bin/python3 -c 'import skimage' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-skimage missing";
    const int16_t w = 120, h = 90;
    picture* p = mask(w, h, 255);
    // Radial blobs far apart (no saddle cells), their edges graded, never exactly 128; the
    // picture's border stays 255.
    struct blob {
        double cx, cy, rx, ry;
    } blobs[] = {{30, 30, 18, 12}, {85, 28, 14, 20}, {40, 68, 22, 10}, {95, 72, 9, 9}};
    std::vector<uint8_t> bytes(size_t(w) * h, 255);
    for (int16_t y = 0; y < h; ++y)
        for (int16_t x = 0; x < w; ++x) {
            double v = 255;
            for (const blob& b : blobs) {
                const double dx = (x + 0.5 - b.cx) / b.rx, dy = (y + 0.5 - b.cy) / b.ry;
                // The value grows evenly from 0 at a blob's centre to 160 at its radii, so the
                // level 128 falls at 0.8 of them. For the first blob that is 14.4 pixels across
                // and 9.6 down. The smallest value over the blobs wins.
                v = std::min(v, 160.0 * std::sqrt(dx * dx + dy * dy));
            }
            int m = std::min(255, int(v));
            // A value of exactly 128 would put the crossing on a pixel centre, where two contour
            // finders may settle the tie differently. 129 is still outside, so the shape stays the
            // same.
            if (m == 128) m = 129;
            // The file for the other program and the picture get the same value, so a difference
            // can only come from the tracing.
            bytes[size_t(y) * w + x] = uint8_t(m);
            set(p, x, y, uint8_t(m));
        }
    std::vector<std::vector<double>> contours;
    ASSERT_TRUE(independent_contours(bytes, w, h, &contours));
    ASSERT_TRUE(trace_mask_outline(p, Rect{0, 0, h, w}));
    frisket* g = only_group(p);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(list_count(&g->children), int(contours.size()));
    // Agreement alone could also mean that both found nothing, so the number is tied to the four
    // blobs drawn.
    ASSERT_EQ(contours.size(), 4u);
    for (list_node* n = g->children.next; n != &g->children; n = n->next) {
        const frisket* f = as_frisket(n);
        const FixedPoint* pts = frisket_points(f);
        ASSERT_NE(pts, nullptr);
        // The contour holding the first vertex, then the index of every vertex in it.
        auto index_in = [](const std::vector<double>& c, FixedPoint q) {
            // The tolerance of 1/4096 pixel is 16 Fixed units. The result is the position of a
            // point, hence i / 2, and not of a number in the flat list.
            for (size_t i = 0; i + 1 < c.size(); i += 2)
                if (std::abs(c[i] - q.x / 65536.0) <= 1.0 / 4096 && std::abs(c[i + 1] - q.y / 65536.0) <= 1.0 / 4096)
                    return int(i / 2);
            return -1;
        };
        const std::vector<double>* contour = nullptr;
        for (const auto& c : contours)
            if (index_in(c, pts[0]) >= 0) contour = &c;
        ASSERT_NE(contour, nullptr);
        // The repeated last point is left out, so size is the number of distinct points and serves
        // as the modulus for going round.
        const int size = int(contour->size() / 2) - 1;  // the last repeats the first
        std::vector<int> at;
        // Straightening may drop points but must not move any, so each vertex that remains has to
        // be a point of the other program's contour.
        for (int i = 0; i < f->point_count; ++i) {
            const int k = index_in(*contour, pts[i]);
            ASSERT_GE(k, 0) << "vertex " << i << " at " << pts[i].x / 65536.0 << "," << pts[i].y / 65536.0;
            at.push_back(k % size);
        }
        // Fewer than three vertices could not enclose an area, and the direction check below would
        // say nothing about them.
        ASSERT_GE(at.size(), 3u);
        // One way round or the other: every step goes the same direction, once round in all.
        long forward = 0, backward = 0;
        for (size_t i = 0; i < at.size(); ++i) {
            const int a = at[i], b = at[(i + 1) % at.size()];
            // Each step is wrapped into 0 to size - 1 before it is added. With size 10, the
            // positions 0, 3, 7 give 3 + 4 + 3 = 10 forward, once round. The disordered 0, 2, 1, 5
            // give 20 both ways and fail.
            forward += (b - a + size) % size;
            backward += (a - b + size) % size;
        }
        EXPECT_TRUE(forward == size || backward == size) << forward << " " << backward << " of " << size;
    }
    release_picture(p);
}

}  // namespace
